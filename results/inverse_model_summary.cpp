// The closing summary of the inverse-model file and the iteration time log.
//
// Print_Summary appends, in this order: the topography sections (removal parameters, the
// damped distorted topography blocks, the finer topography grid), the block sensitivities,
// the reference model, the model resolution when it was asked for, the inversion parameters,
// the error distribution of the data, the per-iteration statistics and L-curve table, the
// mesh, size and timing figures, and the caller's closing text. The topography and sensitivity sections come first because the
// reader takes them at its cursor right after the last iteration. A file that cannot be
// opened is reported ("File open error") and nothing is written; one that is not written
// whole (a full disk) is reported too, and the run is then no success; a missing distorted-
// topography file leaves that section out silently. The summary completes the run's file, so
// it is published afterwards.
#include "results/inverse_model_summary.h"
#include "results/inverse_model_file.h"
#include "results/inverse_model_work_file.h"
#include "results/model_resolution_section.h"

#include "core/file_names.h"
#include "core/inversion_parameters.h"
#include "core/progress.h"
#include "data/survey_readers.h"

#include "platform/files.h"
#include "platform/message_box.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Despite the name this is the reciprocal, so byte counts are multiplied by it to give the GB
// figures: 20,000,000 bytes times this is about 0.019. Dividing by it would give nonsense.
constexpr double Bytes_Per_Gib = 1.0 / 1073741824.0;

// Copies block corners from the raw binary file ds.coord_topo_file into the summary, three text
// lines per block: eight x, eight y, eight z. It applies only when tcal is 2, and the caption is
// written only once the file is known to open.
void print_distorted_topography(const Data_Set& ds, FILE* f)
{
    const Model_Grid& g = ds.Model_grid;
    if (g.tcal != 2) return;
    FILE* in = std::fopen(ds.coord_topo_file, "rb");
    if (!in) return;
    std::fprintf(f, "Damped distorted topography modelling used\nDamping factor\n%.3f\nCoordinates for model blocks\n",
                 g.topo_damp_factor);
    // The average is scaled by spxx here because the z values are scaled in the loop before it is
    // subtracted; both terms must be in the same unit. With spxx 2, an average of 1.0 and a stored
    // z of 2.5, the line shows 2.5 * 2 - 2 = 3.000.
    const double average = double(g.Topography.average) * ds.spxx;
    for (int32_t b = 0; b < g.nmodel_blocks; ++b) {
        // One record is 24 floats in the machine's own byte layout: entries 0 to 7 are x, 8 to 15
        // are y and 16 to 23 are z. Whatever writes the file has to keep this order and float
        // size.
        float v[24];
        // A short read ends the section rather than printing a partly filled array. Blocks already
        // printed stay, and the break still reaches the fclose below.
        if (std::fread(v, sizeof(float), 24, in) != 24) break;
        std::fprintf(f, "%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f\n", Restore_X_Position(ds, v[0]), Restore_X_Position(ds, v[1]),
                     Restore_X_Position(ds, v[2]), Restore_X_Position(ds, v[3]), Restore_X_Position(ds, v[4]), Restore_X_Position(ds, v[5]), Restore_X_Position(ds, v[6]),
                     Restore_X_Position(ds, v[7]));
        std::fprintf(f, "%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f\n", Restore_Y_Position(ds, v[8]), Restore_Y_Position(ds, v[9]),
                     Restore_Y_Position(ds, v[10]), Restore_Y_Position(ds, v[11]), Restore_Y_Position(ds, v[12]), Restore_Y_Position(ds, v[13]), Restore_Y_Position(ds, v[14]),
                     Restore_Y_Position(ds, v[15]));
        double z[8];
        for (int c = 0; c < 8; ++c) z[c] = v[16 + c] * ds.spxx - average;
        std::fprintf(f, "%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f\n", z[0], z[1], z[2], z[3], z[4], z[5], z[6], z[7]);
    }
    std::fclose(in);
}

