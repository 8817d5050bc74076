// The tile kernels of the numeric factorisation, written once over a vector type.
//
// Included only by the factor_kernels_<set>.cpp files, each compiled for its own
// instruction set with a traits struct V: reg (the vector type), width (floats per vector),
// real_vecs and cmplx_vecs (vectors per row chunk), fused, load, store, bcast (one float to
// every lane), sub_prod(acc, a, x) = acc - a x and add_prod(acc, a, x) = acc + a x with one
// or two roundings as `fused` says; where the set has masked moves, masked = true and
// load_first / store_first move the first `count` lanes only (the rows left after the whole
// vectors; lanes are independent, so this gives the bits of the element loop). Everything here has internal linkage, so no wide
// instruction can reach code that runs before the processor check.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

template <bool fused>
inline float s_sub(float acc, float a, float x)
{
    return fused ? std::fma(-a, x, acc) : acc - a * x;
}

template <bool fused>
inline float s_add(float acc, float a, float x)
{
    return fused ? std::fma(a, x, acc) : acc + a * x;
}

template <bool fused>
inline void real_element(int64_t nsrc, const float* const* src, float* const* tgt, int64_t c, int64_t i)
{
    float acc = tgt[c][i];
    for (int64_t k = 0; k < nsrc; ++k) acc = s_sub<fused>(acc, src[k][c], src[k][i]);
    tgt[c][i] = acc;
}

template <bool fused>
inline void cmplx_element(int64_t nsrc, const float* const* sr, const float* const* si, float* const* tr,
                          float* const* ti, int64_t c, int64_t i)
{
    float ar = tr[c][i], ai = ti[c][i];
    for (int64_t k = 0; k < nsrc; ++k) {
        const float lr = sr[k][c], li = si[k][c], xr = sr[k][i], xi = si[k][i];
        ar = s_sub<fused>(ar, lr, xr);
        ar = s_add<fused>(ar, li, xi);
        ai = s_sub<fused>(ai, li, xr);
        ai = s_sub<fused>(ai, lr, xi);
    }
    tr[c][i] = ar;
    ti[c][i] = ai;
}

// Rows above the full rectangle of the tile (row i < c0 + nc - 1), one element at a time.
template <bool fused, class Element>
inline int64_t tile_top_rows(int64_t c0, int64_t nc, int64_t i0, int64_t i1, Element element)
{
    const int64_t full = std::max(i0, c0 + nc - 1);
    for (int64_t i = i0; i < std::min(full, i1); ++i)
        for (int64_t c = c0; c <= std::min(i, c0 + nc - 1); ++c) element(c, i);
    return full;
}

template <class V, int C, int R>
inline void real_block(int64_t nsrc, const float* const* src, float* const* tgt, int64_t c0, int64_t i)
{
    typename V::reg acc[C][R];
#pragma GCC unroll 4
    for (int c = 0; c < C; ++c)
#pragma GCC unroll 4
        for (int v = 0; v < R; ++v) acc[c][v] = V::load(tgt[c0 + c] + i + v * V::width);
    for (int64_t k = 0; k < nsrc; ++k) {
        const float* s = src[k];
        typename V::reg x[R];
#pragma GCC unroll 4
        for (int v = 0; v < R; ++v) x[v] = V::load(s + i + v * V::width);
#pragma GCC unroll 4
        for (int c = 0; c < C; ++c) {
            const typename V::reg a = V::bcast(s + c0 + c);
#pragma GCC unroll 4
            for (int v = 0; v < R; ++v) acc[c][v] = V::sub_prod(acc[c][v], a, x[v]);
        }
    }
#pragma GCC unroll 4
    for (int c = 0; c < C; ++c)
#pragma GCC unroll 4
        for (int v = 0; v < R; ++v) V::store(tgt[c0 + c] + i + v * V::width, acc[c][v]);
}

// The last rows of a tile, fewer than one vector, with masked moves.
template <class V, int C>
inline void real_block_masked(int64_t nsrc, const float* const* src, float* const* tgt, int64_t c0, int64_t i,
                              int count)
{
    typename V::reg acc[C];
#pragma GCC unroll 4
    for (int c = 0; c < C; ++c) acc[c] = V::load_first(tgt[c0 + c] + i, count);
    for (int64_t k = 0; k < nsrc; ++k) {
        const float* s = src[k];
        const typename V::reg x = V::load_first(s + i, count);
#pragma GCC unroll 4
        for (int c = 0; c < C; ++c) acc[c] = V::sub_prod(acc[c], V::bcast(s + c0 + c), x);
    }
#pragma GCC unroll 4
    for (int c = 0; c < C; ++c) V::store_first(tgt[c0 + c] + i, acc[c], count);
}

