// The road of "&Data set inversion": the command's checks and resource rules, and one whole
// damped Gauss-Newton inversion of the main data set on the user-interface thread.
//
// The run fixes the order of the steps, the loop and its exits; every numerical step is
// delegated. A failed step ends the run with its code: its box has told the user, the loop
// is left without applying anything more, no summary and no "Inversion completed" follow,
// and the common end (End_Of_Run) releases the arrays, keeps the resistivity Jacobian, removes
// the work files (the inverse-model file's too) and clears the stop request. A summary that
// cannot be written whole is such a failure. The stop toggle is read only at the top of an
// iteration, so the iteration in progress always completes and is saved.
#include "inversion/inversion_driver.h"

#include "core/chunked_file_io.h"
#include "core/data_set.h"
#include "core/misfit_checks.h"
#include "core/progress.h"
#include "core/trace_file.h"
#include "core/window_drawing.h"
#include "data/survey_readers.h"
#include "data/survey_text.h"
#include "forward/data_misfit.h"
#include "inversion/least_squares_solve.h"
#include "inversion/model_constraints.h"
#include "jacobian/electrode_shift.h"
#include "jacobian/half_space_jacobian.h"
#include "results/inverse_model_file.h"
#include "results/inverse_model_work_file.h"
#include "results/inverse_model_summary.h"

#include "platform/drives.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/system_info.h"
#include "platform/window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {

// The sum of squares of a Jacobian file for the IP-to-resistivity ratio of the summary. A grid
// in segments keeps its Jacobians compressed, so the full-row files may be empty: their sum is
// then not known (0) and nothing is reported.
double Full_Jacobian_Sum_Squares(Data_Set& ds, const char* name)
{
    const Model_Grid& g = ds.Model_grid;
    if (g.num_splice_x * g.num_splice_y > 1) {
        int64_t bytes = 0;
        if (get_file_size(name, bytes) != 0 || bytes < 4 * int64_t(ds.mdata) * g.nmodel_blocks) return 0;
    }
    return Calculate_Jacobian_Sum_Squares(ds, name);
}

constexpr int64_t Node_Limit = 2147483647;

void Box(Window* window, const char* text, const char* caption)
{
    Trace_Line("%s\n", text);
    Message_Box(window, text, caption, Box_Ok | Box_Icon_Exclamation);
}

// The range-bound IP transform maps onto [mip_min, mip_max]: an empty range has no transform.
int32_t Refuse_Empty_IP_Range(Data_Set& ds, Window* window)
{
    const LS_Method& ls = ds.LS_method;
    if (ds.Data_ip.typeip <= 0 || ls.transip != 3 || ls.mip_max > ls.mip_min) return 0;
    char text[300];
    std::snprintf(text, sizeof text,
                  "The upper limit of the model IP values (%.1f) must be above the lower limit (%.1f)\nfor the range "
                  "bound IP transformation.",
                  double(ls.mip_max) * 1000.0, double(ls.mip_min) * 1000.0);
    Box(window, text, "Message");
    return 1;
}

// A misfit that is no finite number ends the run as a failure before anything of it is written:
// the residuals of a value the inversion cannot take (the logarithm of an apparent resistivity
// of zero or below) or of a model beyond every number would make every later step and the
// file no number either. `iteration` 0 is the starting model. 0, or 1 after the box.
int32_t Refuse_Misfit_Not_Finite(Data_Set& ds, Window* window, int32_t iteration)
{
    if (std::isfinite(ds.rmslog) && std::isfinite(ds.rmslog_res)) return 0;
    char text[600];
    char where[64];
    if (iteration == 0)
        std::snprintf(where, sizeof where, "of the starting model");
    else
        std::snprintf(where, sizeof where, "of iteration %d", iteration);
    std::snprintf(text, sizeof text,
                  "The data misfit %s is not a finite number (%g).\nSome data value cannot be inverted as it is "
                  "(an apparent resistivity of zero or below is inverted as its logarithm), or the model left the "
                  "range of numbers.\nThe inversion stops; no model of this iteration is saved.",
                  where, double(std::isfinite(ds.rmslog_res) ? ds.rmslog : ds.rmslog_res));
    Box(window, text, "Inversion Error Message");
    return 1;
}