// Writes the refined heights row by row, x running fastest. All three conditions are needed:
// topography present, refinement switched on and the array actually allocated.
void print_finer_topography(const Data_Set& ds, FILE* f)
{
    const Model_Grid& g = ds.Model_grid;
    const Topography_Record& t = g.Topography;
    if (t.type <= 0 || t.refine_topography != 1 || !t.topo_fine) return;
    const int32_t factor = t.topo_fine_factor;
    // Each coarse interval is split into factor parts and neighbouring intervals share their end
    // node, hence the single extra one. With ngridx 11 and factor 4, nx is 4 * 10 + 1 = 41. The
    // size of topo_fine must agree with these two counts.
    const int32_t nx = factor * (g.ngridx - 1) + 1, ny = factor * (g.ngridy - 1) + 1;
    std::fprintf(f, "Finer Topography Grid Used\nInterpolation Nodes\n%d\n", factor);
    for (int32_t j = 0; j < ny; ++j) {
        for (int32_t i = 0; i < nx; ++i) {
            // The average is added back before scaling, since it is held in the same unscaled unit
            // as the grid values. The index is widened to 64 bits before the multiplication so
            // that a large grid cannot overflow it.
            std::fprintf(f, "%14.4f ", (double(t.topo_fine[int64_t(j) * nx + i]) + t.average) * ds.spxx);
            // Long rows are wrapped after 20 values, except after the last value, where the
            // newline below already ends the row. With nx 41 the breaks fall after 20 and 40; with
            // nx 40 only after 20, which avoids an empty line.
            if ((i + 1) % 20 == 0 && i != nx - 1) std::fputc('\n', f);
        }
        std::fputc('\n', f);
    }
}

// Depends on Print_Summary having run CalculateSensitivity beforehand: the section appears only if
// sens_reso_done is 1 and the first array exists.
void print_sensitivities(const Data_Set& ds, FILE* f)
{
    const Sens_Reso& s = ds.Sens_reso;
    const Model_Grid& g = ds.Model_grid;
    if (s.sens_reso_done != 1 || !s.arrays[0]) return;
    std::fprintf(f, "Blocks sensitivity values\n          Resistivity\nBlock No.  Sensitivity  Sensitivity/vol\n");
    // The topography-adjusted blocks take precedence when they exist, so the per-volume column
    // uses their volumes.
    const Model_Block* blocks = g.blocks_topo ? g.blocks_topo : g.blocks;
    for (int32_t i = 0; i < g.nmodel_blocks; ++i) {
        const float v = s.arrays[0][i];
        // Block numbers are printed from 1 while the arrays count from 0. A zero volume gives 0 in
        // the last column instead of a division by zero.
        std::fprintf(f, "%6d   %11.3e   %11.3e\n", i + 1, v, blocks[i].vol != 0 ? v / blocks[i].vol : 0.0f);
    }
    // A volume scales with the cube of the length factor. With spxx 2 the cube is 8, so a vol_min
    // of 0.5 prints as 4.000. The per-block column above divides by the unscaled volume, so it is
    // not in the unit of these two lines.
    const double cube = ds.spxx * ds.spxx * ds.spxx;
    std::fprintf(f, "Average Sensitivity %11.3e\n", s.sens_aver);
    std::fprintf(f, "Minimum cell volume\n%11.3f\n", g.vol_min * cube);
    std::fprintf(f, "Maximum cell volume\n%11.3f\n", g.vol_max * cube);
    std::fprintf(f, s.sens_normalise == 1 ? "Sensitivity values normalised\n" : "Sensitivity values not normalised\n");
}

void print_reference_model(const Data_Set& ds, FILE* f)
{
    const LS_Method& ls = ds.LS_method;
    // This return also covers the IP reference: without a resistivity reference model, the IP
    // value is not printed either.
    if (ls.use_reference_model <= 0) return;
    std::fprintf(f, "REFERENCE MODEL USED\nCONSTANT REFERENCE MODEL METHOD\n");
    // The resistivity reference is held as a natural logarithm and converted here, so a stored
    // 4.60517 prints as 100.000. The IP reference below is printed as it is held.
    std::fprintf(f, "Reference resistivity is\n%.3f\n", std::exp(double(ls.refmodel)));
    if (ds.Data_ip.typeip > 0 && ls.use_reference_model_ip > 0)
        std::fprintf(f, "Reference IP is\n%.5f\n", ls.ip_refmodel);
}

// Electrodes of a row of the error distribution, by the point's electrode count.
int32_t row_positions(const Data_Set& ds, const Data_Point& d, double* v)
{
    // The return value is the number of doubles filled: 4 for two electrodes, 6 for three and 8
    // for any other count. The caller's array must therefore hold 8.
    int32_t n = 0;
    auto add = [&](double x, double y) {
        v[n++] = Restore_X_Position(ds, x);
        v[n++] = Restore_Y_Position(ds, y);
    };
    add(d.xc1, d.yc1);
    // The order C1, C2, P1, P2 matches the column headings. Three electrodes leave out C2 only,
    // two leave out both C2 and P2.
    if (d.num_elec != 2 && d.num_elec != 3) add(d.xc2, d.yc2);
    add(d.xp1, d.yp1);
    if (d.num_elec != 2) add(d.xp2, d.yp2);
    return n;
}

