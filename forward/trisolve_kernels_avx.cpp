// AVX block triangular solves: eight floats per vector (four for width 4), exact
// reciprocal and division, separate multiply and subtract.
#include "forward/trisolve_kernels.h"
#include "forward/simd_traits.h"
#include "forward/trisolve_template.h"
#include "forward/trisolve_variants.h"

namespace {
using Avx4 = Separate<Xmm>;
using Avx8 = Separate<Ymm>;
// Selects the form that computes one reciprocal per column and multiplies both numerators by it.
constexpr auto Num = Quotient_Numerator;
} // namespace

// In order: first, stop, n, sub_start, lindx, lnz_start, lnz. All but n are easy to swap
// unnoticed, since neighbours share a type.
#define KELVORA_ARGS int64_t f, int64_t s, int64_t n, const int64_t *ss, const int64_t *lx, const int64_t *ls, const float *l
// The second template argument is the number of vectors per row. Times the vector width it must
// give the width in the name: 1 x 4 here.
void trisolve_4_avx(KELVORA_ARGS, float* b) { trisolve_real_t<Avx4, 1, false, false>(f, s, n, ss, lx, ls, l, b); }
void trisolve_8_avx(KELVORA_ARGS, float* b) { trisolve_real_t<Avx8, 1, false, false>(f, s, n, ss, lx, ls, l, b); }
void trisolve_16_avx(KELVORA_ARGS, float* b) { trisolve_real_t<Avx8, 2, false, false>(f, s, n, ss, lx, ls, l, b); }
void trisolve_32_avx(KELVORA_ARGS, float* b) { trisolve_real_t<Avx8, 4, false, false>(f, s, n, ss, lx, ls, l, b); }
// Eight vectors of eight floats make the 64 columns, and eight is also the unroll count in the
// real template.
void trisolve_64_avx(KELVORA_ARGS, float* b) { trisolve_real_t<Avx8, 8, false, false>(f, s, n, ss, lx, ls, l, b); }
// The arguments from Num onward repeat the descriptor avx in the dispatch table; change both
// together.
void trisolve_cmplx_4_avx(KELVORA_ARGS, const float* li, float* b, float* bi)
{
    trisolve_cmplx_t<Avx4, 1, Num, Num, Association_Avx, false, false>(f, s, n, ss, lx, ls, l, li, b, bi);
}
void trisolve_cmplx_8_avx(KELVORA_ARGS, const float* li, float* b, float* bi)
{
    trisolve_cmplx_t<Avx8, 1, Num, Num, Association_Avx, false, false>(f, s, n, ss, lx, ls, l, li, b, bi);
}
void trisolve_cmplx_16_avx(KELVORA_ARGS, const float* li, float* b, float* bi)
{
    trisolve_cmplx_t<Avx8, 2, Num, Num, Association_Avx, false, false>(f, s, n, ss, lx, ls, l, li, b, bi);
}
void trisolve_cmplx_32_avx(KELVORA_ARGS, const float* li, float* b, float* bi)
{
    trisolve_cmplx_t<Avx8, 4, Num, Num, Association_Avx, false, false>(f, s, n, ss, lx, ls, l, li, b, bi);
}
