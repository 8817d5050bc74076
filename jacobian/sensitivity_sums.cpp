// Sensitivity sums of the finite-element Jacobian and the checks the inversion makes on the
// Jacobian (see half_space_jacobian.h and Data_Set::CalculateSensitivity).
//
// The sums per model block are gathered in parallel over the blocks, each block by one
// thread in row order, so they do not depend on the thread count.
#include "jacobian/half_space_jacobian.h"

#include "core/chunked_file_io.h"
#include "core/data_set.h"
#include "core/parallel_loops.h"
#include "core/progress.h"
#include "core/trace_file.h"

#include "jacobian/wavelet_compression.h"

#include "platform/memory.h"
#include "platform/message_box.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Adds up |J| and J squared per model block over the data rows, turns the squares into a
// resolution value between damping and signal, and offers two separate Jacobian checks.
// CalculateSensitivity picks the row source, full file or compressed pair, and both readers add
// into the same two arrays, which the caller must have cleared. The readers hold at most a block
// of rows, or one row, in memory. Check_Memory_Jacobian sets the data_compression flag that
// CalculateSensitivity later tests, so it has to run before the Jacobian's storage form is
// settled. Calculate_Jacobian_Sum_Squares stands apart and shares no state with the sums.
constexpr int64_t Sensitivity_Block_Rows = 512;

// The text goes through "%s" because it can contain a file path, whose percent signs would
// otherwise be taken as format codes.
void Sensitivity_Box(const char* text)
{
    Trace_Line("%s\n", text);
    Message_Box(nullptr, text, "Sensitivity Error Message", Box_Ok | Box_Icon_Exclamation);
}

// |J| into sens and J^2 into squares from `rows` rows of the file. 0; 1 after a box when a
// work vector cannot be had, the file cannot be opened or holds fewer rows.
int32_t Sum_Full_Jacobian(const char* file_name, int64_t rows, int32_t nmodel, float* sens, double* squares)
{
    FILE* stream = Open_Stream_For_Reading(file_name);
    char text[1400];
    if (!stream) {
        std::snprintf(text, sizeof text, "Cannot open Jacobian matrix file\n%s\nfor sensitivity calculations.",
                      file_name);
        Message_Box(nullptr, text, "Sensitivity Error Message", Box_Ok | Box_Icon_Exclamation);
        Trace_Line("Error in opening file %s\n", file_name);
        return 1;
    }
    // The lower bound of 1 keeps the loop step and the buffer above zero when there are no rows.
    // With 1300 rows the blocks are 512, 512 and 276 rows; with 100 rows the buffer shrinks to
    // 100.
    const int64_t block_rows = std::min<int64_t>(Sensitivity_Block_Rows, std::max<int64_t>(rows, 1));
    float* block = Allocate_Array<float>(size_t(block_rows * nmodel) + 1);
    int32_t result = 0;
    if (!block) {
        std::snprintf(text, sizeof text,
                      "Insufficient memory for %lld Jacobian rows of %d values\nfor sensitivity calculations.",
                      static_cast<long long>(block_rows), nmodel);
        Sensitivity_Box(text);
        result = 1;
    }
    // The test on result skips the loop after a failed allocation, so that the stream is still
    // closed at the common exit.
    for (int64_t done = 0; result == 0 && done < rows; done += block_rows) {
        std::snprintf(text, sizeof text, "Calculating sensitivity information %.2f%%",
                      100.0 * double(done) / double(rows));
        Update_Progress(text, float(done) / float(rows));
        const int64_t count = std::min(block_rows, rows - done);
        const int64_t values = count * nmodel;
        const int64_t got = read_floats_chunked(stream, block, values);
        // got counts floats, so got / nmodel is the number of whole rows that arrived. With nmodel
        // 1000, done 512 and got 2500, the box names row 512 + 2 + 1 = 515 as the first one
        // missing.
        if (got != values) {
            std::snprintf(text, sizeof text,
                          "Error in reading Jacobian matrix file\n%s\nfor sensitivity calculations.\nRows %lld to "
                          "%lld of %lld could not be read.",
                          file_name, static_cast<long long>(done + got / nmodel + 1), static_cast<long long>(rows),
                          static_cast<long long>(rows));
            Sensitivity_Box(text);
            result = 1;
            break;
        }
#pragma omp parallel for schedule(static) if (values > Parallel_Loop_Minimum)
        for (int32_t j = 0; j < nmodel; ++j) {
            // Local totals keep the threads from writing to neighbouring elements of the shared
            // arrays on every row. They start from the stored sums, so each file block carries on
            // where the last one ended.
            float s = sens[j];
            double q = squares[j];
            for (int64_t r = 0; r < count; ++r) {
                const float v = block[r * nmodel + j];
                s += std::fabs(v);
                q += double(v) * double(v);
            }
            sens[j] = s;
            squares[j] = q;
        }
    }
    Release_Array(block);
    std::fclose(stream);
    return result;
}

