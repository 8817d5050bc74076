// The difference operators of the roughness filter in x, y and z, one row per cell.
//
// A row says how a cell differs from its neighbours in one direction: the cell itself
// carries minus the sum of the neighbours' values, so a uniform model has no roughness. A
// row's weight u grows with depth (al_inc per layer), is raised in the first layers and at
// the sides of a layer, and is multiplied by the cell's geometric, fixed-region and
// sensitivity weights. With sharp boundaries a neighbour in another region is left out, so
// the model may jump across the boundary; a cell with no neighbour left has an empty row.
#include "inversion/roughness_filters.h"

#include "core/data_set.h"
#include "core/progress.h"

#include <cmath>
#include <cstdio>

namespace {

// One operator being written: rows in cell order, entries appended at the running position
// (1-based). A row's first slot is kept for the centre, written once its neighbours are known.
struct Row_Writer {
    int32_t* rowptr;
    float* values;
    int32_t* columns;
    int32_t position = 1;
    int32_t cell = 0;
    int32_t neighbours = 0;
    double sum = 0;

    void Start(int32_t c)
    {
        rowptr[c - 1] = position;
        cell = c;
        neighbours = 0;
        sum = 0;
    }
    void Neighbour(int32_t c, float value)
    {
        ++neighbours;
        columns[position - 1 + neighbours] = c;
        values[position - 1 + neighbours] = value;
        sum += value;
    }
    // An empty row takes no entries.
    void Finish()
    {
        if (neighbours == 0) return;
        columns[position - 1] = cell;
        values[position - 1] = float(-sum);
        position += neighbours + 1;
    }
    void End(int32_t n) { rowptr[n] = position; }
};

struct Filter_Cells {
    int32_t nx, ny, nz, layer, n;
    const int32_t* region; // 0-based cell -> region, null without sharp boundaries

    bool Same_Region(int32_t a, int32_t b) const { return !region || region[a - 1] == region[b - 1]; }
};

Filter_Cells Cells(const Data_Set& ds)
{
    const Model_Grid& g = ds.Model_grid;
    Filter_Cells f{g.nblockx, g.nblocky, g.nlayers, g.nblockx * g.nblocky, g.nblockx * g.nblocky * g.nlayers,
                   nullptr};
    if (ds.Sharp_boundary.nregions >= 2) f.region = ds.Sharp_boundary.groupno;
    return f;
}

// The scale of the direct neighbours while a diagonal filter is on (the vertical
// cross-diagonal first, then the vertical, then the horizontal one), else 1.
float Direct_Filter_Scale(const LS_Method& ls)
{
    if (ls.diagonal_filter_cross == 1) return ls.filter_weight_third;
    if (ls.diagonal_filter_vertical == 1) return ls.filter_weight_second;
    if (ls.diagonal_filter_xy == 1) return ls.filter_weight_first;
    return 1.0f;
}

// Weight u of the row of cell c (1-based) at (x, y, layer k); ny_edge is the last y that
// counts as the far side.
float Row_Weight(const Data_Set& ds, float a, float sigma, int32_t x, int32_t y, int32_t k, int32_t ny_edge,
                 const float* g, const float* fix_weight, int32_t c)
{
    const LS_Method& ls = ds.LS_method;
    float u = a * Direct_Filter_Scale(ls) * std::pow(ls.al_inc, float(k - 1));
    u = ls.Set_Top_Layer_Damping(k, u);
    u = Side_Block_Filter_Weight(y, ny_edge, x, ds.Model_grid.nblockx, u, sigma);
    u *= g[c - 1];
    if (ds.Sharp_boundary.nregions > 1 || ds.Fix_regions.nfix > 0) u *= fix_weight[c - 1];
    if (ls.sens_constraint > 0) u *= ls.damp_ac[c - 1];
    return u;
}

} // namespace

void Data_Set::Set_Filter_X(float a_x, float sigma, const float* g_x, int32_t* rowptr, float* values,
                            int32_t* columns, const float* fix_weight)
{
    const Filter_Cells f = Cells(*this);
    const int32_t extended = LS_method.extended_horizontal_filter;
    const float e = LS_method.extended_filter_weight;
    Row_Writer w{rowptr, values, columns};
    for (int32_t k = 1; k <= f.nz; ++k)
        for (int32_t y = 1; y <= f.ny; ++y)
            for (int32_t x = 1; x <= f.nx; ++x) {
                const int32_t c = x + f.nx * (y - 1) + f.layer * (k - 1);
                w.Start(c);
                if (x < f.nx && f.Same_Region(c, c + 1)) {
                    const float u = Row_Weight(*this, a_x, sigma, x, y, k, f.ny, g_x, fix_weight, c);
                    w.Neighbour(c + 1, u);
                    if (extended > 0 && x < f.nx - 1 && f.Same_Region(c, c + 2)) w.Neighbour(c + 2, u * e);
                }
                w.Finish();
            }
    w.End(f.n);
}

