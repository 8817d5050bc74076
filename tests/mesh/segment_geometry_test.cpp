#include "mesh_fixture.h"

TEST_F(Mesh_Test, SegmentBoundaries)
{
    struct Row {
        const char* name;
        int32_t lines, segments, attempt, shift, extra;
        std::vector<int32_t> boundaries;
    };
    const Row rows[] = {
        {"even split", 21, 2, 2, 0, 0, {0, 10, 20}},
        {"attempt 1 shifts by +2", 21, 2, 1, 1, 0, {0, 12, 20}},
        {"attempt 6 is attempt 1", 21, 2, 6, 1, 0, {0, 12, 20}},
        {"attempt 5 is attempt 0", 21, 2, 5, 1, 0, {0, 10, 20}},
        {"attempt 2 shifts by -2", 21, 2, 2, 1, 0, {0, 8, 20}},
        {"a share of 4 takes no shift of 2", 9, 2, 1, 1, 0, {0, 4, 8}},
        {"extra lines for the first segment", 21, 3, 1, 1, 3, {0, 10, 15, 20}},
        {"boundaries stay inside a small grid", 5, 2, 0, 0, 3, {0, 4, 4}},
    };
    Model_Grid& g = ds->Model_grid;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        g.ngridx = g.ngridy = row.lines;
        for (int i = 0; i < row.lines; ++i) g.xgrid[i] = g.ygrid[i] = 0.5 * i;
        g.num_splice_x = row.segments;
        g.num_splice_y = 1;
        g.shift_segments = row.shift;
        g.extra_first_xgrid = row.extra;
        g.Set_splice_limits(row.attempt);
        for (int i = 0; i <= row.segments; ++i) {
            EXPECT_EQ(g.splice_x[i], row.boundaries[i]) << i;
            EXPECT_EQ(g.splice_xpos[i], 0.5 * row.boundaries[i]) << i;
        }
    }

    // The overlap is held inside the grid: a boundary at line 3 with overlap 4 starts at 0.
    g.ngridx = g.ngridy = 21;
    g.extra_first_xgrid = 0;
    g.shift_segments = 0;
    g.num_splice_x = 2;
    g.num_splice_y = 1;
    g.Calculate_Segment_Limits();
    EXPECT_EQ(std::vector<int32_t>({g.segment_x1[0], g.segment_x2[0], g.segment_x1[1], g.segment_x2[1]}),
              std::vector<int32_t>({0, 14, 6, 20}));
    g.extra_first_xgrid = 3; // boundaries 0, 3 + 10 = 13, 20: overlap 4 passes the last line
    g.ngridx = 21;
    g.num_splice_x = 2;
    g.Set_splice_limits(0);
    g.Calculate_Segment_Limits();
    EXPECT_EQ(g.segment_x2[0], 17);
    EXPECT_EQ(g.segment_x2[1], 20);
    g.segment_overlap = 15;
    g.Calculate_Segment_Limits();
    EXPECT_EQ(g.segment_x1[1], 0);
    EXPECT_EQ(g.segment_x2[0], 20);
}

