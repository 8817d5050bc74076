// Colour classes, contour values, legend and display font; see colour_classes.h.
#include "ui/colour_classes.h"

#include "ui/legend_box_row.h"

#include "core/rounding.h"

#include "platform/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Smallest and largest of n values.
void Range(const float* values, int32_t n, float& low, float& high)
{
    // An empty array gives 0 for both ends, so callers that test low > 0 then take their linear
    // path or skip the logarithmic steps.
    low = high = n > 0 ? values[0] : 0.0f;
    for (int32_t i = 1; i < n; ++i) {
        low = std::min(low, values[i]);
        high = std::max(high, values[i]);
    }
}

} // namespace

// Fills count ascending values that start half a step above the model's minimum. Linear: 0 to 10
// with count 5 gives 1, 3, 5, 7, 9. Logarithmic: 10 to 1000 with count 3 has the factor 100^(1/4)
// = 3.16 and gives 17.8, 56.2, 178.
void Auto_Contour_Values(int32_t ip, int32_t log_flag, float* values, int32_t count, int32_t cells, const float* model)
{
    // A positive ip overrides the caller's log_flag, so the values are evenly spaced even where
    // all of them are positive.
    if (ip > 0) log_flag = 0;
    float low, high;
    Range(model, cells, low, high);
    // The ratio high / low needs a positive minimum; zero or negative data fall back to even
    // steps.
    if (low > 0 && log_flag == 1) {
        const double e = std::pow(double(high) / low, 1.0 / (count + 1));
        double v = low * std::sqrt(e);
        for (int32_t i = 0; i < count; ++i, v *= e) values[i] = static_cast<float>(v);
    } else {
        const double d = (double(high) - low) / count;
        double v = low + d / 2;
        for (int32_t i = 0; i < count; ++i, v += d) values[i] = static_cast<float>(v);
    }
}

// Derives the starting contour, the linear interval and the steps per doubling and per decade from
// the displayed blocks. It leaves contour_values alone; the Set_..._Contours functions fill them
// from these fields.
void Set_Intervals_Contours(Data_Set& ds, Display_Window& display)
{
    float low, high;
    Range(ds.rt_disp, ds.Model_grid.Blocks_In_Tank(), low, high);
    display.max_plot_value = high;
    display.min_plot_value = low;
    display.value_range = high - low;
    const float e = display.value_range / display.ncolor;
    display.con_interval = e;
    display.contour_first = low + e / 4;
    // Only a start above 5 is rounded; a smaller one keeps its place a quarter interval above the
    // minimum.
    if (display.contour_first > 5) display.contour_first = static_cast<float>(round_double(2.0 * display.contour_first) / 2);
    display.ip_disp = 0;
    // Powers of a base climb only from a positive start. For other data both step counts keep
    // their earlier values.
    if (low > 0) {
        // Finds the finest division, from 40 steps down to 2, whose series passes the maximum
        // within nbound steps, and settles for 2 if none does. With a start of 10, a maximum of
        // 900 and nbound 16, base 10 gives 8: 10 * 10^(16/8) = 1000 passes 900, while 9 steps
        // reach only about 599.
        auto most = [&](double base) {
            for (int32_t n = 40; n >= 2; --n)
                for (int32_t k = 0; k <= display.nbound; ++k)
                    if (display.contour_first * std::pow(base, double(k) / n) > display.max_plot_value) return n;
            return 2;
        };
        display.ncontour_double = most(2.0);
        display.ncontour_decade = most(10.0);
    }
    display.contours_set = 0;
}

// Divides the plotted range into ncolor equal parts, by value or by logarithm, and puts the
// boundaries at the inner ends. With ncolor 4 and nbound 3, a range of 0 to 16 gives 4, 8, 12, and
// 1 to 10000 gives 10, 100, 1000.
void Set_Auto_Contours(Display_Window& d)
{
    if (d.min_plot_value <= 0.002f) {
        d.value_range = d.max_plot_value - d.min_plot_value;
        // Type 0 matches none of the types 1, 2 and 3 that the series functions test, so they
        // leave these values in place.
        d.type_contour = 0;
        const float step = d.value_range / d.ncolor;
        for (int32_t i = 0; i < d.nbound; ++i) d.contour_values[i] = d.min_plot_value + (i + 1) * step;
    } else {
        const double dl = (std::log(d.max_plot_value) - std::log(d.min_plot_value)) / d.ncolor;
        for (int32_t i = 0; i < d.nbound; ++i)
            d.contour_values[i] = static_cast<float>(std::exp(std::log(d.min_plot_value) + (i + 1) * dl));
    }
    // The linear and logarithmic series start from contour_first, so it has to follow the new
    // lowest boundary.
    d.contour_first = d.contour_values[0];
}

