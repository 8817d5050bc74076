// The whole inverse Daubechies-4 transform with fused multiply-adds, eight output pairs per
// round: outputs 2i + 2 and 2i + 3 of a level of length l (h = l / 2) combine a[i], a[i + 1],
// a[h + i] and a[h + i + 1] with the two halves of the inverse record; outputs 0 and 1 wrap
// around to a[h - 1] and a[l - 1].
#include "jacobian/wavelet_compression.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>

namespace {

inline float Dot_Fused(const float* r, float a0, float a1, float a2, float a3)
{
    return std::fma(r[0], a0, std::fma(r[1], a1, std::fma(r[2], a2, r[3] * a3)));
}

} // namespace

void wave_d4_inverse_simd(const float* record, float* a, int32_t n, float* work)
{
    const __m256 r0 = _mm256_set1_ps(record[0]), r1 = _mm256_set1_ps(record[1]), r2 = _mm256_set1_ps(record[2]),
                 r3 = _mm256_set1_ps(record[3]), r4 = _mm256_set1_ps(record[4]), r5 = _mm256_set1_ps(record[5]),
                 r6 = _mm256_set1_ps(record[6]), r7 = _mm256_set1_ps(record[7]);
    for (int32_t l = 4; l <= n; l *= 2) {
        const int32_t h = l / 2;
        work[0] = Dot_Fused(record, a[h - 1], a[0], a[l - 1], a[h]);
        work[1] = Dot_Fused(record + 4, a[h - 1], a[0], a[l - 1], a[h]);
        int32_t i = 0;
        for (; i + 8 <= h - 1; i += 8) {
            const __m256 s0 = _mm256_loadu_ps(a + i), s1 = _mm256_loadu_ps(a + i + 1);
            const __m256 d0 = _mm256_loadu_ps(a + h + i), d1 = _mm256_loadu_ps(a + h + i + 1);
            const __m256 even = _mm256_fmadd_ps(r0, s0, _mm256_fmadd_ps(r1, s1, _mm256_fmadd_ps(r2, d0, _mm256_mul_ps(r3, d1))));
            const __m256 odd = _mm256_fmadd_ps(r4, s0, _mm256_fmadd_ps(r5, s1, _mm256_fmadd_ps(r6, d0, _mm256_mul_ps(r7, d1))));
            const __m256 lo = _mm256_unpacklo_ps(even, odd), hi = _mm256_unpackhi_ps(even, odd);
            _mm256_storeu_ps(work + 2 * i + 2, _mm256_permute2f128_ps(lo, hi, 0x20));
            _mm256_storeu_ps(work + 2 * i + 10, _mm256_permute2f128_ps(lo, hi, 0x31));
        }
        for (; i < h - 1; ++i) {
            work[2 * i + 2] = Dot_Fused(record, a[i], a[i + 1], a[h + i], a[h + i + 1]);
            work[2 * i + 3] = Dot_Fused(record + 4, a[i], a[i + 1], a[h + i], a[h + i + 1]);
        }
        std::copy(work, work + l, a);
    }
}
