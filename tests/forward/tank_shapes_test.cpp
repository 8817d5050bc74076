// Tanks of other shapes than the box of tank_survey_test.cpp, against the closed box's own
// solution with electrodes at any depth (tank_survey.h): a long narrow tank with two rows of
// surface electrodes and a deep tank with a string of electrodes down its middle, on the
// default and the rectangular mesh; and a homogeneous tank's data scale with the water's
// resistivity. The oracle is checked first: its two routes agree, and at the surface it is the
// surface oracle of the other tank tests.
#include "forward/forward_model.h"

#include "data/survey_file_reading.h"
#include "data/survey_text.h"
#include "forward_fixture.h"
#include "inversion/inversion_driver.h"
#include "tank_survey.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Tank_Layout {
    const char* name;
    std::vector<double> xlines, ylines;
    Tank_Walls walls;
    std::vector<Buried_Point> electrodes;
    std::vector<Borehole_Datum> data;
    bool deep = false;

    // Leaves out the data whose closed-box value is below `fraction` of the water's: a datum
    // of a thousandth of the water's resistivity is a potential difference of a few parts in
    // ten million of the potentials around it, below what single-precision potentials hold.
    void Keep_Measurable(double fraction)
    {
        const Closed_Box_3D box = Box(1);
        std::vector<Borehole_Datum> kept;
        for (const Borehole_Datum& d : data)
            if (box.Apparent_Resistivity(In_Box(d)) >= fraction) kept.push_back(d);
        data = kept;
    }

    Closed_Box_3D Box(double rho = 100) const
    {
        Closed_Box_3D box;
        box.a = walls.x_high - walls.x_low, box.b = walls.y_high - walls.y_low, box.d = walls.bottom, box.rho = rho;
        return box;
    }
    // The datum in the box's coordinates (from the low walls).
    Borehole_Datum In_Box(const Borehole_Datum& d) const
    {
        Borehole_Datum e = d;
        for (Buried_Point* p : {&e.c1, &e.c2, &e.p1, &e.p2}) p->x -= walls.x_low, p->y -= walls.y_low;
        return e;
    }
};

std::vector<double> Lines(double first, double step, int count)
{
    std::vector<double> v;
    for (int i = 0; i < count; ++i) v.push_back(first + i * step);
    return v;
}

// A long narrow tank, 1.6 x 0.26 m and 0.2 m deep: 16 x 2 surface electrodes 0.1 m apart,
// 0.05 m inside the x walls and 0.08 m inside the y walls, on two y grid lines; dipole-dipole
// (a = 0.1 and 0.2 m, n = 1 ... 6) and Wenner data along both rows and equatorial
// dipole-dipole data across them. `x_lines_between` x grid lines lie in every electrode
// spacing (1: a line through every electrode only; 2: the lines half as far apart, as the
// README advises for a long tank).
Tank_Layout Narrow_Tank(int x_lines_between = 1)
{
    const char* name = x_lines_between > 1 ? "long narrow tank, x lines half the electrode spacing" : "long narrow tank";
    Tank_Layout t{name, Lines(0.05, 0.1 / x_lines_between, 15 * x_lines_between + 1), {0.08, 0.13, 0.18},
                  {0, 1.6, 0, 0.26, 0.2}, {}, {}};
    const std::vector<double> xe = Lines(0.05, 0.1, 16);
    for (double y : {0.08, 0.18})
        for (double x : xe) t.electrodes.push_back({x, y, 0});
    auto at = [&](int i, int row) { return Buried_Point{xe[size_t(i)], row ? 0.18 : 0.08, 0}; };
    const int n = int(xe.size());
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < n; ++i) {
            for (int a = 1; a <= 2; ++a)
                for (int k = 1; k <= 6 && i + (k + 2) * a < n; ++k)
                    t.data.push_back({4, at(i, row), at(i + a, row), at(i + (k + 1) * a, row), at(i + (k + 2) * a, row), 2});
            for (int a = 1; a <= 3 && i + 3 * a < n; ++a)
                t.data.push_back({4, at(i, row), at(i + 3 * a, row), at(i + a, row), at(i + 2 * a, row), 2});
        }
    for (int i = 0; i < n; ++i)
        for (int k = 1; k <= 5 && i + k < n; ++k) t.data.push_back({4, at(i, 0), at(i, 1), at(i + k, 0), at(i + k, 1), 1});
    t.Keep_Measurable(0.01);
    return t;
}

