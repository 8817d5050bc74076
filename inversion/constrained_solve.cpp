// One damped, smoothness-constrained Gauss-Newton step:
//   (J^T W J + lambda R' + D) dm = g - lambda R (x - x_ref)
// solved by the direct method (normal equations in double, dense Cholesky) or by conjugate
// gradients with the whole or the wavelet-compressed Jacobian, for the resistivity model or
// (IP flag) the IP model; a time-lapse step by the band Cholesky road or the time-lapse
// conjugate gradients.
//
// The model limits act from the second iteration on and never on the IP model. Every work
// array belongs to one call and is released on every path; a failure is reported once with
// its code and the step is still returned (zeros when no solve ran).
#include "inversion/least_squares_solve.h"
#include "inversion/time_lapse_solve.h"

#include "core/data_set.h"
#include "core/progress.h"
#include "core/trace_file.h"

#include "jacobian/jacobian_files.h"

#include "platform/memory.h"
#include "platform/message_box.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Returned for missing memory in this file's own work, which sets it apart from the 1 given when
// the Jacobian cannot be read.
constexpr int32_t Solve_Memory_Error = 2;

// The modified roughness matrix for the model resolution; false when it cannot be created.
bool Write_Modified_Filter_File(const Data_Set& ds, const char* path, int32_t n, const float* modified)
{
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    const LS_Method& ls = ds.LS_method;
    // The row starts are 1-based, so the last one is the entry count plus one. With starts 1, 3, 4
    // for n = 2, k is 4 and there are 3 entries.
    const int64_t k = ls.filter_rowptr[n];
    bool ok = std::fwrite(&n, 4, 1, f) == 1;
    for (int32_t i = 0; ok && i <= n; ++i) {
        // Starts are held in 64 bits but written in 32, so the file can only describe a matrix
        // whose entry count fits a 32-bit integer.
        const int32_t start = int32_t(ls.filter_rowptr[i]);
        ok = std::fwrite(&start, 4, 1, f) == 1;
    }
    const int32_t zero = 0;
    const float zero_value = 0;
    // Columns and values are each followed by one zero, so both arrays take k elements in the
    // file, one more than the entries in use.
    ok = ok && std::fwrite(ls.filter_col, 4, size_t(k - 1), f) == size_t(k - 1) && std::fwrite(&zero, 4, 1, f) == 1;
    ok = ok && std::fwrite(modified, 4, size_t(k - 1), f) == size_t(k - 1) && std::fwrite(&zero_value, 4, 1, f) == 1;
    // Buffered data may only reach the disk on closing, so a failure here counts as a write error
    // too. Write errors are traced, while the false return is kept for a file that could not be
    // opened.
    if (std::fclose(f) != 0) ok = false;
    if (!ok) Trace_Line("Error in writing modified filter file %s\n", path);
    return true;
}

// Shows the box and hands back the code, so both direct solves can return it straight from a
// failed matrix allocation.
int32_t Direct_Memory_Error()
{
    Message_Box(nullptr,
                "Insufficient memory for Standard Gauss-Newton method!\nUse the iterative Incomplete Gaus-Newton "
                "method.",
                "Error Message", Box_Ok | Box_Icon_Exclamation);
    return Solve_Memory_Error;
}

// The constraint terms into the normal matrix H (full or band form), the damped matrix kept
// for the model resolution, and x = b ready for the factorisation.
void Damp_Normal_Equations(Data_Set& ds, int32_t limit_flag, const float* limit_reference, int32_t ip_flag,
                           const float* fix_weight, const float* model, float damping, const float* roughness,
                           int32_t n, double* H, const double* b, double* x)
{
    Update_Progress("Modifying Hessian", 0.0f);
    // In a time-lapse run with a non-zero band_width the terms go into the band form, otherwise
    // into the packed form; H must already hold the normal equations in the matching layout.
    Modify_Hessian(ds, limit_flag, limit_reference, fix_weight, model, n, damping, roughness, H);
    Update_Progress("Saving modified Hessian file", 0.0f);
    // The matrix has to be saved after damping and before the factorisation, which is given the
    // same H to work in.
    if (ds.Sens_reso.Cal_Model_Resolution == 1)
        Hessian_Write_File(ds, ip_flag ? ds.hess_file_damp_ip : ds.hess_file_damp, H, n);
    Update_Progress("Copy ca[]", 0.0f);
    // The solver takes the right-hand side in x and leaves the solution there. b itself stays
    // unchanged.
    std::copy(b, b + n, x);
    Update_Progress("Direct solution least-squares equation", 0.0f);
}

