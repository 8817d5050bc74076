#include "mesh_fixture.h"

#include <cmath>

TEST_F(Mesh_Test, NodeCoordinatesOfASmallGrid)
{
    Grid({0, 1, 2}, {0, 2});
    ASSERT_EQ(Build_Mesh(), 0);
    const Model_Grid& g = ds->Model_grid;
    ASSERT_EQ(g.lx, 41);
    // The single y interval has eight more buffer nodes on each side (below).
    ASSERT_EQ(g.jyfirst, 25);
    ASSERT_EQ(g.ly, 53);
    EXPECT_FLOAT_EQ(g.minspac, 1.0f);
    EXPECT_FLOAT_EQ(g.maxspac, 300.0f);

    // Four equal spacings per grid interval, buffers growing by buffer_factor outwards. In y,
    // a grid of two lines, the grid's spacing goes on for two more intervals on each side
    // before the usual 16 growing spacings.
    for (int s = 16; s < 24; ++s) EXPECT_FLOAT_EQ(g.delx[s], 0.25f) << s;
    for (int s = 16; s < 36; ++s) EXPECT_FLOAT_EQ(g.dely[s], 0.5f) << s;
    double low = 0.25, high = 0.25;
    for (int k = 1; k <= 16; ++k) {
        low = std::min(300.0, low * 1.2);
        high = std::min(300.0, high * 1.2);
        EXPECT_NEAR(g.delx[16 - k], low, 1e-4 * low) << k;
        EXPECT_NEAR(g.delx[23 + k], high, 1e-4 * high) << k;
    }
    EXPECT_NEAR(g.dely[15], 0.6, 1e-6);
    EXPECT_NEAR(g.dely[36], 0.6, 1e-6);
    EXPECT_NEAR(g.dely[51], 0.5 * std::pow(1.2, 16), 1e-4);
    EXPECT_FLOAT_EQ(g.delx[15], 0.3f);
    EXPECT_FLOAT_EQ(g.delx[14], 0.36f);

    // Two layers (0.5 and 0.575 thick) with meshz 0: the first layer split 3 : 4.
    EXPECT_FLOAT_EQ(g.delz[0], 0.5f * 0.3f / 0.7f);
    EXPECT_FLOAT_EQ(g.delz[1], 0.5f * 0.4f / 0.7f);
    EXPECT_FLOAT_EQ(g.delz[2], 0.575f);

    // Node (i, j, k) is number i + lx ((j - 1) + ly (k - 1)); x and y from the first grid crossing.
    for (const auto& [i, j, k] : {std::tuple{1, 1, 1}, {17, 25, 1}, {41, 53, 2}, {25, 3, 9}, {20, 30, g.lz}}) {
        const int64_t n = Node(i, j, k);
        EXPECT_EQ(g.Calculate_Node_Number(i, j, k), n + 1);
        EXPECT_EQ(n + 1, i + int64_t(g.lx) * ((j - 1) + int64_t(g.ly) * (k - 1)));
        int32_t a = 0, b = 0, c = 0;
        g.get_node_ijk(n + 1, a, b, c);
        EXPECT_EQ(std::tuple(a, b, c), std::tuple(i, j, k));
        EXPECT_FLOAT_EQ(g.xnodet[n], g.xmesh[i - 1] - g.xmesh[16]);
        EXPECT_FLOAT_EQ(g.ynodet[n], g.ymesh[j - 1] - g.ymesh[24]);
        EXPECT_FLOAT_EQ(g.znodet[n], g.zmesh[k - 1]);
    }
    EXPECT_FLOAT_EQ(g.xnodet[Node(25, 1, 1)], 2.0f); // the last grid line
    EXPECT_FLOAT_EQ(g.ynodet[Node(1, 29, 3)], 2.0f);
}

TEST_F(Mesh_Test, TankBufferAndNodeLimit)
{
    Grid({0, 1, 2}, {0, 1});
    Model_Grid& g = ds->Model_grid;
    g.tank.model = 1;
    g.tank.place_walls = 0;
    ASSERT_EQ(g.Set_Mesh_Point_Electrodes(1.0f, 0), 0);
    EXPECT_EQ(g.ixfirst, 25);
    g.Set_Mesh_Spacings_Rectangular_Grid(0, 0, 0);
    // Three spacings equal to the edge spacing, then growth by 1.125.
    EXPECT_FLOAT_EQ(g.delx[23], 0.25f);
    EXPECT_FLOAT_EQ(g.delx[22], 0.25f);
    EXPECT_FLOAT_EQ(g.delx[21], 0.25f);
    EXPECT_FLOAT_EQ(g.delx[20], 0.25f * 1.125f);
    EXPECT_FLOAT_EQ(g.delx[32], 0.25f);
    EXPECT_FLOAT_EQ(g.delx[35], 0.25f * 1.125f);

    // A mesh of exactly the node capacity is refused.
    g.tank.model = 0;
    ASSERT_EQ(g.Set_Mesh_Point_Electrodes(1.0f, 0), 0);
    const int32_t saved = g.nodes_max;
    g.nodes_max = (g.lz + g.nwater) * g.lx * g.ly;
    Clear_Message_Box_Transcript();
    EXPECT_EQ(ds->Set_Model_Mesh_XYZ(), 1);
    EXPECT_EQ(Last_Box_Text().rfind("Mesh size limits: Total number of nodes with rectangular mesh is ", 0), 0u);
    g.nodes_max += 1;
    EXPECT_EQ(ds->Set_Model_Mesh_XYZ(), 0);
    g.nodes_max = saved;
}