// A deep tank, 0.7 x 0.5 m and 0.8 m deep: 6 x 4 surface electrodes 0.1 m apart from
// (0.1, 0.1), and a string of seven electrodes 0.1 ... 0.7 m deep under (0.3, 0.2).
// Surface dipole-dipole and Wenner data along the x lines, surface current pairs beside the
// string with potential pairs down it, and Wenner and dipole-dipole data in the string.
Tank_Layout Deep_Tank()
{
    Tank_Layout t{"deep tank with a string", Lines(0.1, 0.1, 6), Lines(0.1, 0.1, 4), {0, 0.7, 0, 0.5, 0.8}, {}, {}, true};
    for (double y : t.ylines)
        for (double x : t.xlines) t.electrodes.push_back({x, y, 0});
    std::vector<Buried_Point> string;
    for (int k = 1; k <= 7; ++k) string.push_back({0.3, 0.2, 0.1 * k});
    t.electrodes.insert(t.electrodes.end(), string.begin(), string.end());
    auto at = [&](int i, int row) { return Buried_Point{t.xlines[size_t(i)], t.ylines[size_t(row)], 0}; };
    const int n = int(t.xlines.size());
    for (int row = 0; row < int(t.ylines.size()); ++row)
        for (int i = 0; i < n; ++i) {
            for (int k = 1; k <= 3 && i + k + 2 < n; ++k)
                t.data.push_back({4, at(i, row), at(i + 1, row), at(i + k + 1, row), at(i + k + 2, row), 2});
            if (i + 3 < n) t.data.push_back({4, at(i, row), at(i + 3, row), at(i + 1, row), at(i + 2, row), 2});
        }
    const std::pair<int, int> pairs[][2] = {{{1, 1}, {4, 1}}, {{2, 0}, {2, 3}}, {{0, 1}, {5, 2}}, {{1, 2}, {4, 3}}};
    for (const auto& p : pairs)
        for (int k = 0; k + 1 < 7; ++k)
            t.data.push_back({4, at(p[0].first, p[0].second), at(p[1].first, p[1].second), string[size_t(k)],
                              string[size_t(k + 1)], 0});
    for (int s = 1; s <= 2; ++s)
        for (int k = 0; k + 3 * s < 7; ++k)
            t.data.push_back({4, string[size_t(k)], string[size_t(k + 3 * s)], string[size_t(k + s)],
                              string[size_t(k + 2 * s)], 2});
    for (int k = 0; k + 3 < 7; ++k)
        t.data.push_back({4, string[size_t(k)], string[size_t(k + 1)], string[size_t(k + 2)], string[size_t(k + 3)], 2});
    return t;
}

class Tank_Shapes_Test : public Forward_Test {
protected:
    void Adjust_Limits(Limits_Record& lim) override
    {
        lim.nodes_z_max = 200;
        lim.nodes_max = 4000000;
        lim.max_layers = 30;
    }

    std::vector<float> rm, ydiff;

