// The estimate of the mesh size of a run, made before an inversion to judge the temporary
// space it will need.
//
// The grid is the whole model grid, or the largest segment's grid when the model is divided
// into segments. A dense rectangular mesh has every node of the rectangular lattice. The
// adaptive mesh is counted level by level: the fine levels near the surface hold nenodes^2
// nodes per model cell (or 16 per dense cell and 4 per other cell when the electrode-density
// marks apply), the two middle levels a quarter of that, and the coarse levels one node per
// block of the coarse lattice; the side buffers add their rows and columns on every level
// above the coarse ones. With buried electrodes the count follows the blocks around the holes
// (Buried_Electrode_Node_Count).
//
// The count is made in 64 bits and a count beyond the 32-bit result is given as the largest
// 32-bit value, so that a huge mesh never looks small to the space check.
#include "core/data_set.h"
#include "core/trace_file.h"

#include <cstdint>
#include <limits>

uint32_t Data_Set::Estimate_Number_Nodes(int32_t& model_cells)
{
    Model_Grid& g = Model_grid;
    const SemiStructured& ss = Semistructured;
    g.num_splice_xy = g.num_splice_x * g.num_splice_y;
    const bool segments = g.num_splice_xy >= 2;
    const int64_t nx = segments ? g.ngridx_segment_max : g.ngridx;
    const int64_t ny = segments ? g.ngridy_segment_max : g.ngridy;
    const int64_t cells = (nx - 1) * (ny - 1);
    const int64_t n = g.nenodes;
    const int64_t ix = g.ixfirst, jy = g.jyfirst;
    const int64_t levels = int64_t(g.lz) + g.nwater;
    model_cells = static_cast<int32_t>((nx - 1) * g.nlayers * (ny - 1));

    int64_t nodes = 0;
    if (!segments && !g.borehole_levels.empty()) {
        // Buried electrodes: fine blocks around the holes only.
        nodes = static_cast<int64_t>(Buried_Electrode_Node_Count());
    } else if (ss.use_dense_rect_mesh == 1) {
        nodes = ((nx - 1) * n + 2 * ix) * ((ny - 1) * n + 2 * jy) * levels;
    } else {
        const int64_t E = int64_t(ss.Fine_Levels()) + g.nwater;
        const int64_t A = (2 * jy - 2) * (2 * ix + nx - 3);
        const int64_t w = (2 * ix - 2) * ny;
        const bool marked = ss.type_ss_mesh >= 2 && g.number_dense_cells < g.number_cells_xy && !segments;
        const int64_t dense = g.number_dense_cells, all = g.number_cells_xy;
        const int64_t fine = marked ? A + 12 * dense + 4 * all + w : A + 16 * cells + w;
        const int64_t middle = marked ? A + 3 * dense + all + w : A + 4 * cells + w;
        const int64_t coarse = (2 * ix + nx - 3) * (2 * jy + ny - 3);
        for (int64_t level = 1; level <= levels; ++level)
            nodes += level <= E ? fine : level <= E + 2 ? middle : coarse;
    }
    Trace_Line("\nData_Set::Estimate_Number_Nodes\n Number splice %d nz %d gridx %d gridy %d nx %d ny %d number_nodes\n\n",
               g.num_splice_xy, static_cast<int32_t>(levels), g.ngridx, g.ngridy, static_cast<int32_t>(nx),
               static_cast<int32_t>(ny));
    if (nodes < 0) return 0;
    if (nodes > std::numeric_limits<uint32_t>::max()) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(nodes);
}
