// The progress strip and the stop toggle along the bottom of the main window.
#include "ui/status_windows.h"

#include "core/data_set.h"
#include "core/program_instances.h"

#include "platform/canvas.h"
#include "platform/window.h"

namespace {
// Serves as the width of the toggle and as the gap the progress strip leaves for it on the right.
constexpr int toggle_width = 90;
}

// Stores the sizes as well as making the windows, because Place_Status_Windows and the toggle's
// painting read them later. Display_window.vtexts must be set before, as the height comes from it.
void System_Config::Create_Status_Windows(Window* main_window)
{
    const Size client = Client_Size(main_window);
    const int h = Display_window.vtexts + 3;
    next_height = h;
    next_width = toggle_width;
    next_gap_width = toggle_width;
    // The toggle starts with no request to stop.
    exit_next = 0;
    next_hwnd = Create_Window(next_class, "", Style_Child | Style_Border, client.width - 91, client.height - h,
                              next_width, next_height, main_window);
    // In a client area 800 wide the strip is 710 wide from the left edge, and the toggle stands at
    // 709.
    status_width = client.width - next_gap_width;
    status_height = h;
    status_hwnd = Create_Window(status_class, "", Style_Child | Style_Border, 0, client.height - h, status_width,
                                status_height, main_window);
    status_bar_length = status_width;
}

// Keeps the stored heights and the toggle's width; only the positions and the strip's width follow
// the new client size.
void Place_Status_Windows(Window* main_window)
{
    if (!Data_set) return;
    System_Config& sc = Data_set->System_config;
    // Nothing can be placed until both windows have been created.
    if (!sc.next_hwnd || !sc.status_hwnd) return;
    const Size client = Client_Size(main_window);
    const int h = sc.next_height;
    Move_Window(sc.next_hwnd, client.width - 91, client.height - h, sc.next_width, h);
    sc.status_width = client.width - sc.next_gap_width;
    Move_Window(sc.status_hwnd, 0, client.height - h, sc.status_width, h);
}

// Turns left clicks into the exit_next flag and paints the toggle from it. The class is registered
// to stay live, so a click can change the flag while a command runs.
int NextWndProc(Window* window, const Window_Event& event)
{
    if (!Data_set) return Default_Window_Procedure(window, event);
    System_Config& sc = Data_set->System_config;
    switch (event.kind) {
    case Event_Create:
        Invalidate_Window(window, false);
        return 0;
    case Event_Mouse_Down:
        if (event.button == Mouse_Left) {
            // Flips between 0 and 1, so a second click takes the request back.
            sc.exit_next = 1 - sc.exit_next;
            Invalidate_Window(window, false);
        }
        return 0;
    case Event_Paint: {
        if (!event.canvas) return 0;
        Canvas& c = *event.canvas;
        // The label follows the request: "Exit Next" while it is set, the class text when not.
        const bool stop = sc.exit_next == 1;
        const Brush& brush = stop ? sc.Display_window.brush_red : sc.Display_window.brush_yellow;
        c.Select_Pen(Canvas_Pen{Colour_Black, 1, Line_Solid});
        c.Select_Brush(Canvas_Brush{brush.colour, false});
        c.Draw_Rectangle(0, 0, sc.next_width, sc.next_height);
        c.Set_Background_Mode(Background_Transparent);
        c.Set_Text_Colour(Colour_Black);
        // next_class serves twice: as the window class name given to Create_Window and as the
        // label shown while no stop is requested.
        c.Draw_Text(1, 0, stop ? "Exit Next" : sc.next_class);
        // Undoes the transparent mode set for the label, leaving the canvas with an opaque
        // background.
        c.Set_Background_Mode(Background_Opaque);
        Validate_Window(window);
        return 0;
    }
    case Event_Destroy:
        return 0;
    default:
        return Default_Window_Procedure(window, event);
    }
}
