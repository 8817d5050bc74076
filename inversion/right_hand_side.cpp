// The right-hand side b = J^T (w o r) of the Gauss-Newton normal equations, with J streamed
// from the full Jacobian file (or the compressed one, summed in the wavelet domain) block by block (the block height follows the memory setting
// ssd_cache), and the data rows per datum.
//
// The L1 data weights of the residuals are written to rd_res / rdip before the Jacobian is
// read, so they hold this iteration's weights even when the file then fails. Every open, read
// and allocation is checked: a short or missing file never gives a garbage b.
#include "inversion/data_weights.h"
#include "inversion/least_squares_solve.h"

#include "core/chunked_file_io.h"
#include "core/data_set.h"
#include "core/parallel_loops.h"
#include "core/progress.h"
#include "core/trace_file.h"

#include "jacobian/jacobian_files.h"
#include "jacobian/wavelet_compression.h"

#include "platform/memory.h"
#include "platform/message_box.h"

#include <omp.h>

#include <algorithm>
#include <cstdio>
#include <vector>

// Sets how many rows each datum takes in the Jacobian and in b's weighted residual: two only when
// array2 is 16 and vector_use_direction_component is 1, otherwise one. Calculate_RHS multiplies m
// by this factor, so it has to run first; with m = 100 and a factor of 2 the system has 200 rows.
void LS_Method::Set_Array_Vector_Use_Direction(int32_t array2)
{
    if (array2 == 16) {
        vector_data_fac = vector_use_direction_component == 1 ? 2 : 1;
    } else {
        vector_data_fac = 1;
        // The component flag is cleared for other arrays, so a value left from an earlier array 16
        // set-up cannot outlive it.
        vector_use_direction_component = 0;
    }
    Trace_Line("LS_Method::Set_Array_Vector_Use_Direction array2 %d vector_data_fac %d\n", array2, vector_data_fac);
}

// Adds J^T d of one block to b and moves row past it. block is indexed from the block's own first
// row but d from the first row of the whole system: with row = 40 and rows = 20 it uses d[40] to
// d[59]. Since b is added to, the caller must clear it before the first block.
void Calculate_RHS_Parallel(int32_t nmodel, int64_t& row, int64_t rows, const float* block, double* b,
                            const double* d)
{
    // Each thread owns one range of columns and sums the block's rows in ascending order.
#pragma omp parallel if (int64_t(nmodel) * rows >= Parallel_Loop_Minimum)
    {
        const int t = omp_get_thread_num(), team = omp_get_num_threads();
        // Consecutive ranges meet without gap or overlap: 10 columns on 4 threads give 0-2, 2-5,
        // 5-7 and 7-10, upper ends excluded. The product is formed in 64 bits because nmodel * t
        // can pass the 32-bit range. With more threads than columns some ranges are empty.
        const int32_t j0 = int32_t(int64_t(nmodel) * t / team), j1 = int32_t(int64_t(nmodel) * (t + 1) / team);
        // Sums are kept in a private double array, so threads do not write to neighbouring entries
        // of b inside the row loop. The order of additions for a column is the same whatever the
        // team size.
        std::vector<double> sum(size_t(std::max(0, j1 - j0)), 0.0);
        for (int64_t i = 0; i < rows; ++i) {
            const float* values = block + i * nmodel;
            const double di = d[row + i];
            for (int32_t j = j0; j < j1; ++j) sum[size_t(j - j0)] += double(values[j]) * di;
        }
        // No lock is needed, as the column ranges of the threads are disjoint.
        for (int32_t j = j0; j < j1; ++j) b[j] += sum[size_t(j - j0)];
    }
    // Advanced only after the parallel region, because the threads read row through the same
    // reference while they sum.
    row += rows;
}

