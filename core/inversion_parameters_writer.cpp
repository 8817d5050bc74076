// Writer of the inversion-parameter block and the save command.
//
// The block's labels are matched by the reader as substrings, so every label keeps its
// exact spelling (typos and trailing blanks included) and the order never changes: several
// reader keys rely on finding the first of two similar labels.
#include "core/inversion_parameters.h"

#include "core/data_set.h"
#include "core/progress.h"
#include "core/trace_file.h"
#include "core/window_drawing.h"
#include "platform/file_replacement.h"
#include "platform/message_box.h"

#include <cstdio>
#include <cstring>

namespace {

// Writes one entry of the block as two lines, the label and then the value, so "Number of
// iterations" with 7 gives that text, a newline, 7 and a newline. The other put_ helpers keep this
// same layout. None of them looks at the result of its writes: a failure stays recorded in the
// stream's error flag, which Save_Inversion_Parameters tests once after the last entry.
void put_int(FILE* stream, const char* label, int value)
{
    std::fprintf(stream, "%s\n%d\n", label, value);
}

// Same two-line entry for a 64-bit value. The cast is needed because int64_t is plain long on some
// platforms, while %lld requires exactly long long.
void put_int64(FILE* stream, const char* label, int64_t value)
{
    std::fprintf(stream, "%s\n%lld\n", label, static_cast<long long>(value));
}

// Same two-line entry for a decimal value, with the precision chosen by the caller. The format
// must hold exactly one floating-point conversion and no newline, as the helper adds its own. That
// precision is all the file keeps: with "%.4f" a value of 0.12345678 is stored as 0.1235, and
// 0.00004 becomes 0.0000.
void put_float(FILE* stream, const char* label, const char* format, double value)
{
    // The label is printed through %s and apart from the value, so a percent sign in a label would
    // stay plain text and never be taken as a conversion.
    std::fprintf(stream, "%s\n", label);
    // The format arrives as a variable, so the compiler may not be able to check it against the
    // argument. An integer conversion such as %d here would be undefined behaviour, since the
    // argument is a double.
    std::fprintf(stream, format, value);
    std::fputc('\n', stream);
}

// Same two-line entry for a value that is already text. The callers below use it for settings with
// a fixed value, and the string must not be null. Passing "0" produces the same characters as
// put_int with 0.
void put_text(FILE* stream, const char* label, const char* value)
{
    std::fprintf(stream, "%s\n%s\n", label, value);
}

} // namespace