    void Read(const std::string& text, int32_t dense_rect)
    {
        Load(text);
        ds->nbatch = 0;
        ASSERT_EQ(Parse_Data_File(*ds, nullptr), 0) << Last_Box_Text();
        Adjust_Inversion_Settings_File(*ds, nullptr);
        ds->Semistructured.use_dense_rect_mesh = dense_rect;
        ASSERT_EQ(Inversion_Set_Initial_Inversion_Settings(*ds, folder.c_str()), 0);
        ASSERT_EQ(ds->Set_Inversion_Model_Settings(nullptr), 0) << Last_Box_Text();
        ASSERT_EQ(ds->Set_Model_Mesh_XYZ(), 0);
        ASSERT_EQ(ds->Call_Start_SemiStructured(), 0) << Last_Box_Text();
        Ready_Forward_Runs(rm, ydiff);
    }

    // The data in the order read, at the positions read (in metres from the survey's origin).
    std::vector<Borehole_Datum> Data_As_Read() const
    {
        std::vector<Borehole_Datum> read(size_t(ds->mdata));
        for (size_t i = 0; i < read.size(); ++i) {
            const Data_Point& p = ds->data_point[i];
            auto at = [&](double x, double y, double z) {
                return Buried_Point{x * ds->spxx + ds->x_origin, y * ds->spxx + ds->y_origin, z * ds->spxx};
            };
            read[i] = {4, at(p.xc1, p.yc1, p.zc1), at(p.xc2, p.yc2, p.zc2), at(p.xp1, p.yp1, p.zp1), at(p.xp2, p.yp2, p.zp2), 0};
        }
        return read;
    }

    // The water of `rho` everywhere forward-modelled.
    void Run(float rho)
    {
        std::vector<float> rt(size_t(ds->Model_grid.nmodel_blocks + 1), rho);
        float misfit = -1;
        ASSERT_EQ(Forward_Model_Real(*ds, 0, rt.data(), rm.data(), nullptr, &misfit, ydiff.data(), nullptr), 0)
            << Last_Box_Text();
    }

    // The water of 100 ohm-m forward-modelled on the mesh of `dense_rect` and compared datum by
    // datum with the closed box: the median within `median`, the 90th percentile within 4 % and
    // every datum within 10 %.
    void Compare_With_The_Closed_Box(const Tank_Layout& t, int32_t dense_rect, double median)
    {
        SCOPED_TRACE(testing::Message() << t.name << ", rectangular " << dense_rect);
        TearDown();
        SetUp();
        Read(Tank_Survey_Text_3D(t.xlines, t.ylines, t.walls, t.electrodes, t.data), dense_rect);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(ds->mdata, int32_t(t.data.size()));
        Run(100);
        ASSERT_FALSE(HasFatalFailure());
        const Closed_Box_3D box = t.Box();
        std::vector<double> e;
        size_t worst = 0;
        const std::vector<Borehole_Datum> read = Data_As_Read();
        for (size_t i = 0; i < t.data.size(); ++i) {
            const double expected = box.Apparent_Resistivity(t.In_Box(read[i]));
            e.push_back(std::fabs(rm[i] - expected) / expected);
            if (e[i] > e[worst]) worst = i;
        }
        const Error_Spread s = Spread_Of(e);
        const Borehole_Datum& d = read[worst];
        std::printf("[figures] %s, %s mesh: %zu data, %d nodes, median %.2f%%, p90 %.2f%%, max %.2f%% (C %.2f,%.2f,%.2f "
                    "%.2f,%.2f,%.2f P %.2f,%.2f,%.2f %.2f,%.2f,%.2f: %.3f for %.3f ohm-m)\n",
                    t.name, dense_rect ? "rectangular" : "default", t.data.size(), ds->Semistructured.number_nodes_ss,
                    100 * s.median, 100 * s.p90, 100 * s.max, d.c1.x, d.c1.y, d.c1.depth, d.c2.x, d.c2.y, d.c2.depth,
                    d.p1.x, d.p1.y, d.p1.depth, d.p2.x, d.p2.y, d.p2.depth, double(rm[worst]),
                    box.Apparent_Resistivity(t.In_Box(d)));
        EXPECT_LE(s.median, median);
        EXPECT_LE(s.p90, 0.04);
        EXPECT_LE(s.max, 0.10);
    }
};

