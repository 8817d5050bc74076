// Segment Jacobian rows: their merge into "gradsplice.bin", their resort into full rows over
// the main grid and the block compressors that take rows from memory. Every read and write is
// checked: a short file ends the run with a message instead of compressing rows that were
// never read.
#include "jacobian/segment_jacobians.h"

#include "jacobian/compressed_row_block.h"
#include "jacobian/half_space_jacobian.h"
#include "jacobian/wavelet_compression.h"

#include "core/chunked_file_io.h"
#include "core/data_set.h"
#include "core/parallel_loops.h"
#include "core/progress.h"
#include "core/trace_file.h"

#include "platform/files.h"
#include "platform/memory.h"
#include "platform/message_box.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

void Segment_Box(const char* text, const char* caption, unsigned icon)
{
    Trace_Line("%s\n", text);
    Message_Box(nullptr, text, caption, Box_Ok | icon);
}

// Rows per merge chunk: 64, fewer for segments of more than 51,000 blocks, at least 16.
int64_t Merge_Chunk_Rows(int32_t nmodel)
{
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
    const int64_t c = Merge_Chunk_Rows(nmodel);
    const int64_t chunks = (rows + c - 1) / c;
    float* buffer = Allocate_Array<float>(size_t(c * nmodel) + 1);
    int32_t result = buffer ? 0 : 1;
    if (!buffer) Report_Allocation_Failure("the merge of the segment Jacobians", "chunk of rows");
    for (int64_t i = 0; result == 0 && i < chunks; ++i) {
        std::snprintf(text, sizeof text, ip ? "Merging Jacobian files %lld/%lld C S %d/%d" : "Merging Jacobian files %lld/%lld  S %d/%d",
                      (long long)i, (long long)chunks, index + 1, count);
        Update_Progress(text, float(double(i) / double(chunks)));
        const int64_t values = std::min(c, rows - i * c) * nmodel;
        if (read_floats_chunked(source, buffer, values) != values) {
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

int32_t Merge_One(Data_Set& s, const char* target_name, const char* source_name, int32_t index, int32_t count,
                  bool ip)
{
    if (index == 0) Delete_File(target_name);
    FILE* target = std::fopen(target_name, index == 0 ? "wb" : "ab");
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
        if (std::fclose(target) != 0 && result == 0) {
            char text[1400];
            std::snprintf(text, sizeof text, "Error in writing file\n%s\nfor the segment Jacobian.", target_name);
            Segment_Box(text, "Merge File Error 6", Box_Icon_Exclamation);
            result = 1;
        }
    }
    Delete_File(source_name);
    return result;
}

// The one algorithm of the three block compressors.
int32_t Compress_Block(Data_Set& ds, int64_t* table, bool diagonal_sums, FILE* values_file, FILE* positions_file,
                       int64_t& total, int64_t first_row, int64_t count, int64_t total_rows, const float* rows,
                       const float* weights)
{
    LS_Method& ls = ds.LS_method;
    const int32_t nmodel = ds.Model_grid.nmodel_blocks;
    ls.n2 = ds.Model_grid.Set_Wave_Model_Grid();
    Compressed_Row_Block block;
    if (!block.Allocate(count, 0, ls.n2, ls.complex_ip_array)) {
        Report_Allocation_Failure("the compression of the segment Jacobians", "transformed rows\nkept coefficients");
        return 1;
    }
    if (first_row == 0) {
        total = 0;
        if (diagonal_sums && ls.diagonal) std::fill(ls.diagonal, ls.diagonal + nmodel, 0.0);
    }
    Set_Wavelet_Index(ds);
    if (diagonal_sums)
        for (int64_t i = 0; i < count; ++i)
            Calculate_Jacobian_Square_Sums(ds, first_row + i + 1, rows + i * nmodel, weights, ls.dataconstr);
    block.Compress(ds, count, 0, Wavelet_Forward_Record(), rows);
    for (int64_t j = 0; j < count; ++j) {
        table[first_row + j] = total;
        total += block.counts[j];
    }
    const bool written =
        int64_t(std::fwrite(block.positions, 4, size_t(block.kept), positions_file)) == block.kept &&
        int64_t(std::fwrite(block.values, 4, size_t(block.kept), values_file)) == block.kept;
    block.Release();
    if (!written) {
        Segment_Box("Error in writing the compressed Jacobian files of the segments.", "Jacobian File Error",
                    Box_Icon_Exclamation);
        return 1;
    }
    if (first_row + count >= total_rows) table[total_rows] = total;
    Trace_Line("Compress_Jacobian_File_Block_Inv end ierr %d\n", 0);
    return 0;
}

} // namespace

int32_t Compress_Jacobian_File_Block_Inv(Data_Set& ds, FILE* values_file, FILE* positions_file,
                                         int64_t& running_total, int64_t first_row, int64_t count,
                                         int64_t total_rows, const float* rows, const float* weights)
{
    Trace_Line("Compress_Jacobian_File_One_Inv num_wave[] num_buf %6lld\n", (long long)count);
    return Compress_Block(ds, ds.LS_method.numwave, true, values_file, positions_file, running_total, first_row,
                          count, total_rows, rows, weights);
}

int32_t Compress_Jacobian_File_Block_Inv_IP(Data_Set& ds, FILE* values_file, FILE* positions_file,
                                            int64_t& running_total, int64_t first_row, int64_t count,
                                            int64_t total_rows, const float* rows, const float* weights)
{
    Trace_Line("Compress_Jacobian_File_One_Inv_IP num_buf %6lld\n", (long long)count);
    return Compress_Block(ds, ds.LS_method.numwave_ip, false, values_file, positions_file, running_total,
                          first_row, count, total_rows, rows, weights);
}

int32_t Compress_Jacobian_File_Block_Inv_Table(Data_Set& ds, int32_t table_flag, FILE* values_file,
                                               FILE* positions_file, int64_t& running_total, int64_t first_row,
                                               int64_t count, int64_t total_rows, const float* rows,
                                               const float* weights)
{
    Trace_Line("Compress_Jacobian_File_One_Inv num_buf %6lld\n", (long long)count);
    Trace_Line("Start compress loop mblk %lld\n", (long long)count);
    return Compress_Block(ds, table_flag == 1 ? ds.LS_method.numwave_ip : ds.LS_method.numwave, true, values_file,
                          positions_file, running_total, first_row, count, total_rows, rows, weights);
}

int32_t Merge_Jacobian_Files_Segment(Data_Set& s, int32_t index, int32_t count, int32_t ip_flag)
{
    Trace_Line("Merge_Jacobian_Files_Segment segment number %d mdata_segment %d nmodel_segment %d\n", index, s.mdata,
               s.Model_grid.nmodel_blocks);
    Update_Progress("Merging Jacobian files", 0.0f);
    int32_t result = Merge_One(s, s.gradsplice, s.grrowt, index, count, false);
    if (ip_flag > 0) {
        if (result == 0) result = Merge_One(s, s.gradsplice_ip, s.grrowtip, index, count, true);
        Delete_File(s.grrowtip);
    }
    return result;
}

int32_t Resort_Compress_Jacobian_Files_Segments(Data_Set& ds, int32_t complex_flag, const int64_t* row_offset,
                                                const int32_t* block_map_start, const int32_t* row_length,
                                                const int32_t* block_map, const float* rd)
{
    LS_Method& ls = ds.LS_method;
    const int32_t nmodel = ds.Model_grid.nmodel_blocks, mdata = ds.mdata;
    const int32_t typeip = ds.Data_ip.typeip;
    Trace_Line("Resort_Jacobian_Files_Segments\nfile input %s\nfile output %s\ninsitu_IP_Jacobian_splice %d "
               "linear_perturbation_ip_cal_jacobian_splice %d\n",
               ds.gradsplice, ds.gradcomp, ds.insitu_IP_Jacobian_splice,
               ds.linear_perturbation_ip_cal_jacobian_splice);
    Update_Progress("Resorting and compressing Jacobian from segments", 0.0f);
    char text[1400];
    if (complex_flag > 0 || ds.linear_perturbation_ip_cal_jacobian_splice == 1 ||
        (ds.insitu_IP_Jacobian_splice == 1 && typeip > 0)) {
        Segment_Box("The IP Jacobian of a grid in segments is not available in this version of the program.",
                    "Error Message", Box_Icon_Exclamation);
        return 1;
    }
    ls.n2 = ds.Model_grid.Set_Wave_Model_Grid();
    if (Create_Compressed_Jacobian_Files(ds) != 0 || ls.Allocate_Compression_Tables(mdata, ls.n2) != 0) {
        std::snprintf(text, sizeof text, "Cannot create the compressed Jacobian files\n%s\n%s", ds.gradcomp,
                      ds.gradcomp_i);
        Segment_Box(text, "Jacobian File Error", Box_Icon_Exclamation);
        return 1;
    }
    // Rows per block from the memory budget; the full rows of a block are held twice.
    int64_t M = int64_t(2.0 * ds.Data_lim_sys.ssd_cache * double(1 << 28) / double(std::max(nmodel, 1)));
    if (M > mdata / 2) M = mdata / 2 + 2;
    else if (M < 2 * int64_t(mdata) && ds.insitu_IP_Jacobian_splice > 0) M *= 2;
    M = std::max<int64_t>(M, 1);
    float* short_rows = Allocate_Array<float>(size_t(M * nmodel) + 1);
    float* full = Allocate_Array<float>(size_t(M * nmodel) + 1);
    if (!short_rows || !full) {
        Release_Array(short_rows);
        Release_Array(full);
        M = std::max<int64_t>(M / 4, 1);
        short_rows = Allocate_Array<float>(size_t(M * nmodel) + 1);
        full = Allocate_Array<float>(size_t(M * nmodel) + 1);
    }
    if (!short_rows || !full) {
        Release_Array(short_rows);
        Release_Array(full);
        std::snprintf(text, sizeof text,
                      "Insufficient memory for the Jacobian rows of the segments.\n%lld rows of %d model cells.",
                      (long long)M, nmodel);
        Segment_Box(text, "Memory error", Box_Icon_Exclamation);
        return 1;
    }
    ds.num_cut_all = 0;
    ds.num_cut_all_ipc = 0;
    FILE* splice = std::fopen(ds.gradsplice, "rb");
    Delete_File(ds.grrowt);
    FILE* grrowt = splice ? std::fopen(ds.grrowt, "wb") : nullptr;
    int32_t result = 0;
    if (!splice) {
        std::snprintf(text, sizeof text, "Cannot open file for reading\nname %s", ds.gradsplice);
        Segment_Box(text, "File Error RSJ 1", Box_Icon_Exclamation);
        result = 1;
    } else if (!grrowt) {
        std::snprintf(text, sizeof text, "Cannot open file for writing\nname %s", ds.grrowt);
        Segment_Box(text, "File Error RSJ 2", Box_Icon_Exclamation);
        result = 1;
    }
    float* sens = ds.sens_sum_off == 1 ? nullptr : ds.Sens_reso.sens_reso();
    if (sens) std::fill(sens, sens + nmodel, 0.0f);
    const int64_t blocks = (mdata + M - 1) / M;
    double total = 0;
    const bool outside = ds.Model_grid.outside_segment_approx == 1;
    for (int64_t b = 0; result == 0 && b < blocks; ++b) {
        const int64_t first = b * M, rows = std::min<int64_t>(M, mdata - first);
        const double percent = 100.0 * double(b) / double(blocks);
        std::snprintf(text, sizeof text, "Read Jacobian from segments %lld/%lld (%.2f%%)                      ",
                      (long long)b, (long long)blocks, percent);
        Update_Progress(text, float(percent / 100));
        for (int64_t i = 0; i < rows; ++i) {
            const int64_t d = first + i;
            if (row_length[d] < 1 || row_length[d] > nmodel || std::fseek(splice, long(4 * row_offset[d]), SEEK_SET) != 0 ||
                read_floats_chunked(splice, short_rows + i * nmodel, row_length[d]) != row_length[d]) {
                std::snprintf(text, sizeof text,
                              "Error in reading file\n%s\nThe segment row of data point %lld (%d values at value "
                              "%lld) is missing.",
                              ds.gradsplice, (long long)d + 1, row_length[d], (long long)row_offset[d]);
                Segment_Box(text, "File Error RSJ 4", Box_Icon_Exclamation);
                result = 1;
                break;
            }
        }
        if (result != 0) break;
        std::snprintf(text, sizeof text, "Expand Jacobian from segments %lld/%lld (%.2f%%)                            ",
                      (long long)b, (long long)blocks, percent);
        Update_Progress(text, float(percent / 100));
        double block_total = 0;
#pragma omp parallel for schedule(static) reduction(+ : block_total) if (rows * nmodel >= Parallel_Loop_Minimum)
        for (int64_t i = 0; i < rows; ++i) {
            const int64_t d = first + i;
            float* row = full + i * nmodel;
            std::fill(row, row + nmodel, 0.0f);
            const int32_t* map = block_map + block_map_start[d];
            const float* s = short_rows + i * nmodel;
            for (int32_t e = 0; e < row_length[d]; ++e) row[map[e]] = s[e];
            if (outside) Jacobian_Homogeneous_Seq(ds, int32_t(d), row);
            double t = 0;
            for (int32_t j = 0; j < nmodel; ++j) t += std::fabs(row[j]);
            block_total += t;
        }
        total += block_total;
        if (sens) Add_Absolute_Sums(full, rows, nmodel, sens);
        if (typeip > 0 && ds.sens_sum_off != 1 && ls.use_subdivide_comp_file == 0) {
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
        if (ds.sens_sum_off == 1) continue;
        std::snprintf(text, sizeof text, "Compressing Resistivity Jacobian from segments %lld/%lld (%.2f%%) %s",
                      (long long)b, (long long)blocks, percent, ds.use_asm_sub_wave == 1 ? "Asm    " : "C++    ");
        Update_Progress(text, float(percent / 100));
        FILE* values = std::fopen(ds.gradcomp, "ab");
        FILE* positions = std::fopen(ds.gradcomp_i, "ab");
        if (!values || !positions) {
            std::snprintf(text, sizeof text, "Error in writing compressed Jacobian file\n%s",
                          values ? ds.gradcomp_i : ds.gradcomp);
            Segment_Box(text, "Jacobian File Error", Box_Icon_Exclamation);
            result = 1;
        } else {
            result = Compress_Jacobian_File_Block_Inv(ds, values, positions, ds.num_cut_all, first, rows, mdata, full,
                                                      rd);
        }
        if (values && std::fclose(values) != 0) result = 1;
        if (positions && std::fclose(positions) != 0) result = 1;
        if (ds.sens_sum_off != 1) ds.Sens_reso.sens_reso_pre_cal = 1;
    }
    ls.mean_abs_jacobian_res = float(total / (double(nmodel) * double(std::max(mdata, 1))));
    if (splice) std::fclose(splice);
    if (grrowt) std::fclose(grrowt);
    Delete_File(ds.gradsplice);
    Release_Array(short_rows);
    Release_Array(full);
    Update_Progress("Resorting Jacobian from segments completed", 1.0f);
    Trace_Line("Resort_Compress_Jacobian_Files_Segments end removing arrays and file numwave %lld %lld  result %d\n",
               (long long)ls.numwave[0], (long long)ls.numwave[mdata], result);
    return result;
}