// The end of the series goes to last_linear whatever type is selected, but the boundaries are
// replaced only for type 1.
void Set_Linear_Contours(Display_Window& d)
{
    for (int32_t i = 0; i < d.nbound; ++i) {
        const float v = d.contour_first + i * d.con_interval;
        if (d.type_contour == 1) d.contour_values[i] = v;
        d.last_linear = v;
    }
}

namespace {
// Works as Set_Linear_Contours does, with a constant factor: from 10 with base 2 and 2 steps, the
// values are 10, 14.1, 20, 28.3. type says which selection may overwrite the boundaries.
void Log_Series(Display_Window& d, int32_t& per_step, double base, int32_t type, float& last)
{
    // per_step is a reference, so the limited count is also written back to the display. The lower
    // limit keeps the division below away from zero.
    per_step = std::clamp(per_step, 1, 32);
    for (int32_t i = 0; i < d.nbound; ++i) {
        const float v = static_cast<float>(d.contour_first * std::pow(base, double(i) / per_step));
        if (d.type_contour == type) d.contour_values[i] = v;
        last = v;
    }
}
} // namespace

void Set_Log_Contours_Double(Display_Window& d) { Log_Series(d, d.ncontour_double, 2.0, 2, d.last_double); }
void Set_Log_Contours_Decade(Display_Window& d) { Log_Series(d, d.ncontour_decade, 10.0, 3, d.last_decade); }

// Gives a class from 0 to nbound and relies on ascending boundaries. With 10, 20, 40 a value of 10
// is class 0, 20 is class 1 because the first matching interval wins, and 40 is class 3 because
// the top boundary belongs to the class above it.
int32_t Value_Class(const Display_Window& d, float v)
{
    const int32_t n = d.nbound;
    if (n < 1 || v <= d.contour_values[0]) return 0;
    if (v >= d.contour_values[n - 1]) return n;
    for (int32_t k = 0; k + 1 < n; ++k)
        if (d.contour_values[k] <= v && v <= d.contour_values[k + 1]) return k + 1;
    return 0; // no number: the lowest class
}

Canvas_Pen Class_Pen(const Display_Window& d, int32_t c)
{
    // Value_Class can return nbound, so a class past the last colour takes that colour. ncolor
    // must be at least 1 for the clamp to be valid.
    c = std::clamp(c, 0, d.ncolor - 1);
    return Canvas_Pen{d.class_pens[c].colour, 1, Line_Solid};
}

Canvas_Pen Fixed_Pen(const Pen& pen) { return Canvas_Pen{pen.colour, 1, Line_Solid}; }
Canvas_Brush Fixed_Brush(const Brush& brush) { return Canvas_Brush{brush.colour, false}; }

Canvas_Brush Class_Brush(const Display_Window& d, int32_t c)
{
    c = std::clamp(c, 0, d.ncolor - 1);
    return Canvas_Brush{d.class_brushes[c].colour, false};
}

// Fewer decimals for larger values keep the labels short: 1234 gets 0, 12.3 gets 2 and 0.0012 gets
// 4. Zero is tested apart so that it gets 3 rather than falling through to 7.
int32_t Legend_Decimals(float value)
{
    const float a = std::fabs(value);
    if (a >= 1000) return 0;
    if (a >= 100) return 1;
    if (a >= 1) return 2;
    if (a >= 0.01f || a == 0) return 3;
    if (a >= 0.001f) return 4;
    if (a >= 0.0001f) return 5;
    if (a >= 0.00001f) return 6;
    return 7;
}

// text must hold at least 32 characters. Decimals outside 0 to 6 select exponent form, which is
// how the 7 from Legend_Decimals prints 0.000004 as 4.00e-06.
void Format_Coordinate(double value, char* text, int32_t decimals)
{
    if (decimals == 0)
        std::snprintf(text, 32, "%d", static_cast<int>(std::lround(value)));
    else if (decimals >= 1 && decimals <= 6)
        std::snprintf(text, 32, "%.*f", decimals, value);
    else
        std::snprintf(text, 32, "%10.2e", value);
}

