// Tank surveys read by the real readers and forward-modelled, against the closed box of the
// tank (walls, bottom and top carry no current): on the default (adaptive) and the dense
// rectangular mesh, with user layers, and with walls beyond the grid lines off the mesh
// spacing. The oracle itself is checked first: converged in both its parts, the half-space
// in a box too large to matter, and the plain cosine series it is taken from.
#include "forward/forward_model.h"

#include "data/survey_file_reading.h"
#include "inversion/inversion_driver.h"
#include "forward_fixture.h"
#include "tank_survey.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr int Nx = 12, Ny = 6;
constexpr double Spacing = 0.1, X0 = 0.05, Y0 = 0.05;

// The datum as the reader left it, in file units.
Grid_Datum File_Datum(const Data_Set& ds, int32_t i)
{
    const Data_Point& p = ds.data_point[i];
    auto at = [&](double x, double y) { return Surface_Point{x * ds.spxx + ds.x_origin, y * ds.spxx + ds.y_origin}; };
    return {4, at(p.xc1, p.yc1), at(p.xc2, p.yc2), at(p.xp1, p.yp1), at(p.xp2, p.yp2), 0};
}

class Tank_Survey_Test : public Forward_Test {
protected:
    std::vector<float> rt, rm, ydiff;
    float misfit = -1;

    // Reads the survey and prepares the run as an inversion does, then builds the mesh of the
    // forward model: the adaptive one, or the dense rectangular one with `dense_rect` 1.
    void Read(const std::string& text, int32_t dense_rect)
    {
        Load(text);
        ds->nbatch = 0;
        ASSERT_EQ(Parse_Data_File(*ds, nullptr), 0) << Last_Box_Text();
        Adjust_Inversion_Settings_File(*ds, nullptr);
        ASSERT_EQ(Inversion_Set_Initial_Inversion_Settings(*ds, folder.c_str()), 0);
        ASSERT_EQ(ds->Set_Model_Mesh_XYZ(), 0);
        ASSERT_EQ(ds->Set_Model_Layers_And_Mesh(), 0);
        ds->Semistructured.use_dense_rect_mesh = dense_rect;
        ASSERT_EQ(ds->Call_Start_SemiStructured(), 0) << Last_Box_Text();
        Ready_Forward_Runs(rm, ydiff);
    }

    int32_t Run() { return Forward_Model_Real(*ds, 0, rt.data(), rm.data(), nullptr, &misfit, ydiff.data(), nullptr); }

    // The uniform water of the box forward-modelled; the spread of |rm - box| / box, printed.
    Error_Spread Compare(const Closed_Box& box, const char* what)
    {
        rt.assign(size_t(ds->Model_grid.nmodel_blocks + 1), float(box.rho));
        EXPECT_EQ(Run(), 0) << Last_Box_Text();
        std::vector<double> e;
        double worst = 0;
        int32_t at = 0;
        for (int32_t i = 0; i < ds->mdata; ++i) {
            const double expected = box.Apparent_Resistivity(File_Datum(*ds, i));
            e.push_back(std::fabs(rm[i] - expected) / expected);
            if (e.back() > worst) worst = e.back(), at = i;
        }
        const Error_Spread s = Spread_Of(e);
        const Grid_Datum d = File_Datum(*ds, at);
        std::printf("[figures] %s: %d data, median %.3f %%, p90 %.3f %%, max %.3f %% (C %.2f,%.2f %.2f,%.2f P %.2f,%.2f "
                    "%.2f,%.2f: %.3f for %.3f ohm-m)\n",
                    what, ds->mdata, 100 * s.median, 100 * s.p90, 100 * s.max, d.c1.x, d.c1.y, d.c2.x, d.c2.y, d.p1.x,
                    d.p1.y, d.p2.x, d.p2.y, double(rm[at]), box.Apparent_Resistivity(d));
        return s;
    }
};

// The gate of a tank survey against its closed box.
void Expect_Gate(const Error_Spread& s)
{
    EXPECT_LE(s.median, 0.005);
    EXPECT_LE(s.p90, 0.025);
    EXPECT_LE(s.max, 0.04);
}

