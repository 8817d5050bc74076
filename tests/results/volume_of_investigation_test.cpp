// The volume of investigation of two models: the index against its definition, clipping and
// normalising, the refusals, and the files it writes.
#include "analysis_fixture.h"

#include "results/voi_commands.h"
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
    std::vector<float> rmf, ipmf;

    // Two data with IP, and the buffer folder of the VOI cache files in this test's folder.
    void Two_IP_Data_In_The_Buffer_Folder()
    {
        std::snprintf(ds->System_config.buffer_folder, sizeof ds->System_config.buffer_folder, "%s",
                      Private_Temp_Dir().c_str());
        ds->mdata = 2;
        ds->Data_ip.typeip = 1;
        rmf.assign(3, 0), ipmf.assign(3, 0);
        ds->rmf = rmf.data(), ds->ipmf = ipmf.data();
    }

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

// The two VOI cache pairs hold the iterations of their own files: iteration 2 of each comes
// back whole (resistivity and IP) whichever file ran longer, although the IP blocks stand
// behind all the resistivity blocks of their file.
TEST_F(Voi_Test, EachCachePairIsWalkedWithItsOwnIterationCount)
{
    Two_IP_Data_In_The_Buffer_Folder();
    // Value of file f, iteration i, cell or datum k; IP values are the negatives.
    auto value = [](int f, int i, int k) { return float(1000 * f + 100 * i + k + 1); };
    auto save = [&](int f, int iterations) {
        const int n = 8;
        std::vector<float> m(size_t(n * iterations)), mip(m.size()), c(size_t(2 * iterations)), cip(c.size());
        for (int i = 0; i < iterations; ++i) {
            for (int k = 0; k < n; ++k) m[size_t(i * n + k)] = value(f, i + 1, k), mip[size_t(i * n + k)] = -value(f, i + 1, k);
            for (int k = 0; k < 2; ++k) c[size_t(i * 2 + k)] = value(f, i + 1, k), cip[size_t(i * 2 + k)] = -value(f, i + 1, k);
        }
        ds->nitcount = ds->nitcount_inv = iterations;
        ASSERT_EQ(ds->Save_Model_Binary_File(m.data(), mip.data(), c.data(), cip.data()), 1);
        ASSERT_EQ(Copy_Inv_File(*ds, f, nullptr), 0);
    };
    for (const auto& lengths : {std::pair{3, 2}, std::pair{2, 3}}) {
        SCOPED_TRACE(lengths.first);
        save(0, lengths.first);
        save(1, lengths.second);
        for (int voi = 1; voi <= 2; ++voi) {
            std::vector<float> r(8), p(8);
            ASSERT_EQ(ds->Read_Model_Binary_File_Voi(voi, 2, r.data(), p.data()), 1) << Message_Box_Transcript().size();
            for (int k = 0; k < 8; ++k) {
                EXPECT_EQ(r[size_t(k)], value(voi - 1, 2, k));
                EXPECT_EQ(p[size_t(k)], -value(voi - 1, 2, k));
            }
            EXPECT_EQ(ipmf[1], -value(voi - 1, 2, 1));
        }
        // Iteration 3 is only in the longer file.
        std::vector<float> r(8), p(8);
        EXPECT_EQ(ds->Read_Model_Binary_File_Voi(1, 3, r.data(), p.data()), lengths.first == 3 ? 1 : 0);
        EXPECT_EQ(ds->Read_Model_Binary_File_Voi(2, 3, r.data(), p.data()), lengths.second == 3 ? 1 : 0);
    }
    ds->rmf = ds->ipmf = nullptr;
}

// Output files that cannot be created are reported as the exports report them, and the
// "saved" box is not shown.
TEST_F(Voi_Test, FilesThatCannotBeCreatedAreNotReportedAsSaved)
{
    std::snprintf(ds->namefile_inv, sizeof ds->namefile_inv, "%s/no such folder/voi.inv", Private_Temp_Dir().c_str());
    ds->Voi_Files.ref_res[0] = 10, ds->Voi_Files.ref_res[1] = 1000;
    ds->Voi_Files.ref_ip[0] = 0, ds->Voi_Files.ref_ip[1] = 200;
    for (bool ip : {false, true}) {
        SCOPED_TRACE(ip ? "IP" : "resistivity");
        Clear_Message_Box_Transcript();
        Voi_Result r;
        EXPECT_NE(ip ? Calculate_IP_VOI(*ds, r1.data(), r2.data(), nullptr, r)
                     : Calculate_Resistivity_VOI(*ds, r1.data(), r2.data(), nullptr, r),
                  0);
        int cannot = 0;
        for (const Shown_Box& b : Message_Box_Transcript()) {
            EXPECT_EQ(b.text.find("saved in files"), std::string::npos) << b.text;
            if (b.caption == "Message" && b.text.rfind("Cannot create file\n", 0) == 0) ++cannot;
        }
        EXPECT_EQ(cannot, 3);
    }
}

// Two resistivity VOI inversions of IP data share their IP reference: the resistivity VOI is
// calculated, the IP VOI is said to be skipped, and the model last read stays displayable.
TEST_F(Voi_Test, SameIpReferencesGiveTheResistivityVoiAndKeepTheLoadedModel)
{
    Two_IP_Data_In_The_Buffer_Folder();
    const float reference[2] = {10, 1000};
    for (int f = 0; f < 2; ++f) {
        // Iteration 3 of each file follows its own reference in the deeper layer.
        std::vector<float> m(24), mip(24, 0.011f), c(6, 100), cip(6, 0.011f);
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 8; ++k) m[size_t(i * 8 + k)] = k < 4 ? 100.0f : reference[f];
        ds->nitcount = ds->nitcount_inv = 3;
        ASSERT_EQ(ds->Save_Model_Binary_File(m.data(), mip.data(), c.data(), cip.data()), 1);
        ds->LS_method.refmodel = reference[f];
        ds->ip_user_set = 0.011f;
        ASSERT_EQ(Copy_Inv_File(*ds, f, nullptr), 0);
    }
    Clear_Message_Box_Transcript();
    EXPECT_EQ(Calculate_Iteration_VOI(*ds, nullptr), 0);
    const auto boxes = Message_Box_Transcript();
    ASSERT_GE(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "IP VOI skipped");
    EXPECT_EQ(boxes[0].text, "Both models have the same IP reference model of 11.000,11.000.\nThe IP VOI is skipped; "
                             "the resistivity VOI is calculated.");
    EXPECT_EQ(boxes.back().caption, "Resistivity VOI");
    const std::string table = File("_Res_VOI.txt");
    EXPECT_NE(table.find("min and max VOI   0.0000   1.0000"), std::string::npos) << table;
    // The caches of the model read last are still there for the display.
    std::vector<float> r(8), p(8);
    EXPECT_EQ(ds->Read_Model_Binary_File(3, r.data(), p.data()), 1);
    EXPECT_EQ(r[7], 1000.0f);

    // Both references the same: no VOI can be formed, and no VOI is said to be calculated.
    ds->Voi_Files.ref_res[0] = ds->Voi_Files.ref_res[1] = 10;
    Clear_Message_Box_Transcript();
    EXPECT_EQ(Calculate_Iteration_VOI(*ds, nullptr), 1);
    ASSERT_EQ(Message_Box_Transcript().size(), 1u);
    EXPECT_EQ(Message_Box_Transcript()[0].caption, "Resistivity VOI error");
    ds->rmf = ds->ipmf = nullptr;
}
