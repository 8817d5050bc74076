// Vector-array data lines and map ties the readers once took wrongly: each is refused, or
// said, with the data point or reference point and its line, and the intact survey reads
// without a word.
#include "survey_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// A 6 x 6 electrode grid 1 m apart; four current pairs along its sides and nine vector
// triples each (P2 1 m on in x, P3 1 m on in y), whose two components are the transfer
// resistances of a 100 ohm-m half-space.
struct Vector_Survey {
    std::string type = "0";
    std::vector<std::string> data;
    std::string trailing = "0\n0\n0\n0\n0\n";

    Vector_Survey()
    {
        auto potential = [](double x0, double y0, double x, double y) {
            return 100.0 / (2 * M_PI * std::hypot(x - x0, y - y0));
        };
        const double pairs[4][4] = {{0, 0, 0, 5}, {5, 0, 5, 5}, {0, 0, 5, 0}, {0, 5, 5, 5}};
        for (const auto& c : pairs)
            for (int k = 0; k < 9; ++k) {
                const double px = 1 + k % 3, py = 1 + k / 3;
                auto component = [&](double qx, double qy) {
                    return potential(c[0], c[1], px, py) - potential(c[0], c[1], qx, qy) -
                           potential(c[2], c[3], px, py) + potential(c[2], c[3], qx, qy);
                };
                char line[200];
                std::snprintf(line, sizeof line, "4 %g %g %g %g %g %g %g %g %g %g %.6f %.6f", c[0], c[1], c[2], c[3],
                              px, py, px + 1, py, px, py + 1, component(px + 1, py), component(px, py + 1));
                data.push_back(line);
            }
    }

    std::string Text() const
    {
        std::string t = "Vector refusals\n6,6\nNonuniform Grid\nX-location of grid lines\n";
        for (int i = 0; i < 6; ++i) t += std::to_string(i) + "\n";
        t += "Y-location of grid lines\n";
        for (int i = 0; i < 6; ++i) t += std::to_string(i) + "\n";
        t += "11\n16\nType of measurement (0=Two component,1=Amplitude and ratio)\n" + type +
             "\nPoint Electrodes outside grid present\nNumber of point electrodes\n36\nCompressed format used for "
             "point electrodes coordinates\n";
        for (int j = 0, k = 1; j < 6; ++j)
            for (int i = 0; i < 6; ++i, ++k)
                t += std::to_string(k) + " " + std::to_string(i) + "," + std::to_string(j) + ",0.0\n";
        t += std::to_string(data.size()) + "\n";
        for (const std::string& d : data) t += d + "\n";
        return t + trailing;
    }
};

// The 1-based line of the file text that holds `needle` first.
int Line_Of(const std::string& text, const std::string& needle)
{
    const size_t at = text.find(needle);
    return at == std::string::npos ? -1 : 1 + int(std::count(text.begin(), text.begin() + long(at), '\n'));
}

// A map tie of the grid: 30 degrees and a shift, with `points` reference points; `mirror`
// swaps the global x and y, `off` moves the last point's global x by that much.
std::string Map_Tie(int points, bool mirror, double off)
{
    std::string t = "Global coordinates information present\nType\n0\nNumber of points\n" + std::to_string(points) +
                    "\nLocal x-y Global x-y\n";
    const double local[5][2] = {{0, 0}, {5, 0}, {0, 5}, {5, 5}, {2.5, 2.5}};
    for (int k = 0; k < points; ++k) {
        const double x = local[k][0], y = local[k][1];
        double gx = 512000 + x * std::cos(M_PI / 6) - y * std::sin(M_PI / 6);
        double gy = 6100000 + x * std::sin(M_PI / 6) + y * std::cos(M_PI / 6);
        if (mirror) std::swap(gx, gy);
        if (k == points - 1) gx += off;
        char line[160];
        std::snprintf(line, sizeof line, "%g %g %.4f %.4f\n", x, y, gx, gy);
        t += line;
    }
    return t + "0\n0\n0\n0\n";
}

