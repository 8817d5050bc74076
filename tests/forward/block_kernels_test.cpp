// Every factorisation and triangular-solve kernel of the block solver at every instruction
// level this processor has, against its scalar reference: the same bits where the
// arithmetic is the same, a stated bound where a kernel uses the reciprocal estimate.
#include "block_solver_fixture.h"

#include "forward/factor_kernels.h"
#include "forward/trisolve_kernels.h"

#include <omp.h>

#include <cstdio>
#include <cstring>

namespace {

// Draws from a generator seeded afresh on each call, so the same count and seed give the same
// values. The tests rely on this to build two equal operands, one for the kernel and one for its
// reference. Values lie in [-1, 1).
std::vector<float> Random_Floats(size_t count, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> v(count);
    for (float& x : v) x = u(rng);
    return v;
}

// Compares representations rather than values, so +0 and -0 differ and a last-place difference
// counts. The size test comes first because memcmp reads a.size() floats from both.
bool Same_Bits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Indexed by instruction level 0 to 4. The tests also index it with the processor's level, so a
// new level needs a name here.
const char* const level_names[] = {"plain", "SSE", "AVX", "AVX2+FMA", "AVX-512"};

// A trapezoid update on storage of its own: nsrc source columns and nt target columns of
// `rows` rows, each column starting `offset` floats into its own stretch (unaligned).
struct Trapezoid {
    int64_t nsrc, nt, rows, offset;
    std::vector<float> src_r, src_i, tgt_r, tgt_i;
    // These point into the four vectors above, which therefore must not be resized once the
    // constructor has run.
    std::vector<const float*> sp_r, sp_i;
    std::vector<float*> tp_r, tp_i;

    Trapezoid(int64_t ns, int64_t ntarget, int64_t r, int64_t off, uint32_t seed)
        : nsrc(ns), nt(ntarget), rows(r), offset(off)
    {
        // Eight spare floats per column leave room for the offset, which is at most 5 in these
        // tests. With rows 9 and offset 1 the stretch is 17 floats: column 0 starts at float 1 and
        // column 1 at float 18. The spare floats are random too and are compared with the rest, so
        // a write just outside a column shows up.
        const int64_t stretch = rows + 8;
        // Four consecutive seeds keep the real and imaginary parts of sources and targets
        // different from one another, so a kernel that mixed up two of the arrays would not match.
        src_r = Random_Floats(size_t(nsrc * stretch), seed);
        src_i = Random_Floats(size_t(nsrc * stretch), seed + 1);
        tgt_r = Random_Floats(size_t(nt * stretch), seed + 2);
        tgt_i = Random_Floats(size_t(nt * stretch), seed + 3);
        for (int64_t k = 0; k < nsrc; ++k) {
            sp_r.push_back(src_r.data() + k * stretch + offset);
            sp_i.push_back(src_i.data() + k * stretch + offset);
        }
        // Target column c holds rows c .. rows-1 from its own start on.
        for (int64_t c = 0; c < nt; ++c) {
            tp_r.push_back(tgt_r.data() + c * stretch + offset);
            tp_i.push_back(tgt_i.data() + c * stretch + offset);
        }
    }
};

} // namespace

