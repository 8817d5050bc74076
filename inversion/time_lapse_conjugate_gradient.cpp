// The iterative road of a time-lapse step: diagonally preconditioned conjugate gradients on
// (J^T W J + M) x = b with every survey's Jacobian block in memory, never forming J^T W J.
//
// Vectors are single precision; dot products and updates are formed in double and stored in
// single. The weights W enter the products when the data norm flag is exactly 1 and the
// preconditioner when it is non-zero. The iteration stops when sqrt(delta / delta0) falls
// below cg_convlim or after clamp(n / 3, 1,000, 15,000) iterations, keeping the best iterate
// seen; a zero right-hand side gives a zero step at once (there is nothing to reduce).
#include "inversion/time_lapse_solve.h"

#include "inversion/least_squares_solve.h"

#include "core/chunked_file_io.h"
#include "core/data_set.h"
#include "core/progress.h"
#include "core/system_helpers.h"
#include "core/trace_file.h"

#include "platform/blas_lapack.h"
#include "platform/blas_threads.h"
#include "platform/memory.h"
#include "platform/message_box.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The block-diagonal system: survey t is c_t rows of N values at row offset o_t.
struct Time_Lapse_System {
    int32_t data_norm = 0;
    const float* w = nullptr;
    const float* J = nullptr;
    int32_t T = 0, N = 0;
    const int32_t* count = nullptr;
    int64_t rows = 0; // sum of the counts
    const float* M = nullptr;
    const int64_t* rowptr = nullptr;
    const int32_t* col = nullptr;
    int64_t n() const { return int64_t(N) * T; }
};

// y = y + J^T W J v, survey by survey; work holds one value per data row.
void Transpose_Product(const Time_Lapse_System& s, const float* v, float* y, float* work)
{
    const int N = s.N, inc = 1;
    const float one = 1.0f, zero = 0.0f;
    const Dense_BLAS_Threads all_threads;
    int64_t offset = 0;
    for (int32_t t = 0; t < s.T; ++t) {
        const int c = s.count[t];
        if (c > 0) SGEMV("T", &N, &c, &one, s.J + offset * N, &N, v + int64_t(t) * N, &inc, &zero, work + offset, &inc);
        offset += c;
    }
    if (s.data_norm == 1)
        for (int64_t k = 0; k < s.rows; ++k) work[k] *= s.w[k];
    offset = 0;
    for (int32_t t = 0; t < s.T; ++t) {
        const int c = s.count[t];
        if (c > 0) SGEMV("N", &N, &c, &one, s.J + offset * N, &N, work + offset, &inc, &one, y + int64_t(t) * N, &inc);
        offset += c;
    }
}

// y = (J^T W J + M) v; M is stored once (upper-triangle rows).
void Matrix_Vector_Product_Sparse(const Time_Lapse_System& s, const float* v, float* y, float* work)
{
    const int64_t n = s.n();
    std::fill(y, y + n, 0.0f);
    for (int64_t i = 1; i <= n; ++i) {
        double sum = 0;
        for (int64_t k = s.rowptr[i - 1]; k < s.rowptr[i]; ++k) {
            const int32_t c = s.col[k - 1];
            sum += double(s.M[k - 1] * v[c - 1]);
            if (c != i) y[c - 1] += s.M[k - 1] * v[i - 1];
        }
        y[i - 1] += float(sum);
    }
    std::fill(work, work + s.rows, 0.0f);
    Transpose_Product(s, v, y, work);
}

// d = 1 / diag(J^T W J + M) with scale_cg 1; the identity when some entry is at most 1e-8
// (a cell no datum sees and nothing damps would make its entry infinite).
void Calculate_Preconditioner_Time_Lapse(int32_t scale_cg, const Time_Lapse_System& s, float* d)
{
    const int64_t n = s.n();
    if (scale_cg != 1) {
        std::fill(d, d + n, 1.0f);
        return;
    }
    Update_Progress("Calculate preconditioner for time-lapse data series", 0.0f);
    double* diag = Allocate_Array<double>(size_t(n) + 1);
    if (!diag) {
        std::fill(d, d + n, 1.0f);
        return;
    }
    int64_t offset = 0;
    for (int32_t t = 0; t < s.T; ++t) {
        const int64_t c = s.count[t];
        double* dt = diag + int64_t(t) * s.N;
#pragma omp parallel for schedule(static)
        for (int32_t j = 0; j < s.N; ++j) {
            double sum = 0;
            for (int64_t i = 0; i < c; ++i) {
                const double v = s.J[(offset + i) * s.N + j];
                sum += v * v * (s.data_norm != 0 ? double(s.w[offset + i]) : 1.0);
            }
            dt[j] += sum;
        }
        offset += c;
    }
    for (int64_t i = 1; i <= n; ++i)
        for (int64_t k = s.rowptr[i - 1]; k < s.rowptr[i]; ++k)
            if (s.col[k - 1] == i) diag[i - 1] += s.M[k - 1];
    float smallest = 0;
    for (int64_t i = 0; i < n; ++i) {
        d[i] = float(diag[i]);
        smallest = i == 0 ? d[i] : std::min(smallest, d[i]);
    }
    for (int64_t i = 0; i < n; ++i) d[i] = smallest > 1e-8f ? float(1.0 / double(d[i])) : 1.0f;
    Release_Array(diag);
}