TEST_F(Tank_Shapes_Test, OracleRoutesAgree)
{
    // At the surface: the surface oracle of the other tank tests.
    const Tank_Layout narrow = Narrow_Tank();
    const Closed_Box_3D box = narrow.Box();
    Closed_Box surface;
    surface.a = box.a, surface.b = box.b, surface.d = box.d;
    double worst = 0;
    for (const Borehole_Datum& d : narrow.data) {
        const Borehole_Datum e = narrow.In_Box(d);
        const Grid_Datum g{4, {e.c1.x, e.c1.y}, {e.c2.x, e.c2.y}, {e.p1.x, e.p1.y}, {e.p2.x, e.p2.y}, 0};
        const double a = box.Transfer(e), b = surface.Images(g) + surface.Bottom(g);
        worst = std::max(worst, std::fabs(a - b) / std::fabs(b));
    }
    std::printf("[figures] closed box with depths against the surface oracle: %.1e\n", worst);
    EXPECT_LT(worst, 1e-9);

    // Below it: the plain mode series, for data whose every source and receiver differ in depth.
    const Tank_Layout deep = Deep_Tank();
    const Closed_Box_3D deep_box = deep.Box();
    Closed_Box_3D coarse = deep_box;
    coarse.cells = 20;
    coarse.mode_floor = 1e-9;
    double modal = 0, converged = 0;
    int checked = 0;
    for (const Borehole_Datum& d : deep.data) {
        const Borehole_Datum e = deep.In_Box(d);
        double gap = 1e30;
        for (const Buried_Point* s : {&e.c1, &e.c2})
            for (const Buried_Point* r : {&e.p1, &e.p2}) gap = std::min(gap, std::fabs(s->depth - r->depth));
        const double a = deep_box.Transfer(e);
        converged = std::max(converged, std::fabs(coarse.Transfer(e) - a) / std::fabs(a));
        if (gap < 0.1) continue;
        const double b = deep_box.Modal_Transfer(e, -std::log(1e-13) / gap);
        modal = std::max(modal, std::fabs(a - b) / std::fabs(a));
        ++checked;
    }
    std::printf("[figures] closed box with depths: %d data against the plain mode series %.1e; image cells 20 / 40 and "
                "modes to 1e-9 / 1e-14 differ by %.1e\n",
                checked, modal, converged);
    EXPECT_GE(checked, 20);
    EXPECT_LT(modal, 1e-4);
    EXPECT_LT(converged, 5e-4);
}

TEST_F(Tank_Shapes_Test, DataMatchTheClosedBox)
{
    for (const Tank_Layout& t : {Narrow_Tank(), Deep_Tank()})
        for (int32_t dense_rect : {0, 1}) {
            // The narrow tank's median on the adaptive mesh is a tenth of a percent above the
            // gate of the others: its x mesh spacing is twice its spacing across the tank and
            // down it (see the README's "Tank surveys" and the test below).
            Compare_With_The_Closed_Box(t, dense_rect, t.deep || dense_rect ? 0.01 : 0.012);
            ASSERT_FALSE(HasFatalFailure());
        }
}

// The same narrow tank with x grid lines half as far apart as the electrodes: the mesh as
// fine along the tank as across it meets the gate on both meshes.
TEST_F(Tank_Shapes_Test, NarrowTankWithXLinesHalfTheElectrodeSpacing)
{
    for (int32_t dense_rect : {0, 1}) {
        Compare_With_The_Closed_Box(Narrow_Tank(2), dense_rect, 0.01);
        ASSERT_FALSE(HasFatalFailure());
    }
}

} // namespace