// Reads the Jacobian in transposed order, forms the normal equations in H, adds the constraint
// terms and factorises. A non-zero code skips the steps that follow, yet control still reaches the
// release of H at the end.
int32_t Direct_Solve(Data_Set& ds, int32_t data_norm, const float* weights, const char* jacobian_file, int64_t rows,
                     int32_t limit_flag, const float* limit_reference, int32_t ip_flag, const float* fix_weight,
                     const float* model, float damping, const float* roughness, int32_t n, const double* b, double* x)
{
    Trace_Line("Direct Gauss-Newton method\n");
    Update_Progress("Hessian file", 0.0f);
    // Both factors are widened before multiplying, since n = 50,000 gives 2,500,000,000 elements,
    // more than a 32-bit integer holds. For n = 10,000 the matrix takes 800,000,000 bytes.
    double* H = Allocate_Array<double>(size_t(n) * size_t(n));
    if (!H) return Direct_Memory_Error();
    float* Jt = Allocate_Array<float>(size_t(rows) * size_t(n));
    if (!Jt) {
        Report_Allocation_Failure("the direct least-squares solve", "transposed Jacobian");
        Release_Array(H);
        return Solve_Memory_Error;
    }
    Update_Progress("Read Jacobian", 0.0f);
    int32_t code = 0;
    if (Read_Jacobian_Change_Ordering(jacobian_file, int32_t(rows), n, Jt) != 0) code = 1;
    if (code == 0) {
        Update_Progress("Calculate Hessian", 0.0f);
        Trace_Line("LS_Calculate_Initial_Normal_Equations\n");
        Update_Progress("Calculating normal equations.", 0.0f);
        Update_Progress("Calculating normal equations 2..", 0.0f);
        // A matrix file that cannot be written is reported there; the solve goes on with H.
        if (Calculate_Hessian_File(ds, data_norm, ip_flag, rows, n, weights, Jt, H) == Hessian_Work_Missing)
            code = Solve_Memory_Error;
    }
    // The transposed Jacobian is needed only to form H. Releasing it here, on success and failure
    // alike, frees rows x n floats before the factorisation.
    Release_Array(Jt);
    if (code == 0) {
        Damp_Normal_Equations(ds, limit_flag, limit_reference, ip_flag, fix_weight, model, damping, roughness, n, H, b, x);
        code = Cholesky_Dense_Solution_Double(n, H, x);
        Trace_Line("Cholesky_Dense_Solution_Double end ierr %d\n", code);
    }
    Release_Array(H);
    return code;
}

// The constraint terms are worked into a copy of the roughness matrix, which the conjugate
// gradients add to J^T W J in each product, so the normal matrix is never formed.
int32_t Iterative_Solve(Data_Set& ds, int32_t data_norm, const float* weights, const char* jacobian_file,
                        int64_t rows, int32_t limit_flag, const float* limit_reference, int32_t ip_flag,
                        const float* fix_weight, const float* model, float damping, const float* roughness, int32_t n,
                        const double* b, double* x)
{
    // As the last 1-based row start this is one more than the number of stored entries, so the
    // allocation has room to spare.
    const int64_t entries = ds.LS_method.filter_rowptr[n];
    float* modified = Allocate_Array<float>(size_t(entries) + 1);
    if (!modified) {
        Report_Allocation_Failure("the conjugate-gradient solve", "modified roughness matrix");
        return Solve_Memory_Error;
    }
    Update_Progress("Modifying least-squares equation", 0.0f);
    // `roughness` is the caller's matrix and stays as it is. The damped copy is made afresh in
    // each call because it depends on the present model, the damping and the limits.
    ds.Modify_Roughness_Filter_LCG(limit_flag, limit_reference, fix_weight, model, n, damping, roughness, modified);
    if (ds.Sens_reso.Cal_Model_Resolution == 1) {
        const char* path = ip_flag ? ds.space_modified_filter_ip_file : ds.space_modified_filter_res_file;
        if (!Write_Modified_Filter_File(ds, path, n, modified)) {
            char text[1400];
            std::snprintf(text, sizeof text, "Error in creating modified filter file/n%s.", path);
            Message_Box(nullptr, text, "Filter File Error Message", Box_Ok | Box_Icon_Exclamation);
            // Without the file there is nothing to work the resolution from, so it is switched off
            // and the step is still solved.
            ds.Sens_reso.Cal_Model_Resolution = 0;
        }
    }
    // A zero start matches the 0 passed as the initial solution flag, and it leaves a zero step if
    // the solver gives up before writing x.
    std::fill(x, x + n, 0.0);
    Update_Progress("Linear conjugate-gradient solution", 0.0f);
    int32_t code;
    // Only the uncompressed road is given the Jacobian file and reads the whole matrix into
    // memory; the wavelet solver gets no file name.
    if (ds.LS_method.data_compression == 0) {
        Trace_Line("Iterative linear conjugate-gradient method\n");
        code = Solve_Linear_CG_Dense(ds, 0, data_norm, weights, jacobian_file, rows, n, b, x, modified);
    } else {
        Trace_Line("Iterative linear conjugate-gradient with wavelet compression method\n");
        code = Solve_Linear_CG_Wavelet(ds, data_norm, weights, rows, n, b, x, modified);
    }
    Release_Array(modified);
    return code;
}

