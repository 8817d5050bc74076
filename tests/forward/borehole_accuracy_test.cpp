// Electrodes in boreholes: the forward model of a cross-hole survey against the exact values of
// a buried point source and its image, on the default and the rectangular mesh, for two grid
// spacings and the vertical mesh sizes; and the mesh levels that put every electrode depth on a
// node level.
#include "forward/forward_model.h"

#include "borehole_survey.h"
#include "data/survey_file_reading.h"
#include "earth_models.h"
#include "forward_fixture.h"
#include "inversion/inversion_driver.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

class Borehole_Test : public Forward_Test {
protected:
    void Adjust_Limits(Limits_Record& lim) override
    {
        lim.nodes_z_max = 200;
        lim.nodes_max = 4000000;
        lim.max_layers = 30;
    }

    // Reads the survey and sets it up as an inversion run does before its first forward model:
    // the run's settings (buried electrodes keep at most one trimmed buffer block), the mesh
    // levels and the mesh of `dense_rect` (0 the default mesh, 1 the rectangular one).
    void Read(const Borehole_Layout& l, int32_t dense_rect, int32_t meshz = 0, int32_t uniform_z_layer = 3,
              bool settings_read = false)
    {
        data = Borehole_Data(l);
        Load(Borehole_Survey_Text(l, data));
        ds->nbatch = 0;
        ASSERT_EQ(Parse_Data_File(*ds, nullptr), 0) << Last_Box_Text();
        Adjust_Inversion_Settings_File(*ds, nullptr);
        ds->Model_grid.meshz = meshz;
        ds->Model_grid.uniform_z_layer = uniform_z_layer;
        ds->Semistructured.use_dense_rect_mesh = dense_rect;
        if (settings_read) ds->Set_Adaptive_Mesh_Type();
        ASSERT_EQ(Inversion_Set_Initial_Inversion_Settings(*ds, folder.c_str()), 0);
        ASSERT_EQ(ds->Set_Inversion_Model_Settings(nullptr), 0) << Last_Box_Text();
        ASSERT_EQ(ds->Set_Model_Mesh_XYZ(), 0);
        ASSERT_EQ(ds->Call_Start_SemiStructured(), 0);
        ds->Find_Max_Elements();
        Set_Initial_Settings_Data(*ds);
        ds->LS_method.jacob = 0;
        rm.assign(size_t(2 * ds->mdata + 1), 0);
        ydiff.assign(rm.size(), 0);
    }

    // The forward model of a 100 ohm-m half-space; the spread of |rho_a / 100 - 1| by datum.
    Error_Spread Half_Space_Errors()
    {
        const Model_Grid& g = ds->Model_grid;
        std::vector<float> rt(size_t(g.nmodel_blocks + 1), 100.0f);
        float misfit = -1;
        EXPECT_EQ(Forward_Model_Real(*ds, 0, rt.data(), rm.data(), nullptr, &misfit, ydiff.data(), nullptr), 0)
            << Last_Box_Text();
        std::vector<double> e;
        for (int32_t i = 0; i < ds->mdata; ++i) e.push_back(std::fabs(rm[i] / 100.0 - 1.0));
        return Spread_Of(e);
    }

    std::vector<Borehole_Datum> data;
    std::vector<float> rm, ydiff;
};

struct Mesh_Case {
    const char* name;
    int32_t dense_rect;
    double spacing;
    double median; // gate of the median error
    bool settings_read = false; // the mesh a settings file or the mesh dialog sets
};

// The gate on the default and the rectangular mesh, 1 m and 0.5 m grid lines, and on the default
// mesh as a settings file or the mesh dialog sets it; and a finer vertical mesh is never worse
// than a coarser one by more than a fifth.
TEST_F(Borehole_Test, HalfSpaceAcrossAndAlongTheHoles)
{
    const Mesh_Case cases[] = {{"default", 0, 1.0, 0.005},
                               {"default", 0, 0.5, 0.005},
                               {"rectangular", 1, 1.0, 0.005},
                               {"rectangular", 1, 0.5, 0.005},
                               {"default after a settings file", 0, 1.0, 0.005, true},
                               {"default after a settings file", 0, 0.5, 0.005, true}};
    for (const Mesh_Case& c : cases) {
        Error_Spread previous;
        // The default and the finest vertical mesh on 1 m grid lines; 0.5 m lines at the default.
        const std::vector<int32_t> sizes = c.spacing == 1.0 ? std::vector<int32_t>{1, 3} : std::vector<int32_t>{1};
        for (const int32_t meshz : sizes) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.spacing) + " m, vertical " +
                         std::to_string(meshz));
            TearDown();
            SetUp();
            Borehole_Layout l;
            l.grid_spacing = c.spacing;
            Read(l, c.dense_rect, meshz, 3, c.settings_read);
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_EQ(ds->mdata, int32_t(data.size()));
            const Error_Spread s = Half_Space_Errors();
            std::printf("[figures] cross-hole half-space, %s mesh, %.1f m grid lines, vertical mesh %d: %d data, %d "
                        "nodes, %d levels, median %.2f%%, p90 %.2f%%, max %.2f%%\n",
                        c.name, c.spacing, meshz, ds->mdata, ds->Semistructured.number_nodes_ss, ds->Model_grid.lz,
                        100 * s.median, 100 * s.p90, 100 * s.max);
            EXPECT_LE(s.median, c.median);
            EXPECT_LE(s.p90, 0.02);
            EXPECT_LE(s.max, 0.04);
            if (meshz > sizes.front()) {
                EXPECT_LE(s.p90, 1.2 * previous.p90);
                EXPECT_LE(s.max, 1.2 * previous.max);
            }
            previous = s;
        }
    }
}

// Every electrode depth is a node level, and an electrode is tied to the one node under it; the
// setting of nodes between adjacent electrodes sets the levels between them.
TEST_F(Borehole_Test, ElectrodeDepthsAreNodeLevels)
{
    for (const int32_t between : {2, 3, 4}) {
        SCOPED_TRACE(between);
        TearDown();
        SetUp();
        Borehole_Layout l;
        Read(l, 1, 1, between);
        ASSERT_FALSE(HasFatalFailure());
        const Model_Grid& g = ds->Model_grid;
        for (int32_t e = 0; e < ds->num_point_elecs; ++e) {
            const Point_Electrode& p = ds->point_elec[e];
            EXPECT_EQ(p.elec_int.elec_number_nodes, 1) << e;
            EXPECT_NEAR(g.zmesh[p.node_k - g.nwater - 1], p.dloc, 1e-4) << e;
        }
        // Between the electrodes at 7 and 8 m (no layer boundary there) lie `between` levels.
        int32_t inside = 0;
        for (int32_t k = 0; k < g.lz; ++k) inside += g.zmesh[k] > 7.0001f && g.zmesh[k] < 7.9999f;
        EXPECT_EQ(inside, between);
        EXPECT_GE(ds->Semistructured.Fine_Levels(), g.deepest_electrode_level + 2);
    }
}

} // namespace
