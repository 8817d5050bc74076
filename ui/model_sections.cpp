// The page of model sections; see model_sections.h.
//
// Positions are normalised units (one unit = spxx in the file's units); a section box
// shows npixel pixels per unit. Everything is drawn into the back buffer, which is then
// copied to the window.
#include "ui/model_sections.h"
#include "ui/page_titles.h"
#include "ui/smooth_bands.h"

#include "ui/colour_classes.h"
#include "ui/dialogs/display_settings_dialogs.h"
#include "ui/shell_state.h"

#include "core/system_helpers.h"
#include "core/trace_file.h"
#include "core/window_drawing.h"

#include "platform/canvas.h"
#include "platform/message_box.h"
#include "platform/window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Draws the page of model sections into the back buffer and copies it to the window. The two
// functions at the end put the values to show into rt_disp and call Display_Sections, which lays
// out the page and then paints it box by box. Display_Window carries the state between the steps:
// orientation gives the block counts, while block extents and label lengths give the scale npixel
// and the box origins that place ticks, blocks and electrodes. The layout steps must therefore run
// before a box is drawn, and a box needs its labels before the next frame overwrites the tick
// positions.
int32_t Round(double v) { return static_cast<int32_t>(std::lround(v)); }

// Horizontal and vertical extents of a section of the present orientation:
// [0] low and [1] high horizontal, [2] low and [3] high vertical.
void Section_Extents(const Display_Window& d, double* e)
{
    // block_extent holds low and high of x, then of y, then of z, as Find_Block_Extent fills it; a
    // section takes the two pairs that lie in its plane.
    const float* b = d.block_extent;
    if (d.draw_type == 0) {
        e[0] = b[0], e[1] = b[1], e[2] = b[2], e[3] = b[3];
    } else if (d.draw_type == 1) {
        e[0] = b[0], e[1] = b[1], e[2] = b[4], e[3] = b[5];
    } else {
        e[0] = b[2], e[1] = b[3], e[2] = b[4], e[3] = b[5];
    }
}

// Ticks along an extent: one per unit, the last dropped when the extent falls short of it.
int32_t Tick_Count(double low, double high)
{
    // A span of 4 gives 5 ticks, 0 to 4. A span of 3.6 rounds up to 4, so the fifth tick would lie
    // outside the box and is dropped; 3.4 rounds down to 3 and keeps its 4 ticks.
    const double span = high - low;
    int32_t n = Round(span) + 1;
    if (span < Round(span)) --n;
    return std::max(n, 1);
}

Canvas_Pen Black_Pen() { return Canvas_Pen{Colour_Black, 1, Line_Solid}; }

} // namespace

// The first layer, row or column of blocks carries the geometry of every section.
void Section_Block_Pair(const Data_Set& ds, const Display_Window& d, int32_t section, int32_t k, int64_t& value_block,
                    int64_t& shape_block)
{
    // Blocks are numbered along x first, then y, then by layer. With nx = 4 and ny = 3, block k =
    // 5 of section 2 along x has j = 1 and layer = 1: its value is block 1 + 4 * (2 + 3) = 21 and
    // its shape block 1 + 4 * 3 = 13.
    const int64_t nx = ds.Model_grid.ngridx - 1, ny = ds.Model_grid.ngridy - 1;
    if (d.draw_type == 0) {
        value_block = section * nx * ny + k;
        shape_block = k;
    } else {
        // k runs across a row before it goes down a layer, so nblock_across must already match
        // draw_type; Orient_Sections sees to that.
        const int64_t j = k % d.nblock_across, layer = k / d.nblock_across;
        if (d.draw_type == 1) {
            value_block = j + nx * (section + ny * layer);
            shape_block = j + nx * (ny * layer);
        } else {
            value_block = section + nx * (j + ny * layer);
            shape_block = nx * (j + ny * layer);
        }
    }
}

