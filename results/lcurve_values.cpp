// L-curve values of a model; see lcurve_values.h.
//
// Every neighbour term is formed in double from float logarithms (or values) and weights and
// rounded to float before it enters the float sum, in the order x, y (with its diagonals),
// z, reference, so a history read back from a file compares with the one recomputed.
#include "results/lcurve_values.h"

#include "core/data_set.h"
#include "core/trace_file.h"
#include "inversion/roughness_filters.h"

#include "platform/memory.h"

#include <cmath>

namespace {

// The summed term: its square under the L2 norm, its absolute value under L1.
inline float norm_term(int32_t l1, double t)
{
    const float f = static_cast<float>(t);
    return l1 ? std::fabs(f) : f * f;
}

float normalised(int32_t l1, float sum, int64_t count)
{
    // No terms give 0 instead of a division by zero. Otherwise a sum of 8 over a count of 2 gives
    // 4 under L1 and sqrt(4) = 2 under L2.
    if (count < 1) return 0.0f;
    const float mean = sum / static_cast<float>(count);
    return l1 ? mean : std::sqrt(mean);
}

// The roughness sum of the cell values m (logarithms or IP values) with weights w and the
// reference value `reference`.
float roughness_sum(const Data_Set& ds, const float* m, const float* w, float reference, int32_t l1)
{
    const Model_Grid& g = ds.Model_grid;
    const LS_Method& ls = ds.LS_method;
    // Cells are stored with x running fastest, then y, then z, so neighbours lie 1, nx and layer
    // entries apart. The neighbour loops use these counts and the reference loop uses
    // nmodel_blocks, so both must describe the same grid.
    const int64_t nx = g.nblockx, ny = g.nblocky, nz = g.nblockz, layer = nx * ny;
    const bool diagonal = ls.diagonal_filter_xy != 0;
    const double dw = ls.diagonal_filter_weight;
    float sum = 0;
    for (int64_t l = 0; l < nz; ++l)
        for (int64_t r = 0; r < ny; ++r)
            for (int64_t c = 0; c + 1 < nx; ++c) {
                const int64_t i = l * layer + r * nx + c;
                // The difference is weighted by the mean of the two cells' weights: 0.4 with
                // weights 1 and 2 gives 0.6, which adds 0.36 under L2 and 0.6 under L1.
                sum += norm_term(l1, (double(m[i]) - m[i + 1]) * 0.5 * (double(w[i]) + w[i + 1]));
            }
    for (int64_t l = 0; l < nz; ++l)
        for (int64_t r = 1; r < ny; ++r)
            for (int64_t c = 0; c < nx; ++c) {
                const int64_t i = l * layer + r * nx + c, j = i - nx;
                sum += norm_term(l1, (double(m[j]) - m[i]) * 0.5 * (double(w[i]) + w[j]));
                if (!diagonal) continue;
                // j lies in the row before and i - 1 and i + 1 in this one, so a diagonal pair is
                // met once. dw is applied before the norm and so acts squared under L2: a dw of
                // 0.5 leaves a quarter of the term.
                if (c > 0) sum += norm_term(l1, (double(m[j]) - m[i - 1]) * 0.5 * (double(w[i - 1]) + w[j]) * dw);
                if (c + 1 < nx)
                    sum += norm_term(l1, (double(m[j]) - m[i + 1]) * 0.5 * (double(w[i + 1]) + w[j]) * dw);
            }
    for (int64_t l = 0; l + 1 < nz; ++l)
        for (int64_t r = 0; r < ny; ++r)
            for (int64_t c = 0; c < nx; ++c) {
                const int64_t i = l * layer + r * nx + c, k = i + layer;
                sum += norm_term(l1, (double(m[i]) - m[k]) * 0.5 * (double(w[k]) + w[i]));
            }
    for (int64_t i = 0; i < g.nmodel_blocks; ++i) {
        // The reference term is formed in float and does not use the cell weights w; wsdamp alone
        // scales it.
        const float t = (m[i] - reference) * ls.wsdamp;
        sum += l1 ? std::fabs(t) : t * t;
    }
    return sum;
}

// Weights and (for resistivity) logarithms of the model in one work array; fills `sum`.
// 0, or 1 when the array could not be had.
int32_t model_roughness(Data_Set& ds, const float* model, bool logarithmic, float reference, float& sum,
                        float& norm)
{
    // Copied on each call, so the roughness follows the norm set in LS_method; 1 selects L1 and
    // other values L2.
    ds.LCurve.norm_model = ds.LS_method.modelconstr;
    const int64_t n = ds.Model_grid.nmodel_blocks;
    float* damp_cell = Allocate_Array<float>(static_cast<size_t>(2 * n + 2));
    if (!damp_cell) {
        Report_Allocation_Failure("the model roughness of the L-curve values", "damp_cell");
        return 1;
    }
    // One allocation holds the weights and then the cell values, n + 1 floats apiece, so releasing
    // damp_cell frees m as well.
    float* m = damp_cell + n + 1;
    // The logarithm needs positive resistivities; a zero would enter as minus infinity and spoil
    // the whole sum.
    for (int64_t i = 0; i < n; ++i) m[i] = logarithmic ? std::log(model[i]) : model[i];
    Adjust_Damping_Cells(ds, damp_cell);
    const int32_t l1 = ds.LCurve.norm_model == 1;
    sum = roughness_sum(ds, m, damp_cell, reference, l1);
    // The divisor is the number of cells, although a cell can add several terms to the sum, so the
    // norm is not a mean per term.
    norm = normalised(l1, sum, n);
    Trace_Line("%s model_rough %12.5f norm %12.5f\n", l1 ? "L1" : "L2", sum, norm);
    Release_Array(damp_cell);
    return 0;
}

} // namespace

