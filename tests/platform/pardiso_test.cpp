// The sparse direct solver call against dense double-precision solves of the same systems.
#include "platform/memory.h"
#include "platform/pardiso.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace {

using Complex = std::complex<double>;

// A symmetric matrix held densely (double) and as the upper triangle in 1-based compressed
// rows with single-precision values (real, or real and imaginary pairs).
struct System {
    int64_t n = 0;
    bool complex = false;
    std::vector<Complex> dense;       // n x n, row-major
    std::vector<int64_t> ia, ja;
    std::vector<float> a;             // one float per entry, or two when complex

    Complex& at(int64_t r, int64_t c) { return dense[size_t(r * n + c)]; }

    void Pack()
    {
        ia.assign(1, 1);
        ja.clear();
        a.clear();
        for (int64_t r = 0; r < n; ++r) {
            for (int64_t c = r; c < n; ++c) {
                const Complex v = at(r, c);
                if (c != r && v == Complex(0)) continue;
                ja.push_back(c + 1);
                a.push_back(float(v.real()));
                if (complex) a.push_back(float(v.imag()));
            }
            ia.push_back(int64_t(ja.size()) + 1);
        }
    }
};

// The 7-point Laplacian of an m x m x m lattice plus `shift` on the diagonal; with `complex`
// an imaginary part of `imag` times the diagonal and a small coupling (complex symmetric).
System Lattice(int m, double shift, bool complex = false, double imag = 0)
{
    System s;
    s.n = int64_t(m) * m * m;
    s.complex = complex;
    s.dense.assign(size_t(s.n * s.n), 0);
    auto id = [m](int i, int j, int k) { return int64_t(i) + m * (int64_t(j) + m * int64_t(k)); };
    for (int k = 0; k < m; ++k)
        for (int j = 0; j < m; ++j)
            for (int i = 0; i < m; ++i) {
                const int64_t r = id(i, j, k);
                s.at(r, r) = Complex(6 + shift + 0.01 * double(r % 7), complex ? imag * (1 + 0.1 * (r % 3)) : 0);
                const int64_t nb[3] = {i + 1 < m ? id(i + 1, j, k) : -1, j + 1 < m ? id(i, j + 1, k) : -1,
                                       k + 1 < m ? id(i, j, k + 1) : -1};
                for (int64_t c : nb)
                    if (c >= 0) s.at(r, c) = s.at(c, r) = Complex(-1, complex ? 0.05 : 0);
            }
    s.Pack();
    return s;
}

// Dense solve in double precision by Gaussian elimination with partial pivoting.
std::vector<Complex> Dense_Solve(System s, std::vector<Complex> b)
{
    const int64_t n = s.n;
    for (int64_t k = 0; k < n; ++k) {
        int64_t p = k;
        for (int64_t r = k + 1; r < n; ++r)
            if (std::abs(s.at(r, k)) > std::abs(s.at(p, k))) p = r;
        for (int64_t c = 0; c < n; ++c) std::swap(s.at(k, c), s.at(p, c));
        std::swap(b[k], b[p]);
        for (int64_t r = k + 1; r < n; ++r) {
            const Complex f = s.at(r, k) / s.at(k, k);
            if (f == Complex(0)) continue;
            for (int64_t c = k; c < n; ++c) s.at(r, c) -= f * s.at(k, c);
            b[r] -= f * b[k];
        }
    }
    std::vector<Complex> x(static_cast<size_t>(n));
    for (int64_t r = n - 1; r >= 0; --r) {
        Complex v = b[r];
        for (int64_t c = r + 1; c < n; ++c) v -= s.at(r, c) * x[c];
        x[r] = v / s.at(r, r);
    }
    return x;
}

// Right-hand side j: a unit source at node 7 j + 3 plus a small smooth part.
Complex Rhs(int64_t j, int64_t i) { return Complex(i == 7 * j + 3 ? 1.0 : 0.0, 0) + Complex(0.001 * double(i % 5), 0); }

