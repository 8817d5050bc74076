// The resources of one inversion run: the temporary-space test and the method choice made
// before it starts, and the arrays that live from its set-up to its end.
//
// Counts: D = mdata x ntime data, v = vector_data_fac rows per datum, P = nmodel_blocks x
// ntime parameters. Every array has one spare element. An allocation step names every array
// it could not have in one "Memory error" box and returns 1; the arrays it had stay for
// Free_Arrays_Inversion, which every exit of the run passes through.
#include "inversion/inversion_driver.h"

#include "core/array_helpers.h"
#include "core/data_set.h"
#include "core/trace_file.h"
#include "inversion/roughness_filters.h"
#include "jacobian/electrode_shift.h"

#include "platform/memory.h"
#include "platform/message_box.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Allocates `count` entries into `array`, filled with `value` up to `filled` (all when
// negative); a failure adds the array's name to `failed`.
template <class T>
void Allocate_Named(T*& array, int64_t count, const char* name, std::string& failed, T value = T(0),
                    int64_t filled = -1)
{
    // Whatever the pointer holds is released first, so a repeated set-up does not leak. The
    // pointer must therefore be null or own an array on entry, which Null_Inversion_Arrays
    // provides for.
    Release_Array(array);
    array = Allocate_Array<T>(size_t(std::max<int64_t>(count, 1)));
    if (!array) {
        failed += name;
        failed += "\n";
        return;
    }
    // A value of zero writes nothing here, leaving the contents as Allocate_Array returned them. A
    // filled count below the full count sets only the front of the array: rd_res with v = 2 gets 1
    // in its first D entries.
    if (value != T(0)) std::fill(array, array + (filled < 0 ? count : std::min(filled, count)), value);
}

int32_t Report(const char* step, const std::string& failed)
{
    // An empty list means that every allocation of the step succeeded.
    if (failed.empty()) return 0;
    Report_Allocation_Failure(step, failed.c_str());
    Trace_Line("%s failed\n%s", step, failed.c_str());
    return 1;
}

} // namespace

// Estimates the temporary files in GB from 4-byte values, compares the need with the free space in
// TB, and returns 1 after a message when it does not fit. A need equal to the free space passes.
int32_t Check_Temporary_Space_Inversion(Data_Set& ds, uint32_t nodes, double free_gb)
{
    const double gib = 1073741824.0;
    const uint64_t per_block = 4ULL * uint64_t(ds.Model_grid.nmodel_blocks);
    // The factors are turned into doubles before they multiply, so large surveys do not overflow.
    // 10,000 blocks, one series and 5,000 data take 200 million bytes, or 0.19 GB.
    const double J = double(per_block) * double(ds.ntime) * double(ds.mdata) / gib;
    const double sources = ds.use_dipoles_fem == 1 ? double(ds.num_cp_dipoles) : double(ds.nelec_use);
    double U = 4.0 * double(nodes) * sources / gib;
    // With several splices only one splice's share is counted, plus a quarter: four splices reduce
    // U to 1.25 / 4 = 0.31 of its full size.
    if (ds.Model_grid.num_splice > 1) U = U * 1.25 / double(ds.Model_grid.num_splice);
    const double W = 2.0 * sources * sources / gib;
    // Only the larger of W and J counts, while U is added to it in either case.
    const double needed = (std::max(W, J) + U) / 1024.0;
    const double available = free_gb / 1024.0;
    Trace_Line("Temporary space needed %.4f TB available %.4f TB\n", needed, available);
    if (needed <= available) return 0;
    char text[200];
    std::snprintf(text, sizeof text,
                  "Insufficent free disk space for temporary files.\nSpace needed is %.2f TB\nSpace available is %.2f TB\n",
                  needed, available);
    Message_Box(nullptr, text, "Disk Space Message", Box_Ok | Box_Icon_Exclamation);
    return 1;
}

// Picks the solver and the Jacobian compression from the memory at hand, unless nbatch is
// non-zero. It only tightens the settings: compression is switched on here but not off, and an
// incomplete solve is not turned back into a full one.
void Data_Set::Set_IGN(int64_t memory)
{
    if (nbatch != 0) return;
    LS_Method& ls = LS_method;
    // The counts are held in 64 bits before they multiply: a survey of 50,000 data over 50,000
    // cells overflows 32 bits.
    const int64_t P = int64_t(ntime) * Model_grid.nmodel_blocks;
    const int64_t D = int64_t(ntime) * mdata;
    // The product comes before the division by 9, so the integer division loses less than one
    // unit. With P = 9,000 and D = 3,000, J is 120 million and H is 720 million.
    const int64_t J = 40 * P * D / 9;
    const int64_t H = 80 * P * P / 9;
    Trace_Line("Set_IGN memory %lld Jacobian %lld Hessian %lld incomplete_solve %d\n", (long long)memory, (long long)J,
               (long long)H, ls.incomplete_solve);
    if (ls.incomplete_solve == 0) {
        // A full solve needs room for H. With the figures above, a memory of 500 million changes
        // only the solver, while 100 million is below J as well and also turns on compression.
        if (memory < H) {
            ls.incomplete_solve = 2;
            if (memory < J) ls.data_compression = 1;
        }
    } else if (memory < J) {
        // An incomplete solve chosen beforehand keeps its kind as long as J fits; otherwise it
        // becomes kind 2 with compression.
        ls.data_compression = 1;
        ls.incomplete_solve = 2;
    }
}

