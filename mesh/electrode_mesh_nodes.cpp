// The electrodes' nodes in the numbering of the finite-element mesh.
//
// The electrode steps of the rectangular mesh tie every electrode to rectangular-mesh (main)
// nodes. Once the finite-element mesh is built, its map node_main_ss turns each of those
// nodes into a node of the mesh: the tied nodes are renumbered in the electrode's own record
// and in the mesh's copy of it, and the mesh's per-electrode node array takes the node under
// the electrode's nearest node. The mesh's copy holds mesh numbers only (nearest and smallest
// node included), so the solver never needs the main numbering.
//
// The adaptive mesh keeps only part of the main nodes: a cell coarser than the rectangular
// mesh (a 2-node or 1-node cell, the cells on the border of the grid, every cell below the
// fine levels) has no node on the quarter lines, so an electrode between grid lines there can
// be tied to main nodes the mesh does not have. Nor does it follow the nudge, which moves
// main nodes onto electrodes. A used electrode whose tied node is missing from the mesh, or
// stands elsewhere in it, is therefore tied again by the same weight rules to the box of kept
// nodes around it: first on every main line, then on every second line of the model cells,
// then on their grid lines (the buffers keep all their lines), so the weights still sum to 1
// and reproduce its position in the mesh.
//
// An electrode that no data point uses keeps its main numbers and gets node 1 in the mesh's
// array. A used electrode that no box of kept nodes holds stops the mapping with a message:
// the mesh cannot carry that electrode's current or potential.
#include "core/data_set.h"
#include "core/progress.h"
#include "core/trace_file.h"
#include "mesh/electrode_weights.h"

#include "platform/message_box.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <vector>