namespace {

// Traces the message before showing it, so the text is already handed to the trace while the box
// waits for the user.
void RHS_Box(const char* text, const char* caption)
{
    Trace_Line("%s\n", text);
    Message_Box(nullptr, text, caption, Box_Ok | Box_Icon_Exclamation);
}

// b = J^T d from the compressed rows: the weighted rows are summed in the wavelet domain and
// transformed back once. 0; 1 after a box when a buffer cannot be had, a compressed file is
// missing or short, or a position is not below n2 (b is then 0).
int32_t Calculate_RHS_Compressed(Data_Set& ds, int32_t nmodel, int64_t n, const double* d, double* b)
{
    LS_Method& ls = ds.LS_method;
    const int32_t n2 = ls.n2;
    char text[1400];
    Trace_Line("Wavelet compression used. Using compressed Jacobian.\n");
    Update_Progress("Calculating rhs a", 0.0f);
    // numwave holds running totals: the entries of row i are numwave[i] up to numwave[i + 1] - 1,
    // so n rows need n + 1 totals. n2 may not be below nmodel, because the first nmodel values of
    // the transformed vector become b.
    if (!ls.numwave || ls.numwave_capacity < n + 1 || !ls.wave_index || n2 < nmodel) {
        std::snprintf(text, sizeof text, "The compressed Jacobian of %lld rows is not there\nfor the RHS vector.",
                      (long long)n);
        RHS_Box(text, "RHS Jacobian File Error");
        // b is not touched on this exit; it is zero because Calculate_RHS cleared it before the
        // call.
        return 1;
    }
    int64_t values_per_block = 0;
    // R is the number of rows held at once and has to be at least 1, or the block loop below would
    // not advance.
    const int64_t R = Jacobian_Buffer_Rows(1, n2, n, values_per_block, float(ds.Data_lim_sys.ssd_cache));
    // Sized for the fullest case the read check accepts, n2 + 1 entries in each of R rows.
    float* values = Allocate_Array<float>(size_t((int64_t(n2) + 1) * R));
    int32_t* positions = Allocate_Array<int32_t>(size_t((int64_t(n2) + 2) * R));
    float* a = Allocate_Array<float>(size_t(n2) + 1);
    FILE* value_file = nullptr;
    FILE* position_file = nullptr;
    int32_t result = 0;
    if (!values || !positions || !a) {
        std::snprintf(text, sizeof text, "Error in allocating memory for calculating RHS.\nModel %d Data %lld Buffer %lld",
                      n2, (long long)n, (long long)R);
        RHS_Box(text, "RHS Error Message");
        result = 1;
    } else {
        value_file = std::fopen(ds.gradcomp, "rb");
        position_file = std::fopen(ds.gradcomp_i, "rb");
        if (!value_file || !position_file) {
            std::snprintf(text, sizeof text, "Cannot open file\n%s\nfor reading!", value_file ? ds.gradcomp_i : ds.gradcomp);
            RHS_Box(text, "RHS Jacobian File Error");
            result = 1;
        }
    }
    for (int64_t start = 0; result == 0 && start < n; start += R) {
        // The last block takes what is left: n = 1000 and R = 400 give blocks of 400, 400 and 200
        // rows.
        const int64_t q = std::min(R, n - start);
        std::snprintf(text, sizeof text, "Calculating rhs a %.2f%% completed", 100.0 * double(start) / double(n));
        Update_Progress(text, float(double(start) / double(n)));
        // Entries of the whole block, from the difference of two running totals. Both files are
        // read straight on without seeking, so values and positions stay paired only while each
        // block takes exactly e entries from both.
        const int64_t e = ls.numwave[start + q] - ls.numwave[start];
        // The order of the tests matters: e is checked against the buffer capacity before either
        // read can write e entries.
        if (e < 0 || e > (int64_t(n2) + 1) * q ||
            int64_t(std::fread(positions, 4, size_t(e), position_file)) != e ||
            read_floats_chunked(value_file, values, e) != e) {
            std::snprintf(text, sizeof text,
                          "Error in reading compressed Jacobian files\n%s\n%s\nfor the RHS vector at data row %lld.",
                          ds.gradcomp, ds.gradcomp_i, (long long)start + 1);
            RHS_Box(text, "RHS Jacobian File Error");
            result = 1;
            break;
        }
        // p runs on through all rows of the block and is not reset per row, since the entries of
        // successive rows lie back to back.
        int64_t p = 0;
        for (int64_t i = 0; i < q && result == 0; ++i) {
            const int64_t count = ls.numwave[start + i + 1] - ls.numwave[start + i];
            for (int64_t k = 0; k < count; ++k, ++p) {
                const int32_t position = positions[p];
                // Positions count from 0 and are checked before they index a. The break leaves
                // only this row; the nonzero result then ends the row loop and the block loop
                // through their conditions.
                if (position < 0 || position >= n2) {
                    std::snprintf(text, sizeof text,
                                  "Error in reading compressed Jacobian file\n%s\nPosition %d of data row %lld is "
                                  "outside the transform length %d.",
                                  ds.gradcomp_i, position, (long long)(start + i + 1), n2);
                    RHS_Box(text, "RHS Jacobian File Error");
                    result = 1;
                    break;
                }
                // Row start + i enters with its weighted residual as factor. The product and sum
                // are formed in double, then rounded to float for storage in a.
                a[position] = float(double(values[p]) * d[start + i] + double(a[position]));
            }
        }
    }
    if (value_file) std::fclose(value_file);
    if (position_file) std::fclose(position_file);
    if (result == 0) {
        // The transform is linear, so transforming the weighted sum of rows gives, up to rounding,
        // the sum of the transformed rows. One call thus replaces n of them. It must follow the
        // last block and come before the values are copied to b.
        Wavelet_Transform_D4(a, n2, 1);
        ls.Uncompress_Model_Vector(a);
        for (int32_t j = 0; j < nmodel; ++j) b[j] = a[j];
    } else {
        std::fill(b, b + nmodel, 0.0);
    }
    Release_Array(values);
    Release_Array(positions);
    Release_Array(a);
    return result;
}

// b = J^T d over the block-diagonal time-lapse Jacobian: series t is c_t rows of
// nmodel_blocks values, starting at row sum_{s<t} c_s of the file and of the residuals; its
// columns are parameters t nmodel_blocks onwards. The IP flag takes the IP residuals and
// weights and "gradtime_ip.bin". 0; 2 when the block cannot be had; 4 when the file cannot
// be opened or is short (each after a box; b is then 0).
int32_t Calculate_RHS_Time_Lapse(Data_Set& ds, int32_t data_norm, float eps, int32_t ip_flag, const float* residuals,
                                 const float* ip_residuals, double* b)
{
    const int32_t N = ds.Model_grid.nmodel_blocks, T = ds.ntime;
    const int64_t D = ds.mdata_time_total;
    float* weights = ip_flag == 1 ? ds.rdip : ds.rd_res;
    const float* r = ip_flag == 1 ? ip_residuals : residuals;
    const char* path = ip_flag == 1 ? ds.gradtime_ip : ds.gradtime;
    char text[1400];
    Trace_Line("Calculating rhs time-lapse m %lld\n", (long long)D);
    Update_Progress("Calculating rhs time-lapse", 0.0f);
    int64_t largest = 0;
    // One buffer serves every series, so it is sized for the longest: counts of 120, 80 and 100
    // need 120 x N values.
    for (int32_t t = 0; t < T; ++t) largest = std::max<int64_t>(largest, ds.time_lapse_inv.series_count[t]);
    double* d = Allocate_Array<double>(size_t(D) + 1);
    float* block = Allocate_Array<float>(size_t(largest) * size_t(N) + 1);
    if (!d || !block || !weights || !r) {
        Release_Array(d);
        Release_Array(block);
        std::snprintf(text, sizeof text, "Error in allocating memory needed %lld\nfor time lapse Jacobian.",
                      (long long)(largest * N));
        Message_Box(nullptr, text, "Memory allocation error", Box_Ok | Box_Icon_Exclamation);
        return 2;
    }
    // d starts as the plain residual in double. The weights are derived from it first, and only
    // then is it scaled by them; the other order would weight values already weighted.
    for (int64_t i = 0; i < D; ++i) d[i] = r[i];
    L1_Data_Weights_Double(data_norm, D, eps, d, weights);
    if (data_norm == 1)
        for (int64_t i = 0; i < D; ++i) d[i] *= weights[i];
    // All N x T entries are cleared because the series are added into b, and so that a file that
    // cannot be opened leaves zeros.
    std::fill(b, b + int64_t(N) * T, 0.0);
    FILE* file = std::fopen(path, "rb");
    int32_t result = 0;
    if (!file) {
        std::snprintf(text, sizeof text, "Calculation RHS error in opening file %s", path);
        Message_Box(nullptr, text, "File error", Box_Ok | Box_Icon_Exclamation);
        result = 4;
    }
    int64_t offset = 0;
    for (int32_t t = 0; result == 0 && t < T; ++t) {
        std::snprintf(text, sizeof text, "Calculating RHS Vector %d/%d C", t, T);
        Update_Progress(text, float(t) / float(T));
        const int64_t c = ds.time_lapse_inv.series_count[t];
        // The file is read in sequence, so series t is found only if every earlier one was read at
        // its full count.
        if (read_floats_chunked(file, block, c * N) != c * N) {
            std::snprintf(text, sizeof text,
                          "Error in reading the time-lapse Jacobian file\n%s\nfor the RHS vector at time series %d.",
                          path, t + 1);
            Message_Box(nullptr, text, "File error", Box_Ok | Box_Icon_Exclamation);
            // Earlier series have already filled their parts of b, so the whole vector is cleared
            // rather than left half complete.
            std::fill(b, b + int64_t(N) * T, 0.0);
            result = 4;
            break;
        }
        // Calculate_RHS_Parallel advances the row it is given, so it gets a copy and offset is
        // moved on separately. With counts 120 and 80 the second series takes d from row 120 and
        // writes b from entry N. The counts together must not exceed D, the length of d.
        int64_t row = offset;
        Calculate_RHS_Parallel(N, row, c, block, b + int64_t(t) * N, d);
        offset += c;
    }
    if (file) std::fclose(file);
    Release_Array(d);
    Release_Array(block);
    if (result != 0) return result;
    Update_Progress("Calculating RHS Vector completed", 1.0f);
    Trace_Line("Calculating RHS Vector completed\n");
    return 0;
}

} // namespace

