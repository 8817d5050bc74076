// The adaptive mesh on a tiny survey grid: 5 x 5 grid lines (4 x 4 model cells, the inner
// 2 x 2 marked as 4-node cells), two buffer intervals on every side, so an 8 x 8 block
// lattice. Oracles: the elements fill the lattice box exactly, every element has a positive
// volume, every corner is a numbered node at its own position, and the hexahedra per level
// are the hand count of the level zones.
#include "../data/survey_fixture.h"

#include "core/rounding.h"

#include <cmath>
#include <map>
#include <vector>

namespace {

class Adaptive_Driver_Test : public Survey_Test {
protected:
    std::vector<Model_Block> blocks;

    void TearDown() override
    {
        if (ds) {
            Release_Array(ds->xmain);
            Release_Array(ds->ymain);
            Release_Array(ds->zmain);
        }
        Survey_Test::TearDown();
    }

    // The rectangular mesh by hand: mesh lines 1 apart in x and y (a model cell is 4
    // intervals wide), node layer L at depth 0.3 + 0.5 L (not at 0: the z lines must start at
    // 0), and the density marks of the 4 x 4 model cells (1 inside, 0 on the border).
    void Grid(int32_t lz, int32_t nwater, int32_t nmeshz4, int32_t type_ss_mesh, int32_t ixfirst = 3)
    {
        Model_Grid& g = ds->Model_grid;
        g.ngridx = g.ngridy = 5;
        g.ixfirst = g.jyfirst = ixfirst;
        g.nenodes = 4;
        g.lx = g.ly = 2 * (ixfirst - 1) + 4 * 4 + 1;
        g.lz = lz;
        g.nwater = nwater;
        const int32_t layers = lz + nwater;
        for (int32_t j = 0; j < g.lx; ++j) g.xmesh[j] = g.ymesh[j] = float(j);
        for (int32_t k = 0; k < layers; ++k)
            for (int32_t j = 0; j < g.ly; ++j)
                for (int32_t i = 0; i < g.lx; ++i) {
                    const int64_t n = i + int64_t(g.lx) * (j + int64_t(g.ly) * k);
                    g.xnodet[n] = 10.0f + i; // node coordinates shifted from the mesh lines
                    g.ynodet[n] = 20.0f + j;
                    g.znodet[n] = 0.3f + 0.5f * k;
                }
        for (int32_t r = 0; r < 4; ++r)
            for (int32_t c = 0; c < 4; ++c) g.cellxy_elec[c + 4 * r] = (c == 0 || c == 3 || r == 0 || r == 3) ? 0 : 1;

        SemiStructured& ss = ds->Semistructured;
        ss.nmeshz4 = nmeshz4;
        ss.type_ss_mesh = type_ss_mesh;
        ss.type_ss_ver = 1;
        ss.use_dense_rect_mesh = 0;
        blocks.assign(16, Model_Block{});
        blocks[0].k1 = 1;
        blocks[0].k2 = layers;
        ss.number_nodes_main = g.lx * g.ly * layers;
        ss.max_elements = 40000;
        ASSERT_EQ(ss.Allocate_Arrays_ss(1, g.lx, g.ly, lz, nwater, 5, 5, ixfirst, ixfirst, 4, 0, 7, 0, 1,
                                        blocks.data(), 1),
                  0);
        ss.Set_Jacobian_Limits(1);
    }

    // The mesh oracles: volumes, corners on nodes.
    void Expect_Sound_Mesh()
    {
        const SemiStructured& ss = ds->Semistructured;
        ASSERT_GT(ss.number_elements, 0);
        double sum = 0;
        for (int32_t e = 0; e < ss.number_elements; ++e) {
            const double v = ss.Element_Volume(e);
            EXPECT_GT(v, 0) << "element " << e;
            sum += v;
            const Mesh_Element& el = ss.elements[e];
            ASSERT_EQ(el.nnodes, el.tetra ? 4 : 8);
            for (int c = 0; c < el.nnodes; ++c) {
                const int32_t n = el.node[c];
                ASSERT_GE(n, 1) << "element " << e;
                ASSERT_LE(n, ss.number_nodes_ss) << "element " << e;
                EXPECT_EQ(round_thousand(ss.xnode[n - 1]), round_thousand(el.x[c]));
                EXPECT_EQ(round_thousand(ss.ynode[n - 1]), round_thousand(el.y[c]));
                EXPECT_EQ(round_thousand(ss.znode[n - 1]), round_thousand(el.z[c]));
            }
        }
        const Model_Grid& g = ds->Model_grid;
        const double box = double(g.lx - 1) * (g.ly - 1) * 0.5 * (g.lz + g.nwater - 1);
        EXPECT_NEAR(ss.vol_grid, box, 1e-6 * box);
        EXPECT_NEAR(sum, box, 1e-5 * box);
        EXPECT_NEAR(ss.total_vol_elements, sum, 1e-9 * box);
    }

