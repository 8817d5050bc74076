// Reader of inversion-parameter files: Data_Set::readinvset, the start-up read of the default
// file and the read command.
//
// The text is searched for a fixed list of key phrases (case-sensitive), each label line
// belonging to the longest key it begins with (parameter_key_scan.h). For each key found,
// the rest of its line is skipped and the next number is read, across line ends. Before any
// setting changes, every value is checked to be one number of the kind its row reads (no
// decimal comma, no text joined to it, no fraction where a whole number belongs, none beyond
// the single-precision settings, none missing); a file that fails is refused with the key and
// the line. Every value is then clamped to its range before it is stored, so a hand-edited
// file cannot put a setting outside what the inversion accepts, and each clamp is said in the
// report. A setting whose key is absent keeps its value. The rows run in a fixed order
// because some read settings set by earlier ones (the minimum damping is bounded by the
// initial damping, the IP reference damping may copy the resistivity one).
#include "core/inversion_parameters.h"
#include "core/parameter_key_scan.h"

#include "core/chunked_file_io.h"
#include "core/data_set.h"
#include "core/file_names.h"
#include "core/progress.h"
#include "core/trace_file.h"
#include "core/window_drawing.h"
#include "platform/canvas.h"
#include "platform/file_io.h"
#include "platform/memory.h"
#include "platform/message_box.h"
#include "platform/window.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace parameter_keys;