void Section_Face(const Display_Window& d, const Model_Block& b, double* h, double* v)
{
    // Each list goes round the outline of one face, so the four points can be passed to
    // Draw_Polygon in this order without its sides crossing. The vertical faces join two of the
    // first four corners to their partners four places on, 0 to 4 and 3 to 7 or 1 to 5.
    static const int horizontal[4] = {0, 1, 2, 3}, along_x[4] = {0, 3, 7, 4}, along_y[4] = {0, 1, 5, 4};
    const int* c = d.draw_type == 0 ? horizontal : d.draw_type == 1 ? along_x : along_y;
    for (int i = 0; i < 4; ++i) {
        h[i] = d.draw_type == 2 ? b.y[c[i]] : b.x[c[i]];
        v[i] = d.draw_type == 0 ? b.y[c[i]] : b.z[c[i]];
    }
}

// Offsets are taken from the low end of the extent, which lies at the frame's left edge. In
// horizontal slices y grows upwards from the frame's bottom; in vertical ones depth grows
// downwards from its top. With npixel 10, a low end of 0 and left = 100, h = 2.5 falls on pixel
// 125.
Pixel Section_Pixel(const Display_Window& d, const Section_Frame& f, double h, double v)
{
    double e[4];
    Section_Extents(d, e);
    const double s = d.npixel;
    Pixel p;
    p.x = f.left + Round((h - e[0]) * s);
    p.y = d.draw_type == 0 ? f.bottom - Round((v - e[2]) * s) : f.top + Round((v - e[2]) * s);
    return p;
}

void Display_Window::Set_Plot_Sections(int32_t ngridx, int32_t ngridy, int32_t nlayers)
{
    // Sets the page back to horizontal slices, one per layer, whatever orientation was chosen
    // before.
    draw_type = 0;
    nsections = nlayers;
    nblock_across = ngridx - 1;
    nblock_down = ngridy - 1;
}

void Display_Window::Orient_Sections(int32_t ngridx, int32_t ngridy, int32_t nlayers)
{
    // ngridx and ngridy count grid lines, one more than the blocks between them, while nlayers
    // already counts blocks. The direction a section does not show gives the number of sections.
    const int32_t nx = ngridx - 1, ny = ngridy - 1;
    if (draw_type == 1) {
        nsections = ny, nblock_across = nx, nblock_down = nlayers;
    } else if (draw_type == 2) {
        nsections = nx, nblock_across = ny, nblock_down = nlayers;
    } else {
        nsections = nlayers, nblock_across = nx, nblock_down = ny;
    }
}

void Display_Window::Calculate_Section_Layout(float extent_x, float extent_y)
{
    margin_left = 70, margin_top = 35, margin_right = 30, margin_bottom = 45;
    // Finds a scale from the margins alone, without the room for labels that Set_Plot_Window takes
    // off. A client area of 1000 by 700 leaves 900 by 590; three columns of 20 units allow 300 /
    // 20 = 15 pixels, two rows of 10 units 29.5, and the smaller, 15, is used.
    plot_width = client_width - margin_right - margin_left;
    plot_height = client_height - margin_bottom - margin_top - 30;
    const int32_t columns = std::clamp(ndispx, 1, 8), rows = std::clamp(ndispy, 1, 8);
    // An empty extent or a window smaller than its margins leaves npixel as it was.
    if (extent_x > 0 && extent_y > 0 && plot_width > 0 && plot_height > 0)
        npixel = std::max(0.75f, std::min(float(plot_width / columns) / extent_x, float(plot_height / rows) / extent_y));
}

