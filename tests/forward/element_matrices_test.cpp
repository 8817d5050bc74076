// Element matrices and the slot store, on single elements whose matrices are known exactly:
// the reference tetrahedron, the unit cube, and boundary faces whose mixed-condition weight
// follows from their distance to the mesh middle.
#include "forward_mesh_fixture.h"

#include "forward/element_matrices.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

struct Store {
    std::unique_ptr<SemiStructured> ss = std::make_unique<SemiStructured>();
    explicit Store(int64_t order, int32_t complex_values = 0)
    {
        EXPECT_EQ(ss->coomatrix64.Allocate_Slots(order, complex_values), 0);
    }
    CooMatrix64& m() { return ss->coomatrix64; }
    int64_t Used() const
    {
        int64_t used = 0;
        for (int64_t r = 0; r < ss->coomatrix64.n; ++r) used += ss->coomatrix64.row_count[r];
        return used;
    }
};

// Corners of an axis-aligned box in the hexahedron order: 1-4 on the face of smaller y
// (smaller x top, smaller x bottom, larger x bottom, larger x top), 5-8 the same at larger y.
struct Box_Corners {
    float x[8], y[8], z[8];
    Box_Corners(float x1, float x2, float y1, float y2, float top, float bottom)
    {
        const float cx[8] = {x1, x1, x2, x2, x1, x1, x2, x2};
        const float cy[8] = {y1, y1, y1, y1, y2, y2, y2, y2};
        const float cz[8] = {top, bottom, bottom, top, top, bottom, bottom, top};
        for (int q = 0; q < 8; ++q) x[q] = cx[q], y[q] = cy[q], z[q] = cz[q];
    }
};

const int32_t Corner_Nodes[8] = {1, 2, 3, 4, 5, 6, 7, 8};

// K11 K12 K13 K14 K22 K23 K24 K33 K34 K44 of the reference tetrahedron.
const double Reference_Tetrahedron[10] = {0.5, -1.0 / 6, -1.0 / 6, -1.0 / 6, 1.0 / 6, 0, 0, 1.0 / 6, 0, 1.0 / 6};

TEST(Element_Matrices_Test, ReferenceTetrahedronFromBothRoutinesInBothOrientations)
{
    // Swapping corners 2 and 3 turns the tetrahedron over; corners 2 to 4 are alike, so the
    // ten values stay the same.
    const float orientations[2][4][3] = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                                         {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}}};
    for (const auto& p : orientations) {
        double k[10];
        Tetrahedron_Stiffness(p[0][0], p[0][1], p[0][2], p[1][0], p[1][1], p[1][2], p[2][0], p[2][1], p[2][2],
                              p[3][0], p[3][1], p[3][2], k);
        for (int q = 0; q < 10; ++q) EXPECT_NEAR(k[q], Reference_Tetrahedron[q], 1e-15) << q;

        Store s(4);
        const float x[4] = {p[0][0], p[1][0], p[2][0], p[3][0]}, y[4] = {p[0][1], p[1][1], p[2][1], p[3][1]},
                    z[4] = {p[0][2], p[1][2], p[2][2], p[3][2]};
        std::vector<float> coefficients(12, 0.0f);
        int64_t offset = 2;
        EXPECT_EQ(s.ss->Tetrahedron_Element_Matrix(2.0f, 0.0f, Corner_Nodes, x, y, z, 1, offset, coefficients.data()),
                  0);
        EXPECT_EQ(offset, 12);
        const Matrix_Entries e = Store_Entries(s.m());
        const int pairs[10][2] = {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 2}, {2, 3}, {2, 4}, {3, 3}, {3, 4}, {4, 4}};
        for (int q = 0; q < 10; ++q) {
            EXPECT_NEAR(coefficients[2 + q], Reference_Tetrahedron[q], 1e-7) << q;
            EXPECT_NEAR(e.at({pairs[q][0], pairs[q][1]}), 2 * Reference_Tetrahedron[q], 1e-7) << q;
        }
    }
}