// Writes the whole block to an open stream and returns 0 on success, or 1 when the stream is null
// or a write failed. The stream is flushed but not closed, so closing it remains the caller's
// task. With users_values true, the settings a survey or run holds are written with the user's
// values, otherwise with the current ones. The data set is not const because three filter settings
// in LS_method are reset to 0 on the way.
int Save_Inversion_Parameters(Data_Set& ds, FILE* stream, bool users_values)
{
    // Leaves before anything is traced or reset, so a null stream has no effect on the data set.
    if (!stream) return 1;
    // The traced number is the one written further down under "Type of function for wavelet
    // compression calculations", which lets the trace be compared with the saved file.
    Trace_Line("\nSave_Inversion_Parameters use_asm_sub_wave %d\n", ds.use_asm_sub_wave);

    LS_Method& ls = ds.LS_method;
    const Model_Grid& mg = ds.Model_grid;
    const SemiStructured& ss = ds.Semistructured;
    const Time_Lapse& tl = ds.time_lapse_inv;
    const Data_Filter& df = ds.Data_filter;
    const Sens_Reso& sr = ds.Sens_reso;
    const Limits_Record& lim = ds.Data_lim_sys;
    // A setting a survey or run holds: the user's value for a settings file, the run's for the
    // inverse-model file. The dipole sources a tank takes are always the user's choice.
    Data_Set::Held_Settings& held = ds.held_settings;
    // Chooses between the two sources of a held setting. It is generic because the held settings
    // include some written as integers and others as decimals. The second argument is the current
    // value: it is returned as it stands when users_values is false, and handed to Users_Value
    // when it is true. A setting that becomes held must be written through this lambda, or a
    // settings file would store the run's value as if the user had chosen it.
    const auto value = [users_values](const auto& setting, const auto& now) {
        return users_values ? setting.Users_Value(now) : now;
    };

    // This heading must be the first thing written. Save_Inversion_Parameters_File passes the same
    // text, newline included, to Begins_With_Any, so the two strings have to change together.
    std::fprintf(stream, "Inversion settings\n");
    put_float(stream, "Initial damping factor", "%.4f", ls.fmarq1);
    put_float(stream, "Minimum damping factor", "%.4f", ls.fmarqm);
    put_int(stream, "Line search option", value(held.line_search, ls.line_search));
    // An example of why the order matters: "Convergence limit" is also the start of the later
    // label "Convergence limit for Incomplete Gauss-Newton method". A substring search from the
    // top stops here first. If the later entry moved above this one, the same search would pick up
    // the Gauss-Newton limit instead.
    put_float(stream, "Convergence limit", "%.4f", ls.rms_convergence_limit);
    put_float(stream, "Minimum change in RMS error", "%.4f", ls.min_rms_delta);
    // The same text opens three later labels, for the initial inversion, the refinement step and
    // the sequential IP inversion. This entry has to stay ahead of them all for a search on
    // "Number of iterations" to return nit.
    put_int(stream, "Number of iterations", ls.nit);
    put_float(stream, "Vertical to horizontal flatness filter ratio", "%.4f", ls.flatness_filter_ratio_z);
    put_float(stream, "X horizontal flatness filter weight", "%.4f", ls.flatness_filter_weight_x);
    put_float(stream, "Y horizontal flatness filter weight", "%.4f", ls.flatness_filter_weight_y);
    put_int(stream, "Number of nodes between adjacent model grid lines", mg.nenodes);
    put_int(stream, "Flatness filter type,Include smoothing of model resistivity", ls.olden);
    put_float(stream, "Increase of damping factor with depth", "%.4f", value(held.al_inc, ls.al_inc));
    put_int(stream, "Type of topographical modeling", mg.tcal);
    put_float(stream, "Factor for damped topography model", "%.2f", mg.topo_damp_factor);
    put_int(stream, "Type of topography trend removal", mg.topo_trend_type);
    put_int(stream, "Robust data constrain?", ls.dataconstr);
    put_float(stream, "Cutoff factor for data constrain", "%.4f", ls.eps);
    put_int(stream, "Robust model constrain?", ls.modelconstr);
    put_float(stream, "Cutoff factor for model constrain", "%.4f", ls.epsm);
    put_float(stream, "Thickness of first layer", "%.4f", mg.thick1);
    put_float(stream, "Factor to increase thickness layer with depth", "%.4f", mg.thickinc);
    // The width of 7 pads short values with blanks on the left: 1.25 is written as " 1.2500" with
    // one leading blank, while 10.5 fills the width as "10.5000". Whatever parses this line has to
    // accept leading blanks.
    put_float(stream, "Factor to increase model depth range", "%7.4f", mg.scaledepth);
    put_float(stream, "RMS CONVERGENCE LIMIT (IN PERCENT)", "%.3f", ls.rms_convergence_percent);
    put_int(stream, "USE LOGARITHM OF APPARENT RESISTIVITY (0=LOG OF APP. RESIS.,1=RESISTANCE,2=APP. RESIS.)", ds.appres_inv);
    // This label is contained whole in the next one, "USE AUTOMATIC IP DAMPING FACTOR
    // (YES=1,NO=0)". With the two entries swapped, a search for it would find the yes/no switch
    // and take 0 or 1 as the damping factor.
    put_float(stream, "IP DAMPING FACTOR", "%.3f", ls.ip_damping_factor);
    put_int(stream, "USE AUTOMATIC IP DAMPING FACTOR (YES=1,NO=0)", ls.auto_ip_damping);
    // The data set stores the inverse of the cutoff shown to the user, so the reciprocal is
    // written: a ratio of 1000 becomes 0.001000, and the label's range of 0.0005 to 0.02
    // corresponds to ratios from 2000 down to 50. The ratio must not be zero. Six decimals round
    // the result, so 1024 is written as 0.000977, whose inverse is about 1023.5.
    put_float(stream, "CUTOFF FACTOR FOR LOW POTENTIALS (0.0005 to 0.02)", "%.6f", 1.0 / static_cast<double>(df.gfcut_ratio));
    put_int(stream, "LIMIT RESISTIVITY VALUES(0=No,1=Yes)", ls.limit_resistivity);
    put_float(stream, "Upper limit factor (10-50)", "%.3f", ls.rangeup);
    put_float(stream, "Lower limit factor (0.02 to 0.1)", "%.3f", ls.rangelow);
    put_int(stream, "Type of reference resistivity (0=average,1=first iteration)", ls.reference_resistivity_type);
    put_int(stream, "Type of optimisation method (0=Gauss-Newton,2=Incomplete GN)", value(held.incomplete_solve, ls.incomplete_solve));
    put_float(stream, "Convergence limit for Incomplete Gauss-Newton method", "%.5f", ls.cg_convlim);
    put_int(stream, "Use data compression with Incomplete Gauss-Newton (0=No,1=Yes)", value(held.data_compression, ls.data_compression));
    // The reference-model switch and its damping factor in the next entry both go through value(),
    // so the file pairs a switch and a factor from the same source, either the user's or the
    // run's.
    put_int(stream, "Use reference model in inversion (0=No,1=Yes)", value(held.use_reference_model, ls.use_reference_model));
    put_float(stream, "Damping factor for reference model", "%.5f", value(held.wsdamp, ls.wsdamp));
    put_int(stream, "Type of time lapse inversion constraint (0=None,1=L2,2=L1)", ls.time_constraint_type);
    put_int(stream, "Reduce effect of side blocks?  (0=No,1=Yes)", value(held.reduceside, ls.reduceside));
    put_int(stream, "Use higher damping for first layer? (0=No,1=Yes)", ls.first_layer_damping);
    put_float(stream, "Extra damping factor for first layer", "%.5f", ls.first_layer_damping_factor);
    put_int(stream, "Automatically re-sort data points (0=No,1=Yes)", df.auto_resort_data);
    put_int(stream, "Automatically switch electrodes for negative geometric factor (0=No,1=Yes)", df.auto_switch_electrodes);
    put_int(stream, "Automatically force apparent resistivity values to be positive (0=No,1=Yes)", df.force_positive_appres);
    put_int(stream, "Scale Incomplete Gauss-Newton method (0=No,1=Yes)", ls.scale_cg);
    put_int(stream, "Use uniform filter weights (0=No,1=Yes)", ls.uniform_filter_weights);
    put_int(stream, "Type of IP constraints (0=always smooth,1=same as resistivity)", ls.ip_constraint_type);
    put_int(stream, "Type of IP transform (0=none,1=square-root,3=range)", value(held.transip, ls.transip));
    // The IP limits are held as fractions and written in mV/V, hence the factor of 1000 here and
    // in the next entry: 0.9 is written as 900.0. One decimal keeps steps of 0.1 mV/V, so 0.00123
    // is stored as 1.2. Code that loads these values has to divide by 1000 again.
    put_float(stream, "Lower limit for IP model value (0 to +10 mV/V)", "%.1f", ls.mip_min * 1000.0);
    put_float(stream, "Upper limit for IP model value (100 to 900 mV/V)", "%.1f", ls.mip_max * 1000.0);
    put_float(stream, "Reference model resistivity multiplication factor (0.01 to 100)", "%.2f", ls.reference_model_factor);
    put_int(stream, "Use horizontal diagonal filter (0=No,1=Yes)", ls.diagonal_filter_xy);
    // The field is cleared as well as written as 0, so the settings in memory agree with the file.
    // This is a side effect of saving: the vertical diagonal filter is off in the data set
    // afterwards, even if the write itself fails later. The cross-diagonal filter and the extended
    // horizontal filter below are treated the same way.
    ls.diagonal_filter_vertical = 0;
    put_int(stream, "Use vertical diagonal filter (0=No,1=Yes)", 0);
    ls.diagonal_filter_cross = 0;
    put_int(stream, "Use vertical cross-diagonal filter (0=No,1=Yes)", 0);
    put_int(stream, "Point electrode inversion settings (0=Use nearest nodes,1=Use distorted grid)", mg.nudge_point_elec);
    put_float(stream, "Cross time model damping factor", "%.4f", ls.cross_time_damping);
    put_int(stream, "Number of nodes between adjacent borehole electrodes", mg.uniform_z_layer);
    put_float(stream, "Weight for diagonal components of roughness filter", "%.3f", ls.diagonal_filter_weight);
    put_int(stream, "Calculate model resolution? (0=No,1=Yes)", sr.Cal_Model_Resolution);
    // The value is a constant and does not come from the data set, so each save writes 1 whatever
    // a loaded file held. Further entries below are fixed in the same way, some through put_int
    // and some through put_text. Changing a setting in memory cannot alter them.
    put_int(stream, "Type of method to estimate topography. (0=Nearest 4 points,1=All points)", 1);
    put_text(stream, "Use apparent IP data in resistivity inversion. (0=No,1=Yes)", "0");
    put_text(stream, "Use direct calculation of IP Jacobian matrices. (0=No,1=Yes)", "1");
    put_int(stream, "Use geometric factor relative error to remove unstable arrays? (0=No,1=Yes)", ds.use_geofac_error_filter);
    put_float(stream, "Geometric factor relative error cutoff values. (3 to 15)", "%.2f", ds.geofac_error_limit);
    // Fixed at the standard choice. Unlike the diagonal filters above, no field of the data set is
    // reset along with it.
    put_int(stream, "Use extended boundary nodes for mesh? (0=Standard,1=Medium,2=Highly)", 0);
    put_text(stream, "Use SSE registers in multi-CPU workstations? (0=No,1=Yes)", "1");
    put_int(stream, "Refine topography for model grid? (0=No,1=Yes)", mg.Topography.refine_topography);
    put_int(stream, "Vertical mesh size (0=Default,1=Finer,2=Finest)", value(held.meshz, mg.meshz));
    put_int(stream, "Reduce time-lapse damping factor after each iteration (0=No,maintain constant value,1=Yes,reduce)", tl.reduce_time_damping);
    put_int(stream, "Type of reference model constraint (0=uniform,1=adaptive)", ls.reference_model_type);
    put_int(stream, "Try to load all potentials into RAM for Jacobian calculation (0=No,1=Yes)", mg.always_load_potentials_Jacobian_ram);
    put_text(stream, "Use AVX instructions (0=SSE,1=AVX,2=FMA/AVX2)", "0");
    put_int(stream, "Use combined Marquardt and Occam inversion (0=No,1=Yes)", ls.combined_marquardt);
    put_float(stream, "Weight for Marquardt method", "%.3f", ls.marquardt_weight);
    put_float(stream, "Value of data compression cut-off factor (0.001 to 0.01)", "%.5f", ls.cut_off);
    put_int(stream, "Automatically remove negative calculated apparent resistivity when using logarithm? (0 or 1)", ds.remove_negative_calculated);
    // Reset in memory together with the 0 written below, as with the two diagonal filters.
    ls.extended_horizontal_filter = 0;
    put_int(stream, "Extend range of horizontal filter? (0,1,2)", 0);
    put_int(stream, "Use the same reference damping factor for the I.P. model? (0=No,1=Yes)", ls.same_reference_damping_ip);
    put_float(stream, "I.P. damping factor value for reference model (0.01 to 1.00)", "%.3f", ls.wsdampip);
    put_int(stream, "Use zero reference I.P. model value? (0=No,1=Yes, 2=user defined)", ls.set_reference_ip_to_zero);
    put_int(stream, "Default number of extra iterations to add (0 to 10)", ls.default_extra_iterations);
    put_int(stream, "Use amplitude of potentials in non-linear complex resistivity forward model to calculate apparent resistivity and IP values. (0 or 1)", ls.complex_forward_model_type_method_cal_app_values);
    put_int(stream, "Automatically continue inversion when number of iterations reached for models with large meshes if program has not converged? (0 or 1)", ls.auto_continue_large);
    put_text(stream, "Use L curve method to estimate damping factor? (0 or 1)", "0");
    put_int(stream, "Type of scaling used for data errors (0=average weights 1.0,1=minimum weight 1.0)", ds.error_scaling_type);
    put_int(stream, "Number of times to subdivide mesh in x-direction (1 to 5)", mg.num_splice_x);
    put_int(stream, "Number of times to subdivide mesh in y-direction (1 to 5)", mg.num_splice_y);
    put_int(stream, "Number of model blocks to extend subdivided mesh (1 to 6)", mg.segment_overlap);
    put_int(stream, "Type of approximation of Jacobian values of model blocks for data points outside sgement. (0 or 1)", mg.outside_segment_approx);
    put_int(stream, "Calculate point-spread function and covariance matrix? (0 or 1)", sr.cal_point_spread);
    put_int(stream, "Reduce variations near electrodes using sensitivity values? (0 or 1)", ls.sens_constraint);
    put_float(stream, "Damping factor increase to reduce variations (1.5 to 10.0)", "%.3f", ls.bore_damp_fac);
    put_float(stream, "Rate of damping factor reduction with sensitivity", "%.3f", ls.bore_damp_rate);
    put_float(stream, "Cutoff sensitivity values to set higher damping factor (0.10 to 0.60)", "%.3f", ls.damp_sens_cutoff);
    put_int(stream, "Number of bottom buffer nodes (6 to 14)", mg.nbot_buf_base);
    put_float(stream, "Factor to reduce damping factor with each iteration (0.35 to 0.95)", "%.3f", ls.reduce_damping_factor);
    // The next label begins with the same words, "Use model from previous inversion", and differs
    // only after them. A search key cut before the bracket matches both entries, so this one must
    // come first to be the one found.
    put_int(stream, "Use model from previous inversion (0 to 3)", tl.use_previous_model);
    put_int(stream, "Use model from previous inversion as reference model in time-lapse inversion (0 or 1)", tl.previous_model_as_reference);
    put_int(stream, "Iteration number for model from previous inversion to use (1 to 40)", tl.previous_model_iteration);
    put_int(stream, "Type of asymmetric time-lapse constraint (0=None,1=Power function,2-Error function,3-Transformation)", tl.type_asymmetric_constraint);
    put_float(stream, "Exponent for power penalty fucntion (20 to 40)", "%.3f", tl.power_penalty_exponent);
    put_float(stream, "Sigma for error function penalty fucntion (0.01 to 0.10)", "%.3f", tl.error_function_sigma);
    put_float(stream, "Weight for barrier function (0.5 to 0.10)", "%.3f", tl.barrier_weight);
    put_int(stream, "Adjust weight of barrier function for change in damping factor with iteration number? (0 or 1)", tl.adjust_barrier_weight);
    put_float(stream, "Maximum factor for adjusted barrier (2 to 60)", "%.3f", tl.barrier_max_factor);
    put_int(stream, "USE TRANSFORMATION METHOD AS REFINEMENT STEP FOR BARRIER METHODS? (0 or 1)", tl.use_transformation_refinement);
    put_int(stream, "TYPE OF DIRECTION TIME CHANGES ALLOWED IN INVERSE MODEL (0=None,1=decrease,2=Increase,3=Decrease monotically,4=Increase monotically", tl.time_direction_type);
    put_int(stream, "Number of iterations for initial inversion without positivity constraints for method of transformation(3 to 6) ", tl.transformation_initial_iterations);
    put_int(stream, "Number of iterations for refinement step with positivity constraints for method of transformation (1 to 3) ", tl.transformation_refinement_iterations);
    put_float(stream, "Overshoot allowed from constraint boundary  for method of transformation (0.005 to 0.020)", "%.3f", tl.transformation_overshoot);
    put_int(stream, "Shift segments boundaries after each iteration? (0=No or 1=Yes)", mg.shift_segments);
    put_int(stream, "Compress Jacobian matrix directly after each calculation? (0=No or 1=Yes)", ls.compress_jacobian_direct);
    put_int(stream, "Use extra reduction of damping factor if data misfit reduced? (0=No or 1=Yes)", ls.extra_reduce_damp_L2_L1);
    put_int(stream, "Use generic AVX routines? (0=No,1=SSE,2=AVX,3=AVX2,4=AVX512)", lim.cpu_type_solver);
    // The file stores the index and not the number of solves. By the label's own table the number
    // is 4 shifted left by the index, so 0 means 4, 2 means 16 and 4 means 64. Writing the number
    // itself would be read as a different choice: 4 solves would turn into 64.
    put_int(stream, "Number of electrode solves per CPU core using AVX registers? (0=4,1=8,2=16,3=32,4=64)", ds.electrode_solves_index);
    // The 64-bit helper is used so that the value is not narrowed to int on its way to the file.
    put_int64(stream, "CPU cache size in kB (1024 to 4096)", lim.cachesz);
    put_float(stream, "Transformed roughness filter damping factor", "%.4f", ls.transformed_roughness_damping);
    put_float(stream, "Transformed reference model damping factor", "%.4f", ls.transformed_reference_damping);
    put_float(stream, "Transformed time-lapse damping factor", "%.4f", ls.transformed_time_damping);
    put_int(stream, "Method to reduce damping factor after each iteration (0=constant factor,1=constant amount)", ls.linear_damping_reduction);
    put_int(stream, "Method to invert vector array data set (0=use amplitude only,1=use amplitude and direction)", ls.vector_use_direction_component);
    put_int(stream, "Type of mesh (0=semi-structured,1=rectangular,2=regular semi-structured)", ss.use_dense_rect_mesh);
    put_int(stream, "Number of semi-structured dense vertical mesh levels (3 to 7)", value(held.nmeshz4, ss.nmeshz4));
    put_float(stream, "SSD cache in GB (1 to 6)", "%.1f", lim.ssd_cache);
    put_int(stream, "Use staggered reduction in damping factor? (0=No,1=Yes)", ls.staggered_reduction);
    put_int(stream, "Exit inversion loop when minimum damping factor reached? (0=No,1=Yes)", ls.exit_at_min_damping);
    put_int(stream, "Type of semi-structured mesh (0=Mixed,1=Uniform,2=Adaptive, 3-Adaptive Ext)", ss.type_ss_mesh);
    put_int(stream, "Type of uniform semi-structured mesh version", ss.type_ss_ver);
    put_float(stream, "Distance of nearest electrode for adaptive method (1 to 3)", "%.2f", mg.dist_dense1f);
    put_float(stream, "Distance for second transition zone (1-3)", "%.2f", mg.dist_dense2f);
    put_int(stream, "Adjust number of buffer nodes in adaptive method? (0=No,1=Yes)", ss.adjust_buffer_nodes);
    put_int(stream, "Number of buffer nodes in x and y directions (10 to 22)", mg.ixfirst_normal);
    put_float(stream, "Rate to increase mesh spacing for buffer nodes (1.10 to 1.30)", "%.3f", mg.buffer_factor_normal);
    put_float(stream, "Roughness filter weight for model cells at sides (1.10 to 1.30)", "%.3f", ls.side_filter_weight);
    // Calls Users_Value directly instead of going through value(), so users_values has no
    // influence on this entry. An inverse-model file therefore carries the user's choice here,
    // while held settings such as the line search option carry the run's value.
    put_int(stream, "Use dipole pairs for calculation of potentials? (No=0,Yes=1)",
            held.use_dipoles_fem.Users_Value(ds.use_dipoles_fem));
    put_int(stream, "Type of IP forward model (0=Linear perturbation method,1=Non-Linear complex resistivity method)", value(held.complex_forward_model, ls.complex_forward_model));
    put_int(stream, "Compress linear perturbation Jacobian immediately after calculation without storing in file (0=No,1=Yes)", ds.compress_lp_jacobian_direct);
    put_int(stream, "Barrier function exponent to limit range of resistivity values (2,4,6)", ls.barrier_exponent);
    put_float(stream, "Maximum weight for barrier function (10.0-100.0)", "%.2f", ls.barrier_max_weight);
    put_int(stream, "Apply barrier weight to roughness filter? (0=No,1=Yes)", ls.barrier_on_roughness);
    put_int(stream, "Use compressed resistivity Jacobian to calculate linear pertubation IP Jacobian (0=No,1=Yes)", ls.use_subdivide_comp_file);
    put_float(stream, "Cutoff factor for IP L1-norm data constraint (0.001 to 1.0)", "%.4f", ls.epsip);
    put_float(stream, "Cutoff factor for IP L1-norm model constraint (0.001 to 1.0)", "%.4f", ls.epsmip);
    put_int(stream, "Insitu I.P. Jacobian calculation in segmented mesh method (0=No,1=Yes)", ds.insitu_IP_Jacobian_splice);
    put_int(stream, "Extra x model lines for first segment (-30 to 30)", mg.extra_first_xgrid);
    put_int(stream, "Extra y model lines for first segment (-30 to 30)", mg.extra_first_ygrid);
    put_int(stream, "Shift segment lines in display (0=No,1=Yes)", mg.shift_segment_lines);
    put_int(stream, "Use assembly language functions for AMD CPUs? (0=No, 1=Yes)", ds.use_asm_amd);
    put_int(stream, "Use sensitivity damping constraint directly on roughness filter? (0=No, 1=Yes)", ls.sens_damp_on_filter);
    put_int(stream, "Use approximate model resolution values damping constraint? (0=No, 1=Yes)", ls.use_sensitivity_damp_reso);
    put_int(stream, "Type of function for wavelet compression calculations. (0=C++, 1=Asm)", ds.use_asm_sub_wave);
    put_int(stream, "Use concurrrent or sequential IP inversion. (0=Concurrent, 1=Sequential)", ls.sequential_ip);
    put_int(stream, "Number of iterations for sequential IP inversion. (5-16)", ls.nit_ip);
    // The scaling to mV/V is applied after the choice between the user's and the run's value, so
    // both are converted alike: 0.05 is written as 50.00. Multiplying only the second argument
    // would leave the scaling dependent on which source is chosen.
    put_float(stream, "User defined reference I.P. model value (0-900 mV/V)", "%.2f", value(held.ip_user_set, ds.ip_user_set) * 1000.0);
    // Closes the block, with a blank line between the last value and the marker. A new entry has
    // to be written before it.
    std::fprintf(stream, "\nEnd of file\n");
    // Output may still sit in the stream's buffer at this point. Flushing forces it out now, so
    // that an error such as a full disk shows up in the return value rather than when the caller
    // closes the stream.
    const int flushed = std::fflush(stream);
    // Both tests are needed. The flush reports a failure of the final transfer, while the error
    // flag remembers any earlier write that failed, including those inside the put_ helpers. A
    // stream that arrives with its error flag already set is also reported as failed.
    return (flushed != 0 || std::ferror(stream)) ? 1 : 0;
}