// Works in two passes, because the RMS needed to flag a row and the electrode count that selects
// the heading are known only after every point has been visited.
void print_error_distribution(Data_Set& ds, FILE* f)
{
    // The rows cover the first series only, limited to the mdata points. A count of zero or less
    // gives an empty vector, no rows, and zeros for both error figures.
    const int32_t n = std::min(ds.time_lapse_inv.series_count[0], ds.mdata);
    std::vector<float> d(std::max(n, 0));
    double sum_abs = 0, sum_sq = 0;
    int32_t largest = 0;
    for (int32_t i = 0; i < n; ++i) {
        const Data_Point& p = ds.data_point[i];
        // The factor array is optional; without it each difference is weighted by 1.
        const float factor = ds.ydiff_factor ? ds.ydiff_factor[i] : 1.0f;
        d[i] = Error_Distribution_Difference(ds.appres_inv, p.value, ds.rm[i], factor);
        // The differences are also stored in the data set when ydiff is allocated, which is why
        // this function takes ds as non-const.
        if (ds.ydiff) ds.ydiff[i] = d[i];
        sum_abs += std::fabs(d[i]);
        sum_sq += double(d[i]) * d[i];
        // The largest electrode count decides the heading for the whole table. Rows with fewer
        // electrodes still print only their own positions, so a reader has to use the count at the
        // start of each row rather than the heading.
        largest = std::max(largest, p.num_elec);
    }
    const double rms = n > 0 ? std::sqrt(sum_sq / n) : 0.0;
    // The RMS is multiplied by 100 but the average absolute error is not. If every difference were
    // 0.05, the two lines would show 5.00 and 0.0500.
    std::fprintf(f, "Last iteration least-squares RMS error is %.2f\n", rms * 100.0);
    std::fprintf(f, "\nAverage absolute error %.4f\n", n > 0 ? sum_abs / n : 0.0);
    std::fprintf(f, "Error distribution\n");
    std::fprintf(f, "No. Elec.");
    const bool ip = ds.Data_ip.typeip != 0;
    if (largest == 3)
        std::fputs(ip ? "   CURRENT ELEC. POT. ELEC. P1   POT. ELEC. P2   OBSERVED               CALCULATED\n"
                        "     XC     YC     XP     YP       XP     YP     APP.RES.    I.P.       APP.RES.   ERROR\n"
                      : "   CURRENT ELEC. POT. ELEC. P1   POT. ELEC. P2   OBSERVED  CALCULATED\n"
                        "     XC     YC     XP     YP       XP     YP     APP.RES.  APP.RES.   ERROR\n",
                   f);
    else if (largest == 2)
        std::fputs(ip ? "   CURRENT ELEC. POTENTIAL ELEC.  OBSERVED              CALCULATED\n"
                        "     XC     YC     XP     YP      APP.RES.     I.P.     APP.RES.   ERROR\n"
                      : "   CURRENT ELEC. POTENTIAL ELEC.  OBSERVED  CALCULATED\n"
                        "     XC     YC     XP     YP      APP.RES.  APP.RES.   ERROR\n",
                   f);
    else
        std::fputs(ip ? "   CURRENT ELEC.1 CURRENT ELEC.2 POT. ELEC. P1   POT. ELEC. P2   OBSERVED               "
                        "CALCULATED\n"
                        "     XC     YC       XC     YC      XP     YP       XP     YP     APP.RES.    I.P.      "
                        "APP.RES.   ERROR\n"
                      : "   CURRENT ELEC.1 CURRENT ELEC.2 POT. ELEC. P1   POT. ELEC. P2   OBSERVED  CALCULATED\n"
                        "     XC     YC       XC     YC      XP     YP       XP     YP     APP.RES.  APP.RES.   "
                        "ERROR\n",
                   f);
    for (int32_t i = 0; i < n; ++i) {
        const Data_Point& p = ds.data_point[i];
        double v[8];
        const int32_t count = row_positions(ds, p, v);
        std::fprintf(f, " %1d ", p.num_elec);
        for (int32_t k = 0; k < count; ++k) std::fprintf(f, " %13.4f", v[k]);
        if (ip)
            std::fprintf(f, " %13.4f %10.2f %10.2f %11.4f", p.value, convert_ip_to_data(ds.Data_ip, p.ip, p.value),
                         ds.rm[i], d[i]);
        else
            std::fprintf(f, " %10.2f %10.2f %11.4f", p.value, ds.rm[i], d[i]);
        // A row is marked when its difference exceeds 2.5 times the unscaled RMS. With an RMS of
        // 0.04 the limit is 0.10, so -0.12 is marked and 0.09 is not.
        std::fputs(std::fabs(d[i]) > 2.5 * rms ? "   ***\n" : "\n", f);
    }
    std::fputc('\n', f);
    std::fflush(f);
}

