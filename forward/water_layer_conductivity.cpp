// The water layers of a water survey: the ground cells move down below the nwater water
// layers, which take the water's conductivity. Where the water does not cover the whole
// surface, the layers above the water surface (nwater_top of them) are air, and a column over
// dry ground is air down to the ground: over a cell with at most one wet corner all water
// layers below the surface, with two or three wet corners all but the lowest. Air conducts
// 1e-6. The imaginary part of a complex model is 1e-6 in every water and air cell.
#include "core/model_grid.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr float Air_Conductivity = 1e-6f;

// Moves the lx1 x ly1 x lz1 ground cells of `cells` down by nwater layers, fills the nwater
// top layers with `water` and masks the air cells.
void Shift_Into_Water(Model_Grid& g, float* cells, float water)
{
    const int64_t layer = int64_t(g.lx1) * g.ly1;
    const int64_t ground = layer * g.lz1;
    std::vector<float> saved(cells, cells + ground);
    std::memcpy(cells + layer * g.nwater, saved.data(), sizeof(float) * size_t(ground));
    std::fill(cells, cells + layer * g.nwater, water);
    if (g.Underwater.land_present == 0) return;

    auto set_layers = [&](int64_t column, int32_t first, int32_t last) {
        for (int32_t k = first; k <= last; ++k) cells[column + layer * (k - 1)] = Air_Conductivity;
    };
    const int32_t air = g.nwater_top;
    for (int32_t j = 0; j < g.ly1; ++j)
        for (int32_t i = 0; i < g.lx1; ++i) {
            const int64_t column = int64_t(j) * g.lx1 + i;
            set_layers(column, 1, air);
            const int64_t s = int64_t(j) * g.lx + i; // surface node (i, j), 0-based
            const int32_t wet =
                g.water_flag[s] + g.water_flag[s + 1] + g.water_flag[s + g.lx] + g.water_flag[s + g.lx + 1];
            if (wet <= 1)
                set_layers(column, air + 1, g.nwater);
            else if (wet <= 3)
                set_layers(column, air + 1, g.nwater - 1);
        }
}

} // namespace

void Model_Grid::Shift_Mesh_Conductivity()
{
    if (Underwater.mode < 1) return;
    Shift_Into_Water(*this, cell_cond, 1.0f / Underwater.resistivity);
    if (Potential_pairs.ipcmplx > 0) Shift_Into_Water(*this, cell_cond_imag, Air_Conductivity);
}
