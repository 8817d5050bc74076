// Elements of the template mesh, and the small element-record operations every generator
// shares (node lists for the Jacobian, corner coordinates, Jacobian flags of interior
// elements).
//
// The mesh is a lattice of coarse blocks (mesh/coarse_blocks.h). Far from the model area and
// deep down a block is one hexahedron; in the model area the fine levels split a model block
// into 4 x 4 hexahedra and the middle levels into 2 x 2; where the node density changes
// between neighbouring blocks or between the two node levels of a block, the block is filled
// from a tetrahedral template, so that every node on a block face is a corner of the
// elements on both sides. Which template a block takes follows from its place (model block,
// first or second ring of side blocks around the model area, outer block) and the classes of
// its two node levels; the choices match the node sets kept by the node generator.
//
// Elements are numbered level by level, row by row (y), block by block (x); a split model
// block gives its sub-cells with x outer and y inner, a template its tetrahedra in table
// order. Every record is written whole, so a reused array keeps nothing of an earlier mesh.
// Corner nodes are found through node_main_ss, which the node generator fills for every node
// it keeps. The element count is checked against max_elements before every block: a mesh
// that does not fit is refused with a message and left empty (number_elements 0), and so is
// a mesh with a block corner where the node set has no node (a node set that does not
// belong to these templates), before any element of that block is written.
#include "core/data_set.h"
#include "core/parallel_loops.h"
#include "core/progress.h"
#include "core/trace_file.h"
#include "mesh/coarse_blocks.h"
#include "mesh/mesh_error.h"
#include "mesh/tetrahedral_templates.h"

#include "platform/message_box.h"

#include <cassert>
#include <cstdio>
#include <optional>
#include <utility>

namespace {

enum class Level_Class { Fine, First_Transition, Middle, Second_Transition, Coarse };
enum class Block_Class { Model, Ring_1, Ring_2, Outer };
// The side of the model area a side block lies on.
enum class Side { South, North, West, East };

class Template_Mesh_Builder {
public:
    explicit Template_Mesh_Builder(SemiStructured& mesh)
        : ss(mesh), x{mesh.ixfirst, mesh.ngridx}, y{mesh.jyfirst, mesh.ngridy}
    {
    }

    // 0; 1 after the room message, or when a corner of the block has no mesh node
    // (`missing_node`; the caller refuses the mesh).
    int32_t Build_Block(int32_t c, int32_t r, int32_t L, Level_Class level)
    {
        const Block_Class kind = Classify(c, r);
        int32_t t = 0;          // template, 0 for hexahedra
        int32_t split = 1;      // hexahedra per side
        switch (kind) {
        case Block_Class::Model:
            if (level == Level_Class::Fine) split = 4;
            else if (level == Level_Class::First_Transition) t = 7;
            else if (level == Level_Class::Middle) split = 2;
            else if (level == Level_Class::Second_Transition) t = 1;
            break;
        case Block_Class::Ring_1:
            if (level == Level_Class::Fine) t = 6;
            else if (level == Level_Class::First_Transition) t = 5;
            else if (level == Level_Class::Middle) t = 2;
            else if (level == Level_Class::Second_Transition) t = 4;
            break;
        case Block_Class::Ring_2:
            if (level == Level_Class::Fine) t = 2;
            else if (level == Level_Class::First_Transition) t = 4;
            break;
        case Block_Class::Outer: break;
        }
        const int64_t needed = t ? ss.tet_templates[t].num_tets : int64_t(split) * split;
        if (!Room(c, r, L, needed)) return 1;
        if (t) {
            // Template 2 of a second-ring block on a fine level meets template 6 of the first
            // ring, whose outer face is split along the other diagonals: mirrored across the
            // block, its refined face matches them (its other faces meet hexahedra or its own
            // mirror image).
            const bool mirror = t == 2 && kind == Block_Class::Ring_2 && level == Level_Class::Fine;
            Template(t, kind == Block_Class::Model ? Side::South : Side_Of(c, r), mirror, c, r, L);
        } else {
            const int32_t i0 = x.node_of(c), j0 = y.node_of(r);
            const int32_t step_x = x.width(c) / split, step_y = y.width(r) / split;
            for (int32_t a = 0; a < split; ++a)
                for (int32_t b = 0; b < split; ++b)
                    Hexahedron(c, r, L, i0 + a * step_x, i0 + (a + 1) * step_x, j0 + b * step_y,
                               j0 + (b + 1) * step_y);
        }
        return missing_node ? 1 : 0;
    }

