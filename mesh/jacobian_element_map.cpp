// Jacobian limits of the semi-structured and adaptive meshes and the map from mesh elements to
// the model blocks of the inversion.
//
// The element builders flag an element for the Jacobian when its coarse block and level lie
// inside the limits set here. After the elements are built, every element is given the model
// block it lies in (through the cell-to-block map of the soil levels), and the flagged
// elements are listed per model block in a compressed-row pair: Jacobian_ia (1-based starts,
// total_blocks_model + 1 entries) and Jacobian_ja (1-based element numbers, in element order
// within a block). Elements in water levels, below the model layers or in a mesh block the
// map does not know lose their flag instead of failing; so do elements in fixed cells (the
// outside of a tank), whose conductivity no model block changes.
//
// The map lives in arrays sized by the mesh allocation: Jacobian_ia by the mesh blocks and
// Jacobian_ja by twice the main-mesh nodes. A mesh that does not fit them is refused with a
// message and an empty map, never written past their ends.
#include "core/progress.h"
#include "core/semi_structured.h"
#include "core/trace_file.h"

#include "platform/memory.h"
#include "platform/message_box.h"

#include <algorithm>
#include <cstdio>

void SemiStructured::Set_Jacobian_Limits(int32_t reduceside_in)
{
    const int32_t nx = ngridx, ny = ngridy, nz = ngridz, ix = ixfirst, jy = jyfirst;
    const int32_t r = reduceside_in;
    if (remote_electrode_jacobian == 1) {
        // Every block of the lattice, down to the last level of the mesh, but for the buffer
        // beyond a segment's inner sides.
        const int32_t inner = segment_inner_sides;
        jac_x1 = inner & 1 ? ix : 1;
        jac_x2 = inner & 2 ? ix + nx - 2 : nx + 2 * ix - 2;
        jac_y1 = inner & 4 ? jy : 1;
        jac_y2 = inner & 8 ? jy + ny - 2 : ny + 2 * jy - 2;
        z_jac = lz - 1;
    } else if (r >= 5) {
        // The model columns and rows only.
        jac_x1 = ix;
        jac_x2 = ix + nx - 2;
        jac_y1 = jy;
        jac_y2 = jy + ny - 2;
        z_jac = nz - 1;
    } else if (r >= 3) {
        jac_x1 = ix - 2;
        jac_x2 = ix + nx;
        jac_y1 = jy - 2;
        jac_y2 = jy + ny;
        z_jac = nz + 1;
    } else if (r == 2) {
        jac_x1 = ix - 6;
        jac_x2 = ix + nx + 4;
        jac_y1 = jy - 6;
        jac_y2 = jy + ny + 4;
        z_jac = nz + 3;
    } else if (r == 1) {
        jac_x1 = ix - 8;
        jac_x2 = ix + nx + 6;
        jac_y1 = jy - 8;
        jac_y2 = jy + ny + 6;
        z_jac = nz + 5;
    } else {
        // Every block of the lattice.
        jac_x1 = 1;
        jac_x2 = nx + 2 * ix - 2;
        jac_y1 = 1;
        jac_y2 = ny + 2 * jy - 2;
        z_jac = nz + 8;
    }
    z_jac_min = 1;
    if (nwater > 0) {
        // The water levels come first and never enter the Jacobian.
        z_jac += nwater;
        z_jac_min = nwater + 1;
    }
    Trace_Line("SemiStructured::Set_Jacobian_Limits reduceside %d jac_x %d,%d jac_y %d,%d z_jac %d\n", r, jac_x1,
               jac_x2, jac_y1, jac_y2, z_jac);
}

int32_t SemiStructured::In_Jacobian_Limits(int32_t k, int32_t i, int32_t level) const
{
    return (k >= jac_x1 && k <= jac_x2 && i >= jac_y1 && i <= jac_y2 && level >= z_jac_min && level <= z_jac) ? 1 : 0;
}

void SemiStructured::Copy_Block_Layer_Map()
{
    const int64_t cells_layer = int64_t(ngridx - 1) * (ngridy - 1);
    total_blocks_model = static_cast<int32_t>(cells_layer * nlayers);
    if (!block_layer_map) return;
    // Levels below the last layer keep 0: their elements have no model block.
    const int64_t capacity = int64_t(nblocks_mesh) + 1;
    for (int64_t n = 0; n < capacity; ++n) block_layer_map[n] = 0;
    if (!layer_k1 || !layer_k2 || cells_layer <= 0) return;

    int64_t next = 0;
    for (int32_t l = 0; l < nlayers; ++l) {
        for (int32_t level = layer_k1[l]; level < layer_k2[l]; ++level) {
            // The map has one entry per cell of the soil levels; layers reaching deeper than
            // the mesh are cut at its end.
            if (next + cells_layer > capacity) return;
            for (int32_t row = 0; row < ngridy - 1; ++row)
                for (int32_t column = 0; column < ngridx - 1; ++column)
                    block_layer_map[next++] = static_cast<int32_t>(l * cells_layer + row * (ngridx - 1) + column + 1);
        }
    }
}