void Adjust_Damping_Cells(const Data_Set& ds, float* damp_cell)
{
    const Model_Grid& g = ds.Model_grid;
    const LS_Method& ls = ds.LS_method;
    Trace_Line("Adjust_Damping_Cells num_cells %d nlayers %d nblockx %d nblocky %d nblockz %d jlimit1 %d ilimit1 %d  "
               "sidefac %8.4f LS_method.al_inc %8.4f\n",
               g.nmodel_blocks, g.nlayers, g.nblockx, g.nblocky, g.nblockz, g.nblocky, g.nblockx, ls.side_filter_weight,
               ls.al_inc);
    // Starting from 1 lets the walk below multiply its factors in, and cells it does not reach
    // keep a neutral weight.
    for (int64_t i = 0; i < g.nmodel_blocks; ++i) damp_cell[i] = 1.0f;
    float al = 1.0f;
    int64_t i = 0;
    for (int32_t l = 1; l <= g.nlayers; ++l) {
        const float e = ls.Set_Top_Layer_Damping(l, al);
        for (int32_t r = 1; r <= g.nblocky; ++r)
            for (int32_t c = 1; c <= g.nblockx; ++c, ++i) {
                // Ends the walk when the grid counts exceed nmodel_blocks, before damp_ac is read
                // or damp_cell written past the last cell.
                if (i >= g.nmodel_blocks) return;
                const float f = ls.sens_constraint >= 1 && ls.damp_ac ? e * ls.damp_ac[i] : e;
                const float side = Side_Block_Filter_Weight(r, g.nblocky, c, g.nblockx, 1.0f, ls.side_filter_weight);
                damp_cell[i] = damp_cell[i] * f * side;
            }
        // The factor compounds with depth: an al_inc of 1.1 has multiplied al by 1.21 after two
        // layers.
        al *= ls.al_inc;
    }
}

int32_t Calculate_Model_Roughness_Resis_Iter(Data_Set& ds, const float* model)
{
    return model_roughness(ds, model, true, std::log(ds.resav), ds.model_rough, ds.model_rough_norm);
}

int32_t Calculate_Model_Roughness_IP_Iter(Data_Set& ds, const float* model)
{
    return model_roughness(ds, model, false, ds.LS_method.ip_refmodel_trans, ds.model_rough_ip,
                           ds.model_rough_norm_ip);
}

