// The least-squares step of a time-lapse inversion: N = nmodel_blocks cells per survey,
// T = ntime surveys, n = N T parameters survey after survey.
//
// The Jacobian is block-diagonal: the time-lapse Jacobian file ("gradtime.bin", IP
// "gradtime_ip.bin") holds, survey after survey, c_t = time_series_data_count rows (the
// series_count of the time-lapse record) of N floats; block t starts at row sum_{s<t} c_s of
// the file and of the data weights. Two roads solve (J^T W J + M) x = b: the direct one forms
// the normal equations in LAPACK lower band storage and factors them with DPBTRF, the
// iterative one runs preconditioned conjugate gradients with all blocks in memory.
#pragma once
#include <cstdint>

class Data_Set;
struct Window;

// ---- Band road ----
// Leading dimension of the band storage: one more than the farthest sub-diagonal of the data
// blocks (N - 1) and of the roughness matrix of n parameters (N with the time filter, up to
// N (T - 1) with the barrier rows of the first survey).
int32_t Time_Lapse_Band_Width(const Data_Set& data_set, int32_t n);
// Adds every survey's J_t^T W_t J_t into the band matrix H (columns t N + j, leading dimension
// band_width, which must be set) and writes the blocks to "hessarra.bin" as band columns.
// 0; 1 when the Jacobian file cannot be opened or is short; 2 when a work array cannot be
// had (each after a box). A "hessarra.bin" that cannot be written is reported and the blocks
// still reach H.
int32_t Calculate_Hessian_Time_Lapse(Data_Set& data_set, const float* weights, int32_t data_norm, double* H);
// Factors the band matrix (n columns, leading dimension B) in place and solves for x: the
// factorisation's status when it is not 0, else the solve's.
int32_t Band_Cholesky_Solution(int32_t n, int32_t B, double* H, double* x);

// ---- Conjugate-gradient road ----
// Loads the time-lapse Jacobian of the present solve (time_jacobian_file) and solves
// (J^T W J + M) x = b with M the modified roughness matrix on filter_rowptr / filter_col.
// 0; 1 when the Jacobian cannot be held, opened or read whole, or a work vector cannot be
// had (each after a box; x is then 0).
int32_t Time_Lapse_LCG(Data_Set& data_set, int32_t data_norm, const float* weights, int64_t rows, int32_t N,
                       const double* b, double* x, const float* M, Window* window);
// The same with the blocks in memory (J: block t at row offset sum_{s<t} c_s); 0, or 1 when a
// work vector cannot be had.
int32_t Solve_Time_Lapse_CG(Data_Set& data_set, int32_t data_norm, const float* weights, const float* J, int32_t N,
                            const double* b, double* x, const float* M);
// Iterations at most: n / 3, clamped to 1,000 .. 15,000.
int32_t Time_Lapse_CG_Iteration_Cap(int64_t n);
