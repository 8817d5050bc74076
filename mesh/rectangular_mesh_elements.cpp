// Elements of the dense rectangular mesh: every cell of the rectangular mesh becomes one
// hexahedron, numbered level by level, row by row (y), cell by cell (x).
//
// Each cell takes the block number, boundary bits and Jacobian flag of the coarse block that
// holds it (mesh/coarse_blocks.h), so the solver, the Jacobian and the element-to-model-block
// map treat this mesh like the template mesh. Node numbers come from the y-line tables of the
// rectangular node generator, which must have run on the same grid. The whole mesh is checked
// against max_elements before anything is written; a mesh that does not fit is refused with a
// message and left empty (number_elements 0).
#include "core/data_set.h"
#include "core/progress.h"
#include "core/trace_file.h"
#include "mesh/coarse_blocks.h"
#include "mesh/mesh_error.h"

#include <cstdio>

namespace {

int32_t Refuse_Rect(SemiStructured& ss, const char* reason)
{
    ss.number_elements = 0;
    return Show_Mesh_Error("DataInv::Generate_SemiStructured_Mesh_Elements_Rect_Jac", reason);
}

} // namespace

int32_t DataInv::Generate_SemiStructured_Mesh_Elements_Rect_Jac()
{
    SemiStructured& ss = Semistructured;
    const Coarse_Lattice bx{ss.ixfirst, ss.ngridx}, by{ss.jyfirst, ss.ngridy};
    const int32_t nblk_x = bx.blocks(), nblk_y = by.blocks(), nblk_z = ss.lz + ss.nwater - 1;
    Trace_Line("DataInv::Generate_SemiStructured_Mesh_Elements_Rect_Jac lx %d ly %d lz %d nblk_x %d nblk_y %d  nblk_z "
               "%d Number of mesh blocks per layer %d total blocks %lld ixfirst %d jyfirst %d ngridx %d ngridy %d "
               "ngridz %d\n",
               ss.lx, ss.ly, ss.lz, nblk_x, nblk_y, nblk_z, nblk_x * nblk_y,
               static_cast<long long>(int64_t(nblk_x) * nblk_y * nblk_z), ss.ixfirst, ss.jyfirst, ss.ngridx,
               ss.ngridy, ss.ngridz);

    char reason[512];
    const int64_t levels = int64_t(ss.lz) + ss.nwater;
    const int64_t total = int64_t(ss.lx - 1) * (ss.ly - 1) * nblk_z;
    if (!ss.elements || !ss.level_first_element || !ss.start_y_line1 || !ss.level_start_y_line1 || !ss.xnode ||
        !ss.ynode || !ss.znode)
        return Refuse_Rect(ss, "The mesh arrays have not been allocated.");
    if (ss.lx < 2 || ss.ly < 2 || nblk_z < 1 || ss.number_nodes_ss != int64_t(ss.lx) * ss.ly * levels ||
        ss.total_y_lines != ss.ly * levels) {
        std::snprintf(reason, sizeof reason, "The mesh nodes have not been set for %d x %d x %lld nodes (%d nodes).",
                      ss.lx, ss.ly, static_cast<long long>(levels), ss.number_nodes_ss);
        return Refuse_Rect(ss, reason);
    }
    if (total > ss.max_elements) {
        std::snprintf(reason, sizeof reason,
                      "The mesh has %lld elements.\nMaximum number of elements allocated is %d\n",
                      static_cast<long long>(total), ss.max_elements);
        return Refuse_Rect(ss, reason);
    }

    int32_t count = 0;
    int32_t jacobian_count = 0;
    const int32_t cells_level = (ss.ngridx - 1) * (ss.ngridy - 1);
    for (int32_t L = 1; L <= nblk_z; ++L) {
        char text[128];
        std::snprintf(text, sizeof text, "Generating rectangular mesh level %d", L);
        Update_Progress(text, float(L - 1) / float(nblk_z));
        ss.level_first_element[L - 1] = count + 1;
        // Row j of node level k starts at start_y_line1 of its y-line.
        const int32_t* top = ss.start_y_line1 + (ss.level_start_y_line1[L - 1] - 1);
        const int32_t* bottom = ss.start_y_line1 + (ss.level_start_y_line1[L] - 1);
        for (int32_t j = 1; j < ss.ly; ++j) {
            const int32_t r = by.block_of_interval(j);
            for (int32_t i = 1; i < ss.lx; ++i) {
                const int32_t c = bx.block_of_interval(i);
                Mesh_Element& e = ss.elements[count];
                e = Mesh_Element{};
                e.level = L;
                e.nnodes = 8;
                e.block = Coarse_Block_Number(ss, c, r, L);
                e.side_flags = Coarse_Side_Flags(c, r, L, nblk_x, nblk_y, nblk_z);
                e.jacobian = ss.In_Jacobian_Limits(c, r, L);
                const int32_t a0 = top[j - 1] + i - 1, a1 = top[j] + i - 1;       // level L, rows j and j + 1
                const int32_t b0 = bottom[j - 1] + i - 1, b1 = bottom[j] + i - 1; // level L + 1
                const int32_t nodes[8] = {a0, b0, b0 + 1, a0 + 1, a1, b1, b1 + 1, a1 + 1};
                for (int q = 0; q < 8; ++q) e.node[q] = nodes[q];
                ss.Set_Element_Coordinates(count);
                if (e.jacobian == 1) ++jacobian_count;
                ++count;
            }
        }
    }
    Trace_Line("\nLast blk1 %d num_ele %d max_elements %lld\n", cells_level * (nblk_z - 1) + 1, count,
               static_cast<long long>(ss.max_elements));
    ss.level_first_element[nblk_z] = count + 1;
    ss.number_elements = count;

    ss.Block_Jacobian_Elements_Map_Layer();
    double volume = 0;
    for (int32_t e = 0; e < count; ++e) volume += ss.Element_Volume(e);
    Trace_Line("vol2 %8.3f number jacobian %d\nFirst block nodes coordinates\n", volume, jacobian_count);
    return 0;
}
