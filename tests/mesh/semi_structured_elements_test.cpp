/*
 * Checks the tetrahedral templates on their own, then the elements the generator builds from them
 * on small grids. Each mesh test sets up a grid with Make, runs the node generator first, since
 * the element generator refuses a mesh without nodes, and reads the result from
 * ds->Semistructured. Good meshes are checked for counts, filled volume, side bits, block numbers
 * and Jacobian flags. Too little element room or a missing corner node must give return value 1, a
 * message and no elements. The last test covers the exported node list and the flags of interior
 * elements.
 */
#include "mesh/tetrahedral_templates.h"
#include "template_mesh_fixture.h"

TEST_F(Template_Mesh_Test, EveryTemplateFillsItsBlockWithPositiveTetrahedra)
{
    const SemiStructured& ss = ds->Semistructured;
    for (int32_t t : {1, 2, 4, 5, 6, 7}) {
        SCOPED_TRACE(testing::Message() << "template " << t);
        const Tet_Template& table = ss.tet_templates[t];
        const Template_Node* nodes = Template_Nodes(t);
        ASSERT_NE(nodes, nullptr);
        ASSERT_NE(table.corners, nullptr);
        // In units of a quarter side: the block is 4 x 4 x 4 (w scaled by 4).
        int64_t six_volumes = 0;
        std::map<std::array<int32_t, 3>, int> faces;
        for (int32_t q = 0; q < table.num_tets; ++q) {
            const int32_t* c = table.corners + 4 * q;
            int32_t p[4][3];
            for (int s = 0; s < 4; ++s) {
                // Corner numbers count from 1, so c[s] - 1 indexes the node table and 0 would read
                // in front of it.
                ASSERT_GE(c[s], 1);
                ASSERT_LE(c[s], table.num_nodes);
                p[s][0] = nodes[c[s] - 1].u;
                p[s][1] = nodes[c[s] - 1].v;
                p[s][2] = 4 * nodes[c[s] - 1].w;
            }
            int64_t d[3][3];
            for (int s = 0; s < 3; ++s)
                for (int a = 0; a < 3; ++a) d[s][a] = p[s + 1][a] - p[0][a];
            // The determinant of the three edge vectors from corner 0 is six times the signed
            // volume. A positive sign also fixes the corner order, so swapping two corners of a
            // table row fails here even though the shape is the same.
            const int64_t det = d[0][0] * (d[1][1] * d[2][2] - d[1][2] * d[2][1]) -
                                d[0][1] * (d[1][0] * d[2][2] - d[1][2] * d[2][0]) +
                                d[0][2] * (d[1][0] * d[2][1] - d[1][1] * d[2][0]);
            EXPECT_GT(det, 0) << "tetrahedron " << q;
            six_volumes += det;
            for (int skip = 0; skip < 4; ++skip) {
                std::array<int32_t, 3> key;
                // The face opposite corner skip is made of the other three corners. Sorting them
                // gives two tetrahedra that share a face the same key, whatever order each one
                // lists them in.
                for (int s = 0, a = 0; s < 4; ++s)
                    if (s != skip) key[a++] = c[s];
                std::sort(key.begin(), key.end());
                ++faces[key];
            }
        }
        // Six times the block volume, 6 * 4 * 4 * 4 = 384. The sum alone would miss an overlap
        // that makes up for a gap, which is why the faces are counted as well.
        EXPECT_EQ(six_volumes, 6 * 64);
        // A face used once lies on a side of the block; none is used more than twice.
        for (const auto& [f, count] : faces) {
            EXPECT_LE(count, 2);
            if (count == 2) continue;
            bool on_side = false;
            for (int a = 0; a < 3; ++a)
                for (int side : {0, 4}) {
                    // All three corners must lie on the same one of the six side planes. Corners
                    // on different sides would mean a face cutting through the inside, open to a
                    // gap.
                    bool all = true;
                    for (int32_t n : f) {
                        const Template_Node& p = nodes[n - 1];
                        all = all && (a == 0 ? p.u : a == 1 ? p.v : 4 * p.w) == side;
                    }
                    on_side = on_side || all;
                }
            EXPECT_TRUE(on_side) << f[0] << " " << f[1] << " " << f[2];
        }
    }
}

