// A data set for the least-squares tests: room for a few thousand model cells, a model grid
// of nx x ny x nz blocks with chosen or random spacings, the run's model arrays, and the work
// files in a folder of this test (Forward_Test).
#pragma once
#include "../forward/forward_fixture.h"
#include "inversion/roughness_filters.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

class Least_Squares_Test : public Forward_Test {
protected:
    // Room for a few thousand cells and 40 grid lines.
    void Adjust_Limits(Limits_Record& lim) override
    {
        lim.max_data = 2000;
        lim.nmodel_max = 4000;
        lim.max_grid_xy = 400;
        lim.ngrid_max = 40;
        lim.nodes_xy_max = 4 * 40 + 40;
    }

    // A grid of nx x ny x nz blocks; with `random` the x, y lines and layer depths get random
    // spacings (0.5 .. 2), else unit spacings. Block corners follow Model_Block's order.
    void Grid(int32_t nx, int32_t ny, int32_t nz, std::mt19937* random = nullptr)
    {
        Model_Grid& g = ds->Model_grid;
        g.ngridx = nx + 1;
        g.ngridy = ny + 1;
        g.nlayers = g.nblockz = nz;
        g.nblockx = nx;
        g.nblocky = ny;
        g.nmodel_blocks = nx * ny * nz;
        ASSERT_LE(g.nmodel_blocks, ds->Data_lim_sys.nmodel_max);
        std::uniform_real_distribution<double> step(0.5, 2.0);
        auto lines = [&](int32_t count) {
            std::vector<double> v(size_t(count) + 1, 0.0);
            for (int32_t i = 1; i <= count; ++i) v[size_t(i)] = v[size_t(i) - 1] + (random ? step(*random) : 1.0);
            return v;
        };
        const std::vector<double> x = lines(nx), y = lines(ny), z = lines(nz);
        for (int32_t k = 0; k <= nz; ++k) g.zdepth[k] = float(z[size_t(k)]);
        for (int32_t k = 0; k < nz; ++k)
            for (int32_t j = 0; j < ny; ++j)
                for (int32_t i = 0; i < nx; ++i) {
                    Model_Block& b = g.blocks[(int64_t(k) * ny + j) * nx + i];
                    const float xl = float(x[size_t(i)]), xh = float(x[size_t(i) + 1]);
                    const float yl = float(y[size_t(j)]), yh = float(y[size_t(j) + 1]);
                    const float zt = float(z[size_t(k)]), zb = float(z[size_t(k) + 1]);
                    const float bx[4] = {xl, xl, xh, xh}, by[4] = {yl, yh, yh, yl};
                    b.xc = 0.5f * (xl + xh);
                    b.yc = 0.5f * (yl + yh);
                    b.zc = 0.5f * (zt + zb);
                    for (int c = 0; c < 4; ++c) {
                        b.x[c] = b.x[c + 4] = bx[c];
                        b.y[c] = b.y[c + 4] = by[c];
                        b.z[c] = zt;
                        b.z[c + 4] = zb;
                    }
                }
    }

    // Allocates the run's per-parameter arrays the least-squares routines read.
    void Model_Arrays(float resistivity = 100.0f)
    {
        const int64_t n = int64_t(ds->Model_grid.nmodel_blocks) * std::max(1, ds->ntime) + 1;
        for (float** a : {&ds->rt_trans, &ds->rt_ref, &ds->cell_fix_weight, &ds->iptz, &ds->ipt_ref}) {
            Release_Array(*a);
            *a = Allocate_Array<float>(size_t(n));
        }
        for (int64_t i = 0; i < n; ++i) {
            ds->rt[i] = resistivity;
            ds->rt_trans[i] = std::log(resistivity);
            ds->rt_ref[i] = std::log(resistivity);
            ds->cell_fix_weight[i] = 1.0f;
        }
        ASSERT_EQ(Set_Filter_Arrays(*ds), 0);
    }

    // The stored roughness matrix (upper triangle rows) as a dense symmetric matrix; checks
    // the row layout on the way: the diagonal first, then strictly ascending columns.
    std::vector<double> Dense_Filter(const float* values, int32_t n)
    {
        const LS_Method& ls = ds->LS_method;
        std::vector<double> r(size_t(n) * size_t(n), 0.0);
        for (int32_t i = 1; i <= n; ++i) {
            const int64_t first = ls.filter_rowptr[i - 1], last = ls.filter_rowptr[i];
            EXPECT_LT(first, last) << "row " << i << " has no diagonal";
            if (first >= last) continue;
            EXPECT_EQ(ls.filter_col[first - 1], i);
            for (int64_t p = first; p < last; ++p) {
                const int32_t j = ls.filter_col[p - 1];
                if (p > first) {
                    EXPECT_GT(j, ls.filter_col[p - 2]);
                }
                r[size_t(i - 1) * n + size_t(j - 1)] = values[p - 1];
                r[size_t(j - 1) * n + size_t(i - 1)] = values[p - 1];
            }
        }
        return r;
    }
};
