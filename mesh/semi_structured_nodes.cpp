// Node sets of the template mesh and of the dense rectangular mesh, taken from the nodes of
// the rectangular mesh, and the two rules for how deep the template mesh's model part and its
// Jacobian part reach.
//
// Nodes are numbered level by level from the top, within a level y-line by y-line (j
// ascending), within a y-line with i ascending; a y-line is the run of kept nodes of one level
// and one j, so every y-line is contiguous in the numbering. The template mesh keeps every
// node in a band of fine levels at the top (water levels included), then every second node of
// the model area, then only the nodes on the model grid lines, while the side-buffer nodes
// stay at every level. The rectangular variant keeps every node.
//
// Inputs are the mesh object's copies of the grid counts and the rectangular node coordinates
// xnodet, ynodet, znodet of the model grid (its lx and ly as strides). Outputs: xnode, ynode,
// znode, node_main_ss (per rectangular node, the 0-based kept node standing there, -1 for a
// dropped node: the array is reused and zero-filled when new, so an entry left alone would name
// a kept node), the level and y-line tables, number_nodes_ss and
// total_y_lines. A grid whose counts do not fit the arrays of the last allocation, or whose
// buffer and grid-line counts disagree with the node counts, is refused with a message and
// leaves an empty node set (number_nodes_ss 0): the tables are never written past their ends.
#include "core/data_set.h"
#include "core/progress.h"
#include "core/trace_file.h"
#include "mesh/mesh_error.h"

#include <algorithm>
#include <cstdio>