// Saves the user's settings to path and reports the outcome in a message box. It returns 0 when
// the file was saved and 1 when it could not be created or written. The callback handed to
// Replace_File turns the writer's 0 for success into true, and passes users_values as true so that
// values held by a run do not end up in a settings file.
int Save_Inversion_Parameters_File(Data_Set& ds, const char* path, Window* main_window)
{
    // The chosen file is replaced only by a complete block: a half-written file would later
    // restore only part of the settings without a word.
    const Replace_Result result =
        Replace_File(path, [&ds](FILE* stream) { return Save_Inversion_Parameters(ds, stream, true) == 0; },
                     Begins_With_Any({"Inversion settings\n"}));
    // The texts here and below are built in the data set's shared message buffer, overwriting any
    // earlier message. snprintf cuts off a path that is too long instead of running past the end.
    // The sizeof gives the full capacity only while message_text is an array; for a pointer it
    // would give the pointer's size.
    if (result == Replace_Result::Not_Created) {
        std::snprintf(ds.message_text, sizeof ds.message_text,
                      "Cannot create the file\n%s\nThe inversion parameters were not saved.", path);
        Message_Box(main_window, ds.message_text, "Message", Box_Ok | Box_Icon_Exclamation);
        return 1;
    }
    // The last of the two failures told apart here. Any other Replace_Result falls through to the
    // success message, so a new failure value in that type needs its own branch before this point
    // is passed.
    if (result == Replace_Result::Not_Written) {
        std::snprintf(ds.message_text, sizeof ds.message_text,
                      "Error in writing the inversion parameters to the file\n%s\n"
                      "The disk may be full or not writable. The file was not saved.",
                      path);
        Message_Box(main_window, ds.message_text, "Message", Box_Ok | Box_Icon_Exclamation);
        return 1;
    }
    std::snprintf(ds.message_text, sizeof ds.message_text, "Inversion parameters saved in file\n%s", path);
    Message_Box(main_window, ds.message_text, "Message", Box_Ok | Box_Icon_Information);
    return 0;
}

// Runs the save command: it asks for a file name and then passes it on to
// Save_Inversion_Parameters_File. The result is -1 when no file was chosen, 0 when the file was
// saved and 1 when saving failed.
int Call_Save_Inversion_Parameters(Data_Set& ds, int32_t& command_state, Window* main_window)
{
    repaint_window(main_window);
    // Set before the dialog opens, so the caller's state is 416 even when the user cancels or the
    // save fails.
    command_state = 416;
    // Serves in both directions: it enters the dialog holding the pattern "*.ivp" and afterwards
    // supplies the path to save to. It must therefore be a writable array with room for a full
    // path and not a pointer to the literal.
    char file[1024] = "*.ivp";
    char title[1024] = "Save inversion parameters file";
    // On a false result nothing is written and no message appears here. Returning before the save
    // is essential, because the buffer may still hold the pattern instead of a file name.
    if (!Choose_Save_File(main_window, ds.open_file_name, file, title, ds.file_name_buffer,
                          Filter_Inversion_Parameter_Files))
        return -1;
    return Save_Inversion_Parameters_File(ds, file, main_window);
}
