#include "adaptive_mesh_fixture.h"

#include <random>

namespace {

struct Limits_Case {
    int32_t reduceside;
    int32_t x1, x2, y1, y2, z_jac;
};

// ngridx 4, ngridy 3, ngridz 10, ixfirst = jyfirst = 17.
const Limits_Case limits_cases[] = {
    {7, 17, 19, 17, 18, 9},  {5, 17, 19, 17, 18, 9},  {4, 15, 21, 15, 20, 11}, {3, 15, 21, 15, 20, 11},
    {2, 11, 25, 11, 24, 13}, {1, 9, 27, 9, 26, 15},  {0, 1, 36, 1, 35, 18},   {-2, 1, 36, 1, 35, 18},
};

class Jacobian_Map_Test : public Adaptive_Mesh_Test {};

} // namespace

TEST_F(Jacobian_Map_Test, LimitsFollowReduceSideAndWaterLevels)
{
    SemiStructured& ss = ds->Semistructured;
    ss.ngridx = 4;
    ss.ngridy = 3;
    ss.ngridz = 10;
    ss.ixfirst = ss.jyfirst = 17;
    for (int32_t water : {0, 2}) {
        ss.nwater = water;
        for (const Limits_Case& c : limits_cases) {
            SCOPED_TRACE(testing::Message() << "reduceside " << c.reduceside << " nwater " << water);
            ss.Set_Jacobian_Limits(c.reduceside);
            EXPECT_EQ(ss.jac_x1, c.x1);
            EXPECT_EQ(ss.jac_x2, c.x2);
            EXPECT_EQ(ss.jac_y1, c.y1);
            EXPECT_EQ(ss.jac_y2, c.y2);
            EXPECT_EQ(ss.z_jac, c.z_jac + water);
            EXPECT_EQ(ss.z_jac_min, 1 + water);
            // The box edges are inside, one step beyond them outside.
            EXPECT_EQ(ss.In_Jacobian_Limits(c.x1, c.y1, 1 + water), 1);
            EXPECT_EQ(ss.In_Jacobian_Limits(c.x2, c.y2, c.z_jac + water), 1);
            EXPECT_EQ(ss.In_Jacobian_Limits(c.x1 - 1, c.y1, 1 + water), 0);
            EXPECT_EQ(ss.In_Jacobian_Limits(c.x2 + 1, c.y1, 1 + water), 0);
            EXPECT_EQ(ss.In_Jacobian_Limits(c.x1, c.y1 - 1, 1 + water), 0);
            EXPECT_EQ(ss.In_Jacobian_Limits(c.x1, c.y2 + 1, 1 + water), 0);
            EXPECT_EQ(ss.In_Jacobian_Limits(c.x1, c.y1, c.z_jac + water + 1), 0);
            EXPECT_EQ(ss.In_Jacobian_Limits(c.x1, c.y1, water), 0); // a water level, or level 0
        }
    }
}

// Layers of 2 and 1 mesh levels over a 2 x 2 model: levels 1-2 map to blocks 1-4, level 3 to
// blocks 5-8, deeper levels to nothing.
TEST_F(Jacobian_Map_Test, BlockLayerMapFollowsTheLayerLevels)
{
    Main_Mesh({0, 1, 2}, {0, 1, 2}, {0, 1, 2, 3, 4}, 4, 0, 3, 3, {1, 3}, {3, 4});
    SemiStructured& ss = ds->Semistructured;
    ss.block_layer_map[20] = 99; // a stale value from an earlier build
    ss.Copy_Block_Layer_Map();
    EXPECT_EQ(ss.total_blocks_model, 8);
    const int32_t expected[21] = {1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int n = 0; n < 21; ++n) EXPECT_EQ(ss.block_layer_map[n], expected[n]) << n;
}

