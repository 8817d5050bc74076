// The model-grid window; see model_grid_window.h.
#include "ui/model_grid_window.h"
#include "ui/dialogs/model_grid_dialogs.h"
#include "ui/model_grid_picture.h"
#include "ui/shell_state.h"

#include "core/program_instances.h"
#include "core/window_drawing.h"
#include "data/survey_file_reading.h"

#include "platform/canvas.h"
#include "platform/menu.h"
#include "platform/message_box.h"
#include "platform/window.h"

#include <string>

const char* const Model_Grid_Window_Class = "Model Grid Display Window";

namespace {

bool first_paint_pending = false;
Size drawn_size;                 // the client size the picture was laid out on

void copy_back_buffer(Window* w)
{
    const Display_Window& d = Data_set->System_config.Display_window;
    Canvas* face = Get_Window_Canvas(w);
    if (face && d.hdc_mem) face->Copy_From(*d.hdc_mem, 0, 0, d.bitmap_width, d.bitmap_height, 0, 0);
    Release_Window_Canvas(w);
}

void redraw(Window* w)
{
    drawn_size = Client_Size(w);
    Call_DisplayPoint_Mem(*Data_set, shell.grid_done, shell.grid_command, Data_set->System_config.Display_window, w);
}

// The grid window drew into the back buffer the main window shows: when it goes, the main
// window shows again what it showed before, the model page or the data summary.
void restore_main_window()
{
    Data_Set& ds = *Data_set;
    Display_Window& d = ds.System_config.Display_window;
    Window* main = Main_Window();
    if (!main) return;
    if (d.model_displayed == 1 && ds.inv_file_read == 1) {
        ds.Display_Sections(1, d.ip_disp, d, main);
        return;
    }
    repaint_window(main);
    Show_Data_Summary(ds, main);
}

} // namespace

Menu* Build_Model_Grid_Menu()
{
    Menu* bar = Create_Menu();
    Append_Menu_Item(bar, IDM_GRID_EXIT, "E&xit from this option");
    Append_Menu_Item(bar, IDM_GRID_DATA_POINT_ELECTRODES, "&Display data point electrodes");
    Append_Menu_Item(bar, IDM_GRID_ELECTRODES_TOPOGRAPHY, "&Electrodes/Topography display");
    Append_Menu_Item(bar, IDM_GRID_LEVEL, "&Select grid level to display");
    Append_Menu_Item(bar, IDM_GRID_SAVE, "&Save new model grid data");
    Append_Menu_Item(bar, IDM_GRID_HELP, "&Help");
    Append_Menu_Item(bar, IDM_GRID_QUIT, "&Quit this option");
    return bar;
}

Command_Outcome Call_Model_Grid_Window(int32_t& result, Window* main_window)
{
    Data_Set& ds = *Data_set;
    if (ds.num_point_elecs < 1) {
        Message_Box(nullptr, "You must first read in a data file!", "Message", Box_Ok | Box_Icon_Information);
        return Command_Failed;
    }
    const Size client = Client_Size(main_window);
    repaint_window(main_window);
    result = 408;
    const std::string title = std::string(ds.System_config.program_title) + " - Model Grid Window";
    Message_Box(main_window, title.c_str(), "Message", Box_Ok | Box_Icon_Information);
    Window* w = Create_Window(Model_Grid_Window_Class, title.c_str(), Style_Top_Level | Style_Visible, 0, 0,
                              client.width, client.height, main_window);
    Show_Window(w, Show_Maximised);
    return Command_Done;
}

int ModelGridWndProc(Window* w, const Window_Event& event)
{
    Data_Set& ds = *Data_set;
    Display_Window& d = ds.System_config.Display_window;
    switch (event.kind) {
    case Event_Create:
        copy_back_buffer(w);
        first_paint_pending = true;
        ds.Find_Segment_Boundary(1);
        if (d.grid_clear_request == 1 && d.hdc_mem) d.hdc_mem->Clear(Colour_White);
        d.grid_first_draw = 1;
        Set_Focus(w);
        Invalidate_Window(w, false);
        ds.Find_Distance_Array_Electrodes();
        return 0;
    case Event_Paint: {
        // The picture is drawn once; later paints keep what the window shows, unless the
        // desktop has given the window another size since (a maximised window gets its size
        // only once it is on the screen): that erased it, and the layout follows the size.
        const Size size = Client_Size(w);
        if (first_paint_pending) {
            first_paint_pending = false;
            Message_Box(w,
                        "Welcome to Model Grid window\nAfter editing the model grid,\nclick Exit to return to the "
                        "Main Menu.",
                        "Message", Box_Ok | Box_Icon_Information);
        } else if (size.width == drawn_size.width && size.height == drawn_size.height) {
            return 0;
        }
        redraw(w);
        Validate_Window(w);
        return 0;
    }
    // A command's result is what it did (the menu choice counts the failures).
    case Event_Command:
        switch (event.command) {
        case IDM_GRID_EXIT:
        case IDM_GRID_QUIT: {
            ds.Find_Segment_Boundary(0);
            Window_Event close;
            close.kind = Event_Close;
            Send_Event(w, close);
            return 0;
        }
        case IDM_GRID_DATA_POINT_ELECTRODES: {
            const Dialog_Ending ending = DisplayDataPointElecsDiaProc(ds, w);
            copy_back_buffer(w);
            redraw(w);
            Message_Beep(Beep_Asterisk);
            return ending.outcome();
        }
        case IDM_GRID_ELECTRODES_TOPOGRAPHY:
        case IDM_GRID_LEVEL: {
            copy_back_buffer(w);
            const Dialog_Ending ending =
                event.command == IDM_GRID_LEVEL ? GridLevelDisplayDiaProc(ds, w) : DisplayElecsDiaProc(ds, w);
            copy_back_buffer(w);
            redraw(w);
            return ending.outcome();
        }
        default: return Command_Done;
        }
    case Event_Close:
        Destroy_Window(w);
        restore_main_window();
        return 0;
    case Event_Mouse_Move:
    case Event_Mouse_Down:
    case Event_Mouse_Up:
    case Event_Key:
    case Event_Destroy: return 0;
    default: return Default_Window_Procedure(w, event);
    }
}
