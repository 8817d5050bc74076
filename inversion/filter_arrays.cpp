// The roughness-filter arrays of a run, and the set-up call that builds the first filters.
//
// The filter matrix has room for the largest rows any filter option gives (8 entries per row
// of R per filter direction, 9 column slots); the per-cell sensitivity weights start at 1 and
// the per-cell diagonals of the solve at 0.
#include "inversion/roughness_filters.h"

#include "inversion/model_constraints.h"

#include "core/data_set.h"
#include "core/progress.h"
#include "core/trace_file.h"

#include "platform/memory.h"
#include "platform/system_info.h"

#include <algorithm>
#include <string>

// Frees the old arrays before allocating, so a run can call it again with other sizes. Returns 1
// if any needed array is missing; those that were obtained stay allocated.
int32_t LS_Method::Allocate_Filter_Arrays(int32_t ntime_count, int64_t column_capacity, int64_t value_capacity,
                                          int32_t nmodel)
{
    Trace_Line("LS_method.Allocate_Filter_Arrays ntime %d maxdx %lld nmodel %d size_wnz %lld\n", ntime_count,
               (long long)column_capacity, nmodel, (long long)value_capacity);
    const int64_t rows = int64_t(ntime_count) * nmodel;
    for (int64_t** a : {&filter_rowptr, &time_filter_rowptr}) Release_Array(*a);
    for (int32_t** a : {&filter_col, &time_filter_col}) Release_Array(*a);
    for (float** a : {&filter_val, &filter_val_ip, &time_filter_val}) Release_Array(*a);
    // Calculate_Roughness_Filters writes the closing position at index rows, so there must be at
    // least rows + 1 entries.
    filter_rowptr = Allocate_Array<int64_t>(size_t(rows) + 2);
    filter_col = Allocate_Array<int32_t>(size_t(column_capacity));
    filter_val = Allocate_Array<float>(size_t(value_capacity));
    filter_val_ip = Allocate_Array<float>(size_t(value_capacity));
    bool ok = filter_rowptr && filter_col && filter_val && filter_val_ip;
    if (ntime_count > 1) {
        time_filter_rowptr = Allocate_Array<int64_t>(size_t(rows) + 1);
        time_filter_col = Allocate_Array<int32_t>(size_t(column_capacity));
        time_filter_val = Allocate_Array<float>(size_t(column_capacity));
        ok = ok && time_filter_rowptr && time_filter_col && time_filter_val;
    }
    // Each stored entry needs a slot in both the column and the value arrays, so the smaller size
    // is the limit that Store_Rows checks. After a failure it is 0, and no entry can be stored.
    filter_entry_capacity = ok ? std::min(column_capacity, value_capacity) : 0;
    time_filter_capacity = ok && ntime_count > 1 ? column_capacity : 0;
    return ok ? 0 : 1;
}

int32_t Set_Filter_Arrays(Data_Set& ds)
{
    LS_Method& ls = ds.LS_method;
    const int32_t n = ds.Model_grid.nmodel_blocks;
    // A count of 0 is treated as one time model, as in Calculate_Roughness_Filters.
    const int32_t nt = std::max(1, ds.ntime);
    const int64_t cells = int64_t(nt) * n;
    const int32_t ndia = ls.Set_number_diagonal_filters();
    // The LL constants keep the products in 64 bits. If ndia is 3, 1000 cells give 27000 column
    // slots and 24003 value slots.
    int64_t columns = 9LL * ndia * cells;
    int64_t values = 8LL * ndia * cells + 3;
    if (nt > 1 && ls.time_constraint_type >= 2) columns += 8 * cells;
    if (nt > 1 && ls.time_constraint_type > 1) values += 8 * cells;
    std::string failed;
    // A failure does not stop the set-up; the names are gathered so that one report lists them
    // together.
    if (ls.Allocate_Filter_Arrays(nt, columns, values, n) != 0) failed += "roughness filter matrix\n";

    for (float** a : {&ls.damp_ac, &ls.damp_ac_ip}) {
        Release_Array(*a);
        *a = Allocate_Array<float>(size_t(cells) + 3);
        // Row_Of_R adds this weight minus 1 to the diagonal and Weight_Operator multiplies by its
        // square root, so a weight of 1 changes nothing in either place.
        if (*a) std::fill(*a, *a + cells + 3, 1.0f);
    }
    if (!ls.damp_ac || !ls.damp_ac_ip) failed += "sensitivity damping weights\n";
    for (double** a : {&ls.diagonal, &ls.diagonal_ip, &ls.diag_hessian_res, &ls.diag_hessian_ip}) {
        Release_Array(*a);
        *a = Allocate_Array<double>(size_t(cells) + 3);
        if (!*a) failed += "normal-equation diagonals\n";
    }
    if (failed.empty()) return 0;
    Report_Allocation_Failure("the roughness filter set-up", failed.c_str());
    return 1;
}

// Needs the arrays of Set_Filter_Arrays; without them the calculation shows a message and returns
// 1. The resistivity pass takes rt_trans as it stands, whereas Start_Iteration_Parameters first
// refills it with the logarithms of rt.
int32_t Set_Roughness_Filters(Data_Set& ds)
{
    LS_Method& ls = ds.LS_method;
    Update_Progress("Fix barrier damping", 0.0f);
    Fix_Barrier_Damping(ds);
    Update_Progress("Calculate roughness filters", 0.0f);
    const uint64_t start = Tick_Count();
    int32_t result = ds.Calculate_Roughness_Filters(ds.rt_trans, ls.epsm, ls.modelconstr, ls.filter_val,
                                                    ls.use_reference_model, ls.refmodel, ls.wsdamp, ls.fmarq,
                                                    ls.cross_time_damping, 0, ds.rt_ref);
    // The IP pass runs only after the resistivity pass succeeds, so an earlier error code is not
    // overwritten.
    if (result == 0 && ds.Data_ip.typeip > 0) {
        // Must be set before the call, which may divide the time weight by this damping.
        ls.fmarqip = ls.ip_damping_factor * ls.fmarq;
        result = ds.Calculate_Roughness_Filters(ds.iptz, ls.epsmip, ls.modelconstr, ls.filter_val_ip,
                                                ls.use_reference_model_ip, ls.ip_refmodel, ls.wsdampip, ls.fmarqip,
                                                ls.cross_time_damping, 1, ds.ipt_ref);
    }
    Trace_Line("Set_Roughness_Filters time %llu ms\n", (unsigned long long)(Tick_Count() - start));
    return result;
}
