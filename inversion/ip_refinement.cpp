// One IP iteration on top of the present resistivity model: the IP Jacobian, the IP
// right-hand side and roughness filter, the damped least-squares step of the transformed IP
// parameters, the update kept inside the IP range, and the IP forward model of the new IP
// model with a quadratic line search when the values reach the ends of their range.
//
// The IP solve reads its Jacobian where the resistivity solve reads its own: with the
// compressed Jacobian the resistivity files "gradcomp.bin" / "gradcomp_i.bin" and their
// offset table are put aside, the compressed IP rows take their place for the step, and on
// every exit the resistivity files and tables come back, so the next resistivity iteration
// finds its Jacobian as it left it. "grrowt" itself is never written here.
#include "inversion/inversion_driver.h"

#include "core/data_set.h"
#include "core/progress.h"
#include "core/trace_file.h"
#include "forward/forward_model.h"
#include "inversion/data_weights.h"
#include "inversion/ip_misfit.h"
#include "inversion/least_squares_solve.h"
#include "inversion/model_constraints.h"
#include "jacobian/complex_jacobian.h"
#include "jacobian/linear_perturbation_ip.h"
#include "jacobian/wavelet_compression.h"
#include "results/lcurve_values.h"

#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <utility>
#include <vector>

namespace {

void Box(Window* window, const char* text, const char* caption)
{
    Trace_Line("%s\n", text);
    Message_Box(window, text, caption, Box_Ok | Box_Icon_Exclamation);
}

bool Rename(const char* from, const char* to)
{
    std::error_code error;
    std::filesystem::rename(from, to, error);
    return !error;
}

bool Copy(const char* from, const char* to)
{
    std::error_code error;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
    return !error;
}

// The resistivity side of the compressed Jacobian while the IP rows stand in its place: its
// offset table and column sums, and whether its files were moved aside.
struct Resistivity_Compressed_Copy {
    bool moved = false;
    std::vector<int64_t> numwave;
    std::vector<double> diagonal;
};

int64_t Compressed_Rows(const Data_Set& ds) { return int64_t(std::max(ds.LS_method.vector_data_fac, 1)) * ds.mdata; }

int64_t Cells(const Data_Set& ds) { return int64_t(ds.Model_grid.nmodel_blocks) * std::max(ds.ntime, 1); }

void Save_Tables(const Data_Set& ds, Resistivity_Compressed_Copy& copy)
{
    const LS_Method& ls = ds.LS_method;
    const int64_t rows = std::min(Compressed_Rows(ds) + 1, ls.numwave_capacity);
    copy.numwave.assign(ls.numwave, ls.numwave + std::max<int64_t>(rows, 0));
    if (ls.diagonal) copy.diagonal.assign(ls.diagonal, ls.diagonal + Cells(ds));
}

// Step 4's moves: the resistivity files renamed (or copied) to "gradtemp.bin" /
// "gradtemp_i.bin" and their tables kept. False after a box when the files cannot be moved.
bool Put_Resistivity_Files_Aside(Data_Set& ds, Resistivity_Compressed_Copy& copy, bool rename, Window* window)
{
    Save_Tables(ds, copy);
    const bool ok = rename ? Rename(ds.gradcomp, ds.gradtemp) && Rename(ds.gradcomp_i, ds.gradtemp_i)
                           : Copy(ds.gradcomp, ds.gradtemp) && Copy(ds.gradcomp_i, ds.gradtemp_i);
    copy.moved = true; // whatever moved comes back at the end
    if (!ok) {
        char text[1200];
        std::snprintf(text, sizeof text, "Cannot put the compressed resistivity Jacobian aside\n%s\n%s", ds.gradcomp,
                      ds.gradcomp_i);
        Box(window, text, "Error Message");
    }
    return ok;
}

// The compressed IP rows of a segment run ("gradcomp_ip.bin") take the resistivity names.
bool Take_Segment_IP_Files(Data_Set& ds, Window* window)
{
    LS_Method& ls = ds.LS_method;
    Delete_File(ds.gradcomp);
    Delete_File(ds.gradcomp_i);
    if (!Rename(ds.gradcomp_ip, ds.gradcomp) || !Rename(ds.gradcomp_ip_i, ds.gradcomp_i)) {
        char text[1200];
        std::snprintf(text, sizeof text, "Compressed IP Jacobian files not found\n%s\n%s", ds.gradcomp_ip,
                      ds.gradcomp_ip_i);
        Box(window, text, "Error Message");
        return false;
    }
    ds.segment_ip_rows = 0;
    const int64_t rows = std::min({Compressed_Rows(ds) + 1, ls.numwave_capacity, ls.numwave_ip_capacity});
    std::copy(ls.numwave_ip, ls.numwave_ip + std::max<int64_t>(rows, 0), ls.numwave);
    if (ls.diagonal && ls.diagonal_ip) std::copy(ls.diagonal_ip, ls.diagonal_ip + Cells(ds), ls.diagonal);
    return true;
}

// Step 11: the resistivity files and tables back in their place.
void Restore_Resistivity_Files(Data_Set& ds, const Resistivity_Compressed_Copy& copy)
{
    if (!copy.moved) return;
    LS_Method& ls = ds.LS_method;
    Delete_File(ds.gradcomp);
    Delete_File(ds.gradcomp_i);
    Rename(ds.gradtemp, ds.gradcomp);
    Rename(ds.gradtemp_i, ds.gradcomp_i);
    std::copy(copy.numwave.begin(), copy.numwave.end(), ls.numwave);
    if (ls.diagonal) std::copy(copy.diagonal.begin(), copy.diagonal.end(), ls.diagonal);
}

// The IP rows of the present model compressed into "gradcomp.bin", weighted by the L1 weights
// of the IP residuals. 0, or 1 after the compression's box and "Error in compressing IP
// Jacobian".
int32_t Compress_IP_Jacobian(Data_Set& ds, Window* window)
{
    const LS_Method& ls = ds.LS_method;
    const int64_t rows = Compressed_Rows(ds);
    std::vector<float> rd(size_t(rows) + 1, 1.0f);
    Calculate_L1_Data_Weights(ls.dataconstrip, rows, ls.epsip, ds.yip, rd.data());
    const int32_t result = Compress_Jacobian_Data(ds, rows, ds.grrowtip, rd.data());
    if (result != 0) Box(window, "Error in compressing IP Jacobian", "Error Message");
    return result;
}

// Step 4: the IP Jacobian of the present models where the IP solve reads it.
int32_t IP_Jacobian(Data_Set& ds, Resistivity_Compressed_Copy& copy, Window* window)
{
    LS_Method& ls = ds.LS_method;
    const bool compressed = ls.data_compression != 0 && ls.compress_type == 1;
    const bool segments = ds.Model_grid.num_splice_x * ds.Model_grid.num_splice_y >= 2;
    if (ls.complex_forward_model == 0) {
        if (segments && ds.insitu_IP_Jacobian_splice == 1 && ds.segment_ip_rows == 1) {
            // The segment run compressed the IP rows beside the resistivity rows.
            if (!Put_Resistivity_Files_Aside(ds, copy, true, window)) return 1;
            return Take_Segment_IP_Files(ds, window) ? 0 : 1;
        }
        if (compressed && !Put_Resistivity_Files_Aside(ds, copy, false, window)) return 1;
        // Compressed while it is formed ("grrowtip" then stays empty), or compressed after.
        const bool direct = compressed && ds.compress_lp_jacobian_direct == 1;
        std::vector<float> rd(size_t(Compressed_Rows(ds)) + 1, 1.0f);
        if (ds.linear_perturbation_ip_cal_jacobian_splice == 1 || direct)
            Calculate_L1_Data_Weights(ls.dataconstrip, Compressed_Rows(ds), ls.epsip, ds.yip, rd.data());
        int32_t result = Forward_Model_LS_IP_Linear_perturbation(ds, rd.data(), window);
        if (result == 0 && compressed && !direct && ds.linear_perturbation_ip_cal_jacobian_splice == 0)
            result = Compress_IP_Jacobian(ds, window);
        return result;
    }
    int32_t result = 0;
    if (ds.ntime > 1) return Jacobian_Cmplx_to_IP(ds, ds.Model_grid.nmodel_blocks, ds.gradtime_ip);
    // In segments the complex rows were converted and compressed segment by segment.
    if (!segments) result = Jacobian_Cmplx_to_IP(ds, ds.Model_grid.nmodel_blocks, ds.gradarra_cmplx);
    if (result != 0 || (!compressed && !segments)) return result;
    if (!Put_Resistivity_Files_Aside(ds, copy, true, window)) return 1;
    if (!segments) return Compress_IP_Jacobian(ds, window);
    return Take_Segment_IP_Files(ds, window) ? 0 : 1;
}

// The IP parameter vector the filter and the solve work on.
const float* IP_Parameters(Data_Set& ds)
{
    const int64_t P = Cells(ds);
    const float* from = ds.LS_method.transip != 0 ? ds.iptz : ds.ipt;
    std::copy(from, from + P, ds.ipt_filter);
    return ds.ipt_filter;
}

int32_t IP_Roughness_Filter(Data_Set& ds)
{
    LS_Method& ls = ds.LS_method;
    Update_Progress("Calculating IP roughness filter", 0);
    const float cross = ds.ntime > 1 ? ls.ip_damping_factor * ls.cross_time_damping : ls.cross_time_damping;
    // Fixed regions hold the IP model through the damping of their step in the solve, as they
    // hold the resistivity model. Roughness rows scaled by their weight would instead pull
    // every fixed cell to its neighbours' values (the filter also acts on the model itself),
    // so the filter of the IP step keeps only the weights of the fixed groups.
    std::vector<float> group_weights = Fixed_Group_Weights(ds);
    float* const fixed_weights = std::exchange(ds.cell_fix_weight, group_weights.data());
    const int32_t result = ds.Calculate_Roughness_Filters(IP_Parameters(ds), ls.epsmip, ls.modelconstrip,
                                                          ls.filter_val_ip, ls.use_reference_model_ip, ls.ip_refmodel,
                                                          ls.wsdampip, ls.fmarqip, cross, 1, ds.ipt_ref);
    ds.cell_fix_weight = fixed_weights;
    return result;
}

// 1 when some data point has a valid, non-zero measured IP value: without one the IP data give
// nothing to fit.
bool IP_Values_To_Fit(const Data_Set& ds)
{
    for (int32_t i = 0; i < ds.mdata; ++i)
        if ((!ds.ip_valid_flag || ds.ip_valid_flag[i] == 1) && ds.data_point[i].ip != 0) return true;
    return false;
}

int32_t IP_Solve(Data_Set& ds, const std::vector<double>& rhs, std::vector<float>& step, Window* window)
{
    LS_Method& ls = ds.LS_method;
    Update_Progress("Solving IP least-squares equation IP.", 0);
    // A model that fits IP data it has already gives a zero right-hand side: the step is zero
    // and the run goes on. Data without IP values to fit are still refused by the solver.
    ds.zero_rhs_is_zero_step = IP_Values_To_Fit(ds) ? 1 : 0;
    // Every fixed weight, of a region or of a group, damps the IP step as it damps the
    // resistivity step.
    const int32_t code = ds.Solve_Constrained_Least_Squares_Equation(
        ds.ipt_ref, ls.dataconstrip, ds.rdip, ds.grrowtip, ds.mdata, 0, ds.ipt_limit_ref, 1, ds.cell_fix_weight,
        rhs.data(), ds.ipt_filter, step.data(), ls.fmarqip, window);
    ds.zero_rhs_is_zero_step = 0;
    return code;
}

// The saved IP model and parameters of the step's start.
void Restore_Start(Data_Set& ds)
{
    const int64_t P = Cells(ds);
    std::copy(ds.ipt_start, ds.ipt_start + P, ds.ipt);
    std::copy(ds.iptz_start, ds.iptz_start + P, ds.iptz);
}

void Apply(Data_Set& ds, const std::vector<float>& step, float& low, float& high)
{
    const int64_t P = Cells(ds);
    ds.LS_method.newmodeliptl(ds.Model_grid.nmodel_blocks, std::max(ds.ntime, 1), ds.ipt, ds.iptz, step.data());
    const auto [lo, hi] = std::minmax_element(ds.ipt, ds.ipt + P);
    low = P > 0 ? *lo : 0.0f;
    high = P > 0 ? *hi : 0.0f;
}

float IP_Objective(Data_Set& ds, int32_t iteration, int32_t& result)
{
    int32_t status = 0;
    const float f = Calculate_Lcurve_Values_IP_Iter(ds, iteration, ds.LS_method.fmarqip, status);
    if (status != 0 && result == 0) result = status;
    return f;
}

// Step 9: the step applied, and kept inside the IP range: a second solve at 1.95 times the
// IP damping when the largest value passes 0.95 mip_max, then halvings. 0, or 1 after a box
// when the second solve fails.
int32_t Update_In_Range(Data_Set& ds, const std::vector<double>& rhs, std::vector<float>& step, float& low,
                        float& high, Window* window)
{
    LS_Method& ls = ds.LS_method;
    Apply(ds, step, low, high);
    if (!(high > 0.95f * ls.mip_max)) return 0;
    Restore_Start(ds);
    ls.fmarqip = ls.ip_damping_factor * 1.95f * ls.fmarq;
    int32_t code = IP_Roughness_Filter(ds);
    if (code == 0) code = IP_Solve(ds, rhs, step, window);
    if (code != 0) {
        char text[120];
        std::snprintf(text, sizeof text, "Error %d in calculating IP values.", code);
        Box(window, text, "IP range message");
        Restore_Start(ds);
        return 1;
    }
    Apply(ds, step, low, high);
    for (int halving = 0; halving < 16 && high >= ls.mip_max; ++halving) {
        Restore_Start(ds);
        for (float& s : step) s *= 0.5f;
        Apply(ds, step, low, high);
    }
    if (high >= ls.mip_max) {
        Message_Beep(Beep_Asterisk);
        char text[400];
        std::snprintf(text, sizeof text,
                      "Maximum and minimum model IP value are %8.2f and %8.2f\nError %d in least-squares routine in IP "
                      "inversion!\n%s",
                      double(high) * 1000.0, double(low) * 1000.0, code,
                      ls.transip == 3 ? "Try using higher damping factors or\nincrease the model IP range."
                                      : "Try using higher damping factors or\nthe Range bound IP transformation method.");
        Box(window, text, "IP range message");
    }
    return 0;
}

// Step 10: the IP forward model of the new IP model, and the quadratic line search when the
// update reached an end of the IP range. 0, or the forward model's code after its box.
int32_t IP_Forward_Model(Data_Set& ds, std::vector<float>& step, float low, float high, float objf0,
                         float* rd_work, Window* window)
{
    LS_Method& ls = ds.LS_method;
    ls.jacob = 0;
    int32_t result = ds.LS_Forward_Model_Call_IP(rd_work, ls.dataconstrip, window);
    auto failed = [&](int32_t code) {
        char text[120];
        std::snprintf(text, sizeof text, "Error %d in IP forward modelling routine!", code);
        Box(window, text, "Error Message IP 1");
        return code;
    };
    if (result != 0) return failed(result);
    ds.rms1 = ds.rmslogip;
    const float objf1 = IP_Objective(ds, ds.nitcount, result);
    if (result != 0 || (low > ls.mip_min && high < ls.mip_max)) return result;

    const float c = objf1 < objf0 ? 1.1f : 0.5f;
    const std::vector<float> kept = step;
    for (size_t j = 0; j < step.size(); ++j) step[j] = c * kept[j];
    Restore_Start(ds);
    Apply(ds, step, low, high);
    if ((result = ds.LS_Forward_Model_Call_IP(rd_work, ls.dataconstrip, window)) != 0) return failed(result);
    ds.rms2 = ds.rmslogip;
    const float objf2 = IP_Objective(ds, 0, result);
    if (result != 0) return result;
    const float s = Quadratic_Line_Search_Step(objf0, objf1, c, objf2);
    Trace_Line("IP line search objf0 %.5f objf1 %.5f objf2 %.5f c %.2f step %.4f\n", objf0, objf1, objf2, c, s);
    for (size_t j = 0; j < step.size(); ++j) step[j] = s * kept[j];
    Restore_Start(ds);
    Apply(ds, step, low, high);
    if ((result = ds.LS_Forward_Model_Call_IP(rd_work, ls.dataconstrip, window)) != 0) return failed(result);
    IP_Objective(ds, ds.nitcount, result);
    return result;
}

} // namespace

