// The table of block triangular solves and the two dispatchers.
//
// A block goes to the kernel of its width and level. The level is first lowered to what the
// processor has; a table entry that would need more than the level asked for (width 64 at
// level 1, width 128 below level 4) is replaced by the scalar block solve of that width, as
// is any width without a vector kernel (2, for example), whose rows a single-column solve
// would misread. Width 1 goes to the single-right-hand-side solve.
#include "forward/trisolve_kernels.h"

#include "forward/block_solver.h"
#include "forward/trisolve_variants.h"

#include <algorithm>
#include <cstring>

namespace {
// The three flags are forward estimate, back estimate and fused. They must agree with the template
// arguments of the kernels listed with them, because the scalar reference solve reads its
// arithmetic from here while a kernel has its own compiled in.
constexpr Real_Arithmetic exact{false, false, false}, exact_fused{false, false, true};
constexpr Real_Arithmetic forward_estimate{true, false, false}, both_estimates{true, true, false};
// The order is forward quotient, back quotient, association, then fusing of the forward and of the
// back quotient. The three SSE sets differ only in their quotients, since width 4 divides while 8
// and 16 use refined estimates in one or both passes.
constexpr Cmplx_Arithmetic sse4{Quotient_Division, Quotient_Division, Association_Sse, false, false};
constexpr Cmplx_Arithmetic sse8{Quotient_Division, Quotient_Numerator_Estimate, Association_Sse, false, false};
constexpr Cmplx_Arithmetic sse16{Quotient_Divisor_Estimate, Quotient_Numerator_Estimate, Association_Sse, false,
                                 false};
constexpr Cmplx_Arithmetic avx{Quotient_Numerator, Quotient_Numerator, Association_Avx, false, false};
// Width 4 fuses the back quotient and the wider AVX2 kernels the forward one, so the last two
// flags are swapped between this set and the next two.
constexpr Cmplx_Arithmetic avx2_4{Quotient_Division, Quotient_Division, Association_Fused, false, true};
constexpr Cmplx_Arithmetic avx2{Quotient_Numerator, Quotient_Numerator, Association_Fused, true, false};
constexpr Cmplx_Arithmetic avx2_16{Quotient_Numerator_Estimate, Quotient_Numerator_Estimate, Association_Fused, true,
                                   false};
} // namespace

// Rows are looked up by name, so their order is free, but each name must be spelled as in
// real_names. The width must equal the kernel's vector width times its vectors per row, since the
// kernel strides through the block by that product and takes no width argument.
const Trisolve_Real_Entry trisolve_real_kernels[] = {
    {"trisolve_4_sse", 1, 4, exact, trisolve_4_sse},
    {"trisolve_8_sse", 1, 8, forward_estimate, trisolve_8_sse},
    {"trisolve_16_sse", 1, 16, forward_estimate, trisolve_16_sse},
    {"trisolve_32_sse", 1, 32, both_estimates, trisolve_32_sse},
    {"trisolve_4_avx", 2, 4, exact, trisolve_4_avx},
    {"trisolve_8_avx", 2, 8, exact, trisolve_8_avx},
    {"trisolve_16_avx", 2, 16, exact, trisolve_16_avx},
    {"trisolve_32_avx", 2, 32, exact, trisolve_32_avx},
    {"trisolve_64_avx", 2, 64, exact, trisolve_64_avx},
    {"trisolve_4_avx2", 3, 4, exact_fused, trisolve_4_avx2},
    {"trisolve_8_avx2", 3, 8, exact_fused, trisolve_8_avx2},
    {"trisolve_16_avx2", 3, 16, exact_fused, trisolve_16_avx2},
    {"trisolve_32_avx2", 3, 32, exact_fused, trisolve_32_avx2},
    {"trisolve_64_avx2", 3, 64, exact_fused, trisolve_64_avx2},
    {"trisolve_16_avx512", 4, 16, exact_fused, trisolve_16_avx512},
    {"trisolve_32_avx512", 4, 32, exact_fused, trisolve_32_avx512},
    {"trisolve_64_avx512", 4, 64, exact_fused, trisolve_64_avx512},
    {"trisolve_128_avx512", 4, 128, exact_fused, trisolve_128_avx512},
};
// The header declares the array without a bound, so the count has to be taken here, where the
// initializer is visible. It follows added rows by itself.
const int32_t trisolve_real_kernel_count = sizeof trisolve_real_kernels / sizeof trisolve_real_kernels[0];

