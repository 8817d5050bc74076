#include "template_mesh_fixture.h"

namespace {

// The grid of 15 x 13 nodes with 3 x 2 grid lines from node (4, 5), 7 ground levels and one
// water level.
Tiny_Grid Rect_Grid()
{
    Tiny_Grid g;
    g.ixfirst = 4;
    g.jyfirst = 5;
    g.ngridx = 3;
    g.ngridy = 2;
    g.lz = 7;
    g.nwater = 1;
    return g;
}

} // namespace

TEST_F(Template_Mesh_Test, RectangularElementsAreTheCellsInNodeOrder)
{
    const Tiny_Grid g = Rect_Grid();
    Make(g);
    ASSERT_EQ(g.lx(), 15);
    ASSERT_EQ(g.ly(), 13);
    SemiStructured& ss = ds->Semistructured;
    ASSERT_EQ(ds->Generate_SemiStructured_Mesh_Nodes_Rect(), 0);
    const int32_t saved_nblk_x = ss.nblk_x;
    ASSERT_EQ(ds->Generate_SemiStructured_Mesh_Elements_Rect_Jac(), 0);
    EXPECT_EQ(ss.number_elements, 14 * 12 * 7);
    EXPECT_EQ(ss.nblk_x, saved_nblk_x); // the lattice sizes are the template generator's

    // Cell (i, j, L) is element ((L - 1)(ly - 1) + j - 1)(lx - 1) + i, its corners the nodes
    // i + lx ((j - 1) + ly (k - 1)) in hexahedron order.
    for (int32_t L = 1; L <= 7; ++L) {
        EXPECT_EQ(ss.level_first_element[L - 1], (L - 1) * 12 * 14 + 1);
        for (int32_t j = 1; j < 13; ++j)
            for (int32_t i = 1; i < 15; ++i) {
                const Mesh_Element& e = ss.elements[((L - 1) * 12 + j - 1) * 14 + i - 1];
                const int32_t di[8] = {0, 0, 1, 1, 0, 0, 1, 1}, dj[8] = {0, 0, 0, 0, 1, 1, 1, 1},
                              dk[8] = {0, 1, 1, 0, 0, 1, 1, 0};
                for (int q = 0; q < 8; ++q)
                    ASSERT_EQ(e.node[q], (i + di[q]) + 15 * ((j + dj[q] - 1) + 13 * (L + dk[q] - 1)));
                ASSERT_EQ(e.level, L);
                ASSERT_EQ(e.tetra, 0);
                ASSERT_EQ(e.nnodes, 8);
            }
    }
    EXPECT_EQ(ss.level_first_element[7], 1177);
    EXPECT_EQ(ss.elements[0].side_flags, 1 + 4);
    EXPECT_EQ(ss.elements[1175].side_flags, 2 + 8 + 16);
    EXPECT_EQ(ss.elements[1].side_flags, 4);

    // All 16 cells of a model block at one level share its block, bits and Jacobian flag:
    // model column 2 (x nodes 8 to 12), row 1 (y nodes 5 to 9), level 3.
    const Mesh_Element& first = ss.elements[(2 * 12 + 4) * 14 + 7];
    EXPECT_EQ(first.block, 2 + 0 * 2 + 2 * 2);
    for (int32_t j = 5; j < 9; ++j)
        for (int32_t i = 8; i < 12; ++i) {
            const Mesh_Element& e = ss.elements[(2 * 12 + j - 1) * 14 + i - 1];
            EXPECT_EQ(e.block, first.block);
            EXPECT_EQ(e.side_flags, first.side_flags);
            EXPECT_EQ(e.jacobian, first.jacobian);
        }
    // Buffer cells take the nearest model column and row.
    EXPECT_EQ(ss.elements[0].block, 1);
    EXPECT_EQ(ss.elements[14 * 12 - 1].block, 2);
    Check_Mesh_Geometry();
}

TEST_F(Template_Mesh_Test, RectangularJacobianFlagsFollowTheLimits)
{
    Make(Rect_Grid());
    SemiStructured& ss = ds->Semistructured;
    ASSERT_EQ(ds->Generate_SemiStructured_Mesh_Nodes_Rect(), 0);
    // Only the model columns and rows, down to level 4 (the water level never).
    ss.ngridz = 4;
    ss.Set_Jacobian_Limits(5);
    ASSERT_EQ(ds->Generate_SemiStructured_Mesh_Elements_Rect_Jac(), 0);
    for (int32_t e = 0; e < ss.number_elements; ++e) {
        const Mesh_Element& el = ss.elements[e];
        const float xc = (el.x[0] + el.x[2]) / 2, yc = (el.y[0] + el.y[4]) / 2;
        const bool inside = xc > xl[3] && xc < xl[11] && yc > yl[4] && yc < yl[8];
        ASSERT_EQ(el.jacobian, inside && el.level >= 2 && el.level <= 4 ? 1 : 0) << e;
    }
}

TEST_F(Template_Mesh_Test, RectangularElementsRefuseAShortArrayOrAMissingNodeSet)
{
    Make(Rect_Grid(), 14 * 12 * 7 - 1);
    SemiStructured& ss = ds->Semistructured;
    ASSERT_EQ(ds->Generate_SemiStructured_Mesh_Nodes_Rect(), 0);
    Clear_Message_Box_Transcript();
    EXPECT_EQ(ds->Generate_SemiStructured_Mesh_Elements_Rect_Jac(), 1);
    EXPECT_EQ(ss.number_elements, 0);
    EXPECT_EQ(ss.elements[0].nnodes, 0);
    EXPECT_EQ(Last_Box_Text().rfind("Mesh error: ", 0), 0u);

    // The semi-structured node set is not the rectangular one.
    ss.max_elements = 14 * 12 * 7;
    ASSERT_EQ(ds->Generate_SemiStructured_Mesh_Nodes(), 0);
    EXPECT_EQ(ds->Generate_SemiStructured_Mesh_Elements_Rect_Jac(), 1);
}
