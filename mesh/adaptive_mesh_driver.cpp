// The adaptive mesh around its element generators: the mesh-cell table from the surface
// density marks, the lines of the coarse block lattice, and the driver that builds the
// elements, numbers the nodes and maps them to the model blocks and to the main mesh.
//
// The lattice has one block per buffer interval of the rectangular mesh and one per model
// cell in x and y, and one level per node interval in z, water levels first. Record
// ((L - 1) nblk_y + (i - 1)) nblk_x + (k - 1) of the mesh-cell table holds the divisions at
// the top and bottom of block (k, i) of level L. A lattice that the table, the element
// array, the level table or the rectangular mesh cannot hold is refused with a message
// before anything is built; a failed generator still leaves its elements numbered. The
// elements are built on the flat lattice and then moved down the node columns of the
// rectangular mesh, which follow the surface (mesh/surface_columns.h).
#include "core/data_set.h"
#include "core/parallel_loops.h"
#include "core/progress.h"
#include "core/trace_file.h"
#include "mesh/borehole_cells.h"
#include "mesh/surface_columns.h"
#include "mesh/tetrahedra_pattern_cache.h"

#include "platform/memory.h"
#include "platform/message_box.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Divisions at the top and bottom of a model block at `level` for mark c, E = nmeshz4 + nwater.
void Model_Divisions(int32_t c, int32_t level, int32_t E, int32_t& top, int32_t& bottom)
{
    top = bottom = 1;
    if (c == 1) {
        if (level <= E - 1) top = bottom = 4;
        else if (level == E) top = 4, bottom = 2;
        else if (level <= E + 2) top = bottom = 2;
        else if (level == E + 3) top = 2, bottom = 1;
    } else if (c == 0) {
        if (level <= E - 1) top = bottom = 2;
        else if (level == E) top = 2, bottom = 1;
    }
}

// The density class of every block of the lattice: a model block has its surface mark (the
// 4-node class in the regular mesh, use_dense_rect_mesh 2), a block of the first buffer rings
// (Marked_Buffer_Rings, corners included) the mark of the nearest model cell, every other block the 1-node class; then every block is raised to one class below its
// finest side neighbour. So an electrode on the outermost grid line has as fine a mesh on its
// buffer side as on its model side, and no block meets a side neighbour more than one class
// finer, which the transition cells need to stay conforming.
std::vector<int8_t> Block_Marks(const Model_Grid& g, const SemiStructured& ss)
{
    return Surface_Block_Marks(g, ss.nblk_x, ss.nblk_y, ss.use_dense_rect_mesh == 2 ? nullptr : g.cellxy_elec);
}

