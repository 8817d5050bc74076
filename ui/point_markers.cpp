// Point markers and contour lines; see point_markers.h.
#include "ui/point_markers.h"

#include "platform/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Draws the markers of electrodes and data points, and contour lines across single triangles, with
// whatever pen and brush the canvas holds unless a function selects its own.
// Draw_Data_Point_Electrodes turns the electrode positions of one reading into pixels, marks them
// through Draw_Point_Marker and writes their coordinates as text. Triangle_Contour_Lines works on
// its own, from pixel corners and their values. A null canvas draws nothing, though the electrode
// text is still produced.
void draw_plus_marker(int32_t x, int32_t y, Canvas* c)
{
    if (!c) return;
    c->Draw_Rectangle(x - 3, y - 1, x + 3, y + 1);
    c->Draw_Rectangle(x - 1, y - 3, x + 1, y + 3);
}

void Draw_Star_Marker(int32_t x, int32_t y, Canvas* c)
{
    if (!c) return;
    c->Draw_Line(x - 2, y, x + 2, y);
    c->Draw_Line(x, y - 2, x, y + 2);
    c->Draw_Line(x - 2, y - 2, x + 2, y + 2);
    c->Draw_Line(x + 2, y - 2, x - 2, y + 2);
}

void Draw_Point_Marker(int32_t bar, int32_t size, double depth, int32_t x, int32_t y, Canvas* c)
{
    if (!c) return;
    // A bar is a solid block of seven lines and ignores both size and depth.
    if (bar) {
        for (int32_t k = y - 3; k <= y + 3; ++k) c->Draw_Line(x - 4, k, x + 4, k);
        return;
    }
    switch (size) {
    case 0:
        c->Draw_Line(x - 1, y, x + 1, y);
        c->Draw_Line(x, y - 1, x, y + 1);
        break;
    case 1:
        // At this size the shape itself tells the depth: a diagonal cross away from zero, an
        // upright one at zero. It returns at once so that the star below is not drawn over it.
        if (depth != 0) {
            c->Draw_Line(x - 2, y - 2, x + 2, y + 2);
            c->Draw_Line(x + 2, y - 2, x - 2, y + 2);
        } else {
            c->Draw_Line(x - 3, y, x + 3, y);
            c->Draw_Line(x, y - 3, x, y + 3);
        }
        return;
    case 2:
        c->Draw_Rectangle(x - 3, y - 1, x + 3, y + 1);
        c->Draw_Rectangle(x - 1, y - 3, x + 1, y + 3);
        break;
    case 3:
        c->Draw_Rectangle(x - 4, y - 1, x + 4, y + 1);
        c->Draw_Rectangle(x - 1, y - 4, x + 1, y + 4);
        break;
    default:
        c->Draw_Rectangle(x - 5, y - 2, x + 5, y + 2);
        c->Draw_Rectangle(x - 2, y - 5, x + 2, y + 5);
        break;
    }
    if (depth != 0) Draw_Star_Marker(x, y, c);
}

