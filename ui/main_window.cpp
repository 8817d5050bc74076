// The main window procedure; see main_window.h.
#include "ui/main_window.h"
#include "ui/command_dispatch.h"
#include "ui/information_texts.h"
#include "ui/model_sections.h"
#include "ui/shell_state.h"
#include "ui/startup_steps.h"
#include "ui/status_windows.h"

#include "core/data_set.h"
#include "core/program_instances.h"

#include "platform/canvas.h"
#include "platform/message_loop.h"
#include "platform/window.h"

// Answers the main window's events, with the shared shell state and the global Data_set carrying
// what one event leaves for the next. Creation runs the start-up and keeps its result; the first
// paint, known by a current_option of -1, builds the back buffer and the status windows, and later
// paints just copy that buffer to the screen. Keys go to the paging of a shown inverse model,
// known commands to the dispatcher, and whatever is not handled here to the default procedure.
Shell_State shell;

namespace {

void first_paint(Window* window)
{
    Data_Set& ds = *Data_set;
    System_Config& sc = ds.System_config;
    // Clears the -1 that marks a window not yet painted before any other step, so that a paint
    // arriving during the set-up does not start it again.
    shell.current_option = 0;
    Create_Back_Buffer(sc.Display_window, window);
    Get_Screen_Metrics(sc.Display_window, window);
    sc.Create_Status_Windows(window);
    sc.Show_Status_Windows();
    Show_PC_Configuration(sc, window);
    Main_Window_First_Paint(ds);
    sc.limits.ssd_cache = ds.Data_lim_sys.ssd_cache;
}

} // namespace

int Page_Inverse_Model(Window* window, int key)
{
    Data_Set& ds = *Data_set;
    if (ds.inv_file_read != 1 || shell.current_option != 7050) return 0;
    int step;
    switch (key) {
    case Key_Page_Up: step = -1; break;
    case Key_Page_Down: step = 1; break;
    case Key_End:
    case Key_Home:
    case 'R':
    case Key_F3: step = 0; break;
    default: return 0;
    }
    Set_Focus(window);
    ds.nitcount += step;
    if (ds.nitcount < 1) ds.nitcount = 1;
    // The upper limit comes last: on iteration 5 of 5, Page Down gives 6 and falls back to 5,
    // while with nitcount_inv at 0 the count ends at 0, not 1.
    if (ds.nitcount > ds.nitcount_inv) ds.nitcount = ds.nitcount_inv;
    ds.display_skip_dialogs = 1;
    return 1;
}

int WndProc(Window* window, const Window_Event& event)
{
    switch (event.kind) {
    case Event_Create:
        shell.command_ierr = Main_Window_Created(*Data_set);
        shell.grid_display_mode = 0;
        return 0;
    case Event_Paint: {
        if (shell.current_option == -1) first_paint(window);
        const Display_Window& d = Data_set->System_config.Display_window;
        if (d.model_displayed == 1 && d.hdc_mem && event.canvas)
            event.canvas->Copy_From(*d.hdc_mem, 0, 0, d.bitmap_width, d.bitmap_height, 0, 0);
        Validate_Window(window);
        return 0;
    }
    case Event_Key:
        if (Page_Inverse_Model(window, event.key))
            // A page key is no menu command: what its dialogs did counts for nothing.
            (void)Display_Resistivity_Model_Inv_Select(*Data_set, 1, Data_set->System_config.Display_window, window);
        return 0;
    case Event_Command:
        // The result of a command is what it did; the menu choice counts the failures.
        if (!Find_Command(event.command)) return Default_Window_Procedure(window, event);
        return Dispatch_Command(window, event.command);
    case Event_Size:
        Place_Status_Windows(window);
        return 0;
    case Event_Destroy:
        Main_Window_Destroyed(*Data_set);
        Post_Quit(0);
        return 0;
    default:
        return Default_Window_Procedure(window, event);
    }
}