void Data_Set::Set_Filter_Y(float a_y, float sigma, const float* g_y, int32_t* rowptr, float* values,
                            int32_t* columns, const float* fix_weight)
{
    const Filter_Cells f = Cells(*this);
    const int32_t extended = LS_method.extended_horizontal_filter;
    const float e = LS_method.extended_filter_weight;
    const bool diagonal = LS_method.diagonal_filter_xy == 1;
    const float dw = LS_method.diagonal_filter_weight;
    Row_Writer w{rowptr, values, columns};
    for (int32_t k = 1; k <= f.nz; ++k)
        for (int32_t y = 1; y <= f.ny; ++y)
            for (int32_t x = 1; x <= f.nx; ++x) {
                const int32_t c = x + f.nx * (y - 1) + f.layer * (k - 1);
                w.Start(c);
                if (y < f.ny) {
                    const float u = Row_Weight(*this, a_y, sigma, x, y, k, f.ny - 1, g_y, fix_weight, c);
                    const bool second = extended > 0 && y < f.ny - 1;
                    if (!diagonal) {
                        if (f.Same_Region(c, c + f.nx)) {
                            w.Neighbour(c + f.nx, u);
                            if (second && f.Same_Region(c, c + 2 * f.nx)) w.Neighbour(c + 2 * f.nx, u * e);
                        }
                    } else { // the diagonal neighbours in the next y row, each on its own region test
                        const float delta = u * dw;
                        if (x >= 2 && f.Same_Region(c, c + f.nx - 1)) w.Neighbour(c + f.nx - 1, delta);
                        if (f.Same_Region(c, c + f.nx)) w.Neighbour(c + f.nx, u);
                        if (x < f.nx && f.Same_Region(c, c + f.nx + 1)) w.Neighbour(c + f.nx + 1, delta);
                        if (second && f.Same_Region(c, c + 2 * f.nx)) w.Neighbour(c + 2 * f.nx, u * e);
                    }
                }
                w.Finish();
            }
    w.End(f.n);
}

void Data_Set::Set_Filter_Z(float a_z, float sigma, const float* g_z, int32_t* rowptr, float* values,
                            int32_t* columns, const float* fix_weight)
{
    const Filter_Cells f = Cells(*this);
    const bool vertical = LS_method.diagonal_filter_vertical == 1;
    const bool cross = vertical && LS_method.diagonal_filter_cross == 1;
    const float dw = LS_method.diagonal_filter_weight;
    Row_Writer w{rowptr, values, columns};
    char text[96];
    for (int32_t k = 1; k <= f.nz; ++k) {
        std::snprintf(text, sizeof text, "Roughness filter Z direction %d/%d", k - 1, f.nz);
        Update_Progress(text, float(k - 1) / float(f.nz));
        for (int32_t y = 1; y <= f.ny; ++y)
            for (int32_t x = 1; x <= f.nx; ++x) {
                const int32_t c = x + f.nx * (y - 1) + f.layer * (k - 1);
                w.Start(c);
                if (k < f.nz) {
                    const float u = Row_Weight(*this, a_z, sigma, x, y, k, f.ny, g_z, fix_weight, c);
                    const float delta = u * dw;
                    const int32_t b = c + f.layer;
                    // The cells of the layer below around b: dy, dx in -1..1, the centre b
                    // carrying u. Without the cross form only b and its four side neighbours.
                    for (int32_t dy = -1; dy <= 1; ++dy)
                        for (int32_t dx = -1; dx <= 1; ++dx) {
                            if (!vertical && (dx != 0 || dy != 0)) continue;
                            if (!cross && dx != 0 && dy != 0) continue;
                            if ((dy < 0 && y < 2) || (dy > 0 && y >= f.ny) || (dx < 0 && x < 2) ||
                                (dx > 0 && x >= f.nx))
                                continue;
                            const int32_t j = b + dy * f.nx + dx;
                            if (f.Same_Region(c, j)) w.Neighbour(j, dx == 0 && dy == 0 ? u : delta);
                        }
                }
                w.Finish();
            }
    }
    w.End(f.n);
}