// The same sums from the compressed rows, each rebuilt in a work vector of n2 values. 0; 1
// after a box when a compressed file cannot be opened or read, holds a position not below
// n2, or the rows have no offsets.
int32_t Sum_Compressed_Jacobian(const Data_Set& ds, int64_t rows, float* sens, double* squares)
{
    const LS_Method& ls = ds.LS_method;
    const int32_t nmodel = ds.Model_grid.nmodel_blocks, n2 = ls.n2;
    char text[1400];
    // Row i is bounded by numwave[i] and numwave[i + 1], hence rows + 1 offsets for rows rows.
    // wave_index is needed to put the rebuilt values back into model order.
    if (!ls.numwave || ls.numwave_capacity < rows + 1 || !ls.wave_index || n2 < nmodel) {
        std::snprintf(text, sizeof text, "The compressed Jacobian of %lld rows is not there\nfor sensitivity "
                      "calculations.", static_cast<long long>(rows));
        Sensitivity_Box(text);
        return 1;
    }
    FILE* value_file = Open_Stream_For_Reading(ds.gradcomp);
    FILE* position_file = Open_Stream_For_Reading(ds.gradcomp_i);
    if (!value_file || !position_file) {
        // When both files fail to open, the values file is the one named.
        const char* missing = value_file ? ds.gradcomp_i : ds.gradcomp;
        std::snprintf(text, sizeof text, "Cannot open Jacobian matrix file\n%s\nfor sensitivity calculations.", missing);
        Message_Box(nullptr, text, "Sensitivity Error Message", Box_Ok | Box_Icon_Exclamation);
        Trace_Line("Error in opening file %s\n", missing);
        if (value_file) std::fclose(value_file);
        if (position_file) std::fclose(position_file);
        return 1;
    }
    std::vector<float> values(static_cast<size_t>(n2) + 1), wave(static_cast<size_t>(n2) + 2),
        row(static_cast<size_t>(nmodel));
    std::vector<int32_t> positions(static_cast<size_t>(n2) + 1);
    int32_t result = 0;
    for (int64_t i = 0; i < rows; ++i) {
        if (i % 128 == 0) {
            std::snprintf(text, sizeof text, "Calculating sensitivity information %.2f%%", double(i) * 100.0 / double(rows));
            Update_Progress(text, float(double(i) / double(rows)));
        }
        // Both files are read straight through without seeking, so this difference alone keeps
        // them in step. Offsets 0, 40, 95 mean 40 values for the first row and 55 for the second.
        const int64_t count = ls.numwave[i + 1] - ls.numwave[i];
        // The order of the tests matters: count must be known to fit the work vectors before
        // either read, and both reads must be complete before the row is expanded. A count of 0
        // passes and gives a row of zeros.
        if (count < 0 || count > n2 || int64_t(std::fread(positions.data(), 4, size_t(count), position_file)) != count ||
            read_floats_chunked(value_file, values.data(), count) != count ||
            Expand_Compressed_Row(ds, count, positions.data(), values.data(), wave.data(), row.data()) != 0) {
            std::snprintf(text, sizeof text,
                          "Error in reading compressed Jacobian files\n%s\n%s\nfor sensitivity calculations at row "
                          "%lld.",
                          ds.gradcomp, ds.gradcomp_i, static_cast<long long>(i + 1));
            Sensitivity_Box(text);
            result = 1;
            break;
        }
        for (int32_t j = 0; j < nmodel; ++j) {
            // The rebuilt row lacks the coefficients dropped by the cut-off, so these sums can
            // differ slightly from those of the full file.
            sens[j] += std::fabs(row[static_cast<size_t>(j)]);
            squares[j] += double(row[static_cast<size_t>(j)]) * row[static_cast<size_t>(j)];
        }
    }
    std::fclose(value_file);
    std::fclose(position_file);
    return result;
}

} // namespace