// Sets the pointers to null without releasing anything, so it belongs before the first allocation
// of a run; called later, it would lose the arrays. The list of float arrays matches the one in
// Free_Arrays_Inversion, and a new array has to be added to both.
void Data_Set::Null_Inversion_Arrays()
{
    for (float** a : {&rm_volt, &rm, &ydiff_factor, &rd_res, &rd_res_save, &rt_limit_ref, &rm_dir, &ipt_limit_ref,
                      &rm_prev, &ydiff, &rm_dir_prev, &ydiff_dir, &rt_start, &dm, &dm_scaled, &dm_full, &rt_trans,
                      &cell_fix_weight, &rdip, &ipt, &ipt_filter, &ipt_start, &iptz, &iptz_start, &ipm, &yip, &ipm_dir,
                      &yip_dir, &ipm_save, &ip_data_input, &ip_dir_observed, &rt_ref, &ipt_ref})
        *a = nullptr;
    // vector_datum is not cleared with the others: Allocate_Resistivity_Data_Inversion_Arrays
    // still reads the measured directions from it.
    rhs = nullptr;
    jac_shift = nullptr;
    jac_shift_col = jac_shift_row = jac_shift_count = nullptr;
    ca_shift = nullptr;
    elec_shift = nullptr;
    LS_Method& ls = LS_method;
    ls.shift_diag = nullptr;
    ls.wave_index = nullptr;
    ls.numwave = ls.numwave_ip = nullptr;
    ls.damp_ac = ls.damp_ac_ip = nullptr;
    ls.diagonal = ls.diagonal_ip = ls.diag_hessian_res = ls.diag_hessian_ip = nullptr;
}

int32_t Data_Set::Allocate_Filter_Compression_Arrays()
{
    if (Set_Filter_Arrays(*this) != 0) return 1;
    LS_Method& ls = LS_method;
    // n2 becomes the smallest power of two that is not below the number of blocks: 1,000 blocks
    // give 1,024, and 1,024 blocks stay at 1,024.
    ls.n2 = 1;
    while (ls.n2 < Model_grid.nmodel_blocks) ls.n2 *= 2;
    // Room for the most rows any compressor is given: both components of vector data, every
    // time series.
    const int64_t rows = 2 * int64_t(mdata) * std::max(ntime, 1);
    if (ls.Allocate_Compression_Tables(rows, ls.n2) == 0) return 0;
    return Report("the Jacobian compression tables", "wave_index, numwave, numwave_ip\n");
}

// The data must have been read and vector_data_fac set before this call, because the sizes and
// several starting values come from them.
int32_t Data_Set::Allocate_Resistivity_Data_Inversion_Arrays()
{
    mdata_time_total = mdata * ntime;
    const int64_t D = int64_t(mdata) * ntime;
    const int64_t v = LS_method.vector_data_fac;
    std::string failed;
    Allocate_Named(rm_volt, v * D + 1, "rm_volt", failed);
    // The allocations go on after one has failed, so that all the missing names are collected;
    // each loop that fills an array must therefore test its pointer first.
    if (rm_volt)
        for (int64_t i = 0; i < v * D + 1; ++i) rm_volt[i] = 0.01f * float(i);
    Allocate_Named(rm, v * D + 1, "rm", failed);
    // The calculated data start as a copy of the measured ones. Only the first D entries are set,
    // even when v is 2.
    if (rm)
        for (int64_t i = 0; i < D; ++i) rm[i] = data_point[i].value;
    // A weight of 1 leaves a residual unchanged. It stays so unless Set_Direct_Data_Weights
    // replaces the first D entries, which it does for appres_inv of 1 or 2.
    Allocate_Named(ydiff_factor, 2 * v * D + 1, "ydiff_factor", failed, 1.0f);
    Allocate_Named(rd_res, v * D + 1, "rd_res", failed, 1.0f, D);
    Allocate_Named(rd_res_save, v * D + 1, "rd_res_save", failed, 1.0f);
    Allocate_Named(rt_limit_ref, int64_t(Model_grid.nmodel_blocks) * ntime + 1, "rt_limit_ref", failed);
    Allocate_Named(ipt_limit_ref, int64_t(Model_grid.nmodel_blocks) * ntime + 1, "ipt_limit_ref", failed);
    Allocate_Named(rm_prev, v * D + 1, "rm_prev", failed);
    Allocate_Named(ydiff, v * D + 1, "ydiff", failed);
    Allocate_Named(rhs, int64_t(Model_grid.nmodel_blocks) * ntime + 1, "rhs", failed);
    if (v == 2) {
        Allocate_Named(rm_dir, D + 1, "rm_dir", failed);
        if (rm_dir && vector_datum)
            for (int64_t i = 0; i < D; ++i) rm_dir[i] = vector_datum[i].direc;
        Allocate_Named(rm_dir_prev, D + 1, "rm_dir_prev", failed);
        Allocate_Named(ydiff_dir, D + 1, "ydiff_dir", failed);
    }
    const int32_t result = Report("the inversion data arrays", failed);
    // Called only after all the arrays were obtained, as it writes into ydiff_factor. With a
    // smallest value of 2 the floor is 0.02, and that datum gets the weight 1 / 2.02 = 0.495.
    if (result == 0) Set_Direct_Data_Weights();
    return result;
}

