// Whole inversions by the roads of large surveys: the step solved by conjugate gradients on
// the wavelet-compressed Jacobian, and the grid in 2 x 2 segments forward-modelled segment by
// segment, each against the same survey inverted on one mesh with the whole Jacobian.
#include "inversion_run_fixture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

class Large_Survey_Run_Test : public Inversion_Run_Test {
protected:
    float first_misfit = 0; // percent, after the first iteration of the last run
    // A 10 ohm-m block under the middle of an n x n electrode grid, in 100 ohm-m.
    std::string Block_Survey(int n)
    {
        const float middle = float(n - 1) / 2;
        return Make_Survey(n, [middle](const Model_Block& b) {
            return std::fabs(Centre(b, 0) - middle) < 1.0f && std::fabs(Centre(b, 1) - middle) < 1.0f &&
                           Centre(b, 2) > 0.3f && Centre(b, 2) < 1.2f
                       ? 10.0f
                       : 100.0f;
        });
    }

    // Both runs lower the misfit, the second to about the first's, and their models agree.
    void Expect_Same_Model(const char* name, const Inverse_File& a, float a_first, const Inverse_File& b)
    {
        ASSERT_EQ(a.last_blocks.size(), b.last_blocks.size());
        ASSERT_FALSE(a.last_blocks.empty());
        const Model_Difference d = Log_Difference(a.last_blocks, b.last_blocks);
        std::printf("[figures] %s: %zu and %zu iterations, misfit %.3f%% -> %.3f%% and %.3f%% -> %.3f%%, ln rho "
                    "difference largest %.4f rms %.4f\n",
                    name, a.iterations.size(), b.iterations.size(), double(a_first), double(a.last_misfit),
                    double(first_misfit), double(b.last_misfit), d.largest, d.rms);
        EXPECT_LT(a.last_misfit, 0.75f * a_first);
        EXPECT_LT(b.last_misfit, 0.75f * first_misfit);
        EXPECT_LT(b.last_misfit, 1.1f * a.last_misfit);
        EXPECT_LT(d.rms, 0.05);
        EXPECT_LT(d.largest, 0.25);
    }

    // Inverts the survey with `settings` applied after it is read; the final model of the
    // inverse-model file, its misfit and its iteration count.
    Inverse_File Run(const std::string& survey, const std::string& name, const std::function<void(Data_Set&)>& settings)
    {
        EXPECT_TRUE(Read_Survey(survey));
        Data_Set& ds = *Data_set;
        ds.LS_method.reduceside = 0;
        settings(ds);
        const std::string inv = (root / name).string();
        EXPECT_EQ(Invert(survey, "file " + inv + "\n"), 0);
        EXPECT_TRUE(Has_Box("Message", "Inversion completed"));
        // The Jacobian of these roads is kept compressed only: no report of rows that were
        // never written.
        EXPECT_FALSE(Has_Box("Message", "Error in reading Jacobian file"));
        EXPECT_EQ(Work_Files_Left(), std::vector<std::string>{});
        first_misfit = ds.rmsl[1];
        return Read_Inverse_File(inv);
    }
};

// The compressed Jacobian (cut-off 0.01) against the whole one, both by conjugate gradients.
TEST_F(Large_Survey_Run_Test, CompressedJacobianRunAgreesWithTheWholeJacobian)
{
    const std::string survey = Block_Survey(5);
    ASSERT_FALSE(survey.empty());
    auto common = [](Data_Set& ds) {
        ds.LS_method.nit = 4;
        ds.LS_method.incomplete_solve = 2;
    };
    const Inverse_File whole = Run(survey, "whole.inv", [&](Data_Set& ds) {
        common(ds);
        ds.LS_method.data_compression = 0;
    });
    const float whole_first = first_misfit;
    const Inverse_File compressed = Run(survey, "compressed.inv", [&](Data_Set& ds) {
        common(ds);
        ds.LS_method.data_compression = 1;
        ds.LS_method.compress_type = 1;
        ds.LS_method.cut_off = 0.01f;
    });
    Data_set->LS_method.data_compression = 0;
    Expect_Same_Model("compressed against whole Jacobian (cut-off 0.01)", whole, whole_first, compressed);
}

// The grid in 2 x 2 segments (the survey's size minimums lowered so a small survey stays
// segmented) against one mesh: both runs converge to models that agree.
TEST_F(Large_Survey_Run_Test, TwoByTwoSegmentsAgreeWithOneMesh)
{
    const std::string survey = Block_Survey(7);
    ASSERT_FALSE(survey.empty());
    auto common = [](Data_Set& ds) {
        ds.LS_method.nit = 4;
        Model_Grid& g = ds.Model_grid;
        g.splice_setting_a = g.splice_setting_b = g.min_blocks_subdivide = 1;
        g.segment_overlap = 2;
    };
    const Inverse_File one = Run(survey, "one_mesh.inv", [&](Data_Set& ds) {
        common(ds);
        ds.Model_grid.num_splice_x = ds.Model_grid.num_splice_y = 1;
    });
    const float one_first = first_misfit;
    const Inverse_File split = Run(survey, "segments.inv", [&](Data_Set& ds) {
        common(ds);
        ds.Model_grid.num_splice_x = ds.Model_grid.num_splice_y = 2;
    });
    EXPECT_EQ(Data_set->Model_grid.num_splice, 4);
    Data_set->Model_grid.num_splice_x = Data_set->Model_grid.num_splice_y = 1;
    Expect_Same_Model("one mesh against 2 x 2 segments", one, one_first, split);
    // The summary gives the average of the segment meshes. Together they cover the grid with
    // overlaps and buffers, so they average more than a quarter of the one mesh, and no more
    // than the largest of them.
    const auto number_after = [&](const char* name, const std::string& start) {
        std::ifstream in(root / name);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t at = text.find(start);
        return at == std::string::npos ? -1L : std::atol(text.c_str() + at + start.size());
    };
    const long whole = number_after("one_mesh.inv", "Finite-element semistructured mesh used=");
    const long average = number_after("segments.inv", "Finite-element average number nodes in segment ");
    const long largest = number_after("segments.inv", "Maximum number of nodes in a segment is ");
    EXPECT_GT(whole, 0);
    EXPECT_GT(average, whole / 4);
    EXPECT_LE(average, largest);
    // On this small grid every segment's data reach across it, so each segment mesh is the one
    // mesh and so is their average.
    if (largest == whole) EXPECT_EQ(average, whole);
}