int32_t SemiStructured::Block_Jacobian_Elements_Map_Layer()
{
    const int64_t size_num_elec_blk = int64_t(total_blocks_model) + number_elements + 1;
    char text[256];
    std::snprintf(text, sizeof text, "Mapping Elements Jacobian number_elements %d size_num_elec_blk %lld",
                  number_elements, static_cast<long long>(size_num_elec_blk));
    Update_Progress(text, 0);

    number_elements_jacobian = 0;
    if (!elements || !Jacobian_ia || !Jacobian_ja || !block_layer_map || number_elements < 0) return 1;
    // Jacobian_ia holds nblocks_mesh + 1 entries; a model with more blocks than mesh cells in
    // its soil levels cannot be mapped.
    if (total_blocks_model < 0 || total_blocks_model > nblocks_mesh) {
        Trace_Line("Block_Jacobian_Elements_Map_Layer total_blocks_model %d nblocks_mesh %d\n", total_blocks_model,
                   nblocks_mesh);
        return 1;
    }

    int32_t* counter = Allocate_Array<int32_t>(static_cast<size_t>(size_num_elec_blk));
    if (!counter) {
        std::snprintf(text, sizeof text, "Error in allocating number_elements_block\nsize_num_elec_blk %lld",
                      static_cast<long long>(size_num_elec_blk));
        Message_Box(nullptr, text, "Block_Jacobian_Elements_Map_Layer Error", Box_Ok);
        for (int32_t m = 0; m <= total_blocks_model; ++m) Jacobian_ia[m] = 1;
        return 1;
    }

    // Model block of every element. Mesh blocks count the water levels first; the map only
    // knows the soil levels.
    const int64_t cells_layer = int64_t(ngridx - 1) * (ngridy - 1);
    const int64_t water_cells = nwater > 0 ? int64_t(nwater) * cells_layer : 0;
    const int64_t map_entries = int64_t(nblocks_mesh) + 1;
    for (int32_t e = 0; e < number_elements; ++e) {
        Mesh_Element& element = elements[e];
        const int64_t b = element.block;
        if (nwater > 0 && b <= water_cells) {
            element.model_block = total_blocks_model + 1;
        } else {
            // A block number outside the map gives no model block (0) rather than a read
            // before or past the map.
            const int64_t at = b - water_cells - 1;
            element.model_block = (at >= 0 && at < map_entries) ? block_layer_map[at] : 0;
        }
    }

    const int64_t ja_capacity = 2 * int64_t(number_nodes_main) + 1;
    for (int32_t m = 0; m <= total_blocks_model; ++m) Jacobian_ia[m] = 0;
    for (int64_t e = 0; e < number_elements && e < ja_capacity; ++e) Jacobian_ja[e] = 0;

    // The fixed cells count the ground levels only; the element cells count the water first.
    const int64_t ground_offset = int64_t(std::max(nwater, 0)) * std::max(lx - 1, 1) * std::max(ly - 1, 1);
    for (int32_t e = 0; e < number_elements; ++e) {
        Mesh_Element& element = elements[e];
        if (element.jacobian <= 0) continue;
        const int32_t m = element.model_block;
        if (m < 1 || m > total_blocks_model) {
            element.jacobian = 0;
            continue;
        }
        if (fixed_cells) {
            const int64_t cell = Element_Cell(element) - ground_offset;
            if (cell >= 0 && cell < fixed_cell_count && fixed_cells[cell] == 0) {
                element.jacobian = 0;
                continue;
            }
        }
        ++counter[m - 1];
        ++number_elements_jacobian;
    }

    if (number_elements_jacobian > ja_capacity) {
        std::snprintf(text, sizeof text,
                      "Block_Jacobian_Elements_Map_Layer\nThe mesh has %d Jacobian elements; the element map holds "
                      "%lld.",
                      number_elements_jacobian, static_cast<long long>(ja_capacity));
        Message_Box(nullptr, text, "Block_Jacobian_Elements_Map_Layer Error", Box_Ok);
        number_elements_jacobian = 0;
        for (int32_t m = 0; m <= total_blocks_model; ++m) Jacobian_ia[m] = 1;
        Release_Array(counter);
        return 1;
    }

    Jacobian_ia[0] = 1;
    for (int32_t m = 1; m <= total_blocks_model; ++m) Jacobian_ia[m] = Jacobian_ia[m - 1] + counter[m - 1];

    for (int32_t m = 0; m < total_blocks_model; ++m) counter[m] = 0;
    for (int32_t e = 0; e < number_elements; ++e) {
        const Mesh_Element& element = elements[e];
        if (element.jacobian <= 0) continue;
        const int32_t m = element.model_block;
        const int32_t p = counter[m - 1] + Jacobian_ia[m - 1];
        Jacobian_ja[p - 1] = e + 1;
        ++counter[m - 1];
    }
    Release_Array(counter);
    return 0;
}