int32_t Data_Set::Allocate_Resistivity_Model_Inversion_Arrays()
{
    const int64_t P = int64_t(Model_grid.nmodel_blocks) * ntime;
    std::string failed;
    Allocate_Named(rt_start, 2 * P + 1, "rt_start", failed);
    Allocate_Named(dm, P + 1, "dm", failed, 1.0f);
    Allocate_Named(dm_scaled, P + 1, "dm_scaled", failed, 1.0f);
    // dm_full has room for two blocks of P entries, of which only the first starts at 1.
    Allocate_Named(dm_full, 2 * P + 1, "dm_full", failed, 1.0f, P);
    Allocate_Named(rt_trans, P + 1, "rt_trans", failed);
    // A weight of 1 is the neutral one: it leaves the roughness rows as they are and makes the
    // added damping (w - 1) x damping zero. Set_Fixed_Model mixes its region weights into these
    // values, so they must be in place before it runs.
    Allocate_Named(cell_fix_weight, P + 1, "cell_fix_weight", failed, 1.0f);
    return Report("the inversion model arrays", failed);
}

int32_t Data_Set::Allocate_IP_Inversion_Arrays()
{
    // Without IP data the IP arrays are not allocated, which is why other steps test pointers such
    // as ipt and ipm before using them.
    if (Data_ip.typeip <= 0) return 0;
    LS_Method& ls = LS_method;
    // The IP data take over the resistivity data constraint only when ip_constraint_type is 1;
    // otherwise theirs is 0.
    ls.dataconstrip = ls.dataconstr != 0 && ls.ip_constraint_type == 1 ? ls.dataconstr : 0;
    const int64_t D = int64_t(mdata) * ntime;
    const int64_t P = int64_t(Model_grid.nmodel_blocks) * ntime;
    const int64_t v = ls.vector_data_fac;
    std::string failed;
    Allocate_Named(rdip, 2 * D + 1, "rdip", failed, 1.0f, D);
    Allocate_Named(ipt, P + 1, "ipt", failed);
    Allocate_Named(ipt_filter, P + 1, "ipt_filter", failed);
    Allocate_Named(ipt_start, P + 1, "ipt_start", failed);
    Allocate_Named(iptz, P + 1, "iptz", failed);
    Allocate_Named(iptz_start, P + 1, "iptz_start", failed);
    Allocate_Named(ipm, v * D + 1, "ipm", failed);
    Allocate_Named(yip, v * D + 1, "yip", failed);
    Allocate_Named(ipm_save, D + 1, "ipm_save", failed);
    Allocate_Named(ip_data_input, D + 1, "ip_data_input", failed);
    if (v == 2) {
        Allocate_Named(ipm_dir, D + 1, "ipm_dir", failed);
        Allocate_Named(yip_dir, D + 1, "yip_dir", failed);
        Allocate_Named(ip_dir_observed, D + 1, "ip_dir_observed", failed);
    }
    if (Report("the IP inversion arrays", failed) != 0) return 1;

    // Statistics of the valid IP values.
    const int64_t n = int64_t(num_valid_ip) * ntime;
    // Starting points for the search, which remain as they are when there is no valid IP value.
    ip_abs_min = 999.0f;
    ip_abs_max = 0;
    double sum = 0;
    int64_t valid = 0;
    for (int64_t i = 0; i < std::min(n, D); ++i) {
        const Data_Point& p = data_point[i];
        // The copy is taken before the last loop overwrites invalid records with the reference, so
        // ip_data_input keeps the values as they were read.
        ip_data_input[i] = p.ip;
        if (v == 2) ip_dir_observed[i] = p.ratio_ip;
        // Invalid values are copied but kept out of the statistics. A null flag array means that
        // every value counts as valid.
        if (ip_valid_flag && ip_valid_flag[i] != 1) continue;
        const float a = std::fabs(p.ip);
        ip_abs_min = std::min(ip_abs_min, a);
        ip_abs_max = std::max(ip_abs_max, a);
        sum += a;
        ++valid;
    }
    // With no valid IP value the average is 0, not 0 / 0.
    ip_abs_average = valid == 0 ? 0.0f : float(sum / double(n));
    median_value(std::min(n, D), ip_data_input, ip_valid_flag, ipmedian);
    ipaverage = ipmedian;
    float median_direction = 0;
    if (v == 2) median_value(std::min(n, D), ip_dir_observed, ip_valid_flag, median_direction);

    // The reference IP value of the run.
    float reference = ipmedian;
    if (ls.set_reference_ip_to_zero == 1) {
        // ipaverage still holds the median here, so the reference is a thousandth of it and not
        // exactly zero: a median of 20 gives 0.02.
        reference = ipaverage * 0.001f;
    } else if (ls.set_reference_ip_to_zero == 2) {
        reference = ip_user_set;
        // A transip of 0 is not kept with a user-set reference. The setting is imposed before the
        // transform below, so the transformed reference is formed under it.
        if (ls.transip == 0) held_settings.transip.Impose(ls.transip, Run_Kind, Held_To, 3);
    }
    // From here on ipaverage means the reference of the run, which Calculate_Initial_Data_Misfit
    // reads; the median itself stays in ipmedian.
    ipaverage = reference;
    ls.ip_refmodel = reference;
    ls.ip_refmodel_trans = ls.Transform_IP_Model(0, reference);
    // ipt holds the plain IP values, iptz and ipt_limit_ref the transformed ones. They must
    // describe the same model, as the IP steps work on iptz.
    for (int64_t j = 0; j < P; ++j) {
        ipt[j] = reference;
        iptz[j] = ipt_limit_ref[j] = ls.ip_refmodel_trans;
    }
    // The plain value is saved before ip_refmodel changes to the transformed one, which happens
    // for any non-zero transip.
    ls.ip_refmodel_ori = ls.ip_refmodel;
    if (ls.transip != 0) ls.ip_refmodel = ls.ip_refmodel_trans;

    // Calculated IP of the reference model and its misfit over the valid data.
    double misfit = 0;
    int64_t count = 0;
    for (int64_t i = 0; i < D; ++i) {
        ipm[i] = reference;
        if (ip_valid_flag && ip_valid_flag[i] != 1) {
            // Filling the gaps with the reference makes their residual zero wherever they are
            // compared with the starting model.
            data_point[i].ip = reference;
            if (v == 2) data_point[i].ratio_ip = median_direction;
            continue;
        }
        const double r = double(data_point[i].ip) - reference;
        misfit += ls.dataconstr == 1 ? std::fabs(r) : r * r;
        ++count;
    }
    // These residuals are not divided by the data errors. Calculate_Initial_Data_Misfit applies
    // the errors and replaces this value.
    rmslogip = count == 0 ? 0.0f : float(ls.dataconstr == 1 ? misfit / double(count) : std::sqrt(misfit / double(count)));
    LCurve.damp_ip_iter[0] = ls.ip_damping_factor;
    return 0;
}