float Data_Set::Calculate_Data_Misfit_Resis_Iter(const float* calculated)
{
    const int32_t l1 = LCurve.norm_data == 1;
    float sum = 0;
    for (int32_t i = 0; i < mdata; ++i) {
        // Values of zero or below (apparent resistivities inverted directly) have no
        // logarithm: their relative difference stands in, as in the run's own misfit.
        const float o = data_point[i].value, c = calculated[i];
        // 100 against 80 gives ln 1.25 = 0.223, and -2 against -1 gives -1 / -2 = 0.5. An observed
        // zero adds nothing, yet still counts in the mean below.
        const float d = o > 0 && c > 0 ? std::log(o) - std::log(c) : o != 0 ? (o - c) / o : 0.0f;
        sum += l1 ? std::fabs(d) : d * d;
    }
    data_misfit = sum;
    data_misfit_norm = normalised(l1, sum, mdata);
    Trace_Line("%s data_misfit %12.5f norm %12.5f\n", l1 ? "L1" : "L2", data_misfit, data_misfit_norm);
    return data_misfit_norm;
}

float Data_Set::Calculate_Data_Misfit_IP(const float* calculated)
{
    const int32_t l1 = LCurve.norm_data == 1;
    float sum = 0;
    for (int32_t i = 0; i < mdata; ++i) {
        const float d = data_point[i].ip - calculated[i];
        sum += l1 ? std::fabs(d) : d * d;
    }
    data_misfit_ip = sum;
    data_misfit_norm_ip = normalised(l1, sum, mdata);
    Trace_Line("%s data_misfit_ip %12.5f norm %12.5f\n", l1 ? "L1" : "L2", data_misfit_ip, data_misfit_norm_ip);
    return data_misfit_norm_ip;
}

namespace {

// One measure set of a model and the histories it is recorded in.
struct Lcurve_Record {
    // The initialiser lists below fill this by position, and the members share their types, so a
    // swapped pair would compile and record values in the wrong history.
    const float &misfit, &rough, &misfit_norm, &rough_norm;
    float *misfit_iter, *rough_iter, *misfit_norm_iter, *rough_norm_iter, *objective_iter, *damp_iter;
};

float objective_of(const Lcurve_Record& r, int32_t iteration, float damping)
{
    // The plain sums enter the objective, not the norms: misfit 2, roughness 10 and damping 0.1
    // give 3.
    const float objective = r.misfit + damping * r.rough;
    // Iteration 0 records nothing, and one at or beyond the capacity still gets its objective but
    // leaves the histories alone.
    if (iteration > 0 && iteration < Data_Set::Iteration_History_Capacity) {
        r.misfit_iter[iteration] = r.misfit;
        r.rough_iter[iteration] = r.rough;
        r.misfit_norm_iter[iteration] = r.misfit_norm;
        r.rough_norm_iter[iteration] = r.rough_norm;
        r.objective_iter[iteration] = objective;
        r.damp_iter[iteration] = damping;
    }
    return objective;
}

} // namespace

float Calculate_Lcurve_Values_Resis_Iter(Data_Set& ds, int32_t iteration, float damping, int32_t& status)
{
    // The roughness comes first since it is the step that reports failure. After a failure neither
    // the misfit nor the histories are touched, and the 0 returned is no objective, so callers
    // must look at status first.
    status = Calculate_Model_Roughness_Resis_Iter(ds, ds.rt);
    if (status != 0) return 0.0f;
    ds.Calculate_Data_Misfit_Resis_Iter(ds.rm);
    return objective_of({ds.data_misfit, ds.model_rough, ds.data_misfit_norm, ds.model_rough_norm,
                         ds.data_misfit_iter, ds.model_rough_iter, ds.data_misfit_norm_iter, ds.model_rough_norm_iter,
                         ds.objective_iter, ds.damp_fac_iter},
                        iteration, damping);
}

float Calculate_Lcurve_Values_IP_Iter(Data_Set& ds, int32_t iteration, float damping, int32_t& status)
{
    // Same order as for resistivity, but with separate measures and histories, so one iteration
    // can record both sets without either overwriting the other.
    status = Calculate_Model_Roughness_IP_Iter(ds, ds.iptz);
    if (status != 0) return 0.0f;
    ds.Calculate_Data_Misfit_IP(ds.ipm);
    return objective_of({ds.data_misfit_ip, ds.model_rough_ip, ds.data_misfit_norm_ip, ds.model_rough_norm_ip,
                         ds.data_misfit_ip_iter, ds.model_rough_ip_iter, ds.data_misfit_norm_ip_iter,
                         ds.model_rough_norm_ip_iter, ds.objective_ip_iter, ds.damp_fac_ip_iter},
                        iteration, damping);
}
