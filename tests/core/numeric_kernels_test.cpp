/*
 * Checks small numeric and display helpers against standard library results, values worked out by
 * hand, or properties such as a root leaving no residual. The tests are independent, and many run
 * a table of inputs chosen at edges: ties, NaN, overflow, empty or repeated data. Two helpers work
 * through state that outlives a call, the message box transcript and the installed text drawing
 * routine. The tests that use them therefore clear or reset that state before they end.
 */
#include "core/depth_of_investigation.h"
#include "core/jacobian_progress_text.h"
#include "core/misfit_checks.h"
#include "core/plane_geometry.h"
#include "core/rounding.h"
#include "core/section_layout_choice.h"
#include "core/error_and_gamma_functions.h"
#include "core/system_helpers.h"
#include "core/text_out_line.h"
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

TEST(SpecialFunctions, ErrorFunctionMatchesStandardLibrary)
{
    // Despite its name, error_function returns the complement, erfc, running from 2 far left to 0
    // far right. Near x = 4 the expected value is about 1.5e-8, so the absolute 1e-7 dominates the
    // tolerance there; the next loop checks the far tail by ratio instead.
    for (int k = -400; k <= 400; ++k) {
        const float x = k * 0.01f;
        const double expected = std::erfc(static_cast<double>(x));
        EXPECT_NEAR(error_function(x), expected, 1e-6 * expected + 1e-7) << x;
    }
    for (float x : {5.0f, 7.5f, 9.0f}) {
        const double expected = std::erfc(static_cast<double>(x));
        EXPECT_NEAR(error_function(x) / expected, 1.0, 1e-5) << x;
        EXPECT_NEAR(error_function(-x), 2.0, 1e-7) << x;
    }
    // The logarithm is zero at x = 1, where a purely relative tolerance would allow no error at
    // all, hence the added 1e-9.
    for (double x : {0.5, 1.0, 3.7, 10.0, 42.5}) {
        EXPECT_NEAR(log_gamma(x), std::lgamma(x), 1e-9 * std::fabs(std::lgamma(x)) + 1e-9) << x;
    }
    // The two routes to the incomplete gamma function are complements where both converge.
    for (double x : {0.8, 1.4, 2.0, 3.0}) {
        double p, q, gln;
        gamma_series(p, 2.5, x, gln);
        gamma_continued_fraction(q, 2.5, x, gln);
        EXPECT_NEAR(p + q, 1.0, 2e-6) << x;
    }
    double p, gln;
    EXPECT_EQ(gamma_series(p, 0.5, 0.0, gln), 0.0);
}

TEST(Rounding, RoundingAndClampingTable)
{
    // Ties go away from zero, NaN becomes 0, and values beyond the int range stop at its limits
    // instead of reaching an undefined conversion.
    const struct {
        float x;
        int expected;
    } rounds[] = {{2.5f, 3},  {-2.5f, -3},     {-2.3f, -2}, {-0.5f, -1},
                  {0.49f, 0}, {NAN, 0},        {1e20f, INT_MAX}, {-1e20f, INT_MIN}};
    for (const auto& c : rounds) {
        EXPECT_EQ(round_float(c.x), c.expected) << c.x;
        EXPECT_EQ(round_double(c.x), c.expected) << c.x;
    }
    // The value is scaled by 1000 before rounding: -0.0125 becomes -12.5 and then -13.
    EXPECT_EQ(round_thousand(1.2345f), 1235);
    EXPECT_EQ(round_thousand(-0.0125f), -13);

    // The result is never below 2, and exact powers stay as they are. Above 2^30 the input comes
    // back unchanged, since 2^31 does not fit in an int.
    const int powers[][2] = {{-4, 2},    {0, 2},       {2, 2},          {3, 4},
                             {1025, 2048}, {1 << 30, 1 << 30}, {(1 << 30) + 1, (1 << 30) + 1}};
    for (const auto& c : powers) EXPECT_EQ(next_power_of_two(c[0]), c[1]) << c[0];

    // The arguments are value, high bound, low bound, in that order.
    EXPECT_EQ(clamp_int(5, 3, 1), 3);
    EXPECT_EQ(clamp_int(0, 3, 1), 1);
    EXPECT_EQ(clamp_int(2, 1, 3), 1); // a low bound above the high bound yields the high one
    EXPECT_EQ(clamp_double(0.05, 0.1, 0.01), 0.05);
    EXPECT_EQ(clamp_double(-1.0, 0.1, 0.01), 0.01);
    int flag = -3;
    clamp_flag01(flag);
    EXPECT_EQ(flag, 0);
    flag = 7;
    clamp_flag01(flag);
    EXPECT_EQ(flag, 1);
    float a = 1, b = 2;
    set_value_zero_other(a, 5, b);
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 0);
}

