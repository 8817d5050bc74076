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
#include <omp.h>

#include <algorithm>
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

// The same update restricted to target columns c_lo .. c_hi-1 (rows c .. rows-1 of each),
// on the calling thread; tgt[c] is read for those columns only.
void Trapezoid_Columns_Real(const Factor_Kernel_Table& k, int64_t nsrc, const float* const* src, int64_t c_lo,
                            int64_t c_hi, float* const* tgt, int64_t rows);
void Trapezoid_Columns_Cmplx(const Factor_Kernel_Table& k, int64_t nsrc, const float* const* src_r,
                             const float* const* src_i, int64_t c_lo, int64_t c_hi, float* const* tgt_r,
                             float* const* tgt_i, int64_t rows);

// Splitting the dense work of the factorisation among the threads. The numeric
// factorisation opens one parallel region for its whole supernode loop, run by the calling
// thread; a large piece of work is handed to the others as tasks, and the loop waits for
// them. Waiting for a few tasks costs far less than a parallel region per update, whose
// barrier stalls on every thread the system has not scheduled. Outside such a region the
// work gets a region of its own.
constexpr double Factor_Parallel_Flops = 100000.0; // below this, one thread does it
constexpr double Factor_Task_Flops = 100000.0;     // about the least work of one task

inline int Factor_Team_Threads() { return omp_in_parallel() ? omp_get_num_threads() : omp_get_max_threads(); }

inline bool Factor_Work_Is_Split(double work) { return work >= Factor_Parallel_Flops && Factor_Team_Threads() > 1; }

// Runs fn(begin, end) over ranges covering 0 .. count-1: in parallel pieces when the work
// (in multiply-adds) is large, else at once on the calling thread. The ranges touch
// disjoint data, so the result does not depend on the split.
template <class Fn>
void Split_Factor_Work(int64_t count, double work, const Fn& fn)
{
    const int threads = Factor_Team_Threads();
    if (count < 2 || threads < 2 || work < Factor_Parallel_Flops) {
        if (count > 0) fn(int64_t(0), count);
        return;
    }
    const int64_t pieces =
        std::min<int64_t>(count, std::clamp<int64_t>(int64_t(work / Factor_Task_Flops), 2, 8 * int64_t(threads)));
    const Fn* task_fn = &fn;
    if (omp_in_parallel()) {
        for (int64_t p = 0; p < pieces; ++p) {
            const int64_t begin = count * p / pieces, end = count * (p + 1) / pieces;
#pragma omp task firstprivate(task_fn, begin, end)
            (*task_fn)(begin, end);
        }
#pragma omp taskwait
    } else {
#pragma omp parallel for schedule(dynamic, 1)
        for (int64_t p = 0; p < pieces; ++p) (*task_fn)(count * p / pieces, count * (p + 1) / pieces);
    }
}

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
