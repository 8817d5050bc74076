// The adaptive mesh by levels: every element, level by level, from the surface density marks
// and the fixed level zones.
//
// Inside the model area a block is divided n x n (a 4-node cell) or h x h (h = n / 2) in the
// upper zone, h x h or whole in the middle zone, and whole below; the two transition levels
// between them and every block whose side meets a finer neighbour are transition cells, whose
// face points the tetrahedral mesh generator fills. Marks other than 1 count as 2-node cells.
//
// The buffer blocks are built as the mesh by cells builds them, from the mesh-cell table, in
// which the marks reach on into the buffer and fall one class a block: an electrode on the
// outermost grid line has as fine a mesh on its buffer side as inside, and no node hangs
// between the model edge and the buffer. (The fixed rings of halves and 10-point cells left
// such electrodes in coarse, unevenly split cells: errors of up to 30 % and mirror images of
// one datum 7 % apart; under water their flat cells gave up to 40 %; the regular mesh, every
// model cell fine, read electrodes on the outer grid lines 6.8 % off.)
//
// The point list of a transition cell lists the upper face before the lower one; a face's rim
// runs y1 side (x1 to x2), x2 side, y2 side (x2 to x1), x1 side, ending at each corner. The
// generator receives the points in one fixed order of positions (Build_Transition_Cell). The
// generation stops at once with 1 when a builder has no room or a cell fails.
#include "mesh/adaptive_generation.h"

#include "core/data_set.h"
#include "core/progress.h"
#include "core/trace_file.h"
#include "mesh/cell_point_builders.h"

#include "platform/message_box.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <tuple>

void Warn_Element_Capacity(const SemiStructured& ss, int32_t level, int32_t element_count)
{
    if (int64_t(element_count) + int64_t(ss.nblk_x) * ss.nblk_y <= int64_t(ss.max_elements)) return;
    Trace_Line("\nWarning! Current number of elements up to level %d out of %d is %d.\nMaximum number of elements "
               "allocated is %d\n\n",
               level, ss.nblk_z, element_count, ss.max_elements);
    char text[256];
    std::snprintf(text, sizeof text,
                  "Current number of elements up to level %d out of %d is %d.\nMaximum number of elements allocated "
                  "is %d\n",
                  level, ss.nblk_z, element_count, ss.max_elements);
    Message_Box(nullptr, text, "Warning!", Box_Ok);
}

int32_t Build_Transition_Cell(SemiStructured& ss, int32_t k, int32_t i, int32_t L, int32_t block, int32_t count,
                              const float (*points)[3], int32_t& element_count, bool points_ok)
{
    if (!points_ok) return 1;
    // The generator breaks the ties of cospherical points (every regular face is a square)
    // by the order of the points. In one fixed order of positions two cells that share a
    // face hand its points over in the same relative order and split it along the same
    // diagonals; in the builders' order the two sides of a face could disagree. The order is
    // by depth first, so the upper face still comes before the lower one.
    const int32_t n = std::clamp(count, 0, Cell_Points_Room);
    std::array<int32_t, Cell_Points_Room> order;
    for (int32_t p = 0; p < n; ++p) order[size_t(p)] = p;
    std::sort(order.begin(), order.begin() + n, [&](int32_t a, int32_t b) {
        return std::tie(points[a][2], points[a][1], points[a][0]) < std::tie(points[b][2], points[b][1], points[b][0]);
    });
    float sorted[Cell_Points_Room][3];
    for (int32_t p = 0; p < n; ++p) std::copy(points[order[size_t(p)]], points[order[size_t(p)]] + 3, sorted[p]);
    return ss.Copy_Nodes_Element3(k, i, L, block, count, n == count ? sorted : points, element_count) != 0 ? 1 : 0;
}

bool Add_Cell_Point(float (*points)[3], int32_t& count, float x, float y, float z)
{
    if (count >= Cell_Points_Room) return false;
    points[count][0] = x;
    points[count][1] = y;
    points[count][2] = z;
    ++count;
    return true;
}

