// The mesh plot; see mesh_plot.h.
#include "ui/mesh_plot.h"
#include "ui/colour_classes.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/model_grid_picture.h"

#include "core/program_instances.h"
#include "core/rounding.h"
#include "core/sorting.h"

#include "platform/canvas.h"
#include "platform/window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Draws the mesh elements picture by picture on the window's canvas, either level by level in plan
// view or as vertical slices, with the model grid in red on top. The plot method settles one scale
// and the panel origins in a Plot_Frame, packs them with the grid lines and electrodes into a
// Plot_Context and hands that to plot_levels or plot_slices. After each picture the canvas is
// given back and a prompt is shown; its answer travels through plot_next_level, and a plot that
// goes on must fetch a new canvas. The plot type and the electrode switch come from fields that
// the selection dialog sets beforehand.
constexpr float Pi = 3.14159265f;
// Padding for captions: drawn on an opaque background, the blanks wipe out the tail of a longer
// caption left by the picture before.
const std::string blanks(28, ' ');

// The scale and panel origins of one plot.
struct Plot_Frame {
    float scale = 1;
    float xmin = 0, ymin = 0, zmin = 0;
    int32_t width_x = 0, width_y = 0, height_y = 0, height_z = 0; // panel sizes in pixels
    // Depends on the width of the left panel, so it is filled in after the scale is known.
    int32_t right_panel = 0;
    int32_t H(float v, float vmin, int32_t panel) const { return panel + round_float(scale * (v - vmin)); }
    // Plan view has y growing upwards: ymin lands on the bottom edge at 165 + height_y and ymax at
    // 165.
    int32_t Plan_Y(float y) const { return 165 + height_y - round_float(scale * (y - ymin)); }
    // Slices have z growing downwards, with the smallest z on the top edge at 155.
    int32_t Slice_Y(float z) const { return 155 + round_float(scale * (z - zmin)); }
};

// The blue of side elements takes precedence over the element kind, but in plan view alone; slices
// colour the same element by its shape and jacobian.
Canvas_Brush element_brush(const Display_Window& d, const Mesh_Element& e, bool plan)
{
    if (plan && e.side_flags != 0) return Fixed_Brush(d.brush_blue);
    if (e.tetra) return Fixed_Brush(e.jacobian == 1 ? d.brush_orange : d.brush_yellow);
    return Fixed_Brush(e.jacobian == 1 ? d.brush_green : d.brush_cyan);
}

void panel_background(Canvas* c, int32_t x, int32_t y, int32_t w, int32_t h)
{
    c->Select_Pen(Canvas_Pen{Colour_Black, 1, Line_Solid});
    c->Select_Brush(Canvas_Brush{Colour_White, false});
    // The extra pixel makes the white area reach x + w and y + h, where the outermost elements
    // end. Filling it also wipes the picture before.
    c->Draw_Rectangle(x, y, x + w + 1, y + h + 1);
}

void text_line(Canvas* c, int32_t x, int32_t y, const char* text)
{
    c->Set_Background_Mode(Background_Opaque);
    c->Draw_Text(x, y, (std::string(text) + blanks).c_str());
}

// How far the right panel's caption goes down so that the left one, `left_text` from x = 30,
// stays readable: one line when the left caption reaches the right panel, else none.
int32_t caption_drop(Canvas* c, const char* left_text, int32_t right_panel)
{
    // With a caption 200 pixels wide, characters of 8 and the right panel at 230, 30 + 200 + 8 =
    // 238 passes 230, so the right caption drops by one text height and a pixel.
    const Text_Metrics m = c->Get_Text_Metrics();
    return 30 + c->Text_Extent(left_text).width + m.average_char_width > right_panel ? m.height + 1 : 0;
}

void electrode_circle(Canvas* c, const Display_Window& d, int32_t x, int32_t y)
{
    c->Select_Pen(Canvas_Pen{Colour_Black, 1, Line_Solid});
    c->Select_Brush(Fixed_Brush(d.brush_crimson));
    c->Draw_Ellipse(x - 5, y - 5, x + 5, y + 5);
}

// One polygon of pixel points: a line for two, a filled polygon for three or more.
void draw_points(Canvas* c, const Point* points, int32_t n)
{
    if (n == 2) c->Draw_Line(points[0].x, points[0].y, points[1].x, points[1].y);
    else if (n >= 3) c->Draw_Polygon(points, n);
}

