// Segment Jacobian rows: their merge into "gradsplice.bin", their resort into full rows over
// the main grid and the block compressors that take rows from memory. Every read and write is
// checked: a short file ends the run with a message instead of compressing rows that were
// never read.
#include "jacobian/segment_jacobians.h"

#include "jacobian/compressed_row_block.h"
#include "jacobian/half_space_jacobian.h"
#include "jacobian/linear_perturbation_ip.h"
#include "jacobian/wavelet_compression.h"

#include "core/chunked_file_io.h"
#include "core/data_set.h"
#include "core/parallel_loops.h"
#include "core/progress.h"
#include "core/trace_file.h"
#include "inversion/data_weights.h"

#include "platform/files.h"
#include "platform/memory.h"
#include "platform/message_box.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

void Segment_Box(const char* text, const char* caption, unsigned icon)
{
    // The text goes to the trace through "%s", so a percent sign in a file name is printed as it
    // stands, and it is written before the box holds up the run.
    Trace_Line("%s\n", text);
    Message_Box(nullptr, text, caption, Box_Ok | icon);
}

// Rows per merge chunk: 64, fewer for segments of more than 51,000 blocks, at least 16.
int64_t Merge_Chunk_Rows(int32_t nmodel)
{
    // Below 51,001 blocks the early return also keeps the integer quotient nmodel / 50000 from
    // being a zero divisor. Above it the quotient steps: 60,000 blocks give 64 / 1 = 64 rows,
    // 100,000 give 32, 150,000 give 21, and from 200,000 on the result is 16.
    if (nmodel < 51001) return 64;
    return std::max<int64_t>(16, 64 / (nmodel / 50000));
}

// Appends `rows` rows of nmodel values from `source` to `target` in chunks. 0; 1 after a box
// when the source is short or the target cannot take them.
int32_t Copy_Rows(const char* source_name, const char* target_name, FILE* target, int64_t rows, int32_t nmodel,
                  int32_t index, int32_t count, bool ip)
{
    FILE* source = std::fopen(source_name, "rb");
    char text[1400];
    if (!source) {
        std::snprintf(text, sizeof text, ip ? "Cannot open file\n%s" : "Cannot open file\nname %s", source_name);
        Segment_Box(text, ip ? "Merge File Error 4" : "Merge File Error 3", Box_Icon_Information);
        return 1;
    }
    // The chunk count is rounded up, so the last chunk may be short: 130 rows in chunks of 64 make
    // (130 + 63) / 64 = 3 chunks, the third with 2 rows. With no rows there are no chunks, and the
    // copy succeeds without reading anything.
    const int64_t c = Merge_Chunk_Rows(nmodel);
    const int64_t chunks = (rows + c - 1) / c;
    float* buffer = Allocate_Array<float>(size_t(c * nmodel) + 1);
    int32_t result = buffer ? 0 : 1;
    if (!buffer) Report_Allocation_Failure("the merge of the segment Jacobians", "chunk of rows");
    // The first failure sets result, which ends the loop, so one box is shown and control still
    // reaches the release of the buffer and the closing of the source. Chunks already written stay
    // in the target.
    for (int64_t i = 0; result == 0 && i < chunks; ++i) {
        std::snprintf(text, sizeof text, ip ? "Merging Jacobian files %lld/%lld C S %d/%d" : "Merging Jacobian files %lld/%lld  S %d/%d",
                      (long long)i, (long long)chunks, index + 1, count);
        Update_Progress(text, float(double(i) / double(chunks)));
        const int64_t values = std::min(c, rows - i * c) * nmodel;
        if (read_floats_chunked(source, buffer, values) != values) {
            // The row named is the first of the chunk that came up short, counted from 1, not the
            // exact row where the data ended.
            std::snprintf(text, sizeof text, "Error in reading file\n%s\nfor the segment Jacobian, row %lld.",
                          source_name, (long long)(i * c + 1));
            Segment_Box(text, "Merge File Error 5", Box_Icon_Exclamation);
            result = 1;
        } else if (write_floats_chunked(target, buffer, values) != values) {
            std::snprintf(text, sizeof text, "Error in writing file\n%s\nfor the segment Jacobian.", target_name);
            Segment_Box(text, "Merge File Error 6", Box_Icon_Exclamation);
            result = 1;
        }
    }
    Release_Array(buffer);
    std::fclose(source);
    return result;
}

