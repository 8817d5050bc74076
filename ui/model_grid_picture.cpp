// The model-grid picture: layout, grid lines, axis labels, title, frame and counts; the
// layers in between come from ui/model_grid_layers.cpp. See model_grid_picture.h.
#include "ui/model_grid_picture.h"
#include "ui/model_grid_layers.h"

#include "core/number_text.h"
#include "core/rounding.h"
#include "core/trace_file.h"
#include "data/survey_readers.h"

#include "platform/memory.h"
#include "platform/window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Gives 0 without a canvas, so callers need no check of their own.
int32_t text_width(Canvas* c, const char* text) { return c ? c->Text_Extent(text).width : 0; }

void Draw_Grid_Lines(Grid_Picture& p)
{
    const Model_Grid& g = p.ds.Model_grid;
    // Lines are left out at 4 pixels or fewer per normalised unit, where they would crowd the
    // picture.
    if (p.d.show_gridlines != 1 || p.L.scale <= 4) return;
    for (int32_t i = 0; i < g.ngridx; ++i) p.c->Draw_Line(g.xgrid_pixel[i], p.L.top, g.xgrid_pixel[i], p.L.bottom);
    for (int32_t j = 0; j < g.ngridy; ++j) p.c->Draw_Line(p.L.left, g.ygrid_pixel[j], p.L.right, g.ygrid_pixel[j]);
}

// The label of one grid line, as a survey position. With zero_grid_coordinates set, the first
// line's restored position is taken off, so positions 120 and 125 are labelled 0 and 5. Both
// values are restored before the subtraction, which keeps the difference in survey units.
double Label_Value(const Grid_Picture& p, bool x_axis, int32_t line)
{
    const Model_Grid& g = p.ds.Model_grid;
    const double* grid = x_axis ? g.xgrid : g.ygrid;
    auto restore = [&](double v) { return x_axis ? Restore_X_Position(p.ds, v) : Restore_Y_Position(p.ds, v); };
    double v = restore(grid[line]);
    if (p.d.zero_grid_coordinates == 1) v -= restore(grid[0]);
    return v;
}

// The decimals of every label along one axis: those of its largest value, so that the
// labels of one axis read alike.
int32_t Axis_Decimals(const Grid_Picture& p, bool x_axis)
{
    const Model_Grid& g = p.ds.Model_grid;
    double largest = 0;
    for (int32_t i = 0; i < (x_axis ? g.ngridx : g.ngridy); ++i)
        largest = std::max(largest, std::fabs(Label_Value(p, x_axis, i)));
    return Axis_Label_Decimals(largest);
}

void Draw_Axis_Labels(Grid_Picture& p)
{
    const Model_Grid& g = p.ds.Model_grid;
    const Grid_Layout& L = p.L;
    char label[64];
    const int32_t x_mask = X_Label_Mask(g.ngridx, L.width, p.ds.num_point_elecs);
    // Taken over all lines of the axis, labelled or not, so leaving labels out does not change the
    // format.
    const int32_t x_decimals = Axis_Decimals(p, true);
    bool any = false;
    int32_t previous_end = 0;
    // The flag any lets the first label through unconditionally, since previous_end means nothing
    // until a label has been drawn.
    for (int32_t i = 0; i < g.ngridx; ++i) {
        if ((i & x_mask) != 0) continue;
        const int32_t x = g.xgrid_pixel[i];
        Axis_Label_Text(Label_Value(p, true, i), x_decimals, label);
        const int32_t w = text_width(p.c, label);
        // A label is left out only where it would touch the one before: it starts less than a
        // character after that label's end.
        if (any && x - w / 2 <= previous_end + L.cw) continue;
        p.c->Draw_Line(x, L.top - 4, x, L.top);
        p.c->Draw_Text(x - w / 2, L.top - L.ch / 2 - L.ch - 1, label);
        // Adding the full width to the start keeps odd widths exact: for w = 25 the label runs
        // from x - 12 to x + 13.
        previous_end = x - w / 2 + w;
        any = true;
    }
    const int32_t y_mask = Y_Label_Mask(g.ngridy);
    const int32_t y_decimals = Axis_Decimals(p, false);
    // Pixel rows fall as j rises, so the labels are placed from the bottom up and limit is the row
    // the next one must stay above. With a text height of 16, a label at y = 400 sets the limit to
    // 376.
    int32_t limit = L.height;
    for (int32_t j = 0; j < g.ngridy; ++j) {
        if ((j & y_mask) != 0) continue;
        const int32_t y = g.ygrid_pixel[j];
        if (y >= limit) continue;
        Axis_Label_Text(Label_Value(p, false, j), y_decimals, label);
        const int32_t n = static_cast<int32_t>(std::strlen(label));
        p.c->Draw_Line(L.left - 4, y, L.left, y);
        // The offset is estimated from the character count, with two pixels to spare for each
        // character, not measured as in x.
        p.c->Draw_Text(L.left - n * (L.cw + 2), y - L.ch / 2, label);
        limit = y - L.ch / 2 - L.ch;
    }
}

