// L-curve points: three-point curvature against closed forms, the curvature file and its
// names, point rejection, and degenerate curves that must give no inf or NaN.
#include "analysis_fixture.h"

#include "results/lcurve_points.h"

#include "core/data_set.h"

#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Fills the L-curve arrays of a data set by hand and checks what is worked out from them: the bend
// at each interior point, the text file that lists it, and the arrays left after points are
// trimmed from the ends. The curvature formula is first tested alone against closed forms, then
// through the data set, where the curve is normalised before its bend is taken. Set_Points must
// run before each calculation or trim, and the file name comes from the inverse-model name passed
// in.
class LCurve_Test : public Analysis_Test {
protected:
    std::string inv = Private_Temp_Dir() + "/survey.one.inv";

    // Rows 0 to 2 hold misfit, roughness and damping of the resistivity curve, and rows 3 to 5 the
    // same for IP, chosen by first_column. The damping 1 / (k + 1) marks each point with its
    // original position. y needs at least as many values as x.
    void Set_Points(const std::vector<double>& x, const std::vector<double>& y, int first_column = 0)
    {
        ds->LCurve.npts = int(x.size());
        for (size_t k = 0; k < x.size(); ++k) {
            ds->LCurve.points[first_column][k] = x[k];
            ds->LCurve.points[first_column + 1][k] = y[k];
            ds->LCurve.points[first_column + 2][k] = 1.0 / double(k + 1);
        }
    }

};
} // namespace

// A parabola y = a x^2 + b x + c is bent by 2a / (1 + s^2)^1.5 with s its slope; equally
// spaced samples give that exactly.
TEST(LCurveCurvature, ParabolaAndCircleAgainstTheirClosedForms)
{
    for (double x1 : {0.0, 0.3, -1.0, 2.0}) {
        const double h = 0.01;
        auto y = [](double x) { return x * x; };
        // At x1 = 2 the slope is 4, so the expected bend is 2 / 17^1.5, about 0.0285.
        const double c = Three_Point_Curvature(x1 - h, x1, x1 + h, y(x1 - h), y(x1), y(x1 + h));
        EXPECT_NEAR(c, 2 / std::pow(1 + 4 * x1 * x1, 1.5), 1e-9) << x1;
    }
    // A circle of radius 3 (lower half): curvature 1/3.
    const double r = 3, h = 1e-3;
    auto y = [&](double x) { return -std::sqrt(r * r - x * x); };
    // The tolerance is wider than for the parabola because three samples only approximate a
    // circle's bend.
    EXPECT_NEAR(Three_Point_Curvature(1 - h, 1, 1 + h, y(1 - h), y(1), y(1 + h)), 1 / r, 1e-6);
    // Neighbours with equal x: no value.
    EXPECT_TRUE(std::isnan(Three_Point_Curvature(1, 1, 2, 0, 1, 2)));
    // Here the equal pair lies to the right of the middle point, which a test of the left gap
    // alone would miss.
    EXPECT_TRUE(std::isnan(Three_Point_Curvature(1, 2, 2, 0, 1, 2)));
}

TEST_F(LCurve_Test, LargestCurvatureOfTheFileLiesAtTheCorner)
{
    // Two straight branches meeting at point 4, and y = x^2 on -1..1 whose normalised form
    // (2x' - 1)^2 bends most, by 8, at its middle.
    std::vector<double> sx, sy;
    for (int k = 0; k <= 10; ++k) sx.push_back(-1 + 0.2 * k), sy.push_back(sx.back() * sx.back());
    const struct {
        std::vector<double> x, y;
        int corner;
        // A negative peak means that only the position is checked. For the parabola the slope at
        // the middle is 0 and the second derivative of the normalised form is 8, hence 8 / 1^1.5 =
        // 8.
        double peak;
    } cases[] = {
        {{0, 1, 2, 3, 4, 5, 6}, {10, 7, 4, 1, 0.9, 0.8, 0.7}, 3, -1},
        {sx, sy, 5, 8},
    };
    for (const auto& c : cases) {
        Set_Points(c.x, c.y);
        ASSERT_EQ(ds->Calculate_Numerical_Curvature(inv.c_str()), 0);
        EXPECT_EQ(ds->LCurve.type_curve, 2); // no IP points
        int best = 0;
        // End points have no curvature, so npts points give npts - 2 values and entry k belongs to
        // point k + 1. That is why best + 1 is compared with the zero-based corner.
        for (int k = 1; k < ds->LCurve.npts - 2; ++k)
            if (ds->LCurve.curvature[k] > ds->LCurve.curvature[best]) best = k;
        EXPECT_EQ(best + 1, c.corner);
        if (c.peak > 0) EXPECT_NEAR(ds->LCurve.curvature[best], c.peak, 1e-9);
    }
    // Both cases write to this name, so the file now holds the second one with its 11 points. Only
    // the last ending of survey.one.inv is dropped.
    const std::string file = Read(Private_Temp_Dir() + "/survey.one_Res_LCurve_num.txt");
    EXPECT_NE(file.find("\nData_Set::Calculate_LCurve_Values npts 11\niter misfit rough curve\n"
                        "niter misfit-Res rough-Res curve-Res\n  1  -1.00000   1.00000\n"),
              std::string::npos);
    // The file counts from 1, so row 6 is the corner at index 5.
    EXPECT_NE(file.find("  6   0.00000   0.00000   8.00000\n"), std::string::npos);
    const auto boxes = Message_Box_Transcript();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, "L curve output file : " + Private_Temp_Dir() +
                                     "/survey.one_Res_LCurve_num.txt\nNumber of points 11\n");
}

