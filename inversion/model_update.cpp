// The second half of a Gauss-Newton iteration: the damped least-squares step dm of ln
// resistivity, then the new model rt = rt_start x exp(step x dm) with its forward model, an
// optional quadratic line search on the objective, or an extra least-squares step when the
// misfit rose.
#include "inversion/inversion_driver.h"
#include "inversion/least_squares_solve.h"
#include "jacobian/linear_perturbation_ip.h"

#include "core/data_set.h"
#include "core/progress.h"
#include "core/trace_file.h"
#include "results/lcurve_values.h"
#include "ui/model_sections.h"

#include "platform/message_box.h"
#include "platform/window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

int32_t Initial_Resistivity_Least_Squares_Solve(Data_Set& ds, Window* window)
{
    LS_Method& ls = ds.LS_method;
    Update_Progress("Solving resistivity least squares equation.", 0);
    const float fmarqip = ls.fmarqip, ip_damping = ls.ip_damping_factor;
    if (ds.nitcount >= 0 && ds.nitcount < 51) ds.LCurve.damp_iter[ds.nitcount] = ls.fmarq;
    ls.fmarq_iteration = ls.fmarq;
    const int32_t result = ds.Solve_Constrained_Least_Squares_Equation(
        ds.rt_ref, ls.dataconstr, ds.rd_res, ds.grrowt, ds.ip_in_resistivity_inversion_factor * ds.mdata,
        ls.limit_resistivity, ds.rt_limit_ref, 0, ds.cell_fix_weight, ds.rhs, ds.rt, ds.dm, ls.fmarq, window);
    ls.fmarqip = fmarqip;
    ls.ip_damping_factor = ip_damping;
    return result;
}

void Limit_Log_Change(float* dm, int64_t n, float limit)
{
    for (int64_t j = 0; j < n; ++j) dm[j] = std::clamp(dm[j], -limit, limit);
}

void Interpolate_Model_Step(Data_Set& ds, float step)
{
    const int64_t P = int64_t(ds.Model_grid.nmodel_blocks) * ds.ntime;
    for (int64_t j = 0; j < P; ++j) {
        ds.dm_scaled[j] = step * ds.dm[j];
        ds.rt[j] = ds.rt_start[j] * std::exp(ds.dm_scaled[j]);
    }
}

float Parabola_Minimum(float f0, float x1, float f1, float x2, float f2)
{
    const float numerator = (x1 * x1 - x2 * x2) * f0 + x2 * x2 * f1 - x1 * x1 * f2;
    const float denominator = (x1 - x2) * f0 + f1 * x2 - x1 * f2;
    return float(double(numerator) * 0.5 / double(denominator));
}

float Quadratic_Line_Search_Step(float f0, float f1, float c, float f2)
{
    const float better = f2 < f1 ? c : 1.0f;
    if (!std::isfinite(f0) || !std::isfinite(f1) || !std::isfinite(f2)) return better;
    // The parabola through (0, f0), (1, f1), (c, f2) has the curvature
    // ((f1 - f0) c - (f2 - f0)) / (c (1 - c)) times 2: without a positive one it has no minimum.
    const double curvature = ((double(f1) - f0) * c - (double(f2) - f0)) / (double(c) * (1.0 - c));
    if (!(curvature > 0)) return better;
    const float s = Parabola_Minimum(f0, 1.0f, f1, c, f2);
    return std::isfinite(s) ? s : better;
}