// Prints two tables over the same iterations, both starting from 1: times, misfits and damping
// factors first, then the terms of the objective function. With no iterations only the headings
// appear.
void print_iteration_summary(const Data_Set& ds, FILE* f)
{
    const bool ip = ds.Data_ip.typeip > 0;
    const bool direction = ds.LS_method.vector_use_direction_component == 1;
    // The histories are fixed arrays, so the last index is held below their capacity even if more
    // iterations were counted.
    const int32_t last = std::min(ds.nitcount_res, Data_Set::Iteration_History_Capacity - 1);
    std::fprintf(f, ip ? "Resistivity and IP inversion summary\n" : "Resistivity inversion summary\n");
    double running = 0, previous = 0, offset = 0;
    for (int32_t i = 1; i <= last; ++i) {
        // The sum is kept uncorrected and the day is added only when printing. With 500 s so far
        // and a next time of -86300 s, the sum drops to -85800, the offset becomes 86400 and the
        // line shows 600.00. Adding the offset to the sum itself would break the comparison for
        // the next iteration.
        running += ds.time_iter[i];
        // A clock that passed midnight gives a smaller running sum: a day has gone by.
        if (running < previous) offset += 86400.0;
        previous = running;
        std::fprintf(f,
                     ds.LS_method.dataconstr != 0 ? "Iteration %2d - Time taken in seconds %10.2f, Abs. error"
                                                  : "Iteration %2d - Time taken in seconds %10.2f, RMS error",
                     i, running + offset);
        // With the direction component in use, three misfits are printed for each quantity in the
        // order total, amplitude, direction; otherwise there is a single one.
        if (direction) {
            std::fprintf(f, " %12.6f,%12.6f,%12.6f", ds.rms_tot_iter[i], ds.rmsl[i], ds.rms_direc_iter[i]);
            if (ip)
                std::fprintf(f, " %12.6f,%12.6f,%12.6f", ds.rms_ip_tot_iter[i], ds.rms_ip_ampl_iter[i],
                             ds.rms_ip_direc_iter[i]);
        } else {
            std::fprintf(f, " %8.3f", ds.rmsl[i]);
            if (ip) std::fprintf(f, ",%8.3f", ds.rmsip[i]);
        }
        std::fprintf(f, ", Damping factor %9.5f", ds.LCurve.damp_iter[i]);
        if (ip) std::fprintf(f, ", IP damping factor %7.4f", ds.LCurve.damp_ip_iter[i]);
        std::fputc('\n', f);
    }

    std::fprintf(f, "\n");
    std::fprintf(f, ip ? "Iterations resistivity and IP inversion\n" : "Iterations resistivity inversion\n");
    // The heading goes through fprintf as a format string, so the percent sign has to be doubled
    // to come out as one.
    std::fprintf(f, ip ? "Iter  App Res misfit   Model Res rough  Damping factor  Objective func Data misfit norm(%%) "
                         "Model rough norm    App IP misfit   Model IP rough  Damping factor IP  Objective func IP "
                         "Data misfit norm IP  Model rough norm IP\n"
                       : "Iter  App Res misfit   Model Res rough  Damping factor  Objective func Data misfit norm(%%) "
                         "Model rough norm\n");
    for (int32_t j = 1; j <= last; ++j) {
        // The misfit norm is multiplied by 100 to suit the percent heading, so 0.05 prints as
        // 5.0000000; the roughness norm is printed unscaled.
        std::fprintf(f, "%4d    %12.5f    %14.5f    %12.5f    %12.5f    %12.7f       %12.7f", j, ds.data_misfit_iter[j],
                     ds.model_rough_iter[j], ds.damp_fac_iter[j], ds.objective_iter[j],
                     ds.data_misfit_norm_iter[j] * 100.0f, ds.model_rough_norm_iter[j]);
        if (ip)
            std::fprintf(f, "   %12.5f    %14.5f      %12.6f        %12.5f      %12.7f          %12.7f",
                         ds.data_misfit_ip_iter[j], ds.model_rough_ip_iter[j], ds.damp_fac_ip_iter[j],
                         ds.objective_ip_iter[j], ds.data_misfit_norm_ip_iter[j] * 100.0f,
                         ds.model_rough_norm_ip_iter[j]);
        std::fputc('\n', f);
    }
}

