// The model blocks of one segment: copies of the main grid's blocks inside the segment, with
// their mesh-node limits moved into the segment mesh, and the limits the segment's own
// sensitivity volumes use at the segment's edges.
#include "core/model_grid.h"
#include "core/trace_file.h"

namespace {

// New first node of a block in the first column (or row) of a segment from its last node.
int32_t First_Edge_Limit(int32_t last, bool outer_edge, int32_t reduceside, int32_t first_node, int32_t n)
{
    if (!outer_edge || reduceside > 4) return last - n;
    switch (reduceside) {
    case 0: return last - first_node - n + 2;
    case 1: return last - first_node - n + 6;
    case 2: return last - 2 * n;
    case 3: return last - 2 * n + 1;
    default: return last - n - 1;
    }
}

// New last node of a block in the last column (or row) from its first node.
int32_t Last_Edge_Limit(int32_t first, bool outer_edge, int32_t reduceside, int32_t first_node, int32_t n)
{
    if (!outer_edge || reduceside > 4) return first + n;
    switch (reduceside) {
    case 0: return first + first_node + n - 2;
    case 1: return first + first_node + n - 6;
    case 2: return first + 2 * n;
    case 3: return first + 2 * n - 1;
    default: return first + n + 1;
    }
}

} // namespace

int32_t Model_Grid::Copy_Segment_Blocks(const Model_Block* main_blocks, int32_t reduceside, int32_t ix, int32_t iy,
                                        int32_t first_x, int32_t first_y, int32_t main_ngridx, int32_t main_ngridy,
                                        int32_t* main_index, const float* values_in, float* values_out,
                                        int32_t second, const float* second_in, float* second_out)
{
    const int32_t bx = ngridx - 1, by = ngridy - 1;
    const int32_t mbx = main_ngridx - 1, mby = main_ngridy - 1;
    const int64_t count = int64_t(nlayers) * bx * by;
    // The segment must lie inside the main grid, or the main indexes would run past its blocks.
    if (!main_blocks || !blocks || !block_mesh_limits || bx < 1 || by < 1 || first_x < 0 || first_y < 0 ||
        first_x + bx > mbx || first_y + by > mby || count > block_capacity)
        return 1;
    const int32_t n = nenodes;
    const int32_t di = first_x * n, dj = first_y * n;
    for (int32_t l = 0; l < nlayers; ++l)
        for (int32_t j = 0; j < by; ++j)
            for (int32_t k = 0; k < bx; ++k) {
                const int64_t b = int64_t(l) * bx * by + int64_t(j) * bx + k;
                const int64_t m = int64_t(l) * mbx * mby + int64_t(first_y + j) * mbx + first_x + k;
                if (main_index) main_index[b] = static_cast<int32_t>(m);
                if (values_in && values_out) values_out[b] = values_in[m];
                if (second && second_in && second_out) second_out[b] = second_in[m];
                Model_Block& block = blocks[b];
                block = main_blocks[m];
                block.i1 -= di;
                block.i2 -= di;
                block.j1 -= dj;
                block.j2 -= dj;
                int32_t* limits = block_mesh_limits + 6 * b;
                const Model_Block& s = block;
                limits[0] = s.i1;
                limits[1] = s.i2;
                limits[2] = s.j1;
                limits[3] = s.j2;
                limits[4] = s.k1;
                limits[5] = s.k2;
                if (k == 0) limits[0] = First_Edge_Limit(s.i2, ix == 0, reduceside, ixfirst, n);
                if (k == bx - 1) limits[1] = Last_Edge_Limit(s.i1, ix == num_splice_x - 1, reduceside, ixfirst, n);
                if (j == 0) limits[2] = First_Edge_Limit(s.j2, iy == 0, reduceside, jyfirst, n);
                if (j == by - 1) limits[3] = Last_Edge_Limit(s.j1, iy == num_splice_y - 1, reduceside, jyfirst, n);
            }
    nmodel_blocks = static_cast<int32_t>(count);
    Trace_Line("segment ngridx %d ngridy %d nmodel_blocks %d\n", ngridx, ngridy, nmodel_blocks);
    return 0;
}
