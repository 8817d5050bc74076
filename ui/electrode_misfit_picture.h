// The electrode-misfit picture of an inverse model read back: the model-grid picture in the
// main window with each used electrode in the colour of its average-misfit class.
#pragma once
#include "ui/model_grid_picture.h"

#include <cstdint>

struct Window;

// Where the misfit legend's class boxes go on a window `width` wide: the first box's left
// edge, the step from box to box, a box's width, and which boxes carry a value under them
// (class k when k is a multiple of label_every). Boxes 40 wide at steps of 56, the first 112
// pixels left of the grid's left edge, unless the row with its title (8 pixels after the last
// box) would leave the window: then the row moves left, and where the window is too narrow
// for the full row its boxes get narrower, keeping a margin of one character each side.
struct Misfit_Legend_Boxes {
    int32_t first = 0, step = 56, box = 40, label_every = 2;
};
Misfit_Legend_Boxes Misfit_Legend_Layout(int32_t classes, int32_t width, int32_t grid_left, int32_t cw,
                                          int32_t title_width, int32_t label_width);

// The "Display Electrodes Misfit" dialog: misfit colouring on or off, the threshold and the
// class width typed in percent (the threshold limited to 0 .. largest average misfit - 0.01,
// the width to 0.02 .. 0.2), which electrodes are drawn, their order and the marker size.
int Call_Display_Elec_Misfits(Data_Set& ds, Window* owner);

// Command "Display model grid and &electrodes" once an inverse model has been read: the
// dialog, the ranking again (a new class width takes effect) and the picture in the main
// window; grid_done and grid_command end as 1 and 407. The mesh type is left as it was.
void Display_Model_Grid_Electrodes(Data_Set& ds, int32_t& grid_done, int32_t& grid_command, Window* main_window);
