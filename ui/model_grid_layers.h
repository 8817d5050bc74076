// The layers of the model-grid picture and their legends, drawn in turn by
// Data_Set::Call_DisplayPoint_Draw on one shared state: the layout, the pens, the legend
// rows reached so far and what earlier layers found.
#pragma once
#include "ui/model_grid_picture.h"

#include "platform/canvas.h"

#include <string>

struct Grid_Picture {
    Data_Set& ds;
    Display_Window& d;
    Canvas* c;
    Grid_Layout L;
    bool misfit_mode = false;       // electrodes coloured by their average misfit
    // Topography
    float* elevation = nullptr;     // per grid node, file units
    float levels[32] = {};
    bool contours_drawn = false;
    float z_min = 0, z_max = 0;
    // Legend
    int32_t legend_left = 0;
    int32_t row = 0;                // text top of the present legend row
    int32_t entry_x = 0;            // where the next entry of the row starts
    int32_t nodes_row = 0;          // text top of the "4 nodes cell" row
    int32_t last_row = 0;           // text top of the lowest legend row drawn
    bool density_applies = false;
    std::string location_text;      // electrodes of the data point shown
    int32_t highlighted = 0;        // electrodes drawn in the highlight colour by the loop

    Grid_Picture(Data_Set& data_set, Display_Window& display, Canvas* canvas)
        : ds(data_set), d(display), c(canvas)
    {
    }
};

void Draw_Topography_Contours(Grid_Picture& p);
// with_red_orange false: only the subsurface half.
void Draw_Highlight_Electrodes(Grid_Picture& p, bool with_red_orange);
void Draw_Shown_Data_Point(Grid_Picture& p);
void Draw_Legend_Rows(Grid_Picture& p);
void Draw_Mesh_Density(Grid_Picture& p);
void Draw_Segments(Grid_Picture& p);
void Draw_Point_Electrodes(Grid_Picture& p);
// Misfit mode (ui/electrode_misfit_picture.cpp).
void Draw_Misfit_Electrodes(Grid_Picture& p);
void Draw_Misfit_Legend(Grid_Picture& p);
