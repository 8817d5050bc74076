// Values no run writes, one at a time in the demo's own inverse-model file (five iterations,
// IP, topography), read by the menu command: each is refused at its line (a summary table
// is said to be damaged at its line and left unused), and nothing of it reaches the exports;
// observed values a run does write read as given.
// And the same file raised to the highest ground a survey holds exports to VTK exactly.
#include "inverse_model_menu_read.h"
#include "ui/shell_fixture.h"

#include "results/model_exports.h"
#include "ui/command_dispatch.h"
#include "ui/command_ids.h"

#include "core/data_set.h"
#include "core/program_instances.h"

#include "platform/script.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string File_Text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

// Line `line` (1-based) with its `which`-th number (0-based) replaced by `by`.
std::string Replace_Number(const std::string& text, int line, int which, const std::string& by)
{
    std::vector<std::string> lines = Lines(text);
    std::string& l = lines[size_t(line - 1)];
    size_t at = 0;
    for (int k = 0; k <= which; ++k) {
        at = l.find_first_not_of(" ,", k == 0 ? 0 : l.find_first_of(" ,", at));
        if (at == std::string::npos) ADD_FAILURE() << "line " << line << " has no number " << which;
    }
    const size_t end = l.find_first_of(" ,", at);
    l.replace(at, end == std::string::npos ? std::string::npos : end - at, by);
    return Joined(lines);
}

class Inverse_Model_Values_Test : public Shell_Test {
protected:
    std::string folder, demo;

    void SetUp() override
    {
        Shell_Test::SetUp();
        folder = (root / "values").string();
        std::filesystem::create_directories(folder);
        demo = File_Text(std::string(KELVORA_SOURCE_DIR) + "/tests/results/data/demo_survey.inv");
        ASSERT_GT(demo.size(), 100000u);
    }

    // Reads `text` as the file "site.inv"; true when the read completed.
    bool Read(const std::string& text) { return Read_Inverse_Model_Text(main, folder + "/site.inv", text); }

    // The "File format error" box of the read, or "".
    std::string Fault_Box() const
    {
        for (const auto& box : Message_Box_Transcript())
            if (box.caption == "File format error") return box.text;
        return "";
    }

    // Iteration `k` of the file read, exported to VTK as `name`: the file's text.
    std::string Vtk_Of_Iteration(int k, const std::string& name)
    {
        Data_Set& d = *Data_set;
        EXPECT_EQ(d.Read_Model_Binary_File(k, d.rt, d.ip_model), 1);
        EXPECT_EQ(Load_Script_Text(("file " + name + "\n").c_str(), folder.c_str()), 0);
        EXPECT_EQ(Save_Inverse_Model_VTK(d, k), 0);
        Unload_Script();
        return File_Text(folder + "/" + name);
    }
};

TEST_F(Inverse_Model_Values_Test, ValuesNoRunWritesAreRefusedAtTheirLine)
{
    ASSERT_TRUE(Read(demo)) << Fault_Box();
    struct Case {
        const char* what;
        int line, which;
        const char* by;
        bool table; // a summary table, said to be damaged and left unused
    } const cases[] = {
        {"topography elevation", 265, 0, "1e20", false},
        {"topography elevation", 265, 3, "-1e308", false},
        {"topography elevation", 265, 1, "nan", false},
        {"topography elevation", 270, 9, "30000", false},
        {"observed apparent resistivity", 81, 9, "1e30", false},
        {"observed apparent resistivity", 82, 9, "-2e10", false},
        {"observed IP value", 81, 10, "1e30", false},
        {"observed IP value", 81, 10, "2147483647", false},
        {"observed IP value", 82, 10, "-1500", false},
        {"block corner", 287, 0, "0", false},
        {"block corner", 287, 23, "2", false},
        {"model resistivity", 554, 0, "1e30", false},
        {"model resistivity", 554, 2, "0", false},
        {"model resistivity", 554, 4, "-5", false},
        {"IP model value", 573, 0, "-5", false},
        {"calculated apparent resistivity", 591, 0, "-5", false},
        {"calculated apparent resistivity", 591, 1, "1e30", false},
        {"calculated apparent resistivity", 591, 2, "0", false},
        {"sensitivity", 957, 1, "-5", true},
        {"sensitivity per volume", 957, 2, "-5", true},
        {"cell volume", 1094, 0, "-1", true},
        {"cell volume", 1096, 0, "nan", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " at line " + std::to_string(c.line) + " as " + c.by);
        const bool read = Read(Replace_Number(demo, c.line, c.which, c.by));
        EXPECT_EQ(read, c.table);
        const std::string box = Fault_Box();
        EXPECT_NE(box.find("at line " + std::to_string(c.line) + ":"), std::string::npos) << box;
        if (c.table) {
            EXPECT_NE(box.find("It is not used."), std::string::npos) << box;
            EXPECT_EQ(Data_set->Sens_reso.sens_reso_done, 0);
        }
    }
    // Values a run does write read as the file gives them: an apparent resistivity of zero or
    // below (inverted directly), a negative IP value, the missing IP mark.
    const struct {
        int which;
        const char* by;
        float value, ip;
    } kept[] = {{9, "0", 0, 0.01f}, {9, "-5", -5, 0.01f}, {10, "-5", 87.655f, -0.005f}, {10, "901", 87.655f, 0.901f}};
    for (const auto& k : kept) {
        SCOPED_TRACE(std::string("line 81 with ") + k.by);
        ASSERT_TRUE(Read(Replace_Number(demo, 81, k.which, k.by))) << Fault_Box();
        EXPECT_EQ(Data_set->data_point[0].value, k.value);
        EXPECT_NEAR(Data_set->data_point[0].ip, k.ip, 1e-6);
    }
    // The IP header given twice would make the quantity a percent frequency effect.
    std::vector<std::string> lines = Lines(demo);
    lines.insert(lines.begin() + 77, "IP present");
    EXPECT_FALSE(Read(Joined(lines)));
    bool said = false;
    for (const auto& box : Message_Box_Transcript())
        said = said || box.text.find("The IP header is given twice:\nline 78 holds \"IP present\"") != std::string::npos;
    EXPECT_TRUE(said);
}

