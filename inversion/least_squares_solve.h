// One damped, smoothness-constrained Gauss-Newton step: the right-hand side J^T W r streamed
// from the Jacobian file, the constraint terms on both sides, and the two solves: the direct
// one (J^T W J formed with DSYRK in double, dense Cholesky) and preconditioned conjugate
// gradients with the whole Jacobian in memory.
//
// The roughness matrix R and its modified copy M share LS_Method's filter_rowptr / filter_col
// (1-based; row i holds its diagonal and the columns above i). Matrices handed to BLAS and
// LAPACK are column-major; a packed lower triangle holds column j (A(j, j) .. A(n - 1, j)) at
// position j n - j (j - 1) / 2 onwards.
#pragma once
#include <cstdint>
#include <cstdio>

class Data_Set;

// ---- Right-hand side ----
// b = J^T (w o r) over the model parameters (the L1 data weights w are written to rd_res /
// rdip first; under the L2 norm the residuals enter unweighted). 0; 1 when the Jacobian file
// cannot be opened or read whole or a work array cannot be had (each after a box).
int32_t Calculate_RHS(Data_Set& data_set, int32_t data_norm, float eps, const char* jacobian_file, int32_t nmodel,
                      int32_t m, const float* residuals, const float* ip_residuals, double* b, int32_t ip_flag);
// b[j] += sum over the block's rows i of block[i][j] d[row + i] (double), in parallel over the
// columns; then row += rows.
void Calculate_RHS_Parallel(int32_t nmodel, int64_t& row, int64_t rows, const float* block, double* b,
                            const double* d);

// ---- Constraint terms ----
// b -= lambda R (x - x_ref) when olden is 1 (x = ln model, or the IP parameters); with a
// time-lapse asymmetric penalty b -= lambda x its gradient after the first slice. 0, or 1 after a box when its work
// vectors cannot be had.
int32_t Modify_RHS_Vector_Roughness_Filter(Data_Set& data_set, int32_t use_reference, int32_t ip_flag,
                                           const float* reference_model, const float* model, int32_t n, float damping,
                                           const float* roughness, double* b);
// The packed lower triangle H gets lambda R' and the damping, barrier and fixed-region
// diagonal (R' = R with row i scaled by 1 + barrier weight when barrier_on_roughness is set).
// A time-lapse H in band form (band_width set) gets the diagonal f_i alone and every stored
// entry of row i scaled by 1 + barrier weight.
void Modify_Hessian(Data_Set& data_set, int32_t limit_flag, const float* limit_reference, const float* fix_weight,
                    const float* model, int32_t n, float damping, const float* roughness, double* H);

// ---- Normal equations and the dense solve ----
// Codes of the normal-equation routines: the matrix file failures leave H complete; the
// last two mean H was not formed.
enum : int32_t {
    Hessian_File_Short = 1,
    Hessian_File_Not_Created = 2,
    Hessian_Missing = 2,
    Hessian_Work_Missing = 3,
};
// J^T W J into H as a packed lower triangle (W only when data_norm is non-zero: the Jacobian
// is scaled by sqrt(w) in place and restored afterwards), and "hess_file.bin" /
// "hess_file_ip.bin" when the model resolution is asked for. 0, or a code above.
int32_t Calculate_Hessian_File(Data_Set& data_set, int32_t data_norm, int32_t ip_flag, int64_t rows, int32_t n,
                               const float* weights, float* Jt, double* H);
// J^T J by row blocks of at most 512 .. 2,048 rows (a quarter of the rows, at least 1) with
// DSYRK into the lower triangle of H, then packed in place.
int32_t Normal_Equations_Lapack(Data_Set& data_set, int32_t ip_flag, int32_t n, int64_t rows, const float* Jt,
                                double* H);
// Writes the packed triangle of H (n (n + 1) / 2 doubles, no header); of a time-lapse band
// matrix the first survey's block in the same layout. 0; 1 short write; 2 the file cannot be
// created (each after a box).
int32_t Hessian_Write_File(Data_Set& data_set, const char* path, const double* H, int32_t n);
// Writes count doubles in pieces of at most 1,048,576 and flushes; the number written.
int64_t Write_Array_Chunked(FILE* file, const double* values, int64_t count);
// Packed lower triangle -> full symmetric column-major matrix, in place.
void Fill_Hessian_Dense(int32_t n, double* H);
// A(i, k) = A(k, i) for k <= i: the upper triangle copied onto the lower one.
void Copy_Upper_To_Lower_Triangle(int32_t n, double* A);
// Solves H x = b in place (b becomes x) from the packed H: DPOTRF, then DPOTRS. The result is
// the factorisation status (k > 0: the leading minor of order k is not positive definite);
// a failed factorisation leaves b all zeros.
int32_t Cholesky_Dense_Solution_Double(int32_t n, double* H, double* b);

// ---- Conjugate gradients with the whole Jacobian ----
// Loads J (rows x n, data-major) from the Jacobian file and solves (J^T W J + M) x = b.
// 0; 1 when J cannot be held or read, a work vector cannot be had, or the starting residual is
// too small (each after a box).
int32_t Solve_Linear_CG_Dense(Data_Set& data_set, int32_t initial_solution, int32_t data_norm, const float* weights,
                              const char* jacobian_file, int64_t rows, int32_t n, const double* b, double* x,
                              const float* M);
int32_t Solve_Linear_CG_Dense_Mem(Data_Set& data_set, int32_t initial_solution, int32_t data_norm,
                                  const float* weights, const float* J, int64_t rows, int32_t n, const double* b,
                                  double* x, const float* M);
// ---- Conjugate gradients with the wavelet-compressed Jacobian ----
// Loads the kept coefficients of "gradcomp.bin" / "gradcomp_i.bin" (rows by numwave) and
// solves (J^T W J + M) x = b. 0; 1 when they cannot be held, are missing ("gradcomp.bin") or
// short, or the right-hand side is zero; 2 when "gradcomp_i.bin" is missing, short or holds a
// position not below n2 (each after a box; x is then 0).
int32_t Solve_Linear_CG_Wavelet(Data_Set& data_set, int32_t data_norm, const float* weights, int64_t rows, int32_t n,
                                const double* b, double* x, const float* M);
// out[i] = a[i] c[i]; and the sum of the single-precision products in double, in index order.
void Scale_Vector(int64_t n, float* out, const float* a, const float* c);
double Vector_Dot_Product(const float* a, const float* c, int64_t n);