// Returns 0 with sens_reso_done 1, or 1 with sens_reso_done 0 after a box. On a failed read the
// sens array can hold sums of only part of the rows, so its values count only when the flag is 1.
int32_t Data_Set::CalculateSensitivity()
{
    const int32_t nmodel = Model_grid.nmodel_blocks;
    // For vector data the factor also counts the direction rows, and the product is formed in 64
    // bits.
    const int64_t mdata_s = int64_t(LS_method.vector_data_fac) * mdata;
    Sens_Reso& s = Sens_reso;
    Trace_Line("Data_Set::CalculateSensitivity Model_grid.nmodel_blocks %d mdata_s %lld data_compression %d "
               "compress_type %d Sens_reso.sens_reso_pre_cal %d\n",
               nmodel, static_cast<long long>(mdata_s), LS_method.data_compression, LS_method.compress_type,
               s.sens_reso_pre_cal);
    float* sens = s.sens_reso();
    float* reso = s.approx_reso();
    if (!sens || !reso || nmodel < 1) {
        s.sens_reso_done = 0;
        Sensitivity_Box("The sensitivity arrays of the model blocks are missing\nfor sensitivity calculations.");
        return 1;
    }
    // With sens_reso_pre_cal 1 the values already in both arrays are kept, and only the mean,
    // minimum and maximum are worked out from here on.
    if (s.sens_reso_pre_cal != 1) {
        Trace_Line("Initialise sum abs sensitivity values\n");
        for (int32_t j = 0; j < nmodel; ++j) sens[j] = 0;
        Trace_Line("end Initialise sum abs sensitivity values\n");
        double* squares = Allocate_Array<double>(size_t(nmodel));
        // Starts as failed, so a missing work array takes the same way out as a failed read.
        int32_t result = 1;
        if (!squares) {
            char text[300];
            std::snprintf(text, sizeof text, "Insufficient memory for the sums of %d model blocks\nfor sensitivity "
                          "calculations.", nmodel);
            Sensitivity_Box(text);
        } else {
            // Both settings must be 1 for the compressed files to be used; any other pair reads
            // the full file grrowt.
            if (LS_method.data_compression == 1 && LS_method.compress_type == 1) {
                // The compressed files hold every data row, the direction rows of vector data too.
                Trace_Line("Calculate Sensitivity with data compression\n");
                result = Sum_Compressed_Jacobian(*this, mdata_s, sens, squares);
            } else {
                Trace_Line("Calculate Sensitivity without data compression\n");
                result = Sum_Full_Jacobian(grrowt, mdata_s, nmodel, sens, squares);
            }
            // With a positive damping factor the ratio lies from 0 to below 1: fmarqm 0.01 and a
            // sum of squares of 0.03 give 0.75, and a block no datum senses gives 0.
            if (result == 0)
                for (int32_t j = 0; j < nmodel; ++j)
                    reso[j] = float(squares[j] / (double(LS_method.fmarqm) + squares[j]));
        }
        Release_Array(squares);
        if (result != 0) {
            s.sens_reso_done = 0;
            return 1;
        }
    }
    Mean_Sensitivity_Values(*this);
    Trace_Line("Data_Set::CalculateSensitivity end\nSens_reso aver %8.5f  min %8.5f  max %8.5f\n i  Sens_reso[]  "
               "Approx_reso[]\n",
               double(s.sens_aver), double(s.sens_min), double(s.sens_max));
    if (trace_file.enabled) Trace_Sensitivity_Cells(sens, reso, nmodel);
    s.sens_reso_done = 1;
    return 0;
}

