// The mesh of one segment of a grid split in two along x, built in a work copy of the data
// set from the main mesh: its nodes, cell conductivities, blocks, electrode nodes and
// finite-element mesh.
#include "mesh_fixture.h"

#include <cmath>
#include <limits>

namespace {

// Limits are zero-based grid line indices and both ends are inclusive, so xgrid[x2] is the
// segment's last line and the segment holds x2 - x1 grid intervals in x.
struct Segment {
    int32_t n, x1, x2, y1, y2;
};

} // namespace

// A main data set with a built mesh is held in ds, and a second data set, work, receives one
// segment of it at a time. SetUp prepares the main side; a test then calls Copy, which overwrites
// whatever segment work held before. Sizes and offsets of work must therefore be read after the
// latest Copy.
class Segment_Mesh_Test : public Mesh_Test {
protected:
    Data_Set* work = nullptr;
    // Indices into ds->data_point of the data that the last copied segment takes; Copy refills it.
    std::vector<int32_t> list;
    // The segment as Copy widened it. Calls that go with the work copy need these limits rather
    // than those of Segment_Of, because the node offsets follow the widened x1.
    Segment copied{};

    void SetUp() override
    {
        Mesh_Test::SetUp();
        work = Create_Data_Set();
        ASSERT_NE(work, nullptr);
        // The limits are handed over before the allocation, so that the work set allocates its
        // arrays under the same limits as the main set.
        work->Data_lim_sys = ds->Data_lim_sys;
        ASSERT_EQ(work->Allocate_Data_Set_Arrays(), 0);

        // Six grid lines in x, three in y; one electrode on every grid line in x along the
        // middle line, and two off the grid lines.
        Grid({0, 1, 2, 3, 4, 5}, {0, 1, 2});
        // The electrodes have to be in place before Build_Mesh, and the data points below look
        // their coordinates up in point_elec.
        for (int n = 0; n < 6; ++n) Electrode(n, n, 1.0);
        Electrode(6, 4.4, 0.3);
        Electrode(7, 4.6, 1.7);
        ASSERT_EQ(Build_Mesh(), 0);
        ds->Set_Model_Blocks_Volumes_And_Mesh_Limits();
        // Data points: dipole-dipole along the line, 4 electrodes each.
        ds->mdata = 4;
        // Columns are C1, C2, P1, P2 as electrode numbers. The last row lies wholly between x = 4
        // and x = 5 and is the one that brings in electrodes 6 and 7, off the grid lines.
        const int32_t quads[4][4] = {{0, 1, 2, 3}, {1, 2, 3, 4}, {0, 2, 3, 4}, {4, 6, 5, 7}};
        for (int d = 0; d < 4; ++d) {
            Data_Point& p = ds->data_point[d];
            p.num_elec = 4;
            p.nc1 = quads[d][0];
            p.nc2 = quads[d][1];
            p.np1 = quads[d][2];
            p.np2 = quads[d][3];
            // A data point carries electrode numbers and coordinates. The segment search works on
            // positions and the electrode tests on numbers, so both must describe the same
            // electrodes.
            auto at = [&](int32_t e, double& x, double& y) {
                x = ds->point_elec[e].xloc;
                y = ds->point_elec[e].yloc;
            };
            at(p.nc1, p.xc1, p.yc1);
            at(p.nc2, p.xc2, p.yc2);
            at(p.np1, p.xp1, p.yp1);
            at(p.np2, p.xp2, p.yp2);
        }
        Model_Grid& g = ds->Model_grid;
        g.num_splice_x = 2;
        g.num_splice_y = 1;
        // Has to be set before Calculate_Segment_Limits, which widens the segments by this number
        // of grid lines.
        g.segment_overlap = 1;
        g.Calculate_Segment_Limits();
        Half_Space(0.01f);
    }

