// The nudge carried into the adaptive meshes.
//
// The nudge moves surface nodes of the rectangular mesh onto the electrodes, and every node
// column below follows (xnodet, ynodet). The rectangular finite-element mesh copies those
// nodes; the adaptive meshes build their elements on the regular lattice lines instead, so
// without this step their nodes stay on the grid's quarter lines and an electrode between
// them is interpolated as if there were no nudge. Here every mesh node that stands on a moved
// main node is moved with it, together with the corners of the elements that hold it.
//
// Only nodes that no tetrahedron holds move: a hexahedron stays a valid (sheared) trilinear
// element when its corners move sideways by a fraction of its width, while the tetrahedra of
// a transition cell are cut for the regular points and could turn inside out. In each node
// column the move runs down from the top and stops at the first level whose node the mesh
// lacks or a tetrahedron holds, so a column never moves below a regular node. An electrode
// whose own node cannot move is tied by interpolation to the kept nodes, as without the nudge.
#include "core/data_set.h"
#include "core/trace_file.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace {

bool Near(double a, double b) { return std::fabs(a - b) <= 0.001 + 4 * FLT_EPSILON * std::fabs(b); }

} // namespace

void Data_Set::Move_Mesh_Nodes_To_Nudged_Surface()
{
    const Model_Grid& g = Model_grid;
    SemiStructured& ss = Semistructured;
    if (g.nudge_point_elec != 1 || g.regular_xy_lines != 0) return;
    if (!g.xnodet || !g.ynodet || !ss.node_main_ss || !ss.xnode || !ss.ynode || !ss.elements) return;
    const int64_t layer = int64_t(g.lx) * g.ly;
    const int32_t levels = g.lz + g.nwater;
    if (layer < 1 || levels < 1 || layer * levels > ss.number_nodes_main) return;

    // Nodes that some tetrahedron holds stay where the lattice put them.
    std::vector<uint8_t> in_tetrahedron(size_t(std::max(ss.number_nodes_ss, 0)), 0);
    for (int32_t e = 0; e < ss.number_elements; ++e) {
        const Mesh_Element& el = ss.elements[e];
        if (el.tetra != 1) continue;
        for (int32_t q = 0; q < 4; ++q)
            if (el.node[q] >= 1 && el.node[q] <= ss.number_nodes_ss) in_tetrahedron[size_t(el.node[q] - 1)] = 1;
    }

    // Per mesh node (0-based) its new position, for the nodes that move.
    std::vector<int32_t> moved_main(size_t(std::max(ss.number_nodes_ss, 0)), -1);
    int64_t moved = 0;
    for (int32_t j = 1; j <= g.ly; ++j) {
        const double regular_y = g.ynodet[int64_t(j - 1) * g.lx];
        for (int32_t i = 1; i <= g.lx; ++i) {
            const double regular_x = g.xnodet[i - 1];
            const int64_t surface = int64_t(j - 1) * g.lx + (i - 1);
            // Unmoved columns hold the very values of the first row and column.
            if (g.xnodet[surface] == g.xnodet[i - 1] && g.ynodet[surface] == g.ynodet[int64_t(j - 1) * g.lx])
                continue;
            for (int32_t k = 1; k <= levels; ++k) {
                const int64_t m = surface + layer * (k - 1);
                const int32_t n = ss.node_main_ss[m];
                if (n < 0 || n >= ss.number_nodes_ss || in_tetrahedron[size_t(n)] ||
                    !Near(ss.xnode[n], regular_x) || !Near(ss.ynode[n], regular_y))
                    break;
                moved_main[size_t(n)] = static_cast<int32_t>(m);
                ++moved;
            }
        }
    }
    if (moved == 0) return;

    for (int32_t e = 0; e < ss.number_elements; ++e) {
        Mesh_Element& el = ss.elements[e];
        if (el.tetra == 1) continue;
        for (int32_t q = 0; q < 8; ++q) {
            const int32_t n = el.node[q] - 1;
            if (n < 0 || n >= ss.number_nodes_ss || moved_main[size_t(n)] < 0) continue;
            el.x[q] = g.xnodet[moved_main[size_t(n)]];
            el.y[q] = g.ynodet[moved_main[size_t(n)]];
        }
    }
    for (int32_t n = 0; n < ss.number_nodes_ss; ++n) {
        if (moved_main[size_t(n)] < 0) continue;
        ss.xnode[n] = g.xnodet[moved_main[size_t(n)]];
        ss.ynode[n] = g.ynodet[moved_main[size_t(n)]];
    }
    Trace_Line("Move_Mesh_Nodes_To_Nudged_Surface moved %lld mesh nodes\n", static_cast<long long>(moved));
}
