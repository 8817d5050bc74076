// SSE tile kernels of the numeric factorisation (four floats per vector, separate
// multiply and subtract).
#include "forward/factor_kernels.h"
#include "forward/factor_tile_template.h"
#include "forward/simd_traits.h"

namespace {
struct Sse : Separate<Xmm> {
    static constexpr int real_vecs = 3, cmplx_vecs = 1;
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