namespace {

// What a rim carries along one side: the s - 1 division points, the midpoint, or nothing
// beyond the end corner.
struct Side {
    int32_t mark;
    int32_t s;
};
Side Midpoint() { return {1, 2}; }
Side Nothing() { return {0, 1}; }

struct Block_Box {
    float x1, x2, y1, y2, zu, zl, xm, ym;
};

// The rim of a face at z, sides in the order y1, x2, y2, x1; false when a run did not fit.
bool Rim(float (*p)[3], int32_t& count, const Block_Box& b, const Side (&side)[4], float z)
{
    int32_t r = 0;
    r |= Cell_Points_Side_X_Up(p, count, side[0].mark, side[0].s, b.x1, b.x2, b.y1, z);
    r |= Cell_Points_Side_Y_Up(p, count, side[1].mark, side[1].s, b.y1, b.y2, b.x2, z);
    r |= Cell_Points_Side_X_Down(p, count, side[2].mark, side[2].s, b.x2, b.x1, b.y2, z);
    r |= Cell_Points_Side_Y_Down(p, count, side[3].mark, side[3].s, b.y2, b.y1, b.x1, z);
    return r == 0;
}

bool Corners(float (*p)[3], int32_t& count, const Block_Box& b, float z)
{
    const Side none[4] = {Nothing(), Nothing(), Nothing(), Nothing()};
    return Rim(p, count, b, none, z);
}

} // namespace

