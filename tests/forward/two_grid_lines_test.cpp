// Surveys whose model grid has only two grid lines in one direction (one row of model blocks):
// a single line of electrodes on, along or between them, and two rows of electrodes, forward-
// modelled on the default and the rectangular mesh against the homogeneous half-space and
// against the same rows on three lines. (The cells beyond the far line used to belong to no
// block: every forward model stopped at a singular matrix. Then, with every electrode beside
// the growing side buffer, the rows read up to 1.1 % low in the median.)
#include "forward/forward_model.h"

#include "data/survey_file_reading.h"
#include "earth_models.h"
#include "forward_fixture.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

class Two_Lines_Test : public Forward_Test {
protected:
    std::vector<float> rt, rm, ydiff;
    float misfit = -1;

    // nx x rows electrodes 1 m apart along x at y = 0 (and y = 1), grid lines x = 0 ... nx - 1
    // and y = the two values given; `transpose` lays it all along y instead.
    std::string Survey(int nx, int rows, const std::vector<double>& ylines, bool transpose, const std::vector<Grid_Datum>& data)
    {
        char b[256];
        std::string text = "Two grid lines\n";
        std::snprintf(b, sizeof b, "%d,%d\nNonuniform Grid\nX-location of grid lines\n",
                      transpose ? int(ylines.size()) : nx, transpose ? nx : int(ylines.size()));
        text += b;
        auto list = [&](bool lines) {
            if (lines) {
                for (int i = 0; i < nx; ++i) std::snprintf(b, sizeof b, "%d\n", i), text += b;
            } else {
                for (double y : ylines) std::snprintf(b, sizeof b, "%g\n", y), text += b;
            }
        };
        list(!transpose);
        text += "Y-location of grid lines\n";
        list(transpose);
        text += "11\n0\nType of data (0=Apparent Resistivity,1=Resistance)\n0\n";
        std::snprintf(b, sizeof b,
                      "Point Electrodes outside grid present\nNumber of point electrodes\n%d\nCompressed format "
                      "used for point electrodes coordinates\n",
                      nx * rows);
        text += b;
        auto put = [&](double x, double y) {
            std::snprintf(b, sizeof b, " %g %g", transpose ? y : x, transpose ? x : y);
            text += b;
        };
        for (int j = 0, k = 1; j < rows; ++j)
            for (int i = 0; i < nx; ++i, ++k) {
                std::snprintf(b, sizeof b, "%d", k), text += b;
                put(i, j);
                text += " 0.0\n";
            }
        std::snprintf(b, sizeof b, "%d\n", int(data.size()));
        text += b;
        for (const Grid_Datum& d : data) {
            std::snprintf(b, sizeof b, "%d", d.count), text += b;
            put(d.c1.x, d.c1.y);
            if (d.count == 4) put(d.c2.x, d.c2.y);
            put(d.p1.x, d.p1.y);
            if (d.count >= 3) put(d.p2.x, d.p2.y);
            text += " 100\n";
        }
        text += "0\n0\n0\n0\n0\n";
        return text;
    }

    // The forward model of a 100 ohm-m half-space; the spread of |rho_a / 100 - 1| by datum.
    Error_Spread Half_Space_Errors()
    {
        rt.assign(size_t(ds->Model_grid.nmodel_blocks + 1), 100.0f);
        EXPECT_EQ(Forward_Model_Real(*ds, 0, rt.data(), rm.data(), nullptr, &misfit, ydiff.data(), nullptr), 0)
            << Last_Box_Text();
        std::vector<double> e;
        for (int32_t i = 0; i < ds->mdata; ++i) e.push_back(std::fabs(rm[i] - 100.0) / 100.0);
        return Spread_Of(e);
    }

    void Read(const std::string& text, int32_t dense_rect)
    {
        Read_For_Forward_Model(text, 0, 0, dense_rect);
        ds->LS_method.jacob = 0;
        rm.assign(size_t(2 * ds->mdata + 1), 0);
        ydiff.assign(rm.size(), 0);
    }
};

TEST_F(Two_Lines_Test, HalfSpaceOnTwoLines)
{
    struct Layout {
        const char* name;
        int nx, rows;
        std::vector<double> ylines;
        bool transpose;
    };
    // The first is the reference: the same two rows on three y lines.
    const Layout layouts[] = {{"two rows on three y lines", 20, 2, {0, 1, 2}, false},
                              {"single line on two y lines", 24, 1, {0, 1}, false},
                              {"single line along y on two x lines", 24, 1, {0, 1}, true},
                              {"single line between two y lines", 24, 1, {-0.5, 0.5}, false},
                              {"two rows on two y lines", 20, 2, {0, 1}, false}};
    double reference[2] = {0, 0};
    for (const Layout& l : layouts)
        for (int32_t dense_rect : {0, 1}) {
            SCOPED_TRACE(testing::Message() << l.name << ", rectangular " << dense_rect);
            std::vector<Grid_Datum> data = Grid_Data(l.nx, l.rows, 1.0, 3);
            Read(Survey(l.nx, l.rows, l.ylines, l.transpose, data), dense_rect);
            ASSERT_FALSE(HasFatalFailure());
            Error_Spread s;
            ASSERT_NO_FATAL_FAILURE(s = Half_Space_Errors());
            std::printf("[figures] half-space, %s, %s mesh: %d data, %d nodes, median %.2f%%, p90 %.2f%%, max %.2f%%\n",
                        l.name, dense_rect ? "rectangular" : "default", ds->mdata, ds->Semistructured.number_nodes_ss,
                        100 * s.median, 100 * s.p90, 100 * s.max);
            if (&l == layouts) {
                reference[dense_rect] = s.median;
                continue;
            }
            // No worse than the same rows on three lines, and close to the half-space on both
            // meshes.
            EXPECT_LE(s.median, reference[dense_rect] + 0.001);
            EXPECT_LE(s.median, 0.005);
            EXPECT_LE(s.p90, 0.015);
            EXPECT_LE(s.max, 0.03);
        }
}

