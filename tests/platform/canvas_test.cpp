/*
 * Draws on off-screen canvases and checks the result pixel by pixel, then does the same for PNG
 * files and for the image of a window tree. The canvas tests select a pen, brush or font, draw,
 * and read back with Get_Pixel; the selection stays in force until it is replaced, so the order of
 * calls matters. The window test registers its classes, creates and shows the windows and pumps
 * messages before it saves the image and loads it again as a canvas.
 */
#include "desktop_fixture.h"

#include "platform/canvas.h"
#include "platform/message_loop.h"
#include "platform/window.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {
std::string temp_file(const char* name)
{
    const char* base = std::getenv("KELVORA_TEST_ROOT");
    return std::string(base ? base : "/tmp") + "/" + name;
}

// Width and height from a PNG file's header.
Size png_size(const std::string& path)
{
    // The size is stored as two big-endian numbers at bytes 16 and 20: 0, 0, 1, 65 reads as 256 +
    // 65 = 321. If the file cannot be opened, the zeroed buffer gives 0 x 0, which fails the
    // caller's comparison.
    std::ifstream in(path, std::ios::binary);
    unsigned char h[24] = {};
    in.read(reinterpret_cast<char*>(h), sizeof h);
    auto be = [&](int at) { return (h[at] << 24) | (h[at + 1] << 16) | (h[at + 2] << 8) | h[at + 3]; };
    return Size{be(16), be(20)};
}

// Counts the pixels that differ from the colour, so 0 means that the whole canvas has it.
int count_not(const Canvas& c, Colour colour)
{
    int n = 0;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) n += c.Get_Pixel(x, y) != colour;
    return n;
}
} // namespace

TEST(Canvas, RectanglesExcludeTheirRightAndBottomEdges)
{
    Canvas* c = Create_Canvas(40, 30);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(count_not(*c, Colour_White), 0);
    const Colour red = Make_Colour(255, 0, 0), blue = Make_Colour(0, 0, 255);
    c->Select_Pen(Canvas_Pen{blue, 1, Line_Solid});
    c->Select_Brush(Canvas_Brush{red, false});
    c->Draw_Rectangle(5, 5, 15, 10);
    EXPECT_EQ(c->Get_Pixel(5, 5), blue);   // outline
    EXPECT_EQ(c->Get_Pixel(14, 9), blue);  // last pixel inside
    EXPECT_EQ(c->Get_Pixel(15, 9), Colour_White);
    EXPECT_EQ(c->Get_Pixel(14, 10), Colour_White);
    EXPECT_EQ(c->Get_Pixel(8, 7), red);    // filled with the brush
    // Columns 5 to 14 and rows 5 to 9, outline included: the pen draws inside the rectangle and
    // adds nothing to its size.
    EXPECT_EQ(count_not(*c, Colour_White), 10 * 5);

    c->Clear(Colour_White);
    // Clear keeps the selected pen, so the line is still blue. Its end pixel at x = 39 is not
    // checked.
    c->Draw_Line(0, 20, 39, 20);
    EXPECT_EQ(c->Get_Pixel(0, 20), blue);
    EXPECT_EQ(c->Get_Pixel(38, 20), blue);
    EXPECT_EQ(c->Get_Pixel(0, 19), Colour_White);
    EXPECT_EQ(c->Get_Pixel(0, 21), Colour_White);

    const Point triangle[] = {{0, 0}, {10, 0}, {0, 10}};
    // Without an outline only the fill is tested. (9, 9) lies in the triangle's bounding box but
    // beyond its slanted side, where x + y = 10.
    c->Select_Pen(Canvas_Pen{blue, 1, Line_None});
    c->Draw_Polygon(triangle, 3);
    EXPECT_EQ(c->Get_Pixel(2, 2), red);
    EXPECT_EQ(c->Get_Pixel(9, 9), Colour_White);
    Destroy_Canvas(c);
    EXPECT_EQ(Create_Canvas(0, 10), nullptr);
}

TEST(Canvas, TextHasMetricsOfItsFontAndAnOpaqueOrClearBackground)
{
    Canvas* c = Create_Canvas(300, 60);
    ASSERT_NE(c, nullptr);
    c->Select_Font(Canvas_Font{"Arial", 16, 400, false});
    const Text_Metrics m = c->Get_Text_Metrics();
    EXPECT_NEAR(m.height, 16, 1);
    EXPECT_EQ(m.height, m.ascent + m.descent);
    EXPECT_GT(m.average_char_width, 4);
    const Size one = c->Text_Extent("Text");
    const Size two = c->Text_Extent("TextText");
    // Exact doubling holds only if character widths add up without kerning or rounding where the
    // two words meet.
    EXPECT_EQ(two.width, 2 * one.width);
    EXPECT_EQ(one.height, m.height);
    // A monospaced face: every character is as wide as the next.
    c->Select_Font(Canvas_Font{"Courier New", 16, 400, false});
    EXPECT_EQ(c->Text_Extent("iiii").width, c->Text_Extent("WWWW").width);

    // Arial again, because m was measured with it and the pixel rows below depend on m.height.
    c->Select_Font(Canvas_Font{"Arial", 16, 400, false});
    const Colour grey = Make_Colour(200, 200, 200);
    c->Set_Background_Colour(grey);
    c->Draw_Text(0, 0, "Inversion");
    EXPECT_EQ(c->Get_Pixel(0, m.height - 1), grey); // the opaque cell is laid first
    c->Set_Background_Mode(Background_Transparent);
    // Row 30 is clear of the first text's grey cell, which is at most 17 pixels high, so a grey
    // pixel here could only come from this call.
    c->Draw_Text(0, 30, "Inversion");
    EXPECT_EQ(c->Get_Pixel(0, 30 + m.height - 1), Colour_White);
    EXPECT_GT(count_not(*c, Colour_White), 0);
    Destroy_Canvas(c);
}