class Vector_And_Map_Tie_Refusals_Test : public Survey_Test {};

} // namespace

TEST_F(Vector_And_Map_Tie_Refusals_Test, EachIsSaidWithItsPointAndLine)
{
    const Vector_Survey intact;
    auto with_line = [&](int point, const std::string& line) {
        Vector_Survey s;
        s.data[size_t(point - 1)] = line;
        return s.Text();
    };
    auto components_of = [&](int point) { return intact.data[size_t(point - 1)].substr(0, intact.data[size_t(point - 1)].rfind(' ')); };
    Vector_Survey type_undefined, type_three;
    type_undefined.type = "-1";
    type_three.type = "3";
    Vector_Survey four_points, mirrored, off_tie, slightly_off;
    four_points.trailing = Map_Tie(4, false, 0);
    mirrored.trailing = Map_Tie(3, true, 0);
    off_tie.trailing = Map_Tie(5, false, 100);
    slightly_off.trailing = Map_Tie(5, false, 0.01);
    const int data_line = Line_Of(intact.Text(), intact.data[0]); // data point k at data_line + k - 1
    const int type_line = Line_Of(intact.Text(), "Type of measurement") + 1;
    const int tie_line = Line_Of(mirrored.Text(), "Local x-y") + 1;
    auto said = [](const char* format, int a, int b = 0) {
        char text[300];
        std::snprintf(text, sizeof text, format, a, b);
        return std::string(text);
    };
    struct Case {
        const char* what;
        std::string text;
        bool refused;
        std::string said; // a part of the last box; "" = no box at all
    } const cases[] = {
        {"intact", intact.Text(), false, ""},
        {"second component missing", with_line(6, components_of(6)), true,
         said("Data Error: Error in data point 6!\nLine %d ends before the second component:", data_line + 5)},
        {"text for the second component", with_line(6, components_of(6) + " abc"), true,
         said("Data Error: Error in data point 6!\nLine %d holds \"abc\" where the second component must stand:",
              data_line + 5)},
        {"second component of 1e30", with_line(3, components_of(3) + " 1e30"), true,
         said("Data point number 3 at line %d has a second component of 1e+30.", data_line + 2)},
        {"first component of -1e30", with_line(3, "4 0 0 0 5 1 2 2 2 1 3 -1e30 0.5"), true,
         said("Data point number 3 at line %d has a first component of -1e+30.", data_line + 2)},
        {"vector type -1", type_undefined.Text(), true,
         said("Vector array format error: The type of vector array measurements at line %d is -1.", type_line)},
        {"vector type 3", type_three.Text(), true, said("measurements at line %d is 3.", type_line)},
        {"map tie of four points on it", four_points.Text(), false, ""},
        {"mirrored map tie", mirrored.Text(), false,
         said("The global points of lines %d to %d are a mirror image of the local points", tie_line, tie_line + 2)},
        {"fifth point 100 m off the tie", off_tie.Text(), false,
         said("Reference point 5 at line %d lies 100.00 from the map position the first three points give it",
              tie_line + 4)},
        {"fifth point 1 cm off the tie", slightly_off.Text(), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clear_Message_Box_Transcript();
        Load(c.text);
        const int result = Read_Survey();
        EXPECT_EQ(result != 0, c.refused) << Last_Box_Text();
        if (!c.said.empty()) {
            EXPECT_NE(Last_Box_Text().find(c.said), std::string::npos) << Last_Box_Text();
        } else {
            EXPECT_TRUE(Message_Box_Transcript().empty()) << Last_Box_Text();
        }
    }
    // The mirrored tie is not used; the one off by 100 m keeps the tie of its first three.
    Load(mirrored.Text());
    ASSERT_EQ(Read_Survey(), 0);
    EXPECT_EQ(ds->Global_coordinates.present, 0);
    Load(off_tie.Text());
    ASSERT_EQ(Read_Survey(), 0);
    EXPECT_EQ(ds->Global_coordinates.present, 1);
    EXPECT_NEAR(ds->Global_coordinates.offset_x(), 512000, 1e-3);
}
