#include "desktop_fixture.h"

#include "platform/menu.h"
#include "platform/message_box.h"
#include "platform/message_loop.h"
#include "platform/script.h"
#include "platform/window.h"

namespace {
Window* main_window = nullptr;
std::vector<int> commands;
int refused_inside = -1;
int keys = 0;
int exit_next = 0;
int pumps_until_stop = -1;
bool close_during_command = false;
// The box that command 201 shows.
std::string box_caption = "File Read", box_text = "Reading of file a.dat completed";
unsigned box_style = Box_Ok;

// The long command 501 pumps like an inversion and stops when the toggle is clicked.
int main_procedure(Window* w, const Window_Event& e)
{
    if (e.kind == Event_Command) {
        commands.push_back(e.command);
        if (e.command == 201) Message_Box(w, box_text.c_str(), box_caption.c_str(), box_style);
        if (e.command == 301) return 1; // a command that failed
        if (e.command == 501) {
            refused_inside = Choose_Menu_Command(w, 201);
            Press_Key(w, 'R', 'r', 0);
            if (close_during_command) Close_Window(w);
            for (int i = 0; i < 50 && !exit_next; ++i) {
                // A progress line, as the status strip would show it.
                const std::string line = "Iteration " + std::to_string(i);
                Get_Window_Canvas(w)->Draw_Text(0, 0, line.c_str());
                Release_Window_Canvas(w);
                Pump_Messages();
                if (exit_next && pumps_until_stop < 0) pumps_until_stop = i;
            }
            EXPECT_TRUE(Is_Window(w)); // the close waits for the command
        }
        return 0;
    }
    if (e.kind == Event_Key) ++keys;
    if (e.kind == Event_Destroy) Post_Quit(0);
    return Default_Window_Procedure(w, e);
}

int toggle_procedure(Window* w, const Window_Event& e)
{
    if (e.kind == Event_Mouse_Down && e.button == Mouse_Left) {
        exit_next = 1 - exit_next;
        Invalidate_Window(w, false);
    }
    if (e.kind == Event_Paint) {
        e.canvas->Set_Background_Mode(Background_Transparent);
        e.canvas->Draw_Text(1, 0, exit_next ? "Exit Next" : "    Next");
    }
    return 0;
}
} // namespace

class Command_Rule_Test : public Headless_Desktop_Test {
protected:
    void SetUp() override
    {
        Headless_Desktop_Test::SetUp();
        commands.clear();
        refused_inside = -1;
        keys = 0;
        exit_next = 0;
        pumps_until_stop = -1;
        close_during_command = false;
        Menu* bar = Create_Menu();
        Append_Menu_Item(bar, 201, "&Read data file");
        Append_Menu_Item(bar, 501, "&Data set inversion");
        Window_Class main_class;
        main_class.name = "PRANSHELL";
        main_class.procedure = main_procedure;
        main_class.menu = bar;
        Window_Class toggle_class;
        toggle_class.name = "    Next";
        toggle_class.procedure = toggle_procedure;
        toggle_class.stays_live = true;
        ASSERT_EQ(Register_Window_Class(main_class), 0);
        ASSERT_EQ(Register_Window_Class(toggle_class), 0);
        main_window = Create_Window("PRANSHELL", "Kelvora", Style_Top_Level, Default_Position,
                                    Default_Position, Default_Position, Default_Position, nullptr);
        Show_Window(main_window, Show_Maximised);
        const Size s = Client_Size(main_window);
        Window* toggle = Create_Window("    Next", "", Style_Child | Style_Border | Style_Visible,
                                       s.width - 91, s.height - 19, 90, 19, main_window);
        ASSERT_NE(toggle, nullptr);
    }
};

