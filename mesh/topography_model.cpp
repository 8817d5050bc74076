// The model blocks under the real ground: blocks_topo from the flat-surface blocks and the
// topography at the grid nodes.
//
// With a topography model (tcal > 0) every record of `blocks` is copied into `blocks_topo`
// and each corner is lowered from the ground at its nearest grid node: afterwards a corner's
// z is an elevation (positive upwards), the ground there minus the corner's depth. With
// tcal 2 (blocks that follow a flat surface) the ground is left out and z is minus the depth.
// tcal 0 leaves blocks_topo alone. The grid-node elevations `topoelec` are in file units here
// (as an inverse-model file gives them); the results are normalised. When the survey has
// global coordinates the corner z values also go to the global topography blocks.
#include "core/array_helpers.h"
#include "core/data_set.h"
#include "core/parallel_loops.h"
#include "core/progress.h"
#include "mesh/model_block_services.h"

#include "platform/memory.h"

#include <algorithm>
#include <cmath>
#include <vector>

double Find_Nearest_Node_Topography(double x, double y, int32_t nx, int32_t ny, const double* grid_x,
                                    const double* grid_y, const double* node_values)
{
    if (nx < 1 || ny < 1) return 0;
    const int32_t i = nearest_line_index(grid_x, nx, x);
    const int32_t j = nearest_line_index(grid_y, ny, y);
    return node_values[i + int64_t(nx) * j];
}

void Model_Grid::Invert_Topography()
{
    const int32_t n_blocks = std::min(nmodel_blocks, block_capacity);
#pragma omp parallel for schedule(static) if (n_blocks > Parallel_Loop_Minimum)
    for (int32_t n = 0; n < n_blocks; ++n)
        for (float& z : blocks_topo[n].z) z = -z;
}

void Data_Set::Add_Topography_Model(double* x, double* y, double* z)
{
    Model_Grid& g = Model_grid;
    const int32_t nx = g.ngridx, ny = g.ngridy;
    const std::vector<double> grid_x(g.xgrid, g.xgrid + nx), grid_y(g.ygrid, g.ygrid + ny);
    for (int32_t j = 0; j < ny; ++j)
        for (int32_t i = 0; i < nx; ++i) {
            const int64_t node = i + int64_t(nx) * j;
            x[node] = grid_x[i];
            y[node] = grid_y[j];
            z[node] = g.Topography.topoelec[node] / spxx;
        }

    // First block of every layer: the layers may differ in their block counts.
    std::vector<int64_t> first(g.nlayers + 1, 0);
    for (int32_t l = 0; l < g.nlayers; ++l)
        first[l + 1] = first[l] + int64_t(g.nblockx_layer[l]) * g.nblocky_layer[l];
    const bool follow_ground = g.tcal != 2;
#pragma omp parallel for schedule(dynamic)
    for (int32_t l = 0; l < g.nlayers; ++l) {
        const int64_t count = first[l + 1] - first[l];
        for (int64_t n = first[l]; n < first[l] + count; ++n) {
            Model_Block& b = g.blocks_topo[n];
            b = g.blocks[n];
            if (!follow_ground) continue;
            for (int c = 0; c < 8; ++c)
                b.z[c] = static_cast<float>(
                    b.z[c] - Find_Nearest_Node_Topography(b.x[c], b.y[c], nx, ny, grid_x.data(), grid_y.data(), z));
        }
    }

    const int64_t nodes = int64_t(nx) * ny;
    float low = g.Topography.topoelec[0], high = low;
    for (int64_t k = 1; k < nodes; ++k) {
        low = std::min(low, g.Topography.topoelec[k]);
        high = std::max(high, g.Topography.topoelec[k]);
    }
    g.Topography.min_z = static_cast<float>(low / spxx);
    g.Topography.max_z = static_cast<float>(high / spxx);
}

int32_t Data_Set::Calculate_Topo_Model_Blocks_Dbl()
{
    Update_Progress("Calculate model blocks with topography", 0.0f);
    Model_Grid& g = Model_grid;
    if (g.tcal <= 0) return 0;

    // Check inputs: the grid, its layers and blocks must fit the arrays they index.
    const int64_t nodes = int64_t(g.ngridx) * g.ngridy;
    int64_t blocks_in_layers = 0;
    for (int32_t l = 0; l < g.nlayers && g.nblockx_layer; ++l)
        blocks_in_layers += int64_t(g.nblockx_layer[l]) * g.nblocky_layer[l];
    if (g.ngridx < 1 || g.ngridy < 1 || !g.blocks || !g.blocks_topo || !g.Topography.topoelec ||
        !g.nblockx_layer || !g.nblocky_layer || blocks_in_layers > g.block_capacity ||
        g.nmodel_blocks > g.block_capacity)
        return 1;

    double* x = Allocate_Array<double>(nodes);
    double* y = Allocate_Array<double>(nodes);
    double* z = Allocate_Array<double>(nodes);
    int32_t result = 0;
    if (!x || !y || !z) {
        Report_Allocation_Failure("the topography model of the blocks",
                                  "topography node x\ntopography node y\ntopography node z");
        result = 1;
    } else {
        const int32_t n_blocks = g.nmodel_blocks;
        for (int32_t n = 0; n < n_blocks; ++n) g.blocks_topo[n] = g.blocks[n];
        Add_Topography_Model(x, y, z);
        g.Invert_Topography();
        Global_Coordinates& gc = Global_coordinates;
        if (gc.present == 1 && gc.blocks_topo_global && n_blocks <= Data_lim_sys.nmodel_max + 1)
            for (int32_t n = 0; n < n_blocks; ++n)
                std::copy(g.blocks_topo[n].z, g.blocks_topo[n].z + 8, gc.blocks_topo_global[n].z);
    }
    Release_Array(x);
    Release_Array(y);
    Release_Array(z);
    return result;
}
