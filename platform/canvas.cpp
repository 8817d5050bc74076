// Canvas drawing over Cairo image surfaces; see canvas.h.
#include "platform/canvas.h"

#include "platform/desktop_state.h"

#include <cairo.h>
#include <cmath>
#include <string>
#include <cstring>

namespace {

// Draws lines, shapes, text and picture blocks with Cairo on an RGB24 image surface, using the
// pen, brush, font and colours held in the Canvas. Resize_Canvas makes the surface and its context
// as a pair and Release_Canvas_Surface ends them; creating, loading and destroying a canvas build
// on these two. Drawing does nothing without a context, and the settings made for one call are
// undone by a save and restore pair. The current path is not part of that saved state, so it has
// to be used up or cleared before the next shape. Measuring and drawing text share the same font
// set-up and text filter, so their sizes agree.
void set_source(cairo_t* cr, Colour c)
{
    cairo_set_source_rgb(cr, Colour_Red(c) / 255.0, Colour_Green(c) / 255.0,
                         Colour_Blue(c) / 255.0);
}

// The faces the program names are drawn with the metric-compatible Liberation faces.
const char* face_for(const std::string& face)
{
    if (face.empty() || face == "Arial" || face == "System" || face == "MS Sans Serif")
        return "Liberation Sans";
    if (face == "Times New Roman") return "Liberation Serif";
    if (face == "Courier New" || face == "Courier") return "Liberation Mono";
    // The pointer belongs to the caller's string, so it is good only while that string lives
    // unchanged.
    return face.c_str();
}

void apply_font(cairo_t* cr, const Canvas_Font& f)
{
    // The fixed-pitch flag counts only when no face is named; a named face wins over it.
    cairo_select_font_face(cr, f.face.empty() && f.fixed_pitch ? "Liberation Mono" : face_for(f.face),
                           f.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           f.weight >= 700 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    double size = 16.0 / 1.15;
    if (f.height < 0) {
        size = -f.height;
    } else {
        // A positive height is the whole cell: scale the em so ascent + descent fill it.
        // Measured at a large size, where rounding of the metrics does not matter.
        const double cell = f.height > 0 ? f.height : 16.0;
        cairo_set_font_size(cr, 100.0);
        cairo_font_extents_t fe;
        cairo_font_extents(cr, &fe);
        // If ascent and descent add up to 115 at size 100, unit is 1.15, and a cell height of 23
        // gives an em size of 20.
        const double unit = (fe.ascent + fe.descent) / 100.0;
        size = unit > 0 ? cell / unit : cell;
    }
    cairo_set_font_size(cr, size);
}

// Canvas_Pen geometry: odd widths sit on pixel centres so a 1-pixel line covers one pixel.
double pen_offset(const Canvas_Pen& p) { return (p.width <= 1 || p.width % 2) ? 0.5 : 0.0; }

// Only sets up the pen; the caller builds the path and strokes it when this returns true. The
// settings stay in the context, so callers save and restore around it. Any style other than none,
// dash and dot is drawn solid.
bool stroke_with_pen(cairo_t* cr, const Canvas_Pen& p)
{
    if (p.style == Line_None) return false;
    set_source(cr, p.colour);
    // A width of zero or less draws as one pixel, in step with pen_offset, which gives such pens
    // the half-pixel shift.
    cairo_set_line_width(cr, p.width < 1 ? 1 : p.width);
    if (p.style == Line_Dash) {
        const double d[] = {6.0, 3.0};
        cairo_set_dash(cr, d, 2, 0);
    } else if (p.style == Line_Dot) {
        const double d[] = {1.0, 2.0};
        cairo_set_dash(cr, d, 2, 0);
    } else {
        cairo_set_dash(cr, nullptr, 0, 0);
    }
    return true;
}

// Fills the current path with the brush and outlines it with the pen, then clears it.
void fill_and_outline(cairo_t* cr, const Canvas_Brush& brush, const Canvas_Pen& pen)
{
    cairo_save(cr);
    if (!brush.hollow) {
        set_source(cr, brush.colour);
        // Keeps the path, because the outline below needs the same one.
        cairo_fill_preserve(cr);
    }
    if (stroke_with_pen(cr, pen)) cairo_stroke(cr);
    // With a Line_None pen nothing has consumed the path, and it would otherwise join the next
    // shape.
    cairo_new_path(cr);
    cairo_restore(cr);
}
} // namespace

void Release_Canvas_Surface(Canvas& c)
{
    if (c.cr) cairo_destroy(c.cr);
    if (c.surface) cairo_surface_destroy(c.surface);
    // Cleared handles make a second release harmless and turn later drawing into a no-op. Pen,
    // brush, font and window are left alone, so they survive a resize.
    c.cr = nullptr;
    c.surface = nullptr;
    c.width = c.height = 0;
}

// The new surface is made and checked before the old one is touched, so a failure returns 1 and
// leaves the canvas as it was.
int Resize_Canvas(Canvas& c, int width, int height)
{
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    if (c.surface && c.width == width && c.height == height) return 0;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return 1;
    }
    cairo_t* cr = cairo_create(s);
    // White goes on first for the area the old picture does not reach: growing from 100 to 200
    // pixels wide leaves columns 100 to 199 white. Shrinking crops at the right and bottom.
    set_source(cr, Colour_White);
    cairo_paint(cr);
    if (c.surface) {
        cairo_set_source_surface(cr, c.surface, 0, 0);
        cairo_paint(cr);
    }
    // Has to follow the copy above, which reads the old surface, and precede the assignments
    // below, since it resets the same fields.
    Release_Canvas_Surface(c);
    c.surface = s;
    c.cr = cr;
    c.width = width;
    c.height = height;
    // Set outside any save and restore pair, so it is the state each later drawing call starts
    // from and returns to.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // Unhinted metrics, so text sizes do not depend on the machine's font settings.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    return 0;
}

