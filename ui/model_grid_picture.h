// The model-grid picture: the survey area in plan view with the grid lines and their
// coordinates, the topography contours, the mesh density of one level, the segments and
// every point electrode, with their legends (Data_Set::Call_DisplayPoint_Draw). The same
// picture, with the electrodes coloured by their average data misfit, is the main window's
// electrode-misfit picture.
//
// Survey positions become pixels by one scale: x = left + scale (x - first x grid line),
// y = bottom - scale (y - first y grid line), both truncated toward zero.
#pragma once
#include "core/data_set.h"
#include "core/display_window.h"

#include <cstdint>

struct Canvas;
struct Window;

// Where the grid lies on the window, and the text size of the canvas.
struct Grid_Layout {
    float scale = 0;                 // pixels per normalised unit
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t cw = 0, ch = 0;          // average character width and character height
    int32_t width = 0, height = 0;   // client area of the measuring window
    double x_first = 0, y_first = 0; // first grid lines
    int32_t X(double x) const { return static_cast<int32_t>(left + scale * (x - x_first)); }
    int32_t Y(double y) const { return static_cast<int32_t>(bottom - scale * (y - y_first)); }
};

// The layout of the grid on a client area of width x height; 1 (nothing to lay out) when the
// grid has a single line in x or y or the area leaves no room.
int32_t Model_Grid_Layout(const Model_Grid& grid, int32_t width, int32_t height, int32_t cw, int32_t ch,
                          Grid_Layout& layout);

// The labels of one axis share one format, chosen by the largest magnitude among them: 3
// decimals ("%5.3f") up to 10, 1 ("%3.1f") below 10,000, else 0 (the rounded whole value).
int32_t Axis_Label_Decimals(double largest);
void Axis_Label_Text(double value, int32_t decimals, char* text);
// Lines i with (i AND mask) = 0 are labelled. In x the mask grows on narrow windows and with
// many electrodes.
int32_t X_Label_Mask(int32_t ngridx, int32_t client_width, int32_t num_point_elecs);
int32_t Y_Label_Mask(int32_t ngridy);

// The 32 topography contour levels for elevations from `minimum` over `range`.
void Topography_Contour_Levels(float minimum, float range, float* levels);
// The elevation of grid node k (x fastest) in file units, whichever reader left topoelec.
float Grid_Node_Elevation(const Model_Grid& grid, double spxx, int64_t k);

// The colour pen (0 to 31) of segment s of `segments`.
int32_t Segment_Pen_Index(int32_t segment, int32_t segments);

// The density class of model cell (column, row) at mesh level `level` (1-based): 4, 2 or 1
// nodes per cell side, from the mesh-cell table; 0 when the table does not hold it.
int32_t Dense_Cell_Nodes(const Data_Set& ds, int32_t level, int32_t column, int32_t row);
// Mesh levels the level dialog offers, and klevel brought into 1 .. that many.
int32_t Model_Grid_Levels(const Model_Grid& grid);
int32_t Clamped_Grid_Level(const Model_Grid& grid, int32_t klevel);

// Fills the back buffer white, draws the picture into it laid out on the window, and copies
// it onto the window; done is 0 meanwhile and 1 after, mode becomes 407. Nothing is drawn
// without point electrodes.
void Call_DisplayPoint_Mem(Data_Set& ds, int32_t& done, int32_t& mode, Display_Window& display, Window* window);

// An outline three pixels wide: each side as three lines at -1, 0 and +1 pixel.
void Draw_Thick_Rectangle(Canvas* canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
