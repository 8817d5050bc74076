#include "../data/survey_fixture.h"

TEST(Model_Blocks, HexahedronVolumeIsExactForPlanarFaces)
{
    Model_Block b;
    const float xs[4] = {0, 0, 1, 1}, ys[4] = {0, 1, 1, 0};
    for (int c = 0; c < 4; ++c) {
        b.x[c] = b.x[c + 4] = xs[c];
        b.y[c] = b.y[c + 4] = ys[c];
        b.z[c] = 0;
        b.z[c + 4] = 1;
    }
    EXPECT_DOUBLE_EQ(Block_Volume_5tet(b), 1.0);
    // A tilted top face (a plane): the volume is the mean height times the area.
    for (int c = 0; c < 4; ++c) b.z[c] = 0.25f * xs[c];
    EXPECT_NEAR(Block_Volume_5tet(b), 1.0 - 0.125, 1e-12);
}

TEST_F(Survey_Test, ComputedLayersAndTheirRefusal)
{
    Model_Grid& g = ds->Model_grid;
    g.ngridx = g.ngridy = 3;
    for (int i = 0; i < 3; ++i) g.xgrid[i] = g.ygrid[i] = i;
    g.psdepthmax = 1.0f;
    ASSERT_EQ(g.Set_Model_Layers(14, 200), 0);
    EXPECT_EQ(g.nlayers, 2);
    EXPECT_FLOAT_EQ(g.zdepth[2], 1.075f);
    EXPECT_EQ(g.nmodel_blocks, 8);
    EXPECT_FLOAT_EQ(g.blocks[7].x[2], 2.0f);
    EXPECT_FLOAT_EQ(g.blocks[7].z[4], 1.075f);
    g.scaledepth = 1.05f;
    ASSERT_EQ(g.Set_Model_Layers(14, 200), 0);
    EXPECT_EQ(g.nlayers, 3);

    // Too many blocks: refused, and the counts that the block arrays hold stay in place.
    g.scaledepth = 1.0f;
    g.psdepthmax = 1e9f;
    Clear_Message_Box_Transcript();
    EXPECT_EQ(g.Set_Model_Layers(14, 200), 1);
    EXPECT_EQ(Last_Box_Text(),
              "Model Error: Too many model parameters at 320.\nMaximum allowed is 200.\nYou need to reduce the number "
              "of layers to 50.\n");
    EXPECT_EQ(g.nlayers, 3);
    EXPECT_EQ(g.nmodel_blocks, 12);

    g.user_defined_depths = 3;
    g.user_depths[0] = 1, g.user_depths[1] = 2, g.user_depths[2] = 4;
    ASSERT_EQ(g.Set_Model_Layers(14, 200), 0);
    EXPECT_FLOAT_EQ(g.zdepth[4], 6.0f);
    EXPECT_FLOAT_EQ(g.zdepth[5], 8.4f);
}

TEST_F(Survey_Test, MeshCountsAndBlockLimits)
{
    Model_Grid& g = ds->Model_grid;
    g.ngridx = g.ngridy = 2;
    g.xgrid[0] = g.ygrid[0] = 0;
    g.xgrid[1] = g.ygrid[1] = 1;
    g.psdepthmax = 0.4f;
    ASSERT_EQ(g.Set_Model_Layers(14, 200), 0);
    g.setlz();
    EXPECT_EQ(g.lx, 37);
    g.Set_Model_Blocks_Mesh_Limits();
    // The one block across two grid lines owns both side buffers (ending at 21, the cells
    // beyond the far line belonged to no block and left the matrix singular).
    EXPECT_EQ(g.blocks[0].i1, 1);
    EXPECT_EQ(g.blocks[0].i2, 37);
    EXPECT_EQ(g.blocks[0].j2, 37);
    EXPECT_EQ(g.blocks[0].k1, 1);

    g.meshz = 3;
    g.nlayers = 5;
    g.psdepthmax = 0; // no depth extension
    g.setlz();
    EXPECT_EQ(g.nbot_buf, 19);
    EXPECT_EQ(g.lz, 20 + 19);
}
