// IP by linear perturbation (see linear_perturbation_ip.h).
//
// The perturbed forward model runs with the Jacobian off and "grrowt" moved aside, so the
// resistivity Jacobian of the present model survives it whatever happens; its residuals and
// misfit go to work arrays of this call, not to the data set's. A failed perturbed model ends
// the call with its code: the apparent IP, the IP misfit and the IP Jacobian are not formed
// from values that were never calculated.
#include "jacobian/linear_perturbation_ip.h"

#include "core/chunked_file_io.h"
#include "core/data_set.h"
#include "core/parallel_loops.h"
#include "core/progress.h"
#include "core/survey_records.h"
#include "core/trace_file.h"
#include "forward/forward_model.h"
#include "inversion/ip_misfit.h"
#include "jacobian/compressed_row_block.h"
#include "jacobian/jacobian_files.h"
#include "jacobian/wavelet_compression.h"

#include "platform/file_io.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/message_box.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

// Trace line first, then the box, so the text is in the trace file before the box waits for the
// user. The box has no owner window.
void Box(const char* caption, unsigned style, const char* text)
{
    Trace_Line("%s\n", text);
    Message_Box(nullptr, text, caption, style);
}

// Passing an error_code makes the library report a failure through it instead of throwing, so
// callers see only true or false.
bool Rename(const char* from, const char* to)
{
    std::error_code error;
    std::filesystem::rename(from, to, error);
    return !error;
}

// Vector data: the perturbed model's forward run leaves its own components in the vector
// records. The IP components are what the perturbation adds to each component of the present
// model (the linear counterpart of the imaginary parts of the complex model), and the IP
// direction is the first one over their amplitude; the present model's records come back
// (also after a failed perturbed model, which forms no IP components).
void Set_Perturbation_IP_Directions(Data_Set& ds, const std::vector<Vector_Datum>& present, bool formed)
{
    // Runs over the saved copy, so ds.vector_datum must still hold at least as many records as
    // were saved before the perturbed run.
    for (size_t i = 0; i < present.size(); ++i) {
        const Vector_Datum& perturbed = ds.vector_datum[i];
        // Starts from the present record, so everything except the IP components, their amplitude
        // and the direction values comes back unchanged.
        Vector_Datum r = present[i];
        if (!formed) {
            ds.vector_datum[i] = r;
            continue;
        }
        r.volt_a_i = perturbed.volt_a - r.volt_a;
        r.volt_b_i = perturbed.volt_b - r.volt_b;
        // Amplitude of two components at an angle, by the cosine rule. With IP components 3 and 4
        // and cos_angle 0 it is sqrt(9 + 16) = 5, and the direction value below becomes 3 / 5 =
        // 0.6.
        r.volt_ab_i = std::sqrt(r.volt_a_i * r.volt_a_i + r.volt_b_i * r.volt_b_i +
                                2 * r.volt_a_i * r.volt_b_i * r.cos_angle);
        // A datum whose components did not change has amplitude 0; it gets direction 0 instead of
        // a division by zero.
        r.direc_i = r.ratio_ip_calc = r.volt_ab_i > 0 ? r.volt_a_i / r.volt_ab_i : 0.0f;
        ds.vector_datum[i] = r;
        if (ds.ipm_dir) ds.ipm_dir[i] = r.ratio_ip_calc;
    }
}

} // namespace

// Makes sure rt_lp and rm_lp can hold both a model (one value per block) and two values per data
// row, and returns false when memory runs out. Arrays that are already large enough are kept with
// their contents; otherwise both are replaced and the old values are lost.
bool Ensure_Perturbation_Arrays(Data_Set& ds)
{
    const int64_t rows = int64_t(ds.mdata) * std::max(ds.LS_method.vector_data_fac, 1);
    // With 1,000 data, vector_data_fac 2 and 3,000 blocks, rows is 2,000 and n is max(3000, 4000)
    // + 1 = 4,001. A factor of 0 counts as 1.
    const int64_t n = std::max<int64_t>(ds.Model_grid.nmodel_blocks, 2 * rows) + 1;
    if (ds.rt_lp && ds.rm_lp && ds.lp_capacity >= n) return true;
    Release_Array(ds.rt_lp);
    Release_Array(ds.rm_lp);
    ds.rt_lp = Allocate_Array<float>(size_t(n));
    ds.rm_lp = Allocate_Array<float>(size_t(n));
    // Capacity 0 after a failed allocation makes the next call try again, even if one of the two
    // arrays was obtained.
    ds.lp_capacity = ds.rt_lp && ds.rm_lp ? n : 0;
    return ds.lp_capacity > 0;
}