namespace {

// x runs of a kept y-line: up to three ascending arithmetic runs of node indices.
struct X_Run {
    int32_t first = 1, last = 0, step = 1;
};

enum class Pattern { Dropped, Full, Grid, Half, Model_Half, Model_Wide, Model };

struct Node_Lattice {
    int32_t lx = 0, ly = 0, levels = 0;
    int32_t ixfirst = 0, jyfirst = 0, ixlast = 0, jylast = 0;
    int32_t fine_levels = 0; // nmeshz4 + nwater: the last fine node level
};

Node_Lattice Lattice_Of(const SemiStructured& ss)
{
    Node_Lattice n;
    n.lx = ss.lx;
    n.ly = ss.ly;
    n.levels = ss.lz + ss.nwater;
    n.ixfirst = ss.ixfirst;
    n.jyfirst = ss.jyfirst;
    n.ixlast = ss.ixfirst + 4 * (ss.ngridx - 1);
    n.jylast = ss.jyfirst + 4 * (ss.ngridy - 1);
    n.fine_levels = ss.Fine_Levels() + ss.nwater;
    return n;
}

// Which nodes y-line j of node level k keeps.
Pattern Line_Pattern(const Node_Lattice& n, int32_t k, int32_t j)
{
    const int level_class = k <= n.fine_levels ? 0 : (k <= n.fine_levels + 3 ? 1 : 2); // fine, middle, coarse
    if (j < n.jyfirst - 1 || j > n.jylast + 1) return Pattern::Grid;
    if (j == n.jyfirst - 1 || j == n.jylast + 1) return level_class == 0 ? Pattern::Half : Pattern::Grid;
    switch ((j - n.jyfirst) % 4) {
    case 0: return level_class == 0 ? Pattern::Full : (level_class == 1 ? Pattern::Half : Pattern::Grid);
    case 2:
        return level_class == 0 ? Pattern::Model_Wide : (level_class == 1 ? Pattern::Model_Half : Pattern::Dropped);
    default: return level_class == 0 ? Pattern::Model : Pattern::Dropped;
    }
}

// The x runs of a pattern, cut to 1 .. lx (a grid without side buffer has no buffer node).
int Pattern_Runs(const Node_Lattice& n, Pattern p, X_Run (&runs)[3])
{
    int count = 0;
    auto add = [&](int32_t first, int32_t last, int32_t step) {
        first = std::max(first, 1);
        last = std::min(last, n.lx);
        if (first <= last) runs[count++] = X_Run{first, last, step};
    };
    switch (p) {
    case Pattern::Full: add(1, n.lx, 1); break;
    case Pattern::Grid:
        add(1, n.ixfirst, 1);
        add(n.ixfirst + 4, n.ixlast, 4);
        add(n.ixlast + 1, n.lx, 1);
        break;
    case Pattern::Half:
        add(1, n.ixfirst - 1, 1);
        add(n.ixfirst, n.ixlast, 2);
        add(n.ixlast + 1, n.lx, 1);
        break;
    case Pattern::Model_Half: add(n.ixfirst, n.ixlast, 2); break;
    case Pattern::Model_Wide: add(n.ixfirst - 1, n.ixlast + 1, 1); break;
    case Pattern::Model: add(n.ixfirst, n.ixlast, 1); break;
    case Pattern::Dropped: break;
    }
    return count;
}

// The door check of both generators: the counts against the arrays of the last allocation
// and the rectangular coordinates. Empty text when the mesh fits.
void Check_Node_Room(const Data_Set& ds, bool templates, char (&text)[512])
{
    const SemiStructured& ss = ds.Semistructured;
    const Model_Grid& g = ds.Model_grid;
    const int64_t levels = int64_t(ss.lz) + ss.nwater;
    const int64_t nodes = int64_t(ss.lx) * ss.ly * levels;
    text[0] = 0;
    if (!ss.xnode || !ss.ynode || !ss.znode || !ss.node_main_ss || !ss.node_ss_level1 || !ss.number_y_lines ||
        !ss.level_start_y_line1 || !ss.start_y_line1 || !ss.num_nodes_y_line || !g.xnodet || !g.ynodet ||
        !g.znodet) {
        std::snprintf(text, sizeof text, "The mesh node arrays have not been allocated.");
    } else if (ss.lx < 2 || ss.ly < 2 || levels < 2) {
        std::snprintf(text, sizeof text, "A mesh of %d x %d x %lld nodes has no cell.", ss.lx, ss.ly,
                      static_cast<long long>(levels));
    } else if (nodes > ss.number_nodes_main) {
        std::snprintf(text, sizeof text, "The mesh of %d x %d x %lld nodes needs room for %lld nodes; %d are allocated.",
                      ss.lx, ss.ly, static_cast<long long>(levels), static_cast<long long>(nodes),
                      ss.number_nodes_main);
    } else if (g.lx < ss.lx || g.ly < ss.ly ||
               ((levels - 1) * g.ly + ss.ly - 1) * int64_t(g.lx) + ss.lx - 1 >= int64_t(g.nodes_max)) {
        // The rows of the coordinates are g.lx apart: the last node read must lie in xnodet.
        std::snprintf(text, sizeof text,
                      "The mesh of %d x %d x %lld nodes is larger than the rectangular mesh of %d x %d nodes in "
                      "x and y and %d nodes in all.",
                      ss.lx, ss.ly, static_cast<long long>(levels), g.lx, g.ly, g.nodes_max);
    } else if (templates) {
        if (ss.nenodes != 4) {
            std::snprintf(text, sizeof text, "The mesh needs 4 mesh intervals per model block side, not %d.",
                          ss.nenodes);
        } else if (ss.ixfirst < 1 || ss.jyfirst < 1 || ss.ngridx < 2 || ss.ngridy < 2 ||
                   ss.lx != 2 * ss.ixfirst + 4 * (ss.ngridx - 1) - 1 ||
                   ss.ly != 2 * ss.jyfirst + 4 * (ss.ngridy - 1) - 1) {
            std::snprintf(text, sizeof text,
                          "The mesh of %d x %d nodes does not match %d x %d grid lines with the first at node %d, "
                          "%d.",
                          ss.lx, ss.ly, ss.ngridx, ss.ngridy, ss.ixfirst, ss.jyfirst);
        }
    }
}

int32_t Refuse_Nodes(SemiStructured& ss, const char* routine, const char* reason)
{
    ss.number_nodes_ss = 0;
    ss.total_y_lines = 0;
    return Show_Mesh_Error(routine, reason);
}

// Steps shared by both generators: the numbering of the kept y-lines of every level, the
// closing table entries and the node cloud's middle. `keep_all` keeps every node.
void Number_Nodes(Data_Set& ds, bool keep_all, int64_t& last_main)
{
    SemiStructured& ss = ds.Semistructured;
    const Model_Grid& g = ds.Model_grid;
    const Node_Lattice n = Lattice_Of(ss);
    int32_t node = 0; // 0-based next node
    int32_t line = 0; // 0-based next y-line
    last_main = 0;
    if (!keep_all) std::fill(ss.node_main_ss, ss.node_main_ss + int64_t(n.lx) * n.ly * n.levels, -1);
    for (int32_t k = 1; k <= n.levels; ++k) {
        ss.node_ss_level1[k - 1] = node + 1;
        int32_t level_lines = 0;
        for (int32_t j = 1; j <= n.ly; ++j) {
            const Pattern p = keep_all ? Pattern::Full : Line_Pattern(n, k, j);
            X_Run runs[3];
            const int run_count = Pattern_Runs(n, p, runs);
            if (run_count == 0) continue;
            ss.start_y_line1[line] = node + 1;
            const int64_t main_row = (int64_t(k - 1) * n.ly + (j - 1)) * n.lx;
            const int64_t source_row = (int64_t(k - 1) * g.ly + (j - 1)) * g.lx;
            for (int r = 0; r < run_count; ++r) {
                for (int32_t i = runs[r].first; i <= runs[r].last; i += runs[r].step) {
                    const int64_t source = source_row + i - 1;
                    ss.xnode[node] = g.xnodet[source];
                    ss.ynode[node] = g.ynodet[source];
                    ss.znode[node] = g.znodet[source];
                    ss.node_main_ss[main_row + i - 1] = node;
                    last_main = main_row + i;
                    ++node;
                }
            }
            ++line;
            ++level_lines;
        }
        ss.number_y_lines[k - 1] = level_lines;
    }
    ss.number_nodes_ss = node;
    ss.total_y_lines = line;
    ss.start_y_line1[line] = node + 1;
    ss.node_ss_level1[n.levels] = node + 1;
    Trace_Line("total_y_lines %d last y line node %d  number_nodes_ss %d\n", line, ss.start_y_line1[line],
               ss.number_nodes_ss);
    ss.level_start_y_line1[0] = 1;
    for (int32_t k = 1; k < n.levels; ++k)
        ss.level_start_y_line1[k] = ss.level_start_y_line1[k - 1] + ss.number_y_lines[k - 1];
    for (int32_t l = 0; l < line; ++l) ss.num_nodes_y_line[l] = ss.start_y_line1[l + 1] - ss.start_y_line1[l];
    ss.Calculate_Mid_Point();
}

void Trace_Last_Node(const Data_Set& ds, int64_t last_main)
{
    if (!trace_file.enabled) return;
    const SemiStructured& ss = ds.Semistructured;
    const Model_Grid& g = ds.Model_grid;
    const int32_t n = std::max(ss.number_nodes_ss - 1, 0);
    const int64_t m = std::max<int64_t>(last_main - 1, 0);
    Trace_Line("Last main mesh node used %lld  semistructured mesh %d\nxnodess[] %8.4f %8.4f %8.4f\nxnodet[] %8.4f "
               "%8.4f %8.4f\n",
               static_cast<long long>(last_main), ss.number_nodes_ss, ss.xnode[n], ss.ynode[n], ss.znode[n],
               g.xnodet[m], g.ynodet[m], g.znodet[m]);
}

} // namespace