void print_figures(Data_Set& ds, FILE* f)
{
    const Model_Grid& g = ds.Model_grid;
    // The first factor is widened so that the whole product is computed in 64 bits; the electrode
    // and dipole sizes further down are built from this value.
    const int64_t nodes = int64_t(g.lx) * g.ly * g.lz_total;
    if (ds.use_semi_structured_mesh == 0) {
        std::fprintf(f, "Finite-element mesh used %dx%dx%d=%d nodes\n", g.lx, g.ly, g.lz_total, int32_t(nodes));
        if (g.number_nodes_segment_max > 0)
            std::fprintf(f, "Maximum number of nodes in a segment is %d\n", g.number_nodes_segment_max);
    } else {
        std::fprintf(f, "Finite-element rectangular mesh %dx%dx%d=%d nodes\n", g.lx, g.ly, g.lz_total, int32_t(nodes));
        // The segment count is refreshed in the data set before the test below. Since g refers to
        // the same Model_grid, that test sees the new value, and moving this line after it would
        // test an old count.
        ds.Model_grid.num_splice = g.num_splice_x * g.num_splice_y;
        if (g.num_splice > 1) {
            // The segment run leaves the average node count of its segment meshes in the mesh record.
            std::fprintf(f, "Finite-element average number nodes in segment %d\n", ds.Semistructured.number_nodes_ss);
            std::fprintf(f, "Maximum number of nodes in a segment is %d\n", g.number_nodes_segment_max);
        } else {
            // Without segments, number_nodes_ss is the size of the whole semistructured mesh, not
            // an average over segments as in the branch above.
            std::fprintf(f, "Finite-element semistructured mesh used=%d nodes\nCapacitence matrix size is %lld\n",
                         ds.Semistructured.number_nodes_ss, static_cast<long long>(ds.Semistructured.coomatrix64.count));
        }
    }
    if (g.nwater > 0) std::fprintf(f, "Number of nodes used for water layer is %d\n", g.nwater);
    if (ds.array2 == 16) {
        std::fprintf(f, "Vector array resistivity direction scaling factor %8.5f\n", ds.vector_res_direction_fac);
        std::fprintf(f, "Vector array IP direction scaling factor %8.5f\n", ds.vector_ip_direction_fac);
        if (ds.LS_method.vector_use_direction_component == 1)
            std::fprintf(f, "Vector array direction misfit weight %8.5f, last unweighted direction misfit %8.5f\n",
                         ds.LS_method.rms_direc_weight, ds.LS_method.rms_direc_unweighted);
    }
    // Figures by iteration that the iteration sections do not carry: a line there that a
    // section of the file's first layout does not hold would end the iterations for its readers.
    const int32_t last = std::min(ds.nitcount_res, Data_Set::Iteration_History_Capacity - 1);
    // This list starts at iteration 0, unlike the all-series list below and the iteration tables,
    // which start at 1.
    if (ds.array2 == 16 && ds.LS_method.vector_use_direction_component == 1)
        for (int32_t n = 0; n <= last; ++n)
            std::fprintf(f, "%s %d %8.5f, direction weight %8.5f\n", Unweighted_Direction_Misfit_Caption, n,
                         ds.rms_direc_unweighted_iter[n], ds.rms_direc_weight_iter[n]);
    if (ds.ntime > 1)
        for (int32_t n = 1; n <= last; ++n)
            std::fprintf(f, "%s %d %8.3f\n", All_Series_Misfit_Caption, n, ds.rms_all_series_iter[n]);
    // Only the forward-model, factorisation, solve and mesh timers are kept; the Jacobian
    // stages and the roughness filter are not timed separately.
    std::fprintf(f,
                 "Time set %.2f  Time_fac %.2f Time solve %.2f\nNumber of CPU threads %d\ntime_jac1 %.2f time_jac2 "
                 "%.2f time_jac3 %.2f time_jac4 %.2f time_jac_mul %.2f time_jac %.2f\ntime_mesh %.2f\n"
                 "time_rough_filter %.3f\n",
                 ds.time_set * 0.001, ds.time_fac * 0.001, ds.time_solve * 0.001, omp_get_max_threads(), 0.0, 0.0, 0.0,
                 0.0, 0.0, 0.0, double(ds.mesh_time_total) * 0.001, 0.0);
    std::fprintf(f, "\nnum_cut_all %lld use_single_jacobian_file_segments %d\n", static_cast<long long>(ds.num_cut_all),
                 ds.use_single_jacobian_file_segments);
    // Both sizes are computed in 64 bits. For 1000 data and 5000 blocks, p is 5,000,000 and h is
    // 25,000,000; at 4 bytes per Jacobian entry and 8 per Hessian entry that prints 0.019 GB and
    // 0.186 GB.
    const int64_t p = int64_t(ds.mdata) * g.nmodel_blocks;
    const int64_t h = int64_t(g.nmodel_blocks) * g.nmodel_blocks;
    // A num_cut_all below 1 means no compressed entry count is available, so only the full sizes
    // are given.
    if (ds.num_cut_all < 1) {
        std::fprintf(f, "\nFull Jacobian  %dx%d=%lld (%.3f GB)\n", ds.mdata, g.nmodel_blocks, static_cast<long long>(p),
                     double(p) * 4 * Bytes_Per_Gib);
        std::fprintf(f, "Full Hessian  %dx%d=%lld (%.3f GB)\n", g.nmodel_blocks, g.nmodel_blocks,
                     static_cast<long long>(h), double(h) * 8 * Bytes_Per_Gib);
    } else {
        // q is the share of Jacobian entries kept. With 1,000,000 of 5,000,000 it is 0.2, and the
        // compression rate printed below is 1 / 0.2 = 5.0. An empty Jacobian gives 0 for both.
        const double q = p > 0 ? double(ds.num_cut_all) / double(p) : 0.0;
        std::fprintf(f, "\nData compression cut-off factor %.5f\n", ds.LS_method.cut_off);
        std::fprintf(f, "Compressed Jacobian %lld (%.3f GB).\n", static_cast<long long>(ds.num_cut_all),
                     double(ds.num_cut_all) * 4 * Bytes_Per_Gib);
        std::fprintf(f, "Full Jacobian size %dx%d=%lld (%.3f GB)\n", ds.mdata, g.nmodel_blocks,
                     static_cast<long long>(p), double(p) * 4 * Bytes_Per_Gib);
        std::fprintf(f, "Full Hessian size %dx%d=%lld (%.3f GB)\n", g.nmodel_blocks, g.nmodel_blocks,
                     static_cast<long long>(h), double(h) * 8 * Bytes_Per_Gib);
        std::fprintf(f, "Ratio of compressed to full Jacobian is %.6f.   Compression rate %.1f\n", q,
                     q > 0 ? 1.0 / q : 0.0);
    }
    const int64_t electrode_nodes = int64_t(ds.nelec_use) * nodes;
    std::fprintf(f, "\nNumber of electrodes used (%d) times rectangular mesh nodes (%d) is %lld (%.3f GB).\n",
                 ds.nelec_use, int32_t(nodes), static_cast<long long>(electrode_nodes),
                 double(electrode_nodes) * 4 * Bytes_Per_Gib);
    std::fprintf(f,
                 "Maximum number of electrodes times mesh nodes potentials in calculation is %lld (%.3f GB).\n",
                 static_cast<long long>(ds.max_potentials_nodes), double(ds.max_potentials_nodes) * 4 * Bytes_Per_Gib);
    if (ds.num_cp_dipoles > 0 && ds.use_dipoles_fem > 0) {
        const int64_t dipole_nodes = int64_t(ds.num_cp_dipoles) * nodes;
        std::fprintf(f, "\nNumber of dipoles times rectangular mesh nodes is %lld (%.3fGB).\n",
                     static_cast<long long>(dipole_nodes), double(dipole_nodes) * 4 * Bytes_Per_Gib);
    }
    // The IP values are held as plain ratios and multiplied by 1000 for mV/V: 0.012 prints as
    // 12.00. The Hessian ratio has no unit and is printed unscaled.
    if (ds.Data_ip.typeip > 0) {
        std::fprintf(f,
                     "\nAverage measured apparent I.P. value in mV/V is %.2f\nMedian measured apparent I.P. value in "
                     "mV/V is %.2f\n",
                     ds.ip_abs_average * 1000.0, ds.ipmedian * 1000.0);
        std::fprintf(f, "I.P. inversion reference model value used in mV/V %.2f\n", ds.LS_method.ip_refmodel * 1000.0);
        std::fprintf(f, "Ratio of I.P. to Resistivity Hessian %.4f\n\n", ds.ip_res_hessian_ratio);
    }
}

} // namespace

