// Triangular-solve kernels of the block solver: a block of w right-hand sides b is
// overwritten with x = L^-T L^-1 b, L the supernodal factor (complex symmetric without
// conjugation for IP systems).
//
// A block is n rows of w floats in the factor's permuted order, value (row r, column c) at
// float (r - 1) w + c (a complex block is two such arrays). The forward substitution runs
// over columns first .. n (rows above `first` are zero in every column), the back
// substitution from n down to `stop` (rows below keep their forward values). Every kernel
// visits columns and the entries of a column in the same order and keeps one running sum per
// value, so two kernels with the same arithmetic give the same bits; their arithmetic differs
// only where the descriptors below say so.
#pragma once
#include <cstdint>

using Trisolve_Real_Kernel = void (*)(int64_t first, int64_t stop, int64_t n, const int64_t* sub_start,
                                      const int64_t* lindx, const int64_t* lnz_start, const float* lnz, float* block);
using Trisolve_Cmplx_Kernel = void (*)(int64_t first, int64_t stop, int64_t n, const int64_t* sub_start,
                                       const int64_t* lindx, const int64_t* lnz_start, const float* lnz,
                                       const float* lnz_i, float* block, float* block_i);

// Forms of the complex quotient b / d, m = dr dr + di di:
// by division: ar = dr / m, ai = di / m, yr = br ar + bi ai, yi = bi ar - br ai;
// numerator times reciprocal: q = (m / m) / m or its estimate, yr = (br dr + bi di) q,
// yi = (bi dr - br di) q; divisor times estimate: ar = dr q, ai = di q with q the estimate.
// An estimate is always the processor's reciprocal estimate refined by one Newton step, which
// brings it to within a few roundings of 1 / m.
enum Cmplx_Quotient : int32_t { Quotient_Division, Quotient_Numerator, Quotient_Numerator_Estimate,
                                Quotient_Divisor_Estimate };
// Association of the complex updates (vr, vi the value being updated, y or x the other row):
// Sse: forward vr + (yi li - yr lr), (vi - lr yi) - li yr; back (vr - lr xr) + li xi,
//      (vi - li xr) - lr xi.  Avx: the same except back imaginary vi - (li xr + lr xi).
// Fused (AVX2): forward (vr + li yi) - lr yr, (vi - lr yi) - li yr; back as Sse; every step
// one fused multiply-add.
enum Cmplx_Association : int32_t { Association_Sse, Association_Avx, Association_Fused };

struct Real_Arithmetic {
    bool forward_estimate;  // row scaled by the refined reciprocal estimate instead of (d / d) / d
    bool back_estimate;     // acc times the refined estimate instead of acc / d
    bool fused;             // multiply-subtract in one rounding
};

struct Cmplx_Arithmetic {
    Cmplx_Quotient forward, back;
    Cmplx_Association association;
    bool forward_quotient_fused;  // m and the quotient's two combinations: product + fused step
    bool back_quotient_fused;
};

// Single right-hand side, scalar (real: back sums in four partial sums; complex: double
// intermediates).
void trisolve_1_ll(int64_t first, int64_t stop, int64_t n, const int64_t* sub_start, const int64_t* lindx,
                   const int64_t* lnz_start, const float* lnz, float* block);
void trisolve_1_cmplx_ll(int64_t first, int64_t stop, int64_t n, const int64_t* sub_start, const int64_t* lindx,
                         const int64_t* lnz_start, const float* lnz, const float* lnz_i, float* block,
                         float* block_i);

// Scalar block solves of any width w >= 1 with the given arithmetic (an estimate is taken
// as the exact reciprocal): the references of the vector kernels, and the solve of blocks
// no vector kernel of the allowed level takes.
void trisolve_block_scalar(int64_t w, Real_Arithmetic arithmetic, int64_t first, int64_t stop, int64_t n,
                           const int64_t* sub_start, const int64_t* lindx, const int64_t* lnz_start,
                           const float* lnz, float* block);
void trisolve_cmplx_block_scalar(int64_t w, Cmplx_Arithmetic arithmetic, int64_t first, int64_t stop, int64_t n,
                                 const int64_t* sub_start, const int64_t* lindx, const int64_t* lnz_start,
                                 const float* lnz, const float* lnz_i, float* block, float* block_i);

// The vector kernels with their instruction level (1 SSE, 2 AVX, 3 AVX2 with FMA, 4 AVX-512),
// width and arithmetic, for the dispatchers and the tests.
struct Trisolve_Real_Entry {
    const char* name;
    int32_t instruction_level;
    int32_t width;
    Real_Arithmetic arithmetic;
    Trisolve_Real_Kernel kernel;
};
struct Trisolve_Cmplx_Entry {
    const char* name;
    int32_t instruction_level;
    int32_t width;
    Cmplx_Arithmetic arithmetic;
    Trisolve_Cmplx_Kernel kernel;
};
extern const Trisolve_Real_Entry trisolve_real_kernels[];
extern const int32_t trisolve_real_kernel_count;
extern const Trisolve_Cmplx_Entry trisolve_cmplx_kernels[];
extern const int32_t trisolve_cmplx_kernel_count;

// The kernel a block of width w gets at `level` (1 to 4, first lowered to what the processor
// has): the level's table entry, or, where that entry would need a higher instruction set
// (width 64 at level 1, 128 below level 4) or no vector kernel exists, the scalar block
// solve of that width. Width 1 goes to the single-right-hand-side solve. Null entry = scalar.
const Trisolve_Real_Entry* Trisolve_Real_Choice(int32_t level, int64_t w);
const Trisolve_Cmplx_Entry* Trisolve_Cmplx_Choice(int32_t level, int64_t w);

void Solve_Block_Dispatch_Real(int32_t level, int64_t first, int64_t stop, float* block, int64_t w, int64_t n,
                               const int64_t* sub_start, const int64_t* lindx, const int64_t* lnz_start,
                               const float* lnz);
void Solve_Block_Dispatch_Cmplx(int32_t level, int64_t first, int64_t stop, float* block, float* block_i, int64_t w,
                                int64_t n, const int64_t* sub_start, const int64_t* lindx, const int64_t* lnz_start,
                                const float* lnz, const float* lnz_i);

// Single-precision vector routines of the conjugate-gradient solve (arrays need not be
// aligned). vec_dot_sse: four lane sums of y x x over groups of four, combined as
// (s0 + s1) + (s2 + s3), then the remaining products in order; n <= 0 leaves `result`.
// vec_axpy_sse: y += x a; n <= 0 does nothing.
void vec_dot_sse(int64_t n, const float* x, const float* y, float* result);
void vec_axpy_sse(int64_t n, const float* x, float* y, const float* a);
