// The adaptive node numbering as first written, for comparison with the mesh's: every corner
// keyed by its thousandths (z, then y, then x), the keys Shell-sorted with their positions,
// repeats dropped keeping the coordinates of the first corner the sort leaves in front, and
// each corner's node found among the distinct keys. The Shell sort moves entries by
// comparisons alone, so any key with the same order of positions gives the same nodes.
#pragma once
#include "core/rounding.h"
#include "core/semi_structured.h"
#include "core/sorting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <vector>

// Node numbers, node coordinates (to the bit) and every element's corner nodes as the Shell-sort
// road gives them, compared with those of `ss`.
inline void Expect_Shell_Sort_Numbering(const SemiStructured& ss)
{
    std::vector<float> cx, cy, cz;
    std::vector<int64_t> X, Y, Z;
    for (int32_t e = 0; e < ss.number_elements; ++e) {
        const Mesh_Element& el = ss.elements[e];
        for (int32_t k = 0; k < el.nnodes; ++k) {
            cx.push_back(el.x[k]);
            cy.push_back(el.y[k]);
            cz.push_back(el.z[k]);
            X.push_back(round_thousand(el.x[k]));
            Y.push_back(round_thousand(el.y[k]));
            Z.push_back(round_thousand(el.z[k]));
        }
    }
    const int64_t n = int64_t(cx.size());
    ASSERT_GT(n, 0);
    const auto [xlo, xhi] = std::minmax_element(X.begin(), X.end());
    const auto [ylo, yhi] = std::minmax_element(Y.begin(), Y.end());
    const int64_t rx = *xhi - *xlo + 1, ry = *yhi - *ylo + 1, x0 = *xlo, y0 = *ylo;
    const int64_t z0 = *std::min_element(Z.begin(), Z.end());
    auto key = [&](int64_t c) { return ((Z[c] - z0) * ry + (Y[c] - y0)) * rx + (X[c] - x0); };
    std::vector<int64_t> keys(n);
    for (int64_t c = 0; c < n; ++c) keys[c] = key(c);
    std::vector<int32_t> index(n);
    sortlonglong_qs_i(1, keys.data(), index.data(), n);

    std::vector<int64_t> distinct;
    std::vector<float> nx, ny, nz;
    for (int64_t i = 0; i < n; ++i) {
        if (!distinct.empty() && keys[i] == distinct.back()) continue;
        const int64_t from = index[i] - 1;
        distinct.push_back(keys[i]);
        nx.push_back(cx[from]);
        ny.push_back(cy[from]);
        nz.push_back(cz[from]);
    }
    ASSERT_EQ(ss.number_nodes_ss, int32_t(distinct.size()));
    auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
    for (int32_t m = 0; m < ss.number_nodes_ss; ++m) {
        ASSERT_EQ(bits(ss.xnode[m]), bits(nx[m])) << "node " << m + 1;
        ASSERT_EQ(bits(ss.ynode[m]), bits(ny[m])) << "node " << m + 1;
        ASSERT_EQ(bits(ss.znode[m]), bits(nz[m])) << "node " << m + 1;
    }
    int64_t c = 0;
    for (int32_t e = 0; e < ss.number_elements; ++e) {
        const Mesh_Element& el = ss.elements[e];
        for (int32_t k = 0; k < el.nnodes; ++k, ++c) {
            const auto at = std::lower_bound(distinct.begin(), distinct.end(), key(c));
            ASSERT_EQ(el.node[k], int32_t(at - distinct.begin()) + 1) << "element " << e + 1 << " corner " << k;
        }
    }
}
