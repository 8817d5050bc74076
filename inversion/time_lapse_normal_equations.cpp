// The normal equations of a time-lapse step in LAPACK lower band storage and their band
// Cholesky solve.
//
// Band storage with leading dimension B: parameter column c (0-based) holds the B doubles
// from c B; position c B + d is the element (c + d, c). The data term is block-diagonal (each
// survey's data see its own cells only), so survey t's block J_t^T W_t J_t fills columns
// t N .. t N + N - 1 down to the end of its block. One survey's rows and one N x N block are
// held at a time; the whole matrix is never held unbanded.
#include "inversion/time_lapse_solve.h"

#include "inversion/least_squares_solve.h"

#include "core/chunked_file_io.h"
#include "core/data_set.h"
#include "core/progress.h"
#include "core/trace_file.h"

#include "platform/blas_lapack.h"
#include "platform/blas_threads.h"
#include "platform/memory.h"
#include "platform/message_box.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

int32_t Time_Lapse_Band_Width(const Data_Set& ds, int32_t n)
{
    const LS_Method& ls = ds.LS_method;
    int64_t farthest = ds.Model_grid.nmodel_blocks - 1;
    for (int32_t i = 1; i <= n; ++i)
        for (int64_t k = ls.filter_rowptr[i - 1]; k < ls.filter_rowptr[i]; ++k)
            farthest = std::max<int64_t>(farthest, ls.filter_col[k - 1] - i);
    return int32_t(farthest + 1);
}

int32_t Calculate_Hessian_Time_Lapse(Data_Set& ds, const float* weights, int32_t data_norm, double* H)
{
    const int32_t N = ds.Model_grid.nmodel_blocks, T = ds.ntime;
    const int64_t B = ds.band_width;
    const int32_t* count = ds.time_lapse_inv.series_count;
    char text[1400];
    int64_t largest = 0, total = 0;
    for (int32_t t = 0; t < T; ++t) {
        largest = std::max<int64_t>(largest, count[t]);
        total += count[t];
    }
    float* rows = Allocate_Array<float>(size_t(largest) * size_t(N) + 1);
    double* M = Allocate_Array<double>(size_t(largest) * size_t(N) + 1);
    double* A = Allocate_Array<double>(size_t(N) * size_t(N) + 1);
    double* band_row = Allocate_Array<double>(size_t(B) + 1);
    double* sw = Allocate_Array<double>(size_t(total) + 1);
    if (!rows || !M || !A || !band_row || !sw) {
        for (float** a : {&rows}) Release_Array(*a);
        for (double** a : {&M, &A, &band_row, &sw}) Release_Array(*a);
        Report_Allocation_Failure("the time-lapse normal equations", "survey rows and blocks");
        return 2;
    }
    for (int64_t i = 0; i < total; ++i) sw[i] = data_norm == 0 ? 1.0 : double(std::sqrt(weights[i]));

    // The file is a copy for inspection; the blocks reach H whether or not it can be written.
    FILE* out = std::fopen(ds.hessarra, "wb");
    if (!out) {
        std::snprintf(text, sizeof text, "Cal Hessian time error in opening hess file %s", ds.hessarra);
        Message_Box(nullptr, text, "File error", Box_Ok | Box_Icon_Exclamation);
    }
    FILE* in = std::fopen(ds.time_jacobian_file, "rb");
    int32_t result = 0;
    if (!in) {
        std::snprintf(text, sizeof text, "Cal Hess time error in opening grad file %s", ds.time_jacobian_file);
        Message_Box(nullptr, text, "File error", Box_Ok | Box_Icon_Exclamation);
        result = 1;
    }
    int64_t offset = 0;
    for (int32_t t = 0; result == 0 && t < T; ++t) {
        std::snprintf(text, sizeof text, "Calculating Hessian block %d/%d", t, T);
        Update_Progress(text, float(t) / float(T));
        const int64_t c = count[t];
        if (read_floats_chunked(in, rows, c * N) != c * N) {
            std::snprintf(text, sizeof text,
                          "Error in reading the time-lapse Jacobian file\n%s\nfor the normal equations at time series "
                          "%d.",
                          ds.time_jacobian_file, t + 1);
            Message_Box(nullptr, text, "File error", Box_Ok | Box_Icon_Exclamation);
            result = 1;
            break;
        }
        // The file holds one row of N values per datum: read as they stand they are the N x c
        // matrix M^T (leading dimension N), whose product M^T M is the survey's block.
        for (int64_t k = 0; k < c; ++k)
            for (int32_t j = 0; j < N; ++j) M[k * N + j] = double(rows[k * N + j]) * sw[offset + k];
        const int n_ = N, c_ = int(c);
        const double one = 1.0, zero = 0.0;
        if (c > 0) {
            const Dense_BLAS_Threads all_threads;
            DSYRK("L", "N", &n_, &c_, &one, M, &n_, &zero, A, &n_);
        } else {
            std::fill(A, A + int64_t(N) * N, 0.0);
        }
        for (int32_t j = 0; j < N; ++j) {
            double* column = H + (int64_t(t) * N + j) * B;
            std::fill(band_row, band_row + B, 0.0);
            for (int32_t d = 0; d < N - j; ++d) {
                band_row[d] = A[int64_t(j) * N + j + d];
                column[d] += band_row[d];
            }
            if (out) Write_Array_Chunked(out, band_row, B);
        }
        offset += c;
    }
    if (in) std::fclose(in);
    if (out) std::fclose(out);
    for (float** a : {&rows}) Release_Array(*a);
    for (double** a : {&M, &A, &band_row, &sw}) Release_Array(*a);
    return result;
}

int32_t Band_Cholesky_Solution(int32_t n, int32_t B, double* H, double* x)
{
    Update_Progress("Band Cholesky solution of Least-Squares equation", 1.0f);
    const int kd = B - 1, one = 1;
    int info = 0, info2 = 0;
    const Dense_BLAS_Threads all_threads;
    DPBTRF("L", &n, &kd, H, &B, &info);
    if (info != 0) return info;
    DPBTRS("L", &n, &kd, &one, H, &B, x, &n, &info2);
    return info2;
}