namespace {

// A homogeneous tank is a linear problem: its apparent resistivities over the water's scale
// with the water, whatever the starting model the outside is fixed from.
TEST_F(Tank_Shapes_Test, DataScaleWithTheWater)
{
    const Tank_Layout t = Narrow_Tank();
    for (int32_t dense_rect : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "rectangular " << dense_rect);
        std::vector<float> reference;
        for (double rho : {100.0, 1.0, 10000.0}) {
            Read(Tank_Survey_Text_3D(t.xlines, t.ylines, t.walls, t.electrodes, t.data, rho), dense_rect);
            ASSERT_FALSE(HasFatalFailure());
            Run(float(rho));
            ASSERT_FALSE(HasFatalFailure());
            if (reference.empty()) {
                for (int32_t i = 0; i < ds->mdata; ++i) reference.push_back(float(rm[i] / rho));
                continue;
            }
            double worst = 0;
            for (int32_t i = 0; i < ds->mdata; ++i) worst = std::max(worst, std::fabs(rm[i] / rho / reference[i] - 1));
            std::printf("[figures] long narrow tank, %s mesh: %g ohm-m water against 100 ohm-m, scaled: largest "
                        "difference %.3f%%\n",
                        dense_rect ? "rectangular" : "default", rho, 100 * worst);
            EXPECT_LE(worst, 0.005);
        }
    }
}

} // namespace

namespace {

// A box tank, 1.0 x 0.4 m and 0.3 m deep, with grid lines `interval` apart from 0.05 m and 8 x 2
// surface electrodes 0.1 m apart: on the grid crossings (x 0.15 ... 0.85, y 0.15 and 0.25),
// each off its crossing in x and y by up to `most` of the interval (either sign, from a fixed
// sequence), or with `mid_cell` at the middle of the cells (half an interval on in x and y).
// Dipole-dipole (n = 1 ... 4) and Wenner data along both rows and equatorial data across them.
struct Box_Placement {
    const char* name;
    double interval, most;
    bool mid_cell;
};

Tank_Layout Box_Tank(const Box_Placement& placement)
{
    Tank_Layout t{placement.name, Lines(0.05, placement.interval, int(std::lround(0.9 / placement.interval)) + 1),
                  Lines(0.05, placement.interval, int(std::lround(0.3 / placement.interval)) + 1),
                  {0, 1.0, 0, 0.4, 0.3}, {}, {}};
    uint32_t state = 77u;
    auto offset = [&]() {
        if (placement.mid_cell) return placement.interval / 2;
        state = state * 1664525u + 1013904223u;
        return placement.most * placement.interval * (2 * double(state >> 8) / double(1u << 24) - 1);
    };
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 8; ++i) {
            const double dx = offset(), dy = offset();
            t.electrodes.push_back({0.15 + 0.1 * i + dx, 0.15 + 0.1 * row + dy, 0});
        }
    auto at = [&](int i, int row) { return t.electrodes[size_t(8 * row + i)]; };
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 8; ++i) {
            for (int k = 1; k <= 4 && i + k + 2 < 8; ++k)
                t.data.push_back({4, at(i, row), at(i + 1, row), at(i + k + 1, row), at(i + k + 2, row), 2});
            if (i + 3 < 8) t.data.push_back({4, at(i, row), at(i + 3, row), at(i + 1, row), at(i + 2, row), 2});
        }
    for (int i = 0; i < 8; ++i)
        for (int k = 1; k <= 3 && i + k < 8; ++k) t.data.push_back({4, at(i, 0), at(i, 1), at(i + k, 0), at(i + k, 1), 1});
    t.Keep_Measurable(0.01);
    return t;
}