// The resistivity Jacobian stays as "grrowt_res" after the run; an older copy goes first.
void Keep_Resistivity_Jacobian(Data_Set& ds)
{
    Update_Progress("Renaming resistivity Jacobian File", 0);
    // Removed, never opened: a link under that name must not lead a write elsewhere.
    Delete_File(ds.grrowt_res);
    if (FILE* f = std::fopen(ds.grrowt, "rb")) {
        std::fclose(f);
        std::error_code ignored;
        std::filesystem::rename(ds.grrowt, ds.grrowt_res, ignored);
    }
}

// The end of every run (E1): what the run changed for itself goes back, and nothing of it is
// left behind but the inverse-model file and the kept Jacobian.
void End_Of_Run(Data_Set& ds, Window* window)
{
    LS_Method& ls = ds.LS_method;
    Set_Cursor(Cursor_Arrow);
    ls.Restore_Reference_Damping();
    ls.Restore_Norms_After_First_Iteration();
    Free_Arrays_Inversion(ds);
    ls.Free_All_Arrays();
    if (ls.run_started == 1) {
        ls.fmarq1 = ls.fmarq1_save;
        ls.fmarqm = ls.fmarqm_save;
        ls.run_started = 0;
    }
    // The range reference of the model limits moves resav during the run; the next run starts
    // from the data's own average again.
    if (ds.rangebound_restore_resav == 1) {
        ds.resav = ds.resav_save;
        ds.rangebound_restore_resav = 0;
    }
    // What the run wrote is in the chosen file by now (up to its last complete iteration).
    End_Inverse_Model_Output(ds);
    Keep_Resistivity_Jacobian(ds);
    Update_Progress("Erasing tmeporary files", 0);
    ds.Remove_Temporary_Files();
    // The compressed rows of the last forward model's matrix are no use after the run.
    CooMatrix64& matrix = ds.Semistructured.coomatrix64;
    if (!matrix.csr_file && matrix.csr_file_name[0] != '\0') Delete_File(matrix.csr_file_name);
    ds.System_config.Clear_Stop_Request();
    ds.System_config.Display_window.model_displayed = 0;
    if (window) {
        Invalidate_Window(window, true);
        Update_Window(window);
    }
}

// The header of the inverse-model file: the data as they were read (IP values before invalid
// ones were replaced), vector arrays described with both components.
int32_t Write_Header(Data_Set& ds)
{
    Update_Progress("Saving input data", 0);
    const int64_t n = std::min<int64_t>(int64_t(ds.num_valid_ip) * ds.ntime, int64_t(ds.mdata) * ds.ntime);
    const bool ip = ds.Data_ip.typeip > 0 && ds.ip_data_input;
    if (ip)
        for (int64_t i = 0; i < n; ++i) std::swap(ds.data_point[i].ip, ds.ip_data_input[i]);
    const int32_t vector_type = ds.Vector_para.vector_data_type;
    ds.Vector_para.vector_data_type = 2;
    const int32_t result = Print_Model(ds, &ds.ip_misfit_out, 0, ds.rmslog);
    ds.Vector_para.vector_data_type = vector_type;
    if (ip)
        for (int64_t i = 0; i < n; ++i) std::swap(ds.data_point[i].ip, ds.ip_data_input[i]);
    return result;
}

// Whole seconds since `start` (milliseconds of the tick count).
float Seconds_Since(uint64_t start) { return float((Tick_Count() - start) / 1000); }

