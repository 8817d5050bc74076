// Products with the conjugate-gradient system matrix A = J^T W J + M, and its diagonal.
//
// J v and J^T u run either through SGEMV or through the program's own kernels: a
// single-precision dot product per data row and per-thread accumulation slices for J^T u,
// summed in thread order afterwards, so no two threads write the same value.
#include "inversion/cg_system.h"
#include "inversion/least_squares_solve.h"

#include "core/data_set.h"
#include "core/parallel_loops.h"
#include "core/progress.h"

#include "forward/trisolve_kernels.h"

#include "platform/blas_lapack.h"
#include "platform/blas_threads.h"
#include "platform/memory.h"

#include <omp.h>

#include <algorithm>
#include <string>
#include <vector>

// Must succeed before any product: it builds the row-wise lower half of M and the work arrays that
// Jacobian_Vector_Product reads. On failure everything already allocated is released again.
bool CG_System::Prepare(const Data_Set& ds)
{
    own_kernels = ds.cpu_vendor != 0 ? 1 : 0;
    threads = std::max(1, omp_get_max_threads());
    std::string failed;
    // The lower half of M: entry (i, c), c > i, of the upper rows is entry (c, i).
    lower_ptr = Allocate_Array<int64_t>(size_t(n) + 1);
    // rowptr and col count from 1, so the last pointer less one is the number of stored entries.
    // That bounds the lower half too, which leaves out the diagonal.
    const int64_t entries = rowptr[n] - 1;
    lower_col = Allocate_Array<int32_t>(size_t(entries) + 1);
    lower_val = Allocate_Array<float>(size_t(entries) + 1);
    if (!lower_ptr || !lower_col || !lower_val) failed += "roughness matrix by rows\n";
    work = Allocate_Array<float>(size_t(std::max<int64_t>(rows, 2 * int64_t(n))) + 1);
    if (!work) failed += "Jacobian product vector\n";
    if (own_kernels) {
        slices = Allocate_Array<float>(size_t(n) * size_t(threads) + 1);
        if (!slices) failed += "per-thread product slices\n";
    }
    if (!failed.empty()) {
        Report_Allocation_Failure("the conjugate-gradient solve", failed.c_str());
        Release();
        return false;
    }
    // Counts the entries of each lower row, which needs lower_ptr to start at zero. Diagonal
    // entries are skipped here and in the fill below, or the product would add them twice.
    for (int32_t i = 1; i <= n; ++i)
        for (int64_t k = rowptr[i - 1]; k < rowptr[i]; ++k)
            if (col[k - 1] != i) ++lower_ptr[col[k - 1] - 1];
    // Turns the counts into 0-based row starts; the extra round at i = n stores the total as the
    // end of the last row. With n = 3 and off-diagonal entries (1,3) and (2,3), the counts 0, 0, 2
    // become the starts 0, 0, 0, 2.
    int64_t start = 0;
    for (int32_t i = 0; i <= n; ++i) {
        const int64_t count = i < n ? lower_ptr[i] : 0;
        lower_ptr[i] = start;
        start += count;
    }
    // The fill advances a copy, since lower_ptr itself has to keep the row starts.
    std::vector<int64_t> next(lower_ptr, lower_ptr + n);
    for (int32_t i = 1; i <= n; ++i)
        for (int64_t k = rowptr[i - 1]; k < rowptr[i]; ++k) {
            const int32_t c = col[k - 1];
            if (c == i) continue;
            const int64_t slot = next[size_t(c - 1)]++;
            lower_col[slot] = i;
            lower_val[slot] = M[k - 1];
        }
    return true;
}

void CG_System::Release()
{
    Release_Array(lower_ptr);
    Release_Array(lower_col);
    Release_Array(lower_val);
    Release_Array(work);
    Release_Array(slices);
}

