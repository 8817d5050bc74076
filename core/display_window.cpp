// Defaults of the display object and its colour scale.
#include "core/display_window.h"

#include <cstring>

namespace {
// Blue through green and yellow to red, as (red, green, blue).
const unsigned char default_scale[32][3] = {
    {30, 5, 255},  {25, 15, 240}, {20, 35, 220}, {15, 55, 200}, {10, 75, 180}, {5, 95, 160},
    {0, 115, 140}, {0, 135, 120}, {0, 155, 100}, {0, 175, 80},  {0, 195, 60},  {0, 215, 40},
    {0, 235, 20},  {0, 255, 0},   {43, 255, 0},  {85, 255, 0},  {128, 255, 0}, {170, 255, 0},
    {213, 255, 0}, {255, 255, 0}, {255, 230, 0}, {255, 204, 0}, {255, 180, 0}, {255, 155, 0},
    {255, 127, 0}, {255, 100, 0}, {255, 80, 0},  {255, 60, 0},  {240, 40, 0},  {230, 20, 0},
    {215, 10, 0},  {200, 0, 0}};

// Copies at most one character less than the face field holds. For a name that long the last byte
// is not written here, so its terminator depends on Font starting out zeroed.
Font make_font(const char* face, int height, int weight, bool variable, bool swiss)
{
    Font f;
    f.made = true;
    std::strncpy(f.face, face, sizeof f.face - 1);
    f.height = height;
    f.weight = weight;
    f.variable_pitch = variable;
    f.swiss_family = swiss;
    return f;
}
} // namespace

// Loads the default scale and derives the drawing tools from it. The table is filled first because
// the brushes and pens are made from its entries; colour, brush and pen of a class share one
// index, so a changed entry needs its brush and pen made again.
void Display_Window::Set_Colour_Table()
{
    for (int i = 0; i < 32; ++i)
        colour_table[i] = Rgb(default_scale[i][0], default_scale[i][1], default_scale[i][2]);
    ncolor = 32;
    contour_count = 5;
    // One less than the number of colours, as 32 classes have 31 boundaries between them.
    nbound = 31;
    for (int i = 0; i < ncolor; ++i) {
        class_brushes[i] = Make_Brush(colour_table[i]);
        class_pens[i] = Make_Pen(Pen_Solid, 1, colour_table[i]);
    }
}

// Sets up the class colours first, then brushes and pens of fixed colour that do not depend on the
// scale, and last the fonts.
Display_Window::Display_Window()
{
    Set_Colour_Table();

    brush_red = Make_Brush(Rgb(255, 0, 0));
    brush_green = Make_Brush(Rgb(0, 255, 0));
    brush_yellow = Make_Brush(Rgb(255, 255, 0));
    brush_light_green = Make_Brush(Rgb(125, 255, 125));
    brush_light_blue = Make_Brush(Rgb(175, 175, 255));
    brush_black = Make_Brush(Rgb(0, 0, 0));
    brush_blue = Make_Brush(Rgb(0, 0, 255));
    brush_cyan = Make_Brush(Rgb(0, 255, 255));
    brush_orange = Make_Brush(Rgb(255, 128, 0));
    brush_white = Make_Brush(Rgb(255, 255, 255));
    brush_crimson = Make_Brush(Rgb(200, 0, 100));
    brush_dark_purple = Make_Brush(Rgb(75, 0, 75));

    pen_green = Make_Pen(Pen_Inside_Frame, 1, Rgb(0, 255, 0));
    pen_yellow = Make_Pen(Pen_Inside_Frame, 1, Rgb(255, 255, 0));
    pen_red = Make_Pen(Pen_Inside_Frame, 1, Rgb(255, 0, 0));
    pen_black = Make_Pen(Pen_Inside_Frame, 1, Rgb(0, 0, 0));
    pen_blue = Make_Pen(Pen_Inside_Frame, 1, Rgb(0, 0, 255));
    pen_light_green = Make_Pen(Pen_Inside_Frame, 1, Rgb(125, 255, 125));
    pen_light_blue = Make_Pen(Pen_Inside_Frame, 1, Rgb(175, 175, 255));
    pen_mid_blue = Make_Pen(Pen_Inside_Frame, 1, Rgb(100, 100, 255));
    pen_maroon = Make_Pen(Pen_Inside_Frame, 1, Rgb(127, 0, 0));
    pen_crimson = Make_Pen(Pen_Inside_Frame, 1, Rgb(200, 0, 100));
    pen_red_orange = Make_Pen(Pen_Inside_Frame, 1, Rgb(255, 64, 0));
    pen_dark_blue = Make_Pen(Pen_Inside_Frame, 1, Rgb(0, 0, 155));
    pen_orange = Make_Pen(Pen_Inside_Frame, 1, Rgb(255, 128, 0));
    pen_dark_red = Make_Pen(Pen_Inside_Frame, 1, Rgb(160, 0, 40));
    // The grey and pale blue pens and brushes repeat the same values; change both of a pair
    // together, or outline and fill will differ.
    pen_grey = Make_Pen(Pen_Inside_Frame, 1, Rgb(235, 235, 235));
    brush_grey = Make_Brush(Rgb(235, 235, 235));
    pen_pale_blue = Make_Pen(Pen_Inside_Frame, 1, Rgb(210, 210, 255));
    brush_pale_blue = Make_Brush(Rgb(210, 210, 255));

    // Bypasses make_font: the stock_fixed flag marks this font, and its face and size keep the
    // defaults of Font.
    system_font.made = true;
    system_font.stock_fixed = true;
    label_font = make_font("Arial", 15, 600, true, true);
    // The Symbol face draws Latin letters as Greek ones, so ordinary text belongs in label_font.
    symbol_font = make_font("Symbol", 20, 32, false, false);
}

// The main window releases the back buffer when it goes (Release_Back_Buffer); the
// descriptions need nothing.
Display_Window::~Display_Window()
{
    // Only forgets the handles and frees nothing, so Release_Back_Buffer has to run before this;
    // afterwards the object can no longer reach them.
    back_bitmap = nullptr;
    hdc_mem = nullptr;
    back_buffer_made = 0;
}