// Model resolution asked for where the run takes the incomplete Gauss-Newton method (resistances
// inverted directly, or the compressed Jacobian, which segments also take): that method forms
// no normal matrix, so the resolution is switched off; the box and the main window say so and
// what to change.
void Say_Resolution_Dropped(Data_Set& ds, Window* window)
{
    const LS_Method& ls = ds.LS_method;
    if (ds.Sens_reso.Cal_Model_Resolution != 1 || (ds.appres_inv != 1 && ls.data_compression <= 0)) return;
    const char* cause = ds.appres_inv == 1 ? "the data are resistances inverted directly"
                        : ds.Model_grid.num_splice_x * ds.Model_grid.num_splice_y > 1
                            ? "the model grid is run in segments, which take the compressed Jacobian"
                            : "the compressed Jacobian is used";
    const char* change = ds.appres_inv == 1 ? "invert apparent resistivities"
                         : ds.Model_grid.num_splice_x * ds.Model_grid.num_splice_y > 1
                             ? "run the grid as one segment without the compressed Jacobian"
                             : "switch the compressed Jacobian off";
    char text[600];
    std::snprintf(text, sizeof text,
                  "Model resolution was asked for, but %s: the incomplete Gauss-Newton method is used, which forms "
                  "no model resolution.\nThe model resolution calculations will not be carried out. To have them, %s "
                  "and choose the Gauss-Newton method.",
                  cause, change);
    Survey_Text_Line(ds, "%s", text);
    if (ds.nbatch < 1) Message_Box(window, text, "Message", Box_Ok | Box_Icon_Exclamation);
}

