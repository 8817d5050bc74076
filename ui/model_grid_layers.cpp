// The layers of the model-grid picture: topography contours, highlighted electrodes, the
// shown data point, the legend rows, the mesh density of one level, the segments and the
// point electrodes by kind. See model_grid_layers.h.
#include "ui/model_grid_layers.h"
#include "ui/colour_classes.h"
#include "ui/legend_box_row.h"
#include "ui/point_markers.h"

#include "core/progress.h"

#include <algorithm>
#include <cstdio>

namespace {

// Paints the separate layers of the model-grid picture on one canvas, passing what a later layer
// needs through the shared Grid_Picture. The contours leave their levels, the elevation range and
// contours_drawn for the legend; the legend in turn settles legend_left, nodes_row and
// density_applies, which the mesh density reads, and the segments go below last_row. So contours
// come before the legend rows, and those before density and segments. Several layers put the black
// pen or white brush back when they finish, because some drawing relies on the pen and brush in
// hand.
const Canvas_Pen black_stock_pen{Colour_Black, 1, Line_Solid};
const Canvas_Brush white_stock_brush{Colour_White, false};

int32_t text_width(Canvas* c, const char* text) { return c->Text_Extent(text).width; }

void marker_at(Grid_Picture& p, const Point_Electrode& e, int32_t size, double depth)
{
    Draw_Point_Marker(0, size, depth, p.L.X(e.xloc), p.L.Y(e.yloc), p.c);
}

// One legend entry on the present row: a marker of the pen (size class cross_size, at the
// given depth), its text one character to the right; the next entry follows two characters
// and 2 pixels after the text.
void legend_entry(Grid_Picture& p, const Pen& pen, double depth, const char* text)
{
    p.c->Select_Pen(Fixed_Pen(pen));
    Draw_Point_Marker(0, p.d.cross_size, depth, p.entry_x, p.row + p.L.ch / 2, p.c);
    p.c->Draw_Text(p.entry_x + p.L.cw, p.row, text);
    // With characters 8 wide, an entry at 100 whose text takes 120 puts the text at 108 and the
    // next entry at 100 + 8 + 120 + 16 + 2 = 246.
    p.entry_x += p.L.cw + text_width(p.c, text) + 2 * p.L.cw + 2;
}

void new_row(Grid_Picture& p)
{
    p.row += p.L.ch * 3 / 2;
    p.entry_x = p.legend_left;
    // last_row keeps the lowest row reached, so that later layers can start below it.
    p.last_row = std::max(p.last_row, p.row);
}

// A legend box of one brush with its text, on the present row.
void legend_box(Grid_Picture& p, int32_t x, const Canvas_Brush& brush, const char* text)
{
    p.c->Select_Pen(black_stock_pen);
    p.c->Select_Brush(brush);
    // Placed by nodes_row and not by row, so the density layer can still add boxes beside "4 nodes
    // cell" after the legend has moved further down.
    p.c->Draw_Rectangle(x, p.nodes_row - p.L.ch / 4, x + 4 * p.L.cw, p.nodes_row + p.L.ch);
    p.c->Draw_Text(x + 6 * p.L.cw, p.nodes_row, text);
}

bool data_point_shown(const Data_Set& ds)
{
    // The upper bound applies to either condition: a point number above mdata hides the rows even
    // when disp_data_pt_max_array_length is set.
    return (ds.disp_data_pt >= 1 || ds.disp_data_pt_max_array_length >= 1) && ds.disp_data_pt <= ds.mdata;
}

// Reads the levels and the elevation range that Draw_Topography_Contours stores, so it may run
// only after contours were drawn. With text 16 high and block at 500, the boxes start at 524, the
// labels at 536, the title at 554 and the elevation line at 578.
void Draw_Topography_Legend(Grid_Picture& p, int32_t block)
{
    const Grid_Layout& L = p.L;
    const int32_t top = block + L.ch * 3 / 2;
    char text[64];
    // Each call overwrites the one shared buffer, so a label must be used before the next is made.
    // From 1000 upwards one decimal is dropped: 999.5 gives 999.50 and 1234.5 stays 1234.5.
    auto level_text = [&](int32_t k) {
        std::snprintf(text, sizeof text, p.levels[k] < 1000 ? "%.2f" : "%.1f", p.levels[k]);
        return text;
    };
    int32_t label_width = 0;
    // The widest of the 32 labels is found first, as the spacing of the row depends on it.
    for (int32_t k = 0; k < 32; ++k) label_width = std::max(label_width, text_width(p.c, level_text(k)));
    // Boxes from a sixth of the legend's left edge, spaced by their width and 2.5 characters,
    // each with its level under it, as far as the window is wide.
    const int32_t box = std::max(4 * L.cw + 4, 36 - L.cw);
    // With characters 8 wide a box starts out 36 pixels wide and the step is 36 + 20 = 56; the row
    // used below is the fitted one, not this request.
    const Box_Row b = Fit_Box_Row(32, Box_Row{p.legend_left / 6, box + L.cw * 5 / 2, box, 1},
                                  std::max(0, (label_width - box) / 2), L.width, L.cw, label_width);
    p.c->Select_Pen(black_stock_pen);
    int32_t end = b.first;
    for (int32_t k = 0; k < 32; ++k) {
        const int32_t x = b.first + k * b.step;
        p.c->Select_Brush(Class_Brush(p.d, k));
        p.c->Draw_Rectangle(x, top, x + b.box, top + 10);
        // When the fitted row is too tight for each label, just those at multiples of label_every
        // are written, beginning with the lowest level.
        if (k % b.label_every == 0) {
            const char* const level = level_text(k);
            p.c->Draw_Text(x + (b.box - text_width(p.c, level)) / 2, top + 12, level);
        }
        end = x + b.box;
    }
    const int32_t title_y = top + 12 + L.ch + 2;
    // Centred between the legend's left edge and the right edge of the last box.
    p.c->Draw_Text((p.legend_left + end - text_width(p.c, "Topography")) / 2, title_y, "Topography");
    std::snprintf(text, sizeof text, "Minimum elevation %.2f.  Maximum elevation %.2f.", p.z_min, p.z_max);
    p.row = title_y + L.ch * 3 / 2;
    p.c->Draw_Text(p.legend_left, p.row, text);
    p.last_row = std::max(p.last_row, p.row);
}

} // namespace

