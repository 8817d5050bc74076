// The water layers of a water survey: the ground cells move down below the nwater water
// layers, which take the water's conductivity. Where the water does not cover the whole
// surface, the layers above the water surface (nwater_top of them) are air, and a column over
// dry ground is air down to the ground: over a cell with at most one wet corner all water
// layers below the surface, with two or three wet corners all but the lowest. Air conducts
// 1e-6. The imaginary part of a complex model is 1e-6 in every water and air cell.
//
// A cell at the shore reads its corners' ground against the water surface, not only their
// wet marks (the mark needs Wet_Minimum_Depth of water, a mesh-layout depth):
// - a corner whose ground stands above the water surface (by more than Shore_Tolerance) is
//   land: the shore line passes inside the cell, away from the node, and the cell is air.
//   Water there would reach the node all the same, as a layer running along the whole row of
//   shore cells, and an electrode on the node, on land a few centimetres from a steep shore,
//   read its data 20 % to 60 % above those over dry ground, differently on every mesh and
//   grid spacing, where a lake more conductive than the ground can only lower them;
// - with every corner under water (shallow ones included) the cell is water throughout;
// - a corner at the water's edge is the shore line itself: the water thins out to it along
//   the bed, so only the lowest layer holds water, when at least two corners are under water.
#include "core/model_grid.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr float Air_Conductivity = 1e-6f;
// Ground within this height of the water surface is at the water's edge.
constexpr float Shore_Tolerance = 0.01f;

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
    // The ground elevation of surface node q: its column's first ground node (the work copy
    // of a segment mesh carries only the node columns).
    const int64_t level = int64_t(g.lx) * g.ly;
    auto ground_elevation = [&](int64_t q) { return g.znodet ? -g.znodet[level * g.nwater + q] : g.surface_z[q]; };
    const float E = g.Underwater.elevation;
    const int32_t air = g.nwater_top;
    for (int32_t j = 0; j < g.ly1; ++j)
        for (int32_t i = 0; i < g.lx1; ++i) {
            const int64_t column = int64_t(j) * g.lx1 + i;
            set_layers(column, 1, air);
            const int64_t s = int64_t(j) * g.lx + i; // surface node (i, j), 0-based
            int32_t under = 0;
            bool land = false;
            for (int64_t q : {s, s + 1, s + g.lx, s + g.lx + 1}) {
                const float ground = ground_elevation(q);
                if (g.water_flag[q] || ground < E - Shore_Tolerance)
                    ++under;
                else if (ground > E + Shore_Tolerance)
                    land = true;
            }
            if (under <= 1 || land)
                set_layers(column, air + 1, g.nwater);
            else if (under <= 3)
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
