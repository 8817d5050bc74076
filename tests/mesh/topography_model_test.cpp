// The blocks under the real ground and in map coordinates, the mesh-size estimate, the key
// sort with positions and the share of a box inside a region.
#include "mesh_fixture.h"

#include "mesh/model_block_services.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace {

class Topography_Model_Test : public Mesh_Test {
protected:
    // A 4 x 3 grid of uneven lines with its layers; spxx 2 (file units per normalised unit).
    void Small_Grid()
    {
        Grid({0, 1, 2.5, 3}, {0, 1.5, 2}, 2.0f);
        ds->spxx = 2.0;
        ASSERT_GE(ds->Model_grid.nlayers, 2);
    }

    // Ground at every grid node from f(x, y) in normalised units, stored in file units.
    template <class F>
    void Ground(F f)
    {
        Model_Grid& g = ds->Model_grid;
        for (int32_t j = 0; j < g.ngridy; ++j)
            for (int32_t i = 0; i < g.ngridx; ++i)
                g.Topography.topoelec[i + g.ngridx * j] = static_cast<float>(f(g.xgrid[i], g.ygrid[j]) * ds->spxx);
    }
};

TEST_F(Topography_Model_Test, TypeOfModelDecidesWhatTheBlocksFollow)
{
    Small_Grid();
    Model_Grid& g = ds->Model_grid;
    Ground([](double x, double y) { return 1.0 + 0.25 * x - 0.5 * y; });
    struct Row {
        int32_t tcal;
        bool changed, follow_ground;
    } rows[] = {{0, false, false}, {1, true, true}, {2, true, false}, {3, true, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.tcal);
        for (int32_t n = 0; n < g.nmodel_blocks; ++n) std::fill(g.blocks_topo[n].z, g.blocks_topo[n].z + 8, 99.0f);
        g.tcal = r.tcal;
        ASSERT_EQ(ds->Calculate_Topo_Model_Blocks_Dbl(), 0);
        for (int32_t n = 0; n < g.nmodel_blocks; ++n)
            for (int c = 0; c < 8; ++c) {
                const Model_Block& b = g.blocks[n];
                const double ground = r.follow_ground ? 1.0 + 0.25 * b.x[c] - 0.5 * b.y[c] : 0.0;
                const double expected = r.changed ? ground - b.z[c] : 99.0;
                ASSERT_NEAR(g.blocks_topo[n].z[c], expected, 1e-5) << "block " << n << " corner " << c;
                ASSERT_EQ(g.blocks_topo[n].x[c], b.x[c]);
                ASSERT_EQ(g.blocks_topo[n].y[c], b.y[c]);
            }
    }
}

TEST_F(Topography_Model_Test, FlatGroundLeavesCornersAtTheirLayerDepths)
{
    Small_Grid();
    Model_Grid& g = ds->Model_grid;
    Ground([](double, double) { return 0.0; });
    g.tcal = 1;
    ASSERT_EQ(ds->Calculate_Topo_Model_Blocks_Dbl(), 0);
    const int32_t per_layer = (g.ngridx - 1) * (g.ngridy - 1);
    for (int32_t n = 0; n < g.nmodel_blocks; ++n) {
        const int32_t layer = n / per_layer;
        for (int c = 0; c < 4; ++c) {
            EXPECT_FLOAT_EQ(g.blocks_topo[n].z[c], -g.zdepth[layer]);
            EXPECT_FLOAT_EQ(g.blocks_topo[n].z[c + 4], -g.zdepth[layer + 1]);
        }
    }
    EXPECT_EQ(g.Topography.min_z, 0.0f);
    EXPECT_EQ(g.Topography.max_z, 0.0f);
}

TEST_F(Topography_Model_Test, SlopingPlaneMovesCornersAndKeepsVolumes)
{
    Small_Grid();
    Model_Grid& g = ds->Model_grid;
    auto plane = [](double x, double y) { return 3.0 + 0.4 * x + 0.3 * y; };
    Ground(plane);
    g.tcal = 1;
    ASSERT_EQ(ds->Calculate_Topo_Model_Blocks_Dbl(), 0);
    const int32_t per_layer = (g.ngridx - 1) * (g.ngridy - 1);
    for (int32_t n = 0; n < g.nmodel_blocks; ++n) {
        SCOPED_TRACE(n);
        const Model_Block& flat = g.blocks[n];
        const Model_Block& moved = g.blocks_topo[n];
        // The top of the first layer lies on the ground itself.
        if (n < per_layer) {
            for (int c = 0; c < 4; ++c) EXPECT_NEAR(moved.z[c], plane(flat.x[c], flat.y[c]), 1e-5);
        }
        for (int c = 0; c < 8; ++c) EXPECT_NEAR(moved.z[c], plane(flat.x[c], flat.y[c]) - flat.z[c], 1e-5);
        // A block sheared vertically keeps its base times its height.
        const double analytic = double(flat.x[2] - flat.x[0]) * (flat.y[2] - flat.y[0]) * (flat.z[4] - flat.z[0]);
        EXPECT_NEAR(Block_Volume_5tet(moved), analytic, 1e-5 * analytic);
    }
    EXPECT_FLOAT_EQ(g.Topography.min_z, 3.0f);
    EXPECT_FLOAT_EQ(g.Topography.max_z, static_cast<float>(plane(3, 2)));
}