void Draw_Data_Point_Electrodes(const Data_Set& ds, int32_t number, std::string& text, int32_t x0, int32_t y0,
                                double x_scale, double y_scale, double x_min, double y_min, const Canvas_Pen& first,
                                const Canvas_Pen& second, int32_t size, int32_t bar, Canvas* c)
{
    // Readings are numbered from 1. A number out of range leaves text as the caller had it.
    if (number < 1 || number > ds.mdata) return;
    const Data_Point& d = ds.data_point[number - 1];
    const Display_Window& w = ds.System_config.Display_window;
    // Pixel y falls as y grows, so the picture has y upwards. Positions are cut to whole pixels,
    // not rounded: 2.57 at scale 10 from x0 = 50 gives 75. The depth passed is 0, so no star is
    // added.
    auto mark = [&](double x, double y) {
        Draw_Point_Marker(bar, size, 0, static_cast<int32_t>((x - x_min) * x_scale + x0),
                          static_cast<int32_t>(y0 - (y - y_min) * y_scale), c);
    };
    // The text shows file coordinates, not normalised ones: with spxx 2 and x_origin 100, x = 3 is
    // written as 106.
    auto rx = [&](double x) { return ds.spxx * x + ds.x_origin; };
    auto ry = [&](double y) { return ds.spxx * y + ds.y_origin; };
    if (c) c->Select_Pen(first);
    mark(d.xc1, d.yc1);
    if (c) c->Select_Pen(second);
    mark(d.xp1, d.yp1);
    char line[400];
    if (d.num_elec < 3) {
        std::snprintf(line, sizeof line, "Electrode location C1=%.1f,%.1f; P1=%.1f,%.1f;", rx(d.xc1), ry(d.yc1),
                      rx(d.xp1), ry(d.yp1));
    } else {
        if (c) c->Select_Brush(Canvas_Brush{w.brush_green.colour, false});
        mark(d.xp2, d.yp2);
        if (d.num_elec == 3) {
            std::snprintf(line, sizeof line, "Electrode location C1=%.1f,%.1f; P1=%.1f,%.1f; P2=%.1f,%.1f", rx(d.xc1),
                          ry(d.yc1), rx(d.xp1), ry(d.yp1), rx(d.xp2), ry(d.yp2));
        } else {
            if (c) {
                // C2 returns to the pen of C1, since P1 and P2 were drawn with the second one.
                c->Select_Pen(first);
                c->Select_Brush(Canvas_Brush{w.brush_blue.colour, false});
            }
            mark(d.xc2, d.yc2);
            std::snprintf(line, sizeof line, "Electrode location C1=%.1f,%.1f; C2=%.1f,%.1f; P1=%.1f,%.1f; P2=%.1f,%.1f",
                          rx(d.xc1), ry(d.yc1), rx(d.xc2), ry(d.yc2), rx(d.xp1), ry(d.yp1), rx(d.xp2), ry(d.yp2));
        }
    }
    text = line;
    if (c) c->Select_Pen(Canvas_Pen{Colour_Black, 1, Line_Solid});
}

void Triangle_Contour_Lines(int32_t n, const int32_t* x, const int32_t* y, const float* value, const float* level,
                            const Canvas_Pen* pens, Canvas* c)
{
    if (n < 1) return;
    float v[3] = {value[0], value[1], value[2]};
    // Three equal values would leave no edge to interpolate along, so one is shifted slightly.
    // Zeros stay equal, and on_edge then returns the corner.
    if (v[0] == v[1] && v[1] == v[2]) v[2] *= 1.0000001f;
    int o[3] = {0, 1, 2};
    std::sort(o, o + 3, [&](int a, int b) { return v[a] < v[b]; });
    const float vl = v[o[0]], vm = v[o[1]], vh = v[o[2]];
    // Skips triangles that lie wholly outside the levels; this relies on level being in ascending
    // order.
    if (!(vl <= level[n - 1] && vh >= level[0])) return;
    auto on_edge = [&](int a, int b, float va, float vb, float l, int32_t& px, int32_t& py) {
        px = x[a], py = y[a];
        if (va == vb) return; // the corner itself: no division by zero
        // Linear along the edge: between corners of 10 and 20, level 14 lies at t = 0.4, so x from
        // 100 to 150 gives 120.
        const double t = (double(l) - va) / (double(vb) - va);
        px += static_cast<int32_t>(std::lround((x[b] - x[a]) * t));
        py += static_cast<int32_t>(std::lround((y[b] - y[a]) * t));
    };
    for (int32_t k = 0; k < n; ++k) {
        if (level[k] < vl || level[k] > vh) continue;
        int32_t x1, y1, x2, y2;
        // A level within the triangle's range crosses the edge from lowest to highest corner, and
        // the middle value decides which other edge it meets. For values 10, 14 and 20, level 16
        // passes above the middle corner, so the line ends on the edge from 14 to 20, a third of
        // the way along.
        on_edge(o[0], o[2], vl, vh, level[k], x1, y1);
        if (vm >= level[k])
            on_edge(o[0], o[1], vl, vm, level[k], x2, y2);
        else
            on_edge(o[1], o[2], vm, vh, level[k], x2, y2);
        if (c) {
            c->Select_Pen(pens[k]);
            c->Draw_Line(x1, y1, x2, y2);
        }
    }
}