TEST_F(Template_Mesh_Test, ElementLevelsOfTheSmallGrid)
{
    Tiny_Grid g;
    g.lz = 9;
    Make(g);
    ASSERT_EQ(ds->Generate_SemiStructured_Mesh_Nodes(), 0);
    ASSERT_EQ(ds->Generate_SemiStructured_Mesh_Elements_Jac(), 0);
    const SemiStructured& ss = ds->Semistructured;
    // Five buffer columns on each side and two model blocks give 5 + 2 + 5 = 12; nine node levels
    // enclose eight element levels.
    EXPECT_EQ(ss.nblk_x, 12);
    EXPECT_EQ(ss.nblk_y, 12);
    EXPECT_EQ(ss.nblk_z, 8);
    EXPECT_EQ(ss.total_blocks, 12 * 12 * 8);
    EXPECT_EQ(ss.number_elements, 2044);
    EXPECT_EQ(ss.num_hexa, 1172);
    EXPECT_EQ(ss.num_tetra, 872);
    // Element numbers in this table count from 1, and the ninth entry is one past the last
    // element, 2044 + 1. Level 1 therefore holds 405 - 1 = 404 elements, and each of the last
    // three levels holds 144, one hexahedron per block.
    const int32_t first[9] = {1, 405, 921, 1141, 1361, 1613, 1757, 1901, 2045};
    for (int L = 0; L <= 8; ++L) EXPECT_EQ(ss.level_first_element[L], first[L]) << L;

    // Level 1: 4 model blocks of 16 hexahedra, 8 ring-1 blocks of template 6, 8 ring-2
    // blocks of template 2 and 124 single hexahedra.
    std::map<int32_t, int32_t> by_type;
    for (int32_t e = 0; e < 404; ++e) ++by_type[ss.elements[e].type];
    // Type 0 counts hexahedra. A template 2 block gives 9 tetrahedra and a template 6 block 18, so
    // eight blocks of each give 72 and 144, and 188 + 72 + 144 = 404.
    EXPECT_EQ(by_type, (std::map<int32_t, int32_t>{{0, 64 + 124}, {2, 72}, {6, 144}}));
    for (int32_t e = 0; e < ss.number_elements; ++e) {
        const Mesh_Element& el = ss.elements[e];
        ASSERT_EQ(el.nnodes, el.tetra ? 4 : 8);
        ASSERT_EQ(el.tetra != 0, el.type != 0);
    }
    EXPECT_NEAR(ss.total_vol_elements, Box_Volume(), 1e-9 * Box_Volume());
    EXPECT_NEAR(ss.total_vol_elements, ss.vol_grid, 1e-6 * ss.vol_grid);
    Check_Mesh_Geometry();
}