    void TearDown() override
    {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so work may still be null
        // here. The splice arrays are released while the data set that holds them still exists.
        if (work) {
            work->Free_Splice_Arrays();
            Destroy_Data_Set(work);
        }
        Mesh_Test::TearDown();
    }

    void Half_Space(float cond)
    {
        // There is one cell fewer than nodes in each direction, and the nwater levels count as
        // levels, so lx, ly and lz must already be those of the built mesh.
        Model_Grid& g = ds->Model_grid;
        const int64_t cells = int64_t(g.lx - 1) * (g.ly - 1) * (g.lz + g.nwater - 1);
        std::fill(g.cell_cond, g.cell_cond + cells, cond);
        ASSERT_EQ(g.Calculate_Cell_Centers(), 0);
    }

    Segment Segment_Of(int32_t n) const
    {
        // These are the limits with the overlap, before any widening to the electrodes of the
        // data.
        const Model_Grid& g = ds->Model_grid;
        return {n, g.segment_x1[n], g.segment_x2[n], g.segment_y1[n], g.segment_y2[n]};
    }

    // The work copy of segment s, widened to reach its data's electrodes, with its data,
    // nodes and conductivities.
    void Copy(Segment s)
    {
        const Model_Grid& g = ds->Model_grid;
        // The taken marks are kept across the calls of the loop below, so a data point that
        // reaches into two segments goes to the earlier one. Skipping the earlier segments would
        // give this one data that are not its own.
        std::vector<uint8_t> taken(size_t(ds->mdata)), flags(size_t(ds->mdata));
        list.assign(size_t(ds->mdata), 0);
        // Data of the segment, earlier segments taking theirs first.
        for (int32_t n = 0; n <= s.n; ++n) {
            const Segment t = Segment_Of(n);
            // The search uses the split boundaries in splice_x, without the overlap, since the
            // overlapped ranges share lines. Indexing splice_x with the segment number works
            // because there is a single split in y.
            const int32_t count = ds->Find_Data_In_Segment(taken.data(), flags.data(), list.data(), ds->mdata,
                                                           g.xgrid[g.splice_x[t.n]], g.xgrid[g.splice_x[t.n + 1]],
                                                           g.ygrid[t.y1], g.ygrid[t.y2]);
            // The list starts with room for the whole data set and is cut to the number found, so
            // its size can serve as the data count.
            if (n == s.n) list.resize(size_t(count));
        }
        double xmin, xmax, ymin, ymax;
        ds->Check_Data_Limits_in_Splice(flags.data(), ds->mdata, xmin, xmax, ymin, ymax);
        while (s.x1 > 0 && g.xgrid[s.x1] > xmin) --s.x1;
        while (s.x2 < g.ngridx - 1 && g.xgrid[s.x2] < xmax) ++s.x2;
        copied = s;
        // The first call sets up the work set's sizes and offsets; the second fills nodes and
        // conductivities by them and refuses grid lines that do not match those offsets. The order
        // cannot be swapped.
        ASSERT_EQ(work->Set_Segment_Work_Copy(*ds, s.n, s.x1, s.x2, s.y1, s.y2, list.data(), int32_t(list.size())),
                  0);
        ASSERT_EQ(Data_Set::Set_Segment_Mesh_Nodes_Conductivity(*ds, *work, s.x1, s.x2, s.y1, s.y2, 0), 0);
    }
};

TEST_F(Segment_Mesh_Test, SegmentsAreTheSplitGridWithOverlap)
{
    const Segment a = Segment_Of(0), b = Segment_Of(1);
    EXPECT_EQ(a.x1, 0);
    EXPECT_EQ(b.x2, 5);
    // Strictly less, so the two segments share at least one whole grid interval and not just a
    // line.
    EXPECT_LT(b.x1, a.x2); // the overlap
    EXPECT_EQ(a.y1, 0);
    EXPECT_EQ(a.y2, 2);
}