TEST_F(Topography_Model_Test, NearestNodeTakesTheLowerLineOnATie)
{
    const double gx[3] = {0, 1, 3}, gy[2] = {0, 2};
    const double values[6] = {10, 11, 12, 20, 21, 22};
    struct Row {
        double x, y, expected;
    } rows[] = {{0.5, 0, 10}, {0.51, 0, 11}, {2, 0, 11}, {2.01, 0, 12}, {1, 1, 11}, {1, 1.01, 21},
                {-5, -5, 10}, {9, 9, 22}};
    for (const Row& r : rows)
        EXPECT_EQ(Find_Nearest_Node_Topography(r.x, r.y, 3, 2, gx, gy, values), r.expected) << r.x << " " << r.y;

    // Through the block route every corner takes the ground of its own grid line.
    Small_Grid();
    Model_Grid& g = ds->Model_grid;
    Ground([](double x, double) { return x == 1.0 ? 5.0 : 0.0; });
    g.tcal = 1;
    ASSERT_EQ(ds->Calculate_Topo_Model_Blocks_Dbl(), 0);
    EXPECT_FLOAT_EQ(g.blocks_topo[1].z[0], 5.0f);  // corner on the line x = 1
    EXPECT_FLOAT_EQ(g.blocks_topo[1].z[2], 0.0f);  // corner on the line x = 2.5
}

TEST_F(Topography_Model_Test, MissingMemoryLeavesTheBlocksAlone)
{
    Small_Grid();
    Model_Grid& g = ds->Model_grid;
    Ground([](double, double) { return 1.0; });
    g.tcal = 1;
    for (int32_t n = 0; n < g.nmodel_blocks; ++n) std::fill(g.blocks_topo[n].z, g.blocks_topo[n].z + 8, 99.0f);
    Set_Page_Allocation_Limit(Pages_Bytes_In_Use());
    EXPECT_EQ(ds->Calculate_Topo_Model_Blocks_Dbl(), 1);
    Set_Page_Allocation_Limit(0);
    EXPECT_EQ(g.blocks_topo[0].z[0], 99.0f);
    EXPECT_NE(Last_Box_Text().find("Memory error: Not enough memory"), std::string::npos) << Last_Box_Text();
}

// Map coordinates of a local point (file units) under a rotation by `degrees` and a shift.
struct Transform {
    double degrees, sx, sy;
    double X(double x, double y) const { return std::cos(r()) * x - std::sin(r()) * y + sx; }
    double Y(double x, double y) const { return std::sin(r()) * x + std::cos(r()) * y + sy; }
    double r() const { return degrees * 3.14159265358979323846 / 180; }
};