    std::map<int32_t, int32_t> Hexahedra_Per_Level() const
    {
        const SemiStructured& ss = ds->Semistructured;
        std::map<int32_t, int32_t> count;
        for (int32_t e = 0; e < ss.number_elements; ++e)
            if (!ss.elements[e].tetra) ++count[ss.elements[e].level];
        return count;
    }
};

} // namespace

// nmeshz4 2, no water: level 1 upper zone, 2 first transition, 3 and 4 middle, 5 second
// transition, 6 and 7 lower zone. The buffer comes from the mesh-cell table: the first ring
// takes the 2-node marks of the border cells, the outer ring is 1-node. Level 1: 64 hexahedra
// of the four 4-node cells, 16 of the four 2-node corner cells, 80 of the 20 ring blocks and
// the 4 outer corner blocks (the other outer blocks meet a finer ring block: transition
// cells); level 2: only the 4 outer corner blocks; levels 3 and 4: 16 of the 4-node cells
// divided 2 x 2, the 4 model corner blocks and the 48 buffer blocks whole; level 5: the 4
// model corner blocks and the 48 buffer blocks.
TEST_F(Adaptive_Driver_Test, LevelsFillTheBoxWithTheHandCountOfHexahedra)
{
    Grid(8, 0, 2, 2);
    ASSERT_EQ(ds->Convert_Model_Cell_to_Mesh_Cell(), 0);
    ASSERT_EQ(ds->Generate_SemiStructured_Mesh_Elements_Adaptive(), 0);
    EXPECT_TRUE(Message_Box_Transcript().empty());
    Expect_Sound_Mesh();
    const std::map<int32_t, int32_t> expected{{1, 164}, {2, 4}, {3, 68}, {4, 68}, {5, 52}, {6, 64}, {7, 64}};
    EXPECT_EQ(Hexahedra_Per_Level(), expected);

    const SemiStructured& ss = ds->Semistructured;
    EXPECT_EQ(ss.nblk_x, 8);
    EXPECT_EQ(ss.nblk_z, 7);
    // Level table: ascending, closed by the entry after the last level.
    EXPECT_EQ(ss.level_first_element[0], 1);
    EXPECT_EQ(ss.level_first_element[7], ss.number_elements + 1);
    for (int32_t L = 1; L <= 7; ++L) EXPECT_LT(ss.level_first_element[L - 1], ss.level_first_element[L]);
    for (int32_t e = 0; e < ss.number_elements; ++e) {
        const Mesh_Element& el = ss.elements[e];
        // Only hexahedra of the last level are on the bottom; tetrahedra carry no side flags.
        EXPECT_EQ((el.side_flags & 16) != 0, !el.tetra && el.level == 7) << "element " << e;
        if (el.tetra) {
            EXPECT_EQ(el.side_flags, 0);
        }
        // Buffer blocks take the number of the nearest model cell of their level.
        const float yc = (el.y[0] + el.y[1] + el.y[2] + el.y[3]) / 4 - 20.0f;
        const float xc = (el.x[0] + el.x[1] + el.x[2] + el.x[3]) / 4 - 10.0f;
        const int32_t column = std::clamp(int32_t(std::floor((xc - 2) / 4)), 0, 3);
        const int32_t row = std::clamp(int32_t(std::floor((yc - 2) / 4)), 0, 3);
        EXPECT_EQ(el.block, 16 * (el.level - 1) + 4 * row + column + 1) << "element " << e;
    }
}