struct Handle {
    void* pt[64] = {};
    int64_t iparm[64] = {};
    int64_t maxfct = 1, mnum = 1, msglvl = 0, error = 0;
    Handle()
    {
        iparm[0] = 1;
        iparm[1] = 3;
        iparm[17] = -1;
        iparm[27] = 1;
    }
    ~Handle() { Call(System{}, 0, -1, nullptr, nullptr, 1); }
    int64_t Call(const System& s, int64_t mtype, int64_t phase, void* b, void* x, int64_t nrhs)
    {
        int64_t n = s.n;
        std::vector<int64_t> perm(size_t(std::max<int64_t>(n, 1)));
        int64_t dummy = 0;
        pardiso(pt, &maxfct, &mnum, &mtype, &phase, &n, s.a.empty() ? nullptr : s.a.data(),
                s.ia.empty() ? &dummy : s.ia.data(), s.ja.empty() ? &dummy : s.ja.data(), perm.data(), &nrhs,
                iparm, &msglvl, b ? b : &dummy, x ? x : &dummy, &error);
        return error;
    }
};

// Solves `nrhs` right-hand sides through phases 11, 22, 33 and returns the largest error
// relative to the largest entry of the dense double solution.
double Solve_And_Compare(Handle& h, const System& s, int64_t mtype, int64_t nrhs)
{
    EXPECT_EQ(h.Call(s, mtype, 11, nullptr, nullptr, nrhs), 0);
    EXPECT_NE(h.pt[0], nullptr);
    EXPECT_GT(h.iparm[17], s.n); // the factor has at least the diagonal
    EXPECT_EQ(h.Call(s, mtype, 22, nullptr, nullptr, nrhs), 0);
    const int64_t w = s.complex ? 2 : 1;
    std::vector<float> b(size_t(s.n * nrhs * w)), x(b.size());
    for (int64_t j = 0; j < nrhs; ++j)
        for (int64_t i = 0; i < s.n; ++i) b[size_t((j * s.n + i) * w)] = float(Rhs(j, i).real());
    const std::vector<float> b_copy = b;
    EXPECT_EQ(h.Call(s, mtype, 33, b.data(), x.data(), nrhs), 0);
    EXPECT_EQ(b, b_copy); // the right-hand sides are left as they were
    double worst = 0;
    for (int64_t j = 0; j < nrhs; ++j) {
        std::vector<Complex> rhs(static_cast<size_t>(s.n));
        for (int64_t i = 0; i < s.n; ++i) rhs[i] = Rhs(j, i);
        const std::vector<Complex> exact = Dense_Solve(s, rhs);
        double scale = 0;
        for (const Complex& v : exact) scale = std::max(scale, std::abs(v));
        for (int64_t i = 0; i < s.n; ++i) {
            const size_t k = size_t((j * s.n + i) * w);
            const Complex got(x[k], s.complex ? x[k + 1] : 0.0f);
            worst = std::max(worst, std::abs(got - exact[i]) / scale);
        }
    }
    return worst;
}

TEST(Pardiso, PositiveDefiniteMatchesDenseSolveAndAnalysesAgainAfterRelease)
{
    const System s = Lattice(6, 0.05);
    Handle h;
    EXPECT_LT(Solve_And_Compare(h, s, 2, 5), 1e-4);
    EXPECT_EQ(h.iparm[22], 0); // no negative pivot
    EXPECT_EQ(h.Call(s, 2, -1, nullptr, nullptr, 1), 0);
    EXPECT_EQ(h.pt[0], nullptr);
    // A fresh analysis on the released handle, with one right-hand side this time.
    EXPECT_LT(Solve_And_Compare(h, s, 2, 1), 1e-4);
}

TEST(Pardiso, ComplexSymmetricMatchesDenseSolve)
{
    const System s = Lattice(5, 0.1, true, 0.8);
    Handle h;
    EXPECT_LT(Solve_And_Compare(h, s, 6, 3), 1e-4);
}

