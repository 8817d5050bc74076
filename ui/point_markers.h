// Small drawing operations of the pictures other than section pages: marker shapes for
// electrodes and plotted points, the electrodes of one selected data point with its
// location text, and the contour lines of one triangle. They draw with the pen and brush
// the caller selected unless said otherwise.
#pragma once
#include "core/data_set.h"

#include <cstdint>
#include <string>

struct Canvas;
struct Canvas_Pen;

void draw_plus_marker(int32_t x, int32_t y, Canvas* canvas);
// bar non-zero: a filled bar; size classes 0 to 3 and larger; a buried electrode (depth not
// 0) also gets a star, except with size class 1, which crosses it diagonally instead.
void Draw_Point_Marker(int32_t bar, int32_t size, double depth, int32_t x, int32_t y, Canvas* canvas);
void Draw_Star_Marker(int32_t x, int32_t y, Canvas* canvas);
// Marks the electrodes of data point disp_data_pt (1-based; nothing outside 1..mdata) and
// sets `text` to its location text.
void Draw_Data_Point_Electrodes(const Data_Set& ds, int32_t disp_data_pt, std::string& text, int32_t x0, int32_t y0,
                                double x_scale, double y_scale, double x_min, double y_min, const Canvas_Pen& first,
                                const Canvas_Pen& second, int32_t size, int32_t bar, Canvas* canvas);
// The contour lines of the levels (ascending) that cross one triangle, the k-th level with
// the k-th pen. An edge whose two values are equal gives its first corner.
void Triangle_Contour_Lines(int32_t levels, const int32_t* x, const int32_t* y, const float* value,
                            const float* level, const Canvas_Pen* pens, Canvas* canvas);
