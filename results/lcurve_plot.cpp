// The L-curve plot; see lcurve_plot.h.
#include "results/lcurve_plot.h"

#include "core/data_set.h"
#include "core/rounding.h"

#include "platform/canvas.h"
#include "platform/window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Two rectangles 6 x 2 and 2 x 6 pixels centred on the point.
void draw_plus_marker(Canvas& c, int x, int y)
{
    c.Draw_Rectangle(x - 3, y - 1, x + 3, y + 1);
    c.Draw_Rectangle(x - 1, y - 3, x + 1, y + 3);
}

Canvas_Pen canvas_pen(const Pen& p) { return {p.colour, p.width, Line_Style(p.style)}; }

void text_centred(Canvas& c, int x, int y, const char* text)
{
    c.Draw_Text(x - c.Text_Extent(text).width / 2, y, text);
}

void tick_label(char* text, size_t size, const Axis_Tick_Set& t, double v)
{
    // Steps above 1 need one decimal, smaller ones two: 4.0 with a step of 2, but 1.50 with a step
    // of 0.5.
    std::snprintf(text, size, t.step > 1 ? "%.1f" : "%.2f", v);
}

// Written up and to the right of the marker, clear of it. Factors below 0.01 get a fifth decimal:
// 0.005 reads 0.00500.
void damping_label(Canvas& c, int x, int y, int cw, int h, double damping)
{
    char text[32];
    std::snprintf(text, sizeof text, damping < 0.01 ? "%.5f" : "%.4f", damping);
    c.Draw_Text(x + cw / 3 + cw, y - h - 3, text);
}

// Pixels per unit of an axis of `length` pixels; a zero covered range counts as one step.
double scale(int length, const Axis_Tick_Set& t) { return length / double(t.range > 0 ? t.range : t.step); }

// The widest tick label of an axis.
int widest_label(Canvas& c, const Axis_Tick_Set& t)
{
    int widest = 0;
    for (int i = 0; i < t.count; ++i) {
        char text[32];
        tick_label(text, sizeof text, t, t.first + float(i) * t.step);
        widest = std::max(widest, c.Text_Extent(text).width);
    }
    return widest;
}

// Vertical-axis ticks at x with labels right-aligned left of it and the title at the middle
// tick, left of the widest label so that neither covers the other; returns the y of the tick
// whose value is exactly 0 (or -1).
int vertical_ticks(Canvas& c, const Axis_Tick_Set& t, double g, int x, int y0, int cw, int h, const char* title,
                   const char* over_title, bool from_first)
{
    const int every = Tick_Label_Every(t.count, t.step * g, h + 2);
    const int widest = widest_label(c, t);
    int zero_y = -1;
    for (int i = 0; i < t.count; ++i) {
        const float v = t.first + float(i) * t.step;
        // Pixel y grows downwards, hence the subtraction. Without from_first the axis has to begin
        // at 0, as the roughness axis does.
        const int y = int(y0 - (from_first ? v - t.first : v) * g);
        c.Draw_Line(x, y, x - 5, y);
        char text[32];
        tick_label(text, sizeof text, t, v);
        const Size e = c.Text_Extent(text);
        if (i % every == 0) c.Draw_Text(x - 8 - cw / 2 - e.width, y - h / 2, text);
        if (i == t.count / 2) {
            const int width = std::max(c.Text_Extent(title).width, over_title ? c.Text_Extent(over_title).width : 0);
            const int tx = std::max(2, x - 8 - cw / 2 - widest - cw - width);
            // Half a step above the middle tick, so the title sits between two tick labels.
            const int ty = int(y - 0.5 * t.step * g) - h / 2;
            c.Draw_Text(tx, ty, title);
            if (over_title) c.Draw_Text(tx, ty - int(1.25 * h), over_title);
        }
        if (v == 0.0f) zero_y = y;
    }
    return zero_y;
}