// The demo's ground raised by 9897 (its highest electrode then stands at 9999.5, below the
// highest elevation a survey holds): the read takes it, and the VTK export of its last
// iteration holds the same points, each exactly 9897 higher, and the same cells and values.
TEST_F(Inverse_Model_Values_Test, VtkExportOfTheHighestGroundIsExact)
{
    constexpr double rise = 9897;
    ASSERT_TRUE(Read(demo)) << Fault_Box();
    const std::vector<std::string> low = Lines(Vtk_Of_Iteration(5, "low.vtk"));

    std::vector<std::string> lines = Lines(demo);
    char text[64];
    auto raise = [&](std::string& l, int which, int decimals) {
        size_t at = 0;
        for (int k = 0; k <= which; ++k) at = l.find_first_not_of(" ,", k == 0 ? 0 : l.find_first_of(" ,", at));
        const size_t end = l.find_first_of(" ,", at);
        const double v = std::stod(l.substr(at, end - at));
        std::snprintf(text, sizeof text, "%.*f", decimals, v + rise);
        l.replace(at, end == std::string::npos ? std::string::npos : end - at, text);
    };
    for (int n = 16; n <= 75; ++n) raise(lines[size_t(n - 1)], 3, 4); // electrode elevations
    for (int n = 265; n <= 270; ++n)
        for (int k = 0; k < 10; ++k) raise(lines[size_t(n - 1)], k, 1); // the gridded topography
    raise(lines[952], 4, 3);                                          // the mean height removed
    ASSERT_TRUE(Read(Joined(lines))) << Fault_Box();
    const std::vector<std::string> high = Lines(Vtk_Of_Iteration(5, "high.vtk"));

    ASSERT_EQ(high.size(), low.size());
    size_t line = 0;
    while (line < low.size() && low[line].rfind("POINTS", 0) != 0) ++line;
    ASSERT_LT(line, low.size());
    EXPECT_EQ(high[line], low[line]);
    int points = 0;
    double worst = 0;
    for (++line; line < low.size() && !low[line].empty(); ++line) {
        std::istringstream a(low[line]), b(high[line]);
        for (double x0, y0, z0, x1, y1, z1; a >> x0 >> y0 >> z0 && b >> x1 >> y1 >> z1; ++points) {
            EXPECT_EQ(x1, x0);
            EXPECT_EQ(y1, y0);
            worst = std::max(worst, std::fabs(z1 - z0 - rise));
        }
    }
    std::printf("[figures] VTK points of the raised demo: %d, heights off the rise by up to %.4f\n", points, worst);
    EXPECT_EQ(points, 10 * 6 * 4); // the crossings of the grid at the four layer boundaries
    // Heights are kept in single precision relative to the mean ground: a few ulps of 5000.
    EXPECT_LE(worst, 0.0021);
    for (; line < low.size(); ++line) EXPECT_EQ(high[line], low[line]) << "line " << line + 1;
}

} // namespace
