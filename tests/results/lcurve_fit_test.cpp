// Analytic L-curve fitting: recovery of a known curve, refusals, the report names and
// degenerate points that must end without NaN or a hang.
#include "analysis_fixture.h"

#include "results/lcurve_fit.h"

#include "core/data_set.h"

#include "platform/message_box.h"

#include <filesystem>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Writes points of a curve with known coefficients into the data set, fits a model curve to them,
// and checks the report file, the sampled curve and the message boxes that result. The
// coefficients a, c and s are members shared by Known_Points and Known, so a test sets them before
// filling the points and leaves them unchanged until the samples have been compared. Report names
// grow from the inverse-model name given in SetUp. Further tests cover refusal when the points are
// too few, the building of names from settings alone, and points on which the arithmetic could
// break down.
class LCurve_Fit_Test : public Analysis_Test {
protected:
    std::string inv = Private_Temp_Dir() + "/fit.inv";

    void SetUp() override
    {
        // The tests count and index the boxes, so none from earlier work may remain.
        Clear_Message_Box_Transcript();
        std::snprintf(ds->namefile_inv, sizeof ds->namefile_inv, "%s", inv.c_str());
    }

    // Points of y = a / x + c + s x at misfits 1..10 percent (damping 0.1 / k).
    double a = 2, c = 0.1, s = 0;
    void Known_Points(int n)
    {
        ds->LCurve.npts = n;
        for (int k = 0; k < n; ++k) {
            // The step is 9 / (n - 1): ten points give 1, 2, ..., 10 and five give 1, 3.25, 5.5,
            // 7.75, 10. n must be at least 2, since a single point would divide zero by zero and
            // store NaN.
            const double x = 1 + 9.0 * k / (n - 1);
            ds->LCurve.points[0][k] = x;
            ds->LCurve.points[1][k] = Known(x);
            ds->LCurve.points[2][k] = 0.1 / (k + 1);
        }
    }
    double Known(double x) const { return a / x + c + s * x; }

};
} // namespace

TEST_F(LCurve_Fit_Test, FitsOfKnownCurvesConvergeAndTheirSamplesMatchThem)
{
    // a / x + c is the 2nd power family with p0 p1 = a, p2 = 1, p3 = c, p4 = 0; with s x added
    // the 1st power plus linear one.
    const struct {
        // The expected slope and intercept are those of the line through the first two points. In
        // the first row y(1) = 2.1 and y(2) = 1.1, giving -1 and 2.1 + 1 = 3.1; in the second 0.75
        // and 0.55 give -0.2 and 0.95.
        int type, norm;
        double a, c, s;
        const char *name, *title, *slope;
    } cases[] = {
        {4, 0, 2, 0.1, 0, "_2nd_L2_150iter_All_Analytic.LC", "2nd power function\n",
         "slope  -1.000000 intercept   3.100000\n"},
        {10, 1, 0.5, 0.2, 0.05, "_1st_linear_L1_150iter_All_Analytic.LC", "1st power plus linear function\n",
         "slope  -0.200000 intercept   0.950000\n"},
    };
    LCurve_Settings& lc = ds->LCurve;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Clear_Message_Box_Transcript();
        a = k.a, c = k.c, s = k.s;
        Known_Points(10);
        lc.type_function = k.type;
        lc.type_norm = k.norm;
        lc.num_iter_LC = 150;
        lc.conv_limit_LC = 1e-6;
        lc.type_curve = 2;
        // The previous pass leaves this at 1, so without the reset the assertion below could pass
        // on a stale value.
        lc.analytic_done = 0;
        Fit_LCurve_Model(*ds, nullptr);
        const std::string path = Private_Temp_Dir() + "/fit" + k.name;
        const std::string report = Read(path);
        EXPECT_NE(report.find("Converged misfit parameters\n"), std::string::npos);
        EXPECT_NE(report.find(k.title), std::string::npos);
        EXPECT_NE(report.find(k.slope), std::string::npos);
        ASSERT_EQ(lc.analytic_done, 1);
        // Samples need not fall on the input misfits, so each is held against the formula at its
        // own x.
        for (int j = 0; j < lc.npts_analytic; ++j) EXPECT_NEAR(lc.analytic_y[j], Known(lc.analytic_x[j]), 2e-3) << j;
        EXPECT_DOUBLE_EQ(lc.analytic_x[0], 1);
        EXPECT_DOUBLE_EQ(lc.analytic_x[lc.npts_analytic - 1], 10);
        EXPECT_DOUBLE_EQ(lc.analytic_damp[lc.npts_analytic - 1], 0.1);
        const auto boxes = Message_Box_Transcript();
        ASSERT_EQ(boxes.size(), 2u);
        // Only the start is compared, because the iteration count that follows is not fixed here.
        EXPECT_EQ(boxes[0].text.rfind("Analytic function completed number iterations ", 0), 0u);
        EXPECT_EQ(boxes[1].text, "Lcurve function values saved in file\n" + path + "\n");
    }
}