namespace {

// Tied nodes an electrode record can hold (one weight each).
constexpr int32_t max_tied_nodes = static_cast<int32_t>(std::size(Electrode_Nodes{}.weights));

// 0-based node of the finite-element mesh under 1-based main node `main`, or -1 when there is none.
int32_t Mesh_Node_Of(const SemiStructured& ss, int64_t main)
{
    if (main < 1 || main > ss.number_nodes_main) return -1;
    const int32_t n = ss.node_main_ss[main - 1];
    return n >= 0 && n < ss.number_nodes_ss ? n : -1;
}

void Trace_Mapping_Error(const Data_Set& ds, int32_t e, int32_t q, int32_t count, int32_t main)
{
    const Point_Electrode& p = ds.point_elec[e];
    const SemiStructured& ss = ds.Semistructured;
    int32_t i = 0, j = 0, k = 0;
    if (main >= 1) ds.Model_grid.get_node_ijk(main, i, j, k);
    const int32_t mapped = main >= 1 && main <= ss.number_nodes_main ? ss.node_main_ss[main - 1] : -1;
    Trace_Line("error electrode %d ni %d np %d  xloc %7.2f yloc %7.2f zloc %7.2f dloc %7.2f\nnodenum %d i %d j %d k "
               "%d\nnode_mesh %d node_m0 %d node_ss0 %d\n",
               e, q, count, p.xloc, p.yloc, p.zloc, p.dloc, main, i, j, k, mapped, ss.node_main_ss[0],
               ss.number_nodes_ss);
}

// True when a mesh node at `mesh` stands where the main mesh puts `main`, to the thousandth
// the node numbering tells positions apart by (and the rounding of single-precision values).
bool Same_Place(double mesh, double main)
{
    return std::fabs(mesh - main) <= 0.001 + 4 * FLT_EPSILON * std::fabs(main);
}

// The main mesh's lines as the node map matches them: x along the first row, y along the
// first column, and the depth of each ground level below the surface along the first column.
struct Main_Lines {
    const Model_Grid& g;
    double x(int32_t i) const { return g.xnodet[i - 1]; }
    double y(int32_t j) const { return g.ynodet[int64_t(j - 1) * g.lx]; }
    double depth(int32_t k) const
    {
        const int64_t layer = int64_t(g.lx) * g.ly;
        return double(g.znodet[(k - 1) * layer]) - g.znodet[g.nwater * layer];
    }
};

// Nearest line to `value` among lines first + m s (m any integer) in lo .. hi, the first on
// ties, or -1 when there is none.
template <class Position>
int32_t Nearest_Aligned_Line(Position at, int32_t lo, int32_t hi, int32_t first, int32_t s, double value)
{
    int32_t best = -1;
    double best_distance = 0;
    for (int32_t l = lo + ((first - lo) % s + s) % s; l <= hi; l += s) {
        const double d = std::fabs(value - at(l));
        if (best < 0 || d < best_distance) {
            best = l;
            best_distance = d;
        }
    }
    return best;
}

// The line s further on the side of `offset`; the other side at the end of the lines.
int32_t Side_Aligned_Line(int32_t l, int32_t s, double offset, int32_t lo, int32_t hi)
{
    int32_t m = offset < 0 ? l - s : l + s;
    if (m < lo) m = l + s;
    if (m > hi) m = l - s;
    return m;
}

// 0-based mesh node standing on main node `main` at (x, y), or -1.
int32_t Kept_Node(const SemiStructured& ss, int64_t main, double x, double y)
{
    const int32_t n = Mesh_Node_Of(ss, main);
    return n >= 0 && Same_Place(ss.xnode[n], x) && Same_Place(ss.ynode[n], y) ? n : -1;
}

// Ties used electrode e to the box of kept mesh nodes around it, on main lines 1, nenodes / 2
// and nenodes apart (aligned on the grid lines, which every mesh keeps): the divisions of the
// model cells. The first box whose tied corners the mesh has wins; both records take its mesh
// nodes. False when no box is kept.
bool Tie_Electrode_To_Kept_Nodes(Data_Set& ds, int32_t e)
{
    const Model_Grid& g = ds.Model_grid;
    SemiStructured& ss = ds.Semistructured;
    Point_Electrode& p = ds.point_elec[e];
    const Main_Lines lines{g};
    auto at_x = [&](int32_t i) { return lines.x(i); };
    auto at_y = [&](int32_t j) { return lines.y(j); };
    auto at_depth = [&](int32_t k) { return lines.depth(k); };
    const double x = lines.x(g.ixfirst) + (p.xloc - g.xgrid[0]);
    const double y = lines.y(g.jyfirst) + (p.yloc - g.ygrid[0]);
    const bool buried = p.dloc > 0;
    const int32_t top = g.nwater + 1, bottom = g.lz + g.nwater;
    int32_t k = top, k2 = top;
    double w = 0;
    if (buried) {
        k = Nearest_Aligned_Line(at_depth, top, bottom, top, 1, p.dloc);
        w = p.dloc - lines.depth(k);
        k2 = Side_Aligned_Line(k, 1, w, top, bottom);
    }
    const int32_t strides[] = {1, std::max(g.nenodes / 2, 1), std::max(g.nenodes, 1)};
    for (int32_t r = 0; r < 3; ++r) {
        const int32_t s = strides[r];
        if (r > 0 && s == strides[r - 1]) continue;
        const int32_t i = Nearest_Aligned_Line(at_x, 1, g.lx, g.ixfirst, s, x);
        const int32_t j = Nearest_Aligned_Line(at_y, 1, g.ly, g.jyfirst, s, y);
        if (i < 0 || j < 0) continue;
        const double u = x - lines.x(i), v = y - lines.y(j);
        const int32_t i2 = Side_Aligned_Line(i, s, u, 1, g.lx), j2 = Side_Aligned_Line(j, s, v, 1, g.ly);
        const double span_x = lines.x(i2) - lines.x(i), span_y = lines.y(j2) - lines.y(j);
        const Corner_Weights c =
            buried ? Buried_Corner_Weights(u, v, w, span_x, span_y, std::fabs(p.dloc - lines.depth(k2)))
                   : Surface_Corner_Weights(u, v, span_x, span_y, std::hypot(u - span_x, v), std::hypot(u, v - span_y));
        int32_t nodes[8];
        int32_t q = 0;
        for (; q < c.count; ++q) {
            const int32_t ic = c.corner[q] & 1 ? i2 : i, jc = c.corner[q] & 2 ? j2 : j, kc = c.corner[q] & 4 ? k2 : k;
            const int32_t n = Kept_Node(ss, node_index_ijk(ic, jc, kc, g.lx, g.ly) + 1, lines.x(ic), lines.y(jc));
            if (n < 0) break;
            nodes[q] = n + 1;
        }
        if (q < c.count) continue;
        Electrode_Nodes& t = ss.elec_nodes[e];
        t.elec_number_nodes = c.count;
        std::fill(std::begin(t.weights), std::end(t.weights), 0.0f);
        for (q = 0; q < c.count; ++q) {
            t.nodes[q] = nodes[q];
            t.weights[q] = c.weight[q];
        }
        t.smallest_node = *std::min_element(nodes, nodes + c.count);
        t.first_node = ss.elec_node_ss[e] = nodes[0];
        p.elec_int = t; // the mesh's copy was taken from this record
        Trace_Line("electrode %d tied to %d kept mesh nodes on lines %d apart\n", e, c.count, s);
        return true;
    }
    return false;
}

// Electrode e's tied main nodes renumbered into the mesh, in both records: 0; 2 for an
// electrode no data point uses (it keeps its main numbers and gets node 1); 1 after a message
// when a used electrode cannot be tied to mesh nodes. `tag` marks the refinement's messages.
int32_t Map_Electrode_Nodes(Data_Set& ds, int32_t e, const char* tag)
{
    SemiStructured& ss = ds.Semistructured;
    const Model_Grid& g = ds.Model_grid;
    Point_Electrode& p = ds.point_elec[e];
    Electrode_Nodes& mesh_copy = ss.elec_nodes[e];
    mesh_copy = p.elec_int;
    if (p.used_flag < 1) {
        ss.elec_node_ss[e] = 1;
        return 2;
    }
    const int32_t count = std::clamp(p.elec_int.elec_number_nodes, 0, max_tied_nodes);
    const bool traced = e < 5 || e >= ss.nelectot - 5;
    if (traced)
        Trace_Line("ne %4d x %6.2f y %6.2f z %6.2f model_mesh.elec_int[] %d ni %d ", e, p.xloc, p.yloc, p.dloc,
                   p.elec_int.first_node, count);
    // The tie holds when every tied node and the nearest node stand in the mesh where the
    // main mesh has them.
    int32_t mapped[std::size(Electrode_Nodes{}.nodes)] = {};
    int32_t missing = -1;
    for (int32_t q = 0; q < count && missing < 0; ++q) {
        const int32_t main = p.elec_int.nodes[q];
        const int32_t n = Mesh_Node_Of(ss, main);
        if (e == 0) {
            int32_t i = 0, j = 0, k = 0;
            if (main >= 1) g.get_node_ijk(main, i, j, k);
            Trace_Line("nodenum %d i %d j %d k %d node_mesh %d\n", main, i, j, k, n);
        }
        if (n < 0 || !Same_Place(ss.xnode[n], g.xnodet[main - 1]) || !Same_Place(ss.ynode[n], g.ynodet[main - 1]))
            missing = q;
        else
            mapped[q] = n + 1;
    }
    const int32_t first = Mesh_Node_Of(ss, p.elec_int.first_node);
    if (missing < 0 && first >= 0) {
        for (int32_t q = 0; q < count; ++q) mesh_copy.nodes[q] = p.elec_int.nodes[q] = mapped[q];
        if (count > 0) mesh_copy.smallest_node = *std::min_element(mapped, mapped + count);
        mesh_copy.first_node = ss.elec_node_ss[e] = first + 1;
        return 0;
    }
    if (Tie_Electrode_To_Kept_Nodes(ds, e)) return 0;
    char text[256];
    if (missing >= 0) {
        Trace_Mapping_Error(ds, e, missing, count, p.elec_int.nodes[missing]);
        std::snprintf(text, sizeof text, "Error A%s in mapping nodes for electrode %d for node point %d out of %d!",
                      tag, e + 1, missing + 1, count);
    } else {
        Trace_Mapping_Error(ds, e, -1, count, p.elec_int.first_node);
        std::snprintf(text, sizeof text,
                      "Error B%s in mapping nodes for electrode %d: its nearest node %d has no node in the mesh of %d "
                      "nodes!",
                      tag, e + 1, p.elec_int.first_node, ss.number_nodes_ss);
    }
    Message_Box(nullptr, text, "Message", Box_Ok);
    return 1;
}

} // namespace