// Set-up up to the right-hand side of the starting model. `proceed` is true when the run goes
// on to its iterations; the result is -1 when the output file was not chosen, else the code
// that ends the run (0 also when the user declined a large mesh).
int32_t Set_Up_Run(Data_Set& ds, Window* window, uint64_t& clock, bool& proceed)
{
    proceed = false;
    LS_Method& ls = ds.LS_method;
    Model_Grid& g = ds.Model_grid;
    Display_Window& display = ds.System_config.Display_window;
    int32_t nby = 0, nbz = 0;
    g.Set_Number_Blocks_XYZ(nby, nbz);
    ls.Save_Reference_Damping();
    display.ndispx = 4;
    if (g.ngridx < g.ngridy) display.ndispx = 5;
    if (g.ngridx * 3 / 2 < g.ngridy) display.ndispx = 6;
    ls.Save_L1L2_Norms();
    ls.fmarq1_save = ls.fmarq1;
    ls.fmarqm_save = ls.fmarqm;
    ls.run_started = 1;
    if (ds.Allocate_Filter_Compression_Arrays() != 0) return 1;
    ds.Limit_Model_Size_Resolution_Calculation(window);
    Say_Resolution_Dropped(ds, window);
    Adjust_Inversion_Settings(ds);
    Set_Initial_Settings_Data(ds);
    display.Invert_Set_Initial_Settings_Display(1.0f, 0, g.nlayers, window);
    if (Inversion_Set_Initial_Inversion_Settings(ds, ds.System_config.buffer_folder) != 0) return 1;
    if (Refuse_Empty_IP_Range(ds, window) != 0) return 1;
    if (ds.Set_Initial_Settings_LeastSquares() != 0) return 1;
    ds.resav_save = ds.resav;
    ds.rangebound_restore_resav = ls.limit_resistivity == 1 && ls.reference_resistivity_type == 0 ? 1 : 0;
    // A mesh the machine cannot hold is refused here, before the first forward model.
    if (ds.Forward_Model_Memory_Check(window) != 0) return 1;

    int32_t result = Set_Output_Inversion_File(ds, window);
    std::snprintf(ds.System_config.output_folder, sizeof ds.System_config.output_folder, "%s",
                  Current_Folder().c_str());
    if (result == -1) return -1;
    if (result != 0) {
        char text[1200];
        std::snprintf(text, sizeof text, "Error in creating output file\n%s\n", ds.inv_file_name);
        Box(window, text, "File Error Message");
        return 1;
    }
    ls.Set_Norms_First_Iteration();
    if ((result = ds.Calculate_Initial_Data_Misfit(window)) != 0) return result;
    if (Refuse_Misfit_Not_Finite(ds, window, 0) != 0) return 1;
    clock = Tick_Count();
    const int32_t asymmetric = ds.time_lapse_inv.type_asymmetric_constraint;
    ds.time_lapse_inv.barrier_used = asymmetric == 1 || asymmetric == 2 ? 1 : 0;
    if ((result = Impose_Barrier_Functions(ds)) != 0) return result;
    g.Calculate_Blocks_Centers();
    if (ls.sens_constraint == 1 && (result = Calculated_Jacobian_Half_Space(ds)) != 0) return result;
    ds.Find_Max_Elements();
    if ((result = Set_Fixed_Regions_Roughness_Filter(ds)) != 0) return result;
    if ((result = ds.Call_Start_SemiStructured()) != 0) return result;
    if (Check_Mesh_Node_Limit(g.lx, g.ly, g.lz) != 0) return 1;
    Save_Time_Inversion_File(ds, 0);
    const int64_t nodes = int64_t(g.lx) * g.ly * g.lz;
    if (ds.Semistructured.use_dense_rect_mesh == 1 && nodes > 6000000) {
        char text[600];
        std::snprintf(text, sizeof text,
                      "You are using the dense rectangular finite-element mesh option.\nThe number of nodes is %d.\nThe "
                      "memory required might exceed RAM size\nor the calculation time might be very long.\nYou might "
                      "want to switch to the semi-structured mesh option to reduce the number of nodes.\n\nContinue "
                      "with the invesion?\n",
                      int32_t(nodes));
        if (Message_Box(window, text, "Large Mesh Warning", Box_Yes_No | Box_Icon_Question) != Answer_Yes) return 0;
    }
    ds.linear_perturbation_ip_cal_jacobian_splice = 0;
    ds.disk_check_once = 1;
    Check_Memory_Jacobian(ds, window);

    result = Calculate_Initial_Jacobian_Forward_Model(ds, window);
    if (result != 0) {
        // Without the starting model's forward model and Jacobian there is nothing to iterate on.
        if (ds.nbatch == 0)
            Box(window, "Error in calculating initial Jacobian numerically", "Jacobian Calculation Error Message");
        Update_Progress("End initial Jacobian", 0);
        return result;
    }
    if (ds.appres_inv == 0) {
        const auto [low, high] = std::minmax_element(ds.rm, ds.rm + ds.mdata);
        if (*low <= 1e-6f || *high > 1e7f) {
            if (ds.nbatch == 0) {
                char text[400];
                std::snprintf(text, sizeof text,
                              "Invalid calculated apparent resistivity values encountred!\nMinimum values is "
                              "%12.4e\nMaximum value is %12.4e\n\nThe program will now stop the inversion.",
                              double(*low), double(*high));
                Box(window, text, "Calculated Apparent Resistivity Error Message");
            }
            Update_Progress("End initial Jacobian", 0);
            return 1;
        }
        Update_Progress("Checking resistivity values", 0);
        Check_Apparent_Resistivity_Range(ds.mdata, ds.rm);
    }
    Update_Progress("End calculating partial derivatives numerically", 0);
    const int32_t P = g.nmodel_blocks * ds.ntime;
    result = Calculate_RHS(ds, ls.dataconstr, ls.eps, ds.grrowt, P, ds.mdata * ds.ntime, ds.ydiff, ds.yip, ds.rhs, 0);
    if (result != 0) return result;
    if (ls.sens_constraint > 0) {
        Update_Progress("Calculating sensitivity values", 0);
        if ((result = ds.CalculateSensitivity()) != 0) return result;
        if ((result = Calculate_Sensitivity_Constraints(ds)) != 0) return result;
    }
    Update_Progress("End initial Jacobian", 0);
    proceed = true;
    return 0;
}

