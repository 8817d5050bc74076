// One forward Daubechies-4 level with SSE: every output is the single-precision dot product
// of four consecutive inputs with the smoothing (record 0..3) or detail (record 4..7) half of
// the coefficient record; two smoothing and two detail outputs per round.
#include "jacobian/wavelet_compression.h"

#include <immintrin.h>

#include <algorithm>

void wave_d4_step_simd(float* a, int32_t n, float* work, const float* record)
{
    if (n < 4) return;
    const int32_t h = n / 2;
    const __m128 rs = _mm_load_ps(record), rd = _mm_load_ps(record + 4);
    int32_t i = 0;
    // Pairs i, i + 1 read a[2i .. 2i + 5]: all inside the vector while i + 1 < h - 1.
    for (; i + 2 < h; i += 2) {
        const __m128 x0 = _mm_loadu_ps(a + 2 * i), x1 = _mm_loadu_ps(a + 2 * i + 2);
        const __m128 s = _mm_hadd_ps(_mm_mul_ps(x0, rs), _mm_mul_ps(x1, rs));
        const __m128 d = _mm_hadd_ps(_mm_mul_ps(x0, rd), _mm_mul_ps(x1, rd));
        const __m128 sd = _mm_hadd_ps(s, d); // s_i, s_i+1, d_i, d_i+1
        _mm_storel_pi(reinterpret_cast<__m64*>(work + i), sd);
        _mm_storeh_pi(reinterpret_cast<__m64*>(work + h + i), sd);
    }
    for (; i < h; ++i) {
        alignas(16) float x[4] = {a[2 * i], a[2 * i + 1], i < h - 1 ? a[2 * i + 2] : a[0],
                                  i < h - 1 ? a[2 * i + 3] : a[1]};
        const __m128 v = _mm_load_ps(x);
        const __m128 p = _mm_hadd_ps(_mm_mul_ps(v, rs), _mm_mul_ps(v, rd));
        const __m128 sd = _mm_hadd_ps(p, p); // s_i, d_i, s_i, d_i
        work[i] = _mm_cvtss_f32(sd);
        work[h + i] = _mm_cvtss_f32(_mm_shuffle_ps(sd, sd, 1));
    }
    std::copy(work, work + n, a);
}
