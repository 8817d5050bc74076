// The dense BLAS and LAPACK routines the inversion calls, in the reference calling form.
//
// Every argument goes by address, matrices are column-major with explicit leading
// dimensions, and integers are 32-bit (the LP64 library). The Fortran symbols take a hidden
// length after the argument list for each character argument; the upper-case wrappers
// supply it, so callers write the reference form only: DPOTRF("L", &n, a, &n, &info).
//
// Any conforming BLAS/LAPACK serves; the build links OpenBLAS.
#pragma once
#include <cstddef>

extern "C" {
void sgemv_(const char* trans, const int* m, const int* n, const float* alpha, const float* a, const int* lda,
            const float* x, const int* incx, const float* beta, float* y, const int* incy, size_t trans_length);
void dsyrk_(const char* uplo, const char* trans, const int* n, const int* k, const double* alpha, const double* a,
            const int* lda, const double* beta, double* c, const int* ldc, size_t uplo_length,
            size_t trans_length);
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info, size_t uplo_length);
void dpotrs_(const char* uplo, const int* n, const int* nrhs, const double* a, const int* lda, double* b,
             const int* ldb, int* info, size_t uplo_length);
void dpotri_(const char* uplo, const int* n, double* a, const int* lda, int* info, size_t uplo_length);
void ssymm_(const char* side, const char* uplo, const int* m, const int* n, const float* alpha, const float* a,
            const int* lda, const float* b, const int* ldb, const float* beta, float* c, const int* ldc,
            size_t side_length, size_t uplo_length);
void dpbtrf_(const char* uplo, const int* n, const int* kd, double* ab, const int* ldab, int* info,
             size_t uplo_length);
void dpbtrs_(const char* uplo, const int* n, const int* kd, const int* nrhs, const double* ab, const int* ldab,
             double* b, const int* ldb, int* info, size_t uplo_length);
}

// y = alpha op(A) x + beta y, op(A) = A ("N") or its transpose ("T"); A is m x n.
inline void SGEMV(const char* trans, const int* m, const int* n, const float* alpha, const float* a, const int* lda,
                  const float* x, const int* incx, const float* beta, float* y, const int* incy)
{
    sgemv_(trans, m, n, alpha, a, lda, x, incx, beta, y, incy, 1);
}

// C = alpha op(A) op(A)^T + beta C on the `uplo` triangle of the n x n matrix C; with
// trans "T", A is k x n and the product is A^T A.
inline void DSYRK(const char* uplo, const char* trans, const int* n, const int* k, const double* alpha,
                  const double* a, const int* lda, const double* beta, double* c, const int* ldc)
{
    dsyrk_(uplo, trans, n, k, alpha, a, lda, beta, c, ldc, 1, 1);
}

// Cholesky factor of the `uplo` triangle in place; info k > 0: the leading minor of order k
// is not positive definite.
inline void DPOTRF(const char* uplo, const int* n, double* a, const int* lda, int* info)
{
    dpotrf_(uplo, n, a, lda, info, 1);
}

// Solves A X = B with the factor from DPOTRF; B (n x nrhs) becomes X.
inline void DPOTRS(const char* uplo, const int* n, const int* nrhs, const double* a, const int* lda, double* b,
                   const int* ldb, int* info)
{
    dpotrs_(uplo, n, nrhs, a, lda, b, ldb, info, 1);
}

// The inverse of A from its DPOTRF factor, in the `uplo` triangle.
inline void DPOTRI(const char* uplo, const int* n, double* a, const int* lda, int* info)
{
    dpotri_(uplo, n, a, lda, info, 1);
}

// C = alpha A B + beta C (side "L") with A symmetric, stored in its `uplo` triangle.
inline void SSYMM(const char* side, const char* uplo, const int* m, const int* n, const float* alpha, const float* a,
                  const int* lda, const float* b, const int* ldb, const float* beta, float* c, const int* ldc)
{
    ssymm_(side, uplo, m, n, alpha, a, lda, b, ldb, beta, c, ldc, 1, 1);
}

// The same two for a symmetric band matrix with kd off-diagonals in band storage.
inline void DPBTRF(const char* uplo, const int* n, const int* kd, double* ab, const int* ldab, int* info)
{
    dpbtrf_(uplo, n, kd, ab, ldab, info, 1);
}

inline void DPBTRS(const char* uplo, const int* n, const int* kd, const int* nrhs, const double* ab,
                   const int* ldab, double* b, const int* ldb, int* info)
{
    dpbtrs_(uplo, n, kd, nrhs, ab, ldab, b, ldb, info, 1);
}