// The resistivity iterations: 0 when the loop ended normally (converged, planned iterations
// done, stop request, minimum damping), else the code of the step that failed.
int32_t Resistivity_Loop(Data_Set& ds, Window* window, uint64_t& clock)
{
    LS_Method& ls = ds.LS_method;
    System_Config& sc = ds.System_config;
    const int32_t P = ds.Model_grid.nmodel_blocks * ds.ntime;
    while (ls.nit > 0 && sc.exit_next != 1) {
        Linear_Damping_Reduction(ds);
        int32_t result = Start_Iteration_Parameters(ds, window);
        Set_LCurve_Norms(ds);
        if (result == 0) result = Initial_Resistivity_Least_Squares_Solve(ds, window);
        if (result == 0) result = Least_Squares_New_Model(ds, sc.Display_window, window);
        if (result != 0) return result;
        ds.rmslog = Cal_App_Resis_Diff(ds, ds.ntime, ds.rm, ds.rm_dir, ds.ydiff, ds.data_error_vector, ds.data_point);
        if (Refuse_Misfit_Not_Finite(ds, window, ds.nitcount) != 0) return 1;
        const int32_t n = ds.nitcount;
        if (n >= 0 && n < 51) {
            ds.rmsl[n] = ds.rmslog_res;
            ds.time_iter[n] = Seconds_Since(clock);
        }
        Save_Time_Inversion_File(ds, n);
        ls.Restore_Reference_Damping();
        if ((result = Impose_Barrier_Functions(ds)) != 0) return result;
        if (ls.sequential_ip != 1 && (result = Save_Model(ds)) != 0) return result;
        ls.Restore_Norms_After_First_Iteration();
        if (ls.sequential_ip == 1 && ls.nit == ds.nitcount && ls.default_extra_iterations == 0) break;
        if (Check_Convergence(ds, sc.exit_next, window) == 1) break;
        clock = Tick_Count();
        Update_Progress("Calculate final RHS vector", 0);
        result = Calculate_RHS(ds, ls.dataconstr, ls.eps, ds.grrowt, P, ds.mdata * ds.ntime, ds.ydiff, ds.yip,
                               ds.rhs, 0);
        if (result != 0) return result;
        Update_Progress("Calculate final RHS vector end", 0);
        if ((ls.count_at_min_damping > 1 && ls.exit_at_min_damping == 1) || ds.nitcount > ls.nit) break;
    }
    return 0;
}

// The IP iterations of a sequential inversion on the final resistivity model: 0, or the code
// of the IP step that failed.
int32_t Sequential_IP_Loop(Data_Set& ds, Window* window)
{
    LS_Method& ls = ds.LS_method;
    System_Config& sc = ds.System_config;
    ds.jacobian_sum_squares_res = Full_Jacobian_Sum_Squares(ds, ds.grrowt);
    // The L-curve histories keep the last resistivity iteration.
    const int32_t last = std::clamp(ds.nitcount, 1, 50);
    for (float* a : {ds.data_misfit_iter, ds.model_rough_iter, ds.data_misfit_norm_iter, ds.model_rough_norm_iter,
                     ds.objective_iter})
        std::fill(a + 1, a + 50, a[last]);
    ls.nit = ls.nit_ip;
    ds.nitcount = 1;
    ls.Initialise_Damping_Factors();
    const uint64_t clock = Tick_Count();
    int32_t result = 0;
    while (ds.nitcount <= ls.nit && sc.exit_next != 1) {
        Linear_Damping_Reduction(ds);
        ds.sens_sum_off = 1;
        result = Refine_IP(ds, sc.Display_window, window);
        ds.sens_sum_off = 0;
        if (result != 0) break;
        ds.jacobian_sum_squares_ip = Full_Jacobian_Sum_Squares(ds, ds.grrowtip);
        if (ds.jacobian_sum_squares_res != 0 && ds.jacobian_sum_squares_ip != 0)
            ds.ip_res_hessian_ratio = ds.jacobian_sum_squares_ip / ds.jacobian_sum_squares_res;
        const int32_t n = ds.nitcount;
        // Times since the IP loop began.
        if (n >= 0 && n < 51) ds.time_iter[n] = Seconds_Since(clock);
        Save_Time_Inversion_File(ds, n);
        Show_IP_Iteration(ds, sc.Display_window, window);
        if ((result = Save_Model(ds)) != 0) break;
        if (n < 2) ls.count_at_min_damping = 0;
        ls.fmarq *= ls.staggered_reduction == 1 && n < 4 ? ls.reduce_damping_factor_first : ls.reduce_damping_factor;
        if (ls.fmarq < ls.fmarqm) {
            ls.fmarq = ls.fmarqm;
            ++ls.count_at_min_damping;
        }
        ++ds.nitcount;
    }
    return result;
}

