// The resistivity and IP Jacobians of a complex-conductivity forward model (see
// complex_jacobian.h).
//
// The data are walked in groups of one, two or four rows by hit class, as in the real
// Jacobian; the complex rows collect in a block buffer that is converted and written when it
// holds ngr - 4 rows or the last datum is done. The conversion converts and writes a block in
// pieces that fit its output buffer, so a smaller buffer after a failed allocation only means
// more writes. Every read and write is checked: a failure is reported once and ends the call
// with 1, and every file is closed and every buffer released on every exit.
#include "jacobian/complex_jacobian.h"

#include "core/chunked_file_io.h"
#include "core/data_set.h"
#include "core/progress.h"
#include "core/jacobian_progress_text.h"
#include "core/system_helpers.h"
#include "core/trace_file.h"
#include "jacobian/element_sensitivity.h"
#include "jacobian/finite_element_jacobian.h"
#include "jacobian/jacobian_files.h"

#include "platform/file_io.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/message_box.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// These values index ds.complex_jacobian_files. The two direction files are used only for vector
// arrays with the direction component switched on; otherwise their slots stay at No_File.
enum { Res_File, IP_File, Res_Direction_File, IP_Direction_File };

constexpr unsigned Exclamation = Box_Ok | Box_Icon_Exclamation;

// Resetting each slot to No_File matters as much as closing it: Jacobian_Complex_Modify creates
// its output files when it finds the resistivity slot empty, so a stale handle would make it write
// to a closed file.
void Close_Modify_Files(Data_Set& ds)
{
    for (int32_t& f : ds.complex_jacobian_files) {
        Close_File(f);
        f = No_File;
    }
}

// The per-cell quantities of the conversion in double precision.
struct Cell_Terms {
    // u divides the derivative by resistivity; alpha and beta are the real and imaginary parts of
    // the derivative of the cell conductivity by t.
    double u, alpha, beta;
};
// The formulas follow from a complex conductivity (1 - i t) / (rho (1 + t^2)). Its derivative by
// rho is -(1 - i t) / u, and its derivative by t is alpha + i beta. For rho = 2 and t = 1, q is 2
// and v is 8, which gives u = 8, alpha = -0.25 and beta = 0. rho must not be zero, because both u
// and v are divisors.
Cell_Terms Terms(float rho, float t)
{
    const double r = rho, s = t, q = 1 + s * s;
    const double v = r * q * q;
    return {q * r * r, -2 * s / v, -(1 - s * s) / v};
}
// Real part of (R + i I) times -(1 - i t) / u, which turns a sensitivity to complex conductivity
// into one to resistivity.
inline double Re_Rho(double R, double I, double t, const Cell_Terms& c)
{
    return -(R + t * I) / c.u;
}
// Real part of (R + i I)(alpha + i beta). Im_T is the imaginary part of the same product, so the
// two must keep the same sign convention.
inline double Re_T(double R, double I, const Cell_Terms& c)
{
    return R * c.alpha - I * c.beta;
}
inline double Im_T(double R, double I, const Cell_Terms& c)
{
    return R * c.beta + I * c.alpha;
}

// Appends `rows` rows; false after a box when they are not written whole.
bool Write_Rows(Data_Set& ds, int32_t which, const char* name, const float* rows, int64_t count, int32_t nmodel)
{
    // The leading 4 is the size of a float. As count is 64-bit, the whole product is formed in 64
    // bits and does not overflow for large blocks.
    const int64_t bytes = 4 * count * nmodel;
    if (Write_File_Bytes(ds.complex_jacobian_files[which], rows, bytes) == bytes) return true;
    beep_asterisk();
    Jacobian_Box(nullptr, "Jacobian Save Error", Exclamation,
                 "Error in writing the complex Jacobian rows to\n%s", name);
    return false;
}

} // namespace

// Scales a derivative by cell resistivity to the form the inversion uses. Here c is the cell
// resistivity and d the model response of the datum, so the default case c / d makes a logarithmic
// derivative: c = 50 and d = 100 give 0.5, and type 3 gives 1. Types 1 and 2 use the weight w
// instead of d, and type 1 also multiplies by f.
float Potential_To_Data_Factor(int32_t type, int32_t error_flag, float w, float c, float d, float e, float f)
{
    const float b = w * c;
    float r;
    if (type == 1) r = b * f;
    else if (type == 2) r = b;
    else if (type == 3) r = 2 * c / d;
    else r = c / d;
    // Data errors divide the row, so a datum with a larger error counts less: a factor of 0.5 with
    // e = 2 becomes 0.25. Callers pass e = 1 when no errors are present, and e must not be zero
    // otherwise.
    if (error_flag >= 1) r /= e;
    return r;
}

