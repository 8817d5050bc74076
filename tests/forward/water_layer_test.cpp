// Surveys with a water layer, read by the real readers: the water levels of the mesh (a
// uniform water column, and one that follows the ground where some of it stands above the
// water), and the forward model against the image series of a two-layer earth, for
// electrodes on the bottom of the water (underwater survey) and floating on its surface
// (floating-electrode survey). Electrodes run out to the outer grid lines.
#include "forward/forward_model.h"

#include "data/survey_file_reading.h"
#include "inversion/inversion_driver.h"
#include "water_surveys.h"
#include "forward_fixture.h"
#include "mesh_conformity.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

class Water_Layer_Test : public Forward_Test {
protected:
    std::vector<float> rt, rm, ydiff;
    float misfit = -1;

    // Reads the survey and prepares the run as an inversion does (the water levels included),
    // then builds the mesh of the forward model: the adaptive one, or the dense rectangular one
    // with `dense_rect` 1.
    void Read(const std::string& text, int32_t dense_rect = 0)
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
        ds->Find_Max_Elements();
        Set_Initial_Settings_Data(*ds);
        ds->LS_method.jacob = 0;
        rm.assign(size_t(2 * ds->mdata + 1), 0);
        ydiff.assign(rm.size(), 0);
    }

    int32_t Run() { return Forward_Model_Real(*ds, 0, rt.data(), rm.data(), nullptr, &misfit, ydiff.data(), nullptr); }

    // z of node (i, j) (0-based) of mesh level k (1-based, water levels first).
    float Node_Z(int32_t i, int32_t j, int32_t k) const
    {
        const Model_Grid& g = ds->Model_grid;
        return g.znodet[int64_t(k - 1) * g.lx * g.ly + int64_t(j) * g.lx + i];
    }

    // Every column of the mesh runs strictly downwards from level to level.
    void Expect_Columns_Descend() const
    {
        const Model_Grid& g = ds->Model_grid;
        int bad = 0;
        for (int32_t j = 0; j < g.ly; ++j)
            for (int32_t i = 0; i < g.lx; ++i)
                for (int32_t k = 1; k < g.lz + g.nwater; ++k)
                    if (!(Node_Z(i, j, k + 1) > Node_Z(i, j, k)) && bad++ < 3)
                        ADD_FAILURE() << "node " << i << "," << j << " level " << k << ": " << Node_Z(i, j, k)
                                      << " then " << Node_Z(i, j, k + 1);
        EXPECT_EQ(bad, 0);
    }

    // The adaptive mesh of a uniform model, built as a forward model builds it, is conforming.
    void Expect_Conforming_Mesh()
    {
        Model_Grid& g = ds->Model_grid;
        rt.assign(size_t(g.nmodel_blocks + 1), 100.0f);
        ASSERT_EQ(ds->Set_Model_Mesh_XYZ(), 0);
        ds->Set_Model_Blocks_Volumes_And_Mesh_Limits();
        ASSERT_EQ(g.Set_Conductivity(rt.data()), 0);
        g.Shift_Mesh_Conductivity();
        ASSERT_EQ(ds->Start_SemiStructured(nullptr), 0);
        const Mesh_Conformity c = Check_Conformity(ds->Semistructured);
        EXPECT_GT(c.tetrahedra, 1000);
        EXPECT_EQ(c.unmatched_triangles, 0);
        EXPECT_EQ(c.unmatched_squares, 0);
        ds->Semistructured.Free_Arrays_ss();
    }

    // Median and 90th percentile of |rm - oracle| / oracle for pole-dipole (0) and
    // dipole-dipole (1) data; prints them.
    void Expect_Gate(const char* model, double rho1, double rho2, double h, double s, double median, double p90)
    {
        std::array<std::vector<double>, 2> e;
        for (int32_t i = 0; i < ds->mdata; ++i) {
            const Grid_Datum d = Datum_Of(ds->data_point[i]);
            const double expected = Layer_Apparent_Resistivity(d, rho1, rho2, h, s);
            e[d.count == 4 ? 1 : 0].push_back(std::fabs(rm[i] - expected) / expected);
        }
        static const char* names[2] = {"pole-dipole", "dipole-dipole"};
        for (int k = 0; k < 2; ++k) {
            std::sort(e[k].begin(), e[k].end());
            const size_t n = e[k].size();
            ASSERT_GT(n, 0u);
            const double med = n % 2 ? e[k][n / 2] : 0.5 * (e[k][n / 2 - 1] + e[k][n / 2]);
            const double q90 = e[k][std::min(n - 1, size_t(std::ceil(0.9 * double(n))) - 1)];
            std::printf("[figures] %s %s mesh h %.2f %s: %zu data, median %.2f%%, p90 %.2f%%, worst %.2f%% "
                        "(%d water levels, %d nodes)\n",
                        model, ds->Semistructured.use_dense_rect_mesh ? "rectangular" : "adaptive", h, names[k], n,
                        100 * med, 100 * q90, 100 * e[k].back(), ds->Model_grid.nwater,
                        ds->Semistructured.number_nodes_ss);
            EXPECT_LE(med, median) << model << " h " << h << " " << names[k];
            EXPECT_LE(q90, p90) << model << " h " << h << " " << names[k];
        }
    }
};