    int32_t count = 0; // elements written
    struct Position {
        int32_t i, j, k;
    };
    // The first corner position without a kept node, when a block met one.
    std::optional<Position> missing_node;

private:
    SemiStructured& ss;
    const Coarse_Lattice x, y;

    bool Model_Column(int32_t c) const { return c >= x.first && c <= x.last_model(); }
    bool Model_Row(int32_t r) const { return r >= y.first && r <= y.last_model(); }

    Block_Class Classify(int32_t c, int32_t r) const
    {
        const bool mc = Model_Column(c), mr = Model_Row(r);
        if (mc && mr) return Block_Class::Model;
        if ((mc && (r == y.first - 1 || r == y.last_model() + 1)) ||
            (mr && (c == x.first - 1 || c == x.last_model() + 1)))
            return Block_Class::Ring_1;
        if ((mc && (r == y.first - 2 || r == y.last_model() + 2)) ||
            (mr && (c == x.first - 2 || c == x.last_model() + 2)))
            return Block_Class::Ring_2;
        return Block_Class::Outer;
    }

    Side Side_Of(int32_t c, int32_t r) const
    {
        if (Model_Column(c)) return r < y.first ? Side::South : Side::North;
        return c < x.first ? Side::West : Side::East;
    }

    bool Room(int32_t c, int32_t r, int32_t L, int64_t n) const
    {
        if (int64_t(count) + n <= int64_t(ss.max_elements)) return true;
        char text[256];
        std::snprintf(text, sizeof text,
                      "Too many elements at cell %d,%d,%d: %d elements built, %lld more needed.\n"
                      "Maximum number of elements allocated is %d\n",
                      c, r, L, count, static_cast<long long>(n), ss.max_elements);
        Trace_Line("%s", text);
        Message_Box(nullptr, text, "Error Message", Box_Ok | Box_Icon_Exclamation);
        return false;
    }

    // The 1-based mesh node at lattice position (i, j, k), or 0 when the node generator did
    // not keep a node there (its entry is not a node of this mesh); the first such position
    // is kept for the refusal.
    int32_t Node(int32_t i, int32_t j, int32_t k)
    {
        const int64_t main = (int64_t(k - 1) * ss.ly + (j - 1)) * ss.lx + (i - 1);
        const int32_t n = ss.node_main_ss[main] + 1;
        if (n >= 1 && n <= ss.number_nodes_ss) return n;
        if (!missing_node) missing_node = Position{i, j, k};
        return 0;
    }

    Mesh_Element& Start(int32_t c, int32_t r, int32_t L, int32_t tetra, int32_t type)
    {
        Mesh_Element& e = ss.elements[count];
        e = Mesh_Element{};
        e.tetra = tetra;
        e.type = type;
        e.level = L;
        e.block = Coarse_Block_Number(ss, c, r, L);
        e.side_flags = Coarse_Side_Flags(c, r, L, ss.nblk_x, ss.nblk_y, ss.nblk_z);
        e.jacobian = ss.In_Jacobian_Limits(c, r, L);
        return e;
    }

    void Finish() { ss.Set_Element_Coordinates(count++); }

    // Nothing is written when a corner has no node.
    void Hexahedron(int32_t c, int32_t r, int32_t L, int32_t i0, int32_t i1, int32_t j0, int32_t j1)
    {
        const int32_t is[8] = {i0, i0, i1, i1, i0, i0, i1, i1};
        const int32_t js[8] = {j0, j0, j0, j0, j1, j1, j1, j1};
        const int32_t ks[8] = {L, L + 1, L + 1, L, L, L + 1, L + 1, L};
        int32_t nodes[8];
        for (int q = 0; q < 8; ++q)
            if ((nodes[q] = Node(is[q], js[q], ks[q])) == 0) return;
        Mesh_Element& e = Start(c, r, L, 0, 0);
        for (int q = 0; q < 8; ++q) e.node[q] = nodes[q];
        Finish();
    }

