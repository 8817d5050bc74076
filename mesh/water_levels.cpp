// The water levels at the top of the mesh of an underwater survey: how many node levels the
// water layer takes, where they lie within the water column, and which surface nodes are
// under water.
//
// zwater holds the depths of the levels below the water surface, rising from 0 (the surface)
// to the water depth (the bottom, which is the first ground level); in a deep layer they are
// finest at the bottom, where the electrodes of an underwater survey lie. Where some ground
// stands above the water surface the water column must follow the surface node by node, with
// two levels of air between the top of the mesh and the water surface; a uniform profile over
// dry ground would turn the water cells inside out (and a column that follows the surface
// with no ground above the water would have no air to put in its two top levels). A floating-electrode survey has no water levels: its
// electrodes float on the top of the mesh and the water below them is the region above the
// water-bottom boundary.
#include "core/model_grid.h"
#include "inversion/inversion_driver.h"

#include <algorithm>
#include <cmath>
#include <vector>

int32_t Water_Layer_Depths(float a, float* d)
{
    static const float table[4][7] = {{0.25f, 0.5f, 0.75f, 1}, {0.2f, 0.4f, 0.6f, 0.8f, 1}, {0.16f, 0.33f, 0.5f, 0.67f, 0.84f, 1},
                                      {0.14f, 0.29f, 0.43f, 0.57f, 0.72f, 0.86f, 1}};
    int32_t n = 0;
    float fractions[24] = {};
    int32_t row = -1;
    // A depth given as 2.4 has the first table row (a float 2.4 lies above the double 2.4).
    if (a <= 2.4f) row = 0;
    else if (a <= 3.0f) row = 1;
    else if (a <= 4.0f) row = 2;
    else if (a <= 5.0f) row = 3;
    if (row >= 0) {
        n = row + 4;
        for (int32_t i = 0; i < n; ++i) fractions[i] = table[row][i] * a;
    } else {
        // Fine at the surface, then doubling, up to the water depth.
        const float first[3] = {0.3f, 0.6f, 1.0f};
        for (; n < 3; ++n) fractions[n] = first[n];
        float next = 2.0f;
        while (fractions[n - 1] < a && n < 14) {
            fractions[n++] = next;
            next *= 2.0f;
        }
        fractions[n - 1] = a;
        fractions[n - 2] = 0.5f * (fractions[n - 3] + fractions[n - 1]);
    }
    // Counted up from the bottom, the spacings become depths below the surface rising from 0.
    for (int32_t i = 0; i < n; ++i) d[i] = a - fractions[n - 1 - i];
    d[n] = a;
    return n;
}

// Electrodes on the bottom of a water layer sit on the first ground level, with the water
// levels right above them. The hexahedra of the mesh are sums of tetrahedra, which lose
// accuracy next to a source as they flatten: water levels much thinner than the horizontal
// node spacing read the short dipoles high (in 0.5 of water over nodes 0.25 apart, 4 levels
// read 2.8 % high, 5 levels 5 % and 10 levels 19 %), and levels much thicker read them high
// as well. Up to a depth of 5 the layer therefore takes even levels about as thick as the
// horizontal node spacing of the model cells (one level at least, 40 at most) in place of the
// level table's. Deeper water takes levels as thick as the node spacing at the bottom, each
// a quarter thicker than the one below it, up to the surface: the table's deep levels, 3 thick
// in the upper half of 8 of water, read 5 % to 7 % off.
static int32_t Even_Water_Levels(float a, float spacing, float* d, int32_t n)
{
    constexpr int32_t most = 40;
    if (n < 1 || !(spacing > 0)) return n;
    if (a > 5.0f) {
        std::vector<float> up; // thicknesses from the bottom up
        float sum = 0, t = spacing;
        while (sum + t < a && int32_t(up.size()) < most - 1) {
            up.push_back(t);
            sum += t;
            t *= 1.25f;
        }
        up.push_back(a - sum);
        // A sliver at the surface joins the level below it.
        if (up.size() >= 2 && up.back() < 0.5f * up[up.size() - 2]) {
            const float last = up.back();
            up.pop_back();
            up.back() += last;
        }
        const int32_t m = int32_t(up.size());
        float depth = a;
        d[m] = a;
        for (int32_t i = 0; i < m; ++i) d[m - 1 - i] = depth -= up[size_t(i)];
        d[0] = 0;
        return m;
    }
    const int32_t even = std::clamp(int32_t(std::lround(a / spacing)), 1, most);
    for (int32_t i = 0; i < even; ++i) d[i] = a * float(i) / float(even);
    d[even] = a;
    return even;
}