TEST(Pardiso, IndefiniteMatrixIsRefusedUnderTypeTwo)
{
    // A shift below the Laplacian's smallest eigenvalue leaves negative pivots.
    const System s = Lattice(5, -3.0);
    Handle h;
    EXPECT_EQ(h.Call(s, 2, 11, nullptr, nullptr, 1), 0);
    EXPECT_EQ(h.Call(s, 2, 22, nullptr, nullptr, 1), -4);
    // No factor is left behind: a solve is refused.
    std::vector<float> b(size_t(s.n), 1.0f), x(b.size());
    EXPECT_NE(h.Call(s, 2, 33, b.data(), x.data(), 1), 0);
    // Released and analysed again as symmetric indefinite, the same matrix is solved.
    EXPECT_EQ(h.Call(s, 2, -1, nullptr, nullptr, 1), 0);
    EXPECT_LT(Solve_And_Compare(h, s, -2, 3), 1e-4);
}

TEST(Pardiso, SymmetricIndefiniteTypeSolvesAPositiveDefiniteMatrixToo)
{
    const System s = Lattice(6, 0.05);
    Handle h;
    EXPECT_LT(Solve_And_Compare(h, s, -2, 4), 1e-4);
}

TEST(Pardiso, CallsOutOfOrderOrWithBadInputAreRefused)
{
    const System s = Lattice(3, 1.0);
    std::vector<float> b(size_t(s.n), 1.0f), x(b.size());
    {
        Handle h; // factorisation and solve before any analysis
        EXPECT_EQ(h.Call(s, 2, 22, nullptr, nullptr, 1), -1);
        EXPECT_EQ(h.Call(s, 2, 33, b.data(), x.data(), 1), -1);
    }
    {
        Handle h; // solve before the factorisation, then an unknown phase and matrix type
        EXPECT_EQ(h.Call(s, 2, 11, nullptr, nullptr, 1), 0);
        EXPECT_EQ(h.Call(s, 2, 33, b.data(), x.data(), 1), -1);
        EXPECT_EQ(h.Call(s, 2, 44, nullptr, nullptr, 1), -1);
        EXPECT_EQ(h.Call(s, 11, 11, nullptr, nullptr, 1), -1);
        EXPECT_EQ(h.Call(s, 2, 22, nullptr, nullptr, 1), 0);
        EXPECT_EQ(h.Call(s, 2, 33, b.data(), x.data(), 0), -1); // no right-hand side
        h.iparm[27] = 0;                                         // double-precision values
        EXPECT_EQ(h.Call(s, 2, 33, b.data(), x.data(), 1), -1);
    }
    {
        Handle h; // after the release nothing is left to solve with
        EXPECT_EQ(h.Call(s, 2, 11, nullptr, nullptr, 1), 0);
        EXPECT_EQ(h.Call(s, 2, 22, nullptr, nullptr, 1), 0);
        EXPECT_EQ(h.Call(s, 2, -1, nullptr, nullptr, 1), 0);
        EXPECT_EQ(h.Call(s, 2, 33, b.data(), x.data(), 1), -1);
        EXPECT_EQ(h.Call(s, 2, 22, nullptr, nullptr, 1), -1);
    }
#if !KELVORA_MKL
    // The fallback checks the pattern and takes its memory from the program's pages; MKL's
    // PARDISO does neither (the program's rows always hold their diagonal).
    {
        Handle h; // a row without its diagonal entry, and a column below the diagonal
        System bad = s;
        bad.ja[0] = 2;
        EXPECT_EQ(h.Call(bad, 2, 11, nullptr, nullptr, 1), -1);
        bad = s;
        bad.ja[bad.ia[1] - 1] = 1;
        EXPECT_EQ(h.Call(bad, 2, 11, nullptr, nullptr, 1), -1);
        EXPECT_EQ(h.pt[0], nullptr);
    }
#endif
}

#if !KELVORA_MKL
TEST(Pardiso, MemoryRefusalIsReportedAsMemoryError)
{
    const System s = Lattice(4, 1.0);
    Handle h;
    Set_Page_Allocation_Limit(Pages_Bytes_In_Use() + 1);
    const int64_t code = h.Call(s, 2, 11, nullptr, nullptr, 1);
    Set_Page_Allocation_Limit(0);
    EXPECT_EQ(code, -2);
    EXPECT_EQ(h.pt[0], nullptr);
}
#endif

