// The incomplete Gauss-Newton solve on the wavelet-compressed Jacobian: preconditioned linear
// conjugate gradients on (J^T W J + M) x = b with every kept coefficient in memory (a value
// and a position each) instead of the whole Jacobian.
//
// J v is C (D (P v)) and J^T u is P^T (D^T (C^T u)): P the serpentine permutation with padding,
// D the orthogonal Daubechies-4 transform (D^T its inverse) and C the kept coefficients. Every
// parallel loop writes its own entries or its own per-thread slice, summed afterwards, so a
// product does not depend on how the threads meet.
#include "inversion/wavelet_cg.h"
#include "inversion/least_squares_solve.h"

#include "core/array_helpers.h"
#include "core/chunked_file_io.h"
#include "core/data_set.h"
#include "core/parallel_loops.h"
#include "core/progress.h"
#include "core/system_helpers.h"
#include "core/trace_file.h"

#include "jacobian/wavelet_compression.h"

#include "platform/memory.h"
#include "platform/message_box.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Shared exit for the failures that Solve_Linear_CG_Wavelet finds itself. The text goes through
// "%s", so a percent sign in a file path is printed and not read as a format.
void Wavelet_Box(const char* text)
{
    beep_asterisk();
    Trace_Line("%s\n", text);
    Message_Box(nullptr, text, "Error Message", Box_Ok | Box_Icon_Exclamation);
}

} // namespace

// A short read shows only in the returned byte count, so the caller has to compare it with 4 *
// count.
int64_t Read_Array_Chunked(File_Handle file, void* values, int64_t count)
{
    return read_file_chunked(file, values, count);
}

// Works in place through `work`, so v needs room for n2 values although only the first n carry
// data on entry, and n2 must be at least n. Example with n = 3, n2 = 5, wave_index starting 0, 2,
// 1 and v = 5, 7, 9: the reordered values are 5, 9, 7, and the halving tail adds 3.5 and 1.75.
void Model_To_Wave_Order(const Data_Set& ds, float* v, float* work)
{
    const LS_Method& ls = ds.LS_method;
    const int32_t n = ds.Model_grid.nmodel_blocks, n2 = ls.n2;
    for (int32_t i = 0; i < n; ++i) work[i] = v[ls.wave_index[i]];
    // The tail starts from the last reordered value, work[n - 1], so n < 1 has to take the zero
    // branch.
    if (ls.wave_pad_decay == 0 || n < 1) {
        std::fill(work + n, work + n2, 0.0f);
    } else {
        float t = work[n - 1];
        for (int32_t i = n; i < n2; ++i) work[i] = t = float(double(t) * 0.5);
    }
    std::copy(work, work + n2, v);
}

// Jacobi scaling: d[i] is the reciprocal of the system's diagonal entry, for example 3 from the
// data plus 1 from the roughness gives 0.25. Linear_CG_Wavelet multiplies residuals by d, so the
// entries have to be positive.
void Wavelet_Preconditioner(int32_t scale_cg, int32_t n, float* d, const float* M, const int64_t* rowptr,
                            const int32_t* col, const double* diagonal)
{
    if (scale_cg != 1) {
        std::fill(d, d + n, 1.0f);
        return;
    }
    Update_Progress("Calculate conjugate gradient preconditioner with wavelet compression", 0.0f);
#pragma omp parallel for schedule(static) if (n >= Parallel_Loop_Minimum)
    for (int32_t i = 1; i <= n; ++i) {
        // Without a data diagonal the scaling rests on the roughness matrix alone.
        float value = diagonal ? float(diagonal[i - 1]) : 0.0f;
        // Searches the row for its diagonal instead of relying on its place; a row without one
        // adds nothing.
        for (int64_t k = rowptr[i - 1]; k < rowptr[i]; ++k)
            if (col[k - 1] == i) {
                value += M[k - 1];
                break;
            }
        d[i - 1] = value;
    }
    // The negated comparison also catches NaN. One bad entry resets the whole vector to 1, so
    // scaled and unscaled parameters are never mixed.
    if (std::any_of(d, d + n, [](float v) { return !(v > 1e-8f); })) std::fill(d, d + n, 1.0f);
    else
        for (int32_t i = 0; i < n; ++i) d[i] = float(1.0 / double(d[i]));
    Update_Progress("End setting preconditioner", 0.0f);
}