void Draw_Frame_And_Counts(Grid_Picture& p)
{
    const Model_Grid& g = p.ds.Model_grid;
    const Grid_Layout& L = p.L;
    p.c->Select_Pen(Canvas_Pen{Colour_Black, 1, Line_Solid});
    p.c->Select_Brush(Canvas_Brush{Colour_White, false});
    // The corners come from the pixel arrays and not from the layout's right and bottom. Those are
    // rounded while grid positions are truncated, so they can differ by a pixel from the outer
    // grid lines.
    const int32_t x1 = g.xgrid_pixel[0], x2 = g.xgrid_pixel[g.ngridx - 1];
    const int32_t y1 = g.ygrid_pixel[0], y2 = g.ygrid_pixel[g.ngridy - 1];
    p.c->Draw_Line(x1, y1, x2, y1);
    p.c->Draw_Line(x2, y1, x2, y2);
    p.c->Draw_Line(x2, y2, x1, y2);
    p.c->Draw_Line(x1, y2, x1, y1);

    char text[160];
    if (p.ds.num_dipole_pairs >= 2)
        std::snprintf(text, sizeof text, "Number of electrodes used %d. Number of dipoles %d.", p.ds.nelec_use,
                      p.ds.num_dipole_pairs);
    else
        std::snprintf(text, sizeof text, "Number of electrodes used %d.", p.ds.nelec_use);
    // Placed one and a half text heights below last_row, so the legends must have been drawn
    // first.
    p.c->Draw_Text(p.legend_left, p.last_row + L.ch / 2 + L.ch, text);
}

} // namespace

// Fits the grid into the client area at one scale for both directions. The layout may already be
// partly written when 1 is returned, so callers must go by the result.
int32_t Model_Grid_Layout(const Model_Grid& g, int32_t width, int32_t height, int32_t cw, int32_t ch,
                          Grid_Layout& L)
{
    if (g.ngridx < 2 || g.ngridy < 2) return 1;
    const double xr = g.xgrid[g.ngridx - 1] - g.xgrid[0], yr = g.ygrid[g.ngridy - 1] - g.ygrid[0];
    // Written as a negated test so that NaN extents are refused along with zero and descending
    // ones.
    if (!(xr > 0) || !(yr > 0)) return 1;
    L.cw = cw;
    L.ch = ch;
    L.width = width;
    L.height = height;
    L.x_first = g.xgrid[0];
    L.y_first = g.ygrid[0];
    // The margins take 24 character widths and 20 text heights. For 1000 x 800 pixels, 8 x 16
    // characters and an extent of 40 x 20, sx is 808 / 40 = 20.2 and sy is 480 / 20 = 24; the
    // smaller, 20.2, fits both ways.
    const float sx = static_cast<float>((width - 24 * cw) / xr), sy = static_cast<float>((height - 20 * ch) / yr);
    if (sy > sx) {
        L.scale = sx;
        L.left = 12 * cw;
        L.top = std::min(4 * ch, static_cast<int32_t>((height - sx * yr) / 2));
    } else {
        L.scale = sy;
        L.left = static_cast<int32_t>((width - sy * xr) / 2);
        L.top = 4 * ch;
    }
    // Applied after left and top are fixed, so the half percent comes off the right and bottom
    // edges.
    L.scale *= 0.995f;
    // An area smaller than the margins gives a negative scale and ends here.
    if (!(L.scale > 0)) return 1;
    L.bottom = L.top + round_double(L.scale * yr);
    L.right = L.left + round_double(L.scale * xr);
    return 0;
}

int32_t Axis_Label_Decimals(double largest) { return largest <= 10 ? 3 : largest < 10000 ? 1 : 0; }

void Axis_Label_Text(double v, int32_t decimals, char* text)
{
    format_value_decimals(text, static_cast<float>(v), decimals);
}