// The table variant on the same marks fills the same box. The first buffer ring takes the
// marks of the model cells beside it (2-node cells here), so its level 1 is 64 hexahedra of the
// four 4-node cells, 16 of the four 2-node corner cells, 80 of the 20 ring blocks (2 x 2
// each) and the 4 outer corner blocks, which touch no finer block along a side; the lower
// levels are whole blocks.
TEST_F(Adaptive_Driver_Test, CellsFillTheSameBox)
{
    Grid(8, 0, 2, 3);
    ASSERT_EQ(ds->Convert_Model_Cell_to_Mesh_Cell(), 0);
    ASSERT_EQ(ds->Generate_SemiStructured_Mesh_Elements_Adaptive(), 0);
    EXPECT_TRUE(Message_Box_Transcript().empty());
    Expect_Sound_Mesh();
    const std::map<int32_t, int32_t> hexahedra = Hexahedra_Per_Level();
    EXPECT_EQ(hexahedra.at(1), 164);
    EXPECT_EQ(hexahedra.at(6), 64);
    EXPECT_EQ(hexahedra.at(7), 64);
}

// Water levels shift the zones down and z lines closer than 0.002 are spread to 0.002.
TEST_F(Adaptive_Driver_Test, WaterLevelsAreSpreadAndTheMeshStillFillsTheBox)
{
    Grid(7, 1, 1, 2);
    Model_Grid& g = ds->Model_grid;
    const int64_t layer = int64_t(g.lx) * g.ly;
    // Node layer 1 only 0.001 below layer 0: the lines below move down by 0.001.
    for (int32_t k = 1; k < 8; ++k)
        for (int64_t n = 0; n < layer; ++n) g.znodet[k * layer + n] = 0.3f + 0.5f * k - 0.499f;
    std::vector<float> z(9);
    std::vector<float> x(20), y(20);
    ds->Generate_Mesh_Lines(0, 0, x.data(), y.data(), z.data());
    EXPECT_FLOAT_EQ(z[0], 0);
    EXPECT_NEAR(z[1], 0.002f, 1e-6);
    EXPECT_NEAR(z[7], 3.002f, 1e-5);
    // x lines: two buffer lines, the five grid lines every 4 mesh lines, two buffer lines.
    const float xs[10] = {0, 1, 2, 6, 10, 14, 18, 19, 20};
    for (int m = 0; m < 9; ++m) EXPECT_FLOAT_EQ(x[m], xs[m]);

    ASSERT_EQ(ds->Convert_Model_Cell_to_Mesh_Cell(), 0);
    ASSERT_EQ(ds->Generate_SemiStructured_Mesh_Elements_Adaptive(), 0);
    const SemiStructured& ss = ds->Semistructured;
    double sum = 0;
    for (int32_t e = 0; e < ss.number_elements; ++e) sum += ss.Element_Volume(e);
    const double box = 20.0 * 20.0 * 3.002;
    EXPECT_NEAR(sum, box, 1e-5 * box);
    // nmeshz4 1 with one water level: level 1 is the upper zone, level 2 the first transition.
    // Under water the marks reach three rings of buffer blocks, here the whole buffer: level 1
    // holds the 64 + 16 hexahedra of the model area and 4 of each of the 48 buffer blocks;
    // level 2 is transition cells throughout.
    const std::map<int32_t, int32_t> hexahedra = Hexahedra_Per_Level();
    EXPECT_EQ(hexahedra.at(1), 272);
    EXPECT_EQ(hexahedra.count(2), 0u);
}