TEST_F(Segment_Mesh_Test, SegmentNodesAreTheMainNodesInsideAndBuffersOutside)
{
    const Model_Grid& m = ds->Model_grid;
    for (int32_t n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        Copy(Segment_Of(n));
        const Segment s = copied;
        const Model_Grid& w = work->Model_grid;
        const int32_t levels = w.lz + w.nwater;
        ASSERT_EQ(levels, m.lz + m.nwater);
        // A grid interval has four mesh intervals, and ixfirst - 1 buffer intervals lie on either
        // side. Four grid intervals with ixfirst = 5 give 2 * 4 + 16 + 1 = 25 node columns.
        EXPECT_EQ(w.lx, 2 * (m.ixfirst - 1) + 4 * (s.x2 - s.x1) + 1);
        // Segment column i is main column i + i_offset. Both meshes have the same number of buffer
        // columns in front, so the offset is just the four mesh intervals for each grid line
        // skipped.
        EXPECT_EQ(w.i_offset, 4 * s.x1);
        // Model region: every node is the main node shifted by the offsets.
        for (int32_t k = 1; k <= levels; ++k)
            for (int32_t j = w.jyfirst; j <= w.ly - w.jyfirst + 1; ++j)
                for (int32_t i = w.ixfirst; i <= w.lx - w.ixfirst + 1; ++i) {
                    const int64_t a = node_index_ijk(i, j, k, w.lx, w.ly);
                    const int64_t b = node_index_ijk(i + w.i_offset, j + w.j_offset, k, m.lx, m.ly);
                    ASSERT_EQ(w.xnodet[a], m.xnodet[b]);
                    ASSERT_EQ(w.ynodet[a], m.ynodet[b]);
                    ASSERT_EQ(w.znodet[a], m.znodet[b]);
                }
        // The segment's grid lines are node columns of the segment mesh.
        const float x0 = m.xnodet[m.ixfirst - 1];
        // Node coordinates may have another origin than the grid lines, so the lines are compared
        // by their distance from the first one.
        for (int32_t c = 0; c < w.ngridx; ++c)
            EXPECT_NEAR(w.xnodet[w.ixfirst - 1 + 4 * c], x0 + (m.xgrid[s.x1 + c] - m.xgrid[0]), 1e-5);
        // Buffers: the main mesh's buffer widths beyond the segment's first and last lines,
        // columns strictly increasing, z columns those of the nearest edge node.
        const int32_t first = w.ixfirst, last = w.lx - w.ixfirst + 1;
        // Widths are compared, not positions: the segment's buffer starts at its own edge line,
        // which for a cut edge lies inside the main grid.
        EXPECT_NEAR(w.xnodet[0] - w.xnodet[first - 1], m.xnodet[0] - m.xnodet[m.ixfirst - 1], 1e-4);
        EXPECT_NEAR(w.xnodet[w.lx - 1] - w.xnodet[last - 1], m.xnodet[m.lx - 1] - m.xnodet[m.lx - m.ixfirst], 1e-4);
        EXPECT_NEAR(w.ynodet[0] - w.ynodet[int64_t(w.jyfirst - 1) * w.lx],
                    m.ynodet[0] - m.ynodet[int64_t(m.jyfirst - 1) * m.lx], 1e-4);
        for (int32_t k = 1; k <= levels; ++k)
            for (int32_t j = 1; j <= w.ly; ++j)
                for (int32_t i = 1; i <= w.lx; ++i) {
                    const int64_t a = node_index_ijk(i, j, k, w.lx, w.ly);
                    // At i = 1 the node before in memory is the end of the previous row, not a
                    // neighbour in x. The same holds for j = 1 and the previous level.
                    if (i > 1) {
                        ASSERT_GT(w.xnodet[a], w.xnodet[a - 1]);
                    }
                    if (j > 1) {
                        ASSERT_GT(w.ynodet[a], w.ynodet[a - w.lx]);
                    }
                    // Clamping gives the nearest column of the model region. Inside that region it
                    // is the node itself, so the comparison tests the buffers.
                    const int32_t ie = std::clamp(i, first, last), je = std::clamp(j, w.jyfirst, w.ly - w.jyfirst + 1);
                    ASSERT_EQ(w.znodet[a], w.znodet[node_index_ijk(ie, je, k, w.lx, w.ly)]);
                }
    }
}