void Display_Window::Set_Plot_Window(float horizontal, float vertical)
{
    // The strip left of a frame must hold the longest vertical label, so Check_Tick_Labels has to
    // set max_strlen_y first. Six characters of 8 pixels need 48; short labels still get 30.
    frame_border_left = std::max(max_strlen_y * htexts, 30);
    text_left = htexts + htexts / 2;
    text_above = text_below = vtexts + vtexts / 2;
    plot_width = client_width - margin_right - margin_left;
    plot_height = client_height - margin_bottom - margin_top - 30;
    // With fixed_npixel equal to 1 the scale already in npixel is kept instead of being fitted to
    // the window. The divisions below need ndispx and ndispy of at least 1, which Display_Sections
    // ensures by clamping them.
    if (fixed_npixel != 1 && horizontal > 0 && vertical > 0) {
        const float across = float(plot_width / ndispx - frame_border_left - text_left) / horizontal;
        const float down = float(plot_height / ndispy - 2 * text_above) / vertical;
        npixel = std::min(across, down);
        // Whole pixels per unit space the ticks evenly. Small scales keep their fraction, as
        // rounding 1.9 down to 1 would nearly halve the drawing.
        if (npixel > 3) npixel = std::floor(npixel);
    }
    if (npixel > 10) npixel -= 1;
    // A page too small for its boxes still draws them one pixel per unit at least.
    if (!(npixel > 0)) npixel = 1;
    frame_draw_x = Round(npixel * horizontal);
    frame_draw_y = Round(npixel * vertical);
    const int32_t h = text_above + text_below + frame_draw_y;
    const int32_t w = frame_draw_x + text_left + frame_border_left;
    // Grows into the rectangle round the boxes; the misfit line, the survey title and their
    // distance from the page are taken from it.
    draw_window = Draw_Rect{};
    for (int32_t r = 0; r < ndispy; ++r)
        for (int32_t c = 0; c < ndispx; ++c) {
            const int32_t k = r * ndispx + c;
            // The box arrays end at Max_Boxes, so cells of the page beyond that get no place.
            if (k >= Max_Boxes) continue;
            const int32_t top = margin_top + r * h;
            const int32_t x = htexts + htexts / 2 + margin_left + c * (w + 2 * htexts);
            box_rect[k] = Draw_Rect{x, top, x + w, top + h};
            // The origin is the lower left corner of the frame, not of the box. It can be found
            // with text_above because the strips above and below are equally high: with strips of
            // 24 and a frame of 200, the box is 248 high and its origin 224 below its top.
            box_origin[k] = Box_Origin{x + 10, top + h - text_above};
            if (k == 0) {
                draw_window = box_rect[k];
            } else {
                draw_window.left = std::min(draw_window.left, box_rect[k].left);
                draw_window.top = std::min(draw_window.top, box_rect[k].top);
                draw_window.right = std::max(draw_window.right, box_rect[k].right);
                draw_window.bottom = std::max(draw_window.bottom, box_rect[k].bottom);
            }
        }
}

void Display_Window::Invert_Set_Initial_Settings_Display(float, int32_t, int32_t, Window* window)
{
    if (!hdc_mem || !window) return;
    Canvas* face = Get_Window_Canvas(window);
    // Copies from the window into the back buffer, the opposite direction to the copy that ends
    // Display_Sections, so the buffer starts with the picture now on the screen.
    if (face) hdc_mem->Copy_From(*face, 0, 0, face->width, face->height, 0, 0);
    Release_Window_Canvas(window);
}

void Find_Block_Extent(const Data_Set& ds, Display_Window& d)
{
    const Model_Grid& g = ds.Model_grid;
    float* e = d.block_extent;
    // Without blocks the extents are zero rather than the huge start values below, which would
    // otherwise reach the scale and the tick counts.
    if (g.nmodel_blocks < 1) {
        std::fill(e, e + 6, 0.0f);
        return;
    }
    // Low ends start above and high ends below the coordinates expected, so the first corner
    // replaces both.
    e[0] = e[2] = e[4] = 1e30f;
    e[1] = e[3] = e[5] = -1e30f;
    // A tank's model ends at its bottom: the layers below are not drawn.
    for (int32_t b = 0; b < g.Blocks_In_Tank(); ++b)
        for (int c = 0; c < 8; ++c) {
            const Model_Block& k = g.blocks[b];
            e[0] = std::min(e[0], k.x[c]), e[1] = std::max(e[1], k.x[c]);
            e[2] = std::min(e[2], k.y[c]), e[3] = std::max(e[3], k.y[c]);
            e[4] = std::min(e[4], k.z[c]), e[5] = std::max(e[5], k.z[c]);
        }
}

