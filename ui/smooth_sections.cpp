// The smooth display of a section: nodes at the block centres (and, extended, on the outer
// faces of the edge blocks), each cell of four neighbouring nodes split through its centre
// into four triangles, and each triangle cut along the contour levels into bands filled with
// their class colours.
#include "ui/model_sections.h"
#include "ui/smooth_bands.h"

#include "ui/colour_classes.h"

#include "platform/canvas.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A corner of the cells: a position in section coordinates, not pixels, and the value shown there.
struct Node {
    double h = 0, v = 0;
    float value = 0;
};

// A point on the edge from (x1, y1, a) to (x2, y2, b) where the value is `level`; an edge
// whose two values are equal gives its first corner.
Band_Point On_Edge(const Band_Point& p, float a, const Band_Point& q, float b, float level)
{
    // Guards the division below, whose divisor would be zero.
    if (a == b) return p;
    // The level's share of the way from a to b: with a = 10, b = 20 and level 15, t is 0.5, and an
    // edge from x = 0 to x = 100 is crossed at x = 50.
    const double t = (double(level) - a) / (double(b) - a);
    return Band_Point{p.x + static_cast<int32_t>(std::lround((q.x - p.x) * t)),
                      p.y + static_cast<int32_t>(std::lround((q.y - p.y) * t))};
}

} // namespace

// Sorts the corners by value and walks the levels upwards. Each level cuts the triangle along a
// line between the longest edge, lowest to highest corner, and the route through the middle
// corner. Two neighbouring cuts enclose one band. With levels 10, 20, 30, 40 and corners 15, 25,
// 35, the levels 20 and 30 cross, giving three polygons of classes 1, 2 and 3.
void Triangle_Bands(const Band_Point* corner, const float* value, const float* levels, int32_t n,
                    std::vector<Band_Polygon>& out)
{
    float v[3] = {value[0], value[1], value[2]};
    // Parts three equal values by a hair. Zero stays zero under the multiplication, and then
    // On_Edge's test for equal values is what prevents a NaN.
    if (v[0] == v[1] && v[1] == v[2]) v[2] *= 1.0000001f;
    int order[3] = {0, 1, 2};
    std::sort(order, order + 3, [&](int a, int b) { return v[a] < v[b]; });
    const Band_Point lo = corner[order[0]], mid = corner[order[1]], hi = corner[order[2]];
    const float vl = v[order[0]], vm = v[order[1]], vh = v[order[2]];
    // `first` becomes the first level not below the lowest corner and `last` the last one not
    // above the highest, so a level equal to a corner value counts as crossing.
    int32_t first = 0;
    while (first < n && levels[first] < vl) ++first;
    int32_t last = n - 1;
    while (last >= 0 && levels[last] > vh) --last;
    // With levels 10 and 20 and values 12, 14 and 18, first is 1 and last is 0: the whole triangle
    // is one polygon of class 1. Without levels, n = 0 also comes here and gives class 0.
    if (first > last) {
        // No level crosses: the class of the levels below its values.
        int32_t c = 0;
        while (c < n && levels[c] < vl) ++c;
        out.push_back(Band_Polygon{{lo, mid, hi}, 3, c});
        return;
    }
    auto p_at = [&](int32_t k) { return On_Edge(lo, vl, hi, vh, levels[k]); };
    // The end of the cut on the route through the middle corner: on the lower edge when the level
    // is at most the middle value, on the upper edge otherwise.
    auto q_at = [&](int32_t k) {
        return vm >= levels[k] ? On_Edge(lo, vl, mid, vm, levels[k]) : On_Edge(mid, vm, hi, vh, levels[k]);
    };
    Band_Polygon below{{lo, p_at(first), q_at(first)}, 3, first};
    // When the middle corner lies below the first cut it belongs to this polygon. Added last, it
    // keeps the points in order round the outline.
    if (vm < levels[first]) below.point[below.count++] = mid;
    out.push_back(below);
    for (int32_t k = first; k < last; ++k) {
        Band_Polygon band{{p_at(k), p_at(k + 1), q_at(k + 1)}, 3, k + 1};
        // The middle corner falls between q_at(k + 1) and q_at(k) on the outline, so it must be
        // added between them. Such a band has five points, the largest count made here.
        if (vm >= levels[k] && vm < levels[k + 1]) band.point[band.count++] = mid;
        band.point[band.count++] = q_at(k);
        out.push_back(band);
    }
    Band_Polygon above{{p_at(last), hi}, 2, last + 1};
    // Same rule for the top band: the middle corner joins it only when it is not below the last
    // level crossed.
    if (vm >= levels[last]) above.point[above.count++] = mid;
    above.point[above.count++] = q_at(last);
    out.push_back(above);
}