TEST_F(Segment_Mesh_Test, SegmentCellsTakeTheNearestMainCell)
{
    // Half-space: every segment cell, buffers included, has the half-space value.
    Copy(Segment_Of(0));
    const Model_Grid& w = work->Model_grid;
    const int64_t cells = int64_t(w.lx - 1) * (w.ly - 1) * (w.lz_total - 1);
    for (int64_t c = 0; c < cells; ++c) ASSERT_EQ(w.cell_cond[c], 0.01f);

    // A model varying in every direction: model-region cells are the main cells under them;
    // every cell is the main cell of the same level whose centre is nearest (brute force).
    Model_Grid& m = ds->Model_grid;
    const int32_t mcx = m.lx - 1, mcy = m.ly - 1, levels = m.lz + m.nwater - 1;
    // The value encodes the cell's position, so taking a neighbour in any direction shows up. Cell
    // i = 2, j = 3, k = 1 gets 0.001 * (1 + 2 + 300 + 10000) = 10.303. Values stay distinct while
    // there are at most 100 cells in x and in y.
    for (int32_t k = 0; k < levels; ++k)
        for (int32_t j = 0; j < mcy; ++j)
            for (int32_t i = 0; i < mcx; ++i)
                m.cell_cond[i + int64_t(mcx) * (j + int64_t(mcy) * k)] = 0.001f * float(1 + i + 100 * j + 10000 * k);
    ASSERT_EQ(m.Calculate_Cell_Centers(), 0);
    for (int32_t n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        Copy(Segment_Of(n));
        // Read again for each segment, because w refers to the work grid that Copy has just
        // resized.
        const int32_t wcx = w.lx - 1, wcy = w.ly - 1;
        for (int32_t j = 0; j < wcy; ++j)
            for (int32_t i = 0; i < wcx; ++i) {
                // The centres of the first level stand for their whole column: the search is
                // horizontal, and its result is applied to each level below.
                const Mesh_Cell_Centre& c = w.mesh_cell_3d[i + int64_t(wcx) * j];
                double best = std::numeric_limits<double>::max();
                int32_t nearest = 0;
                for (int32_t s = 0; s < mcx * mcy; ++s) {
                    const double d = std::pow(m.mesh_cell_3d[s].x - c.x, 2) + std::pow(m.mesh_cell_3d[s].y - c.y, 2);
                    // Squared distances are enough for ordering. On a tie the lower cell index is
                    // kept.
                    if (d < best) best = d, nearest = s;
                }
                // Zero-based cell i lies between one-based nodes i + 1 and i + 2, so the model
                // region runs from cell ixfirst - 1 to lx - ixfirst - 1. With ixfirst = 5 and lx =
                // 25 these are cells 4 to 19.
                const bool inside = i >= w.ixfirst - 1 && i < w.lx - w.ixfirst && j >= w.jyfirst - 1 &&
                                    j < w.ly - w.jyfirst;
                // The offsets give the main cell directly only here. A segment's buffer cells have
                // other widths or places than the main cells at the same offset, so for them the
                // nearest centre decides.
                if (inside) {
                    ASSERT_EQ(nearest, (i + w.i_offset) + mcx * (j + w.j_offset));
                }
                for (int32_t k = 0; k < levels; ++k)
                    ASSERT_EQ(w.cell_cond[i + int64_t(wcx) * (j + int64_t(wcy) * k)],
                              m.cell_cond[nearest + int64_t(mcx) * mcy * k]);
            }
    }
}

