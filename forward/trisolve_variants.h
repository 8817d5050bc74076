// Declarations of the vector block triangular solves, one file per instruction set
// (trisolve_kernels_<set>.cpp); the dispatch table lists them with their arithmetic.
#pragma once
#include <cstdint>

// Stamps out the prototypes of two kernel families from two macros, so that every kernel of a
// family has the same signature and one function-pointer type can hold them all. One family takes
// a single factor array and a single block, the other a second array for each. The index and
// factor arrays are const, so a solve can hand its result back only through the block it was
// given. Both macros are undefined at the end, which keeps them out of the including files.
#define KELVORA_TRISOLVE_REAL(name)                                                                                  \
    void name(int64_t first, int64_t stop, int64_t n, const int64_t* sub_start, const int64_t* lindx,                \
              const int64_t* lnz_start, const float* lnz, float* block)
// A definition with other parameter types would be a separate overload, leaving the one declared
// here unresolved at link time.
#define KELVORA_TRISOLVE_CMPLX(name)                                                                                 \
    void name(int64_t first, int64_t stop, int64_t n, const int64_t* sub_start, const int64_t* lindx,                \
              const int64_t* lnz_start, const float* lnz, const float* lnz_i, float* block, float* block_i)

KELVORA_TRISOLVE_REAL(trisolve_4_sse);
KELVORA_TRISOLVE_REAL(trisolve_8_sse);
KELVORA_TRISOLVE_REAL(trisolve_16_sse);
KELVORA_TRISOLVE_REAL(trisolve_32_sse);
KELVORA_TRISOLVE_REAL(trisolve_4_avx);
KELVORA_TRISOLVE_REAL(trisolve_8_avx);
KELVORA_TRISOLVE_REAL(trisolve_16_avx);
KELVORA_TRISOLVE_REAL(trisolve_32_avx);
KELVORA_TRISOLVE_REAL(trisolve_64_avx);
KELVORA_TRISOLVE_REAL(trisolve_4_avx2);
KELVORA_TRISOLVE_REAL(trisolve_8_avx2);
KELVORA_TRISOLVE_REAL(trisolve_16_avx2);
KELVORA_TRISOLVE_REAL(trisolve_32_avx2);
KELVORA_TRISOLVE_REAL(trisolve_64_avx2);
KELVORA_TRISOLVE_REAL(trisolve_16_avx512);
KELVORA_TRISOLVE_REAL(trisolve_32_avx512);
KELVORA_TRISOLVE_REAL(trisolve_64_avx512);
KELVORA_TRISOLVE_REAL(trisolve_128_avx512);
KELVORA_TRISOLVE_CMPLX(trisolve_cmplx_4_sse);
KELVORA_TRISOLVE_CMPLX(trisolve_cmplx_8_sse);
KELVORA_TRISOLVE_CMPLX(trisolve_cmplx_16_sse);
KELVORA_TRISOLVE_CMPLX(trisolve_cmplx_4_avx);
KELVORA_TRISOLVE_CMPLX(trisolve_cmplx_8_avx);
KELVORA_TRISOLVE_CMPLX(trisolve_cmplx_16_avx);
KELVORA_TRISOLVE_CMPLX(trisolve_cmplx_32_avx);
KELVORA_TRISOLVE_CMPLX(trisolve_cmplx_4_avx2);
KELVORA_TRISOLVE_CMPLX(trisolve_cmplx_8_avx2);
KELVORA_TRISOLVE_CMPLX(trisolve_cmplx_16_avx2);
KELVORA_TRISOLVE_CMPLX(trisolve_cmplx_32_avx2);

#undef KELVORA_TRISOLVE_REAL
#undef KELVORA_TRISOLVE_CMPLX
