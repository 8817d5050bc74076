// Allocation and release of the model grid's arrays.
//
// Every array is allocated once at start-up from the program limits, as lazily committed
// zero-filled pages, so arrays sized for the largest grid cost nothing until a mesh touches
// them. Every array that could not be had is named to the data set's check of the start-up
// allocation, which reports them and keeps the program from running on without them; the
// mesh-cell table and the dense-cell marks also have boxes of their own.
//
// Two capacities are larger than the plain limits, because the layer rule can make more
// layers than max_layers (up to 81 computed layers): the layer arrays hold at least 82
// depths, and the z mesh arrays hold every mesh level that many layers, the bottom buffer
// and the water levels can give.
#include "core/limits_record.h"
#include "core/model_grid.h"
#include "core/trace_file.h"

#include "platform/memory.h"
#include "platform/message_box.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Most mesh levels of one mesh: 4 intervals per layer, the bottom buffer (base + 6 + 1 +
// 5 tank steps), the depth extension (24) and the water levels (8), with room to spare.
int32_t Mesh_Level_Capacity(int32_t layer_capacity, int32_t nodes_z_max)
{
    const int32_t levels = 4 * layer_capacity + 64;
    return std::max(levels, nodes_z_max) + 1;
}

// An array still held from an earlier allocation is given back first, so allocating again
// after a partial release cannot leak it. The name of an array that could not be had goes
// into `failed`.
template <class T>
void allocate(T*& pointer, int64_t count, const char* name, std::string& failed)
{
    Release_Array(pointer);
    pointer = count > 0 ? Allocate_Array<T>(static_cast<size_t>(count)) : nullptr;
    if (count > 0 && !pointer) failed += std::string(name) + "\n";
}

} // namespace

void Model_Grid::Allocate_Model_Grid_Arrays(int32_t max_layers, int32_t ngrid_max, int32_t nmodel_max, int32_t,
                                            int32_t nodes_max_limit, int32_t nodes_xy_max, int32_t nodes_z_max,
                                            std::string& failed)
{
    char text[512];
    Trace_Line("\nAllocate_Model_Grid_Arrays max_cells_mesh %lld\n", static_cast<long long>(max_cells_mesh));

    max_cells = max_cells_mesh;
    allocate(mesh_cells, max_cells, "mesh_cells", failed);
    if (max_cells > 0 && !mesh_cells) {
        std::snprintf(text, sizeof text,
                      "Error in allocating cell arrays\nmax cells %lld  mem %lld ngrid_max %d nlayers_max %d",
                      static_cast<long long>(max_cells), static_cast<long long>(max_cells * int64_t(sizeof(Mesh_Cell))),
                      ngrid_max, max_layers);
        Message_Box(nullptr, text, "Max cells memory error", Box_Ok);
    }

    const int64_t dense_count = int64_t(ngrid_max) * ngrid_max * max_layers;
    allocate(cellxy_elec, dense_count, "cellxy_elec", failed);
    allocate(cellxy_elec_b, dense_count, "cellxy_elec_b", failed);
    if (dense_count > 0 && (!cellxy_elec || !cellxy_elec_b)) {
        std::snprintf(text, sizeof text,
                      "Error in allocating cell arrays\nmax cells %lld  mem %lld ngrid_max %d nlayers_max %d",
                      static_cast<long long>(dense_count), static_cast<long long>(dense_count * 4), ngrid_max,
                      max_layers);
        Message_Box(nullptr, text, "Cells memory error", Box_Ok);
    }
    Trace_Line("Model_Grid::Allocate_Model_Grid_Arrays()\nmax cells %lld  mem %lld ngrid_max %d nlayers_max %d\n",
               static_cast<long long>(max_cells), static_cast<long long>(max_cells * int64_t(sizeof(Mesh_Cell))),
               ngrid_max, max_layers);

    layer_capacity = std::max(82, max_layers + 1);
    allocate(user_depths, layer_capacity, "user_depths", failed);
    allocate(zdepth, layer_capacity, "zdepth", failed);
    allocate(zdepth_work, layer_capacity, "zdepth_work", failed);

    block_capacity = nmodel_max + 1;
    allocate(blocks, block_capacity, "blocks", failed);
    allocate(blocks_topo, block_capacity, "blocks_topo", failed);
    allocate(blkc, 5 * int64_t(block_capacity), "blkc", failed);

    allocate(xgrid, int64_t(ngrid_max) + 1, "xgrid", failed);
    allocate(ygrid, int64_t(ngrid_max) + 1, "ygrid", failed);
    allocate(xgrid_pixel, int64_t(ngrid_max) + 1, "xgrid_pixel", failed);
    allocate(ygrid_pixel, int64_t(ngrid_max) + 1, "ygrid_pixel", failed);
    // One entry per layer.
    const int64_t per_layer = std::max(ngrid_max, layer_capacity) + 1;
    allocate(nblockx_layer, per_layer, "nblockx_layer", failed);
    allocate(nblocky_layer, per_layer, "nblocky_layer", failed);

    const int64_t surface = int64_t(nodes_xy_max) * nodes_xy_max;
    allocate(surface_x, surface, "surface_x", failed);
    allocate(surface_y, surface, "surface_y", failed);
    allocate(surface_z, surface, "surface_z", failed);
    allocate(zwater, surface, "zwater", failed);
    allocate(water_flag, surface, "water_flag", failed);
    allocate(surface_node_pinned, surface, "surface_node_pinned", failed);

    allocate(xnodet, nodes_max_limit, "xnodet", failed);
    allocate(ynodet, nodes_max_limit, "ynodet", failed);
    allocate(znodet, nodes_max_limit, "znodet", failed);
    allocate(cell_value, nodes_max_limit, "cell_value", failed);
    allocate(cell_cond, nodes_max_limit, "cell_cond", failed);
    allocate(cell_cond_imag, nodes_max_limit, "cell_cond_imag", failed);
    // Cell flags stay uncommitted here: the mesh set-up marks the cells it uses as normal
    // (Reset_Cell_Flags), so start-up does not touch hundreds of megabytes.
    allocate(cell_flag, nodes_max_limit, "cell_flag", failed);

    allocate(delx, int64_t(nodes_xy_max) + 1, "delx", failed);
    allocate(dely, int64_t(nodes_xy_max) + 1, "dely", failed);
    allocate(xmesh, int64_t(nodes_xy_max) + 1, "xmesh", failed);
    allocate(ymesh, int64_t(nodes_xy_max) + 1, "ymesh", failed);
    mesh_xy_capacity = nodes_xy_max + 1;
    mesh_z_capacity = Mesh_Level_Capacity(layer_capacity, nodes_z_max);
    allocate(delz, mesh_z_capacity, "delz", failed);
    allocate(zmesh, mesh_z_capacity, "zmesh", failed);

    lx = ly = lx_main = ly_main = nodes_xy_max / 2;
    lz = lz_main = nodes_z_max / 2;
    segment_setting_h = nodes_z_max / 2;
    nodes_max = nodes_max_limit;

    allocate(splice_node_map, nodes_max_limit, "splice_node_map", failed);
    allocate(block_mesh_limits, 6 * int64_t(block_capacity), "block_mesh_limits", failed);
    allocate(mesh_cell_3d, nodes_max_limit, "mesh_cell_3d", failed);
    mesh_cell_max = mesh_cell_3d ? nodes_max_limit : 0;
    allocate(splice_x, int64_t(ngrid_max) + 1, "splice_x", failed);
    allocate(splice_y, int64_t(ngrid_max) + 1, "splice_y", failed);
    allocate(splice_xpos, int64_t(ngrid_max) + 1, "splice_xpos", failed);
    allocate(splice_ypos, int64_t(ngrid_max) + 1, "splice_ypos", failed);
    allocate(splice_xpos_b, int64_t(ngrid_max) + 1, "splice_xpos_b", failed);
    allocate(splice_ypos_b, int64_t(ngrid_max) + 1, "splice_ypos_b", failed);
}