void Draw_Topography_Contours(Grid_Picture& p)
{
    const Model_Grid& g = p.ds.Model_grid;
    // On this early return contours_drawn is not set here, and the legend decides by it whether to
    // add the topography part.
    if (p.d.show_topography != 1 || g.Topography.type < 1 || !g.Topography.topoelec) return;
    // Widened before the product, so that a large grid does not overflow 32 bits; elevation must
    // have room for this many values.
    const int64_t nodes = int64_t(g.ngridx) * g.ngridy;
    for (int64_t k = 0; k < nodes; ++k) p.elevation[k] = Grid_Node_Elevation(g, p.ds.spxx, k);
    p.z_min = *std::min_element(p.elevation, p.elevation + nodes);
    p.z_max = *std::max_element(p.elevation, p.elevation + nodes);
    Topography_Contour_Levels(p.z_min, p.z_max - p.z_min, p.levels);
    Canvas_Pen pens[32];
    for (int32_t k = 0; k < 32; ++k) pens[k] = Class_Pen(p.d, k);
    for (int32_t j = 0; j + 1 < g.ngridy; ++j)
        for (int32_t i = 0; i + 1 < g.ngridx; ++i) {
            // The corners run round the cell, in step with cy and cz, so that corner t and the
            // next one always share an edge.
            const int32_t cx[4] = {g.xgrid_pixel[i], g.xgrid_pixel[i + 1], g.xgrid_pixel[i + 1], g.xgrid_pixel[i]};
            const int32_t cy[4] = {g.ygrid_pixel[j], g.ygrid_pixel[j], g.ygrid_pixel[j + 1], g.ygrid_pixel[j + 1]};
            const int64_t n0 = int64_t(j) * g.ngridx + i, n1 = n0 + g.ngridx;
            const float cz[4] = {p.elevation[n0], p.elevation[n0 + 1], p.elevation[n1 + 1], p.elevation[n1]};
            // The mean of the corners becomes a fifth point: elevations 10, 12, 14 and 12 give 12
            // in the middle. Four triangles meet there, and within a flat triangle a level is one
            // straight line, where a four-cornered cell could be crossed in two ways.
            const int32_t mx = (cx[0] + cx[1] + cx[2] + cx[3]) / 4, my = (cy[0] + cy[1] + cy[2] + cy[3]) / 4;
            const float mz = (cz[0] + cz[1] + cz[2] + cz[3]) / 4;
            for (int32_t t = 0; t < 4; ++t) {
                // Wraps round, so the fourth triangle joins corner 3 to corner 0.
                const int32_t u = (t + 1) % 4;
                const int32_t tx[3] = {cx[t], cx[u], mx}, ty[3] = {cy[t], cy[u], my};
                const float tz[3] = {cz[t], cz[u], mz};
                Triangle_Contour_Lines(32, tx, ty, tz, p.levels, pens, p.c);
            }
        }
    // Tells Draw_Legend_Rows that the levels and the range are filled in.
    p.contours_drawn = true;
    p.c->Select_Pen(black_stock_pen);
}

