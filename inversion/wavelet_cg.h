// The conjugate-gradient solve on the wavelet-compressed Jacobian and its pieces
// (inversion/wavelet_conjugate_gradient.cpp).
#pragma once
#include "platform/file_io.h"

#include <cstdint>

class Data_Set;

// The system A = J^T W J + M with J held as its kept wavelet coefficients.
struct Wavelet_CG_System {
    const Data_Set* data_set = nullptr;  // n2, wave_index and wave_pad_decay of its LS_method
    int32_t data_norm = 0;               // the weights enter the products only when this is 1
    const float* weights = nullptr;
    int64_t rows = 0;
    int32_t n = 0;
    const float* M = nullptr;
    const int64_t* rowptr = nullptr;     // roughness rows, 1-based, diagonal first
    const int32_t* col = nullptr;
    const int64_t* numwave = nullptr;    // row offsets (rows + 1)
    const float* values = nullptr;       // kept coefficients
    const int32_t* positions = nullptr;  // their wave positions, below n2
    int64_t coefficients = 0;
    int32_t threads = 1;                 // per-thread slices of the products
    float* wave = nullptr;               // (n2 + 2) x threads floats
};

// Reads count 4-byte values in pieces; the bytes read.
int64_t Read_Array_Chunked(File_Handle file, void* values, int64_t count);
// v (n model values) into wave order, padded to n2 with zeros or a tail halving per position
// (wave_pad_decay 1); `work` holds n2 floats.
void Model_To_Wave_Order(const Data_Set& data_set, float* v, float* work);
// d = 1 / (diagonal + diagonal of M) with scale_cg 1; the identity otherwise, or when some
// entry is at most 1e-8 (a parameter seen by no datum and no damping).
void Wavelet_Preconditioner(int32_t scale_cg, int32_t n, float* d, const float* M, const int64_t* rowptr,
                            const int32_t* col, const double* diagonal);
// y = A v; y holds n x threads floats (the result in the first n), `work` 2n + 1 + max(rows, n2).
void Jacobian_Vector_Product_Wavelet(const Wavelet_CG_System& system, const float* v, float* y, float* work);
// Preconditioned CG from x = 0. 0; 1 after the "Data error" box when the right-hand side is
// (nearly) zero, or after a box when a work vector cannot be had.
int32_t Linear_CG_Wavelet(const Wavelet_CG_System& system, float* x, const float* b, const float* d,
                          float convergence_limit, int32_t* iterations = nullptr);