int32_t Data_Set::Linear_Pertubation_Precal_App_Res(Window* window)
{
    const bool applies = Data_ip.typeip > 0 && Model_grid.Potential_pairs.ipcmplx == 0 && LS_method.jacob == 1 &&
                         insitu_IP_Jacobian_splice == 1 && Model_grid.num_splice >= 2 &&
                         LS_method.complex_forward_model == 0;
    linear_perturbation_ip_cal_jacobian_splice = 0;
    if (!applies) return 0;
    if (!Ensure_Perturbation_Arrays(*this)) {
        Message_Box(window, "Insufficient memory for the perturbed model of the linear perturbation IP",
                    "Error Message", Box_Ok | Box_Icon_Exclamation);
        return 1;
    }
    // The perturbed model rho / (1 - m) is forward-modelled first, without the Jacobian, in
    // the model's place; its values stay in rm_lp for the segment run of the model itself,
    // which then forms the IP rows beside the resistivity rows.
    LS_Method& ls = LS_method;
    const int32_t jacob = ls.jacob;
    ls.jacob = 0;
    Calculate_Linear_Perturbation_Model_Resistivity(*this, rt_lp);
    const int64_t cells = Model_grid.nmodel_blocks;
    const int64_t values = int64_t(mdata) * std::max(ls.vector_data_fac, 1);
    std::swap_ranges(rt, rt + cells, rt_lp);
    std::swap_ranges(rm, rm + values, rm_lp);
    const int32_t result = Call_Forward_Model_LS(*this, window);
    std::swap_ranges(rt, rt + cells, rt_lp);
    std::swap_ranges(rm, rm + values, rm_lp);
    ls.jacob = jacob;
    if (result == 0) linear_perturbation_ip_cal_jacobian_splice = 1;
    return result;
}

namespace {

// The objective of the present model (recorded for `iteration` above 0); a failure of the
// L-curve values (reported by them) becomes `result`.
float Objective(Data_Set& ds, int32_t iteration, int32_t& result)
{
    int32_t status = 0;
    const float f = Calculate_Lcurve_Values_Resis_Iter(ds, iteration, ds.LS_method.fmarq, status);
    if (status != 0 && result == 0) result = status;
    return f;
}

// The model's forward model, after the perturbed model's when the segment-mode IP
// pre-calculation applies; the apparent IP is then formed from the two.
int32_t Forward_Model_With_Precalculation(Data_Set& ds, Window* window)
{
    int32_t result = ds.Linear_Pertubation_Precal_App_Res(window);
    const bool precalculated = result == 0 && ds.linear_perturbation_ip_cal_jacobian_splice == 1;
    if (result == 0) result = Call_Forward_Model_LS(ds, window);
    if (result == 0 && precalculated) ds.Calculate_Linear_Perturbation_Apparent_IP(ds.rm_lp);
    ds.linear_perturbation_ip_cal_jacobian_splice = 0;
    return result;
}

} // namespace

void Show_IP_Iteration(Data_Set& ds, Display_Window& display, Window* window)
{
    if (ds.nitcount >= 0 && ds.nitcount < Data_Set::Iteration_History_Size) ds.rmsip[ds.nitcount] = ds.rmslogip * 1000.0f;
    const int64_t n = ds.Model_grid.nmodel_blocks;
    for (int64_t j = 0; j < n; ++j) ds.rt_disp[j] = ds.ipt[j] * 1000.0f;
    ds.Display_Sections(1, 1, display, window);
}