// Gives the signed misfit between an observed value o and a calculated value c. The factor affects
// only the plain difference; the logarithmic and relative forms ignore it.
float Error_Distribution_Difference(int32_t appres_inv, float o, float c, float factor)
{
    // Modes 0 and 3 use logarithms, any other mode the weighted difference. For o 110 and c 100,
    // mode 0 gives ln(1.1), about 0.095, while mode 3 takes the logarithm of the squares and gives
    // about 0.191. Squaring is what lets mode 3 accept negative values.
    if (appres_inv != 0 && appres_inv != 3) return (o - c) * factor;
    // The logarithm fails for a zero or (apparent resistivity) negative value; the relative
    // difference keeps such a point in the statistics instead of spoiling them.
    const bool log_exists = appres_inv == 0 ? (o > 0.0f && c > 0.0f) : (o != 0.0f && c != 0.0f);
    if (log_exists)
        return appres_inv == 0 ? static_cast<float>(std::log(double(o) / c))
                               : static_cast<float>(std::log(double(o) * o / (double(c) * c)));
    // Dividing by half the sum of the magnitudes keeps the result between -2 and 2, so one odd
    // point cannot dominate the RMS. For o -5 and c 10 it is 2 * (-15) / 15 = -2. Two zeros give 0
    // instead of a division by zero.
    const float sum = std::fabs(c) + std::fabs(o);
    return sum > 0.0f ? 2.0f * (o - c) / sum : 0.0f;
}