// Writes y = M v + J^T W J v. The roughness part goes into y first and the Jacobian part is added
// to it; y must not overlap v, which is still being read while y is written.
void Jacobian_Vector_Product(const CG_System& s, const float* v, float* y)
{
    const int32_t n = s.n;
    const int64_t rows = s.rows;
    // Roughness part, one sum per row: its upper entries, then its lower ones.
#pragma omp parallel for schedule(static) if (s.rowptr[n] >= Parallel_Loop_Minimum)
    for (int32_t i = 1; i <= n; ++i) {
        double sum = 0;
        for (int64_t k = s.rowptr[i - 1]; k < s.rowptr[i]; ++k) sum += double(s.M[k - 1]) * v[s.col[k - 1] - 1];
        for (int64_t k = s.lower_ptr[i - 1]; k < s.lower_ptr[i]; ++k) sum += double(s.lower_val[k]) * v[s.lower_col[k] - 1];
        y[i - 1] = float(sum);
    }
    const bool weighted = s.data_norm == 1;
    const bool parallel = rows * n >= Parallel_Loop_Minimum;
    if (!s.own_kernels) {
        const int rows_int = int(rows), one = 1;
        const float unit = 1.0f, zero = 0.0f;
        const Dense_BLAS_Threads all_threads;
        // J is stored row by row with n values per row, which column-major BLAS sees as an n x
        // rows matrix: "T" therefore gives J v and "N" gives J^T u.
        SGEMV("T", &n, &rows_int, &unit, s.J, &n, v, &one, &zero, s.work, &one);
        if (weighted)
            for (int64_t i = 0; i < rows; ++i) s.work[i] *= s.weights[i];
        // The second unit factor is beta: it keeps the roughness part already in y.
        SGEMV("N", &n, &rows_int, &unit, s.J, &n, s.work, &one, &unit, y, &one);
        return;
    }
#pragma omp parallel for schedule(static) if (parallel)
    for (int64_t i = 0; i < rows; ++i) {
        float dot = 0;
        vec_dot_sse(n, s.J + i * n, v, &dot);
        s.work[i] = weighted ? dot * s.weights[i] : dot;
    }
    // The runtime may grant fewer threads than requested, and slices beyond the actual team are
    // never filled, so the sum below runs to team only.
    int team = 1;
#pragma omp parallel num_threads(s.threads) if (parallel)
    {
        const int t = omp_get_thread_num();
#pragma omp single
        team = omp_get_num_threads();
        float* slice = s.slices + int64_t(t) * n;
        // Thread 0 starts from the roughness part and the others from zero, so it enters the final
        // sum exactly once.
        if (t == 0) std::copy(y, y + n, slice);
        else std::fill(slice, slice + n, 0.0f);
#pragma omp for schedule(static)
        for (int64_t i = 0; i < rows; ++i) vec_axpy_sse(n, s.J + i * n, slice, &s.work[i]);
    }
#pragma omp parallel for schedule(static) if (int64_t(n) * team >= Parallel_Loop_Minimum)
    for (int32_t j = 0; j < n; ++j) {
        float sum = s.slices[j];
        for (int t = 1; t < team; ++t) sum += s.slices[int64_t(t) * n + j];
        y[j] = sum;
    }
}

void Diagonal_Preconditioner_Jacobian(const CG_System& s, float* d)
{
    const int32_t n = s.n;
    // Each thread sums its own range of columns over all rows, row by row.
#pragma omp parallel if (s.rows * n >= Parallel_Loop_Minimum)
    {
        const int t = omp_get_thread_num(), team = omp_get_num_threads();
        // Neighbouring ranges meet without gap or overlap, so d needs no locking: n = 10 with 4
        // threads gives 0-2, 2-5, 5-7 and 7-10, ends excluded. The 64-bit product avoids overflow.
        const int32_t j0 = int32_t(int64_t(n) * t / team), j1 = int32_t(int64_t(n) * (t + 1) / team);
        std::vector<double> sum(size_t(std::max(0, j1 - j0)), 0.0);
        for (int64_t i = 0; i < s.rows; ++i) {
            const float* row = s.J + i * n;
            const double w = s.data_norm != 0 ? double(s.weights[i]) : 1.0;
            for (int32_t j = j0; j < j1; ++j) sum[size_t(j - j0)] += double(row[j]) * row[j] * w;
        }
        for (int32_t j = j0; j < j1; ++j) d[j] = float(sum[size_t(j - j0)]);
    }
}

// Returns the inverse of the diagonal of A, ready to multiply with; any scale_cg other than 1
// gives ones, which leaves a vector unscaled.
void Diagonal_Preconditioner(int32_t scale_cg, const CG_System& s, float* d)
{
    const int32_t n = s.n;
    if (scale_cg != 1) {
        std::fill(d, d + n, 1.0f);
        return;
    }
    Update_Progress("Calculating diagonal preconditioner Jacobian", 0.0f);
    Diagonal_Preconditioner_Jacobian(s, d);
    Update_Progress("Calculating diagonal preconditioner Roughness Filter", 0.0f);
    for (int32_t i = 1; i <= n; ++i)
        for (int64_t k = s.rowptr[i - 1]; k < s.rowptr[i]; ++k)
            if (s.col[k - 1] == i) {
                d[i - 1] += s.M[k - 1];
                break;
            }
    Update_Progress("Calculating diagonal preconditioner final", 0.0f);
    // A parameter no datum sees and nothing damps would get an infinite entry: then the
    // preconditioner is dropped for all.
    const bool usable = std::all_of(d, d + n, [](float v) { return v > 1e-8f; });
    // One entry at or below 1e-8, or a NaN, which fails the comparison as well, turns the whole of
    // d into ones. Otherwise an entry of 4 becomes 0.25.
    for (int32_t i = 0; i < n; ++i) d[i] = usable ? float(1.0 / double(d[i])) : 1.0f;
}

// Works element by element, so out may be the same array as a or c.
void Scale_Vector(int64_t n, float* out, const float* a, const float* c)
{
#pragma omp parallel for schedule(static) if (n >= Parallel_Loop_Minimum)
    for (int64_t i = 0; i < n; ++i) out[i] = a[i] * c[i];
}

double Vector_Dot_Product(const float* a, const float* c, int64_t n)
{
    double sum = 0;
    // Each product is formed in single precision and only the sum is kept in double. The loop is
    // serial, so the order of summation does not depend on the thread count.
    for (int64_t i = 0; i < n; ++i) sum += double(a[i] * c[i]);
    return sum;
}
