// The adaptive mesh by cells: every element from the mesh-cell table, each block by one rule
// from its own record (divisions at its top and bottom) and the records of its four
// neighbours of the same level.
//
// A uniform block whose neighbours are no finer is divided regularly; a uniform block next
// to a finer neighbour, and every block whose top and bottom differ, is a transition cell
// whose face points the tetrahedral mesh generator fills. A neighbour beyond the edge of the
// lattice counts as a 1-node block. Records the table cannot hold (divisions other than 4, 2
// and 1, or a transition from a 1-node top) are refused with a message. The generation
// stops at once with 1 when a builder has no room or a cell fails.
#include "mesh/adaptive_generation.h"

#include "core/data_set.h"
#include "core/progress.h"
#include "core/trace_file.h"
#include "mesh/cell_point_builders.h"

#include "platform/message_box.h"

#include <algorithm>
#include <cstdio>

int32_t Data_Set::Generate_Elements_Adaptive_Cells(int32_t& element_count, const float* xlines, const float* ylines,
                                                   const float* zlines)
{
    SemiStructured& ss = Semistructured;
    const Model_Grid& g = Model_grid;
    Trace_Line("Data_Set::Generate_Elements_Adaptive_Cells\n");
    if (ss.type_ss_mesh == 0) ss.nmeshz4 = ss.ngridz;
    ss.level_second_transition = ss.nmeshz4 + 3;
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
    float points[Cell_Points_Room][3];
    for (int32_t L = 1; L <= ss.nblk_z; ++L) {
        ss.level_first_element[L - 1] = element_count + 1;
        const Mesh_Cell* level = g.mesh_cells + int64_t(L - 1) * ny * nx;
        const float zu = zlines[L - 1], zl = zlines[L];
        const Mesh_Cell edge{1, 1, 1, 0};
        auto at = [&](int32_t k, int32_t i) -> const Mesh_Cell& {
            return k < 1 || k > nx || i < 1 || i > ny ? edge : level[int64_t(i - 1) * nx + (k - 1)];
        };
        for (int32_t i = 1; i <= ny; ++i)
            for (int32_t k = 1; k <= nx; ++k) {
                const Mesh_Cell& cell = at(k, i);
                const int32_t T = cell.nodes_top, B = cell.nodes_bottom, U = cell.uniform, block = cell.block;
                const float x1 = xlines[k - 1], x2 = xlines[k], y1 = ylines[i - 1], y2 = ylines[i];
                const float xm = (x1 + x2) / 2, ym = (y1 + y2) / 2;
                const float xq1 = (x1 + xm) / 2, xq3 = (xm + x2) / 2, yq1 = (y1 + ym) / 2, yq3 = (ym + y2) / 2;
                const bool window = k >= g.ixfirst - 2 && k <= g.ixfirst + g.ngridx && i >= g.jyfirst - 2 &&
                                    i <= g.jyfirst + g.ngridy;
                const bool valid = (T == 4 || T == 2 || T == 1) && (B == 4 || B == 2 || B == 1) && B <= T &&
                                   (U == 1) == (T == B) && (U == 1 || T >= 2);
                if (!valid) {
                    std::snprintf(text, sizeof text,
                                  "Adaptive mesh: cell %d,%d,%d has %d divisions at the top and %d at the bottom "
                                  "(uniform %d); 4, 2 or 1, not more below than above, expected",
                                  k, i, L, T, B, U);
                    Trace_Line("%s\n", text);
                    Message_Box(nullptr, text, "Error Message", Box_Ok | Box_Icon_Exclamation);
                    return 1;
                }
                int32_t result = 0;
                if (!window && T == 1 && B == 1) {
                    result = ss.Add_Hexahedron(k, i, L, block, element_count, x1, x2, y1, y2, zu, zl);
                    if (result != 0) return 1;
                    continue;
                }
                // Neighbours across the y1, x1, y2 and x2 sides.
                const Mesh_Cell* nb[4] = {&at(k, i - 1), &at(k - 1, i), &at(k, i + 1), &at(k + 1, i)};
                const bool finer = nb[0]->nodes_top > T || nb[1]->nodes_top > T || nb[2]->nodes_top > T ||
                                   nb[3]->nodes_top > T;
                if (U == 1 && !finer) {
                    result = ss.Add_Hexahedra_Division(k, i, L, block, element_count, T, x1, x2, y1, y2, zu, zl);
                    if (result != 0) return 1;
                    continue;
                }
                int32_t count = 0;
                bool ok = true;
                // The 3 x 3 face of a 2-node top, with quarter points toward finer neighbours
                // and the centre last.
                // One side of that face: its first corner, then the points along it (all three
                // toward a finer neighbour, else the midpoint alone).
                auto face_side = [&](float cx, float cy, const float (&along)[3][2], bool finer) {
                    ok = ok && Add_Cell_Point(points, count, cx, cy, zu);
                    if (finer)
                        for (const auto& p : along) ok = ok && Add_Cell_Point(points, count, p[0], p[1], zu);
                    else ok = ok && Add_Cell_Point(points, count, along[1][0], along[1][1], zu);
                };
                auto two_node_face = [&] {
                    face_side(x2, y1, {{xq3, y1}, {xm, y1}, {xq1, y1}}, nb[0]->nodes_top > 2);
                    face_side(x1, y1, {{x1, yq1}, {x1, ym}, {x1, yq3}}, nb[1]->nodes_top > 2);
                    face_side(x1, y2, {{xq1, y2}, {xm, y2}, {xq3, y2}}, nb[2]->nodes_top > 2);
                    face_side(x2, y2, {{x2, yq3}, {x2, ym}, {x2, yq1}}, nb[3]->nodes_top > 2);
                    ok = ok && Add_Cell_Point(points, count, xm, ym, zu);
                };
                // Corners with the midpoints of the sides whose neighbour exceeds `than`.
                auto corner_face = [&](float z, bool bottom, int32_t than) {
                    auto more = [&](int q) { return (bottom ? nb[q]->nodes_bottom : nb[q]->nodes_top) > than; };
                    ok = ok && Add_Cell_Point(points, count, x2, y1, z);
                    if (more(0)) ok = ok && Add_Cell_Point(points, count, xm, y1, z);
                    ok = ok && Add_Cell_Point(points, count, x1, y1, z);
                    if (more(1)) ok = ok && Add_Cell_Point(points, count, x1, ym, z);
                    ok = ok && Add_Cell_Point(points, count, x1, y2, z);
                    if (more(2)) ok = ok && Add_Cell_Point(points, count, xm, y2, z);
                    ok = ok && Add_Cell_Point(points, count, x2, y2, z);
                    if (more(3)) ok = ok && Add_Cell_Point(points, count, x2, ym, z);
                };
                if (U == 1 && T == 2) {
                    two_node_face();
                    ok = ok && Cell_Points_Copy_Lower(points, count, zl) == 0;
                } else if (U == 1) {
                    // A 4-node block has no finer neighbour, so this is a 1-node block.
                    corner_face(zu, false, 1);
                    ok = ok && Cell_Points_Copy_Lower(points, count, zl) == 0;
                } else if (T == 4) {
                    ok = Cell_Points_Two_Grids(points, count, 4, x1, x2, y1, y2, zu, zl) > 0;
                } else {
                    two_node_face();
                    corner_face(zl, true, B);
                }
                if (ok) {
                    kn_max = std::max(kn_max, count);
                    kn_min = std::min(kn_min, count);
                }
                if (Build_Transition_Cell(ss, k, i, L, block, count, points, element_count, ok) != 0) return 1;
            }
        Warn_Element_Capacity(ss, L, element_count);
    }
    Trace_Line("kn_max %d kn_min %d\n", kn_max, kn_min);
    return 0;
}
