// The block triangular solves, written once over a vector type.
//
// Included only by the trisolve_kernels_<set>.cpp files, each compiled for its own
// instruction set, with a traits struct V: reg, width, load, store, set1, add, sub, mul, div,
// rcp (reciprocal estimate; only where a kernel uses it), sub_prod(acc, a, x) = acc - a x,
// add_prod(acc, a, x) = acc + a x (fused as V::fused says), and fmadd(a, b, c) = a b + c,
// fmsub(a, b, c) = a b - c, fnmadd(a, b, c) = c - a b in one rounding (only where the
// processor fuses). R vectors make one row of the block. Everything here has internal linkage.
#pragma once
#include "forward/trisolve_kernels.h"

#include <cstdint>

namespace {

// The processor's reciprocal estimate of d refined by one Newton step, r + r (1 - d r). Alone
// the estimate is off by up to 1.5 2^-12, and every value of a solve is scaled by several of
// them: potentials a few parts in 10,000 off, beyond single precision and enough to move an
// IP phase of a few milliradians by a tenth of one. The step squares that error, to about
// 2^-22, a few roundings.
template <class V>
inline typename V::reg refined_reciprocal(typename V::reg d)
{
    const typename V::reg r = V::rcp(d);
    return V::add_prod(r, r, V::fnmadd(d, r, V::set1(1.0f)));
}

template <class V, int R, bool forward_estimate, bool back_estimate>
void trisolve_real_t(int64_t first, int64_t stop, int64_t n, const int64_t* sub_start, const int64_t* lindx,
                     const int64_t* lnz_start, const float* lnz, float* b)
{
    using reg = typename V::reg;
    constexpr int64_t W = V::width, w = W * R;
    for (int64_t j = first; j <= n; ++j) {
        const int64_t p = lnz_start[j - 1] - 1, count = lnz_start[j] - lnz_start[j - 1] - 1;
        const float d = lnz[p];
        reg s;
        if constexpr (forward_estimate)
            s = refined_reciprocal<V>(V::set1(d));
        else
            s = V::set1((d / d) / d);
        float* row = b + (j - 1) * w;
        reg y[R];
#pragma GCC unroll 8
        for (int v = 0; v < R; ++v) {
            y[v] = V::mul(V::load(row + v * W), s);
            V::store(row + v * W, y[v]);
        }
        const int64_t* rows = lindx + sub_start[j - 1] - 1;
        const float* l = lnz + p + 1;
        for (int64_t t = 0; t < count; ++t) {
            const reg lv = V::set1(l[t]);
            float* target = b + (rows[t] - 1) * w;
#pragma GCC unroll 8
            for (int v = 0; v < R; ++v) V::store(target + v * W, V::sub_prod(V::load(target + v * W), lv, y[v]));
        }
    }
    for (int64_t j = n; j >= stop; --j) {
        const int64_t p = lnz_start[j - 1] - 1, count = lnz_start[j] - lnz_start[j - 1] - 1;
        float* row = b + (j - 1) * w;
        reg acc[R];
#pragma GCC unroll 8
        for (int v = 0; v < R; ++v) acc[v] = V::load(row + v * W);
        const int64_t* rows = lindx + sub_start[j - 1] - 1;
        const float* l = lnz + p + 1;
        for (int64_t t = 0; t < count; ++t) {
            const reg lv = V::set1(l[t]);
            const float* source = b + (rows[t] - 1) * w;
#pragma GCC unroll 8
            for (int v = 0; v < R; ++v) acc[v] = V::sub_prod(acc[v], lv, V::load(source + v * W));
        }
        const reg d = V::set1(lnz[p]);
        if constexpr (back_estimate) {
            const reg s = refined_reciprocal<V>(d);
#pragma GCC unroll 8
            for (int v = 0; v < R; ++v) V::store(row + v * W, V::mul(acc[v], s));
        } else {
#pragma GCC unroll 8
            for (int v = 0; v < R; ++v) V::store(row + v * W, V::div(acc[v], d));
        }
    }
}

// The per-column part of the complex quotient: (ar, ai) for the divisor forms, q for the
// numerator forms.
template <class V, Cmplx_Quotient Q, bool F>
inline void quotient_setup(typename V::reg dr, typename V::reg di, typename V::reg& ar, typename V::reg& ai,
                           typename V::reg& q)
{
    typename V::reg m;
    if constexpr (F)
        m = V::fmadd(dr, dr, V::mul(di, di));
    else
        m = V::add(V::mul(dr, dr), V::mul(di, di));
    if constexpr (Q == Quotient_Division) {
        ar = V::div(dr, m);
        ai = V::div(di, m);
    } else if constexpr (Q == Quotient_Divisor_Estimate) {
        q = refined_reciprocal<V>(m);
        ar = V::mul(dr, q);
        ai = V::mul(di, q);
    } else if constexpr (Q == Quotient_Numerator) {
        q = V::div(V::div(m, m), m);
    } else {
        q = refined_reciprocal<V>(m);
    }
}

template <class V, Cmplx_Quotient Q, bool F>
inline void quotient_apply(typename V::reg br, typename V::reg bi, typename V::reg dr, typename V::reg di,
                           typename V::reg ar, typename V::reg ai, typename V::reg q, typename V::reg& yr,
                           typename V::reg& yi)
{
    if constexpr (Q == Quotient_Division || Q == Quotient_Divisor_Estimate) {
        if constexpr (F) {
            yr = V::fmadd(br, ar, V::mul(bi, ai));
            yi = V::fmsub(bi, ar, V::mul(br, ai));
        } else {
            yr = V::add(V::mul(br, ar), V::mul(bi, ai));
            yi = V::sub(V::mul(bi, ar), V::mul(br, ai));
        }
    } else {
        typename V::reg nr, ni;
        if constexpr (F) {
            nr = V::fmadd(br, dr, V::mul(bi, di));
            ni = V::fmsub(bi, dr, V::mul(br, di));
        } else {
            nr = V::add(V::mul(br, dr), V::mul(bi, di));
            ni = V::sub(V::mul(bi, dr), V::mul(br, di));
        }
        yr = V::mul(nr, q);
        yi = V::mul(ni, q);
    }
}

template <class V, int R, Cmplx_Quotient FQ, Cmplx_Quotient BQ, Cmplx_Association A, bool FQF, bool BQF>
void trisolve_cmplx_t(int64_t first, int64_t stop, int64_t n, const int64_t* sub_start, const int64_t* lindx,
                      const int64_t* lnz_start, const float* lnz, const float* lnz_i, float* br_block,
                      float* bi_block)
{
    using reg = typename V::reg;
    constexpr int64_t W = V::width, w = W * R;
    for (int64_t j = first; j <= n; ++j) {
        const int64_t p = lnz_start[j - 1] - 1, count = lnz_start[j] - lnz_start[j - 1] - 1;
        const reg dr = V::set1(lnz[p]), di = V::set1(lnz_i[p]);
        reg ar = dr, ai = di, q = dr;
        quotient_setup<V, FQ, FQF>(dr, di, ar, ai, q);
        float* row_r = br_block + (j - 1) * w;
        float* row_i = bi_block + (j - 1) * w;
        reg yr[R], yi[R];
#pragma GCC unroll 4
        for (int v = 0; v < R; ++v) {
            quotient_apply<V, FQ, FQF>(V::load(row_r + v * W), V::load(row_i + v * W), dr, di, ar, ai, q, yr[v],
                                       yi[v]);
            V::store(row_r + v * W, yr[v]);
            V::store(row_i + v * W, yi[v]);
        }
        const int64_t* rows = lindx + sub_start[j - 1] - 1;
        for (int64_t t = 0; t < count; ++t) {
            const reg lr = V::set1(lnz[p + 1 + t]), li = V::set1(lnz_i[p + 1 + t]);
            float* tr = br_block + (rows[t] - 1) * w;
            float* ti = bi_block + (rows[t] - 1) * w;
#pragma GCC unroll 4
            for (int v = 0; v < R; ++v) {
                reg vr = V::load(tr + v * W), vi = V::load(ti + v * W);
                if constexpr (A == Association_Fused) {
                    vr = V::fnmadd(lr, yr[v], V::fmadd(li, yi[v], vr));
                    vi = V::fnmadd(li, yr[v], V::fnmadd(lr, yi[v], vi));
                } else {
                    vr = V::add(vr, V::sub(V::mul(yi[v], li), V::mul(yr[v], lr)));
                    vi = V::sub(V::sub(vi, V::mul(lr, yi[v])), V::mul(li, yr[v]));
                }
                V::store(tr + v * W, vr);
                V::store(ti + v * W, vi);
            }
        }
    }
    for (int64_t j = n; j >= stop; --j) {
        const int64_t p = lnz_start[j - 1] - 1, count = lnz_start[j] - lnz_start[j - 1] - 1;
        float* row_r = br_block + (j - 1) * w;
        float* row_i = bi_block + (j - 1) * w;
        reg sr[R], si[R];
#pragma GCC unroll 4
        for (int v = 0; v < R; ++v) {
            sr[v] = V::load(row_r + v * W);
            si[v] = V::load(row_i + v * W);
        }
        const int64_t* rows = lindx + sub_start[j - 1] - 1;
        for (int64_t t = 0; t < count; ++t) {
            const reg lr = V::set1(lnz[p + 1 + t]), li = V::set1(lnz_i[p + 1 + t]);
            const float* xr_row = br_block + (rows[t] - 1) * w;
            const float* xi_row = bi_block + (rows[t] - 1) * w;
#pragma GCC unroll 4
            for (int v = 0; v < R; ++v) {
                const reg xr = V::load(xr_row + v * W), xi = V::load(xi_row + v * W);
                if constexpr (A == Association_Fused) {
                    sr[v] = V::fmadd(li, xi, V::fnmadd(lr, xr, sr[v]));
                    si[v] = V::fnmadd(lr, xi, V::fnmadd(li, xr, si[v]));
                } else {
                    sr[v] = V::add(V::sub(sr[v], V::mul(lr, xr)), V::mul(li, xi));
                    if constexpr (A == Association_Avx)
                        si[v] = V::sub(si[v], V::add(V::mul(li, xr), V::mul(lr, xi)));
                    else
                        si[v] = V::sub(V::sub(si[v], V::mul(li, xr)), V::mul(lr, xi));
                }
            }
        }
        const reg dr = V::set1(lnz[p]), di = V::set1(lnz_i[p]);
        reg ar = dr, ai = di, q = dr;
        quotient_setup<V, BQ, BQF>(dr, di, ar, ai, q);
#pragma GCC unroll 4
        for (int v = 0; v < R; ++v) {
            reg yr, yi;
            quotient_apply<V, BQ, BQF>(sr[v], si[v], dr, di, ar, ai, q, yr, yi);
            V::store(row_r + v * W, yr);
            V::store(row_i + v * W, yi);
        }
    }
}

} // namespace
