// The volume-of-investigation commands; see voi_commands.h.
#include "results/voi_commands.h"
#include "results/volume_of_investigation.h"

#include "core/data_set.h"
#include "core/trace_file.h"
#include "core/window_drawing.h"
#include "inversion/inversion_driver.h"
#include "ui/dialogs/results_dialogs.h"

#include "platform/message_box.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

void box(Window* owner, const char* text, const char* caption)
{
    Message_Box(owner, text, caption, Box_Ok | Box_Icon_Exclamation);
}

// The worse of two runs' results: a failed run (positive) before a cancelled one.
int32_t worse(int32_t a, int32_t b) { return std::max(a, b) > 0 ? std::max(a, b) : std::min(a, b); }

// Returns true when there is nothing to invert, after telling the user. A count below 1 or above
// 1999999 is taken as no data, so 1 and 1999999 both pass. Both VOI commands call this before they
// keep or change a setting, so their early return has nothing to put back.
bool no_data(Data_Set& ds, Window* window)
{
    if (ds.mdata >= 1 && ds.mdata <= 1999999) return false;
    box(window, "You need to read in a data file before using this option!\n", "VOI calculation");
    ds.voi_pass = 0;
    return true;
}

// The error_code overload reports a failed copy through e instead of throwing, so a missing source
// or a locked target comes back as false. An existing target is overwritten, which lets a second
// VOI calculation replace the copies of the first.
bool copy_over(const char* from, const char* to)
{
    std::error_code e;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, e);
    return !e;
}

// The settings both VOI commands change for their two runs and put back after them.
struct Kept_Run_Settings {
    // mdata is kept for the callers, which set the count themselves; Restore does not touch it.
    int32_t mdata, use_reference;
    float scaledepth, factor, wsdamp;

    // Must be constructed before the command changes a setting or opens its dialog, because
    // Restore writes back whatever was read here.
    explicit Kept_Run_Settings(const Data_Set& ds)
        : mdata(ds.mdata), use_reference(ds.LS_method.use_reference_model), scaledepth(ds.Model_grid.scaledepth),
          factor(ds.LS_method.reference_model_factor), wsdamp(ds.LS_method.wsdamp)
    {
    }
    // Also ends the pass numbering: voi_pass goes 1, 2 during the runs and back to 0 here, so a
    // later ordinary inversion does not start with a VOI pass number.
    void Restore(Data_Set& ds) const
    {
        ds.Model_grid.scaledepth = scaledepth;
        ds.LS_method.reference_model_factor = factor;
        ds.LS_method.wsdamp = wsdamp;
        ds.LS_method.use_reference_model = use_reference;
        ds.voi_pass = 0;
    }
};

} // namespace

int32_t Inversion_VOI_Resistivity(Data_Set& ds, Window* window)
{
    if (no_data(ds, window)) return 1;
    int32_t result = 0;
    LS_Method& ls = ds.LS_method;
    // Taken ahead of the dialog, which works on ds directly, so that a cancel can undo what it
    // changed.
    const Kept_Run_Settings kept(ds);
    const float rangeup = ls.rangeup, rangelow = ls.rangelow;
    // The limits are pushed a fifth beyond the two reference factors, but never narrowed. With a
    // high factor of 10, a rangeup of 10 becomes 12 while one of 20 stays; with a low factor of
    // 0.1, a rangelow of 0.1 becomes 0.08.
    ls.rangeup = std::max(ls.rangeup, 1.2f * ls.voi_factor_high);
    ls.rangelow = std::min(ls.rangelow, 0.8f * ls.voi_factor_low);
    repaint_window(window);
    const Dialog_Ending ending = Set_Model_Resistivity_VOI(ds, window);
    if (ending.result == 1) {
        ls.reference_model_factor = ls.voi_factor_low;
        ls.use_reference_model = 1;
        // Pass 1 runs towards the low reference and pass 2 towards the high one. The factor and
        // the pass number are set together before each run.
        ds.voi_pass = 1;
        result = Data_Inversion(ds, window);
        ls.reference_model_factor = ls.voi_factor_high;
        ds.voi_pass = 2;
        // The second run must start from the same data count as the first, or the two models could
        // not be compared cell by cell.
        ds.mdata = kept.mdata;
        // The second run starts whatever the first returned, and worse() merges the two results:
        // -1 then 0 gives -1, and 1 then -1 gives 1.
        result = worse(result, Data_Inversion(ds, window));
        ds.End_Run_Settings();
    } else {
        // Nothing of the dialog's runs happened: the range is as it was too.
        ls.rangeup = rangeup;
        ls.rangelow = rangelow;
        if (ending.refused) result = 1;
    }
    // Done on both branches, since the dialog may have altered these settings even when no run
    // followed.
    kept.Restore(ds);
    return result;
}