TEST_F(Topography_Model_Test, GlobalBlocksAreTheLocalBlocksRotatedAndShifted)
{
    Small_Grid();
    ds->x_origin = 100;
    ds->y_origin = -40;
    Model_Grid& g = ds->Model_grid;
    Global_Coordinates& gc = ds->Global_coordinates;
    for (const Transform t : {Transform{0, 0, 0}, Transform{30, 1000, 2000}, Transform{-75, 512345.5, 6123456.25}}) {
        SCOPED_TRACE(t.degrees);
        gc.present = 1;
        gc.coef_xx() = std::cos(t.r());
        gc.coef_xy() = -std::sin(t.r());
        gc.coef_yx() = std::sin(t.r());
        gc.coef_yy() = std::cos(t.r());
        gc.offset_x() = t.sx;
        gc.offset_y() = t.sy;
        ASSERT_EQ(ds->Calculate_Blocks_Coordinates(), 0);

        // The extents from every corner, by brute force.
        double min_x = 1e300, min_y = 1e300, max_x = -1e300, max_y = -1e300;
        auto local = [&](const Model_Block& b, int c, double& x, double& y) {
            x = b.x[c] * ds->spxx + ds->x_origin;
            y = b.y[c] * ds->spxx + ds->y_origin;
        };
        for (int32_t n = 0; n < g.nmodel_blocks; ++n)
            for (int c = 0; c < 8; ++c) {
                double x, y;
                local(g.blocks[n], c, x, y);
                min_x = std::min(min_x, t.X(x, y));
                max_x = std::max(max_x, t.X(x, y));
                min_y = std::min(min_y, t.Y(x, y));
                max_y = std::max(max_y, t.Y(x, y));
            }
        EXPECT_NEAR(gc.min_x(), min_x, 1e-6);
        EXPECT_NEAR(gc.max_x(), max_x, 1e-6);
        EXPECT_NEAR(gc.min_y(), min_y, 1e-6);
        EXPECT_NEAR(gc.max_y(), max_y, 1e-6);
        for (int32_t n = 0; n < g.nmodel_blocks; ++n)
            for (int c = 0; c < 8; ++c) {
                double x, y;
                local(g.blocks[n], c, x, y);
                ASSERT_NEAR(gc.blocks_global[n].x[c], (t.X(x, y) - min_x) / ds->spxx, 1e-5) << n << " " << c;
                ASSERT_NEAR(gc.blocks_global[n].y[c], (t.Y(x, y) - min_y) / ds->spxx, 1e-5) << n << " " << c;
                ASSERT_EQ(gc.blocks_global[n].z[c], g.blocks[n].z[c]);
            }
        if (t.degrees == 0) {
            // Identity: local corners in file units less the smallest corner, over spxx.
            EXPECT_FLOAT_EQ(gc.blocks_global[0].x[0], 0.0f);
            EXPECT_FLOAT_EQ(gc.blocks_global[g.nmodel_blocks - 1].x[2], 3.0f);
            EXPECT_FLOAT_EQ(gc.blocks_global[g.nmodel_blocks - 1].y[2], 2.0f);
        }
    }

    // The global topography blocks receive the corner elevations.
    Ground([](double x, double) { return x; });
    g.tcal = 1;
    ASSERT_EQ(ds->Calculate_Topo_Model_Blocks_Dbl(), 0);
    for (int32_t n = 0; n < g.nmodel_blocks; ++n)
        for (int c = 0; c < 8; ++c) ASSERT_EQ(gc.blocks_topo_global[n].z[c], g.blocks_topo[n].z[c]);

    // Without global coordinates nothing is touched.
    gc.present = 0;
    gc.blocks_global[0].x[0] = 77;
    EXPECT_EQ(ds->Calculate_Blocks_Coordinates(), 0);
    EXPECT_EQ(gc.blocks_global[0].x[0], 77.0f);
    // No blocks: refused rather than read from an empty array.
    gc.present = 1;
    g.nmodel_blocks = 0;
    EXPECT_EQ(ds->Calculate_Blocks_Coordinates(), 1);
}

TEST_F(Topography_Model_Test, NormaliseAndLimitsOfOneBlock)
{
    Global_Coordinates& gc = ds->Global_coordinates;
    Model_Block b;
    for (int c = 0; c < 8; ++c) {
        b.x[c] = 10.0f + c;
        b.y[c] = 20.0f - c;
        b.z[c] = 2.0f * c;
    }
    double min_x = 15, min_y = 15, max_x = 15, max_y = 15;
    Find_XY_Limits_Block(min_x, min_y, max_x, max_y, b);
    EXPECT_EQ(min_x, 10);
    EXPECT_EQ(max_x, 17);
    EXPECT_EQ(min_y, 13);
    EXPECT_EQ(max_y, 20);
    gc.min_x() = 10;
    gc.min_y() = 13;
    gc.Normalise_Block_Global(2.0, b);
    EXPECT_EQ(b.x[7], 3.5f);
    EXPECT_EQ(b.y[0], 3.5f);
    EXPECT_EQ(b.z[3], 3.0f);
}

