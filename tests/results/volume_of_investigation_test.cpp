// The volume of investigation of two models: the index against its definition, clipping and
// normalising, the refusals, and the files it writes.
#include "analysis_fixture.h"

#include "results/volume_of_investigation.h"

#include "platform/memory.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {
class Voi_Test : public Analysis_Test {
protected:
    std::vector<float> r1, r2;

    // Two layers of 2 x 2 cells, 1 unit wide, layers 0-1 and 1-3 deep.
    void SetUp() override
    {
        Analysis_Test::SetUp();
        Model_Grid& g = ds->Model_grid;
        g.ngridx = g.ngridy = 3;
        g.nlayers = 2;
        g.nmodel_blocks = 8;
        g.blocks = Allocate_Array<Model_Block>(9);
        g.zdepth = Allocate_Array<float>(4);
        g.zdepth[1] = 1, g.zdepth[2] = 3;
        for (int k = 0; k < 8; ++k) {
            g.blocks[k].xc = 0.5f + float(k % 2);
            g.blocks[k].yc = 0.5f + float((k / 2) % 2);
            g.blocks[k].zc = k < 4 ? 0.5f : 2.0f;
        }
        ds->iteration_voi = 3;
        std::snprintf(ds->namefile_inv, sizeof ds->namefile_inv, "%s/voi.inv", Private_Temp_Dir().c_str());
        r1.assign(8, 100);
        r2.assign(8, 100);
    }
    void TearDown() override
    {
        Release_Array(ds->Model_grid.blocks);
        Release_Array(ds->Model_grid.zdepth);
    }
    std::string File(const char* suffix) { return Read(Private_Temp_Dir() + "/voi_Iter3" + suffix); }
};
} // namespace

TEST_F(Voi_Test, ResistivityIndexIsTheModelChangeOverTheReferenceChange)
{
    ds->Voi_Files.ref_res[0] = 10, ds->Voi_Files.ref_res[1] = 1000;
    // Top layer: the models agree (index 0) or half follow; deep layer: each follows its own
    // reference (1), and one cell overshoots (5 and 2000, about 1.30).
    const float low[8] = {100, 100, 100, 50, 10, 10, 10, 5};
    const float high[8] = {100, 100, 100, 500, 1000, 1000, 1000, 2000};
    r1.assign(low, low + 8);
    r2.assign(high, high + 8);
    Voi_Result r;
    ASSERT_EQ(Calculate_Resistivity_VOI(*ds, r1.data(), r2.data(), nullptr, r), 0);
    EXPECT_NEAR(r.max, std::log(400.0) / std::log(100.0), 1e-5);
    EXPECT_NEAR(r.max, 1.30, 0.005);
    EXPECT_EQ(r.above_limit, 1);
    EXPECT_EQ(r.largest_block, 8);
    EXPECT_EQ(r.largest_layer, 2);
    EXPECT_EQ(r.largest_cell, 4);
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(r.voi[k], 0);
    EXPECT_NEAR(r.voi[3], 0.5, 1e-6);
    for (int k = 4; k < 8; ++k) EXPECT_NEAR(r.voi[k], 1, 1e-6); // the overshoot clipped
    for (int k = 0; k < 8; ++k) EXPECT_FLOAT_EQ(r.normalised[k], r.voi[k]); // divided by min(1, largest)
    // Depth profile: near 0 at the top, near 1 in the deepest layer (before clipping).
    EXPECT_LT(r.layer_average[0], 0.2);
    EXPECT_GT(r.layer_average[1], 0.8);

    const std::string table = File("_Res_VOI.txt");
    EXPECT_EQ(table.rfind("Calculate_Iteration_VOI Resistivity\nReference resistivities 10.000 and 1000.000\n"
                          "First cell   100.00,  100.00  Last cell     5.00, 2000.00\n",
                          0),
              0u);
    EXPECT_NE(table.find("Anomalous VOI found at block 8 layer 2 cell 4 rt1   5.0000 rt2 2000.0000\n"
                         "Number of cells with VOI more than 1.05 is 1\n"),
              std::string::npos);
    EXPECT_NE(table.find("Layer 2\nDepth    1.000 to    3.000, Middle    2.000\n  1.0000  1.0000\n  1.0000  1.0000\n"),
              std::string::npos);
    EXPECT_NE(table.find("Layer  Average  Minimum  Maximum VOI\n    1   0.1250   0.0000   0.5000\n"), std::string::npos);
    EXPECT_NE(File("_Res_VOI_Voxler.dat").find("X,Y,Z(x10.0),Apparent I.P.\n      0.5000       0.5000      -0.5000"),
              std::string::npos);
    EXPECT_NE(File("_Res_VOI.xyz").find("/Number of blocks is 8\n/Results for iteration"), std::string::npos);
    const auto boxes = Message_Box_Transcript();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Resistivity VOI");
}

