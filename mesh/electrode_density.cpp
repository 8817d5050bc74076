// Density marks of the surface model cells from the electrode positions.
//
// Every surface cell (index column + row x (ngridx - 1)) gets a class in cellxy_elec: 1 a
// 4-node cell near an electrode, 0 a 2-node cell, -1 a 1-node cell far from every electrode.
// The adaptive mesh is fine in the 4-node cells and coarse elsewhere. Both generators carry
// the marks on into the buffer (Convert_Model_Cell_to_Mesh_Cell), the regular mesh's too, so
// no border cell is demoted: a demoted border would leave the electrodes on the outer grid
// lines in coarse cells. Positions and grid lines are compared as integer thousandths.
//
// An electrode is placed by the first grid line at or beyond it, the last grid line
// included, so electrodes in the last column or row and on the last grid line mark their
// cells like any other; an electrode beyond the last grid line marks nothing.
#include "core/data_set.h"
#include "core/model_grid.h"
#include "core/rounding.h"
#include "core/trace_file.h"

#include <algorithm>

namespace {

// The range of cells (first, last, 0-based, inclusive) within `reach` cells of a position
// along one direction; false when the position lies beyond the last grid line.
bool Cell_Range(const double* grid, int32_t lines, float position, int32_t reach, int32_t& first, int32_t& last)
{
    const int p = round_thousand(position);
    for (int32_t i = 0; i < lines; ++i) {
        const int line = round_thousand(static_cast<float>(grid[i]));
        if (line < p) continue;
        const int32_t inside = line == p ? 0 : 1;
        first = std::max(0, i - reach - inside);
        last = std::min(lines - 1, i + reach) - 1;
        return true;
    }
    return false;
}

} // namespace

int32_t Model_Grid::Check_Cell(float xpos, float ypos)
{
    int32_t c1 = 0, c2 = 0, r1 = 0, r2 = 0;
    if (!Cell_Range(xgrid, ngridx, xpos, dist_dense1i, c1, c2)) return -1;
    if (!Cell_Range(ygrid, ngridy, ypos, dist_dense1i, r1, r2)) return -1;
    const int32_t columns = ngridx - 1;
    for (int32_t r = r1; r <= r2; ++r)
        for (int32_t c = c1; c <= c2; ++c) cellxy_elec[r * columns + c] = 1;
    return 0;
}

int32_t Model_Grid::Check_Cell_Ext2(float xpos, float ypos)
{
    const int32_t reach = dist_dense1i + dist_dense2i;
    int32_t c1 = 0, c2 = 0, r1 = 0, r2 = 0;
    if (!Cell_Range(xgrid, ngridx, xpos, reach, c1, c2)) return -1;
    if (!Cell_Range(ygrid, ngridy, ypos, reach, r1, r2)) return -1;
    const int32_t columns = ngridx - 1;
    for (int32_t r = r1; r <= r2; ++r)
        for (int32_t c = c1; c <= c2; ++c)
            if (cellxy_elec[r * columns + c] == -1) cellxy_elec[r * columns + c] = 0;
    return 0;
}

void Data_Set::Check_Model_Cell_Electrodes()
{
    Trace_Line("Data_Set::Check_Model_Cell_Electrodes Model_grid.use_dist_electrodes_ss %d\n",
               Model_grid.use_dist_electrodes_ss);
    Model_grid.use_dist_electrodes_ss = 0;
    Check_Model_Cell_Electrodes_Levels();
    Convert_Model_Cell_to_Mesh_Cell();
}

void Data_Set::Check_Model_Cell_Electrodes_Levels()
{
    Model_Grid& g = Model_grid;
    SemiStructured& ss = Semistructured;
    const int32_t columns = g.ngridx - 1, rows = g.ngridy - 1;
    g.number_cells_xy = columns * rows;
    if (!g.cellxy_elec || columns < 1 || rows < 1) return;
    int32_t* mark = g.cellxy_elec;
    std::fill(mark, mark + g.number_cells_xy, 0);
    auto border = [&](int32_t c, int32_t r) { return c == 0 || c == columns - 1 || r == 0 || r == rows - 1; };

    // Buried electrodes send their current through the ground between the holes at every
    // depth, far from any electrode's surface cell and out to the holes on the outer grid
    // lines: every model cell is fine then, as on the mesh of uniform density.
    if (ss.type_ss_mesh <= 1 || ss.use_dense_rect_mesh == 2 || num_subsurface_elecs > 0) {
        std::fill(mark, mark + g.number_cells_xy, 1);
        if (ss.type_ss_ver == 2 && num_subsurface_elecs == 0)
            for (int32_t r = 0; r < rows; ++r)
                for (int32_t c = 0; c < columns; ++c) mark[r * columns + c] = border(c, r) ? 0 : 1;
    } else {
        for (int32_t e = 0; e < num_point_elecs; ++e)
            if (point_elec[e].used_flag > 0)
                g.Check_Cell(static_cast<float>(point_elec[e].xloc), static_cast<float>(point_elec[e].yloc));
        if (ss.type_ss_mesh >= 3) {
            for (int32_t n = 0; n < g.number_cells_xy; ++n)
                if (mark[n] == 0) mark[n] = -1;
            for (int32_t e = 0; e < num_point_elecs; ++e)
                if (point_elec[e].used_flag > 0)
                    g.Check_Cell_Ext2(static_cast<float>(point_elec[e].xloc), static_cast<float>(point_elec[e].yloc));
        }
    }

    g.number_dense_cells = 0;
    for (int32_t n = 0; n < g.number_cells_xy; ++n) g.number_dense_cells += mark[n] > 0;

    // The mesh serves every border cell: edge_dense stays 0.
    ss.edge_dense = 0;
    Trace_Line("Number of dense cells A %d\nModel grid %d x %d. Cells marked as dense. edge_dense %d\n\n",
               g.number_dense_cells, columns, rows, ss.edge_dense);
}