void Calculate_Linear_Perturbation_Model_Resistivity(const Data_Set& ds, float* rt_lp)
{
    const int32_t n = ds.Model_grid.nmodel_blocks;
#pragma omp parallel for schedule(static)
    for (int32_t j = 0; j < n; ++j) {
        const float inverse = 1.0f / ds.rt[j];
        rt_lp[j] = 1.0f / ((1.0f - ds.ipt[j]) * inverse);
    }
    Trace_Line("Calculate_Linear_Perturbation_Model_Resistivity\n    i       rt[]      ipt[]   rt_lp[]\n");
    for (int32_t j = 0; j < std::min(n, 5); ++j)
        Trace_Line("%5d %10.6f %10.6f %10.6f\n", j, double(ds.rt[j]), double(ds.ipt[j]), double(rt_lp[j]));
}

// Turns the two forward responses into apparent IP, 1 - rm / perturbed: 100 against 125 gives 0.2,
// the inverse of the step that raised the model resistivity. A datum whose ip_valid_flag is not 1
// takes the ip of its own record instead, so its response is not used.
void Data_Set::Calculate_Linear_Perturbation_Apparent_IP(const float* perturbed)
{
    // rm and the perturbed values are the same quantity for every data form, so the apparent
    // IP of a model without IP is 0 for every form.
    for (int32_t i = 0; i < mdata; ++i)
        ipm[i] = ip_valid_flag[i] == 1 ? 1.0f - rm[i] / perturbed[i] : data_point[i].ip;
    Trace_Line("start Data_Set::Calculate_Linear_Perturbation_Apparent_IP start\n    i      rm[]    rm_lp[]   gfac   "
               "ipm[]    rm_volt_res  rm_volt  ip_volt\n");
    // One loop with an either-or test prints the first and last five data; with fewer than ten
    // data each is still printed just once.
    for (int32_t i = 0; i < mdata; ++i)
        if (i < 5 || i >= mdata - 5)
            Trace_Line("%5d %10.4f %10.4f %10.4e %10.6f\n", i, double(rm[i]), double(perturbed[i]),
                       data_point[i].gfac, double(ipm[i]));
}

// The part of the IP Jacobian scaling that depends on the model block alone: the derivative of IP
// with respect to its inversion parameter. The stored parameter iptz is used when present;
// otherwise it is derived from ipt by the transform, so both roads end in the same derivative
// routine.
void Calculate_Jacobian_IP_Init_Model(const Data_Set& ds, float* lp_cell_factor)
{
    const LS_Method& ls = ds.LS_method;
    const int32_t n = ds.Model_grid.nmodel_blocks;
#pragma omp parallel for schedule(static)
    for (int32_t j = 0; j < n; ++j) {
        const float t = ds.iptz ? ds.iptz[j] : ls.Transform_IP_Model(0, ds.ipt[j]);
        lp_cell_factor[j] = ls.IP_Derivative_From_Parameter(t);
    }
}

// The part of the scaling that depends on the datum alone, chosen by the data form appres_inv. For
// rm 100 and a perturbed value of 125, form 0 gives 10000 / 15625 = 0.64, form 3 gives half of
// that, 0.32, and the other forms give 100 / 15625 = 0.0064 divided by ydiff_factor. The perturbed
// value must not be 0.
void Calculate_IP_Weights(const Data_Set& ds, const float* perturbed, float* lp_datum_factor)
{
    const int32_t m = ds.mdata;
#pragma omp parallel for schedule(static)
    for (int32_t i = 0; i < m; ++i) {
        const float a = ds.rm[i], b = perturbed[i];
        float d;
        if (ds.appres_inv == 0) d = (a * a) / (b * b);
        else if (ds.appres_inv == 3) d = float((double(a) * a) / (2.0 * double(b) * b));
        else d = a / (b * ds.ydiff_factor[i] * b);
        lp_datum_factor[i] = d;
    }
}