void Draw_Highlight_Electrodes(Grid_Picture& p, bool with_red_orange)
{
    const Data_Set& ds = p.ds;
    if (with_red_orange) {
        p.c->Select_Pen(Fixed_Pen(p.d.pen_red_orange));
        for (int32_t e = 0; e < ds.num_point_elecs; ++e) {
            const Point_Electrode& pe = ds.point_elec[e];
            // Surface electrodes alone: one below the ground with the same close_type is marked in
            // green by the second loop.
            if (pe.used_flag >= 1 && pe.close_type == 1 && pe.dloc == 0 && pe.point_flag < 1)
                marker_at(p, pe, p.d.cross_size, 0);
        }
    }
    if (ds.num_subsurface_elecs >= 1) {
        p.c->Select_Pen(Fixed_Pen(p.d.pen_green));
        for (int32_t e = 0; e < ds.num_point_elecs; ++e) {
            const Point_Electrode& pe = ds.point_elec[e];
            if (pe.used_flag >= 1 && pe.dloc > 0) marker_at(p, pe, p.d.cross_size, pe.dloc);
        }
    }
    p.c->Select_Pen(black_stock_pen);
    p.c->Select_Brush(white_stock_brush);
}

void Draw_Shown_Data_Point(Grid_Picture& p)
{
    const Data_Set& ds = p.ds;
    const Grid_Layout& L = p.L;
    const Canvas_Pen current = Fixed_Pen(p.d.pen_blue), potential = Fixed_Pen(p.d.pen_green);
    Draw_Data_Point_Electrodes(ds, ds.disp_data_pt, p.location_text, L.left, L.bottom, L.scale, L.scale, L.x_first,
                               L.y_first, current, potential, p.d.cross_size, 0, p.c);
    // A second data point is drawn over the first, with the same pens but a last argument of 1
    // instead of 0.
    if (ds.disp_data_pt_max_array_length == 1)
        Draw_Data_Point_Electrodes(ds, ds.data_in_max_array_length, p.location_text, L.left, L.bottom, L.scale,
                                   L.scale, L.x_first, L.y_first, current, potential, p.d.cross_size, 1, p.c);
}