TEST_F(Segment_Mesh_Test, SegmentBlocksMapBackToTheMainBlocks)
{
    ds->LS_method.reduceside = 0;
    for (int32_t n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        Copy(Segment_Of(n));
        const Segment s = copied;
        Model_Grid& w = work->Model_grid;
        const Model_Grid& m = ds->Model_grid;
        std::vector<int32_t> index(size_t(w.block_capacity));
        // Fills index with the main block's number for each segment block, which is the way back
        // from segment results to the main model.
        ASSERT_EQ(w.Copy_Segment_Blocks(work->blocks_main, 0, n, 0, s.x1, s.y1, m.ngridx, m.ngridy, index.data(),
                                        nullptr, nullptr, 0, nullptr, nullptr),
                  0);
        const int32_t bx = w.ngridx - 1, by = w.ngridy - 1;
        ASSERT_EQ(w.nmodel_blocks, m.nlayers * bx * by);
        for (int32_t b = 0; b < w.nmodel_blocks; ++b) {
            const Model_Block& sb = w.blocks[b];
            const Model_Block& mb = work->blocks_main[index[size_t(b)]];
            ASSERT_LT(index[size_t(b)], m.nmodel_blocks);
            EXPECT_EQ(sb.xc, mb.xc);
            // Block coordinates stay those of the main model, while node numbers become local by
            // subtracting the offsets.
            EXPECT_EQ(sb.i1, mb.i1 - w.i_offset);
            EXPECT_EQ(sb.j2, mb.j2 - w.j_offset);
            // The corners of a block off the main mesh's edges are on the segment mesh's node
            // lines (the edge blocks reach the mesh's edge).
            if (mb.i1 > 1 && mb.i2 < m.lx) {
                EXPECT_NEAR(w.xnodet[sb.i1 - 1], sb.x[0], 1e-5);
                EXPECT_NEAR(w.xnodet[sb.i2 - 1], sb.x[3], 1e-5);
            }
            // Six limits are stored per block, the first two being its first and last node column
            // in x. Blocks run fastest in x, so the remainder by bx is the column.
            const int32_t* limits = w.block_mesh_limits + 6 * b;
            const int32_t column = b % bx;
            if (column == 0 && n == 0) {
                // This edge is also the main grid's edge, so the limit goes out into the buffer.
                // With i2 on the second grid line, node ixfirst + 4, the result is node 2, one
                // inside the mesh's edge.
                EXPECT_EQ(limits[0], sb.i2 - w.ixfirst - 4 + 2);
            }
            if (column == 0 && n == 1) {
                // Here the segment is cut out of the grid, and the limit stays at its first grid
                // line: i2 = ixfirst + 4 gives ixfirst, without the buffer.
                EXPECT_EQ(limits[0], sb.i2 - 4);
            }
            if (column == bx - 1 && n == 0) {
                EXPECT_EQ(limits[1], sb.i1 + 4); // inner edge
            }
            if (column == bx - 1 && n == 1) {
                // The mirror image of node 2 on the left: with i1 = lx - ixfirst + 1 - 4, the node
                // of the last line but one, the result is lx - 1.
                EXPECT_EQ(limits[1], sb.i1 + w.ixfirst + 4 - 2);
            }
            if (column > 0 && column < bx - 1) {
                EXPECT_EQ(limits[0], sb.i1);
            }
        }
    }
}

