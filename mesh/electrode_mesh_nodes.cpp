// The electrodes' nodes in the numbering of the finite-element mesh.
//
// The electrode steps of the rectangular mesh tie every electrode to rectangular-mesh (main)
// nodes. Once the finite-element mesh is built, its map node_main_ss turns each of those
// nodes into a node of the mesh: the tied nodes are renumbered in the electrode's own record
// and in the mesh's copy of it, and the mesh's per-electrode node array takes the node under
// the electrode's nearest node. The mesh's copy holds mesh numbers only (nearest and smallest
// node included), so the solver never needs the main numbering.
//
// An electrode that no data point uses keeps its main numbers and gets node 1 in the mesh's
// array. A used electrode whose node has no mesh node stops the mapping with a message: the
// mesh cannot carry that electrode's current or potential.
#include "core/data_set.h"
#include "core/progress.h"
#include "core/trace_file.h"

#include "platform/message_box.h"

#include <algorithm>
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
        Point_Electrode& p = point_elec[e];
        Electrode_Nodes& mesh_copy = ss.elec_nodes[e];
        mesh_copy = p.elec_int;
        if (p.used_flag < 1) {
            ss.elec_node_ss[e] = 1;
            continue;
        }
        const int32_t count = std::clamp(p.elec_int.elec_number_nodes, 0, max_tied_nodes);
        const bool traced = e < 5 || e >= ss.nelectot - 5;
        if (traced)
            Trace_Line("ne %4d x %6.2f y %6.2f z %6.2f model_mesh.elec_int[] %d ni %d ", e, p.xloc, p.yloc, p.dloc,
                       p.elec_int.first_node, count);
        int32_t smallest = 0;
        for (int32_t q = 0; q < count; ++q) {
            const int32_t main = p.elec_int.nodes[q];
            const int32_t n = Mesh_Node_Of(ss, main);
            if (e == 0) {
                int32_t i = 0, j = 0, k = 0;
                if (main >= 1) g.get_node_ijk(main, i, j, k);
                Trace_Line("nodenum %d i %d j %d k %d node_mesh %d\n", main, i, j, k, n);
            }
            if (n < 0) {
                Trace_Mapping_Error(*this, e, q, count, main);
                std::snprintf(text, sizeof text, "Error A in mapping nodes for electrode %d for node point %d out of %d!",
                              e + 1, q + 1, count);
                Message_Box(nullptr, text, "Message", Box_Ok);
                return 1;
            }
            mesh_copy.nodes[q] = p.elec_int.nodes[q] = n + 1;
            smallest = q == 0 ? n + 1 : std::min(smallest, n + 1);
        }
        const int32_t first = Mesh_Node_Of(ss, p.elec_int.first_node);
        if (first < 0) {
            Trace_Mapping_Error(*this, e, -1, count, p.elec_int.first_node);
            std::snprintf(text, sizeof text,
                          "Error B in mapping nodes for electrode %d: its nearest node %d has no node in the mesh "
                          "of %d nodes!",
                          e + 1, p.elec_int.first_node, ss.number_nodes_ss);
            Message_Box(nullptr, text, "Message", Box_Ok);
            return 1;
        }
        mesh_copy.first_node = ss.elec_node_ss[e] = first + 1;
        if (count > 0) mesh_copy.smallest_node = smallest;
        ++nelec_mesh_mapped;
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