// Converts resistivity rows into IP rows in place: row r belongs to datum first + r, and each
// value is multiplied by its block factor and its datum factor. The resistivity values in the
// buffer are gone afterwards.
void Calculate_IP_Jacobian_Block(const Data_Set& ds, int32_t rows, int32_t first, float* block,
                                 const float* lp_cell_factor, const float* lp_datum_factor)
{
    const int64_t nmodel = ds.Model_grid.nmodel_blocks;
#pragma omp parallel for schedule(static)
    for (int32_t r = 0; r < rows; ++r) {
        const int32_t i = first + r;
        float* row = block + r * nmodel;
        if (ds.ip_valid_flag[i] == 1)
            for (int64_t j = 0; j < nmodel; ++j) row[j] = lp_cell_factor[j] * lp_datum_factor[i] * row[j];
        else
            for (int64_t j = 0; j < nmodel; ++j) row[j] = 1e-10f;
    }
}

namespace {

// The compressed resistivity rows of a segment run, read block by block from working copies
// of the compressed files (the originals may be rewritten by the in-place compression).
struct Compressed_Rows_Input {
    FILE* values = nullptr;
    FILE* positions = nullptr;
    // Holds mdata + 1 entries, row i covering offsets[i] up to offsets[i + 1]. It must be a copy,
    // because in-place compression overwrites ls.numwave while later rows are still to be read.
    std::vector<int64_t> offsets;  // row offsets as the segment run left them
    // Working storage kept between blocks, so that it need not be allocated afresh for every
    // block.
    std::vector<float> coefficients, wave;
    std::vector<int32_t> places;

    // Closes whichever files were opened, on every way out of the routine that owns the struct.
    ~Compressed_Rows_Input()
    {
        if (values) std::fclose(values);
        if (positions) std::fclose(positions);
    }
};

// Replaces a copy left by an earlier run; a failure is returned, not thrown.
bool Copy_File(const char* from, const char* to)
{
    std::error_code error;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
    return !error;
}

// Reads the rows [first, first + rows) and rebuilds them (stride nmodel) into `block`. 0, or 1
// after a box when a read is short or a position is not below n2.
int32_t Expand_Block(const Data_Set& ds, Compressed_Rows_Input& in, int32_t first, int32_t rows, float* block)
{
    // Offsets count values, not bytes, and hold for both files alike: coefficient k and position k
    // sit at the same place. The block is therefore one contiguous stretch in each file.
    const int64_t start = in.offsets[size_t(first)], count = in.offsets[size_t(first + rows)] - start;
    // At least one element, so the buffers are never empty even when every row of the block was
    // compressed to nothing.
    in.coefficients.resize(size_t(std::max<int64_t>(count, 1)));
    in.places.resize(size_t(std::max<int64_t>(count, 1)));
    char text[1200];
    if (std::fseek(in.values, long(4 * start), SEEK_SET) != 0 || std::fseek(in.positions, long(4 * start), SEEK_SET) != 0 ||
        int64_t(std::fread(in.coefficients.data(), 4, size_t(count), in.values)) != count ||
        int64_t(std::fread(in.places.data(), 4, size_t(count), in.positions)) != count) {
        std::snprintf(text, sizeof text, "The compressed resistivity Jacobian files are shorter than their rows\n%s\n%s\n",
                      ds.gradcomp_ip, ds.gradcomp_ip_i);
        Box("Message", Box_Ok | Box_Icon_Information, text);
        return 1;
    }
    const int32_t n2 = ds.LS_method.n2, nmodel = ds.Model_grid.nmodel_blocks;
    // Each row gets its own stretch of n2 + 2 values, so threads never share a transform buffer.
    in.wave.resize(size_t(rows) * (size_t(n2) + 2));
    // Failures are only added up inside the parallel loop; the box is shown once, after it.
    int32_t bad = 0;
#pragma omp parallel for schedule(static) reduction(+ : bad)
    for (int32_t r = 0; r < rows; ++r) {
        // Offsets are made relative to the block just read. With offsets 100, 130, 170 and the
        // block starting at 100, its second row begins at k = 30 and has n = 40 values.
        const int64_t k = in.offsets[size_t(first + r)] - start, n = in.offsets[size_t(first + r + 1)] - start - k;
        bad += Expand_Compressed_Row(ds, n, in.places.data() + k, in.coefficients.data() + k,
                                     in.wave.data() + int64_t(r) * (n2 + 2), block + int64_t(r) * nmodel,
                                     ds.use_simd_expand);
    }
    if (bad == 0) return 0;
    std::snprintf(text, sizeof text, "A position of the compressed resistivity Jacobian is beyond the transform length "
                  "%d\n%s\n", n2, ds.gradcomp_ip_i);
    Box("Message", Box_Ok | Box_Icon_Information, text);
    return 1;
}

} // namespace

