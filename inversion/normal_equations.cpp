// The normal equations of the direct Gauss-Newton method and their dense Cholesky solve.
//
// J^T W J is formed in double: each block of Jacobian rows is widened to double and handed to
// DSYRK, which updates the lower triangle; the blocks bound the extra memory to n x B
// doubles. The one n x n array then goes through three layouts in place: full column-major
// (lower triangle), packed lower triangle (what the constraint terms update and the Hessian
// files hold), and full symmetric for the factorisation. Under the L1 norm the Jacobian is
// scaled by sqrt(w) in place and scaled back afterwards instead of being copied.
#include "inversion/least_squares_solve.h"

#include "core/chunked_file_io.h"
#include "core/data_set.h"
#include "core/parallel_loops.h"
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
#include <vector>

namespace {

const char* const Normal_Equations_Message =
    "Insufficient memory for Standard Gauss-Newton method!\nUse the iterative Incomplete Gaus-Newton method.";

// Multiplies every value of Jacobian row i by s[i] (Jt model-major: n blocks of rows values).
void Scale_Jacobian_Rows(float* Jt, const float* s, int64_t rows, int32_t n)
{
#pragma omp parallel for schedule(static) if (int64_t(n) * rows >= Parallel_Loop_Minimum)
    for (int32_t j = 0; j < n; ++j) {
        float* column = Jt + int64_t(j) * rows;
        for (int64_t i = 0; i < rows; ++i) column[i] *= s[i];
    }
}

// Trace lines of a few positions of a full n x n matrix.
void Trace_Matrix(const char* title, int64_t n, const double* a)
{
    if (!trace_file.enabled) return;
    Trace_Line("%s n %lld\n i   a[]\n", title, (long long)n);
    const int64_t total = n * n;
    std::vector<int64_t> at = {n + 1, 20 * (n + 1), total / 2};
    for (int64_t k = 0; k < std::min<int64_t>(10, total); ++k) at.push_back(k);
    for (int64_t k = std::max<int64_t>(0, total - 10); k < total; ++k) at.push_back(k);
    for (int64_t k : at)
        if (k < total) Trace_Line("%8lld %12.4e\n", (long long)(k + 1), a[k]);
}

} // namespace

int64_t Write_Array_Chunked(FILE* file, const double* values, int64_t count)
{
    const Chunk_Plan plan = plan_chunks(count);
    int64_t written = 0;
    for (int64_t k = 0; k <= plan.full_pieces; ++k) {
        const int64_t units = k < plan.full_pieces ? plan.piece_units : plan.last_units;
        if (units == 0) break;
        written += int64_t(std::fwrite(values + written, sizeof(double), size_t(units), file));
    }
    std::fflush(file);
    return written;
}

int32_t Hessian_Write_File(Data_Set& ds, const char* path, const double* H, int32_t n)
{
    // Emptied first, so a failed write never leaves an older matrix behind under this name.
    if (FILE* f = std::fopen(path, "wb")) std::fclose(f);
    FILE* f = std::fopen(path, "wb");
    char text[1400];
    if (!f) {
        beep_asterisk();
        std::snprintf(text, sizeof text, "Cannot create the normal-equation matrix file\n%s", path);
        Message_Box(nullptr, text, "Hessian File Open Error Message", Box_Ok | Box_Icon_Exclamation);
        return Hessian_File_Not_Created;
    }
    int64_t expected = 0, written = 0;
    if (ds.band_width > 0 && ds.ntime > 1) {
        // Band form: the first survey's block, column i from its diagonal to the block's end.
        const int64_t N = ds.Model_grid.nmodel_blocks, B = ds.band_width;
        for (int64_t i = 0; i < N; ++i) {
            expected += N - i;
            written += Write_Array_Chunked(f, H + i * B, N - i);
        }
    } else {
        expected = int64_t(n) * (int64_t(n) + 1) / 2;
        written = Write_Array_Chunked(f, H, expected);
    }
    const bool closed = std::fclose(f) == 0;
    if (written != expected || !closed) {
        beep_asterisk();
        std::snprintf(text, sizeof text,
                      "Error in writing the normal-equation matrix file\n%s\n%lld values were written of %lld.", path,
                      (long long)written, (long long)expected);
        Message_Box(nullptr, text, "Hessian File Write Error Message", Box_Ok | Box_Icon_Exclamation);
        return Hessian_File_Short;
    }
    return 0;
}