// Runs each tile kernel and its scalar reference on equal trapezoids and compares the whole target
// storage. The shapes mix row counts such as 8, 16, 17 and 100 with unaligned offsets, so both
// full vectors and leftover rows occur.
TEST(BlockKernels, FactorTilesEqualTheirScalarReference)
{
    const int32_t top = Block_Solver_Processor_Level();
    std::printf("[ levels    ] factorisation kernels run at levels 0..%d (%s)\n", top, level_names[top]);
    const struct {
        int64_t nsrc, nt, rows, offset;
    } shapes[] = {{1, 1, 8, 0}, {3, 4, 9, 1}, {5, 4, 16, 3}, {7, 3, 17, 2}, {4, 9, 17, 1},
                  {9, 8, 100, 3}, {2, 2, 8, 5}, {6, 13, 60, 1}};
    // Stops at the processor's level, because a kernel above it would use instructions the
    // processor does not have.
    for (int32_t level = 1; level <= top; ++level) {
        const Factor_Kernel_Table& k = Factor_Kernels(level);
        // Makes sure the table returned is the one for this level; a table of another level would
        // be compared with the wrong reference.
        ASSERT_EQ(k.level, level);
        // A fused multiply-add rounds once where a separate multiply and add round twice. From
        // level 3 (AVX2+FMA) on, the bits therefore match the fused reference.
        const bool fused = level >= 3;
        for (const auto& s : shapes) {
            SCOPED_TRACE(testing::Message() << level_names[level] << " nsrc " << s.nsrc << " nt " << s.nt << " rows "
                                            << s.rows << " offset " << s.offset);
            // The first row is 0 or 3 whatever the tile, so tiles from column 4 on are given a
            // start row above their first column's own first row.
            for (int64_t i0 : {int64_t(0), int64_t(3)}) {
                // The equal seed gives a and b identical contents; a then goes through the kernel
                // and b through the reference.
                Trapezoid a(s.nsrc, s.nt, s.rows, s.offset, 7), b(s.nsrc, s.nt, s.rows, s.offset, 7);
                // A tile takes up to four target columns. With nt = 9 the tiles start at 0, 4 and
                // 8 and have 4, 4 and 1 columns.
                for (int64_t c0 = 0; c0 < s.nt; c0 += 4) {
                    const int64_t nc = std::min<int64_t>(4, s.nt - c0);
                    k.tile_real(s.nsrc, a.sp_r.data(), a.tp_r.data(), c0, nc, i0, s.rows);
                    (fused ? tile_real_scalar_fused : tile_real_scalar)(s.nsrc, b.sp_r.data(), b.tp_r.data(), c0, nc,
                                                                       i0, s.rows);
                    // The complex update works on the real targets that the real update has just
                    // changed. Both sides must keep this order, or the accumulated values would
                    // round differently.
                    k.tile_cmplx(s.nsrc, a.sp_r.data(), a.sp_i.data(), a.tp_r.data(), a.tp_i.data(), c0, nc, i0,
                                 s.rows);
                    (fused ? tile_cmplx_scalar_fused : tile_cmplx_scalar)(s.nsrc, b.sp_r.data(), b.sp_i.data(),
                                                                         b.tp_r.data(), b.tp_i.data(), c0, nc, i0,
                                                                         s.rows);
                }
                // Looks at all the target storage, padding included, so this also shows that
                // nothing outside the updated rows was changed differently from the reference.
                EXPECT_TRUE(Same_Bits(a.tgt_r, b.tgt_r));
                EXPECT_TRUE(Same_Bits(a.tgt_i, b.tgt_i));
            }
        }
    }
    // The fused and separate references differ by rounding only.
    Trapezoid a(9, 4, 40, 1, 3), b(9, 4, 40, 1, 3);
    tile_real_scalar(9, a.sp_r.data(), a.tp_r.data(), 0, 4, 0, 40);
    tile_real_scalar_fused(9, b.sp_r.data(), b.tp_r.data(), 0, 4, 0, 40);
    // Here bits may differ, so the bound is absolute; the inputs are at most 1 in size and nine
    // sources enter the update.
    for (size_t q = 0; q < a.tgt_r.size(); ++q) EXPECT_NEAR(a.tgt_r[q], b.tgt_r[q], 1e-5f);
}