// Returns 1 if the file cannot be opened or fully written, otherwise the result of publishing it.
// The text must be a valid terminated string; it is passed as an argument, not as a format, so
// percent signs in it print unchanged.
int32_t Data_Set::Print_Summary(const char* text, Window* owner)
{
    // The run's reference stands in the user's IP reference until the run has ended.
    Held_Setting<float>& held_ip = held_settings.ip_user_set;
    // The reference is imposed twice: ip_refmodel_ori applies while the sensitivities are
    // calculated, and ip_refmodel replaces it before anything is written. Moving
    // CalculateSensitivity past the second call would run it under the other value.
    held_ip.Impose(ip_user_set, Run_Kind, Held_To, LS_method.ip_refmodel_ori);
    Update_Progress("Saving inversion information", 0);
    if (nitcount > 0) {
        // Clearing the flag forces a fresh calculation and keeps old values out of the file:
        // print_sensitivities writes nothing unless the flag is 1 again. When nitcount is 0 the
        // flag and values are left as they were.
        Sens_reso.sens_reso_done = 0;
        Update_Progress("Saving sensitivity information", 0);
        CalculateSensitivity();
    }
    held_ip.Impose(ip_user_set, Run_Kind, Held_To, LS_method.ip_refmodel);
    Update_Progress("Saving topography information", 0);
    // Append mode keeps what the iterations have already written to the file; opening it for
    // writing would erase that.
    FILE* f = std::fopen(Inverse_Model_Output_Path(*this), "a");
    if (!f) {
        char message[Path_Capacity + 40];
        std::snprintf(message, sizeof message, "Error in opening file\n%s.", inv_file_name);
        Message_Box(nullptr, message, "File open error", Box_Ok | Box_Icon_Exclamation);
        return 1;
    }
    // The stream is shared through the data set for as long as it is open. It has to be set back
    // to nullptr after the close, or the member would point to a closed stream.
    output_stream = f;
    std::fprintf(f, "Topography removal parameters\n0.00, 0.00, 0.00, 0.00, %.3f\n",
                 double(Model_grid.Topography.average) * spxx);
    print_distorted_topography(*this, f);
    print_finer_topography(*this, f);
    std::fflush(f);
    print_sensitivities(*this, f);
    print_reference_model(*this, f);
    // Flushing here hands all the sections so far to the system before the model resolution step
    // starts.
    std::fflush(f);
    // The value indexes rmsl directly, so it needs a lower bound as well; the loops in the tables
    // simply do not run for a negative count.
    const int32_t last = std::clamp(nitcount_res, 0, Iteration_History_Capacity - 1);
    Print_Model_Resolution_Section(*this, f, rmsl[last], owner);
    Update_Progress("Saving inversion parameters", 0);
    std::fprintf(f, "\nInversion parameters used\n");
    Save_Inversion_Parameters(*this, f);
    std::fprintf(f, "\n");
    print_error_distribution(*this, f);
    print_iteration_summary(*this, f);
    print_figures(*this, f);
    std::fprintf(f, "\n%s\n", text);
    // The error state has to be read while the stream is still open. It also catches failures of
    // earlier writes, whose return values are not checked one by one.
    bool written = std::fflush(f) == 0 && std::ferror(f) == 0;
    // The close comes first in the condition so that it runs even after a failed flush. Swapping
    // the operands would leave the file open in that case. The close can itself report a failed
    // write.
    written = std::fclose(f) == 0 && written;
    output_stream = nullptr;
    if (!written) {
        Report_Inverse_Model_Write_Error(inv_file_name);
        return 1;
    }
    // Reached only after a clean flush and close, so a partly written file is never published.
    return Publish_Inverse_Model_File(*this);
}