void Draw_Legend_Rows(Grid_Picture& p)
{
    const Data_Set& ds = p.ds;
    const SemiStructured& ss = ds.Semistructured;
    const Grid_Layout& L = p.L;
    Display_Window& d = p.d;
    p.legend_left = L.left;
    if (ds.num_close_elecs >= 1) {
        // The close-electrode texts are long, so the legend moves left by as much as the margin
        // allows and still stays right of 0. With characters 8 wide, a left edge of 200 moves to
        // 40, 130 to 50 and 90 to 50, while 80 stays.
        if (L.left > 20 * L.cw) p.legend_left -= 20 * L.cw;
        else if (L.left > 15 * L.cw) p.legend_left -= 10 * L.cw;
        else if (L.left > 10 * L.cw) p.legend_left -= 5 * L.cw;
    }
    p.row = p.last_row = L.bottom + 2 * L.ch;
    p.entry_x = p.legend_left;
    // Settled once here for the colour of the "4 nodes cell" box, the place of the topography
    // legend and the density layer.
    p.density_applies = (ss.type_ss_mesh >= 2 || ss.type_ss_ver == 2) && ss.use_dense_rect_mesh == 0;
    char text[160];

    legend_entry(p, d.pen_crimson, 0, "Point electrode");
    // A displayed inverse model gets the first entry and perhaps the misfit legend; the remaining
    // rows, the topography part among them, are skipped.
    if (ds.display_inv_model_electrodes) {
        if (ds.display_elec_misfits == 1) Draw_Misfit_Legend(p);
        return;
    }
    if (ds.num_close_elecs >= 1) {
        std::snprintf(text, sizeof text, "Point electrodes too close together in same array(%d)",
                      ds.num_close_same_array);
        legend_entry(p, d.pen_red_orange, 0, text);
        new_row(p);
        // What remains of the close electrodes after the other two groups: 12 in all, 3 in the
        // same array and 4 on the same node leave 5.
        std::snprintf(text, sizeof text, "Point electrodes close together not in same array(%d)",
                      ds.num_close_elecs - ds.num_close_same_array - ds.num_elecs_same_node);
        legend_entry(p, d.pen_crimson, 0, text);
        std::snprintf(text, sizeof text, "Point electrodes on same node (%d)", ds.num_elecs_same_node);
        Pen same_node = d.class_pens[30];
        legend_entry(p, same_node, 0, text);
    }
    if (ds.num_subsurface_elecs >= 1) legend_entry(p, d.pen_green, 1, "Subsurface point electrode");
    int32_t unused = 0;
    for (int32_t e = 0; e < ds.num_point_elecs; ++e) unused += ds.point_elec[e].used_flag == 0;
    if (unused > 0) {
        std::snprintf(text, sizeof text, "Point Electrode not used (%d)", unused);
        legend_entry(p, d.pen_blue, 0, text);
    }
    if (ds.num_long_elecs >= 1) {
        legend_entry(p, d.pen_light_blue, 0, "Long electrode");
        legend_entry(p, d.pen_mid_blue, 0, "Long electrode not used");
        new_row(p);
    }
    if (ds.num_vector_elecs >= 1) {
        p.c->Select_Pen(Fixed_Pen(d.pen_dark_blue));
        const int32_t y = p.row + L.ch / 2;
        p.c->Draw_Line(p.entry_x, y, p.entry_x + 12, y);
        // entry_x is not moved on, because the new row just below resets it.
        p.c->Draw_Text(p.entry_x + 10 + L.cw, p.row, "Vector electrodes");
    }
    new_row(p);
    // Remembered because the row moves on while boxes and counts are still placed relative to this
    // one.
    p.nodes_row = p.row;
    // The box has the colour the density layer fills such cells with, or stays white when that
    // layer does not apply.
    legend_box(p, p.legend_left, p.density_applies ? Fixed_Brush(d.brush_pale_blue) : white_stock_brush,
               "4 nodes cell");
    if (data_point_shown(ds)) {
        new_row(p);
        legend_entry(p, d.pen_light_blue, 0, "Current electrode");
        legend_entry(p, d.pen_green, 0, "Potential electrode");
        p.c->Draw_Text(p.entry_x, p.row, p.location_text.c_str());
    }
    // With nodes_row at 400, text 16 high and no data point this is 424; when the density counts
    // take the line at 440, it is raised to 456.
    int32_t block = p.row + L.ch * 3 / 2;
    // The density counts go 2.5 text heights under the "4 nodes cell" row: the topography
    // legend keeps clear of them.
    if (p.density_applies) block = std::max(block, p.nodes_row + L.ch * 7 / 2);
    if (p.contours_drawn) Draw_Topography_Legend(p, block);
    p.c->Select_Pen(black_stock_pen);
    p.c->Select_Brush(white_stock_brush);
}