// Adds M v and J^T W J v in y without forming either matrix product. `work` is reused three times:
// as scratch for the reordering, then for one value per datum, then for the result back in model
// order. It must therefore not overlap v or y, and v is read again after y has been written, so
// those two must differ as well.
void Jacobian_Vector_Product_Wavelet(const Wavelet_CG_System& s, const float* v, float* y, float* work)
{
    const Data_Set& ds = *s.data_set;
    const int32_t n = s.n, n2 = ds.LS_method.n2, T = s.threads;
    const int64_t rows = s.rows;
    // Distance between the threads' wave vectors in s.wave; it must match the (n2 + 2) per thread
    // that Solve_Linear_CG_Wavelet allocates.
    const int64_t stride = int64_t(n2) + 2;
    float* c = s.wave;
    // Clears every slice, since the sums below read all T of them even when the loop ran on fewer
    // threads; an unused slice then adds zero.
    std::fill(y, y + int64_t(n) * T, 0.0f);
    // Roughness part: each thread adds its rows' symmetric halves into its own slice.
#pragma omp parallel num_threads(T) if (s.rowptr[n] >= Parallel_Loop_Minimum)
    {
        // When the loop is too small to run in parallel the thread number is 0 and everything
        // lands in the first slice.
        float* yt = y + int64_t(omp_get_thread_num()) * n;
#pragma omp for schedule(static)
        for (int32_t i = 1; i <= n; ++i) {
            float sum = 0;
            for (int64_t k = s.rowptr[i - 1]; k < s.rowptr[i]; ++k) {
                const int32_t col = s.col[k - 1];
                sum += s.M[k - 1] * v[col - 1];
                // The roughness matrix is stored as one half, so an off-diagonal entry acts twice.
                // An entry -1 in row 1, column 2 adds -v[1] to y[0] here through sum and -v[0] to
                // y[1]. Storing both (i, j) and (j, i) would count the pair twice, and the
                // diagonal is skipped for the same reason.
                if (col != i) yt[col - 1] += s.M[k - 1] * v[i - 1];
            }
            yt[i - 1] += sum;
        }
    }
    // Folds the other slices into the first, which is the only part callers read.
    if (T > 1) {
#pragma omp parallel for schedule(static) if (n >= Parallel_Loop_Minimum)
        for (int32_t j = 0; j < n; ++j)
            for (int32_t t = 1; t < T; ++t) y[j] += y[int64_t(t) * n + j];
    }
    // J v in the wavelet domain.
    std::copy(v, v + n, c);
    // Runs on the copy in the first wave slice, because the reordering overwrites its argument and
    // the caller still needs v.
    Model_To_Wave_Order(ds, c, work);
    Wavelet_Transform_D4(c, n2, 0);
    const int64_t* numwave = s.numwave;
#pragma omp parallel for schedule(static) if (s.coefficients >= Parallel_Loop_Minimum)
    // Each datum is the dot product of its kept coefficients with the transformed vector, summed
    // in double. A row with no kept coefficient has equal offsets and gives 0.
    for (int64_t i = 0; i < rows; ++i) {
        double sum = 0;
        for (int64_t k = numwave[i]; k < numwave[i + 1]; ++k) sum += double(s.values[k]) * c[s.positions[k]];
        work[i] = float(sum);
    }
    // Applied once between J and J^T, so the weights enter as W itself and not as its square root.
    if (s.data_norm == 1)
        for (int64_t i = 0; i < rows; ++i) work[i] *= s.weights[i];
    // J^T u: each thread scatters its rows into its own wave vector.
    std::fill(c, c + stride * T, 0.0f);
#pragma omp parallel num_threads(T) if (s.coefficients >= Parallel_Loop_Minimum)
    {
        // Different rows share wave positions, so scattering straight into one vector would let
        // threads overwrite each other's additions.
        float* ct = c + int64_t(omp_get_thread_num()) * stride;
#pragma omp for schedule(static)
        for (int64_t i = 0; i < rows; ++i)
            for (int64_t k = numwave[i]; k < numwave[i + 1]; ++k) ct[s.positions[k]] += s.values[k] * work[i];
    }
    if (T > 1) {
#pragma omp parallel for schedule(static) if (n2 >= Parallel_Loop_Minimum)
        for (int32_t j = 0; j < n2; ++j)
            for (int32_t t = 1; t < T; ++t) c[j] += c[int64_t(t) * stride + j];
    }
    // The transform is orthogonal, so its inverse serves as the transpose needed for J^T.
    Wavelet_Transform_D4(c, n2, 1);
    // Sends wave position j back to cell wave_index[j]. The loop runs over all n2 positions, so
    // the index needs n2 distinct entries; a repeated one would overwrite an earlier value.
    for (int32_t j = 0; j < n2; ++j) work[ds.LS_method.wave_index[j]] = c[j];
    // Adds to the roughness part already in y, taking only the n model cells.
    for (int32_t i = 0; i < n; ++i) y[i] += work[i];
}

