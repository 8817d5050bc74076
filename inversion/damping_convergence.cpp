// The damping schedule of the Gauss-Newton iterations and the end of the resistivity loop:
// what each iteration starts from, how the damping falls after it, and when the loop stops
// (a small relative change of the misfit, the planned iterations unless the user adds more,
// or the minimum damping).
#include "inversion/inversion_driver.h"

#include "core/data_set.h"
#include "core/progress.h"
#include "core/trace_file.h"

#include "ui/dialogs/convergence_dialogs.h"

#include "platform/message_box.h"
#include "platform/window.h"

#include <cmath>
#include <cstdio>

// Puts the damping on a straight line from fmarq1 at iteration 1 to fmarqm at iteration nit,
// replacing whatever fmarq held before. With fmarq1 0.2, fmarqm 0.02 and nit 7, iteration 4 gets
// 0.2 - 3 * 0.18 / 6 = 0.11. The guard on nit also keeps the divisor from being zero.
void Linear_Damping_Reduction(Data_Set& ds)
{
    LS_Method& ls = ds.LS_method;
    if (ls.linear_damping_reduction != 1 || ds.nitcount <= 1 || ls.nit <= 1) return;
    ls.fmarq = ls.fmarq1 - float(ds.nitcount - 1) * (ls.fmarq1 - ls.fmarqm) / float(ls.nit - 1);
    if (ls.fmarq < ls.fmarqm) ls.fmarq = ls.fmarqm;
}

int32_t Start_Iteration_Parameters(Data_Set& ds, Window* window)
{
    (void)window;
    LS_Method& ls = ds.LS_method;
    Model_Grid& g = ds.Model_grid;
    // Kept apart because Check_Convergence lowers fmarq once the iteration is over.
    ls.fmarq_iteration = ls.fmarq;
    Set_Cursor(Cursor_Wait);
    ds.rmslog_prev = ds.rmslog;
    const int64_t P = int64_t(g.nmodel_blocks) * ds.ntime;
    // The first iteration skips this rebuild. Later the matrix goes stale: the L1 row weights
    // follow the current model, and the time term may be divided by a damping that has fallen
    // since.
    if (ds.nitcount > 1 && (ls.modelconstr > 0 || ds.ntime >= 2 || ds.Sharp_boundary.nregions > 1)) {
        Update_Progress("Calculating flatness filter", 0);
        for (int64_t j = 0; j < P; ++j) ds.rt_trans[j] = std::log(ds.rt[j]);
        const int32_t result =
            ds.Calculate_Roughness_Filters(ds.rt_trans, ls.epsm, ls.modelconstr, ls.filter_val, ls.use_reference_model,
                                           ls.refmodel, ls.wsdamp, ls.fmarq, ls.cross_time_damping, 0, ds.rt_ref);
        // Leaves before the copies below, so rm_prev and rt_start still hold the values of an
        // earlier iteration.
        if (result != 0) return result;
    }
    const int64_t D = int64_t(ds.mdata) * ds.ntime;
    std::copy(ds.rm, ds.rm + D, ds.rm_prev);
    if (ls.vector_data_fac == 2 && ds.rm_dir && ds.rm_dir_prev) std::copy(ds.rm_dir, ds.rm_dir + D, ds.rm_dir_prev);
    std::copy(ds.rt, ds.rt + P, ds.rt_start);
    if (ls.limit_resistivity == 1) {
        if (ls.reference_resistivity_type == 0) {
            float sum = 0;
            for (int64_t j = 0; j < P; ++j) sum += std::log(ds.rt[j]);
            // Geometric mean over the blocks of all time models, taken afresh in each iteration:
            // blocks of 10 and 1000 give 100, not 505.
            ds.resav = std::exp(sum / float(P));
            std::fill(ds.rt_limit_ref, ds.rt_limit_ref + P, ds.resav);
        } else if (ls.reference_resistivity_type == 1 && ds.nitcount == 2) {
            // Copied once only, so later iterations keep the model with which iteration 2 began.
            std::copy(ds.rt, ds.rt + P, ds.rt_limit_ref);
        }
    }
    return 0;
}