void Jacobian_Complex_Vector_Res_Rows(const Data_Set& ds, const float* rt, const float* ipt,
                                      const float* data_value_weight, const float* rm,
                                      const float* data_error_vector, const float* geometric_factor, float sp,
                                      int32_t datum, int64_t& row_offset, int32_t nmodel, float* amplitude,
                                      float* direction, const float* R, const float* I, const float* R2,
                                      const float* I2)
{
    const Vector_Datum& v = ds.vector_datum[datum];
    const double a1 = v.volt_a, a2 = v.volt_b, A = v.volt_ab, c = v.cos_angle;
    // These are the partial derivatives of the combined amplitude A = sqrt(a1^2 + a2^2 + 2 a1 a2
    // c) by a1 and a2. With a1 = 3, a2 = 4 and c = 0, A is 5, p1 is 0.6 and p2 is 0.8. A zero
    // amplitude would divide by zero.
    const double p1 = (a1 + a2 * c) / A, p2 = (a2 + a1 * c) / A;
    const double k = geometric_factor[datum];
    // Types 0 and 3 divide by the model response in Potential_To_Data_Factor and do not use the
    // weight, so the weight array is not read for them.
    const bool weighted = ds.appres_inv != 0 && ds.appres_inv != 3;
    const float w = weighted ? data_value_weight[datum] : 1.0f;
    const float e = ds.data_error_present >= 1 ? data_error_vector[datum] : 1.0f;
    const int64_t o = row_offset;
#pragma omp parallel for schedule(static)
    for (int32_t j = 0; j < nmodel; ++j) {
        const Cell_Terms terms = Terms(rt[j], ipt[j]);
        const double re1 = Re_Rho(R[o + j], I[o + j], ipt[j], terms);
        const double re2 = Re_Rho(R2[o + j], I2[o + j], ipt[j], terms);
        const double dA = p1 * re1 + p2 * re2;
        const float F = Potential_To_Data_Factor(ds.appres_inv, ds.data_error_present, w, rt[j], rm[datum], e, sp);
        amplitude[j] = float(dA * k * F);
        // Quotient rule for the ratio a1 / A. The factor rt[j] makes it a derivative by the
        // logarithm of the cell resistivity.
        if (direction)
            direction[j] = float(rt[j] * (re1 / A - a1 * dA / (A * A)) * ds.vector_res_direction_fac);
    }
    row_offset += nmodel;
}

// The counterpart of Jacobian_Complex_Vector_Res_Rows for the IP parameter of each cell. It
// differentiates the ratio B / A of the combined imaginary and real amplitudes, so it needs both
// the real and the imaginary part of each component's sensitivity. The offset advances in the same
// way, and A and B must both be nonzero.
void Jacobian_Complex_Vector_IP_Rows(const Data_Set& ds, const float* rt, const float* ipt, const int32_t* unused,
                                     int32_t datum, int64_t& row_offset, int32_t nmodel, float* amplitude,
                                     float* direction, const float* R, const float* I, const float* R2,
                                     const float* I2)
{
    (void)unused;
    const Vector_Datum& v = ds.vector_datum[datum];
    const double a1 = v.volt_a, a2 = v.volt_b, A = v.volt_ab, c = v.cos_angle;
    const double b1 = v.volt_a_i, b2 = v.volt_b_i, B = v.volt_ab_i;
    const double p1 = (a1 + a2 * c) / A, p2 = (a2 + a1 * c) / A;
    // Same partial derivatives as p1 and p2, taken for the imaginary amplitude B with the same
    // angle.
    const double q1 = (b1 + b2 * c) / B, q2 = (b2 + b1 * c) / B;
    const LS_Method& ls = ds.LS_method;
    const int64_t o = row_offset;
#pragma omp parallel for schedule(static)
    for (int32_t j = 0; j < nmodel; ++j) {
        const Cell_Terms terms = Terms(rt[j], ipt[j]);
        const double re1 = Re_T(R[o + j], I[o + j], terms), im1 = Im_T(R[o + j], I[o + j], terms);
        const double re2 = Re_T(R2[o + j], I2[o + j], terms), im2 = Im_T(R2[o + j], I2[o + j], terms);
        const double dB = q1 * im1 + q2 * im2, dA = p1 * re1 + p2 * re2;
        // Chain rule from t to the transformed IP model parameter, together with the overall IP
        // scale. It is common to the amplitude and direction rows.
        const double chain = double(ls.IP_Derivative_From_Model(ipt[j])) * ls.ip_jacobian_scale;
        // Quotient rule for B / A. With A = 5, B = 1, dB = 0.5 and dA = 1 the bracket is 0.1 -
        // 0.04 = 0.06, before the chain factor.
        amplitude[j] = float(chain * (dB / A - B * dA / (A * A)));
        if (direction) direction[j] = float(chain * (im1 / B - b1 * dB / (B * B)) * ds.vector_ip_direction_fac);
    }
    row_offset += nmodel;
}