// Borrows the mesh, the grid lines and the electrodes, which must outlive the plot, but holds its
// own copy of the frame.
struct Plot_Context {
    SemiStructured& ss;
    const Display_Window& d;
    // Valid until next_picture releases it; the plot loops replace it before they draw again.
    Canvas* c;
    Window* window;
    Plot_Frame f;
    const double* xgrid;
    int32_t ngridx;
    const double* ygrid;
    int32_t ngridy;
    int32_t nelec;
    const Point_Electrode* elec;
};

// After each picture: the prompt; true when the plot goes on.
bool next_picture(Plot_Context& p)
{
    // The canvas is given back before the dialog opens, so the caller's pointer must not be used
    // afterwards.
    Release_Window_Canvas(p.window);
    SmallBoxDiaProc(p.window);
    // The dialog writes its answer into Data_set and Data_sub, so the mesh plotted has to belong
    // to one of them for the reply to be seen here.
    return p.ss.plot_next_level == 1;
}

void plot_levels(Plot_Context& p)
{
    SemiStructured& ss = p.ss;
    const Display_Window& d = p.d;
    Canvas* c = p.c;
    const Plot_Frame& f = p.f;
    const int32_t panels[2] = {30, f.right_panel};
    for (int32_t level = 1; level <= ss.nblk_z; ++level) {
        ss.plot_level = level;
        for (int32_t panel : panels) panel_background(c, panel, 165, f.width_x, f.height_y);
        // The table holds 1-based element numbers and needs one entry more than there are levels:
        // entries 1 and 101 make level 1 the elements 1 to 100, read as elements[0] to
        // elements[99].
        const int32_t first = ss.level_first_element[level - 1], last = ss.level_first_element[level] - 1;
        int32_t hexahedra = 0, tetrahedra = 0, right_end = 30;
        c->Select_Pen(Fixed_Pen(d.pen_black));
        for (int32_t n = first; n <= last; ++n) {
            const Mesh_Element& e = ss.elements[n - 1];
            // Tetrahedra wait for the second pass, because their outline differs between the two
            // panels while a hexahedron shows the same rectangle in both.
            if (e.tetra) continue;
            c->Select_Brush(element_brush(d, e, true));
            for (int32_t panel : panels) {
                // Corners 0 and 6 serve as opposite corners of the rectangle; the min and max
                // below put them in order, which Plan_Y reverses for y.
                const int32_t x1 = f.H(e.x[0], f.xmin, panel), x2 = f.H(e.x[6], f.xmin, panel);
                const int32_t y1 = f.Plan_Y(e.y[0]), y2 = f.Plan_Y(e.y[6]);
                c->Draw_Rectangle(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
                right_end = std::max(right_end, std::max(x1, x2));
            }
            ++hexahedra;
        }
        char text[256];
        std::snprintf(text, sizeof text, "Level %d", level);
        c->Set_Background_Mode(Background_Opaque);
        // right_end has taken in the right panel too, so the title is centred over both: with
        // right_end 630 and a text 60 wide it starts at 300.
        c->Draw_Text((30 + right_end - c->Text_Extent(text).width) / 2, 135, text);
        for (int32_t n = first; n <= last; ++n) {
            const Mesh_Element& e = ss.elements[n - 1];
            if (!e.tetra) continue;
            ++tetrahedra;
            float zlow = e.z[0], zhigh = e.z[0];
            for (int32_t k = 1; k < 4; ++k) zlow = std::min(zlow, e.z[k]), zhigh = std::max(zhigh, e.z[k]);
            c->Select_Brush(element_brush(d, e, true));
            // Side 0 draws the face at the smallest z in the left panel, side 1 the face at the
            // largest z in the right one.
            for (int32_t side = 0; side < 2; ++side) {
                float x[4], y[4];
                int32_t m = 0;
                for (int32_t k = 0; k < 4; ++k)
                    if (std::fabs(e.z[k] - (side == 0 ? zlow : zhigh)) <= 0.001f) x[m] = e.x[k], y[m++] = e.y[k];
                // An element that meets this side in a point or an edge has no face here. Corner
                // depths 0, 0, 0, 1 give a triangle on the left and nothing on the right; 0, 0, 1,
                // 1 give nothing in either panel, yet the element is still counted.
                if (m < 3) continue;
                Sort_Points_Around_Centre(m, x, y);
                Point pts[4];
                for (int32_t k = 0; k < m; ++k) pts[k] = Point{f.H(x[k], f.xmin, panels[side]), f.Plan_Y(y[k])};
                c->Draw_Polygon(pts, m);
            }
        }
        // Electrodes are marked on the first level and in the left panel alone, before the red
        // grid lines that may cross them.
        if (level == 1 && ss.display_mesh_electrodes == 1)
            for (int32_t k = 0; k < p.nelec; ++k)
                if (p.elec[k].used_flag > 0)
                    electrode_circle(c, d, f.H(float(p.elec[k].xloc), f.xmin, 30), f.Plan_Y(float(p.elec[k].yloc)));
        c->Select_Pen(Fixed_Pen(d.pen_red));
        c->Select_Brush(Fixed_Brush(d.brush_red));
        for (int32_t panel : panels) {
            const int32_t x1 = f.H(float(p.xgrid[0]), f.xmin, panel), x2 = f.H(float(p.xgrid[p.ngridx - 1]), f.xmin, panel);
            const int32_t y1 = f.Plan_Y(float(p.ygrid[0])), y2 = f.Plan_Y(float(p.ygrid[p.ngridy - 1]));
            Draw_Thick_Rectangle(c, x1, y1, x2, y2);
            for (int32_t i = 0; i < p.ngridx; ++i) {
                const int32_t x = f.H(float(p.xgrid[i]), f.xmin, panel);
                c->Draw_Line(x, y1, x, y2);
            }
            for (int32_t j = 0; j < p.ngridy; ++j) {
                const int32_t y = f.Plan_Y(float(p.ygrid[j]));
                c->Draw_Line(x1, y, x2, y);
            }
        }
        const int32_t y = 177 + f.height_y;
        std::snprintf(text, sizeof text,
                      "Level %d.  Rectangular elements %d  Tetrahedral elements %d  Total level %d  Total all %d",
                      level, hexahedra, tetrahedra, hexahedra + tetrahedra, ss.number_elements);
        text_line(c, 30, y, text);
        // Must come before the next snprintf, while text still holds the left caption that is
        // being measured.
        const int32_t right_y = y + caption_drop(c, text, f.right_panel);
        std::snprintf(text, sizeof text, "Level %d.  Bottom mesh.", level);
        text_line(c, f.right_panel, right_y, text);
        if (!next_picture(p)) return;
        // Both the local pointer and the one in the context are renewed, since next_picture works
        // on the window and leaves them pointing at the released canvas.
        c = p.c = Get_Window_Canvas(p.window);
        if (!c) return;
    }
}

// Slices between grid lines across x (across_x true: X-Z, slices along y positions) or y.
void plot_slices(Plot_Context& p, bool xz)
{
    SemiStructured& ss = p.ss;
    const Display_Window& d = p.d;
    const Plot_Frame& f = p.f;
    const double* lines = xz ? p.ygrid : p.xgrid;
    const int32_t count = xz ? p.ngridy : p.ngridx;
    const double* across = xz ? p.xgrid : p.ygrid;
    const int32_t across_count = xz ? p.ngridx : p.ngridy;
    const float across_min = xz ? f.xmin : f.ymin;
    // Three grid lines, that is two slices, are the least that is plotted.
    if (count < 3) return;
    const int32_t width = xz ? f.width_x : f.width_y;
    const int32_t panels[2] = {30, f.right_panel};
    // k is the 1-based number of the slice in the left panel and k + 1 that of the right one, so
    // each round moves on by two.
    for (int32_t k = 1;; k += 2) {
        ss.plot_level = k;
        Canvas* c = p.c;
        panel_background(c, 30, 155, width, f.height_z);
        char text[2][160]; // the captions of the two panels
        for (int32_t s = 0; s < 2; ++s) {
            // With an odd number of slices the last round has none for the right panel: 4 lines
            // make 3 slices, and the round for k = 3 stops after the left one.
            if (k + s > count - 1) break;
            const int32_t panel = panels[s];
            // The middle between two neighbouring grid lines, nudged by 0.0001: lines at 1 and 2
            // give 1.5001.
            const float position = float((lines[k - 1 + s] + lines[k + s]) / 2 + 0.0001);
            for (int32_t n = 0; n < ss.number_elements; ++n) {
                const Mesh_Element& e = ss.elements[n];
                const int32_t corners = e.tetra ? 4 : 8;
                float centre = 0;
                for (int32_t q = 0; q < corners; ++q) centre += xz ? e.y[q] : e.x[q];
                centre /= float(corners);
                // An element belongs to the slice when the mean of its corners lies within 0.45 of
                // the middle. At 1.5001, an element from 1 to 2 with its centre at 1.5 is taken
                // and its neighbour centred at 2.5 is not.
                if (std::fabs(centre - position) > 0.45f) continue;
                float h[8], v[8];
                int32_t m = 0;
                for (int32_t q = 0; q < corners; ++q) {
                    const float hq = xz ? e.x[q] : e.y[q], vq = e.z[q];
                    bool seen = false;
                    // Seen from the side, corners that differ only along the line of sight
                    // coincide: the 8 corners of an upright box leave 4 points, and a repeated
                    // point would spoil the ordering below.
                    for (int32_t r = 0; r < m && !seen; ++r)
                        seen = std::fabs(h[r] - hq) < 0.00001f && std::fabs(v[r] - vq) < 0.00001f;
                    if (!seen) h[m] = hq, v[m++] = vq;
                }
                // Taken before the sort, which rearranges h and v in place; the corner order is
                // needed again for the tetrahedron's edges.
                Point in_order[8];
                for (int32_t q = 0; q < m; ++q) in_order[q] = Point{f.H(h[q], across_min, panel), f.Slice_Y(v[q])};
                Sort_Points_Around_Centre(m, h, v);
                Point pts[8];
                for (int32_t q = 0; q < m; ++q) pts[q] = Point{f.H(h[q], across_min, panel), f.Slice_Y(v[q])};
                c->Select_Pen(Fixed_Pen(d.pen_black));
                c->Select_Brush(element_brush(d, e, false));
                draw_points(c, pts, m);
                // The filled polygon shows just the outline. Joining the points in corner order
                // and closing the loop adds edges that run across it when that order differs from
                // the sorted one.
                if (e.tetra && m >= 2) {
                    c->Draw_Polyline(in_order, m);
                    c->Draw_Line(in_order[m - 1].x, in_order[m - 1].y, in_order[0].x, in_order[0].y);
                }
            }
            c->Select_Pen(Fixed_Pen(d.pen_red));
            c->Select_Brush(Fixed_Brush(d.brush_red));
            const int32_t x1 = f.H(float(across[0]), across_min, panel);
            const int32_t x2 = f.H(float(across[across_count - 1]), across_min, panel);
            const int32_t y1 = f.Slice_Y(ss.layer_depths[0]), y2 = f.Slice_Y(ss.layer_depths[ss.nlayers]);
            Draw_Thick_Rectangle(c, x1, y1, x2, y2);
            for (int32_t i = 0; i < across_count; ++i) {
                const int32_t x = f.H(float(across[i]), across_min, panel);
                c->Draw_Line(x, y1, x, y2);
            }
            for (int32_t l = 0; l <= ss.nlayers && l < 128; ++l) {
                const int32_t y = f.Slice_Y(ss.layer_depths[l]);
                c->Draw_Line(x1, y, x2, y);
            }
            if (ss.display_mesh_electrodes == 1)
                for (int32_t q = 0; q < p.nelec; ++q) {
                    const Point_Electrode& e = p.elec[q];
                    const double at = xz ? e.yloc : e.xloc;
                    // Electrodes further than 0.2 from the middle of the slice are left out.
                    if (e.used_flag <= 0 || std::fabs(at - position) > 0.2) continue;
                    const int32_t x = f.H(float(xz ? e.xloc : e.yloc), across_min, panel);
                    c->Select_Pen(Canvas_Pen{Colour_Black, 1, Line_Solid});
                    c->Select_Brush(Fixed_Brush(d.brush_crimson));
                    // Centred on y = 155, the top edge of the slice, whatever the depth of the
                    // electrode.
                    c->Draw_Ellipse(x - 5, 150, x + 5, 160);
                }
            std::snprintf(text[s], sizeof text[s],
                          xz ? "X-Z slice %d.   Y coordinate %.2f" : "Y-Z slice %d.   X coordinate %.2f", k + s, position);
            const int32_t y = 167 + f.height_z + (s == 1 ? caption_drop(c, text[0], panel) : 0);
            text_line(c, panel, y, text[s]);
        }
        // The prompt is evaluated first, so it also follows the last picture. Another round needs
        // slice k + 2 to exist: with 5 lines, k = 1 goes on and k = 3 ends the plot.
        if (!next_picture(p) || k + 1 > count - 2) return;
        p.c = Get_Window_Canvas(p.window);
        if (!p.c) return;
    }
}

} // namespace

