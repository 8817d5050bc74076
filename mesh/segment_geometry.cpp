// Where the segments of a large grid lie, which data points belong to each, and the element
// capacity of the main mesh.
//
// The grid is cut into num_splice_x x num_splice_y rectangles of grid lines (boundaries in
// splice_x and splice_y, 0-based line indexes). Each segment's grid is its rectangle widened
// by segment_overlap lines on each side, held inside the grid (segment_x1 .. segment_y2,
// segment n = ix x num_splice_y + iy). A data point belongs to the first segment, in that
// order, that holds one of its electrodes; a data point with every electrode outside the grid
// belongs to the segment nearest to one of its electrodes, and that segment is widened
// to reach it.
#include "core/data_set.h"
#include "core/model_grid.h"
#include "core/trace_file.h"

#include "platform/memory.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Interior boundaries of one direction: `share` lines per segment, the first boundary at
// `first_boundary` (0 for none) and every interior boundary moved by `shift`. Boundaries are
// held inside the grid and never decrease.
void Boundaries(int32_t* splice, double* positions, const double* grid, int32_t lines, int32_t segments,
                int32_t share, int32_t first_boundary, int32_t shift)
{
    splice[0] = 0;
    splice[segments] = lines - 1;
    for (int32_t i = 1; i < segments; ++i) {
        if (first_boundary > 0)
            splice[i] = i == 1 ? first_boundary + shift : splice[i - 1] + share;
        else
            splice[i] = splice[i - 1] + share + (i == 1 ? shift : 0);
        splice[i] = std::clamp(splice[i], splice[i - 1], lines - 1);
    }
    for (int32_t i = 0; i <= segments; ++i) positions[i] = grid[splice[i]];
}

// Squared distance from a point to a rectangle (0 inside).
double Distance_To_Rectangle(double x, double y, double x1, double x2, double y1, double y2)
{
    const double dx = x < x1 ? x1 - x : (x > x2 ? x - x2 : 0.0);
    const double dy = y < y1 ? y1 - y : (y > y2 ? y - y2 : 0.0);
    return dx * dx + dy * dy;
}

} // namespace

double Model_Grid::Set_splice_limits(int32_t attempt)
{
    num_splice_x = std::clamp(num_splice_x, 1, 5);
    num_splice_y = std::clamp(num_splice_y, 1, 5);
    num_splice_xy = num_splice_x * num_splice_y;

    int32_t s = 0;
    if (shift_segments == 1 && attempt % 5 != 0) {
        const int32_t shifts[5] = {0, 2, -2, 4, -4};
        s = shifts[attempt % 5];
    }
    int32_t f = ngridx / num_splice_x;
    int32_t h = 0;
    if (extra_first_xgrid >= 1 && num_splice_x >= 2) {
        h = extra_first_xgrid + f;
        f = (ngridx - h) / (num_splice_x - 1);
        s = 0;
    }
    const int32_t t = f > 2 * std::abs(s) ? s : 0;
    Boundaries(splice_x, splice_xpos, xgrid, ngridx, num_splice_x, f, h, t);

    const int32_t u = ngridy / num_splice_y;
    const int32_t w = u > 2 * std::abs(s) ? s : 0;
    Boundaries(splice_y, splice_ypos, ygrid, ngridy, num_splice_y, u, 0, w);
    return static_cast<double>(u);
}

void Model_Grid::Calculate_Segment_Limits()
{
    Set_splice_limits(2);
    const int32_t o = segment_overlap;
    for (int32_t ix = 0; ix < num_splice_x; ++ix)
        for (int32_t iy = 0; iy < num_splice_y; ++iy) {
            const int32_t n = ix * num_splice_y + iy;
            // The overlap is held inside the grid rather than dropped near its edges.
            segment_x1[n] = std::max(0, splice_x[ix] - o);
            segment_x2[n] = std::min(ngridx - 1, splice_x[ix + 1] + o);
            segment_y1[n] = std::max(0, splice_y[iy] - o);
            segment_y2[n] = std::min(ngridy - 1, splice_y[iy + 1] + o);
        }
}