// The 7-point Laplacian of an m x m x m lattice held only in compressed rows (too large for
// the dense copy): real, or complex symmetric with an imaginary diagonal part.
System Sparse_Lattice(int m, bool complex)
{
    System s;
    s.n = int64_t(m) * m * m;
    s.complex = complex;
    s.ia.assign(1, 1);
    auto put = [&](int64_t c, float re, float im) {
        s.ja.push_back(c + 1);
        s.a.push_back(re);
        if (complex) s.a.push_back(im);
    };
    for (int64_t r = 0; r < s.n; ++r) {
        const int64_t i = r % m, j = r / m % m, k = r / (int64_t(m) * m);
        put(r, 6.05f + 0.01f * float(r % 7), complex ? 0.8f : 0.0f);
        if (i + 1 < m) put(r + 1, -1, complex ? 0.05f : 0.0f);
        if (j + 1 < m) put(r + m, -1, complex ? 0.05f : 0.0f);
        if (k + 1 < m) put(r + int64_t(m) * m, -1, complex ? 0.05f : 0.0f);
        s.ia.push_back(int64_t(s.ja.size()) + 1);
    }
    return s;
}

// Solves `nrhs` point sources spread over the matrix after phases 11 and 22.
std::vector<float> Solve_Point_Sources(Handle& h, const System& s, int64_t mtype, int64_t nrhs)
{
    const int64_t w = s.complex ? 2 : 1;
    std::vector<float> b(size_t(s.n * nrhs * w)), x(b.size());
    for (int64_t j = 0; j < nrhs; ++j) b[size_t((j * s.n + (j * 7919) % s.n) * w)] = 1.0f;
    EXPECT_EQ(h.Call(s, mtype, 33, b.data(), x.data(), nrhs), 0);
    return x;
}

// Largest difference between two solutions, relative to the largest entry of the first.
double Largest_Difference(const std::vector<float>& x, const std::vector<float>& y)
{
    double scale = 0, worst = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        scale = std::max(scale, double(std::abs(x[i])));
        worst = std::max(worst, double(std::abs(x[i] - y[i])));
    }
    return scale > 0 ? worst / scale : worst;
}

// A matrix large enough for its solves to be split into slices side by side on many threads
// (fewer slices than threads, uneven slices, as many slices as threads) gives the one-thread
// solution, also after the factor is released and made again of other values.
TEST(Pardiso, SlicedSolveOnManyThreadsEqualsOneThreadSolve)
{
    for (const bool complex : {false, true}) {
        SCOPED_TRACE(complex ? "complex symmetric" : "positive definite");
        const System s = Sparse_Lattice(28, complex);
        const int64_t mtype = complex ? 6 : 2;
        Handle one, many;
        one.iparm[2] = 1;
        many.iparm[2] = 8;
        for (Handle* h : {&one, &many}) {
            ASSERT_EQ(h->Call(s, mtype, 11, nullptr, nullptr, 1), 0);
            ASSERT_EQ(h->Call(s, mtype, 22, nullptr, nullptr, 1), 0);
        }
        for (const int64_t nrhs : {19, 37, 64}) {
            SCOPED_TRACE(nrhs);
            const std::vector<float> x = Solve_Point_Sources(one, s, mtype, nrhs);
            EXPECT_LT(Largest_Difference(x, Solve_Point_Sources(many, s, mtype, nrhs)), 1e-5);
        }
        // A new factor of other values: the slices are solved with it, not the one the
        // children were started with.
        EXPECT_EQ(many.Call(s, mtype, 0, nullptr, nullptr, 1), 0);
        System twice = s;
        for (float& v : twice.a) v *= 2;
        ASSERT_EQ(many.Call(twice, mtype, 22, nullptr, nullptr, 1), 0);
        std::vector<float> half = Solve_Point_Sources(one, s, mtype, 27);
        for (float& v : half) v *= 0.5f;
        EXPECT_LT(Largest_Difference(half, Solve_Point_Sources(many, twice, mtype, 27)), 1e-5);
    }
}

} // namespace