TEST_F(Command_Rule_Test, OnlyPaintingAndTheStopToggleStayLiveDuringACommand)
{
    // The script clicks the stop toggle while the command pumps; the close request made
    // during the command is carried out when it returns.
    close_during_command = true;
    ASSERT_EQ(Load_Script_Text("menu Data set inversion\nsee Iteration 3\nstop\nwait\n", ""), 0);
    EXPECT_EQ(Run_Message_Loop(nullptr, 0), 0);
    EXPECT_EQ(refused_inside, 1);
    EXPECT_TRUE(Transcript_Has("[refused] Read data file"));
    EXPECT_TRUE(Transcript_Has("[beep] "));
    EXPECT_EQ(commands, std::vector<int>{501});
    EXPECT_EQ(keys, 0); // the key pressed during the command was dropped
    EXPECT_EQ(exit_next, 1);
    EXPECT_EQ(pumps_until_stop, 3);
    EXPECT_FALSE(Is_Window(main_window));
}

TEST_F(Command_Rule_Test, AfterTheCommandTheNextOneRuns)
{
    EXPECT_FALSE(Command_Running());
    exit_next = 1; // the long command ends at once
    close_during_command = true;
    EXPECT_EQ(Choose_Menu_Command(main_window, 501), 0);
    EXPECT_FALSE(Command_Running());
    // The close kept during the command is now waiting in the queue.
    EXPECT_EQ(Pump_Messages(), 1);
    EXPECT_FALSE(Is_Window(main_window));
    EXPECT_EQ(Choose_Menu_Command(main_window, 201), 3);
}

TEST_F(Command_Rule_Test, SeeFailsWhenTheTextNeverAppears)
{
    exit_next = 1;
    ASSERT_EQ(Load_Script_Text("menu 501\nsee Iteration 7\n", ""), 0);
    EXPECT_EQ(Run_Message_Loop(nullptr, 0), 3);
    EXPECT_TRUE(Transcript_Has("[script] failed: line 2: \"Iteration 7\" was not written on any window"));
}

// Every menu choice passes the window procedure's result on: a command that failed is
// counted, by a person's choice, an accelerator or a script, whatever its boxes said.
TEST_F(Command_Rule_Test, FailedCommandsAreCountedAtTheMenuChoice)
{
    exit_next = 1;
    const int before = Failed_Menu_Commands();
    EXPECT_EQ(Choose_Menu_Command(main_window, 301), 0);
    EXPECT_EQ(Failed_Menu_Commands() - before, 1);
    EXPECT_TRUE(Transcript_Has("[failed] 301"));
    EXPECT_EQ(Choose_Menu_Command(main_window, 201), 0);
    EXPECT_EQ(Choose_Menu_Command(main_window, 501), 0);
    EXPECT_EQ(Failed_Menu_Commands() - before, 1);
    ASSERT_EQ(Load_Script_Text("menu 301\n", ""), 0);
    EXPECT_EQ(Run_Message_Loop(nullptr, 0), 0); // the script ran: the program turns the count into its code
    EXPECT_EQ(Failed_Menu_Commands() - before, 2);
}

// The loop's code says only how the script went: whatever a command's boxes say, a run whose
// lines all ran ends with 0 (what the commands did is the program's to judge), and a box
// makes no command a failure: only the command's own result does.
TEST_F(Command_Rule_Test, TheLoopsCodeIgnoresWhatTheBoxesSay)
{
    struct Case {
        const char* caption;
        const char* text;
        unsigned style;
    };
    const Case cases[] = {
        {"File Error", "Error in reading file a.dat", Box_Ok | Box_Icon_Exclamation},
        {"Data Error?", "Possible error in topography data point 3 on y-line 1.", Box_Ok},
        {"Message", "You must first read in a data file", Box_Ok | Box_Icon_Exclamation},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TearDown();
        SetUp();
        box_caption = c.caption, box_text = c.text, box_style = c.style;
        const int before = Failed_Menu_Commands();
        ASSERT_EQ(Load_Script_Text("menu Read data file\n", ""), 0);
        EXPECT_EQ(Run_Message_Loop(nullptr, 0), 0);
        EXPECT_EQ(Failed_Menu_Commands() - before, 0);
        ASSERT_FALSE(Message_Box_Transcript().empty());
        EXPECT_EQ(Message_Box_Transcript().back().text, c.text);
    }
}
