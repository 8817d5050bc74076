// Electrodes off the grid lines with the nudge ("Use distorted grid"): a mesh node moved onto
// every electrode, on the default, the regular semi-structured and the rectangular mesh, read
// against the exact values of the 100 ohm-m half-space (the geometric factors of the true
// positions).
#include "forward/forward_model.h"

#include "data/survey_text.h"
#include "earth_models.h"
#include "forward_fixture.h"
#include "inversion/inversion_driver.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A layout of electrodes off the grid lines: n x n electrodes `spacing` apart, each off its
// grid crossing by `least` to `most` in x and in y (either sign, from a fixed sequence of
// `seed`), over grid lines 1 m apart reaching two lines beyond them.
struct Offset_Layout {
    int n;
    double spacing, least, most;
    uint32_t seed;
};

// The survey of a layout: along every row and column dipole-dipole data (a = 1 electrode
// spacing, n = 1 to 3) and pole-dipole data (n = 1 to 4).
std::string Offset_Survey_Text(const Offset_Layout& l)
{
    uint32_t state = l.seed;
    auto offset = [&]() {
        state = state * 1664525u + 1013904223u;
        const double u = double(state >> 8) / double(1u << 24); // 0 .. 1
        const double size = l.least + (l.most - l.least) * std::fabs(2 * u - 1);
        return u < 0.5 ? -size : size;
    };
    const int n = l.n;
    std::vector<Surface_Point> e;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const double dx = offset(), dy = offset();
            e.push_back({l.spacing * i + dx, l.spacing * j + dy});
        }
    std::vector<Grid_Datum> data;
    for (int along_y = 0; along_y < 2; ++along_y)
        for (int line = 0; line < n; ++line) {
            auto at = [&](int k) { return along_y ? e[size_t(k * n + line)] : e[size_t(line * n + k)]; };
            for (int k = 0; k < n; ++k) {
                for (int m = 1; m <= 3 && k + m + 2 < n; ++m)
                    data.push_back({4, at(k), at(k + 1), at(k + m + 1), at(k + m + 2), 2});
                for (int m = 1; m <= 4 && k + m + 1 < n; ++m)
                    data.push_back({3, at(k), {}, at(k + m), at(k + m + 1), 3});
            }
        }
    char b[256];
    const int last = int(std::lround((n - 1) * l.spacing)) + 2;
    std::snprintf(b, sizeof b, "Offset electrodes\n%d,%d\nNonuniform Grid\nX-location of grid lines\n",
                  last + 3, last + 3);
    std::string t = b;
    for (int axis = 0; axis < 2; ++axis) {
        if (axis == 1) t += "Y-location of grid lines\n";
        for (int i = -2; i <= last; ++i) std::snprintf(b, sizeof b, "%d\n", i), t += b;
    }
    t += "11\n0\nType of data (0=Apparent Resistivity,1=Resistance)\n0\n";
    std::snprintf(b, sizeof b,
                  "Point Electrodes outside grid present\nNumber of point electrodes\n%zu\nCompressed format used for "
                  "point electrodes coordinates\n",
                  e.size());
    t += b;
    for (size_t k = 0; k < e.size(); ++k)
        std::snprintf(b, sizeof b, "%zu %.4f,%.4f,0.0\n", k + 1, e[k].x, e[k].y), t += b;
    std::snprintf(b, sizeof b, "%zu\n", data.size());
    t += b;
    for (const Grid_Datum& d : data) {
        if (d.count == 3)
            std::snprintf(b, sizeof b, "3 %.4f %.4f %.4f %.4f %.4f %.4f 100\n", d.c1.x, d.c1.y, d.p1.x, d.p1.y, d.p2.x,
                          d.p2.y);
        else
            std::snprintf(b, sizeof b, "4 %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f 100\n", d.c1.x, d.c1.y, d.c2.x,
                          d.c2.y, d.p1.x, d.p1.y, d.p2.x, d.p2.y);
        t += b;
    }
    t += "0\n0\n0\n0\n0\n";
    return t;
}