void Data_Set::Set_IP_Norms_From_Resistivity()
{
    LS_Method& ls = LS_method;
    ls.dataconstrip = ls.modelconstrip = 0;
    if (nitcount > 1) {
        if (ls.dataconstr > 0 && ls.ip_constraint_type == 1) ls.dataconstrip = 1;
        if (ls.modelconstr > 0 && ls.ip_constraint_type == 1) ls.modelconstrip = 1;
    }
}

void LS_Method::newmodeliptl(int32_t nmodel, int32_t ntime_count, float* ipt, float* parameters,
                             const float* step) const
{
    const int64_t n = int64_t(nmodel) * std::max(ntime_count, 1);
    for (int64_t j = 0; j < n; ++j) {
        float& p = parameters[j];
        switch (transip) {
        case 1:
            p = std::clamp(p + step[j], -0.9f, 0.9f);
            ipt[j] = p * p;
            break;
        case 2:
            p += step[j];
            ipt[j] = std::exp(p);
            break;
        case 3:
            p += step[j];
            ipt[j] = Transform_IP_Model(1, p);
            break;
        default:
            p += step[j];
            ipt[j] += step[j];
        }
    }
    if (n <= 0) return;
    const auto [low, high] = std::minmax_element(ipt, ipt + n);
    if (*low < 0.0f || *high > 0.9f)
        for (int64_t j = 0; j < n; ++j) {
            if (ipt[j] > 0.9f) ipt[j] = 0.9f;
            else if (ipt[j] <= 0.0f) ipt[j] = 1e-6f;
        }
}

