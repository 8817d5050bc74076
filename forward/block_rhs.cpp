// Right-hand-side blocks of the block solve and the resort of solved blocks.
//
// A sub-block of w sources is node-major in the factor's permuted order while it is solved
// (the w values of row r at (r - 1) w), then resorted to w columns of n node potentials in
// the mesh's own order. A node shared by several node slots of one source (a dipole whose
// two electrodes share a node) receives the sum of their weights.
#include "forward/block_solver.h"

#include "core/data_set.h"

#include <algorithm>
#include <cstring>
#include <vector>

void Set_RHS_Block_Real(Data_Set& ds, int32_t position, int32_t w, const int32_t* list, float* block, int64_t& first,
                        int64_t& stop)
{
    const int64_t n = ds.Semistructured.number_nodes_ss;
    const bool dipoles = ds.use_dipoles_fem > 0;
    std::memset(block, 0, sizeof(float) * size_t(w) * size_t(n));
    first = stop = n;
    for (int32_t c = 0; c < w; ++c) {
        const Source_Ref s = Block_Source(ds, dipoles, list[position - 1 + c] - 1);
        for (int32_t j = 0; j < s.count; ++j) block[int64_t(s.invp_node[j] - 1) * w + c] += s.weights[j];
        first = std::min<int64_t>(first, *s.invp_node_low);
        stop = std::min<int64_t>(stop, *s.invp_pot_low);
    }
    if (first < 1 || first > n) first = 1;
    if (stop < 1 || stop > n) stop = 1;
    if (ds.LS_method.jacob == 1) stop = 1;
}

void Set_RHS_Block_Cmplx(Data_Set& ds, int32_t position, int32_t w, const int32_t* list, float* block,
                         float* block_i, int64_t& first, int64_t& stop)
{
    std::memset(block_i, 0, sizeof(float) * size_t(w) * size_t(ds.Semistructured.number_nodes_ss));
    Set_RHS_Block_Real(ds, position, w, list, block, first, stop);
}

void Resort_Potentials_Block(int32_t m, int64_t n, int32_t w, const int64_t* invp, float* area)
{
    std::vector<float> temporary(static_cast<size_t>(w) * static_cast<size_t>(n));
    for (int32_t b = 0; b < m; ++b) {
        float* block = area + int64_t(b) * w * n;
#pragma omp parallel for schedule(static) if (n * w > 65536)
        for (int64_t k = 1; k <= n; ++k) {
            const float* row = block + (invp[k - 1] - 1) * w;
            for (int32_t c = 0; c < w; ++c) temporary[size_t(c * n + k - 1)] = row[c];
        }
        std::memcpy(block, temporary.data(), sizeof(float) * temporary.size());
    }
}

void Resort_Potentials_Single(int32_t m, int64_t n, const int64_t* invp, float* area)
{
    Resort_Potentials_Block(m, n, 1, invp, area);
}