TEST(Element_Matrices_Test, UnitCubeRowsSumToZeroWithoutBodyDiagonalsInTheEntryOrder)
{
    const Box_Corners c(0, 1, 0, 1, 0, 1);
    // Each split alone leaves the body-diagonal pairs exactly zero.
    const int32_t splits[2][8] = {{1, 2, 3, 4, 5, 6, 7, 8}, {4, 3, 7, 8, 1, 2, 6, 5}};
    double both[8][8] = {};
    for (const auto& order : splits) {
        double acc[8][8] = {};
        Five_Tetrahedra_Stiffness(c.x, c.y, c.z, order, acc);
        EXPECT_EQ(acc[0][6], 0.0);
        EXPECT_EQ(acc[1][7], 0.0);
        EXPECT_EQ(acc[2][4], 0.0);
        EXPECT_EQ(acc[3][5], 0.0);
        Five_Tetrahedra_Stiffness(c.x, c.y, c.z, order, both);
    }

    Store s(8);
    std::vector<float> coefficients(32);
    int64_t offset = 0;
    ASSERT_EQ(s.ss->Hexahedron_Element_Matrix(1.0f, 0.0f, Corner_Nodes, c.x, c.y, c.z, 1, offset,
                                              coefficients.data()),
              0);
    EXPECT_EQ(offset, 32);
    // The order the Jacobian reads the coefficients in.
    const int order[32][2] = {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 8}, {2, 2}, {2, 3}, {2, 4}, {2, 5},
                              {2, 6}, {2, 7}, {3, 3}, {3, 4}, {3, 6}, {3, 7}, {3, 8}, {4, 4}, {4, 5}, {4, 7}, {4, 8},
                              {5, 5}, {5, 6}, {5, 7}, {5, 8}, {6, 6}, {6, 7}, {6, 8}, {7, 7}, {7, 8}, {8, 8}};
    for (int q = 0; q < 32; ++q)
        EXPECT_EQ(coefficients[q], float(both[order[q][0] - 1][order[q][1] - 1] / 2)) << q;
    // Slots arrive in the same order: row 1 holds columns 1 2 3 4 5 6 8 in this order.
    const int64_t row_one[7] = {1, 2, 3, 4, 5, 6, 8};
    ASSERT_EQ(s.m().row_count[0], 7);
    for (int q = 0; q < 7; ++q) EXPECT_EQ(s.m().columns[q], row_one[q]);

    const Matrix_Entries e = Store_Entries(s.m());
    EXPECT_EQ(e.size(), 32u);
    for (const auto& pair : {std::pair<int64_t, int64_t>{1, 7}, {2, 8}, {3, 5}, {4, 6}}) EXPECT_EQ(e.count(pair), 0u);
    double row_sum[8] = {};
    for (const auto& [rc, v] : e) {
        row_sum[rc.first - 1] += v;
        if (rc.first != rc.second) row_sum[rc.second - 1] += v;
        if (rc.first == rc.second) {
            EXPECT_GT(v, 0);
        }
    }
    for (int r = 0; r < 8; ++r) EXPECT_NEAR(row_sum[r], 0.0, 1e-7) << r;
}

