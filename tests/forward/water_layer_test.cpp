// Surveys with a water layer, read by the real readers: the water levels of the mesh (a
// uniform water column, and one that follows the ground where some of it stands above the
// water), and the forward model against the image series of a two-layer earth, for
// electrodes on the bottom of the water (underwater survey) and floating on its surface
// (floating-electrode survey). Electrodes run out to the outer grid lines. Underwater bottoms
// whose surface nodes disagree with the grid crossings (ground between the grid lines, a
// crossing just under the water surface) still give meshes without a folded column or
// element.
#include "forward/forward_model.h"

#include "data/survey_file_reading.h"
#include "inversion/inversion_driver.h"
#include "mesh/element_volume_check.h"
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
    void Read(const std::string& text, int32_t dense_rect = 0, int32_t refine_topography = 0)
    {
        Load(text);
        ds->nbatch = 0;
        ds->Model_grid.Topography.refine_topography = refine_topography;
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

    // z of node (i, j) (0-based) of mesh level k (1-based, water levels first).
    float Node_Z(int32_t i, int32_t j, int32_t k) const
    {
        const Model_Grid& g = ds->Model_grid;
        return g.znodet[int64_t(k - 1) * g.lx * g.ly + int64_t(j) * g.lx + i];
    }

    // Every column of the mesh runs strictly downwards from level to level; returns the
    // thinnest cell height of any column.
    float Expect_Columns_Descend() const
    {
        const Model_Grid& g = ds->Model_grid;
        int bad = 0;
        float thinnest = 1e30f;
        for (int32_t j = 0; j < g.ly; ++j)
            for (int32_t i = 0; i < g.lx; ++i)
                for (int32_t k = 1; k < g.lz + g.nwater; ++k) {
                    thinnest = std::min(thinnest, Node_Z(i, j, k + 1) - Node_Z(i, j, k));
                    if (!(Node_Z(i, j, k + 1) > Node_Z(i, j, k)) && bad++ < 3)
                        ADD_FAILURE() << "node " << i << "," << j << " level " << k << ": " << Node_Z(i, j, k)
                                      << " then " << Node_Z(i, j, k + 1);
                }
        EXPECT_EQ(bad, 0);
        return thinnest;
    }

    // The mesh of a uniform 100 ohm-m model, built as a forward model builds it.
    void Build_Uniform_Mesh()
    {
        rt.assign(size_t(ds->Model_grid.nmodel_blocks + 1), 100.0f);
        Build_Mesh_Of_Model(rt);
    }

    // Every element of that mesh has a positive volume and every hexahedron a split whose
    // tetrahedra are all positive (the build refuses it otherwise), checked here on its own:
    // no element is solved with a tetrahedron turned inside out. Hexahedra twisted so that one
    // split has one are counted; they are solved by their other split.
    void Expect_Positive_Elements()
    {
        Build_Uniform_Mesh();
        ASSERT_FALSE(HasFatalFailure());
        const SemiStructured& ss = ds->Semistructured;
        int folded = 0, unsound = 0, twisted = 0;
        for (int32_t e = 0; e < ss.number_elements; ++e) {
            const Mesh_Element& m = ss.elements[e];
            folded += Signed_Element_Volume(m) > 0 ? 0 : 1;
            if (m.tetra) continue;
            const Hexahedron_Splits h = Split_Volumes(m.x, m.y, m.z);
            unsound += h.Any_Sound() ? 0 : 1;
            twisted += h.Sound(0) && h.Sound(1) ? 0 : 1;
        }
        std::printf("[figures] %d elements, %d hexahedra with a split tetrahedron turned inside out, solved by "
                    "their other split; %d with no sound split\n",
                    ss.number_elements, twisted, unsound);
        EXPECT_GT(ss.number_elements, 0);
        EXPECT_EQ(folded, 0);
        EXPECT_EQ(unsound, 0);
        ds->Semistructured.Free_Arrays_ss();
    }

    // The adaptive mesh of a uniform model, built as a forward model builds it, is conforming.
    void Expect_Conforming_Mesh()
    {
        Build_Uniform_Mesh();
        ASSERT_FALSE(HasFatalFailure());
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
            const size_t n = e[k].size();
            ASSERT_GT(n, 0u);
            const Error_Spread f = Spread_Of(e[k]);
            std::printf("[figures] %s %s mesh h %.2f %s: %zu data, median %.2f%%, p90 %.2f%%, worst %.2f%% "
                        "(%d water levels, %d nodes)\n",
                        model, ds->Semistructured.use_dense_rect_mesh ? "rectangular" : "adaptive", h, names[k], n,
                        100 * f.median, 100 * f.p90, 100 * f.max, ds->Model_grid.nwater,
                        ds->Semistructured.number_nodes_ss);
            EXPECT_LE(f.median, median) << model << " h " << h << " " << names[k];
            EXPECT_LE(f.p90, p90) << model << " h " << h << " " << names[k];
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

// Underwater bottoms whose surface nodes disagree with the grid crossings. The mesh takes its
// top and its land from the surface nodes: ground between the grid lines above the water
// (from the finer topography grid, all crossings under water) would otherwise get its water
// levels in reverse order, ground between the lines above the crossings' mesh top air levels
// running upwards, and a crossing 1 mm under the water surface its column squeezed into 1 mm.
// Every column descends with cells at least 0.01 high, every element of both meshes has a
// positive volume and is solved without a tetrahedron turned inside out (the steep shore of
// the mound twists 8 thin air cells of the first water level, which their sound split
// solves), and with water as resistive as the ground, where the bottom's shape does not
// matter, the electrodes 1 below the water surface read the buried half-space.
TEST_F(Water_Layer_Test, UnderwaterBottomsBetweenGridLinesGiveSoundMeshes)
{
    const auto data = Line_Data(Nx, Ny);
    constexpr int margin = 1;
    // The bottom: flat at 0 but for a mound of height `mound` centred between the grid lines
    // at (4.5, 1.5), given at every grid crossing and at every mesh node within 2 of the
    // mound (so that the crossings and the finer grid take it exactly there); the margin
    // corner crossing at `corner`.
    auto bottom = [&](double mound, double corner) {
        std::vector<Topography_Point> p;
        auto at = [&](double x, double y) {
            const double r2 = (x - 4.5) * (x - 4.5) + (y - 1.5) * (y - 1.5);
            return mound * std::exp(-r2 / (2 * 0.7 * 0.7));
        };
        for (int j = -margin; j < Ny + margin; ++j)
            for (int i = -margin; i < Nx + margin; ++i)
                p.push_back({double(i), double(j), i == -margin && j == -margin ? corner : at(i, j)});
        for (int j = -2; j <= 14; ++j)
            for (int i = 10; i <= 26; ++i)
                if (i % 4 != 0 || j % 4 != 0) p.push_back({0.25 * i, 0.25 * j, at(0.25 * i, 0.25 * j)});
        return p;
    };
    struct Case {
        const char* name;
        double surface, mound, corner;
        int32_t refine;
        double rho_w;
    };
    const Case cases[] = {
        {"ground between grid lines above the water", 0.5, 0.6, 0.0, 1, 20},
        {"ground between grid lines above the crossings' mesh top", 0.5, 0.9, 0.6, 1, 20},
        {"a crossing 1 mm under the water surface", 1.0, 0.0, 0.999, 0, 100},
    };
    for (const Case& c : cases)
        for (int32_t dense_rect : {1, 0}) {
            SCOPED_TRACE(testing::Message() << c.name << ", rectangular " << dense_rect);
            Read(Underwater_Bottom_Survey(Nx, Ny, margin, data, c.rho_w, c.surface, bottom(c.mound, c.corner)),
                 dense_rect, c.refine);
            ASSERT_FALSE(HasFatalFailure());
            const Model_Grid& g = ds->Model_grid;
            ASSERT_EQ(g.Underwater.mode, 1);
            // The case is what it says: the surface nodes stand higher than the crossings.
            const float E = g.Underwater.elevation;
            const int64_t crossings = int64_t(g.ngridx) * g.ngridy, nodes = int64_t(g.lx) * g.ly;
            const float top_crossing = *std::max_element(g.Topography.topoelec, g.Topography.topoelec + crossings);
            const float top_node = *std::max_element(g.surface_z, g.surface_z + nodes);
            if (c.corner == 0) {
                EXPECT_LT(top_crossing, E - 0.1f); // every crossing under water
                EXPECT_GT(top_node, E);
            } else if (c.refine) {
                EXPECT_GE(top_crossing, E); // land at a crossing
                EXPECT_GT(top_node, top_crossing + 0.1f);
            } else {
                EXPECT_NEAR(E - top_crossing, 0.001f, 1e-4f);
            }
            EXPECT_EQ(g.Underwater.land_present, 1);
            EXPECT_GE(g.Underwater.mesh_top_elevation, top_node + 0.1f - 1e-5f);
            const float thinnest = Expect_Columns_Descend();
            std::printf("[figures] %s, %s mesh: %d water levels, thinnest cell %.4f, mesh top %.3f, water %.3f, "
                        "highest node %.3f, highest crossing %.3f\n",
                        c.name, dense_rect ? "rectangular" : "adaptive", g.nwater, thinnest,
                        g.Underwater.mesh_top_elevation, E, top_node, top_crossing);
            EXPECT_GE(thinnest, 0.01f);
            Expect_Positive_Elements();
            ASSERT_FALSE(HasFatalFailure());

            rt.assign(size_t(g.nmodel_blocks + 1), 100.0f);
            ASSERT_EQ(Run(), 0) << Last_Box_Text();
            for (int32_t i = 0; i < ds->mdata; ++i) ASSERT_TRUE(std::isfinite(rm[i]) && rm[i] > 0) << i;
            if (c.rho_w == 100) Expect_Gate("buried half-space", 100, 100, c.surface, c.surface, Gate_Median, Gate_P90);
        }
}

} // namespace
