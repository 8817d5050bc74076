// Matrices and oracles for the block solver's tests: symmetric sparse patterns (3D grids
// with 27-point coupling, random graphs, stars, cliques), diagonally dominant values (real,
// complex symmetric, with negative real pivots), the road run on a bare mesh object, and a
// dense reconstruction of L L^T.
#pragma once
#include "core/semi_structured.h"
#include "forward/block_solver.h"
#include "platform/memory.h"
#include "test_folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <vector>

// An undirected graph on nodes 1..n (neighbour sets, no self loops).
struct Test_Graph {
    int64_t n = 0;
    std::vector<std::set<int64_t>> adj; // index 1..n
    explicit Test_Graph(int64_t size) : n(size), adj(static_cast<size_t>(size + 1)) {}
    void edge(int64_t a, int64_t b)
    {
        if (a == b) return;
        adj[a].insert(b);
        adj[b].insert(a);
    }
};

inline Test_Graph Grid_Graph(int64_t nx, int64_t ny, int64_t nz)
{
    Test_Graph g(nx * ny * nz);
    auto id = [&](int64_t i, int64_t j, int64_t k) { return 1 + i + nx * (j + ny * k); };
    for (int64_t k = 0; k < nz; ++k)
        for (int64_t j = 0; j < ny; ++j)
            for (int64_t i = 0; i < nx; ++i)
                for (int64_t dk = -1; dk <= 1; ++dk)
                    for (int64_t dj = -1; dj <= 1; ++dj)
                        for (int64_t di = -1; di <= 1; ++di) {
                            const int64_t a = i + di, b = j + dj, c = k + dk;
                            if (a < 0 || b < 0 || c < 0 || a >= nx || b >= ny || c >= nz) continue;
                            g.edge(id(i, j, k), id(a, b, c));
                        }
    return g;
}

// A connected random graph: a path through all nodes plus random extra edges.
inline Test_Graph Random_Graph(int64_t n, int64_t extra, uint32_t seed)
{
    Test_Graph g(n);
    std::mt19937 rng(seed);
    for (int64_t i = 1; i < n; ++i) g.edge(i, i + 1);
    std::uniform_int_distribution<int64_t> pick(1, n);
    for (int64_t e = 0; e < extra; ++e) g.edge(pick(rng), pick(rng));
    return g;
}

// Values of a symmetric matrix on the graph's pattern, upper triangle.
struct Test_Matrix {
    int64_t n = 0;
    bool complex_values = false;
    std::vector<std::vector<std::pair<int64_t, std::complex<double>>>> rows; // upper part incl. diagonal

    std::complex<double> at(int64_t i, int64_t j) const
    {
        if (i > j) std::swap(i, j);
        for (const auto& [c, v] : rows[i])
            if (c == j) return v;
        return 0.0;
    }
};

// Diagonally dominant values: off-diagonals -(w + i v), diagonal sum + 1 (+ i sum/2). The
// nodes listed in `negative` get the diagonal's negative real part (complex only).
inline Test_Matrix Dominant_Matrix(const Test_Graph& g, bool complex_values, uint32_t seed,
                                   const std::vector<int64_t>& negative = {})
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> w(0.5, 1.5);
    Test_Matrix m;
    m.n = g.n;
    m.complex_values = complex_values;
    m.rows.resize(static_cast<size_t>(g.n + 1));
    std::vector<double> sum(static_cast<size_t>(g.n + 1), 0.0);
    for (int64_t i = 1; i <= g.n; ++i)
        for (int64_t j : g.adj[i]) {
            if (j < i) continue;
            const std::complex<double> v(-w(rng), complex_values ? -0.3 * w(rng) : 0.0);
            m.rows[i].push_back({j, v});
            sum[i] += std::abs(v);
            sum[j] += std::abs(v);
        }
    for (int64_t i = 1; i <= g.n; ++i) {
        double re = sum[i] + 1.0;
        if (std::find(negative.begin(), negative.end(), i) != negative.end()) re = -re;
        m.rows[i].insert(m.rows[i].begin(), {i, std::complex<double>(re, complex_values ? 0.5 * sum[i] : 0.0)});
    }
    return m;
}

// A bare mesh object holding the matrix in CSR form, ready for the road.
inline std::unique_ptr<SemiStructured> Mesh_With_Matrix(const Test_Matrix& m)
{
    auto mesh = std::make_unique<SemiStructured>();
    mesh->number_nodes_ss = static_cast<int32_t>(m.n);
    mesh->ipcmplx = m.complex_values ? 1 : 0;
    CooMatrix64& c = mesh->coomatrix64;
    int64_t nnz = 0;
    for (int64_t i = 1; i <= m.n; ++i) nnz += static_cast<int64_t>(m.rows[i].size());
    c.ia = Allocate_Array<int64_t>(static_cast<size_t>(m.n + 1));
    c.ja = Allocate_Array<int64_t>(static_cast<size_t>(nnz + 1));
    if (m.complex_values)
        c.a_cmplx = Allocate_Array<float>(static_cast<size_t>(2 * nnz + 2));
    else
        c.a = Allocate_Array<float>(static_cast<size_t>(nnz + 1));
    int64_t p = 0;
    c.ia[0] = 1;
    for (int64_t i = 1; i <= m.n; ++i) {
        for (const auto& [j, v] : m.rows[i]) {
            c.ja[p] = j;
            if (m.complex_values) {
                c.a_cmplx[2 * p] = static_cast<float>(v.real());
                c.a_cmplx[2 * p + 1] = static_cast<float>(v.imag());
            } else {
                c.a[p] = static_cast<float>(v.real());
            }
            ++p;
        }
        c.ia[i] = p + 1;
    }
    const std::string file = Private_Temp_Dir() + "nodesfile.bin";
    std::snprintf(mesh->Blkfct.structure_file, sizeof mesh->Blkfct.structure_file, "%s", file.c_str());
    return mesh;
}