namespace {

// The main window's face for the report lines, held for one read. The lines go straight
// onto the window, as every reader's report does; the back buffer keeps only what the
// model display draws.
struct Report_Face {
    // The window is kept only because the destructor must hand it back together with the canvas. A
    // null main window is accepted and leaves the canvas null, so a read without a window still
    // works.
    Window* window;
    // Null when there is no main window. The line height and the release below both test it, so
    // any new use of it needs the same test.
    Canvas* canvas;
    explicit Report_Face(Window* main_window)
        : window(main_window), canvas(main_window ? Get_Window_Canvas(main_window) : nullptr)
    {
    }
    // Runs on every way out of the read, the early refusals included, so no return statement has
    // to release the canvas itself.
    ~Report_Face()
    {
        // Only a canvas that was obtained is given back. With a null window there is nothing to
        // release.
        if (canvas) Release_Window_Canvas(window);
    }
    // A copy would hold the same canvas and release it a second time when it went out of scope, so
    // copying and assignment are both ruled out.
    Report_Face(const Report_Face&) = delete;
    Report_Face& operator=(const Report_Face&) = delete;
    // One text height of the window's font: the first line's y and the step between lines.
    int line_height() const
    {
        // Without a canvas the height counts as 0, which the next line turns into the fallback.
        const int height = canvas ? canvas->Get_Text_Metrics().height : 0;
        // A height of 0 or less would print every report line on top of the last one, so 16 is
        // used then. A font 20 high gives 20.
        return height > 0 ? height : 16;
    }
};

// Rows 1 to 131 of the key list, in their order.
void Apply_Setting_Rows(Data_Set& ds, Key_Scan& k, bool& mesh_type_found)
{
    // These are references, not copies: each row writes straight into the data set and there is no
    // undo. That is why readinvset checks the whole file for bad values before it lets this
    // function loose on real text.
    LS_Method& ls = ds.LS_method;
    Model_Grid& mg = ds.Model_grid;
    SemiStructured& ss = ds.Semistructured;
    Time_Lapse& tl = ds.time_lapse_inv;
    Data_Filter& df = ds.Data_filter;
    Sens_Reso& sr = ds.Sens_reso;
    Limits_Record& lim = ds.Data_lim_sys;

    // The pattern of most rows: look for the key, read the number after it, bring it into range,
    // store it, then report the stored value rather than the one read. An initial damping of 25 in
    // the file is stored and shown as 10.00. When the key is absent the body is skipped and the
    // setting stays as it was.
    if (k.find("Initial damping factor")) {
        ls.fmarq1 = k.limit(k.next_float(), 0.03, 10.0);
        k.say("Initial damping factor  %.2f", ls.fmarq1);
    }
    if (k.find("Minimum damping factor")) {
        // The upper bound is the initial damping as it stands now, from the row above or, if that
        // key is absent, from memory. With an initial damping of 0.15, a minimum of 0.5 is stored
        // as 0.15. Moving this row before the other would bound it by the old value.
        ls.fmarqm = k.limit(k.next_float(), 0.0001, ls.fmarq1);
        k.say("Minimum damping factor  %.4f", ls.fmarqm);
    }
    if (k.find("Line search option", 'w')) {
        ls.line_search = k.flag(k.next_int());
        k.say("Use local line search  %d", ls.line_search);
    }
    // The search is case-sensitive, so this key and "RMS CONVERGENCE LIMIT" further down stay two
    // separate settings with separate fields. Changing the case of either key would break the
    // match with files already saved.
    if (k.find("Convergence limit")) {
        ls.rms_convergence_limit = k.limit(k.next_float(), 0.1, 5.0);
        k.say("Minimum change in data misfit for convergence  %.2f", ls.rms_convergence_limit);
    }
    if (k.find("Minimum change in RMS error")) {
        ls.min_rms_delta = k.limit(k.next_float(), 0.1, 10.0);
        k.say("Minimum change in data misfit for line search  %.2f", ls.min_rms_delta);
    }
    if (k.find("Number of iterations", 'w')) {
        ls.nit = k.limit(k.next_int(), 1, 30);
        k.say("Number of iterations  %d", ls.nit);
    }
    if (k.find("Vertical to horizontal flatness filter")) {
        // The filter weights have a floor but no ceiling: -2 becomes 0, while 50 is kept as it is.
        ls.flatness_filter_ratio_z = k.at_least(k.next_float(), 0.0);
        k.say("Vertical to horizontal roughness filter weight  %.2f", ls.flatness_filter_ratio_z);
    }
    if (k.find("X horizontal flatness filter weight")) {
        ls.flatness_filter_weight_x = k.at_least(k.next_float(), 0.0);
        k.say("Weight for X roughness filter  %.2f", ls.flatness_filter_weight_x);
    }
    if (k.find("Y horizontal flatness filter weight")) {
        ls.flatness_filter_weight_y = k.at_least(k.next_float(), 0.0);
        k.say("Weight for Y roughness filter  %.2f", ls.flatness_filter_weight_y);
    }
    // This phrase is also the start of "Number of nodes between adjacent borehole electrodes",
    // which has its own row below. The rule that a label line belongs to the longest key it begins
    // with keeps the borehole value out of this row.
    if (k.find("Number of nodes between adjacent", 'w')) {
        k.next_int(); // the mesh generators are built for 4 nodes per block side only
        mg.nenodes = 4;
        k.say("Number of nodes between adjacent model grid lines  %d", mg.nenodes);
    }
    if (k.find("Include smoothing of model resistivity", 'w')) {
        ls.olden = k.flag(k.next_int());
        k.say(ls.olden == 1 ? "Roughness filter also applied directly on model resistivity"
                            : "Roughness filter applied only to changes in model resistivity");
    }
    // Some rows are separate functions so that the single-key readers can apply the same rule to a
    // block in memory. A change to such a row therefore alters both ways of reading.
    row_damping_increase_depth(ls, k);
    if (k.find("Type of topographical modeling", 'w')) {
        mg.tcal = k.next_int();
        k.say("Type of topography modelling  %d", mg.tcal);
    }
    if (k.find("Factor for damped topography model")) {
        mg.topo_damp_factor = k.limit(k.next_float(), 0.0, 0.2);
        k.say("Factor for damped distorted grid  %.2f", mg.topo_damp_factor);
    }
    if (k.find("Type of topography trend", 'w')) {
        mg.topo_trend_type = k.flag(k.next_int());
        k.say("Type of topography trend removal  %d", mg.topo_trend_type);
    }
    row_robust_data_constrain(ls, k);
    if (k.find("Cutoff factor for data constrain")) {
        ls.eps = k.limit(k.next_float(), 0.0001, 10.0);
        k.say("Cutoff factor value for data L1 constraint  %.4f", ls.eps);
    }
    row_robust_model_constrain(ls, k);
    if (k.find("Cutoff factor for model constrain")) {
        ls.epsm = k.limit(k.next_float(), 0.0001, 10.0);
        k.say("Cutoff factor value for model L1 constraint  %.4f", ls.epsm);
    }
    if (k.find("Thickness of first layer")) {
        mg.thick1 = k.limit(k.next_float(), 0.1, 10.0);
        k.say("Ratio of thicknes of first layer to minimum model grid spacing  %.2f", mg.thick1);
    }
    if (k.find("Factor to increase thickness")) {
        mg.thickinc = k.limit(k.next_float(), 1.0, 1.5);
        k.say("Factor to increase thickness of layers with depth  %.2f", mg.thickinc);
    }
    if (k.find("Factor to increase model depth range")) {
        mg.scaledepth = k.limit(k.next_float(), 0.1, 10.0);
        k.say("Multiplication factor to increase maximum depth of model layers  %.2f", mg.scaledepth);
    }
    if (k.find("RMS CONVERGENCE LIMIT")) {
        ls.rms_convergence_percent = k.limit(k.next_float(), 0.1, 10.0);
        k.say("RMS convergence limit  %.2f%%", ls.rms_convergence_percent);
    }
    if (k.find("USE LOGARITHM OF APPARENT RESISTIVITY", 'w')) {
        k.next_int(); // only the logarithm of the apparent resistivity is inverted
        ds.appres_inv = 0;
        k.say("Inversion using logarithm of apparent resistivity.");
    }
    if (k.find("IP DAMPING FACTOR")) {
        // Both bounds are fields of the settings object, not constants, so they must hold their
        // final values before this row runs.
        ls.ip_damping_factor = k.limit(k.next_float(), ls.ip_damping_min, ls.ip_damping_max);
        // Called after the store, so that it finds the new factor in place and not the one from
        // before the read.
        ls.Set_Damping_Factor_IP();
        k.say("IP damping factor value %.3f", ls.ip_damping_factor);
    }
    if (k.find("USE AUTOMATIC IP DAMPING FACTOR", 'w')) {
        ls.auto_ip_damping = k.flag(k.next_int());
        k.say("Use automatic IP model damping factor  %d.", ls.auto_ip_damping);
    }
    // Stands outside the test on purpose to be noticed: it runs whether or not the key was found,
    // so the setting is 0 after every read and the value in the file only reaches the report line.
    // It also runs while keys are merely gathered, which is why Reader_Keys saves and restores
    // this field.
    ls.auto_ip_damping = 0;
    if (k.find("CUTOFF FACTOR FOR LOW POTENTIALS")) {
        // The file holds the cutoff, but the filter setting is its reciprocal. The range 0.0005 to
        // 0.02 therefore gives ratios from 2000 down to 50, and a cutoff of 0.001 is stored as
        // 1000. The lower bound also keeps the division away from zero. The report shows the
        // cutoff, as the user typed it.
        const double cutoff = k.limit(k.next_float(), 0.0005, 0.02);
        df.gfcut_ratio = static_cast<float>(1.0 / cutoff);
        k.say("Cutoff factor to remove pow potentials is %.4f", cutoff);
    }
    if (k.find("LIMIT RESISTIVITY VALUES", 'w')) {
        ls.limit_resistivity = k.flag(k.next_int());
        k.say("Use range bound model resistivity  %d.", ls.limit_resistivity);
    }
    if (k.find("Lower limit factor")) {
        ls.rangelow = k.limit(k.next_float(), 0.02, 0.1);
        k.say("Lower resistivity range factor  %.2f.", ls.rangelow);
    }
    if (k.find("Upper limit factor")) {
        ls.rangeup = k.limit(k.next_float(), 10.0, 50.0);
        k.say("Upper resistivity range factor  %.1f.", ls.rangeup);
    }
    if (k.find("Type of reference resistivity (0=average,1=first iteration)", 'w')) {
        ls.reference_resistivity_type = k.flag(k.next_int());
        k.say("Type of reference resistivity to limit range of resistivity values  %d.",
              ls.reference_resistivity_type);
    }
    // Like the automatic IP damping above, this is reset on every pass, key or no key, so the type
    // is 0 once the rows have run. Reader_Keys has to preserve this field as well.
    ls.reference_resistivity_type = 0;
    if (k.find("Type of optimisation method", 'w')) {
        // Only 0 selects Gauss-Newton. Every other number is stored as 2, so a file with 1 ends up
        // with the conjugate-gradient method. The model resolution row further down depends on
        // this result.
        const int method = k.next_int();
        ls.incomplete_solve = k.changed(method, method == 0 ? 0 : 2);
        k.say(ls.incomplete_solve == 0 ? "Gauss-Newton method is used to solve least-squares equation"
                                       : "Linear conjugate-gradient method is used to solve least-squares equation");
    }
    // Begins with the same words as the "Convergence limit" key near the top. The longer key
    // claims this label line, so the solver limit is not taken for the data misfit limit.
    if (k.find("Convergence limit for Incomplete")) {
        ls.cg_convlim = k.limit(k.next_float(), 0.001, 0.015);
        // Stored as a fraction and reported in percent: 0.015 is shown as 1.50%.
        k.say("Convergence limit for linear conjugate gradient method %.2f%%", ls.cg_convlim * 100.0);
    }
    if (k.find("Use data compression with", 'w')) {
        ls.data_compression = k.flag(k.next_int());
        k.say("Use wavelet compression for Jacobian matrix  %d", ls.data_compression);
    }
    // The switch for the reference model is read before its damping, in the order of the key list.
    // Reader_Keys gathers the keys in this same order, and callers of Inversion_Parameter_Keys are
    // promised it.
    row_use_reference_model(ls, k);
    row_reference_model_damping(ls, k);
    if (k.find("Reduce effect of side blocks", 'w')) {
        const int read = k.next_int();
        // The stored degree is 0, 1, 2, 3 or 5. Negative numbers become 0, while 4 and everything
        // above 5 become 5: a file with 4 gives "Truncate", and one with -1 gives "None".
        const int side = read < 0 ? 0 : read == 4 || read > 5 ? 5 : read;
        ls.reduceside = k.changed(read, side);
        // The empty entry only keeps the positions right, so that 5 lands on "Truncate". It is not
        // printed, because the line above turns 4 into 5.
        static const char* const degree[] = {"None", "Slight", "Moderate", "Severe", "", "Truncate"};
        k.say("Degree to reduce effect of model cells at sides  %s", degree[side]);
    }
    if (k.find("Use higher damping for first layer", 'w')) {
        ls.first_layer_damping = k.flag(k.next_int());
        k.say("Use extra damping factor for first layer  %d", ls.first_layer_damping);
    }
    if (k.find("Extra damping factor for first layer")) {
        ls.first_layer_damping_factor = k.limit(k.next_float(), 1.0, 100.0);
        k.say("Extra damping factor weight for first layer  %.2f", ls.first_layer_damping_factor);
    }
    if (k.find("Automatically re-sort data points", 'w')) {
        df.auto_resort_data = k.flag(k.next_int());
        k.say("Resort data points according to electrodes positions  %d", df.auto_resort_data);
    }
    if (k.find("Automatically switch electrodes for negative geometric factor", 'w')) {
        df.auto_switch_electrodes = k.flag(k.next_int());
        k.say("Switch electrodes if array has negative geometric factor  %d", df.auto_switch_electrodes);
    }
    if (k.find("Automatically force apparent resistivity values to be positive", 'w')) {
        df.force_positive_appres = k.flag(k.next_int());
        k.say("Force apparent resistivity values to be positive  %d", df.force_positive_appres);
    }
    if (k.find("Scale Incomplete Gauss-Newton method", 'w')) {
        ls.scale_cg = k.flag(k.next_int());
        k.say("Scale least-squares matrix for linear conjugate method  %d", ls.scale_cg);
    }
    if (k.find("Use uniform filter weight", 'w')) {
        ls.uniform_filter_weights = k.flag(k.next_int());
        k.say("Use uniform roughness filter weights  %d", ls.uniform_filter_weights);
    }
    if (k.find("Type of IP constraint", 'w')) {
        ls.ip_constraint_type = k.flag(k.next_int());
        k.say("Type of IP model and data constraints  %d", ls.ip_constraint_type);
    }
    if (k.find("Type of IP transform", 'w')) {
        const int transform = k.next_int();
        // Allowed codes are 0, 1 and 3. Anything else, 2 included, is stored as 3, the range bound
        // transform, and not as the nearest allowed code.
        ls.transip = k.changed(transform, (transform == 0 || transform == 1 || transform == 3) ? transform : 3);
        k.say("Type of IP transformation method  %s",
              ls.transip == 0 ? "None" : ls.transip == 1 ? "Square-root" : "Range Bound");
    }
    if (k.find("Lower limit for IP model value")) {
        // The file gives the IP limits in units a thousand times smaller than the stored ones. A
        // minimum of -1.0 is stored as -0.001 and one of 10 as 0.01. The local variable keeps the
        // file's units for the report line.
        const float minimum = k.limit(k.next_float(), -1.0, 10.0);
        ls.mip_min = minimum / 1000.0f;
        k.say("IP Model minimum value allowed  %.1f", minimum);
    }
    if (k.find("Upper limit for IP model value")) {
        // Same scaling as the minimum: 50 is stored as 0.05 and 900 as 0.9. The two ranges, -1 to
        // 10 and 50 to 900, do not meet, so the maximum stays above a minimum read from the same
        // file.
        const float maximum = k.limit(k.next_float(), 50.0, 900.0);
        ls.mip_max = maximum / 1000.0f;
        k.say("IP Model maximum value allowed  %.1f", maximum);
    }
    if (k.find("Reference model resistivity multiplication factor")) {
        ls.reference_model_factor = k.limit(k.next_float(), 0.01, 100.0);
        k.say("Reference model multiplication factor  %.2f.", ls.reference_model_factor);
    }
    if (k.find("Use horizontal diagonal filter", 'w')) {
        ls.diagonal_filter_xy = k.flag(k.next_int());
        // The vertical and cross-diagonal filters are built on top of the horizontal one.
        if (ls.diagonal_filter_cross == 1) {
            // No row reads the vertical and cross-diagonal flags, so the values tested here are
            // the ones held in memory from before this read. readinvset clears both at its end,
            // but the horizontal filter switched on here stays on.
            ls.diagonal_filter_vertical = 1;
            ls.diagonal_filter_xy = 1;
        } else if (ls.diagonal_filter_vertical == 1) {
            ls.diagonal_filter_xy = 1;
        }
        k.say("Use diagonal XY filter  %d.", ls.diagonal_filter_xy);
    }
    if (k.find("Point electrode inversion settings", 'w')) {
        mg.nudge_point_elec = k.flag(k.next_int());
        k.say(mg.nudge_point_elec == 1 ? "Node nudged to point electrode position."
                                       : "Interpolation method used for electrode not on a node.");
    }
    if (k.find("Type of time lapse inversion constraint", 'w')) {
        ls.time_constraint_type = k.limit(k.next_int(), 0, 2);
        k.say("4-D time-lapse constraint  %d.", ls.time_constraint_type);
    }
    if (k.find("Cross time model damping factor")) {
        ls.cross_time_damping = k.limit(k.next_float(), 0.0, 10.0);
        k.say("4-D time-lapse damping factor  %.3f.", ls.cross_time_damping);
    }
    if (k.find("Number of nodes between adjacent borehole electrodes", 'w')) {
        // Borehole node density is limited to 2, 3 or 4: a file with 8 gives 4.
        mg.uniform_z_layer = k.limit(k.next_int(), 2, 4);
        k.say("Nodes density for borehole electrodes  %d", mg.uniform_z_layer);
    }
    if (k.find("Weight for diagonal components")) {
        ls.diagonal_filter_weight = k.limit(k.next_float(), 0.2, 5.0);
        k.say("Diagonal filter damping factor  %.3f.", ls.diagonal_filter_weight);
    }
    if (k.find("Calculate model resolution?", 'w')) {
        sr.Cal_Model_Resolution = k.flag(k.next_int());
        // The closing adjustment switches the resolution off under the incomplete solver,
        // which forms no normal matrix (the method and compression rows come before this one).
        ds.resolution_not_given =
            sr.Cal_Model_Resolution == 1 && (ls.incomplete_solve != 0 || ls.data_compression > 0 || ds.appres_inv == 1);
        if (ds.resolution_not_given)
            k.say("Model resolution is asked for but not calculated: the incomplete Gauss-Newton method forms no "
                  "model resolution. Choose the Gauss-Newton method to have it.");
        else if (sr.Cal_Model_Resolution == 1)
            k.say("Calculate model resolution.");
    }
    if (k.find("Use apparent IP data in resistivity inversion", 'w')) {
        // Kept in files for older versions; it no longer sets anything.
        k.say("Use apparent IP data in resistivity inversion.  %d", k.flag(k.next_int()));
    }
    if (k.find("Use geometric factor relative error", 'w')) {
        // The number is read as a float and cut to a whole one, so 1.0 becomes 1, before flag01
        // reduces it to a flag.
        ds.use_geofac_error_filter = flag01(static_cast<int>(k.next_float()));
        k.say("Use geometric factor relative error to remove potentially unstable arrays?  %d",
              ds.use_geofac_error_filter);
    }
    if (k.find("Geometric factor relative error cutoff value")) {
        ds.geofac_error_limit = k.limit(k.next_float(), 3.0, 15.0);
        k.say("Geometric factor relative error cutoff value %.2f", ds.geofac_error_limit);
    }
    if (k.find("Refine topography for model grid", 'w')) {
        mg.Topography.refine_topography = k.flag(k.next_int());
        k.say("Refine topography for model grid?  %d", mg.Topography.refine_topography);
    }
    if (k.find("Vertical mesh size", 'w')) {
        mg.meshz = k.limit(k.next_int(), 0, 3);
        k.say("Vertical mesh size  %d", mg.meshz);
    }
    if (k.find("Reduce time-lapse damping factor after each iteration", 'w')) {
        const int reduce = k.next_int();
        // A number outside 0 to 2 falls back to 0 instead of the nearest bound: 5 turns the
        // reduction off rather than giving 2. Using a plain range limit here would change what
        // such files do.
        tl.reduce_time_damping = k.changed(reduce, (reduce < 0 || reduce > 2) ? 0 : reduce);
        k.say("Reduce time-lapse damping factor after each iteration  %d", tl.reduce_time_damping);
    }
    if (k.find("Type of reference model constraint", 'w')) {
        const int type = k.next_int();
        // Out-of-range types become 0, not the nearer bound, so 3 is read as type 0.
        ls.reference_model_type = k.changed(type, (type < 0 || type > 1) ? 0 : type);
        k.say("Type of reference model  %d", ls.reference_model_type);
    }
    if (k.find("Use reference model", 'w')) {
        const int use = k.next_int();
        // Here the fallback goes the other way: any number but 0 and 1 is stored as 1, so 2 or -1
        // switches the reference model on.
        ls.use_reference_model = k.changed(use, (use == 0 || use == 1) ? use : 1);
    }
    if (k.find("all potentials", 'w')) {
        mg.always_load_potentials_Jacobian_ram = k.flag(k.next_int());
        k.say(mg.always_load_potentials_Jacobian_ram == 1
                  ? "Always try to load all potentials into RAM for Jacobian calculations."
                  : "Read potentials from disk file only when needed for Jacobian calculations.");
    }
    // The search is case-sensitive and files may carry either spelling. The second is looked for
    // only when the first was not found, so one value is read at most.
    const bool marquardt = k.find("Use combined Marquardt", 'w') || k.find_else("Use Combined Marquardt", 'w');
    if (marquardt) ls.combined_marquardt = k.flag(k.next_int());
    // The weight has its own key and is read even when the switch is absent, since either can
    // stand in a file without the other.
    const bool marquardt_weight = k.find_next("Weight for Marquardt method");
    if (marquardt_weight) ls.marquardt_weight = k.at_least(k.next_float(), 0.0);
    // One report line covers both settings. It is written when either key was found and shows the
    // values now in force, so a file that gives only the weight is reported with the switch
    // already in memory.
    if (marquardt || marquardt_weight) {
        if (ls.combined_marquardt == 1)
            k.say("Combined Marquardt and Occam inversion used with weight %.3f", ls.marquardt_weight);
        else
            k.say("Combined Marquardt and Occam inversion not used");
    }
    if (k.find("compression cut-off")) {
        ls.cut_off = k.limit(k.next_float(), 0.0001, 0.02);
        // Both fields must carry the same cutoff after a read. Setting just one would leave the
        // copy at the value from before.
        ls.cut_off_copy = ls.cut_off;
        k.say("Value of data compression cut-off factor %.5f", ls.cut_off);
    }
    if (k.find("remove negative", 'w')) {
        ds.remove_negative_calculated = k.flag(k.next_int());
        k.say(ds.remove_negative_calculated == 1
                  ? "Negative calculated apparent resistivity automatically removed when using logarithm"
                  : "Negative calculated apparent resistivity not automatically removed when using logarithm");
    }
    if (k.find("range of horizontal", 'w')) {
        const int extend = k.next_int();
        // Stored values are 0 to 3, and anything else becomes 0. The report shows one more than is
        // stored, so 1 is announced as 2 cells and 3 as 4 cells. readinvset sets the field back to
        // 0 once all rows have run.
        ls.extended_horizontal_filter = k.changed(extend, (extend < 0 || extend > 3) ? 0 : extend);
        if (ls.extended_horizontal_filter == 0)
            k.say("Range of horizontal filter not extended");
        else
            k.say("Range of horizontal filter extended by %d cells", ls.extended_horizontal_filter + 1);
    }
    // Runs after the reference model damping row, because the IP reference damping may take over
    // the resistivity one, which has to be final by then.
    row_same_reference_damping(ls, k);
    row_zero_reference_ip(ls, k);
    if (k.find("extra iterations", 'w')) {
        ls.default_extra_iterations = k.limit(k.next_int(), 0, 10);
        k.say("Default number of extra iterations to add %d", ls.default_extra_iterations);
    }
    if (k.find("amplitude of potentials", 'w')) {
        ls.complex_forward_model_type_method_cal_app_values = k.flag(k.next_int());
        if (ls.complex_forward_model_type_method_cal_app_values == 1)
            k.say("Amplitude of potentials used in apparent resistivity and IP calculations");
    }
    // The rows from here down to the model error one have no report line of their own. In an
    // ordinary read the report mentions them only when a value had to be changed.
    if (k.find("with large meshes if program", 'w')) ls.auto_continue_large = k.flag(k.next_int());
    // The first letter is left out of the key so that both "Type" and "type" match in a
    // case-sensitive search.
    if (k.find("ype of scaling used", 'w')) ds.error_scaling_type = k.flag(k.next_int());
    // The key for the y direction starts with this whole phrase. The longest-key rule gives each
    // label line to its own row, so the x count does not pick up the y value.
    if (k.find("Number of times to subdivide mesh", 'w')) mg.num_splice_x = k.limit(k.next_int(), 1, 5);
    if (k.find_next("Number of times to subdivide mesh in y-direction", 'w'))
        mg.num_splice_y = k.limit(k.next_int(), 1, 5);
    if (k.find_next("Number of model blocks to extend subdivided mesh", 'w'))
        mg.segment_overlap = k.limit(k.next_int(), 3, 8);
    // Files from before the Jacobian approximation option end the segment group here.
    if (k.find_next("Type of approximation of Jacobian values", 'T')) mg.outside_segment_approx = k.flag(k.next_int());
    if (k.find("point-spread function", 'w')) sr.cal_point_spread = k.flag(k.next_int());
    if (k.find("model error from covariance", 'w')) sr.cal_model_error = k.flag(k.next_int());
    // The result of each search in this group is kept, because the closing call below has to know
    // whether any of the four keys was in the file.
    const bool sensitivity = k.find("electrodes using sensitivity values", 'w');
    if (sensitivity) ls.sens_constraint = k.flag(k.next_int());
    // The limits of Set_Sensitivity_Constraints_Limits, said when they apply.
    const bool damp_factor = k.find_next("Damping factor increase to reduce variations");
    if (damp_factor) ls.bore_damp_fac = k.limit(k.next_float(), 1.5, 10.0);
    const bool damp_rate = k.find_next("Rate of damping factor reduction with sensitivity");
    if (damp_rate) ls.bore_damp_rate = k.limit(k.next_float(), 0.05, 5.0);
    const bool damp_cutoff = k.find_next("Cutoff sensitivity values to set higher damping factor");
    if (damp_cutoff) ls.damp_sens_cutoff = k.limit(k.next_float(), 0.01, 0.6);
    // Called once, after all four values are stored, so that it sees the complete set and not a
    // mixture of new and old ones. If none of the keys is present it is not called and the
    // settings stay as they were.
    if (sensitivity || damp_factor || damp_rate || damp_cutoff) ls.Set_Sensitivity_Constraints_Limits();
    if (k.find("bottom buffer nodes", 'w')) {
        mg.nbot_buf_base = k.limit(k.next_int(), 6, 14);
        k.say("Number of bottom buffer nodes set is %d,", mg.nbot_buf_base);
    }
    if (k.find("Factor to reduce damping factor")) {
        // The ceiling of 0.95 keeps the factor below 1, and the floor of 0.3 keeps one step from
        // removing most of the damping at once. A file with 1.0 gives 0.95.
        ls.reduce_damping_factor = k.limit(k.next_float(), 0.3, 0.95);
    }
    // This phrase opens the next key as well. A label that goes on with "as reference model in
    // time-lapse inversion" belongs to that longer key and leaves this row alone, so shortening
    // the key below would merge the two settings.
    if (k.find("Use model from previous inversion", 'w')) tl.use_previous_model = k.limit(k.next_int(), 0, 3);
    if (k.find("Use model from previous inversion as reference model in time-lapse inversion", 'w'))
        tl.previous_model_as_reference = k.flag(k.next_int());
    if (k.find("Iteration number for model from previous inversion", 'w'))
        tl.previous_model_iteration = k.limit(k.next_int(), 1, 40);
    if (k.find("Type of asymmetric time-lapse constraint", 'w'))
        tl.type_asymmetric_constraint = k.limit(k.next_int(), 0, 3);
    // The limits of the time-lapse penalty and barrier settings are written only in these rows, so
    // a change of an accepted range belongs here. An exponent of 10 is raised to 20, and a sigma
    // of 0.5 is lowered to 0.1.
    if (k.find("Exponent for power penalty")) tl.power_penalty_exponent = k.limit(k.next_float(), 20.0, 40.0);
    if (k.find("Sigma for error function penalty")) tl.error_function_sigma = k.limit(k.next_float(), 0.01, 0.1);
    if (k.find("Weight for barrier function")) tl.barrier_weight = k.limit(k.next_float(), 0.5, 20.0);
    if (k.find("Adjust weight of barrier function", 'w')) tl.adjust_barrier_weight = k.flag(k.next_int());
    if (k.find("Maximum factor for adjusted barrier")) tl.barrier_max_factor = k.limit(k.next_float(), 2.0, 60.0);
    if (k.find("USE TRANSFORMATION METHOD AS REFINEMENT STEP FOR BARRIER", 'w'))
        tl.use_transformation_refinement = k.flag(k.next_int());
    if (k.find("TYPE OF DIRECTION TIME CHANGES ALLOWED", 'w')) tl.time_direction_type = k.limit(k.next_int(), 0, 4);
    if (k.find("Number of iterations for initial inversion without positivity constraints", 'w'))
        tl.transformation_initial_iterations = k.limit(k.next_int(), 2, 30);
    if (k.find("Number of iterations for refinement step with positivity constraints", 'w'))
        tl.transformation_refinement_iterations = k.limit(k.next_int(), 1, 3);
    if (k.find("Overshoot allowed from constraint boundary"))
        tl.transformation_overshoot = k.limit(k.next_float(), 0.005, 0.02);
    if (k.find("Shift segments boundaries", 'w')) mg.shift_segments = k.flag(k.next_int());
    if (k.find("Compress Jacobian matrix directly", 'w')) ls.compress_jacobian_direct = k.flag(k.next_int());
    if (k.find("Use extra reduction of damping factor", 'w')) ls.extra_reduce_damp_L2_L1 = k.limit(k.next_int(), 0, 1);
    if (k.find("Method to reduce damping factor", 'w')) ls.linear_damping_reduction = k.flag(k.next_int());
    if (k.find("Use generic AVX routines", 'w')) {
        // A file written on a machine with wider registers must not pick kernels this
        // processor cannot run.
        int level = k.limit(k.next_int(), 0, 4);
        // The highest level let through is one more than the number in avx_present. With 1 there,
        // a file that asks for 4 gets 2, while one that asks for 1 keeps 1.
        if (level > ds.avx_present + 1) level = ds.avx_present + 1;
        lim.cpu_type_solver = level;
    }
    if (k.find("Number of electrode solves per CPU", 'w')) ds.electrode_solves_index = k.limit(k.next_int(), 0, 4);
    if (k.find("CPU cache size", 'w')) {
        lim.cachesz = k.limit(k.next_int(), 1024, 4096);
        // The cast makes the argument match the format, whatever integer width the field has.
        k.say("CPU cache size is %lld kB", static_cast<long long>(lim.cachesz));
    }
    if (k.find("Method to invert vector array data set", 'w')) {
        k.next_int(); // vector arrays are always inverted with both components
        ls.vector_use_direction_component = 1;
        k.say("Amplitude and direction components used in vector array inversion");
    }
    if (k.find("Number of semi", 'w')) {
        const int levels = k.next_int();
        k.limit(levels, 4, 18); // says a number of levels outside 4 to 18
        // The second transition lies below the chosen level by a gap that grows with it: 3 up to
        // level 8, 4 up to 12 and 5 up to 18. So 8 gives 11, 9 gives 13, 12 gives 16 and 13 gives
        // 18. Numbers below 4 are treated as 4, giving 7, and numbers above 18 as 18, giving 23.
        // Both fields must be set together, or the second could end up inside the first.
        if (levels < 4) {
            ss.nmeshz4 = 4;
            ss.level_second_transition = 7;
        } else if (levels <= 8) {
            ss.nmeshz4 = levels;
            ss.level_second_transition = levels + 3;
        } else if (levels <= 12) {
            ss.nmeshz4 = levels;
            ss.level_second_transition = levels + 4;
        } else if (levels <= 18) {
            ss.nmeshz4 = levels;
            ss.level_second_transition = levels + 5;
        } else {
            ss.nmeshz4 = 18;
            ss.level_second_transition = 23;
        }
    }
    // The result goes back to the caller, since a missing mesh label has a meaning of its own:
    // readinvset then chooses the rectangular mesh. The other rows simply leave their setting
    // alone when the key is absent.
    mesh_type_found = k.find("Type of mesh", 'w');
    if (mesh_type_found) {
        ss.use_dense_rect_mesh = k.limit(k.next_int(), 0, 2);
    }
    if (k.find("SSD cache in GB")) lim.ssd_cache = k.limit(k.next_float(), 1.0, 16.0);
    if (k.find("Use staggered reduction", 'w')) {
        ls.staggered_reduction = k.flag(k.next_int());
        k.say(ls.staggered_reduction == 1 ? "Staggered reduction in damping factor used"
                                          : "Staggered reduction in damping factor not used");
    }
    if (k.find("Exit inversion loop when minimum", 'w')) {
        ls.exit_at_min_damping = k.flag(k.next_int());
        Trace_Line("LS_Method::Check_exit_at_min_damping_factor\n%s\n%d\n", k.line, ls.exit_at_min_damping);
        k.say(ls.exit_at_min_damping == 1 ? "Exit inversion loop when minimum damping factor reached"
                                          : "Do not exit inversion loop when minimum damping factor reached");
    }
    if (k.find("Type of semi-structured mesh", 'w')) {
        // The limits 0 to 3 match the four names below, which are indexed by this value. A new
        // mesh type needs both a wider range and another name, or the lookup would run past the
        // table.
        ss.type_ss_mesh = k.limit(k.next_int(), 0, 3);
        Trace_Line("Semi_Structured::Use_Adaptive_Semi_Structured_Mesh\n%s\n%d\n", k.line, ss.type_ss_mesh);
        static const char* const mesh_names[] = {"Mixed mesh used", "Uniform semi-structured mesh used",
                                                 "Adaptive semi-structured mesh used",
                                                 "Extended adaptive semi-structured mesh used"};
        k.say("%s", mesh_names[ss.type_ss_mesh]);
    }
    if (k.find("Type of uniform semi-structured mesh version", 'w')) ss.type_ss_ver = k.limit(k.next_int(), 0, 3);
    if (k.find("Distance of nearest electrode for adaptive")) {
        // The distance is kept twice, as read and rounded. The rounding starts from the limited
        // value, so 7 gives 4.0 and 4, and 2.6 gives 2.6 and 3. Code that sets one of the pair
        // must set the other.
        mg.dist_dense1f = k.limit(k.next_float(), 1.0, 4.0);
        mg.dist_dense1i = round_float(mg.dist_dense1f);
    }
    if (k.find("Distance for second transition")) {
        mg.dist_dense2f = k.limit(k.next_float(), 1.0, 4.0);
        mg.dist_dense2i = round_float(mg.dist_dense2f);
    }
    if (k.find("Adjust number of buffer nodes in adaptive method", 'w')) {
        ss.adjust_buffer_nodes = k.flag(k.next_int());
        k.say(ss.adjust_buffer_nodes == 1 ? "Number of buffer nodes adjusted in extended adaptive mesh"
                                          : "Number of buffer nodes not adjusted in extended adaptive mesh");
    }
    Trace_Line("before Model_grid.Check_Buffer_Nodes_XY()  ixfirst %d  jyfirst %d\n", mg.ixfirst, mg.jyfirst);
    Trace_Line("start Model_Grid::Check_Buffer_Nodes_XY()  ixfirst %d  jyfirst %d\n", mg.ixfirst, mg.jyfirst);
    // Files written by this program label the setting "Number of buffer nodes in x and y
    // directions"; the older key is looked for first so files that carry it read as before.
    if (k.find("Number of side buffer nodes", 'w') ||
        k.find_else("Number of buffer nodes in x and y directions", 'w')) {
        const int nodes = k.limit(k.next_int(), 10, 22);
        // One number serves both directions, and for each direction both the normal value and the
        // current one are set. Leaving out the normal ones would let the old count return wherever
        // the current value is restored from them.
        mg.ixfirst_normal = nodes;
        mg.jyfirst_normal = nodes;
        mg.ixfirst = nodes;
        mg.jyfirst = nodes;
        Trace_Line("read Model_Grid::Check_Buffer_Nodes_XY()  ixfirst %d  jyfirst %d\n", mg.ixfirst, mg.jyfirst);
    }
    Trace_Line("after Model_grid.Check_Buffer_Nodes_XY()  ixfirst %d  jyfirst %d\n", mg.ixfirst, mg.jyfirst);
    if (k.find("Rate to increase mesh spacing")) {
        mg.buffer_factor_normal = k.limit(k.next_float(), 1.1, 1.5);
        // The normal and the current factor are kept equal after a read, as with the buffer node
        // counts above.
        mg.buffer_factor = mg.buffer_factor_normal;
    }
    if (k.find("Roughness filter weight for model cells at sides"))
        ls.side_filter_weight = k.limit(k.next_float(), 1.0, 1.35);
    if (k.find("Use dipole pairs for calculation", 'w')) {
        ds.use_dipoles_fem = k.flag(k.next_int());
        // Cleared whenever the key is present, whatever value it has, so that the user's choice
        // replaces a setting held for a tank. A file without the key leaves both fields alone.
        ds.dipoles_for_tank = 0;
        k.say("Use dipole pairs for calculation of potentials?  %d", ds.use_dipoles_fem);
    }
    if (k.find("Type of IP forward model", 'w')) ls.complex_forward_model = k.flag(k.next_int());
    if (k.find("Compress linear perturbation Jacobian", 'w')) {
        ds.compress_lp_jacobian_direct = k.flag(k.next_int());
        k.say("Linear perturbation Jacobian compress :- %d", ds.compress_lp_jacobian_direct);
    }
    if (k.find("Barrier function exponent", 'w')) {
        const int exponent = k.next_int();
        // Only 2, 4 and 6 are accepted and everything else becomes 4. So 3 gives 4, and 8 gives 4
        // as well, not the nearest allowed value 6.
        ls.barrier_exponent = k.changed(exponent, (exponent == 2 || exponent == 4 || exponent == 6) ? exponent : 4);
        k.say("Barrier function exponent is %d.", ls.barrier_exponent);
    }
    if (k.find("Maximum weight for barrier")) {
        ls.barrier_max_weight = k.limit(k.next_float(), 10.0, 100.0);
        k.say("Maximum weight for barrier function %.1f.", ls.barrier_max_weight);
    }
    if (k.find("Apply barrier weight to roughness", 'w')) {
        ls.barrier_on_roughness = k.flag(k.next_int());
        if (ls.barrier_on_roughness == 1) k.say("Barrier function weight applied to roughness filter.");
    }
    if (k.find("Use compressed resistivity Jacobian to calculate linear pertubation IP Jacobian", 'w')) {
        ls.use_subdivide_comp_file = k.flag(k.next_int());
        k.say("Use compressed resistivity Jacobian to calculate linear pertubation IP Jacobian  %d",
              ls.use_subdivide_comp_file);
    }
    if (k.find("Cutoff factor for IP L1-norm data constrain")) {
        ls.epsip = k.limit(k.next_float(), 0.001, 10.0);
        k.say("Cutoff factor for IP L1-norm data constraint %.3f", ls.epsip);
    }
    if (k.find("Cutoff factor for IP L1-norm model constrain")) {
        ls.epsmip = k.limit(k.next_float(), 0.001, 10.0);
        k.say("Cutoff factor for IP L1-norm model constraint %.3f", ls.epsmip);
    }
    if (k.find("Insitu I.P. Jacobian ", 'w')) {
        ds.insitu_IP_Jacobian_splice = k.flag(k.next_int());
        k.say("Insitu I.P. Jacobian calculation in segmented mesh method :- %d", ds.insitu_IP_Jacobian_splice);
    }
    // Three neighbouring keys, any of which may be missing, share one report line. Each is
    // therefore stored on its own, and the line shows all three as they now stand, including those
    // the file did not give.
    const bool extra_x = k.find("Extra x model lines for first", 'w');
    // Negative counts are valid down to -30, so this must not be treated as a value with a floor
    // of zero. A file with -45 gives -30.
    if (extra_x) mg.extra_first_xgrid = k.limit(k.next_int(), -30, 30);
    const bool extra_y = k.find_next("Extra y model lines for first", 'w');
    if (extra_y) mg.extra_first_ygrid = k.limit(k.next_int(), -30, 30);
    const bool shift_lines = k.find_next("Shift segment lines in display", 'w');
    if (shift_lines) mg.shift_segment_lines = k.limit(k.next_int(), 0, 1);
    if (extra_x || extra_y || shift_lines)
        k.say("Extra x model lines is %d. Extra y model lines is %d. Shift segment lines in display setting %d.",
              mg.extra_first_xgrid, mg.extra_first_ygrid, mg.shift_segment_lines);
    if (k.find("Use assembly language functions for AMD", 'w')) {
        const int amd = k.next_int();
        // Only 1 switches this on. Any other number, such as 2 or -1, is stored as 0.
        ds.use_asm_amd = k.changed(amd, amd == 1 ? 1 : 0);
    }
    Trace_Line("\nData_Set::Check_Use_Asm_Wavelet() start use_asm_sub_wave %d\n", ds.use_asm_sub_wave);
    if (k.find("Type of function for wavelet compression calculations", 'w')) {
        const int wave = k.next_int();
        ds.use_asm_sub_wave = k.changed(wave, wave == 1 ? 1 : 0);
    }
    Trace_Line("Data_Set::Check_Use_Asm_Wavelet() endstart use_asm_sub_wave %d\n", ds.use_asm_sub_wave);
    if (k.find("Use sensitivity damping constraint directly on roughness filter", 'w')) {
        ls.sens_damp_on_filter = k.limit(k.next_int(), 0, 1);
        k.say(ls.sens_damp_on_filter == 1 ? "Sensitivity damping directly used on roughness filter"
                                          : "Sensitivity damping only used on diagonal element");
    }
    if (k.find("Use approximate model resolution values damping constraint", 'w')) {
        ls.use_sensitivity_damp_reso = k.limit(k.next_int(), 0, 1);
        k.say(ls.use_sensitivity_damp_reso == 1 ? "Approximate model resolution damping constraint used"
                                                : "Approximate model resolution damping constraint not used");
    }
    // The three damping factors of the transformed time-lapse method have no key in older
    // readers; files have always carried them, so they are restored when present.
    if (k.find("Transformed roughness filter damping factor"))
        ls.transformed_roughness_damping = k.at_least(k.next_float(), 0.0);
    if (k.find("Transformed reference model damping factor"))
        ls.transformed_reference_damping = k.at_least(k.next_float(), 0.0);
    if (k.find("Transformed time-lapse damping factor"))
        ls.transformed_time_damping = k.at_least(k.next_float(), 0.0);
}

// The keys of every row, in the order they are applied; the rows change nothing while they
// gather, except two settings they always reset, which are kept.
std::vector<Key_Values> Reader_Keys(Data_Set& ds)
{
    // This scan has no text, no report and no canvas. It is sent through the same row functions as
    // a real read, so the key list comes from the rows themselves and a new row joins the value
    // check without a second table to maintain.
    Key_Scan gather(nullptr, 0, 0, 0, nullptr, 0, nullptr);
    gather.gather = true;
    // The rows reset these two fields outside any key test, so even a pass that finds nothing
    // would change them. They are saved here and put back below. A new reset of that kind in the
    // rows needs the same treatment, or merely listing the keys would alter the user's settings.
    const int32_t auto_ip_damping = ds.LS_method.auto_ip_damping;
    const int32_t reference_type = ds.LS_method.reference_resistivity_type;
    bool found = false;
    Apply_Setting_Rows(ds, gather, found);
    // These two rows are not part of Apply_Setting_Rows, because readinvset runs them only after
    // its closing adjustments. They are added here in that same order, so their values are checked
    // with all the others.
    row_sequential_ip(ds.LS_method, gather);
    row_user_reference_ip(ds.ip_user_set, gather);
    ds.LS_method.auto_ip_damping = auto_ip_damping;
    ds.LS_method.reference_resistivity_type = reference_type;
    return gather.keys;
}

} // namespace

