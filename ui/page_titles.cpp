// Titles of a model page; see page_titles.h.
#include "ui/page_titles.h"

#include "core/data_set.h"

#include "platform/canvas.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// The width the page was laid out on.
int32_t Window_Width(const Display_Window& d, const Canvas& canvas)
{
    return d.client_width > 0 ? d.client_width : canvas.width;
}

int32_t Width(Canvas& canvas, const std::string& text) { return canvas.Text_Extent(text.c_str()).width; }

// The text cut at its end, with "..." after what is left, until it is at most `room` wide.
std::string Shortened(Canvas& canvas, std::string text, int32_t room)
{
    if (text.empty() || Width(canvas, text) <= room) return text;
    while (!text.empty() && Width(canvas, text + "...") > room) text.pop_back();
    return text + "...";
}

// Places the titles of each row right to left, each ending before the next title (a
// character apart) or, the last of its row, before the window's edge. False when a title
// would have to start left of its lowest place; with `shorten` such a title is cut instead.
bool Place_Row_Titles(const Display_Window& d, std::vector<Placed_Text>& titles, int32_t window_width, bool shorten,
                      Canvas& canvas)
{
    bool fitted = true;
    const int32_t count = int32_t(titles.size());
    for (int32_t row = 0; row * d.ndispx < count; ++row) {
        int32_t limit = window_width - 2;
        for (int32_t c = std::min(d.ndispx, count - row * d.ndispx) - 1; c >= 0; --c) {
            Placed_Text& t = titles[size_t(row * d.ndispx + c)];
            const int32_t j = row * d.ndispx + c;
            // A title may reach left over the labels before its box, not over the box before
            // and its ticks.
            const int32_t lowest = c == 0 ? 0 : d.box_origin[j - 1].x + d.frame_draw_x + d.htexts;
            const int32_t width = Width(canvas, t.text);
            if (t.x + width > limit) t.x = limit - width;
            if (t.x < lowest) {
                fitted = false;
                t.x = lowest;
                if (shorten) t.text = Shortened(canvas, t.text, limit - lowest);
            }
            limit = t.x - d.htexts;
        }
    }
    return fitted;
}

} // namespace

std::vector<Placed_Text> Layer_Titles(const Data_Set& ds, const Display_Window& d, Canvas& canvas)
{
    const int32_t count = std::min(d.nboxes, Display_Window::Max_Boxes);
    auto titles = [&](bool one_decimal) {
        std::vector<Placed_Text> t(size_t(std::max(count, 0)));
        for (int32_t j = 0; j < count; ++j) {
            const double top = ds.Model_grid.zdepth[j] * ds.spxx, bottom = ds.Model_grid.zdepth[j + 1] * ds.spxx;
            char text[100];
            std::snprintf(text, sizeof text,
                          one_decimal || bottom >= 100 ? "Layer %d : %.1f to %.1f m" : "Layer %d : %.2f to %.2f m",
                          j + 1, top, bottom);
            const int32_t left = d.box_origin[j].x, frame_top = d.box_origin[j].y - d.frame_draw_y;
            t[size_t(j)] = Placed_Text{left + d.htexts, frame_top - d.vtexts / 4 - d.vtexts - 2, text};
        }
        return t;
    };
    const int32_t width = Window_Width(d, canvas);
    std::vector<Placed_Text> placed = titles(false);
    if (Place_Row_Titles(d, placed, width, false, canvas)) return placed;
    placed = titles(true);
    Place_Row_Titles(d, placed, width, true, canvas);
    return placed;
}

Placed_Text Survey_Title(const Display_Window& d, const char* title, int32_t misfit_right, Canvas& canvas)
{
    const int32_t length = int32_t(std::char_traits<char>::length(title));
    Placed_Text t{(d.draw_window.right + d.draw_window.left - length * d.htexts) / 2,
                  d.draw_window.top - 2 * d.vtexts, title};
    int32_t lowest = 0;
    if (t.y < 0) {
        t.y = d.draw_window.top - d.vtexts;
        lowest = misfit_right + 2 * d.htexts;
    }
    const int32_t limit = Window_Width(d, canvas) - 2, width = Width(canvas, t.text);
    if (t.x + width > limit) t.x = limit - width;
    if (t.x < lowest) {
        t.x = lowest;
        t.text = Shortened(canvas, t.text, limit - lowest);
    }
    return t;
}
