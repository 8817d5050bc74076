// Region numbers of the model blocks from one and two sharp boundaries.
#include "mesh_fixture.h"

namespace {

class Sharp_Boundary_Regions_Test : public Mesh_Test {
protected:
    // Boundary b as depths at the grid-line crossings, from a function of the crossing.
    template <class Depth>
    void Boundary(int32_t b, Depth depth)
    {
        Sharp_Boundary& s = ds->Sharp_boundary;
        const Model_Grid& g = ds->Model_grid;
        int64_t offset = 0;
        for (int32_t k = 0; k < b; ++k) offset += s.npoints[k];
        s.npoints[b] = g.ngridx * g.ngridy;
        for (int32_t j = 0; j < g.ngridy; ++j)
            for (int32_t i = 0; i < g.ngridx; ++i) {
                const int64_t k = offset + int64_t(j) * g.ngridx + i;
                s.x[k] = g.xgrid[i];
                s.y[k] = g.ygrid[j];
                s.z[k] = depth(g.xgrid[i], g.ygrid[j]);
            }
        s.nregions = b + 2;
        s.total_points = int32_t(offset + s.npoints[b]);
    }
};

TEST_F(Sharp_Boundary_Regions_Test, BlocksAboveBetweenAndBelowTheBoundaries)
{
    Grid({0, 1, 2, 3, 4}, {0, 1, 2}, 2.0f);
    Model_Grid& g = ds->Model_grid;
    // Block centres half-way down their layers (the routine reads only the centre depth).
    for (int32_t n = 0; n < g.nmodel_blocks; ++n) {
        const int32_t layer = n / (g.nblockx * g.nblocky);
        g.blocks[n].zc = (g.zdepth[layer] + g.zdepth[layer + 1]) / 2;
    }
    ASSERT_GT(g.nlayers, 3);
    const int32_t cells = g.nblockx * g.nblocky;
    Sharp_Boundary& s = ds->Sharp_boundary;

    // Without boundaries every block is in region 0, whatever was there before.
    for (int32_t n = 0; n < g.nmodel_blocks; ++n) s.groupno[n] = 7;
    ASSERT_EQ(ds->Set_Sharp_Boundary(), 0);
    for (int32_t n = 0; n < g.nmodel_blocks; ++n) ASSERT_EQ(s.groupno[n], 0) << n;

    // One boundary sloping down in x: the cell's depth is the mean of its four corners, which
    // for a plane is the plane at the cell centre.
    auto first = [](double x, double y) { return 0.2 + 0.25 * x + 0.05 * y; };
    Boundary(0, first);
    ASSERT_EQ(ds->Set_Sharp_Boundary(), 0);
    int below = 0;
    for (int32_t n = 0; n < g.nmodel_blocks; ++n) {
        const Model_Block& blk = g.blocks[n];
        const double centre_x = g.xgrid[n % cells % g.nblockx] + 0.5, centre_y = g.ygrid[n % cells / g.nblockx] + 0.5;
        const int expected = blk.zc > first(centre_x, centre_y) ? 1 : 0;
        below += expected;
        ASSERT_EQ(s.groupno[n], expected) << "block " << n << " centre depth " << blk.zc;
    }
    EXPECT_GT(below, 0);
    EXPECT_LT(below, g.nmodel_blocks);

    // A second, deeper and flat boundary: region 2 below it, 1 between, 0 above.
    const double second_depth = (g.zdepth[2] + g.zdepth[3]) / 2 + 0.001;
    Boundary(1, [&](double, double) { return second_depth; });
    ASSERT_EQ(ds->Set_Sharp_Boundary(), 0);
    int count[3] = {};
    for (int32_t n = 0; n < g.nmodel_blocks; ++n) {
        const Model_Block& blk = g.blocks[n];
        const double centre_x = g.xgrid[n % cells % g.nblockx] + 0.5, centre_y = g.ygrid[n % cells / g.nblockx] + 0.5;
        const int expected = blk.zc > second_depth ? 2 : blk.zc > first(centre_x, centre_y) ? 1 : 0;
        ++count[expected];
        ASSERT_EQ(s.groupno[n], expected) << "block " << n << " centre depth " << blk.zc;
    }
    EXPECT_GT(count[0], 0);
    EXPECT_GT(count[1], 0);
    EXPECT_GT(count[2], 0);

    // A boundary whose point count is not the number of crossings places nothing below it.
    s.npoints[1] = 5;
    ASSERT_EQ(ds->Set_Sharp_Boundary(), 0);
    for (int32_t n = 0; n < g.nmodel_blocks; ++n) ASSERT_LT(s.groupno[n], 2) << n;
}

} // namespace