template <class V, int C>
inline void real_columns(int64_t nsrc, const float* const* src, float* const* tgt, int64_t c0, int64_t i,
                         int64_t i1)
{
    constexpr int64_t chunk = V::width * V::real_vecs;
    for (; i + chunk <= i1; i += chunk) real_block<V, C, V::real_vecs>(nsrc, src, tgt, c0, i);
    for (; i + V::width <= i1; i += V::width) real_block<V, C, 1>(nsrc, src, tgt, c0, i);
    if constexpr (V::masked) {
        if (i < i1) real_block_masked<V, C>(nsrc, src, tgt, c0, i, int(i1 - i));
    } else {
        for (; i < i1; ++i)
            for (int c = 0; c < C; ++c) real_element<V::fused>(nsrc, src, tgt, c0 + c, i);
    }
}

template <class V>
void tile_real_t(int64_t nsrc, const float* const* src, float* const* tgt, int64_t c0, int64_t nc, int64_t i0,
                 int64_t i1)
{
    auto element = [&](int64_t c, int64_t i) { real_element<V::fused>(nsrc, src, tgt, c, i); };
    const int64_t i = tile_top_rows<V::fused>(c0, nc, i0, i1, element);
    if (nc == 4) {
        real_columns<V, 4>(nsrc, src, tgt, c0, i, i1);
    } else {
        for (int64_t c = c0; c < c0 + nc; ++c) real_columns<V, 1>(nsrc, src, tgt, c, i, i1);
    }
}

template <class V, int C, int R>
inline void cmplx_block(int64_t nsrc, const float* const* sr, const float* const* si, float* const* tr,
                        float* const* ti, int64_t c0, int64_t i)
{
    typename V::reg ar[C][R], ai[C][R];
#pragma GCC unroll 4
    for (int c = 0; c < C; ++c)
#pragma GCC unroll 4
        for (int v = 0; v < R; ++v) {
            ar[c][v] = V::load(tr[c0 + c] + i + v * V::width);
            ai[c][v] = V::load(ti[c0 + c] + i + v * V::width);
        }
    for (int64_t k = 0; k < nsrc; ++k) {
        const float* pr = sr[k];
        const float* pi = si[k];
        typename V::reg xr[R], xi[R];
#pragma GCC unroll 4
        for (int v = 0; v < R; ++v) {
            xr[v] = V::load(pr + i + v * V::width);
            xi[v] = V::load(pi + i + v * V::width);
        }
#pragma GCC unroll 4
        for (int c = 0; c < C; ++c) {
            const typename V::reg lr = V::bcast(pr + c0 + c), li = V::bcast(pi + c0 + c);
#pragma GCC unroll 4
            for (int v = 0; v < R; ++v) {
                ar[c][v] = V::sub_prod(ar[c][v], lr, xr[v]);
                ar[c][v] = V::add_prod(ar[c][v], li, xi[v]);
                ai[c][v] = V::sub_prod(ai[c][v], li, xr[v]);
                ai[c][v] = V::sub_prod(ai[c][v], lr, xi[v]);
            }
        }
    }
#pragma GCC unroll 4
    for (int c = 0; c < C; ++c)
#pragma GCC unroll 4
        for (int v = 0; v < R; ++v) {
            V::store(tr[c0 + c] + i + v * V::width, ar[c][v]);
            V::store(ti[c0 + c] + i + v * V::width, ai[c][v]);
        }
}

template <class V, int C>
inline void cmplx_columns(int64_t nsrc, const float* const* sr, const float* const* si, float* const* tr,
                          float* const* ti, int64_t c0, int64_t i, int64_t i1)
{
    constexpr int64_t chunk = V::width * V::cmplx_vecs;
    for (; i + chunk <= i1; i += chunk) cmplx_block<V, C, V::cmplx_vecs>(nsrc, sr, si, tr, ti, c0, i);
    for (; i + V::width <= i1; i += V::width) cmplx_block<V, C, 1>(nsrc, sr, si, tr, ti, c0, i);
    for (; i < i1; ++i)
        for (int c = 0; c < C; ++c) cmplx_element<V::fused>(nsrc, sr, si, tr, ti, c0 + c, i);
}

template <class V>
void tile_cmplx_t(int64_t nsrc, const float* const* sr, const float* const* si, float* const* tr, float* const* ti,
                  int64_t c0, int64_t nc, int64_t i0, int64_t i1)
{
    auto element = [&](int64_t c, int64_t i) { cmplx_element<V::fused>(nsrc, sr, si, tr, ti, c, i); };
    const int64_t i = tile_top_rows<V::fused>(c0, nc, i0, i1, element);
    if (nc == 4) {
        cmplx_columns<V, 4>(nsrc, sr, si, tr, ti, c0, i, i1);
    } else {
        for (int64_t c = c0; c < c0 + nc; ++c) cmplx_columns<V, 1>(nsrc, sr, si, tr, ti, c, i, i1);
    }
}

} // namespace
