// AVX-512 tile kernels of the numeric factorisation (sixteen floats per vector, fused
// multiply-subtract; foundation instructions only).
#include "forward/factor_kernels.h"
#include "forward/factor_tile_template.h"

#include <immintrin.h>

namespace {
struct Avx512 {
    using reg = __m512;
    static constexpr int width = 16, real_vecs = 3, cmplx_vecs = 2;
    static constexpr bool fused = true;
    static reg load(const float* p) { return _mm512_loadu_ps(p); }
    static void store(float* p, reg v) { _mm512_storeu_ps(p, v); }
    static reg bcast(const float* p) { return _mm512_set1_ps(*p); }
    static reg sub_prod(reg acc, reg a, reg x) { return _mm512_fnmadd_ps(a, x, acc); }
    static reg add_prod(reg acc, reg a, reg x) { return _mm512_fmadd_ps(a, x, acc); }
};
} // namespace

void tile_real_avx512(int64_t nsrc, const float* const* src, float* const* tgt, int64_t c0, int64_t nc, int64_t i0,
                      int64_t i1)
{
    tile_real_t<Avx512>(nsrc, src, tgt, c0, nc, i0, i1);
}

void tile_cmplx_avx512(int64_t nsrc, const float* const* sr, const float* const* si, float* const* tr,
                       float* const* ti, int64_t c0, int64_t nc, int64_t i0, int64_t i1)
{
    tile_cmplx_t<Avx512>(nsrc, sr, si, tr, ti, c0, nc, i0, i1);
}