int32_t Inversion_VOI_IP(Data_Set& ds, Window* window)
{
    LS_Method& ls = ds.LS_method;
    Trace_Line("\nnit %d nit_ip %d\n\n", ls.nit, ls.nit_ip);
    if (no_data(ds, window)) return 1;
    int32_t result = 0;
    // Has to come before use_reference_model is set to 1 below, or that 1 would be kept as the
    // user's own choice.
    const Kept_Run_Settings kept(ds);
    const int32_t transip = ls.transip;
    const float ip_refmodel = ls.ip_refmodel, mip_max = ls.mip_max, mip_min = ls.mip_min;
    ls.use_reference_model = 1;
    // Only the values 1 and 3 are accepted for these runs; another value, such as 0 or 2, becomes
    // 3 until the end of the command.
    if (ls.transip != 1 && ls.transip != 3) ls.transip = 3;
    repaint_window(window);
    const Dialog_Ending ending = Set_Model_IP_VOI(ds, window);
    if (ending.refused) result = 1;
    if (ending.result == 1) {
        ls.mip_min = 0;
        ls.set_reference_ip_to_zero = 1;
        ls.ip_refmodel = 0;
        // The first run's reference is 0. ip_user_set is changed along with ip_refmodel and then
        // handed to User_Set, and the same order is repeated for the second run.
        ds.ip_user_set = 0;
        ds.User_Set(&ds.ip_user_set); // the runs leave the reference the command gives them
        ds.voi_pass = 1;
        Trace_Line("First IP VOI inversion reference IP %.4f\n", ls.ip_refmodel);
        result = Data_Inversion(ds, window);
        Trace_Line("First IP VOI inversion done\n");
        // Assigned from right to left, so both fields get the high reference. User_Set is called
        // again because the value it was given for the first run has been replaced.
        ls.ip_refmodel = ds.ip_user_set = ls.ip_ref_voi_high;
        ds.User_Set(&ds.ip_user_set);
        ls.set_reference_ip_to_zero = 2;
        ds.voi_pass = 2;
        ds.mdata = kept.mdata;
        Trace_Line("Second IP VOI inversion reference IP %.4f\n", ls.ip_refmodel);
        result = worse(result, Data_Inversion(ds, window));
        Trace_Line("Second IP VOI inversion done\n");
        // Called before the kept values are written back, so that those are the last to be set.
        ds.End_Run_Settings();
    }
    // These are put back here because Kept_Run_Settings does not hold them; the lines run after a
    // cancelled dialog as well as after the runs.
    ls.mip_max = mip_max;
    ls.mip_min = mip_min;
    ls.ip_refmodel = ip_refmodel;
    ls.transip = transip;
    ds.mdata = kept.mdata;
    kept.Restore(ds);
    return result;
}

