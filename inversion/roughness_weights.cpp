// Weights of the roughness filters: per-cell weights from the cell geometry, the direction
// weights, the side factor, the first-layer increase and the number of filter directions.
//
// A geometric weight compares a cell's face area with the distance to its neighbour (square
// roots of the ratio), clamped to [0.5, 2] so that thin or wide cells never dominate.
#include "inversion/roughness_filters.h"

#include "core/data_set.h"

#include "platform/memory.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Prepares the factors that Row_Weight multiplies into each row of the x, y and z operators.
// Adjust_Filter_Weights fills the per-cell arrays, with ones or through
// Calculate_Roughness_Weights, which first derives layer thicknesses and cell distances; it then
// sets the direction scales and sigma. The top-layer and side functions are applied later, row by
// row, so those outputs must exist before the operators are written.
float LS_Method::Set_Top_Layer_Damping(int32_t layer, float weight) const
{
    const float f = first_layer_damping_factor;
    if (!first_layer_damping || !(f > 1.0f && f < 100.0f)) return weight;
    if (layer == 1) return f * weight;
    // The bound of 6 limits the table index to 5. The entry blends between no increase and the
    // full factor: with f = 3, an entry of 0.5 gives 0.5 x 2 + 1 = 2 times the weight.
    if (layer >= 2 && layer <= layer_damping_count && layer - 1 < 6)
        return (layer_damping_weights[layer - 1] * (f - 1.0f) + 1.0f) * weight;
    return weight;
}

int32_t LS_Method::Set_number_diagonal_filters()
{
    // The later tests overrule the earlier ones, so the cross flag alone gives 12.
    ndia_filter = 1;
    if (diagonal_filter_xy == 1) ndia_filter = 4;
    if (diagonal_filter_vertical == 1) ndia_filter = 8;
    if (diagonal_filter_cross == 1) ndia_filter = 12;
    return ndia_filter;
}

// A NaN fails both comparisons and is returned unchanged.
float Clamp_Half_To_Two(float weight)
{
    if (weight < 0.5f) return 0.5f;
    if (weight > 2.0f) return 2.0f;
    return weight;
}

float Side_Block_Filter_Weight(int32_t y, int32_t ny, int32_t x, int32_t nx, float weight, float sigma)
{
    const bool y_edge_low = y == 1, y_edge_high = y == ny, x_edge_low = x == 1, x_edge_high = x == nx;
    for (bool edge : {y_edge_low, y_edge_high, x_edge_low, x_edge_high})
        if (edge) weight *= sigma;
    // A corner takes sigma a third time: with sigma 1.1 a side cell is scaled by 1.1, a corner by
    // 1.331.
    if ((y_edge_low || y_edge_high) && (x_edge_low || x_edge_high)) weight *= sigma;
    return weight;
}

// Layers are 1-based and both outputs need nz + 2 entries. Depths 0, 1, 3 give thicknesses 1, 2
// and centre distances 1.5, 2.
void Set_thickness_layers(int32_t nz, const float* zdepth, float* thickness, float* centre_distance)
{
    thickness[0] = 0;
    for (int32_t k = 1; k <= nz; ++k) thickness[k] = zdepth[k] - zdepth[k - 1];
    // The padding repeats the last layer, so its centre distance becomes its own thickness.
    thickness[nz + 1] = thickness[nz];
    centre_distance[0] = 0;
    for (int32_t k = 1; k <= nz; ++k) centre_distance[k] = 0.5f * (thickness[k] + thickness[k + 1]);
    centre_distance[nz + 1] = centre_distance[nz];
}

