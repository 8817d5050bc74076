// The section page on known models: every block's inner pixel has its class colour in all
// three orientations, the smooth display changes colour monotonically along a gradient and
// stays finite on flat and zero models, an 8 x 8 page draws; the colour classes and contour
// series; the paging keys; the display dialogs driven as a person would.
#include "../results/inverse_model_text.h"
#include "shell_fixture.h"

#include "ui/colour_classes.h"
#include "ui/dialogs/display_settings_dialogs.h"
#include "ui/command_dispatch.h"
#include "ui/command_ids.h"
#include "ui/main_window.h"
#include "ui/model_sections.h"
#include "ui/point_markers.h"
#include "ui/shell_state.h"
#include "ui/smooth_bands.h"

#include "core/data_set.h"
#include "core/program_instances.h"

#include "platform/canvas.h"
#include "platform/message_loop.h"
#include "platform/script.h"
#include "platform/window.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <vector>

namespace {

// Drives the section page through real commands: a test reads a generated model file, overwrites
// the displayed block values or the display settings, draws, and then reads pixels back from the
// off-screen canvas. The helpers share the shell fixture's window and the global data set, so
// settings changed by one step stay for the next step of the same test. Drawing needs a model read
// first, and pixels mean something only after a draw.
class Model_Sections_Test : public Shell_Test {
protected:
    Data_Set& ds() { return *Data_set; }
    Display_Window& display() { return Data_set->System_config.Display_window; }

    // Writes the generated text under the fixture's root folder and lets a one-line script answer
    // the file question of the read command. A failed ASSERT here leaves only this helper, so the
    // calling test still runs on.
    void Read(const Inverse_File_Shape& s)
    {
        const std::string path = (root / "model.inv").string();
        std::ofstream(path, std::ios::binary) << Inverse_File_Text(s);
        ASSERT_EQ(Load_Script_Text(("file " + path + "\n").c_str(), ""), 0);
        (void)Dispatch_Command(main, IDM_READ_INVERSE_MODEL);
        Unload_Script();
        ASSERT_EQ(shell.command_ierr, 0);
    }

    // Runs `script` (dialog answers) around the command.
    void Command(int id, const std::string& script)
    {
        // The script must be loaded before the command is dispatched, since the dialogs take their
        // answers from it while they run. Its failure flag is asked for before the script is
        // unloaded.
        ASSERT_EQ(Load_Script_Text(script.c_str(), ""), 0);
        (void)Dispatch_Command(main, id);
        EXPECT_FALSE(Script_Failed());
        Unload_Script();
    }

    // Fixed contour values 10, 20, ..., so that a value's class is known.
    void Fixed_Contours()
    {
        // Callers pass 1 as the first argument of Display_Sections to draw with these values. The
        // logarithmic test passes 0 and finds contour_values computed afresh from the model.
        Display_Window& d = display();
        for (int i = 0; i < d.nbound; ++i) d.contour_values[i] = 10.0f * (i + 1);
        d.contours_set = 1;
    }

    void Send_Key(Window* window, int key)
    {
        Window_Event e;
        e.kind = Event_Key;
        e.key = key;
        Send_Event(window, e);
    }

    // Reads the memory canvas the page is drawn into, not the window, in the canvas's own pixel
    // coordinates.
    Colour Buffer_Pixel(int x, int y) { return display().hdc_mem->Get_Pixel(x, y); }

