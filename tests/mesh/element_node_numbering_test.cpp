#include "adaptive_mesh_fixture.h"
#include "shell_sort_numbering.h"

#include "core/rounding.h"
#include "mesh/main_mesh_nodes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <tuple>

namespace {

class Node_Numbering_Test : public Adaptive_Mesh_Test {
protected:
    // Every element corner's node has the corner's position in thousandths.
    void Expect_Corners_On_Their_Nodes()
    {
        const SemiStructured& ss = ds->Semistructured;
        for (int32_t e = 0; e < ss.number_elements; ++e) {
            const Mesh_Element& el = ss.elements[e];
            for (int k = 0; k < el.nnodes; ++k) {
                SCOPED_TRACE(testing::Message() << "element " << e << " corner " << k);
                const int32_t n = el.node[k];
                ASSERT_GE(n, 1);
                ASSERT_LE(n, ss.number_nodes_ss);
                EXPECT_EQ(round_thousand(ss.xnode[n - 1]), round_thousand(el.x[k]));
                EXPECT_EQ(round_thousand(ss.ynode[n - 1]), round_thousand(el.y[k]));
                EXPECT_EQ(round_thousand(ss.znode[n - 1]), round_thousand(el.z[k]));
            }
        }
    }

    // Nodes ascend by z, then y, then x, and no two share a position.
    void Expect_Nodes_In_Position_Order()
    {
        const SemiStructured& ss = ds->Semistructured;
        for (int32_t n = 1; n < ss.number_nodes_ss; ++n) {
            const auto a = std::make_tuple(round_thousand(ss.znode[n - 1]), round_thousand(ss.ynode[n - 1]),
                                           round_thousand(ss.xnode[n - 1]));
            const auto b = std::make_tuple(round_thousand(ss.znode[n]), round_thousand(ss.ynode[n]),
                                           round_thousand(ss.xnode[n]));
            EXPECT_LT(a, b) << "nodes " << n << " and " << n + 1;
        }
    }
};

// The nearest line by the plain definition, for the map checks.
int32_t Reference_Nearest(const std::vector<float>& lines, float v)
{
    int32_t best = 0;
    for (int32_t i = 1; i < int32_t(lines.size()); ++i)
        if (std::fabs(double(v) - lines[i]) < std::fabs(double(v) - lines[best])) best = i;
    return best;
}

} // namespace