constexpr int Nx = 10, Ny = 4;

// The water column of an underwater survey: even levels about as thick as the horizontal node
// spacing (0.25 over grid lines 1 apart) between the water surface and the bottom, and every
// mesh cell has a height. Where a corner of the ground stands above the water the column
// follows the ground with two levels of air above the water surface, and the wet nodes are
// marked. Either adaptive mesh, with the marked rings of buffer blocks of a water survey, is
// conforming.
TEST_F(Water_Layer_Test, WaterLevelsOfTheMesh)
{
    const auto data = Line_Data(Nx, Ny);
    Read(Underwater_Survey(Nx, Ny, data, 20, 3.0));
    ASSERT_FALSE(HasFatalFailure());
    const Model_Grid& g = ds->Model_grid;
    ASSERT_EQ(g.Underwater.mode, 1);
    EXPECT_EQ(g.nwater, 12);
    EXPECT_EQ(g.nwater_top, 0);
    EXPECT_EQ(g.lz_total, g.lz + 12);
    EXPECT_EQ(g.Underwater.follow_surface, 0);
    for (int k = 0; k <= 12; ++k) EXPECT_NEAR(g.zwater[k], 0.25f * k, 1e-5) << k;
    // Water surface at elevation 3 (z -3), the bottom at 0.
    for (int32_t k = 1; k <= 13; ++k) EXPECT_NEAR(Node_Z(g.lx / 2, g.ly / 2, k), 0.25f * (k - 1) - 3.0f, 1e-4) << k;
    for (int32_t s = 0; s < g.lx * g.ly; ++s) ASSERT_EQ(g.water_flag[s], 0) << s;
    Expect_Columns_Descend();
    Expect_Conforming_Mesh();

    // A corner of the ground 0.5 above the water: the column follows the surface; 0.5 of
    // water takes two levels.
    Read(Underwater_Survey(Nx, Ny, data, 20, 0.5, 1.0));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(g.Underwater.land_present, 1);
    EXPECT_EQ(g.Underwater.follow_surface, 1);
    EXPECT_EQ(g.nwater_top, 2);
    EXPECT_EQ(g.nwater, 2 + 2);
    int wet = 0, dry = 0;
    for (int32_t s = 0; s < g.lx * g.ly; ++s) (g.water_flag[s] ? wet : dry)++;
    EXPECT_GT(wet, 0);
    EXPECT_GT(dry, 0);
    // The top of the mesh is 0.1 above the highest ground, the water surface two levels down
    // over wet nodes.
    const int32_t far = (g.ly - 1) * g.lx + g.lx - 1;
    ASSERT_EQ(g.water_flag[far], 1);
    EXPECT_NEAR(Node_Z(g.lx - 1, g.ly - 1, 1), -(g.Underwater.mesh_top_elevation), 1e-4);
    EXPECT_NEAR(Node_Z(g.lx - 1, g.ly - 1, 3), -g.Underwater.elevation, 1e-4);
    Expect_Columns_Descend();
    Expect_Conforming_Mesh();
    rt.assign(size_t(g.nmodel_blocks + 1), 100.0f);
    EXPECT_EQ(Run(), 0);
    for (int32_t i = 0; i < ds->mdata; ++i) ASSERT_TRUE(std::isfinite(rm[i]) && rm[i] > 0) << i;
    EXPECT_EQ(Message_Box_Transcript().size(), 0u) << Last_Box_Text();
}

