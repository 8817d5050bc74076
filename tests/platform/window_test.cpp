/*
 * Tests windows, menus, message loop and scripts on the headless desktop by recording the events a
 * window procedure receives. The fixture builds a menu bar and a main window whose procedure
 * appends a line of text per handled event to a shared list, and the tests compare that list with
 * what they sent in. Input comes either from direct calls, with the queue pumped where delivery
 * needs it, or from a loaded script that the message loop plays. The list is emptied before each
 * window is made, so a test sees its own events only.
 */
#include "desktop_fixture.h"

#include "platform/menu.h"
#include "platform/message_loop.h"
#include "platform/script.h"
#include "platform/window.h"

namespace {
std::vector<std::string> events;
Size painted_size;

// Close is passed on to the default procedure after it is noted, and destroy posts quit code 0.
// That pair lets a message loop end with 0 once the main window goes.
int record(Window* w, const Window_Event& e)
{
    switch (e.kind) {
    case Event_Create: events.push_back("create"); break;
    case Event_Paint:
        events.push_back("paint");
        painted_size = Size{e.canvas->width, e.canvas->height};
        e.canvas->Draw_Text(2, 2, "Inversion Parameters");
        break;
    case Event_Command: events.push_back("command " + std::to_string(e.command)); break;
    case Event_Key: events.push_back("key " + std::to_string(e.key)); break;
    case Event_Mouse_Down:
        events.push_back("down " + std::to_string(e.x) + " " + std::to_string(e.y));
        break;
    case Event_Close: events.push_back("close"); return Default_Window_Procedure(w, e);
    case Event_Destroy:
        events.push_back("destroy");
        Post_Quit(0);
        break;
    default: break;
    }
    return 0;
}

// SetUp does not reset these two, so the expected count of 1 relies on a single click having
// reached the child in the whole process.
int child_events = 0;
Point child_click;
int record_child(Window*, const Window_Event& e)
{
    if (e.kind == Event_Mouse_Down) {
        ++child_events;
        child_click = Point{e.x, e.y};
    }
    return 0;
}

// Matches a whole entry, not a part of one: "command 10" would not find "command 105".
bool seen(const std::string& e) { return std::find(events.begin(), events.end(), e) != events.end(); }
} // namespace

class Window_Test : public Headless_Desktop_Test {
protected:
    Window* main = nullptr;
    Menu* bar = nullptr;

    void SetUp() override
    {
        Headless_Desktop_Test::SetUp();
        // Must come before Create_Window, which itself records "create".
        events.clear();
        bar = Create_Menu();
        Menu* file = Create_Menu();
        Append_Menu_Item(file, 201, "&Read data file");
        Append_Separator(file);
        Append_Menu_Item(file, 105, "E&xit");
        Append_Submenu(bar, file, "&File");
        Append_Menu_Item(bar, 7260, "&Save screen image");
        Window_Class c;
        c.name = "PRANSHELL";
        c.procedure = record;
        c.menu = bar;
        ASSERT_EQ(Register_Window_Class(c), 0);
        main = Create_Window("PRANSHELL", "Kelvora", Style_Top_Level, Default_Position,
                             Default_Position, Default_Position, Default_Position, nullptr);
        ASSERT_NE(main, nullptr);
    }
};

TEST_F(Window_Test, ReceivesCreatePaintCommandAndKeyEvents)
{
    EXPECT_EQ(events, std::vector<std::string>{"create"}); // before it is shown
    EXPECT_EQ(Desktop_Name(), std::string("headless"));
    Show_Window(main, Show_Maximised);
    EXPECT_EQ(Pump_Messages(), 0);
    EXPECT_TRUE(seen("paint"));
    EXPECT_EQ(painted_size.width, Client_Size(main).width);
    EXPECT_EQ(painted_size.height, Client_Size(main).height);
    EXPECT_LE(Client_Size(main).width, Screen_Size().width);
    // Text written on the main window goes to the transcript.
    EXPECT_TRUE(Transcript_Has("[text] Inversion Parameters"));

    // The command reaches the procedure within this call, so no pump is needed before the check;
    // the key below is pumped first.
    EXPECT_EQ(Choose_Menu_Command(main, Find_Menu_Command(bar, "Read data file")), 0);
    EXPECT_TRUE(seen("command 201"));
    Press_Key(main, Key_Page_Down, 0, 0);
    Pump_Messages();
    EXPECT_TRUE(seen("key 34"));

    // A disabled item cannot be chosen; a check mark is kept in the model.
    Enable_Menu_Item(bar, 105, false);
    EXPECT_EQ(Choose_Menu_Command(main, 105), 2);
    EXPECT_FALSE(seen("command 105"));
    EXPECT_EQ(Check_Menu_Item(bar, 201, true), 0);
    EXPECT_TRUE(Is_Menu_Item_Checked(bar, 201));
    EXPECT_NE(Check_Menu_Item(bar, 9999, true), 0);
}

