// The L-curve plot: axis ticks, and the picture of points, fitted curve and curvature.
#include "shell_fixture.h"

#include "results/lcurve_fit.h"
#include "results/lcurve_plot.h"
#include "ui/screen_image.h"

#include "core/data_set.h"
#include "core/program_instances.h"

#include "platform/canvas.h"
#include "platform/message_box.h"
#include "platform/window.h"

#include <cmath>
#include <string>

TEST(AxisTicks, StepsFirstTickAndCount)
{
    const double nan = std::nan(""), inf = INFINITY;
    const struct {
        double a, b;
        int count;
        float step, first;
    } cases[] = {
        {0, 2.5, 14, 0.2f, 0},     {0, 0, 1, 0.01f, 0},    {-0.3, 1.7, 12, 0.2f, -0.4f}, {0, 150, 16, 10, 0},
        {5, 60, 13, 5, 0},          {0, 0.155, 17, 0.01f, 0}, {-7.2, 3, 12, 1, -8}, {0, 8, 13, 0.7f, 0}, {nan, 5, 11, 0.5f, 0},
        {0, inf, 1, 0.01f, 0},      {-inf, nan, 1, 0.01f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " .. " + std::to_string(c.b));
        const Axis_Tick_Set t = Axis_Ticks(c.a, c.b);
        EXPECT_EQ(t.count, c.count);
        EXPECT_FLOAT_EQ(t.step, c.step);
        EXPECT_NEAR(t.first, c.first, 1e-6);
        EXPECT_NEAR(t.range, (c.count - 1) * c.step, 1e-5);
    }
}

// Tick labels thin out to every 2nd, 5th, 10th ... tick where they would run together.
TEST(AxisTicks, LabelsThinOutWhereTheyWouldTouch)
{
    const struct {
        int count;
        double spacing;
        int label, every;
    } cases[] = {
        {14, 40, 30, 1}, {14, 30, 30, 1}, {14, 29.9, 30, 2}, {14, 10, 30, 5}, {51, 2, 30, 20}, {3, 1, 30, 5}, {1, 0, 30, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tick_Label_Every(c.count, c.spacing, c.label), c.every) << c.count << " ticks " << c.spacing << " apart";
}

namespace {
int count_pixels(const Canvas& c, int left, int right, Colour colour)
{
    int n = 0;
    for (int y = 0; y < c.height; ++y)
        for (int x = left; x < right; ++x) n += c.Get_Pixel(x, y) == colour;
    return n;
}
} // namespace

TEST_F(Shell_Test, PlotShowsPointsFittedCurveAndCurvature)
{
    Data_Set& ds = *Data_set;
    Display_Window& display = ds.System_config.Display_window;
    ASSERT_NE(display.hdc_mem, nullptr);
    std::snprintf(ds.namefile_inv, sizeof ds.namefile_inv, "%s/plot.inv", root.string().c_str());
    // An L-curve of eight iterations: misfit falls while roughness grows.
    LCurve_Settings& lc = ds.LCurve;
    const double misfit[8] = {9.5, 6.1, 4.2, 3.1, 2.6, 2.35, 2.2, 2.1};
    lc.npts = 8;
    for (int k = 0; k < 8; ++k) {
        lc.points[0][k] = misfit[k];
        lc.points[1][k] = 2.0 / misfit[k] + 0.1;
        lc.points[2][k] = 0.2 * std::pow(0.6, k);
    }
    lc.type_function = 4;
    lc.num_iter_LC = 150;
    lc.type_curve = 2;
    Fit_LCurve_Model(ds, main);
    ASSERT_EQ(lc.analytic_done, 1);
    // The command runs the numerical analysis first, which gives the ranges.
    ds.LCurve_Analysis(main);
    Clear_Message_Box_Transcript();
    Draw_LCurve_Plot(ds, display, main);
    // The curvature was recomputed on the way, with its box.
    ASSERT_FALSE(Message_Box_Transcript().empty());
    EXPECT_EQ(Message_Box_Transcript()[0].text.rfind("L curve output file : ", 0), 0u);
    EXPECT_LE(lc.curv_min, 0);
    EXPECT_GT(lc.curv_max, 0);

    const std::string png = (root / "lcurve_plot.png").string();
    ASSERT_EQ(Capture_Window_Png(display, png.c_str(), main), 1);
    Canvas* picture = Load_Canvas_Png(png.c_str());
    ASSERT_NE(picture, nullptr);
    const int half = picture->width / 2;
    // The red fitted curve lies in the left panel only; both panels carry black markers.
    EXPECT_GT(count_pixels(*picture, 0, half, Make_Colour(255, 0, 0)), 100);
    EXPECT_EQ(count_pixels(*picture, half, picture->width, Make_Colour(255, 0, 0)), 0);
    EXPECT_GT(count_pixels(*picture, 0, half, Colour_Black), 500);
    EXPECT_GT(count_pixels(*picture, half, picture->width, Colour_Black), 500);
    Destroy_Canvas(picture);

    // Without points, or with flat curves, the axes are drawn and nothing loops or fails.
    for (int npts : {0, 2}) {
        lc.npts = npts;
        lc.analytic_done = 0;
        for (int k = 0; k < 8; ++k) lc.points[0][k] = 3, lc.points[1][k] = 1;
        ds.LCurve_Analysis(main);
        Draw_LCurve_Plot(ds, display, main);
    }
}
