// A surface electrode grid with a borehole midway between its lines, with and without a grid
// line through the borehole, against the exact half-space values: the extra line halves the
// smallest grid spacing, and with it the layers (the first layer's thickness is in smallest
// grid spacings), so the surface mesh gets flat under the electrodes' unchanged horizontal
// spacing and the short surface data read high; the first layer held at its thickness in
// metres brings them back near the figures without the line.
#include "forward/forward_model.h"

#include "borehole_survey.h"
#include "earth_models.h"
#include "forward_fixture.h"
#include "inversion/inversion_driver.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Well_Layout {
    int n = 8;             // surface electrodes per line
    double spacing = 1.5;  // surface electrode and grid spacing
    double wx = 5.0, wy = 5.0; // the borehole
    int depths = 4;        // electrodes at 1 ... depths m
    bool line_through_well = true;
};

// The survey: along every line of the surface grid in x and in y dipole-dipole data (a = 1,
// n = 1 to 5), in-hole dipole-dipole data, and surface-to-hole data (C1 in the hole).
std::string Well_Survey_Text(const Well_Layout& l)
{
    std::vector<Buried_Point> e;
    for (int j = 0; j < l.n; ++j)
        for (int i = 0; i < l.n; ++i) e.push_back({i * l.spacing, j * l.spacing, 0});
    const size_t hole = e.size();
    for (int k = 1; k <= l.depths; ++k) e.push_back({l.wx, l.wy, double(k)});
    std::vector<Borehole_Datum> data;
    for (int axis = 0; axis < 2; ++axis)
        for (int line = 0; line < l.n; ++line) {
            auto at = [&](int k) { return axis ? e[size_t(k * l.n + line)] : e[size_t(line * l.n + k)]; };
            for (int k = 0; k < l.n; ++k)
                for (int m = 1; m <= 6 && k + m + 2 < l.n; ++m)
                    data.push_back({4, at(k), at(k + 1), at(k + m + 1), at(k + m + 2), 0});
        }
    // In-hole dipole-dipole and surface-to-hole data.
    for (int a = 0; a + 3 < l.depths && l.depths > 0; ++a)
        data.push_back({4, e[hole + a], e[hole + a + 1], e[hole + a + 2], e[hole + a + 3], 2});
    for (int a = 0; a < l.depths; ++a)
        for (int q = 0; q < l.n; q += 3)
            data.push_back({4, e[hole + a], e[size_t(q * l.n)], e[size_t(q * l.n + 3)], e[size_t(q * l.n + 4)], 1});

    std::vector<double> xs, ys;
    for (int i = 0; i < l.n; ++i) xs.push_back(i * l.spacing), ys.push_back(i * l.spacing);
    if (l.line_through_well) xs.push_back(l.wx), ys.push_back(l.wy);
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    char b[256];
    std::snprintf(b, sizeof b, "Well\n%zu,%zu\nNonuniform Grid\nX-location of grid lines\n", xs.size(), ys.size());
    std::string t = b;
    for (double x : xs) std::snprintf(b, sizeof b, "%g\n", x), t += b;
    t += "Y-location of grid lines\n";
    for (double y : ys) std::snprintf(b, sizeof b, "%g\n", y), t += b;
    t += "11\n3\nType of data (0=Apparent Resistivity,1=Resistance)\n0\n";
    return t + Buried_Electrodes_And_Data_Text(e, data);
}

class Well_Grid_Line_Test : public Forward_Test {
protected:
    void Adjust_Limits(Limits_Record& lim) override
    {
        lim.nodes_z_max = 200;
        lim.nodes_max = 4000000;
        lim.max_layers = 30;
        lim.ngrid_max = 60;
        lim.nodes_xy_max = 4 * 60 + 60;
    }

