// The damped least-squares solve for the electrode shifts and its report (see
// electrode_shift.h).
//
// The normal matrix J^T J + lambda I is never formed: each product is two passes over the
// sparse rows of J. Vectors are single precision, dot products double. The iterate with the
// smallest residual ratio is kept; a run that reaches the iteration limit ends with it.
#include "jacobian/electrode_shift.h"

#include "core/data_set.h"
#include "core/progress.h"
#include "core/trace_file.h"
#include "data/survey_readers.h"

#include "platform/memory.h"
#include "platform/message_box.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Each float is widened before the multiplication, so a product of two 24-bit mantissas is exact
// in double and only the running sum rounds.
double Dot(int32_t n, const float* a, const float* b)
{
    double s = 0;
    for (int32_t c = 0; c < n; ++c) s += double(a[c]) * b[c];
    return s;
}

// The ratios are squared norms, so their roots are shown. A negative k selects a format that takes
// the best value alone. The bar is the limit over the best root: limit 0.01 with best 0.0004 gives
// root 0.02 and a bar at 0.5. A root of zero counts as complete and avoids the division.
void Show_Iteration(const char* format, int32_t k, double ratio, double best, float limit)
{
    char text[200];
    if (k >= 0) std::snprintf(text, sizeof text, format, k, std::sqrt(ratio), std::sqrt(best));
    else std::snprintf(text, sizeof text, format, std::sqrt(best));
    const double root = std::sqrt(best);
    Update_Progress(text, root > 0 ? float(limit / root) : 1.0f);
}

} // namespace

// One iteration per five unknowns within fixed bounds: n = 200 gives 40, raised to 100; n = 1000
// gives 200; n = 60000 gives 12000, cut to 10000.
int32_t Shift_CG_Iteration_Limit(int32_t n) { return std::clamp(n / 5, 100, 10000); }

// M holds reciprocals, so the solver multiplies by it: d = 3 with lambda = 1 gives 0.25. For any
// scale_cg other than 1 it is all ones, which makes z equal r and the iteration unpreconditioned.
void Set_Precondition_Matrix_Shift(int32_t scale_cg, int32_t n, float lambda, float* M, const float* d)
{
    if (scale_cg != 1) {
        std::fill(M, M + n, 1.0f);
        return;
    }
    Update_Progress("Calculating diagonal preconditioner Roughness Filter shift", 0);
    for (int32_t c = 0; c < n; ++c) M[c] = d[c] + lambda;
    Update_Progress("Calculating diagonal preconditioner final shift", 0);
    for (int32_t c = 0; c < n; ++c) M[c] = float(1.0 / double(M[c]));
}

// The first pass forms data = J v, the second adds J^T data to w. Row starts and column numbers
// are 1-based, hence the - 1, and row needs mdata + 1 entries. The weight enters once, between the
// passes, so rd multiplies J v a single time.
void Normal_Equations_Product_Shift(int32_t weights, float lambda, const float* rd, const float* jac,
                                    const int32_t* col, const int32_t* row, int32_t mdata, int32_t n, const float* v,
                                    float* w, float* data)
{
    for (int32_t i = 0; i < mdata; ++i) {
        double s = 0;
        for (int32_t k = row[i] - 1; k < row[i + 1] - 1; ++k) s += double(jac[k]) * v[col[k] - 1];
        data[i] = float(weights == 1 ? s * rd[i] : s);
    }
    // The damping term also initialises w, so it has to precede the pass that accumulates into it.
    for (int32_t c = 0; c < n; ++c) w[c] = lambda * v[c];
    for (int32_t i = 0; i < mdata; ++i)
        for (int32_t k = row[i] - 1; k < row[i + 1] - 1; ++k) w[col[k] - 1] += jac[k] * data[i];
}

