// Model resolution and spread; see model_resolution.h.
#include "results/model_resolution.h"

#include "core/data_set.h"
#include "core/progress.h"
#include "inversion/least_squares_solve.h"

#include "platform/blas_lapack.h"
#include "platform/blas_threads.h"
#include "platform/memory.h"
#include "platform/message_box.h"

#include <omp.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Computes how well each model cell is resolved, from the Hessian files of the last iteration.
// Calculate_Model_Resolution_Double reads the damped matrix, inverts it by Cholesky factorisation,
// takes the standard deviations from the inverse and then shrinks it to single precision in place,
// so that the undamped matrix fits beside it. Calculate_Model_Resolution_Single multiplies the two
// for the diagonal and, on request, for the full matrix that the spread needs. One work array
// serves all these stages, so their order is fixed.
void error_box(const char* text) { Message_Box(nullptr, text, "Error Message", Box_Ok | Box_Icon_Exclamation); }

// Opens a Hessian file of order n for reading; null when it is missing or not of that size.
FILE* open_hessian(const char* path, int32_t n)
{
    struct stat s {};
    if (stat(path, &s) != 0 || !S_ISREG(s.st_mode)) return nullptr;
    // For n = 3 this is 6 doubles, 48 bytes. The product is taken in 64 bits because n(n+1) passes
    // the 32-bit range from n = 46341 on.
    const int64_t expected = int64_t(n) * (int64_t(n) + 1) / 2 * int64_t(sizeof(double));
    if (int64_t(s.st_size) != expected) return nullptr;
    return std::fopen(path, "rb");
}

// Both readers: column i of the packed triangle into row and column i of the full matrix M.
// The damped matrix must have a positive diagonal (1 otherwise, read to the end); the
// undamped one gets 1e-8 where it has none.
template <class T>
int32_t read_packed(const char* path, int32_t n, T* M, bool damped, const char* progress, int every)
{
    FILE* f = open_hessian(path, n);
    if (!f) return 1;
    const int64_t N = n;
    // One buffer serves all columns: the first has n values and each later one is a value shorter.
    std::vector<double> row(size_t(n) + 1);
    int32_t result = 0;
    for (int32_t i = 0; i < n && result != 2; ++i) {
        if (i % every == 0) Update_Progress(progress, float(i) / float(n));
        const size_t count = size_t(n - i);
        if (std::fread(row.data(), sizeof(double), count, f) != count) {
            result = 2;
            break;
        }
        const double* v = row.data();
        if (v[0] <= 0 && damped) result = 1;
        M[i * N + i] = T(v[0] <= 0 && !damped ? 1e-8 : v[0]);
#pragma omp parallel for schedule(static) if (n - i > 4096)
        // With n = 3 and i = 1, v[1] is A(2,1) and goes to M[7] and M[5]. Each k writes two places
        // of its own, so the threads do not collide; short columns are not worth starting threads
        // for.
        for (int32_t k = 1; k < n - i; ++k) {
            M[(i + k) * N + i] = T(v[k]);
            M[i * N + i + k] = T(v[k]);
        }
    }
    std::fclose(f);
    // A short read (2) and a diagonal value that is not positive (1) look the same to the caller,
    // and in both cases M is already partly or wholly overwritten.
    return result == 0 ? 0 : 1;
}

} // namespace

// A must hold n * n doubles. The strict diagonal test belongs here because the Cholesky
// factorisation that follows cannot work with a diagonal value of 0 or less.
int32_t Read_Damped_Hessian_Double(const char* path, int32_t n, double* A)
{
    return read_packed(path, n, A, true, "Reading and Filling Hessian Double", 256);
}

// Values are converted column by column, so no second n * n matrix of doubles is needed and H may
// lie in the free half of the caller's work array.
int32_t Read_Hessian_Single(const char* path, int32_t n, float* H)
{
    const int32_t result =
        read_packed(path, n, H, false, "Read Hessian and convert to single precision full matrix", 2048);
    if (result == 0) Update_Progress("Read Hessian and convert to single precision full matrix completed", 1.0f);
    return result;
}

void Resolution_Matrix_Diagonal(float* resolution, const float* C, const float* H, int32_t n)
{
    const int64_t N = n;
#pragma omp parallel for schedule(static) if (N * N > 20000)
    for (int32_t i = 0; i < n; ++i) {
        double sum = 0;
        // Only row i of C meets column i of H, so the diagonal costs n * n products instead of the
        // n * n * n of the full matrix. The sum is kept in double to limit rounding over many
        // cells.
        for (int64_t k = 0; k < N; ++k) sum += double(C[i * N + k]) * double(H[k * N + i]);
        resolution[i] = float(sum);
    }
}

