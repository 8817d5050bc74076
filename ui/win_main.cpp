// Program start-up: the desktop, the two data sets, the window classes, the command line, the
// maximised main window and the message loop.
#include "ui/win_main.h"
#include "ui/command_line.h"
#include "ui/main_menu.h"
#include "ui/main_window.h"
#include "ui/model_grid_window.h"
#include "ui/program_options.h"
#include "ui/shell_state.h"
#include "ui/status_windows.h"

#include "core/data_set.h"
#include "core/program_instances.h"
#include "core/progress.h"
#include "core/text_out_line.h"

#include "platform/canvas.h"
#include "platform/desktop.h"
#include "platform/message_box.h"
#include "platform/message_loop.h"
#include "platform/script.h"
#include "platform/window.h"

namespace {

void draw_report_line(Canvas* canvas, int x, int y, const char* text)
{
    if (canvas) canvas->Draw_Text(x, y, text);
}

void register_window_classes(Menu* main_menu)
{
    Window_Class main_class;
    main_class.name = shell.window_class;
    main_class.procedure = WndProc;
    main_class.menu = main_menu;
    Register_Window_Class(main_class);

    Window_Class status;
    status.name = Data_set->System_config.status_class;
    status.procedure = StatusWndProc;
    status.background = Colour_Menu_Background;
    status.arrow_cursor = false;
    Register_Window_Class(status);

    // The stop toggle stays live while a command runs: that is how a person stops it.
    Window_Class next;
    next.name = Data_set->System_config.next_class;
    next.procedure = NextWndProc;
    next.background = Colour_Menu_Background;
    next.arrow_cursor = false;
    next.stays_live = true;
    Register_Window_Class(next);

    Window_Class grid;
    grid.name = Model_Grid_Window_Class;
    grid.procedure = ModelGridWndProc;
    grid.menu = Build_Model_Grid_Menu();
    Register_Window_Class(grid);
}

// The program cannot run: says so and gives no window.
Window* Refuse_Start_Up()
{
    Message_Box(nullptr,
                "There is not enough memory for the arrays the program needs, so it cannot run and ends "
                "now.\nClose other programs, or give this program more memory, and start it again.",
                "Memory error", Box_Ok | Box_Icon_Exclamation);
    return nullptr;
}

} // namespace

Window* Open_Program_Shell(const char* command_line)
{
    Set_Text_Out_Routine(draw_report_line);
    if (Create_Program_Data_Sets() != 0) return Refuse_Start_Up();
    register_window_classes(Build_Main_Menu());
    Store_Command_Line(Data_set->System_config, command_line);
    Copy_Text(shell.window_title, sizeof shell.window_title, Data_set->System_config.program_title);
    Window* main = Create_Window(shell.window_class, shell.window_title, Style_Top_Level, Default_Position,
                                 Default_Position, Default_Position, Default_Position, nullptr);
    if (!main) return nullptr;
    shell.main_window = main;
    // The start-up allocation ran as the window was made. Missing arrays were named in their
    // own box; the commands would run on without them.
    if (!Data_set->Missing_Constructor_Buffers().empty() || !Data_sub->Missing_Constructor_Buffers().empty() ||
        !Data_set->Arrays_Ready())
        return Refuse_Start_Up();
    Show_Window(main, Show_Maximised);
    Update_Window(main);
    return main;
}

void Close_Program_Shell()
{
    if (shell.main_window && Is_Window(shell.main_window)) Destroy_Window(shell.main_window);
    shell = Shell_State{};
    Destroy_Program_Data_Sets();
}

int WinMain_Entry(int argc, char** argv)
{
    const int answered = Check_Program_Options(argc, argv);
    if (answered >= 0) return answered;
    const int desktop = Start_Desktop(&argc, argv);
    if (desktop != 0) return desktop;
    int result = Exit_Start_Up_Failed;
    if (Open_Program_Shell(Program_Command_Line())) result = Run_Message_Loop(Main_Accelerators, Main_Accelerator_Count);
    // A script acts on the exit code: a run in which a command of any window failed or was
    // refused did not do what the script asked, though every line ran.
    if (result == 0 && Script_Loaded() && Failed_Menu_Commands() > 0) result = Exit_Command_Failed;
    Close_Program_Shell();
    Stop_Desktop();
    return result;
}