// Forms the IP Jacobian by scaling the resistivity Jacobian block by block, so the whole matrix is
// never in memory. Rows come from "grrowt" or the compressed files and go to "grrowtip" or back
// into the compressed files. It needs ipm's companions rm and perturbed for the same model, and
// grrowt already back in its place. Returns 0 or a non-zero code.
int32_t Data_Set::Calculate_Jacobian_IP_Linear_perturbation(const float* rd_temp, const float* perturbed)
{
    LS_Method& ls = LS_method;
    Model_Grid& g = Model_grid;
    // In segments the rows come from the compressed resistivity Jacobian when asked, or when
    // the segment run did not write the full rows (IP data hidden during its Jacobian).
    int64_t grrowt_bytes = 0;
    get_file_size(grrowt, grrowt_bytes);
    // For 500 data and 2,000 blocks a full file has 4 x 500 x 2000 = 4,000,000 bytes; anything
    // smaller sends a segmented model to the compressed rows.
    const bool compressed_input = g.num_splice_x * g.num_splice_y >= 2 &&
                                  (ls.use_subdivide_comp_file == 1 || grrowt_bytes < 4 * int64_t(mdata) * g.nmodel_blocks);
    const bool in_place = ls.data_compression == 1 && ls.compress_type == 1 && compress_lp_jacobian_direct == 1;
    Trace_Line("start Data_Set::Calculate_Jacobian_IP_Linear_perturbation  use_subdivide_comp_file %d\n",
               ls.use_subdivide_comp_file);
    Update_Progress("Calculation IP Jacobian using linear perturbation", 0);
    const int32_t nmodel = g.nmodel_blocks;
    float* cell = Allocate_Array<float>(size_t(nmodel) + 1);
    float* datum = Allocate_Array<float>(size_t(mdata) + 1);

    // Rows per block: a multiple of four times the thread count within the memory budget.
    int64_t values = 0;
    // The row length is the larger of transform length and block count, so the budget also covers
    // models padded for the wavelet transform.
    const int32_t u = Jacobian_Buffer_Rows(0, std::max(ls.n2, nmodel), mdata, values,
                                           float(Data_lim_sys.ssd_cache));
    // The buffer routine returns at least 16 rows even for a smaller matrix, so with fewer data
    // than that, half the data sets the target.
    const int32_t w = mdata < u ? (mdata + 1) / 2 : u;
    const int32_t T4 = 4 * omp_get_max_threads();
    // Doubles from four rows per thread while the next size stays below w: with 8 threads and w =
    // 1000, E goes 32, 64, 128, 256, 512 and stops, as 1024 is too large. E can exceed the data
    // count; the loop below cuts each block to the rows left.
    int32_t E = T4;
    while (2 * E < w) E *= 2;
    float* block = Allocate_Array<float>(size_t(E) * nmodel);
    // Two more attempts with a quarter of the rows each time, for example 512, then 128, then 32,
    // before giving up.
    for (int attempt = 0; attempt < 2 && !block; ++attempt) {
        E = std::max(E / 4, 1);
        block = Allocate_Array<float>(size_t(E) * nmodel);
    }
    // From here on a non-zero result skips the later stages rather than returning, so every path
    // reaches the closing and releasing at the end.
    int32_t result = 0;
    char text[1200];
    if (!cell || !datum || !block) {
        std::snprintf(text, sizeof text,
                      compressed_input ? "Insufficient memory for Resistivity Jacobian for compressed Jacobian option "
                                         "k1 %lld\n"
                                       : "Insufficient memory for Resistivity Jacobian for full Jacobian option k1 %lld\n",
                      static_cast<long long>(int64_t(E) * nmodel));
        Box("Message", Box_Ok | Box_Icon_Information, text);
        result = 1;
    }
    File_Handle in = No_File, out = No_File;
    Compressed_Rows_Input rows_in;
    if (result == 0) {
        // Both factor arrays are filled once, before the loop, since neither changes from block to
        // block.
        Calculate_Jacobian_IP_Init_Model(*this, cell);
        Calculate_IP_Weights(*this, perturbed, datum);
        if (compressed_input) {
            Trace_Line("Use compressed Jacobian files\n");
            // mdata + 1 offsets are read, hence the capacity must be greater than mdata. If it is
            // not, offsets stays empty and the test below reports an error.
            if (ls.numwave && ls.numwave_capacity > mdata) rows_in.offsets.assign(ls.numwave, ls.numwave + mdata + 1);
            // The copies must be made before Create_Compressed_Jacobian_Files runs further down,
            // because that step starts the original files anew.
            if (Copy_File(gradcomp, gradcomp_ip) && Copy_File(gradcomp_i, gradcomp_ip_i)) {
                rows_in.values = std::fopen(gradcomp_ip, "rb");
                rows_in.positions = std::fopen(gradcomp_ip_i, "rb");
            }
            if (!rows_in.values || !rows_in.positions || rows_in.offsets.empty()) {
                std::snprintf(text, sizeof text, "Compressed resistivity Jacobian files not found\n%s\n%s\n",
                              gradcomp_ip, gradcomp_ip_i);
                Box("Message", Box_Ok | Box_Icon_Information, text);
                result = 1;
            }
        } else {
            Trace_Line("Use full Jacobian file\n");
            in = Open_File_For_Reading(grrowt);
            if (in == No_File) {
                std::snprintf(text, sizeof text, "Resistivity Jacobian file not found\n%s\n", grrowt);
                Box("Message", Box_Ok | Box_Icon_Information, text);
                result = 1;
            }
        }
    }
    if (result == 0) {
        // Created only once the input is ready, so a missing resistivity Jacobian leaves an
        // earlier IP file untouched.
        out = Create_File_For_Writing(grrowtip);
        if (out == No_File) {
            std::snprintf(text, sizeof text, "Cannot create the IP Jacobian file\n%s\n", grrowtip);
            Box("Message", Box_Ok | Box_Icon_Information, text);
            result = 1;
        }
    }
    // In-place compression: "grrowtip" stays empty, the IP rows go straight into the
    // compressed files (the resistivity rows there having been kept by the caller).
    Compressed_Row_Block packed;
    const Wavelet_Record forward = Wavelet_Forward_Record();
    if (result == 0 && in_place) {
        Close_File(out);
        // Marks the file as closed, so the closing at the end does not close it a second time.
        out = No_File;
        // Expand_Block reads ls.n2 too, so when the input is compressed this length also governs
        // how the resistivity rows are rebuilt.
        ls.n2 = g.Set_Wave_Model_Grid();
        if (ls.Allocate_Compression_Tables(mdata, ls.n2) != 0 || !packed.Allocate(E, nmodel, ls.n2, ls.complex_ip_array)) {
            Box("Message", Box_Ok | Box_Icon_Information,
                "Insufficient memory for compressing the linear perturbation IP Jacobian");
            result = 1;
        } else if (Create_Compressed_Jacobian_Files(*this) != 0) {
            std::snprintf(text, sizeof text, "Cannot create the compressed Jacobian files\n%s\n%s\n", gradcomp,
                          gradcomp_i);
            Box("Message", Box_Ok | Box_Icon_Information, text);
            result = 1;
        } else {
            // Cleared once before the loop, not per block, since the square sums are taken for all
            // rows of all blocks.
            if (ls.diagonal) std::fill(ls.diagonal, ls.diagonal + nmodel, 0.0);
            if (sens_sum_off != 1 && Sens_reso.sens_reso()) std::fill(Sens_reso.sens_reso(), Sens_reso.sens_reso() + nmodel, 0.0f);
            Update_Progress("Compressed Jacobian matrix - permuting model blocks", 0);
            Set_Wavelet_Index(*this);
            num_cut_all = 0;
            Trace_Line("Compress IP Jacobain insitu n2 %d %d\n", ls.n2, nmodel);
        }
    }
    // Rounded up: 1,000 data with E = 512 make two blocks, the second with 488 rows.
    const int32_t nblocks = (mdata + E - 1) / E;
    // Blocks must run in ascending order without gaps: the full file is read and written
    // sequentially with no seek, and the compressed offsets are a running total.
    for (int32_t b = 0; result == 0 && b < nblocks; ++b) {
        const int32_t first = b * E, rows = std::min(E, mdata - first);
        const float percent = 100.0f * float(b) / float(nblocks);
        std::snprintf(text, sizeof text, "Calculating linear perturbation IP Jacobian (%5.2f) Read", percent);
        Update_Progress(text, float(b) / float(nblocks));
        const int64_t bytes = 4 * int64_t(rows) * nmodel;
        if (compressed_input) {
            std::snprintf(text, sizeof text,
                          "Calculating resistivity Jacobian (%5.2f) from compressed arrays using Inverse Wavelet "
                          "Transform",
                          percent);
            Update_Progress(text, float(b) / float(nblocks));
            // Expand_Block has already shown its own box, so the code is just passed on.
            if ((result = Expand_Block(*this, rows_in, first, rows, block)) != 0) break;
        } else if (Read_File_Bytes(in, block, bytes) != bytes) {
            std::snprintf(text, sizeof text,
                          "The resistivity Jacobian file is shorter than its %d rows of %d values\n%s\n", mdata,
                          nmodel, grrowt);
            Box("Message", Box_Ok | Box_Icon_Information, text);
            result = 1;
            break;
        }
        std::snprintf(text, sizeof text, "Calculating linear perturbation IP Jacobian (%5.2f) Calculate IP Jacobian",
                      percent);
        Update_Progress(text, float(b) / float(nblocks));
        Calculate_IP_Jacobian_Block(*this, rows, first, block, cell, datum);
        if (in_place) {
            std::snprintf(text, sizeof text,
                          "Calculating linear perturbation IP Jacobian (%5.2f) Wavelet transform IP Jacobian ", percent);
            Update_Progress(text, float(b) / float(nblocks));
            // Taken from the full scaled rows, before they are compressed. The routine is given
            // the datum number counted from 1, hence first + r + 1.
            for (int32_t r = 0; r < rows; ++r)
                Calculate_Jacobian_Square_Sums(*this, int64_t(first) + r + 1, block + int64_t(r) * nmodel, rd_temp,
                                               ls.dataconstrip);
            Trace_Line("Compress_Jacobian_IP_Linear_Perturbation_Block jblk %d\n", b);
            packed.Compress(*this, rows, use_asm_amd, forward, block);
            // Stores where each row starts, then moves on by its length. Counts 5, 3 and 7 give
            // starts 0, 5 and 8, and the total 15 is kept in num_cut_all for the next block.
            for (int32_t r = 0; r < rows; ++r) {
                ls.numwave[first + r] = num_cut_all;
                num_cut_all += packed.counts[r];
            }
            result = Append_Compressed_Jacobian_Block(*this, packed.kept, packed.positions, packed.values);
            // Skips the write to "grrowtip"; a failed append is caught by the loop condition.
            continue;
        }
        std::snprintf(text, sizeof text, "Calculating linear perturbation IP Jacobian (%5.2f) Save", percent);
        Update_Progress(text, float(b) / float(nblocks));
        if (Write_File_Bytes(out, block, bytes) != bytes) {
            std::snprintf(text, sizeof text, "Error in writing the IP Jacobian file\n%s\n", grrowtip);
            Box("Message", Box_Ok | Box_Icon_Information, text);
            result = 1;
        }
    }
    Close_File(in);
    // A failing close counts as a failed write, since data may only reach the disk then, but it
    // does not replace an earlier error code.
    if (out != No_File && Close_File(out) != 0 && result == 0) result = 1;
    // The end of the last row, without which its length could not be found. Written only when
    // every block succeeded.
    if (result == 0 && in_place) ls.numwave[mdata] = num_cut_all;
    packed.Release();
    Release_Array(cell);
    Release_Array(datum);
    Release_Array(block);
    Trace_Line("end Data_Set::Calculate_Jacobian_IP_Linear_perturbation\n");
    return result;
}