void Check_Tick_Labels(const Data_Set& ds, Display_Window& d, int32_t decimals)
{
    char label[40];
    d.label_width_x = 0;
    for (int32_t i = 0; i < ds.Model_grid.ngridx; ++i) {
        Format_Coordinate(i * ds.spxx + ds.x_origin, label, decimals);
        // Widths are estimated as characters times htexts, with one character to spare here and
        // two for the vertical labels. A label of six characters at 8 pixels counts as 56 across
        // and 64 down the side.
        d.label_width_x = std::max(d.label_width_x, int32_t(std::strlen(label) + 1) * d.htexts);
    }
    d.label_width_y = 0;
    d.max_strlen_y = 0;
    for (int32_t i = 0; i < ds.Model_grid.ngridy; ++i) {
        Format_Coordinate(d.draw_type == 0 ? i * ds.spxx + ds.y_origin : i * ds.spxx, label, decimals);
        const int32_t length = int32_t(std::strlen(label));
        d.label_width_y = std::max(d.label_width_y, (length + 2) * d.htexts);
        d.max_strlen_y = std::max(d.max_strlen_y, length);
    }
}

Section_Frame Draw_Section_Frame(Display_Window& d, int32_t box, Canvas* canvas)
{
    Section_Frame f;
    f.left = d.box_origin[box].x;
    f.bottom = d.box_origin[box].y;
    f.right = f.left + d.frame_draw_x;
    f.top = f.bottom - d.frame_draw_y;
    double e[4];
    Section_Extents(d, e);
    // Tick counts are stored before the canvas is tested, so a call without a canvas still returns
    // the frame and sets them.
    d.nticks_x = Tick_Count(e[0], e[1]);
    d.nticks_y = Tick_Count(e[2], e[3]);
    if (!canvas) return f;
    canvas->Select_Pen(Black_Pen());
    // The border runs one pixel outside the frame, which leaves the frame's own area to the
    // colours.
    draw_line(f.left - 1, f.bottom + 1, f.right, f.bottom + 1, canvas);
    draw_line(f.left - 1, f.bottom + 1, f.left - 1, f.top, canvas);
    draw_line(f.left - 1, f.top - 1, f.right + 1, f.top - 1, canvas);
    draw_line(f.right + 1, f.bottom + 1, f.right + 1, f.top - 1, canvas);
    const double s = d.npixel;
    // Used as a bit mask on the tick number: 3 draws every fourth tick, 1 every second and 0 each
    // one, so that ticks do not merge at small scales.
    const int32_t mask = s < 2 ? 3 : s < 4 ? 1 : 0;
    for (int32_t i = 0; i < d.nticks_x; ++i) {
        const int32_t u = Round(f.left + i * s);
        // Stored before the mask can skip the tick, because Draw_Tick_Labels chooses its ticks by
        // its own rule and may need one that was not drawn here.
        if (i < Display_Window::max_ticks) d.tick_x[i] = u;
        if (i & mask) continue;
        draw_line(u, f.bottom + 1, u, f.bottom + 4, canvas);
        draw_line(u, f.top - 1, u, f.top - 4, canvas);
    }
    for (int32_t i = 0; i < d.nticks_y; ++i) {
        // Runs in the same direction as Section_Pixel, up for y and down for depth, so ticks and
        // blocks stay in line.
        const int32_t w = d.draw_type == 0 ? Round(f.bottom - i * s) : Round(f.top + i * s);
        if (i < Display_Window::max_ticks) d.tick_y[i] = w;
        if (i & mask) continue;
        draw_line(f.left, w, f.left - 3, w, canvas);
        draw_line(f.right + 1, w, f.right + 4, w, canvas);
    }
    return f;
}

void Draw_Block_Section(const Data_Set& ds, Display_Window& d, int32_t section, const Section_Frame& f, Canvas* canvas)
{
    const int64_t blocks = int64_t(d.nblock_across) * d.nblock_down;
    for (int64_t k = 0; k < blocks && canvas; ++k) {
        int64_t value_block, shape_block;
        Section_Block_Pair(ds, d, section, static_cast<int32_t>(k), value_block, shape_block);
        // The numbers come from the page's layout, so they are checked against the model before
        // blocks and rt_disp are read with them.
        if (value_block >= ds.Model_grid.nmodel_blocks || shape_block >= ds.Model_grid.nmodel_blocks) continue;
        double h[4], v[4];
        Section_Face(d, ds.Model_grid.blocks[shape_block], h, v);
        Point corners[4];
        for (int i = 0; i < 4; ++i) {
            const Pixel p = Section_Pixel(d, f, h[i], v[i]);
            corners[i] = Point{p.x, p.y};
        }
        const int32_t c = Value_Class(d, ds.rt_disp[value_block]);
        canvas->Select_Pen(Class_Pen(d, c));
        canvas->Select_Brush(Class_Brush(d, c));
        canvas->Draw_Polygon(corners, 4);
    }
    // Electrodes come after the polygons, which would otherwise cover them.
    Draw_Section_Electrodes(ds, d, section, f, canvas);
}