// Both meshes reach the series within 1 % (median) and 3 % (p90) at every depth, deep water
// (levels growing from the bottom) included: the water levels near the electrodes are about as
// thick as the horizontal node spacing (thinner levels read the short dipoles high on both
// meshes: 2.8 % with 4 levels in 0.5 of water, 19 % with 10), and on the
// adaptive mesh the marks of the model cells reach three rings of buffer blocks (with one,
// the long offsets read 1 % to 2 % low: the current spreads far in the conductive layer, out
// beside the lines through the coarse buffer).
constexpr double Gate_Median = 0.01, Gate_P90 = 0.03;

// Electrodes on the bottom of a water layer over a half-space are a source at the bottom of
// the top layer of a two-layer earth.
TEST_F(Water_Layer_Test, SubmergedElectrodesMatchTheImageSeries)
{
    const auto data = Line_Data(Nx, Ny);
    for (int32_t dense_rect : {1, 0})
        for (double h : {0.5, 1.0, 2.0, 8.0}) {
            SCOPED_TRACE(testing::Message() << "h " << h << " rectangular " << dense_rect);
            Read(Underwater_Survey(Nx, Ny, data, 20, h), dense_rect);
            ASSERT_FALSE(HasFatalFailure());
            rt.assign(size_t(ds->Model_grid.nmodel_blocks + 1), 100.0f);
            ASSERT_EQ(Run(), 0);
            Expect_Gate("submerged", 20, 100, h, h, Gate_Median, Gate_P90);
        }
}

// Electrodes floating on a water layer over a half-space are on the surface of a two-layer
// earth. The water bottom is a boundary of the model: the cells above it are water.
TEST_F(Water_Layer_Test, FloatingElectrodesMatchTheImageSeries)
{
    const auto data = Line_Data(Nx, Ny);
    // The water depths of the gate are bottoms of model layers, so that the model can hold
    // them.
    Read(Grid_Survey_Text(Nx, Ny, 1.0, data, 100, 0));
    ASSERT_FALSE(HasFatalFailure());
    std::vector<double> depths;
    for (int L = 1; L <= 3; ++L) depths.push_back(ds->Model_grid.zdepth[L]);
    for (int32_t dense_rect : {1, 0})
        for (double h : depths) {
            SCOPED_TRACE(testing::Message() << "h " << h << " rectangular " << dense_rect);
            Read(Floating_Survey(Nx, Ny, data, 20, h), dense_rect);
            ASSERT_FALSE(HasFatalFailure());
            Model_Grid& g = ds->Model_grid;
            ASSERT_EQ(g.Underwater.mode, 3);
            // The electrodes float on the top of the mesh: no water levels above them.
            EXPECT_EQ(g.nwater, 0);
            EXPECT_EQ(g.lz_total, g.lz);
            g.Calculate_Blocks_Centers();
            ASSERT_EQ(ds->Set_Sharp_Boundary(), 0);
            rt.assign(size_t(g.nmodel_blocks + 1), 100.0f);
            int water = 0;
            for (int32_t b = 0; b < g.nmodel_blocks; ++b)
                if (ds->Sharp_boundary.groupno[b] == 0) rt[b] = 20.0f, ++water;
            EXPECT_GT(water, 0);
            EXPECT_LT(water, g.nmodel_blocks);
            ASSERT_EQ(Run(), 0);
            Expect_Gate("floating", 20, 100, h, 0, Gate_Median, Gate_P90);
        }
}

} // namespace
