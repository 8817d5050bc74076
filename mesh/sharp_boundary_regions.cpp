// Region numbers of the model blocks from the sharp boundaries.
//
// Each boundary is a grid of depths at the grid-line crossings, x fastest, one boundary after
// another in Sharp_boundary.x/y/z. A cell's depth of a boundary is the mean of the four
// crossings around it; a block lies in region b + 1 when its centre is below boundary b (the
// deepest such b wins), and in region 0 above every boundary. Without boundaries every block
// is in region 0. A boundary whose point count is not the number of crossings, or whose
// points would run past the boundary arrays, places no block below it. Returns 0, or 1 when
// the work array cannot be had (every block is then in region 0).
#include "core/data_set.h"
#include "core/progress.h"
#include "core/trace_file.h"

#include "platform/memory.h"

#include <algorithm>

int32_t Data_Set::Set_Sharp_Boundary()
{
    Sharp_Boundary& s = Sharp_boundary;
    Model_Grid& g = Model_grid;
    Update_Progress("Set sharp boundary", 0.0f);
    Trace_Line("Data_Set::Set_Sharp_Boundary %d\n", s.nregions);
    if (!s.groupno) return 1;
    const int32_t blocks = std::min(g.nmodel_blocks, Data_lim_sys.nmodel_max);
    for (int32_t n = 0; n <= blocks; ++n) s.groupno[n] = 0;
    if (s.nregions <= 1) {
        Trace_Line("No sharp boundary. nmodel_blocks %d\n", g.nmodel_blocks);
        Trace_Line("set groupno end\n");
        Trace_Line("Data_Set::Set_Sharp_Boundary end\n");
        return 0;
    }

    const int32_t nx = g.ngridx, ny = g.ngridy;
    const int32_t cells = g.nblockx * g.nblocky;
    const int32_t boundaries = s.nregions - 1;
    const int64_t nodes = int64_t(nx) * ny;
    const int64_t room = 4 * int64_t(Data_lim_sys.nmodel_max);
    float* depth = cells > 0 ? Allocate_Array<float>(size_t(cells) * size_t(boundaries)) : nullptr;
    if (!depth) {
        if (cells > 0) Report_Allocation_Failure("setting the sharp-boundary regions", "boundary cell depths");
        Trace_Line("Data_Set::Set_Sharp_Boundary end\n");
        return cells > 0 ? 1 : 0;
    }
    // Usable boundaries, each with its cell depths.
    bool usable[4] = {};
    int64_t offset = 0;
    for (int32_t b = 0; b < boundaries && b < 4; ++b) {
        const int64_t count = s.npoints[b];
        usable[b] = count == nodes && nx == g.nblockx + 1 && ny == g.nblocky + 1 && offset + count <= room;
        if (usable[b])
            for (int32_t j = 0; j < g.nblocky; ++j)
                for (int32_t i = 0; i < g.nblockx; ++i) {
                    const double* z = s.z + offset;
                    const int64_t a = int64_t(j) * nx + i, c = a + nx;
                    depth[int64_t(b) * cells + int64_t(j) * g.nblockx + i] =
                        float((z[a] + z[a + 1] + z[c] + z[c + 1]) * 0.25);
                }
        offset += count > 0 ? count : 0;
    }
    for (int32_t n = 0; n < blocks; ++n) {
        const int32_t cell = n % cells;
        const float zc = g.blocks[n].zc;
        for (int32_t b = std::min(boundaries, 4) - 1; b >= 0; --b)
            if (usable[b] && zc > depth[int64_t(b) * cells + cell]) {
                s.groupno[n] = b + 1;
                break;
            }
    }
    Release_Array(depth);
    Trace_Line("Data_Set::Set_Sharp_Boundary end\n");
    return 0;
}
