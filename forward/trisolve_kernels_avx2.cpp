// AVX2 block triangular solves: eight floats per vector (four for width 4), exact
// reciprocal and division, every multiply-subtract fused.
#include "forward/trisolve_kernels.h"
#include "forward/simd_traits.h"
#include "forward/trisolve_template.h"
#include "forward/trisolve_variants.h"

namespace {
using Fma4 = Fused_Xmm;
using Fma8 = Fused_Ymm;
// These aliases are the quotient forms and the association passed as template arguments below; the
// table descriptors avx2_4, avx2 and avx2_16 state the same choices.
constexpr auto Div = Quotient_Division;
constexpr auto Num = Quotient_Numerator;
constexpr auto Est = Quotient_Numerator_Estimate;
constexpr auto Fused = Association_Fused;
} // namespace

#define KELVORA_ARGS int64_t f, int64_t s, int64_t n, const int64_t *ss, const int64_t *lx, const int64_t *ls, const float *l
// The two false arguments keep the estimates off in both passes, as in the descriptor exact_fused.
void trisolve_4_avx2(KELVORA_ARGS, float* b) { trisolve_real_t<Fma4, 1, false, false>(f, s, n, ss, lx, ls, l, b); }
void trisolve_8_avx2(KELVORA_ARGS, float* b) { trisolve_real_t<Fma8, 1, false, false>(f, s, n, ss, lx, ls, l, b); }
void trisolve_16_avx2(KELVORA_ARGS, float* b) { trisolve_real_t<Fma8, 2, false, false>(f, s, n, ss, lx, ls, l, b); }
void trisolve_32_avx2(KELVORA_ARGS, float* b) { trisolve_real_t<Fma8, 4, false, false>(f, s, n, ss, lx, ls, l, b); }
void trisolve_64_avx2(KELVORA_ARGS, float* b) { trisolve_real_t<Fma8, 8, false, false>(f, s, n, ss, lx, ls, l, b); }
// The one AVX2 complex kernel that divides the divisor by m, and the one whose back quotient is
// fused while the forward quotient is not.
void trisolve_cmplx_4_avx2(KELVORA_ARGS, const float* li, float* b, float* bi)
{
    trisolve_cmplx_t<Fma4, 1, Div, Div, Fused, false, true>(f, s, n, ss, lx, ls, l, li, b, bi);
}
void trisolve_cmplx_8_avx2(KELVORA_ARGS, const float* li, float* b, float* bi)
{
    trisolve_cmplx_t<Fma8, 1, Num, Num, Fused, true, false>(f, s, n, ss, lx, ls, l, li, b, bi);
}
// Differs from widths 8 and 32 in taking the refined estimate for the reciprocal, so its low bits
// need not match theirs for the same column.
void trisolve_cmplx_16_avx2(KELVORA_ARGS, const float* li, float* b, float* bi)
{
    trisolve_cmplx_t<Fma8, 2, Est, Est, Fused, true, false>(f, s, n, ss, lx, ls, l, li, b, bi);
}
// Four vectors of eight floats per row, with the exact reciprocal again.
void trisolve_cmplx_32_avx2(KELVORA_ARGS, const float* li, float* b, float* bi)
{
    trisolve_cmplx_t<Fma8, 4, Num, Num, Fused, true, false>(f, s, n, ss, lx, ls, l, li, b, bi);
}