// The lines of one direction (first - 1 buffer lines, ngrid model lines, first - 1 buffer
// lines) with the first buffer block on each side made about as wide as the model cell beside
// it. The structured mesh's first buffer intervals are a fraction
// of a model cell, so a block of one interval carries its 4 x 4 division as needles and the
// coarse buffer starts a fraction of a cell from the outermost electrodes. The intervals next
// to the model are joined into one block, and as many of the widest outer blocks are halved,
// so the lattice keeps its number of blocks (and every block its index). The joined block
// ends at a wall `low_wall` / `high_wall` from the model edge when that comes first. Where the
// buffer keeps the grid's spacing over `cells` model cells (a grid of one interval), each of
// those cells becomes one block the same way.
void Widen_First_Buffer_Blocks(float* lines, int32_t first, int32_t ngrid, int32_t cells, double low_wall,
                               double high_wall)
{
    const int32_t buffer = first - 1; // buffer lines on each side
    if (buffer < 3 || ngrid < 2) return;
    // The widest gaps from `from` on are halved, `count` times: the lattice keeps its blocks.
    auto halve_widest = [](std::vector<double>& kept, size_t from, size_t count) {
        for (size_t extra = 0; extra < count; ++extra) {
            size_t widest = from;
            for (size_t j = from; j < kept.size(); ++j)
                if (kept[j] - kept[j - 1] > kept[widest] - kept[widest - 1]) widest = j;
            kept.insert(kept.begin() + ptrdiff_t(widest), 0.5 * (kept[widest - 1] + kept[widest]));
        }
    };
    auto widen = [&](std::vector<double> away, double wall) {
        // away[j]: distance of buffer line j + 1 from the model edge, nearest first.
        const double cell = away.back(); // the last entry holds the width of the edge cell
        away.pop_back();
        if (wall < 1e29) {
            // In a tank the water from the model edge to the wall (a buffer line) is cut into
            // blocks about a model cell wide, each divided like the model cell: the water beyond
            // the outer grid lines carries current as the water under them does, and single
            // buffer intervals divided like a cell would be needles.
            size_t w = 0;
            for (size_t j = 1; j < away.size(); ++j)
                if (std::fabs(away[j] - wall) < std::fabs(away[w] - wall)) w = j;
            const size_t blocks = std::clamp<size_t>(size_t(std::lround(away[w] / cell)), 1, w + 1);
            std::vector<double> kept;
            for (size_t k = 1; k <= blocks; ++k) kept.push_back(away[w] * double(k) / double(blocks));
            kept.insert(kept.end(), away.begin() + ptrdiff_t(w + 1), away.end());
            halve_widest(kept, blocks, w + 1 - blocks);
            return kept;
        }
        int32_t joined = 1;
        while (joined < buffer - 1 && away[size_t(joined - 1)] < 0.9 * cell && away[size_t(joined - 1)] < wall - 1e-4)
            ++joined;
        std::vector<double> kept(away.begin() + (joined - 1), away.end());
        for (size_t last = 0; int32_t(last) + 1 < cells && last + 2 < kept.size(); ++last) {
            // The next block ends at the first line about a cell beyond the last block's end.
            size_t end = last + 1;
            while (end + 2 < kept.size() && kept[end] - kept[last] < 0.9 * cell) ++end;
            kept.erase(kept.begin() + ptrdiff_t(last + 1), kept.begin() + ptrdiff_t(end));
        }
        halve_widest(kept, 1, size_t(buffer) - kept.size());
        return kept;
    };
    const int32_t low_edge = buffer, high_edge = buffer + ngrid - 1;
    std::vector<double> low, high;
    for (int32_t j = 1; j <= buffer; ++j) {
        low.push_back(double(lines[low_edge]) - lines[low_edge - j]);
        high.push_back(double(lines[high_edge + j]) - lines[high_edge]);
    }
    low.push_back(double(lines[low_edge + 1]) - lines[low_edge]);
    high.push_back(double(lines[high_edge]) - lines[high_edge - 1]);
    low = widen(low, low_wall);
    high = widen(high, high_wall);
    for (int32_t j = 1; j <= buffer; ++j) {
        lines[low_edge - j] = static_cast<float>(double(lines[low_edge]) - low[size_t(j - 1)]);
        lines[high_edge + j] = static_cast<float>(double(lines[high_edge]) + high[size_t(j - 1)]);
    }
}

// The patterns of the transition cells are given back with a trace of how often they served
// since `before`.
void Release_Cell_Patterns(const Tetrahedra_Cache_Counts& before)
{
    const Tetrahedra_Cache_Counts c = Tetrahedra_Cache_Figures();
    Trace_Line("Transition cells %lld, %lld of them on a pattern done before; %lld patterns kept in %lld bytes\n",
               static_cast<long long>(c.cells - before.cells), static_cast<long long>(c.reused - before.reused),
               static_cast<long long>(c.patterns), static_cast<long long>(c.bytes));
    Release_Tetrahedra_Cache();
}

void Refuse(const char* text)
{
    Trace_Line("%s\n", text);
    Message_Box(nullptr, text, "Error Message", Box_Ok | Box_Icon_Exclamation);
}

} // namespace