TEST_F(Segment_Mesh_Test, ElectrodesOfTheSegmentDataHaveSegmentNodes)
{
    for (int32_t regular : {0, 1}) {
        ds->Model_grid.regular_xy_lines = regular;
        for (int32_t n = 0; n < 2; ++n) {
            SCOPED_TRACE(testing::Message() << "segment " << n << " regular " << regular);
            Copy(Segment_Of(n));
            // Takes the widened start lines. The limits from Segment_Of could be off by whole grid
            // intervals and number the wrong nodes.
            work->Set_Electrodes_New_Node_Numbers(copied.x1, copied.y1);
            const Model_Grid& w = work->Model_grid;
            const Model_Grid& m = ds->Model_grid;
            const int64_t last = int64_t(w.lx) * w.ly * w.lz_total;
            ASSERT_FALSE(list.empty());
            // The list indexes the main set's data, but electrode numbers are the same in both
            // sets, so e can be used in either point_elec.
            for (int32_t d : list) {
                const Data_Point& p = ds->data_point[d];
                for (int32_t e : {p.nc1, p.nc2, p.np1, p.np2}) {
                    const Point_Electrode& we = work->point_elec[e];
                    const Point_Electrode& me = ds->point_elec[e];
                    ASSERT_GE(we.used_flag, 1);
                    ASSERT_GE(we.elec_int.elec_number_nodes, 1);
                    double sum = 0, x = 0, y = 0, mx = 0, my = 0;
                    for (int q = 0; q < we.elec_int.elec_number_nodes; ++q) {
                        const int32_t node = we.elec_int.nodes[q];
                        // Node numbers are one-based and are checked before use, as a number of 0
                        // would read the element before the coordinate arrays.
                        ASSERT_GE(node, 1);
                        ASSERT_LE(node, last);
                        const float wt = we.elec_int.weights[q];
                        sum += wt;
                        x += wt * w.xnodet[node - 1];
                        y += wt * w.ynodet[node - 1];
                    }
                    EXPECT_NEAR(sum, 1.0, 1e-6);
                    // The same place as in the main mesh: its nearest node alone, or every
                    // tied node with its weight.
                    if (regular) {
                        for (int q = 0; q < me.elec_int.elec_number_nodes; ++q) {
                            mx += me.elec_int.weights[q] * m.xnodet[me.elec_int.nodes[q] - 1];
                            my += me.elec_int.weights[q] * m.ynodet[me.elec_int.nodes[q] - 1];
                        }
                    } else {
                        mx = m.xnodet[me.elec_int.first_node - 1];
                        my = m.ynodet[me.elec_int.first_node - 1];
                    }
                    // Segment nodes keep main mesh coordinates, so the weighted positions can be
                    // compared without any shift.
                    EXPECT_NEAR(x, mx, 1e-5);
                    EXPECT_NEAR(y, my, 1e-5);
                }
            }
        }
    }
}

TEST_F(Segment_Mesh_Test, MainNodesConvertIntoTheSegmentOrToItsEnds)
{
    const Model_Grid& m = ds->Model_grid;
    const Model_Grid& w = work->Model_grid;
    // node_index_ijk is zero-based, whereas the conversion takes and returns one-based node
    // numbers.
    auto main_node = [&](int32_t i, int32_t j, int32_t k) { return node_index_ijk(i, j, k, m.lx, m.ly) + 1; };
    struct Row {
        const char* name;
        int32_t segment;
        int32_t i, j, k;        // main node, or 0 for `node`
        int64_t node;
        int32_t si, sj, sk;     // expected segment node, or 0 for `expected`
        int32_t expected;
    } rows[] = {
        {"inside", 1, 3, 2, 2, 0, 3, 2, 2, 0},
        {"left of the segment, would wrap into the row before", 1, -1, 2, 1, 0, 0, 0, 0, 1},
        {"node 0 is held to the first main node, before the segment", 1, 0, 0, 0, 0, 0, 0, 0, 1},
        {"right of the first segment", 0, -2, 2, 1, 0, 0, 0, 0, 2},
        {"above the main count is the last main node", 1, 0, 0, 0, int64_t(1) << 40, -1, 0, 0, 0},
        {"above the main count, beyond the first segment", 0, 0, 0, 0, int64_t(1) << 40, 0, 0, 0, 2},
    };
    // A node left of the segment must give 1 and one to its right 2. Numbers outside the main mesh
    // are first held to its first or last node: 2^40 becomes the last main node, which is in
    // segment 1 but right of segment 0.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Copy(Segment_Of(r.segment));
        const int32_t di = w.i_offset, dj = w.j_offset;
        int64_t node = r.node;
        if (r.i > 0) node = main_node(di + r.i, dj + r.j, r.k);
        if (r.i == -1) node = main_node(di, dj + r.j, r.k);
        if (r.i == -2) node = main_node(di + w.lx + 1, dj + r.j, r.k);
        int32_t expected = r.expected;
        if (r.si > 0) expected = int32_t(node_index_ijk(r.si, r.sj, r.sk, w.lx, w.ly) + 1);
        if (r.si == -1) expected = int32_t(int64_t(w.lx) * w.ly * w.lz_total);
        EXPECT_EQ(w.Convert_Node_Number_Segment(node, di, dj), expected);
    }
}