TEST_F(Tank_Survey_Test, ClosedBoxOracleIsConverged)
{
    const auto data = Tank_Data(Nx, Ny, Spacing, X0, Y0);
    ASSERT_EQ(data.size(), 522u);
    Closed_Box coarse, fine;
    coarse.cells = 30;
    coarse.mode_floor = 1e-10;
    fine.cells = 60;
    double change = 0, reciprocity = 0;
    for (const Grid_Datum& d : data) {
        const double a = coarse.Apparent_Resistivity(d), b = fine.Apparent_Resistivity(d);
        change = std::max(change, std::fabs(a - b) / b);
        const Grid_Datum swapped{4, d.p1, d.p2, d.c1, d.c2, d.kind};
        reciprocity = std::max(reciprocity, std::fabs(fine.Apparent_Resistivity(swapped) - b) / b);
    }
    std::printf("[figures] closed box: image cells 30 / 60 and modes to 1e-10 / 1e-14 differ by at most %.1e, "
                "reciprocity %.1e\n",
                change, reciprocity);
    EXPECT_LT(change, 2e-5);
    EXPECT_LT(reciprocity, 1e-9);

    // A box much larger than the electrodes is the half-space.
    Closed_Box huge;
    huge.a = huge.b = huge.d = 200;
    huge.cells = 3;
    const Grid_Datum wenner{4, {100.0, 100.0}, {100.3, 100.0}, {100.1, 100.0}, {100.2, 100.0}, 1};
    EXPECT_NEAR(huge.Apparent_Resistivity(wenner), 100.0, 1e-3);

    // The plain cosine series (coth(k d) / k with a smooth cut at ever more modes) closes in on it.
    const Grid_Datum d0{4, {0.05, 0.05}, {0.15, 0.05}, {0.35, 0.05}, {0.25, 0.05}, 2};
    double previous = 1e30;
    for (int L : {200, 400, 800}) {
        double s = 0;
        for (int l = 0; l <= L; ++l)
            for (int m = 0; m <= L / 2; ++m) {
                if (l == 0 && m == 0) continue;
                const double k = M_PI * std::hypot(l / fine.a, m / fine.b);
                const double cut = std::exp(-std::pow(3 * k * fine.a / (M_PI * L), 2));
                auto mode = [&](const Surface_Point& u, const Surface_Point& v) {
                    return std::cos(l * M_PI * u.x / fine.a) * std::cos(l * M_PI * v.x / fine.a) *
                           std::cos(m * M_PI * u.y / fine.b) * std::cos(m * M_PI * v.y / fine.b);
                };
                const double pair = mode(d0.p1, d0.c1) - mode(d0.p2, d0.c1) - mode(d0.p1, d0.c2) + mode(d0.p2, d0.c2);
                s += (l ? 2 : 1) * (m ? 2 : 1) * pair / (k * std::tanh(k * fine.d)) * cut;
            }
        auto r = [](const Surface_Point& u, const Surface_Point& v) { return std::hypot(u.x - v.x, u.y - v.y); };
        const double half = (1 / r(d0.c1, d0.p1) - 1 / r(d0.c1, d0.p2) - 1 / r(d0.c2, d0.p1) + 1 / r(d0.c2, d0.p2)) /
                            (2 * M_PI);
        const double series = fine.rho * s / (fine.a * fine.b) / half, exact = fine.Apparent_Resistivity(d0);
        const double gap = std::fabs(series - exact) / exact;
        std::printf("[figures] cosine series to %d modes: %.4f for %.4f ohm-m\n", L, series, exact);
        EXPECT_LT(gap, previous);
        previous = gap;
    }
    EXPECT_LT(previous, 1e-3);
}