    // rho_a / 100 - 1 of every datum of the 100 ohm-m half-space, read as an inversion run sets
    // the survey up, on the mesh of `dense_rect`; the first layer `thick1` thick (in smallest grid
    // spacings) when above 0.
    std::vector<double> Errors(const std::string& text, int32_t dense_rect, bool settings_read, float thick1 = 0)
    {
        Load(text);
        ds->nbatch = 0;
        EXPECT_EQ(Parse_Data_File(*ds, nullptr), 0) << Last_Box_Text();
        if (thick1 > 0) ds->Model_grid.thick1 = thick1;
        Adjust_Inversion_Settings_File(*ds, nullptr);
        ds->Semistructured.use_dense_rect_mesh = dense_rect;
        if (settings_read) ds->Set_Adaptive_Mesh_Type();
        EXPECT_EQ(Inversion_Set_Initial_Inversion_Settings(*ds, folder.c_str()), 0);
        EXPECT_EQ(ds->Set_Inversion_Model_Settings(nullptr), 0) << Last_Box_Text();
        EXPECT_EQ(ds->Set_Model_Mesh_XYZ(), 0);
        EXPECT_EQ(ds->Call_Start_SemiStructured(), 0);
        ds->Find_Max_Elements();
        Set_Initial_Settings_Data(*ds);
        ds->LS_method.jacob = 0;
        std::vector<float> rm(size_t(2 * ds->mdata + 1), 0), ydiff(rm.size(), 0);
        std::vector<float> rt(size_t(ds->Model_grid.nmodel_blocks + 1), 100.0f);
        float misfit = -1;
        EXPECT_EQ(Forward_Model_Real(*ds, 0, rt.data(), rm.data(), nullptr, &misfit, ydiff.data(), nullptr), 0)
            << Last_Box_Text();
        std::vector<double> e;
        for (int32_t i = 0; i < ds->mdata; ++i) e.push_back(rm[i] / 100.0 - 1.0);
        return e;
    }
};

// Figures of the 80 shortest surface dipole-dipole data (n = 1) and of all data.
struct Well_Figures {
    Error_Spread shortest, all;
};

TEST_F(Well_Grid_Line_Test, LineThroughTheWellWithTheFirstLayerHeld)
{
    const struct {
        const char* name;
        bool line;
        float thick1; // 0: the program's default
    } cases[] = {{"no line through the well", false, 0},
                 {"a line through the well", true, 0},
                 {"a line through the well, first layer held", true, 1.0f}};
    std::vector<Well_Figures> f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Well_Layout l;
        l.wx = l.wy = 5.25;
        l.line_through_well = c.line;
        const std::vector<double> e = Errors(Well_Survey_Text(l), 0, true, c.thick1);
        ASSERT_FALSE(HasFatalFailure());
        std::vector<double> shortest, all;
        for (int32_t k = 0; k < ds->mdata; ++k) {
            all.push_back(std::fabs(e[size_t(k)]));
            const Data_Point& p = ds->data_point[k];
            const double xs[4] = {p.xc1, p.xc2, p.xp1, p.xp2}, ys[4] = {p.yc1, p.yc2, p.yp1, p.yp2};
            double span = 0;
            for (int u = 0; u < 4; ++u)
                for (int v = 0; v < 4; ++v) span = std::max(span, std::hypot(xs[u] - xs[v], ys[u] - ys[v]));
            const bool surface = std::fabs(p.zc1) + std::fabs(p.zc2) + std::fabs(p.zp1) + std::fabs(p.zp2) < 1e-6;
            if (surface && std::fabs(span * ds->spxx - 4.5) < 1e-3) shortest.push_back(all.back());
        }
        ASSERT_EQ(shortest.size(), 80u);
        f.push_back({Spread_Of(shortest), Spread_Of(all)});
        std::printf("[figures] 8 x 8 grid at 1.5 m, well at (5.25, 5.25), %s: smallest spacing %.2f m, first layer "
                    "%.3f m; 80 shortest surface data %.2f / %.2f / %.2f %%, all %d data %.2f / %.2f / %.2f %%\n",
                    c.name, ds->spxx, ds->Model_grid.zdepth[1] * ds->spxx, 100 * f.back().shortest.median,
                    100 * f.back().shortest.p90, 100 * f.back().shortest.max, ds->mdata, 100 * f.back().all.median,
                    100 * f.back().all.p90, 100 * f.back().all.max);
    }
    // The default layers of the extra line: the short data read far worse than without it.
    EXPECT_GT(f[1].shortest.p90, 2 * f[0].shortest.p90);
    // The first layer held: near the figures without the line, every datum within 6 %.
    EXPECT_LE(f[2].shortest.p90, 2 * f[0].shortest.p90);
    EXPECT_LE(f[2].shortest.median, 1.5 * f[0].shortest.median);
    EXPECT_LE(f[2].all.max, 0.06);
}

} // namespace