// Also serves a run that stopped halfway through its allocations: arrays not reached are still
// null from Null_Inversion_Arrays.
void Free_Arrays_Inversion(Data_Set& ds)
{
    for (float** a : {&ds.rm_volt, &ds.rm, &ds.ydiff_factor, &ds.rd_res, &ds.rd_res_save, &ds.rt_limit_ref, &ds.rm_dir,
                      &ds.ipt_limit_ref, &ds.rm_prev, &ds.ydiff, &ds.rm_dir_prev, &ds.ydiff_dir, &ds.rt_start, &ds.dm,
                      &ds.dm_scaled, &ds.dm_full, &ds.rt_trans, &ds.cell_fix_weight, &ds.rdip, &ds.ipt,
                      &ds.ipt_filter, &ds.ipt_start, &ds.iptz, &ds.iptz_start, &ds.ipm, &ds.yip, &ds.ipm_dir,
                      &ds.yip_dir, &ds.ipm_save, &ds.ip_data_input, &ds.ip_dir_observed, &ds.rt_ref, &ds.ipt_ref})
        Release_Array(*a);
    Release_Array(ds.rhs);
    // The measured directions go too, so vector_datum has to be filled again before another run
    // with vector data.
    Release_Array(ds.vector_datum);
    Release_Shift_Arrays(ds);
}