TEST_F(Segment_Mesh_Test, SegmentMeshFillsItsNodeBoxAndCarriesItsElectrodes)
{
    struct Row {
        const char* name;
        int32_t dense, type, version;
    } rows[] = {{"rectangular", 1, 1, 0}, {"templates", 0, 1, 0}, {"adaptive", 0, 1, 1}};
    // Electrode 7 buried below the fine levels, where the template and adaptive meshes keep
    // only the nodes on the grid lines.
    const Model_Grid& g = ds->Model_grid;
    // The fourth argument is the depth, two fifths of the way from level 8 to level 9 and so on no
    // node level. The main mesh has to be built again, since it was made with the electrode at its
    // old place.
    Electrode(7, 4.6, 1.7, g.zmesh[8] + 0.4 * (g.zmesh[9] - g.zmesh[8]));
    ASSERT_EQ(Build_Mesh(), 0);
    for (const Row& r : rows)
        for (int32_t n = 0; n < 2; ++n) {
            SCOPED_TRACE(testing::Message() << r.name << " segment " << n);
            // The mesh options are set on the main set before Copy, from which the work set is
            // made.
            ds->Semistructured.use_dense_rect_mesh = r.dense;
            ds->Semistructured.type_ss_mesh = r.type;
            ds->Semistructured.type_ss_ver = r.version;
            Copy(Segment_Of(n));
            // The electrodes need their segment node numbers before the segment mesh is built, as
            // that mesh derives its own electrode nodes.
            work->Set_Electrodes_New_Node_Numbers(copied.x1, copied.y1);
            ASSERT_EQ(work->SemiStructured_Segment_Model(nullptr), 0) << Last_Box_Text();
            const SemiStructured& ss = work->Semistructured;
            const Model_Grid& w = work->Model_grid;
            ASSERT_GT(ss.number_elements, 0);
            double volume = 0;
            // Elements that fill the box without gaps or overlaps add up to its volume; a lone gap
            // or overlap shifts the sum.
            for (int32_t e = 0; e < ss.number_elements; ++e) volume += ss.Element_Volume(e);
            // Zero-based index of the last node, the corner diagonally opposite node 0.
            const int64_t far = int64_t(w.lx) * w.ly * w.lz_total - 1;
            const double box = (double(w.xnodet[far]) - w.xnodet[0]) * (double(w.ynodet[far]) - w.ynodet[0]) *
                               (double(w.znodet[far]) - w.znodet[0]);
            EXPECT_NEAR(volume, box, 1e-6 * box);
            if (r.dense) {
                EXPECT_EQ(ss.number_elements, (w.lx - 1) * (w.ly - 1) * (w.lz_total - 1));
            }
            EXPECT_EQ(work->xmain, nullptr);
            // The segment's electrodes sit where they are in its mesh (the two off the grid lines
            // lie in its last column, which the adaptive mesh divides in two only).
            const int64_t layer = int64_t(w.lx) * w.ly;
            for (int32_t d : list) {
                const Data_Point& p = ds->data_point[d];
                for (int32_t e : {p.nc1, p.nc2, p.np1, p.np2}) {
                    const Point_Electrode& we = work->point_elec[e];
                    // These nodes are numbered in the finite-element mesh, so they are bounded by
                    // number_nodes_ss and looked up in ss, not in the grid's node arrays.
                    const Electrode_Nodes& en = ss.elec_nodes[e];
                    double sum = 0, x = 0, y = 0, z = 0;
                    for (int q = 0; q < en.elec_number_nodes; ++q) {
                        ASSERT_GE(en.nodes[q], 1);
                        ASSERT_LE(en.nodes[q], ss.number_nodes_ss);
                        sum += en.weights[q];
                        x += en.weights[q] * double(ss.xnode[en.nodes[q] - 1]);
                        y += en.weights[q] * double(ss.ynode[en.nodes[q] - 1]);
                        z += en.weights[q] * double(ss.znode[en.nodes[q] - 1]);
                    }
                    EXPECT_NEAR(sum, 1.0, 1e-6) << "electrode " << e;
                    // The expected place is the first model node plus the electrode's distance
                    // from the segment's first grid line. For a segment starting at x = 1,
                    // electrode 6 lies 4.4 - 1 = 3.4 beyond that node.
                    EXPECT_NEAR(x, w.xnodet[w.ixfirst - 1] + we.xloc - w.xgrid[0], 1e-4) << "electrode " << e;
                    EXPECT_NEAR(y, w.ynodet[int64_t(w.jyfirst - 1) * w.lx] + we.yloc - w.ygrid[0], 1e-4)
                        << "electrode " << e;
                    // Level nwater, counted from zero, is the ground surface, and dloc is the
                    // depth below it. Reading the height at the mesh's corner column relies on the
                    // surface being flat.
                    EXPECT_NEAR(z, w.znodet[w.nwater * layer] + we.dloc, 1e-4) << "electrode " << e;
                }
            }
        }
}

