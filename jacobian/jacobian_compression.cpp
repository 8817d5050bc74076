// Compressing a whole Jacobian file into the compressed-Jacobian files, block by block: the
// file is read once, sequentially, and each block of rows is transformed, cut and appended,
// so memory stays at a few blocks whatever the data count.
//
// Every file step is checked: a compressed file that cannot be created or written ends the
// compression with a box naming it, so a run never goes on with half a compressed Jacobian.
#include "jacobian/compressed_row_block.h"
#include "jacobian/jacobian_files.h"
#include "jacobian/wavelet_compression.h"

#include "core/chunked_file_io.h"
#include "core/data_set.h"
#include "core/parallel_loops.h"
#include "core/progress.h"
#include "core/trace_file.h"

#include "platform/memory.h"
#include "platform/message_box.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

void Compression_Box(const char* text, const char* caption)
{
    // The trace line goes first, so the message is recorded before the box waits for the user.
    Trace_Line("%s\n", text);
    Message_Box(nullptr, text, caption, Box_Ok | Box_Icon_Exclamation);
}

// The count is in 4-byte items, which suits both the float values and the int32 positions. A count
// of 0 or less writes nothing and still succeeds if the file opens and closes.
bool Append_File(const char* path, const void* data, int64_t count)
{
    FILE* f = std::fopen(path, "ab");
    if (!f) return false;
    const bool written = count <= 0 || std::fwrite(data, 4, size_t(count), f) == size_t(count);
    // fclose stands first in the expression so that the file is closed even after a short write.
    // Its result matters too, because buffered data may fail to reach the disk only at this point.
    return std::fclose(f) == 0 && written;
}

} // namespace

int32_t Compress_Jacobian_Data(Data_Set& ds, int64_t rows, const char* jacobian_file, const float* rd)
{
    Update_Progress("Jacobian matrix data compression", 0.0f);
    Trace_Line("Compress_Jacobian_FileOne__Inv call dataconstr %d\n", ds.LS_method.dataconstr);
    return Compress_Jacobian_File_One_Inv(ds, rows, jacobian_file, rd);
}

// Adds one row to the diagonal, so it must be called once per row, and row_number is 1-based. It
// does nothing unless incomplete_solve is 2, scale_cg is 1 and the diagonal exists.
void Calculate_Jacobian_Square_Sums(Data_Set& ds, int64_t row_number, const float* row, const float* rd,
                                    int32_t weighted)
{
    LS_Method& ls = ds.LS_method;
    if (ls.incomplete_solve != 2 || ls.scale_cg != 1 || !ls.diagonal) return;
    const int32_t nmodel = ds.Model_grid.nmodel_blocks;
    double* diagonal = ls.diagonal;
    // Row 1 clears the sums of an earlier pass, so it has to come before the other rows; a later
    // call with 1 would discard what was gathered.
    if (row_number == 1) std::fill(diagonal, diagonal + nmodel, 0.0);
    // A missing rd counts as weight 1. For row 3 with rd[2] = 0.5, an entry of 4 adds 16 x 0.5 = 8
    // to its cell.
    const float w = weighted != 0 && rd ? rd[row_number - 1] : 1.0f;
#pragma omp parallel for schedule(static) if (nmodel >= Parallel_Loop_Minimum)
    for (int32_t c = 0; c < nmodel; ++c) {
        // The square, and its product with the weight, are formed in float and widened only for
        // the sum, so moving the cast changes the low digits of the diagonal.
        const float square = row[c] * row[c];
        diagonal[c] += weighted != 0 ? double(square * w) : double(square);
    }
}

// Opening with "wb" empties both files. The blocks are appended later, so without this step the
// rows of an earlier run would stay in front of the new ones. A failure is only returned; the
// caller shows the box.
int32_t Create_Compressed_Jacobian_Files(Data_Set& ds)
{
    for (const char* path : {ds.gradcomp, ds.gradcomp_i}) {
        FILE* f = std::fopen(path, "wb");
        if (!f) return 1;
        std::fclose(f);
    }
    return 0;
}

// The k-th value belongs to the k-th position, so both files must grow by the same count. After a
// failure of the second write the files no longer match, and the caller has to give up the
// compression.
int32_t Append_Compressed_Jacobian_Block(Data_Set& ds, int64_t count, const int32_t* positions, const float* values)
{
    const char* failed = nullptr;
    if (!Append_File(ds.gradcomp, values, count)) failed = ds.gradcomp;
    else if (!Append_File(ds.gradcomp_i, positions, count)) failed = ds.gradcomp_i;
    if (!failed) return 0;
    char text[1200];
    std::snprintf(text, sizeof text, "Error in writing compressed Jacobian file\n%s", failed);
    Compression_Box(text, "Jacobian File Error");
    return 1;
}

