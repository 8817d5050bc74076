// The export commands of the main window; see model_export_commands.h.
#include "ui/model_export_commands.h"
#include "ui/command_ids.h"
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
    Message_Box(nullptr, "Error in reading binary file", "Message", Box_Ok | Box_Icon_Exclamation | Box_Failure);
    return false;
}

} // namespace

int32_t Dump_Model_XYZ_Iteration(Data_Set& ds, Window* window)
{
    if (Select_Model_Iteration(ds, window, Iteration_For_XYZ) == 1 && load_iteration(ds)) Save_Model_XYZ(ds);
    return IDM_SAVE_MODEL_XYZ;
}

int32_t Dump_Model_Voxler_Iteration(Data_Set& ds, Window* window)
{
    if (Select_Model_Iteration(ds, window, Iteration_For_XYZC) == 1 && load_iteration(ds))
        Save_Model_Voxler_XYZC(ds, ds.nitcount);
    return IDM_SAVE_MODEL_XYZC;
}

int32_t Dump_Data_Misfits_Txt(Data_Set& ds, int32_t, Window* window)
{
    if (Select_Model_Iteration(ds, window, Iteration_For_XYZ) == 1 && load_iteration(ds))
        Save_Data_Misfits(ds, ds.nitcount);
    return IDM_DATA_MISFITS;
}

int32_t Export_Model_VTK_Iteration(Data_Set& ds, Window* window)
{
    Select_Model_Iteration(ds, window, Iteration_For_VTK);
    if (ds.nitcount > 0 && load_iteration(ds)) Save_Inverse_Model_VTK(ds, ds.nitcount);
    return IDM_SAVE_MODEL_VTK;
}
