// Conductivities of the mesh cells from the model: every cell of a model block takes the
// block's conductivity (real, or complex for IP), and fixed cells (the outside of a tank)
// then take their fixed value.
//
// Cells are numbered here without the water layers: a block's cells are i1 ... i2 - 1,
// j1 ... j2 - 1 and k1 - nwater ... k2 - nwater - 1; the water shift moves them down later.
// The model vector is clamped to 0.00011 ... 900000 ohm-m in place, so the caller's model
// changes with it. A value that is not a number would pass that clamp and poison the matrix:
// the model is refused instead (result 1, nothing written).
#include "core/model_grid.h"
#include "core/progress.h"
#include "core/trace_file.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr float Smallest_Resistivity = 0.00011f;
constexpr float Largest_Resistivity = 900000.0f;

bool Has_Nan(const float* v, int32_t n)
{
    for (int32_t b = 0; b < n; ++b)
        if (std::isnan(v[b])) return true;
    return false;
}

// Clamps only when some value lies outside the bounds, so a model within them is untouched.
void Clamp_Resistivities(float* rt, int32_t n)
{
    if (n < 1) return;
    float low = rt[0], high = rt[0];
    for (int32_t b = 1; b < n; ++b) {
        if (rt[b] < low) low = rt[b];
        if (rt[b] > high) high = rt[b];
    }
    if (low >= Smallest_Resistivity && high <= Largest_Resistivity) return;
    for (int32_t b = 0; b < n; ++b) {
        if (rt[b] < Smallest_Resistivity) rt[b] = Smallest_Resistivity;
        if (rt[b] > Largest_Resistivity) rt[b] = Largest_Resistivity;
    }
}

// Calls `set(cell)` for every ground cell of block b.
template <class Set>
void For_Block_Cells(const Model_Grid& g, const Model_Block& b, Set set)
{
    for (int32_t k = b.k1 - g.nwater; k <= b.k2 - g.nwater - 1; ++k)
        for (int32_t j = b.j1; j <= b.j2 - 1; ++j)
            for (int32_t i = b.i1; i <= b.i2 - 1; ++i) set(node_index_ijk(i, j, k, g.lx1, g.ly1));
}

int64_t Cell_Count(const Model_Grid& g)
{
    return int64_t(g.lz1 + g.nwater) * g.ly1 * g.lx1;
}

} // namespace

int32_t Model_Grid::Set_Conductivity(float* rt)
{
    if (Has_Nan(rt, nmodel_blocks)) {
        Trace_Line("Set_Conductivity: a model resistivity is not a number\n");
        return 1;
    }
    Clamp_Resistivities(rt, nmodel_blocks);
    for (int32_t n = 0; n < nmodel_blocks; ++n) {
        const Model_Block& b = blocks[n];
        const float rho = rt[n];
        const float sigma = 1.0f / rho;
        For_Block_Cells(*this, b, [&](int64_t c) { cell_cond[c] = sigma; });
        if (n % 1024 == 0) {
            char text[160];
            std::snprintf(text, sizeof text, "%7d  %3d,%3d  %3d,%3d  %3d,%3d  %12.4e", n, b.i1, b.i2 - 1, b.j1,
                          b.j2 - 1, b.k1 - nwater, b.k2 - nwater - 1, double(rho));
            Update_Progress(text, 0.0f);
        }
    }
    Copy_Fix_Res();
    return 0;
}

int32_t Model_Grid::Set_Conductivity_Cmplx(float* rt, const float* ipt, float* real, float* imag)
{
    if (Has_Nan(rt, nmodel_blocks) || Has_Nan(ipt, nmodel_blocks)) {
        Trace_Line("Set_Conductivity_Cmplx: a model resistivity or IP value is not a number\n");
        return 1;
    }
    Clamp_Resistivities(rt, nmodel_blocks);
    // Each block writes only its own cells.
#pragma omp parallel for schedule(static)
    for (int32_t n = 0; n < nmodel_blocks; ++n) {
        // sigma = 1 / (rho (1 + i f)) = (rho - i rho f) / ((rho f)^2 + rho^2)
        const float rho = rt[n], f = ipt[n];
        const float u = (rho * f) * (rho * f) + rho * rho;
        const float re = rho / u, im = -(rho * f) / u;
        For_Block_Cells(*this, blocks[n], [&](int64_t c) {
            real[c] = re;
            imag[c] = im;
        });
    }
    Copy_Fix_Res_Cmplx(real, imag);
    return 0;
}

void Model_Grid::Copy_Fix_Res()
{
    if (grad_fix != 1) return;
    const int64_t cells = Cell_Count(*this);
    for (int64_t c = 0; c < cells; ++c)
        if (cell_flag[c] == 0) cell_cond[c] = cell_value[c];
}

void Model_Grid::Copy_Fix_Res_Cmplx(float* real, float* imag)
{
    if (grad_fix != 1) return;
    const int64_t cells = Cell_Count(*this);
    for (int64_t c = 0; c < cells; ++c)
        if (cell_flag[c] == 0) {
            real[c] = cell_value[c];
            imag[c] = 0.0f;
        }
}