TEST_F(Mesh_Test, SurfaceTopographyAtTheNodes)
{
    Grid({0, 1}, {0, 1});
    Model_Grid& g = ds->Model_grid;
    g.Topography.type = 1;
    const float crossings[4] = {0, 4, 8, 12};
    std::copy(crossings, crossings + 4, g.Topography.topoelec);
    ASSERT_EQ(Build_Mesh(), 0);
    const int32_t c0 = g.ixfirst - 1, r0 = g.jyfirst - 1;
    auto S = [&](int32_t c, int32_t r) { return g.surface_z[int64_t(r) * g.lx + c]; };
    // Bilinear inside the block: steps of 1 along x and 2 along y, 6 in the middle.
    for (int r = 0; r <= 4; ++r)
        for (int c = 0; c <= 4; ++c) EXPECT_FLOAT_EQ(S(c0 + c, r0 + r), float(c + 2 * r)) << c << " " << r;
    EXPECT_FLOAT_EQ(S(c0 + 2, r0 + 2), 6.0f);
    // Buffers take the nearest grid-area node: the corner, or the edge node of the row or column.
    EXPECT_FLOAT_EQ(S(0, 0), 0.0f);
    EXPECT_FLOAT_EQ(S(g.lx - 1, g.ly - 1), 12.0f);
    EXPECT_FLOAT_EQ(S(0, r0 + 2), 4.0f);
    EXPECT_FLOAT_EQ(S(c0 + 3, g.ly - 1), 11.0f);
    // Each node column follows its surface node; the bottom stays flat.
    const int64_t middle = Node(c0 + 3, r0 + 3);
    for (int k = 1; k < g.lz; ++k)
        EXPECT_FLOAT_EQ(g.znodet[middle + int64_t(k - 1) * g.lx * g.ly], g.zmesh[k - 1] - 6.0f) << k;
    EXPECT_EQ(g.znodet[middle + int64_t(g.lz - 1) * g.lx * g.ly], g.znodet[Node(1, 1, g.lz)]);

    // The finer grid, when present, is copied node for node.
    g.Topography.refine_topography = 1;
    g.Topography.topo_fine_set = 1;
    for (int k = 0; k < 25; ++k) g.Topography.topo_fine[k] = float(k);
    g.Set_Surface_Mesh_Topography();
    for (int r = 0; r <= 4; ++r)
        for (int c = 0; c <= 4; ++c) EXPECT_FLOAT_EQ(S(c0 + c, r0 + r), float(5 * r + c));
    EXPECT_FLOAT_EQ(S(0, 0), 0.0f);
    EXPECT_FLOAT_EQ(S(g.lx - 1, 0), 4.0f);
}

TEST_F(Mesh_Test, GridElectrodesAreConsolidatedOrRefusedWhole)
{
    Grid({0, 1, 2, 3}, {0, 1, 2, 3});
    ds->elecs_in_list = 0;
    Model_Grid& g = ds->Model_grid;
    g.Topography.type = 1;
    for (int k = 0; k < 16; ++k) g.Topography.topoelec[k] = 0.5f * k;
    // Candidates follow the listed electrodes; the data use candidates 2, 7, 9 and 14.
    const int32_t listed = 3;
    ds->num_point_elecs = listed;
    for (int k = 0; k < 16; ++k) ds->point_elec[listed + k].xloc = k;
    ds->mdata = 2;
    Data_Point* d = ds->data_point;
    d[0].num_elec = 4, d[0].nc1 = listed + 2, d[0].nc2 = listed + 7, d[0].np1 = 0, d[0].np2 = listed + 9;
    d[1].num_elec = 2, d[1].nc1 = listed + 14, d[1].np1 = 1, d[1].np2 = 999;
    ASSERT_EQ(ds->Calculate_Location_Electrodes_Model_Grid_Topography(), 0);
    EXPECT_EQ(ds->num_point_elecs, listed + 4);
    EXPECT_EQ(d[0].nc1, listed + 0);
    EXPECT_EQ(d[0].nc2, listed + 1);
    EXPECT_EQ(d[0].np2, listed + 2);
    EXPECT_EQ(d[1].nc1, listed + 3);
    EXPECT_EQ(d[1].np2, 999); // not an electrode of a two-electrode point
    EXPECT_DOUBLE_EQ(ds->point_elec[listed + 2].xloc, 9.0);
    EXPECT_FLOAT_EQ(float(ds->point_elec[listed + 3].zloc), 7.0f);

    // More used candidates than the list holds: refused before anything moves.
    ds->num_point_elecs = 85;
    for (int k = 0; k < 16; ++k) ds->point_elec[85 + k].xloc = k;
    ds->mdata = 16;
    for (int k = 0; k < 16; ++k) d[k] = Data_Point{}, d[k].num_elec = 2, d[k].nc1 = 85 + k, d[k].np1 = 0;
    Clear_Message_Box_Transcript();
    EXPECT_EQ(ds->Calculate_Location_Electrodes_Model_Grid_Topography(), 1);
    EXPECT_EQ(Last_Box_Text(), "Electrodes Error Message: num_point_elecs 85  num_point_elecs+num_grid_points 101\n"
                               "Maximum number of point electrodes is 100\n");
    EXPECT_EQ(ds->num_point_elecs, 85);
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(d[k].nc1, 85 + k);
        EXPECT_DOUBLE_EQ(ds->point_elec[85 + k].xloc, k);
    }
}