// Stores what is loaded in ds at this moment as VOI file k, so it must be called right after the
// read it belongs to. k has to be 0 or 1: it indexes the record's arrays, and a value other than 0
// selects the second pair of cache names. Both copies are attempted even when the first fails, so
// the result is 0, 1 or 2.
int32_t Copy_Inv_File(Data_Set& ds, int32_t k, Window*)
{
    Data_Set::Voi_File_Record& v = ds.Voi_Files;
    v.iterations[k] = ds.nitcount;
    v.data[k] = ds.mdata;
    v.cells[k] = ds.Model_grid.nmodel_blocks;
    v.layers[k] = ds.Model_grid.nlayers;
    v.ip_flag[k] = ds.Data_ip.typeip;
    v.ref_res[k] = ds.LS_method.refmodel;
    if (ds.Data_ip.typeip > 0) {
        // The record holds a thousand times ip_user_set, so 0.005 is stored as 5.
        // Voi_IP_References_Differ compares in these larger units.
        v.ref_ip[k] = ds.ip_user_set * 1000;
        v.seq_ip[k] = ds.LS_method.sequential_ip;
    }
    const char* model = k == 0 ? ds.model_cache_file_voi1 : ds.model_cache_file_voi2;
    const char* data = k == 0 ? ds.data_cache_file_voi1 : ds.data_cache_file_voi2;
    // The ordinary caches stay: they hold the model now loaded, which the display and the
    // exports still show whatever becomes of the VOI.
    return (copy_over(ds.model_cache_file, model) ? 0 : 1) + (copy_over(ds.data_cache_file, data) ? 0 : 1);
}

// Works in strict order: read, copy, read, copy. The second read loads its model into the same ds
// and the same ordinary caches, so the first must be copied away before it.
int32_t Read_VOI_Inv_Files(Data_Set& ds, Window* window)
{
    Display_Window& display = ds.System_config.Display_window;
    int32_t option = 0;
    char text[1024];
    box(window, "Read first inv file for VOi calculations", "Read first VOI inv file");
    // A file that is not read leaves nothing to compare.
    int32_t read = ds.Call_Read_Inversion_File(option, display, window);
    if (read != 0) return read;
    int32_t n = Copy_Inv_File(ds, 0, window);
    if (n != 0) {
        std::snprintf(text, sizeof text, "Error %d in copying inverse model and data values for first VOI file!\n", n);
        box(window, text, "First VOI inv file error");
        return n;
    }
    box(window, "Read second inv file for VOi calculations", "Read second VOI inv file error");
    read = ds.Call_Read_Inversion_File(option, display, window);
    if (read != 0) return read;
    n = Copy_Inv_File(ds, 1, window);
    if (n != 0) {
        box(window, "Error in copying inverse model and data values for second VOI file!\n",
            "Second VOI inv file error");
        return n;
    }
    const Data_Set::Voi_File_Record& v = ds.Voi_Files;
    // Only the sizes must agree, as the models are subtracted cell by cell. Iteration counts and
    // references may differ, and the references have to for an index to exist.
    const bool same = v.data[0] == v.data[1] && v.cells[0] == v.cells[1] && v.layers[0] == v.layers[1];
    int length;
    if (same) {
        // The smaller count is the last iteration both files have: with 5 and 7 iterations the
        // choice starts at 5.
        ds.iteration_voi = std::min(v.iterations[0], v.iterations[1]);
        length = std::snprintf(text, sizeof text,
                               "Inversions have the following settings.\nNumber iterations %d  data %d  model %d  layers "
                               "%d\nFirst and second reference resistivities %.2f,%.2f\nIP flags %d,%d\n",
                               v.iterations[0], v.data[0], v.cells[0], v.layers[0], v.ref_res[0], v.ref_res[1],
                               v.ip_flag[0], v.ip_flag[1]);
        // length is the number of characters already written, so this text starts on the
        // terminating null of the first part and continues the same message.
        if (ds.Data_ip.typeip > 0)
            std::snprintf(text + length, sizeof text - size_t(length),
                          "IP data present. Reference IP values %.3f and %.3f\nSequential IP inversion flags %d,%d\n",
                          v.ref_ip[0], v.ref_ip[1], v.seq_ip[0], v.seq_ip[1]);
    } else {
        std::snprintf(text, sizeof text,
                      "The two inversions do not have the same settings!\n1st inverse model : number iterations %d  "
                      "data %d  model %d  layers %d\n2nd inverse model : number iterations %d  data %d  model %d  "
                      "layers %d\n",
                      v.iterations[0], v.data[0], v.cells[0], v.layers[0], v.iterations[1], v.data[1], v.cells[1],
                      v.layers[1]);
    }
    box(window, text, "Read second VOI inv file");
    return same ? 0 : 1;
}

