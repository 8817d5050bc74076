// Fixed regions and fixed groups: parts of the model whose resistivity the survey file gives.
//
// A fixed group (a region between sharp boundaries) takes its resistivity and damping weight
// outright. A fixed box mixes its values into every cell by the share of the cell inside it,
// in logarithms for resistivity, so a cell half inside a region of 10 over a model of 100
// starts at sqrt(10 x 100). The weight cell_fix_weight multiplies the cell's roughness rows
// and adds (w - 1) x damping to its diagonal in the solve. Group weights set first are mixed
// with, never reset by, the regions that follow. A region's IP value enters the IP model and,
// through the IP transform, the parameters the IP steps work on.
#include "inversion/model_constraints.h"
#include "inversion/roughness_filters.h"

#include "core/data_set.h"
#include "core/progress.h"

#include "mesh/model_block_services.h"

#include <cmath>

namespace {

// The group of cell i when its resistivity is fixed by the sharp-boundary groups, else -1.
int32_t Fixed_Group(const Sharp_Boundary& s, int32_t i)
{
    if (s.nregions <= 1 || s.group_fix != 1) return -1;
    const int32_t group = s.groupno[i];
    return s.fix[group] == 1 ? group : -1;
}

} // namespace

void Set_Fixed_Model(Data_Set& ds)
{
    Update_Progress("Set fixed model", 0.0f);
    Fix_Regions& f = ds.Fix_regions;
    if (ds.ntime > 1) {
        f.nfix = 0;
        Update_Progress("Set fixed model completed", 0.0f);
        return;
    }
    const int32_t n = ds.Model_grid.nmodel_blocks;
    const bool ip = ds.Data_ip.typeip > 0 && ds.ipt;
    if (f.nfix > 0) {
        for (int32_t i = 0; i < n; ++i) {
            // Corners 0 and 6 are opposite corners of the block (low x, y, top; high x, y, bottom).
            const Model_Block& b = ds.Model_grid.blocks[i];
            bool fixed = false;
            for (int32_t j = 0; j < f.nfix; ++j) {
                const float t = Fraction_Box_In_Region(b.x[0], b.x[6], b.y[0], b.y[6], b.z[0], b.z[6], f.x[2 * j],
                                                       f.x[2 * j + 1], f.y[2 * j], f.y[2 * j + 1], f.z[2 * j],
                                                       f.z[2 * j + 1]);
                if (!(t > 0)) continue;
                fixed = true;
                ds.rt[i] = std::exp(t * std::log(f.resistivity[j]) + (1 - t) * std::log(ds.rt[i]));
                if (ip) ds.ipt[i] = t * f.ip[j] + (1 - t) * ds.ipt[i];
                ds.cell_fix_weight[i] = t * f.weight[j] + (1 - t) * ds.cell_fix_weight[i];
            }
            // The IP steps move the transformed parameters and form the IP model from them:
            // they must start from the fixed values too, or the first step puts the
            // reference back into the fixed cells.
            if (fixed && ip && ds.iptz) ds.iptz[i] = ds.LS_method.Transform_IP_Model(0, ds.ipt[i]);
        }
        if (ds.LS_method.use_reference_model && ds.rt_ref)
            for (int32_t i = 0; i < n; ++i) ds.rt_ref[i] = std::log(ds.rt[i]);
        if (ip && ds.LS_method.use_reference_model_ip && ds.ipt_ref)
            for (int32_t i = 0; i < n; ++i) ds.ipt_ref[i] = ds.LS_method.Transform_IP_Model(0, ds.ipt[i]);
    }
    Update_Progress("Set fixed model completed", 0.0f);
}

std::vector<float> Fixed_Group_Weights(const Data_Set& ds)
{
    const int32_t n = ds.Model_grid.nmodel_blocks;
    const int32_t slices = std::max(1, ds.ntime);
    std::vector<float> weights(size_t(n) * size_t(slices) + 1, 1.0f);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t group = Fixed_Group(ds.Sharp_boundary, i);
        if (group < 0) continue;
        for (int32_t t = 0; t < slices; ++t)
            weights[size_t(t) * size_t(n) + size_t(i)] = ds.Sharp_boundary.group_weight[group];
    }
    return weights;
}

int32_t Set_Fixed_Regions_Roughness_Filter(Data_Set& ds)
{
    Update_Progress("Calculating roughness filter", 0.0f);
    ds.Set_Sharp_Boundary();
    const int32_t n = ds.Model_grid.nmodel_blocks;
    const int64_t cells = int64_t(n) * std::max(1, ds.ntime);
    for (int64_t i = 0; i < cells; ++i) ds.rt_trans[i] = std::log(ds.rt[i]);

    Sharp_Boundary& s = ds.Sharp_boundary;
    const int32_t regions = s.nregions;
    s.nregions = 1;
    Update_Progress("Set roughness filter", 0.0f);
    const int32_t result = Set_Roughness_Filters(ds);
    s.nregions = regions;

    Update_Progress("Set fixed regions", 0.0f);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t group = Fixed_Group(s, i);
        if (group < 0) continue;
        for (int32_t t = 0; t < std::max(1, ds.ntime); ++t) {
            ds.rt[int64_t(t) * n + i] = s.resistivity[group];
            ds.cell_fix_weight[int64_t(t) * n + i] = s.group_weight[group];
        }
    }
    Set_Fixed_Model(ds);
    return result;
}