float Mesh_Plot_Scale(int32_t width, float dx, float dy, float dz)
{
    // Leaves room for two panels and their margins: a width of 1000 gives 408, and two such panels
    // with margins of 30 before each end at 876.
    const float w = float(width / 2 - 92);
    float scale = 1e30f;
    for (float extent : {dx, dy, dz})
        if (extent > 0) scale = std::min(scale, w / extent);
    // Extents of 40, 20 and 10 in those 408 pixels give 10.2, rounded to 10.
    if (scale > 5) scale = float(round_float(scale));
    return std::min(scale, 32.0f);
}

float Mesh_Plot_Fit_Height(float scale, int32_t room, float extent)
{
    if (!(extent > 0) || scale * extent <= float(room)) return scale;
    // Taking at least one pixel keeps the scale positive when a low window leaves no room or a
    // negative one.
    const float fit = std::max(float(room), 1.0f) / extent;
    // Rounds down, never up, so the result still fits: 300 pixels for an extent of 40 give 7.5,
    // and 7 takes 280 where 8 would take 320.
    return fit > 5 ? std::floor(fit) : fit;
}

int32_t Mesh_Plot_Height_Room(int32_t type_display_grid, int32_t client_height, int32_t strip_height,
                              int32_t text_height)
{
    // The panels start at y = 165 (plan) or 155 (slices); their captions follow 12 pixels
    // under them, two lines when the left one runs under the right panel.
    const int32_t below = type_display_grid == 1 ? 177 : 167;
    // A client height of 900 with a strip of 40 and text of 16 leaves 900 - 40 - 177 - 34 - 2 =
    // 647 in plan view. A low window can make this negative.
    return client_height - strip_height - below - 2 * (text_height + 1) - 2;
}