void Draw_Mesh_Density(Grid_Picture& p)
{
    if (!p.density_applies) return;
    const Data_Set& ds = p.ds;
    const Model_Grid& g = ds.Model_grid;
    Display_Window& d = p.d;
    const int32_t level = Clamped_Grid_Level(g, d.klevel);
    // In a grid drawn small or without grid lines the cells are outlined in their own colour;
    // otherwise the pen already in hand draws the borders.
    const bool own_outline = p.L.scale < 4 || d.show_gridlines != 1;
    const bool one_node_kind = ds.Semistructured.type_ss_mesh >= 3;
    int32_t two = 0, one = 0;
    // Goes over the whole grid once per kind of cell, so that pen and brush are chosen once for
    // each, and returns how many cells it filled.
    auto fill = [&](int32_t nodes, const Pen& pen, const Brush& brush) {
        if (own_outline) p.c->Select_Pen(Fixed_Pen(pen));
        p.c->Select_Brush(Fixed_Brush(brush));
        int32_t count = 0;
        for (int32_t j = 0; j + 1 < g.ngridy; ++j)
            for (int32_t i = 0; i + 1 < g.ngridx; ++i) {
                if (Dense_Cell_Nodes(ds, level, i, j) != nodes) continue;
                p.c->Draw_Rectangle(g.xgrid_pixel[i], g.ygrid_pixel[j + 1], g.xgrid_pixel[i + 1], g.ygrid_pixel[j]);
                ++count;
            }
        return count;
    };
    two = fill(2, d.pen_light_green, d.brush_light_green);
    if (one_node_kind) one = fill(1, d.pen_grey, d.brush_grey);
    // The count is not kept: the text below gets the four-node cells by subtracting the other two
    // kinds from the total.
    fill(4, d.pen_pale_blue, d.brush_pale_blue);

    const Grid_Layout& L = p.L;
    char text[256];
    if (two > 0 || one > 0) {
        // Starts after the "4 nodes cell" entry: 6 characters to its text, the text itself and 2
        // characters of gap.
        int32_t x = p.legend_left + 6 * L.cw + text_width(p.c, "4 nodes cell") + 2 * L.cw;
        legend_box(p, x, Fixed_Brush(d.brush_light_green), "2 nodes cell");
        x += 6 * L.cw + text_width(p.c, "2 nodes cell") + 2 * L.cw;
        legend_box(p, x, Fixed_Brush(d.brush_grey), "1 node cell");
        x += 6 * L.cw + text_width(p.c, "1 node cell") + 2 * L.cw;
        double depth = 0;
        // Adds the thickness of the levels above, then half of the present one. Thicknesses 1, 2
        // and 4 at level 3 give 1 + 2 + 2 = 5, which spxx turns into the depth printed; without
        // delz it is 0.
        for (int32_t k = 0; k + 1 < level && g.delz; ++k) depth += g.delz[k];
        if (g.delz) depth += 0.5 * g.delz[level - 1];
        std::snprintf(text, sizeof text, "Model mesh level %d with depth %.2f", level, depth * ds.spxx);
        p.c->Draw_Text(x, p.nodes_row, text);
    }
    // Lines bound cells, so 11 by 6 lines make 50 cells.
    const int32_t cells = (g.ngridx - 1) * (g.ngridy - 1);
    const int32_t total = g.number_cells_xy;
    std::snprintf(text, sizeof text,
                  "Number of dense cells %d out of %d (%.1f%%)      4 nodes cells=%d   2 nodes cells=%d   1 node cells=%d",
                  g.number_dense_cells, total, total > 0 ? 100.0 * g.number_dense_cells / total : 0.0,
                  cells - two - one, two, one);
    const int32_t y = p.nodes_row + L.ch * 5 / 2;
    p.c->Draw_Text(p.legend_left, y, text);
    // Keeps the segment legend below the counts.
    p.last_row = std::max(p.last_row, y);
    p.c->Select_Pen(black_stock_pen);
    p.c->Select_Brush(white_stock_brush);
}