void Calculate_Spread_Function(Data_Set& ds, const float* R, float* spread)
{
    const int32_t n = ds.Model_grid.nmodel_blocks;
    const int64_t N = n;
    const Model_Block* b = ds.Model_grid.blocks;
    std::vector<float> xc(n), yc(n), zc(n), vol(n);
    for (int32_t i = 0; i < n; ++i) xc[i] = b[i].xc, yc[i] = b[i].yc, zc[i] = b[i].zc, vol[i] = b[i].vol;
    const int threads = omp_get_max_threads();
    // One row of n values per thread, so that the threads share no scratch space.
    std::vector<float> work(size_t(threads) * N);
#pragma omp parallel for schedule(static) if (N * N > 20000)
    for (int32_t j = 0; j < n; ++j) {
        const int t = omp_get_thread_num();
        // Only thread 0 reports. The static schedule gives it the first share of the cells, so its
        // count times the number of threads estimates the whole: 2048 of 40960 cells on 4 threads
        // shows 0.2.
        if (t == 0 && (j + 1) % 2048 == 0) Update_Progress("Calculating spread..", float(j + 1) * threads / float(n));
        float* r = work.data() + size_t(t) * N;
        for (int64_t k = 0; k < N; ++k) r[k] = R[k * N + j]; // R(j, k), column-major
        // The small start value keeps the division below defined when a row of R is all zeros.
        double h = 0.0001, s = 0;
        for (int64_t k = 0; k < N; ++k) {
            h += double(r[k]) * r[k];
            if (k == j) {
                const double d = double(r[j]) - 1;
                // The diagonal counts by its distance from 1, the value of a perfectly resolved
                // cell. A volume of 16 gives the weight 1 + 0.5 * 2 = 2. If R is the identity, s
                // stays 0 and so does the spread.
                s += (1 + 0.5 * std::cbrt(0.5 * double(vol[j]))) * d * d;
            } else {
                const double dx = double(xc[j]) - xc[k], dy = double(yc[j]) - yc[k], dz = double(zc[j]) - zc[k];
                // Off the diagonal any value adds to the spread, more so from farther away: a
                // centre at distance 4 has the weight 5.
                s += (1 + std::sqrt(dx * dx + dy * dy + dz * dz)) * double(r[k]) * r[k];
            }
        }
        spread[j] = float(std::sqrt(s / h));
    }
}

int32_t Calculate_Model_Resolution_Single(Data_Set& ds, int32_t n, const float* C, const float* H, float* resolution,
                                          float* spread)
{
    Update_Progress("Calculating resolution matrix diagonal single precision", 0);
    Resolution_Matrix_Diagonal(resolution, C, H, n);
    if (ds.Sens_reso.psf_output() == 1) {
        Update_Progress("Calculating full resolution matrix single precision", 0);
        // Without this memory only the spread values are left out; the diagonal is already
        // computed and the function still returns 0.
        float* R = Allocate_Array<float>(size_t(n) * size_t(n) + 1);
        if (!R) {
            char text[128];
            std::snprintf(text, sizeof text, "Insufficient memory for resolution matrix.\nNumber of model cells %d\n", n);
            Message_Box(nullptr, text, "Full model resolution error", Box_Yes_No | Box_Icon_Exclamation);
        } else {
            const float one = 1, zero = 0;
            const Dense_BLAS_Threads all_threads;
            // C and H are symmetric, so their storage order does not matter to this column-major
            // routine. Their product is in general not symmetric, which is why
            // Calculate_Spread_Function has to read R(j, k) at k * N + j.
            SSYMM("L", "U", &n, &n, &one, C, &n, H, &n, &zero, R, &n);
            Update_Progress("Calculating PSF single precision", 0);
            Calculate_Spread_Function(ds, R, spread);
            Release_Array(R);
        }
    }
    // Done last and on the diagonal only; the spread is computed from the signed values.
    for (int32_t i = 0; i < n; ++i) resolution[i] = std::fabs(resolution[i]);
    return 0;
}