// Appends the s.mdata rows of one segment's file to the common target and then removes the
// segment's file. The rows keep the segment's own length, nmodel_blocks values each, so rows of
// different segments differ in length in the target and can only be found through offsets kept
// elsewhere.
int32_t Merge_One(Data_Set& s, const char* target_name, const char* source_name, int32_t index, int32_t count,
                  bool ip)
{
    // The segment run made the file anew before its first segment, which need not be segment
    // 0 (a segment without data is passed over): every merge appends.
    FILE* target = std::fopen(target_name, "ab");
    int32_t result = 0;
    if (!target) {
        char text[1400];
        std::snprintf(text, sizeof text, "Cannot open file\nname %s", target_name);
        const char* caption = ip ? (index == 0 ? "Merge File Error 2" : "Merge File Error 2b")
                                 : (index == 0 ? "Merge File Error 1" : "Merge File Error 1b");
        Segment_Box(text, caption, Box_Icon_Information);
        result = 1;
    } else {
        result = Copy_Rows(source_name, target_name, target, s.mdata, s.Model_grid.nmodel_blocks, index, count, ip);
        // Buffered rows may reach the disk only when the file is closed, so a failing fclose
        // counts as a write error. It stands first in the condition so that the file is closed in
        // every case; the second test keeps a copy that has already failed from showing another
        // box.
        if (std::fclose(target) != 0 && result == 0) {
            char text[1400];
            std::snprintf(text, sizeof text, "Error in writing file\n%s\nfor the segment Jacobian.", target_name);
            Segment_Box(text, "Merge File Error 6", Box_Icon_Exclamation);
            result = 1;
        }
    }
    // The segment's file goes on failure as well as on success, so a failed merge cannot be
    // repeated from it.
    Delete_File(source_name);
    return result;
}

// The one algorithm of the three block compressors.
int32_t Compress_Block_Rows(Data_Set& ds, int64_t* table, bool diagonal_sums, int32_t norm, FILE* values_file,
                            FILE* positions_file, int64_t& total, int64_t first_row, int64_t count,
                            int64_t total_rows, const float* rows, const float* weights)
{
    LS_Method& ls = ds.LS_method;
    const int32_t nmodel = ds.Model_grid.nmodel_blocks;
    ls.n2 = ds.Model_grid.Set_Wave_Model_Grid();
    Compressed_Row_Block block;
    if (!block.Allocate(count, 0, ls.n2, ls.complex_ip_array)) {
        Report_Allocation_Failure("the compression of the segment Jacobians", "transformed rows\nkept coefficients");
        return 1;
    }
    // The block that starts at row 0 opens a new Jacobian: the running total and the square sums
    // begin at zero there. Later blocks add to both, so blocks must come in ascending row order,
    // without gaps or repeats, and the caller must keep the same total between calls.
    if (first_row == 0) {
        total = 0;
        if (diagonal_sums && ls.diagonal) std::fill(ls.diagonal, ls.diagonal + nmodel, 0.0);
    }
    Set_Wavelet_Index(ds);
    // The sums are taken from the rows as handed in, before the wavelet compression, so they
    // belong to the model blocks and not to the transformed coefficients. The datum number passed
    // is counted from 1.
    if (diagonal_sums)
        for (int64_t i = 0; i < count; ++i)
            Calculate_Jacobian_Square_Sums(ds, first_row + i + 1, rows + i * nmodel, weights, norm);
    block.Compress(ds, count, 0, Wavelet_Forward_Record(), rows);
    // The table holds the position of each row's first kept coefficient in the compressed files.
    // With a total of 10 and counts of 5, 3 and 4 the entries become 10, 15 and 18, and the total
    // moves on to 22 for the next block.
    for (int64_t j = 0; j < count; ++j) {
        table[first_row + j] = total;
        total += block.counts[j];
    }
    // Positions and values are written as parallel lists of 4-byte items, so entry k of one file
    // belongs to entry k of the other. If the positions cannot be written the values are not
    // tried.
    const bool written =
        int64_t(std::fwrite(block.positions, 4, size_t(block.kept), positions_file)) == block.kept &&
        int64_t(std::fwrite(block.values, 4, size_t(block.kept), values_file)) == block.kept;
    block.Release();
    if (!written) {
        Segment_Box("Error in writing the compressed Jacobian files of the segments.", "Jacobian File Error",
                    Box_Icon_Exclamation);
        return 1;
    }
    // The last block adds a closing entry, so the table needs total_rows + 1 places and the length
    // of any row r, the last included, is table[r + 1] - table[r].
    if (first_row + count >= total_rows) table[total_rows] = total;
    Trace_Line("Compress_Jacobian_File_Block_Inv end ierr %d\n", 0);
    return 0;
}