TEST_F(Voi_Test, RefusalsAndAFlatIndex)
{
    const struct {
        bool ip;
        float a, b;
        const char *caption, *text;
    } refusals[] = {
        {false, 100, 100, "Resistivity VOI error", "Both models have same reference resistivity of 100.000,100.000\n"},
        {true, 0, 0.05f, "IP VOI error", "Both models have same IP reference model of 0.000,0.050\n"},
    };
    for (const auto& c : refusals) {
        Clear_Message_Box_Transcript();
        std::remove((Private_Temp_Dir() + "/voi_Iter3_Res_VOI.txt").c_str());
        std::remove((Private_Temp_Dir() + "/voi_Iter3_IP_VOI.txt").c_str());
        Voi_Result r;
        if (c.ip) {
            ds->Voi_Files.ref_ip[0] = c.a, ds->Voi_Files.ref_ip[1] = c.b;
            EXPECT_EQ(Calculate_IP_VOI(*ds, r1.data(), r2.data(), nullptr, r), 1);
        } else {
            ds->Voi_Files.ref_res[0] = c.a, ds->Voi_Files.ref_res[1] = c.b;
            EXPECT_EQ(Calculate_Resistivity_VOI(*ds, r1.data(), r2.data(), nullptr, r), 1);
        }
        ASSERT_EQ(Message_Box_Transcript().size(), 1u);
        EXPECT_EQ(Message_Box_Transcript()[0].caption, c.caption);
        EXPECT_EQ(Message_Box_Transcript()[0].text, c.text);
        EXPECT_EQ(File("_Res_VOI.txt"), "");
        EXPECT_EQ(File("_IP_VOI.txt"), "");
    }
    // Models that agree everywhere: every index and normalised value is 0, none NaN.
    for (bool ip : {false, true}) {
        ds->Voi_Files.ref_res[0] = 10, ds->Voi_Files.ref_res[1] = 1000;
        ds->Voi_Files.ref_ip[0] = 0, ds->Voi_Files.ref_ip[1] = 200;
        Voi_Result r;
        ASSERT_EQ(ip ? Calculate_IP_VOI(*ds, r1.data(), r2.data(), nullptr, r)
                     : Calculate_Resistivity_VOI(*ds, r1.data(), r2.data(), nullptr, r),
                  0);
        for (int k = 0; k < 8; ++k) EXPECT_EQ(r.normalised[k], 0.0f);
        EXPECT_EQ(File(ip ? "_IP_VOI.xyz" : "_Res_VOI.xyz").find("nan"), std::string::npos);
    }
}

TEST_F(Voi_Test, IpIndexIsLinearAndNormalisedByItsLargest)
{
    ds->Voi_Files.ref_ip[0] = 0, ds->Voi_Files.ref_ip[1] = 200;
    const float p1[8] = {10, 10, 10, 10, 0, 0, 0, 0}, p2[8] = {10, 20, 30, 50, 200, 150, 180, 100};
    Voi_Result r;
    ASSERT_EQ(Calculate_IP_VOI(*ds, p1, p2, nullptr, r), 0);
    EXPECT_FLOAT_EQ(r.voi[3], 0.2f);
    EXPECT_FLOAT_EQ(r.max, 1);
    EXPECT_EQ(r.largest_block, 5);
    EXPECT_FLOAT_EQ(r.normalised[5], 0.75f);
    EXPECT_NE(File("_IP_VOI.txt").find("Maximum VOI occurs at model cell 5 with IP values    0.000, 200.000 in cell 1 "
                                       "of layer 2.\n"),
              std::string::npos);
    EXPECT_EQ(Message_Box_Transcript().back().caption, "IP VOI files");
}