TEST(Canvas, SavesAPngOfItsSizeThatReadsBackTheSame)
{
    const std::string path = temp_file("canvas.png");
    // Width and height differ, so swapping them in the file would be noticed.
    Canvas* c = Create_Canvas(321, 123);
    ASSERT_NE(c, nullptr);
    c->Select_Brush(Canvas_Brush{Make_Colour(0, 255, 0), false});
    c->Draw_Ellipse(10, 10, 110, 60);
    c->Draw_Text(150, 50, "Kelvora");
    // A copy within the same canvas moves the picture.
    c->Copy_From(*c, 200, 0, 100, 40, 10, 10);
    ASSERT_EQ(c->Save_Png(path.c_str()), 0);
    const Size s = png_size(path);
    EXPECT_EQ(s.width, 321);
    EXPECT_EQ(s.height, 123);
    Canvas* back = Load_Canvas_Png(path.c_str());
    ASSERT_NE(back, nullptr);
    // Guards the comparison below, which two blank canvases would also pass.
    EXPECT_GT(count_not(*back, Colour_White), 100);
    for (int y = 0; y < 123; y += 7)
        for (int x = 0; x < 321; x += 5) ASSERT_EQ(back->Get_Pixel(x, y), c->Get_Pixel(x, y));
    // The copy put (10, 10) at (200, 0), so (260, 25) comes from (10 + 60, 10 + 25) = (70, 35), a
    // point inside the ellipse.
    EXPECT_EQ(c->Get_Pixel(260, 25), c->Get_Pixel(70, 35));
    EXPECT_NE(c->Save_Png("/nonexistent-folder/x.png"), 0);
    Destroy_Canvas(back);
    Destroy_Canvas(c);
}

namespace {
int paint_blue(Window*, const Window_Event& e)
{
    if (e.kind == Event_Paint) e.canvas->Clear(Make_Colour(0, 0, 255));
    return 0;
}
} // namespace

using Screen_Image_Test = Headless_Desktop_Test;

TEST_F(Screen_Image_Test, TheScreenImageShowsTheChildWindowsAndTheirFrames)
{
    Window_Class main_class;
    main_class.name = "Main";
    // The main window paints nothing itself, so its uncovered area is expected to stay white.
    main_class.procedure = [](Window*, const Window_Event&) { return 0; };
    Window_Class child_class;
    child_class.name = "Status Window";
    child_class.procedure = paint_blue;
    ASSERT_EQ(Register_Window_Class(main_class), 0);
    ASSERT_EQ(Register_Window_Class(child_class), 0);
    Window* main = Create_Window("Main", "", Style_Top_Level, 0, 0, 200, 100, nullptr);
    Window* strip = Create_Window("Status Window", "", Style_Child | Style_Border | Style_Visible,
                                  0, 80, 100, 20, main);
    // Created without Style_Visible. Its class paints blue, so the white pixel checked at its
    // centre (175, 25) shows that it was left out.
    Window* hidden = Create_Window("Status Window", "", Style_Child, 150, 0, 50, 50, main);
    ASSERT_TRUE(main && strip && hidden);
    Show_Window(main, Show_Normal);
    Pump_Messages();
    const std::string path = temp_file("screen.png");
    ASSERT_EQ(Save_Window_Image(main, path.c_str()), 0);
    Canvas* image = Load_Canvas_Png(path.c_str());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 200);
    EXPECT_EQ(image->height, 100);
    EXPECT_EQ(image->Get_Pixel(0, 80), Colour_Black);              // frame
    EXPECT_EQ(image->Get_Pixel(1, 81), Make_Colour(0, 0, 255));   // client
    // The strip covers x 0 to 99 and y 80 to 99, so this is the last corner of its frame.
    EXPECT_EQ(image->Get_Pixel(99, 99), Colour_Black);
    EXPECT_EQ(image->Get_Pixel(175, 25), Colour_White);           // hidden child not shown
    Destroy_Canvas(image);
}

// Text from Windows files: Latin-1 bytes and kept line ends must neither show as boxes nor
// break the drawing context for everything drawn after them.
TEST(Canvas_Text, Latin1AndLineEndsKeepTheCanvasUsable)
{
    Canvas* c = Create_Canvas(300, 60);
    ASSERT_NE(c, nullptr);
    c->Set_Text_Colour(Colour_Black);
    c->Set_Background_Mode(Background_Transparent);
    const Size with_end = c->Text_Extent("Profile\r\n");
    const Size without = c->Text_Extent("Profile");
    EXPECT_EQ(with_end.width, without.width);
    // The space also ends the hex escape: a letter from a to f directly after \xe9 would be read
    // as part of it.
    c->Draw_Text(0, 0, "Caf\xe9 survey\r\n"); // Latin-1 e acute: not UTF-8
    // The accented letter must take up width rather than be dropped.
    EXPECT_GT(c->Text_Extent("Caf\xe9").width, c->Text_Extent("Caf").width);
    c->Draw_Text(0, 30, "after");
    int dark = 0;
    for (int y = 30; y < 60; ++y)
        for (int x = 0; x < 100; ++x) dark += c->Get_Pixel(x, y) != Colour_White;
    // If the earlier text had broken the drawing context, "after" would leave these rows white.
    EXPECT_GT(dark, 20);
    Destroy_Canvas(c);
}
