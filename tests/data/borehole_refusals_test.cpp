// What a borehole user writes wrongly is refused with the line it is on, or before a run could
// write a model its own reader refuses: depths written as heights (negative), one electrode
// above the ground, an electrode deeper than the layers the program can hold; a data line's
// depth that no listed electrode of that place has (a slip on the data line, or on the
// electrode's own line), never tied to another electrode of the hole. Electrodes below the
// model's last layer are said.
#include "../forward/borehole_survey.h"
#include "survey_fixture.h"

#include "data/survey_file_reading.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

class Borehole_Refusal_Test : public Survey_Test {
protected:
    void Adjust_Limits(Limits_Record& lim) override
    {
        lim.nmodel_max = 3000;
        lim.ngrid_max = 20;
        lim.nodes_z_max = 200;
    }
};

// The line number (1-based) of the first line of `text` that starts with `start`.
int Line_Of(const std::string& text, const std::string& start)
{
    int line = 1;
    size_t at = 0;
    while (at < text.size()) {
        if (text.compare(at, start.size(), start) == 0) return line;
        at = text.find('\n', at);
        if (at == std::string::npos) break;
        ++at;
        ++line;
    }
    return -1;
}

// The survey with the electrode at (x, y, depth) moved to `to` metres, on its electrode line
// and in every data line that uses it.
std::string Move_Electrode(const std::string& text, const Buried_Point& e, double to)
{
    std::istringstream in(text);
    std::string out, line;
    bool data = false;
    char b[64];
    std::snprintf(b, sizeof b, "%g,%g,0.0,%g", e.x, e.y, e.depth);
    const std::string electrode = b;
    while (std::getline(in, line)) {
        const size_t at = line.find(electrode);
        if (!data && at != std::string::npos && at + electrode.size() == line.size()) {
            std::snprintf(b, sizeof b, "%g,%g,0.0,%g", e.x, e.y, to);
            line = line.substr(0, at) + b;
        } else if (data) {
            std::istringstream words(line);
            std::vector<std::string> w;
            for (std::string t; words >> t;) w.push_back(t);
            for (size_t k = 1; k + 3 < w.size(); k += 3)
                if (std::stod(w[k]) == e.x && std::stod(w[k + 1]) == e.y && std::stod(w[k + 2]) == e.depth)
                    w[k + 2] = std::to_string(to);
            line.clear();
            for (const std::string& t : w) line += (line.empty() ? "" : " ") + t;
        }
        if (line.rfind("24 ", 0) == 0) data = true; // the last electrode line
        out += line + "\n";
    }
    return out;
}