// Whole updates of many sources, taken in slices of sources and split among threads, give
// the bits of the scalar reference summing every source at once: real and complex, the
// whole update and a range of its columns, on one thread and on four.
TEST(BlockKernels, WideUpdatesInSourceSlicesEqualTheScalarReference)
{
    const int32_t top = Block_Solver_Processor_Level();
    const Factor_Kernel_Table& k = Factor_Kernels(top);
    const bool fused = top >= 3;
    const auto real_reference = fused ? tile_real_scalar_fused : tile_real_scalar;
    const auto cmplx_reference = fused ? tile_cmplx_scalar_fused : tile_cmplx_scalar;
    // Columns c_lo to c_hi - 1 are the part updated by the column-range calls further down. Some
    // ranges start off a multiple of four, such as 6 and 1.
    const struct {
        int64_t nsrc, nt, rows, c_lo, c_hi;
    } shapes[] = {{600, 40, 300, 6, 27}, {257, 9, 200, 1, 9}, {256, 5, 150, 0, 3}, {1030, 13, 160, 4, 12}};
    // The reference over target columns c_lo .. c_hi-1: the real update, then the complex one.
    auto reference = [&](Trapezoid& t, int64_t c_lo, int64_t c_hi) {
        // Tiles are counted from c_lo, not from column 0. For columns 6 to 26 they start at 6, 10,
        // 14, 18, 22 and 26, and the last has one column.
        for (int64_t c0 = c_lo; c0 < c_hi; c0 += 4) {
            const int64_t nc = std::min<int64_t>(4, c_hi - c0);
            // The start row equals the tile's first column, so the update covers the trapezoid
            // from the diagonal down. Real and complex updates alternate tile by tile here, while
            // the routines under test finish the real update first. The bits can still agree
            // because the sources do not change and each target column still gets its real update
            // before its complex one.
            real_reference(t.nsrc, t.sp_r.data(), t.tp_r.data(), c0, nc, c0, t.rows);
            cmplx_reference(t.nsrc, t.sp_r.data(), t.sp_i.data(), t.tp_r.data(), t.tp_i.data(), c0, nc, c0, t.rows);
        }
    };
    // The thread count outlives this test, so it is saved here and put back at the end. The loop
    // uses EXPECT checks alone; a failing ASSERT would return before the count is restored.
    const int saved = omp_get_max_threads();
    for (int threads : {1, 4}) {
        omp_set_num_threads(threads);
        for (const auto& s : shapes) {
            SCOPED_TRACE(testing::Message() << "threads " << threads << " nsrc " << s.nsrc << " nt " << s.nt);
            Trapezoid a(s.nsrc, s.nt, s.rows, 1, 11), b(s.nsrc, s.nt, s.rows, 1, 11);
            Trapezoid_Update_Real(k, s.nsrc, a.sp_r.data(), s.nt, a.tp_r.data(), s.rows);
            Trapezoid_Update_Cmplx(k, s.nsrc, a.sp_r.data(), a.sp_i.data(), s.nt, a.tp_r.data(), a.tp_i.data(),
                                   s.rows);
            reference(b, 0, s.nt);
            EXPECT_TRUE(Same_Bits(a.tgt_r, b.tgt_r));
            EXPECT_TRUE(Same_Bits(a.tgt_i, b.tgt_i));

            // A new pair with another seed and offset, since a and b have already been updated.
            Trapezoid c(s.nsrc, s.nt, s.rows, 3, 17), d(s.nsrc, s.nt, s.rows, 3, 17);
            Trapezoid_Columns_Real(k, s.nsrc, c.sp_r.data(), s.c_lo, s.c_hi, c.tp_r.data(), s.rows);
            Trapezoid_Columns_Cmplx(k, s.nsrc, c.sp_r.data(), c.sp_i.data(), s.c_lo, s.c_hi, c.tp_r.data(),
                                    c.tp_i.data(), s.rows);
            // Target columns outside the range stay as they were in d, so the comparison also
            // requires the range routines to leave them alone in c.
            reference(d, s.c_lo, s.c_hi);
            EXPECT_TRUE(Same_Bits(c.tgt_r, d.tgt_r));
            EXPECT_TRUE(Same_Bits(c.tgt_i, d.tgt_i));
        }
    }
    omp_set_num_threads(saved);
}