struct CGT_Vectors {
    float *best = nullptr, *q0 = nullptr, *r = nullptr, *p = nullptr, *q = nullptr, *s = nullptr,
          *work = nullptr;
    bool Allocate(int64_t n, int64_t rows)
    {
        for (float** v : {&best, &q0, &r, &p, &q, &s}) *v = Allocate_Array<float>(size_t(n) + 1);
        work = Allocate_Array<float>(size_t(rows + n) + 1);
        return best && q0 && r && p && q && s && work;
    }
    void Release()
    {
        for (float** v : {&best, &q0, &r, &p, &q, &s, &work}) Release_Array(*v);
    }
};

// The iterations run go to `iterations`.
void Least_Squares_Solution_CGT(const Time_Lapse_System& sys, CGT_Vectors& v, float* x, const float* b,
                                const float* d, float convergence_limit, int32_t& iterations)
{
    iterations = 0;
    const int64_t n = sys.n();
    char text[160];
    std::fill(x, x + n, 0.0f);
    Matrix_Vector_Product_Sparse(sys, x, v.q0, v.work);
    for (int64_t i = 0; i < n; ++i) v.r[i] = b[i] - v.q0[i];
    Scale_Vector(n, v.p, d, v.r);
    double delta = Vector_Dot_Product(v.r, v.p, n);
    const double delta0 = delta;
    // Nothing to reduce: without this test 0 / 0 would make the step NaN.
    if (!(delta0 > 0)) return;
    const int32_t imax = Time_Lapse_CG_Iteration_Cap(n);
    double ratio = 1;
    float best = 1;
    std::copy(x, x + n, v.best);
    int32_t icg = 0;
    for (;;) {
        std::snprintf(text, sizeof text, "Least-Squares solution CGT iteration %d %6.4f (%6.4f)", icg, std::sqrt(ratio),
                      std::sqrt(double(best)));
        Update_Progress(text, float(convergence_limit / std::sqrt(best)));
        Matrix_Vector_Product_Sparse(sys, v.p, v.q, v.work);
        ++iterations;
        const double alpha = delta / Vector_Dot_Product(v.p, v.q, n);
        for (int64_t i = 0; i < n; ++i) {
            x[i] = float(double(x[i]) + alpha * v.p[i]);
            v.r[i] = float(double(v.r[i]) - alpha * v.q[i]);
        }
        Scale_Vector(n, v.s, d, v.r);
        const double delta_new = Vector_Dot_Product(v.r, v.s, n);
        const double beta = delta_new / delta;
        for (int64_t i = 0; i < n; ++i) v.p[i] = float(double(v.s[i]) + beta * v.p[i]);
        ratio = delta_new / delta0;
        if (std::sqrt(ratio) < convergence_limit) {
            std::snprintf(text, sizeof text, "Least-squares solution CGT iteration %d %6.4f", icg + 1, std::sqrt(ratio));
            Update_Progress(text, 1.0f);
            best = float(ratio);
            std::copy(x, x + n, v.best);
            break;
        }
        if (ratio < best) {
            best = float(ratio);
            std::copy(x, x + n, v.best);
        }
        if (++icg >= imax) break;
        delta = delta_new;
    }
    if (ratio > best) {
        std::snprintf(text, sizeof text, "Least-Squares iter %d Best Solution %6.4f", icg, std::sqrt(double(best)));
        Update_Progress(text, float(convergence_limit / std::sqrt(best)));
        std::copy(v.best, v.best + n, x);
    }
    Trace_Line("Least_Squares_Solution_CGT iterations %d ratio %.4e best %.4e\n", icg, ratio, double(best));
}

} // namespace

int32_t Time_Lapse_CG_Iteration_Cap(int64_t n) { return int32_t(std::clamp<int64_t>(n / 3, 1000, 15000)); }