// Gives callers the reader's own key list without the scan's types. The data set is passed as
// changeable because gathering runs the real rows over it, and its settings are the same
// afterwards.
std::vector<Parameter_Key> Inversion_Parameter_Keys(Data_Set& ds)
{
    std::vector<Parameter_Key> keys;
    // Only the kind 'd' counts as a number that may have a fraction. The others, 'w' and 'T' among
    // them, are given out as whole.
    for (const Key_Values& k : Reader_Keys(ds)) keys.push_back({k.key, k.kind != 'd'});
    return keys;
}

// Works in stages: load the file, check its first line, check every value, and only then apply the
// rows and the closing adjustments. Each refusal returns 1 before a setting has changed, and
// success returns 0. With report at 0 no message box is shown. The message text and the two
// counters reset below are overwritten even when the file is refused.
int32_t Data_Set::readinvset(int32_t report, const char* path, Window* main_window)
{
    Trace_Line("\nData_Set::readinvset\n");
    // Both describe this read alone and are used later for the closing message. The rows touch the
    // second one only when the resolution key is present, so without the reset a file lacking that
    // key would inherit the answer of the last read.
    values_limited = 0;
    resolution_not_given = 0;
    // Declared at function level so that the canvas stays valid for every report line below and is
    // released on each return.
    const Report_Face face(main_window);
    const int line_height = face.line_height();
    Canvas* canvas = face.canvas;
    int text_position = line_height;
    char line[1024];

    const File_Handle file = Open_File_For_Reading(path);
    if (file == No_File) {
        Message_Beep(Beep_Asterisk);
        std::snprintf(line, sizeof line, "Cannot find the file %s", path);
        Display_Text_If(report, text_position, line_height, line, canvas);
        // A file the person chose that cannot be read (a folder, a FIFO, a dangling link) is
        // refused as the survey reader does; the start-up read stays silent.
        if (report) {
            char refusal[1200];
            std::snprintf(refusal, sizeof refusal, "There is a problem in reading the following file\n%s", path);
            Message_Box(main_window, refusal, "File Error", Box_Ok);
        }
        return 1;
    }
    // Starting from 0 means that a size that is not filled in is treated like a file that is too
    // short.
    int64_t size = 0;
    File_Size_Of(file, size);
    // Room for the whole file and at least one zero byte after it, so the key search stops.
    const int64_t buffer_size = size >= 31744 ? size + 1025 : 32769;
    // A file of 4 bytes or fewer is not given a buffer at all, so it takes the same way out as a
    // failed allocation. The text of the message covers both cases.
    char* buffer = size > 4 ? Allocate_Array<char>(static_cast<size_t>(buffer_size)) : nullptr;
    if (!buffer) {
        Message_Beep(Beep_Asterisk);
        // The start-up read of the default file stays silent; the trace keeps the reason.
        std::snprintf(message_text, sizeof message_text, "file error jread %lld\n%s\n", static_cast<long long>(size),
                      path);
        if (report)
            Message_Box(main_window, message_text, "Message", Box_Ok | Box_Icon_Exclamation);
        else
            Trace_Line("%s", message_text);
        std::snprintf(line, sizeof line, "IVP file %s format error", path);
        Display_Text_If(report, text_position, line_height, line, canvas);
        // The file is still open on this path, so it has to be closed here. The normal path closes
        // it right after reading.
        Close_File(file);
        return 1;
    }
    Display_Text_If(report, text_position, line_height, path, canvas);
    // The number of bytes actually read, not the size asked for earlier, bounds every search
    // below, so a short read does not bring unread buffer into the text.
    const int64_t length = read_bytes_chunked(file, buffer, size);
    Close_File(file);

    int64_t cursor = 0;
    char first_line[260] = {};
    read_next_line(buffer, first_line, cursor, length, 260);
    // The word may stand anywhere in the first line, in either of these two spellings. "Inversion
    // settings" and "Old inversion file" pass, while "INVERSION SETTINGS" does not. The test only
    // rejects files of another kind, and the values are checked separately below.
    if (!contains_text(first_line, "Inversion") && !contains_text(first_line, "inversion")) {
        if (report) {
            std::snprintf(message_text, sizeof message_text,
                          "Error in format of file with inversion settings.\n\nThe first line is given as\n%s\n\n"
                          "The first line must have the header\n'Inversion settings'",
                          first_line);
            Message_Box(main_window, message_text, "Error in ivp file format", Box_Ok | Box_Icon_Exclamation);
        }
        // From the allocation on, each return has to release the buffer itself, because it is a
        // bare pointer without an owner object.
        Release_Array(buffer);
        return 1;
    }
    // Every value is checked before any setting changes: a value that is not a number would
    // otherwise make its row take the next number of the file, a caption's or another row's.
    const std::vector<Key_Values> keys = Reader_Keys(*this);
    {
        Value_Fault fault;
        if (First_Value_Fault(buffer, length, keys, fault)) {
            const int64_t at = 1 + std::count(buffer, buffer + fault.position, '\n');
            // The label gets its own line number, since the faulty value may be on a later line
            // than its caption.
            const int64_t label = 1 + std::count(buffer, buffer + fault.label, '\n');
            char sentence[400];
            Describe_Value_Fault(fault, at, label, sentence, sizeof sentence);
            if (report) {
                std::snprintf(message_text, sizeof message_text,
                              "Error in format of file with inversion settings.\n\n%s\n\nNo setting was changed.",
                              sentence);
                Message_Box(main_window, message_text, "Error in ivp file format", Box_Ok | Box_Icon_Exclamation);
            } else {
                Trace_Line("readinvset: %s\n", sentence);
            }
            // Nothing has been applied yet, so releasing the buffer is the only clean-up needed
            // and the settings are still the ones from before the call.
            Release_Array(buffer);
            return 1;
        }
    }
    // The file path was printed on the first report line, so the scan starts one line lower. It is
    // given the address of this position and not its value, so that the lines of the rows can
    // follow one another.
    text_position += line_height;

    Key_Scan k(buffer, length, max_line_length, report, &text_position, line_height, canvas);
    // The complete list is what makes the longest-key rule possible: a label can only be kept from
    // a short key if the longer ones are known. Without it, "Use model from previous inversion"
    // could take the value of the longer key that begins the same way.
    k.known = &keys;
    k.say_repeats = true;
    bool mesh_type_found = false;
    Apply_Setting_Rows(*this, k, mesh_type_found);
    values_limited = k.limited;

    // Comes after the rows, so that the flag is set from the sensitivity values just read. The
    // adjustments on the next line likewise need every row to be finished.
    LS_method.Set_Sensitivity_Constraint_Flag();
    Adjust_Inversion_Settings(*this);
    // Files from before the mesh choice was written describe the dense rectangular mesh; a
    // short file without the label is taken for one, which the report says.
    if (!mesh_type_found) {
        // Overrides whatever mesh was in memory, unlike other absent keys, which keep their value.
        // Any setting file without the mesh label therefore changes the mesh.
        Semistructured.use_dense_rect_mesh = 1;
        k.say("Type of mesh is not in the file: the rectangular mesh is used, as for files from before the mesh "
              "choice.");
    } else if (Semistructured.type_ss_mesh < 1) {
        // The label was found but the type is 0, the mixed mesh, so it is raised to 1, the uniform
        // one. Types 1 to 3 are left for the step below.
        Semistructured.type_ss_mesh = 1;
    }

    row_sequential_ip(LS_method, k);
    row_user_reference_ip(ip_user_set, k);

    // The solver, cache and processor settings take effect in the start-up copy too.
    System_config.limits = Data_lim_sys;
    // A copy from just before the next call, so that the comparison can tell whether the call
    // replaced what the file gave. If it is taken after the call, the report line would never
    // appear.
    const int32_t read_mesh[3] = {Semistructured.type_ss_mesh, Semistructured.type_ss_ver,
                                  Semistructured.adjust_buffer_nodes};
    Set_Adaptive_Mesh_Type();
    if (read_mesh[0] != Semistructured.type_ss_mesh || read_mesh[1] != Semistructured.type_ss_ver ||
        read_mesh[2] != Semistructured.adjust_buffer_nodes)
        k.say("Extended adaptive semi-structured mesh used, version %d, with the number of buffer nodes adjusted: "
              "every read of inversion settings sets it.",
              Semistructured.type_ss_ver);
    // Cleared last, because the horizontal diagonal row can switch the vertical filter on and the
    // range row can store up to 3. After a read all three are off, which agrees with the blocks
    // that saving writes.
    LS_method.diagonal_filter_vertical = 0;
    LS_method.diagonal_filter_cross = 0;
    LS_method.extended_horizontal_filter = 0;
    // What the file gives is the user's, whatever a survey or run holds.
    User_Set_By_Keys(k.found);

    Trace_Line("Data_Set::readinvset()  ixfirst %d  jyfirst %d\n", Model_grid.ixfirst, Model_grid.jyfirst);
    Release_Array(buffer);
    return 0;
}