namespace {

// A factor of a grid matrix to solve with, real or complex.
struct Solve_Fixture {
    // Kept beside the factor because the dense solve needs the matrix itself.
    Test_Matrix matrix;
    std::unique_ptr<SemiStructured> mesh;
    int64_t n = 0;
    // GoogleTest's ASSERT macros cannot be used in a constructor, so a failed factorisation is
    // recorded as a test failure and construction goes on.
    explicit Solve_Fixture(bool complex_values)
    {
        const Test_Graph g = Grid_Graph(6, 5, 5);
        matrix = Dominant_Matrix(g, complex_values, 31,
                                 complex_values ? std::vector<int64_t>{4, 90} : std::vector<int64_t>{});
        mesh = Mesh_With_Matrix(matrix);
        EXPECT_EQ(Factor_Mesh(*mesh, 1), 0);
        n = g.n;
    }
    // The reference belongs to mesh and is valid as long as the fixture lives.
    const Blkfct_Solver& f() const { return mesh->Blkfct; }
};

// Largest |a - b| relative to the largest |b|.
double Relative_Difference(const std::vector<float>& a, const std::vector<float>& b)
{
    // One scale for the whole vector keeps entries near zero from dominating: a worst difference
    // of 2e-7 with a largest value of 4 gives 5e-8. b must be at least as long as a and hold a
    // nonzero value, as it is the divisor.
    double worst = 0, largest = 0;
    for (size_t q = 0; q < a.size(); ++q) {
        worst = std::max(worst, std::fabs(double(a[q]) - double(b[q])));
        largest = std::max(largest, std::fabs(double(b[q])));
    }
    return worst / largest;
}

// Bound of a kernel that scales by the refined reciprocal estimate (a few roundings off the
// exact reciprocal per scaled value), against its exact twin: a few of them compound along
// the solve of this well-conditioned grid matrix. The bare estimate (1.5 2^-12) would be
// far outside it.
constexpr double estimate_bound = 1e-6;

} // namespace