// The land, the top of the mesh and the water thickness of an underwater survey from the
// surface nodes the mesh is built on. The survey reader decides them from the grid crossings,
// but the surface nodes between the grid lines may come from the finer topography grid, with
// ground above the water or above the crossings' mesh top. A node less than Wet_Minimum_Depth
// under water counts as land: the wet columns' levels are spaced as the deepest one's, so a
// node just under the surface would squeeze its column into millimetres; over land the
// column runs down from the mesh top, which stands 0.1 above the highest land node and the
// water surface.
void Model_Grid::Set_Water_Surface_From_Mesh_Nodes()
{
    const int64_t level = int64_t(lx) * ly;
    if (!surface_z || level < 1) return;
    const float E = Underwater.elevation;
    bool land = false;
    float highest = E, thickest = 0, thinnest = 100000.0f;
    for (int64_t s = 0; s < level; ++s) {
        const float g = surface_z[s], d = E - g;
        if (d < Wet_Minimum_Depth) {
            land = true;
            highest = std::max(highest, g);
            thinnest = 0;
        } else {
            thickest = std::max(thickest, d);
            thinnest = std::min(thinnest, d);
        }
    }
    // A mesh with no wet node keeps the reader's thickness (the reader turns such surveys off).
    if (!(thickest > 0)) return;
    Underwater.land_present = land ? 1 : 0;
    Underwater.mesh_top_elevation = land ? highest + 0.1f : 0.0f;
    Underwater.max_thickness = thickest;
    Underwater.min_thickness = thinnest;
}

void Model_Grid::Set_Water_Levels()
{
    nwater = 0;
    nwater_top = 0;
    const int64_t level = int64_t(lx) * ly;
    const bool levels = Underwater.mode == 1 || Underwater.mode == 2;
    if (levels) {
        Set_Water_Surface_From_Mesh_Nodes();
        nwater = Water_Layer_Depths(Underwater.max_thickness, zwater);
        nwater = Even_Water_Levels(Underwater.max_thickness, Model_Cell_Node_Spacing(), zwater, nwater);
        Underwater.follow_surface = Underwater.land_present != 0 ? 1 : 0;
    }
    // A node is dry when the water surface is not above it; with a uniform column no node is
    // marked. water_flag holds the wet ones (the mesh refines the mark by the column's depth).
    for (int64_t s = 0; s < level; ++s)
        water_flag[s] = levels && Underwater.follow_surface == 1 && Underwater.elevation > surface_z[s] ? 1 : 0;
    if (levels && Underwater.follow_surface == 1) {
        nwater += 2;
        nwater_top = 2;
    }
    lz_total = lz + nwater;
}

float Model_Grid::Wet_Column_Level_Z(float depth, int32_t k) const
{
    const float E = Underwater.elevation;
    const int32_t nt = nwater_top;
    if (k <= nt) return -Underwater.mesh_top_elevation + (k - 1) * std::fabs(Underwater.mesh_top_elevation - E) / nt;
    float c = zwater[nwater - nt];
    if (c == 0) c = 1.0f; // a flat profile; keeps the levels finite
    return depth * zwater[k - nt - 1] / c - E;
}

bool Model_Grid::Deepest_Water_Column(float* z) const
{
    if (!(Underwater.mode == 1 || Underwater.mode == 2) || nwater < 1 || lz < 2 || !znodet || !z) return false;
    const float D = Underwater.max_thickness, ground = Underwater.elevation - D;
    const int32_t n = nwater;
    for (int32_t k = 1; k <= n; ++k) z[k - 1] = Wet_Column_Level_Z(D, k);
    for (int32_t k = 1; k < lz; ++k) z[n + k - 1] = zmesh[k - 1] - ground;
    z[n + lz - 1] = znodet[int64_t(n + lz - 1) * lx * ly]; // the flat bottom
    return true;
}