void Draw_Segments(Grid_Picture& p)
{
    const Model_Grid& g = p.ds.Model_grid;
    const int32_t segments = g.num_splice_x * g.num_splice_y;
    // A single segment is the whole grid and needs no outline.
    if (segments < 2) return;
    const Grid_Layout& L = p.L;
    const int32_t row = p.last_row + L.ch * 7 / 2;
    char text[32];
    // s counts along y first: in a grid of 2 by 3 segments, ix = 1 and iy = 0 is segment 3,
    // printed as 4.
    for (int32_t ix = 0, s = 0; ix < g.num_splice_x; ++ix)
        for (int32_t iy = 0; iy < g.num_splice_y; ++iy, ++s) {
            // Segments from the 1025th on are not drawn.
            if (s >= 1024) return;
            p.c->Select_Pen(Class_Pen(p.d, Segment_Pen_Index(s, segments)));
            int32_t x1 = g.xgrid_pixel[g.segment_x1[s]], y1 = g.ygrid_pixel[g.segment_y1[s]];
            int32_t x2 = g.xgrid_pixel[g.segment_x2[s]], y2 = g.ygrid_pixel[g.segment_y2[s]];
            if (g.shift_segment_lines == 1) {
                // Chosen by whether ix and iy are even or odd, so neighbours get different shifts
                // and their common border shows as separate lines. For ix 0 and iy 1 the pair is
                // -1 and 2: x1 grows by 1 and x2 shrinks by 1, while y1 shrinks by 2 and y2 grows
                // by 2.
                static const int32_t shift[2][2][2] = {{{1, 1}, {-1, 2}}, {{2, -2}, {-2, -2}}};
                const int32_t dx = shift[ix % 2][iy % 2][0], dy = shift[ix % 2][iy % 2][1];
                x1 -= dx, y1 -= dy, x2 += dx, y2 += dy;
            }
            Draw_Thick_Rectangle(p.c, x1, y1, x2, y2);
            // The entries stand in one row, 80 pixels apart when characters are 8 wide: a sample
            // line of 40, then the segment number, with its data count underneath.
            const int32_t x = p.legend_left + s * (5 * L.cw + 40), y = row + L.ch / 2;
            for (int32_t k = -1; k <= 1; ++k) p.c->Draw_Line(x, y + k, x + 40, y + k);
            std::snprintf(text, sizeof text, "%d", s + 1);
            p.c->Draw_Text(x + 40 + L.cw / 2 + 2, row, text);
            std::snprintf(text, sizeof text, "%d", g.num_data_segment[s]);
            p.c->Draw_Text(x, row + L.ch, text);
        }
    p.last_row = row + L.ch;
    p.c->Select_Pen(black_stock_pen);
}

void Draw_Point_Electrodes(Grid_Picture& p)
{
    const Data_Set& ds = p.ds;
    Display_Window& d = p.d;
    if (d.electrodes != 1) return;
    // No kind has this value, so the first marker that needs its own colours selects them.
    int32_t group = -1;
    char text[64];
    for (int32_t e = 0; e < ds.num_point_elecs; ++e) {
        // Progress is reported once in 8192 electrodes, leaving out the first, to keep its cost
        // small.
        if (e % 8192 == 0 && e > 0) {
            std::snprintf(text, sizeof text, "Point electrode %d", e + 1);
            Update_Progress(text, float(e) / ds.num_point_elecs);
        }
        const Point_Electrode& pe = ds.point_elec[e];
        int32_t kind;
        if (pe.used_flag >= 1) {
            // The order of the tests decides when several apply: a buried electrode that is also
            // close to another counts as kind 0 and is drawn green.
            if (pe.dloc > 0) kind = 0;
            else if (pe.point_flag >= 1) kind = 1;
            else if (pe.close_type == 1) kind = -2; // highlighted: the pen and brush in hand
            else if (pe.close_type == 2) kind = 2;
            else kind = 3;
        } else {
            if (d.disp_not_used != 1) continue;
            kind = 4;
        }
        if (kind == -2) {
            // Takes the pen and brush last selected, here or before the call, and leaves group
            // alone. The counter records how many were met.
            ++p.highlighted;
        } else if (kind != group) {
            // Pointers to members, indexed by kind from 0 to 4, so the rows must keep the order of
            // the numbers assigned above.
            static const struct {
                Pen Display_Window::*pen;
                Brush Display_Window::*brush;
            } groups[5] = {{&Display_Window::pen_green, &Display_Window::brush_green},
                           {&Display_Window::pen_crimson, &Display_Window::brush_crimson},
                           {&Display_Window::pen_yellow, &Display_Window::brush_yellow},
                           {&Display_Window::pen_dark_red, &Display_Window::brush_dark_purple},
                           {&Display_Window::pen_blue, &Display_Window::brush_blue}};
            p.c->Select_Pen(Fixed_Pen(d.*groups[kind].pen));
            p.c->Select_Brush(Fixed_Brush(d.*groups[kind].brush));
            // Remembering the kind spares a new selection for a run of electrodes alike.
            group = kind;
        }
        marker_at(p, pe, d.cross_size, pe.dloc);
    }
}