// Two hexahedra side by side and a cube cut into five tetrahedra beside the first: 8 + 4 + 4
// distinct corners, numbered layer by layer, row by row. The main mesh's y range (2) is wider
// than its z range (1): a key with the z range as the radix of the y digit would give corner
// (x, 1, 0) the key of (x, 0, 1) and number the two as one node.
TEST_F(Node_Numbering_Test, MixedMeshNumbersEveryDistinctCornerOnceInPositionOrder)
{
    Main_Mesh({0, 1, 2}, {0, 1, 2}, {0, 1}, 20);
    Hexahedron(0, 1, 0, 1, 0, 1);
    Hexahedron(1, 2, 0, 1, 0, 1);
    // Cube [0,1] x [1,2] x [0,1]; corner (x, y, z) = (a, 1 + b, c).
    auto v = [](int a, int b, int c) { return std::array<float, 3>{float(a), 1.0f + b, float(c)}; };
    const std::array<float, 3> tets[5][4] = {{v(0, 0, 0), v(1, 0, 0), v(0, 1, 0), v(0, 0, 1)},
                                             {v(1, 1, 0), v(0, 1, 0), v(1, 0, 0), v(1, 1, 1)},
                                             {v(1, 0, 1), v(1, 0, 0), v(0, 0, 1), v(1, 1, 1)},
                                             {v(0, 1, 1), v(0, 0, 1), v(0, 1, 0), v(1, 1, 1)},
                                             {v(1, 0, 0), v(0, 1, 0), v(0, 0, 1), v(1, 1, 1)}};
    for (const auto& t : tets) {
        float p[4][3];
        for (int c = 0; c < 4; ++c)
            for (int d = 0; d < 3; ++d) p[c][d] = t[c][d];
        Tetrahedron(p);
    }
    // A corner 0.0004 off its position has the same thousandths: the same node.
    ds->Semistructured.elements[6].x[3] = 0.0004f; // (0, 1, 1) of the last tetrahedron

    ASSERT_EQ(ds->Get_Elements_Nodes_Coordinates(), 0);
    const SemiStructured& ss = ds->Semistructured;
    EXPECT_EQ(ss.num_hexa, 2);
    EXPECT_EQ(ss.num_tetra, 5);
    for (int32_t e = 0; e < 7; ++e) EXPECT_EQ(ss.elements[e].nnodes, e < 2 ? 8 : 4);
    ASSERT_EQ(ss.number_nodes_ss, 16);
    EXPECT_TRUE(Message_Box_Transcript().empty());

    // By hand: each layer holds row y=0 (x 0,1,2), row y=1 (x 0,1,2), row y=2 (x 0,1).
    const float expected[16][3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0},
                                   {0, 2, 0}, {1, 2, 0}, {0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {0, 1, 1},
                                   {1, 1, 1}, {2, 1, 1}, {0, 2, 1}, {1, 2, 1}};
    for (int n = 0; n < 16; ++n) {
        SCOPED_TRACE(n + 1);
        EXPECT_EQ(round_thousand(ss.xnode[n]), round_thousand(expected[n][0]));
        EXPECT_EQ(round_thousand(ss.ynode[n]), round_thousand(expected[n][1]));
        EXPECT_EQ(round_thousand(ss.znode[n]), round_thousand(expected[n][2]));
    }
    // The first hexahedron: (0,0,0) (0,0,1) (1,0,1) (1,0,0), then the same at y = 1.
    const int32_t first[8] = {1, 9, 10, 2, 4, 12, 13, 5};
    for (int c = 0; c < 8; ++c) EXPECT_EQ(ss.elements[0].node[c], first[c]) << c;
    Expect_Corners_On_Their_Nodes();
    Expect_Nodes_In_Position_Order();
    Expect_Shell_Sort_Numbering(ss);

    // Every adaptive node sits on a main node and owns it; main nodes (2, 2, z) have none.
    for (int32_t m = 0; m < ss.number_nodes_main; ++m) {
        const int32_t i = m % 3, j = (m / 3) % 3;
        if (i == 2 && j == 2) {
            EXPECT_EQ(ss.node_main_ss[m], -1) << m;
            continue;
        }
        const int32_t n = ss.node_main_ss[m];
        ASSERT_GE(n, 0) << m;
        EXPECT_EQ(round_thousand(ss.xnode[n]), round_thousand(ds->xmain[m]));
        EXPECT_EQ(round_thousand(ss.ynode[n]), round_thousand(ds->ymain[m]));
        EXPECT_EQ(round_thousand(ss.znode[n]), round_thousand(ds->zmain[m]));
    }

    ds->Semistructured.Calculate_Mid_Point();
    EXPECT_FLOAT_EQ(ss.xmid, 1.0f);
    EXPECT_FLOAT_EQ(ss.ymid, 1.0f);
    EXPECT_DOUBLE_EQ(ss.vol_grid, 2.0 * 2.0 * 1.0);
}

// Every cell of an irregular main mesh as a hexahedron: the adaptive nodes are the main nodes
// in the main order, so every main node maps to itself.
TEST_F(Node_Numbering_Test, DenseMeshMapsEveryMainNodeToItself)
{
    const std::vector<float> x = {-0.6f, 0.0f, 0.3f, 0.75f, 1.5f, 2.7f}, y = {0.0f, 0.5f, 1.25f},
                             z = {0.0f, 0.2f, 0.55f, 1.1f};
    Main_Mesh(x, y, z, 60);
    for (size_t k = 0; k + 1 < z.size(); ++k)
        for (size_t j = 0; j + 1 < y.size(); ++j)
            for (size_t i = 0; i + 1 < x.size(); ++i) Hexahedron(x[i], x[i + 1], y[j], y[j + 1], z[k], z[k + 1]);
    ASSERT_EQ(ds->Get_Elements_Nodes_Coordinates(), 0);
    const SemiStructured& ss = ds->Semistructured;
    ASSERT_EQ(ss.number_nodes_ss, ss.number_nodes_main);
    for (int32_t m = 0; m < ss.number_nodes_main; ++m) EXPECT_EQ(ss.node_main_ss[m], m);
    // Element corner (x_i, y_j, z_k) is main node i + lx (j + ly k), numbered from 1.
    const int32_t lx = int32_t(x.size()), ly = int32_t(y.size());
    for (int32_t e = 0; e < ss.number_elements; ++e) {
        const int32_t i = e % (lx - 1), j = (e / (lx - 1)) % (ly - 1), k = e / ((lx - 1) * (ly - 1));
        EXPECT_EQ(ss.elements[e].node[0], i + lx * (j + ly * k) + 1) << e;
        EXPECT_EQ(ss.elements[e].node[6], (i + 1) + lx * ((j + 1) + ly * (k + 1)) + 1) << e;
    }
    Expect_Corners_On_Their_Nodes();
}