int32_t Data_Set::Find_Data_In_Segment(uint8_t* taken, uint8_t* segment_flags, int32_t* list, int32_t n, double x1,
                                       double x2, double y1, double y2)
{
    std::fill(segment_flags, segment_flags + n, uint8_t(0));
    auto inside = [&](double x, double y) { return x1 <= x && x <= x2 && y1 <= y && y <= y2; };
    const bool vector = array2 == 16;
#pragma omp parallel for schedule(static)
    for (int32_t d = 0; d < n; ++d) {
        if (taken[d]) continue;
        double x[5], y[5];
        const int32_t count = Datum_Electrode_Positions(data_point[d], vector, x, y);
        bool member = false;
        for (int32_t e = 0; e < count && !member; ++e) member = inside(x[e], y[e]);
        if (member) {
            segment_flags[d] = 1;
            taken[d] = 1;
        }
    }
    int32_t count = 0;
    for (int32_t d = 0; d < n; ++d)
        if (segment_flags[d]) list[count++] = d;
    return count;
}

void Data_Set::Check_Data_Limits_in_Splice(const uint8_t* segment_flags, int32_t n, double& xmin, double& xmax,
                                           double& ymin, double& ymax) const
{
    xmin = ymin = 1000000.0;
    xmax = ymax = -1000000.0;
    auto widen = [&](double x, double y) {
        xmin = std::min(xmin, x);
        xmax = std::max(xmax, x);
        ymin = std::min(ymin, y);
        ymax = std::max(ymax, y);
    };
    for (int32_t d = 0; d < n; ++d) {
        if (!segment_flags[d]) continue;
        double x[5], y[5];
        const int32_t count = Datum_Electrode_Positions(data_point[d], array2 == 16, x, y);
        for (int32_t e = 0; e < count; ++e) widen(x[e], y[e]);
    }
}

void Data_Set::Find_Segment_Boundary(int32_t mode)
{
    Model_Grid& g = Model_grid;
    g.num_splice_xy = g.num_splice_x * g.num_splice_y;
    if (g.num_splice_xy < 2 || mdata < 101) return;
    g.Calculate_Segment_Limits();
    if (mode != 1) return;

    const int32_t n = mdata;
    uint8_t* taken = Allocate_Array<uint8_t>(size_t(n));
    uint8_t* flags = Allocate_Array<uint8_t>(size_t(n));
    int32_t* list = Allocate_Array<int32_t>(size_t(n));
    int32_t* owner = Allocate_Array<int32_t>(size_t(n));
    if (!taken || !flags || !list || !owner) {
        Report_Allocation_Failure("the segment boundaries", "segment flags\nsegment data list");
        Release_Array(taken);
        Release_Array(flags);
        Release_Array(list);
        Release_Array(owner);
        return;
    }
    g.ngridx_segment_max = g.ngridy_segment_max = 0;
    g.segment_size_max = g.segment_number_max = 0;

    const int32_t segments = g.num_splice_xy;
    for (int32_t ix = 0; ix < g.num_splice_x; ++ix)
        for (int32_t iy = 0; iy < g.num_splice_y; ++iy) {
            const int32_t s = ix * g.num_splice_y + iy;
            const int32_t count = Find_Data_In_Segment(taken, flags, list, n, g.splice_xpos[ix], g.splice_xpos[ix + 1],
                                                       g.splice_ypos[iy], g.splice_ypos[iy + 1]);
            for (int32_t k = 0; k < count; ++k) owner[list[k]] = s;
        }
    // Data points with every electrode outside the grid go to the nearest segment.
    for (int32_t d = 0; d < n; ++d) {
        if (taken[d]) continue;
        const Data_Point& p = data_point[d];
        double best = 0;
        for (int32_t ix = 0; ix < g.num_splice_x; ++ix)
            for (int32_t iy = 0; iy < g.num_splice_y; ++iy) {
                auto to = [&](double x, double y) {
                    return Distance_To_Rectangle(x, y, g.splice_xpos[ix], g.splice_xpos[ix + 1], g.splice_ypos[iy],
                                                 g.splice_ypos[iy + 1]);
                };
                double dist = std::min(to(p.xc1, p.yc1), to(p.xp1, p.yp1));
                if (p.num_elec > 2) dist = std::min(dist, to(p.xp2, p.yp2));
                if (p.num_elec > 3) dist = std::min(dist, to(p.xc2, p.yc2));
                const int32_t s = ix * g.num_splice_y + iy;
                if (s == 0 || dist < best) {
                    best = dist;
                    owner[d] = s;
                }
            }
        taken[d] = 1;
    }

    const int32_t o = g.segment_overlap;
    for (int32_t ix = 0; ix < g.num_splice_x; ++ix)
        for (int32_t iy = 0; iy < g.num_splice_y; ++iy) {
            const int32_t s = ix * g.num_splice_y + iy;
            int32_t m = g.splice_x[ix], q = g.splice_x[ix + 1], u = g.splice_y[iy], v = g.splice_y[iy + 1];
            const double x1 = g.splice_xpos[ix], x2 = g.splice_xpos[ix + 1];
            const double y1 = g.splice_ypos[iy], y2 = g.splice_ypos[iy + 1];
            int32_t count = 0;
            for (int32_t d = 0; d < n; ++d) {
                flags[d] = owner[d] == s;
                count += flags[d];
            }
            g.num_data_segment[s] = count;
            double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
            Check_Data_Limits_in_Splice(flags, n, xmin, xmax, ymin, ymax);

            // Widen the segment to the extent of its data.
            auto widen_low = [](int32_t& first, const double* grid, double low) {
                int32_t k = first - 1;
                while (k >= 0 && grid[k] > low) --k;
                first = std::max(k, 0);
            };
            auto widen_high = [](int32_t& last, const double* grid, int32_t lines, double high) {
                int32_t k = last + 1;
                while (k < lines && grid[k] < high) ++k;
                last = std::min(k, lines - 1);
            };
            if (xmin < x1) widen_low(m, g.xgrid, xmin);
            if (xmax > x2) widen_high(q, g.xgrid, g.ngridx, xmax);
            if (ymin < y1) widen_low(u, g.ygrid, ymin);
            if (ymax > y2) widen_high(v, g.ygrid, g.ngridy, ymax);

            g.segment_x1[s] = std::max(0, m - o);
            g.segment_x2[s] = std::min(g.ngridx - 1, q + o);
            g.segment_y1[s] = std::max(0, u - o);
            g.segment_y2[s] = std::min(g.ngridy - 1, v + o);

            const int32_t lines_x = g.segment_x2[s] - g.segment_x1[s] + 1;
            const int32_t lines_y = g.segment_y2[s] - g.segment_y1[s] + 1;
            if (lines_x * lines_y > g.segment_size_max) {
                g.segment_size_max = lines_x * lines_y;
                g.ngridx_segment_max = lines_x;
                g.ngridy_segment_max = lines_y;
                g.segment_number_max = s;
            }
        }
    Release_Array(taken);
    Release_Array(flags);
    Release_Array(list);
    Release_Array(owner);

    if (trace_file.enabled) {
        Trace_Line("\nSegment_limits B\nsegment  i1   i2  j1  j2  num_data_segment\n");
        for (int32_t s = 0; s < segments; ++s)
            Trace_Line("%3d   %3d  %3d  %3d  %3d   %d\n", s, g.segment_x1[s], g.segment_x2[s], g.segment_y1[s],
                       g.segment_y2[s], g.num_data_segment[s]);
        Trace_Line("Maximum segment size :- %dx%d=%d at segment %d\n", g.ngridx_segment_max, g.ngridy_segment_max,
                   g.segment_size_max, g.segment_number_max);
    }
}