void Draw_Section_Electrodes(const Data_Set& ds, Display_Window& d, int32_t section, const Section_Frame& f,
                             Canvas* canvas)
{
    // Electrodes are marked in the first horizontal slice alone, and only when the setting asks
    // for it.
    if (!canvas || d.draw_type != 0 || section != 0 || d.disp_elecs_first_layer != 1) return;
    canvas->Select_Pen(Black_Pen());
    canvas->Select_Brush(Canvas_Brush{Colour_Black, false});
    for (int32_t e = 0; e < ds.num_point_elecs; ++e) {
        const Pixel p = Section_Pixel(d, f, ds.point_elec[e].xloc, ds.point_elec[e].yloc);
        const int32_t x = p.x, y = p.y;
        if (d.elec_marker_size == 0) {
            canvas->Draw_Line(x - 1, y, x + 1, y);
            canvas->Draw_Line(x, y - 1, x, y + 1);
        } else {
            // Two crossed rectangles form a thick plus: a is the reach of its arms and b half
            // their thickness.
            const int32_t a = d.elec_marker_size == 1 ? 3 : 4, b = d.elec_marker_size == 1 ? 1 : 2;
            canvas->Draw_Rectangle(x - a, y - b, x + a, y + b);
            canvas->Draw_Rectangle(x - b, y - a, x + b, y + a);
        }
    }
}

void Draw_Tick_Labels(const Data_Set& ds, Display_Window& d, const Section_Frame& f, int32_t step, int32_t decimals,
                      Canvas* canvas)
{
    if (!canvas) return;
    canvas->Select_Pen(Black_Pen());
    canvas->Set_Background_Mode(Background_Transparent);
    const bool relative = d.relative_coordinates == 1 && d.draw_type == 0;
    // The horizontal axis runs along y in sections along y.
    const double h_origin = d.draw_type == 2 ? ds.y_origin : ds.x_origin;
    char label[40];
    int32_t previous_end = -1000000;
    const int32_t across = std::min(d.nticks_x, Display_Window::max_ticks);
    for (int32_t i = 0; i < across; ++i) {
        // This test works only for a step that is a power of two: a step of 4 gives the mask 3 and
        // keeps ticks 0, 4, 8 and so on.
        if (i & (step - 1)) continue;
        Format_Coordinate(i * ds.spxx + (relative ? 0.0 : h_origin), label, decimals);
        const int32_t length = int32_t(std::strlen(label));
        const int32_t start = d.tick_x[i] - length * d.htexts / 2;
        // Skips a label that would touch the last one written. Four characters of 8 pixels centred
        // on tick 200 start at 184 and block the line up to 224, a character's gap included.
        if (start <= previous_end) continue;
        canvas->Draw_Text(start, f.bottom + 7, label);
        draw_line(d.tick_x[i], f.bottom + 1, d.tick_x[i], f.bottom + 7, canvas);
        previous_end = start + (length + 1) * d.htexts;
    }
    int32_t last_y = 0;
    bool any = false;
    const int32_t down = std::min(d.nticks_y, Display_Window::max_ticks);
    for (int32_t i = 0; i < down; ++i) {
        const double value = d.draw_type == 0 ? i * ds.spxx + (relative ? 0.0 : ds.y_origin) : i * ds.spxx;
        Format_Coordinate(value, label, decimals);
        const int32_t length = int32_t(std::strlen(label));
        int32_t y = d.tick_y[i] - d.vtexts / 2;
        if (i == 0) y -= d.vtexts / 4;
        if (any && std::abs(last_y - y) < d.vtexts) continue;
        canvas->Draw_Text(f.left - d.htexts / 2 - 1 - (length + 1) * d.htexts, y, label);
        draw_line(f.left, d.tick_y[i], f.left - 6, d.tick_y[i], canvas);
        last_y = y;
        any = true;
    }
}

