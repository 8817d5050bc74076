// The incomplete Gauss-Newton solve: diagonally preconditioned linear conjugate gradients on
// (J^T W J + M) x = b with the whole Jacobian in memory, never forming J^T W J.
//
// Vectors are single precision; dot products and updates are formed in double and stored in
// single. The iteration stops when the relative preconditioned residual sqrt(delta / delta0)
// falls below cg_convlim, or after clamp(n / 5, 100, 10,000) iterations; the best iterate
// seen is kept, so a residual that rises at the end does not worsen the answer.
#include "inversion/cg_system.h"
#include "inversion/least_squares_solve.h"

#include "core/array_helpers.h"
#include "core/data_set.h"
#include "core/parallel_loops.h"
#include "core/progress.h"
#include "core/system_helpers.h"
#include "core/trace_file.h"

#include "jacobian/jacobian_files.h"

#include "platform/memory.h"
#include "platform/message_box.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

void CG_Progress(const Data_Set& ds, int32_t iteration, double ratio, double best, float fraction)
{
    char text[160];
    std::snprintf(text, sizeof text, "Least-Squares Solution CG Iteration %d %6.4f (%6.4f)  %s%s", iteration,
                  std::sqrt(ratio), std::sqrt(best), ds.cpu_vendor == 0 ? "Intel" : "AMD",
                  ds.cpu_vendor != 0 && ds.use_asm_amd == 1 ? " Asm" : "");
    Update_Progress(text, fraction);
}

// Work vectors of one CG (n + 1 floats each).
struct CG_Vectors {
    float *q = nullptr, *r = nullptr, *p = nullptr, *s = nullptr, *best = nullptr;

    // A false return can leave some of the five arrays allocated, so the caller must still call
    // Release. There is no destructor to do it.
    bool Allocate(int32_t n)
    {
        for (float** v : {&q, &r, &p, &s, &best}) *v = Allocate_Array<float>(size_t(n) + 1);
        return q && r && p && s && best;
    }
    void Release()
    {
        for (float** v : {&q, &r, &p, &s, &best}) Release_Array(*v);
    }
};

} // namespace