TEST(PlaneGeometry, DistancesAnglesAndAreas)
{
    // Coordinates are grouped by axis, both x values before both y values, so this is (0, 0) to
    // (3, 4). Read as point pairs it would give 1.
    EXPECT_FLOAT_EQ(distance_2d(0, 3, 0, 4), 5.0f);
    EXPECT_EQ(distance_2d(1, 1, 2, 2), 0.0f);
    EXPECT_FLOAT_EQ(distance_3d(1, 3, 1, 3, 1, 2), 3.0f);
    // The angle is taken at the first point, and here the arguments are x, y pairs. On collinear
    // points rounding can push the cosine just past 1, where acos would return NaN.
    EXPECT_NEAR(angle_law_of_cosines(0, 0, 1, 0, 0, 1), M_PI / 2, 1e-6);
    EXPECT_NEAR(angle_law_of_cosines(0, 0, 1, 1, 2, 2), 0.0, 1e-3); // collinear: no NaN
    EXPECT_FALSE(std::isnan(angle_law_of_cosines(0, 0, 0.1f, 0.3f, 0.3f, 0.9f)));
    EXPECT_NEAR(angle_law_of_cosines(0, 0, -1, 0, 2, 0), M_PI, 1e-3);

    float large_a = 0, large_b = 0;
    EXPECT_NEAR(atan_ratio_guarded(1, 1, large_a, large_b), M_PI / 4, 1e-6);
    EXPECT_FLOAT_EQ(atan_ratio_guarded(2, 0, large_a, large_b), 1.5707963f);
    EXPECT_EQ(large_a, 2.0f);
    EXPECT_EQ(large_b, 1.0f);

    float sides[3], s;
    // The three x values come before the three y values. This is the 3-4-5 triangle: s is half the
    // perimeter, 6, and sides[1] joins the second and third points. Heron's formula then gives
    // sqrt(6 * 2 * 1 * 3) = 6.
    EXPECT_NEAR(triangle_area(sides, s, 0, 4, 0, 0, 0, 3), 6.0f, 1e-5);
    EXPECT_FLOAT_EQ(s, 6.0f);
    EXPECT_FLOAT_EQ(sides[1], 5.0f);
    // Flat triangles: rounding may make Heron's product negative, but an area never is.
    for (int k = 1; k < 200; ++k) {
        const float t = k * 0.137f; // some of these give a negative product, e.g. k = 29
        const float area = triangle_area(sides, s, 0, t, 3 * t, 0, 0.7f * t, 2.1f * t);
        EXPECT_GE(area, 0.0f) << t;
        // Area grows with the square of the size, so the allowed error is scaled by t * t.
        EXPECT_LT(area, 1e-2f * t * t) << t;
    }

    // Both calls describe the same 2 by 3 rectangle, with corners listed in opposite directions;
    // the area must be positive either way.
    EXPECT_FLOAT_EQ(Quadrilateral_Area(0, 2, 2, 0, 0, 0, 3, 3), 6.0f);
    EXPECT_FLOAT_EQ(Quadrilateral_Area(0, 0, 2, 2, 0, 3, 3, 0), 6.0f);
}

