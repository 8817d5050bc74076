// SSE tile kernels of the numeric factorisation (four floats per vector, separate
// multiply and subtract).
#include "forward/factor_kernels.h"
#include "forward/factor_tile_template.h"

#include <immintrin.h>

namespace {
struct Sse {
    using reg = __m128;
    static constexpr int width = 4, real_vecs = 3, cmplx_vecs = 1;
    static constexpr bool fused = false;
    static reg load(const float* p) { return _mm_loadu_ps(p); }
    static void store(float* p, reg v) { _mm_storeu_ps(p, v); }
    static reg bcast(const float* p) { return _mm_load1_ps(p); }
    static reg sub_prod(reg acc, reg a, reg x) { return _mm_sub_ps(acc, _mm_mul_ps(a, x)); }
    static reg add_prod(reg acc, reg a, reg x) { return _mm_add_ps(acc, _mm_mul_ps(a, x)); }
};
} // namespace

void tile_real_sse(int64_t nsrc, const float* const* src, float* const* tgt, int64_t c0, int64_t nc, int64_t i0,
                   int64_t i1)
{
    tile_real_t<Sse>(nsrc, src, tgt, c0, nc, i0, i1);
}

void tile_cmplx_sse(int64_t nsrc, const float* const* sr, const float* const* si, float* const* tr, float* const* ti,
                    int64_t c0, int64_t nc, int64_t i0, int64_t i1)
{
    tile_cmplx_t<Sse>(nsrc, sr, si, tr, ti, c0, nc, i0, i1);
}