// The refinement of the electrode positions in place of the iterations: the shifted forward
// models of the starting model and the solve for the shifts. A failed forward model ends the
// run with its code: a partial Jacobian gives no shifts worth reporting.
int32_t Refine_Electrode_Positions(Data_Set& ds, Window* window)
{
    Copy_Point_Electrodes(ds);
    int32_t result = ds.Start_SemiStructured(window);
    if (result == 0) {
        Potential_Pairs& store = ds.Model_grid.Potential_pairs;
        store.num_point_elecs = ds.num_point_elecs;
        store.nelecs = ds.nelec_use;
        store.use_file = 0;
        std::snprintf(store.file_name_real, sizeof store.file_name_real, "%s", ds.v_file);
        Update_Progress("Selecting forward modeling method", 0);
        result = Forward_Model_Real_Shift(ds, window);
        if (result != 0) {
            char text[120];
            std::snprintf(text, sizeof text, "Error in forward modeling number %d!", result);
            Box(window, text, "Error Message");
        }
    }
    ds.Semistructured.Free_Arrays_ss();
    Update_Progress("End forward modeling", 0);
    if (result == 0) result = Start_Solve_Linear_Conjugate_Gradient_Shift(ds);
    if (result == 0) Show_Electrode_Shifts(ds, window);
    return result;
}

} // namespace

int32_t Check_Mesh_Node_Limit(int32_t lx, int32_t ly, int32_t lz)
{
    const int64_t nodes = int64_t(lx) * ly * lz;
    if (nodes <= Node_Limit) return 0;
    char text[200];
    std::snprintf(text, sizeof text, "Mesh of %dx%dx%d has %lld nodes.\nThis exceeds 32-bit integer limit!", lx, ly, lz,
                  (long long)nodes);
    Trace_Line("%s\n", text);
    Message_Box(nullptr, text, "Warning!", Box_Ok);
    return 1;
}

int32_t Invert_Data_Set(Data_Set& ds, Window* window)
{
    LS_Method& ls = ds.LS_method;
    repaint_window(window);
    ds.Null_Inversion_Arrays();
    uint64_t clock = 0;
    bool proceed = false;
    int32_t result = Set_Up_Run(ds, window, clock, proceed);
    if (proceed && ds.Model_grid.shift_point_elec_diff == 1) {
        result = Refine_Electrode_Positions(ds, window);
        proceed = false;
    }
    if (proceed && (result = Write_Header(ds)) != 0) proceed = false;
    if (proceed) {
        ds.Disable_Sequential_IP();
        ds.Restore_IP_Settings(0);
        Set_Cursor(Cursor_Wait);
        ls.Zero_Norm_Flags();
        ls.fmarq1_copy = ls.fmarq1;
        ds.nitcount = 1;
        ls.nit = std::min(ls.nit, ls.nit_max);
        result = Resistivity_Loop(ds, window, clock);
        // The sums only weigh the IP Jacobian against the resistivity one. Without IP data a grid
        // in segments keeps its resistivity Jacobian compressed only, and "grrowt" stays empty.
        if (result == 0 && ds.Data_ip.typeip > 0) {
            ds.jacobian_sum_squares_res = Full_Jacobian_Sum_Squares(ds, ds.grrowt);
            ds.jacobian_sum_squares_ip = Full_Jacobian_Sum_Squares(ds, ds.grrowtip);
            if (ds.jacobian_sum_squares_res != 0 && ds.jacobian_sum_squares_ip != 0)
                ds.ip_res_hessian_ratio = ds.jacobian_sum_squares_ip / ds.jacobian_sum_squares_res;
        }
        ds.Restore_IP_Settings(1);
        if (result == 0 && ls.sequential_ip == 1) result = Sequential_IP_Loop(ds, window);
    }
    if (proceed && result == 0) {
        ls.fmarq1 = ls.fmarq1_save;
        ls.fmarqm = ls.fmarqm_save;
        ls.ip_refmodel = ls.ip_refmodel_ori;
        result = ds.Print_Summary(ds.System_config.program_title, window);
        if (result == 0) Message_Box(window, "Inversion completed", "Message", Box_Ok | Box_Icon_Exclamation);
    }
    End_Of_Run(ds, window);
    return result;
}