void Sort_Points_Around_Centre(int32_t n, float* x, float* y)
{
    if (n < 2) return;
    float cx = 0, cy = 0;
    for (int32_t i = 0; i < n; ++i) cx += x[i], cy += y[i];
    // The two small shifts move the centre off a point that lies exactly on it, whose distance of
    // 0 would otherwise be a divisor below.
    cx = cx / n + 0.0009f;
    cy = cy / n - 0.0012f;
    float angle[8], xs[8], ys[8];
    int32_t order[8];
    // The work arrays hold 8 points, the corners of a hexahedron; a longer list is left as it was.
    if (n > 8) return;
    // Rounding can put a ratio a hair above 1: asin would give no angle and the polygon
    // would cross itself.
    auto arc = [](float v, float r) { return std::asin(std::clamp(v / r, -1.0f, 1.0f)); };
    for (int32_t i = 0; i < n; ++i) {
        const float dx = x[i] - cx, dy = y[i] - cy, r = std::sqrt(dx * dx + dy * dy);
        // The angle starts at 0 on the positive y axis and grows through positive x, one quarter
        // turn per branch: (0, 1) gives 0, (1, 0) gives Pi / 2, (0, -1) gives Pi and (-1, 0) gives
        // 3 * Pi / 2.
        if (dx >= 0 && dy >= 0) angle[i] = arc(dx, r);
        else if (dx >= 0) angle[i] = arc(std::fabs(dy), r) + Pi / 2;
        else if (dy <= 0) angle[i] = arc(std::fabs(dx), r) + Pi;
        else angle[i] = arc(std::fabs(dy), r) + 3 * Pi / 2;
    }
    sortfloat_qs_i(1, angle, order, n);
    // order holds 1-based positions. The points go through xs and ys because writing straight into
    // x and y would overwrite some still to be read.
    for (int32_t i = 0; i < n; ++i) xs[i] = x[order[i] - 1], ys[i] = y[order[i] - 1];
    std::copy(xs, xs + n, x);
    std::copy(ys, ys + n, y);
}

