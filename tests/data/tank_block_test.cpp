// The tank block of a survey data file and the checks that the tank holds the survey: each
// refused tank names its reason and the line that gave the wall or the bottom.
#include "survey_fixture.h"

#include "../forward/tank_survey.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The electrodes stand at x = 0.05 to 0.55 and y = 0.05 to 0.35, so walls at 0, 0.6, 0 and 0.4 lie
// half a spacing beyond the outer ones. The expected boxes below quote these positions as text, so
// a change to a constant here changes those strings too.
constexpr int Nx = 6, Ny = 4;
constexpr double Spacing = 0.1, X0 = 0.05, Y0 = 0.05;

// 1-based line of the first line of `text` that starts with `start`.
long long Line_Of(const std::string& text, const std::string& start)
{
    // The search wants a newline before the match, so `start` must occur in the text, and not on
    // its first line.
    const size_t at = text.find("\n" + start);
    // The newline at `at` is left out of the count; it ends line count + 1, so the match begins on
    // line count + 2. With one newline before `at` the result is 3.
    return 2 + static_cast<long long>(std::count(text.begin(), text.begin() + static_cast<ptrdiff_t>(at), '\n'));
}

// The walls go into the text as they are, so a caller can write a tank that the reader has to
// refuse. The default data use the full grid; a test passes its own list to spoil a single datum.
std::string Survey(const Tank_Walls& walls, const std::vector<Grid_Datum>& data = Tank_Data(Nx, Ny, Spacing, X0, Y0))
{
    return Tank_Survey_Text(Nx, Ny, Spacing, X0, Y0, walls, data);
}

// The survey with buried electrodes: electrode 1 at `depth`, the others at the surface.
std::string Buried_Survey(double depth)
{
    std::string text = Survey(Tank_Walls{0, 0.6, 0, 0.4, 0.2});
    // Only the first occurrence is exchanged. `from` must be present, since std::string::replace
    // throws out_of_range when the find fails.
    auto replace = [&text](const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
    };
    // The line that announces buried electrodes has to be in place before the fourth column below
    // has a meaning.
    replace("Compressed format used", "Subsurface point electrodes present\nCompressed format used");
    char b[128];
    for (int j = 0, k = 1; j < Ny; ++j)
        for (int i = 0; i < Nx; ++i, ++k) {
            // Electrodes are numbered from 1 with x running fastest. This must reproduce the
            // electrode line of the plain survey character by character, or the replacement finds
            // nothing.
            std::snprintf(b, sizeof b, "%d %g,%g,0.0\n", k, X0 + i * Spacing, Y0 + j * Spacing);
            char with_depth[128];
            std::snprintf(with_depth, sizeof with_depth, "%d %g,%g,0.0,%g\n", k, X0 + i * Spacing, Y0 + j * Spacing,
                          k == 1 ? depth : 0.0);
            replace(b, with_depth);
        }
    // The data lines then give every electrode's depth.
    std::string lines;
    const auto data = Tank_Data(Nx, Ny, Spacing, X0, Y0);
    for (const Grid_Datum& d : data) {
        // The comparison is exact, which works because the first electrode's coordinates are the
        // constants themselves, with nothing added to them.
        auto z = [&](const Surface_Point& p) { return p.x == X0 && p.y == Y0 ? depth : 0.0; };
        // Each datum now has three coordinates per electrode: the leading 4 is the electrode
        // count, then come c1, c2, p1 and p2 as x, y and depth, and the same value 100 for every
        // datum.
        std::snprintf(b, sizeof b, "4 %g %g %g %g %g %g %g %g %g %g %g %g 100\n", d.c1.x, d.c1.y, z(d.c1), d.c2.x,
                      d.c2.y, z(d.c2), d.p1.x, d.p1.y, z(d.p1), d.p2.x, d.p2.y, z(d.p2));
        lines += b;
    }
    // The data lines follow the last electrode and the count.
    std::snprintf(b, sizeof b, "%d %g,%g,0.0,0\n", Nx * Ny, X0 + (Nx - 1) * Spacing, Y0 + (Ny - 1) * Spacing);
    // The search string is the rewritten line of electrode 24, whose depth 0.0 prints as "0" under
    // %g. `count` is the start of the line after it, `first` the start of the line after that, and
    // `end` the first match of the five zeros, so the text from there on is kept.
    const size_t count = text.find(b) + std::strlen(b), first = text.find('\n', count) + 1,
                 end = text.find("0\n0\n0\n0\n0\n", first);
    text.replace(first, end - first, lines);
    return text;
}

// The survey with its tank block written twice, the second time with `second` walls.
std::string Twice_Survey(const Tank_Walls& second)
{
    std::string text = Survey(Tank_Walls{0, 0.6, 0, 0.4, 0.2});
    const std::string other = Survey(second);
    // The block runs from its own caption up to the caption of the electrode list, so the copy is
    // made of whole lines.
    const size_t from = other.find("Tank Model"), to = other.find("Point Electrodes");
    // The copy goes in where the electrode list began, so the second block starts on the line that
    // "Point Electrodes" has in the plain survey. The refusal test relies on this for its expected
    // line number.
    text.insert(text.find("Point Electrodes"), other.substr(from, to - from));
    return text;
}