namespace {

// The damping after an iteration: a factor of it, not below the minimum; each fall to the
// minimum is counted.
void Reduce_Damping(Data_Set& ds)
{
    LS_Method& ls = ds.LS_method;
    if (ds.nitcount < 2) ls.count_at_min_damping = 0;
    const float factor =
        ls.staggered_reduction == 1 && ds.nitcount < 4 ? ls.reduce_damping_factor_first : ls.reduce_damping_factor;
    ls.fmarq *= factor;
    if (ls.fmarqm > ls.fmarq) {
        ls.fmarq = ls.fmarqm;
        // The count goes up again on each later call that would pass below the minimum. With
        // factor 0.5 and minimum 0.02, a damping of 0.03 becomes 0.015, is raised to 0.02 and
        // counted; the next call gets 0.01 and counts again.
        ++ls.count_at_min_damping;
    }
}

// Relative fall of a misfit in percent; a previous misfit of 0 counts as no change (the
// inversion has nothing left to fit).
float Relative_Change(float previous, float present)
{
    if (previous == 0.0f) return 0.0f;
    // A fall from 5.0 to 4.8 gives 4 percent. A misfit that rises gives a negative value, which
    // also lies below a positive convergence limit.
    return float((double(previous) - present) * 100.0 / previous);
}

} // namespace

// Returns 1 to end the loop and 0 otherwise. On entry nitcount is the iteration just finished, and
// the damping is reduced before any test, so it has changed even when the loop ends.
int32_t Check_Convergence(Data_Set& ds, int32_t stop_request, Window* window)
{
    LS_Method& ls = ds.LS_method;
    Set_Cursor(Cursor_Wait);
    Reduce_Damping(ds);
    const bool ip = ds.Data_ip.typeip > 0;
    if (stop_request == 0 && ds.nitcount > 1 && ds.nitcount < ls.nit_max) {
        ds.relative_rms_change = Relative_Change(ds.rmslog_prev, ds.rmslog);
        if (ip) {
            const float change = Relative_Change(ds.rmslogip_prev, ds.rmslogip);
            // The larger change decides, so the loop goes on while either misfit still improves
            // enough.
            if (change > ds.relative_rms_change) ds.relative_rms_change = change;
        }
        Trace_Line("Check_Convergence nitcount %d relative change %.3f limit %.3f\n", ds.nitcount,
                   ds.relative_rms_change, ls.rms_convergence_limit);
        if (ds.relative_rms_change < ls.rms_convergence_limit && ds.nitcount > 2) {
            if (ds.nbatch != 0) return 1;
            Set_Focus(window);
            char text[400];
            std::snprintf(text, sizeof text,
                          "Relative change in RMS error on last\n2 iterations was %3.1f percent.\nThis is less than the "
                          "minimum relative\nchange that was set at %3.1f percent.\nDo you want to continue with the "
                          "inversion?",
                          double(ds.relative_rms_change), double(ls.rms_convergence_limit));
            if (Message_Box(window, text, "Convergence Warning", Box_Yes_No | Box_Icon_Question) != Answer_Yes) {
                Update_Progress("Program has converged.", 0);
                return 1;
            }
            ds.rms_convergence_limit_prev = ls.rms_convergence_limit;
            Call_Convergence_Limit_Dialog(ls, window);
            // Going on requires a limit lower than the old one; an unchanged or higher limit ends
            // the loop.
            if (ls.rms_convergence_limit >= ds.rms_convergence_limit_prev) {
                Update_Progress("Program has converged", 0);
                return 1;
            }
        }
    }
    ++ds.nitcount;
    const int32_t asymmetric = ds.time_lapse_inv.type_asymmetric_constraint;
    // With nit 7, finishing iteration 6 makes nitcount 7 and the loop goes on; finishing iteration
    // 7 makes it 8 and the code below decides. A stop request or reaching nit_max also returns 0
    // here, without the dialog.
    if (asymmetric == 3 || (asymmetric > 0 && ds.time_lapse_inv.use_transformation_refinement == 1) ||
        stop_request != 0 || ls.nit >= ds.nitcount || ds.nitcount >= ls.nit_max) {
        Set_Cursor(Cursor_Wait);
        return 0;
    }
    // The planned iterations are done.
    if (ds.nbatch != 0) return 1;
    const Model_Grid& g = ds.Model_grid;
    const int32_t splices = std::max(1, g.num_splice);
    ds.Model_grid.lz_total = g.lz + g.nwater;
    const bool large = int64_t(g.ly) * g.lx * (g.lz + g.nwater) >= int64_t(ls.large_model_count / splices);
    // A large model with automatic continuation reuses the gint already set instead of asking.
    if (!(ls.gint >= 1 && large && ls.auto_continue_large == 1)) Call_Extra_Iterations_Dialog(ls, ip ? 1 : 0, window);
    if (ls.gint < 1) {
        Update_Progress("Reached maximum iterations", 0);
        // Takes back the increment above, as no further iteration starts.
        --ds.nitcount;
        return 1;
    }
    Update_Progress("Reached maximum iterations.", 0);
    // With nit 7, gint 3 and nit_max 9 the plan grows to 9, not 10.
    ls.nit = std::min(ls.nit + ls.gint, ls.nit_max);
    Set_Cursor(Cursor_Wait);
    return 0;
}