int32_t Calculate_Iteration_VOI(Data_Set& ds, Window* window)
{
    repaint_window(window);
    // One value per cell and time set, with an ntime of 0 counted as one: 400 cells and 3 time
    // sets give 1201 elements, including the extra one.
    const size_t n = size_t(ds.Model_grid.nmodel_blocks) * size_t(std::max(ds.ntime, 1)) + 1;
    std::vector<float> r1(n), r2(n), p1(n), p2(n);
    char text[64];
    int32_t outcome = 0;
    if (ds.nitcount_inv < 2) {
        std::snprintf(text, sizeof text, "Number of iterations is %d", ds.nitcount_inv);
        box(window, text, "VOI files");
        outcome = 1;
    } else {
        // A value left refused keeps the iteration shown, and the command fails.
        if (Select_Model_Iteration(ds, window, Iteration_For_VOI).refused) outcome = 1;
        // Both models must come from their caches, or there is nothing to compare; a model
        // that cannot be read is said, not passed over.
        int32_t unread = 0;
        // The reader returns 1 on success. The second model is tried only after the first was
        // read, so unread names the first one that failed.
        if (ds.Read_Model_Binary_File_Voi(1, ds.iteration_voi, r1.data(), p1.data()) != 1) unread = 1;
        else if (ds.Read_Model_Binary_File_Voi(2, ds.iteration_voi, r2.data(), p2.data()) != 1) unread = 2;
        if (unread == 0) {
            Voi_Result result;
            const Data_Set::Voi_File_Record& v = ds.Voi_Files;
            // Two resistivity VOI inversions of IP data share their IP reference: their IP
            // models say nothing of the depth of investigation, their resistivity models do.
            if (ds.Data_ip.typeip > 0 && Voi_IP_References_Differ(ds)) {
                if (Calculate_IP_VOI(ds, p1.data(), p2.data(), window, result) != 0) outcome = 1;
            } else {
                // The notice appears only if the resistivity index can really be calculated. When
                // neither pair of references differs, it is skipped and Calculate_Resistivity_VOI
                // shows its own error box.
                if (ds.Data_ip.typeip > 0 && Voi_Resistivity_References_Differ(ds)) {
                    char said[300];
                    std::snprintf(said, sizeof said,
                                  "Both models have the same IP reference model of %.3f,%.3f.\nThe IP VOI is "
                                  "skipped; the resistivity VOI is calculated.",
                                  v.ref_ip[0], v.ref_ip[1]);
                    box(window, said, "IP VOI skipped");
                }
                // Its codes 1 (same references) and 2 (a file not written) both become 1 here.
                if (Calculate_Resistivity_VOI(ds, r1.data(), r2.data(), window, result) != 0) outcome = 1;
            }
        } else {
            char failed[200];
            std::snprintf(failed, sizeof failed,
                          "Error in reading iteration %d of the %s VOI inverse model.\nThe first file has %d "
                          "iterations, the second %d.",
                          ds.iteration_voi, unread == 1 ? "first" : "second", ds.Voi_Files.iterations[0],
                          ds.Voi_Files.iterations[1]);
            box(window, failed, "VOI files");
            outcome = 1;
        }
    }
    repaint_window(window);
    return outcome;
}
