// Plain-loop tile kernels of the numeric factorisation: level 0, and the references every
// vector variant is compared with (separate, and fused like levels 3 and 4).
#include "forward/factor_kernels.h"
#include "forward/factor_tile_template.h"

namespace {
// Computes each target element of a tile on its own, taking all nsrc sources in order before the
// next row, and all rows before the next column. The entry points differ only in real or complex
// data and in the fused flag, which selects one or two roundings per product.
template <bool fused>
void tile_real_plain(int64_t nsrc, const float* const* src, float* const* tgt, int64_t c0, int64_t nc, int64_t i0,
                     int64_t i1)
{
    for (int64_t c = c0; c < c0 + nc; ++c)
        for (int64_t i = std::max(i0, c); i < i1; ++i) real_element<fused>(nsrc, src, tgt, c, i);
}

template <bool fused>
void tile_cmplx_plain(int64_t nsrc, const float* const* sr, const float* const* si, float* const* tr,
                      float* const* ti, int64_t c0, int64_t nc, int64_t i0, int64_t i1)
{
    // Starting at max(i0, c) keeps to the trapezoid: with i0 = 4, column 6 begins at its diagonal
    // row 6. A column whose start reaches i1 is left untouched.
    for (int64_t c = c0; c < c0 + nc; ++c)
        for (int64_t i = std::max(i0, c); i < i1; ++i) cmplx_element<fused>(nsrc, sr, si, tr, ti, c, i);
}
} // namespace

void tile_real_scalar(int64_t nsrc, const float* const* src, float* const* tgt, int64_t c0, int64_t nc, int64_t i0,
                      int64_t i1)
{
    tile_real_plain<false>(nsrc, src, tgt, c0, nc, i0, i1);
}

// std::fma rounds once even where the processor lacks the instruction, so this needs no FMA
// hardware.
void tile_real_scalar_fused(int64_t nsrc, const float* const* src, float* const* tgt, int64_t c0, int64_t nc,
                            int64_t i0, int64_t i1)
{
    tile_real_plain<true>(nsrc, src, tgt, c0, nc, i0, i1);
}

void tile_cmplx_scalar(int64_t nsrc, const float* const* sr, const float* const* si, float* const* tr,
                       float* const* ti, int64_t c0, int64_t nc, int64_t i0, int64_t i1)
{
    tile_cmplx_plain<false>(nsrc, sr, si, tr, ti, c0, nc, i0, i1);
}

void tile_cmplx_scalar_fused(int64_t nsrc, const float* const* sr, const float* const* si, float* const* tr,
                             float* const* ti, int64_t c0, int64_t nc, int64_t i0, int64_t i1)
{
    tile_cmplx_plain<true>(nsrc, sr, si, tr, ti, c0, nc, i0, i1);
}