    // Template t on block (c, r) of level L, turned to face the model area from `side`;
    // `mirror` first reflects it across the block (u to 1 - u), with two corners of every
    // tetrahedron swapped to keep its orientation. Nothing is written when a template node
    // has no mesh node.
    void Template(int32_t t, Side side, bool mirror, int32_t c, int32_t r, int32_t L)
    {
        const Template_Node* local = Template_Nodes(t);
        const Tet_Template& table = ss.tet_templates[t];
        const int32_t i0 = x.node_of(c), j0 = y.node_of(r), wx = x.width(c), wy = y.width(r);
        int32_t global[34];
        for (int32_t p = 0; p < table.num_nodes; ++p) {
            int32_t u = mirror ? 4 - local[p].u : local[p].u, v = local[p].v;
            switch (side) {
            case Side::South: break;
            case Side::North: u = 4 - u, v = 4 - v; break;
            case Side::West: std::swap(u, v), v = 4 - v; break;   // (v, 4 - u)
            case Side::East: std::swap(u, v), u = 4 - u; break;   // (4 - v, u)
            }
            // Across a buffer interval (one node interval) only the block sides occur.
            assert(u * wx % 4 == 0 && v * wy % 4 == 0);
            if ((global[p] = Node(i0 + u * wx / 4, j0 + v * wy / 4, L + local[p].w)) == 0) return;
        }
        for (int32_t q = 0; q < table.num_tets; ++q) {
            Mesh_Element& e = Start(c, r, L, 1, t);
            for (int32_t s = 0; s < 4; ++s) e.node[s] = global[table.corners[4 * q + s] - 1];
            if (mirror) std::swap(e.node[2], e.node[3]);
            Finish();
        }
    }
};

// The door check: the node set and the tables this generator reads. Empty text when they fit.
void Check_Element_Inputs(const SemiStructured& ss, char (&text)[512])
{
    text[0] = 0;
    const int64_t levels = int64_t(ss.lz) + ss.nwater;
    if (!ss.elements || !ss.level_first_element || !ss.node_main_ss || !ss.xnode || !ss.ynode || !ss.znode) {
        std::snprintf(text, sizeof text, "The mesh arrays have not been allocated.");
    } else if (ss.number_nodes_ss < 1 || int64_t(ss.lx) * ss.ly * levels > ss.number_nodes_main || levels < 2) {
        std::snprintf(text, sizeof text, "The mesh nodes have not been set (%d nodes).", ss.number_nodes_ss);
    } else if (ss.nenodes != 4 || ss.ngridx < 2 || ss.ngridy < 2 || ss.ixfirst < 1 || ss.jyfirst < 1 ||
               ss.lx != 2 * ss.ixfirst + 4 * (ss.ngridx - 1) - 1 || ss.ly != 2 * ss.jyfirst + 4 * (ss.ngridy - 1) - 1) {
        std::snprintf(text, sizeof text,
                      "The mesh of %d x %d nodes does not match %d x %d grid lines with the first at node %d, %d.",
                      ss.lx, ss.ly, ss.ngridx, ss.ngridy, ss.ixfirst, ss.jyfirst);
    } else {
        for (int32_t t : {1, 2, 4, 5, 6, 7})
            if (!ss.tet_templates[t].corners || !Template_Nodes(t))
                std::snprintf(text, sizeof text, "Tetrahedral template %d is missing.", t);
    }
}

// The generator's refusal; the mesh is left empty. Returns 1.
int32_t Refuse_Mesh(SemiStructured& ss, const char* reason)
{
    ss.number_elements = 0;
    return Show_Mesh_Error("Data_Set::Generate_SemiStructured_Mesh_Elements_Jac", reason);
}

} // namespace