// skip_first drops the first label but keeps its tick. The curvature panel uses it, where this
// axis may cross the vertical axis at the zero line. Positions leave out t.first, which is 0 for
// the misfit axis.
void misfit_ticks(Canvas& c, const Axis_Tick_Set& t, double g, int x0, int y0, int h, bool skip_first)
{
    const int every = Tick_Label_Every(t.count, t.step * g, widest_label(c, t) + c.Get_Text_Metrics().average_char_width);
    for (int i = 0; i < t.count; ++i) {
        const float v = t.first + float(i) * t.step;
        const int x = int(v * g + x0);
        c.Draw_Line(x, y0, x, y0 + 5);
        char text[32];
        tick_label(text, sizeof text, t, v);
        if (!(skip_first && i == 0) && i % every == 0) text_centred(c, x, y0 + 8, text);
        if (i == t.count / 2) text_centred(c, x, y0 + h + 10, "Data misfit (%)");
    }
}

} // namespace

// Tries 1, 2, 5, 10, 20, 40 and so on until the labels drawn have room. With 12 ticks 10 pixels
// apart and labels of 32, 1 and 2 give 10 and 20 pixels, so every 5th is labelled. It stops at
// `count` or beyond, where only the first tick keeps a label.
int Tick_Label_Every(int count, double spacing, int label_size)
{
    int every = 1;
    while (every < count && every * spacing < label_size) every = every == 1 ? 2 : every == 2 ? 5 : every * 2;
    return every;
}

// The step is a tenth of the largest limit the span reaches, or 0.01 below 0.2. For -2 to 50 the
// span of 52 gives a step of 5, the first tick is lowered from 0 to -5, and 12 ticks reach 50 with
// a range of 55.
Axis_Tick_Set Axis_Ticks(double a, double b)
{
    if (!std::isfinite(a)) a = 0;
    if (!std::isfinite(b)) b = 0;
    // The axis starts at 0 or below, even when all values are positive.
    a = std::fmin(a, 0.0);
    const double c = std::fabs(b - a);
    static const double limits[] = {100, 70, 50, 20, 10, 7, 5, 2, 1, 0.7, 0.5, 0.2};
    static const float steps[] = {10, 7, 5, 2, 1, 0.7f, 0.5f, 0.2f, 0.1f, 0.07f, 0.05f, 0.02f};
    Axis_Tick_Set t;
    t.step = 0.01f;
    for (size_t i = 0; i < sizeof limits / sizeof limits[0]; ++i)
        if (c >= limits[i]) {
            t.step = steps[i];
            break;
        }
    float first = float(round_double(a / t.step)) * t.step;
    // Rounding to the nearest step can land above the lowest value; one step down brings it back
    // onto the axis.
    if (first > a) first -= t.step;
    t.first = first;
    // With both ends 0 one tick remains and the range is 0, the case `scale` treats as one step.
    t.count = 1;
    while (t.first + float(t.count - 1) * t.step < b) ++t.count;
    t.range = float(t.count - 1) * t.step;
    return t;
}

