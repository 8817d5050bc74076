// The export commands of the main window; see model_export_commands.h.
#include "ui/model_export_commands.h"
#include "ui/dialogs/results_dialogs.h"

#include "core/data_set.h"
#include "results/model_exports.h"

#include "platform/message_box.h"

namespace {

// The chosen iteration into rt and ip_model (with its calculated data); false after a box
// when the cache cannot give it.
bool load_iteration(Data_Set& ds)
{
    if (ds.Read_Model_Binary_File(ds.nitcount, ds.rt, ds.ip_model) == 1) return true;
    Message_Box(nullptr, "Error in reading binary file", "Message", Box_Ok | Box_Icon_Exclamation);
    return false;
}

// The iteration chosen and loaded, then the writer: a cancelled dialog or chooser is done; a
// value left refused, a model the cache cannot give or a file not written is a failure.
template <typename Writer>
Command_Outcome export_iteration(Data_Set& ds, Window* window, Iteration_Choice choice, Writer write)
{
    const Dialog_Ending ending = Select_Model_Iteration(ds, window, choice);
    // Whatever the VTK dialog answers, it exports the iteration it shows, and 0 is none.
    const bool chosen = choice == Iteration_For_VTK ? ds.nitcount > 0 : ending.result == 1;
    if (!chosen) return ending.outcome();
    if (!load_iteration(ds)) return Command_Failed;
    return Failed_If(write(ds) > 0 || ending.refused);
}

} // namespace

Command_Outcome Dump_Model_XYZ_Iteration(Data_Set& ds, Window* window)
{
    return export_iteration(ds, window, Iteration_For_XYZ, [](Data_Set& d) { return Save_Model_XYZ(d); });
}

Command_Outcome Dump_Model_Voxler_Iteration(Data_Set& ds, Window* window)
{
    return export_iteration(ds, window, Iteration_For_XYZC,
                            [](Data_Set& d) { return Save_Model_Voxler_XYZC(d, d.nitcount); });
}

Command_Outcome Dump_Data_Misfits_Txt(Data_Set& ds, int32_t, Window* window)
{
    return export_iteration(ds, window, Iteration_For_XYZ,
                            [](Data_Set& d) { return Save_Data_Misfits(d, d.nitcount); });
}

Command_Outcome Export_Model_VTK_Iteration(Data_Set& ds, Window* window)
{
    return export_iteration(ds, window, Iteration_For_VTK,
                            [](Data_Set& d) { return Save_Inverse_Model_VTK(d, d.nitcount); });
}