TEST_F(Adaptive_Driver_Test, MeshCellTableFollowsTheLevelZones)
{
    struct Row {
        int32_t nwater, dense_rect;
    };
    for (const Row row : {Row{0, 0}, Row{2, 0}, Row{0, 2}}) {
        SCOPED_TRACE(testing::Message() << "nwater " << row.nwater << " use_dense_rect_mesh " << row.dense_rect);
        Model_Grid& g = ds->Model_grid;
        g.ngridx = g.ngridy = 5;
        g.ixfirst = g.jyfirst = 3;
        g.lz = 11;
        g.nwater = row.nwater;
        for (int32_t r = 0; r < 4; ++r)
            for (int32_t c = 0; c < 4; ++c) g.cellxy_elec[c + 4 * r] = (c == 0 || c == 3 || r == 0 || r == 3) ? 0 : 1;
        SemiStructured& ss = ds->Semistructured;
        ss.nmeshz4 = 5;
        ss.use_dense_rect_mesh = row.dense_rect;
        ASSERT_EQ(ds->Convert_Model_Cell_to_Mesh_Cell(), 0);
        EXPECT_EQ(ss.level_second_transition, 8);
        ASSERT_EQ(ss.nblk_z, 10 + row.nwater);
        auto cell = [&](int32_t k, int32_t i, int32_t L) {
            const Mesh_Cell& m = g.mesh_cells[(int64_t(L - 1) * 8 + (i - 1)) * 8 + (k - 1)];
            EXPECT_EQ(m.uniform, m.nodes_top == m.nodes_bottom ? 1 : 0);
            return std::pair<int32_t, int32_t>(m.nodes_top, m.nodes_bottom);
        };
        using P = std::pair<int32_t, int32_t>;
        const int32_t w = row.nwater;
        const bool all_dense = row.dense_rect == 2;
        for (int32_t L = 1; L <= 10; ++L) {
            SCOPED_TRACE(testing::Message() << "ground level " << L);
            const P four = L <= 4 ? P{4, 4} : L == 5 ? P{4, 2} : L <= 7 ? P{2, 2} : L == 8 ? P{2, 1} : P{1, 1};
            const P two = L <= 4 ? P{2, 2} : L == 5 ? P{2, 1} : P{1, 1};
            EXPECT_EQ(cell(4, 4, L + w), four);                    // a 4-node cell
            EXPECT_EQ(cell(3, 4, L + w), all_dense ? four : two); // a border cell
            // The outer buffer; under water the marks reach three rings into the buffer, here
            // all of it.
            EXPECT_EQ(cell(1, 1, L + w), w > 0 && !all_dense ? two : P(1, 1));
            // The marks reach on into the buffer: the first ring takes the marks of the border
            // cells, which are all 4-node cells in the regular mesh.
            EXPECT_EQ(cell(4, 2, L + w), all_dense ? four : two); // next to the model area
            EXPECT_EQ(cell(2, 2, L + w), all_dense ? four : two); // the ring's corner
        }
        // Rows before the first model row take the block numbers of the first model row.
        for (int32_t L = 1; L <= ss.nblk_z; ++L)
            for (int32_t k = 1; k <= 8; ++k) {
                const int32_t column = std::clamp(k - 3, 0, 3);
                EXPECT_EQ(g.mesh_cells[(int64_t(L - 1) * 8) * 8 + (k - 1)].block, 16 * (L - 1) + column + 1);
            }
    }
}

// The table of both generators: the first buffer ring (corners included) takes the mark of
// the model cell beside it, and every block is at most one class coarser than its finest side
// neighbour, so a 4-node cell on the border gives a 4-node ring block and a 2-node block
// beyond it; the regular mesh (every model cell a 4-node cell) grades its buffer the same way.
TEST_F(Adaptive_Driver_Test, MeshCellTableByCellsCarriesTheMarksIntoTheBuffer)
{
    Grid(11, 0, 5, 3);
    Model_Grid& g = ds->Model_grid;
    g.cellxy_elec[1] = 1; // a 4-node cell on the first model row (column 1)
    ASSERT_EQ(ds->Convert_Model_Cell_to_Mesh_Cell(), 0);
    auto top = [&](int32_t k, int32_t i) { return g.mesh_cells[int64_t(i - 1) * 8 + (k - 1)].nodes_top; };
    EXPECT_EQ(top(4, 3), 4); // the border cell itself
    EXPECT_EQ(top(4, 2), 4); // the ring block beside it
    EXPECT_EQ(top(4, 1), 2); // one class coarser beyond
    EXPECT_EQ(top(3, 2), 2); // the ring beside a 2-node border cell
    EXPECT_EQ(top(2, 2), 2); // the ring's corner takes the corner cell's mark
    EXPECT_EQ(top(1, 1), 1); // outer buffer
    EXPECT_EQ(top(1, 4), 1);
    ASSERT_EQ(ds->Generate_SemiStructured_Mesh_Elements_Adaptive(), 0);
    EXPECT_TRUE(Message_Box_Transcript().empty());
    Expect_Sound_Mesh();

    // The generator by levels builds its buffer from the same table.
    ds->Semistructured.Free_Arrays_ss();
    Grid(11, 0, 5, 2);
    g.cellxy_elec[1] = 1;
    ASSERT_EQ(ds->Convert_Model_Cell_to_Mesh_Cell(), 0);
    EXPECT_EQ(top(4, 2), 4);
    EXPECT_EQ(top(4, 1), 2);
    ASSERT_EQ(ds->Generate_SemiStructured_Mesh_Elements_Adaptive(), 0);
    EXPECT_TRUE(Message_Box_Transcript().empty());
    Expect_Sound_Mesh();
    ds->Semistructured.use_dense_rect_mesh = 2;
    ASSERT_EQ(ds->Convert_Model_Cell_to_Mesh_Cell(), 0);
    EXPECT_EQ(top(3, 2), 4);
    EXPECT_EQ(top(2, 2), 4);
    EXPECT_EQ(top(4, 1), 2);
    EXPECT_EQ(top(1, 1), 1);
}