void LS_Method::Calculate_Damping_Ratio_IP(int32_t cells)
{
    ip_damping_ratio = 1.0f;
    if (!diag_hessian_res || !diag_hessian_ip || cells <= 0) return;
    double max_res = diag_hessian_res[0], max_ip = diag_hessian_ip[0], sum_res = 0, sum_ip = 0;
    for (int32_t j = 0; j < cells; ++j) {
        max_res = std::max(max_res, diag_hessian_res[j]);
        max_ip = std::max(max_ip, diag_hessian_ip[j]);
        sum_res += diag_hessian_res[j];
        sum_ip += diag_hessian_ip[j];
    }
    const double mean_res = sum_res / cells, mean_ip = sum_ip / cells;
    Trace_Line("Calculate_Damping_Ratio_IP max res %.5e ip %.5e mean res %.5e ip %.5e\n", max_res, max_ip, mean_res,
               mean_ip);
    if (mean_res > 1e-5 && mean_ip > 1e-5) ip_damping_ratio = float(max_ip / max_res);
}

int32_t Data_Set::LS_Forward_Model_Call_IP(float* rd_work, int32_t ip_data_norm, Window* window)
{
    int32_t result;
    if (LS_method.complex_forward_model == 0)
        result = Forward_Model_LS_IP_Linear_perturbation(*this, rd_work, window);
    else
        result = Select_Forward_Model(*this, LS_method.dataconstr, rt, rm, rm_dir, ipt, ipm, &rmslog, ydiff, yip,
                                      &rmslog_res, &rmslogip, window);
    ip_misfit_out = Cal_IP_Misfit_Complex(*this, ip_data_norm, rm, ipm, ipm_dir);
    return result;
}