const Trisolve_Cmplx_Entry trisolve_cmplx_kernels[] = {
    {"trisolve_cmplx_4_sse", 1, 4, sse4, trisolve_cmplx_4_sse},
    {"trisolve_cmplx_8_sse", 1, 8, sse8, trisolve_cmplx_8_sse},
    {"trisolve_cmplx_16_sse", 1, 16, sse16, trisolve_cmplx_16_sse},
    {"trisolve_cmplx_4_avx", 2, 4, avx, trisolve_cmplx_4_avx},
    {"trisolve_cmplx_8_avx", 2, 8, avx, trisolve_cmplx_8_avx},
    {"trisolve_cmplx_16_avx", 2, 16, avx, trisolve_cmplx_16_avx},
    {"trisolve_cmplx_32_avx", 2, 32, avx, trisolve_cmplx_32_avx},
    {"trisolve_cmplx_4_avx2", 3, 4, avx2_4, trisolve_cmplx_4_avx2},
    {"trisolve_cmplx_8_avx2", 3, 8, avx2, trisolve_cmplx_8_avx2},
    {"trisolve_cmplx_16_avx2", 3, 16, avx2_16, trisolve_cmplx_16_avx2},
    {"trisolve_cmplx_32_avx2", 3, 32, avx2, trisolve_cmplx_32_avx2},
};
const int32_t trisolve_cmplx_kernel_count = sizeof trisolve_cmplx_kernels / sizeof trisolve_cmplx_kernels[0];

namespace {

// Linear search by string comparison. A name absent from the table gives null, which the
// dispatchers turn into the scalar block solve instead of a failure.
template <class Entry>
const Entry* find_entry(const Entry* table, int32_t count, const char* name)
{
    for (int32_t k = 0; k < count; ++k)
        if (std::strcmp(table[k].name, name) == 0) return &table[k];
    return nullptr;
}

// Kernel names by width (4, 8, 16, 32, 64, 128) and level (1 to 4).
const char* const real_names[6][4] = {
    {"trisolve_4_sse", "trisolve_4_avx", "trisolve_4_avx2", "trisolve_4_sse"},
    {"trisolve_8_sse", "trisolve_8_avx", "trisolve_8_avx2", "trisolve_8_sse"},
    {"trisolve_16_sse", "trisolve_16_avx", "trisolve_16_avx2", "trisolve_16_avx512"},
    {"trisolve_32_sse", "trisolve_32_avx", "trisolve_32_avx2", "trisolve_32_avx512"},
    {"trisolve_64_avx512", "trisolve_64_avx", "trisolve_64_avx2", "trisolve_64_avx512"},
    {"trisolve_128_avx512", "trisolve_128_avx512", "trisolve_128_avx512", "trisolve_128_avx512"},
};
// There is no level 4 complex kernel in the table, so the last column repeats the AVX2 names.
// Width 32 at level 1 names the AVX kernel, which the level check in Trisolve_Cmplx_Choice then
// refuses.
const char* const cmplx_names[4][4] = {
    {"trisolve_cmplx_4_sse", "trisolve_cmplx_4_avx", "trisolve_cmplx_4_avx2", "trisolve_cmplx_4_avx2"},
    {"trisolve_cmplx_8_sse", "trisolve_cmplx_8_avx", "trisolve_cmplx_8_avx2", "trisolve_cmplx_8_avx2"},
    {"trisolve_cmplx_16_sse", "trisolve_cmplx_16_avx", "trisolve_cmplx_16_avx2", "trisolve_cmplx_16_avx2"},
    {"trisolve_cmplx_32_avx", "trisolve_cmplx_32_avx", "trisolve_cmplx_32_avx2", "trisolve_cmplx_32_avx2"},
};

// Row of the name tables for a width, or -1. Width 32 equals 4 << 3 and gives 3; width 24 matches
// no shift and gives -1, as do 1 and 2.
int32_t width_index(int64_t w)
{
    for (int32_t k = 0; k < 6; ++k)
        if (w == (int64_t(4) << k)) return k;
    return -1;
}

} // namespace