// A coarse mesh over a finer main mesh: every adaptive node maps to the main node on its
// nearest lines; a node midway between two lines takes the lower one; where two adaptive
// nodes share a nearest main node the nearer one owns it.
TEST_F(Node_Numbering_Test, CoarseMeshMapsToNearestMainNodes)
{
    const std::vector<float> x = {0, 1, 2, 3, 4}, y = {0, 1, 2}, z = {0, 0.5f, 1.0f};
    Main_Mesh(x, y, z, 10);
    Hexahedron(0, 1.5f, 0, 2, 0, 1);     // x = 1.5 lies midway between lines 1 and 2
    Hexahedron(1.5f, 2.9f, 0, 2, 0, 1);  // 2.9 and the next corner 3.2 both nearest to line 3
    Hexahedron(2.9f, 3.2f, 0, 2, 0, 1);
    Hexahedron(3.2f, 4, 0, 2, 0, 1);
    ASSERT_EQ(ds->Get_Elements_Nodes_Coordinates(), 0);
    const SemiStructured& ss = ds->Semistructured;
    ASSERT_EQ(ss.number_nodes_ss, 5 * 2 * 2);
    Expect_Corners_On_Their_Nodes();
    Expect_Nodes_In_Position_Order();

    // Reference: per main node, the nearest of the adaptive nodes whose nearest lines meet there.
    const int32_t lx = 5, ly = 3;
    std::vector<int32_t> expected(ss.number_nodes_main, -1);
    std::vector<double> best(ss.number_nodes_main, 0);
    for (int32_t n = 0; n < ss.number_nodes_ss; ++n) {
        const int32_t m = Reference_Nearest(x, ss.xnode[n]) +
                          lx * (Reference_Nearest(y, ss.ynode[n]) + ly * Reference_Nearest(z, ss.znode[n]));
        const double d = std::pow(double(ss.xnode[n]) - ds->xmain[m], 2) +
                         std::pow(double(ss.ynode[n]) - ds->ymain[m], 2) +
                         std::pow(double(ss.znode[n]) - ds->zmain[m], 2);
        if (expected[m] < 0 || d < best[m]) {
            expected[m] = n;
            best[m] = d;
        }
    }
    for (int32_t m = 0; m < ss.number_nodes_main; ++m) EXPECT_EQ(ss.node_main_ss[m], expected[m]) << m;
    // Layer z = 0, row y = 0: nodes x = 0, 1.5, 2.9, 3.2, 4 are nodes 0..4.
    EXPECT_EQ(ss.node_main_ss[0], 0);
    EXPECT_EQ(ss.node_main_ss[1], 1);  // 1.5 -> line 1 (the lower of two equal distances)
    EXPECT_EQ(ss.node_main_ss[2], -1);
    EXPECT_EQ(ss.node_main_ss[3], 2);  // 2.9 is nearer to line 3 than 3.2
    EXPECT_EQ(ss.node_main_ss[4], 4);
    EXPECT_EQ(ss.node_main_ss[lx * ly], -1); // middle layer z = 0.5 has no adaptive node
}