int32_t Data_Set::set_elec_positions_node_semistructured()
{
    SemiStructured& ss = Semistructured;
    const Model_Grid& g = Model_grid;
    Trace_Line("\nset_elec_positions_node_semistructured lx %d ly %d lz %d lxy %d nelectot %d  "
               "Semistructured.number_nodes_ss %d Semistructured.number_nodes_main %d\n",
               g.lx, g.ly, g.lz, g.lx * g.ly, ss.nelectot, ss.number_nodes_ss, ss.number_nodes_main);
    Update_Progress("Setting electrodes nodes..", 0);
    nelec_mesh_mapped = 0;
    char text[256];
    // Check inputs: the mesh arrays of the last allocation must hold every electrode.
    if (ss.nelectot > 0 && (!ss.elec_nodes || !ss.elec_node_ss || !ss.node_main_ss || !point_elec ||
                            ss.nelectot > point_elec_capacity)) {
        std::snprintf(text, sizeof text,
                      "The mesh has no room for the nodes of its %d electrodes.\nThe electrodes cannot be set.",
                      ss.nelectot);
        Trace_Line("%s\n", text);
        Message_Box(nullptr, text, "Message", Box_Ok);
        return 1;
    }

    for (int32_t e = 0; e < ss.nelectot; ++e) {
        const int32_t result = Map_Electrode_Nodes(*this, e, "");
        if (result == 1) return 1;
        if (result == 0) ++nelec_mesh_mapped;
    }
    Trace_Line("nelectot %d used %d\n", ss.nelectot, nelec_mesh_mapped);

    if (use_dipoles_fem > 0) {
        Update_Progress("Setting dipoles nodes..", 0);
        Set_Dipoles_Mesh_Nodes();
    }
    Trace_Line("end set_elec_positions_node_semistructured nused %d\n\n", nelec_mesh_mapped);
    return 0;
}