// Solves random blocks with every table kernel the processor can run and compares them with the
// scalar block solve on the same factor. Kernels without an estimate must agree bit for bit, the
// others within estimate_bound.
TEST(BlockKernels, TriangularSolvesEqualTheirScalarReference)
{
    const int32_t top = Block_Solver_Processor_Level();
    std::printf("[ levels    ] triangular-solve kernels run up to level %d (%s)\n", top, level_names[top]);
    Solve_Fixture real(false), cmplx(true);
    const int64_t n = real.n;
    // Rows are 1-based. {1, 1} is the full solve; the others start at a later row, stop before
    // reaching row 1, or both, including a single last row {n, n}.
    const struct {
        int64_t first, stop;
    } ranges[] = {{1, 1}, {40, 1}, {1, 77}, {n, n}, {n - 3, n - 1}};
    int32_t ran = 0;
    double widest_estimate = 0;
    for (int32_t e = 0; e < trisolve_real_kernel_count; ++e) {
        const Trisolve_Real_Entry& k = trisolve_real_kernels[e];
        if (k.instruction_level > top) continue;
        ++ran;
        for (const auto& r : ranges) {
            SCOPED_TRACE(testing::Message() << k.name << " first " << r.first << " stop " << r.stop);
            // The block is stored row by row: column c of row r is at (r - 1) * width + c. The
            // rows before first are zeroed in both copies, so a solve that starts at first has no
            // right-hand side above it to miss.
            std::vector<float> a = Random_Floats(size_t(n * k.width), 5), b = a;
            for (int64_t row = 1; row < r.first; ++row)
                for (int64_t c = 0; c < k.width; ++c) a[(row - 1) * k.width + c] = b[(row - 1) * k.width + c] = 0;
            const Blkfct_Solver& f = real.f();
            k.kernel(r.first, r.stop, n, f.sub_start, f.lindx, f.lnz_start, f.lnz, a.data());
            // The reference receives the kernel's own arithmetic record, so kernels that round or
            // group their operations differently are each held to a matching reference.
            trisolve_block_scalar(k.width, k.arithmetic, r.first, r.stop, n, f.sub_start, f.lindx, f.lnz_start, f.lnz,
                                  b.data());
            if (k.arithmetic.forward_estimate || k.arithmetic.back_estimate) {
                widest_estimate = std::max(widest_estimate, Relative_Difference(a, b));
                EXPECT_LT(Relative_Difference(a, b), estimate_bound);
            } else
                EXPECT_TRUE(Same_Bits(a, b));
        }
    }
    for (int32_t e = 0; e < trisolve_cmplx_kernel_count; ++e) {
        const Trisolve_Cmplx_Entry& k = trisolve_cmplx_kernels[e];
        if (k.instruction_level > top) continue;
        ++ran;
        for (const auto& r : ranges) {
            SCOPED_TRACE(testing::Message() << k.name << " first " << r.first << " stop " << r.stop);
            std::vector<float> ar = Random_Floats(size_t(n * k.width), 6), ai = Random_Floats(size_t(n * k.width), 8);
            // Clears the same leading rows as the real case in one run: with first = 40 and width
            // 4, the first 39 * 4 = 156 values. The copies for the reference are taken afterwards
            // and so need no clearing of their own.
            for (int64_t q = 0; q < (r.first - 1) * k.width; ++q) ar[q] = ai[q] = 0;
            std::vector<float> br = ar, bi = ai;
            const Blkfct_Solver& f = cmplx.f();
            k.kernel(r.first, r.stop, n, f.sub_start, f.lindx, f.lnz_start, f.lnz, f.lnz_i, ar.data(), ai.data());
            trisolve_cmplx_block_scalar(k.width, k.arithmetic, r.first, r.stop, n, f.sub_start, f.lindx, f.lnz_start,
                                        f.lnz, f.lnz_i, br.data(), bi.data());
            const Cmplx_Arithmetic& m = k.arithmetic;
            // An estimate in either pass is enough to give up bit equality, because the back pass
            // works on what the forward pass produced.
            const bool estimate = m.forward == Quotient_Numerator_Estimate || m.forward == Quotient_Divisor_Estimate ||
                                  m.back == Quotient_Numerator_Estimate || m.back == Quotient_Divisor_Estimate;
            if (estimate) {
                // Real and imaginary parts are each measured against their own largest value, so a
                // small imaginary part is not hidden behind a large real one.
                widest_estimate = std::max({widest_estimate, Relative_Difference(ar, br), Relative_Difference(ai, bi)});
                EXPECT_LT(Relative_Difference(ar, br), estimate_bound);
                EXPECT_LT(Relative_Difference(ai, bi), estimate_bound);
            } else {
                EXPECT_TRUE(Same_Bits(ar, br));
                EXPECT_TRUE(Same_Bits(ai, bi));
            }
        }
    }
    // The count tells how much was covered on this processor, as kernels above its level are
    // skipped without a failure. A widest figure of zero can mean that no estimate kernel ran.
    std::printf("[ levels    ] %d vector triangular-solve kernels ran; estimate kernels within %.2e of exact "
                "(bound %.2e)\n",
                ran, widest_estimate, estimate_bound);
}