// y lines closer together than the x lines: the y padding reaches as far as the x padding, so
// a line's long arrays read as on y lines as far apart as the x lines (the padding grew from the
// narrower y spacing and ended a few metres from the line: its largest errors were 5 %); y lines
// two and a half times closer or more, whose cells are too flat for the mesh's tetrahedra, are
// said at the read.
TEST_F(Two_Lines_Test, YLinesCloserThanTheXLines)
{
    struct Layout {
        const char* name;
        std::vector<double> ylines;
        bool said;
    };
    const Layout layouts[] = {{"three y lines 0.5 m apart", {-0.5, 0, 0.5}, false},
                              {"five y lines 0.5 m apart", {-1, -0.5, 0, 0.5, 1}, false},
                              {"two y lines 0.5 m apart", {0, 0.5}, false},
                              {"three y lines 0.25 m apart", {-0.25, 0, 0.25}, true}};
    for (const Layout& l : layouts)
        for (int32_t dense_rect : {0, 1}) {
            SCOPED_TRACE(testing::Message() << l.name << ", rectangular " << dense_rect);
            Clear_Survey_Text_Lines();
            std::vector<Grid_Datum> data = Grid_Data(24, 1, 1.0, 3);
            Read(Survey(24, 1, l.ylines, false, data), dense_rect);
            ASSERT_FALSE(HasFatalFailure());
            std::string said;
            for (const std::string& line : Survey_Text_Lines())
                if (line.find("grid lines") != std::string::npos && line.find("y grid lines") != std::string::npos)
                    said += line + "\n";
            if (l.said) {
                EXPECT_NE(said.find("The y grid lines lie 4.0 times closer together than the x grid lines (0.250 m "
                                    "against 1.000 m): the mesh's cells are flat"),
                          std::string::npos)
                    << said;
                EXPECT_NE(said.find("Lay the y grid lines no closer together than half the x spacing (README, Grid "
                                    "lines and model blocks)."),
                          std::string::npos)
                    << said;
                continue;
            }
            EXPECT_EQ(said, "");
            Error_Spread s;
            ASSERT_NO_FATAL_FAILURE(s = Half_Space_Errors());
            std::printf("[figures] half-space, line on %s, %s mesh: %d data, %d nodes, median %.2f%%, p90 %.2f%%, "
                        "max %.2f%%\n",
                        l.name, dense_rect ? "rectangular" : "default", ds->mdata, ds->Semistructured.number_nodes_ss,
                        100 * s.median, 100 * s.p90, 100 * s.max);
            // The rectangular mesh reads them up to a point worse than y lines 1 m apart (0.66 /
            // 1.31 / 1.67 %), as it reads long arrays on any grid: its padding cells are long and
            // thin.
            EXPECT_LE(s.median, dense_rect ? 0.013 : 0.01);
            EXPECT_LE(s.p90, dense_rect ? 0.023 : 0.015);
            EXPECT_LE(s.max, dense_rect ? 0.032 : 0.02);
        }
}

// y lines far apart against 1 m x lines: the cells are a quarter of the y interval wide
// across the line, and once that passes the electrode spacing the shortest arrays read low on
// two or three y lines alike (12 % at 6 m, 37 % at 10 m). Up to five times the x spacing the
// data stay within 5 % and nothing is said; beyond it the read says so and what to do.
TEST_F(Two_Lines_Test, YLinesFarApartAreSaid)
{
    struct Layout {
        const char* name;
        std::vector<double> ylines;
        const char* said; // the ratio and spacings said, or null
    };
    const Layout layouts[] = {{"two y lines 5 m apart", {0, 5}, nullptr},
                              {"two y lines 6 m apart", {0, 6}, "6.0 times farther apart than the x grid lines (6.000 m against 1.000 m)"},
                              {"three y lines 10 m apart", {-10, 0, 10}, "10.0 times farther apart than the x grid lines (10.000 m against 1.000 m)"}};
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        Clear_Survey_Text_Lines();
        Read(Survey(24, 1, l.ylines, false, Grid_Data(24, 1, 1.0, 0)), 0);
        ASSERT_FALSE(HasFatalFailure());
        std::string said;
        for (const std::string& line : Survey_Text_Lines())
            if (line.find("farther apart") != std::string::npos || line.find("Lay more y grid lines") != std::string::npos)
                said += line + "\n";
        Error_Spread s;
        ASSERT_NO_FATAL_FAILURE(s = Half_Space_Errors());
        std::printf("[figures] half-space, line on %s: %d data, median %.2f%%, p90 %.2f%%, max %.2f%%\n", l.name, ds->mdata,
                    100 * s.median, 100 * s.p90, 100 * s.max);
        if (!l.said) {
            EXPECT_EQ(said, "");
            EXPECT_LE(s.max, 0.05);
            continue;
        }
        EXPECT_NE(said.find(std::string("The y grid lines lie ") + l.said), std::string::npos) << said;
        EXPECT_NE(said.find("Lay more y grid lines, no farther apart than five times the x spacing (README, Grid lines "
                            "and model blocks)."),
                  std::string::npos)
            << said;
        EXPECT_GT(s.max, 0.1);
    }
}

} // namespace