// The survey with the electrode at (x, y) at `elevation`, the others at 0.
std::string Elevation_Survey(double x, double y, double elevation)
{
    std::string text = Survey(Tank_Walls{0, 0.6, 0, 0.4, 0.2});
    char from[64], to[64];
    // The leading space ties the match to the start of the x value. Both coordinates must print
    // under %g as they do in the electrode list; (0.15, 0.15) is electrode 8, the second in the
    // second row.
    std::snprintf(from, sizeof from, " %g,%g,0.0\n", x, y);
    std::snprintf(to, sizeof to, " %g,%g,%g\n", x, y, elevation);
    text.replace(text.find(from), std::strlen(from), to);
    return text;
}

} // namespace

TEST_F(Survey_Test, TankBlockIsReadAndHoldsTheSurvey)
{
    Load(Survey(Tank_Walls{0, 0.6, 0, 0.4, 0.2}));
    ASSERT_EQ(Read_Survey(), 0) << Last_Box_Text();
    const Tank_Model& tank = ds->Model_grid.tank;
    EXPECT_EQ(tank.model, 1);
    EXPECT_TRUE(Has_Text_Line("Tank x-boundaries are 0.000 and 0.600."));
    EXPECT_TRUE(Has_Text_Line("Tank z-boundary is 0.200."));
    // Normalised: the first grid line at 0.05 is the origin and 0.1 the unit.
    EXPECT_NEAR(tank.x_low, -0.5, 1e-9);
    // Unlike x_low, this is a distance beyond the last grid line: (0.6 - 0.55) / 0.1 = 0.5, while
    // the wall's own normalised position would be 5.5.
    EXPECT_NEAR(tank.wall_x_high, 0.5, 1e-9);
    EXPECT_NEAR(tank.z_bottom, 2.0, 1e-9);
    // An electrode on the bottom is in the tank, also by its elevation; so is one higher than
    // the others by less than the depth, and a bottom 100 times as deep as the tank is wide.
    Load(Buried_Survey(0.2));
    EXPECT_EQ(Read_Survey(), 0) << Last_Box_Text();
    // One electrode at -0.2 lies 0.2 below the others at 0, exactly as deep as the bottom.
    Load(Elevation_Survey(0.15, 0.15, -0.2));
    EXPECT_EQ(Read_Survey(), 0) << Last_Box_Text();
    // Raising one electrode to 0.15 puts all the others 0.15 below the highest, still less than
    // the depth of 0.2.
    Load(Elevation_Survey(0.15, 0.15, 0.15));
    EXPECT_EQ(Read_Survey(), 0) << Last_Box_Text();
    // 60 is exactly 100 times the width of 0.6, so the limit itself is accepted; the refusal test
    // takes 60.001.
    Load(Survey(Tank_Walls{0, 0.6, 0, 0.4, 60}));
    EXPECT_EQ(Read_Survey(), 0) << Last_Box_Text();
}