Canvas* Create_Canvas(int width, int height)
{
    // Resize_Canvas would raise such sizes to 1; here they are refused.
    if (width < 1 || height < 1) return nullptr;
    Canvas* c = new Canvas;
    if (Resize_Canvas(*c, width, height) != 0) {
        delete c;
        return nullptr;
    }
    return c;
}

Canvas* Load_Canvas_Png(const char* path)
{
    if (!path) return nullptr;
    cairo_surface_t* png = cairo_image_surface_create_from_png(path);
    // Cairo reports a failed load through the status of the surface it returns, not by a null
    // pointer, and that surface is still handed back to cairo_surface_destroy.
    if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(png);
        return nullptr;
    }
    Canvas* c = Create_Canvas(cairo_image_surface_get_width(png), cairo_image_surface_get_height(png));
    if (c) {
        // Painted over the white of the new canvas, so transparent parts of the picture come out
        // white.
        cairo_set_source_surface(c->cr, png, 0, 0);
        cairo_paint(c->cr);
    }
    cairo_surface_destroy(png);
    return c;
}

void Destroy_Canvas(Canvas* c)
{
    if (!c) return;
    Release_Canvas_Surface(*c);
    delete c;
}

void Canvas::Clear(Colour colour) { Fill_Rectangle(Rect{0, 0, width, height}, colour); }

void Canvas::Fill_Rectangle(const Rect& r, Colour colour)
{
    // Empty or reversed rectangles draw nothing; the edges are not swapped.
    if (!cr || r.right <= r.left || r.bottom <= r.top) return;
    cairo_save(cr);
    set_source(cr, colour);
    cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    cairo_fill(cr);
    cairo_restore(cr);
}

void Canvas::Move_To(int x, int y) { position = Point{x, y}; }

void Canvas::Line_To(int x, int y)
{
    Draw_Line(position.x, position.y, x, y);
    // The position moves on even when the pen is Line_None or there is no surface.
    position = Point{x, y};
}

