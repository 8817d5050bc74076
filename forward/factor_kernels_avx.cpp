// AVX tile kernels of the numeric factorisation (eight floats per vector, separate
// multiply and subtract).
#include "forward/factor_kernels.h"
#include "forward/factor_tile_template.h"

#include <immintrin.h>

namespace {
// Supplies 256-bit operations to the shared tile templates, which do all the walking over rows and
// columns; both entry points only instantiate them with this struct.
struct Avx {
    using reg = __m256;
    // Four columns of two vectors need 8 running sums, 2 source vectors and 1 broadcast, leaving
    // some of the 16 registers for the separate product.
    static constexpr int width = 8, real_vecs = 2, cmplx_vecs = 1;
    // Must agree with sub_prod and add_prod, because single-element rows take their rounding from
    // it.
    static constexpr bool fused = false;
    static reg load(const float* p) { return _mm256_loadu_ps(p); }
    static void store(float* p, reg v) { _mm256_storeu_ps(p, v); }
    static reg bcast(const float* p) { return _mm256_broadcast_ss(p); }
    static reg sub_prod(reg acc, reg a, reg x) { return _mm256_sub_ps(acc, _mm256_mul_ps(a, x)); }
    static reg add_prod(reg acc, reg a, reg x) { return _mm256_add_ps(acc, _mm256_mul_ps(a, x)); }
};
} // namespace

void tile_real_avx(int64_t nsrc, const float* const* src, float* const* tgt, int64_t c0, int64_t nc, int64_t i0,
                   int64_t i1)
{
    tile_real_t<Avx>(nsrc, src, tgt, c0, nc, i0, i1);
}

void tile_cmplx_avx(int64_t nsrc, const float* const* sr, const float* const* si, float* const* tr, float* const* ti,
                    int64_t c0, int64_t nc, int64_t i0, int64_t i1)
{
    tile_cmplx_t<Avx>(nsrc, sr, si, tr, ti, c0, nc, i0, i1);
}