TEST_F(Template_Mesh_Test, MeshesFillTheVolumeWithSharedFaces)
{
    struct Case {
        int32_t nwater, nmeshz4, lz, ixfirst, ngridx, ngridy;
    };
    // No fine level; water levels as the fine band; buffers narrower than the two rings.
    for (const Case c : {Case{0, 0, 7, 6, 3, 3}, Case{2, 1, 8, 5, 4, 2}, Case{0, 2, 8, 2, 2, 3}}) {
        SCOPED_TRACE(testing::Message() << "nwater " << c.nwater << " nmeshz4 " << c.nmeshz4 << " ixfirst "
                                        << c.ixfirst);
        Tiny_Grid g;
        g.nwater = c.nwater;
        g.nmeshz4 = c.nmeshz4;
        g.lz = c.lz;
        g.ixfirst = g.jyfirst = c.ixfirst;
        g.ngridx = c.ngridx;
        g.ngridy = c.ngridy;
        Make(g);
        ASSERT_EQ(ds->Generate_SemiStructured_Mesh_Nodes(), 0);
        ASSERT_EQ(ds->Generate_SemiStructured_Mesh_Elements_Jac(), 0);
        Check_Mesh_Geometry();
        // A fatal assertion inside a helper returns only from that helper, so the test has to stop
        // itself before it reads a mesh that failed.
        if (HasFatalFailure()) return;

        // Blocks, boundary bits and Jacobian flags by the coarse block of each element.
        const SemiStructured& ss = ds->Semistructured;
        for (int32_t e = 0; e < ss.number_elements; ++e) {
            const Mesh_Element& el = ss.elements[e];
            double xc = 0, yc = 0;
            const int count = el.tetra ? 4 : 8;
            for (int q = 0; q < count; ++q) {
                // The mean of the corners lies inside the element, so it shows which cell the
                // element is in without relying on the block number or flags under test.
                xc += el.x[q] / count;
                yc += el.y[q] / count;
            }
            uint8_t flags = 0;
            // Bits 1 and 2 mark the first and last cell in x, 4 and 8 the same in y, and 16 the
            // deepest element level. The top has no bit.
            if (xc < xl[1]) flags |= 1;
            if (xc > xl[xl.size() - 2]) flags |= 2;
            if (yc < yl[1]) flags |= 4;
            if (yc > yl[yl.size() - 2]) flags |= 8;
            if (el.level == g.levels() - 1) flags |= 16;
            ASSERT_EQ(el.side_flags, flags) << e;
            // upper_bound gives the interval number counted from 1, and four intervals make one
            // model block. With ixfirst 6 and ngridx 3, interval 9 gives 7 / 4 = 1 and interval 10
            // gives 8 / 4 = 2. The clamp puts buffer elements in the nearest edge block: interval
            // 13 gives 11, cut to 8, so block 2.
            const int32_t cx = std::clamp(int32_t(std::upper_bound(xl.begin(), xl.end(), xc) - xl.begin()) -
                                              g.ixfirst + 4, 4, 4 * (g.ngridx - 1)) / 4;
            const int32_t cy = std::clamp(int32_t(std::upper_bound(yl.begin(), yl.end(), yc) - yl.begin()) -
                                              g.jyfirst + 4, 4, 4 * (g.ngridy - 1)) / 4;
            // Blocks count from 1, x fastest, then y, then level. On a 2 x 2 block grid, cx 2, cy
            // 2 on level 2 is 2 + 2 + 4 = 8.
            ASSERT_EQ(el.block, cx + (cy - 1) * (g.ngridx - 1) + (el.level - 1) * (g.ngridx - 1) * (g.ngridy - 1))
                << e;
            ASSERT_EQ(el.jacobian, el.level <= ss.z_jac && el.level > g.nwater ? 1 : 0) << e;
        }
    }
}

TEST_F(Template_Mesh_Test, ElementRoomIsCheckedBeforeEveryBlock)
{
    Make(Tiny_Grid{}, 400); // level 1 alone needs 404
    ASSERT_EQ(ds->Generate_SemiStructured_Mesh_Nodes(), 0);
    Clear_Message_Box_Transcript();
    EXPECT_EQ(ds->Generate_SemiStructured_Mesh_Elements_Jac(), 1);
    EXPECT_EQ(ds->Semistructured.number_elements, 0);
    // rfind with start position 0 can match only at the beginning, so this tests the prefix and
    // leaves the cell position free.
    EXPECT_EQ(Last_Box_Text().rfind("Error Message: Too many elements at cell ", 0), 0u);
    // The spare record past max_elements is never written.
    EXPECT_EQ(ds->Semistructured.elements[400].nnodes, 0);
    EXPECT_EQ(ds->Semistructured.elements[400].node[0], 0);

    // Without a node set there is nothing to build on.
    ds->Semistructured.number_nodes_ss = 0;
    EXPECT_EQ(ds->Generate_SemiStructured_Mesh_Elements_Jac(), 1);
}