void Data_Set::Display_Sections(int32_t draw, int32_t ip, Display_Window& d, Window* window)
{
    Model_Grid& g = Model_grid;
    repaint_window(window);
    Canvas* buffer = d.hdc_mem;
    Canvas* face = window ? Get_Window_Canvas(window) : nullptr;
    d.Set_Font(buffer);
    if (face) {
        d.Set_Font(face);
        Release_Window_Canvas(window);
    }
    if (buffer) buffer->Clear(Colour_White);
    // Beyond 10000 grid nodes the page falls back to plain blocks, and the setting stays changed
    // in d. The product is taken in 64 bits so that it cannot overflow.
    if (int64_t(g.ngridx) * g.ngridy > 10000) d.type_display = 0;
    d.Orient_Sections(g.ngridx, g.ngridy, g.Layers_In_Tank());
    d.ndispx = std::clamp(d.ndispx, 1, 8);
    d.ndispy = std::clamp(d.ndispy, 1, 8);
    d.nboxes = d.ndispx * d.ndispy;
    // Drops rows that would stay empty, which gives the others more height. Five sections on a
    // page of 3 columns by 4 rows need (5 + 2) / 3 = 2 rows.
    if (d.nsections < d.nboxes) {
        d.nboxes = d.nsections;
        d.ndispy = std::max(1, (d.nsections + d.ndispx - 1) / d.ndispx);
    }
    Find_Block_Extent(*this, d);
    const float* b = d.block_extent;
    double largest = 0;
    for (int k = 0; k < 4; ++k) largest = std::max(largest, std::fabs(spxx * b[k]));
    // The coordinate labels take the legend's precision of the largest coordinate.
    const int32_t decimals = Legend_Decimals(static_cast<float>(largest));
    char label[40];
    Format_Coordinate(largest, label, decimals);
    d.label_length = int32_t(std::strlen(label)) + 1;
    Check_Tick_Labels(*this, d, 2);
    double e[4];
    Section_Extents(d, e);
    // Needs the extents of Find_Block_Extent and the label length of Check_Tick_Labels, so it
    // follows both.
    d.Set_Plot_Window(static_cast<float>(e[1] - e[0]), static_cast<float>(e[3] - e[2]));
    // The choice between logarithmic and linear values is made for this drawing only.
    if (d.contours_set != 1)
        Auto_Contour_Values(ip, d.log_contours, d.contour_values, d.nbound, g.Blocks_In_Tank(), rt_disp);
    const int32_t larger = std::max(g.ngridx, g.ngridy);
    // Powers of two, as Draw_Tick_Labels requires; a grid of 60 lines gets a label at every eighth
    // tick at most.
    const int32_t step = larger > 250 ? 32 : larger > 100 ? 16 : larger > 50 ? 8 : larger > 30 ? 4 : 2;
    // Other values of draw end here, with the layout and contour values set but model_displayed
    // unchanged.
    if (draw != 1 || !buffer) return;

    buffer->Set_Background_Mode(Background_Transparent);
    // A large font makes the layer titles wider than their boxes; they are fitted as a row.
    const std::vector<Placed_Text> titles =
        d.draw_type == 0 ? Layer_Titles(*this, d, *buffer) : std::vector<Placed_Text>();
    for (int32_t j = 0; j < d.nboxes; ++j) {
        const Section_Frame f = Draw_Section_Frame(d, j, buffer);
        if (size_t(j) < titles.size()) {
            const Placed_Text& t = titles[size_t(j)];
            buffer->Draw_Text(t.x, t.y, t.text.c_str());
        }
        // Draw_Block_Section marks the electrodes itself; after the smooth fill they need a call
        // of their own.
        if (d.type_display == 1) {
            Fill_Smooth_Section(*this, d, j, f, buffer);
            Draw_Section_Electrodes(*this, d, j, f, buffer);
        } else {
            Draw_Block_Section(*this, d, j, f, buffer);
        }
        // The frame again over the colours that reach the box's edge.
        Draw_Section_Frame(d, j, buffer);
        Draw_Tick_Labels(*this, d, f, step, decimals, buffer);
    }
    buffer->Select_Pen(Canvas_Pen{Colour_Black, 1, Line_Solid});
    // The progress strip covers the bottom of the window.
    Draw_Legend(d, d.disp_resolution, ip, buffer, d.client_height - System_config.status_height);
    char text[100];
    if (ip > 0) {
        std::snprintf(text, sizeof text, "Iteration %d, Data misfit %.3f", nitcount, rmsip[std::max(nitcount, 0)]);
    } else {
        // A time-lapse page shows the run's misfit of all series, as the run did, not the
        // first series' own. Chosen through a pointer: the bounds sanitizer misreads a
        // subscript of a conditional between two arrays.
        const float* misfits = ntime > 1 ? rms_all_series_iter : rmsl;
        std::snprintf(text, sizeof text, "Iteration %d, Data misfit %.2f", nitcount, misfits[std::max(nitcount, 0)]);
    }
    buffer->Draw_Text(d.draw_window.left, d.draw_window.top - d.vtexts, text);
    // The title may have to share the misfit line, so it is told where that text ends.
    const Placed_Text title =
        Survey_Title(d, main_title, d.draw_window.left + buffer->Text_Extent(text).width, *buffer);
    buffer->Draw_Text(title.x, title.y, title.text.c_str());
    face = window ? Get_Window_Canvas(window) : nullptr;
    if (face) {
        face->Copy_From(*buffer, 0, 0, d.bitmap_width, d.bitmap_height, 0, 0);
        Release_Window_Canvas(window);
    }
    d.model_displayed = 1;
}

