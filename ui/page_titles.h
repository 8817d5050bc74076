// The titles of a model page fitted into the window that shows it: the layer titles above the
// horizontal slices and the survey title above the page.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class Canvas;
struct Data_Set;
struct Display_Window;

// A text and the top-left pixel it is written at.
struct Placed_Text {
    int32_t x = 0, y = 0;
    std::string text;
};

// The title of each box of a page of horizontal slices (box j shows layer j + 1), each a
// character right of its box's left edge. Where a row of titles would run past the window's
// right edge or into the next title, titles move left, no further than the box before theirs
// (the first title as far as the window's edge); where that is not enough, every title takes one decimal; and where even that is too
// wide, a title is shortened at its end.
std::vector<Placed_Text> Layer_Titles(const Data_Set& ds, const Display_Window& d, Canvas& canvas);

// The survey title centred two lines above the page. Above a page that leaves no room for it
// there (a large font), it shares the misfit line, right of the misfit text, which ends at
// `misfit_right`; it moves left rather than run past the window's right edge, and is shortened
// at its end where the room left is narrower than it.
Placed_Text Survey_Title(const Display_Window& d, const char* title, int32_t misfit_right, Canvas& canvas);
