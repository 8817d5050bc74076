// The dense kernels of the block solver's numeric factorisation.
//
// Every dense step of the factorisation is one trapezoid update: source columns
// src[0..nsrc-1] and target columns tgt[0..nt-1] indexed by the same active rows, target
// column c holding rows c .. rows-1 (row c is its diagonal), and
//     tgt[c][i] -= sum over k of src[k][c] * src[k][i]      (c <= i < rows).
// The block update of a supernode by an earlier one, the update of the rest of a supernode
// by one of its cache blocks, and the update of a column by the earlier columns of its
// block (nt = 1) are all of this form. The complex form is the same with complex products
// and no conjugation, real and imaginary parts in separate arrays.
//
// Arithmetic, identical at every level so results do not depend on the instruction set
// beyond fusing: each target value is one running sum that starts from the stored value and
// subtracts the products in source order k = 0, 1, ...; levels 0 to 2 round each product and
// then the difference, levels 3 and 4 fuse the two (one rounding). The complex running sums
// subtract lr xr, add li xi (real part) and subtract li xr, lr xi (imaginary part) in that
// order. Rows are split among threads in tiles, so the result is also the same for any
// thread count.
#pragma once
#include <cstdint>

// One tile: target columns c0 .. c0+nc-1 (nc <= 4), rows max(i0, c) .. i1-1 of each.
using Tile_Real_Kernel = void (*)(int64_t nsrc, const float* const* src, float* const* tgt, int64_t c0, int64_t nc,
                                  int64_t i0, int64_t i1);
using Tile_Cmplx_Kernel = void (*)(int64_t nsrc, const float* const* src_r, const float* const* src_i,
                                   float* const* tgt_r, float* const* tgt_i, int64_t c0, int64_t nc, int64_t i0,
                                   int64_t i1);

struct Factor_Kernel_Table {
    int32_t level;              // the level actually used
    Tile_Real_Kernel tile_real;
    Tile_Cmplx_Kernel tile_cmplx;
};

// Kernels of level 0 plain loops, 1 SSE, 2 AVX, 3 AVX2 with FMA, 4 AVX-512, lowered to what
// the processor has.
const Factor_Kernel_Table& Factor_Kernels(int32_t level);

// The trapezoid update, split into tiles over the OpenMP threads when it is large enough.
void Trapezoid_Update_Real(const Factor_Kernel_Table& k, int64_t nsrc, const float* const* src, int64_t nt,
                           float* const* tgt, int64_t rows);
void Trapezoid_Update_Cmplx(const Factor_Kernel_Table& k, int64_t nsrc, const float* const* src_r,
                            const float* const* src_i, int64_t nt, float* const* tgt_r, float* const* tgt_i,
                            int64_t rows);

// The variants, one file each (factor_kernels_<set>.cpp); the scalar file holds the two
// references, with separate and with fused multiply-subtract.
void tile_real_scalar(int64_t, const float* const*, float* const*, int64_t, int64_t, int64_t, int64_t);
void tile_real_scalar_fused(int64_t, const float* const*, float* const*, int64_t, int64_t, int64_t, int64_t);
void tile_real_sse(int64_t, const float* const*, float* const*, int64_t, int64_t, int64_t, int64_t);
void tile_real_avx(int64_t, const float* const*, float* const*, int64_t, int64_t, int64_t, int64_t);
void tile_real_avx2(int64_t, const float* const*, float* const*, int64_t, int64_t, int64_t, int64_t);
void tile_real_avx512(int64_t, const float* const*, float* const*, int64_t, int64_t, int64_t, int64_t);
void tile_cmplx_scalar(int64_t, const float* const*, const float* const*, float* const*, float* const*, int64_t,
                       int64_t, int64_t, int64_t);
void tile_cmplx_scalar_fused(int64_t, const float* const*, const float* const*, float* const*, float* const*,
                             int64_t, int64_t, int64_t, int64_t);
void tile_cmplx_sse(int64_t, const float* const*, const float* const*, float* const*, float* const*, int64_t,
                    int64_t, int64_t, int64_t);
void tile_cmplx_avx(int64_t, const float* const*, const float* const*, float* const*, float* const*, int64_t,
                    int64_t, int64_t, int64_t);
void tile_cmplx_avx2(int64_t, const float* const*, const float* const*, float* const*, float* const*, int64_t,
                     int64_t, int64_t, int64_t);
void tile_cmplx_avx512(int64_t, const float* const*, const float* const*, float* const*, float* const*, int64_t,
                       int64_t, int64_t, int64_t);