// A lattice of elements over two water levels, three soil levels of two layers and one level
// below the model, several elements per block with random Jacobian flags: the map against a
// direct count.
TEST_F(Jacobian_Map_Test, ElementMapListsEveryJacobianElementOnceUnderItsBlock)
{
    // ngridx = ngridy = 3 (4 cells per level); lz 5, nwater 2: element levels 1-2 water,
    // 3-6 soil; layer 1 covers soil levels 1-2, layer 2 soil level 3.
    Main_Mesh({0, 1, 2}, {0, 1, 2}, {0, 1, 2, 3, 4, 5, 6}, 200, 2, 3, 3, {1, 3}, {3, 4});
    SemiStructured& ss = ds->Semistructured;
    ss.Copy_Block_Layer_Map();
    ASSERT_EQ(ss.total_blocks_model, 8);
    std::mt19937 random(7);
    for (int32_t level = 1; level <= 6; ++level)
        for (int32_t cell = 0; cell < 4; ++cell)
            for (int copy = 0; copy < 3; ++copy) {
                Mesh_Element& e = Add_Element();
                e.level = level;
                e.block = 4 * (level - 1) + cell + 1;
                // Block 6 (layer 2, cell 1) gets no Jacobian element.
                e.jacobian = (level == 5 && cell == 1) ? 0 : int32_t(random() % 2);
            }
    // Water elements flagged by mistake, and a block number the map does not hold.
    ss.elements[0].jacobian = 1;
    Mesh_Element& stray = Add_Element();
    stray.block = 1000;
    stray.jacobian = 1;

    std::vector<int32_t> flagged(ss.number_elements);
    for (int32_t e = 0; e < ss.number_elements; ++e) flagged[e] = ss.elements[e].jacobian;
    ASSERT_EQ(ss.Block_Jacobian_Elements_Map_Layer(), 0);

    // Expected model blocks: water 9, soil levels 1-2 cells 1-4, soil level 3 cells 5-8,
    // below the model and the stray block 0.
    std::vector<std::vector<int32_t>> per_block(9);
    int32_t count = 0;
    for (int32_t e = 0; e < ss.number_elements; ++e) {
        const Mesh_Element& el = ss.elements[e];
        const int32_t cell = (el.block - 1) % 4;
        int32_t expected = 0;
        if (e == ss.number_elements - 1) expected = 0;
        else if (el.level <= 2) expected = 9;
        else if (el.level <= 4) expected = cell + 1;
        else if (el.level == 5) expected = 5 + cell;
        EXPECT_EQ(el.model_block, expected) << e;
        const int32_t keeps = flagged[e] && expected >= 1 && expected <= 8;
        EXPECT_EQ(el.jacobian, keeps) << e;
        if (keeps) {
            per_block[expected].push_back(e + 1);
            ++count;
        }
    }
    EXPECT_EQ(ss.number_elements_jacobian, count);
    EXPECT_EQ(ss.Jacobian_ia[0], 1);
    EXPECT_EQ(ss.Jacobian_ia[8], count + 1);
    for (int32_t m = 1; m <= 8; ++m) {
        SCOPED_TRACE(m);
        ASSERT_EQ(ss.Jacobian_ia[m] - ss.Jacobian_ia[m - 1], int32_t(per_block[m].size()));
        for (size_t p = 0; p < per_block[m].size(); ++p)
            EXPECT_EQ(ss.Jacobian_ja[ss.Jacobian_ia[m - 1] - 1 + p], per_block[m][p]);
    }
    EXPECT_EQ(ss.Jacobian_ia[6], ss.Jacobian_ia[5]); // block 6: no Jacobian element
}

// Without water every mesh block maps straight through; the counter array refused by the
// system gives the message and an empty map.
TEST_F(Jacobian_Map_Test, WithoutWaterAndWhenTheCounterCannotBeHad)
{
    Main_Mesh({0, 1, 2}, {0, 1}, {0, 1, 2}, 8, 0, 3, 2, {1}, {3});
    SemiStructured& ss = ds->Semistructured;
    ss.Copy_Block_Layer_Map();
    ASSERT_EQ(ss.total_blocks_model, 2);
    for (int32_t b = 1; b <= 4; ++b) {
        Mesh_Element& e = Add_Element();
        e.block = b;
        e.jacobian = 1;
    }
    ASSERT_EQ(ss.Block_Jacobian_Elements_Map_Layer(), 0);
    EXPECT_EQ(ss.number_elements_jacobian, 4);
    const int32_t ia[3] = {1, 3, 5}, ja[4] = {1, 3, 2, 4};
    for (int m = 0; m < 3; ++m) EXPECT_EQ(ss.Jacobian_ia[m], ia[m]);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(ss.Jacobian_ja[p], ja[p]);

    Clear_Message_Box_Transcript();
    Set_Page_Allocation_Limit(Pages_Bytes_In_Use());
    EXPECT_EQ(ss.Block_Jacobian_Elements_Map_Layer(), 1);
    Set_Page_Allocation_Limit(0);
    const auto boxes = Message_Box_Transcript();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Block_Jacobian_Elements_Map_Layer Error");
    EXPECT_EQ(boxes[0].text, "Error in allocating number_elements_block\nsize_num_elec_blk 7");
    EXPECT_EQ(ss.number_elements_jacobian, 0);
    for (int m = 0; m < 3; ++m) EXPECT_EQ(ss.Jacobian_ia[m], 1);

    // More Jacobian elements than the element list holds (2 x main nodes + 1 = 3): refused,
    // nothing written past the list.
    Clear_Message_Box_Transcript();
    ss.number_nodes_main = 1;
    EXPECT_EQ(ss.Block_Jacobian_Elements_Map_Layer(), 1);
    ASSERT_EQ(Message_Box_Transcript().size(), 1u);
    EXPECT_EQ(ss.number_elements_jacobian, 0);
    EXPECT_EQ(ss.Jacobian_ja[3], 4); // left as the earlier map wrote it
    for (int m = 0; m < 3; ++m) EXPECT_EQ(ss.Jacobian_ia[m], 1);
}
