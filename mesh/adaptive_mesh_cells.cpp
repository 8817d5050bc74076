// The adaptive mesh by cells: every element from the mesh-cell table, each block by one rule
// from its own record (divisions at its top and bottom) and the records of its four
// neighbours of the same level.
//
// A uniform block whose neighbours are no finer, at its top or at its bottom, is divided
// regularly; every other block is a transition cell whose face points the tetrahedral mesh
// generator fills. Each face of a transition cell carries the grid of its own division and,
// on each side toward a neighbour finer at that face, the neighbour's division points, so
// the two blocks of every side face hold the same points and no node hangs. Every block of
// the lattice is looked at, as the marks reach into the buffer. A neighbour beyond the edge
// of the lattice counts as a 1-node block. Records the table cannot hold (divisions other
// than 4, 2 and 1, or a transition from a 1-node top) are refused with a message. The
// generation stops at once with 1 when a builder has no room or a cell fails.
#include "mesh/adaptive_generation.h"

#include "core/data_set.h"
#include "core/progress.h"
#include "core/trace_file.h"
#include "mesh/borehole_cells.h"
#include "mesh/cell_point_builders.h"

#include "platform/message_box.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Point j of the division of [a, b] into s parts, the ends exactly a and b.
float Division_Point(float a, float b, int32_t j, int32_t s)
{
    return j == 0 ? a : j == s ? b : a + j * ((b - a) / s);
}

// Blocks whose record and those of their eight neighbours are single 1 / 1 blocks at every
// level of the run, away from the holes (`holes`, Borehole_Block_Marks, the 1-node class):
// their neighbours carry no point between the corners of a level, and no electrode is tied
// to nodes inside them.
void Mark_Tall_Blocks(const Mesh_Cell* cells, const std::vector<int8_t>& holes, int32_t nx, int32_t ny,
                      int32_t first, int32_t last, std::vector<uint8_t>& tall)
{
    std::vector<uint8_t> single(size_t(nx) * ny, 1);
    for (size_t b = 0; b < single.size(); ++b)
        if (holes[b] >= 0) single[b] = 0;
    for (int32_t L = first; L <= last; ++L) {
        const Mesh_Cell* level = cells + int64_t(L - 1) * ny * nx;
        for (size_t b = 0; b < single.size(); ++b)
            if (level[b].nodes_top != 1 || level[b].nodes_bottom != 1) single[b] = 0;
    }
    for (int32_t i = 1; i <= ny; ++i)
        for (int32_t k = 1; k <= nx; ++k) {
            bool all = true;
            for (int32_t di = -1; di <= 1; ++di)
                for (int32_t dk = -1; dk <= 1; ++dk) {
                    const int32_t kk = k + dk, ii = i + di;
                    if (kk >= 1 && kk <= nx && ii >= 1 && ii <= ny) all = all && single[size_t(ii - 1) * nx + (kk - 1)];
                }
            tall[size_t(i - 1) * nx + (k - 1)] = all ? 1 : 0;
        }
}

// Block (k, i) of the tall blocks over levels L to `last` as one element: a hexahedron, or,
// where a block sharing one of its vertical edges keeps its own levels, a transition cell
// with the corners of those levels on that edge.
int32_t Build_Tall_Block(SemiStructured& ss, const Mesh_Cell* level, const std::vector<uint8_t>& tall, int32_t k,
                         int32_t i, int32_t L, int32_t last, const float* xlines, const float* ylines,
                         const float* zlines, int32_t& element_count)
{
    const int32_t nx = ss.nblk_x, ny = ss.nblk_y;
    const int32_t block = level[int64_t(i - 1) * nx + (k - 1)].block;
    const float x1 = xlines[k - 1], x2 = xlines[k], y1 = ylines[i - 1], y2 = ylines[i];
    const float zu = zlines[L - 1], zl = zlines[last];
    auto kept_levels = [&](int32_t kk, int32_t ii) {
        return kk >= 1 && kk <= nx && ii >= 1 && ii <= ny && !tall[size_t(ii - 1) * nx + (kk - 1)];
    };
    float points[Cell_Points_Room][3];
    int32_t count = 0;
    bool ok = true, edges = false;
    for (const float z : {zu, zl})
        for (const float y : {y1, y2})
            for (const float x : {x1, x2}) ok = ok && Add_Cell_Point(points, count, x, y, z);
    for (int32_t dy = 0; dy <= 1; ++dy)
        for (int32_t dx = 0; dx <= 1; ++dx) {
            // The edge at corner (dx, dy) is shared with the blocks on that side of it.
            const int32_t kk = k + (dx ? 1 : -1), ii = i + (dy ? 1 : -1);
            if (!kept_levels(kk, i) && !kept_levels(k, ii) && !kept_levels(kk, ii)) continue;
            edges = true;
            for (int32_t q = L; q < last; ++q)
                ok = ok && Add_Cell_Point(points, count, dx ? x2 : x1, dy ? y2 : y1, zlines[q]);
        }
    const int32_t before = element_count;
    const int32_t result = edges ? Build_Transition_Cell(ss, k, i, L, block, count, points, element_count, ok)
                                 : (ss.Add_Hexahedron(k, i, L, block, element_count, x1, x2, y1, y2, zu, zl) != 0 ? 1 : 0);
    for (int32_t e = before; e < element_count; ++e) ss.elements[e].levels = static_cast<uint8_t>(last - L);
    return result;
}

} // namespace