int32_t Data_Set::Convert_Model_Cell_to_Mesh_Cell()
{
    Model_Grid& g = Model_grid;
    SemiStructured& ss = Semistructured;
    ss.nblk_x = 2 * g.ixfirst + g.ngridx - 3;
    ss.nblk_y = 2 * g.jyfirst + g.ngridy - 3;
    ss.nblk_z = g.lz + g.nwater - 1;
    ss.level_second_transition = ss.Fine_Levels() + 3;
    const int32_t columns = g.ngridx - 1, rows = g.ngridy - 1;
    if (ss.nblk_x < 1 || ss.nblk_y < 1 || ss.nblk_z < 1 || columns < 1 || rows < 1) return 0;

    // The table needs a record for every block, buffer blocks included; a lattice larger than
    // the table is refused whole rather than filled in part.
    const int64_t records = int64_t(ss.nblk_x) * ss.nblk_y * ss.nblk_z;
    char text[256];
    if (!g.mesh_cells || !g.cellxy_elec || records > g.max_cells) {
        std::snprintf(text, sizeof text, "Too many cells. k3 %lld max_cells %lld", static_cast<long long>(records),
                      static_cast<long long>(g.mesh_cells ? g.max_cells : 0));
        Trace_Line("%s\n", text);
        Message_Box(nullptr, text, "Max cells", Box_Ok);
        return 1;
    }

    const int32_t E = ss.Fine_Levels() + g.nwater;
    const std::vector<int8_t> marks = Block_Marks(g, ss);
    // Buried electrodes keep the fine divisions down the holes only.
    const bool holes = !g.borehole_places.empty();
    const Borehole_Cells around =
        holes ? Make_Borehole_Cells(g, marks, ss.nblk_x, ss.nblk_y, ss.nmeshz4 + g.nwater, E) : Borehole_Cells{};
    for (int32_t level = 1; level <= ss.nblk_z; ++level) {
        std::snprintf(text, sizeof text, "Convert Model Cell to Mesh Cell %d/%d", level, ss.nblk_z);
        Update_Progress(text, float(level) / float(ss.nblk_z));
        for (int32_t i = 1; i <= ss.nblk_y; ++i)
            for (int32_t k = 1; k <= ss.nblk_x; ++k) {
                Mesh_Cell& cell = g.mesh_cells[(int64_t(level - 1) * ss.nblk_y + (i - 1)) * ss.nblk_x + (k - 1)];
                const int32_t column = std::clamp(k - g.ixfirst, 0, columns - 1);
                const int32_t row = std::clamp(i - g.jyfirst, 0, rows - 1);
                int32_t top = 1, bottom = 1;
                if (holes) {
                    top = around.Division(k, i, level);
                    bottom = around.Division(k, i, level + 1);
                } else {
                    Model_Divisions(marks[size_t(i - 1) * ss.nblk_x + (k - 1)], level, E, top, bottom);
                }
                cell.nodes_top = top;
                cell.nodes_bottom = bottom;
                cell.uniform = top == bottom ? 1 : 0;
                cell.block = static_cast<int32_t>(int64_t(columns) * rows * (level - 1) + int64_t(row) * columns +
                                                  column + 1);
            }
    }
    return 0;
}