int32_t Data_Set::Generate_Elements_Adaptive(int32_t& element_count, const float* xlines, const float* ylines,
                                             const float* zlines)
{
    SemiStructured& ss = Semistructured;
    const Model_Grid& g = Model_grid;
    Trace_Line("Data_Set::Generate_Elements_Adaptive\n");
    element_count = 0;
    if (ss.type_ss_mesh == 0) {
        ss.nmeshz4 = ss.ngridz;
        ss.level_second_transition = ss.Fine_Levels() + 3;
    }
    Update_Progress("Generating elements adaptive", 1.0f);
    if (ss.nblk_z < 1) return 0;

    const int32_t n = g.nenodes, h = n / 2;
    const int32_t nc = g.ngridx - 1, nr = g.ngridy - 1;
    const int32_t W = g.nwater, M = ss.Fine_Levels(), E = M + W;
    char text[256];
    // The 4-node cell of the first transition carries both grids in one cell.
    if (n < 2 || (n + 1) * (n + 1) + (h + 1) * (h + 1) > Cell_Points_Room || nc < 1 || nr < 1 || !g.cellxy_elec ||
        !ss.level_first_element || ss.nblk_z > ss.lzw) {
        std::snprintf(text, sizeof text,
                      "Adaptive mesh: %d mesh intervals per model block and %d levels cannot be built; 2 to 5 "
                      "intervals and at most %d levels expected",
                      n, ss.nblk_z, ss.lzw);
        Trace_Line("%s\n", text);
        Message_Box(nullptr, text, "Error Message", Box_Ok | Box_Icon_Exclamation);
        return 1;
    }

    const int32_t kf = g.ixfirst, kl = g.ixfirst + nc - 1; // model columns
    const int32_t jf = g.jyfirst, jl = g.jyfirst + nr - 1; // model rows
    auto mark = [&](int32_t c, int32_t r) {
        return c >= 0 && c < nc && r >= 0 && r < nr && g.cellxy_elec[c + r * nc] == 1 ? 1 : 0;
    };
    float points[Cell_Points_Room][3];
    int32_t previous_block = 0, previous_count = 0;

    for (int32_t L = 1; L <= ss.nblk_z; ++L) {
        ss.level_first_element[L - 1] = element_count + 1;
        const float zu = zlines[L - 1], zl = zlines[L];
        const int32_t first_block = L == 1 ? 0 : nc * nr * (L - 1);
        if (trace_file.enabled)
            Trace_Line("Level %2d nmeshz4 %d nwater %d z %7.2f %7.2f blk1 %8d  blk change %5d num_ele %8d change %7d "
                       "zp %6.2f %6.2f\n",
                       L, M, W, zu, zl, first_block, first_block - previous_block, element_count,
                       element_count - previous_count, zu, zl);
        previous_block = first_block;
        previous_count = element_count;
        const bool upper = L <= E - 1, first = L == E, middle = L == E + 1 || L == E + 2, second = L == E + 3;
        const Mesh_Cell* table = g.mesh_cells + int64_t(L - 1) * ss.nblk_y * ss.nblk_x;

        for (int32_t i = 1; i <= ss.nblk_y; ++i) {
            if (upper && i == jf) Trace_Line("section 4 first central row\n");
            for (int32_t k = 1; k <= ss.nblk_x; ++k) {
                const Block_Box b{xlines[k - 1], xlines[k], ylines[i - 1], ylines[i], zu, zl,
                                  (xlines[k - 1] + xlines[k]) / 2, (ylines[i - 1] + ylines[i]) / 2};
                const int32_t c = k - kf, r = i - jf;
                const int32_t block = nc * nr * (L - 1) + nc * std::clamp(r, 0, nr - 1) + std::clamp(c, 0, nc - 1) + 1;
                const bool in_cols = k >= kf && k <= kl, in_rows = i >= jf && i <= jl;
                int32_t count = 0;
                bool ok = true;
                int32_t result = 0;
                auto hexahedron = [&] { return ss.Add_Hexahedron(k, i, L, block, element_count, b.x1, b.x2, b.y1,
                                                                  b.y2, zu, zl); };
                auto division = [&](int32_t s) {
                    return ss.Add_Hexahedra_Division(k, i, L, block, element_count, s, b.x1, b.x2, b.y1, b.y2, zu, zl);
                };
                auto cell = [&] { return Build_Transition_Cell(ss, k, i, L, block, count, points, element_count, ok); };

                if (L == 1 && i == jf && k == kl + 1)
                    Trace_Line("first cell to left of ceentral zone cell_num0 %d cellxy_elec %d\n", nc - 1,
                               g.cellxy_elec[nc - 1 + r * nc]);

                if (!(in_cols && in_rows)) {
                    int32_t used = 0;
                    result = Build_Table_Block(ss, table, k, i, L, xlines, ylines, zu, zl, element_count, used);
                } else if (!(upper || first || middle || second)) {
                    result = hexahedron();
                } else {
                    const int32_t m = mark(c, r);
                    // Neighbours across the y1, x2, y2 and x1 sides; -1 beyond the model area.
                    const int32_t nb[4] = {r > 0 ? mark(c, r - 1) : -1, c < nc - 1 ? mark(c + 1, r) : -1,
                                           r < nr - 1 ? mark(c, r + 1) : -1, c > 0 ? mark(c - 1, r) : -1};
                    const bool dense_neighbour = nb[0] == 1 || nb[1] == 1 || nb[2] == 1 || nb[3] == 1;
                    // A rim of density s; the buffer side carries its midpoint or nothing.
                    auto rim = [&](int32_t s, bool buffer_midpoint, float z) {
                        Side side[4];
                        for (int q = 0; q < 4; ++q)
                            side[q] = nb[q] < 0 ? (buffer_midpoint ? Midpoint() : Nothing()) : Side{nb[q], s};
                        return Rim(points, count, b, side, z);
                    };
                    if (m == 1) {
                        if (upper) result = division(n);
                        else if (first) ok = Cell_Points_Two_Grids(points, count, n, b.x1, b.x2, b.y1, b.y2, zu, zl) > 0;
                        else if (middle) result = division(h);
                        else ok = Cell_Points_Two_Grids(points, count, 2, b.x1, b.x2, b.y1, b.y2, zu, zl) > 0;
                        if (first || second) result = cell();
                    } else if (!dense_neighbour) {
                        if (upper) result = division(h);
                        else if (first) {
                            ok = Cell_Points_Two_Grids(points, count, 2, b.x1, b.x2, b.y1, b.y2, zu, zl) > 0;
                            result = cell();
                        } else {
                            result = hexahedron();
                        }
                    } else {
                        if (upper) {
                            ok = rim(n, true, zu) && Add_Cell_Point(points, count, b.xm, b.ym, zu) &&
                                 Cell_Points_Copy_Lower(points, count, zl) == 0;
                        } else if (first) {
                            ok = rim(n, true, zu) && Add_Cell_Point(points, count, b.xm, b.ym, zu) && rim(h, false, zl);
                        } else if (middle) {
                            ok = rim(h, false, zu) && rim(h, false, zl);
                        } else {
                            ok = rim(h, false, zu) && Corners(points, count, b, zl);
                        }
                        result = cell();
                    }
                }
                if (result != 0) return 1;
            }
        }
        Warn_Element_Capacity(ss, L, element_count);
    }
    return 0;
}
