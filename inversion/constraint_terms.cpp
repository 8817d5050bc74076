// The constraint terms of the least-squares step: the roughness of the present model on the
// right-hand side, and lambda R' plus the damping, barrier and fixed-region diagonal on the
// matrix (packed for the direct solve, per entry of R for the conjugate gradients).
//
// The diagonal addition of parameter i is lambda x marquardt_weight with the combined
// Marquardt and Occam damping, plus (w_i - 1) lambda with fixed regions or groups, plus lambda
// times the asymmetric time-lapse penalty's curvature on a later cell; from the
// second iteration on (limit flag) the model-limit barrier adds lambda g_i and, with
// barrier_on_roughness, scales the row's roughness entries by 1 + g_i.
#include "inversion/least_squares_solve.h"

#include "core/data_set.h"
#include "core/trace_file.h"

#include "platform/memory.h"

#include <cmath>

namespace {

// The asymmetric time-lapse penalty of the present solve, or none: a time-lapse run with the
// constraint on, after Impose_Barrier_Functions has filled it.
bool Asymmetric_Penalty_On(const Data_Set& ds)
{
    const Time_Lapse& tl = ds.time_lapse_inv;
    return ds.ntime > 1 && tl.barrier_used == 1 && tl.asymmetric_weight_capacity > 0 &&
           (tl.type_asymmetric_constraint == 1 || tl.type_asymmetric_constraint == 2);
}
const double* Asymmetric_Gradient(const Data_Set& ds)
{
    return Asymmetric_Penalty_On(ds) ? ds.time_lapse_inv.asymmetric_gradient : nullptr;
}
const double* Asymmetric_Curvature(const Data_Set& ds)
{
    return Asymmetric_Penalty_On(ds) ? ds.time_lapse_inv.asymmetric_curvature : nullptr;
}

// f_i and g_i of parameter i (0-based).
struct Diagonal_Terms {
    double f = 0, g = 0;
};

Diagonal_Terms Parameter_Terms(const Data_Set& ds, int32_t limit_flag, const float* limit_reference,
                               const float* fix_weight, const float* model, int32_t i, float damping)
{
    const LS_Method& ls = ds.LS_method;
    Diagonal_Terms t;
    if (ls.combined_marquardt == 1) t.f = double(damping) * ls.marquardt_weight;
    if (ds.Fix_regions.nfix > 0 || ds.Sharp_boundary.group_fix > 0) t.f += (double(fix_weight[i]) - 1.0) * damping;
    if (limit_flag == 1) t.g = ls.Barrier_Weight_Function(limit_reference[i], model[i]);
    if (const double* curvature = Asymmetric_Curvature(ds)) t.f += double(damping) * curvature[i];
    return t;
}

void Trace_Terms(const Data_Set& ds, const char* title, int32_t limit_flag, const float* limit_reference,
                 const float* model, int32_t n, float damping)
{
    const LS_Method& ls = ds.LS_method;
    Trace_Line("%s n %d rangebound %d sensfix %d Fix_regions.nfix %d Sharp_boundary.group_fix %d fmarq %.3f "
               "LS_method.rangeup %8.4f LS_method.rangelow %8.4f resref %8.4f rt %8.4f\n",
               title, n, limit_flag, ls.combined_marquardt, ds.Fix_regions.nfix, ds.Sharp_boundary.group_fix, damping,
               ls.rangeup, ls.rangelow, n > 0 ? limit_reference[0] : 0.0f, n > 0 ? model[0] : 0.0f);
}

} // namespace

int32_t Modify_RHS_Vector_Roughness_Filter(Data_Set& ds, int32_t use_reference, int32_t ip_flag,
                                           const float* reference_model, const float* model, int32_t n, float damping,
                                           const float* roughness, double* b)
{
    const LS_Method& ls = ds.LS_method;
    const int32_t slices = ds.ntime > 1 ? ds.ntime : 1;
    const int32_t n_first = n / slices;
    Trace_Line("Modify_RHS_Vector_Roughness_Filter class ntime %d n %d n1 %d olden %d ipflag %d\n", ds.ntime, n,
               n_first, ls.olden, ip_flag);
    if (ls.olden == 1) {
        double* e = Allocate_Array<double>(size_t(n) + 1);
        double* y = Allocate_Array<double>(size_t(n) + 1);
        if (!e || !y) {
            Release_Array(e);
            Release_Array(y);
            Report_Allocation_Failure("the least-squares right-hand side", "model roughness vectors");
            return 1;
        }
        for (int32_t i = 0; i < n; ++i) {
            const double u = ip_flag ? double(model[i]) : double(std::log(model[i]));
            e[i] = use_reference > 0 ? u - reference_model[i] : u;
        }
        // y = R e with R stored once: each off-diagonal entry serves both of its rows.
        for (int32_t i = 1; i <= n; ++i)
            for (int64_t k = ls.filter_rowptr[i - 1]; k < ls.filter_rowptr[i]; ++k) {
                const int32_t c = ls.filter_col[k - 1];
                y[i - 1] += double(roughness[k - 1]) * e[c - 1];
                if (c != i) y[c - 1] += double(roughness[k - 1]) * e[i - 1];
            }
        for (int32_t i = 0; i < n; ++i) b[i] -= double(damping) * y[i];
        Release_Array(e);
        Release_Array(y);
    }
    Trace_Line("Check barrier\n");
    // The asymmetric penalty's gradient: it opposes a forbidden change and is 0 on every
    // other cell (a push of one sign on every cell could not bar one direction).
    if (const double* gradient = Asymmetric_Gradient(ds))
        for (int32_t i = n_first; i < n; ++i) b[i] -= double(damping) * gradient[i];
    return 0;
}