    static Colour Class_Colour(const Display_Window& d, int c) { return Colour(d.colour_table[c]); }
};

TEST_F(Model_Sections_Test, ValueClassesTakeTheLowerClassOnABoundary)
{
    Display_Window& d = display();
    for (int i = 0; i < d.nbound; ++i) d.contour_values[i] = 10.0f * (i + 1);
    const struct {
        float value;
        // A value on a boundary belongs to the class below it, so 20 is class 1 and 20.01 is class
        // 2. The end of the scale differs: 310 equals the 31st contour value but is expected in
        // class 31, as 1e9 is, not in class 30. A NaN falls into class 0, which keeps it a valid
        // index into the colour table.
        int colour_class;
    } rows[] = {{-5, 0}, {10, 0}, {10.5f, 1}, {20, 1}, {20.01f, 2}, {310, 31}, {1e9f, 31}, {NAN, 0}};
    for (const auto& r : rows) EXPECT_EQ(Value_Class(d, r.value), r.colour_class) << r.value;
}

TEST_F(Model_Sections_Test, AutomaticValuesChooseLogarithmicStepsPerDrawing)
{
    float values[31];
    const float model[4] = {1, 10, 100, 1000};
    Auto_Contour_Values(0, 1, values, 31, 4, model);
    // 31 values separate 32 classes, so the range 1 to 1000 is cut into 32 equal ratios of
    // 1000^(1/32), about 1.241.
    EXPECT_NEAR(values[1] / values[0], std::pow(1000.0, 1.0 / 32), 1e-5);
    const float flat[3] = {0, 0, 0};
    Auto_Contour_Values(0, 1, values, 31, 3, flat); // a zero minimum: linear, all 0
    EXPECT_EQ(values[30], 0.0f);
    const float ip_model[2] = {1, 32};
    Auto_Contour_Values(1, 1, values, 31, 2, ip_model); // IP: linear
    // The step expected between 1 and 32 is exactly 1. Dividing the range by 32, as the
    // logarithmic case does, would give 31 / 32 = 0.97 and fail.
    EXPECT_NEAR(values[1] - values[0], 1.0, 1e-6);

    // The setting itself survives an IP page: a later resistivity page is logarithmic again.
    Read(Inverse_File_Shape{});
    Display_Window& d = display();
    d.log_contours = 1;
    ds().Display_Sections(0, 1, d, main);
    EXPECT_EQ(d.log_contours, 1);
    // The blocks cycle through 10, 100 and 1000, a range of 100 to 1, so the ratio expected below
    // is 100^(1/32), about 1.155. A linear page would not give it.
    for (int b = 0; b < ds().Model_grid.nmodel_blocks; ++b) ds().rt_disp[b] = float(std::pow(10.0, 1 + b % 3));
    ds().Display_Sections(0, 0, d, main);
    EXPECT_NEAR(d.contour_values[1] / d.contour_values[0], std::pow(100.0, 1.0 / 32), 1e-4);
}

TEST_F(Model_Sections_Test, ContourSeriesAndFormats)
{
    Display_Window& d = display();
    d.contour_first = 2;
    // Zero contours per doubling is raised to 1. The series then doubles at each step from
    // contour_first: 2, 4, 8, 16, so index 3 holds 16.
    d.ncontour_double = 0;
    d.type_contour = 2;
    Set_Log_Contours_Double(d);
    EXPECT_EQ(d.ncontour_double, 1);
    EXPECT_FLOAT_EQ(d.contour_values[3], 16);
    // 50 contours per decade is above the limit and is cut to 32, and the setting itself is
    // changed, not just the values made from it.
    d.ncontour_decade = 50;
    Set_Log_Contours_Decade(d);
    EXPECT_EQ(d.ncontour_decade, 32);
    char text[40];
    // With no decimals a half is rounded away from zero, so 2.5 gives 3 and -2.5 gives -3, where
    // plain printf rounding would give 2 and -2. With one decimal the exact tie 1.25 goes to the
    // even digit, 1.2.
    Format_Coordinate(2.5, text, 0);
    EXPECT_STREQ(text, "3");
    Format_Coordinate(-2.5, text, 0);
    EXPECT_STREQ(text, "-3");
    Format_Coordinate(1.25, text, 1);
    EXPECT_STREQ(text, "1.2");
    EXPECT_EQ(Legend_Decimals(1500), 0);
    EXPECT_EQ(Legend_Decimals(0.005f), 4);
}

// Block (i, j) of layer l gets value 10 (class index + 1) - 5 from a pattern, so every block
// has a known class; its face centre must show that class's colour.
TEST_F(Model_Sections_Test, EveryBlockShowsItsClassColourInEachOrientation)
{
    Read(Inverse_File_Shape{});
    Data_Set& d = ds();
    Display_Window& w = display();
    Fixed_Contours();
    const int n = d.Model_grid.nmodel_blocks;
    // Every value lies in the middle of a class, clear of the boundary rule. Block 33 has 33 % 31
    // = 2 and so the value 25, which lies between the contours 20 and 30 and is class 2.
    for (int b = 0; b < n; ++b) d.rt_disp[b] = 10.0f * (b % 31) + 5.0f;
    for (int type = 0; type < 3; ++type) {
        SCOPED_TRACE(type);
        w.draw_type = type;
        w.type_display = 0;
        d.Display_Sections(1, 0, w, main);
        ASSERT_EQ(w.model_displayed, 1);
        for (int box = 0; box < w.nboxes; ++box) {
            // The frame is rebuilt from the layout the draw has just stored, so this must come
            // after Display_Sections. box_origin is the lower left corner, and since y grows
            // downwards on the canvas the top is the origin minus the height.
            Section_Frame f;
            f.left = w.box_origin[box].x;
            f.bottom = w.box_origin[box].y;
            f.right = f.left + w.frame_draw_x;
            f.top = f.bottom - w.frame_draw_y;
            for (int k = 0; k < w.nblock_across * w.nblock_down; ++k) {
                int64_t value_block, shape_block;
                // The block that gives the colour and the block that gives the outline are
                // returned separately and need not be the same one. The pixel is placed with the
                // second and its colour checked with the first.
                Section_Block_Pair(d, w, box, k, value_block, shape_block);
                double h[4], v[4];
                Section_Face(w, d.Model_grid.blocks[shape_block], h, v);
                // The midpoint of the opposite corners 0 and 2 lies inside the face, away from its
                // edges, where a border or a neighbour's colour could be met.
                const Pixel p = Section_Pixel(w, f, (h[0] + h[2]) / 2, (v[0] + v[2]) / 2);
                const int c = Value_Class(w, d.rt_disp[value_block]);
                ASSERT_EQ(Buffer_Pixel(p.x, p.y), Class_Colour(w, c)) << "box " << box << " block " << value_block;
            }
        }
    }
}

TEST_F(Model_Sections_Test, SmoothDisplayIsMonotonicAlongAGradientAndFiniteOnFlatModels)
{
    Read(Inverse_File_Shape{});
    Data_Set& d = ds();
    Display_Window& w = display();
    Fixed_Contours();
    const int nx = d.Model_grid.ngridx - 1;
    // b % nx is the position along x, so each row climbs by 60 per block from 20 and all rows and
    // layers are alike. Interpolation down or across the section therefore cannot disturb the
    // gradient along x.
    for (int b = 0; b < d.Model_grid.nmodel_blocks; ++b) d.rt_disp[b] = 20.0f + 60.0f * (b % nx);
    w.draw_type = 0;
    w.type_display = 1;
    w.extended_display = 1;
    d.Display_Sections(1, 0, w, main);
    // Turns a pixel back into its class by searching the colour table. -1 means a colour outside
    // the table, such as bare background, which makes the scan below fail.
    auto colour_index = [&](Colour c) {
        for (int k = 0; k < w.ncolor; ++k)
            if (Class_Colour(w, k) == c) return k;
        return -1;
    };
    const int y = w.box_origin[0].y - w.frame_draw_y / 2;
    int previous = -1;
    for (int x = w.box_origin[0].x + 1; x < w.box_origin[0].x + w.frame_draw_x - 1; ++x) {
        const int k = colour_index(Buffer_Pixel(x, y));
        ASSERT_GE(k, 0) << x;
        // The class may stay the same or jump, but never fall, from left to right. Starting with
        // previous at -1 lets the first pixel have any class.
        ASSERT_GE(k, previous) << x;
        previous = k;
    }
    // Class 25 holds values above 250 and up to 260, so the right end of the scan must have
    // reached the high end of the gradient.
    EXPECT_GE(previous, 25);

    // Flat zero values and levels at zero: one colour, no gaps.
    for (int b = 0; b < d.Model_grid.nmodel_blocks; ++b) d.rt_disp[b] = 0;
    // Values and levels are now all equal, so any interpolation has a span of zero to divide by.
    for (int i = 0; i < w.nbound; ++i) w.contour_values[i] = 0;
    d.Display_Sections(1, 0, w, main);
    const Colour first = Buffer_Pixel(w.box_origin[0].x + 3, y);
    EXPECT_NE(colour_index(first), -1);
    for (int x = w.box_origin[0].x + 3; x < w.box_origin[0].x + w.frame_draw_x - 3; ++x)
        ASSERT_EQ(Buffer_Pixel(x, y), first) << x;
}

TEST_F(Model_Sections_Test, TriangleBandsAndContourLinesTakeTheCornerWhereAnEdgeIsFlat)
{
    // A right triangle with legs of 10. Three levels make classes 0 to 3, and the rows put a whole
    // triangle or one edge exactly on a level, where the crossing point on that edge is not
    // defined.
    const Band_Point corners[3] = {{0, 0}, {10, 0}, {0, 10}};
    const float levels[3] = {0, 1, 2};
    const struct {
        float v[3];
    } rows[] = {{{0, 0, 0}}, {{1, 1, 2}}, {{0, 0, 2}}, {{2, 1, 1}}};
    for (const auto& r : rows) {
        std::vector<Band_Polygon> bands;
        Triangle_Bands(corners, r.v, levels, 3, bands);
        ASSERT_FALSE(bands.empty());
        for (const Band_Polygon& b : bands) {
            EXPECT_GE(b.colour_class, 0);
            EXPECT_LE(b.colour_class, 3);
            for (int i = 0; i < b.count; ++i) {
                // Each coordinate is tested from both sides, and a NaN fails both comparisons, so
                // a zero division in the interpolation shows up here too.
                EXPECT_GE(b.point[i].x, 0);
                EXPECT_LE(b.point[i].x, 10);
                EXPECT_GE(b.point[i].y, 0);
                EXPECT_LE(b.point[i].y, 10);
            }
        }
    }
    // Contour lines: a flat pair of corners on a level draws within the triangle.
    Canvas* c = Create_Canvas(20, 20);
    ASSERT_NE(c, nullptr);
    const int x[3] = {0, 10, 0}, y[3] = {0, 0, 10};
    const float v[3] = {1, 1, 2};
    const Canvas_Pen pens[3] = {{Colour_Black, 1, Line_Solid}, {Colour_Black, 1, Line_Solid},
                                {Colour_Black, 1, Line_Solid}};
    Triangle_Contour_Lines(3, x, y, v, levels, pens, c);
    // The long side of the triangle lies on px + py = 10. One more diagonal is allowed for the
    // pen's rounding, and everything beyond it must still be white.
    for (int py = 0; py < 20; ++py)
        for (int px = 0; px < 20; ++px)
            if (px + py > 11) ASSERT_EQ(c->Get_Pixel(px, py), Colour_White) << px << " " << py;
    Destroy_Canvas(c);
}

TEST_F(Model_Sections_Test, AnEightByEightPageDraws)
{
    Inverse_File_Shape s;
    s.nx = 12;
    s.ny = 4;
    // Integer division makes this 6 + 1 = 7 layers, so a page with room for 64 boxes gets only 7.
    s.layers = 70 / 11 + 1;
    Read(s);
    Display_Window& w = display();
    w.draw_type = 0;
    w.ndispx = 8;
    w.ndispy = 8;
    ds().Display_Sections(1, 0, w, main);
    EXPECT_EQ(w.nboxes, s.layers);
    // A page of sections along y: 11 sections, two rows of 8.
    w.draw_type = 2;
    w.ndispy = 8;
    ds().Display_Sections(1, 0, w, main);
    EXPECT_EQ(w.nboxes, 11);
    // The row count is cut to what the sections need: 11 sections at 8 per row take 2 rows, so the
    // 8 asked for is overwritten.
    EXPECT_EQ(w.ndispy, 2);
    // 64 sections along x of a long grid fill all 64 boxes.
    Inverse_File_Shape wide;
    wide.nx = 6;
    wide.ny = 66;
    wide.layers = 1;
    Read(wide);
    w.draw_type = 1;
    w.ndispx = 8;
    w.ndispy = 8;
    ds().Display_Sections(1, 0, w, main);
    EXPECT_EQ(w.nboxes, 64);
    EXPECT_GT(w.box_rect[63].right, w.box_rect[62].right);
}

TEST_F(Model_Sections_Test, DisplayDialogsClampEditsAndCancelRestoresRadios)
{
    Inverse_File_Shape s;
    s.model = [](int b, int, int) { return b == 0 ? 0.0001 : 10.0 * b; };
    Read(s);
    Display_Window& w = display();
    struct Case {
        const char* name;
        std::string script;
        std::function<void()> check;
    };
    // Every script presses two buttons because a second dialog follows the first. The last case
    // shows that it opens even when the first is cancelled, hence its two Cancels.
    const std::vector<Case> cases = {
        {"0 per row gives 1, 12 rows give 8", "set 7205 0\nset 7206 12\npress OK\npress Cancel\n",
         [&] { EXPECT_EQ(w.ndispx, 1); }},
        {"an iteration above those stored gives the last", "set 7211 9\npress OK\npress Cancel\n",
         [&] { EXPECT_EQ(ds().nitcount, 3); }},
        {"a fractional scale fixes the scale", "set 7215 2.5\npress OK\npress Cancel\n",
         [&] {
             EXPECT_EQ(w.fixed_npixel, 1);
             EXPECT_FLOAT_EQ(w.npixel, 2.5f);
         }},
        {"I.P. for data without IP gives resistivity", "check 7229\npress OK\npress Cancel\n",
         [&] { EXPECT_EQ(w.ip_disp, 0); }},
        {"Cancel restores radios and leaves edits unused", "check 7208\ncheck 7202\nset 7205 3\npress Cancel\npress Cancel\n",
         [&] {
             EXPECT_EQ(w.draw_type, 0);
             EXPECT_EQ(w.type_display, 0);
             EXPECT_EQ(w.ndispx, 4);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Accepted edits stay in the display settings, so every case starts from the same state.
        // The values also differ from the expected results, except in the cases that must change
        // nothing.
        w.ndispx = 4, w.ndispy = 3, w.draw_type = 0, w.type_display = 0, w.fixed_npixel = 0, w.npixel = 10;
        w.type_contour = 0, w.contours_set = 0, w.ip_disp = 0;
        ds().nitcount = 1;
        Command(IDM_DISPLAY_MODEL, c.script);
        c.check();
    }
    // "Double" for a model whose smallest value is negative ends with linear values.
    ds().rt_disp[0] = -1;
    ASSERT_EQ(Load_Script_Text("check 7244\npress OK\n", ""), 0);
    EXPECT_EQ(Call_Type_Contour_Select(ds(), main), Command_Done);
    Unload_Script();
    EXPECT_EQ(w.type_contour, 1);
    EXPECT_EQ(w.contours_set, 1);
    EXPECT_FLOAT_EQ(w.contour_values[1] - w.contour_values[0], w.con_interval);

    // The short dialog: 12 per row gives 6.
    Command(IDM_SET_DISPLAY, "set 6291 12\nset 6292 12\npress OK\n");
    EXPECT_EQ(w.ndispx, 6);
    EXPECT_EQ(w.ndispy, 4);
    EXPECT_EQ(shell.current_option, IDM_SET_DISPLAY);

    // A refused entry left so fails the command; Cancel pressed after it, as the refusal's box
    // offers, is a cancelled dialog with the settings as they were.
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "refused, then Cancel" : "refused and left");
        w.draw_type = 0;
        ASSERT_EQ(Load_Script_Text(cancel ? "check 6298\nset 6291 x\npress OK\nbox Ok\npress Cancel\n"
                                          : "check 6298\nset 6291 x\npress OK\nbox Ok\n",
                                   ""),
                  0);
        // A cancelled dialog counts as done, and only a refused entry with no further answer
        // fails. Both must undo the radio button checked first in the script, so draw_type is 0
        // again, and ndispx keeps the 6 stored above.
        EXPECT_EQ(Call_Set_Display(ds(), shell.current_option, main), cancel ? Command_Done : Command_Failed);
        EXPECT_TRUE(Script_Finished());
        Unload_Script();
        EXPECT_EQ(w.ndispx, 6);
        EXPECT_EQ(w.draw_type, 0);
    }
}

TEST_F(Model_Sections_Test, PageDownDrawsTheNextIterationAsTheDialogWould)
{
    Read(Inverse_File_Shape{});
    Display_Window& w = display();
    // Samples every third pixel in both directions, enough to compare two whole pages cheaply.
    auto picture = [&] {
        std::vector<Colour> p;
        for (int y = 0; y < w.bitmap_height; y += 3)
            for (int x = 0; x < w.bitmap_width; x += 3) p.push_back(w.hdc_mem->Get_Pixel(x, y));
        return p;
    };
    // After the read alone the keys do nothing.
    EXPECT_EQ(Page_Inverse_Model(main, Key_Page_Down), 0);
    Command(IDM_DISPLAY_MODEL, "set 7211 1\npress OK\npress OK\n");
    EXPECT_EQ(shell.current_option, IDM_DISPLAY_MODEL);
    Send_Key(main, Key_Page_Down);
    Pump_Messages();
    EXPECT_EQ(ds().nitcount, 2);
    const std::vector<Colour> paged = picture();
    // Asks the dialog for the iteration that paging has just reached. With all other settings
    // alike, the two pages must match in every sampled pixel.
    Command(IDM_DISPLAY_MODEL, "set 7211 2\npress OK\npress OK\n");
    EXPECT_TRUE(picture() == paged);
    // From iteration 2 the first key goes to 3, the last one stored, and the second must stay
    // there instead of running past it or wrapping round.
    Send_Key(main, Key_Page_Down);
    Send_Key(main, Key_Page_Down);
    Pump_Messages();
    EXPECT_EQ(ds().nitcount, 3);
}

} // namespace