void Data_Set::Find_Max_Elements()
{
    const Model_Grid& g = Model_grid;
    SemiStructured& ss = Semistructured;
    const int64_t L = int64_t(g.lz) + g.nwater;
    const int64_t layer = int64_t(g.lx) * g.ly;
    ss.number_nodes_main = static_cast<int32_t>(layer * L);
    ss.number_elements_main = static_cast<int32_t>(int64_t(g.lx - 1) * (g.ly - 1) * (L - 1));
    // The adaptive mesh grades the density marks out through the buffer: along the edges of its
    // lattice, on every level down to the second transition, blocks stepping from one division
    // to the next are filled with tetrahedra, up to 64 for a block, a few for every mesh line
    // along the edges. Small grids, whose edges are long for their area, need room for them
    // beyond one element per node.
    // Their divisions also put nodes between the rectangular mesh's buffer lines (a few per
    // mesh line along the edges and level), so the node arrays, sized by number_nodes_main,
    // get room for them too.
    // Every further ring of marked buffer blocks (Marked_Buffer_Rings) needs as much again.
    const bool adaptive = ss.use_dense_rect_mesh != 1;
    const int64_t rings = g.Marked_Buffer_Rings();
    const int64_t graded =
        adaptive ? 64 * rings * int64_t(g.lx + g.ly) * std::min<int64_t>(L, int64_t(ss.Fine_Levels()) + g.nwater + 3) : 0;
    if (adaptive)
        ss.number_nodes_main = static_cast<int32_t>(std::min<int64_t>(
            layer * L + 16 * rings * int64_t(g.lx + g.ly) * L, std::numeric_limits<int32_t>::max()));
    if (4 * (layer * (L + 1) + graded) >= 6442450944LL)
        ss.max_elements = 2145386496;
    else
        ss.max_elements = static_cast<int32_t>(layer * (L + 2) + graded);
}