// The IP members sum their squares into diagonal_ip, the IP solve's column scaling, with the
// IP data norm: diagonal keeps the resistivity rows' sums.
int32_t Compress_Block(Data_Set& ds, int64_t* table, bool diagonal_sums, bool ip_rows, FILE* values_file,
                       FILE* positions_file, int64_t& total, int64_t first_row, int64_t count, int64_t total_rows,
                       const float* rows, const float* weights)
{
    LS_Method& ls = ds.LS_method;
    // Compress_Block_Rows knows only ls.diagonal, so the two pointers are exchanged for the length
    // of the call and IP rows are summed into diagonal_ip. Without a diagonal_ip array the sums
    // are turned off, as ls.diagonal would be null during the call.
    if (ip_rows) {
        if (!ls.diagonal_ip) diagonal_sums = false;
        std::swap(ls.diagonal, ls.diagonal_ip);
    }
    const int32_t result = Compress_Block_Rows(ds, table, diagonal_sums, ip_rows ? ls.dataconstrip : ls.dataconstr,
                                               values_file, positions_file, total, first_row, count, total_rows, rows,
                                               weights);
    // The exchange is undone before the result is returned, whether the compression worked or not.
    // A return added between the two swaps would leave the resistivity and IP sums in each other's
    // place.
    if (ip_rows) std::swap(ls.diagonal, ls.diagonal_ip);
    return result;
}

} // namespace

// Takes the resistivity route: row starts go to numwave, square sums to diagonal and the data norm
// is dataconstr. running_total is the caller's and carries the file position from one block to the
// next.
int32_t Compress_Jacobian_File_Block_Inv(Data_Set& ds, FILE* values_file, FILE* positions_file,
                                         int64_t& running_total, int64_t first_row, int64_t count,
                                         int64_t total_rows, const float* rows, const float* weights)
{
    Trace_Line("Compress_Jacobian_File_One_Inv num_wave[] num_buf %6lld\n", (long long)count);
    return Compress_Block(ds, ds.LS_method.numwave, true, false, values_file, positions_file, running_total,
                          first_row, count, total_rows, rows, weights);
}

// Same work as the resistivity member with the IP set: numwave_ip, diagonal_ip and dataconstrip.
// It needs a running total of its own, because the IP coefficients go to a separate pair of files.
int32_t Compress_Jacobian_File_Block_Inv_IP(Data_Set& ds, FILE* values_file, FILE* positions_file,
                                            int64_t& running_total, int64_t first_row, int64_t count,
                                            int64_t total_rows, const float* rows, const float* weights)
{
    Trace_Line("Compress_Jacobian_File_One_Inv_IP num_buf %6lld\n", (long long)count);
    return Compress_Block(ds, ds.LS_method.numwave_ip, true, true, values_file, positions_file, running_total,
                          first_row, count, total_rows, rows, weights);
}

// table_flag 1 selects the IP table together with the IP sums and norm; any other value selects
// the resistivity set, which makes the call equal to Compress_Jacobian_File_Block_Inv apart from
// the trace lines.
int32_t Compress_Jacobian_File_Block_Inv_Table(Data_Set& ds, int32_t table_flag, FILE* values_file,
                                               FILE* positions_file, int64_t& running_total, int64_t first_row,
                                               int64_t count, int64_t total_rows, const float* rows,
                                               const float* weights)
{
    Trace_Line("Compress_Jacobian_File_One_Inv num_buf %6lld\n", (long long)count);
    Trace_Line("Start compress loop mblk %lld\n", (long long)count);
    return Compress_Block(ds, table_flag == 1 ? ds.LS_method.numwave_ip : ds.LS_method.numwave, true,
                          table_flag == 1, values_file, positions_file, running_total, first_row, count, total_rows,
                          rows, weights);
}

