// The serpentine order of the model blocks for the wavelet transform, and the way back.
//
// Blocks are numbered x fastest, then y, then layer. The order walks a layer's rows, each row
// in the direction opposite to the one before, and the next layer's rows back the way the
// last layer ended, so consecutive positions are always face neighbours and a smooth
// sensitivity stays smooth along the vector.
#include "jacobian/wavelet_compression.h"

#include "core/data_set.h"
#include "core/parallel_loops.h"
#include "core/rounding.h"

#include <algorithm>
#include <vector>

int32_t Model_Grid::Set_Wave_Model_Grid()
{
    wave_nx = ngridx - 1;
    wave_ny = ngridy - 1;
    wave_nz = nlayers;
    return next_power_of_two(nmodel_blocks);
}

void Set_Wavelet_Index(Data_Set& ds)
{
    const Model_Grid& g = ds.Model_grid;
    LS_Method& ls = ds.LS_method;
    const int32_t nx = g.wave_nx, ny = g.wave_ny, nz = g.wave_nz, nmodel = g.nmodel_blocks;
    int32_t row_order = 1, cell_direction = 1, p = 0;
    for (int32_t k = 0; k < nz; ++k) {
        for (int32_t r = 0; r < ny; ++r) {
            const int32_t y = row_order == 1 ? r : ny - 1 - r;
            for (int32_t c = 0; c < nx; ++c) {
                const int32_t x = cell_direction == 1 ? c : nx - 1 - c;
                if (p < nmodel) ls.wave_index[p] = k * nx * ny + y * nx + x;
                ++p;
            }
            cell_direction = -cell_direction;
        }
        row_order = -row_order;
    }
    for (int32_t i = std::min(p, nmodel); i < ls.n2; ++i) ls.wave_index[i] = i;
}

void Wavelet_Gather_Row(const Data_Set& ds, float* row)
{
    const LS_Method& ls = ds.LS_method;
    const int32_t nmodel = ds.Model_grid.nmodel_blocks, n2 = ls.n2;
    thread_local std::vector<float> copy;
    copy.assign(row, row + nmodel);
    for (int32_t i = 0; i < nmodel; ++i) row[i] = copy[size_t(ls.wave_index[i])];
    if (ls.wave_pad_decay == 1 && nmodel > 0) {
        float t = row[nmodel - 1];
        for (int32_t i = nmodel; i < n2; ++i) row[i] = t = float(double(t) * 0.55);
    } else {
        std::fill(row + nmodel, row + n2, 0.0f);
    }
}

void LS_Method::Uncompress_Model_Vector(float* v) const
{
    std::vector<float> copy(v, v + n2);
#pragma omp parallel for schedule(static) if (n2 >= Parallel_Loop_Minimum)
    for (int32_t i = 0; i < n2; ++i) v[wave_index[i]] = copy[size_t(i)];
}

int32_t Expand_Compressed_Row(const Data_Set& ds, int64_t count, const int32_t* positions, const float* values,
                              float* wave, float* out, int32_t vectorised)
{
    const LS_Method& ls = ds.LS_method;
    const int32_t n2 = ls.n2, nmodel = ds.Model_grid.nmodel_blocks;
    std::fill(wave, wave + n2, 0.0f);
    for (int64_t k = 0; k < count; ++k) {
        if (positions[k] < 0 || positions[k] >= n2) return 1;
        wave[positions[k]] = values[k];
    }
    if (vectorised == 1) Wavelet_Inverse_Row(1, wave, n2);
    else Wavelet_Transform_D4(wave, n2, 1);
    for (int32_t i = 0; i < n2; ++i)
        if (ls.wave_index[i] < nmodel) out[ls.wave_index[i]] = wave[i];
    return 0;
}