int32_t Data_Set::Generate_SemiStructured_Mesh_Elements_Jac()
{
    SemiStructured& ss = Semistructured;
    Trace_Line("Data_Set::Generate_SemiStructured_Mesh_Elements_Jac\n");
    char reason[512];
    Check_Element_Inputs(ss, reason);
    if (reason[0]) return Refuse_Mesh(ss, reason);
    ss.Find_ngridz_jac();
    ss.level_second_transition = ss.Fine_Levels() + 3;

    Update_Progress("Setting mesh elements..", 0);
    ss.nblk_x = 2 * ss.ixfirst + ss.ngridx - 3;
    ss.nblk_y = 2 * ss.jyfirst + ss.ngridy - 3;
    ss.nblk_z = ss.lz + ss.nwater - 1;
    const int32_t per_level = ss.nblk_x * ss.nblk_y;
    ss.total_blocks = per_level * ss.nblk_z;
    Trace_Line("Model3D::Generate_SemiStructured_Mesh_Elements type_ss_mesh %d reduceside %d\nnblk_x %d nblk_y %d  "
               "nblk_z %d Number of mesh blocks per layer %d total blocks %d ixfirst %d jyfirst %d ngridx %d ngridy "
               "%d ngridz\n%d ngridz_jac %d nmeshz4 %d nmeshz2 %d\n",
               ss.type_ss_mesh, ss.reduceside, ss.nblk_x, ss.nblk_y, ss.nblk_z, per_level, ss.total_blocks,
               ss.ixfirst, ss.jyfirst, ss.ngridx, ss.ngridy, ss.ngridz, ss.z_jac, ss.nmeshz4,
               ss.level_second_transition);

    const int32_t E = ss.Fine_Levels() + ss.nwater;
    const int32_t cells_level = (ss.ngridx - 1) * (ss.ngridy - 1);
    Template_Mesh_Builder builder(ss);
    int32_t previous_blk1 = 0, previous_count = 0;
    for (int32_t L = 1; L <= ss.nblk_z; ++L) {
        char text[128];
        std::snprintf(text, sizeof text, "Generating semistructured mesh level %d", L);
        Update_Progress(text, float(L - 1) / float(ss.nblk_z));
        ss.level_first_element[L - 1] = builder.count + 1;
        const int32_t blk1 = cells_level * (L - 1) + 1;
        Trace_Line("Level %2d nmeshz4 %d nwater %d blk1 %8d  blk change %5d num_ele %8d change %7d\n", L, ss.nmeshz4,
                   ss.nwater, blk1, blk1 - previous_blk1, builder.count, builder.count - previous_count);
        previous_blk1 = blk1;
        previous_count = builder.count;
        const Level_Class level = L < E ? Level_Class::Fine
                                  : L == E ? Level_Class::First_Transition
                                  : L < E + 3 ? Level_Class::Middle
                                  : L == E + 3 ? Level_Class::Second_Transition
                                               : Level_Class::Coarse;
        for (int32_t r = 1; r <= ss.nblk_y; ++r)
            for (int32_t c = 1; c <= ss.nblk_x; ++c)
                if (builder.Build_Block(c, r, L, level)) {
                    if (!builder.missing_node) {
                        ss.number_elements = 0; // the room message has been shown
                        return 1;
                    }
                    const auto [i, j, k] = *builder.missing_node;
                    std::snprintf(reason, sizeof reason,
                                  "Mesh block %d,%d on level %d has a corner at mesh position %d,%d,%d where the "
                                  "mesh has no node.",
                                  c, r, L, i, j, k);
                    return Refuse_Mesh(ss, reason);
                }
    }
    Trace_Line("Last blk1 %d num_ele %d max_elements %lld\n", previous_blk1, builder.count,
               static_cast<long long>(ss.max_elements));
    ss.level_first_element[ss.nblk_z] = builder.count + 1;
    ss.number_elements = builder.count;

    ss.Set_Elements_Number_Nodes();
    ss.Block_Jacobian_Elements_Map_Layer();
    double volume = 0;
    for (int32_t e = 0; e < ss.number_elements; ++e) volume += ss.Element_Volume(e);
    ss.total_vol_elements = volume;
    Trace_Line("vol elements %.3f  vol grid %.3f\n", ss.total_vol_elements, ss.vol_grid);
    return 0;
}

void SemiStructured::Set_Elements_Nodes_List(int32_t* nodes_list) const
{
#pragma omp parallel for schedule(static) if (number_elements > Parallel_Loop_Minimum)
    for (int32_t e = 0; e < number_elements; ++e) {
        const Mesh_Element& element = elements[e];
        int32_t* row = nodes_list + int64_t(9) * e;
        const int32_t count = element.tetra == 0 ? 8 : 4;
        row[0] = count;
        for (int32_t q = 0; q < count; ++q) row[q + 1] = element.node[q] - 1;
    }
}

void SemiStructured::Set_Element_Coordinates(int64_t e)
{
    Mesh_Element& element = elements[e];
    const int32_t count = element.tetra == 1 ? 4 : 8;
    for (int32_t q = 0; q < count; ++q) {
        const int32_t n = element.node[q] - 1;
        element.x[q] = xnode[n];
        element.y[q] = ynode[n];
        element.z[q] = znode[n];
    }
}

void Data_Set::Set_Jacobian_Interior_Elements()
{
    SemiStructured& ss = Semistructured;
    if (LS_method.reduceside != 0 || !ss.elements) return;
    for (int32_t e = 0; e < ss.number_elements; ++e)
        if (ss.elements[e].side_flags == 0) ss.elements[e].jacobian = 1;
}