std::string Replace_All(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The survey with word `word` of data line `k` (0-based; word 0 is the electrode count, then
// x y depth of C1, C2, P1 and P2) replaced by `to`. `electrodes` is the size of the list.
std::string Edit_Data_Line(const std::string& text, int electrodes, int k, int word, const std::string& to)
{
    std::istringstream in(text);
    std::string out, line;
    // The title, the count line, the grid caption and lines, the array lines, the electrode
    // section's five caption lines and its electrode lines, then the data count.
    int first = -1, at = 0;
    while (std::getline(in, line)) {
        ++at;
        if (first < 0 && line.rfind(std::to_string(electrodes) + " ", 0) == 0) first = at + 2;
        if (first > 0 && at == first + k) {
            std::istringstream words(line);
            std::vector<std::string> w;
            for (std::string t; words >> t;) w.push_back(t);
            w[size_t(word)] = to;
            line.clear();
            for (const std::string& t : w) line += (line.empty() ? "" : " ") + t;
        }
        out += line + "\n";
    }
    return out;
}

// "" when every electrode of every data point is the listed electrode at its depth, else the
// first that is not.
std::string Tied_Elsewhere(const Data_Set& d)
{
    for (int32_t i = 0; i < d.mdata; ++i) {
        const Data_Point& p = d.data_point[i];
        const std::pair<int32_t, double> roles[4] = {{p.nc1, p.zc1}, {p.nc2, p.zc2}, {p.np1, p.zp1}, {p.np2, p.zp2}};
        for (int r = 0; r < 4; ++r) {
            if ((r == 1 && p.num_elec < 4) || (r == 3 && p.num_elec < 3)) continue;
            const double listed = d.point_elec[roles[r].first].dloc;
            if (std::fabs(listed - roles[r].second) > 1e-6)
                return "data point " + std::to_string(i + 1) + " electrode " + std::to_string(r) + " at depth " +
                       std::to_string(roles[r].second * d.spxx) + " tied to one at " + std::to_string(listed * d.spxx);
        }
    }
    return "";
}

std::string Line_Text(int line) { return " on line " + std::to_string(line); }

TEST_F(Borehole_Refusal_Test, WrongDepthsAreRefusedWithTheirLine)
{
    Borehole_Layout l;
    l.side = 4;
    l.electrodes = 6;
    const std::vector<Borehole_Datum> data = Borehole_Data(l);
    const std::string good = Borehole_Survey_Text(l, data);
    struct Case {
        const char* name;
        std::string text;
        bool read;           // read and set up
        const char* caption; // the last box ("" = none)
        std::string says;    // part of its text
        float scaledepth = 1;
    };
    // The first datum: C1 C2 in the hole at (0, 0) at 1 and 2 m, P1 P2 in the hole at (4, 0).
    ASSERT_EQ(data[0].c1.x, 0);
    ASSERT_EQ(data[0].c1.depth, 1);
    ASSERT_EQ(data[0].p2.x, 4);
    ASSERT_EQ(data[0].p2.depth, 2);
    const int first_data = Line_Of(good, "24 4,4,0.0,6") + 2;
    // Electrode 8 (x 4, y 0, depth 2) one metre above the ground; every depth written as a
    // height; the last electrode of the last hole at 100 m, deeper than 14 layers reach.
    const std::string above = Replace_All(good, "8 4,0,0.0,2\n", "8 4,0,0.0,-1\n");
    std::string heights = good;
    for (int d = 1; d <= 6; ++d)
        heights = Replace_All(heights, ",0.0," + std::to_string(d) + "\n", ",0.0,-" + std::to_string(d) + "\n");
    const std::string deep = Move_Electrode(good, {4, 4, 6}, 100);
    // The deepest electrode of the first hole written 40 m or 10,000 m on its line while the
    // data lines name 6 m: the first data line that names it is refused.
    const std::string typo40 = Replace_All(good, "6 0,0,0.0,6\n", "6 0,0,0.0,40\n");
    const std::string typo10000 = Replace_All(good, "6 0,0,0.0,6\n", "6 0,0,0.0,10000\n");
    size_t names6 = 0;
    const char* role6 = "";
    for (; names6 < data.size(); ++names6) {
        const Borehole_Datum& d = data[names6];
        const std::pair<const char*, const Buried_Point*> roles[4] = {{"C1", &d.c1}, {"C2", &d.c2}, {"P1", &d.p1},
                                                                      {"P2", &d.p2}};
        for (const auto& [role, q] : roles)
            if (!*role6 && q->x == 0 && q->y == 0 && q->depth == 6) role6 = role;
        if (*role6) break;
    }
    const std::string first_names6 = "Error in data point " + std::to_string(names6 + 1) +
                                     Line_Text(first_data + int(names6)) + "!\nIts " + role6 +
                                     " electrode at x 0.000, y 0.000 has a depth of 6.000, but no point electrode is "
                                     "listed at that place and depth.\nThe electrodes listed there nearest to that "
                                     "depth are point electrode 5 (line " +
                                     std::to_string(Line_Of(good, "5 0,0,0.0,5")) + ") at 5.000 and point electrode 6 (line " +
                                     std::to_string(Line_Of(good, "6 0,0,0.0,6")) + ") at ";
    const Case cases[] = {
        // The last layer ends at 5.50 m (the program's boundary at 5.53 m moves onto a level of
        // the equal intervals between the electrodes at 5 and 6 m): the four electrodes at 6 m
        // are below it and said; a model depth factor of 1.1 takes the layers below them.
        {"as written", good, true, "Electrodes below the model",
         "4 of the 24 buried electrodes lie below the model's last layer, which ends at a depth of 5.50.\nThe deepest "
         "(point electrode 6, line " + std::to_string(Line_Of(good, "6 0,0,0.0,6")) + ") is at a depth of 6.00."},
        {"layers to 1.1 times the depth", good, true, "", "", 1.1f},
        {"one electrode above the ground", above, false, "Error in electrode depth",
         "Point electrode 8 on line " + std::to_string(Line_Of(above, "8 4,0,0.0,-1")) + " has a depth of -1.000."},
        {"depths written as heights", heights, false, "Error in electrode depth",
         "Point electrode 1 on line " + std::to_string(Line_Of(heights, "1 0,0,0.0,-1")) + " has a depth of -1.000."},
        {"an electrode at 100 m", deep, false, "Model Error",
         "The deepest electrode is at a depth of 100.00.\nIt is point electrode 24, on line " +
             std::to_string(Line_Of(deep, "24 4,4,0.0,100")) + " of the file read.\n"},
        {"a data line's depth above the ground", Edit_Data_Line(good, 24, 0, 3, "-1"), false,
         "Error in electrode depth",
         "Error in data point 1" + Line_Text(first_data) + "!\nIts C1 electrode has a depth of -1.000.\nDepths are "
         "measured down from the ground surface"},
        {"a data line's depth where the hole has no electrode", Edit_Data_Line(good, 24, 3, 12, "1.5"), false,
         "Error in electrode depth",
         "Error in data point 4" + Line_Text(first_data + 3) + "!\nIts P2 electrode at x 4.000, y 0.000 has a depth of "
         "1.500, but no point electrode is listed at that place and depth.\nThe electrodes listed there nearest to "
         "that depth are point electrode 7 (line " + std::to_string(Line_Of(good, "7 4,0,0.0,1")) +
             ") at 1.000 and point electrode 8 (line " + std::to_string(Line_Of(good, "8 4,0,0.0,2")) + ") at 2.000."},
        {"a listed electrode typed 40 m", typo40, false, "Error in electrode depth", first_names6 + "40.000."},
        {"a listed electrode typed 10,000 m", typo10000, false, "Error in electrode depth", first_names6 + "10000.000."},
        // 2 cm off the hole in x, at a listed depth: the electrode at that depth, not the
        // hole's first (at 1 m).
        {"a data line's electrode 2 cm off its hole", Edit_Data_Line(good, 24, 0, 10, "4.02"), true,
         "Electrodes below the model", "4 of the 24 buried electrodes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Load(c.text);
        ds->nbatch = 0;
        ds->Model_grid.scaledepth = c.scaledepth;
        const int parsed = Parse_Data_File(*ds, nullptr);
        const int adjusted = parsed == 0 ? Adjust_Inversion_Settings_File(*ds, nullptr) : -1;
        const auto boxes = Message_Box_Transcript();
        if (c.read) {
            EXPECT_EQ(parsed, 0) << Last_Box_Text();
            EXPECT_EQ(adjusted, 0) << Last_Box_Text();
            EXPECT_EQ(ds->num_subsurface_elecs, 24);
            EXPECT_EQ(Tied_Elsewhere(*ds), "");
        } else {
            EXPECT_NE(parsed == 0 ? adjusted : parsed, 0);
        }
        // The box the case is about (the parse adds its own after a refusal).
        auto box = [&](const std::string& caption) {
            for (auto b = boxes.rbegin(); b != boxes.rend(); ++b)
                if (b->caption == caption) return b->text;
            return std::string("(none)");
        };
        if (!*c.caption) {
            EXPECT_EQ(box("Electrodes below the model"), "(none)");
            EXPECT_EQ(box("Error in electrode depth"), "(none)");
            continue;
        }
        EXPECT_NE(box(c.caption).find(c.says), std::string::npos) << box(c.caption);
    }
}

// Electrodes down a hole closer together than the grid lines beside it are said when the survey
// is read (their shortest data read several per cent high however many levels lie between
// them); electrodes as far apart as the grid lines, or farther, are not.
TEST_F(Borehole_Refusal_Test, ElectrodesCloserThanTheGridLinesAreSaid)
{
    const struct {
        const char* name;
        double spacing;            // down both holes, to 8 m
        std::vector<double> lines; // in x
        std::vector<double> ylines;
        const char* says; // nullptr: nothing said
    } cases[] = {
        {"1 m apart on 1 m lines", 1.0, {0, 1, 2, 3, 4, 5, 6}, {0, 1, 2}, nullptr},
        {"0.5 m apart on 1 m lines", 0.5, {0, 1, 2, 3, 4, 5, 6}, {0, 1, 2},
         "2 of 2 holes have electrodes closer together (0.500 m) than the grid lines beside them (1.000 m apart)"},
        {"0.5 m apart on 0.5 m lines", 0.5, {0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5, 5, 5.5, 6}, {0, 0.5, 1, 1.5, 2},
         nullptr},
        // y lines 1 m apart beside holes whose x lines are 0.5 m apart: the wider spacing counts.
        {"0.75 m apart, x lines 0.5 m, y lines 1 m", 0.75, {0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5, 5, 5.5, 6},
         {0, 1, 2}, "2 of 2 holes have electrodes closer together (0.750 m) than the grid lines beside them (1.000 m apart)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        std::vector<Buried_Point> electrodes, holes[2];
        for (int h = 0; h < 2; ++h)
            for (int k = 1; k * c.spacing <= 8.0001; ++k) holes[h].push_back({h == 0 ? 1.0 : 5.0, 1.0, k * c.spacing});
        for (const auto& h : holes) electrodes.insert(electrodes.end(), h.begin(), h.end());
        std::vector<Borehole_Datum> data;
        for (size_t i = 0; i + 1 < holes[0].size(); ++i)
            for (size_t j = 0; j + 1 < holes[1].size(); ++j)
                data.push_back({4, holes[0][i], holes[0][i + 1], holes[1][j], holes[1][j + 1], 0});
        Clear_Survey_Text_Lines();
        Load(Buried_Survey_Text(c.lines, c.ylines, electrodes, data));
        ds->nbatch = 0;
        ASSERT_EQ(Parse_Data_File(*ds, nullptr), 0) << Last_Box_Text();
        std::string said;
        for (const std::string& line : Survey_Text_Lines())
            if (line.find("holes have electrodes closer") != std::string::npos ||
                line.find("no wider than the electrode spacing") != std::string::npos)
                said += line + "\n";
        if (!c.says) {
            EXPECT_EQ(said, "");
            continue;
        }
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_NE(said.find("Lay grid lines no wider than the electrode spacing in the holes (README, Electrodes below "
                            "the surface)."),
                  std::string::npos)
            << said;
    }
}

} // namespace
