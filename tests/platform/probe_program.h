// A small program on the desktop layer, run by the script tests and by the GUI test: a main
// window with a menu, a progress strip and a stop toggle, a chooser, a dialog and a box.
#pragma once
#include "platform/desktop.h"
#include "platform/dialog.h"
#include "platform/file_chooser.h"
#include "platform/menu.h"
#include "platform/message_box.h"
#include "platform/message_loop.h"
#include "platform/window.h"

#include <string>

namespace probe {

// What the window and dialog procedures share. The menu commands, the strip and the toggle talk to
// each other only through these fields, and Run sets them afresh.
struct State {
    Window* main = nullptr;
    Window* strip = nullptr;
    Window* toggle = nullptr;
    // 0 or 1: flipped by a click on the toggle, read by the long job before each step.
    int exit_next = 0;
    std::string status = "Ready";
    std::string layers = "5";
    int method = 0;
    // The dialog's label as it stood at OK, kept because the main window writes it after the
    // dialog has closed.
    std::string live;
    int line_y = 4;
};
// Inline, so every source file that includes this header shares one object.
inline State state;

// Draws straight onto the main window, outside its paint event, at y = 4, 24, 44 and so on. The
// text is not stored: a repaint sets line_y back to 4 and does not draw the old lines again.
inline void Write_Line(const std::string& text)
{
    Canvas* c = Get_Window_Canvas(state.main);
    c->Set_Text_Colour(Colour_Black);
    c->Draw_Text(10, state.line_y, text.c_str());
    state.line_y += 20;
    Release_Window_Canvas(state.main);
}

// Works on the controls while the dialog is open and copies them to the state only on OK (id 1).
// Cancel (id 2) ends with 0 and changes nothing.
inline int Settings_Procedure(Dialog* d, const Dialog_Event& e)
{
    // The label follows the layers as they are typed and whenever the dialog is drawn.
    if (e.kind == Dialog_Edit_Change || e.kind == Dialog_Paint) {
        Set_Control_Text(d, 6104, ("Layers typed " + Control_Text(d, 6101)).c_str());
        return 1;
    }
    if (e.kind == Dialog_Init) {
        Set_Control_Text(d, 6101, state.layers.c_str());
        // The method is the offset from the first button: 0 checks 6102, 1 checks 6103.
        Check_Radio_Button(d, 6102, 6103, 6102 + state.method);
        return 0;
    }
    if (e.id == 1) {
        bool ok = false;
        const int n = Get_Control_Int(d, 6101, &ok, false);
        // If no number could be read the former layers stay, but the dialog still closes with 1
        // and the method and label are taken.
        if (ok) state.layers = std::to_string(n);
        state.method = Is_Control_Checked(d, 6103) ? 1 : 0;
        state.live = Control_Text(d, 6104);
        End_Dialog(d, 1);
    } else if (e.id == 2) {
        End_Dialog(d, 0);
    }
    return 1;
}

// The ids are those Settings_Procedure tests. Label 6104 starts empty and is filled there; labels
// with -1 are never addressed.
inline const Dialog_Template settings_box = {
    "Change model discretization parameters",
    {Static_Text(-1, "Number of layers :-"), Edit_Box(6101), Static_Text(6104, ""), Static_Text(-1, "Method :-"),
     Radio_Button_First(6102, "Normal"), Radio_Button(6103, "Fine"), Push_Button(1, "OK"), Push_Button(2, "Cancel")},
    true};

inline int Main_Procedure(Window* w, const Window_Event& e)
{
    switch (e.kind) {
    case Event_Paint:
        e.canvas->Select_Brush(Canvas_Brush{Make_Colour(200, 220, 255), false});
        e.canvas->Draw_Rectangle(300, 100, 600, 300);
        state.line_y = 4;
        return 0;
    case Event_Command:
        if (e.command == 201) {
            // The title buffer goes in with the chooser's heading and is read back afterwards for
            // the "Opened" line, so it has to be writable.
            char file[260] = "", title[512] = "Input data File";
            File_Chooser c;
            c.owner = w;
            c.filter_entry = 0;
            c.file = file;
            c.file_capacity = sizeof file;
            c.title = title;
            c.title_capacity = sizeof title;
            if (Show_Open_Chooser(c)) Write_Line(std::string("Opened ") + title);
        } else if (e.command == 6100) {
            if (Dialog_Box(w, settings_box, Settings_Procedure, nullptr) == 1)
            {
                Write_Line("Layers " + state.layers + " method " + std::to_string(state.method));
                Write_Line(state.live);
            }
        } else if (e.command == 7260) {
            const int a = Message_Box(w, "Keep the model?", "Message", Box_Yes_No | Box_Icon_Question);
            Write_Line(a == Answer_Yes ? "Kept" : "Not kept");
        } else if (e.command == 501) {
            Set_Cursor(Cursor_Wait);
            // Pumping messages in each step lets the strip repaint and a click on the toggle
            // arrive while the job runs. A click during step 12 sets exit_next, so step 13 is not
            // begun. If it is already set at the start, no step runs and "Stopped" is written.
            for (int i = 1; i <= 40 && !state.exit_next; ++i) {
                state.status = "Step " + std::to_string(i);
                Invalidate_Window(state.strip, true);
                Pump_Messages();
            }
            Write_Line(state.exit_next ? "Stopped" : "Finished");
            // Cleared only after the line above has read it; the toggle is then redrawn in its
            // "Next" state.
            state.exit_next = 0;
            Invalidate_Window(state.toggle, false);
            Set_Cursor(Cursor_Arrow);
        } else if (e.command == 105) {
            Destroy_Window(w);
        }
        return 0;
    case Event_Destroy:
        Post_Quit(0);
        return 0;
    default:
        return Default_Window_Procedure(w, e);
    }
}

// The green bar fills the left half whatever the step; only the text follows the job.
inline int Strip_Procedure(Window* w, const Window_Event& e)
{
    if (e.kind == Event_Paint) {
        e.canvas->Select_Brush(Canvas_Brush{Make_Colour(0, 255, 0), false});
        e.canvas->Select_Pen(Canvas_Pen{Colour_Black, 1, Line_None});
        e.canvas->Draw_Rectangle(0, 0, Client_Size(w).width / 2, Client_Size(w).height);
        e.canvas->Set_Background_Mode(Background_Transparent);
        e.canvas->Draw_Text(2, 0, state.status.c_str());
    }
    return 0;
}

// A left click flips the flag and asks for a repaint, which shows yellow for 0 and red for 1.
inline int Toggle_Procedure(Window* w, const Window_Event& e)
{
    if (e.kind == Event_Mouse_Down && e.button == Mouse_Left) {
        state.exit_next = 1 - state.exit_next;
        Invalidate_Window(w, false);
    } else if (e.kind == Event_Paint) {
        e.canvas->Select_Brush(Canvas_Brush{state.exit_next ? Make_Colour(255, 0, 0) : Make_Colour(255, 255, 0), false});
        e.canvas->Draw_Rectangle(0, 0, Client_Size(w).width, Client_Size(w).height);
        e.canvas->Set_Background_Mode(Background_Transparent);
        e.canvas->Draw_Text(1, 0, state.exit_next ? "Exit Next" : "    Next");
    }
    return 0;
}

// Runs the program; returns the message loop's code (or the start's when it fails).
inline int Run(int argc, char** argv)
{
    // A second run in the same process must not see the windows or flags of the first.
    state = State();
    const int started = Start_Desktop(&argc, argv);
    if (started != 0) {
        Stop_Desktop();
        // A start code of 2 comes back as 12, apart from the 0 of a normal quit.
        return 10 + started;
    }
    Menu* bar = Create_Menu();
    Menu* file = Create_Menu();
    Append_Menu_Item(file, 201, "&Open survey");
    Append_Menu_Item(file, 6100, "&Settings");
    Append_Menu_Item(file, 7260, "&Ask");
    Append_Menu_Item(file, 501, "&Long job");
    Append_Separator(file);
    Append_Menu_Item(file, 105, "E&xit");
    Append_Submenu(bar, file, "&File");
    // The menu is complete before its class takes it, and classes are registered before their
    // windows are created. The names must match those in Create_Window exactly, down to the four
    // leading spaces of "    Next".
    Register_Window_Class(Window_Class{"Probe", Main_Procedure, Colour_White, true, bar, false});
    Register_Window_Class(Window_Class{"Status Window", Strip_Procedure, Colour_Menu_Background, false, nullptr, false});
    Register_Window_Class(Window_Class{"    Next", Toggle_Procedure, Colour_Menu_Background, false, nullptr, true});
    state.main = Create_Window("Probe", "Probe", Style_Top_Level, Default_Position, Default_Position,
                               640, 480, nullptr);
    // The window takes its final size before the child windows are placed along its bottom.
    Show_Window(state.main, Show_Normal);
    const Size s = Client_Size(state.main);
    state.strip = Create_Window("Status Window", "", Style_Child | Style_Border | Style_Visible, 0,
                                s.height - 20, s.width - 90, 20, state.main);
    // Starts one pixel inside the strip: at a client width of 640 the strip covers columns 0 to
    // 549 and the toggle begins at 549.
    state.toggle = Create_Window("    Next", "", Style_Child | Style_Border | Style_Visible,
                                 s.width - 91, s.height - 20, 90, 20, state.main);
    // Alt+? sends the same command as the menu's Ask item.
    const Accelerator accelerators[] = {{Modifier_Alt, '?', 7260}};
    const int code = Run_Message_Loop(accelerators, 1);
    Stop_Desktop();
    return code;
}

} // namespace probe
