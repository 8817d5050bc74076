// AVX2 tile kernels of the numeric factorisation (eight floats per vector, fused
// multiply-subtract).
#include "forward/factor_kernels.h"
#include "forward/factor_tile_template.h"

#include <immintrin.h>

namespace {
struct Avx2 {
    using reg = __m256;
    static constexpr int width = 8, real_vecs = 3, cmplx_vecs = 1;
    static constexpr bool fused = true;
    static reg load(const float* p) { return _mm256_loadu_ps(p); }
    static void store(float* p, reg v) { _mm256_storeu_ps(p, v); }
    static reg bcast(const float* p) { return _mm256_broadcast_ss(p); }
    static reg sub_prod(reg acc, reg a, reg x) { return _mm256_fnmadd_ps(a, x, acc); }
    static reg add_prod(reg acc, reg a, reg x) { return _mm256_fmadd_ps(a, x, acc); }
};
} // namespace

void tile_real_avx2(int64_t nsrc, const float* const* src, float* const* tgt, int64_t c0, int64_t nc, int64_t i0,
                    int64_t i1)
{
    tile_real_t<Avx2>(nsrc, src, tgt, c0, nc, i0, i1);
}

void tile_cmplx_avx2(int64_t nsrc, const float* const* sr, const float* const* si, float* const* tr,
                     float* const* ti, int64_t c0, int64_t nc, int64_t i0, int64_t i1)
{
    tile_cmplx_t<Avx2>(nsrc, sr, si, tr, ti, c0, nc, i0, i1);
}