// Electrodes between the grid lines of a tank against the closed box, with the nudge off and
// on. The electrodes on the lines are each mesh's reference; with the nudge, electrodes off
// the lines read as near it, and so do electrodes at mid-cell (on a mesh node) without it.
// Electrodes one interval apart are at the nudge's limit: in this draw it takes them up to 0.2
// of the interval off and refuses them up to 0.3 of it off (two come within two mesh lines of
// each other); with grid lines half as far apart it takes them and they read better still.
TEST_F(Tank_Shapes_Test, ElectrodesBetweenTheGridLines)
{
    const Box_Placement on_lines{"on the grid lines", 0.1, 0, false}, fifth{"up to 0.2 of 0.1 m off", 0.1, 0.2, false},
        tenth{"up to 0.3 of 0.1 m off", 0.1, 0.3, false}, twentieth{"up to 0.3 of 0.05 m off", 0.05, 0.3, false},
        mid_cell{"at mid-cell", 0.1, 0, true};
    enum Expect { reference, near_reference, printed, refused };
    const struct {
        const Box_Placement& placement;
        int32_t dense_rect, nudge;
        Expect expect;
    } cases[] = {{on_lines, 0, 0, reference},      {on_lines, 1, 0, reference},      {fifth, 0, 0, printed},
                 {fifth, 0, 1, near_reference},    {fifth, 1, 1, near_reference},    {tenth, 0, 1, refused},
                 {twentieth, 0, 0, printed},       {twentieth, 0, 1, near_reference}, {twentieth, 1, 1, near_reference},
                 {mid_cell, 0, 0, near_reference}, {mid_cell, 1, 0, near_reference}};
    Error_Spread on_line[2];
    for (const auto& c : cases) {
        const Tank_Layout t = Box_Tank(c.placement);
        SCOPED_TRACE(testing::Message() << t.name << ", rectangular " << c.dense_rect << ", nudge " << c.nudge);
        Clear_Survey_Text_Lines();
        ds->Model_grid.nudge_point_elec = 0;
        Read(Tank_Survey_Text_3D(t.xlines, t.ylines, t.walls, t.electrodes, t.data), c.dense_rect);
        ASSERT_FALSE(HasFatalFailure());
        // Read without the nudge: the read says how far the electrodes stand off the lines and
        // what to do, in a tank as elsewhere.
        std::string said;
        for (const std::string& line : Survey_Text_Lines())
            if (line.find("off the grid lines") != std::string::npos) said += line + "\n";
        if (&c.placement == &on_lines) {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_NE(said.find("16 of 16 electrodes stand off the grid lines"), std::string::npos) << said;
            EXPECT_NE(said.find("or use the distorted grid"), std::string::npos) << said;
        }
        ds->Model_grid.nudge_point_elec = c.nudge;
        Clear_Message_Box_Transcript();
        Run(100);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(ds->mdata, int32_t(t.data.size()));
        const Closed_Box_3D box = t.Box();
        const std::vector<Borehole_Datum> read = Data_As_Read();
        std::vector<double> e;
        for (size_t i = 0; i < read.size(); ++i) {
            const double expected = box.Apparent_Resistivity(t.In_Box(read[i]));
            e.push_back(std::fabs(rm[i] - expected) / expected);
        }
        const Error_Spread s = Spread_Of(e);
        std::printf("[figures] box tank, electrodes %s, %s mesh, nudge %s: %zu data, median %.2f%%, p90 %.2f%%, max "
                    "%.2f%%\n",
                    t.name, c.dense_rect ? "rectangular" : "default",
                    c.nudge == 0 ? "off" : ds->Model_grid.nudge_point_elec ? "on" : "refused", t.data.size(),
                    100 * s.median, 100 * s.p90, 100 * s.max);
        EXPECT_EQ(ds->Model_grid.nudge_point_elec, c.expect == refused ? 0 : c.nudge);
        if (c.expect == refused) {
            EXPECT_NE(Last_Box_Text().find("Option to nudge nearest node cannot be used"), std::string::npos);
        }
        const Error_Spread& r = on_line[c.dense_rect];
        if (c.expect == reference) on_line[c.dense_rect] = s;
        if (c.expect == near_reference) {
            EXPECT_LE(s.median, r.median + 0.005);
            EXPECT_LE(s.p90, r.p90 + 0.01);
            EXPECT_LE(s.max, r.max + 0.015);
        }
    }
}

} // namespace