int32_t Normal_Equations_Lapack(Data_Set& ds, int32_t ip_flag, int32_t n, int64_t rows, const float* Jt, double* H)
{
    const int64_t cap = rows <= 50000 && n <= 50000 ? 2048 : rows <= 100000 && n <= 100000 ? 1024 : 512;
    // Fewer than four rows would make the block empty: one row at least.
    const int64_t block = std::max<int64_t>(1, std::min<int64_t>(cap, rows / 4));
    double* A = Allocate_Array<double>(size_t(n) * size_t(block) + 1);
    if (!A) {
        Report_Allocation_Failure("the normal equations", "block of Jacobian rows in double precision");
        return Hessian_Work_Missing;
    }
    char text[96];
    const Dense_BLAS_Threads all_threads;
    for (int64_t first = 0; first < rows; first += block) {
        const int rows_here = int(std::min(block, rows - first));
        std::snprintf(text, sizeof text, "Calculating normal equations block %.2f%%", 100.0 * double(first) / rows);
        Update_Progress(text, float(double(first) / rows));
#pragma omp parallel for schedule(static) if (int64_t(n) * rows_here >= Parallel_Loop_Minimum)
        for (int64_t j = 0; j < n; ++j) {
            const float* source = Jt + j * rows + first;
            double* target = A + j * rows_here;
            for (int t = 0; t < rows_here; ++t) target[t] = source[t];
        }
        const double one = 1.0;
        DSYRK("L", "T", &n, &rows_here, &one, A, &rows_here, &one, H, &n);
    }
    Release_Array(A);
    Trace_Matrix("Normal_Equations_Lapack", n, H);

    // Pack in place: every source lies at or after its target.
    Update_Progress("Arranging normal equations", 1.0f);
    int64_t next = 0;
    for (int64_t j = 0; j < n; ++j) {
        const double* column = H + j * n + j;
        for (int64_t r = 0; r < n - j; ++r) H[next + r] = column[r];
        next += n - j;
    }
    if (ds.Sens_reso.Cal_Model_Resolution == 1) return Hessian_Write_File(ds, ip_flag ? ds.hess_file_ip : ds.hess_file, H, n);
    return 0;
}

int32_t Calculate_Hessian_File(Data_Set& ds, int32_t data_norm, int32_t ip_flag, int64_t rows, int32_t n,
                               const float* weights, float* Jt, double* H)
{
    float* s = Allocate_Array<float>(size_t(rows) + 1);
    if (!s) {
        Report_Allocation_Failure("the normal equations", "data weight scale");
        return Hessian_Work_Missing;
    }
    if (data_norm != 0) {
        for (int64_t i = 0; i < rows; ++i) s[i] = std::sqrt(weights[i]);
        Scale_Jacobian_Rows(Jt, s, rows, n);
    }
    Trace_Line("Calculate_Hessian_File n %d mdata %lld dataconstrcg %d\n i   rds[]\n", n, (long long)rows, data_norm);
    int32_t result;
    if (!H) {
        Message_Box(nullptr, Normal_Equations_Message, "Error Message", Box_Ok | Box_Icon_Exclamation);
        result = Hessian_Missing;
    } else {
        Update_Progress("Calculating Hessian matrix M", 1.0f);
        result = Normal_Equations_Lapack(ds, ip_flag, n, rows, Jt, H);
        Update_Progress("End calculating Hessian matrix M", 1.0f);
        if (result > 0)
            Message_Box(nullptr,
                        "Error in calculations for the normal equations for Gauss-Newton method!\nUse the iterative "
                        "Incomplete Gaus-Newton method.",
                        "Error Message", Box_Ok | Box_Icon_Exclamation);
    }
    if (data_norm != 0) {
        for (int64_t i = 0; i < rows; ++i) s[i] = float(1.0 / std::sqrt(double(weights[i])));
        Scale_Jacobian_Rows(Jt, s, rows, n);
    }
    Release_Array(s);
    return result;
}

void Fill_Hessian_Dense(int32_t n, double* H)
{
    // From the last column to the first, so no packed value is overwritten before it is read;
    // each column is copied aside first.
    std::vector<double> column(static_cast<size_t>(n));
    for (int64_t i = 1; i <= n; ++i) {
        if ((i - 1) % 256 == 0) {
            Update_Progress("Filling Hessian", float(i - 1) / float(n));
        }
        const int64_t j = n - i;
        const int64_t packed = j * n - j * (j - 1) / 2;
        std::copy(H + packed, H + packed + i, column.begin());
        for (int64_t r = j; r < n; ++r) {
            H[j * n + r] = column[size_t(r - j)];
            H[r * n + j] = column[size_t(r - j)];
        }
    }
}

void Copy_Upper_To_Lower_Triangle(int32_t n, double* A)
{
#pragma omp parallel for schedule(static) if (int64_t(n) * n >= 2 * Parallel_Loop_Minimum)
    for (int64_t i = 0; i < n; ++i)
        for (int64_t k = 0; k <= i; ++k) A[i + k * n] = A[i * n + k];
}

int32_t Cholesky_Dense_Solution_Double(int32_t n, double* H, double* b)
{
    Fill_Hessian_Dense(n, H);
    Trace_Matrix("Solve Cholesky Dense", n, H);
    char text[96];
    std::snprintf(text, sizeof text, "Direct solution of least-squares equation n %d", n);
    Update_Progress(text, 0.0f);
    int info = 0, info_solve = 0;
    const int one = 1;
    const Dense_BLAS_Threads all_threads;
    DPOTRF("L", &n, H, &n, &info);
    if (info == 0) {
        DPOTRS("L", &n, &one, H, &n, b, &n, &info_solve);
    } else {
        // The triangular solves of a failed factor are no step: none is taken.
        std::fill(b, b + n, 0.0);
    }
    Trace_Line("Cholesky_Dense_Solution_Double ierr %d\n", info);
    return info;
}