int32_t Solve_Time_Lapse_CG(Data_Set& ds, int32_t data_norm, const float* weights, const float* J, int32_t N,
                            const double* b, double* x, const float* M)
{
    LS_Method& ls = ds.LS_method;
    Time_Lapse_System sys;
    sys.data_norm = data_norm;
    sys.w = weights;
    sys.J = J;
    sys.T = ds.ntime;
    sys.N = N;
    sys.count = ds.time_lapse_inv.series_count;
    for (int32_t t = 0; t < sys.T; ++t) sys.rows += sys.count[t];
    sys.M = M;
    sys.rowptr = ls.filter_rowptr;
    sys.col = ls.filter_col;
    const int64_t n = sys.n();
    float* bf = Allocate_Array<float>(size_t(n) + 1);
    float* xf = Allocate_Array<float>(size_t(n) + 1);
    float* d = Allocate_Array<float>(size_t(n) + 1);
    CGT_Vectors v;
    const bool ok = v.Allocate(n, sys.rows) && bf && xf && d;
    if (ok) {
        for (int64_t i = 0; i < n; ++i) bf[i] = float(b[i]);
        Calculate_Preconditioner_Time_Lapse(ls.scale_cg, sys, d);
        Least_Squares_Solution_CGT(sys, v, xf, bf, d, ls.cg_convlim, ls.cg_iterations);
        for (int64_t i = 0; i < n; ++i) x[i] = xf[i];
    } else {
        std::fill(x, x + n, 0.0);
        Report_Allocation_Failure("the time-lapse conjugate-gradient solve", "work vectors");
    }
    v.Release();
    for (float** a : {&bf, &xf, &d}) Release_Array(*a);
    return ok ? 0 : 1;
}

int32_t Time_Lapse_LCG(Data_Set& ds, int32_t data_norm, const float* weights, int64_t rows, int32_t N,
                       const double* b, double* x, const float* M, Window* window)
{
    (void)rows; // every survey's own row count governs, as in the file
    const int32_t T = ds.ntime;
    const int32_t* count = ds.time_lapse_inv.series_count;
    int64_t total = 0;
    for (int32_t t = 0; t < T; ++t) total += count[t];
    std::fill(x, x + int64_t(N) * T, 0.0);
    char text[1400];
    const int64_t bytes = 4 * int64_t(N) * total;
    float* J = Allocate_Array<float>(size_t(int64_t(N) * total) + 1);
    if (!J) {
        beep_asterisk();
        std::snprintf(text, sizeof text,
                      "Not enough memory for Jacobian in linear conjugate solver\nfor time-lapse inversion.\nMemory "
                      "needed %lld bytes.",
                      (long long)bytes);
        Message_Box(window, text, "Jacobian memory error", Box_Ok | Box_Icon_Question);
        return 1;
    }
    // The IP refinement may solve with the IP file whatever the solve's own choice was.
    const char* path = ds.LS_method.ip_time_jacobian_active == 1 ? ds.gradtime_ip : ds.time_jacobian_file;
    Update_Progress("Reading Jacobian time block", 0.0f);
    FILE* f = std::fopen(path, "rb");
    int32_t result = 0;
    if (!f) {
        std::snprintf(text, sizeof text, "Reading Jacobian time block error\nfrom file %s", path);
        Message_Box(window, text, "Error reading file", Box_Ok | Box_Icon_Exclamation);
        std::snprintf(text, sizeof text, "Error in reading Jacobian file for\ntime-lapse inversion\n%s", path);
        Message_Box(window, text, "Jacobian memory error", Box_Ok | Box_Icon_Question);
        result = 1;
    }
    int64_t offset = 0;
    for (int32_t t = 0; result == 0 && t < T; ++t) {
        std::snprintf(text, sizeof text, "Reading Jacobian Block A %.2f%%", 100.0 * t / T);
        Update_Progress(text, float(t) / float(T));
        const int64_t values = int64_t(count[t]) * N;
        if (read_floats_chunked(f, J + offset * N, values) != values) {
            std::snprintf(text, sizeof text, "Error in reading Jacobian file for\ntime-lapse inversion\n%s\nat time series %d.",
                          path, t + 1);
            Message_Box(window, text, "Jacobian memory error", Box_Ok | Box_Icon_Question);
            result = 1;
        }
        offset += count[t];
    }
    if (f) std::fclose(f);
    if (result == 0) result = Solve_Time_Lapse_CG(ds, data_norm, weights, J, N, b, x, M);
    Release_Array(J);
    return result;
}
