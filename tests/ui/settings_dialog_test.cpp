// The table-driven settings dialogs, driven by scripts on the headless desktop.
#include "../platform/desktop_fixture.h"

#include "ui/dialogs/settings_dialog.h"

#include "platform/script.h"

#include <cmath>
#include <string>

TEST(SettingsDialogText, NumbersAreReadAsTheDialogsReadThem)
{
    const struct {
        const char* text;
        double number;
        int integer;
    } cases[] = {
        {"  12.5", 12.5, 12},  {"3abc", 3, 3},       {"abc", 0, 0},       {"", 0, 0},
        {"-0.25", -0.25, 0},   {"1e-3", 0.001, 1},   {"2e", 2, 2},        {".5", 0.5, 0},
        {"nan", 0, 0},         {"inf", 0, 0},        {"0x10", 0, 0},      {"+7", 7, 7},
        {"99999999999", 99999999999.0, 2147483647},
        {"1e999", HUGE_VAL, 1},  {"-1e999", -HUGE_VAL, -1}, {"1e-999", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(Dialog_Text_Number(c.text), c.number);
        EXPECT_EQ(Dialog_Text_Integer(c.text), c.integer);
    }
}

namespace {
struct Fields {
    int32_t count = 5;
    float factor = 0.5f;
    double limit = 1e-4;
    int32_t choice = 1; // buttons 301 (0), 302 (1), 303 (2)
    int32_t mapped = 3; // buttons 401 (1), 402 (3)
};

Settings_Dialog make_dialog(Fields& f, std::string* live, int* ok_runs)
{
    Settings_Dialog s;
    s.form = {"Test settings",
              {Static_Text(-1, "Count :-"), Edit_Box(201), Static_Text(-1, "Factor :-"), Edit_Box(202),
               Static_Text(-1, "Limit :-"), Edit_Box(203), Static_Text(204, ""),
               Radio_Button_First(301, "A"), Radio_Button(302, "B"), Radio_Button(303, "C"),
               Radio_Button_First(401, "one"), Radio_Button(402, "three"), Default_Push_Button(1, "OK"),
               Push_Button(2, "Cancel")}};
    s.radios = {Radio_Group(&f.choice, 301, 3), Mapped_Radio_Group(&f.mapped, {{401, 1}, {402, 3}})};
    s.edits = {Int_Edit(201, &f.count, 1, 25), Float_Edit(202, &f.factor, "%.2f", 0.02, 1.0),
               Double_Edit(203, &f.limit, "%8.6f", 0.000001, 0.001)};
    s.on_ok = [ok_runs](Dialog*) { ++*ok_runs; return 7; };
    if (live) {
        auto follow = [live](Dialog* d) {
            char text[80];
            std::snprintf(text, sizeof text, "value %.2f", Edit_Number(d, 202) * 100);
            Set_Control_Text(d, 204, text);
            *live = text;
        };
        s.on_edit_change = [follow](Dialog* d, int id) {
            if (id == 202) follow(d);
        };
        s.on_paint = follow;
    }
    return s;
}
} // namespace

using Settings_Dialog_Test = Headless_Desktop_Test;

TEST_F(Settings_Dialog_Test, OkLimitsEveryEditSaysSoAndKeepsTheClickedRadios)
{
    Fields f;
    int ok_runs = 0;
    const Settings_Dialog s = make_dialog(f, nullptr, &ok_runs);
    ASSERT_EQ(Load_Script_Text("set 201 40\nset 202 0.001\nset 203 -1e-3\ncheck 303\ncheck 401\npress OK\n", ""), 0);
    EXPECT_EQ(Settings_Dialog_Box(nullptr, s).result, 7);
    EXPECT_EQ(ok_runs, 1);
    EXPECT_EQ(f.count, 25);
    EXPECT_FLOAT_EQ(f.factor, 0.02f);
    EXPECT_DOUBLE_EQ(f.limit, 0.000001);
    EXPECT_EQ(f.choice, 2);
    EXPECT_EQ(f.mapped, 1);
    EXPECT_TRUE(Script_Finished());
    // One box says every value that was limited.
    const auto boxes = Message_Box_Transcript();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Message");
    EXPECT_EQ(boxes[0].text, "Values were outside their ranges and were limited:\n\n"
                             "Count: 40 is outside 1 to 25; 25 is used.\n"
                             "Factor: 0.001 is outside 0.02 to 1; 0.02 is used.\n"
                             "Limit: -1e-3 is outside 1e-06 to 0.001; 1e-06 is used.");
    // Values inside their ranges are taken without a word.
    Clear_Message_Box_Transcript();
    ASSERT_EQ(Load_Script_Text("set 201 +7\nset 202 .5\nset 203 2e-4\npress OK\n", ""), 0);
    EXPECT_EQ(Settings_Dialog_Box(nullptr, s).result, 7);
    EXPECT_EQ(f.count, 7);
    EXPECT_FLOAT_EQ(f.factor, 0.5f);
    EXPECT_DOUBLE_EQ(f.limit, 2e-4);
    EXPECT_TRUE(Message_Box_Transcript().empty());
}

// Text that is not one number of the edit's kind is refused with a box naming the field: the
// dialog stays open and no setting changes, whatever the other edits hold.
TEST_F(Settings_Dialog_Test, TextThatIsNotOneNumberIsRefusedWithItsField)
{
    const struct {
        int edit;
        const char* typed;
        const char* box;
    } cases[] = {
        {202, "0,25",
         "The value typed for \"Factor\" has a decimal comma:\n0,25\n\nNumbers are typed with a decimal point, as "
         "0.25. The setting keeps its value; type the number again or press Cancel."},
        {202, "0.3x",
         "The value typed for \"Factor\" is not a number:\n0.3x\n\nThe setting keeps its value; type a number or "
         "press Cancel."},
        {201, "2.7",
         "The value typed for \"Count\" is not a whole number:\n2.7\n\nThe setting keeps its value; type a whole "
         "number or press Cancel."},
        {201, "1e1",
         "The value typed for \"Count\" is not a whole number:\n1e1\n\nThe setting keeps its value; type a whole "
         "number or press Cancel."},
        {203, "nan",
         "The value typed for \"Limit\" is not a number:\nnan\n\nThe setting keeps its value; type a number or press "
         "Cancel."},
        {203, "  ", "The box for \"Limit\" is empty.\n\nThe setting keeps its value; type a number or press Cancel."},
        {201, "3 4",
         "The value typed for \"Count\" is not a number:\n3 4\n\nThe setting keeps its value; type a whole number "
         "or press Cancel."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Clear_Message_Box_Transcript();
        Fields f;
        int ok_runs = 0;
        const Settings_Dialog s = make_dialog(f, nullptr, &ok_runs);
        // A valid change in another edit and a radio click; then the refused OK, and Cancel.
        const std::string other = c.edit == 201 ? "set 202 0.75\n" : "set 201 9\n";
        const std::string script = other + "set " + std::to_string(c.edit) + " " + c.typed + "\npress OK\nbox Ok\n";
        ASSERT_EQ(Load_Script_Text(script.c_str(), ""), 0);
        const Dialog_Ending ending = Settings_Dialog_Box(nullptr, s);
        EXPECT_EQ(ending.result, 0); // cancelled when the script has no more for it
        EXPECT_TRUE(ending.refused); // on an entry left refused: its command failed
        EXPECT_TRUE(Script_Finished());
        EXPECT_EQ(ok_runs, 0);
        EXPECT_EQ(f.count, 5);
        EXPECT_FLOAT_EQ(f.factor, 0.5f);
        EXPECT_DOUBLE_EQ(f.limit, 1e-4);
        const auto boxes = Message_Box_Transcript();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Error Message");
        EXPECT_EQ(boxes[0].text, c.box);
    }
    // Typed again as a number, the same dialog takes it.
    Fields f;
    int ok_runs = 0;
    const Settings_Dialog s = make_dialog(f, nullptr, &ok_runs);
    ASSERT_EQ(Load_Script_Text("set 202 0,25\npress OK\nbox Ok\nset 202 0.25\npress OK\n", ""), 0);
    const Dialog_Ending corrected = Settings_Dialog_Box(nullptr, s);
    EXPECT_EQ(corrected.result, 7);
    EXPECT_FALSE(corrected.refused); // corrected in the same dialog: no failure
    EXPECT_FLOAT_EQ(f.factor, 0.25f);
    EXPECT_EQ(ok_runs, 1);
    // Cancel pressed after the refusal, as its box offers: a cancelled dialog, no failure, the
    // settings (a radio clicked before it too) as they were.
    ASSERT_EQ(Load_Script_Text("check 303\nset 201 six\npress OK\nbox Ok\npress Cancel\n", ""), 0);
    const Dialog_Ending cancelled = Settings_Dialog_Box(nullptr, s);
    EXPECT_EQ(cancelled.result, 0);
    EXPECT_FALSE(cancelled.refused);
    EXPECT_TRUE(Script_Finished());
    EXPECT_EQ(f.count, 5);
    EXPECT_EQ(f.choice, 1);
    EXPECT_EQ(ok_runs, 1);
}

TEST_F(Settings_Dialog_Test, CancelRestoresTheRadiosAndStoresNoEdit)
{
    Fields f;
    int ok_runs = 0;
    std::string live;
    const Settings_Dialog s = make_dialog(f, &live, &ok_runs);
    // The opening shows the fields; the live text follows the drawn and then the typed value.
    ASSERT_EQ(Load_Script_Text("set 202 0.75\ncheck 303\ncheck 401\npress Cancel\n", ""), 0);
    EXPECT_EQ(Settings_Dialog_Box(nullptr, s).result, 0);
    EXPECT_EQ(live, "value 75.00");
    EXPECT_EQ(ok_runs, 0);
    EXPECT_EQ(f.choice, 1);
    EXPECT_EQ(f.mapped, 3);
    EXPECT_FLOAT_EQ(f.factor, 0.5f);
    // Without a script the opening values stand; the paint gives the live text.
    EXPECT_EQ(Settings_Dialog_Box(nullptr, s).result, 0);
    EXPECT_EQ(live, "value 50.00");
}
