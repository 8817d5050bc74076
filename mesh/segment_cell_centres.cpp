// Centres and conductivities of the rectangular-mesh cells, and the surface cell of the main
// mesh nearest to a point: the segment mesh takes every cell's conductivity from the main
// cell under its centre.
#include "core/model_grid.h"

#include "platform/message_box.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

// Centre of cell (i, j, k), 0-based, of an lx x ly node lattice: the eight corners summed in
// single precision, scaled in double.
void Cell_Centre(const Model_Grid& g, int32_t i, int32_t j, int32_t k, Mesh_Cell_Centre& c)
{
    float sx = 0, sy = 0, sz = 0;
    for (int32_t dk = 0; dk < 2; ++dk)
        for (int32_t dj = 0; dj < 2; ++dj)
            for (int32_t di = 0; di < 2; ++di) {
                const int64_t n = node_index_ijk(i + di + 1, j + dj + 1, k + dk + 1, g.lx, g.ly);
                sx += g.xnodet[n];
                sy += g.ynodet[n];
                sz += g.znodet[n];
            }
    c.x = 0.125 * double(sx);
    c.y = 0.125 * double(sy);
    c.z = 0.125 * double(sz);
}

int64_t Cell_Count(const Model_Grid& g)
{
    return int64_t(g.lx - 1) * (g.ly - 1) * (g.lz_total - 1);
}

// Centres of every cell; false when the cells do not fit.
bool Fill_Centres(Model_Grid& g, bool with_conductivity)
{
    g.lz_total = g.lz + g.nwater;
    const int64_t cells = Cell_Count(g);
    if (!g.mesh_cell_3d || cells > g.mesh_cell_max || g.lx < 2 || g.ly < 2 || g.lz_total < 2) return false;
    const int32_t cx = g.lx - 1, cy = g.ly - 1;
#pragma omp parallel for schedule(static)
    for (int32_t k = 0; k < g.lz_total - 1; ++k)
        for (int32_t j = 0; j < cy; ++j)
            for (int32_t i = 0; i < cx; ++i) {
                const int64_t c = i + int64_t(cx) * (j + int64_t(cy) * k);
                Mesh_Cell_Centre& r = g.mesh_cell_3d[c];
                Cell_Centre(g, i, j, k, r);
                if (with_conductivity) {
                    r.cond = g.cell_cond ? g.cell_cond[c] : 0.0f;
                    r.cond_i = g.cell_cond_imag ? g.cell_cond_imag[c] : 0.0f;
                }
            }
    return true;
}

} // namespace

int32_t Model_Grid::Calculate_Cell_Centers()
{
    return Fill_Centres(*this, true) ? 0 : 1;
}

int32_t Model_Grid::Calculate_Cell_Centers_Splice()
{
    if (Fill_Centres(*this, false)) return 0;
    // The centres are not written beyond the array; the segment is given up instead.
    char text[160];
    std::snprintf(text, sizeof text, "Error in mesh_cell_3d array size %lld %lld",
                  static_cast<long long>(Cell_Count(*this)), static_cast<long long>(mesh_cell_max));
    Message_Box(nullptr, text, "mesh_cell_max message", Box_Ok | Box_Icon_Information);
    return 1;
}

int32_t Model_Grid::Nearest_Surface_Cell(const Model_Grid& main, double x, double y)
{
    const int32_t cx = main.lx - 1, cy = main.ly - 1;
    if (cx < 1 || cy < 1 || !main.mesh_cell_3d) return 0;
    const Mesh_Cell_Centre* cells = main.mesh_cell_3d;
    // Rows bracketing y by the centre of their first cell; at the first and last rows the
    // bracket is completed by the edge row itself, so points beyond the mesh still find
    // their nearest cell.
    int32_t lo = 0, hi = cy; // first row whose centre y is above y, in [0, cy]
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        if (cells[int64_t(mid) * cx].y > y)
            hi = mid;
        else
            lo = mid + 1;
    }
    const int32_t first_row = std::max(lo - 1, 0);
    const int32_t last_row = std::min(lo, cy - 1);
    double best = std::numeric_limits<double>::max();
    int32_t nearest = first_row * cx;
    for (int32_t r = first_row; r <= last_row; ++r)
        for (int32_t i = 0; i < cx; ++i) {
            const int32_t c = r * cx + i;
            const double dx = cells[c].x - x, dy = cells[c].y - y;
            const double d = dx * dx + dy * dy;
            if (d < best) {
                best = d;
                nearest = c;
                if (d < 1e-5) return nearest;
            }
        }
    return nearest;
}
