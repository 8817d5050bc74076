// Vector types of the block solver's kernels, as traits structs for the kernel templates.
//
// Included only by the instruction-set files (*_sse.cpp, *_avx.cpp, *_avx2.cpp,
// *_avx512.cpp); each sees only the types its own compiler flags allow, and everything here
// has internal linkage, so no wide instruction reaches code that runs before the processor
// check. Separate<B> rounds every product and sum; the Fused types make each multiply-add
// one rounding. Operations: load/store (unaligned), set1, bcast (one float from memory to
// every lane), add, sub, mul, div, rcp (reciprocal estimate), sub_prod(acc, a, x) = acc - a x,
// add_prod(acc, a, x) = acc + a x, fmadd(a, b, c) = a b + c, fmsub(a, b, c) = a b - c,
// fnmadd(a, b, c) = c - a b.
#pragma once
#include <immintrin.h>

#include <cstdint>

namespace {

template <class B>
struct Separate : B {
    using reg = typename B::reg;
    static constexpr bool fused = false;
    static reg sub_prod(reg acc, reg a, reg x) { return B::sub(acc, B::mul(a, x)); }
    static reg add_prod(reg acc, reg a, reg x) { return B::add(acc, B::mul(a, x)); }
    static reg fmadd(reg a, reg b, reg c) { return B::add(B::mul(a, b), c); }
    static reg fmsub(reg a, reg b, reg c) { return B::sub(B::mul(a, b), c); }
    static reg fnmadd(reg a, reg b, reg c) { return B::sub(c, B::mul(a, b)); }
};

struct Xmm {
    using reg = __m128;
    static constexpr int width = 4;
    static constexpr bool masked = false;
    static reg load(const float* p) { return _mm_loadu_ps(p); }
    static void store(float* p, reg v) { _mm_storeu_ps(p, v); }
    static reg set1(float x) { return _mm_set1_ps(x); }
    static reg bcast(const float* p) { return _mm_load1_ps(p); }
    static reg add(reg a, reg b) { return _mm_add_ps(a, b); }
    static reg sub(reg a, reg b) { return _mm_sub_ps(a, b); }
    static reg mul(reg a, reg b) { return _mm_mul_ps(a, b); }
    static reg div(reg a, reg b) { return _mm_div_ps(a, b); }
    static reg rcp(reg a) { return _mm_rcp_ps(a); }
};

#ifdef __AVX__
struct Ymm {
    using reg = __m256;
    static constexpr int width = 8;
    static constexpr bool masked = true;
    static __m256i first_lanes(int count)
    {
        static const int32_t ones_then_zeros[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0};
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ones_then_zeros + 8 - count));
    }
    static reg load_first(const float* p, int count) { return _mm256_maskload_ps(p, first_lanes(count)); }
    static void store_first(float* p, reg v, int count) { _mm256_maskstore_ps(p, first_lanes(count), v); }
    static reg load(const float* p) { return _mm256_loadu_ps(p); }
    static void store(float* p, reg v) { _mm256_storeu_ps(p, v); }
    static reg set1(float x) { return _mm256_set1_ps(x); }
    static reg bcast(const float* p) { return _mm256_broadcast_ss(p); }
    static reg add(reg a, reg b) { return _mm256_add_ps(a, b); }
    static reg sub(reg a, reg b) { return _mm256_sub_ps(a, b); }
    static reg mul(reg a, reg b) { return _mm256_mul_ps(a, b); }
    static reg div(reg a, reg b) { return _mm256_div_ps(a, b); }
    static reg rcp(reg a) { return _mm256_rcp_ps(a); }
};
#endif

#ifdef __FMA__
struct Fused_Xmm : Xmm {
    static constexpr bool fused = true;
    static reg sub_prod(reg acc, reg a, reg x) { return _mm_fnmadd_ps(a, x, acc); }
    static reg add_prod(reg acc, reg a, reg x) { return _mm_fmadd_ps(a, x, acc); }
    static reg fmadd(reg a, reg b, reg c) { return _mm_fmadd_ps(a, b, c); }
    static reg fmsub(reg a, reg b, reg c) { return _mm_fmsub_ps(a, b, c); }
    static reg fnmadd(reg a, reg b, reg c) { return _mm_fnmadd_ps(a, b, c); }
};
struct Fused_Ymm : Ymm {
    static constexpr bool fused = true;
    static reg sub_prod(reg acc, reg a, reg x) { return _mm256_fnmadd_ps(a, x, acc); }
    static reg add_prod(reg acc, reg a, reg x) { return _mm256_fmadd_ps(a, x, acc); }
    static reg fmadd(reg a, reg b, reg c) { return _mm256_fmadd_ps(a, b, c); }
    static reg fmsub(reg a, reg b, reg c) { return _mm256_fmsub_ps(a, b, c); }
    static reg fnmadd(reg a, reg b, reg c) { return _mm256_fnmadd_ps(a, b, c); }
};
#endif

#ifdef __AVX512F__
struct Fused_Zmm {
    using reg = __m512;
    static constexpr int width = 16;
    static constexpr bool masked = true;
    static __mmask16 first_lanes(int count) { return static_cast<__mmask16>((1u << count) - 1u); }
    static reg load_first(const float* p, int count) { return _mm512_maskz_loadu_ps(first_lanes(count), p); }
    static void store_first(float* p, reg v, int count) { _mm512_mask_storeu_ps(p, first_lanes(count), v); }
    static constexpr bool fused = true;
    static reg load(const float* p) { return _mm512_loadu_ps(p); }
    static void store(float* p, reg v) { _mm512_storeu_ps(p, v); }
    static reg set1(float x) { return _mm512_set1_ps(x); }
    static reg bcast(const float* p) { return _mm512_set1_ps(*p); }
    static reg add(reg a, reg b) { return _mm512_add_ps(a, b); }
    static reg sub(reg a, reg b) { return _mm512_sub_ps(a, b); }
    static reg mul(reg a, reg b) { return _mm512_mul_ps(a, b); }
    static reg div(reg a, reg b) { return _mm512_div_ps(a, b); }
    static reg rcp(reg a) { return _mm512_rcp14_ps(a); }
    static reg sub_prod(reg acc, reg a, reg x) { return _mm512_fnmadd_ps(a, x, acc); }
    static reg add_prod(reg acc, reg a, reg x) { return _mm512_fmadd_ps(a, x, acc); }
    static reg fmadd(reg a, reg b, reg c) { return _mm512_fmadd_ps(a, b, c); }
    static reg fmsub(reg a, reg b, reg c) { return _mm512_fmsub_ps(a, b, c); }
    static reg fnmadd(reg a, reg b, reg c) { return _mm512_fnmadd_ps(a, b, c); }
};
#endif

} // namespace