void Data_Set::Set_Dipoles_Mesh_Nodes()
{
    const SemiStructured& ss = Semistructured;
    if (!dipole_list || !ss.elec_nodes) return;
    auto in_use = [&](int32_t e) { return e >= 0 && e < ss.nelectot && point_elec[e].used_flag >= 1; };
    for (int32_t u = 0; u < num_cp_dipoles; ++u) {
        Dipole_Record& d = dipole_list[u];
        if (!in_use(d.elec1) || !in_use(d.elec2)) {
            d.valid = 0;
            d.number_nodes = 0;
            continue;
        }
        d.valid = 1;
        if (Set_Dipole_Record_Nodes(u, ss.elec_nodes[d.elec1], ss.elec_nodes[d.elec2])) {
            d.valid = 0;
            break;
        }
    }
}

int32_t Data_Set::set_elec_positions_node_semistructured_shift(int32_t e)
{
    const SemiStructured& ss = Semistructured;
    if (e < 0 || e >= ss.nelectot || !ss.elec_nodes || !ss.elec_node_ss || !ss.node_main_ss) {
        std::snprintf(message_text, sizeof message_text,
                      "Error AA in mapping nodes for electrode %d: the mesh holds %d electrodes!", e + 1, ss.nelectot);
        Message_Box(nullptr, message_text, "Message", Box_Ok);
        return 1;
    }
    return Map_Electrode_Nodes(*this, e, "A") == 1 ? 1 : 0;
}
