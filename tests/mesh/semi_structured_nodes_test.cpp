#include "template_mesh_fixture.h"

#include <algorithm>

namespace {

// Nodes a level of the 19 x 19 grid (3 x 3 grid lines from node 6) keeps, by class: fine,
// middle, coarse; and its y-lines.
constexpr int32_t fine_nodes = 249, middle_nodes = 185, coarse_nodes = 169;
constexpr int32_t fine_lines = 19, middle_lines = 15, coarse_lines = 13;

} // namespace

TEST_F(Template_Mesh_Test, NodeLevelsFollowTheFineMiddleAndCoarseBands)
{
    struct Case {
        int32_t nwater, nmeshz4, lz;
    };
    for (const Case c : {Case{0, 2, 7}, Case{0, 0, 6}, Case{2, 1, 8}, Case{1, 0, 5}}) {
        SCOPED_TRACE(testing::Message() << "nwater " << c.nwater << " nmeshz4 " << c.nmeshz4);
        Tiny_Grid g;
        g.nwater = c.nwater;
        g.nmeshz4 = c.nmeshz4;
        g.lz = c.lz;
        Make(g);
        ASSERT_EQ(ds->Generate_SemiStructured_Mesh_Nodes(), 0);
        const SemiStructured& ss = ds->Semistructured;
        const int32_t E = c.nmeshz4 + c.nwater, L = g.levels();
        EXPECT_EQ(ss.level_second_transition, c.nmeshz4 + 3);
        int32_t total = 0, lines = 0;
        for (int32_t k = 1; k <= L; ++k) {
            const int32_t expected = k <= E ? fine_nodes : (k <= E + 3 ? middle_nodes : coarse_nodes);
            const int32_t expected_lines = k <= E ? fine_lines : (k <= E + 3 ? middle_lines : coarse_lines);
            EXPECT_EQ(ss.node_ss_level1[k - 1], total + 1) << k;
            EXPECT_EQ(ss.node_ss_level1[k] - ss.node_ss_level1[k - 1], expected) << k;
            EXPECT_EQ(ss.number_y_lines[k - 1], expected_lines) << k;
            EXPECT_EQ(ss.level_start_y_line1[k - 1], lines + 1) << k;
            total += expected;
            lines += expected_lines;
        }
        EXPECT_EQ(ss.number_nodes_ss, total);
        EXPECT_EQ(ss.node_ss_level1[L], total + 1);
        EXPECT_EQ(ss.total_y_lines, lines);
        EXPECT_EQ(ss.start_y_line1[lines], total + 1);

        // Numbering by level, then y, then x; each y-line one j, contiguous; coordinates and
        // the map back to the rectangular mesh agree with the rectangular nodes.
        std::tuple<int32_t, int32_t, int32_t> previous{0, 0, 0};
        for (int32_t l = 0; l < lines; ++l) {
            const auto first = Position(ss.start_y_line1[l]);
            EXPECT_EQ(ss.num_nodes_y_line[l], ss.start_y_line1[l + 1] - ss.start_y_line1[l]);
            for (int32_t n = ss.start_y_line1[l]; n < ss.start_y_line1[l + 1]; ++n) {
                const auto p = Position(n);
                ASSERT_TRUE(p[0] && p[1] && p[2]) << n;
                EXPECT_EQ(p[1], first[1]);
                EXPECT_EQ(p[2], first[2]);
                const std::tuple<int32_t, int32_t, int32_t> here{p[2], p[1], p[0]};
                EXPECT_LT(previous, here) << n;
                previous = here;
                EXPECT_EQ(ss.node_main_ss[node_index_ijk(p[0], p[1], p[2], g.lx(), g.ly())], n - 1);
            }
        }
        // Every dropped node maps to no node (a stale or zero entry would name a kept node).
        const int64_t main_nodes = int64_t(g.lx()) * g.ly() * L;
        EXPECT_EQ(std::count_if(ss.node_main_ss, ss.node_main_ss + main_nodes, [](int32_t m) { return m >= 0; }),
                  ss.number_nodes_ss);
        EXPECT_EQ(std::count(ss.node_main_ss, ss.node_main_ss + main_nodes, -1), main_nodes - ss.number_nodes_ss);
    }
}

