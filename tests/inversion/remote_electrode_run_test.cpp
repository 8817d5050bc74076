// Whole inversions of data with remote electrodes: exact pole-pole and pole-dipole values of a
// two-layer earth (the closed-form image series) must be fitted to within the forward model's
// accuracy, every iteration's misfit at or below the one before.
#include "inversion_run_fixture.h"

#include <algorithm>
#include <fstream>

namespace {

// Pole-pole (C1-P1 of 1 to `reach` spacings) and pole-dipole data (C1-P1 of 1 to reach - 1
// spacings, P2 the next electrode) along every line in x and y of an nx x ny grid of
// electrodes 1 m apart.
std::vector<Grid_Datum> Remote_Electrode_Data(int nx, int ny, int reach)
{
    std::vector<Grid_Datum> data;
    for (int along_y = 0; along_y < 2; ++along_y) {
        const int lines = along_y ? nx : ny, length = along_y ? ny : nx;
        for (int line = 0; line < lines; ++line) {
            auto at = [&](int k) {
                return along_y ? Surface_Point{double(line), double(k)} : Surface_Point{double(k), double(line)};
            };
            for (int i = 0; i < length; ++i)
                for (int a = 1; a <= reach && i + a < length; ++a) {
                    data.push_back({2, at(i), {}, at(i + a), {}, 0});
                    if (a < reach && i + a + 1 < length) data.push_back({3, at(i), {}, at(i + a), at(i + a + 1), 3});
                }
        }
    }
    return data;
}

float Median(std::vector<float> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0f : v[v.size() / 2];
}

} // namespace

// On one mesh, and on a longer grid run in two segments whose meshes stop short of each other
// (data of short reach, so neither segment widens over the whole grid).
TEST_F(Inversion_Run_Test, ExactTwoLayerPolePoleAndPoleDipoleData)
{
    struct Case {
        const char* name;
        int nx, ny, reach, segments;
    };
    for (const Case c : {Case{"one mesh", 5, 5, 4, 1}, Case{"2 x 1 segments", 14, 3, 3, 2}}) {
        SCOPED_TRACE(c.name);
        const double rho1 = 100, rho2 = 50;
        const std::vector<Grid_Datum> data = Remote_Electrode_Data(c.nx, c.ny, c.reach);
        // The interface at the second layer boundary the program lays out for this survey.
        const std::string survey = (root / "two_layer.dat").string();
        std::ofstream(survey) << Grid_Survey_Text(c.nx, c.ny, 1.0, data, 100.0, 1);
        ASSERT_TRUE(Read_Survey(survey));
        ASSERT_GE(Data_set->Model_grid.nlayers, 4);
        const double h = Data_set->Model_grid.zdepth[2] * Data_set->spxx;
        std::vector<double> values;
        for (const Grid_Datum& d : data) values.push_back(Two_Layer_Apparent_Resistivity(d, rho1, rho2, h));
        std::ofstream(survey, std::ios::trunc) << Grid_Survey_Text(c.nx, c.ny, 1.0, data, 100.0, 1, values);

        before_run = [&c](Data_Set& d) {
            d.LS_method.nit = 6;
            Model_Grid& g = d.Model_grid;
            g.num_splice_x = c.segments;
            g.num_splice_y = 1;
            if (c.segments > 1) {
                g.splice_setting_a = g.splice_setting_b = g.min_blocks_subdivide = 1;
                g.segment_overlap = 1;
            }
        };
        const std::string inv = (root / "two_layer.inv").string();
        EXPECT_EQ(Invert(survey, "file " + inv + "\n"), 0);
        EXPECT_TRUE(Has_Box("Message", "Inversion completed"));
        const Data_Set& ds = *Data_set;
        EXPECT_EQ(ds.LS_method.reduceside, 3); // the default side-block reduction
        const Model_Grid& g = ds.Model_grid;
        if (c.segments > 1) {
            ASSERT_EQ(g.num_splice, c.segments);
            ASSERT_LT(g.segment_x2[0], g.ngridx - 1); // the first segment stops short of the grid's end
        }
        const Inverse_File file = Read_Inverse_File(inv);
        ASSERT_GE(file.misfits.size(), 3u);
        std::string listing;
        for (size_t i = 0; i < file.misfits.size(); ++i) {
            listing += " " + std::to_string(file.misfits[i]).substr(0, 5);
            // Segments take the sensitivities of the blocks outside them from the half-space, so
            // at the floor a step may miss by a hair.
            const float allowed = c.segments > 1 ? 1.01f : 1.0f;
            if (i > 0) {
                EXPECT_LE(file.misfits[i], allowed * file.misfits[i - 1]) << "iteration " << i + 1;
            }
        }
        EXPECT_LT(file.last_misfit, 1.0f);

        // The two layers come back: the median block of the top layer and of the layers below
        // the interface.
        ASSERT_EQ(file.last_blocks.size(), size_t(g.nmodel_blocks));
        std::vector<float> top, bottom;
        for (int32_t k = 0; k < g.nmodel_blocks; ++k) {
            const float z = Centre(g.blocks[k], 2);
            if (z < g.zdepth[1]) top.push_back(file.last_blocks[size_t(k)]);
            if (z > g.zdepth[2]) bottom.push_back(file.last_blocks[size_t(k)]);
        }
        const float top_median = Median(top), bottom_median = Median(bottom);
        std::printf("[figures] %s, exact two-layer data (%g over %g ohm-m at %.3f m), %d pole-pole and pole-dipole "
                    "data: misfits%s %%; median top layer %.1f, below the interface %.1f ohm-m\n",
                    c.name, rho1, rho2, h, ds.mdata, listing.c_str(), double(top_median), double(bottom_median));
        EXPECT_NEAR(top_median, rho1, 0.1 * rho1);
        EXPECT_NEAR(bottom_median, rho2, 0.15 * rho2);
    }
}