// With five buffer intervals of 1 beside model cells of 4, both generators join the four next
// to the model into the first buffer block (about a model cell wide) and halve the outer ones,
// so the lattice keeps its blocks and its outer lines; so does the regular mesh.
TEST_F(Adaptive_Driver_Test, FirstBufferBlockIsAsWideAsAModelCell)
{
    for (const int32_t type : {3, 2, -2}) {
        SCOPED_TRACE(testing::Message() << "type_ss_mesh " << type);
        Grid(8, 0, 2, std::abs(type), 6);
        if (type < 0) ds->Semistructured.use_dense_rect_mesh = 2;
        std::vector<float> x(30), y(30), z(10);
        ds->Generate_Mesh_Lines(0, 0, x.data(), y.data(), z.data());
        const std::vector<float> wide{0, 0.25f, 0.5f, 0.75f, 1, 5, 9, 13, 17, 21, 25, 25.25f, 25.5f, 25.75f, 26};
        EXPECT_EQ(std::vector<float>(x.begin(), x.begin() + 15), wide);
        EXPECT_EQ(std::vector<float>(y.begin(), y.begin() + 15), wide);
        ASSERT_EQ(ds->Convert_Model_Cell_to_Mesh_Cell(), 0);
        ASSERT_EQ(ds->Generate_SemiStructured_Mesh_Elements_Adaptive(), 0);
        Expect_Sound_Mesh();
        ds->Semistructured.Free_Arrays_ss();
    }
}

TEST_F(Adaptive_Driver_Test, RefusalsAndAnEmptyLattice)
{
    // A lattice larger than the table: one box, nothing filled.
    Model_Grid& g = ds->Model_grid;
    g.ngridx = g.ngridy = 3;
    g.ixfirst = g.jyfirst = 17;
    g.lz = 5;
    g.nwater = 0;
    const int64_t saved = g.max_cells;
    g.max_cells = 1000; // a smaller table than the array, so the refusal shows
    EXPECT_EQ(ds->Convert_Model_Cell_to_Mesh_Cell(), 1);
    g.max_cells = saved;
    EXPECT_EQ(ds->Semistructured.nblk_x, 34);
    auto boxes = Message_Box_Transcript();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Max cells");
    EXPECT_EQ(boxes[0].text, "Too many cells. k3 4624 max_cells 1000");

    // No level: no element, the level table untouched, result 0 for both generators.
    Clear_Message_Box_Transcript();
    Grid(8, 0, 2, 2);
    SemiStructured& ss = ds->Semistructured;
    ss.nblk_z = 0;
    ss.level_first_element[0] = 77;
    float lines[16] = {};
    int32_t count = 5;
    EXPECT_EQ(ds->Generate_Elements_Adaptive(count, lines, lines, lines), 0);
    EXPECT_EQ(count, 0);
    count = 5;
    EXPECT_EQ(ds->Generate_Elements_Adaptive_Cells(count, lines, lines, lines), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ss.level_first_element[0], 77);

    // Too little room for the elements: the builder's refusal ends the build with 1.
    ss.max_elements = 100;
    EXPECT_EQ(ds->Generate_SemiStructured_Mesh_Elements_Adaptive(), 1);
    EXPECT_LE(ss.number_elements, 100);
    boxes = Message_Box_Transcript();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].caption, "Error Message");
}