inline int32_t Factor_Mesh(SemiStructured& mesh, int32_t level, int64_t cache_kb = 2048)
{
    float set = 0, fac = 0;
    return Block_Solver_Factor(mesh, cache_kb, level, "test", "test factorization", set, fac);
}

// Column structure of L by brute-force boolean elimination of the matrix permuted by perm
// (1-based new-to-old): rows[j] = rows i >= j of column j, in the new numbering.
inline std::vector<std::vector<int64_t>> Brute_Force_Structure(const Test_Graph& g, const int64_t* perm)
{
    const int64_t n = g.n;
    std::vector<int64_t> invp(static_cast<size_t>(n + 1));
    for (int64_t k = 1; k <= n; ++k) invp[perm[k - 1]] = k;
    std::vector<std::vector<char>> lower(static_cast<size_t>(n + 1), std::vector<char>(static_cast<size_t>(n + 1), 0));
    for (int64_t u = 1; u <= n; ++u)
        for (int64_t v : g.adj[u]) {
            const int64_t a = invp[u], b = invp[v];
            lower[std::max(a, b)][std::min(a, b)] = 1;
        }
    std::vector<std::vector<int64_t>> cols(static_cast<size_t>(n + 1));
    for (int64_t k = 1; k <= n; ++k) {
        std::vector<int64_t> below;
        for (int64_t i = k + 1; i <= n; ++i)
            if (lower[i][k]) below.push_back(i);
        for (size_t x = 0; x < below.size(); ++x)
            for (size_t y = 0; y < x; ++y) lower[below[x]][below[y]] = 1;
        cols[k].push_back(k);
        cols[k].insert(cols[k].end(), below.begin(), below.end());
    }
    return cols;
}

// Row indices of column j (1-based, new numbering) as the factor stores them.
inline std::vector<int64_t> Factor_Column_Rows(const Blkfct_Solver& f, int64_t j)
{
    std::vector<int64_t> rows{j};
    const int64_t length = f.lnz_start[j] - f.lnz_start[j - 1];
    for (int64_t t = 0; t + 1 < length; ++t) rows.push_back(f.lindx[f.sub_start[j - 1] - 1 + t]);
    return rows;
}

// |L L^T x - P^T A P x| / (|A| |x|) in the largest-entry norms, for random x: a check of
// the whole factor in O(nnz) (L is applied column by column, complex without conjugation).
inline double Factor_Residual(const Blkfct_Solver& f, const Test_Matrix& m)
{
    using C = std::complex<double>;
    const int64_t n = m.n;
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    double worst = 0, norm_a = 0;
    for (int64_t i = 1; i <= n; ++i) {
        double row = 0;
        for (const auto& [j, v] : m.rows[i]) row += std::abs(v);
        norm_a = std::max(norm_a, 2 * row);
    }
    for (int trial = 0; trial < 3; ++trial) {
        std::vector<C> x(static_cast<size_t>(n + 1)), y(static_cast<size_t>(n + 1)), z(static_cast<size_t>(n + 1));
        for (int64_t i = 1; i <= n; ++i) x[i] = C(u(rng), f.cmplx ? u(rng) : 0.0);
        auto value = [&](int64_t at) { return C(f.lnz[at], f.cmplx ? f.lnz_i[at] : 0.0f); };
        // y = L^T x
        for (int64_t j = 1; j <= n; ++j) {
            const std::vector<int64_t> rows = Factor_Column_Rows(f, j);
            for (size_t t = 0; t < rows.size(); ++t) y[j] += value(f.lnz_start[j - 1] - 1 + int64_t(t)) * x[rows[t]];
        }
        // z = L y
        for (int64_t j = 1; j <= n; ++j) {
            const std::vector<int64_t> rows = Factor_Column_Rows(f, j);
            for (size_t t = 0; t < rows.size(); ++t) z[rows[t]] += value(f.lnz_start[j - 1] - 1 + int64_t(t)) * y[j];
        }
        // subtract P^T A P x
        for (int64_t i = 1; i <= n; ++i)
            for (const auto& [j, v] : m.rows[i]) {
                const int64_t a = f.invp[i - 1], b = f.invp[j - 1];
                z[a] -= v * x[b];
                if (a != b) z[b] -= v * x[a];
            }
        for (int64_t i = 1; i <= n; ++i) worst = std::max(worst, std::abs(z[i]));
    }
    return worst / norm_a;
}

// Dense solve of the test matrix (no pivoting: the matrices are diagonally dominant).
inline std::vector<std::complex<double>> Dense_Solve(const Test_Matrix& m, std::vector<std::complex<double>> b)
{
    using C = std::complex<double>;
    const int64_t n = m.n;
    std::vector<std::vector<C>> a(static_cast<size_t>(n), std::vector<C>(static_cast<size_t>(n)));
    for (int64_t i = 1; i <= n; ++i)
        for (const auto& [j, v] : m.rows[i]) a[i - 1][j - 1] = a[j - 1][i - 1] = v;
    for (int64_t k = 0; k < n; ++k)
        for (int64_t i = k + 1; i < n; ++i) {
            if (a[i][k] == 0.0) continue;
            const C f = a[i][k] / a[k][k];
            for (int64_t j = k; j < n; ++j) a[i][j] -= f * a[k][j];
            b[i] -= f * b[k];
        }
    for (int64_t i = n - 1; i >= 0; --i) {
        for (int64_t j = i + 1; j < n; ++j) b[i] -= a[i][j] * b[j];
        b[i] /= a[i][i];
    }
    return b;
}