// numwave holds rows + 1 offsets, and row j occupies numwave[j] up to but not including numwave[j
// + 1]. Offsets 0, 4, 9, 11 for three rows give counts 4, 5 and 2, so the result is 5. The closing
// offset must have been set before the call.
int64_t Max_Wavelet_Coefs(int64_t rows, const int64_t* numwave)
{
    if (rows < 1) return 0;
    int64_t most = numwave[1] - numwave[0];
    for (int64_t j = 1; j < rows; ++j) most = std::max(most, numwave[j + 1] - numwave[j]);
    Trace_Line("Max_Wavelet_Coefs() mdata %lld max_coefs %lld\n", (long long)rows, (long long)most);
    return most;
}

int32_t Compress_Jacobian_File_One_Inv(Data_Set& ds, int64_t rows, const char* jacobian_file, const float* rd)
{
    LS_Method& ls = ds.LS_method;
    Model_Grid& g = ds.Model_grid;
    const int32_t nmodel = g.nmodel_blocks;
    Trace_Line("\nCompress_Jacobian_File_One_Inv Class start\n");
    // The transform length is needed first, as the block size, the tables and the block buffers
    // are all sized from it.
    ls.n2 = g.Set_Wave_Model_Grid();
    const int32_t n2 = ls.n2;
    char text[1400];

    // Rows per block.
    const int32_t threads = std::max(1, omp_get_max_threads());
    int64_t values_per_block = 0;
    const int64_t buffer_rows =
        Jacobian_Buffer_Rows(0, n2, rows, values_per_block, float(2.0 * ds.Data_lim_sys.ssd_cache));
    // The block is the smallest of the four limits but at least 1. For 1000 rows and 8 threads
    // these are 1024, 500, the memory limit and 512, so at most 500 rows are taken. A single row
    // makes rows / 2 equal 0; without the lower bound the main loop would never advance.
    const int64_t B = std::max<int64_t>(1, std::min({int64_t(128) * threads, rows / 2, buffer_rows, int64_t(512)}));
    std::snprintf(text, sizeof text, "data %lld model %d buffer size %lld", (long long)rows, nmodel, (long long)B);
    Update_Progress(text, 0.0f);

    Update_Progress("Setting compressed Jacobian matrix - checking Jacobian file", 0.0f);
    FILE* jacobian = Open_Stream_For_Reading(jacobian_file);
    if (!jacobian) {
        Trace_Line("Compress_Jacobian_File_One_Inv error in opening file\nname %s\n", jacobian_file);
        std::snprintf(text, sizeof text, "Data compression routine error.\nCould not find the Jacobian file\n%s",
                      jacobian_file);
        Compression_Box(text, "Jacobian File Error");
        return 1;
    }
    int64_t found = 0;
    get_file_size(jacobian_file, found);
    // The product is formed in 64 bits: 1000 rows of 5000 cells need 20,000,000 bytes. Only a
    // shorter file is refused; extra bytes at the end are not read.
    const int64_t expected = rows * int64_t(nmodel) * 4;
    if (found < expected) {
        std::fclose(jacobian);
        std::snprintf(text, sizeof text,
                      "Different files sizes.\nExpected %lld.\nFound %lld\nNumber of data points %lld\nNumber of "
                      "model cells %d\nFile name %s .",
                      (long long)expected, (long long)found, (long long)rows, nmodel, jacobian_file);
        Compression_Box(text, "File Size Check Jacobian");
        return 1;
    }

    Compressed_Row_Block block;
    // The tables belong to ls and stay there after the return because numwave is needed to find
    // the rows. The block is local to this routine, so each way out from here on releases it.
    if (ls.Allocate_Compression_Tables(rows, n2) != 0 || !block.Allocate(B, nmodel, n2, ls.complex_ip_array)) {
        std::fclose(jacobian);
        block.Release();
        std::snprintf(text, sizeof text,
                      "Insufficient memory for the compressed Jacobian.\nRows %lld, model cells %d, transform length %d",
                      (long long)rows, nmodel, n2);
        Compression_Box(text, "Jacobian Compression Error");
        return 1;
    }

    Update_Progress("Creating compressed Jacobian matrix files", 0.0f);
    if (Create_Compressed_Jacobian_Files(ds) != 0) {
        std::fclose(jacobian);
        block.Release();
        std::snprintf(text, sizeof text, "Cannot create the compressed Jacobian files\n%s\n%s", ds.gradcomp,
                      ds.gradcomp_i);
        Compression_Box(text, "Jacobian File Error");
        return 1;
    }
    // Cleared here as well as at row 1, because the row routine returns early for other solver
    // settings and would leave old sums behind.
    if (ls.diagonal) std::fill(ls.diagonal, ls.diagonal + nmodel, 0.0);
    // A null pointer switches off the summing of absolute values for the whole run.
    float* sens = ds.sens_sum_off == 1 ? nullptr : ds.Sens_reso.sens_reso();
    if (sens) std::fill(sens, sens + nmodel, 0.0f);

    Update_Progress("Compressed Jacobian matrix - permuting model blocks", 0.0f);
    Set_Wavelet_Index(ds);
    ds.num_cut_all = 0;
    const Wavelet_Record forward = Wavelet_Forward_Record();
    const char* kind = ds.use_asm_amd == 1 ? " Asm" : " C++";
    int32_t result = 0;
    for (int64_t r0 = 0; result == 0 && r0 < rows; r0 += B) {
        // The last block takes what is left: 1000 rows in blocks of 300 are read as 300, 300, 300
        // and 100.
        const int64_t count = std::min(B, rows - r0);
        const double percent = 100.0 * double(r0) / double(rows);
        const float fraction = float(double(r0) / double(rows));
        std::snprintf(text, sizeof text, "Compressing Jacobian Matrix %lld/%lld  %.2f%% R", (long long)r0,
                      (long long)rows, percent);
        Update_Progress(text, fraction);
        // The reads follow one another without a seek, so the stream position stays in step with
        // r0 only if each block is read in full.
        if (read_floats_chunked(jacobian, block.raw, count * nmodel) != count * nmodel) {
            std::snprintf(text, sizeof text, "Error in reading Jacobian file\n%s\nat data row %lld for compression.",
                          jacobian_file, (long long)r0 + 1);
            Compression_Box(text, "Jacobian File Error");
            result = 1;
            break;
        }
        std::snprintf(text, sizeof text, "Compressing Jacobian Matrix %.2f%% D", percent);
        Update_Progress(text, fraction);
        // The rows go in ascending order on one thread, since row 1 clears the diagonal. These
        // sums and the absolute sums below use the raw rows, before the block is compressed.
        for (int64_t i = 0; i < count; ++i)
            Calculate_Jacobian_Square_Sums(ds, r0 + i + 1, block.raw + i * nmodel, rd, ls.dataconstr);
        std::snprintf(text, sizeof text, "Compressing Jacobian Matrix %.2f%% C%s", percent,
                      ds.use_asm_sub_wave == 1 ? " Asm " : " C++ ");
        Update_Progress(text, fraction);
        if (sens) Add_Absolute_Sums(block.raw, count, nmodel, sens);
        block.Compress(ds, count, ds.use_asm_amd, forward);
        std::snprintf(text, sizeof text, "Compressing Jacobian Matrix %.2f%% F%s", percent, kind);
        Update_Progress(text, fraction);
        // Each row gets the running total before its own count is added. Counts 4, 5 and 2 give
        // offsets 0, 4 and 9 and leave 11 as the start of the next block. The offsets run over the
        // whole file, so num_cut_all must not be reset between blocks.
        for (int64_t j = 0; j < count; ++j) {
            ls.numwave[r0 + j] = ds.num_cut_all;
            ds.num_cut_all += block.counts[j];
        }
        std::snprintf(text, sizeof text, "Compressing Jacobian Matrix %.2f%% W%s", percent, kind);
        Update_Progress(text, fraction);
        // block.kept has to equal the sum of the counts just added, or the offsets would no longer
        // point at the right entries in the two files.
        result = Append_Compressed_Jacobian_Block(ds, block.kept, block.positions, block.values);
    }
    // A failed read or append leaves the loop instead of returning, so both cases pass through
    // this clean-up.
    std::fclose(jacobian);
    block.Release();
    if (result == 0) {
        // The closing offset gives the last row its end, which Max_Wavelet_Coefs reads. It is
        // written only after success, so numwave is incomplete when the result is 1.
        ls.numwave[rows] = ds.num_cut_all;
        if (ds.sens_sum_off != 1) ds.Sens_reso.sens_reso_pre_cal = 1;
    }
    Trace_Line("Compress_Jacobian_File_One_Inv end ierr %d dataconstr %d \n\n", result, ls.dataconstr);
    return result;
}