int32_t DataInv::Generate_SemiStructured_Mesh_Nodes()
{
    SemiStructured& ss = Semistructured;
    const Model_Grid& g = Model_grid;
    const int64_t dense = int64_t(ss.lx) * ss.ly * ss.lz;
    char reason[512];
    Check_Node_Room(*this, true, reason);
    if (reason[0]) return Refuse_Nodes(ss, "DataInv::Generate_SemiStructured_Mesh_Nodes", reason);

    if (trace_file.enabled) {
        Trace_Line("DataInv::Generate_SemiStructured_Mesh_Nodes lx %d ly %d  lz %d nwater %d  ixfirst %d jyfirst %d "
                   "nenodes %d  number nodes %lld ngridx %d ngridy %d\n",
                   ss.lx, ss.ly, ss.lz, ss.nwater, ss.ixfirst, ss.jyfirst, ss.nenodes, static_cast<long long>(dense),
                   ss.ngridx, ss.ngridy);
        const int64_t last = std::max<int64_t>(dense - 1, 0);
        Trace_Line("First and last xnodet %8.4f %8.4f  ynodet %8.4f %8.4f  znodet %8.4f %8.4f\n", g.xnodet[0],
                   g.xnodet[last], g.ynodet[0], g.ynodet[last], g.znodet[0], g.znodet[last]);
    }
    Update_Progress("Setting mesh nodes..", 0);
    ss.level_second_transition = ss.Fine_Levels() + 3;

    int64_t last_main = 0;
    Number_Nodes(*this, false, last_main);

    Trace_Last_Node(*this, last_main);
    Trace_Line("Number of nodes in ss sparse mesh %d original dense mesh %lld\nz node_ss_level1 level_start_y_line1 "
               "number_y_lines\n",
               ss.number_nodes_ss, static_cast<long long>(dense));
    return 0;
}