int32_t Build_Table_Block(SemiStructured& ss, const Mesh_Cell* level, int32_t k, int32_t i, int32_t L,
                          const float* xlines, const float* ylines, float zu, float zl, int32_t& element_count,
                          int32_t& point_count)
{
    const int32_t nx = ss.nblk_x, ny = ss.nblk_y;
    static const Mesh_Cell edge{1, 1, 1, 0};
    auto at = [&](int32_t kk, int32_t ii) -> const Mesh_Cell& {
        return kk < 1 || kk > nx || ii < 1 || ii > ny ? edge : level[int64_t(ii - 1) * nx + (kk - 1)];
    };
    point_count = 0;
    const Mesh_Cell& cell = at(k, i);
    const int32_t T = cell.nodes_top, B = cell.nodes_bottom, U = cell.uniform, block = cell.block;
    const float x1 = xlines[k - 1], x2 = xlines[k], y1 = ylines[i - 1], y2 = ylines[i];
    const bool valid = (T == 4 || T == 2 || T == 1) && (B == 4 || B == 2 || B == 1) && B <= T &&
                       (U == 1) == (T == B) && (U == 1 || T >= 2);
    if (!valid) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "Adaptive mesh: cell %d,%d,%d has %d divisions at the top and %d at the bottom "
                      "(uniform %d); 4, 2 or 1, not more below than above, expected",
                      k, i, L, T, B, U);
        Trace_Line("%s\n", text);
        Message_Box(nullptr, text, "Error Message", Box_Ok | Box_Icon_Exclamation);
        return 1;
    }
    // Neighbours across the y1, x1, y2 and x2 sides.
    const Mesh_Cell* nb[4] = {&at(k, i - 1), &at(k - 1, i), &at(k, i + 1), &at(k + 1, i)};
    bool finer = false;
    for (const Mesh_Cell* n : nb) finer = finer || n->nodes_top > T || n->nodes_bottom > B;
    if (U == 1 && !finer) {
        const int32_t result = T == 1 ? ss.Add_Hexahedron(k, i, L, block, element_count, x1, x2, y1, y2, zu, zl)
                                      : ss.Add_Hexahedra_Division(k, i, L, block, element_count, T, x1, x2, y1, y2,
                                                                  zu, zl);
        return result != 0 ? 1 : 0;
    }
    float points[Cell_Points_Room][3];
    int32_t count = 0;
    bool ok = true;
    // One face of the cell: the grid of its own division d, and on every side toward a
    // neighbour whose face there is finer the neighbour's division points too, so the shared
    // side faces carry the same points from both blocks (no hanging node).
    auto face = [&](float z, int32_t d, bool bottom) {
        for (int32_t q = 0; q <= d; ++q)
            for (int32_t p = 0; p <= d; ++p)
                ok = ok && Add_Cell_Point(points, count, Division_Point(x1, x2, p, d), Division_Point(y1, y2, q, d), z);
        for (int32_t side = 0; side < 4; ++side) {
            const int32_t s = bottom ? nb[side]->nodes_bottom : nb[side]->nodes_top;
            if (s <= d) continue;
            for (int32_t j = 1; j < s; ++j) {
                if ((j * d) % s == 0) continue; // already a point of the own grid
                const float x = side == 1 ? x1 : side == 3 ? x2 : Division_Point(x1, x2, j, s);
                const float y = side == 0 ? y1 : side == 2 ? y2 : Division_Point(y1, y2, j, s);
                ok = ok && Add_Cell_Point(points, count, x, y, z);
            }
        }
    };
    face(zu, T, false);
    face(zl, B, true);
    if (ok) point_count = count;
    return Build_Transition_Cell(ss, k, i, L, block, count, points, element_count, ok);
}