int32_t Calculate_Model_Resolution_Double(Data_Set& ds, int32_t pass, int32_t, const float*, int32_t)
{
    Update_Progress("Calculating model resolution double precision", 0);
    const int32_t n = ds.Model_grid.nmodel_blocks;
    const int64_t N = n;
    float* out = pass == 0 ? ds.Sens_reso.sens_reso() : ds.Sens_reso.ip_reso();
    float* deviation = pass == 0 ? ds.Sens_reso.model_std_dev() : ds.Sens_reso.model_std_dev_ip();
    // n^2 doubles: the inverse in double, then the single inverse and Hessian side by side.
    double* A = Allocate_Array<double>(size_t(N * N) + 2);
    if (!A) {
        Report_Allocation_Failure("the model resolution", "resolution matrix");
        return 1;
    }
    char text[1400];
    const char* damped = pass == 0 ? ds.hess_file_damp : ds.hess_file_damp_ip;
    int32_t result = Read_Damped_Hessian_Double(damped, n, A);
    if (result != 0) {
        std::snprintf(text, sizeof text, "Error in calculating model resolution.\nCannnot read damped Hessian file\n%s",
                      damped);
        error_box(text);
        Release_Array(A);
        return result;
    }
    int info = 0;
    const Dense_BLAS_Threads all_threads;
    DPOTRF("U", &n, A, &n, &info);
    if (info != 0) {
        // The diagonal of the partly factorised matrix around the failed pivot.
        std::string values;
        // LAPACK counts from 1: info 5 means pivot 4 here, and entries 3, 4 and 5 are shown.
        // Neighbours outside the matrix are skipped.
        const int64_t pivot = (info < 0 ? -info : info) - 1;
        for (int64_t i = pivot - 1; i <= pivot + 1; ++i)
            if (i >= 0 && i < N) {
                char v[24];
                std::snprintf(v, sizeof v, " %12.4e", A[i * N + i]);
                values += v;
            }
        std::snprintf(text, sizeof text,
                      "Error %d in dpotrf routine\n\nvalues%s\nError in direct solution of least-squares equation.", info,
                      values.c_str());
        error_box(text);
        Release_Array(A);
        return info;
    }
    // Works on the factor that DPOTRF left in A, so it may run only after a successful
    // factorisation.
    DPOTRI("U", &n, A, &n, &info);
    if (info != 0) {
        Update_Progress("Error in dpotri routine", 0);
        std::snprintf(text, sizeof text, "Error %d in dpotri routine", info);
        error_box(text);
        Release_Array(A);
        return info;
    }
    // DPOTRI fills the upper triangle only, and the lower one still holds damped Hessian values.
    // The diagonal product reads whole rows of the inverse.
    Copy_Upper_To_Lower_Triangle(n, A);
    // Has to come before the conversion below, which destroys the doubles.
    for (int64_t i = 0; i < N; ++i) deviation[i] = float(std::sqrt(A[i * N + i]));
    // In place to single precision: float i overwrites only doubles already read.
    float* C = reinterpret_cast<float*>(A);
    // Must run upwards and in one thread: float i lies inside double i / 2, which has been read by
    // then.
    for (int64_t i = 0; i < N * N; ++i) C[i] = float(A[i]);
    // The n * n floats of C fill the first half of the array and H takes the second; for n = 100
    // each is 40000 of the 80000 bytes.
    float* H = C + N * N;
    std::memset(H, 0, size_t(N * N) * sizeof(float));
    const char* hessian = pass == 0 ? ds.hess_file : ds.hess_file_ip;
    if (Read_Hessian_Single(hessian, n, H) != 0) {
        std::snprintf(text, sizeof text, "Error in calculating model resolution.\nCannnot read Hessian file\n%s", hessian);
        error_box(text);
        result = 1;
    } else {
        result = Calculate_Model_Resolution_Single(ds, n, C, H, out, out + N);
    }
    Release_Array(A);
    return result;
}

// Rows of nmodel_blocks floats, one per datum, pass through a single buffer and none is kept. The
// caller uses the return value to decide whether to print the approximate table.
int32_t Print_Sensitivity_Jacobian(Data_Set& ds)
{
    FILE* f = std::fopen(ds.grrowt, "rb");
    if (!f) {
        char text[1200];
        std::snprintf(text, sizeof text, "Could not find Jacobian file\n%s", ds.grrowt);
        error_box(text);
        return 1;
    }
    std::vector<float> row(size_t(ds.Model_grid.nmodel_blocks) + 1);
    for (int32_t i = 0; i < ds.mdata; ++i)
        if (std::fread(row.data(), sizeof(float), size_t(ds.Model_grid.nmodel_blocks), f) !=
            size_t(ds.Model_grid.nmodel_blocks))
            break;
    std::fclose(f);
    return 0;
}