int32_t Refine_IP(Data_Set& ds, Display_Window& display, Window* window)
{
    (void)display;
    LS_Method& ls = ds.LS_method;
    const int64_t P = Cells(ds);
    Trace_Line("Refine_IP nitcount %d complex_forward_model %d transip %d\n", ds.nitcount, ls.complex_forward_model,
               ls.transip);

    // 1-2. The damping of this call and the settings it changes for itself.
    const float ip_damping_entry = ls.ip_damping_factor;
    ls.ip_damping_factor = std::max(ls.ip_damping_factor, ds.nitcount <= 1 ? 0.15f : 0.01f);
    if (ls.set_reference_ip_to_zero == 1) ls.ip_refmodel = 0;
    const int32_t jacob = ls.jacob, sens_constraint = ls.sens_constraint;
    const float cross_time_damping = ls.cross_time_damping, time_l1_epsilon = ls.time_l1_epsilon;
    const int32_t reduce_time_damping = ds.time_lapse_inv.reduce_time_damping;
    if (ls.sens_constraint > 0) ls.sens_constraint = ls.sens_constraint_ip;
    // The L1 time weights of the IP model take the IP cut-off.
    ls.time_l1_epsilon = ls.epsip;
    std::copy(ds.rd_res, ds.rd_res + Compressed_Rows(ds) * std::max(ds.ntime, 1), ds.rd_res_save);

    // 3.
    ds.Set_IP_Norms_From_Resistivity();
    int32_t result = 0;
    const float objf0 = IP_Objective(ds, ds.nitcount, result);
    Update_Progress("Refine IP model", 0);
    Delete_File(ds.gradtemp);
    Delete_File(ds.gradtemp_i);
    std::vector<float> rd_work(size_t(Compressed_Rows(ds) * std::max(ds.ntime, 1)) + 1, 1.0f);
    std::vector<double> rhs(size_t(P) + 1, 0.0);
    std::vector<float> step(size_t(P), 0.0f);
    Resistivity_Compressed_Copy copy;

    // The linear-perturbation IP Jacobian scales the resistivity amplitude rows: one row a
    // datum. Vector data keep their IP directions calculated and in the misfit, and the IP
    // step of this road fits the IP amplitudes on those rows.
    const int32_t vector_data_fac = ls.vector_data_fac;
    if (ls.complex_forward_model == 0) ls.vector_data_fac = 1;

    // 4. The IP Jacobian of the present models (the IP values and misfit with it).
    if (result == 0) {
        ls.jacob = 1;
        result = IP_Jacobian(ds, copy, window);
    }

    // 5-6. The start of the step and the IP right-hand side.
    if (result == 0) {
        ds.rms0 = ds.rmslogip_prev = ds.rmslogip;
        std::copy(ds.ipt, ds.ipt + P, ds.ipt_start);
        std::copy(ds.iptz, ds.iptz + P, ds.iptz_start);
        std::copy(ds.ipm, ds.ipm + int64_t(ds.mdata) * std::max(ds.ntime, 1), ds.ipm_save);
        result = Calculate_RHS(ds, ls.dataconstrip, ls.epsip, ds.grrowtip, int32_t(P),
                               ds.mdata * std::max(ds.ntime, 1), ds.ydiff, ds.yip, rhs.data(), 1);
        if (result != 0) Box(window, "Error in calculating IP RHS vector", "IP RHS error message");
    }

    // 7. The IP damping.
    if (result == 0) {
        ls.Calculate_Damping_Ratio_IP(int32_t(P));
        ls.fmarqip = ls.fmarq;
        if (ls.auto_ip_damping == 1) ls.ip_damping_factor = ls.ip_damping_ratio;
        ls.Set_Damping_Factor_IP();
        if (ds.nitcount >= 0 && ds.nitcount < 51) ds.LCurve.damp_ip_iter[ds.nitcount] = ls.ip_damping_factor;
        ls.fmarqip = ls.ip_damping_factor * ls.fmarq;
        Set_Cursor(Cursor_Wait);
    }

    // 8. Filter and solve.
    if (result == 0) {
        result = IP_Roughness_Filter(ds);
        int32_t code = result == 0 ? IP_Solve(ds, rhs, step, window) : 0;
        if (code != 0) {
            char text[120];
            std::snprintf(text, sizeof text, "Error %d in solving IP least squares equation", code);
            Box(window, text, "Error Message");
            result = 1;
        }
    }

    // 9-10. The update kept in range, and the IP forward model of the new IP model.
    float low = 0, high = 0;
    if (result == 0) result = Update_In_Range(ds, rhs, step, low, high, window);
    if (result == 0) result = IP_Forward_Model(ds, step, low, high, objf0, rd_work.data(), window);

    // 11-12. The resistivity Jacobian back, and the settings of this call.
    Restore_Resistivity_Files(ds, copy);
    ls.vector_data_fac = vector_data_fac;
    ls.jacob = jacob;
    ls.sens_constraint = sens_constraint;
    ls.cross_time_damping = cross_time_damping;
    ls.time_l1_epsilon = time_l1_epsilon;
    ds.time_lapse_inv.reduce_time_damping = reduce_time_damping;
    ls.ip_time_jacobian_active = 0;
    std::copy(ds.rd_res_save, ds.rd_res_save + Compressed_Rows(ds) * std::max(ds.ntime, 1), ds.rd_res);
    ls.ip_damping_factor = ip_damping_entry;
    Trace_Line("Refine_IP end ierr %d rmslogip %.6f ipt %.5f .. %.5f\n", result, double(ds.rmslogip), double(low),
               double(high));
    return result;
}