// The smallest case of a wrong potential: one unit source in the first column of a block
// (the other columns zero), solved by every kernel this processor runs, against the matrix
// solved densely in double. The block width, which the thread count chooses, must not
// change the answer beyond single precision.
TEST(BlockKernels, OneSourceInEveryKernelMatchesADenseDoubleSolve)
{
    const int32_t top = Block_Solver_Processor_Level();
    for (bool complex_values : {false, true}) {
        Solve_Fixture s(complex_values);
        const Blkfct_Solver& f = s.f();
        // The node number is in the matrix's own 1-based order, not in the order of the factor.
        const int64_t n = s.n, node = 40;
        std::vector<std::complex<double>> b(static_cast<size_t>(n));
        b[node - 1] = 1.0;
        // Also in the matrix's order, so each solved value has to be looked up through invp before
        // it is compared.
        const std::vector<std::complex<double>> exact = Dense_Solve(s.matrix, b);
        // Largest difference of column 0 of the solved block from the dense solve.
        auto error = [&](const std::vector<float>& re, const std::vector<float>& im, int64_t w) {
            double worst = 0, largest = 0;
            for (int64_t k = 1; k <= n; ++k) {
                // invp turns a node number into its 1-based row in the factor, and column 0 of
                // that row is the first of its w values. A node at factor row 12 in a block of
                // width 4 is read from index 44.
                const int64_t at = (f.invp[k - 1] - 1) * w;
                // The real solves pass an empty vector for the imaginary part, which counts as
                // zero.
                const std::complex<double> x(re[size_t(at)], im.empty() ? 0.0 : im[size_t(at)]);
                worst = std::max(worst, std::abs(x - exact[size_t(k - 1)]));
                largest = std::max(largest, std::abs(exact[size_t(k - 1)]));
            }
            return worst / largest;
        };
        auto unit_block = [&](int64_t w) {
            std::vector<float> v(size_t(n * w), 0.0f);
            // Puts the source at the factor row of the node; writing it at row 40 directly would
            // excite another node whenever the ordering moves node 40.
            v[size_t((f.invp[node - 1] - 1) * w)] = 1.0f;
            return v;
        };
        double widest = 0;
        const char* widest_name = "";
        auto check = [&](const char* name, double e) {
            SCOPED_TRACE(name);
            // Wider than estimate_bound, since this error also contains the rounding of the
            // single-precision factor and not just that of the solve.
            EXPECT_LT(e, 2e-6);
            // The comparison includes equality so that a name is recorded even when the error is
            // exactly zero.
            if (e >= widest) widest = e, widest_name = name;
        };
        if (complex_values) {
            for (int32_t e = 0; e < trisolve_cmplx_kernel_count; ++e) {
                const Trisolve_Cmplx_Entry& k = trisolve_cmplx_kernels[e];
                if (k.instruction_level > top) continue;
                std::vector<float> re = unit_block(k.width), im(re.size(), 0.0f);
                // Start and stop are both 1, so the solve covers all rows wherever the ordering
                // has put the source.
                k.kernel(1, 1, n, f.sub_start, f.lindx, f.lnz_start, f.lnz, f.lnz_i, re.data(), im.data());
                check(k.name, error(re, im, k.width));
            }
            std::vector<float> re = unit_block(1), im(re.size(), 0.0f);
            // The single-column routine is not reached through the kernel table, so it gets its
            // own check.
            trisolve_1_cmplx_ll(1, 1, n, f.sub_start, f.lindx, f.lnz_start, f.lnz, f.lnz_i, re.data(), im.data());
            check("trisolve_1_cmplx_ll", error(re, im, 1));
        } else {
            for (int32_t e = 0; e < trisolve_real_kernel_count; ++e) {
                const Trisolve_Real_Entry& k = trisolve_real_kernels[e];
                if (k.instruction_level > top) continue;
                std::vector<float> re = unit_block(k.width);
                k.kernel(1, 1, n, f.sub_start, f.lindx, f.lnz_start, f.lnz, re.data());
                check(k.name, error(re, {}, k.width));
            }
            std::vector<float> re = unit_block(1);
            trisolve_1_ll(1, 1, n, f.sub_start, f.lindx, f.lnz_start, f.lnz, re.data());
            check("trisolve_1_ll", error(re, {}, 1));
        }
        std::printf("[figures] one source, %lld nodes, %s: every kernel within %.2e of the dense double solve "
                    "(widest %s)\n",
                    static_cast<long long>(n), complex_values ? "complex" : "real", widest, widest_name);
    }
}