// In the loop q holds A p, r the residual b - A x, p the search direction and s the preconditioned
// residual. x is updated in place, and `best` keeps a copy of the iterate with the smallest
// residual so far.
int32_t Linear_Conjugate_Gradient(const Data_Set& ds, int32_t initial_solution, const CG_System& system, float* x,
                                  const float* b, const float* d, float convergence_limit, int32_t* iterations)
{
    if (iterations) *iterations = 0;
    const int32_t n = system.n;
    Trace_Line("Linear_Conjugate_Gradient initial_sol_vector %d\n", initial_solution);
    CG_Vectors v;
    if (!v.Allocate(n)) {
        v.Release();
        Report_Allocation_Failure("the conjugate-gradient solve", "search and residual vectors");
        return 1;
    }
    // x enters the product below, so without a given start it has to be cleared first; the
    // residual then starts as b itself.
    if (initial_solution != 1) std::fill(x, x + n, 0.0f);
    const bool parallel = n >= Parallel_Loop_Minimum;
    Jacobian_Vector_Product(system, x, v.q);
#pragma omp parallel for schedule(static) if (parallel)
    for (int32_t i = 0; i < n; ++i) v.r[i] = b[i] - v.q[i];
    // The first search direction is the preconditioned residual, so r.p below is already the
    // preconditioned squared norm that later residuals are measured against.
    Scale_Vector(n, v.p, d, v.r);
    double delta = Vector_Dot_Product(v.r, v.p, n);
    const double delta0 = delta;
    float qmax = 0;
    const float qmin = find_min_max_float(n, v.q, qmax);
    Trace_Line("Linear_CG del0 %12.4e ymin %12.4e ymax %12.4e\n", delta0, qmin, qmax);
    // For n = 300 the quotient 60 is raised to 100, n = 5,000 gives 1,000, and n = 80,000 gives
    // 16,000, cut to 10,000.
    const int32_t imax = std::clamp(n / 5, 100, 10000);
    // This test must come before the error branch, which has the same threshold: with the setting
    // on, a vanishing residual counts as solved. x is left at its starting value and the iteration
    // count stays 0.
    if (delta0 <= 1e-11 && ds.zero_rhs_is_zero_step == 1) {
        Trace_Line("Linear_CG zero right-hand side: zero step\n");
        v.Release();
        return 0;
    }
    if (delta0 <= 1e-11) {
        Trace_Line("Linear_CG_ll error ca[] %12.4e %12.4e %12.4e\n", b[0], b[n / 2], b[n - 1]);
        Message_Box(nullptr,
                    "Error in solving least-squares equation by linear conjugate gradient method. Check your input "
                    "data. For I.P. data,make sure there are valid measured apparent I.P. values",
                    "Data error", Box_Ok | Box_Icon_Exclamation);
        v.Release();
        return 1;
    }
    double ratio = 1.0, best = 1.0;
    // The starting x counts as the first best iterate, so if every step raises the residual the
    // start is what comes back.
    std::copy(x, x + n, v.best);
    Trace_Line("ratio %.3f delold %12.4e\n", ratio, delta);
    int32_t icg = 0;
    for (; icg < imax; ++icg) {
        // The fraction climbs towards 1 as the best residual nears the limit: with limit 0.01 and
        // best 0.25 it is 0.01 / 0.5 = 0.02.
        CG_Progress(ds, icg, ratio, best, float(convergence_limit / std::sqrt(best)));
        Jacobian_Vector_Product(system, v.p, v.q);
        // The step length minimises along p; the divisor p.Ap is positive as long as A is positive
        // definite and p is not zero.
        const double alpha = delta / Vector_Dot_Product(v.p, v.q, n);
        if (icg < 5 && trace_file.enabled) {
            float dmax = 0, qmx = 0;
            const float dmin = find_min_max_float(n, v.p, dmax), qmn = find_min_max_float(n, v.q, qmx);
            Trace_Line("icg %d delnew %12.4e alpha %12.4e dmin %12.4e dmax %12.4e qmin %12.4e qmax %12.4e\n", icg,
                       delta, alpha, dmin, dmax, qmn, qmx);
        }
#pragma omp parallel for schedule(static) if (parallel)
        // r is updated from the q already at hand instead of being recomputed as b - A x, which
        // would cost a second matrix product in each iteration.
        for (int32_t i = 0; i < n; ++i) {
            x[i] = float(double(x[i]) + alpha * v.p[i]);
            v.r[i] = float(double(v.r[i]) - alpha * v.q[i]);
        }
        Scale_Vector(n, v.s, d, v.r);
        // The old value has to be kept before delta is replaced, since beta is the quotient of the
        // two.
        const double delta_old = delta;
        delta = Vector_Dot_Product(v.r, v.s, n);
        const double beta = delta / delta_old;
#pragma omp parallel for schedule(static) if (parallel)
        // The old p is still needed on the right-hand side, so this update has to follow those of
        // x and r, which use the same p.
        for (int32_t i = 0; i < n; ++i) v.p[i] = float(double(v.s[i]) + beta * v.p[i]);
        ratio = delta / delta0;
        // The limit applies to the root: with 0.01 the loop ends once ratio is below 0.0001.
        // Setting best to ratio keeps the restore after the loop from acting on a converged
        // solution.
        if (std::sqrt(ratio) < convergence_limit) {
            CG_Progress(ds, icg, ratio, ratio, 0.0f);
            best = ratio;
            std::copy(x, x + n, v.best);
            break;
        }
        if (ratio < best) {
            best = ratio;
            std::copy(x, x + n, v.best);
        }
    }
    Trace_Line("icg %d ratio %10.6f\n", icg, ratio);
    // After a break icg is the index of the last iteration, so one is added: a break at index 0
    // reports 1. When the loop runs out icg already equals imax, and the minimum prevents counting
    // one too many.
    if (iterations) *iterations = std::min(icg + 1, imax);
    // The saved iterate is put back only if the last one is worse by more than rounding. With best
    // 0.0004 and ratio 0.0009 it is restored, and 0.0200 is shown.
    if (ratio > 1.00001 * best) {
        char text[96];
        std::snprintf(text, sizeof text, "Least-Squares Best Solution %6.4f", std::sqrt(best));
        Update_Progress(text, float(convergence_limit / std::sqrt(best)));
        std::copy(v.best, v.best + n, x);
    }
    v.Release();
    return 0;
}

