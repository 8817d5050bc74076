// The display object of a data set: the back buffer, the colour classes of the model
// display, the fixed pens, brushes and fonts of all drawing, and the layout of the sections.
//
// The desktop creates the back buffer at the first paint (back_buffer_made then becomes 1);
// everything else is set by the constructor and changed by the display settings.
#pragma once
#include "core/drawing_objects.h"

#include <cstdint>

struct Canvas; // the desktop's drawing surface (platform layer)
struct Window;

struct Draw_Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class Display_Window {
public:
    Display_Window();
    ~Display_Window();
    Display_Window(const Display_Window&) = delete;
    Display_Window& operator=(const Display_Window&) = delete;

    void Set_Colour_Table();

    // Back buffer
    Canvas* back_bitmap = nullptr;   // the screen-sized bitmap (owned by the desktop)
    int32_t back_buffer_made = 0;
    uint32_t colour_table[32] = {};  // 0x00BBGGRR
    int32_t ncolor = 32;
    Canvas* hdc_mem = nullptr;       // the drawing context of the back buffer
    int32_t bitmap_width = 0, bitmap_height = 0;
    int32_t htexts = 0, vtexts = 0;         // average character width and height
    int32_t font_cx = 0, font_cy = 0;
    int32_t num_colors = 0;
    int32_t client_width = 0, client_height = 0; // client size when the back buffer was made
    int32_t window_width = 0, window_height = 0; // client size when the metrics were taken
    int32_t model_displayed = 0;               // 1 while a model is shown: paint copies the buffer
    int32_t image_file_type = 0;
    int32_t contours_set = 0;
    int32_t grid_clear_request = 0;
    int32_t grid_first_draw = 0;
    int32_t fontchoice = 0;          // 0 system font, 1 Arial, 2 Courier New, 3 Times New Roman
    int32_t fontsize = 0;            // 0 to 3: heights 20, 24, 28, 32
    int32_t fontbold = 0;
    Font font_text, font_symbol;     // the display font and its symbol face
    Pen class_pens[65];              // one per colour of the table
    Brush class_brushes[65];

    // Fixed brushes, in order
    Brush brush_red, brush_green, brush_yellow, brush_light_green, brush_light_blue, brush_black,
        brush_blue, brush_cyan, brush_orange, brush_white, brush_crimson, brush_dark_purple;
    // Fixed pens (inside-frame, width 1), in order
    Pen pen_green, pen_yellow, pen_red, pen_black, pen_blue, pen_light_green, pen_light_blue,
        pen_mid_blue, pen_maroon, pen_crimson, pen_red_orange, pen_dark_blue, pen_orange,
        pen_dark_red, pen_grey, pen_pale_blue;
    Brush brush_grey, brush_pale_blue;

    Font system_font; // stock fixed-pitch
    Font label_font;  // Arial 15, weight 600
    Font symbol_font; // Symbol 20, weight 32

    int32_t contour_count = 5;
    int32_t nbound = 31;
    int32_t label_width = 12;
    int32_t label_decimals = 3;
    int32_t ndispx = 4, ndispy = 3;  // columns and rows of section boxes on a page
    // The model-grid picture: unused electrodes shown, marker size class 0 (small) to 4
    // (thick), topography contours, grid lines, electrodes, axis labels from the first grid
    // line, and the mesh level (1-based) whose density is shown.
    int32_t disp_not_used = 1;
    int32_t cross_size = 2;
    int32_t show_topography = 1;
    int32_t electrodes = 1;
    int32_t zero_grid_coordinates = 0;
    int32_t klevel = 1;
    int32_t section_gap = 2, section_border = 1;
    int32_t show_gridlines = 1;
    int32_t margin_left = 70, margin_top = 35, margin_right = 30, margin_bottom = 45;
    int32_t show_electrodes = 1;
    Draw_Rect draw_window;
    int32_t frame_draw_x = 0, frame_draw_y = 0;
    int32_t frame_left = 35, frame_top = 20, frame_right = 25, frame_bottom = 20;
    float npixel = 10.0f;            // pixels per model unit
    int32_t draw_type = 0;
    int32_t draw_contours = 1;
    float contour_values[65] = {};   // class boundaries, ascending; the first nbound are used
    int32_t log_contours = 1;        // automatic values in logarithmic steps
    int32_t text_buffer_length = 1024;
    int32_t max_strlen_x = 8, max_strlen_y = 8;
    int32_t box_length = 45, box_height = 25, box_gap = 10;
    int32_t type_display = 0;
    int32_t display_option_a = 0, display_option_b = 0;
    int32_t display_switch = 1;
    int32_t display_width_percent = 50, display_height_percent = 50;
    int32_t type_contour = 0;        // 0 automatic
    float max_plot_value = 100.0f, min_plot_value = 1.0f;
    float value_range = 0.0f;
    float contour_first = 2.0f, con_interval = 3.0f;
    int32_t ncontour_double = 6, ncontour_decade = 4;
    float last_linear = 100.0f, last_double = 100.0f, last_decade = 100.0f;
    int32_t ip_disp = 0, time_disp = 1;
    int32_t display_last_setting = 2;

    // The page of model sections (ui/model_sections.cpp).
    static constexpr int32_t Max_Boxes = 64;     // 8 x 8, the largest page the dialog allows
    static constexpr int32_t max_ticks = 1024;
    int32_t plot_width = 0, plot_height = 0;
    int32_t nsections = 0, nblock_across = 0, nblock_down = 0, nboxes = 0;
    int32_t first_section = 1;
    int32_t extended_display = 0;
    int32_t fixed_npixel = 0;
    int32_t frame_border_left = 30, text_left = 0, text_above = 0, text_below = 0;
    Draw_Rect box_rect[Max_Boxes];
    struct Box_Origin {
        int32_t x = 0, y = 0;
    } box_origin[Max_Boxes];
    float block_extent[6] = {};      // smallest and largest x, y, z of all block corners
    int32_t nticks_x = 0, nticks_y = 0;
    int32_t tick_x[max_ticks] = {}, tick_y[max_ticks] = {};
    int32_t label_length = 0, label_width_x = 0, label_width_y = 0;
    int32_t disp_elecs_first_layer = 0;
    int32_t elec_marker_size = 0;
    int32_t relative_coordinates = 0;
    int32_t disp_resolution = 0;

    void Calculate_Section_Layout(float extent_x, float extent_y);
    void Set_Plot_Sections(int32_t ngridx, int32_t ngridy, int32_t nlayers);
    void Orient_Sections(int32_t ngridx, int32_t ngridy, int32_t nlayers);
    void Set_Plot_Window(float horizontal_extent, float vertical_extent);
    void Invert_Set_Initial_Settings_Display(float aspect_ratio, int32_t flag, int32_t layers, Window* window);
    // The display font (ui/colour_classes.cpp): made and selected into the canvas.
    void Set_Font(Canvas* canvas);
};