Command_Outcome Display_Resistivity_Model_Inv_Select(Data_Set& ds, int32_t draw, Display_Window& d, Window* window)
{
    Command_Outcome outcome = Command_Done;
    if (ds.display_skip_dialogs != 1) outcome = Call_Set_Display_Options(ds, shell.current_option, window);
    if (ds.Read_Model_Binary_File(ds.nitcount, ds.rt, ds.ip_model) != 1) {
        Message_Box(nullptr, "Error in reading binary file", "Message", Box_Ok | Box_Icon_Exclamation);
        // Cleared on failure too, so the next display asks its questions again.
        ds.display_skip_dialogs = 0;
        return Command_Failed;
    }
    const int32_t n = ds.Model_grid.nmodel_blocks;
    const bool ip = d.ip_disp == 1 && ds.Data_ip.typeip > 0;
    const float* source;
    // Resolution values, once read and asked for, take the place of the model itself.
    if (ds.Sens_reso.reso_read && d.disp_resolution)
        source = ip ? ds.Sens_reso.reso_ip_values() : ds.Sens_reso.reso_values();
    else if (ip)
        source = ds.ip_model;
    else
        source = ds.rt + int64_t(std::clamp(d.time_disp, 1, std::max(ds.ntime, 1)) - 1) * n;
    std::memmove(ds.rt_disp, source, sizeof(float) * static_cast<size_t>(n));
    // A cancelled contour dialog changes the outcome but not the drawing, which still follows.
    if (ds.display_skip_dialogs != 1 && Call_Type_Contour_Select(ds, window) != Command_Done) outcome = Command_Failed;
    ds.Display_Sections(draw, d.ip_disp, d, window);
    ds.display_skip_dialogs = 0;
    return outcome;
}

void Display_Resistivity_Model_Iteration(Data_Set& ds, int32_t draw, Display_Window& d, Window* window)
{
    const int32_t n = ds.Model_grid.nmodel_blocks;
    if (ds.ntime > 1 && draw != 0) {
        for (int32_t t = 0; t < ds.ntime; ++t) {
            // Pauses between series, not before the first, so that each picture can be seen before
            // the next replaces it.
            if (t > 0) wait_ticks(1200);
            std::memcpy(ds.rt_disp, ds.rt + int64_t(t) * n, sizeof(float) * static_cast<size_t>(n));
            ds.Display_Sections(draw, 0, d, window);
        }
        return;
    }
    // With draw at 0 the values in rt_disp are left alone and the call below updates the layout
    // without painting.
    if (draw > 0) std::memcpy(ds.rt_disp, ds.rt, sizeof(float) * static_cast<size_t>(n));
    ds.Display_Sections(draw, 0, d, window);
}
