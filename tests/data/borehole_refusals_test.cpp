// What a borehole user writes wrongly is refused with the line it is on, or before a run could
// write a model its own reader refuses: depths written as heights (negative), one electrode
// above the ground, an electrode deeper than the layers the program can hold.
#include "../forward/borehole_survey.h"
#include "survey_fixture.h"

#include "data/survey_file_reading.h"

#include <cstdio>
#include <sstream>
#include <string>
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

TEST_F(Borehole_Refusal_Test, WrongDepthsAreRefusedWithTheirLine)
{
    Borehole_Layout l;
    l.side = 4;
    l.electrodes = 6;
    const std::string good = Borehole_Survey_Text(l, Borehole_Data(l));
    struct Case {
        const char* name;
        std::string text;
        const char* caption; // "" = read, set up and accepted
        std::string says;    // part of the box text
    };
    // Electrode 8 (x 4, y 0, depth 2) one metre above the ground; every depth written as a
    // height; the last electrode of the last hole at 100 m, deeper than 14 layers reach.
    const std::string above = Replace_All(good, "8 4,0,0.0,2\n", "8 4,0,0.0,-1\n");
    std::string heights = good;
    for (int d = 1; d <= 6; ++d)
        heights = Replace_All(heights, ",0.0," + std::to_string(d) + "\n", ",0.0,-" + std::to_string(d) + "\n");
    const std::string deep = Move_Electrode(good, {4, 4, 6}, 100);
    const Case cases[] = {
        {"as written", good, "", ""},
        {"one electrode above the ground", above, "Error in electrode depth",
         "Point electrode 8 on line " + std::to_string(Line_Of(above, "8 4,0,0.0,-1")) + " has a depth of -1.000."},
        {"depths written as heights", heights, "Error in electrode depth",
         "Point electrode 1 on line " + std::to_string(Line_Of(heights, "1 0,0,0.0,-1")) + " has a depth of -1.000."},
        {"an electrode at 100 m", deep, "Model Error", "The deepest electrode is at a depth of 100.00."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Load(c.text);
        ds->nbatch = 0;
        const int parsed = Parse_Data_File(*ds, nullptr);
        const int adjusted = parsed == 0 ? Adjust_Inversion_Settings_File(*ds, nullptr) : -1;
        if (!*c.caption) {
            EXPECT_EQ(parsed, 0) << Last_Box_Text();
            EXPECT_EQ(adjusted, 0) << Last_Box_Text();
            EXPECT_EQ(ds->num_subsurface_elecs, 24);
            continue;
        }
        EXPECT_NE(parsed == 0 ? adjusted : parsed, 0) << ds->Model_grid.nlayers << " layers to " << ds->Model_grid.zdepth[ds->Model_grid.nlayers] << " psdepthmax " << ds->Model_grid.psdepthmax;
        const auto boxes = Message_Box_Transcript();
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back().caption, c.caption);
        EXPECT_NE(boxes.back().text.find(c.says), std::string::npos) << boxes.back().text;
    }
}

} // namespace