// Solves four columns together and column 2 on its own, then compares the two. The neighbouring
// columns hold other random values, so any leak between columns of the block would show.
TEST(BlockKernels, SingleRightHandSideMatchesTheBlockSolve)
{
    for (bool complex_values : {false, true}) {
        Solve_Fixture s(complex_values);
        const Blkfct_Solver& f = s.f();
        const int64_t n = s.n, w = 4;
        std::vector<float> br = Random_Floats(size_t(n * w), 9), bi = Random_Floats(size_t(n * w), 10);
        std::vector<float> cr(static_cast<size_t>(n)), ci(static_cast<size_t>(n));
        for (int64_t row = 0; row < n; ++row) {
            // Takes column 2 of each row: row 5 counted from zero is read from index 5 * 4 + 2 =
            // 22. Both solves use the factor's row order, so no permutation is needed.
            cr[row] = br[row * w + 2];
            ci[row] = bi[row * w + 2];
        }
        if (complex_values) {
            // Plain division in both passes, so no reciprocal estimate adds to the difference.
            trisolve_cmplx_block_scalar(w, {Quotient_Division, Quotient_Division, Association_Sse, false, false}, 1, 1,
                                        n, f.sub_start, f.lindx, f.lnz_start, f.lnz, f.lnz_i, br.data(), bi.data());
            trisolve_1_cmplx_ll(1, 1, n, f.sub_start, f.lindx, f.lnz_start, f.lnz, f.lnz_i, cr.data(), ci.data());
        } else {
            trisolve_block_scalar(w, {false, false, false}, 1, 1, n, f.sub_start, f.lindx, f.lnz_start, f.lnz,
                                  br.data());
            trisolve_1_ll(1, 1, n, f.sub_start, f.lindx, f.lnz_start, f.lnz, cr.data());
        }
        for (int64_t row = 0; row < n; ++row) {
            // The bound is nearly absolute for small values and relative for large ones: about
            // 1e-5 at 0.01 and 1e-3 at 100.
            EXPECT_NEAR(cr[row], br[row * w + 2], 1e-5f * (1 + std::fabs(br[row * w + 2]))) << row;
            if (complex_values) EXPECT_NEAR(ci[row], bi[row * w + 2], 1e-5f * (1 + std::fabs(bi[row * w + 2])));
        }
    }
}

