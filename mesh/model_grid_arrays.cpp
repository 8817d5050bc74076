// Allocation and release of the model grid's arrays.
//
// Every array is allocated once at start-up from the program limits, as lazily committed
// zero-filled pages, so arrays sized for the largest grid cost nothing until a mesh touches
// them. Failed allocations of the mesh-cell table and of the dense-cell marks are reported
// and the program goes on; a missing array of any other kind is reported by the data set's
// own check of the start-up allocation (the pointers stay null).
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

namespace {

// Most mesh levels of one mesh: 4 intervals per layer, the bottom buffer (base + 6 + 1 +
// 5 tank steps), the depth extension (24) and the water levels (8), with room to spare.
int32_t Mesh_Level_Capacity(int32_t layer_capacity, int32_t nodes_z_max)
{
    const int32_t levels = 4 * layer_capacity + 64;
    return std::max(levels, nodes_z_max) + 1;
}

// An array still held from an earlier allocation is given back first, so allocating again
// after a partial release cannot leak it.
template <class T>
void allocate(T*& pointer, int64_t count)
{
    Release_Array(pointer);
    pointer = count > 0 ? Allocate_Array<T>(static_cast<size_t>(count)) : nullptr;
}

} // namespace

void Model_Grid::Allocate_Model_Grid_Arrays(int32_t max_layers, int32_t ngrid_max, int32_t nmodel_max, int32_t,
                                            int32_t nodes_max_limit, int32_t nodes_xy_max, int32_t nodes_z_max)
{
    char text[512];
    Trace_Line("\nAllocate_Model_Grid_Arrays max_cells_mesh %lld\n", static_cast<long long>(max_cells_mesh));

    max_cells = max_cells_mesh;
    allocate(mesh_cells, max_cells);
    if (max_cells > 0 && !mesh_cells) {
        std::snprintf(text, sizeof text,
                      "Error in allocating cell arrays\nmax cells %lld  mem %lld ngrid_max %d nlayers_max %d",
                      static_cast<long long>(max_cells), static_cast<long long>(max_cells * int64_t(sizeof(Mesh_Cell))),
                      ngrid_max, max_layers);
        Message_Box(nullptr, text, "Max cells memory error", Box_Ok);
    }

    const int64_t dense_count = int64_t(ngrid_max) * ngrid_max * max_layers;
    allocate(cellxy_elec, dense_count);
    allocate(cellxy_elec_b, dense_count);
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
    allocate(user_depths, layer_capacity);
    allocate(zdepth, layer_capacity);
    allocate(zdepth_work, layer_capacity);

    block_capacity = nmodel_max + 1;
    allocate(blocks, block_capacity);
    allocate(blocks_topo, block_capacity);
    allocate(blkc, 5 * int64_t(block_capacity));

    allocate(xgrid, int64_t(ngrid_max) + 1);
    allocate(ygrid, int64_t(ngrid_max) + 1);
    allocate(xgrid_pixel, int64_t(ngrid_max) + 1);
    allocate(ygrid_pixel, int64_t(ngrid_max) + 1);
    // One entry per layer.
    const int64_t per_layer = std::max(ngrid_max, layer_capacity) + 1;
    allocate(nblockx_layer, per_layer);
    allocate(nblocky_layer, per_layer);

    const int64_t surface = int64_t(nodes_xy_max) * nodes_xy_max;
    allocate(surface_x, surface);
    allocate(surface_y, surface);
    allocate(surface_z, surface);
    allocate(zwater, surface);
    allocate(water_flag, surface);
    allocate(surface_node_pinned, surface);

    allocate(xnodet, nodes_max_limit);
    allocate(ynodet, nodes_max_limit);
    allocate(znodet, nodes_max_limit);
    allocate(cell_value, nodes_max_limit);
    allocate(cell_cond, nodes_max_limit);
    allocate(cell_cond_imag, nodes_max_limit);
    // Cell flags stay uncommitted here: the mesh set-up marks the cells it uses as normal
    // (Reset_Cell_Flags), so start-up does not touch hundreds of megabytes.
    allocate(cell_flag, nodes_max_limit);

    allocate(delx, int64_t(nodes_xy_max) + 1);
    allocate(dely, int64_t(nodes_xy_max) + 1);
    allocate(xmesh, int64_t(nodes_xy_max) + 1);
    allocate(ymesh, int64_t(nodes_xy_max) + 1);
    mesh_xy_capacity = nodes_xy_max + 1;
    mesh_z_capacity = Mesh_Level_Capacity(layer_capacity, nodes_z_max);
    allocate(delz, mesh_z_capacity);
    allocate(zmesh, mesh_z_capacity);

    lx = ly = lx_main = ly_main = nodes_xy_max / 2;
    lz = lz_main = nodes_z_max / 2;
    segment_setting_h = nodes_z_max / 2;
    nodes_max = nodes_max_limit;

    allocate(splice_node_map, nodes_max_limit);
    allocate(block_mesh_limits, 6 * int64_t(block_capacity));
    allocate(mesh_cell_3d, nodes_max_limit);
    mesh_cell_max = mesh_cell_3d ? nodes_max_limit : 0;
    allocate(splice_x, int64_t(ngrid_max) + 1);
    allocate(splice_y, int64_t(ngrid_max) + 1);
    allocate(splice_xpos, int64_t(ngrid_max) + 1);
    allocate(splice_ypos, int64_t(ngrid_max) + 1);
    allocate(splice_xpos_b, int64_t(ngrid_max) + 1);
    allocate(splice_ypos_b, int64_t(ngrid_max) + 1);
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