TEST(PlaneGeometry, NearestPointInterpolation)
{
    // Four points at equal distance around the target: the plain mean.
    const float x[] = {1, -1, 0, 0, 5};
    const float y[] = {0, 0, 1, -1, 5};
    // The fifth point is the farthest and must be left out: its 1000 would pull the result well
    // away from (10 + 20 + 30 + 40) / 4 = 25.
    const float v[] = {10, 20, 30, 40, 1000};
    EXPECT_FLOAT_EQ(nearest_point_spacing(0, 5, x, y, v, 0, 0), 25.0f);
    EXPECT_FLOAT_EQ(nearest_point_spacing(1, 5, x, y, v, 0, 0), 25.0f);
    // A point within 0.01 gives its own value.
    EXPECT_EQ(nearest_point_spacing(0, 5, x, y, v, 0.005f, 0.998f), 30.0f);

    // Fewer than four points: those present are used and nothing beyond them is read.
    EXPECT_FLOAT_EQ(nearest_point_spacing(0, 1, x, y, v, 0, 0), 10.0f);
    EXPECT_FLOAT_EQ(nearest_point_spacing(0, 2, x, y, v, 0, 0), 15.0f);
    EXPECT_FLOAT_EQ(nearest_point_spacing(0, 3, x, y, v, 0, 0), 20.0f);
    EXPECT_EQ(nearest_point_spacing(0, 0, x, y, v, 0, 0), 0.0f);

    // A repeated point counts once: the two copies at (1, 0) give one neighbour.
    const float xd[] = {1, 1, -2, 0, 0};
    const float yd[] = {0, 0, 0, 3, -4};
    const float vd[] = {10, 99, 20, 30, 40};
    // Weights are inverse distances, for neighbours 1, 2, 3 and 4 away. Each product is 10, so the
    // expected value is 40 / 2.0833 = 19.2. The first copy's 10 is kept and the second copy's 99
    // is ignored.
    const float w[] = {1.0f, 0.5f, 1.0f / 3, 0.25f};
    const float expected = (10 * w[0] + 20 * w[1] + 30 * w[2] + 40 * w[3]) / (w[0] + w[1] + w[2] + w[3]);
    EXPECT_NEAR(nearest_point_spacing(0, 5, xd, yd, vd, 0, 0), expected, 1e-4);
}

TEST(DepthOfInvestigation, RootOfTheHalfSpaceResidual)
{
    EXPECT_NEAR(pseudodepth_regula_falsi(10, 0, 0, 0, 2), 8.4133, 1e-9);
    struct Case {
        double a, b, c, d, expected_ratio;
    };
    // Wenner (a, 2a, 2a, a) near 0.52 a; dipole-dipole n = 1 (2a, 3a, a, 2a) near 0.42 a.
    const Case cases[] = {{1, 2, 2, 1, 0.52}, {10, 20, 20, 10, 0.52}, {2, 3, 1, 2, 0.42}};
    for (const Case& c : cases) {
        const double z = pseudodepth_regula_falsi(c.a, c.b, c.c, c.d, 4);
        // For distances 1, 2, 2, 1 this gives 0.5 * (1 - 0.5 - 0.5 + 1) = 0.5. The dipole-dipole
        // row gives about -0.167, which is why the tolerance below takes the absolute value.
        const double t = 0.5 * (1 / c.a - 1 / c.c - 1 / c.b + 1 / c.d);
        EXPECT_NEAR(pseudodepth_residual(c.a, c.b, c.c, c.d, z, t), 0.0, 1e-5 * std::fabs(t));
        const double spacing = std::min(std::min(c.a, c.b), std::min(c.c, c.d));
        EXPECT_NEAR(z / spacing, c.expected_ratio, 0.01);
    }
}