// Iteration 0 creates the log with the parameter block, and each later call appends one line.
// Calls must come once per iteration and in order, because the running total is built up from call
// to call. If the file cannot be opened, the function returns without a message.
void Save_Time_Inversion_File(Data_Set& ds, int32_t iteration)
{
    LS_Method& ls = ds.LS_method;
    if (iteration == 0) {
        FILE* f = Create_Work_File(ds.time_inv_file);
        if (!f) return;
        // The block shows the norms the person chose; the first iteration runs with L2.
        const int32_t data_norm = ls.dataconstr, model_norm = ls.modelconstr;
        // The two norms are exchanged only around Save_Inversion_Parameters, which receives the
        // whole data set. They must be put back before leaving, so an early return added between
        // here and the restore would let the inversion continue with the wrong norms.
        ls.dataconstr = ls.dataconstr_save;
        ls.modelconstr = ls.modelconstr_save;
        Save_Inversion_Parameters(ds, f);
        ls.dataconstr = data_norm;
        ls.modelconstr = model_norm;
        std::fprintf(f, "\nNumber data %d model %d\n", ds.mdata, ds.Model_grid.nmodel_blocks);
        std::fclose(f);
        return;
    }
    // The iteration number indexes fixed-size histories, so numbers outside them produce no line.
    if (iteration < 1 || iteration >= Data_Set::Iteration_History_Capacity) return;
    FILE* f = Append_Work_File(ds.time_inv_file);
    if (!f) return;
    // The total restarts with iteration 1, so a second run on the same data set does not carry on
    // from the first. Times of 12.5 s and 10.0 s give 22.50 and 10.00 on the second line: total
    // first, then the iteration's own time.
    if (iteration == 1) ds.time_log_total = 0;
    ds.time_log_total += ds.time_iter[iteration];
    std::fprintf(f,
                 ls.dataconstr != 0 ? "Iteration %2d - Time taken in seconds %12.2f,%12.2f     Abs error"
                                    : "Iteration %2d - Time taken in seconds %12.2f,%12.2f     RMS error",
                 iteration, ds.time_log_total, ds.time_iter[iteration]);
    const bool ip = ds.Data_ip.typeip > 0;
    if (ls.vector_use_direction_component == 1) {
        // The log is written before the iteration is saved: the iteration's own misfits are
        // those the misfit calculation has just left, not yet the histories.
        std::fprintf(f, " %12.8f,%12.8f,%12.8f", ls.rms_tot, ls.rms_ampl, ls.rms_direc);
        if (ip) std::fprintf(f, " %12.8f,%12.8f,%12.8f", ls.rms_ip_tot, ls.rms_ip_ampl, ls.rms_ip_direc);
    } else {
        // The two misfits are scaled differently: an rmsl of 0.052 prints as 5.200, while an
        // rmslogip of 0.0031 prints as 3.100.
        std::fprintf(f, " %8.3f", ds.rmsl[iteration] * 100.0f);
        if (ip) std::fprintf(f, ",%8.3f", ds.rmslogip * 1000.0f);
    }
    std::fprintf(f, ", Damping factor %8.5f", ds.LCurve.damp_iter[iteration]);
    if (ip) std::fprintf(f, ", IP damping factor %6.4f", ds.LCurve.damp_ip_iter[iteration]);
    std::fprintf(f, " time mesh %.2f\n", double(ds.mesh_time_total) * 0.001);
    std::fclose(f);
}