int32_t Least_Squares_New_Model(Data_Set& ds, Display_Window& display, Window* window)
{
    LS_Method& ls = ds.LS_method;
    int32_t result = 0;
    const int64_t P = int64_t(ds.Model_grid.nmodel_blocks) * ds.ntime;
    ds.rms0 = ds.rmslog;
    const float objf0 = Objective(ds, 0, result);
    if (result != 0) return result;

    Limit_Log_Change(ds.dm, P, ds.max_log_change);
    for (int64_t j = 0; j < P; ++j) {
        ds.rt[j] = ds.rt_start[j] * std::exp(ds.dm[j]);
        ds.dm_full[j] = ds.dm[j];
    }
    if (ds.appres_inv == 0) {
        const auto [low, high] = std::minmax_element(ds.rt, ds.rt + P);
        if (P > 0 && (*low <= 1e-6f || *high > 1e7f)) {
            ls.fmarq *= 2.0f;
            char text[300];
            std::snprintf(text, sizeof text,
                          "Large range of apparent resistivity values in new model.\nMinimum and maximum values are "
                          "%12.4e and %12.4e.\nIt is recommended that you click the Next window to exit after the end "
                          "of this iteration.",
                          double(*low), double(*high));
            Message_Box(window, text, "Warning Message", Box_Ok | Box_Icon_Exclamation);
        }
    }
    const int32_t jacob_saved = ls.jacob;
    ls.jacob = ls.line_search == 1 ? 0 : 1;
    result = Forward_Model_With_Precalculation(ds, window);
    ds.rms1 = ds.rmslog;
    const float objf1 = result == 0 ? Objective(ds, ds.nitcount, result) : 0.0f;

    if (result == 0 && ds.nitcount > 0 && (ls.line_search > 0 || ds.rms1 > ds.rms0)) {
        if (ls.line_search == 1) {
            const float c = objf1 < objf0 ? 1.1f : 0.5f;
            Interpolate_Model_Step(ds, c);
            ls.jacob = 0;
            result = Call_Forward_Model_LS(ds, window);
            ds.rms2 = ds.rmslog;
            const float objf2 = result == 0 ? Objective(ds, 0, result) : 0.0f;
            if (result == 0) {
                const float s = Quadratic_Line_Search_Step(objf0, objf1, c, objf2);
                Trace_Line("Line search objf0 %.5f objf1 %.5f objf2 %.5f c %.2f step %.4f\n", objf0, objf1, objf2, c, s);
                Interpolate_Model_Step(ds, s);
                ls.jacob = 1;
                result = Forward_Model_With_Precalculation(ds, window);
                if (result == 0) Objective(ds, ds.nitcount, result);
            }
        } else {
            // The misfit rose: one more step at the same damping from the full-step model, with
            // its Jacobian and its own right-hand side. The start model's right-hand side would
            // take the step that overshot a second time.
            std::copy(ds.rt, ds.rt + P, ds.rt_start);
            result = Calculate_RHS(ds, ls.dataconstr, ls.eps, ds.grrowt, int32_t(P), ds.mdata * ds.ntime, ds.ydiff,
                                   ds.yip, ds.rhs, 0);
            if (result == 0) result = Initial_Resistivity_Least_Squares_Solve(ds, window);
            if (result == 0) {
                for (int64_t j = 0; j < P; ++j) ds.rt[j] = ds.rt_start[j] * std::exp(ds.dm[j]);
                result = Forward_Model_With_Precalculation(ds, window);
                if (result == 0) Objective(ds, ds.nitcount, result);
            }
        }
    }
    ds.linear_perturbation_ip_cal_jacobian_splice = 0;
    if (result != 0) {
        ls.jacob = jacob_saved;
        return result;
    }

    // Shown unless a window of another program is in front (a person reading elsewhere); on a
    // desktop without a window manager or without a screen, always.
    if (!Other_Program_In_Front()) {
        char text[80];
        std::snprintf(text, sizeof text, ls.dataconstr == 1 ? "Iteration %d  Abs. error %6.2f " : "Iteration %d  RMS error %6.2f ",
                      ds.nitcount, double(ds.rmslog_res) * 100.0);
        Update_Progress_Result(text, 0);
    }
    display.type_display = ds.Model_grid.ngridy * ds.Model_grid.ngridx < 5000 ? 1 : 0;
    if (ds.nitcount >= 0 && ds.nitcount < 51) {
        ds.rmsl[ds.nitcount] = ds.rmslog_res * 100.0f;
        ds.rms_all_series_iter[ds.nitcount] = ds.rmslog_res * 100.0f;
    }
    Display_Resistivity_Model_Iteration(ds, 1, display, window);
    // Whether the resistivity misfit fell in this iteration, taken before the IP refinement:
    // that step keeps its own IP misfits in rms0 and rms1, and read after it they would let
    // the IP step (its filter, its weights, its damping) decide how the resistivity damping
    // falls.
    const bool misfit_fell = ds.rms0 > ds.rms1;
    if (ds.Data_ip.typeip > 0) {
        // Concurrent IP: one IP iteration on the new resistivity model (with sequential IP the
        // IP data are hidden during the resistivity phase).
        ds.sens_sum_off = 1;
        result = Refine_IP(ds, display, window);
        Show_IP_Iteration(ds, display, window);
        ds.sens_sum_off = 0;
        if (result != 0) {
            ls.jacob = jacob_saved;
            return result;
        }
    }
    if (misfit_fell && (ls.extra_reduce_damp_L2_L1 == 1 || ds.nitcount == 1))
        ls.fmarq *= ls.reduce_damping_factor;
    ls.jacob = jacob_saved;
    return 0;
}
