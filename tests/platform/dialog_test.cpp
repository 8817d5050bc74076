/*
 * Runs modal dialogs and message boxes with nobody at the desktop, their answers coming from
 * script text loaded beforehand. Dialog_Box passes events to a procedure, which finds the test's
 * own data through Dialog_Parameter and sets the result with End_Dialog. The tests then compare
 * that result, the data written back and the state of the script. Where the script has no fitting
 * line, a dialog is cancelled and a message box gives its default answer.
 */
#include "desktop_fixture.h"

#include "platform/dialog.h"
#include "platform/desktop_state.h"
#include "platform/script.h"

namespace {
// Lives in the test and is reached by pointer, so it carries the starting values into the dialog
// and the answers out, and still holds them after the dialog has closed.
struct Drive_Settings {
    std::string drive = "c";
    int choice = 0;      // radio 7541 / 7542
    bool copy = false;   // check 7600
    int row = -1;        // list 7700
    std::vector<int> clicks;
};

// Fills the controls on Dialog_Init and treats any other event as a click. Only id 1 (OK) copies
// the controls back into the settings; id 2 (Cancel) leaves them alone. The number given to
// End_Dialog is what Dialog_Box returns.
int drive_procedure(Dialog* d, const Dialog_Event& e)
{
    Drive_Settings* s = static_cast<Drive_Settings*>(Dialog_Parameter(d));
    if (e.kind == Dialog_Init) {
        Set_Control_Text(d, 7351, "c:/temp_buffer/");
        Set_Control_Text(d, 7352, s->drive.c_str());
        // The choice is the offset from the first radio button: 0 checks 7541, 1 checks 7542.
        Check_Radio_Button(d, 7541, 7542, 7541 + s->choice);
        Add_List_Item(d, 7700, "first");
        Add_List_Item(d, 7700, "second");
        Set_Control_Focus(d, 7352);
        return 0;
    }
    // Recorded before the id is looked at, so the click that ends the dialog is in the list too.
    s->clicks.push_back(e.id);
    if (e.id == 1) {
        char text[16];
        Get_Control_Text(d, 7352, text, sizeof text);
        s->drive = text;
        s->choice = Is_Control_Checked(d, 7542) ? 1 : 0;
        s->copy = Is_Control_Checked(d, 7600);
        s->row = Get_List_Selection(d, 7700);
        End_Dialog(d, 1);
    } else if (e.id == 2) {
        End_Dialog(d, 0);
    }
    return 1;
}

const Dialog_Template drive_box = {
    "Set New Buffer Drive",
    {Static_Text(-1, "The present buffer drive is :-"), Static_Text(7351, ""),
     Static_Text(-1, "Enter the new buffer drive letter (eg. d) :"), Edit_Box(7352),
     Static_Text(-1, "Use it? :-"), Radio_Button_First(7541, "No"), Radio_Button(7542, "Yes"),
     Check_Box(7600, "Keep a copy"), List_Box(7700), Default_Push_Button(1, "OK"), Push_Button(2, "Cancel")}};
} // namespace

using Dialog_Test = Headless_Desktop_Test;

TEST_F(Dialog_Test, AScriptSetsAnEditChecksARadioAndPressesOk)
{
    ASSERT_EQ(Load_Script_Text("set 7352 d\ncheck 7542\ncheck 7600\nselect 7700 1\npress OK\n", ""), 0);
    Drive_Settings s;
    EXPECT_EQ(Dialog_Box(nullptr, drive_box, drive_procedure, &s), 1);
    EXPECT_EQ(s.drive, "d");
    EXPECT_EQ(s.choice, 1);
    EXPECT_TRUE(s.copy);
    // Rows count from 0, so "select 7700 1" picks "second". The -1 in Drive_Settings would show
    // that no row was read.
    EXPECT_EQ(s.row, 1);
    // The procedure hears every click, the radio and check box included.
    EXPECT_EQ(s.clicks, (std::vector<int>{7542, 7600, 1}));
    EXPECT_TRUE(Script_Finished());
    EXPECT_FALSE(Script_Failed());
}

TEST_F(Dialog_Test, WithoutAnswersTheDialogIsCancelled)
{
    Drive_Settings s;
    EXPECT_EQ(Dialog_Box(nullptr, drive_box, drive_procedure, &s), 0);
    // Cancelling reaches the procedure as one click on id 2, and the drive stays "c" because that
    // branch copies nothing back.
    EXPECT_EQ(s.clicks, std::vector<int>{2});
    EXPECT_EQ(s.drive, "c");
    // A script whose next line is not for the dialog leaves that line for later.
    ASSERT_EQ(Load_Script_Text("box Yes\n", ""), 0);
    EXPECT_EQ(Dialog_Box(nullptr, drive_box, drive_procedure, &s), 0);
    EXPECT_FALSE(Script_Finished());
    // Without a procedure the dialog cannot run and the result is -1, distinct from the 0 of a
    // cancelled one.
    EXPECT_EQ(Dialog_Box(nullptr, drive_box, nullptr, &s), -1);
}

