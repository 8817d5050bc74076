#include "mesh_fixture.h"

#include <array>
#include <string>

namespace {

// The marks row by row, first row first, as "1 0 -1 ..." lines.
std::string Marks(const Model_Grid& g)
{
    std::string text;
    const int32_t columns = g.ngridx - 1;
    for (int32_t r = 0; r < g.ngridy - 1; ++r) {
        for (int32_t c = 0; c < columns; ++c) text += (c ? " " : "") + std::to_string(g.cellxy_elec[r * columns + c]);
        text += "\n";
    }
    return text;
}

} // namespace

TEST_F(Mesh_Test, DensityMarksOfSmallLayouts)
{
    struct Row {
        const char* name;
        int32_t type_ss_mesh;
        std::vector<std::array<double, 3>> electrodes; // x, y, used
        const char* marks;
        int32_t dense;
        int32_t dense_rect = 0; // use_dense_rect_mesh
    };
    // A 6 x 6 grid of lines 0..5: 5 x 5 cells, dist_dense1i = dist_dense2i = 1.
    const Row rows[] = {
        {"inside a cell: 3 x 3 cells", 2, {{{2.5, 2.5, 1}}},
         "0 0 0 0 0\n0 1 1 1 0\n0 1 1 1 0\n0 1 1 1 0\n0 0 0 0 0\n", 9},
        {"on grid lines: 2 x 2 cells", 2, {{{2.0, 3.0, 1}}},
         "0 0 0 0 0\n0 0 0 0 0\n0 1 1 0 0\n0 1 1 0 0\n0 0 0 0 0\n", 4},
        // Border cells keep their marks: the mesh carries them on into the buffer.
        {"last column and row", 2, {{{4.5, 4.5, 1}}},
         "0 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n0 0 0 1 1\n0 0 0 1 1\n", 4},
        {"on the last grid lines", 2, {{{5.0, 5.0, 1}}},
         "0 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n0 0 0 0 1\n", 1},
        {"beyond the last grid line", 2, {{{5.1, 2.0, 1}}},
         "0 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n", 0},
        {"unused electrode", 2, {{{2.5, 2.5, 0}}},
         "0 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n", 0},
        {"thousandths: 2.0004 is on the line, 2.0006 is not", 2, {{{2.0004, 1.0006, 1}}},
         "0 1 1 0 0\n0 1 1 0 0\n0 1 1 0 0\n0 0 0 0 0\n0 0 0 0 0\n", 6},
        // The mesh built from the mesh-cell table keeps 4-node cells on the border: it carries
        // the marks on into the buffer.
        {"three classes", 3, {{{4.5, 4.5, 1}}},
         "-1 -1 -1 -1 -1\n-1 -1 -1 -1 -1\n-1 -1 0 0 0\n-1 -1 0 1 1\n-1 -1 0 1 1\n", 4},
        {"every cell dense for the dense rule", 1, {},
         "1 1 1 1 1\n1 1 1 1 1\n1 1 1 1 1\n1 1 1 1 1\n1 1 1 1 1\n", 25},
        // The regular mesh (use_dense_rect_mesh 2) carries its marks into the buffer as well:
        // no border cell is demoted.
        {"every cell dense for the regular mesh", 2, {},
         "1 1 1 1 1\n1 1 1 1 1\n1 1 1 1 1\n1 1 1 1 1\n1 1 1 1 1\n", 25, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Grid({0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5});
        ds->num_point_elecs = 0;
        for (size_t n = 0; n < row.electrodes.size(); ++n) {
            Electrode(int32_t(n), row.electrodes[n][0], row.electrodes[n][1]);
            ds->point_elec[n].used_flag = int32_t(row.electrodes[n][2]);
        }
        ds->Semistructured.type_ss_mesh = row.type_ss_mesh;
        ds->Semistructured.use_dense_rect_mesh = row.dense_rect;
        ds->Semistructured.edge_dense = 7;
        ds->Model_grid.use_dist_electrodes_ss = 1;
        ds->Check_Model_Cell_Electrodes();
        const Model_Grid& g = ds->Model_grid;
        EXPECT_EQ(Marks(g), row.marks);
        EXPECT_EQ(g.number_dense_cells, row.dense);
        EXPECT_EQ(g.number_cells_xy, 25);
        EXPECT_EQ(ds->Semistructured.edge_dense, 0);
        EXPECT_EQ(g.use_dist_electrodes_ss, 0);
    }
}