// Returns the y just below the legend's values. A null canvas draws nothing but returns the same
// y, since the height depends only on the display's fields and lowest, so a page can be laid out
// first.
int32_t Draw_Legend(Display_Window& d, int32_t resolution, int32_t ip, Canvas* canvas, int32_t lowest)
{
    const int32_t left = d.draw_window.left, base = d.draw_window.bottom;
    char label[40];
    int32_t widest = 0;
    for (int32_t i = 0; i + 1 < d.nbound; ++i) {
        Format_Coordinate(d.contour_values[i], label, Legend_Decimals(d.contour_values[i]));
        widest = std::max(widest, static_cast<int32_t>(std::strlen(label) + 2) * d.htexts);
    }
    const char* caption = resolution ? (ip > 0 ? "I.P. model resolution" : "Resistivity model resolution")
                                     : (ip > 0 ? "I.P. in mV/V" : "Resistivity in ohm.m");
    const int32_t caption_width =
        canvas ? canvas->Text_Extent(caption).width : static_cast<int32_t>(std::strlen(caption)) * d.htexts;
    // Boxes box_length wide and box_gap apart from six characters left of the page, a value
    // under every second boundary (every fourth where two steps are narrower than a value and
    // two characters), the caption a character after the last box. On a window too narrow
    // for that the row moves left and its boxes and gaps narrow, with fewer values, so that
    // every class and the caption can be read; the client width is what the page was laid
    // out on.
    const int32_t width = d.client_width > 0 ? d.client_width : canvas ? canvas->width : 1 << 20;
    const Box_Row row = Fit_Box_Row(d.nbound, Box_Row{left - 6 * d.htexts, d.box_length + d.box_gap, d.box_length, 2},
                                    d.htexts + caption_width, width, d.htexts, widest - d.htexts);
    // The gap comes from the fitted row, not from box_gap, because fitting may have narrowed it.
    const int32_t gap = row.step - row.box;
    // Lower boxes where the values under them would reach past `lowest`.
    int32_t height = d.box_height;
    while (height > 4 && lowest > 0 && height / 2 + base - 3 + height + 1 + d.vtexts > lowest) --height;
    // With base 500, box_height 20, vtexts 16 and lowest 540, the loop stops at height 17: the
    // boxes run from 505 to 522 and the values end at 539. A lowest of 0 or less sets no limit.
    const int32_t top = height / 2 + base - 3, bottom = top + height;
    if (canvas) {
        canvas->Select_Pen(Canvas_Pen{Colour_Black, 1, Line_Solid});
        canvas->Set_Background_Mode(Background_Transparent);
    }
    int32_t right = row.first;
    for (int32_t i = 0; i < d.nbound; ++i) {
        const int32_t x = row.first + i * row.step;
        right = x + row.box;
        if (!canvas) continue;
        canvas->Select_Brush(Class_Brush(d, i));
        canvas->Draw_Rectangle(x, top, right, bottom);
        if (i < d.nbound - 1 && i % row.label_every == 0) {
            Format_Coordinate(d.contour_values[i], label, Legend_Decimals(d.contour_values[i]));
            const int32_t length = static_cast<int32_t>(std::strlen(label));
            // The value belongs to the boundary between this box and the next, so it is centred on
            // the gap, less half a character.
            canvas->Draw_Text(right - d.htexts / 2 + gap / 2 - length * d.htexts / 2, bottom + 1, label);
        }
    }
    if (canvas) canvas->Draw_Text(right + d.htexts, bottom - d.vtexts / 2, caption);
    return d.vtexts + bottom + 2;
}

// Records the text and symbol fonts from the user's choices, then measures the text font if there
// is a canvas. Without one, htexts and vtexts keep their old values.
void Display_Window::Set_Font(Canvas* canvas)
{
    const int32_t heights[4] = {20, 24, 28, 32};
    const int32_t height = (fontsize >= 1 && fontsize <= 3) ? heights[fontsize] : 20;
    const int32_t weight = fontbold == 1 ? 700 : 500;
    static const char* const faces[4] = {"", "Arial", "Courier New", "Times New Roman"};
    font_text = Font{};
    font_text.made = true;
    font_text.height = height;
    font_text.weight = weight;
    if (fontchoice >= 1 && fontchoice <= 3) {
        std::strncpy(font_text.face, faces[fontchoice], sizeof font_text.face - 1);
        // Copied once height and weight are set, so symbols match the text; only the face is then
        // replaced.
        font_symbol = font_text;
        std::strncpy(font_symbol.face, "Symbol", sizeof font_symbol.face - 1);
    } else {
        font_text.stock_fixed = true;
        font_symbol = Font{};
        font_symbol.made = true;
        std::strncpy(font_symbol.face, "Symbol", sizeof font_symbol.face - 1);
        font_symbol.height = 16;
        font_symbol.weight = 700;
        font_symbol.variable_pitch = true;
        font_symbol.swiss_family = true;
    }
    if (!canvas) return;
    Canvas_Font f;
    if (font_text.stock_fixed) {
        f.face = "";
        f.fixed_pitch = true;
        f.height = 0;
    } else {
        f.face = font_text.face;
        f.height = font_text.height;
        f.weight = font_text.weight;
    }
    canvas->Select_Font(f);
    // The font must be selected before it is measured. A quarter of the width of these four
    // characters serves as the character width that Draw_Legend lays out with.
    const Size size = canvas->Text_Extent("-208");
    font_cx = size.width / 4;
    font_cy = size.height;
    htexts = font_cx;
    vtexts = font_cy;
}
