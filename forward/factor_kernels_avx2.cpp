// AVX2 tile kernels of the numeric factorisation (eight floats per vector, fused
// multiply-subtract).
#include "forward/factor_kernels.h"
#include "forward/factor_tile_template.h"
#include "forward/simd_traits.h"

namespace {
struct Avx2 : Fused_Ymm {
    static constexpr int real_vecs = 3, cmplx_vecs = 1;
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