TEST_F(Segment_Mesh_Test, SegmentsThatDoNotFitAreRefusedWithoutWritingPastTheirArrays)
{
    Copy(Segment_Of(0));
    const Segment s = copied;
    Model_Grid& w = work->Model_grid;
    // Grid lines that do not match the segment mesh's offsets.
    Clear_Message_Box_Transcript();
    // Shifting both lines by one keeps the segment's size, so it is the disagreement with i_offset
    // that must be noticed.
    EXPECT_EQ(Data_Set::Set_Segment_Mesh_Nodes_Conductivity(*ds, *work, s.x1 + 1, s.x2 + 1, s.y1, s.y2, 0), 1);
    ASSERT_EQ(Message_Box_Transcript().size(), 1u);
    EXPECT_EQ(Message_Box_Transcript()[0].caption, std::string("Segment Conductivity Error Message"));
    // More segment cells than the cell-centre array holds.
    const int64_t capacity = w.mesh_cell_max;
    // Lowering the recorded capacity makes the segment too large without touching the array
    // itself. The real value is put back before the next check, so that check cannot fail for this
    // reason.
    w.mesh_cell_max = 10;
    Clear_Message_Box_Transcript();
    EXPECT_EQ(Data_Set::Set_Segment_Mesh_Nodes_Conductivity(*ds, *work, s.x1, s.x2, s.y1, s.y2, 0), 1);
    ASSERT_EQ(Message_Box_Transcript().size(), 1u);
    EXPECT_EQ(Message_Box_Transcript()[0].caption, std::string("mesh_cell_max message"));
    w.mesh_cell_max = capacity;
    // A segment beyond the main grid is refused by the set-up.
    EXPECT_EQ(work->Set_Segment_Work_Copy(*ds, 1, 3, ds->Model_grid.ngridx, 0, 2, list.data(), int32_t(list.size())),
              1);
}