int32_t Solve_Linear_CG_Dense_Mem(Data_Set& ds, int32_t initial_solution, int32_t data_norm, const float* weights,
                                  const float* J, int64_t rows, int32_t n, const double* b, double* x, const float* M)
{
    Trace_Line("Solve_Linear_CG_Dense_Mem n %d ndata %lld  ca[] %12.4e %12.4e\n", n, (long long)rows, b[0], b[n / 2]);
    const LS_Method& ls = ds.LS_method;
    // The system only borrows J, the weights and M. M must list its entries in the order of the
    // roughness filter, because it shares that filter's row starts and columns.
    CG_System system;
    system.data_norm = data_norm;
    system.weights = weights;
    system.J = J;
    system.rows = rows;
    system.n = n;
    system.M = M;
    system.rowptr = ls.filter_rowptr;
    system.col = ls.filter_col;
    float* b_f = Allocate_Array<float>(size_t(n) + 1);
    float* x_f = Allocate_Array<float>(size_t(n) + 1);
    float* d = Allocate_Array<float>(size_t(n) + 1);
    if (!b_f || !x_f || !d) {
        Report_Allocation_Failure("the conjugate-gradient solve", "right-hand side, solution and preconditioner");
        for (float** a : {&b_f, &x_f, &d}) Release_Array(*a);
        return 1;
    }
    // Prepare builds the lower half of M, so the fields above must be set first. It shows its own
    // box on failure, hence no second report here.
    if (!system.Prepare(ds)) {
        for (float** a : {&b_f, &x_f, &d}) Release_Array(*a);
        return 1;
    }
    for (int32_t i = 0; i < n; ++i) {
        b_f[i] = float(b[i]);
        x_f[i] = initial_solution == 1 ? float(x[i]) : 0.0f;
    }
    Diagonal_Preconditioner(ls.scale_cg, system, d);
    Update_Progress("Solving least-squares equation", 0.0f);
    const int32_t result = Linear_Conjugate_Gradient(ds, initial_solution, system, x_f, b_f, d, ls.cg_convlim,
                                                     &ds.LS_method.cg_iterations);
    // The solution is copied back whatever the result, so a refused solve from a zero start gives
    // a zero step.
    for (int32_t i = 0; i < n; ++i) x[i] = x_f[i];
    system.Release();
    for (float** a : {&b_f, &x_f, &d}) Release_Array(*a);
    return result;
}

int32_t Solve_Linear_CG_Dense(Data_Set& ds, int32_t initial_solution, int32_t data_norm, const float* weights,
                              const char* jacobian_file, int64_t rows, int32_t n, const double* b, double* x,
                              const float* M)
{
    Trace_Line("Solve_Linear_CG_Dense nmodel %d ndata %lld ca[] %12.4e %12.4e\n", n, (long long)rows, b[0], b[n / 2]);
    // The size is formed in 64 bits: 5,000 parameters and 200,000 rows already need 4,000,000,016
    // bytes, beyond a 32-bit integer.
    const int64_t bytes = 4 * int64_t(n) * rows + 16;
    float* J = static_cast<float*>(Allocate_Pages(size_t(bytes)));
    char text[1400];
    if (!J) {
        beep_asterisk();
        std::snprintf(text, sizeof text,
                      "Not enough memory for Jacobian in linear conjugate solver.\nMemory needed %lld bytes.\nUse "
                      "wavelet compression method.",
                      (long long)bytes);
        Message_Box(nullptr, text, "Jacobian memory error", Box_Ok | Box_Icon_Question);
        return 1;
    }
    Update_Progress("Solve LCG reading Jacobian matrix", 0.0f);
    // The result starts as failure, so a Jacobian that cannot be read returns 1 without x being
    // touched.
    int32_t result = 1;
    if (gradlod(jacobian_file, J, int32_t(rows), n) != 0) {
        std::snprintf(text, sizeof text, "Error %d reading Jacobian file\n%s", 1, jacobian_file);
        Message_Box(nullptr, text, "Jacobian read error", Box_Ok | Box_Icon_Question);
    } else {
        result = Solve_Linear_CG_Dense_Mem(ds, initial_solution, data_norm, weights, J, rows, n, b, x, M);
    }
    Release_Array(J);
    return result;
}