namespace {

// Time-lapse IP is refused before any work. The complex IP model has no time-lapse road at
// all. Under the linear perturbation model (and so under sequential IP) the IP Jacobian and
// the apparent IP are formed for one survey only: nothing forms them series by series, so the
// time-lapse IP Jacobian would be built from a file that was never written.
bool Refuse_Time_Lapse_IP(const Data_Set& ds, Window* window)
{
    if (ds.ntime < 2 || ds.Data_ip.typeip <= 0) return false;
    const LS_Method& ls = ds.LS_method;
    const bool complex = ls.complex_forward_model == 1 && ls.sequential_ip != 1;
    char text[600];
    std::snprintf(text, sizeof text,
                  "Time-lapse for I.P. data not supported at present.\n%s\nTo invert the change in resistivity, read "
                  "a copy of the file without its I.P. values;\nto invert the I.P., read each series as a survey of "
                  "its own.",
                  complex ? "The complex I.P. model has no time-lapse inversion."
                          : "The linear perturbation I.P. model forms the I.P. of one survey only.");
    Message_Box(window, text, "Error Message", Box_Ok | Box_Icon_Exclamation);
    return true;
}

} // namespace

int32_t Data_Inversion(Data_Set& ds, Window* window)
{
    repaint_window(window);
    if (ds.mdata == 0 || ds.data_file_read != 1) {
        Message_Box(window, "You must first read in a data file", "Message", Box_Ok | Box_Icon_Exclamation);
        return 1;
    }
    if (Refuse_Time_Lapse_IP(ds, window)) return 1;
    ds.mesh_time_total = 0;
    ds.time_set = ds.time_fac = ds.time_solve = 0;
    char text[1200];
    std::snprintf(text, sizeof text, "Invert data file %s", ds.namefile);
    Update_Progress(text, 0);
    ds.System_config.limits = ds.Data_lim_sys;
    int32_t result = ds.Set_Inversion_Model_Settings(window);
    if (result <= 0) {
        Model_Grid& g = ds.Model_grid;
        g.num_splice = g.num_splice_x * g.num_splice_y;
        if (g.num_splice > 1) ds.Find_Segment_Boundary(0);
        int32_t cells = 0;
        const uint32_t nodes = ds.Estimate_Number_Nodes(cells);
        const double free_gb =
            double(Drive_Free_Bytes(Drive_Of_Path(ds.System_config.buffer_folder))) / 1073741824.0;
        if (Check_Temporary_Space_Inversion(ds, nodes, free_gb) != 0) {
            result = 1;
        } else {
            if (ds.nbatch == 0) ds.Set_IGN(ds.System_config.memory_count);
            repaint_window(window);
            if (ds.LS_method.sequential_ip == 1) ds.LS_method.complex_forward_model = 0;
            result = Invert_Data_Set(ds, window);
        }
    }
    Update_Progress("Quit inversion data set", 0);
    if (window) {
        Invalidate_Window(window, true);
        Update_Window(window);
    }
    return result;
}