// Progress is measured by delta = r . (d r), the squared residual norm in the preconditioner's
// scaling, relative to its starting value. The iterate with the smallest ratio is kept in best_x
// and handed back if the last one is worse.
int32_t Linear_CG_Wavelet(const Wavelet_CG_System& s, float* x, const float* b, const float* d,
                          float convergence_limit, int32_t* iterations)
{
    const int32_t n = s.n;
    if (iterations) *iterations = 0;
    Trace_Line("Linear_CG_Wavelet start cg_convlim %.3f\n", convergence_limit);
    // One slice per thread, as the product needs for its result; q and fresh both receive such a
    // product.
    const int64_t product_size = (int64_t(n) + 1) * s.threads;
    float* q = Allocate_Array<float>(size_t(product_size));
    float* fresh = Allocate_Array<float>(size_t(product_size));
    float* work = Allocate_Array<float>(size_t(2 * int64_t(n) + 1 + std::max<int64_t>(s.rows, s.data_set->LS_method.n2)));
    float *r = Allocate_Array<float>(size_t(n) + 1), *p = Allocate_Array<float>(size_t(n) + 1);
    float *z = Allocate_Array<float>(size_t(n) + 1), *best_x = Allocate_Array<float>(size_t(n) + 1);
    auto release = [&] {
        for (float** a : {&q, &fresh, &work, &r, &p, &z, &best_x}) Release_Array(*a);
    };
    if (!q || !fresh || !work || !r || !p || !z || !best_x) {
        release();
        Report_Allocation_Failure("the conjugate-gradient solve with wavelet compression",
                                  "product, residual and search vectors");
        return 1;
    }
    std::fill(x, x + n, 0.0f);
    // x is zero here, so the product is zero and the first residual equals b.
    Jacobian_Vector_Product_Wavelet(s, x, q, work);
    for (int32_t i = 0; i < n; ++i) r[i] = b[i] - q[i];
    Scale_Vector(n, p, d, r);
    double delta = Vector_Dot_Product(r, p, n);
    const double delta0 = delta;
    float qmax = 0;
    const float qmin = find_min_max_float(n, q, qmax);
    Trace_Line("Linear_CG_Wavelet del0 %12.4e ymin %12.4e ymax %12.4e\n", delta0, qmin, qmax);
    // A zero right-hand side has nothing to solve: its ratio would be 0 / 0. It is the zero
    // step when the caller says the data have values to fit (the model fits them already).
    if (!(delta0 > 1e-11) && s.data_set->zero_rhs_is_zero_step == 1) {
        // x already holds zeros and the iteration count is 0, so returning success is enough.
        Trace_Line("Linear_CG_Wavelet zero right-hand side: zero step\n");
        release();
        return 0;
    }
    // Written as a negation so that a NaN from the right-hand side or the preconditioner also
    // stops here instead of entering the loop.
    if (!(delta0 > 1e-11)) {
        Message_Box(nullptr,
                    "Error in solving least-squares equation by linear conjugate gradient method. Check your input "
                    "data. For I.P. data,make sure there are valid measured apparent I.P. values",
                    "Data error", Box_Ok | Box_Icon_Exclamation);
        release();
        return 1;
    }
    // Integer division before clamping: n = 300 gives 60 and is raised to 100, n = 4000 gives 800,
    // n = 100000 gives 20000 and is cut to 10000.
    const int32_t imax = std::clamp(n / 5, 100, 10000);
    double ratio = 1.0;
    // Ratio 1 belongs to x = 0, so if no iterate improves on it the zero step is returned.
    float best = 1.0f;
    std::copy(x, x + n, best_x);
    char text[160];
    int32_t icg = 0;
    for (; icg < imax; ++icg) {
        std::snprintf(text, sizeof text, "Least-squares solution CGW iteration %d %6.4f (%6.4f)", icg + 1,
                      std::sqrt(ratio), std::sqrt(double(best)));
        Update_Progress(text, convergence_limit / std::sqrt(best));
        Jacobian_Vector_Product_Wavelet(s, p, q, work);
        // Step length that minimises the quadratic along p; q must still hold A p from the line
        // before.
        const double alpha = delta / Vector_Dot_Product(p, q, n);
        for (int32_t i = 0; i < n; ++i) x[i] = float(double(x[i]) + alpha * p[i]);
        // True at iterations 0, 16, 32 and so on, each of which costs a second matrix product.
        if (icg % 16 == 0) {
            // The recursive residual drifts in single precision: a fresh one now and then.
            Jacobian_Vector_Product_Wavelet(s, x, fresh, work);
            for (int32_t i = 0; i < n; ++i) r[i] = b[i] - fresh[i];
        } else {
            for (int32_t i = 0; i < n; ++i) r[i] = float(double(r[i]) - alpha * q[i]);
        }
        Scale_Vector(n, z, d, r);
        // The old value has to be saved before delta is replaced, as beta is the ratio of new to
        // old.
        const double delta_old = delta;
        delta = Vector_Dot_Product(r, z, n);
        const double beta = delta / delta_old;
        // The new direction is the scaled residual plus beta times the old one, which keeps
        // successive directions conjugate with respect to A.
        for (int32_t i = 0; i < n; ++i) p[i] = float(double(z[i]) + beta * p[i]);
        ratio = delta / delta0;
        // ratio compares squared norms, hence the root: a limit of 0.01 is met once ratio falls
        // below 0.0001.
        if (std::sqrt(ratio) < convergence_limit) {
            best = float(ratio);
            std::copy(x, x + n, best_x);
            break;
        }
        // Conjugate gradients do not lower the residual norm at every step, so the best iterate is
        // copied aside whenever a new minimum appears.
        if (ratio < best) {
            best = float(ratio);
            std::copy(x, x + n, best_x);
        }
    }
    // Leaving by the break at icg = 4 means 5 iterations were done; running out leaves icg = imax,
    // and the minimum stops that being counted as imax + 1.
    if (iterations) *iterations = std::min(icg + 1, imax);
    // The clamped indices keep the printed elements inside the vectors when n is 1.
    Trace_Line("Linear_CG_Wavelet icg %d delnew %9.5f ratio %9.6f ratio_best %9.6f x %9.5f %9.5f %9.5f %9.5f x_best "
               "%9.5f %9.5f %9.5f %9.5f\n",
               icg, delta, ratio, double(best), x[0], x[std::min(1, n - 1)], x[std::max(0, n - 2)], x[n - 1],
               best_x[0], best_x[std::min(1, n - 1)], best_x[std::max(0, n - 2)], best_x[n - 1]);
    std::snprintf(text, sizeof text, "Least-squares solution CGW iteration %d %6.4f", icg + 1, std::sqrt(ratio));
    Update_Progress(text, 0.0f);
    // After convergence best is ratio rounded to float, so this may still hold by a rounding
    // error; best_x then equals x and the copy changes nothing.
    if (ratio > double(best)) {
        std::snprintf(text, sizeof text, "Least-squares best solution %5.3f", std::sqrt(double(best)));
        Update_Progress(text, convergence_limit / std::sqrt(best));
        std::copy(best_x, best_x + n, x);
    }
    if (trace_file.enabled) {
        Trace_Line("Linear_CG_Wavelet final solution\n");
        for (int32_t i = 0; i < n; ++i)
            if (i < 10 || i == n / 2 || i > n - 10) Trace_Line("%5d %8.5f\n", i + 1, x[i]);
    }
    release();
    return 0;
}