// Each row is refused with code 1 and the box that says why, naming the line.
TEST_F(Survey_Test, TankBlocksThatCannotHoldTheSurveyAreRefused)
{
    const std::string base = Survey(Tank_Walls{0, 0.6, 0, 0.4, 0.2});
    // The values stand on the line after their caption, hence the + 1.
    const long long x = Line_Of(base, "x boundary") + 1, y = Line_Of(base, "y boundary") + 1,
                    z = Line_Of(base, "z boundary") + 1;
    // The format must hold exactly one %lld, which receives the line number.
    auto at = [](const char* format, long long line) {
        char b[600];
        std::snprintf(b, sizeof b, format, line);
        return std::string(b);
    };
    std::vector<Grid_Datum> pole = Tank_Data(Nx, Ny, Spacing, X0, Y0);
    // Index 2 is the third datum, which the box calls data point 3.
    pole[2].count = 3;
    struct Row {
        const char* name;
        std::string text;
        std::string box;
    };
    // A wall past the outer grid line and a wall exactly on it have different boxes: 0.1 is inside
    // the grid, 0.05 has an electrode standing on it. A bottom of 60.001 is refused although %g
    // shows it as 60. The second tank block is refused whether or not its walls agree with the
    // first.
    const Row rows[] = {
        {"bottom at the surface", Survey({0, 0.6, 0, 0.4, 0}),
         at("Error in tank z boundary 0.000 at line %lld.\nThe tank bottom is its depth below the surface and must be "
            "larger than 0.", z)},
        {"bottom above the surface", Survey({0, 0.6, 0, 0.4, -0.4}),
         at("Error in tank z boundary -0.400 at line %lld.\nThe tank bottom is its depth below the surface and must be "
            "larger than 0.", z)},
        {"x walls high before low", Survey({0.6, 0, 0, 0.4, 0.2}),
         at("Error in tank x boundaries 0.600 and 0.000 at line %lld.\nThe low (-x) boundary comes first and must be "
            "smaller than the high (+x) boundary.", x)},
        {"y walls high before low", Survey({0, 0.6, 0.4, 0, 0.2}),
         at("Error in tank y boundaries 0.400 and 0.000 at line %lld.\nThe low (-y) boundary comes first and must be "
            "smaller than the high (+y) boundary.", y)},
        {"left wall inside the grid", Survey({0.1, 0.6, 0, 0.4, 0.2}),
         at("Error in tank left x boundary 0.100\nMinimum x model grid position is 0.0500.\nThe tank boundary must be "
            "beyond the smallest x model grid position.\nThe boundary is given at line %lld.", x)},
        {"right wall inside the grid", Survey({0, 0.5, 0, 0.4, 0.2}),
         at("Error in tank right x boundary 0.5000\nMaximum x model grid position is 0.5500.\nThe tank boundary must be "
            "beyond the largest x model grid position.\nThe boundary is given at line %lld.", x)},
        {"lower wall inside the grid", Survey({0, 0.6, 0.1, 0.4, 0.2}),
         at("Error in tank lower y boundary 0.100\nMinimum y grid position is 0.050.\nThe tank boundary must be beyond "
            "the smallest y model grid position.\nThe boundary is given at line %lld.", y)},
        {"upper wall inside the grid", Survey({0, 0.6, 0, 0.3, 0.2}),
         at("Error in tank upper y boundary 0.300\nMaximum y grid position is 0.350.\nThe tank boundary must be beyond "
            "the largest y model grid position.\nThe boundary is given at line %lld.", y)},
        {"left wall through the outer electrodes", Survey({0.05, 0.6, 0, 0.4, 0.2}),
         at("Error in tank left x boundary 0.050 at line %lld.\nAn electrode stands on the wall (x = 0.050).\nThe tank "
            "boundary must be beyond every electrode.", x)},
        {"upper wall through the outer electrodes", Survey({0, 0.6, 0, 0.35, 0.2}),
         at("Error in tank upper y boundary 0.350 at line %lld.\nAn electrode stands on the wall (y = 0.350).\nThe tank "
            "boundary must be beyond every electrode.", y)},
        {"electrode below the bottom", Buried_Survey(0.3),
         at("Error in tank z boundary 0.200 at line %lld.\nAn electrode is 0.300 deep, below the tank bottom.\nEvery "
            "electrode must lie in the tank.", z)},
        {"bottom of 1e30", Survey({0, 0.6, 0, 0.4, 1e30}),
         at("Error in tank z boundary 1e+30 at line %lld.\nThe tank bottom is more than 100 times as deep as the tank "
            "is wide (0.600): no tank is that deep.\nGive the depth of the bottom below the surface, in the units of "
            "the walls.", z)},
        {"bottom just over 100 widths", Survey({0, 0.6, 0, 0.4, 60.001}),
         at("Error in tank z boundary 60 at line %lld.\nThe tank bottom is more than 100 times as deep as the tank is "
            "wide (0.600): no tank is that deep.\nGive the depth of the bottom below the surface, in the units of "
            "the walls.", z)},
        {"tank block written twice", Twice_Survey({0, 0.6, 0, 0.4, 0.2}),
         at("Error in the tank block at line %lld.\nThe tank block is given a second time; a survey has one tank, "
            "given once.", Line_Of(base, "Point Electrodes"))},
        {"second tank block with other walls", Twice_Survey({-0.1, 0.7, -0.1, 0.5, 0.3}),
         at("Error in the tank block at line %lld.\nThe tank block is given a second time; a survey has one tank, "
            "given once.", Line_Of(base, "Point Electrodes"))},
        {"electrode below the bottom by its elevation", Elevation_Survey(0.15, 0.15, -0.25),
         at("Error in tank z boundary 0.200 at line %lld.\nThe point electrode at (0.150, 0.150) has an elevation of "
            "-0.250, 0.250 below the highest electrode, so it lies below the tank bottom.\nEvery electrode must lie "
            "in the tank; elevations are heights, depths below the surface are given after them.", z)},
        {"pole-dipole datum", Survey({0, 0.6, 0, 0.4, 0.2}, pole),
         "Error in data point 3 of the tank survey.\nIt has 3 electrodes: the remote electrodes of pole arrays lie far "
         "outside the tank walls, where no current flows.\nA tank survey needs both current and both potential "
         "electrodes in the tank."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The transcript is emptied for each row, so a box left by the row before cannot satisfy
        // the check.
        Clear_Message_Box_Transcript();
        Load(row.text);
        EXPECT_EQ(Read_Survey(), 1);
        // The rows leave out the caption that the box puts before each reason.
        EXPECT_EQ(Last_Box_Text(), "File format error: " + row.box);
    }
    // A batch run writes the refusal into the main window.
    Clear_Message_Box_Transcript();
    // This comes last because the rows above need the message boxes, which a batch run does not
    // show: the transcript must stay empty and the reason must be among the text lines.
    ds->nbatch = 1;
    Load(rows[0].text);
    EXPECT_EQ(Read_Survey(), 1);
    EXPECT_TRUE(Message_Box_Transcript().empty());
    EXPECT_TRUE(Has_Text_Line(rows[0].box));
}