TEST(BlockKernels, DispatchNeverExceedsTheLevelOrTheProcessor)
{
    const int32_t top = Block_Solver_Processor_Level();
    for (int32_t level = 1; level <= 4; ++level)
        for (int64_t w : {2, 3, 4, 8, 16, 32, 64, 128}) {
            SCOPED_TRACE(testing::Message() << "level " << level << " width " << w);
            // A request above the processor's level is capped: level 4 on a level 3 processor may
            // return kernels up to level 3.
            const int32_t allowed = std::min(level, top);
            if (const Trisolve_Real_Entry* e = Trisolve_Real_Choice(level, w)) {
                EXPECT_LE(e->instruction_level, allowed) << e->name;
                // The width must match exactly, as a kernel steps through the block by its own
                // width and would read the wrong columns otherwise.
                EXPECT_EQ(e->width, w);
            }
            if (const Trisolve_Cmplx_Entry* e = Trisolve_Cmplx_Choice(level, w)) {
                EXPECT_LE(e->instruction_level, allowed) << e->name;
                EXPECT_EQ(e->width, w);
            }
        }
    // Widths the table sends to wider instruction sets than the level asked for, and widths
    // without a kernel, get the scalar block solve.
    EXPECT_EQ(Trisolve_Real_Choice(1, 64), nullptr);
    // Width 128 has no choice at level 3, while level 4 has an AVX-512 kernel for it, checked
    // below where the processor allows.
    EXPECT_EQ(Trisolve_Real_Choice(3, 128), nullptr);
    EXPECT_EQ(Trisolve_Real_Choice(1, 2), nullptr);
    EXPECT_EQ(Trisolve_Cmplx_Choice(4, 64), nullptr);
    EXPECT_STREQ(Trisolve_Real_Choice(1, 8)->name, "trisolve_8_sse");
    // These names hold just where level 4 can run, because the choice is also limited by the
    // processor.
    if (top == 4) {
        // The level is a ceiling, not a demand: narrow blocks keep their SSE kernel even at level
        // 4.
        EXPECT_STREQ(Trisolve_Real_Choice(4, 4)->name, "trisolve_4_sse");
        EXPECT_STREQ(Trisolve_Real_Choice(4, 8)->name, "trisolve_8_sse");
        EXPECT_STREQ(Trisolve_Real_Choice(4, 128)->name, "trisolve_128_avx512");
        EXPECT_STREQ(Trisolve_Cmplx_Choice(4, 16)->name, "trisolve_cmplx_16_avx2");
    }
    // A block of width 2 is solved column by column correctly.
    Solve_Fixture s(false);
    const Blkfct_Solver& f = s.f();
    std::vector<float> two = Random_Floats(size_t(s.n * 2), 12), one(static_cast<size_t>(s.n));
    // Copies the second column before the solves, which overwrite their blocks in place.
    for (int64_t row = 0; row < s.n; ++row) one[row] = two[row * 2 + 1];
    Solve_Block_Dispatch_Real(3, 1, 1, two.data(), 2, s.n, f.sub_start, f.lindx, f.lnz_start, f.lnz);
    Solve_Block_Dispatch_Real(3, 1, 1, one.data(), 1, s.n, f.sub_start, f.lindx, f.lnz_start, f.lnz);
    for (int64_t row = 0; row < s.n; ++row) EXPECT_NEAR(one[row], two[row * 2 + 1], 1e-5f * (1 + std::fabs(one[row])));
}

TEST(BlockKernels, VectorRoutines)
{
    const float x[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9}, y[9] = {0.5f, -1, 2, 0.25f, 3, -2, 1, 4, 7};
    float r = 42.0f;
    // With no elements the result is left as it was and not set to zero; 42 is there to show it.
    vec_dot_sse(0, x, y, &r);
    EXPECT_EQ(r, 42.0f);
    vec_dot_sse(3, x, y, &r);
    // Three elements are summed from left to right: 0.5 - 2 + 6 = 4.5.
    EXPECT_EQ(r, ((0.0f + 0.5f * 1) + -1.0f * 2) + 2.0f * 3);
    vec_dot_sse(8, x, y, &r);
    float lane[4];
    // Eight elements fill four lanes, lane l taking elements l and l + 4. The lanes are 15.5, -14,
    // 13 and 33, and adding them in pairs gives 1.5 + 46 = 47.5.
    for (int l = 0; l < 4; ++l) lane[l] = (0.0f + y[l] * x[l]) + y[4 + l] * x[4 + l];
    EXPECT_EQ(r, (lane[0] + lane[1]) + (lane[2] + lane[3]));
    float z[9];
    std::memcpy(z, y, sizeof z);
    const float a = 0.5f;
    // A negative count must leave the target untouched, which the byte comparison with y confirms.
    vec_axpy_sse(-1, x, z, &a);
    EXPECT_EQ(std::memcmp(z, y, sizeof z), 0);
    // Nine elements are two groups of four and one left over. The first becomes 0.5 + 1 * 0.5 = 1
    // and the last 7 + 9 * 0.5 = 11.5.
    vec_axpy_sse(9, x, z, &a);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(z[i], y[i] + x[i] * a);
}