TEST_F(Template_Mesh_Test, FirstLevelKeepsTheLinesOfItsPatterns)
{
    Make(Tiny_Grid{});
    ASSERT_EQ(ds->Generate_SemiStructured_Mesh_Nodes(), 0);
    const SemiStructured& ss = ds->Semistructured;
    const int32_t expected[19] = {13, 13, 13, 13, 15, 19, 9, 11, 9, 19, 9, 11, 9, 19, 15, 13, 13, 13, 13};
    for (int32_t j = 0; j < 19; ++j) EXPECT_EQ(ss.num_nodes_y_line[j], expected[j]) << j + 1;
    // The half line of the model area (j = 8) reaches one node into the buffer on each side.
    const int32_t n = ss.start_y_line1[7];
    EXPECT_EQ(Position(n)[0], 5);
    EXPECT_EQ(Position(n + 10)[0], 15);
    EXPECT_EQ(ss.level_start_y_line1[1], 20);
}

TEST_F(Template_Mesh_Test, RectangularNodesKeepEveryNodeAndCheckTheBufferDrive)
{
    Tiny_Grid g;
    g.nwater = 1;
    Make(g);
    ds->disk_check_once = 1;
    ds->nelec_use = 1 << 20;                // 2^20 electrodes x nodes x 4 bytes: nodes x 4 GiB
    ds->System_config.buffer_free_gb = 1.0; // far too little
    ASSERT_EQ(ds->Generate_SemiStructured_Mesh_Nodes_Rect(), 0);
    const SemiStructured& ss = ds->Semistructured;
    const int32_t count = g.lx() * g.ly() * g.levels();
    EXPECT_EQ(ss.number_nodes_ss, count);
    EXPECT_EQ(ss.total_y_lines, g.ly() * g.levels());
    for (int32_t r = 0; r < count; ++r) ASSERT_EQ(ss.node_main_ss[r], r);
    for (int32_t l = 0; l < ss.total_y_lines; ++l) ASSERT_EQ(ss.num_nodes_y_line[l], g.lx());
    for (int32_t k = 1; k <= g.levels(); ++k) EXPECT_EQ(ss.number_y_lines[k - 1], g.ly());
    EXPECT_FLOAT_EQ(ss.xmid, (xl.front() + xl.back()) / 2);
    EXPECT_EQ(ds->disk_check_once, 0);
    EXPECT_EQ(Message_Box_Transcript().back().caption, "Buffer drive space warning");
}

TEST_F(Template_Mesh_Test, NodeGeneratorsRefuseAMeshTheArraysCannotHold)
{
    Make(Tiny_Grid{});
    SemiStructured& ss = ds->Semistructured;
    ss.number_nodes_main -= 1; // one node short of the rectangular mesh
    Clear_Message_Box_Transcript();
    EXPECT_EQ(ds->Generate_SemiStructured_Mesh_Nodes_Rect(), 1);
    EXPECT_EQ(ss.number_nodes_ss, 0);
    EXPECT_EQ(Last_Box_Text().rfind("Mesh error: ", 0), 0u);
    ss.number_nodes_main += 1;

    ss.nenodes = 2; // the templates need four intervals per block side
    EXPECT_EQ(ds->Generate_SemiStructured_Mesh_Nodes(), 1);
    ss.nenodes = 4;
    ss.ixfirst = 5; // buffer width that disagrees with lx
    EXPECT_EQ(ds->Generate_SemiStructured_Mesh_Nodes(), 1);
    ss.ixfirst = 6;
    ds->Model_grid.lx = ss.lx - 1; // coordinate rows narrower than the mesh
    EXPECT_EQ(ds->Generate_SemiStructured_Mesh_Nodes(), 1);
    ds->Model_grid.lx = ss.lx;
    EXPECT_EQ(ds->Generate_SemiStructured_Mesh_Nodes(), 0);
}

TEST_F(Template_Mesh_Test, ModelDepthAndJacobianDepthFollowReduceSide)
{
    SemiStructured& ss = ds->Semistructured;
    struct Case {
        int32_t reduceside, meshz, nwater, ngridz, z_jac;
    };
    // lz 20, first level of the last layer 9.
    for (const Case c : {Case{0, 3, 0, 18, 23}, Case{1, 0, 0, 14, 17}, Case{2, 1, 0, 13, 15}, Case{3, 2, 2, 13, 15},
                         Case{5, 3, 0, 13, 12}, Case{5, 0, 1, 10, 10}, Case{4, 3, 0, 13, 13}}) {
        SCOPED_TRACE(testing::Message() << "reduceside " << c.reduceside << " meshz " << c.meshz);
        ss.lz = 20;
        ss.zn1_last_layer = 9;
        ss.reduceside = c.reduceside;
        ss.nwater = c.nwater;
        ss.Find_ngridz(c.meshz);
        EXPECT_EQ(ss.ngridz, c.ngridz);
        EXPECT_EQ(ss.Find_ngridz_jac(), c.z_jac);
        EXPECT_EQ(ss.z_jac, c.z_jac);
    }
}