void Data_Set::Generate_Mesh_Lines(float shiftx, float shifty, float* xlines, float* ylines, float* zlines)
{
    const Model_Grid& g = Model_grid;
    const int32_t n = g.nenodes;
    auto lines = [&](float* out, const float* mesh, int32_t first, int32_t normal, int32_t ngrid, float shift,
                     double low_wall, double high_wall) {
        int32_t m = 0;
        for (int32_t j = 0; j <= first - 2; ++j) out[m++] = shift + mesh[j];
        for (int32_t j = 0; j < ngrid; ++j) out[m++] = shift + mesh[first - 1 + j * n];
        const int32_t e = first - 1 + (ngrid - 1) * n;
        for (int32_t j = 1; j <= first - 1; ++j) out[m++] = shift + mesh[e + j];
        Widen_First_Buffer_Blocks(out, first, ngrid, g.Narrow_Grid_Cells(ngrid, first, normal), low_wall, high_wall);
    };
    // A tank's walls stand on buffer lines, and the first buffer block must end at them: a
    // block reaching across a wall smears it at the levels where the block is divided coarsely.
    const bool walls = g.tank.model == 1 && g.tank.place_walls == 1;
    constexpr double open = 1e30;
    lines(xlines, g.xmesh, g.ixfirst, g.ixfirst_normal, g.ngridx, shiftx, walls ? g.tank.wall_x_low : open,
          walls ? g.tank.wall_x_high : open);
    lines(ylines, g.ymesh, g.jyfirst, g.jyfirst_normal, g.ngridy, shifty, walls ? g.tank.wall_y_low : open,
          walls ? g.tank.wall_y_high : open);
    Update_Progress("Generate mesh line", 0);

    const int32_t layers = g.lz + g.nwater;
    Lattice_Reference_Levels(g, zlines);
    const float z0 = zlines[0];
    for (int32_t L = 0; L < layers; ++L) zlines[L] -= z0;
    if (g.nwater > 0 && layers > 1) {
        // Water levels can lie closer than the thousandth test of node positions can tell apart.
        bool raised = false;
        float* spacing = Allocate_Array<float>(layers);
        if (spacing) {
            for (int32_t L = 0; L + 1 < layers; ++L) {
                spacing[L] = zlines[L + 1] - zlines[L];
                if (spacing[L] < 0.002f) {
                    spacing[L] = 0.002f;
                    raised = true;
                }
            }
            if (raised) {
                zlines[0] = 0;
                for (int32_t L = 0; L + 1 < layers; ++L) zlines[L + 1] = zlines[L] + spacing[L];
            }
            Release_Array(spacing);
        }
    }
    Update_Progress("Generate mesh line completed", 0);
}

