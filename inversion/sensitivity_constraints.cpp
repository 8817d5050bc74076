// Sensitivity damping: cells with high sensitivity (near the electrodes) get their roughness
// damped more strongly, by the weight damp_ac = bore_damp_fac x g + 1, g the cell's
// sensitivity relative to a reference value (or its approximate resolution).
//
// The reference value passes over the 16 x nz largest sensitivities, so that the few cells
// right at the electrodes do not set the scale. A grid with no more than 16 cells per layer
// has no such rank and takes its largest sensitivity; a reference of 0 (no sensitivity
// anywhere) leaves every weight at 1.
#include "inversion/model_constraints.h"

#include "core/data_set.h"
#include "core/trace_file.h"

#include "platform/memory.h"

#include <algorithm>

int32_t Calculate_Sensitivity_Constraints(Data_Set& ds)
{
    LS_Method& ls = ds.LS_method;
    const int64_t n = ds.Model_grid.nmodel_blocks;
    const int64_t nz = ds.Model_grid.nlayers;
    const float* sens = ds.Sens_reso.sens_reso();
    const float* reso = ds.Sens_reso.approx_reso();
    if (n < 1 || !ls.damp_ac || !ls.damp_ac_ip || !sens || (ls.use_sensitivity_damp_reso == 1 && !reso)) return 0;
    float* sorted = Allocate_Array<float>(size_t(n));
    if (!sorted) {
        Report_Allocation_Failure("the sensitivity constraints", "sorted sensitivities");
        return 1;
    }
    std::copy(sens, sens + n, sorted);
    std::sort(sorted, sorted + n);
    const int64_t rank = n - 16 * nz - 1;
    const double reference = sorted[rank >= 0 ? rank : n - 1];
    Release_Array(sorted);
    Trace_Line("Calculate damp_ac sens_max %8.5f LS_method.bore_damp_rate %8.5f  LS_method.damp_sens_cutoff %8.5f\n",
               reference, ls.bore_damp_rate, ls.damp_sens_cutoff);
    const bool use_reso = ls.use_sensitivity_damp_reso == 1;
    for (int64_t i = 0; i < n; ++i) {
        if (!use_reso && !(reference > 0)) {
            ls.damp_ac[i] = ls.damp_ac_ip[i] = 1.0f;
            continue;
        }
        const double g = use_reso ? double(reso[i]) : double(sens[i] / float(reference));
        ls.damp_ac[i] = float(ls.bore_damp_fac * g + 1.0);
        ls.damp_ac_ip[i] = ls.sens_constraint_ip == 1 ? ls.damp_ac[i]
                                                      : float(ls.bore_damp_fac * g * ls.ip_damping_factor + 1.0);
    }
    return 0;
}