int32_t DataInv::Generate_SemiStructured_Mesh_Nodes_Rect()
{
    SemiStructured& ss = Semistructured;
    Trace_Line("DataInv::Generate_SemiStructured_Mesh_Nodes_Rect lx %d ly %d lz %d\n", ss.lx, ss.ly, ss.lz);
    char reason[512];
    Check_Node_Room(*this, false, reason);
    if (reason[0]) return Refuse_Nodes(ss, "DataInv::Generate_SemiStructured_Mesh_Nodes_Rect", reason);
    ss.level_second_transition = ss.Fine_Levels() + 3;

    int64_t last_main = 0;
    Number_Nodes(*this, true, last_main);
    Check_Disk_Space_Inversion(System_config.buffer_free_gb);

    Trace_Last_Node(*this, last_main);
    Trace_Line("Number of nodes in ss dense mesh %d original dense mesh %lld\nz node_ss_level1 level_start_y_line1 "
               "number_y_lines\n",
               ss.number_nodes_ss, static_cast<long long>(int64_t(ss.lx) * ss.ly * ss.lz));
    Trace_Line("Total number y lines %d\n  x  y  k start_y_line1  num nodes y-line\n", ss.total_y_lines);
    return 0;
}

void SemiStructured::Find_ngridz(int32_t meshz, int32_t last_layer_intervals)
{
    const int32_t r = reduceside;
    Trace_Line("SemiStructured::Find_ngridz meshz %d reduceside %d nlayers %d lz %d\n", meshz, r, nlayers, lz);
    if (r == 0) {
        ngridz = lz - 2;
    } else {
        const int32_t add = r == 3 ? 1 : (r == 2 ? 2 : (r == 1 ? 4 : 0));
        Trace_Line("add_z_mesh %d zn1_last_layer %d\n", add, zn1_last_layer);
        const int32_t m = last_layer_intervals > 0 ? last_layer_intervals
                                                   : (meshz == 3 ? 4 : (meshz == 2 ? 3 : (meshz == 1 ? 2 : 1)));
        ngridz = zn1_last_layer + add + m;
    }
    Trace_Line("Final ngridz %d\n", ngridz);
}

int32_t SemiStructured::Find_ngridz_jac()
{
    const int32_t r = reduceside;
    int32_t add = 0;
    if (r == 0)
        add = 5;
    else if (r == 1)
        add = 3;
    else if (r == 2)
        add = 2;
    else if (r >= 5)
        add = -1;
    z_jac = ngridz + add;
    if (nwater > 0) z_jac += nwater;
    return z_jac;
}