// Runs the whole IP step: raise the resistivity by the model IP, run the forward model on it,
// compare the two responses for apparent IP and misfits, then form the IP Jacobian if one is
// wanted. ds.rm must already hold the present model's response. Returns 0 or the code of the stage
// that failed.
int32_t Forward_Model_LS_IP_Linear_perturbation(Data_Set& ds, const float* rd_temp, Window* window)
{
    LS_Method& ls = ds.LS_method;
    Trace_Line("\nForward_Model_LS_IP_Linear_perturbation enter dataconstr %d jacob %d\n", ls.dataconstrip, ls.jacob);
    Update_Progress("Calculation IP Jacobian using linear perturbation - Copy resistivity Jacobian", 0);
    if (!Ensure_Perturbation_Arrays(ds)) {
        Box("Message IP 3", Box_Ok | Box_Icon_Exclamation,
            "Insufficient memory for the perturbed model of the linear perturbation IP");
        return 1;
    }
    // True only when the file existed and was really moved; the restoring step below depends on
    // it, so it never deletes a "grrowt" that has no saved copy.
    const bool moved = File_Exists(ds.grrowt) && Rename(ds.grrowt, ds.grrowt_temp);

    Update_Progress("Calculation IP Jacobian using linear perturbation - Calculate modified resistivity", 0);
    // Remembered because the flag is switched off for the perturbed run; it also decides at the
    // end whether the IP Jacobian is formed.
    const int32_t jacob = ls.jacob;
    ls.jacob = 0;
    Calculate_Linear_Perturbation_Model_Resistivity(ds, ds.rt_lp);
    // Residuals, direction values and the resistivity misfit of the perturbed model are this
    // call's own; the present model's stay as they are.
    const int64_t rows = int64_t(ds.mdata) * std::max(ls.vector_data_fac, 1);
    float* residuals = Allocate_Array<float>(2 * size_t(rows) + 1);
    float* direction = Allocate_Array<float>(2 * size_t(rows) + 1);
    // These misfits live in the data set, not in arguments of the forward call, so they are saved
    // here and put back afterwards, whether the run succeeded or not.
    const float rmslog_res = ds.rmslog_res;
    const float rms_tot = ls.rms_tot, rms_ampl = ls.rms_ampl, rms_direc = ls.rms_direc;
    const float rms_direc_unweighted = ls.rms_direc_unweighted;
    std::vector<Vector_Datum> present;
    if (ds.array2 == 16 && ds.vector_datum) present.assign(ds.vector_datum, ds.vector_datum + ds.mdata);
    float misfit = 0;
    // Starts as an error, so a failed allocation skips the forward run and is reported like a
    // failure of it.
    int32_t result = 1;
    if (residuals && direction)
        result = Forward_Model_Real(ds, ls.dataconstrip, ds.rt_lp, ds.rm_lp, direction, &misfit, residuals, window);
    ds.rmslog_res = rmslog_res;
    ls.rms_tot = rms_tot, ls.rms_ampl = rms_ampl, ls.rms_direc = rms_direc;
    ls.rms_direc_unweighted = rms_direc_unweighted;
    // Comes before the direction misfit is calculated, so that step finds the present model's
    // records with their new IP components.
    if (!present.empty()) Set_Perturbation_IP_Directions(ds, present, result == 0);
    Release_Array(residuals);
    Release_Array(direction);
    if (result != 0) {
        char text[200];
        std::snprintf(text, sizeof text, "Error %d in Forward_Model_Real in\nForward_Model_LS_IP_Linear_Perturbation",
                      result);
        Box("Message IP 3", Box_Ok | Box_Icon_Exclamation, text);
    } else {
        Update_Progress("Calculation IP Jacobian using linear perturbation - Calculate apparent IP", 0);
        // The order matters: this fills ipm, from which the misfit in the next step is taken.
        ds.Calculate_Linear_Perturbation_Apparent_IP(ds.rm_lp);
        ds.rmslogip = ds.rmsip_saved = Calculate_IP_Data_Misfit(ds);
        Calculate_IP_Direction_Misfit(ds);
    }

    ls.jacob = jacob;
    // Has to happen before the IP Jacobian is formed, which reads "grrowt". Whatever now stands
    // under that name is deleted first to make room for the saved file, also after a failed
    // forward run.
    if (moved) {
        Update_Progress("Calculation IP Jacobian using linear perturbation - Restore resistivity Jacobian", 0);
        Delete_File(ds.grrowt);
        Rename(ds.grrowt_temp, ds.grrowt);
    }
    // ls.jacob has its original value again here; with 0 the call ends with apparent IP and
    // misfits only.
    if (result == 0 && ls.jacob > 0) {
        result = ds.Calculate_Jacobian_IP_Linear_perturbation(rd_temp, ds.rm_lp);
        if (result > 0) {
            char text[200];
            std::snprintf(text, sizeof text, "Calculate_Jacobian_IP_Linear_perturbation error %d", result);
            Box("Message IP 4", Box_Ok | Box_Icon_Exclamation, text);
        }
    }
    Update_Progress("Calculation IP Jacobian using linear perturbation - End", 0);
    Trace_Line("Forward_Model_LS_IP_Linear_perturbation end ierr %d\n", result);
    return result;
}
