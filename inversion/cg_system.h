// The system matrix A = J^T W J + M of the conjugate-gradient solves and its products.
//
// J is the whole Jacobian (rows x n floats, data-major: row i of n values); W the L1 data
// weights, which enter the products only when the data norm flag is exactly 1; M the modified
// roughness matrix on LS_Method's upper-triangle rows. For the products M is also held by its
// lower half (built once per solve), so every row of M v is one independent sum and the
// result does not depend on the thread count.
#pragma once
#include <cstdint>

class Data_Set;

struct CG_System {
    int32_t data_norm = 0;
    const float* weights = nullptr;
    const float* J = nullptr;
    int64_t rows = 0;
    int32_t n = 0;
    const float* M = nullptr;
    const int64_t* rowptr = nullptr;    // 1-based, upper triangle with the diagonal first
    const int32_t* col = nullptr;
    int64_t* lower_ptr = nullptr;       // 0-based starts of the lower half by rows (n + 1)
    int32_t* lower_col = nullptr;
    float* lower_val = nullptr;
    int32_t own_kernels = 0;            // 1: the program's threaded kernels; 0: SGEMV
    int32_t threads = 1;
    float* work = nullptr;              // one value per data row (at least 2 n)
    float* slices = nullptr;            // own kernels: n per thread

    // The lower half of M and the work vectors; false after a box naming what was not had.
    bool Prepare(const Data_Set& data_set);
    void Release();
};

// y = A v.
void Jacobian_Vector_Product(const CG_System& system, const float* v, float* y);
// d = 1 / diag(A) with scale_cg 1 (the identity when some diagonal entry is at most 1e-8,
// which would make its entry infinite), else all 1.
void Diagonal_Preconditioner(int32_t scale_cg, const CG_System& system, float* d);
// d[j] = sum over the data rows of J[i][j]^2 (x w[i] when the data norm flag is non-zero).
void Diagonal_Preconditioner_Jacobian(const CG_System& system, float* d);
// Preconditioned conjugate gradients from x (initial_solution 1) or 0; 0, or 1 after the
// "Data error" box when the starting residual is too small (x then as it came). The
// iterations run go to `iterations` when given.
int32_t Linear_Conjugate_Gradient(const Data_Set& data_set, int32_t initial_solution, const CG_System& system,
                                  float* x, const float* b, const float* d, float convergence_limit,
                                  int32_t* iterations = nullptr);