class Nudged_Electrodes_Test : public Forward_Test {
protected:
    // The spread of |rho_a / 100 - 1| over the data of the 100 ohm-m half-space, on the mesh of
    // `dense_rect` (0 default, 2 regular semi-structured, 1 rectangular), the nudge on or off.
    Error_Spread Half_Space_Errors(const Offset_Layout& l, int32_t dense_rect, bool settings_read, int32_t nudge)
    {
        TearDown();
        SetUp();
        Read_For_Forward_Model(Offset_Survey_Text(l), 0, 0, dense_rect, settings_read);
        if (HasFatalFailure()) return {};
        ds->Model_grid.nudge_point_elec = nudge;
        Clear_Message_Box_Transcript();
        std::vector<float> rt(size_t(ds->Model_grid.nmodel_blocks + 1), 100.0f);
        std::vector<float> rm(size_t(2 * ds->mdata + 1), 0), ydiff(rm.size(), 0);
        float misfit = -1;
        EXPECT_EQ(Forward_Model_Real(*ds, 0, rt.data(), rm.data(), nullptr, &misfit, ydiff.data(), nullptr), 0)
            << Last_Box_Text();
        // The layout keeps the electrodes' nearest nodes apart: the nudge is never refused.
        EXPECT_EQ(ds->Model_grid.nudge_point_elec, nudge) << Last_Box_Text();
        std::vector<double> e;
        for (int32_t i = 0; i < ds->mdata; ++i) e.push_back(std::fabs(rm[i] / 100.0 - 1.0));
        return Spread_Of(e);
    }
};

// Two layouts: electrodes 2 m apart up to 0.3 m off the lines, and 1 m apart up to 0.12 m off
// (as far as the nudge allows: an electrode farther off shares its nearest node's neighbours
// with the next one). The figures without the nudge are printed beside, on the default mesh.
TEST_F(Nudged_Electrodes_Test, OffTheGridLinesReadAsOnThemOnEveryMesh)
{
    const Offset_Layout layouts[] = {{6, 2.0, 0.05, 0.3, 7u}, {7, 1.0, 0.03, 0.12, 2024u}};
    const struct {
        const char* name;
        int32_t dense_rect;
        bool settings_read;
    } meshes[] = {{"default", 0, false}, {"regular semi-structured", 2, true}, {"rectangular", 1, false}};
    for (const Offset_Layout& l : layouts)
        for (const auto& m : meshes) {
            SCOPED_TRACE(std::string(m.name) + " spacing " + std::to_string(l.spacing));
            const Error_Spread on = Half_Space_Errors(l, m.dense_rect, m.settings_read, 1);
            ASSERT_FALSE(HasFatalFailure());
            Error_Spread off;
            if (m.dense_rect == 0) off = Half_Space_Errors(l, m.dense_rect, m.settings_read, 0);
            ASSERT_FALSE(HasFatalFailure());
            // Without the nudge (printed beside) only on the default mesh.
            const SemiStructured& ss = ds->Semistructured;
            std::printf("[figures] electrodes %.1f m apart up to %.2f m off 1 m grid lines, %s mesh (%d nodes, type "
                        "%d %d %d), %d data: nudge on median %.2f%% p90 %.2f%% max %.2f%% (off %.2f%% / %.2f%% / "
                        "%.2f%%)\n",
                        l.spacing, l.most, m.name, ss.number_nodes_ss, ss.use_dense_rect_mesh, ss.type_ss_mesh,
                        ss.type_ss_ver, ds->mdata, 100 * on.median, 100 * on.p90, 100 * on.max, 100 * off.median,
                        100 * off.p90, 100 * off.max);
            EXPECT_LE(on.median, 0.005);
            EXPECT_LE(on.p90, 0.02);
            EXPECT_LE(on.max, 0.03);
        }
}

// Without the nudge the read says how many electrodes stand off the grid lines and how far;
// with the nudge, or with every electrode on the lines, it says nothing of them.
TEST_F(Nudged_Electrodes_Test, ReadSaysHowFarElectrodesStandOffTheLines)
{
    const Offset_Layout off_lines = {6, 2.0, 0.05, 0.3, 7u}, on_lines = {6, 2.0, 0, 0, 7u};
    const struct {
        const Offset_Layout* layout;
        int32_t nudge;
        const char* expected; // nullptr: no such line
    } cases[] = {{&off_lines, 0, "36 of 36 electrodes stand off the grid lines (median 0."},
                 {&off_lines, 1, nullptr},
                 {&on_lines, 0, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "most " << c.layout->most << " nudge " << c.nudge);
        TearDown();
        SetUp();
        ds->Model_grid.nudge_point_elec = c.nudge;
        Clear_Survey_Text_Lines();
        Load(Offset_Survey_Text(*c.layout));
        ASSERT_EQ(Parse_Data_File(*ds, nullptr), 0) << Last_Box_Text();
        std::string said;
        for (const std::string& line : Survey_Text_Lines())
            if (line.find("off the grid lines") != std::string::npos) said += line + "\n";
        if (c.expected) {
            EXPECT_NE(said.find(c.expected), std::string::npos) << said;
            EXPECT_NE(said.find("largest 0.3"), std::string::npos) << said; // hypot of two offsets up to 0.3
            EXPECT_NE(said.find("or use the distorted grid (README, Electrodes off the grid lines)."),
                      std::string::npos)
                << said;
        } else {
            EXPECT_EQ(said, "");
        }
    }
}

} // namespace
