// The mesh plot: the finite-element mesh just built, drawn straight onto the main window
// level by level in plan view or slice by slice, two panels side by side, with the model
// grid over the elements and a "Prompt" between pictures
// (SemiStructured::Plot_SemiStructured_Mesh_Elements, declared with the mesh).
#pragma once
#include "core/data_set.h"

#include <cstdint>

struct Canvas;
struct Window;

// Pixels per normalised unit for node extents dx, dy, dz on a client area `width` wide:
// the smallest of w/dx, w/dy and w/dz with w = width / 2 - 92, rounded when above 5, at most
// 32. Extents of 0 do not limit it.
float Mesh_Plot_Scale(int32_t width, float dx, float dy, float dz);
// The scale lowered so that `extent` (dy in plan view, dz in slices) takes at most `room`
// pixels: room / extent, whole when above 5; unchanged when it fits already.
float Mesh_Plot_Fit_Height(float scale, int32_t room, float extent);
// The pixels the panels of plot type `type_display_grid` (1 plan view, else slices) may take
// down a client area `client_height` high, leaving their two caption lines of `text_height`
// above the progress strip at the bottom.
int32_t Mesh_Plot_Height_Room(int32_t type_display_grid, int32_t client_height, int32_t strip_height,
                              int32_t text_height);

// Orders `count` points by their angle around their centre (nudged so that no point lies on
// it), so that they make a simple polygon.
void Sort_Points_Around_Centre(int32_t count, float* x, float* y);

// Command 7140: the "Select direction of mesh slice to display" dialog (plot type and the
// electrodes in it).
int Call_Select_Mesh_Display(Data_Set& ds, Window* main_window);

// The "Prompt" dialog: "Plot next level?" with No and Yes; a click sets plot_next_level in
// both data sets, Cancel sets it to 0 in both. Returns the dialog's result.
int SmallBoxDiaProc(Window* owner);