// The bisection route of the nearest-line search gives the scan's answer: values on lines,
// midway, within 1e-6, outside the range, over repeated and nearly repeated lines.
TEST(Nearest_Mesh_Line, BisectionAgreesWithScan)
{
    const std::vector<std::vector<float>> tables = {
        {0.0f},
        {0.0f, 1.0f},
        {-3.0f, -1.0f, 0.0f, 0.25f, 0.5f, 2.0f, 2.0f, 2.0000005f, 7.5f},
        {0.0f, 0.0f, 0.0f, 1.0f},
        {1.0f, 1.0000001f, 1.0000002f, 1.0000015f, 1.0000030f}};
    std::mt19937 random(12345);
    for (size_t t = 0; t < tables.size(); ++t) {
        const std::vector<float>& lines = tables[t];
        const int32_t n = int32_t(lines.size());
        std::vector<float> values = {lines.front() - 10, lines.back() + 10};
        for (int32_t i = 0; i < n; ++i) {
            values.push_back(lines[i]);
            values.push_back(std::nextafter(lines[i], 1e9f));
            values.push_back(std::nextafter(lines[i], -1e9f));
            values.push_back(lines[i] + 5e-7f);
            values.push_back(lines[i] - 9e-7f);
            if (i + 1 < n) values.push_back((lines[i] + lines[i + 1]) / 2);
        }
        std::uniform_real_distribution<float> spread(lines.front() - 1, lines.back() + 1);
        for (int r = 0; r < 500; ++r) values.push_back(spread(random));
        for (float v : values) {
            SCOPED_TRACE(testing::Message() << "table " << t << " value " << v);
            EXPECT_EQ(Nearest_Mesh_Line(lines.data(), n, v), Nearest_Mesh_Line_Scan(lines.data(), n, v));
        }
    }
    // Midway between two lines: the lower index. Lines out of order take the scan.
    const float two[2] = {2.0f, 3.0f};
    EXPECT_EQ(Nearest_Mesh_Line(two, 2, 2.5f), 0);
    const float unordered[3] = {5.0f, 1.0f, 3.0f};
    EXPECT_EQ(Nearest_Mesh_Line(unordered, 3, 1.2f), 1);
}

// Main nodes: x and y from the rectangular mesh, z from the layer's line; integer thousandths
// minus the minima, with minima and ranges.
TEST_F(Node_Numbering_Test, MainNodesAndIntegerPositions)
{
    Main_Mesh({-1.5f, 0.25f, 2.0f}, {3.0f, 4.5f}, {-0.5f, 0.125f, 1.0f}, 4, 1);
    const int64_t m = 3 * 2 * 3;
    EXPECT_EQ(ds->xmini, -1500);
    EXPECT_EQ(ds->ymini, 3000);
    EXPECT_EQ(ds->zmini, -500);
    EXPECT_EQ(ds->xrangei, 3500);
    EXPECT_EQ(ds->yrangei, 1500);
    EXPECT_EQ(ds->zrangi, 1500);
    for (int64_t n = 0; n < m; ++n) {
        const int64_t i = n % 3, j = (n / 3) % 2, k = n / 6;
        EXPECT_EQ(ds->xmain[n], xl[i]);
        EXPECT_EQ(ds->ymain[n], yl[j]);
        EXPECT_EQ(ds->zmain[n], zl[k]); // the layer's line, not the node's own z
        EXPECT_EQ(ds->elec_cell_x[n], round_thousand(xl[i]) + 1500);
        EXPECT_EQ(ds->elec_cell_y[n], round_thousand(yl[j]) - 3000);
        EXPECT_EQ(ds->elec_cell_z[n], round_thousand(zl[k]) + 500);
    }
    // Refusals: no nodes, more than the key room; a main mesh beyond the node capacity.
    EXPECT_EQ(ds->Calculate_Nodes_Main_Int_Pos(0, ds->xmain, ds->ymain, ds->zmain), 1);
    EXPECT_EQ(ds->Calculate_Nodes_Main_Int_Pos(2 * int64_t(ds->Data_lim_sys.nodes_max) + 1, ds->xmain, ds->ymain,
                                               ds->zmain),
              1);
    EXPECT_EQ(ds->Set_Nodes_Main(1000, 1000, 1, 0, ds->xmain, ds->ymain, ds->zmain, zl.data()), 0);
}