// The direct road of a time-lapse step: the band normal equations, the constraint terms in
// band form, DPBTRF / DPBTRS. Only the n x band_width doubles of the band are held.
int32_t Band_Direct_Solve(Data_Set& ds, int32_t data_norm, const float* weights, int32_t limit_flag,
                          const float* limit_reference, int32_t ip_flag, const float* fix_weight, const float* model,
                          float damping, const float* roughness, int32_t n, const double* b, double* x)
{
    Trace_Line("Direct Gauss-Newton method\n");
    Update_Progress("Hessian file", 0.0f);
    // This member also tells Modify_Hessian to use the band layout, so it must be set before the
    // constraint terms are added, and H must be allocated with the same width.
    ds.band_width = Time_Lapse_Band_Width(ds, n);
    // With n = 20,000 and a band of 4,000 this takes 640,000,000 bytes, against 3,200,000,000 for
    // the full matrix.
    double* H = Allocate_Array<double>(size_t(n) * size_t(ds.band_width));
    if (!H) return Direct_Memory_Error();
    Update_Progress("Calculate Hessian", 0.0f);
    Trace_Line("LS_Calculate_Initial_Normal_Equations\n");
    int32_t code = Calculate_Hessian_Time_Lapse(ds, weights, data_norm, H);
    if (code == 0) {
        Damp_Normal_Equations(ds, limit_flag, limit_reference, ip_flag, fix_weight, model, damping, roughness, n, H, b, x);
        code = Band_Cholesky_Solution(n, ds.band_width, H, x);
        // x began as a copy of the right-hand side, so after a failed factorisation it holds no
        // usable step and is cleared.
        if (code != 0) std::fill(x, x + n, 0.0);
        Trace_Line("Cholesky_Dense_Solution_Double end ierr %d\n", code);
    }
    Release_Array(H);
    return code;
}

// Follows the same course as Iterative_Solve, with the modified matrix covering all time slices,
// but writes no filter file for the model resolution.
int32_t Time_Lapse_Iterative_Solve(Data_Set& ds, int32_t data_norm, const float* weights, int64_t rows,
                                   int32_t limit_flag, const float* limit_reference, const float* fix_weight,
                                   const float* model, float damping, const float* roughness, int32_t n,
                                   const double* b, double* x, Window* window)
{
    const int64_t entries = ds.LS_method.filter_rowptr[n];
    float* modified = Allocate_Array<float>(size_t(entries) + 1);
    if (!modified) {
        Report_Allocation_Failure("the time-lapse conjugate-gradient solve", "modified roughness matrix");
        return Solve_Memory_Error;
    }
    Update_Progress("Modifying time-lapse equation", 0.0f);
    ds.Modify_Roughness_Filter_LCG(limit_flag, limit_reference, fix_weight, model, n, damping, roughness, modified);
    std::fill(x, x + n, 0.0);
    Update_Progress("Solving time-lapse least-squares equation", 0.0f);
    Trace_Line("Iterative linear conjugate-gradient time-lapse method\n");
    // The solver is given the blocks of one slice rather than n, while b, x and the modified
    // matrix span all slices.
    const int32_t code = Time_Lapse_LCG(ds, data_norm, weights, rows, ds.Model_grid.nmodel_blocks, b, x, modified,
                                        window);
    Release_Array(modified);
    return code;
}

} // namespace