int32_t Data_Set::Generate_Elements_Adaptive_Cells(int32_t& element_count, const float* xlines, const float* ylines,
                                                   const float* zlines)
{
    SemiStructured& ss = Semistructured;
    const Model_Grid& g = Model_grid;
    Trace_Line("Data_Set::Generate_Elements_Adaptive_Cells\n");
    if (ss.type_ss_mesh == 0) ss.nmeshz4 = ss.ngridz;
    ss.level_second_transition = ss.Fine_Levels() + 3;
    element_count = 0;
    Trace_Line("nblk_x %d nblk_y %d nblk_z %d\n", ss.nblk_x, ss.nblk_y, ss.nblk_z);
    int32_t kn_max = 0, kn_min = 100;
    Update_Progress("Generating elements adaptive mesh cells", 1.0f);

    char text[256];
    const int64_t records = int64_t(std::max(ss.nblk_x, 0)) * std::max(ss.nblk_y, 0) * std::max(ss.nblk_z, 0);
    if (ss.nblk_z >= 1 && (!g.mesh_cells || records > g.max_cells || !ss.level_first_element || ss.nblk_z > ss.lzw)) {
        std::snprintf(text, sizeof text, "Adaptive mesh: the mesh-cell table holds %lld records, %lld needed",
                      static_cast<long long>(g.mesh_cells ? g.max_cells : 0), static_cast<long long>(records));
        Trace_Line("%s\n", text);
        Message_Box(nullptr, text, "Error Message", Box_Ok | Box_Icon_Exclamation);
        return 1;
    }

    const int32_t nx = ss.nblk_x, ny = ss.nblk_y;
    // Buried electrodes: the blocks far from the holes take runs of their thin levels as one
    // element (mesh/borehole_cells.h); `tall` marks them for the run in hand.
    const std::vector<int32_t> runs = g.borehole_places.empty() ? std::vector<int32_t>{} : Far_Level_Runs(g, ss, zlines);
    std::vector<uint8_t> tall(size_t(nx) * ny, 0);
    const std::vector<int8_t> holes = runs.empty() ? std::vector<int8_t>{} : Borehole_Block_Marks(g, nx, ny);
    int32_t run_first = 0, run_last = 0;
    for (int32_t L = 1; L <= ss.nblk_z; ++L) {
        ss.level_first_element[L - 1] = element_count + 1;
        const Mesh_Cell* level = g.mesh_cells + int64_t(L - 1) * ny * nx;
        const float zu = zlines[L - 1], zl = zlines[L];
        if (!runs.empty() && runs[size_t(L)] > L) {
            run_first = L;
            run_last = runs[size_t(L)];
            Mark_Tall_Blocks(g.mesh_cells, holes, nx, ny, run_first, run_last, tall);
        } else if (L > run_last) {
            run_first = run_last = 0;
        }
        for (int32_t i = 1; i <= ss.nblk_y; ++i)
            for (int32_t k = 1; k <= ss.nblk_x; ++k) {
                int32_t count = 0;
                if (run_first > 0 && tall[size_t(i - 1) * nx + (k - 1)]) {
                    if (L == run_first &&
                        Build_Tall_Block(ss, level, tall, k, i, L, run_last, xlines, ylines, zlines, element_count) != 0)
                        return 1;
                    continue;
                }
                if (Build_Table_Block(ss, level, k, i, L, xlines, ylines, zu, zl, element_count, count) != 0)
                    return 1;
                if (count > 0) {
                    kn_max = std::max(kn_max, count);
                    kn_min = std::min(kn_min, count);
                }
            }
        Warn_Element_Capacity(ss, L, element_count);
    }
    Trace_Line("kn_max %d kn_min %d\n", kn_max, kn_min);
    return 0;
}