int32_t X_Label_Mask(int32_t ngridx, int32_t client_width, int32_t num_point_elecs)
{
    // With 100 lines a narrow window gets mask 7, every eighth line, where a wide one gets 3,
    // every fourth. A mask must be a power of two less one to give even spacing.
    if (client_width < 1900 || num_point_elecs > 5000)
        return ngridx > 128 ? 7 : ngridx > 64 ? 7 : ngridx > 32 ? 3 : 0;
    return Y_Label_Mask(ngridx);
}

int32_t Y_Label_Mask(int32_t n) { return n > 128 ? 7 : n > 64 ? 3 : n > 32 ? 1 : 0; }

void Topography_Contour_Levels(float minimum, float range, float* levels)
{
    if (range < 1 || range > 10000) {
        // Even division: the last level is minimum + range.
        for (int32_t i = 0; i < 32; ++i) levels[i] = minimum + (i + 1) * range / 32.0f;
        return;
    }
    static const struct {
        float below, step;
    } steps[] = {{6, 0.2f},   {10, 0.3f},    {15, 0.5f},   {20, 0.75f},   {35, 1},     {50, 1.5f},  {75, 2},
                 {100, 3},    {170, 5},      {250, 8},     {350, 10},     {500, 15},   {650, 20},   {750, 22.5f},
                 {900, 27.5f}, {1000, 30},   {1300, 40},   {1750, 50},    {2000, 62.5f}, {3500, 100}, {5000, 125},
                 {8000, 200}, {10000, 300}};
    float d = 500; // exactly 10,000
    // The first bound above the range wins, so the table must stay in ascending order. A range of
    // exactly 6 passes the first entry and takes step 0.3.
    for (const auto& s : steps)
        if (range < s.below) {
            d = s.step;
            break;
        }
    // Levels start at a multiple of the step near the minimum. Minimum 103 and range 42 give step
    // 1.5, and 103 / 1.5 rounds to 69, so the levels run 103.5, 105, 106.5 and on.
    const float first = d * static_cast<float>(round_float(minimum / d));
    for (int32_t i = 0; i < 32; ++i) levels[i] = first + i * d;
}

float Grid_Node_Elevation(const Model_Grid& g, double spxx, int64_t k)
{
    const Topography_Record& t = g.Topography;
    if (t.topoelec_file_units == 1) return t.topoelec[k];
    // Otherwise the stored value is relative to the average and in normalised units: 0.5 with
    // average 20 and spxx 5 gives 102.5.
    return static_cast<float>((t.topoelec[k] + t.average) * spxx);
}

int32_t Segment_Pen_Index(int32_t s, int32_t segments)
{
    // Wide steps spread few segments over the palette: six segments use pens 0, 5, 10, 15, 20 and
    // 25.
    const int32_t step = segments <= 6 ? 5 : segments <= 8 ? 4 : segments <= 10 ? 3 : segments <= 16 ? 2 : 1;
    // 6 x 6 segments at step 1 would run past the 32 colours: they start again from the first.
    return (s * step) % 32;
}

// Never below 1, because std::clamp in Clamped_Grid_Level needs an upper bound no smaller than its
// lower one.
int32_t Model_Grid_Levels(const Model_Grid& g) { return std::max(1, g.lz - 1); }

int32_t Clamped_Grid_Level(const Model_Grid& g, int32_t klevel)
{
    return std::clamp(klevel, 1, Model_Grid_Levels(g));
}

int32_t Dense_Cell_Nodes(const Data_Set& ds, int32_t level, int32_t column, int32_t row)
{
    const Model_Grid& g = ds.Model_grid;
    const SemiStructured& ss = ds.Semistructured;
    if (!g.mesh_cells || level < 1 || level > ss.nblk_z) return 0;
    const int32_t k = column + g.ixfirst, i = row + g.jyfirst; // 1-based lattice block
    if (k < 1 || k > ss.nblk_x || i < 1 || i > ss.nblk_y) return 0;
    // Records run x fastest, then y, then level. With 50 x 40 blocks, level 2, i = 3 and k = 5
    // give (40 + 2) * 50 + 4 = 2104. The cast comes first so that the products are formed in 64
    // bits.
    const int64_t record = (int64_t(level - 1) * ss.nblk_y + (i - 1)) * ss.nblk_x + (k - 1);
    if (record >= g.max_cells) return 0;
    return g.mesh_cells[record].nodes_top;
}