// Returns 1 only when the starting residual is too small to iterate on, with x left at zero;
// reaching the iteration limit still returns 0.
int32_t Linear_Conjugate_Gradient_shift(Data_Set& ds, int32_t weights, int32_t mdata, int32_t n, const float* rd,
                                        float* x, const float* b, const float* M, float convergence_limit)
{
    const float lambda = ds.LS_method.elec_shift_damp;
    std::vector<float> r(size_t(n) + 1), z(size_t(n) + 1), p(size_t(n) + 1), q(size_t(n) + 1), best(size_t(n) + 1),
        data(size_t(std::max(mdata, 0)) + 1);
    auto A = [&](const float* v, float* out) {
        Normal_Equations_Product_Shift(weights, lambda, rd, ds.jac_shift, ds.jac_shift_col, ds.jac_shift_row, mdata, n,
                                       v, out, data.data());
    };
    std::fill(x, x + n, 0.0f);
    A(x, q.data());
    for (int32_t c = 0; c < n; ++c) {
        r[c] = b[c] - q[c];
        z[c] = M[c] * r[c];
    }
    // This squared, preconditioned residual norm is the reference for every later ratio. A zero
    // right-hand side makes it zero and ends in the message below.
    const double delta0 = Dot(n, r.data(), z.data());
    const int32_t limit = Shift_CG_Iteration_Limit(n);
    if (delta0 <= 1e-11) {
        Trace_Line("Linear_Conjugate_Gradient_shift starting residual %.4e\n", delta0);
        Message_Box(nullptr,
                    "Error in solving least-squares equation by linear conjugate gradient method for electrodes "
                    "shifts. Check your input data.",
                    "Data error", Box_Ok | Box_Icon_Exclamation);
        return 1;
    }
    std::copy(x, x + n, best.begin());
    double best_ratio = 1, ratio = 1, delta = delta0;
    std::copy(z.begin(), z.begin() + n, p.begin());
    for (int32_t k = 0; k < limit; ++k) {
        Show_Iteration("Least-Squares Solution CG Iteration %d %6.4f (%6.4f)", k, ratio, best_ratio, convergence_limit);
        A(p.data(), q.data());
        const double alpha = delta / Dot(n, p.data(), q.data());
        for (int32_t c = 0; c < n; ++c) {
            // The residual is updated along with x instead of recomputed from b, which keeps the
            // cost at one matrix product per iteration.
            x[c] += float(alpha * p[c]);
            r[c] -= float(alpha * q[c]);
            z[c] = M[c] * r[c];
        }
        const double next = Dot(n, r.data(), z.data());
        const double beta = next / delta;
        for (int32_t c = 0; c < n; ++c) p[c] = float(z[c] + beta * p[c]);
        ratio = next / delta0;
        // ratio is squared, so a limit of 0.01 is met once ratio falls below 0.0001.
        if (std::sqrt(ratio) < convergence_limit) {
            std::copy(x, x + n, best.begin());
            best_ratio = ratio;
            break;
        }
        if (ratio < best_ratio) {
            best_ratio = ratio;
            std::copy(x, x + n, best.begin());
        }
        // Must follow the computation of beta, which needs the previous value.
        delta = next;
    }
    // The last iterate stays unless its squared ratio exceeds the best by more than 0.001 percent.
    // After a converged break the two are equal and nothing is copied.
    if (ratio > 1.00001 * best_ratio) {
        Show_Iteration("Least-Squares Best Solution %6.4f", -1, ratio, best_ratio, convergence_limit);
        std::copy(best.begin(), best.begin() + n, x);
    }
    return 0;
}

// Each used electrode has two unknowns, x at 2j and y at 2j + 1.
int32_t Solve_Linear_CG_Dense_Mem_Shift(Data_Set& ds, int32_t weights, const float* rd, float* x)
{
    LS_Method& ls = ds.LS_method;
    const int32_t n = 2 * ds.nelec_use;
    std::vector<float> b(size_t(n) + 1), d(size_t(n) + 1), M(size_t(n) + 1);
    for (int32_t c = 0; c < n; ++c) {
        b[c] = float(ds.ca_shift[c]);
        d[c] = float(ls.shift_diag[c]);
    }
    Set_Precondition_Matrix_Shift(ls.scale_cg, n, ls.elec_shift_damp, M.data(), d.data());
    Update_Progress("Solving least-squares equation shift", 0);
    return Linear_Conjugate_Gradient_shift(ds, weights, ds.mdata, n, rd, x, b.data(), M.data(), ls.cg_convlim);
}

int32_t Start_Solve_Linear_Conjugate_Gradient_Shift(Data_Set& ds)
{
    if (!ds.jac_shift || !ds.ca_shift || !ds.elec_shift || !ds.LS_method.shift_diag) return 1;
    // Weights is 0, so the product never reads rd_res.
    const int32_t result = Solve_Linear_CG_Dense_Mem_Shift(ds, 0, ds.rd_res, ds.elec_shift);
    if (trace_file.enabled) {
        Trace_Line("Change in electrode positions\n  i   original positions   x-y   shift x-y   shifted positions\n");
        // j counts used electrodes only, while t counts all: if electrode 2 is unused, electrode 3
        // takes its shift from entries 2 and 3.
        int32_t j = 0;
        const int32_t N = ds.num_point_elecs;
        for (int32_t t = 1; t <= N && j < ds.nelec_use; ++t) {
            const Point_Electrode& e = ds.point_elec[t - 1];
            if (e.used_flag <= 0) continue;
            const float sx = ds.elec_shift[2 * j], sy = ds.elec_shift[2 * j + 1];
            Trace_Line("%6d   %6.3f,%6.3f   %6.3f,%6.3f   %6.3f,%6.3f\n", t, Restore_X_Position(ds, e.xloc),
                       Restore_Y_Position(ds, e.yloc), double(sx), double(sy), Restore_X_Position(ds, e.xloc + sx),
                       Restore_Y_Position(ds, e.yloc + sy));
            ++j;
        }
    }
    return result;
}