TEST_F(LCurve_Test, FileNamesAndTheIpColumn)
{
    const struct {
        // With IP points present, type 0 writes both curves, 1 the IP curve and 2 the resistivity
        // curve. Without them the resistivity curve is written even when type 1 is asked for.
        int ip_lcurve, type_curve;
        const char* suffix;
        bool res, ip;
    } cases[] = {
        {1, 0, "_ResIP_LCurve_num.txt", true, true},
        {1, 1, "_IP_LCurve_num.txt", false, true},
        {1, 2, "_Res_LCurve_num.txt", true, false},
        {0, 1, "_Res_LCurve_num.txt", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suffix);
        Set_Points({3, 2, 1.5}, {1, 2, 4});
        // This call sets npts again, so both curves must have the same length.
        Set_Points({0.3, 0.2, 0.1}, {1, 3, 7}, 3);
        ds->LCurve.ip_lcurve = c.ip_lcurve;
        ds->LCurve.type_curve = c.type_curve;
        const std::string name = Private_Temp_Dir() + "/names" + std::to_string(c.ip_lcurve) +
                                 std::to_string(c.type_curve);
        // A file left by an earlier run could otherwise be read in place of a missing one.
        std::remove((name + c.suffix).c_str());
        ASSERT_EQ(ds->Calculate_Numerical_Curvature((name + ".inv").c_str()), 0);
        const std::string file = Read(name + c.suffix);
        EXPECT_EQ(file.find("misfit-Res") != std::string::npos, c.res);
        EXPECT_EQ(file.find("misfit-IP") != std::string::npos, c.ip);
        // The IP misfit column shows ten times the held value.
        if (c.ip) EXPECT_NE(file.find("  1   3.00000   1.00000\n"), std::string::npos);
    }
}

TEST_F(LCurve_Test, DegenerateCurvesGiveNoInfiniteValues)
{
    const struct {
        std::vector<double> x, y;
    } cases[] = {
        {{2, 2, 2, 2}, {1, 2, 3, 4}},     // zero misfit range
        {{4, 3, 3, 1}, {1, 2, 3, 4}},     // neighbours with equal misfit
        {{4, 3, 2, 1}, {5, 5, 5, 5}},     // flat roughness
    };
    for (const auto& c : cases) {
        Set_Points(c.x, c.y);
        ASSERT_EQ(ds->Calculate_Numerical_Curvature(inv.c_str()), 0);
        const std::string file = Read(Private_Temp_Dir() + "/survey.one_Res_LCurve_num.txt");
        EXPECT_EQ(file.find("nan"), std::string::npos) << file;
        EXPECT_EQ(file.find("inf"), std::string::npos) << file;
    }
    // Degenerate shapes above still return 0; having no points at all is an error, with its own
    // box.
    ds->LCurve.npts = 0;
    EXPECT_EQ(ds->Calculate_Numerical_Curvature(inv.c_str()), 1);
    EXPECT_EQ(Message_Box_Transcript().back().text, "Error in calculating numerical curvature.\nNumber of points is 0");
}

TEST_F(LCurve_Test, RejectionTrimsTheHeldPoints)
{
    // The first row keeps points 1 to 5 of 0 to 7. In the last two rows the rejections reach or
    // exceed the points held, and the count must stop at 0: 2 - 1 - 3 must not give -2.
    const struct {
        int npts, first, last, left;
        double first_x;
    } cases[] = {
        {8, 1, 2, 5, 1}, {8, 0, 2, 6, 0}, {8, 1, 0, 7, 1}, {2, 1, 3, 0, 0}, {3, 1, 2, 0, 0},
    };
    for (const auto& c : cases) {
        std::vector<double> x, y;
        // x equals the original index, so the first x left tells how many points went from the
        // front.
        for (int k = 0; k < c.npts; ++k) x.push_back(k), y.push_back(10 - k);
        Set_Points(x, y);
        ds->LCurve.ip_lcurve = 1;
        Set_Points(x, y, 3);
        ds->LCurve.reject_first = c.first;
        ds->LCurve.reject_last = c.last;
        ds->LCurve.Reject_Points(nullptr);
        EXPECT_EQ(ds->LCurve.npts, c.left);
        if (c.left > 0) {
            EXPECT_EQ(ds->LCurve.points[0][0], c.first_x);
            // The IP rows must shift together with the resistivity rows: with one point dropped,
            // the first IP damping is 1 / 2.
            EXPECT_EQ(ds->LCurve.points[5][0], 1.0 / (c.first_x + 1));
        }
        char text[128];
        std::snprintf(text, sizeof text,
                      "Original number of L curve points is %d\nTrimmed number of L curve points is %d", c.npts,
                      c.left);
        EXPECT_EQ(Message_Box_Transcript().back().text, text);
    }
}