void Canvas::Draw_Line(int x1, int y1, int x2, int y2)
{
    if (!cr) return;
    cairo_save(cr);
    if (stroke_with_pen(cr, pen)) {
        const double o = pen_offset(pen);
        cairo_move_to(cr, x1 + o, y1 + o);
        cairo_line_to(cr, x2 + o, y2 + o);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

void Canvas::Draw_Rectangle(int left, int top, int right, int bottom)
{
    if (!cr || right <= left || bottom <= top) return;
    // Filled before the outline, so the pen's pixels end up on top.
    if (!brush.hollow) Fill_Rectangle(Rect{left, top, right, bottom}, brush.colour);
    cairo_save(cr);
    if (stroke_with_pen(cr, pen)) {
        const double o = pen_offset(pen);
        // One less than the size, because the path runs through pixel centres: with a 1-pixel pen,
        // 0 to 10 gives a path from 0.5 to 9.5, which covers pixels 0 to 9.
        cairo_rectangle(cr, left + o, top + o, right - left - 1, bottom - top - 1);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

void Canvas::Draw_Ellipse(int left, int top, int right, int bottom)
{
    if (!cr || right <= left || bottom <= top) return;
    const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
    // Matches the rectangle's outline: 0 to 10 has its centre at 5 and a radius of 4.5, so the
    // curve spans 0.5 to 9.5.
    const double rx = (right - left - 1) / 2.0, ry = (bottom - top - 1) / 2.0;
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    // A box one pixel wide has a radius of 0, and a zero scale would put the context into an error
    // state; 0.5 is the floor.
    cairo_scale(cr, rx > 0.5 ? rx : 0.5, ry > 0.5 ? ry : 0.5);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr); // the path keeps its shape; the pen is not stretched
    fill_and_outline(cr, brush, pen);
}

void Canvas::Draw_Polygon(const Point* points, int count)
{
    if (!cr || !points || count < 2) return;
    cairo_save(cr);
    const double o = pen_offset(pen);
    cairo_move_to(cr, points[0].x + o, points[0].y + o);
    for (int i = 1; i < count; ++i) cairo_line_to(cr, points[i].x + o, points[i].y + o);
    cairo_close_path(cr);
    // The path outlives the restore and is passed on to fill_and_outline, which clears it.
    cairo_restore(cr);
    fill_and_outline(cr, brush, pen);
}

void Canvas::Draw_Polyline(const Point* points, int count)
{
    if (!cr || !points || count < 2) return;
    cairo_save(cr);
    if (stroke_with_pen(cr, pen)) {
        const double o = pen_offset(pen);
        cairo_move_to(cr, points[0].x + o, points[0].y + o);
        for (int i = 1; i < count; ++i) cairo_line_to(cr, points[i].x + o, points[i].y + o);
        // One stroke for the whole path joins the corners and lets a dash pattern run on across
        // them. The path stays open and the brush is not used.
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

void Canvas::Set_Pixel(int x, int y, Colour colour)
{
    Fill_Rectangle(Rect{x, y, x + 1, y + 1}, colour);
}

Colour Canvas::Get_Pixel(int x, int y) const
{
    // Black also stands for a point outside the canvas, so callers cannot tell the two apart.
    if (!surface || x < 0 || y < 0 || x >= width || y >= height) return Colour_Black;
    // Finishes pending drawing before the pixels are read straight from memory.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    uint32_t pixel;
    // The stride is in bytes and may exceed width * 4, so rows are stepped by it.
    std::memcpy(&pixel, data + y * stride + x * 4, 4);
    // Cairo keeps red in the high byte and Colour keeps it in the low one: pixel 0xFF8000 becomes
    // Colour 0x0080FF.
    return Make_Colour((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}

Text_Metrics Canvas::Get_Text_Metrics()
{
    Text_Metrics m;
    if (!cr) return m;
    cairo_save(cr);
    apply_font(cr, font);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    cairo_text_extents_t te;
    cairo_text_extents(cr, "x", &te);
    // Ascent and descent are rounded up separately, as in Text_Extent and Draw_Text: 12.3 and 3.2
    // give 13 + 4 = 17, not 16.
    m.ascent = int(std::ceil(fe.ascent));
    m.descent = int(std::ceil(fe.descent));
    m.height = m.ascent + m.descent;
    m.average_char_width = int(std::lround(te.x_advance));
    m.max_char_width = int(std::ceil(fe.max_x_advance));
    m.external_leading = int(std::lround(fe.height - fe.ascent - fe.descent));
    if (m.external_leading < 0) m.external_leading = 0;
    cairo_restore(cr);
    return m;
}

namespace {
// Text as Cairo can show it. Survey files written on Windows may carry Latin-1 bytes, and
// invalid UTF-8 would put the drawing context into a permanent error state, so such text is
// taken as Latin-1; control characters (line ends kept from a file) draw nothing.
std::string displayable_text(const char* text)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    bool valid_utf8 = true;
    for (size_t i = 0; valid_utf8 && p[i];) {
        const unsigned char c = p[i];
        // The lead byte tells how many bytes follow: 0xC3 one, 0xE2 two, while a stray 0x80 gives
        // -1 and fails the check.
        int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        // 0xC0 and 0xC1 could only start an overlong form of an ASCII character, so they are
        // refused.
        if (extra < 0 || (extra == 1 && c < 0xC2)) {
            valid_utf8 = false;
            break;
        }
        for (int k = 1; k <= extra && valid_utf8; ++k)
            if ((p[i + k] & 0xC0) != 0x80) valid_utf8 = false; // also stops at the terminator
        i += size_t(extra) + 1;
    }
    std::string out;
    for (size_t i = 0; p[i]; ++i) {
        const unsigned char c = p[i];
        if (c < 0x20 || c == 0x7F) continue;
        // The choice holds for the whole text: one bad byte makes each byte from 0x80 up a Latin-1
        // character, even those that formed proper sequences.
        if (c < 0x80 || valid_utf8) {
            out += char(c);
        } else {
            // Latin-1 codes equal the Unicode ones, so two bytes are enough: 0xE9 becomes 0xC3
            // 0xA9.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}
} // namespace

Size Canvas::Text_Extent(const char* raw_text)
{
    Size s;
    if (!cr || !raw_text) return s;
    const std::string shown = displayable_text(raw_text);
    const char* text = shown.c_str();
    cairo_save(cr);
    apply_font(cr, font);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    cairo_text_extents_t te;
    cairo_text_extents(cr, text, &te);
    // The advance, not the inked width, so trailing blanks count. Empty text has width 0 but still
    // the full cell height.
    s.width = int(std::lround(te.x_advance));
    s.height = int(std::ceil(fe.ascent)) + int(std::ceil(fe.descent));
    cairo_restore(cr);
    return s;
}

void Canvas::Draw_Text(int x, int y, const char* raw_text)
{
    if (!cr || !raw_text) return;
    // Gets the text as passed in, before control characters are dropped or Latin-1 is converted.
    if (window) Note_Window_Text(window, raw_text);
    const std::string shown = displayable_text(raw_text);
    const char* text = shown.c_str();
    cairo_save(cr);
    apply_font(cr, font);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    const int ascent = int(std::ceil(fe.ascent));
    if (background_mode == Background_Opaque) {
        cairo_text_extents_t te;
        cairo_text_extents(cr, text, &te);
        set_source(cr, background_colour);
        // The same rounding as in Text_Extent, so the opaque box is exactly the measured size.
        cairo_rectangle(cr, x, y, std::lround(te.x_advance), ascent + int(std::ceil(fe.descent)));
        cairo_fill(cr);
    }
    // Text keeps its grey-level smoothing even though shapes are drawn hard-edged.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
    set_source(cr, text_colour);
    // Cairo places text by its baseline, while y is the top of the cell.
    cairo_move_to(cr, x, y + ascent);
    cairo_show_text(cr, text);
    // Showing text leaves a current point behind, which the restore would not remove.
    cairo_new_path(cr);
    cairo_restore(cr);
}

void Canvas::Copy_From(const Canvas& source, int x, int y, int w, int h, int source_x,
                       int source_y)
{
    if (!cr || !source.surface || w <= 0 || h <= 0) return;
    cairo_surface_flush(source.surface);
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    // Limits the paint below to the target block, since painting would otherwise reach beyond it;
    // the restore lifts the clip.
    cairo_clip(cr);
    if (&source == this) {
        // Copying within one surface needs an intermediate picture.
        cairo_surface_t* tmp = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        cairo_t* t = cairo_create(tmp);
        // The negative offset brings the block's corner to 0, 0 of the intermediate picture.
        cairo_set_source_surface(t, source.surface, -source_x, -source_y);
        cairo_paint(t);
        cairo_destroy(t);
        cairo_set_source_surface(cr, tmp, x, y);
        cairo_paint(cr);
        cairo_surface_destroy(tmp);
    } else {
        // Places the source's origin so that the block lands at x, y: for x 100 and source_x 30
        // the origin goes to 70, and source column 30 falls on 100.
        cairo_set_source_surface(cr, source.surface, x - source_x, y - source_y);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
    }
    cairo_restore(cr);
}

int Canvas::Save_Png(const char* path) const
{
    if (!surface || !path || !*path) return 1;
    cairo_surface_flush(surface);
    // 2 means that writing failed; 1 above means there was no surface or no path to write to.
    return cairo_surface_write_to_png(surface, path) == CAIRO_STATUS_SUCCESS ? 0 : 2;
}
