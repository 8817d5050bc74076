// SSE block triangular solves: four floats per vector, separate multiply and subtract; the
// wider kernels scale by the processor's reciprocal estimate, refined by a Newton step.
#include "forward/trisolve_kernels.h"
#include "forward/simd_traits.h"
#include "forward/trisolve_template.h"
#include "forward/trisolve_variants.h"

namespace {
using Sse = Separate<Xmm>;
} // namespace

#define KELVORA_ARGS int64_t f, int64_t s, int64_t n, const int64_t *ss, const int64_t *lx, const int64_t *ls, const float *l
// One vector of four floats, with exact scaling in both passes, matching the descriptor exact.
void trisolve_4_sse(KELVORA_ARGS, float* b) { trisolve_real_t<Sse, 1, false, false>(f, s, n, ss, lx, ls, l, b); }
// The first flag turns on the estimate for the forward scaling; the back pass still divides.
void trisolve_8_sse(KELVORA_ARGS, float* b) { trisolve_real_t<Sse, 2, true, false>(f, s, n, ss, lx, ls, l, b); }
void trisolve_16_sse(KELVORA_ARGS, float* b) { trisolve_real_t<Sse, 4, true, false>(f, s, n, ss, lx, ls, l, b); }
// Both flags are set, so the back pass also multiplies by an estimate. Its reference is therefore
// both_estimates, not forward_estimate.
void trisolve_32_sse(KELVORA_ARGS, float* b) { trisolve_real_t<Sse, 8, true, true>(f, s, n, ss, lx, ls, l, b); }
// Both passes divide dr and di by m, at the cost of two vector divisions per column.
void trisolve_cmplx_4_sse(KELVORA_ARGS, const float* li, float* b, float* bi)
{
    trisolve_cmplx_t<Sse, 1, Quotient_Division, Quotient_Division, Association_Sse, false, false>(f, s, n, ss, lx, ls,
                                                                                                  l, li, b, bi);
}
// The forward pass divides, while the back pass scales the numerators by the estimate.
void trisolve_cmplx_8_sse(KELVORA_ARGS, const float* li, float* b, float* bi)
{
    trisolve_cmplx_t<Sse, 2, Quotient_Division, Quotient_Numerator_Estimate, Association_Sse, false, false>(
        f, s, n, ss, lx, ls, l, li, b, bi);
}
// Both passes use the estimate, but the forward one scales the divisor and the back one the
// numerators, so the two round differently.
void trisolve_cmplx_16_sse(KELVORA_ARGS, const float* li, float* b, float* bi)
{
    trisolve_cmplx_t<Sse, 4, Quotient_Divisor_Estimate, Quotient_Numerator_Estimate, Association_Sse, false, false>(
        f, s, n, ss, lx, ls, l, li, b, bi);
}
