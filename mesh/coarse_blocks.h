// The coarse-block lattice of the template and rectangular meshes: one block per side-buffer
// node interval and one per model block, in x and in y; levels are node intervals in z.
// Blocks (c, r) and levels L are 1-based.
#pragma once
#include "core/semi_structured.h"

#include <algorithm>
#include <cstdint>

struct Coarse_Lattice {
    int32_t first = 0;  // index of the first model grid line among the node lines
    int32_t lines = 0;  // model grid lines
    int32_t blocks() const { return 2 * first + lines - 3; }
    // Model blocks are first .. last_model().
    int32_t last_model() const { return first + lines - 2; }
    // First node line of block c and its width in node intervals.
    int32_t node_of(int32_t c) const
    {
        if (c < first) return c;
        if (c <= last_model()) return first + 4 * (c - first);
        return c + 3 * (lines - 1);
    }
    int32_t width(int32_t c) const { return (c < first || c > last_model()) ? 1 : 4; }
    // The block holding node interval i (between node lines i and i + 1).
    int32_t block_of_interval(int32_t i) const
    {
        if (i < first) return i;
        if (i < first + 4 * (lines - 1)) return first + (i - first) / 4;
        return i - 3 * (lines - 1);
    }
    // Model column of block c, buffer blocks taking the nearest one (1 .. lines - 1).
    int32_t model_index(int32_t c) const { return std::clamp(c - first + 1, 1, std::max(lines - 1, 1)); }
};

// The mesh-block number of block (c, r) at level L: the model-block numbering with the level
// standing for the layer.
inline int32_t Coarse_Block_Number(const SemiStructured& ss, int32_t c, int32_t r, int32_t L)
{
    const Coarse_Lattice x{ss.ixfirst, ss.ngridx}, y{ss.jyfirst, ss.ngridy};
    const int32_t per_row = ss.ngridx - 1, per_level = (ss.ngridx - 1) * (ss.ngridy - 1);
    return x.model_index(c) + (y.model_index(r) - 1) * per_row + (L - 1) * per_level;
}

// Outer-boundary bits of block (c, r) at level L in a lattice of nx x ny blocks and nz levels.
inline uint8_t Coarse_Side_Flags(int32_t c, int32_t r, int32_t L, int32_t nx, int32_t ny, int32_t nz)
{
    uint8_t flags = 0;
    if (c == 1) flags |= 1;
    if (c == nx) flags |= 2;
    if (r == 1) flags |= 4;
    if (r == ny) flags |= 8;
    if (L == nz) flags |= 16;
    return flags;
}