// Checks the compressed Jacobian's index, loads its two files, then runs the solver in single
// precision between double b and x. x is zeroed first and filled only on success. Returns 0 on
// success, 2 when the positions file cannot be opened, is short or holds a bad position, and 1 for
// the other failures.
int32_t Solve_Linear_CG_Wavelet(Data_Set& ds, int32_t data_norm, const float* w, int64_t rows, int32_t n,
                                const double* b, double* x, const float* M)
{
    LS_Method& ls = ds.LS_method;
    Trace_Line("\nSolve_Linear_CG_Wavelet ndata %lld n %d dataconstrcg %d\n", (long long)rows, n, data_norm);
    std::fill(x, x + n, 0.0);
    char text[1400];
    // The capacity must cover rows + 1 because the closing offset numwave[rows] is read below, and
    // n2 must hold all n cells before padding.
    if (!ls.numwave || ls.numwave_capacity < rows + 1 || !ls.wave_index || ls.n2 < n) {
        std::snprintf(text, sizeof text,
                      "Linear conjugate gradient method with wavelet\ncompression. The compressed Jacobian of %lld "
                      "rows is not there.\n",
                      (long long)rows);
        Wavelet_Box(text);
        return 1;
    }
    // Total of kept coefficients, taken from the last offset: offsets 0, 3, 3, 7 describe three
    // rows of 3, 0 and 4 coefficients, and K = 7.
    const int64_t K = ls.numwave[rows];
    Wavelet_CG_System s;
    s.data_set = &ds;
    s.data_norm = data_norm;
    s.weights = w;
    s.rows = rows;
    s.n = n;
    s.M = M;
    s.rowptr = ls.filter_rowptr;
    s.col = ls.filter_col;
    s.numwave = ls.numwave;
    s.coefficients = K;
    // Fixes the number of slices for the whole solve; the wave buffer below and the product
    // vectors in Linear_CG_Wavelet are sized by it.
    s.threads = std::max(1, omp_get_max_threads());
    float* b_f = Allocate_Array<float>(size_t(n) + 1);
    float* x_f = Allocate_Array<float>(size_t(n) + 1);
    float* d = Allocate_Array<float>(size_t(n) + 1);
    int32_t* positions = Allocate_Array<int32_t>(size_t(K) + 1);
    float* values = Allocate_Array<float>(size_t(K) + 1);
    float* wave = Allocate_Array<float>(size_t((int64_t(ls.n2) + 2) * s.threads));
    int32_t result = 0;
    // These two arrays grow with K, so their failure gets its own message with the coefficient
    // count.
    if (!values || !positions) {
        std::snprintf(text, sizeof text,
                      "Linear conjugate gradient method with wavelet\ncompression Insufficient memory.\nCompressed "
                      "Jacobian size is %lld\n",
                      (long long)K);
        Wavelet_Box(text);
        result = 1;
    } else if (!b_f || !x_f || !d || !wave) {
        Report_Allocation_Failure("the conjugate-gradient solve with wavelet compression",
                                  "right-hand side, solution, preconditioner and wave vectors");
        result = 1;
    }
    if (result == 0) {
        const char* names[2] = {ds.gradcomp, ds.gradcomp_i};
        File_Handle files[2] = {Open_File_For_Reading(names[0]), Open_File_For_Reading(names[1])};
        // The code doubles as a one-based index into names: 1 is the coefficient file, 2 the
        // position file.
        const int32_t code = files[0] == No_File ? 1 : files[1] == No_File ? 2 : 0;
        if (code != 0) {
            std::snprintf(text, sizeof text,
                          "Linear conjugate gradient method with wavelet\ncompression. Error %d in reading "
                          "compressed Jacobian file\n%s\n",
                          code, names[code - 1]);
            Wavelet_Box(text);
            result = code;
        } else {
            const int64_t count = K - ls.numwave[0];
            // Both files hold 4-byte items, so a whole read is 4 * count bytes.
            const bool positions_read = Read_Array_Chunked(files[1], positions, count) == 4 * count;
            const bool values_read = read_file_chunked(files[0], values, count) == 4 * count;
            if (!values_read || !positions_read) {
                // If both reads fall short, the coefficient file is the one reported.
                result = values_read ? 2 : 1;
                std::snprintf(text, sizeof text,
                              "Linear conjugate gradient method with wavelet\ncompression. Error %d in reading "
                              "compressed Jacobian file\n%s\n%lld values expected.\n",
                              result, names[result - 1], (long long)count);
                Wavelet_Box(text);
            }
            // The products index the wave vectors with these positions unchecked, so a value
            // outside 0 .. n2 - 1 would read and write outside a slice. The loop ends at the first
            // bad entry because result is then 2.
            for (int64_t k = 0; result == 0 && k < count; ++k)
                if (positions[k] < 0 || positions[k] >= ls.n2) {
                    std::snprintf(text, sizeof text,
                                  "Linear conjugate gradient method with wavelet\ncompression. Error 2 in reading "
                                  "compressed Jacobian file\n%s\nPosition %d of entry %lld is outside the "
                                  "transform length %d.\n",
                                  names[1], positions[k], (long long)k, ls.n2);
                    Wavelet_Box(text);
                    result = 2;
                }
        }
        // Closes whichever file did open, also when the other did not.
        for (File_Handle f : files)
            if (f != No_File) Close_File(f);
    }
    if (result == 0) {
        float vmax = 0, pmax_f = 0;
        const float vmin = K > 0 ? find_min_max_float(K, values, vmax) : 0.0f;
        int32_t pmin = 0, pmax = 0;
        // An empty range has no minimum to dereference, so the limits stay 0 when nothing was
        // kept.
        if (K > 0) {
            pmin = *std::min_element(positions, positions + K);
            pmax = *std::max_element(positions, positions + K);
        }
        (void)pmax_f;
        double dmin = 0, dmax = 0;
        if (ls.diagonal) {
            dmin = *std::min_element(ls.diagonal, ls.diagonal + n);
            dmax = *std::max_element(ls.diagonal, ls.diagonal + n);
        }
        Trace_Line("nwave %lld grwave %12.4e,%12.4e idx %u,%u  diagonal %12.4e,%12.4e\n", (long long)K, vmin, vmax,
                   unsigned(pmin), unsigned(pmax), dmin, dmax);
        for (int32_t i = 0; i < n; ++i) b_f[i] = float(b[i]);
        // The system receives these pointers only after the files have been read and checked.
        s.values = values;
        s.positions = positions;
        s.wave = wave;
        Wavelet_Preconditioner(ls.scale_cg, n, d, M, s.rowptr, s.col, ls.diagonal);
        result = Linear_CG_Wavelet(s, x_f, b_f, d, ls.cg_convlim, &ls.cg_iterations);
        // After a failure x keeps the zeros set at the start.
        if (result == 0)
            for (int32_t i = 0; i < n; ++i) x[i] = x_f[i];
    }
    for (float** a : {&b_f, &x_f, &d, &values, &wave}) Release_Array(*a);
    Release_Array(positions);
    Trace_Line("Solve_Linear_CG_Wavelet Set_Precond_Matrix_Wavelet exit\n\n");
    return result;
}