void SemiStructured::Plot_SemiStructured_Mesh_Elements(const double* xgrid, int32_t ngridx, const double* ygrid,
                                                       int32_t ngridy, int32_t num_point_elecs,
                                                       const Point_Electrode* point_elec, Window* window)
{
    // Type 0 is the dialog's "Do not display" and ends here, as does a mesh or grid that is not
    // there.
    if (type_display_grid < 1 || !elements || number_elements < 1 || !level_first_element || !xgrid || !ygrid ||
        ngridx < 2 || ngridy < 2)
        return;
    Calculate_Mid_Point();
    Plot_Frame f;
    f.xmin = node_xmin;
    f.ymin = node_ymin;
    f.zmin = node_zmin;
    const float dx = node_xmax - node_xmin, dy = node_ymax - node_ymin, dz = node_zmax - node_zmin;
    // The scale from the width, then lowered where the panels and their captions would run
    // under the progress strip.
    Canvas* c = Get_Window_Canvas(window);
    if (!c) return;
    const Size client = Client_Size(window);
    const int32_t room = Mesh_Plot_Height_Room(type_display_grid, client.height, Data_set->System_config.status_height,
                                               c->Get_Text_Metrics().height);
    // Width decides first, then height can only lower the scale; the vertical extent is dy in plan
    // view and dz in slices.
    f.scale = Mesh_Plot_Fit_Height(Mesh_Plot_Scale(client.width, dx, dy, dz), room, type_display_grid == 1 ? dy : dz);
    f.width_x = round_float(f.scale * dx);
    f.width_y = round_float(f.scale * dy);
    f.height_y = f.width_y;
    f.height_z = round_float(f.scale * dz);
    // The context copies f, which is why right_panel is set on p.f afterwards.
    Plot_Context p{*this, Data_set->System_config.Display_window, c, window, f, xgrid, ngridx, ygrid, ngridy,
                   num_point_elecs, point_elec};
    const int32_t first_width = type_display_grid == 3 || type_display_grid > 3 ? f.width_y : f.width_x;
    // 30 pixels of margin before the left panel and 30 between the two: a panel 400 wide ends at
    // 430 and the right one starts at 460.
    p.f.right_panel = 60 + first_width;
    c->Set_Text_Colour(Colour_Black);
    plot_level = 1;
    if (type_display_grid == 1) plot_levels(p);
    else plot_slices(p, type_display_grid == 2);
    Release_Window_Canvas(window);
}