// A node set that lacks a node where a block needs a corner (here made by dropping a kept
// node) is refused with a message, in every build, before an element refers to it.
TEST_F(Template_Mesh_Test, BlockCornerWithoutANodeRefusesTheMesh)
{
    struct Case {
        const char* where;
        int32_t i, j, k;
        const char* message;
    };
    // The grid's first model block is column 6, row 6; row 5 is the first ring south of it,
    // whose fine template meets the model area at quarter points.
    const Case cases[] = {
        {"outer hexahedron", 1, 1, 1, "Mesh block 1,1 on level 1 has a corner at mesh position 1,1,1 "},
        {"ring template", 7, 6, 1, "Mesh block 6,5 on level 1 has a corner at mesh position 7,6,1 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        Make(Tiny_Grid{});
        ASSERT_EQ(ds->Generate_SemiStructured_Mesh_Nodes(), 0);
        SemiStructured& ss = ds->Semistructured;
        // Index into the rectangular mesh, x fastest, from positions that count from 1. On the 19
        // x 19 grid, position 7,6,1 is 5 * 19 + 6 = 101.
        const int64_t main = (int64_t(c.k - 1) * ss.ly + (c.j - 1)) * ss.lx + (c.i - 1);
        // The node must be one the generator kept; dropping one that already maps to -1 would
        // change nothing and prove nothing.
        ASSERT_GE(ss.node_main_ss[main], 0);
        ss.node_main_ss[main] = -1;
        Clear_Message_Box_Transcript();
        EXPECT_EQ(ds->Generate_SemiStructured_Mesh_Elements_Jac(), 1);
        EXPECT_EQ(ss.number_elements, 0);
        EXPECT_EQ(Last_Box_Text(), std::string("Mesh error: Data_Set::Generate_SemiStructured_Mesh_Elements_Jac\n") +
                                       c.message + "where the mesh has no node.");
    }
}

TEST_F(Template_Mesh_Test, NodeListsAndInteriorJacobianFlags)
{
    Make(Tiny_Grid{});
    ASSERT_EQ(ds->Generate_SemiStructured_Mesh_Nodes(), 0);
    ASSERT_EQ(ds->Generate_SemiStructured_Mesh_Elements_Jac(), 0);
    SemiStructured& ss = ds->Semistructured;
    // Each element has a fixed row of nine entries, the node count and up to eight nodes, so
    // element e starts at 9 * e. The fill value -7 cannot be a node number and shows which entries
    // were left alone.
    std::vector<int32_t> list(size_t(9) * ss.number_elements + 1, -7);
    ss.Set_Elements_Nodes_List(list.data());
    for (int32_t e = 0; e < ss.number_elements; ++e) {
        const int32_t* row = list.data() + 9 * e;
        ASSERT_EQ(row[0], ss.elements[e].nnodes);
        // The list counts nodes from 0, while the elements count them from 1.
        for (int q = 0; q < row[0]; ++q) ASSERT_EQ(row[q + 1], ss.elements[e].node[q] - 1);
        if (row[0] == 4) {
            // A tetrahedron uses entries 0 to 4 of its row; the entry after them must stay
            // unwritten.
            ASSERT_EQ(row[5], -7);
        }
    }

    // Generation has already set some flags, so they are cleared to make the effect of the next
    // call visible. With reduceside 2 the call must leave them at 0; with reduceside 0 it must set
    // those of elements that touch no side.
    for (int32_t e = 0; e < ss.number_elements; ++e) ss.elements[e].jacobian = 0;
    ds->LS_method.reduceside = 2;
    ds->Set_Jacobian_Interior_Elements();
    for (int32_t e = 0; e < ss.number_elements; ++e) ASSERT_EQ(ss.elements[e].jacobian, 0);
    ds->LS_method.reduceside = 0;
    ds->Set_Jacobian_Interior_Elements();
    for (int32_t e = 0; e < ss.number_elements; ++e)
        ASSERT_EQ(ss.elements[e].jacobian, ss.elements[e].side_flags == 0 ? 1 : 0) << e;
}