TEST_F(Dialog_Test, ScriptLinesForMissingControlsFailTheScript)
{
    // In turn: no control 9999, an edit box that cannot be checked, a radio button that takes no
    // text, row 5 of a list with two rows, and an edit box that cannot be pressed.
    const char* scripts[] = {"set 9999 x\n", "check 7352\n", "set 7541 x\n", "select 7700 5\n",
                             "press 7352\n"};
    for (const char* text : scripts) {
        ASSERT_EQ(Load_Script_Text(text, ""), 0);
        Drive_Settings s;
        EXPECT_EQ(Dialog_Box(nullptr, drive_box, drive_procedure, &s), 0) << text;
        EXPECT_TRUE(Script_Failed()) << text;
    }
}

namespace {
// Does all its work during Dialog_Init and ends the dialog there with 5, so no script or click is
// needed.
int int_reader(Dialog* d, const Dialog_Event& e)
{
    if (e.kind != Dialog_Init) return 0;
    auto* out = static_cast<std::vector<std::pair<int, bool>>*>(Dialog_Parameter(d));
    const char* texts[] = {" 42 ", "-5", "+7", "4x", "", "  ", "99999999999", "2147483647"};
    for (const char* t : texts) {
        Set_Control_Text(d, 10, t);
        bool ok = false;
        const int v = Get_Control_Int(d, 10, &ok, true);
        // A braced list is evaluated from left to right. The later entries that call
        // Get_Control_Int inside the braces rely on this: ok is read after the call has set it.
        out->push_back({v, ok});
    }
    Set_Control_Text(d, 10, "-5");
    // Starts as true so that the expected false must come from the call: read as unsigned, "-5" is
    // refused.
    bool ok = true;
    out->push_back({Get_Control_Int(d, 10, &ok, false), ok});
    Set_Control_Int(d, 10, -12, true);
    out->push_back({Get_Control_Int(d, 10, &ok, true), ok});
    char small[4];
    Set_Control_Text(d, 10, "abcdef");
    // Four bytes hold "abc" and the terminator, so the length returned is 3. The flag here tells
    // whether the text was cut correctly.
    out->push_back({Get_Control_Text(d, 10, small, sizeof small), std::string(small) == "abc"});
    End_Dialog(d, 5);
    return 1;
}
} // namespace

TEST_F(Dialog_Test, ControlTextAndNumbersFollowTheDialogFunctions)
{
    const Dialog_Template t = {"Numbers", {Edit_Box(10), Push_Button(1, "OK")}};
    std::vector<std::pair<int, bool>> got;
    EXPECT_EQ(Dialog_Box(nullptr, t, int_reader, &got), 5);
    // Eight entries for the texts, then three for the single checks. Surrounding spaces and a sign
    // are accepted; trailing letters, blank text and 99999999999, too large for an int, give 0 and
    // false, while 2147483647, the largest 32-bit int, still passes.
    const std::vector<std::pair<int, bool>> expected = {
        {42, true}, {-5, true}, {7, true}, {0, false}, {0, false}, {0, false},
        {0, false}, {2147483647, true}, {0, false}, {-12, true}, {3, true}};
    EXPECT_EQ(got, expected);
}

TEST_F(Dialog_Test, MessageBoxesTakeScriptedAnswersElseTheirDefault)
{
    // One answer for four boxes: the first takes No, and the others fall back to their default
    // button, which Box_Default_Second moves from Yes to No.
    ASSERT_EQ(Load_Script_Text("box No\n", ""), 0);
    EXPECT_EQ(Message_Box(nullptr, "Overwrite?", "Message", Box_Yes_No), Answer_No);
    EXPECT_EQ(Message_Box(nullptr, "Again?", "Message", Box_Yes_No), Answer_Yes);
    EXPECT_EQ(Message_Box(nullptr, "Again?", "Message", Box_Yes_No | Box_Default_Second), Answer_No);
    EXPECT_EQ(Message_Box(nullptr, "Stop?", "Message", Box_Ok_Cancel), Answer_Ok);
    EXPECT_TRUE(Transcript_Has("[box] Message: Overwrite? -> No"));
    EXPECT_TRUE(Transcript_Has("[box] Message: Again? -> Yes"));
    const std::vector<Shown_Box> boxes = Message_Box_Transcript();
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].answer, Answer_No);
    // Text with new lines stays on one transcript line.
    Message_Box(nullptr, "Line one\nLine two", "File Read", Box_Ok | Box_Icon_Information);
    EXPECT_TRUE(Transcript_Has("[box] File Read: Line one\\nLine two -> Ok"));
    // A box line where no box is shown fails the script.
    ASSERT_EQ(Load_Script_Text("box Ok\n", ""), 0);
    // The step returns true although the line fails, so the failure has to be read from
    // Script_Failed.
    EXPECT_TRUE(Script_Step(Script_Idle));
    EXPECT_TRUE(Script_Failed());
}
