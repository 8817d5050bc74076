// AVX-512 block triangular solves: sixteen floats per vector, exact reciprocal and
// division, every multiply-subtract fused (foundation instructions only).
#include "forward/trisolve_kernels.h"
#include "forward/simd_traits.h"
#include "forward/trisolve_template.h"
#include "forward/trisolve_variants.h"

namespace {
using Zmm = Fused_Zmm;
} // namespace

#define KELVORA_ARGS int64_t f, int64_t s, int64_t n, const int64_t *ss, const int64_t *lx, const int64_t *ls, const float *l
void trisolve_16_avx512(KELVORA_ARGS, float* b) { trisolve_real_t<Zmm, 1, false, false>(f, s, n, ss, lx, ls, l, b); }
void trisolve_32_avx512(KELVORA_ARGS, float* b) { trisolve_real_t<Zmm, 2, false, false>(f, s, n, ss, lx, ls, l, b); }
void trisolve_64_avx512(KELVORA_ARGS, float* b) { trisolve_real_t<Zmm, 4, false, false>(f, s, n, ss, lx, ls, l, b); }
void trisolve_128_avx512(KELVORA_ARGS, float* b) { trisolve_real_t<Zmm, 8, false, false>(f, s, n, ss, lx, ls, l, b); }