TEST_F(LCurve_Fit_Test, TooFewPointsForTheFamilyAreRefused)
{
    LCurve_Settings& lc = ds->LCurve;
    lc.type_function = 4; // five parameters
    lc.num_iter_LC = 150;
    // Another test writes a report of this very name, and a leftover would defeat the check that
    // the refusal creates none.
    std::filesystem::remove(Private_Temp_Dir() + "/fit_2nd_L2_150iter_All_Analytic.LC");
    // Four must come before five: five points match the five parameters, are accepted and create
    // the file whose absence is checked for four.
    for (int n : {4, 5}) {
        Clear_Message_Box_Transcript();
        Known_Points(n);
        Fit_LCurve_Model(*ds, nullptr);
        const auto boxes = Message_Box_Transcript();
        ASSERT_FALSE(boxes.empty());
        const std::string report = Read(Private_Temp_Dir() + "/fit_2nd_L2_150iter_All_Analytic.LC");
        if (n == 4) {
            // Nothing fitted: no report is made, and none is said to be saved.
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, "Number of parameters 5\nNumber of curve data points 4\nToo many parameters.\n"
                                     "Select a lower order function!\nEvery function needs at least 5 points: invert "
                                     "the data with more iterations.");
            EXPECT_FALSE(std::filesystem::exists(Private_Temp_Dir() + "/fit_2nd_L2_150iter_All_Analytic.LC"));
        } else {
            EXPECT_NE(report.find("2nd power function\n"), std::string::npos);
        }
    }
    // The default family on the points of a run of five iterations: the refusal names the
    // family that fits, and the dialog's default is that family.
    lc.type_function = 1;
    Clear_Message_Box_Transcript();
    Known_Points(5);
    Fit_LCurve_Model(*ds, nullptr);
    ASSERT_EQ(Message_Box_Transcript().size(), 1u);
    EXPECT_EQ(Message_Box_Transcript()[0].text,
              "Number of parameters 8\nNumber of curve data points 5\nToo many parameters.\nSelect a lower order "
              "function!\nThe 2nd power function (5 parameters) is the highest order the points allow.");
    // Each row holds the requested family, the number of points and the family expected back. A
    // family with too many parameters steps down within its own group: 1 becomes 4 at five points,
    // 3 at six and 0 at seven. It comes back unchanged when it already fits (3 at 30) or when no
    // family does (2 at 4).
    const int cases[][3] = {{1, 5, 4}, {1, 6, 3}, {1, 7, 0}, {1, 8, 1}, {7, 5, 10}, {7, 6, 5}, {9, 9, 8}, {2, 4, 2}, {3, 30, 3}};
    for (const auto& c : cases) EXPECT_EQ(LCurve_Family_For_Points(c[0], c[1]), c[2]) << c[0] << " " << c[1];
    lc.type_function = 12; // outside the families: the 3rd power function
    Known_Points(8);
    Fit_LCurve_Model(*ds, nullptr);
    EXPECT_EQ(lc.type_function, 3);
}

