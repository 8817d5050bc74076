// Single-precision dot product and axpy with SSE, for the conjugate-gradient solve.
#include "forward/trisolve_kernels.h"

#include <immintrin.h>

// For n <= 0 the result is left as it was, so the caller sets it beforehand.
void vec_dot_sse(int64_t n, const float* x, const float* y, float* result)
{
    if (n <= 0) return;
    __m128 lanes = _mm_setzero_ps();
    // n = 10 gives grouped = 8: two vector steps, then elements 8 and 9 singly.
    const int64_t grouped = n / 4 * 4;
    for (int64_t i = 0; i < grouped; i += 4) lanes = _mm_add_ps(lanes, _mm_mul_ps(_mm_loadu_ps(y + i), _mm_loadu_ps(x + i)));
    float s[4];
    _mm_storeu_ps(s, lanes);
    // The lanes are four separate partial sums, so rounding can differ from a plain left-to-right
    // loop.
    float total = (s[0] + s[1]) + (s[2] + s[3]);
    for (int64_t i = grouped; i < n; ++i) total = total + y[i] * x[i];
    *result = total;
}

void vec_axpy_sse(int64_t n, const float* x, float* y, const float* a)
{
    if (n <= 0) return;
    const __m128 av = _mm_set1_ps(*a);
    const int64_t grouped = n / 4 * 4;
    for (int64_t i = 0; i < grouped; i += 4)
        _mm_storeu_ps(y + i, _mm_add_ps(_mm_loadu_ps(y + i), _mm_mul_ps(_mm_loadu_ps(x + i), av)));
    for (int64_t i = grouped; i < n; ++i) y[i] = y[i] + x[i] * *a;
}