// Adds the rows of segment `index`, counted from 0, to the merged resistivity file and, with
// ip_flag above 0, to the merged IP file. Both merges use the same row count and length, so one
// set of row offsets serves both files.
int32_t Merge_Jacobian_Files_Segment(Data_Set& s, int32_t index, int32_t count, int32_t ip_flag)
{
    Trace_Line("Merge_Jacobian_Files_Segment segment number %d mdata_segment %d nmodel_segment %d\n", index, s.mdata,
               s.Model_grid.nmodel_blocks);
    Update_Progress("Merging Jacobian files", 0.0f);
    int32_t result = Merge_One(s, s.gradsplice, s.grrowt, index, count, false);
    if (ip_flag > 0) {
        // The IP rows are merged only after the resistivity rows went in, which keeps the two
        // merged files in step. The deletion that follows covers the case where this merge is
        // passed over and Merge_One does not remove the file itself.
        if (result == 0) result = Merge_One(s, s.gradsplice_ip, s.grrowtip, index, count, true);
        Delete_File(s.grrowtip);
    }
    return result;
}

namespace {

// Appends one block to a compressed file pair by `compress` (values file, positions file).
// 0; 1 after a box when the pair cannot be opened or closed, or compress's own result.
template <class Compress>
int32_t Append_Compressed(const char* values_name, const char* positions_name, Compress compress)
{
    FILE* values = std::fopen(values_name, "ab");
    FILE* positions = std::fopen(positions_name, "ab");
    // The result starts as a failure, so a file that cannot be opened needs no further assignment.
    // Both files are closed on every path, and a close that fails turns even a successful
    // compression into an error, since the last values may not have been stored.
    int32_t result = 1;
    if (values && positions) {
        result = compress(values, positions);
    } else {
        char text[1400];
        std::snprintf(text, sizeof text, "Error in writing compressed Jacobian file\n%s",
                      values ? positions_name : values_name);
        Segment_Box(text, "Jacobian File Error", Box_Icon_Exclamation);
    }
    if (values && std::fclose(values) != 0) result = 1;
    if (positions && std::fclose(positions) != 0) result = 1;
    return result;
}

// Reads `length` floats at `offset` of `file`; false when the file is short.
bool Read_Short_Row(FILE* file, int64_t offset, int32_t length, float* row)
{
    return std::fseek(file, long(4 * offset), SEEK_SET) == 0 && read_floats_chunked(file, row, length) == length;
}

} // namespace

