// The model display: a page of section boxes (horizontal slices, one per layer, or vertical
// slices along x or y) drawn into the back buffer, each filled with the colour class of
// every block or with interpolated colour bands, framed, ticked and labelled, with the
// legend, the iteration's misfit and the survey title; then copied to the window.
#pragma once
#include "ui/command_outcome.h"
#include "core/data_set.h"
#include "core/display_window.h"

#include <cstdint>

struct Canvas;
struct Window;

// Puts the chosen model of iteration nitcount into rt_disp (the dialogs first, unless a
// paging key asked for the redraw) and draws it.
Command_Outcome Display_Resistivity_Model_Inv_Select(Data_Set& ds, int32_t draw, Display_Window& display, Window* window);
// Draws the present model of an inversion (each time series in turn).
void Display_Resistivity_Model_Iteration(Data_Set& ds, int32_t draw, Display_Window& display, Window* window);

// Steps of a page, for the box of section `section` at its frame (left, right, bottom, top).
struct Section_Frame {
    int32_t left = 0, right = 0, bottom = 0, top = 0;
};
void Find_Block_Extent(const Data_Set& ds, Display_Window& display);
void Check_Tick_Labels(const Data_Set& ds, Display_Window& display, int32_t decimals);
Section_Frame Draw_Section_Frame(Display_Window& display, int32_t box, Canvas* canvas);
void Draw_Block_Section(const Data_Set& ds, Display_Window& display, int32_t section, const Section_Frame& frame,
                        Canvas* canvas);
void Draw_Section_Electrodes(const Data_Set& ds, Display_Window& display, int32_t section, const Section_Frame& frame,
                             Canvas* canvas);
void Draw_Tick_Labels(const Data_Set& ds, Display_Window& display, const Section_Frame& frame, int32_t step,
                      int32_t decimals, Canvas* canvas);
// The smooth display of one section: colour bands between the block centres.
void Fill_Smooth_Section(const Data_Set& ds, Display_Window& display, int32_t section, const Section_Frame& frame,
                         Canvas* canvas);
// The pixel of a point of a section: horizontal coordinate h, vertical v (y in horizontal
// slices, depth in vertical ones).
struct Pixel {
    int32_t x = 0, y = 0;
};
Pixel Section_Pixel(const Display_Window& display, const Section_Frame& frame, double h, double v);