// Draws both panels on the memory canvas and copies it to the window at the end. Drawing also
// changes the settings: the curvature and its range are worked out anew.
void Draw_LCurve_Plot(Data_Set& ds, Display_Window& display, Window* main_window)
{
    if (!display.hdc_mem || !main_window) return;
    LCurve_Settings& lc = ds.LCurve;
    Canvas& c = *display.hdc_mem;
    // Borrowed only to measure and copy the window's font; without it the memory canvas supplies
    // both.
    Canvas* face = Get_Window_Canvas(main_window);
    const Text_Metrics tm = face ? face->Get_Text_Metrics() : c.Get_Text_Metrics();
    const Canvas_Font window_font = face ? face->font : c.font;
    Release_Window_Canvas(main_window);
    const Canvas_Font kept_font = c.font;
    c.Select_Font(window_font);
    c.Set_Background_Mode(Background_Transparent);
    c.Set_Text_Colour(Colour_Black);
    const Canvas_Pen black{Colour_Black, 1, Line_Solid};
    c.Select_Pen(black);
    c.Select_Brush({Colour_White, true});

    const Size client = Client_Size(main_window);
    const int h = tm.height, cw = tm.average_char_width;
    c.Clear(Colour_White);
    // The left panel takes half the width, with 20 character widths at the left for labels and 10
    // spare at the right. A width of 1000 and characters of 8 put the axis from 160 to 420, so Lx
    // is 260.
    const int W2 = client.width / 2, y0 = client.height - 10 * cw, x0 = 20 * cw;
    const int Lx = W2 - 30 * cw, Ly = y0 - 10 * h;
    c.Draw_Line(x0, y0, W2 - 10 * cw, y0);
    c.Draw_Line(x0, y0, x0, 10 * h);

    const Axis_Tick_Set mt = Axis_Ticks(0, lc.misfit_max), rt = Axis_Ticks(0, lc.rough_max);
    const double gx = scale(Lx, mt), gy = scale(Ly, rt);
    const int npts = lc.npts < 0 ? 0 : lc.npts > 128 ? 128 : lc.npts;
    // The origin is a parameter because both panels share one misfit scale and differ only in
    // where it starts.
    auto px = [&](double m, int origin) { return int((m - mt.first) * gx + origin); };
    c.Select_Brush({Colour_Black, false});
    for (int k = 0; k < npts; ++k) {
        const int X = px(lc.points[0][k], x0), Y = int(y0 - (lc.points[1][k] - rt.first) * gy);
        draw_plus_marker(c, X, Y);
        if (k > 0) c.Draw_Line(px(lc.points[0][k - 1], x0), int(y0 - (lc.points[1][k - 1] - rt.first) * gy), X, Y);
        damping_label(c, X, Y, cw, h, lc.points[2][k]);
    }
    // Set only by a completed fit. Samples that are not finite are skipped, and the line runs
    // straight on between their neighbours.
    if (lc.analytic_done == 1) {
        c.Select_Pen(canvas_pen(display.pen_red));
        Point line[128];
        int count = 0;
        for (int j = 0; j < lc.npts_analytic && j < 128; ++j)
            if (std::isfinite(lc.analytic_x[j]) && std::isfinite(lc.analytic_y[j]))
                line[count++] = {px(lc.analytic_x[j], x0), int(y0 - (lc.analytic_y[j] - rt.first) * gy)};
        c.Draw_Polyline(line, count);
        c.Select_Pen(black);
    }
    misfit_ticks(c, mt, gx, x0, y0, h, false);
    vertical_ticks(c, rt, gy, x0, y0, cw, h, "roughness", "  Model  ", false);

    // Curvature: recomputed (and its file rewritten); values that cannot be formed are left
    // out of the range and of the panel.
    ds.Calculate_Numerical_Curvature(ds.namefile_inv);
    bool any = false;
    lc.curv_min = lc.curv_max = 0;
    // Curvature needs a point on either side, so npts points give npts - 2 values, and value k
    // belongs to point k + 1.
    for (int k = 0; k < npts - 2; ++k) {
        const double v = lc.curvature[k];
        if (!std::isfinite(v)) continue;
        if (!any || v < lc.curv_min) lc.curv_min = v;
        if (!any || v > lc.curv_max) lc.curv_max = v;
        any = true;
    }
    if (lc.curv_min > 0) lc.curv_min = 0;
    const int x1 = W2 + x0;
    c.Draw_Line(x1, y0, x1, 10 * h);
    const Axis_Tick_Set ct = Axis_Ticks(lc.curv_min, lc.curv_max);
    const double gc = scale(Ly, ct);
    int previous_x = 0, previous_y = 0;
    bool previous = false;
    for (int k = 0; k < npts - 2; ++k) {
        if (!std::isfinite(lc.curvature[k])) {
            // A missing value breaks the line instead of joining the points around it.
            previous = false;
            continue;
        }
        const int X = px(lc.points[0][k + 1], x1), Y = int(y0 - (lc.curvature[k] - ct.first) * gc);
        draw_plus_marker(c, X, Y);
        if (previous) c.Draw_Line(previous_x, previous_y, X, Y);
        damping_label(c, X, Y, cw, h, lc.points[2][k + 1]);
        previous_x = X, previous_y = Y, previous = true;
    }
    const int zero_y = vertical_ticks(c, ct, gc, x1, y0, cw, h, "Curvature", nullptr, true);
    if (zero_y >= 0) c.Draw_Line(x1, zero_y, x1 + Lx, zero_y);
    // The misfit axis lies along zero curvature when a tick falls exactly there, otherwise along
    // the bottom of the panel.
    misfit_ticks(c, mt, gx, x1, zero_y >= 0 ? zero_y : y0, h, true);

    // The memory canvas outlives this call, so it gets its own font back.
    c.Select_Font(kept_font);
    face = Get_Window_Canvas(main_window);
    if (face) face->Copy_From(c, 0, 0, display.bitmap_width, display.bitmap_height, 0, 0);
    Release_Window_Canvas(main_window);
}