// Converts `rows` raw rows that start at datum rows_before and writes them to the output files.
// block_flag is -1 for the first block, 0 for a middle one and 1 for the last, and 1 takes
// precedence when a single block is both first and last. The handles stay open in ds between
// calls, so blocks must arrive in datum order. The return value is 0 on success and 1 on failure.
int32_t Jacobian_Complex_Modify(Data_Set& ds, int32_t block_flag, int32_t ngr, int32_t rows, int32_t rows_before,
                                const float* R, const float* I, const float* R2, const float* I2, int32_t nmodel,
                                const float* rt, const float* ipt, const float* data_value_weight, const float* rm,
                                const float* data_error_vector, const int32_t* unused,
                                const float* ip_error_vector)
{
    // Cleared on every call and set again only after the last block is complete on disk, so a run
    // that stops halfway leaves it at 0.
    ds.Model_grid.complex_jacobian_pre_calculate = 0;
    const bool vector = ds.array2 == 16;
    const bool direction = vector && ds.LS_method.vector_use_direction_component == 1;
    const Model_Grid& g = ds.Model_grid;
    // Segment files apply only when the model is spliced from more than one mesh; a 1 by 1 splice
    // uses the ordinary files.
    const bool segment_mode = ds.use_single_jacobian_file_segments == 1 && g.num_splice_x * g.num_splice_y > 1;
    if (segment_mode && direction) {
        Jacobian_Box(nullptr, "Error in complex Jacobian modify", Exclamation,
            "The direction rows of vector arrays cannot be written to the segment Jacobian files.\nSwitch the "
            "direction component off or use one mesh.");
        Close_Modify_Files(ds);
        return 1;
    }

    // 1. The output buffers: room for 2 ngr + 8 rows, or after a failure for fewer.
    int64_t capacity = 2 * int64_t(ngr) + 8;
    float* out = Allocate_Array<float>(size_t(capacity * nmodel));
    float* out_b = direction && out ? Allocate_Array<float>(size_t(capacity * nmodel)) : nullptr;
    if (!out || (direction && !out_b)) {
        // Both buffers are released before the retry, since one may have been obtained and its
        // memory is needed for the smaller pair.
        Release_Array(out);
        Release_Array(out_b);
        ngr = std::max(ngr / 4, 32);
        capacity = 2 * int64_t(ngr) + 8;
        out = Allocate_Array<float>(size_t(capacity * nmodel));
        out_b = direction && out ? Allocate_Array<float>(size_t(capacity * nmodel)) : nullptr;
    }
    if (!out || (direction && !out_b)) {
        Release_Array(out);
        Release_Array(out_b);
        Jacobian_Box(nullptr, "Error Message", Exclamation,
            "Insufficient memory space to use the direct\ncalculation of complex Jacoban matrices.\nBuffer size %d "
            "Model size %d Array size neded %lld\nDisable this option for this data set.",
            ngr, nmodel, static_cast<long long>(capacity * nmodel));
        Close_Modify_Files(ds);
        return 1;
    }

    // 2. The files.
    const char* res_name = segment_mode ? ds.gradsplice : ds.grrowt;
    const char* ip_name = segment_mode ? ds.gradsplice_ip : ds.grrowtip;
    int32_t result = 0;
    int32_t* f = ds.complex_jacobian_files;
    // Segment files are reopened for appending at every block and closed again at its end, so the
    // rows of successive calls accumulate in them.
    if (segment_mode) {
        Close_Modify_Files(ds);
        f[Res_File] = Open_Jacobian_File_For_Appending(ds.gradsplice);
        f[IP_File] = Open_Jacobian_File_For_Appending(ds.gradsplice_ip);
    } else if (block_flag == -1 || f[Res_File] == No_File) {
        Close_Modify_Files(ds);
        f[Res_File] = Create_File_For_Writing(ds.grrowt);
        f[IP_File] = Create_File_For_Writing(ds.grrowtip);
        if (direction) {
            f[Res_Direction_File] = Create_File_For_Writing(ds.grrowt_b);
            f[IP_Direction_File] = Create_File_For_Writing(ds.grrowtip_b);
        }
    }
    if (f[Res_File] == No_File || f[IP_File] == No_File ||
        (direction && (f[Res_Direction_File] == No_File || f[IP_Direction_File] == No_File))) {
        Jacobian_Box(nullptr, "Error in complex Jacobian modify", Box_Yes_No | Box_Icon_Question,
                     "Cannot create files\n%s\nand %s",
            res_name, ip_name);
        result = 1;
    }

    // 3-4. The rows, converted and written in pieces of at most `capacity` rows.
    const LS_Method& ls = ds.LS_method;
    const Potential_Pairs& store = g.Potential_pairs;
    const float* k = store.datum_geometric_factor;
    const float* Vr = store.datum_volt_real;
    const float* Vi = store.datum_volt_imag;
    const bool weighted = ds.appres_inv != 0 && ds.appres_inv != 3;
    // Stops at the first failed piece, so no later rows are written behind a gap.
    for (int32_t first = 0; result == 0 && first < rows; first += int32_t(capacity)) {
        const int32_t count = int32_t(std::min<int64_t>(capacity, rows - first));
        if (!vector) {
#pragma omp parallel for schedule(static)
            for (int32_t r = 0; r < count; ++r) {
                // Two indices run side by side: i counts data over the whole run and selects
                // weights, errors and voltages, while `in` counts from the start of this block and
                // selects the raw rows. With rows_before = 1020, first = 0 and r = 2, i is 1022
                // but `in` is 2 * nmodel.
                const int32_t i = rows_before + first + r;
                const int64_t in = int64_t(first + r) * nmodel;
                const float w = weighted ? data_value_weight[i] : 1.0f;
                const float e = ds.data_error_present >= 1 ? data_error_vector[i] : 1.0f;
                for (int32_t j = 0; j < nmodel; ++j) {
                    const Cell_Terms terms = Terms(rt[j], ipt[j]);
                    const float F =
                        Potential_To_Data_Factor(ds.appres_inv, ds.data_error_present, w, rt[j], rm[i], e, float(ds.sp));
                    out[int64_t(r) * nmodel + j] = float(double(F) * k[i] * Re_Rho(R[in + j], I[in + j], ipt[j], terms));
                }
            }
            // The resistivity rows must be on disk before the IP loop starts, because that loop
            // overwrites the same output buffer.
            if (!Write_Rows(ds, Res_File, res_name, out, count, nmodel)) result = 1;
            if (result == 0) {
#pragma omp parallel for schedule(static)
                for (int32_t r = 0; r < count; ++r) {
                    const int32_t i = rows_before + first + r;
                    const int64_t in = int64_t(first + r) * nmodel;
                    const double E = ds.ip_error_present >= 1 ? ip_error_vector[i] : 1.0;
                    const double vr = Vr[i], vi = Vi[i];
                    for (int32_t j = 0; j < nmodel; ++j) {
                        const Cell_Terms terms = Terms(rt[j], ipt[j]);
                        const double re = Re_T(R[in + j], I[in + j], terms), im = Im_T(R[in + j], I[in + j], terms);
                        // The numerator and vr * vr are the quotient rule for vi / vr. With vr =
                        // 2, vi = 1, im = 0.5 and re = 0.2 it gives (1 - 0.2) / 4 = 0.2, before
                        // the error, chain and scale factors. vr must not be zero.
                        out[int64_t(r) * nmodel + j] = float(double(ls.IP_Derivative_From_Model(ipt[j])) *
                                                             (vr * im - vi * re) / (vr * vr * E) * ls.ip_jacobian_scale);
                    }
                }
                if (!Write_Rows(ds, IP_File, ip_name, out, count, nmodel)) result = 1;
            }
        } else {
            // Pass 0 makes the resistivity rows and pass 1 the IP rows. They share out and out_b,
            // so each pass writes its rows before the next begins.
            for (int pass = 0; pass < 2 && result == 0; ++pass) {
                // The row functions advance the offset themselves, so it has to go back to the
                // start of the piece for the second pass. The data loop stays serial for the same
                // reason; the parallel work is over the cells inside each row.
                int64_t offset = int64_t(first) * nmodel;
                for (int32_t r = 0; r < count; ++r) {
                    float* a = out + int64_t(r) * nmodel;
                    float* b = direction ? out_b + int64_t(r) * nmodel : nullptr;
                    if (pass == 0)
                        Jacobian_Complex_Vector_Res_Rows(ds, rt, ipt, data_value_weight, rm, data_error_vector, k,
                                                         float(ds.sp), rows_before + first + r, offset, nmodel, a, b,
                                                         R, I, R2, I2);
                    else
                        Jacobian_Complex_Vector_IP_Rows(ds, rt, ipt, unused, rows_before + first + r, offset, nmodel,
                                                        a, b, R, I, R2, I2);
                }
                const bool written =
                    Write_Rows(ds, pass == 0 ? Res_File : IP_File, pass == 0 ? res_name : ip_name, out, count, nmodel) &&
                    (!direction || Write_Rows(ds, pass == 0 ? Res_Direction_File : IP_Direction_File,
                                              pass == 0 ? ds.grrowt_b : ds.grrowtip_b, out_b, count, nmodel));
                if (!written) result = 1;
            }
        }
    }
    // Only out_b can go now: out still serves as the work buffer when the direction rows are
    // appended below.
    Release_Array(out_b);

    // 5-6. The last block closes the files and puts the direction rows behind the amplitude rows.
    if (result != 0) {
        Close_Modify_Files(ds);
    } else if (segment_mode || block_flag == 1) {
        bool closed = true;
        for (int32_t& h : ds.complex_jacobian_files) {
            // A nonzero result from closing counts as a failed save. The loop carries on after it,
            // so the remaining handles are still closed and reset.
            if (h != No_File && Close_File(h) != 0) closed = false;
            h = No_File;
        }
        if (!closed) {
            Jacobian_Box(nullptr, "Jacobian Save Error", Exclamation,
                         "Error in closing the complex Jacobian files\n%s\n%s",
                res_name, ip_name);
            result = 1;
        }
        // Appending works on file names, so all four files have to be closed first. It runs once,
        // at the last block, and passes ds.mdata as the row count because the direction files then
        // hold the whole run, not just this block.
        if (result == 0 && direction && !segment_mode &&
            (!Append_Jacobian_File_Rows(ds.grrowt, ds.grrowt_b, ds.mdata, nmodel, out) ||
             !Append_Jacobian_File_Rows(ds.grrowtip, ds.grrowtip_b, ds.mdata, nmodel, out))) {
            Jacobian_Box(nullptr, "Jacobian Save Error", Exclamation,
                "Error in appending the direction rows of\n%s\nand %s\nto the Jacobian files.", ds.grrowt_b,
                ds.grrowtip_b);
            result = 1;
        }
        if (result == 0 && block_flag == 1) ds.Model_grid.complex_jacobian_pre_calculate = 1;
    }
    Release_Array(out);
    return result;
}