// The survey of the tank, on both meshes: the cells outside the walls take the tank's outside
// value at the first forward model (the run used to stop at it with a singular matrix), and
// the data match the closed box.
TEST_F(Tank_Survey_Test, DataMatchTheClosedBoxOnBothMeshes)
{
    const auto data = Tank_Data(Nx, Ny, Spacing, X0, Y0);
    const Closed_Box box;
    for (int32_t dense_rect : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "rectangular " << dense_rect);
        Read(Tank_Survey_Text(Nx, Ny, Spacing, X0, Y0, Tank_Walls{}, data), dense_rect);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_GT(ds->Model_grid.tank.outside_conductivity, 0.0f);
        Expect_Gate(Compare(box, dense_rect ? "tank, rectangular mesh" : "tank, default mesh"));
        // A lone electrode in a closed tank has no return: the tank is solved with dipole sources.
        EXPECT_EQ(ds->use_dipoles_fem, 1);
        EXPECT_EQ(ds->dipoles_for_tank, 1);
    }
}

// Walls off the 0.025 m mesh spacing (the mesh moves its nearest lines onto them): 0.065 m
// beyond the outer electrodes and grid lines on the default mesh, 0.03 m on the rectangular
// one. (The default mesh wants the walls at least two mesh spacings beyond the outer grid
// lines: its first buffer block ends at the wall and is divided no finer than the model cells
// beside it.)
TEST_F(Tank_Survey_Test, WallsOffTheMeshLines)
{
    const auto data = Tank_Data(Nx, Ny, Spacing, X0, Y0);
    for (const auto& [beyond, dense_rect] : {std::pair<double, int32_t>{0.065, 0}, {0.03, 1}, {0.03, 0}}) {
        SCOPED_TRACE(testing::Message() << "walls " << beyond << " m beyond, rectangular " << dense_rect);
        const double o = X0 - beyond;
        Read(Tank_Survey_Text(Nx, Ny, Spacing, X0, Y0, Tank_Walls{o, 1.2 - o, o, 0.6 - o, 0.4}, data), dense_rect);
        ASSERT_FALSE(HasFatalFailure());
        // The box of these walls, with the electrodes measured from its corner.
        Closed_Box box;
        box.a = 1.2 - 2 * o, box.b = 0.6 - 2 * o;
        rt.assign(size_t(ds->Model_grid.nmodel_blocks + 1), 100.0f);
        ASSERT_EQ(Run(), 0) << Last_Box_Text();
        std::vector<double> e;
        for (int32_t i = 0; i < ds->mdata; ++i) {
            Grid_Datum d = File_Datum(*ds, i);
            for (Surface_Point* p : {&d.c1, &d.c2, &d.p1, &d.p2}) p->x -= o, p->y -= o;
            const double expected = box.Apparent_Resistivity(d);
            e.push_back(std::fabs(rm[i] - expected) / expected);
        }
        const Error_Spread s = Spread_Of(e);
        std::printf("[figures] tank with walls %.3f m beyond the electrodes, %s mesh: median %.3f %%, p90 %.3f %%, "
                    "max %.3f %%\n",
                    beyond, dense_rect ? "rectangular" : "default", 100 * s.median, 100 * s.p90, 100 * s.max);
        if (beyond > 0.03 || dense_rect) {
            Expect_Gate(s);
        } else {
            // A wall a little beyond the first mesh line leaves the adaptive mesh a strip of water
            // one lattice block wide, divided like a model cell: the data beside it read a few
            // percent high (see the README's "Tank surveys").
            EXPECT_LE(s.median, 0.01);
            EXPECT_LE(s.max, 0.10);
        }
    }
}

// User layers, the last one ending at the bottom.
TEST_F(Tank_Survey_Test, UserLayers)
{
    const auto data = Tank_Data(Nx, Ny, Spacing, X0, Y0);
    {
        Read(Tank_Survey_Text(Nx, Ny, Spacing, X0, Y0, Tank_Walls{}, data, 100, {}, {0.05, 0.1, 0.15, 0.2, 0.3, 0.4}), 0);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(ds->Model_grid.nlayers, 6);
        Expect_Gate(Compare(Closed_Box{}, "tank with user layers, default mesh"));
    }
}

} // namespace