TEST(LCurveFitNames, ReportNamesFollowTheSettings)
{
    // A rejected first point shows only in the first name, as Rfirst. Rejected last points show in
    // both, and in the IP name RlastN takes the place of the iteration count. All appears only
    // when nothing is rejected.
    const struct {
        int type, norm, iterations, first, last;
        const char *res, *ip;
    } cases[] = {
        {10, 0, 150, 0, 0, "/d/a_1st_linear_L2_150iter_All_Analytic.LC", "/d/a_1st_linear_150iter_L2_Analytic_IP.LC"},
        {0, 1, 50, 0, 2, "/d/a_4th_L1_50iter_Rlast2_Analytic.LC", "/d/a_4th_Rlast2_L1_Analytic_IP.LC"},
        {11, 0, 60, 1, 0, "/d/a_4th_L2_60iter_Rfirst_Analytic.LC", "/d/a_4th_60iter_L2_Analytic_IP.LC"},
        {5, 0, 10, 1, 3, "/d/a_2nd_linear_L2_10iter_Rfirst_Rlast3_Analytic.LC",
         "/d/a_2nd_linear_Rlast3_L2_Analytic_IP.LC"},
    };
    for (const auto& c : cases) {
        LCurve_Settings lc;
        lc.type_function = c.type;
        lc.type_norm = c.norm;
        lc.num_iter_LC = c.iterations;
        lc.reject_first = c.first;
        lc.reject_last = c.last;
        char res[1024], ip[1024];
        // One size serves both buffers, so ip must be no smaller than res.
        LCurve_Fit_File_Names(lc, "/d/a.inv", res, ip, sizeof res);
        EXPECT_STREQ(res, c.res);
        EXPECT_STREQ(ip, c.ip);
    }
}

TEST_F(LCurve_Fit_Test, DegeneratePointsEndWithoutNaNOrHang)
{
    LCurve_Settings& lc = ds->LCurve;
    lc.type_function = 10;
    lc.num_iter_LC = 150;
    lc.type_curve = 2;
    // Equal misfits (no starting slope), a flat curve, and a point at zero misfit whose
    // power term cannot be formed (the factorisation fails and says so).
    const struct {
        std::vector<double> x, y;
        const char* box;
    } cases[] = {
        {{2, 2, 2, 2, 2, 2}, {1, 2, 3, 4, 5, 6}, nullptr},
        {{1, 2, 3, 4, 5, 6}, {1, 1, 1, 1, 1, 1}, nullptr},
        {{0, 1, 2, 3, 4, 5}, {6, 5, 4, 3, 2, 1}, "Error 1 in dpotrf routine"},
    };
    for (const auto& c : cases) {
        Clear_Message_Box_Transcript();
        lc.analytic_done = 0;
        lc.npts = int(c.x.size());
        for (size_t k = 0; k < c.x.size(); ++k) lc.points[0][k] = c.x[k], lc.points[1][k] = c.y[k], lc.points[2][k] = 1;
        Fit_LCurve_Model(*ds, nullptr);
        const std::string report = Read(Private_Temp_Dir() + "/fit_1st_linear_L2_150iter_All_Analytic.LC");
        // Searching from the slope line on keeps letters printed above it, such as those of a
        // path, from matching nan or inf. A report without that line makes substr throw, so the
        // failing factorisation must still get this far.
        const std::string table = report.substr(report.find("slope"));
        if (!c.box) {
            EXPECT_EQ(table.find("nan"), std::string::npos);
            EXPECT_EQ(table.find("inf"), std::string::npos);
            EXPECT_NE(report.find("slope   0.000000 intercept"), std::string::npos);
        } else {
            EXPECT_EQ(Message_Box_Transcript()[0].text, c.box);
            // Holds only because of the reset at the top of the loop.
            EXPECT_EQ(lc.analytic_done, 0);
        }
    }
}