void Modify_Hessian(Data_Set& ds, int32_t limit_flag, const float* limit_reference, const float* fix_weight,
                    const float* model, int32_t n, float damping, const float* roughness, double* H)
{
    const LS_Method& ls = ds.LS_method;
    Trace_Terms(ds, "Modify_Hessian", limit_flag, limit_reference, model, n, damping);
    const bool scaled_rows = ls.barrier_on_roughness != 0 && limit_flag != 0;
    if (ds.ntime > 1 && ds.band_width != 0) {
        // Band form: the diagonal takes f_i only, and every stored entry of row i is scaled by
        // 1 + g_i whatever barrier_on_roughness says.
        const int64_t B = ds.band_width;
        for (int32_t i = 1; i <= n; ++i) {
            const Diagonal_Terms t = Parameter_Terms(ds, limit_flag, limit_reference, fix_weight, model, i - 1, damping);
            if (i == 1 || i == n) Trace_Line("%6d diag_add %.3f barrier %.3f\n", i, t.f, t.g);
            double* column = H + int64_t(i - 1) * B;
            column[0] += t.f;
            for (int64_t k = ls.filter_rowptr[i - 1]; k < ls.filter_rowptr[i]; ++k) {
                const int64_t d = ls.filter_col[k - 1] - i;
                if (d < B) column[d] += double(roughness[k - 1]) * (1.0 + t.g) * damping;
            }
        }
        Trace_Line("Modified Hessian n %d k1 %lld\n", n, (long long)n * B);
        return;
    }
    int64_t p = 0; // 0-based start of packed column i - 1
    for (int32_t i = 1; i <= n; ++i) {
        const Diagonal_Terms t = Parameter_Terms(ds, limit_flag, limit_reference, fix_weight, model, i - 1, damping);
        if (i == 1 || i == n) Trace_Line("%6d diag_add %.3f barrier %.3f\n", i, t.f, t.g);
        H[p] += double(damping) * t.g + t.f;
        for (int64_t k = ls.filter_rowptr[i - 1]; k < ls.filter_rowptr[i]; ++k) {
            const int32_t c = ls.filter_col[k - 1];
            const float v = roughness[k - 1];
            H[p + c - i] += scaled_rows ? double(damping) * (1.0 + t.g) * v : double(damping * v);
        }
        p += n - i + 1;
    }
    Trace_Line("Modified Hessian n %d k1 %lld\n", n, (long long)n * n);
}

void Data_Set::Modify_Roughness_Filter_LCG(int32_t limit_flag, const float* limit_reference, const float* fix_weight,
                                           const float* model, int32_t n, float damping, const float* roughness,
                                           float* modified)
{
    const LS_Method& ls = LS_method;
    Trace_Terms(*this, "Data_Set::Modify_Roughness_Filter_LCG", limit_flag, limit_reference, model, n, damping);
    const bool scaled_rows = ls.barrier_on_roughness != 0 && limit_flag != 0;
    for (int32_t i = 1; i <= n; ++i) {
        const Diagonal_Terms t = Parameter_Terms(*this, limit_flag, limit_reference, fix_weight, model, i - 1, damping);
        if (i == 1 || i == 2 || i == n / 2) Trace_Line("%5d rt[] %10.4f Barrier %12.4e\n", i, model[i - 1], t.g);
        for (int64_t k = ls.filter_rowptr[i - 1]; k < ls.filter_rowptr[i]; ++k) {
            const float v = roughness[k - 1];
            double value = scaled_rows ? double(v) * (1.0 + t.g) * damping : double(damping * v);
            if (ls.filter_col[k - 1] == i) value += t.f + double(damping) * t.g;
            modified[k - 1] = float(value);
        }
    }
}