void Set_Model_Cell_Distances(const Data_Set& ds, float* dx, float* dy, float* dxc, float* dyc)
{
    const Model_Grid& g = ds.Model_grid;
    const int32_t nx = g.nblockx, ny = g.nblocky, nz = g.nlayers;
    const int64_t layer = int64_t(nx) * ny;
    // Corners 0..3 run (low x, low y), (low x, high y), (high x, high y), (high x, low y) on
    // top, 4..7 the same at the bottom: x edges join 0-3, 1-2, 4-7, 5-6; y edges 0-1, 3-2, 4-5, 7-6.
    for (int64_t c = 0; c < layer * nz; ++c) {
        const Model_Block& b = g.blocks[c];
        dx[c] = 0.25f * ((b.x[3] - b.x[0]) + (b.x[2] - b.x[1]) + (b.x[7] - b.x[4]) + (b.x[6] - b.x[5]));
        dy[c] = 0.25f * ((b.y[1] - b.y[0]) + (b.y[2] - b.y[3]) + (b.y[5] - b.y[4]) + (b.y[6] - b.y[7]));
    }
    for (int32_t k = 0; k < nz; ++k)
        for (int32_t y = 0; y < ny; ++y)
            for (int32_t x = 0; x < nx; ++x) {
                const int64_t c = k * layer + int64_t(y) * nx + x;
                if (x + 1 < nx) dxc[c] = 0.5f * (dx[c] + dx[c + 1]);
                else dxc[c] = nx > 1 ? dxc[c - 1] : dx[c];
            }
    for (int32_t k = 0; k < nz; ++k)
        for (int32_t y = 0; y < ny; ++y)
            for (int32_t x = 0; x < nx; ++x) {
                const int64_t c = k * layer + int64_t(y) * nx + x;
                if (y + 1 < ny) dyc[c] = 0.5f * (dy[c] + dy[c + nx]);
                else dyc[c] = ny > 1 ? dyc[c - nx] : dy[c];
            }
}

void Calculate_Roughness_Weights(const Data_Set& ds, float* g_ref, float* g_x, float* g_y, float* g_z)
{
    const Model_Grid& g = ds.Model_grid;
    const int32_t nx = g.nblockx, ny = g.nblocky, nz = g.nlayers;
    const int64_t layer = int64_t(nx) * ny, n = layer * nz;
    std::vector<float> t(static_cast<size_t>(nz) + 2), s(t);
    Set_thickness_layers(nz, g.zdepth, t.data(), s.data());
    std::vector<float> dx(static_cast<size_t>(n)), dy(dx), dxc(dx), dyc(dx);
    Set_Model_Cell_Distances(ds, dx.data(), dy.data(), dxc.data(), dyc.data());
    for (int64_t c = 0; c < n; ++c) {
        const int32_t k = int32_t(c / layer) + 1;
        const float dz = t[k], dzc = s[k];
        g_ref[c] = Clamp_Half_To_Two(std::sqrt(dz * dy[c] * dz));
        // Face area dz x dy over the centre distance: 1 x 2 / 0.5 gives a root of 2, just at the
        // upper clamp.
        g_x[c] = Clamp_Half_To_Two(std::sqrt(dz * dy[c] / dxc[c]));
        g_y[c] = Clamp_Half_To_Two(std::sqrt(dx[c] * dz / dyc[c]));
        g_z[c] = Clamp_Half_To_Two(std::sqrt(dx[c] * dy[c] / dzc));
    }
}

void Adjust_Filter_Weights(Data_Set& ds, float& sigma, float* g_ref, float* g_x, float* g_y, float* g_z,
                           float& a_x, float& a_y, float& a_z, float* g_ref_copy)
{
    const LS_Method& ls = ds.LS_method;
    const int64_t n = int64_t(ds.Model_grid.nblockx) * ds.Model_grid.nblocky * ds.Model_grid.nlayers;
    if (ls.uniform_filter_weights == 1) {
        for (float* w : {g_ref, g_x, g_y, g_z}) std::fill(w, w + n, 1.0f);
    } else {
        Calculate_Roughness_Weights(ds, g_ref, g_x, g_y, g_z);
    }
    std::copy(g_ref, g_ref + n, g_ref_copy);

    const float rho = ls.flatness_filter_ratio_z;
    float h = 1.0f;
    a_z = 1.0f;
    // The scales keep a_z / h = rho and a_z² + h² close to 2: rho = 2 gives about 1.265 and 0.632.
    // Skipping rho = 1 keeps both exactly 1, which the rounded 1.4142 would miss.
    if (rho != 1.0f) {
        a_z = 1.4142f * std::sqrt(rho * rho / (rho * rho + 1.0f));
        h = 1.4142f * std::sqrt(1.0f / (rho * rho + 1.0f));
    }
    a_x = a_y = h;
    // Only unequal x and y weights count; an equal pair leaves both directions at h, whatever its
    // value.
    if (ls.flatness_filter_weight_x != ls.flatness_filter_weight_y) {
        a_x = ls.flatness_filter_weight_x * h;
        a_y = ls.flatness_filter_weight_y * h;
    }
    // With little growth per layer, sigma follows al_inc, so an increment of 1.02 also scales the
    // side cells by 1.02.
    sigma = ls.al_inc < 1.05f ? ls.al_inc : ls.side_filter_weight;
}