TEST_F(Mesh_Test, DataOfATwoByTwoSplit)
{
    // 17 x 17 lines 0..16: boundaries 0, 8, 16 in x and y, overlap 4.
    Model_Grid& g = ds->Model_grid;
    g.ngridx = g.ngridy = 17;
    for (int i = 0; i < 17; ++i) g.xgrid[i] = g.ygrid[i] = i;
    g.num_splice_x = g.num_splice_y = 2;
    ds->mdata = 120;
    auto point = [&](int d, double x1, double y1, double x2, double y2) {
        Data_Point& p = ds->data_point[d];
        p = Data_Point{};
        p.num_elec = 4;
        p.xc1 = x1, p.yc1 = y1, p.xp1 = x1 + 1, p.yp1 = y1;
        p.xp2 = x2 - 1, p.yp2 = y2, p.xc2 = x2, p.yc2 = y2;
    };
    for (int d = 0; d < 120; ++d) point(d, 1 + d % 4, 1 + d % 5, 2 + d % 4, 1 + d % 5); // all in segment 0
    point(10, 10, 2, 14, 2);   // segment 2 (x high, y low)
    point(11, 2, 12, 3, 12);   // segment 1
    point(12, 11, 12, 13, 13); // segment 3
    point(13, 12, 12, 3, 3);   // electrodes in segments 3 and 0: the first in segment order, 0
    point(14, -4, 19, -3, 20); // every electrode outside the grid: the nearest segment, 1
    point(15, 6, 2, 7, 2);     // P2 is on line 6, inside segment 0
    Clear_Message_Box_Transcript();
    ds->Find_Segment_Boundary(1);

    EXPECT_EQ(g.num_splice_xy, 4);
    EXPECT_EQ(g.num_data_segment[0], 116);
    EXPECT_EQ(g.num_data_segment[1], 2);
    EXPECT_EQ(g.num_data_segment[2], 1);
    EXPECT_EQ(g.num_data_segment[3], 1);
    // Limits with the overlap, held inside the grid. Segment 0 is widened to the data point
    // that reaches into segment 3 (line 13); segment 1 reaches beyond the grid, which stops
    // it at the edge lines.
    EXPECT_EQ(std::vector<int32_t>({g.segment_x1[0], g.segment_x2[0], g.segment_y1[0], g.segment_y2[0]}),
              std::vector<int32_t>({0, 16, 0, 16}));
    EXPECT_EQ(std::vector<int32_t>({g.segment_x1[1], g.segment_x2[1], g.segment_y1[1], g.segment_y2[1]}),
              std::vector<int32_t>({0, 12, 4, 16}));
    EXPECT_EQ(std::vector<int32_t>({g.segment_x1[3], g.segment_x2[3], g.segment_y1[3], g.segment_y2[3]}),
              std::vector<int32_t>({4, 16, 4, 16}));
    EXPECT_EQ(std::vector<int32_t>({g.segment_x1[2], g.segment_x2[2], g.segment_y1[2], g.segment_y2[2]}),
              std::vector<int32_t>({4, 16, 0, 12}));
    EXPECT_EQ(g.segment_size_max, 17 * 17);
    EXPECT_EQ(g.segment_number_max, 0);
    EXPECT_TRUE(Message_Box_Transcript().empty());

    // A data point of segment 2 with electrodes left of it (outside the grid, so in no other
    // segment) widens it to the line at or below the leftmost one.
    point(10, 10, 2, 6.5, -1);
    ds->Find_Segment_Boundary(1);
    EXPECT_EQ(g.num_data_segment[2], 1);
    EXPECT_EQ(g.segment_x1[2], 1); // line 5, less the overlap

    // With 100 data points or fewer nothing changes.
    ds->mdata = 100;
    g.segment_x1[2] = 99;
    ds->Find_Segment_Boundary(1);
    EXPECT_EQ(g.segment_x1[2], 99);
}

TEST_F(Mesh_Test, ElementCapacityOfTheMainMesh)
{
    Model_Grid& g = ds->Model_grid;
    SemiStructured& ss = ds->Semistructured;
    ss.use_dense_rect_mesh = 1; // one element per node of the rectangular mesh
    g.lx = g.ly = 2000;
    g.nwater = 3;
    g.lz = 400; // L = 403: 4 lx ly 404 passes 6 GiB
    ds->Find_Max_Elements();
    EXPECT_EQ(ds->Semistructured.max_elements, 2145386496);
    g.lz = 396; // L = 399
    ds->Find_Max_Elements();
    EXPECT_EQ(ds->Semistructured.max_elements, 1604000000);
    EXPECT_EQ(ds->Semistructured.number_nodes_main, 2000 * 2000 * 399);
    EXPECT_EQ(ds->Semistructured.number_elements_main, 1999 * 1999 * 398);

    // The adaptive mesh also gets room for the tetrahedra and the nodes of the blocks that
    // grade the marks out through the buffer, along the edges of the lattice: under water
    // (three marked rings of buffer blocks) three times as much, on land once.
    ss.use_dense_rect_mesh = 0;
    ss.nmeshz4 = 5;
    ds->Find_Max_Elements();
    EXPECT_EQ(ss.max_elements, 1604000000 + 3 * 64 * 4000 * (5 + 3 + 3));
    EXPECT_EQ(ss.number_nodes_main, 2000 * 2000 * 399 + 3 * 16 * 4000 * 399);
    EXPECT_EQ(ss.number_elements_main, 1999 * 1999 * 398);
    g.nwater = 0;
    g.lz = 399;
    ds->Find_Max_Elements();
    EXPECT_EQ(ss.max_elements, 1604000000 + 64 * 4000 * (5 + 3));
    EXPECT_EQ(ss.number_nodes_main, 2000 * 2000 * 399 + 16 * 4000 * 399);
}