// Forms b in three stages: weight the residuals, clear b, then sum over the compressed or the full
// Jacobian. Returns 0 on success and 1 on failure, or 2 or 4 from the time-lapse branch. The
// weights stay in ds.rd_res and ds.rdip after the call.
int32_t Calculate_RHS(Data_Set& ds, int32_t data_norm, float eps, const char* jacobian_file, int32_t nmodel,
                      int32_t m, const float* residuals, const float* ip_residuals, double* b, int32_t ip_flag)
{
    const LS_Method& ls = ds.LS_method;
    Update_Progress("Calculating RHS vector", 0.0f);
    Trace_Line("\nCalculate_RHS nmodel %d m %d mdata %d eps %8.4f dataconstr %d ipflag %d vector_data_fac %d ntime %d "
               "Jacobian used grrowi %s\n",
               nmodel, m, ds.mdata, eps, data_norm, ip_flag, ls.vector_data_fac, ds.ntime, jacobian_file);
    char text[1400];
    // The time-lapse branch takes its sizes from ds and ignores nmodel, m and jacobian_file, so b
    // must hold nmodel_blocks x ntime values here.
    if (ds.ntime >= 2) return Calculate_RHS_Time_Lapse(ds, data_norm, eps, ip_flag, residuals, ip_residuals, b);

    // 1. Weighted residual.
    const int64_t n = int64_t(m) * ls.vector_data_fac;
    double* d = Allocate_Array<double>(size_t(n) + 1);
    float* w = Allocate_Array<float>(size_t(n) + 1);
    // The weight arrays belong to ds and are not allocated here; only those this call will write
    // are required.
    if (!d || !w || (ip_flag == 0 && !ds.rd_res) || ((ip_flag == 1 || ds.ip_in_resistivity_inversion_factor >= 2) &&
                                                     !ds.rdip)) {
        std::snprintf(text, sizeof text, "Error in allocating memory for calculating RHS.\nModel %d Data %lld Buffer %lld",
                      nmodel, (long long)n, 0LL);
        Message_Box(nullptr, text, "RHS Error Message", Box_Ok | Box_Icon_Exclamation);
        Release_Array(d);
        Release_Array(w);
        return 1;
    }
    // With resistivity and IP rows in one system each residual vector holds half the rows.
    const int64_t own = ds.ip_in_resistivity_inversion_factor >= 2 ? n / 2 : n;
    if (ip_flag == 0) {
        // Resistivity weights use the eps passed in, whereas IP weights use ls.epsip.
        Calculate_L1_Data_Weights(data_norm, own, eps, residuals, ds.rd_res);
        if (ds.ip_in_resistivity_inversion_factor >= 2)
            Calculate_L1_Data_Weights(data_norm, own, ls.epsip, ip_residuals, ds.rdip);
    } else {
        Calculate_L1_Data_Weights(data_norm, own, ls.epsip, ip_residuals, ds.rdip);
    }
    if (ds.ip_in_resistivity_inversion_factor < 2) {
        for (int64_t i = 0; i < n; ++i) {
            d[i] = ip_flag == 0 ? residuals[i] : ip_residuals[i];
            w[i] = ip_flag == 0 ? ds.rd_res[i] : ds.rdip[i];
        }
    } else {
        Trace_Line("Copy IP misfits\n");
        // Resistivity rows come first and IP rows second: with n = 200, IP residual 0 goes to
        // d[100]. The Jacobian rows must follow the same order, since d is matched to them by row
        // number alone.
        const int64_t h = n / 2;
        for (int64_t i = 0; i < h; ++i) {
            d[i] = residuals[i];
            w[i] = ds.rd_res[i];
            d[h + i] = ip_residuals[i];
            w[h + i] = ds.rdip[i];
        }
    }
    // Only norm 1 scales the residuals; otherwise d stays the plain residual.
    if (data_norm == 1)
        for (int64_t i = 0; i < n; ++i) d[i] *= w[i];
    Update_Progress("Calculating RHS", 0.0f);
    // Cleared before the paths divide: the compressed path can return without writing b, and the
    // full path adds into it.
    std::fill(b, b + nmodel, 0.0);

    // The compressed path reads ds.gradcomp and ds.gradcomp_i instead of jacobian_file.
    if (ls.data_compression != 0 && ls.compress_type == 1) {
        const int32_t result = Calculate_RHS_Compressed(ds, nmodel, n, d, b);
        Release_Array(d);
        Release_Array(w);
        if (result != 0) return result;
        Update_Progress("Calculating RHS Vector completed", 1.0f);
        Trace_Line("Calculating RHS Vector completed\n");
        return 0;
    }

    // 3. Full rows, block by block.
    Update_Progress("Calculating rhs b", 0.0f);
    int64_t values = 0;
    const int64_t block_rows = Jacobian_Buffer_Rows(1, nmodel, n, values, float(ds.Data_lim_sys.ssd_cache));
    float* block = Allocate_Array<float>(size_t(nmodel) * size_t(block_rows) + 1);
    // The file is opened only once the block exists. The tests below therefore ask for the block
    // first, so a failed allocation is not reported as a missing file.
    FILE* file = block ? std::fopen(jacobian_file, "rb") : nullptr;
    int32_t result = 0;
    if (!block) {
        std::snprintf(text, sizeof text, "Error in allocating memory for calculating RHS.\nModel %d Data %lld Buffer %lld",
                      nmodel, (long long)n, (long long)block_rows);
        Message_Box(nullptr, text, "RHS Error Message", Box_Ok | Box_Icon_Exclamation);
        result = 1;
    } else if (!file) {
        std::snprintf(text, sizeof text, "Cannot open file\n%s\nfor reading!", jacobian_file);
        Message_Box(nullptr, text, "RHS Jacobian File Error", Box_Ok | Box_Icon_Exclamation);
        Trace_Line("Cannot open file\n%s\nfor reading!\n", jacobian_file);
        result = 1;
    }
    int64_t row = 0;
    // The loop has no increment of its own: Calculate_RHS_Parallel moves row on by the rows it
    // summed. With n = 1000 and block_rows = 300 it reads 300, 300, 300 and 100 rows.
    while (result == 0 && row < n) {
        const int64_t rows = std::min(block_rows, n - row);
        std::snprintf(text, sizeof text, "Calculating rhs b %.2f%% completed", 100.0 * double(row) / double(n));
        Update_Progress(text, float(double(row) / double(n)));
        const int64_t wanted = rows * nmodel;
        const int64_t read = read_floats_chunked(file, block, wanted);
        if (read != wanted) {
            std::snprintf(text, sizeof text,
                          "Error in reading Jacobian file\n%s\nfor the RHS vector: %lld values of %lld were read at "
                          "data row %lld.",
                          jacobian_file, (long long)read, (long long)wanted, (long long)row + 1);
            Message_Box(nullptr, text, "RHS Jacobian File Error", Box_Ok | Box_Icon_Exclamation);
            // Blocks already summed would leave a partial J^T d, so b goes back to zero before the
            // error is returned.
            std::fill(b, b + nmodel, 0.0);
            result = 1;
            break;
        }
        Calculate_RHS_Parallel(nmodel, row, rows, block, b, d);
    }
    // Success and failure both pass through this clean-up, so the loop leaves by break instead of
    // returning.
    if (file) std::fclose(file);
    Release_Array(block);
    Release_Array(d);
    Release_Array(w);
    if (result != 0) return result;
    Update_Progress("Calculating rhs b completed", 0.0f);
    Update_Progress("Calculating rhs b end", 0.0f);
    Update_Progress("Calculating RHS Vector completed", 1.0f);
    Trace_Line("Calculating RHS Vector completed\n");
    return 0;
}