// Works in two steps: it fills a grid of nodes from the model blocks, then cuts the cells between
// them into bands and draws these. A cell needs two nodes each way, so a single row or column of
// blocks without the extended display draws nothing.
void Fill_Smooth_Section(const Data_Set& ds, Display_Window& d, int32_t section, const Section_Frame& f, Canvas* canvas)
{
    if (!canvas) return;
    const int32_t na = d.nblock_across, nd = d.nblock_down;
    const int32_t extra = d.extended_display == 1 ? 1 : 0;
    // The extended display adds a node on each side: 10 by 5 blocks give 12 by 7 nodes.
    const int32_t ca = na + 2 * extra, cd = nd + 2 * extra;
    if (na < 1 || nd < 1) return;
    std::vector<Node> nodes(static_cast<size_t>(ca) * cd);
    const int32_t nmodel = ds.Model_grid.nmodel_blocks;
    for (int32_t r = 0; r < cd; ++r)
        for (int32_t c = 0; c < ca; ++c) {
            // The added nodes repeat the nearest edge block: with extra = 1, columns 0 and 1 both
            // use block column 0 and differ only in position.
            const int32_t a = std::clamp(c - extra, 0, na - 1), b = std::clamp(r - extra, 0, nd - 1);
            int64_t value_block = 0, shape_block = 0;
            Section_Block_Pair(ds, d, section, a + b * na, value_block, shape_block);
            Node& node = nodes[size_t(r) * ca + c];
            if (value_block >= nmodel || shape_block >= nmodel) continue;
            double h[4], v[4];
            Section_Face(d, ds.Model_grid.blocks[shape_block], h, v);
            const double hmin = *std::min_element(h, h + 4), hmax = *std::max_element(h, h + 4);
            const double vmin = *std::min_element(v, v + 4), vmax = *std::max_element(v, v + 4);
            // For a first block reaching from 2 to 4, the added node lies on its outer face at 2
            // and the ordinary one at its centre, 3.
            node.h = c < extra ? hmin : c >= na + extra ? hmax : (hmin + hmax) / 2;
            node.v = r < extra ? vmin : r >= nd + extra ? vmax : (vmin + vmax) / 2;
            node.value = ds.rt_disp[value_block];
        }
    const float* levels = d.contour_values;
    const int32_t n = d.nbound;
    for (int32_t r = 0; r + 1 < cd; ++r) {
        // The bands of one row of cells are computed in parallel, then drawn in order.
        std::vector<std::vector<Band_Polygon>> cells(static_cast<size_t>(std::max(ca - 1, 0)));
#pragma omp parallel for schedule(static)
        // Each pass appends only to cells[c] and just reads the nodes, so the threads share no
        // vector. Drawing on the canvas stays outside this loop.
        for (int32_t c = 0; c < ca - 1; ++c) {
            // The corners are listed round the cell, not row by row, so that corner i and corner
            // (i + 1) % 4 always share an edge.
            const Node* q[4] = {&nodes[size_t(r) * ca + c], &nodes[size_t(r) * ca + c + 1],
                                &nodes[size_t(r + 1) * ca + c + 1], &nodes[size_t(r + 1) * ca + c]};
            Band_Point p[4];
            float value[4];
            double sx = 0, sy = 0, sv = 0;
            for (int i = 0; i < 4; ++i) {
                const Pixel px = Section_Pixel(d, f, q[i]->h, q[i]->v);
                p[i] = Band_Point{px.x, px.y};
                value[i] = q[i]->value;
                sx += px.x, sy += px.y, sv += value[i];
            }
            // The centre is the mean of the corner pixels and values: 10, 20, 30 and 40 give 25.
            // All four triangles use the same centre, so they meet without a gap.
            const Band_Point centre{static_cast<int32_t>(std::lround(sx / 4)), static_cast<int32_t>(std::lround(sy / 4))};
            const float centre_value = static_cast<float>(sv / 4);
            for (int i = 0; i < 4; ++i) {
                const Band_Point t[3] = {p[i], p[(i + 1) % 4], centre};
                const float tv[3] = {value[i], value[(i + 1) % 4], centre_value};
                Triangle_Bands(t, tv, levels, n, cells[size_t(c)]);
            }
        }
        for (const std::vector<Band_Polygon>& cell : cells)
            for (const Band_Polygon& band : cell) {
                // Same size as Band_Polygon's point array, so the copy fits whatever
                // Triangle_Bands made.
                Point points[6];
                for (int32_t i = 0; i < band.count; ++i) points[i] = Point{band.point[i].x, band.point[i].y};
                canvas->Select_Pen(Class_Pen(d, band.colour_class));
                canvas->Select_Brush(Class_Brush(d, band.colour_class));
                canvas->Draw_Polygon(points, band.count);
            }
    }
}