void Draw_Thick_Rectangle(Canvas* c, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (!c) return;
    for (int32_t k = -1; k <= 1; ++k) {
        c->Draw_Line(x1 + k, y1, x1 + k, y2);
        c->Draw_Line(x2 + k, y1, x2 + k, y2);
        c->Draw_Line(x1, y1 + k, x2, y1 + k);
        c->Draw_Line(x1, y2 + k, x2, y2 + k);
    }
}

void Data_Set::Call_DisplayPoint_Draw(Display_Window& display, Window* window, Canvas* canvas)
{
    if (!canvas || num_point_elecs < 1) return;
    Model_Grid& g = Model_grid;
    Grid_Picture p(*this, display, canvas);
    p.misfit_mode = display_elec_misfits != 0;

    const Text_Metrics metrics = canvas->Get_Text_Metrics();
    // The layout follows the window's client area even when the canvas is a back buffer of another
    // size.
    const Size client = Client_Size(window);
    if (!g.xgrid_pixel || !g.ygrid_pixel ||
        Model_Grid_Layout(g, client.width, client.height, metrics.average_char_width, metrics.height, p.L) != 0)
        return;
    const int64_t nodes = int64_t(g.ngridx) * g.ngridy;
    // Released at the end of this method; a return added in between must release it too.
    p.elevation = Allocate_Array<float>(static_cast<size_t>(nodes) + 1);
    if (!p.elevation) {
        Report_Allocation_Failure("Data_Set::Call_DisplayPoint_Draw", "grid node elevations");
        return;
    }
    if (trace_file.enabled)
        for (int32_t s = 0; s < g.num_splice_x * g.num_splice_y && s < 1024; ++s)
            Trace_Line("Segment %d  x %d %d  y %d %d\n", s + 1, g.segment_x1[s], g.segment_x2[s], g.segment_y1[s],
                       g.segment_y2[s]);
    if (g.num_point_elecs >= 1) display.grid_first_draw = 0;

    // These arrays belong to the model grid and outlast the draw. They are refilled each time
    // because the scale follows the window, and must be ready before the grid lines, labels and
    // frame read them.
    for (int32_t i = 0; i < g.ngridx; ++i) g.xgrid_pixel[i] = p.L.X(g.xgrid[i]);
    for (int32_t j = 0; j < g.ngridy; ++j) g.ygrid_pixel[j] = p.L.Y(g.ygrid[j]);
    canvas->Select_Pen(Canvas_Pen{Colour_Black, 1, Line_Solid});
    canvas->Select_Brush(Canvas_Brush{Colour_White, false});
    canvas->Set_Text_Colour(Colour_Black);
    canvas->Set_Background_Mode(Background_Transparent);
    Draw_Grid_Lines(p);
    Draw_Axis_Labels(p);
    Draw_Topography_Contours(p);
    if (!p.misfit_mode) Draw_Highlight_Electrodes(p, true);
    Draw_Shown_Data_Point(p);
    // With a text height of 16 and top at 64, the title starts at row 16 and the x labels at 39,
    // so they do not overlap.
    canvas->Draw_Text((client.width - canvas->Text_Extent(main_title).width) / 2, p.L.top - 3 * p.L.ch, main_title);
    Draw_Legend_Rows(p);
    Draw_Mesh_Density(p);
    Draw_Segments(p);
    if (p.misfit_mode) {
        Draw_Misfit_Electrodes(p);
    } else {
        Draw_Point_Electrodes(p);
        // A second pass puts the highlights over the point electrodes just drawn. The highlighted
        // count is read only now, after that layer has run; at zero only the subsurface half is
        // repeated.
        Draw_Highlight_Electrodes(p, p.highlighted > 0);
    }
    Draw_Frame_And_Counts(p);
    Release_Array(p.elevation);
}

void Call_DisplayPoint_Mem(Data_Set& ds, int32_t& done, int32_t& mode, Display_Window& d, Window* window)
{
    done = 0;
    mode = 0;
    if (d.hdc_mem) {
        // Cleared first, so if the draw returns early the window is given a white picture, not the
        // previous one.
        d.hdc_mem->Clear(Colour_White);
        ds.Call_DisplayPoint_Draw(d, window, d.hdc_mem);
        if (Canvas* face = Get_Window_Canvas(window)) {
            face->Copy_From(*d.hdc_mem, 0, 0, d.bitmap_width, d.bitmap_height, 0, 0);
            Release_Window_Canvas(window);
        }
    }
    // Set even when there was no back buffer or nothing could be drawn, so done marks the end of
    // the call, not success.
    done = 1;
    mode = 407;
}