int32_t Data_Set::Generate_SemiStructured_Mesh_Elements_Adaptive()
{
    Model_Grid& g = Model_grid;
    SemiStructured& ss = Semistructured;
    char text[320];
    if (ss.type_ss_mesh == 0) ss.nmeshz4 = ss.ngridz;
    ss.level_second_transition = ss.Fine_Levels() + 3;

    // Check inputs: the lattice must lie within the rectangular mesh, the level table and
    // the node arrays the mesh object was allocated for.
    const int32_t layers = g.lz + g.nwater;
    const int64_t lx_needed = 2 * int64_t(g.ixfirst - 1) + int64_t(g.ngridx - 1) * g.nenodes + 1;
    const int64_t ly_needed = 2 * int64_t(g.jyfirst - 1) + int64_t(g.ngridy - 1) * g.nenodes + 1;
    if (g.ngridx < 2 || g.ngridy < 2 || g.ixfirst < 1 || g.jyfirst < 1 || g.nenodes < 1 || layers < 2 ||
        g.lx < lx_needed || g.ly < ly_needed || !g.xmesh || !g.ymesh || !g.xnodet || !g.ynodet || !g.znodet) {
        std::snprintf(text, sizeof text,
                      "Adaptive mesh: the rectangular mesh (%d x %d nodes, %d levels) does not hold the model "
                      "grid of %d x %d lines with buffers of %d and %d nodes",
                      g.lx, g.ly, layers, g.ngridx, g.ngridy, g.ixfirst, g.jyfirst);
        Refuse(text);
        return 1;
    }
    if (!ss.elements || !ss.level_first_element || !ss.xnode || ss.lzw != layers || ss.lx != g.lx ||
        ss.ly != g.ly || int64_t(g.lx) * g.ly * layers > ss.number_nodes_main) {
        std::snprintf(text, sizeof text,
                      "Adaptive mesh: the mesh arrays were allocated for %d x %d nodes and %d levels, the grid "
                      "has %d x %d nodes and %d levels",
                      ss.lx, ss.ly, ss.lzw, g.lx, g.ly, layers);
        Refuse(text);
        return 1;
    }

    const float shiftx = g.xnodet[0] - g.xmesh[0];
    const float shifty = g.ynodet[0] - g.ymesh[0];
    float* xlines = Allocate_Array<float>(int64_t(g.ngridx) + 2 * int64_t(g.ixfirst));
    float* ylines = Allocate_Array<float>(int64_t(g.ngridy) + 2 * int64_t(g.jyfirst));
    float* zlines = Allocate_Array<float>(int64_t(layers) + 1);
    // The main nodes belong to the mesh driver; a build without it gets them here and leaves
    // them to the data set.
    const int64_t main_nodes = int64_t(ss.number_nodes_main) + 1;
    if (!xmain) xmain = Allocate_Array<float>(main_nodes);
    if (!ymain) ymain = Allocate_Array<float>(main_nodes);
    if (!zmain) zmain = Allocate_Array<float>(main_nodes);
    auto release = [&] {
        Release_Array(xlines);
        Release_Array(ylines);
        Release_Array(zlines);
    };
    if (!xlines || !ylines || !zlines || !xmain || !ymain || !zmain) {
        release();
        Report_Allocation_Failure("the adaptive mesh", "mesh lines\nmain-mesh nodes\n");
        return 1;
    }
    Generate_Mesh_Lines(shiftx, shifty, xlines, ylines, zlines);

    ss.nblk_x = 2 * g.ixfirst + g.ngridx - 3;
    ss.nblk_y = 2 * g.jyfirst + g.ngridy - 3;
    ss.nblk_z = layers - 1;
    ss.vol_grid = (double(xlines[ss.nblk_x]) - xlines[0]) * (double(ylines[ss.nblk_y]) - ylines[0]) *
                  (double(zlines[layers - 1]) - zlines[0]);

    int32_t element_count = 0;
    int32_t result;
    const Tetrahedra_Cache_Counts patterns_before = Tetrahedra_Cache_Figures();
    // The zones of the mesh by levels are the same across the lattice; around holes they
    // reach deeper than elsewhere, which only the mesh by cells builds.
    if (ss.type_ss_mesh == 3 || ss.type_ss_ver == 2 || !g.borehole_places.empty())
        result = Generate_Elements_Adaptive_Cells(element_count, xlines, ylines, zlines);
    else
        result = Generate_Elements_Adaptive(element_count, xlines, ylines, zlines);
    ss.level_first_element[ss.nblk_z] = element_count + 1;
    ss.number_elements = element_count;
    Release_Cell_Patterns(patterns_before);

    Update_Progress("Adaptive mesh generation completed", 0);
    ss.Set_Elements_Number_Nodes();
    // The elements were split on the flat lattice; now every corner goes down its node column
    // of the rectangular mesh, which follows the surface.
    const Surface_Columns columns(g, shiftx, shifty, zlines);
    if (!columns.Flat()) {
        Update_Progress("Adaptive mesh follows the surface", 0);
#pragma omp parallel for schedule(static) if (ss.number_elements > Parallel_Loop_Minimum)
        for (int32_t e = 0; e < ss.number_elements; ++e) {
            Mesh_Element& element = ss.elements[e];
            const int32_t corners = element.tetra ? 4 : 8;
            for (int32_t q = 0; q < corners; ++q)
                element.z[q] = columns.Moved_Z(element.x[q], element.y[q], element.z[q]);
        }
    }
    ss.Block_Jacobian_Elements_Map_Layer();
    double volume = 0;
    for (int32_t e = 0; e < ss.number_elements; ++e) volume += ss.Element_Volume(e);
    ss.total_vol_elements = volume;

    Update_Progress("Finding nodes in elements", 0);
    const int64_t n = Set_Nodes_Main(g.lx, g.ly, g.lz, g.nwater, xmain, ymain, zmain, zlines, columns.Offsets());
    const int32_t positions = Calculate_Nodes_Main_Int_Pos(n, xmain, ymain, zmain);
    Update_Progress("Get elements nodes coordinates", 0);
    // Without the main nodes' positions the corner keys have no frame to be checked against.
    const int32_t numbered = n > 0 && positions == 0 ? Get_Elements_Nodes_Coordinates() : 1;
    Check_Disk_Space_Inversion(System_config.buffer_free_gb);
    Update_Progress("Adaptive mesh generation completed", 0);
    release();
    Trace_Line("Generate_SemiStructured_Mesh_Elements_Adaptive elements %d nodes %d volume %.6e of %.6e result %d "
               "numbering %d\n",
               ss.number_elements, ss.number_nodes_ss, ss.total_vol_elements, ss.vol_grid, result, numbered);
    return result != 0 ? result : numbered;
}
