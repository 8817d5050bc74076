// The colour classes of the model display: contour values (automatic, or the series of the
// contour-type dialog), the class of a value, the legend under the sections, the number
// formats of labels and the display font.
//
// A value v is in class 0 when v <= contour_values[0], in class nbound when
// v >= contour_values[nbound - 1], else in the first class k + 1 with
// contour_values[k] <= v <= contour_values[k + 1]: a value on a boundary takes the lower class.
#pragma once
#include "core/data_set.h"
#include "core/display_window.h"

#include <cstdint>

struct Canvas;
struct Canvas_Pen;
struct Canvas_Brush;

// Automatic values: logarithmic steps between the smallest and largest model value when
// `log_flag` is 1, `ip` is 0 and the smallest is positive, else linear. The choice is made
// for this set of values only.
void Auto_Contour_Values(int32_t ip, int32_t log_flag, float* values, int32_t count, int32_t cells,
                         const float* model);
// The contour set-up after an inverse-model file was read (range, interval, contours per
// doubling and per decade from rt_disp).
void Set_Intervals_Contours(Data_Set& ds, Display_Window& display);
void Set_Auto_Contours(Display_Window& display);
void Set_Linear_Contours(Display_Window& display);
void Set_Log_Contours_Double(Display_Window& display);
void Set_Log_Contours_Decade(Display_Window& display);

int32_t Value_Class(const Display_Window& display, float value);
// The canvas pen and brush of a class, and of the display's stored descriptions.
Canvas_Pen Class_Pen(const Display_Window& display, int32_t colour_class);
Canvas_Brush Class_Brush(const Display_Window& display, int32_t colour_class);
Canvas_Pen Fixed_Pen(const Pen& pen);
Canvas_Brush Fixed_Brush(const Brush& brush);

// The legend below the page, its boxes, values and caption inside the client area the page
// was laid out on and above `lowest` (0: no limit); returns the y below its text. Sizes
// that fit are kept: only a row too wide for the window is moved left and narrowed, only
// boxes whose values would reach below `lowest` are made lower.
int32_t Draw_Legend(Display_Window& display, int32_t resolution, int32_t ip, Canvas* canvas, int32_t lowest);
int32_t Legend_Decimals(float value);
// d = 0: the value rounded (halves away from zero); 1 to 6 decimals; else "%10.2e".
void Format_Coordinate(double value, char* text, int32_t decimals);