TEST(MisfitChecks, SumsAndResistivityRange)
{
    const float first[] = {1, -3};
    const float second[] = {2, 2};
    float combined = -1, a = -1, b = -1;
    // The flag after the second count picks the measure. With 1 it is the mean absolute value, (1
    // + 3) / 2 = 2; with 0 it is the root mean square, sqrt((1 + 9) / 2). The combined figure
    // pools all four values, sqrt((10 + 8) / 4), and is not the average of the two separate
    // results.
    data_misfit_sums(2, 1, combined, a, b, 2, 1, first, second);
    EXPECT_FLOAT_EQ(a, 2.0f);
    EXPECT_FLOAT_EQ(b, 2.0f);
    EXPECT_FLOAT_EQ(combined, 2.0f);
    data_misfit_sums(2, 1, combined, a, b, 2, 0, first, second);
    EXPECT_FLOAT_EQ(a, std::sqrt(5.0f));
    EXPECT_FLOAT_EQ(b, 2.0f);
    EXPECT_FLOAT_EQ(combined, std::sqrt(4.5f));
    // No misfit can be negative, so a surviving -1 proves the output was left untouched.
    combined = -1;
    data_misfit_sums(1, 1, combined, a, b, 2, 0, first, second); // one time series: nothing
    EXPECT_EQ(combined, -1.0f);

    struct Case {
        std::vector<float> values;
        int expected;
        const char* caption;
        const char* opening;
    };
    // The check stops at the first value out of range: the second row reports the low value and
    // never the 1e9 after it. Positions in the message count from 1, and NaN is reported as too
    // low. A null caption means no box is expected.
    const Case cases[] = {
        {{10, 100, 1e6f}, 0, nullptr, nullptr},
        {{10, 1e-7f, 1e9f}, 1, "Too low apparent resistivity",
         "Calculated apparent resistivity number 2 too small! The value is 0.00000010."},
        {{10, 2e7f, 0}, 2, "Too high apparent resistivity",
         "Calculated apparent resistivity number 2 too large!"},
        {{10, 20, NAN}, 1, "Too low apparent resistivity",
         "Calculated apparent resistivity number 3 too small! The value is        nan."},
        {{INFINITY}, 2, "Too high apparent resistivity",
         "Calculated apparent resistivity number 1 too large!"},
        {{-INFINITY}, 1, "Too low apparent resistivity",
         "Calculated apparent resistivity number 1 too small!"},
    };
    for (const Case& c : cases) {
        // The transcript accumulates across calls, so without this the count below would include
        // boxes from earlier rows.
        Clear_Message_Box_Transcript();
        EXPECT_EQ(Check_Apparent_Resistivity_Range(static_cast<int>(c.values.size()),
                                                   c.values.data()),
                  c.expected);
        const std::vector<Shown_Box> boxes = Message_Box_Transcript();
        if (!c.caption) {
            EXPECT_TRUE(boxes.empty());
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, c.caption);
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test; the rest of the message stays free to change.
        EXPECT_EQ(boxes[0].text.rfind(c.opening, 0), 0u) << boxes[0].text;
    }
    Clear_Message_Box_Transcript();
}

TEST(DisplayHelpers, LayoutLinesAndProgressText)
{
    // The limit caps only the count: at 0.2 it falls from 12 to 5 while the layout code stays 6.
    const struct {
        float x;
        int limit, code, count;
    } layouts[] = {{3.0f, 20, 3, 12}, {2.0f, 20, 3, 9}, {1.0f, 20, 4, 12},
                   {0.5f, 20, 4, 8},  {0.2f, 20, 6, 12}, {0.2f, 5, 6, 5}};
    for (const auto& c : layouts) {
        int count = 0;
        EXPECT_EQ(select_layout_by_aspect(c.x, c.limit, count), c.code) << c.x;
        EXPECT_EQ(count, c.count) << c.x;
    }

    // Static storage lets the lambda below use the vector without capturing it.
    static std::vector<std::string> drawn;
    int y = 40;
    // The position advances by the line height even when no routine is installed. Once one is, the
    // text is drawn at the old y, 56, and only then does y move to 72.
    text_out_line(y, 16, "before a desktop", nullptr);
    EXPECT_EQ(y, 56);
    Set_Text_Out_Routine([](Canvas*, int x, int line_y, const char* text) {
        drawn.push_back(std::to_string(x) + "," + std::to_string(line_y) + " " + text);
    });
    text_out_line(y, 16, "Number of data points 25", nullptr);
    Set_Text_Out_Routine(nullptr);
    EXPECT_EQ(y, 72);
    EXPECT_EQ(drawn, (std::vector<std::string>{"10,56 Number of data points 25"}));

    char text[256];
    // Progress is 1 of 4, returned as a fraction and printed as a percentage. The second call
    // passes 0 and 1 where this one has 2 and 4, and a flag of 0; its text drops the S part and
    // shows Drive3 in place of a Mem figure.
    EXPECT_FLOAT_EQ(Build_Progress_Text_Cmplx_Jacobian(text, sizeof text, 2, 4, 1200, 35, 1, 4,
                                                       1, 16),
                    0.25f);
    EXPECT_STREQ(text, "Calculating FEM complex Jacobian 25.00% nodes 1200 elecs 16 Mem35 S2/4 ss");
    Build_Progress_Text_Cmplx_Jacobian(text, sizeof text, 0, 1, 8, 3, 1, 2, 0, 4);
    EXPECT_STREQ(text, "Calculating FEM complex Jacobian 50.00% nodes 8 elecs 4 Drive3 ss");

    int64_t floats = 0;
    float gib = 0;
    // The amount depends on the machine, so only its sign and its relation to the count of
    // four-byte floats are checked.
    const int64_t bytes = get_free_memory(floats, gib);
    EXPECT_GT(bytes, 0);
    EXPECT_EQ(floats, bytes / 4);
}