namespace {

// Everything one Jacobian call holds; released and closed on every exit.
struct Cmplx_Work {
    float* gfacm = nullptr;
    int64_t* starts = nullptr;
    int32_t* table = nullptr;
    int32_t* classes = nullptr;
    float* coupling = nullptr;
    float* coupling_i = nullptr;
    float* vtemp = nullptr;
    float* potentials = nullptr;
    float* work = nullptr;
    float* work_i = nullptr;
    float* rows = nullptr;   // R then I, each half `half` floats
    float* rows_b = nullptr; // R2 then I2
    float* receivers = nullptr;
    float* receivers_b = nullptr;
    float* source = nullptr;
    File_Handle real_file = No_File;
    File_Handle imag_file = No_File;
    ~Cmplx_Work()
    {
        Close_File(real_file);
        Close_File(imag_file);
        for (float** a : {&gfacm, &coupling, &coupling_i, &vtemp, &potentials, &work, &work_i, &rows, &rows_b,
                          &receivers, &receivers_b, &source})
            Release_Array(*a);
        Release_Array(starts);
        Release_Array(table);
        Release_Array(classes);
    }
};


// Runs the calculation in order: tables, element coefficients, placement of the node potentials,
// buffers, then the data groups. It returns 0 on success and nonzero on failure. The output files
// belong to ds and not to w, so its caller closes them.
int32_t Cmplx_Steps(Data_Set& ds, const float* rt, const float* ipt, const float* rm, const int32_t* unused,
                    const float* data_error_vector, const float* ip_error_vector, const Data_Point* records,
                    Window* window, Cmplx_Work& w)
{
    SemiStructured& ss = ds.Semistructured;
    Model_Grid& g = ds.Model_grid;
    const int32_t mdata = ds.mdata, nmodel = g.nmodel_blocks;
    const int64_t n = ss.number_nodes_ss;
    const bool vector = ds.array2 == 16;
    const Potential_Pairs& pairs = g.Potential_pairs;

    // 1-2. Data and element tables, block starts, hit classes.
    Trace_Line("Finite_Element_Jacobian_Cmplx_data mdata %d num_curpot %d num_ele %d number_nodes %d mdata %d nmodel "
               "%d array2 %d\n",
               mdata, ds.num_point_elecs, ss.number_elements, int32_t(n), mdata, nmodel, ds.array2);
    // Everything the later steps index or dereference without a further test is checked here,
    // including that the stored complex voltages cover all data.
    if (mdata < 1 || nmodel < 1 || n < 1 || !ss.elements || !ss.vtemp_start || !ss.Jacobian_ia ||
        ss.total_blocks_model < nmodel || (vector && !ds.vector_datum) || pairs.datum_capacity < mdata) {
        Jacobian_Box(window, "Error Message", Exclamation,
            "The complex finite-element Jacobian cannot be calculated:\nthe mesh, its element coefficients, the data "
            "records or the complex potential differences are missing.");
        return 1;
    }
    w.gfacm = Allocate_Array<float>(size_t(mdata) + 1);
    w.starts = Allocate_Array<int64_t>(size_t(nmodel) + 1);
    w.table = Allocate_Array<int32_t>(9 * size_t(ss.number_elements) + 1);
    w.classes = Allocate_Array<int32_t>(size_t(mdata) + 1);
    if (!w.gfacm || !w.starts || !w.table || !w.classes) {
        Jacobian_Box(window, "Error Message", Exclamation,
            "Insufficient memory for the data and element tables\nin Finite_Element_Jacobian_Cmplx_data");
        return 1;
    }
    for (int32_t i = 0; i < mdata; ++i) w.gfacm[i] = float(records[i].gfacm);
    // T is the total size of the block lists and sets the length of the coupling buffers; w.starts
    // has one entry more than there are cells.
    const int64_t T = ss.Calculate_Finite_Element_Jacobian_ksort_block_ss(nmodel, w.starts);
    ss.Set_Elements_Nodes_List(w.table);
    int32_t h4 = 0;
    if (T > 0) {
        w.coupling = Allocate_Array<float>(2 * size_t(T) + 32);
        w.coupling_i = w.coupling ? Allocate_Array<float>(2 * size_t(T) + 32) : nullptr;
        if (!w.coupling_i) {
            Jacobian_Box(window, "Error Message", Exclamation, "Insufficient memory for cp18");
            return 1;
        }
        h4 = Check_Data_Electrode_Hits(ds, records, w.classes);
    }

    // 3. The element coefficients.
    const int64_t size_vtemp = ss.size_vtemp;
    // The extra element keeps the request above zero even when there are no coefficients.
    w.vtemp = Allocate_Array<float>(size_t(std::max<int64_t>(size_vtemp, 0)) + 1);
    if (!w.vtemp) {
        Jacobian_Box(window, "Error Message", Exclamation,
                     "Insufficient memory for finite-element Jacobian matrix calculation");
        return 1;
    }
    FILE* coefficients = Open_Stream_For_Reading(ds.LS_method.jacobfx_file);
    if (!coefficients) {
        Update_Progress("Error in opening real Jacobian file", 0);
        Jacobian_Box(window, "Error Message", Exclamation, "Error in opening Jacobian file");
        return 1;
    }
    const int64_t got = read_floats_chunked(coefficients, w.vtemp, size_vtemp);
    std::fclose(coefficients);
    if (got < size_vtemp) {
        beep_asterisk();
        char text[200];
        std::snprintf(text, sizeof text, "Error in reading real FEM coefficients file %lld %lld",
                      static_cast<long long>(size_vtemp), static_cast<long long>(4 * got));
        Update_Progress(text, 0);
        Jacobian_Box(window, "Error Message", Exclamation, "%s", text);
        return 1;
    }
    // The coefficient file is consumed once it is fully in memory, so another run needs it to be
    // written again. After a short read it is left in place.
    Delete_File(ds.LS_method.jacobfx_file);

    // 4-7. Where the node potentials live.
    if (vector) g.always_load_potentials_Jacobian_ram = 1;
    int64_t file_bytes = 0, file_bytes_i = 0;
    get_file_size(ds.potentials_nodes, file_bytes);
    get_file_size(ds.potentials_nodes_i, file_bytes_i);
    // R is the number of node vectors in the potentials file, one float per node. With n = 1000 a
    // file of 400000 bytes gives R = 100.
    const int64_t R = file_bytes / (4 * n);
    // A count of floats, with the factor 2 for the real and imaginary parts. For nmodel = 500, T =
    // 10000, n = 1000 and R = 100 it is 16000 + 20000 + 272000 = 308000.
    const int64_t need = 32 * int64_t(nmodel) + 2 * T + 2 * n * (R + 36);
    int64_t free_floats = 0;
    float free_gib = 0;
    get_free_memory(free_floats, free_gib);
    int32_t memp = 0;
    // Other arrays must find about 11 percent more free memory than needed: 308000 floats need
    // more than 342222 free. Vector arrays skip this estimate and rely on the trial allocation
    // alone.
    if (g.always_load_potentials_Jacobian_ram == 1 && (vector || free_floats > need * 10 / 9)) {
        // A trial allocation of 8 bytes per needed float, twice the actual float size. It is freed
        // at once and only decides between memory and file access.
        void* probe = Allocate_Pages(size_t(8 * need));
        memp = probe ? 1 : 0;
        Free_Pages(probe);
        Trace_Line(memp ? "Load all into memory\n" : "Force read from disk\n");
    }
    Trace_Line("\n mem_free_byte %lld\n mem_free_float %lld\n mem_free_gb %.1f\n mem_need_float %lld\n memp %d\n",
               static_cast<long long>(4 * free_floats), static_cast<long long>(free_floats), double(free_gib),
               static_cast<long long>(need), memp);
    if (vector && !memp) {
        Jacobian_Box(window, "Vector Array Error Message", Exclamation,
            "FEM complex Jacobian calculation\nInsufficient memory for vector array!\nNumber electrodes used %d. Mesh "
            "size %d\nNumber of model cells %d.\nArray size required %lld",
            ds.nelec_use, int32_t(n), nmodel, static_cast<long long>(need));
        return 1;
    }
    // The length of one half of the potentials array: the R vectors plus three spare ones and one
    // float. The real half starts at 0 and the imaginary half at P.
    const int64_t P = (R + 3) * n + 1;
    if (memp) {
        w.potentials = Allocate_Array<float>(2 * size_t(P));
        if (!w.potentials) {
            // Not an error: the potentials are then read from their files group by group.
            memp = 0;
        } else if (file_bytes_i != file_bytes ||
                   Read_Potentials_For_Jacobian(ds.potentials_nodes, w.potentials, R, n,
                                                "Finite-element method. Potentials data values.") != 0 ||
                   Read_Potentials_For_Jacobian(ds.potentials_nodes_i, w.potentials + P, R, n,
                                                "Finite-element method. Potentials data values.") != 0) {
            return Report_Potentials_Read(ds.nbatch != 0, ds.potentials_nodes_i, window);
        }
    }
    // A positive h4 from Check_Data_Electrode_Hits doubles the work area for file access from 6 to
    // 12 node vectors.
    const int32_t work_rows = h4 > 0 ? 12 : 6;
    if (!memp) {
        w.work = Allocate_Array<float>(size_t(work_rows * n) + 1);
        w.work_i = w.work ? Allocate_Array<float>(size_t(work_rows * n) + 1) : nullptr;
        w.real_file = Open_File_For_Reading(ds.potentials_nodes);
        w.imag_file = Open_File_For_Reading(ds.potentials_nodes_i);
        if (!w.work_i) {
            Jacobian_Box(window, "Memory Error", Exclamation,
                "Insufficient memory for the potentials work area\nin Finite_Element_Jacobian_Cmplx_data");
            return 1;
        }
        if (w.real_file == No_File || w.imag_file == No_File)
            return Report_Potentials_Read(ds.nbatch != 0, ds.potentials_nodes_i, window);
    }

    // 8. Rows per block and the buffers.
    int64_t values_per_block = 0;
    int32_t ngr = Jacobian_Buffer_Rows(1, nmodel, mdata, values_per_block, float(ds.Data_lim_sys.ssd_cache));
    // Any value outside 16 to 1024 becomes 1024, a too small one as well: 8 and 2000 both give
    // 1024.
    if (ngr < 16 || ngr > 1024) ngr = 1024;
    // Vector arrays keep a second pair of row buffers, so halving the rows keeps the total about
    // the same.
    if (vector) ngr /= 2;
    // A block can reach ngr - 1 rows, so ngr + 5 leaves a margin. For nmodel = 500 and ngr = 1024
    // each half holds 514504 floats.
    int64_t half = int64_t(nmodel) * (ngr + 5) + 4;
    w.rows = Allocate_Array<float>(2 * size_t(half));
    for (int32_t fallback : {64, 16}) {
        if (w.rows) break;
        ngr = fallback;
        // half must be recomputed along with ngr, since it also places the imaginary rows inside
        // the buffer.
        half = int64_t(nmodel) * (ngr + 5) + 4;
        w.rows = Allocate_Array<float>(2 * size_t(half));
    }
    if (w.rows && vector) w.rows_b = Allocate_Array<float>(2 * size_t(half));
    if (!w.rows || (vector && !w.rows_b)) {
        Jacobian_Box(window, "Memory Error", Exclamation,
            "Insufficient memory for grtemp_r\nin Finite_Element_Jacobian_Cmplx_data\nngr %d mem_gr %lld", ngr,
            static_cast<long long>(2 * half));
        return 1;
    }
    // Room for four node vectors, real and then imaginary, with the imaginary part starting at 4 n
    // + 8. The source holds one vector for each part, split at n + 8.
    w.receivers = Allocate_Array<float>(2 * (4 * size_t(n) + 8));
    w.source = w.receivers ? Allocate_Array<float>(2 * (size_t(n) + 8)) : nullptr;
    if (w.source && vector) w.receivers_b = Allocate_Array<float>(2 * (4 * size_t(n) + 8));
    if (!w.source || (vector && !w.receivers_b)) {
        Jacobian_Box(window, "Memory Error", Exclamation,
            "Insufficient memory for qdiff_r\nin Finite_Element_Jacobian_Cmplx_data\nnumber_nodes %d\n", int32_t(n));
        return 1;
    }
    float* receivers_i = w.receivers + 4 * n + 8;
    float* source_i = w.source + n + 8;
    float* receivers_b_i = vector ? w.receivers_b + 4 * n + 8 : nullptr;
    float* Rr = w.rows;
    float* Ir = w.rows + half;
    float* R2 = vector ? w.rows_b : nullptr;
    float* I2 = vector ? w.rows_b + half : nullptr;

    // 9. The outputs and the diagonals.
    Update_Progress("Calculating FEM Complex Jacobian in-place files set", 0);
    Delete_File(ds.grrowt);
    Delete_File(ds.grrowtip);
    g.Check_Zero_Cell_Flags();
    Close_Modify_Files(ds);
    char text[160];
    std::snprintf(text, sizeof text, "Jacobian calculation for %d data points", mdata);
    Update_Progress(text, 0);
    double* diag_res = ds.LS_method.diag_hessian_res;
    double* diag_ip = ds.LS_method.diag_hessian_ip;
    // The diagonals are summed block by block, so they must start from zero. Either pointer may be
    // null, and that sum is then skipped.
    if (diag_res) Zero_Double_Array(nmodel, diag_res);
    if (diag_ip) Zero_Double_Array(nmodel, diag_ip);

    // 10. The groups.
    const Node_Potential_Store real{memp, n, pairs.offset_pot, pairs.offset_capacity, w.potentials, R * n,
                                    w.real_file, w.work, work_rows};
    // Mirrors the real store, with the imaginary array, file and work area. Both use the same pair
    // offsets, so a datum finds its two parts at the same place.
    const Node_Potential_Store imag{memp, n, pairs.offset_pot, pairs.offset_capacity,
                                    w.potentials ? w.potentials + P : nullptr, R * n, w.imag_file, w.work_i,
                                    work_rows};
    const Element_Kernel_Input mesh{ss.Jacobian_ia, ss.Jacobian_ja, w.starts, ss.vtemp_start, w.vtemp, w.table, nmodel};
    const int32_t mask = Progress_Mask_By_Nodes(n);
    // b counts the rows waiting in the buffer and before the rows already written, so before + b
    // equals i at the top of each turn.
    int32_t b = 0, before = 0;
    for (int32_t i = 0; i < mdata;) {
        int32_t c = w.classes[i];
        // The class decides how many data are done together: 4 takes four, 3 takes two and
        // anything lower takes one. Capping it at 2 therefore forces one datum at a time, and the
        // next datum is then looked up under its own class.
        if ((ds.long_electrodes > 0 || g.grad_fix == 1) && c > 2) c = 2;
        // Vector data end up in class 1 or 2, so they always advance by one row, as the row
        // functions for vector arrays expect.
        if (vector && c == 0) c = 1;
        if (vector && c > 2) c = 2;
        if ((i & mask) == 0) Progress_Text_Cmplx_Jacobian(1, 1, int(n), mdata, i, mdata, memp, ds.nelec_use);
        if (Set_Potentials_Second_Electrode_Cmplx(ds, records, c, i, real, imag, w.source, source_i, w.receivers,
                                                  receivers_i, vector ? w.receivers_b : nullptr, receivers_b_i) != 0)
            return Report_Potentials_Read(ds.nbatch != 0, ds.potentials_nodes_i, window);
        const int64_t at = int64_t(b) * nmodel;
        Calculate_Element_Jacobian_Rows_Cmplx(mesh, at, c, w.source, source_i, w.receivers, receivers_i, w.coupling,
                                              w.coupling_i, Rr, Ir);
        if (vector)
            Calculate_Element_Jacobian_Rows_Cmplx(mesh, at, std::max(c, 2), w.source, source_i, w.receivers_b,
                                                  receivers_b_i, w.coupling, w.coupling_i, R2, I2);
        const int32_t r = c == 4 ? 4 : c == 3 ? 2 : 1;
        b += r;
        i += r;
        const bool last = i >= mdata;
        // The last block takes flag 1 even when it is also the first, so that its files are closed
        // and completed.
        const int32_t flag = last ? 1 : before == 0 ? -1 : 0;
        // Writing at ngr - 4 rows leaves room for the largest group: at most ngr - 5 rows are
        // waiting when a group of four is added, which makes ngr - 1.
        if (b >= ngr - 4 || last) {
            if (diag_res) Accumulate_Diagonal_Hessian(nmodel, b, Rr, diag_res);
            if (diag_ip) Accumulate_Diagonal_Hessian(nmodel, b, Ir, diag_ip);
            if (Jacobian_Complex_Modify(ds, flag, ngr, b, before, Rr, Ir, R2, I2, nmodel, rt, ipt, ds.ydiff_factor,
                                        rm, data_error_vector, unused, ip_error_vector) != 0) {
                Jacobian_Box(window, "Error Message", Exclamation, "FEM cmplx Jacobian error %d at data %d", 1, i);
                return 1;
            }
            before += b;
            b = 0;
            if (last) break;
        }
    }

    // 11. The potentials are spent.
    Close_File(w.real_file);
    Close_File(w.imag_file);
    w.real_file = w.imag_file = No_File;
    Delete_File(ds.potentials_nodes);
    Delete_File(ds.potentials_nodes_i);
    Update_Progress("Calulating FEM complex Jacobian final close", 0);
    return 0;
}

} // namespace

int32_t Finite_Element_Jacobian_Cmplx_data(Data_Set& ds, const float* rt, const float* ipt, const float* rm,
                                           const int32_t* unused, const float* data_error_vector,
                                           const float* ip_error_vector, const Data_Point* records,
                                           Window* window)
{
    int32_t result;
    {
        // The inner scope releases the buffers and input files before the output files are closed.
        Cmplx_Work work;
        result = Cmplx_Steps(ds, rt, ipt, rm, unused, data_error_vector, ip_error_vector, records, window, work);
    }
    // Needed for the exits between two blocks, such as a failed read of the potentials, when
    // Jacobian_Complex_Modify has left its files open for the next block.
    Close_Modify_Files(ds);
    return result;
}