// The estimate on a 3 x 3 grid of two layers, five mesh levels and buffers of two, against
// counts made by hand.
TEST_F(Topography_Model_Test, NodeEstimateMatchesAHandCount)
{
    Model_Grid& g = ds->Model_grid;
    SemiStructured& ss = ds->Semistructured;
    g.ngridx = g.ngridy = 3;
    g.nlayers = 2;
    g.ixfirst = g.jyfirst = 2;
    g.lz = 5;
    g.nwater = 0;
    g.nenodes = 4;
    g.num_splice_x = g.num_splice_y = 1;
    g.number_cells_xy = 4;
    g.number_dense_cells = 1;
    ss.nmeshz4 = 2;
    struct Row {
        const char* what;
        int32_t dense_rect, type_ss, nwater;
        uint32_t expected;
    } rows[] = {
        // (2 x 4 + 4) squared nodes on each of 5 levels.
        {"dense rectangular", 1, 1, 0, 720},
        // Per level: buffer rows 2 x 4 = 8, buffer columns 2 x 3 = 6, and 16 nodes per cell on the
        // two fine levels (78 each), 4 per cell on the two middle levels (30 each), then the
        // 4 x 4 coarse lattice (16).
        {"adaptive", 0, 1, 0, 2 * 78 + 2 * 30 + 16},
        // One dense cell of the four: 8 + 12 + 16 + 6 = 42, and 8 + 3 + 4 + 6 = 21.
        {"adaptive with density marks", 0, 2, 0, 2 * 42 + 2 * 21 + 16},
        // A water level is one more fine level: the levels shift down by one.
        {"adaptive under water", 0, 1, 1, 3 * 78 + 2 * 30 + 16},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ss.use_dense_rect_mesh = r.dense_rect;
        ss.type_ss_mesh = r.type_ss;
        g.nwater = r.nwater;
        int32_t cells = -1;
        EXPECT_EQ(ds->Estimate_Number_Nodes(cells), r.expected);
        EXPECT_EQ(cells, 2 * 2 * 2);
    }

    // With segments the largest segment's grid counts, and the density marks of the whole grid
    // no longer apply.
    g.nwater = 0;
    ss.use_dense_rect_mesh = 0;
    ss.type_ss_mesh = 2;
    g.ngridx = g.ngridy = 11;
    g.num_splice_x = 2;
    g.ngridx_segment_max = g.ngridy_segment_max = 3;
    int32_t cells = 0;
    EXPECT_EQ(ds->Estimate_Number_Nodes(cells), 2u * 78 + 2 * 30 + 16);
    EXPECT_EQ(g.num_splice_xy, 2);
    EXPECT_EQ(cells, 8);

    // A mesh too large for 32 bits is reported as the largest count, not as a wrapped small one.
    g.num_splice_x = 1;
    ss.use_dense_rect_mesh = 1;
    g.ngridx = g.ngridy = 5000;
    g.lz = 100;
    EXPECT_EQ(ds->Estimate_Number_Nodes(cells), std::numeric_limits<uint32_t>::max());
}

TEST(Sort_Long_Array_Index_Test, OrdersKeysWithTheirPositions)
{
    int64_t keys[3] = {3, 1, 2}, index[3] = {};
    EXPECT_EQ(Sort_Long_Array_Index(0, keys, index, 3), 0);
    EXPECT_EQ(std::vector<int64_t>(keys, keys + 3), (std::vector<int64_t>{3, 2, 1}));
    EXPECT_EQ(std::vector<int64_t>(index, index + 3), (std::vector<int64_t>{1, 3, 2}));

    // Both orders against the standard library, extreme keys included.
    std::mt19937_64 random(7);
    std::vector<int64_t> original(300);
    for (int64_t& k : original) k = static_cast<int64_t>(random() % 50) - 25;
    original[10] = std::numeric_limits<int64_t>::min();
    original[20] = std::numeric_limits<int64_t>::max();
    for (const int32_t ascending : {1, 0}) {
        SCOPED_TRACE(ascending);
        std::vector<int64_t> k = original, position(k.size());
        EXPECT_EQ(Sort_Long_Array_Index(ascending, k.data(), position.data(), int64_t(k.size())), 0);
        std::vector<int64_t> expected = original;
        if (ascending)
            std::sort(expected.begin(), expected.end());
        else
            std::sort(expected.rbegin(), expected.rend());
        EXPECT_EQ(k, expected);
        for (size_t i = 0; i < k.size(); ++i) ASSERT_EQ(original[position[i] - 1], k[i]);
    }
}

TEST(Fraction_Box_In_Region_Test, ShareOfTheBoxInside)
{
    struct Row {
        const char* what;
        double region[6];
        float expected;
    } rows[] = {
        {"wholly inside", {-1, 2, -1, 2, -1, 2}, 1.0f},
        {"touching bounds count as inside", {0, 1, 0, 1, 0, 1}, 1.0f},
        {"disjoint", {2, 3, 0, 1, 0, 1}, 0.0f},
        {"lower half in x", {-1, 0.5, -1, 2, -1, 2}, 0.5f},
        {"lower half in x and y", {-1, 0.5, -1, 0.5, -1, 2}, 0.25f},
        {"bounds in reverse order", {0.5, -1, 2, -1, 2, -1}, 0.5f},
        // The last eleventh of x still holds the centre of the last tenth.
        {"last eleventh of x", {10.0 / 11, 2, -1, 2, -1, 2}, 0.1f},
        {"last tenth of z", {-1, 2, -1, 2, 0.9, 2}, 0.1f},
    };
    for (const Row& r : rows) {
        const double* q = r.region;
        EXPECT_NEAR(Fraction_Box_In_Region(0, 1, 0, 1, 0, 1, q[0], q[1], q[2], q[3], q[4], q[5]), r.expected, 1e-6)
            << r.what;
    }
}

} // namespace