// A uniform field g has the energy sigma |g|^2 V over a hexahedron of volume V, whose edges
// are upright here: V is its area times the mean height of its four edges. That holds for a
// box, for a hexahedron whose faces warp by less than its height, and for twisted ones whose
// warp turns a tetrahedron of one split inside out (the unit box with corners 1 and 8 pulled
// down and 3 and 6 up, and a cell of a water survey's first level at a steep shore): their
// matrix comes from the other split alone, so none of the first split's face diagonals has an
// entry.
TEST(Element_Matrices_Test, UniformFieldEnergyIsTheElementVolumeOnTwistedHexahedraToo)
{
    struct Case {
        const char* name;
        float x1, x2, y1, y2;
        float top[4], bottom[4]; // corners 1, 4, 5, 8 and 2, 3, 6, 7
        int32_t twisted;         // 1: the first split has a tetrahedron turned inside out
    };
    const Case cases[] = {
        {"box", 0, 1, 0, 2, {0, 0, 0, 0}, {1, 1, 1, 1}, 0},
        {"warped less than its height", 0, 1, 0, 1, {0, 0.2f, 0.1f, 0.3f}, {1, 0.9f, 1.2f, 1.4f}, 0},
        {"twisted box", 0, 1, 0, 1, {1.6f, 0, 0, 1.6f}, {2, 1, 1, 2}, 1},
        {"shore cell", 5, 5.25f, 1.75f, 2, {-0.45319f, -0.47882f, -0.54353f, -0.65746f},
         {-0.39959f, -0.45382f, -0.51853f, -0.63246f}, -1},
    };
    const float sigma = 0.05f;
    const double fields[3][3] = {{0, 0, 1}, {1, 0, 0}, {0.3, -0.5, 0.8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float x[8] = {c.x1, c.x1, c.x2, c.x2, c.x1, c.x1, c.x2, c.x2};
        const float y[8] = {c.y1, c.y1, c.y1, c.y1, c.y2, c.y2, c.y2, c.y2};
        const float z[8] = {c.top[0], c.bottom[0], c.bottom[1], c.top[1], c.top[2], c.bottom[2], c.bottom[3], c.top[3]};
        double height = 0;
        for (int q = 0; q < 4; ++q) height += (double(c.bottom[q]) - c.top[q]) / 4;
        const double volume = (double(c.x2) - c.x1) * (double(c.y2) - c.y1) * height;
        Store s(8);
        int64_t offset = 0;
        ASSERT_EQ(s.ss->Hexahedron_Element_Matrix(sigma, 0.0f, Corner_Nodes, x, y, z, 0, offset, nullptr), 0);
        const Matrix_Entries e = Store_Entries(s.m());
        for (const auto& g : fields) {
            double energy = 0;
            for (const auto& [rc, v] : e) {
                // Measured from corner 1: the rows sum to zero, and the float entries lose less.
                auto phi = [&](int64_t n) {
                    return g[0] * (x[n - 1] - x[0]) + g[1] * (y[n - 1] - y[0]) + g[2] * (z[n - 1] - z[0]);
                };
                energy += (rc.first == rc.second ? 1 : 2) * v * phi(rc.first) * phi(rc.second);
            }
            const double expected = sigma * (g[0] * g[0] + g[1] * g[1] + g[2] * g[2]) * volume;
            EXPECT_NEAR(energy, expected, 2e-5 * expected);
        }
        if (c.twisted == 0) continue;
        // The twisted one's sound split is the other one.
        const int first_only[6][2] = {{1, 3}, {1, 6}, {1, 8}, {3, 6}, {3, 8}, {6, 8}};
        const int second_only[6][2] = {{2, 4}, {2, 5}, {2, 7}, {4, 5}, {4, 7}, {5, 7}};
        for (const auto& pair : c.twisted == 1 ? first_only : second_only) EXPECT_EQ(e.at({pair[0], pair[1]}), 0.0);
        for (const auto& pair : c.twisted == 1 ? second_only : first_only) EXPECT_NE(e.at({pair[0], pair[1]}), 0.0);
    }
}

// Weight of each outer face of the unit cube x 2..3, y 0..1, depth 1..2 with the mesh middle
// at (0, -1): alpha = d sigma A / r^2, d the face centre's distance from the middle across
// the face (its depth for the bottom), r its distance from the middle at the surface.
TEST(Element_Matrices_Test, FaceEntriesSumToTheMixedConditionWeight)
{
    const Box_Corners c(2, 3, 0, 1, 1, 2);
    const float sigma = 0.04f;
    struct Case {
        int32_t bit;
        double xc, yc, zc, d;
    } cases[] = {{1, 2, 0.5, 1.5, 2}, {2, 3, 0.5, 1.5, 3}, {4, 2.5, 0, 1.5, 1}, {8, 2.5, 1, 1.5, 2}, {16, 2.5, 0.5, 2, 2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.bit);
        Store s(8);
        s.ss->xmid = 0;
        s.ss->ymid = -1;
        EXPECT_EQ(s.ss->Boundary_Face_Matrices(0, k.bit, Corner_Nodes, sigma, 0.0f, c.x, c.y, c.z), 0);
        const double r2 = k.xc * k.xc + (k.yc + 1) * (k.yc + 1) + k.zc * k.zc;
        const double alpha = k.d * sigma / r2;
        double total = 0;
        for (const auto& [rc, v] : Store_Entries(s.m())) total += rc.first == rc.second ? v : 2 * v;
        EXPECT_NEAR(total, alpha, 1e-6 * alpha);
        EXPECT_EQ(s.Used(), 10); // four diagonal and six off-diagonal slots
    }

    // A bottom face straight under the mesh middle: alpha = sigma A / depth.
    const Box_Corners under(-0.5f, 0.5f, -0.5f, 0.5f, 3, 4);
    Store s(8);
    EXPECT_EQ(s.ss->Boundary_Face_Matrices(0, 16, Corner_Nodes, sigma, 0.0f, under.x, under.y, under.z), 0);
    const float alpha = float(double(sigma) / 4);
    EXPECT_EQ(Store_Entries(s.m()).at({2, 2}), double(float(double(alpha) / 9)));
}

// Refusals: a hexahedron stops at its first refused entry and keeps no coefficients; a
// tetrahedron offers all ten and keeps them; an element of no volume adds nothing.
TEST(Element_Matrices_Test, RefusedEntriesAndFlatElements)
{
    {
        // Entry 17 is (3, 7); with node 3 above node 7 it lands in row node7 = 3, which is
        // full, and no earlier entry touches that row.
        Store s(100);
        const int32_t nodes[8] = {1, 2, 4, 5, 6, 7, 3, 8};
        for (int c = 60; c < 96; ++c) ASSERT_EQ(s.m().Add_Entry(3, c, 1.0f, 0.0f), 0);
        const Box_Corners b(0, 1, 0, 1, 0, 1);
        std::vector<float> coefficients(32, -1.0f);
        int64_t offset = 0;
        EXPECT_EQ(s.ss->Hexahedron_Element_Matrix(1.0f, 0.0f, nodes, b.x, b.y, b.z, 1, offset, coefficients.data()),
                  1);
        EXPECT_EQ(s.Used(), 36 + 16);
        EXPECT_EQ(offset, 0);
        for (float v : coefficients) EXPECT_EQ(v, -1.0f);
    }
    {
        // Row 4 is full: only (4, 4) of the tetrahedron is refused.
        Store s(100);
        for (int c = 60; c < 96; ++c) ASSERT_EQ(s.m().Add_Entry(4, c, 1.0f, 0.0f), 0);
        const float x[4] = {0, 1, 0, 0}, y[4] = {0, 0, 1, 0}, z[4] = {0, 0, 0, 1};
        std::vector<float> coefficients(10);
        int64_t offset = 0;
        EXPECT_EQ(s.ss->Tetrahedron_Element_Matrix(1.0f, 0.0f, Corner_Nodes, x, y, z, 1, offset, coefficients.data()),
                  1);
        EXPECT_EQ(s.Used(), 36 + 9);
        EXPECT_EQ(offset, 10);
        EXPECT_FLOAT_EQ(coefficients[9], 1.0f / 6);
    }
    {
        // Elements with no volume: all their entries are refused, none is added.
        Store s(8);
        const float x[4] = {0, 1, 0, 1}, y[4] = {0, 0, 1, 1}, z[4] = {0, 0, 0, 0};
        int64_t offset = 0;
        EXPECT_EQ(s.ss->Tetrahedron_Element_Matrix(1.0f, 0.0f, Corner_Nodes, x, y, z, 0, offset, nullptr), 10);
        const Box_Corners flat(0, 1, 0, 1, 0.5f, 0.5f);
        EXPECT_EQ(s.ss->Hexahedron_Element_Matrix(1.0f, 0.0f, Corner_Nodes, flat.x, flat.y, flat.z, 0, offset,
                                                  nullptr),
                  1);
        EXPECT_EQ(s.Used(), 0);
    }
}

TEST(Element_Matrices_Test, AddEntryCases)
{
    Store s(40);
    CooMatrix64& m = s.m();
    // (5, 3) then (3, 5): one slot of row 3, column 5, holding the sum.
    EXPECT_EQ(m.Add_Entry(5, 3, 1.5f, 0.0f), 0);
    EXPECT_EQ(m.Add_Entry(3, 5, 2.25f, 0.0f), 0);
    EXPECT_EQ(m.row_count[2], 1);
    EXPECT_EQ(m.columns[36 * 2], 5);
    EXPECT_EQ(m.values[36 * 2], 3.75);
    // Nodes 0 and n + 1 are refused and do not mark the store full.
    EXPECT_EQ(m.Add_Entry(0, 3, 1.0f, 0.0f), 1);
    EXPECT_EQ(m.Add_Entry(3, 41, 1.0f, 0.0f), 1);
    EXPECT_EQ(m.overflow, 0);
    EXPECT_EQ(s.Used(), 1);
    // Row 1 takes 36 distinct columns; the 37th sets overflow, and then even a held column
    // is refused.
    for (int c = 1; c <= 36; ++c) ASSERT_EQ(m.Add_Entry(1, c, 1.0f, 0.0f), 0);
    EXPECT_EQ(m.Add_Entry(1, 37, 1.0f, 0.0f), 1);
    EXPECT_EQ(m.overflow, 1);
    EXPECT_EQ(m.Add_Entry(1, 2, 1.0f, 0.0f), 1);
    EXPECT_EQ(m.values[1], 1.0);
    // A complex store keeps both parts.
    Store z(4, 1);
    EXPECT_EQ(z.m().Add_Entry(2, 2, 1.0f, -2.0f), 0);
    EXPECT_EQ(z.m().Add_Entry(2, 2, 0.5f, 0.25f), 0);
    EXPECT_EQ(z.m().values_cmplx[2 * 36], 1.5);
    EXPECT_EQ(z.m().values_cmplx[2 * 36 + 1], -1.75);
}

TEST(Element_Matrices_Test, FaceAreaIsTheTwoTrianglesAboutTheFirstDiagonal)
{
    // Non-convex quadrilateral (0,0) (1,1) (4,0) (0,4): triangles about 1-3 give 2 + 8, the
    // polygon itself has area 6.
    EXPECT_DOUBLE_EQ(Quadrilateral_Area_Face(0, 0, 1, 1, 4, 0, 0, 4), 10.0);
    EXPECT_DOUBLE_EQ(Quadrilateral_Area_Face(0, 0, 0, 2, 3, 2, 3, 0), 6.0);
}

} // namespace