// Sets up b and x, picks the resistivity or IP inputs, and solves by one of four roads chosen from
// ntime and incomplete_solve. Failures are carried in `code` instead of returning early, so each
// path passes the one place that fills `change`, reports and releases.
int32_t Data_Set::Solve_Constrained_Least_Squares_Equation(const float* reference_model, int32_t data_norm,
                                                           const float* data_weights, const char* jacobian_file,
                                                           int32_t data_rows, int32_t limit_flag,
                                                           const float* limit_reference, int32_t ip_flag,
                                                           const float* fix_weight, const double* rhs,
                                                           const float* model, float* change, float damping,
                                                           Window* window)
{
    LS_Method& ls = LS_method;
    Trace_Line("start Solve_Constrained_Least_Squares_Equation ipflag %d damping factor %.5f data %d model_blocks %d\n",
               ip_flag, damping, data_rows, Model_grid.nmodel_blocks);
    // The time-lapse roads are handed no Jacobian file name as an argument, so the name for this
    // model type is stored in the object before any of them runs.
    std::snprintf(time_jacobian_file, sizeof time_jacobian_file, "%s", ip_flag ? gradtime_ip : gradtime);
    const int64_t rows = int64_t(data_rows) * ls.vector_data_fac;
    // Everything below must be given this value and not limit_flag; in iteration 1 it is 0 even
    // when the caller asks for limits.
    const int32_t limit = ip_flag == 1 ? 0 : (nitcount > 1 ? limit_flag : 0);
    const float* roughness = ip_flag ? ls.filter_val_ip : ls.filter_val;
    const int32_t use_reference = ip_flag ? ls.use_reference_model_ip : ls.use_reference_model;
    // All time slices are solved together: 1,200 blocks and 5 slices give n = 6,000, while ntime
    // of 0 or 1 gives 1,200. rhs, model and change must hold that many values.
    const int32_t n = Model_grid.nmodel_blocks * (ntime > 1 ? ntime : 1);
    double* b = Allocate_Array<double>(size_t(n) + 1);
    double* x = Allocate_Array<double>(size_t(n) + 1);
    int32_t code = 0;
    if (!b || !x) {
        Report_Allocation_Failure("the least-squares solve", "right-hand side and solution vectors");
        code = Solve_Memory_Error;
    }
    if (code == 0) {
        Trace_Line("vector_data_fac %d damping factor %.3f data %lld model %d type solver %d ntime %d   ipflag %d "
                   "rangebound %d\n",
                   ls.vector_data_fac, damping, (long long)rows, n, ls.incomplete_solve, ntime, ip_flag, limit);
        // This has to run before the first solve, because it fills the asymmetric time-lapse
        // gradient and curvature that the right-hand side and matrix terms read.
        if (Impose_Barrier_Functions(model, ip_flag) != 0) code = Solve_Memory_Error;
    }
    // The solve can be run again, so it starts by copying rhs afresh. The roughness term is
    // subtracted from b in place, and without the copy a second pass would subtract it twice.
    auto solve = [&] {
        std::copy(rhs, rhs + n, b);
        if (Modify_RHS_Vector_Roughness_Filter(*this, use_reference, ip_flag, reference_model, model, n, damping,
                                               roughness, b) != 0)
            return Solve_Memory_Error;
        // The order of the tests matters: both time-lapse cases are settled first, so the last two
        // roads only see a single model. Values of incomplete_solve below 2 mean a direct solve, 2
        // and above conjugate gradients.
        if (ntime >= 2 && ls.incomplete_solve < 2)
            return Band_Direct_Solve(*this, data_norm, data_weights, limit, limit_reference, ip_flag, fix_weight,
                                     model, damping, roughness, n, b, x);
        if (ntime >= 2)
            return Time_Lapse_Iterative_Solve(*this, data_norm, data_weights, rows, limit, limit_reference,
                                              fix_weight, model, damping, roughness, n, b, x, window);
        if (ls.incomplete_solve < 2)
            return Direct_Solve(*this, data_norm, data_weights, jacobian_file, rows, limit, limit_reference, ip_flag,
                                fix_weight, model, damping, roughness, n, b, x);
        return Iterative_Solve(*this, data_norm, data_weights, jacobian_file, rows, limit, limit_reference, ip_flag,
                               fix_weight, model, damping, roughness, n, b, x);
    };
    if (code == 0) code = solve();
    // A step that takes cells of no forbidden change the forbidden way is solved again with
    // those cells held at no change (twice at most, for cells the second step takes there).
    for (int32_t pass = 0; code == 0 && ip_flag == 0 && pass < 2 && Hold_Asymmetric_Crossings(model, x) > 0; ++pass)
        code = solve();
    Trace_Line("After Solution_Double ierr %d\n", code);
    // x is null only when its allocation failed, and the caller then gets a zero change instead of
    // an unset array.
    for (int32_t i = 0; i < n; ++i) change[i] = x ? float(x[i]) : 0.0f;
    if (code > 0) {
        char text[96];
        std::snprintf(text, sizeof text, "Error in least-squares solution step\nError code %d", code);
        Message_Box(window, text, "Error message", Box_Ok | Box_Icon_Exclamation);
    }
    // The loop runs only when tracing is on. It prints the first ten, the middle and the last ten
    // values: for n = 100 those are indices 0 to 9, 50 and 90 to 99, and up to n = 20 the whole
    // vector.
    if (trace_file.enabled) {
        Trace_Line("Parameter change vector n %d fmarq %.3f ierr %d\n i   b\n", n, damping, code);
        for (int32_t i = 0; i < n; ++i)
            if (i < 10 || i == n / 2 || i >= n - 10) Trace_Line("%4d %8.5f\n", i + 1, change[i]);
    }
    Trace_Line("Data_Set::Solve_Constrained_Least_Squares_Equation  free arrays\n");
    Release_Array(b);
    Release_Array(x);
    Trace_Line("Data_Set::Solve_Constrained_Least_Squares_Equation ext ierr %d\n", code);
    return code;
}