namespace {

// A tank nx x ny cells of 0.1 m with its walls on the outer grid lines and `depth` deep, an
// electrode at every cell's centre, dipole-dipole (n = 1 ... 4) and Wenner data along the rows.
Tank_Layout Walls_On_Lines_Tank(int nx, int ny, double depth)
{
    Tank_Layout t{"walls on the outer lines", Lines(0, 0.1, nx + 1), Lines(0, 0.1, ny + 1),
                  {0, 0.1 * nx, 0, 0.1 * ny, depth}, {}, {}};
    const std::vector<double> xs = Lines(0.05, 0.1, nx), ys = Lines(0.05, 0.1, ny);
    for (double y : ys)
        for (double x : xs) t.electrodes.push_back({x, y, 0});
    auto at = [&](int i, int row) { return Buried_Point{xs[size_t(i)], ys[size_t(row)], 0}; };
    for (int row = 0; row < ny; ++row)
        for (int i = 0; i < nx; ++i) {
            for (int k = 1; k <= 4 && i + k + 2 < nx; ++k)
                t.data.push_back({4, at(i, row), at(i + 1, row), at(i + k + 1, row), at(i + k + 2, row), 2});
            if (i + 3 < nx) t.data.push_back({4, at(i, row), at(i + 3, row), at(i + 1, row), at(i + 2, row), 2});
        }
    t.Keep_Measurable(0.01);
    return t;
}

// Tanks with their walls on the outer grid lines, of other sizes and depths than the inversion
// test's: every one runs on both meshes and reads the closed box. (With the whole padding a
// million times more resistive than the water, the single-precision positive definite factor
// of the default mesh met a pivot that rounded below zero in 10 of 36 such tanks 0.2 m deep,
// and the run stopped at its first forward model with "Error code -4".)
TEST_F(Tank_Shapes_Test, WallsOnTheOuterLinesOfOtherSizes)
{
    const struct {
        int nx, ny;
        double depth;
    } sizes[] = {{9, 5, 0.2}, {8, 4, 0.2}, {10, 6, 0.2}, {9, 5, 0.25}};
    for (const auto& z : sizes)
        for (int32_t dense_rect : {0, 1}) {
            SCOPED_TRACE(testing::Message() << z.nx << " x " << z.ny << " cells, " << z.depth << " m deep, rectangular "
                                            << dense_rect);
            TearDown();
            SetUp();
            const Tank_Layout t = Walls_On_Lines_Tank(z.nx, z.ny, z.depth);
            Read(Tank_Survey_Text_3D(t.xlines, t.ylines, t.walls, t.electrodes, t.data), dense_rect);
            ASSERT_FALSE(HasFatalFailure());
            Run(100);
            ASSERT_FALSE(HasFatalFailure());
            const Closed_Box_3D box = t.Box();
            std::vector<double> e;
            const std::vector<Borehole_Datum> read = Data_As_Read();
            for (const Borehole_Datum& d : read) {
                const double expected = box.Apparent_Resistivity(t.In_Box(d));
                e.push_back(std::fabs(rm[size_t(&d - read.data())] - expected) / expected);
            }
            const Error_Spread s = Spread_Of(e);
            std::printf("[figures] tank %d x %d cells %.2f m deep, walls on the outer lines, %s mesh: %zu data, median "
                        "%.2f%%, p90 %.2f%%, max %.2f%%\n",
                        z.nx, z.ny, z.depth, dense_rect ? "rectangular" : "default", read.size(), 100 * s.median,
                        100 * s.p90, 100 * s.max);
            EXPECT_LE(s.median, 0.01);
            EXPECT_LE(s.p90, 0.04);
            EXPECT_LE(s.max, 0.10);
        }
}

} // namespace