TEST_F(Window_Test, MenuCommandsAreFoundByTextWithOrWithoutMarksAndById)
{
    // Item 7260 sits directly on the bar while 201 and 105 are in a submenu, so the search has to
    // cover both levels. A text of digits gives its number even when no item has it, as 6180
    // shows; no match and empty text give -1.
    const struct {
        const char* text;
        int id;
    } cases[] = {{"&Read data file", 201}, {"Read data file", 201}, {"E&xit", 105},
                 {"Save screen image", 7260}, {"6180", 6180},      {"Nothing", -1},
                 {"", -1}};
    for (const auto& c : cases) EXPECT_EQ(Find_Menu_Command(bar, c.text), c.id) << c.text;
    EXPECT_STREQ(Menu_Item_Text(bar, 105), "Exit");
}

TEST_F(Window_Test, ClicksReachTheBorderedChildUnderThePoint)
{
    Window_Class c;
    c.name = "    Next";
    c.procedure = record_child;
    c.stays_live = true;
    ASSERT_EQ(Register_Window_Class(c), 0);
    EXPECT_NE(Register_Window_Class(c), 0); // the name is taken
    Show_Window(main, Show_Maximised);
    const Size client = Client_Size(main);
    Window* toggle = Create_Window("    Next", "", Style_Child | Style_Border, client.width - 91,
                                   client.height - 20, 90, 20, main);
    ASSERT_NE(toggle, nullptr);
    // The border takes one pixel on each side: 90 - 2 = 88.
    EXPECT_EQ(Client_Size(toggle).width, 88); // the frame is outside the client area
    Show_Window(toggle, Show_Normal);
    Pump_Messages();
    // The point is (5, 3) from the child's outer corner; less the one-pixel frame, the child gets
    // (4, 2) in its own client coordinates.
    Click_Window(main, client.width - 91 + 5, client.height - 20 + 3);
    Pump_Messages();
    EXPECT_EQ(child_events, 1);
    EXPECT_EQ(child_click.x, 4);
    EXPECT_EQ(child_click.y, 2);
    // Outside the child, so the main window gets the click in its own coordinates.
    Click_Window(main, 10, 10);
    Pump_Messages();
    EXPECT_TRUE(seen("down 10 10"));
}

TEST_F(Window_Test, ScriptedKeysUseAcceleratorsAndTheLoopClosesAtTheEnd)
{
    ASSERT_EQ(Load_Script_Text("key Alt+?\nkey PageUp\nmenu &Save screen image\n", ""), 0);
    Show_Window(main, Show_Maximised);
    // Alt+? matches the first entry and arrives as command 104 with no key event. PageUp matches
    // neither and arrives as key 33.
    const Accelerator accelerators[] = {{Modifier_Alt, '?', 104}, {Modifier_Alt, '/', 104}};
    EXPECT_EQ(Run_Message_Loop(accelerators, 2), 0);
    // Close and destroy come from no script line: the loop closes the main window when the script
    // runs out.
    const std::vector<std::string> expected = {"create", "paint", "command 104", "key 33",
                                               "command 7260", "close", "destroy"};
    EXPECT_EQ(events, expected);
    EXPECT_FALSE(Is_Window(main));
}

TEST_F(Window_Test, AFailingScriptEndsTheLoopWithCodeThree)
{
    ASSERT_EQ(Load_Script_Text("menu No such command\nmenu 201\n", ""), 0);
    Show_Window(main, Show_Maximised);
    EXPECT_EQ(Run_Message_Loop(nullptr, 0), 3);
    EXPECT_FALSE(seen("command 201")); // the script stopped at its failure
    EXPECT_TRUE(Transcript_Has("[script] failed: line 1: no menu command \"No such command\""));
}

TEST_F(Window_Test, BadScriptLinesAreRejectedWhenRead)
{
    const char* bad[] = {"jump 3", "box Maybe", "click 3", "key Hyper", "press", "set x y",
                         "select 4", "wait now"};
    // Loading alone returns 2, so these lines are refused before a loop runs; an unknown menu
    // text, by contrast, fails only when its line is played.
    for (const char* line : bad) EXPECT_EQ(Load_Script_Text(line, ""), 2) << line;
    EXPECT_EQ(Load_Script_Text("# comment\r\n\r\n  wait\r\nkey F3\npress Cancel\n", ""), 0);
}

TEST_F(Window_Test, AnOwnedWindowHasItsOwnMenuAndGoesWithItsOwner)
{
    Menu* own = Create_Menu();
    Append_Menu_Item(own, 6192, "E&xit from this option");
    Window_Class c;
    c.name = "Owned";
    c.procedure = record;
    c.menu = own;
    ASSERT_EQ(Register_Window_Class(c), 0);
    // With the top-level style the last argument becomes the owner, not the parent, hence the null
    // parent below.
    Window* owned = Create_Window("Owned", "Grid", Style_Top_Level | Style_Visible, 0, 0, 300, 200, main);
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(Owner_Window(owned), main);
    EXPECT_EQ(Parent_Window(owned), nullptr);
    EXPECT_EQ(Main_Window(), main);
    EXPECT_EQ(Newest_Other_Window(), owned);
    EXPECT_EQ(Window_Menu(owned), own);
    Destroy_Window(main);
    EXPECT_FALSE(Is_Window(owned));
    EXPECT_EQ(Newest_Other_Window(), nullptr);
}