int Call_Select_Mesh_Display(Data_Set& ds, Window* main_window)
{
    SemiStructured& ss = ds.Semistructured;
    Settings_Dialog s;
    s.form = {"Select direction of mesh slice to display",
              {Static_Text(-1, "Mesh display :-"), Radio_Button_First(7141, "Do not display"),
               Radio_Button(7142, "X-Y horizontal slice"), Radio_Button(7143, "X-Z vertical slice"),
               Radio_Button(7144, "Y-Z vertical slice"), Static_Text(-1, "Electrodes :-"),
               Radio_Button_First(7145, "Do not display"), Radio_Button(7146, "Display electrodes"),
               Default_Push_Button(1, "OK"), Push_Button(2, "Cancel")}};
    // The value is the position of a button in its group of four, 2 being 7143, so one outside 0
    // to 3 would match no button.
    ss.type_display_grid = std::clamp(ss.type_display_grid, 0, 3);
    s.radios = {Radio_Group(&ss.type_display_grid, 7141, 4), Radio_Group(&ss.display_mesh_electrodes, 7145, 2)};
    return Settings_Dialog_Box(main_window, s).result;
}

int SmallBoxDiaProc(Window* owner)
{
    Settings_Dialog s;
    s.form = {"Prompt",
              {Static_Text(-1, "Plot next level?"), Radio_Button_First(6381, "No"), Radio_Button(6382, "Yes"),
               Default_Push_Button(1, "OK"), Push_Button(2, "Cancel")}};
    SemiStructured& ss = Data_set->Semistructured;
    s.radios = {Radio_Group(&ss.plot_next_level, 6381, 2)};
    // Data_sub may be absent, hence the check. The answer is stored at the click, without waiting
    // for OK.
    auto both = [](int32_t value) {
        for (Data_Set* ds : {Data_set, Data_sub})
            if (ds) ds->Semistructured.plot_next_level = value;
    };
    s.on_click = [both](Dialog*, int id) {
        if (id == 6381 || id == 6382) both(id == 6382 ? 1 : 0);
    };
    // Overrides a Yes clicked earlier in the same dialog, so Cancel ends the plot.
    s.on_cancel = [both](Dialog*) { both(0); };
    return Settings_Dialog_Box(owner, s).result;
}