// Used at start-up. The folder is remembered even when it holds no default file. The result of the
// read is not passed on, so a faulty default file leaves the settings in memory as they were and
// the program carries on.
void Data_Set::Read_Default_Inversion_Parameters(const char* program_folder, Window* main_window)
{
    // A null folder is stored as an empty text, so the field always holds a valid string for the
    // path built next.
    Copy_Text(settings_folder, sizeof settings_folder, program_folder ? program_folder : "");
    char path[Path_Capacity];
    if (join_path(settings_folder, "tellumap.ivp", path) != 0) return;
    // Opened only to see whether it is there. Calling the reader directly would make it beep over
    // a missing file, which is the normal case here. The handle is closed again because the reader
    // opens the path itself.
    const File_Handle file = Open_File_For_Reading(path);
    if (file == No_File) return; // no default file is the usual case
    Close_File(file);
    readinvset(0, path, main_window);
}

// Adds the closing message to a read with report on. On failure it shows nothing more, since the
// reader has already told the user why, and it passes the result on unchanged.
int Read_Inversion_Parameters_File(Data_Set& ds, const char* path, Window* main_window)
{
    const int result = ds.readinvset(1, path, main_window);
    if (result == 0) {
        const int n = std::snprintf(ds.message_text, sizeof ds.message_text, "Inversion settings from file\n%s restored.", path);
        // The value in n is the length the text needed, which may be more than fits. If 300
        // characters were needed in a buffer of 256, adding at position 300 would write outside
        // it, so the note is left out then. The second test also keeps the subtraction below from
        // wrapping round.
        if (ds.values_limited > 0 && n > 0 && size_t(n) < sizeof ds.message_text)
            std::snprintf(ds.message_text + n, sizeof ds.message_text - size_t(n),
                          ds.values_limited == 1 ? "\n%d value was outside its range and was limited; the report "
                                                   "line says which."
                                                 : "\n%d values were outside their ranges and were limited; the "
                                                   "report lines say which.",
                          ds.values_limited);
        // Measured afresh, because the note above may or may not have been added and may have been
        // cut short.
        const size_t used = std::strlen(ds.message_text);
        if (ds.resolution_not_given && used < sizeof ds.message_text)
            std::snprintf(ds.message_text + used, sizeof ds.message_text - used,
                          "\nThe file asks for model resolution, which the incomplete Gauss-Newton method it uses "
                          "does not form: the resolution is not calculated. Choose the Gauss-Newton method "
                          "(\"Type of optimisation method\" 0 in the file, or Yes in the model resolution dialog) "
                          "to have it.");
        Message_Box(main_window, ds.message_text, "Message", Box_Ok | Box_Icon_Information);
    }
    return result;
}

// Cancelling returns -1 before any file is touched, so callers can tell it from a failed read,
// which gives 1.
int Call_Read_Inversion_Parameters(Data_Set& ds, int32_t& command_state, Window* main_window)
{
    repaint_window(main_window);
    // Set before the chooser opens, so the command word keeps this value after a cancel or a
    // failed read too.
    command_state = 417;
    // The array goes in as the starting pattern and comes back with the chosen path, which is then
    // handed to the reader. After a cancel it is not used.
    char file[1024] = "*.ivp";
    char title[1024] = "Read inversion parameters file";
    if (!Choose_Open_File(main_window, ds.open_file_name, file, title, ds.file_name_buffer,
                          Filter_Inversion_Parameter_Files))
        return -1;
    return Read_Inversion_Parameters_File(ds, file, main_window);
}