// Refusals of the numbering: more corners than the key array holds, more distinct nodes than
// the node arrays hold. Nothing is numbered and every main node maps to no node.
TEST_F(Node_Numbering_Test, TooManyCornersOrNodesAreRefused)
{
    Main_Mesh({0, 1}, {0, 1}, {0, 1}, 4);
    Hexahedron(0, 1, 0, 1, 0, 1);
    Hexahedron(1, 2, 0, 1, 0, 1); // four corners off the main mesh: 12 nodes, room for 9
    ASSERT_EQ(ds->Get_Elements_Nodes_Coordinates(), 1);
    auto boxes = Message_Box_Transcript();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Memory error");
    EXPECT_EQ(ds->Semistructured.number_nodes_ss, 0);
    for (int32_t m = 0; m < 8; ++m) EXPECT_EQ(ds->Semistructured.node_main_ss[m], -1);

    Clear_Message_Box_Transcript();
    ds->Data_lim_sys.nodes_max = 7; // room for 14 corners, 16 given
    ASSERT_EQ(ds->Get_Elements_Nodes_Coordinates(), 1);
    boxes = Message_Box_Transcript();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Memory error");
    EXPECT_EQ(boxes[0].text, "total_nodes_sum 16 max allowed 14");
    EXPECT_EQ(ds->Semistructured.number_nodes_ss, 0);
}

// Corners outside the main mesh's range (here below and left of it) still get distinct keys.
TEST_F(Node_Numbering_Test, CornersOutsideTheMainRangeStayDistinct)
{
    Main_Mesh({0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2}, 8);
    Hexahedron(-1, 0, -1, 0, 0, 1);
    Hexahedron(0, 1, -1, 0, 0, 1);
    ASSERT_EQ(ds->Get_Elements_Nodes_Coordinates(), 0);
    EXPECT_EQ(ds->Semistructured.number_nodes_ss, 12);
    Expect_Corners_On_Their_Nodes();
    Expect_Nodes_In_Position_Order();
}

// Corners of one node that differ below the thousandth: a node takes the coordinates of the
// corner the Shell sort leaves in front, which here is not always its first corner in element
// order (so an order-keeping sort would give other coordinates).
TEST_F(Node_Numbering_Test, CornersOffTheirPositionGiveTheNodesOfTheShellSort)
{
    const int32_t cells = 8;
    std::vector<float> x, y, z = {0.0f, 0.25f, 0.5f, 1.0f};
    for (int32_t i = 0; i <= cells; ++i) x.push_back(0.5f * i), y.push_back(0.375f * i);
    Main_Mesh(x, y, z, cells * cells * 3 + 4);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> off(-0.0004f, 0.0004f);
    for (size_t k = 0; k + 1 < z.size(); ++k)
        for (int32_t j = 0; j < cells; ++j)
            for (int32_t i = 0; i < cells; ++i) {
                Mesh_Element& e = Hexahedron(x[i], x[i + 1], y[j], y[j + 1], z[k], z[k + 1]);
                for (int c = 0; c < 8; ++c) {
                    e.x[c] += off(random);
                    e.y[c] += off(random);
                    e.z[c] += off(random);
                }
            }
    ASSERT_EQ(ds->Get_Elements_Nodes_Coordinates(), 0);
    const SemiStructured& ss = ds->Semistructured;
    ASSERT_EQ(ss.number_nodes_ss, ss.number_nodes_main);
    Expect_Corners_On_Their_Nodes();
    Expect_Shell_Sort_Numbering(ss);

    std::vector<int32_t> first_corner_taken(size_t(ss.number_nodes_ss), 0);
    int32_t other_corner = 0;
    for (int32_t e = 0; e < ss.number_elements; ++e)
        for (int c = 0; c < 8; ++c) {
            const Mesh_Element& el = ss.elements[e];
            const int32_t n = el.node[c] - 1;
            if (first_corner_taken[n]++) continue;
            if (el.x[c] != ss.xnode[n] || el.y[c] != ss.ynode[n] || el.z[c] != ss.znode[n]) ++other_corner;
        }
    EXPECT_GT(other_corner, 0);
}
