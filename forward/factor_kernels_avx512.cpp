// AVX-512 tile kernels of the numeric factorisation (sixteen floats per vector, fused
// multiply-subtract; foundation instructions only).
#include "forward/factor_kernels.h"
#include "forward/factor_tile_template.h"
#include "forward/simd_traits.h"

namespace {
struct Avx512 : Fused_Zmm {
    static constexpr int real_vecs = 3, cmplx_vecs = 2;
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