const Trisolve_Real_Entry* Trisolve_Real_Choice(int32_t level, int64_t w)
{
    // The clamp keeps allowed - 1 within the four columns of the name tables whatever level is
    // passed in.
    const int32_t allowed = std::clamp(Block_Solver_Level(level), 1, 4);
    const int32_t k = width_index(w);
    // This has to come before the lookup, as -1 would index in front of real_names.
    if (k < 0) return nullptr;
    const Trisolve_Real_Entry* e =
        find_entry(trisolve_real_kernels, trisolve_real_kernel_count, real_names[k][allowed - 1]);
    // Compares the entry with the lowered level, not with the level asked for. Width 128 at level
    // 3 finds an entry of level 4 and returns null; width 4 at level 4 finds the SSE entry of
    // level 1 and keeps it.
    return e && e->instruction_level <= allowed ? e : nullptr;
}

const Trisolve_Cmplx_Entry* Trisolve_Cmplx_Choice(int32_t level, int64_t w)
{
    const int32_t allowed = std::clamp(Block_Solver_Level(level), 1, 4);
    const int32_t k = width_index(w);
    // cmplx_names has four rows, so widths 64 and 128 (k = 4 and 5) must leave here or they would
    // read past its end.
    if (k < 0 || k > 3) return nullptr;
    const Trisolve_Cmplx_Entry* e =
        find_entry(trisolve_cmplx_kernels, trisolve_cmplx_kernel_count, cmplx_names[k][allowed - 1]);
    return e && e->instruction_level <= allowed ? e : nullptr;
}

void Solve_Block_Dispatch_Real(int32_t level, int64_t first, int64_t stop, float* block, int64_t w, int64_t n,
                               const int64_t* sub_start, const int64_t* lindx, const int64_t* lnz_start,
                               const float* lnz)
{
    // Tested first because width_index has no row for 1. The scalar block solve would accept width
    // 1 too, but it sums the back substitution in another order and can differ in the last bits.
    if (w == 1) {
        trisolve_1_ll(first, stop, n, sub_start, lindx, lnz_start, lnz, block);
        return;
    }
    // The fallback uses unfused arithmetic at every level, so width 64 at level 1 is computed by
    // the same formulas as trisolve_64_avx. Note that the block moves from fourth argument here to
    // last in the kernels.
    const Trisolve_Real_Entry* e = Trisolve_Real_Choice(level, w);
    if (e)
        e->kernel(first, stop, n, sub_start, lindx, lnz_start, lnz, block);
    else
        trisolve_block_scalar(w, exact, first, stop, n, sub_start, lindx, lnz_start, lnz, block);
}

void Solve_Block_Dispatch_Cmplx(int32_t level, int64_t first, int64_t stop, float* block, float* block_i, int64_t w,
                                int64_t n, const int64_t* sub_start, const int64_t* lindx, const int64_t* lnz_start,
                                const float* lnz, const float* lnz_i)
{
    if (w == 1) {
        trisolve_1_cmplx_ll(first, stop, n, sub_start, lindx, lnz_start, lnz, lnz_i, block, block_i);
        return;
    }
    // The fallback takes the AVX forms, so width 32 at level 1 follows the same arithmetic as
    // trisolve_cmplx_32_avx.
    const Trisolve_Cmplx_Entry* e = Trisolve_Cmplx_Choice(level, w);
    if (e)
        e->kernel(first, stop, n, sub_start, lindx, lnz_start, lnz, lnz_i, block, block_i);
    else
        trisolve_cmplx_block_scalar(w, avx, first, stop, n, sub_start, lindx, lnz_start, lnz, lnz_i, block, block_i);
}