// Tries to reserve the Jacobian's size and, if that fails, switches the inversion to the
// compressed form. Does nothing when compression is already on.
void Check_Memory_Jacobian(Data_Set& ds, Window* window)
{
    LS_Method& ls = ds.LS_method;
    if (ls.data_compression == 1) return;
    Trace_Line("Check_Memory_Jacobian ip_in_resistivity_inversion_factor %d\n", ds.ip_in_resistivity_inversion_factor);
    // The cast comes first so the whole product is 64-bit: 100000 blocks by 50000 data is 5e9
    // values, beyond int32_t.
    int64_t n = int64_t(ds.Model_grid.nmodel_blocks) * ds.ip_in_resistivity_inversion_factor * ds.mdata;
    const int32_t segments = ds.Model_grid.num_splice_x * ds.Model_grid.num_splice_y;
    // Six segments divide the size by 5; two would divide by 1, so the test starts above 2.
    if (segments > 2) n /= segments - 1;
    void* test = Allocate_Pages(size_t(std::max<int64_t>(n, 0)) * 4);
    if (test) {
        // The pages were only a trial and are given back at once.
        Free_Pages(test);
        return;
    }
    // A batch run gets no box, but the switch below happens either way.
    if (!ds.nbatch) {
        char text[400];
        std::snprintf(text, sizeof text,
                      "Jacobian Memory Check\nJacobian memory allocation error\nArray size is %lld values\nMemory "
                      "needed is %.1f GB\nProgram will now use a disk buffer.\n",
                      static_cast<long long>(n), 4.0 * double(n) / double(1 << 30));
        Message_Box(window, text, "Jacobian Memory Error Message", Box_Ok | Box_Icon_Exclamation);
    }
    ls.data_compression = 1;
    // Compression goes together with incomplete_solve 2, the mode in which the compressor also
    // fills LS_Method::diagonal.
    ls.incomplete_solve = 2;
}

// Sums the squares of the first mdata rows, one total per block and then over the blocks. Every
// failure shows a box and returns 0, a value an all-zero Jacobian gives too.
double Calculate_Jacobian_Sum_Squares(Data_Set& ds, const char* file_name)
{
    const int32_t nmodel = ds.Model_grid.nmodel_blocks, mdata = ds.mdata;
    char text[1400];
    FILE* stream = Open_Stream_For_Reading(file_name);
    if (!stream) {
        std::snprintf(text, sizeof text, "Jacobian file %s not found!", file_name);
        Message_Box(nullptr, text, "Message", Box_Ok | Box_Icon_Exclamation);
        return 0;
    }
    float* row = Allocate_Array<float>(size_t(std::max(nmodel, 0)) + 1);
    double* totals = Allocate_Array<double>(size_t(std::max(nmodel, 0)) + 1);
    double sum = 0;
    // Declared outside the loop because it counts the complete rows read, which decides the
    // outcome at the end.
    int32_t i = 0;
    if (row && totals) {
        for (; i < mdata; ++i) {
            if (read_floats_chunked(stream, row, nmodel) != nmodel) break;
            for (int32_t j = 0; j < nmodel; ++j) totals[j] += double(row[j]) * double(row[j]);
        }
        for (int32_t j = 0; j < nmodel; ++j) sum += totals[j];
    }
    std::fclose(stream);
    Release_Array(row);
    Release_Array(totals);
    // A short file or a failed allocation leaves i below mdata, so a partial sum is never
    // returned. With mdata 0 the result is 0 without a box, provided the file opens.
    if (i == mdata && mdata >= 0) return sum;
    std::snprintf(text, sizeof text, "Error in reading Jacobian file %s\n%d of %d rows could be read.", file_name, i,
                  mdata);
    Message_Box(nullptr, text, "Message", Box_Ok | Box_Icon_Exclamation);
    return 0;
}