void Model_Grid::Reset_Cell_Flags(int64_t count)
{
    grad_fix = 0;
    if (!cell_flag) return;
    if (count > nodes_max) count = nodes_max;
    std::fill(cell_flag, cell_flag + std::max<int64_t>(count, 0), 1);
}

// The grid's own arrays; the member records (topography, water layer) have their own
// release routines.
void Model_Grid::Free_Model_Grid_Arrays()
{
    if (trace_file.enabled) Trace_Line("\nFree_Model_Grid_Arrays\n");
    Release_Array(mesh_cells);
    Release_Array(cellxy_elec);
    Release_Array(cellxy_elec_b);
    Release_Array(user_depths);
    Release_Array(zdepth);
    Release_Array(zdepth_work);
    layer_capacity = 0;
    Release_Array(blocks);
    Release_Array(blocks_topo);
    Release_Array(blkc);
    block_capacity = 0;
    Release_Array(xgrid);
    Release_Array(ygrid);
    Release_Array(xgrid_pixel);
    Release_Array(ygrid_pixel);
    Release_Array(nblockx_layer);
    Release_Array(nblocky_layer);
    Release_Array(surface_x);
    Release_Array(surface_y);
    Release_Array(surface_z);
    Release_Array(zwater);
    Release_Array(water_flag);
    Release_Array(surface_node_pinned);
    Release_Array(xnodet);
    Release_Array(ynodet);
    Release_Array(znodet);
    Release_Array(cell_value);
    Release_Array(cell_cond);
    Release_Array(cell_cond_imag);
    Release_Array(cell_flag);
    Release_Array(delx);
    Release_Array(dely);
    Release_Array(xmesh);
    Release_Array(ymesh);
    Release_Array(delz);
    Release_Array(zmesh);
    mesh_z_capacity = 0;
    mesh_xy_capacity = 0;
    Release_Array(splice_node_map);
    Release_Array(block_mesh_limits);
    Release_Array(mesh_cell_3d);
    mesh_cell_max = 0;
    Release_Array(splice_x);
    Release_Array(splice_y);
    Release_Array(splice_xpos);
    Release_Array(splice_ypos);
    Release_Array(splice_xpos_b);
    Release_Array(splice_ypos_b);

    Release_Array(grid_work_a);
    Release_Array(grid_work_b);
    Release_Array(grid_work_c);
}