// Turns the merged short rows into full rows over the main grid, block by block, and compresses
// them, with IP rows beside them where the mode asks for it. For row d, row_offset is its start in
// the merged file in values, row_length its number of values, and block_map from
// block_map_start[d] on gives the main-grid column, from 0, of each value. All of these are
// indexed up to R, direction rows included. Returns 0 on success.
int32_t Resort_Compress_Jacobian_Files_Segments(Data_Set& ds, int32_t complex_flag, const int64_t* row_offset,
                                                const int32_t* block_map_start, const int32_t* row_length,
                                                const int32_t* block_map, const float* rd)
{
    LS_Method& ls = ds.LS_method;
    const int32_t nmodel = ds.Model_grid.nmodel_blocks, mdata = ds.mdata;
    const int32_t typeip = ds.Data_ip.typeip;
    // Vector data with a direction component: the direction row of datum d is row mdata + d.
    const int64_t R = int64_t(std::max(ls.vector_data_fac, 1)) * mdata;
    const bool complex = complex_flag > 0;
    // The complex Jacobian takes precedence: with it both other IP modes are off, whatever their
    // switches say.
    const bool perturbation = !complex && ds.linear_perturbation_ip_cal_jacobian_splice == 1 && typeip > 0;
    const bool insitu = !complex && ds.insitu_IP_Jacobian_splice == 1 && typeip > 0;
    Trace_Line("Resort_Jacobian_Files_Segments\nfile input %s\nfile output %s\ninsitu_IP_Jacobian_splice %d "
               "linear_perturbation_ip_cal_jacobian_splice %d\n",
               ds.gradsplice, ds.gradcomp, ds.insitu_IP_Jacobian_splice,
               ds.linear_perturbation_ip_cal_jacobian_splice);
    Update_Progress("Resorting and compressing Jacobian from segments", 0.0f);
    char text[1400];
    // Cleared first and set to 1 only at the end of a successful run, so no early return leaves a
    // claim that compressed IP rows exist.
    ds.segment_ip_rows = 0;
    if (perturbation && (!ds.lp_cell_factor || !ds.lp_datum_factor || !ds.ip_valid_flag)) {
        Segment_Box("The factors of the linear perturbation IP rows of the segments are missing.", "Error Message",
                    Box_Icon_Exclamation);
        return 1;
    }
    ls.n2 = ds.Model_grid.Set_Wave_Model_Grid();
    if (Create_Compressed_Jacobian_Files(ds) != 0 || ls.Allocate_Compression_Tables(R, ls.n2) != 0) {
        std::snprintf(text, sizeof text, "Cannot create the compressed Jacobian files\n%s\n%s", ds.gradcomp,
                      ds.gradcomp_i);
        Segment_Box(text, "Jacobian File Error", Box_Icon_Exclamation);
        return 1;
    }
    // Rows per block from the memory budget; the full rows of a block are held twice.
    int64_t M = int64_t(2.0 * ds.Data_lim_sys.ssd_cache * double(1 << 28) / double(std::max(nmodel, 1)));
    // At most two blocks are made when memory is plentiful. With ssd_cache 1 and 100,000 cells the
    // budget gives 5368 rows; for R = 4000 that exceeds 2000, so M becomes 2002 and the blocks
    // hold 2002 and 1998 rows. The added 2 also covers an odd R, where half rounded down would
    // leave a third block.
    if (M > R / 2) M = R / 2 + 2;
    else if (M < 2 * R && ds.insitu_IP_Jacobian_splice > 0) M *= 2;
    // A large grid or a small budget can bring M to 0, and the number of blocks is found by
    // dividing by M.
    M = std::max<int64_t>(M, 1);
    // The short and full rows, and the IP rows beside them (imaginary short and full rows of
    // the complex Jacobian, or the linear-perturbation rows).
    const int buffers = complex ? 4 : perturbation ? 3 : 2;
    // All four pointers start as null because each attempt releases a buffer before allocating it,
    // and the release at the end runs over all four even when the mode uses only two or three.
    float* buffer[4] = {};
    // All buffers are had together or none is kept. If the first attempt fails, everything is
    // released and M is cut to a quarter, for example from 2002 to 500 rows, which only means more
    // blocks. After a second failure buffer[0] is null, and that is the test for giving up.
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool all = true;
        for (int k = 0; k < buffers; ++k) {
            Release_Array(buffer[k]);
            buffer[k] = Allocate_Array<float>(size_t(M * nmodel) + 1);
            all = all && buffer[k];
        }
        if (all) break;
        for (float*& b : buffer) Release_Array(b);
        if (attempt == 0) M = std::max<int64_t>(M / 4, 1);
    }
    if (!buffer[0]) {
        std::snprintf(text, sizeof text,
                      "Insufficient memory for the Jacobian rows of the segments.\n%lld rows of %d model cells.",
                      (long long)M, nmodel);
        Segment_Box(text, "Memory error", Box_Icon_Exclamation);
        return 1;
    }
    float* short_rows = buffer[0];
    float* full = buffer[1];
    float* short_ip = complex ? buffer[2] : nullptr;
    // The third buffer changes its role: it holds the short imaginary rows in the complex mode but
    // the full IP rows in the perturbation mode, which computes them from the real rows and has
    // nothing to read.
    float* full_ip = complex ? buffer[3] : perturbation ? buffer[2] : nullptr;

    // These totals are the file positions of the two compressed pairs. They are passed by
    // reference through every block, and nothing else in the loop may change them.
    ds.num_cut_all = 0;
    ds.num_cut_all_ipc = 0;
    int32_t result = 0;
    FILE* splice = std::fopen(ds.gradsplice, "rb");
    Delete_File(ds.grrowt);
    FILE* grrowt = splice ? std::fopen(ds.grrowt, "wb") : nullptr;
    FILE* splice_ip = nullptr;
    if (!splice) {
        std::snprintf(text, sizeof text, "Cannot open file for reading\nname %s", ds.gradsplice);
        Segment_Box(text, "File Error RSJ 1", Box_Icon_Exclamation);
        result = 1;
    } else if (!grrowt) {
        std::snprintf(text, sizeof text, "Cannot open file for writing\nname %s", ds.grrowt);
        Segment_Box(text, "File Error RSJ 2", Box_Icon_Exclamation);
        result = 1;
    }
    // The IP weights, and the compressed IP files begun empty.
    std::vector<float> ip_weights;
    if (result == 0 && (complex || insitu || perturbation)) {
        if (complex) {
            splice_ip = std::fopen(ds.gradsplice_ip, "rb");
            Delete_File(ds.grrowtip);
            if (!splice_ip) {
                std::snprintf(text, sizeof text, "Cannot open file for reading\nname %s", ds.gradsplice_ip);
                Segment_Box(text, "File Error RSJ3", Box_Icon_Exclamation);
                result = 1;
            }
        }
        // The appending in Append_Compressed would add to the rows of an earlier run, so both IP
        // files are cut to zero length here, before the first block.
        for (const char* name : {ds.gradcomp_ip, ds.gradcomp_ip_i}) {
            FILE* f = result == 0 ? std::fopen(name, "wb") : nullptr;
            if (f) std::fclose(f);
            else if (result == 0) {
                std::snprintf(text, sizeof text, "Cannot create the compressed Jacobian file\n%s", name);
                Segment_Box(text, "Jacobian File Error", Box_Icon_Exclamation);
                result = 1;
            }
        }
        // Every weight is 1 unless IP residuals are there to derive weights from. There is one
        // weight per row of R, direction rows included.
        ip_weights.assign(size_t(R) + 1, 1.0f);
        if (ds.yip) Calculate_L1_Data_Weights(ls.dataconstrip, R, ls.epsip, ds.yip, ip_weights.data());
    }
    // The factor of an IP value outside every segment of a datum: the IP parameter's
    // derivative at the block, times the resistivity value there.
    std::vector<float> outside_ip;
    const bool outside = ds.Model_grid.outside_segment_approx == 1;
    // In every other case the vector stays empty, and its being empty is what turns off the IP
    // fill in the row loop.
    if (complex && outside && ds.appres_inv == 0 && ds.ipt) {
        outside_ip.assign(size_t(nmodel) + 1, 0.0f);
        Calculate_Jacobian_IP_Init_Model(ds, outside_ip.data());
    }
    float* sens = ds.sens_sum_off == 1 ? nullptr : ds.Sens_reso.sens_reso();
    if (sens) std::fill(sens, sens + nmodel, 0.0f);
    const int64_t blocks = (R + M - 1) / M;
    double total = 0, total_ip = 0;
    const char* code = ds.use_asm_sub_wave == 1 ? "Asm    " : "C++    ";
    for (int64_t b = 0; result == 0 && b < blocks; ++b) {
        const int64_t first = b * M, rows = std::min<int64_t>(M, R - first);
        const double percent = 100.0 * double(b) / double(blocks);
        if (complex)
            std::snprintf(text, sizeof text, "Resorting complex Jacobian from segments %lld/%lld Read segments Jacobian "
                          "cmplx                 ", (long long)b, (long long)blocks);
        else
            std::snprintf(text, sizeof text, "Read Jacobian from segments %lld/%lld (%.2f%%)                      ",
                          (long long)b, (long long)blocks, percent);
        Update_Progress(text, float(percent / 100));
        for (int64_t i = 0; i < rows; ++i) {
            const int64_t d = first + i;
            // The length is checked before reading because a short row lands in a slot of nmodel
            // values; a longer one would run into the next row. A length of 0 is treated as a
            // missing row and ends the run.
            const bool fits = row_length[d] >= 1 && row_length[d] <= nmodel;
            const bool read_real = fits && Read_Short_Row(splice, row_offset[d], row_length[d], short_rows + i * nmodel);
            const bool read_ip = !complex || (read_real && Read_Short_Row(splice_ip, row_offset[d], row_length[d],
                                                                          short_ip + i * nmodel));
            // When the real row fails the imaginary one is not tried, so read_real alone tells
            // which of the two files the message must name.
            if (!read_real || !read_ip) {
                std::snprintf(text, sizeof text,
                              "Error in reading file\n%s\nThe segment row of data point %lld (%d values at value "
                              "%lld) is missing.",
                              read_real ? ds.gradsplice_ip : ds.gradsplice, (long long)d + 1, row_length[d],
                              (long long)row_offset[d]);
                Segment_Box(text, "File Error RSJ 4", Box_Icon_Exclamation);
                result = 1;
                break;
            }
        }
        if (result != 0) break;
        if (complex)
            std::snprintf(text, sizeof text, "Resorting complex Jacobian from segments %lld/%lld  Expand segments cmplx "
                          "                     ", (long long)b, (long long)blocks);
        else
            std::snprintf(text, sizeof text,
                          "Expand Jacobian from segments %lld/%lld (%.2f%%)                            ", (long long)b,
                          (long long)blocks, percent);
        Update_Progress(text, float(percent / 100));
        double block_total = 0, block_total_ip = 0;
#pragma omp parallel for schedule(static) reduction(+ : block_total, block_total_ip) if (rows * nmodel >= Parallel_Loop_Minimum)
        // Rows can be expanded in parallel because each iteration writes only to its own slice of
        // the full buffers; the two sums are the only shared results and go through the reduction.
        // Anything added here that writes to ds or ls would break this.
        for (int64_t i = 0; i < rows; ++i) {
            const int64_t d = first + i;
            float* row = full + i * nmodel;
            std::fill(row, row + nmodel, 0.0f);
            const int32_t* map = block_map + block_map_start[d];
            const float* s = short_rows + i * nmodel;
            // Spreads the short row over the grid: values 0.2 and 0.5 with map entries 4 and 7
            // give row[4] = 0.2 and row[7] = 0.5, and the other cells keep 0. A value is assigned,
            // not added, so of two entries with the same column the later one stands.
            for (int32_t e = 0; e < row_length[d]; ++e) row[map[e]] = s[e];
            // The half-space fill is that of a datum's own value; direction rows keep 0.
            if (outside && d < mdata) Jacobian_Homogeneous_Seq(ds, int32_t(d), row);
            double t = 0;
            for (int32_t j = 0; j < nmodel; ++j) t += std::fabs(row[j]);
            block_total += t;
            if (complex) {
                float* ip_row = full_ip + i * nmodel;
                std::fill(ip_row, ip_row + nmodel, 0.0f);
                const float* si = short_ip + i * nmodel;
                for (int32_t e = 0; e < row_length[d]; ++e) ip_row[map[e]] = si[e];
                // An exact 0 marks a cell that the segment row did not reach. The factor is
                // multiplied by row[j], so the half-space fill of the real row must have been done
                // before; for direction rows, which get no such fill, the product stays 0 there.
                if (!outside_ip.empty())
                    for (int32_t j = 0; j < nmodel; ++j)
                        if (ip_row[j] == 0.0f) ip_row[j] = outside_ip[size_t(j)] * row[j];
                double ti = 0;
                for (int32_t j = 0; j < nmodel; ++j) ti += std::fabs(ip_row[j]);
                block_total_ip += ti;
            } else if (perturbation) {
                float* ip_row = full_ip + i * nmodel;
                // The test d < mdata comes first because the flags and datum factors are looked up
                // by datum only; direction rows are thus treated as having no valid IP value.
                const bool valid = d < mdata && ds.ip_valid_flag[d] == 1;
                const float factor = valid ? ds.lp_datum_factor[d] : 0.0f;
                // With a cell factor of 0.5, a datum factor of 2 and a resistivity value of 0.3
                // the IP value is 0.3. An invalid row is given 1e-10 throughout instead of being
                // left out, so the IP rows keep the same numbering as the resistivity rows.
                for (int32_t j = 0; j < nmodel; ++j) ip_row[j] = valid ? ds.lp_cell_factor[j] * factor * row[j] : 1e-10f;
            }
        }
        total += block_total;
        total_ip += block_total_ip;
        // Done after the parallel loop on the finished rows; the array was zeroed before the first
        // block, so it ends with the sums over all R rows.
        if (sens) Add_Absolute_Sums(full, rows, nmodel, sens);

        if (complex) {
            // The imaginary (IP) rows, then the real rows.
            std::snprintf(text, sizeof text, "Resorting complex Jacobian from segments %lld/%lld Compress imaginary "
                          "Jacobian                   ", (long long)b, (long long)blocks);
            Update_Progress(text, float(percent / 100));
            // Both compressions get the same first row and row count but separate totals, tables
            // and files, so row r of the IP Jacobian and row r of the real one stay a pair.
            result = Append_Compressed(ds.gradcomp_ip, ds.gradcomp_ip_i, [&](FILE* values, FILE* positions) {
                return Compress_Jacobian_File_Block_Inv_Table(ds, 1, values, positions, ds.num_cut_all_ipc, first,
                                                              rows, R, full_ip, ip_weights.data());
            });
            if (result != 0) break;
            std::snprintf(text, sizeof text, "Compress  complex Jacobian from segments %lld/%lld  Compress real "
                          "Jacobian %s", (long long)b, (long long)blocks, code);
            Update_Progress(text, float(percent / 100));
            result = Append_Compressed(ds.gradcomp, ds.gradcomp_i, [&](FILE* values, FILE* positions) {
                return Compress_Jacobian_File_Block_Inv(ds, values, positions, ds.num_cut_all, first, rows, R, full, rd);
            });
            if (ds.sens_sum_off != 1) ds.Sens_reso.sens_reso_pre_cal = 1;
            // Leaves out the steps below, which serve the other modes; no full rows are written to
            // grrowt for the complex Jacobian.
            continue;
        }
        // The uncompressed rows are needed only when IP data are present and neither mode has
        // dealt with the IP Jacobian already. In the other cases grrowt remains an empty file.
        if (typeip > 0 && !insitu && !perturbation && ds.sens_sum_off != 1 && ls.use_subdivide_comp_file == 0) {
            // The full rows for the IP Jacobian by linear perturbation.
            std::snprintf(text, sizeof text,
                          "Compressing Jacobian from segments %lld/%lld (%.2f%%)  Write segments full resistivity "
                          "Jacobian              ",
                          (long long)b, (long long)blocks, percent);
            Update_Progress(text, float(percent / 100));
            if (write_floats_chunked(grrowt, full, rows * nmodel) != rows * nmodel) {
                std::snprintf(text, sizeof text, "Error in writing file\n%s", ds.grrowt);
                Segment_Box(text, "File Error RSJ 2", Box_Icon_Exclamation);
                result = 1;
                break;
            }
        }
        // With the sensitivity sums off, the real-valued modes stop here: nothing is appended to
        // the compressed files and sens_reso_pre_cal is not set. The complex mode has compressed
        // its rows above regardless of this switch.
        if (ds.sens_sum_off == 1) continue;
        std::snprintf(text, sizeof text, "Compressing Resistivity Jacobian from segments %lld/%lld (%.2f%%) %s",
                      (long long)b, (long long)blocks, percent, code);
        Update_Progress(text, float(percent / 100));
        result = Append_Compressed(ds.gradcomp, ds.gradcomp_i, [&](FILE* values, FILE* positions) {
            return Compress_Jacobian_File_Block_Inv(ds, values, positions, ds.num_cut_all, first, rows, R, full, rd);
        });
        // The IP rows follow only if the resistivity rows of the same block were stored, and a
        // failure of either ends the block loop through result.
        if (result == 0 && perturbation) {
            std::snprintf(text, sizeof text, "Compressing I.P. Jacobian from segments %lld/%lld (%.2f%%) %s",
                          (long long)b, (long long)blocks, percent, code);
            Update_Progress(text, float(percent / 100));
            result = Append_Compressed(ds.gradcomp_ip, ds.gradcomp_ip_i, [&](FILE* values, FILE* positions) {
                return Compress_Jacobian_File_Block_Inv_IP(ds, values, positions, ds.num_cut_all_ipc, first, rows, R,
                                                           full_ip, ip_weights.data());
            });
        }
        ds.Sens_reso.sens_reso_pre_cal = 1;
    }
    const double cells = double(nmodel) * double(std::max(mdata, 1));
    ls.mean_abs_jacobian_res = float(total / cells);
    if (complex) ls.mean_abs_jacobian_ip = float(total_ip / cells);
    // Reached by success and by any failure after the buffers were allocated, so files that were
    // never opened are tested for null. The merged segment files are removed in both cases; a new
    // run has to merge the segments again.
    if (splice) std::fclose(splice);
    if (splice_ip) std::fclose(splice_ip);
    if (grrowt) std::fclose(grrowt);
    Delete_File(ds.gradsplice);
    if (complex) Delete_File(ds.gradsplice_ip);
    for (float*& k : buffer) Release_Array(k);
    // The perturbation rows count only if they were compressed, which the loop passes over when
    // the sensitivity sums are off; the complex rows need no such condition.
    if (result == 0 && (complex || (perturbation && ds.sens_sum_off != 1))) ds.segment_ip_rows = 1;
    Update_Progress("Resorting Jacobian from segments completed", 1.0f);
    Trace_Line("Resort_Compress_Jacobian_Files_Segments end removing arrays and file numwave %lld %lld  numwave_ip "
               "%lld %lld  result %d\n",
               (long long)ls.numwave[0], (long long)ls.numwave[R], (long long)ls.numwave_ip[0],
               (long long)ls.numwave_ip[R], result);
    return result;
}
