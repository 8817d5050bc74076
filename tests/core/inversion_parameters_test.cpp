// Inversion-parameter files: the written block, the round trip through the reader, the
// reader's clamps and forced values, refusals, the save failures and the silent start-up read.
#include "core/data_set.h"
#include "core/inversion_parameters.h"
#include "core/text_out_line.h"
#include "data/survey_file_reading.h"
#include "start_up_fixture.h"
#include "fifo_guard.h"
#include "file_size_limit.h"
#include "work_files.h"
#include "text_mutations.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <sstream>
#include <fstream>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Data sets come from Create_Data_Set and go back through Destroy_Data_Set; a plain unique_ptr
// would call delete on them instead. With this deleter a data set is released as well when a
// failed ASSERT leaves a test early.
struct Data_Set_Deleter {
    void operator()(Data_Set* ds) const { Destroy_Data_Set(ds); }
};
using Data_Set_Ptr = std::unique_ptr<Data_Set, Data_Set_Deleter>;

// Gives a data set with the default settings and an empty box transcript. The clearing also drops
// boxes recorded earlier in the test, so a test has to look at its transcript before it makes
// another data set.
Data_Set_Ptr New_Data_Set()
{
    Data_Set_Ptr ds(Create_Data_Set());
    // Building a data set may warn about the test machine's disk; those boxes are not ours.
    Clear_Message_Box_Transcript();
    return ds;
}

// The settings block of a freshly built data set, laid out label by label.
const char* const Default_Block = R"IVP(Inversion settings
Initial damping factor
0.1000
Minimum damping factor
0.0100
Line search option
0
Convergence limit
5.0000
Minimum change in RMS error
0.2000
Number of iterations
5
Vertical to horizontal flatness filter ratio
1.0000
X horizontal flatness filter weight
1.0000
Y horizontal flatness filter weight
1.0000
Number of nodes between adjacent model grid lines
4
Flatness filter type,Include smoothing of model resistivity
1
Increase of damping factor with depth
1.0500
Type of topographical modeling
0
Factor for damped topography model
0.00
Type of topography trend removal
0
Robust data constrain?
0
Cutoff factor for data constrain
0.1000
Robust model constrain?
0
Cutoff factor for model constrain
0.1000
Thickness of first layer
0.5000
Factor to increase thickness layer with depth
1.1500
Factor to increase model depth range
 1.0000
RMS CONVERGENCE LIMIT (IN PERCENT)
5.000
USE LOGARITHM OF APPARENT RESISTIVITY (0=LOG OF APP. RESIS.,1=RESISTANCE,2=APP. RESIS.)
0
IP DAMPING FACTOR
0.100
USE AUTOMATIC IP DAMPING FACTOR (YES=1,NO=0)
0
CUTOFF FACTOR FOR LOW POTENTIALS (0.0005 to 0.02)
0.001000
LIMIT RESISTIVITY VALUES(0=No,1=Yes)
0
Upper limit factor (10-50)
25.000
Lower limit factor (0.02 to 0.1)
0.040
Type of reference resistivity (0=average,1=first iteration)
0
Type of optimisation method (0=Gauss-Newton,2=Incomplete GN)
2
Convergence limit for Incomplete Gauss-Newton method
0.01000
Use data compression with Incomplete Gauss-Newton (0=No,1=Yes)
0
Use reference model in inversion (0=No,1=Yes)
0
Damping factor for reference model
0.07000
Type of time lapse inversion constraint (0=None,1=L2,2=L1)
2
Reduce effect of side blocks?  (0=No,1=Yes)
3
Use higher damping for first layer? (0=No,1=Yes)
0
Extra damping factor for first layer
2.00000
Automatically re-sort data points (0=No,1=Yes)
1
Automatically switch electrodes for negative geometric factor (0=No,1=Yes)
1
Automatically force apparent resistivity values to be positive (0=No,1=Yes)
0
Scale Incomplete Gauss-Newton method (0=No,1=Yes)
1
Use uniform filter weights (0=No,1=Yes)
1
Type of IP constraints (0=always smooth,1=same as resistivity)
1
Type of IP transform (0=none,1=square-root,3=range)
3
Lower limit for IP model value (0 to +10 mV/V)
0.0
Upper limit for IP model value (100 to 900 mV/V)
800.0
Reference model resistivity multiplication factor (0.01 to 100)
1.00
Use horizontal diagonal filter (0=No,1=Yes)
0
Use vertical diagonal filter (0=No,1=Yes)
0
Use vertical cross-diagonal filter (0=No,1=Yes)
0
Point electrode inversion settings (0=Use nearest nodes,1=Use distorted grid)
0
Cross time model damping factor
0.2000
Number of nodes between adjacent borehole electrodes
3
Weight for diagonal components of roughness filter
1.000
Calculate model resolution? (0=No,1=Yes)
0
Type of method to estimate topography. (0=Nearest 4 points,1=All points)
1
Use apparent IP data in resistivity inversion. (0=No,1=Yes)
0
Use direct calculation of IP Jacobian matrices. (0=No,1=Yes)
1
Use geometric factor relative error to remove unstable arrays? (0=No,1=Yes)
0
Geometric factor relative error cutoff values. (3 to 15)
5.00
Use extended boundary nodes for mesh? (0=Standard,1=Medium,2=Highly)
0
Use SSE registers in multi-CPU workstations? (0=No,1=Yes)
1
Refine topography for model grid? (0=No,1=Yes)
0
Vertical mesh size (0=Default,1=Finer,2=Finest)
0
Reduce time-lapse damping factor after each iteration (0=No,maintain constant value,1=Yes,reduce)
1
Type of reference model constraint (0=uniform,1=adaptive)
0
Try to load all potentials into RAM for Jacobian calculation (0=No,1=Yes)
1
Use AVX instructions (0=SSE,1=AVX,2=FMA/AVX2)
0
Use combined Marquardt and Occam inversion (0=No,1=Yes)
0
Weight for Marquardt method
0.100
Value of data compression cut-off factor (0.001 to 0.01)
0.01000
Automatically remove negative calculated apparent resistivity when using logarithm? (0 or 1)
1
Extend range of horizontal filter? (0,1,2)
0
Use the same reference damping factor for the I.P. model? (0=No,1=Yes)
1
I.P. damping factor value for reference model (0.01 to 1.00)
0.100
Use zero reference I.P. model value? (0=No,1=Yes, 2=user defined)
0
Default number of extra iterations to add (0 to 10)
0
Use amplitude of potentials in non-linear complex resistivity forward model to calculate apparent resistivity and IP values. (0 or 1)
0
Automatically continue inversion when number of iterations reached for models with large meshes if program has not converged? (0 or 1)
1
Use L curve method to estimate damping factor? (0 or 1)
0
Type of scaling used for data errors (0=average weights 1.0,1=minimum weight 1.0)
0
Number of times to subdivide mesh in x-direction (1 to 5)
1
Number of times to subdivide mesh in y-direction (1 to 5)
1
Number of model blocks to extend subdivided mesh (1 to 6)
4
Type of approximation of Jacobian values of model blocks for data points outside sgement. (0 or 1)
1
Calculate point-spread function and covariance matrix? (0 or 1)
0
Reduce variations near electrodes using sensitivity values? (0 or 1)
0
Damping factor increase to reduce variations (1.5 to 10.0)
4.000
Rate of damping factor reduction with sensitivity
2.500
Cutoff sensitivity values to set higher damping factor (0.10 to 0.60)
0.200
Number of bottom buffer nodes (6 to 14)
12
Factor to reduce damping factor with each iteration (0.35 to 0.95)
0.600
Use model from previous inversion (0 to 3)
0
Use model from previous inversion as reference model in time-lapse inversion (0 or 1)
0
Iteration number for model from previous inversion to use (1 to 40)
1
Type of asymmetric time-lapse constraint (0=None,1=Power function,2-Error function,3-Transformation)
0
Exponent for power penalty fucntion (20 to 40)
24.000
Sigma for error function penalty fucntion (0.01 to 0.10)
0.010
Weight for barrier function (0.5 to 0.10)
0.500
Adjust weight of barrier function for change in damping factor with iteration number? (0 or 1)
0
Maximum factor for adjusted barrier (2 to 60)
50.000
USE TRANSFORMATION METHOD AS REFINEMENT STEP FOR BARRIER METHODS? (0 or 1)
0
TYPE OF DIRECTION TIME CHANGES ALLOWED IN INVERSE MODEL (0=None,1=decrease,2=Increase,3=Decrease monotically,4=Increase monotically
0
Number of iterations for initial inversion without positivity constraints for method of transformation(3 to 6) 
5
Number of iterations for refinement step with positivity constraints for method of transformation (1 to 3) 
2
Overshoot allowed from constraint boundary  for method of transformation (0.005 to 0.020)
0.010
Shift segments boundaries after each iteration? (0=No or 1=Yes)
0
Compress Jacobian matrix directly after each calculation? (0=No or 1=Yes)
0
Use extra reduction of damping factor if data misfit reduced? (0=No or 1=Yes)
0
Use generic AVX routines? (0=No,1=SSE,2=AVX,3=AVX2,4=AVX512)
0
Number of electrode solves per CPU core using AVX registers? (0=4,1=8,2=16,3=32,4=64)
1
CPU cache size in kB (1024 to 4096)
2048
Transformed roughness filter damping factor
0.1000
Transformed reference model damping factor
0.0500
Transformed time-lapse damping factor
0.2000
Method to reduce damping factor after each iteration (0=constant factor,1=constant amount)
0
Method to invert vector array data set (0=use amplitude only,1=use amplitude and direction)
1
Type of mesh (0=semi-structured,1=rectangular,2=regular semi-structured)
0
Number of semi-structured dense vertical mesh levels (3 to 7)
5
SSD cache in GB (1 to 6)
2.0
Use staggered reduction in damping factor? (0=No,1=Yes)
0
Exit inversion loop when minimum damping factor reached? (0=No,1=Yes)
0
Type of semi-structured mesh (0=Mixed,1=Uniform,2=Adaptive, 3-Adaptive Ext)
1
Type of uniform semi-structured mesh version
1
Distance of nearest electrode for adaptive method (1 to 3)
1.00
Distance for second transition zone (1-3)
1.00
Adjust number of buffer nodes in adaptive method? (0=No,1=Yes)
0
Number of buffer nodes in x and y directions (10 to 22)
17
Rate to increase mesh spacing for buffer nodes (1.10 to 1.30)
1.200
Roughness filter weight for model cells at sides (1.10 to 1.30)
1.150
Use dipole pairs for calculation of potentials? (No=0,Yes=1)
0
Type of IP forward model (0=Linear perturbation method,1=Non-Linear complex resistivity method)
1
Compress linear perturbation Jacobian immediately after calculation without storing in file (0=No,1=Yes)
0
Barrier function exponent to limit range of resistivity values (2,4,6)
2
Maximum weight for barrier function (10.0-100.0)
100.00
Apply barrier weight to roughness filter? (0=No,1=Yes)
0
Use compressed resistivity Jacobian to calculate linear pertubation IP Jacobian (0=No,1=Yes)
0
Cutoff factor for IP L1-norm data constraint (0.001 to 1.0)
0.1000
Cutoff factor for IP L1-norm model constraint (0.001 to 1.0)
0.1000
Insitu I.P. Jacobian calculation in segmented mesh method (0=No,1=Yes)
1
Extra x model lines for first segment (-30 to 30)
0
Extra y model lines for first segment (-30 to 30)
0
Shift segment lines in display (0=No,1=Yes)
1
Use assembly language functions for AMD CPUs? (0=No, 1=Yes)
0
Use sensitivity damping constraint directly on roughness filter? (0=No, 1=Yes)
0
Use approximate model resolution values damping constraint? (0=No, 1=Yes)
0
Type of function for wavelet compression calculations. (0=C++, 1=Asm)
0
Use concurrrent or sequential IP inversion. (0=Concurrent, 1=Sequential)
0
Number of iterations for sequential IP inversion. (5-16)
5
User defined reference I.P. model value (0-900 mV/V)
100.00

End of file
)IVP";

// Returns the settings block as a string, written by Save_Inversion_Parameters into a stream in
// memory. The data set is not const because the save changes it: it switches the vertical,
// cross-diagonal and extended horizontal filters off.
std::string Block_Of(Data_Set& ds)
{
    char* text = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    EXPECT_EQ(Save_Inversion_Parameters(ds, stream), 0);
    // The stream has to be closed before text and size are used, since open_memstream brings both
    // up to date only on a flush or close. The buffer it allocated then belongs to the caller,
    // hence the copy into a string and the free.
    std::fclose(stream);
    std::string block(text, size);
    std::free(text);
    return block;
}

// Every setting the reader restores, by name.
using Settings = std::vector<std::pair<std::string, double>>;
// Keeps name and value together: #expr turns the member path into the text that failure messages
// show, so S(LS_method.nit) gives "LS_method.nit" with 5.0 for a default data set. The macro needs
// a variable called ds in scope.
#define S(expr) {#expr, static_cast<double>(ds.expr)}
Settings Restored(const Data_Set& ds)
{
    // The order of this list matters: settings are compared index by index, the list of forced
    // settings in the round-trip test follows it, and the key test stores indices into it. A
    // setting added here also needs a non-default value in Set_Non_Default_Settings or a place
    // among those forced ones, or the round-trip test fails.
    return {
        S(LS_method.fmarq1), S(LS_method.fmarqm), S(LS_method.line_search), S(LS_method.rms_convergence_limit),
        S(LS_method.min_rms_delta), S(LS_method.nit), S(LS_method.flatness_filter_ratio_z),
        S(LS_method.flatness_filter_weight_x), S(LS_method.flatness_filter_weight_y), S(Model_grid.nenodes),
        S(LS_method.olden), S(LS_method.al_inc), S(Model_grid.tcal), S(Model_grid.topo_damp_factor),
        S(Model_grid.topo_trend_type), S(LS_method.dataconstr), S(LS_method.eps), S(LS_method.modelconstr),
        S(LS_method.epsm), S(Model_grid.thick1), S(Model_grid.thickinc), S(Model_grid.scaledepth),
        S(LS_method.rms_convergence_percent), S(appres_inv), S(LS_method.ip_damping_factor),
        S(LS_method.auto_ip_damping), S(Data_filter.gfcut_ratio), S(LS_method.limit_resistivity),
        S(LS_method.rangelow), S(LS_method.rangeup), S(LS_method.reference_resistivity_type),
        S(LS_method.incomplete_solve), S(LS_method.cg_convlim), S(LS_method.data_compression),
        S(LS_method.use_reference_model), S(LS_method.use_reference_model_run), S(LS_method.wsdamp),
        S(LS_method.reduceside), S(LS_method.first_layer_damping), S(LS_method.first_layer_damping_factor),
        S(Data_filter.auto_resort_data), S(Data_filter.auto_switch_electrodes),
        S(Data_filter.force_positive_appres), S(LS_method.scale_cg), S(LS_method.uniform_filter_weights),
        S(LS_method.ip_constraint_type), S(LS_method.transip), S(LS_method.mip_min), S(LS_method.mip_max),
        S(LS_method.reference_model_factor), S(LS_method.diagonal_filter_xy), S(Model_grid.nudge_point_elec),
        S(LS_method.time_constraint_type), S(LS_method.cross_time_damping), S(Model_grid.uniform_z_layer),
        S(LS_method.diagonal_filter_weight), S(Sens_reso.Cal_Model_Resolution), S(use_geofac_error_filter),
        S(geofac_error_limit), S(Model_grid.Topography.refine_topography), S(Model_grid.meshz),
        S(time_lapse_inv.reduce_time_damping), S(LS_method.reference_model_type),
        S(Model_grid.always_load_potentials_Jacobian_ram), S(LS_method.combined_marquardt),
        S(LS_method.marquardt_weight), S(LS_method.cut_off), S(LS_method.cut_off_copy),
        S(remove_negative_calculated), S(LS_method.extended_horizontal_filter),
        S(LS_method.same_reference_damping_ip), S(LS_method.wsdampip), S(LS_method.set_reference_ip_to_zero),
        S(LS_method.default_extra_iterations), S(LS_method.complex_forward_model_type_method_cal_app_values),
        S(LS_method.auto_continue_large), S(error_scaling_type), S(Model_grid.num_splice_x),
        S(Model_grid.num_splice_y), S(Model_grid.segment_overlap), S(Model_grid.outside_segment_approx),
        S(Sens_reso.cal_point_spread), S(LS_method.sens_constraint), S(LS_method.bore_damp_fac),
        S(LS_method.bore_damp_rate), S(LS_method.damp_sens_cutoff), S(Model_grid.nbot_buf_base),
        S(LS_method.reduce_damping_factor), S(time_lapse_inv.use_previous_model),
        S(time_lapse_inv.previous_model_as_reference), S(time_lapse_inv.previous_model_iteration),
        S(time_lapse_inv.type_asymmetric_constraint), S(time_lapse_inv.power_penalty_exponent),
        S(time_lapse_inv.error_function_sigma), S(time_lapse_inv.barrier_weight),
        S(time_lapse_inv.adjust_barrier_weight), S(time_lapse_inv.barrier_max_factor),
        S(time_lapse_inv.use_transformation_refinement), S(time_lapse_inv.time_direction_type),
        S(time_lapse_inv.transformation_initial_iterations), S(time_lapse_inv.transformation_refinement_iterations),
        S(time_lapse_inv.transformation_overshoot), S(Model_grid.shift_segments),
        S(LS_method.compress_jacobian_direct), S(LS_method.extra_reduce_damp_L2_L1),
        S(LS_method.linear_damping_reduction), S(Data_lim_sys.cpu_type_solver), S(electrode_solves_index),
        S(Data_lim_sys.cachesz), S(LS_method.vector_use_direction_component), S(Semistructured.nmeshz4),
        S(Semistructured.level_second_transition), S(Semistructured.use_dense_rect_mesh), S(Data_lim_sys.ssd_cache),
        S(LS_method.staggered_reduction), S(LS_method.exit_at_min_damping), S(Semistructured.type_ss_mesh),
        S(Semistructured.type_ss_ver), S(Model_grid.dist_dense1f), S(Model_grid.dist_dense1i),
        S(Model_grid.dist_dense2f), S(Model_grid.dist_dense2i), S(Semistructured.adjust_buffer_nodes),
        S(Model_grid.ixfirst_normal), S(Model_grid.jyfirst_normal), S(Model_grid.ixfirst), S(Model_grid.jyfirst),
        S(Model_grid.buffer_factor_normal), S(Model_grid.buffer_factor), S(LS_method.side_filter_weight),
        S(use_dipoles_fem), S(LS_method.complex_forward_model), S(compress_lp_jacobian_direct),
        S(LS_method.barrier_exponent), S(LS_method.barrier_max_weight), S(LS_method.barrier_on_roughness),
        S(LS_method.use_subdivide_comp_file), S(LS_method.epsip), S(LS_method.epsmip),
        S(insitu_IP_Jacobian_splice), S(Model_grid.extra_first_xgrid), S(Model_grid.extra_first_ygrid),
        S(Model_grid.shift_segment_lines), S(use_asm_amd), S(use_asm_sub_wave), S(LS_method.sens_damp_on_filter),
        S(LS_method.use_sensitivity_damp_reso), S(LS_method.sequential_ip), S(LS_method.nit_ip), S(ip_user_set),
        S(LS_method.transformed_roughness_damping), S(LS_method.transformed_reference_damping),
        S(LS_method.transformed_time_damping),
    };
}
#undef S

// Settings that every value written with its format's decimals reads back exactly (as a
// float), and that satisfy the reader's consistency rules, so the round trip must be exact.
void Set_Non_Default_Settings(Data_Set& ds)
{
    LS_Method& ls = ds.LS_method;
    Model_Grid& mg = ds.Model_grid;
    SemiStructured& ss = ds.Semistructured;
    Time_Lapse& tl = ds.time_lapse_inv;
    // Few decimals are the point of these values: fmarq1 0.25 is written as 0.2500 and comes back
    // as the same float, while 0.12345 would be rounded to four decimals. The minimum damping 0.02
    // stays below the initial 0.25, because the reader limits the minimum to the initial one.
    ls.fmarq1 = 0.25f; ls.fmarqm = 0.02f; ls.line_search = 1; ls.rms_convergence_limit = 2.5f;
    ls.min_rms_delta = 0.5f; ls.nit = 12; ls.flatness_filter_ratio_z = 0.5f; ls.flatness_filter_weight_x = 2.0f;
    ls.flatness_filter_weight_y = 0.75f; ls.olden = 0; ls.al_inc = 1.1f; mg.tcal = 2; mg.topo_damp_factor = 0.15f;
    mg.topo_trend_type = 1; ls.dataconstr = 1; ls.eps = 0.05f; ls.modelconstr = 1; ls.epsm = 0.02f;
    mg.thick1 = 0.75f; mg.thickinc = 1.25f; mg.scaledepth = 1.5f; ls.rms_convergence_percent = 2.5f;
    // gfcut_ratio is held as the reciprocal of the number in the file: 200 is written as 0.005000
    // and read back as 1 / 0.005. A value such as 300, whose reciprocal does not fit six decimals,
    // would not come back exactly.
    ls.ip_damping_factor = 0.25f; ds.Data_filter.gfcut_ratio = 200.0f; ls.limit_resistivity = 1;
    // The full solver, incomplete_solve 0, needs data compression off in the next line, because
    // compression makes the reader choose solver 2. That would in turn switch off
    // Cal_Model_Resolution, which is set to 1 further down and has to survive the read.
    ls.rangelow = 0.05f; ls.rangeup = 40.0f; ls.incomplete_solve = 0; ls.cg_convlim = 0.005f;
    ls.data_compression = 0; ls.use_reference_model = 1; ls.use_reference_model_run = 1; ls.wsdamp = 0.2f;
    ls.reduceside = 2; ls.first_layer_damping = 1; ls.first_layer_damping_factor = 3.5f;
    ds.Data_filter.auto_resort_data = 0; ds.Data_filter.auto_switch_electrodes = 0;
    ds.Data_filter.force_positive_appres = 1; ls.scale_cg = 0; ls.uniform_filter_weights = 0;
    // The two IP limits are held as fractions and written in mV/V with one decimal: 0.005 becomes
    // 5.0 and 0.5 becomes 500.0. transip 1 survives the read because set_reference_ip_to_zero is
    // left at 0; a zero or user-defined reference makes the reader choose 3.
    ls.ip_constraint_type = 0; ls.transip = 1; ls.mip_min = 0.005f; ls.mip_max = 0.5f;
    ls.reference_model_factor = 2.5f; ls.diagonal_filter_xy = 1; mg.nudge_point_elec = 1;
    ls.time_constraint_type = 1; ls.cross_time_damping = 0.5f; mg.uniform_z_layer = 2;
    ls.diagonal_filter_weight = 0.5f; ds.Sens_reso.Cal_Model_Resolution = 1; ds.use_geofac_error_filter = 1;
    ds.geofac_error_limit = 7.5f; mg.Topography.refine_topography = 1; mg.meshz = 2; tl.reduce_time_damping = 0;
    ls.reference_model_type = 1; mg.always_load_potentials_Jacobian_ram = 0; ls.combined_marquardt = 1;
    // One line of the file serves both cut_off and cut_off_copy, so both get 0.005 here; with
    // different values one of them could not come back.
    ls.marquardt_weight = 0.25f; ls.cut_off = 0.005f; ls.cut_off_copy = 0.005f; ds.remove_negative_calculated = 0;
    // The IP reference damping 0.25 differs from wsdamp 0.2, so the flag that says the two are the
    // same has to be 0. With the flag at 1 the reader would copy wsdamp over it and 0.2 would come
    // back.
    ls.same_reference_damping_ip = 0; ls.wsdampip = 0.25f; ls.default_extra_iterations = 3;
    ls.complex_forward_model_type_method_cal_app_values = 1; ls.auto_continue_large = 0;
    ds.error_scaling_type = 1; mg.num_splice_x = 2; mg.num_splice_y = 3; mg.segment_overlap = 5;
    mg.outside_segment_approx = 0; ds.Sens_reso.cal_point_spread = 1; ls.sens_constraint = 1;
    ls.bore_damp_fac = 5.5f; ls.bore_damp_rate = 1.5f; ls.damp_sens_cutoff = 0.3f; mg.nbot_buf_base = 8;
    ls.reduce_damping_factor = 0.5f; tl.use_previous_model = 2; tl.previous_model_as_reference = 1;
    tl.previous_model_iteration = 7; tl.type_asymmetric_constraint = 2; tl.power_penalty_exponent = 30.0f;
    tl.error_function_sigma = 0.05f; tl.barrier_weight = 2.5f; tl.adjust_barrier_weight = 1;
    tl.barrier_max_factor = 20.0f; tl.use_transformation_refinement = 1; tl.time_direction_type = 3;
    tl.transformation_initial_iterations = 4; tl.transformation_refinement_iterations = 3;
    tl.transformation_overshoot = 0.015f; mg.shift_segments = 1; ls.compress_jacobian_direct = 1;
    // Whether solver type 3 survives a read depends on avx_present: with avx_present 1 a 4 in the
    // file ends as 2. The tests that compare these written settings with the ones read back
    // therefore set avx_present to 3 or 4 first.
    ls.extra_reduce_damp_L2_L1 = 1; ls.linear_damping_reduction = 1; ds.Data_lim_sys.cpu_type_solver = 3;
    ds.electrode_solves_index = 3; ds.Data_lim_sys.cachesz = 4096; ss.nmeshz4 = 6;
    // level_second_transition has no line of its own in the file; the reader derives it from the
    // number of levels, as 14 from 10 in the clamp test. The 9 therefore has to be the level that
    // goes with nmeshz4 6, and the two change together.
    ss.level_second_transition = 9; ss.use_dense_rect_mesh = 2; ds.Data_lim_sys.ssd_cache = 4.5;
    // Mesh type 3, version 2 and, two lines down, the adjusted buffer nodes are what a read puts
    // in force whatever the file says. Other values could not come back, so these three have to
    // follow any change to what the read sets.
    ls.staggered_reduction = 1; ls.exit_at_min_damping = 1; ss.type_ss_mesh = 3; ss.type_ss_ver = 2;
    // The integer fields follow from the float ones by rounding, with halves going up: 2.5 goes
    // with 3 and 1.5 with 2. The file holds the floats alone, so a pair that does not agree would
    // be read back different.
    mg.dist_dense1f = 2.5f; mg.dist_dense1i = 3; mg.dist_dense2f = 1.5f; mg.dist_dense2i = 2;
    ss.adjust_buffer_nodes = 1; mg.ixfirst_normal = 12; mg.jyfirst_normal = 12; mg.ixfirst = 12; mg.jyfirst = 12;
    mg.buffer_factor_normal = 1.3f; mg.buffer_factor = 1.3f; ls.side_filter_weight = 1.25f;
    ds.use_dipoles_fem = 1; ls.complex_forward_model = 0; ds.compress_lp_jacobian_direct = 1;
    ls.barrier_exponent = 6; ls.barrier_max_weight = 50.0f; ls.barrier_on_roughness = 1;
    ls.use_subdivide_comp_file = 1; ls.epsip = 0.05f; ls.epsmip = 0.02f; ds.insitu_IP_Jacobian_splice = 0;
    mg.extra_first_xgrid = -5; mg.extra_first_ygrid = 7; mg.shift_segment_lines = 0; ds.use_asm_amd = 1;
    ds.use_asm_sub_wave = 1; ls.sens_damp_on_filter = 1; ls.use_sensitivity_damp_reso = 1;
    ls.sequential_ip = 1; ls.nit_ip = 10; ds.ip_user_set = 0.25f; ls.transformed_roughness_damping = 0.3f;
    ls.transformed_reference_damping = 0.15f; ls.transformed_time_damping = 0.35f;
}

void Expect_Same(const Settings& expected, const Settings& actual)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_NEAR(actual[i].second, expected[i].second, 1e-6 * std::max(1.0, std::fabs(expected[i].second)));
    }
}

// What a short file without the mesh labels brings, read by a data set with the defaults.
const char* const Short_File_Mesh_Lines[] = {
    "Type of mesh is not in the file: the rectangular mesh is used, as for files from before the mesh choice.",
    "Extended adaptive semi-structured mesh used, version 2, with the number of buffer nodes adjusted: every read of "
    "inversion settings sets it."};

// Collects the report lines the reader draws into the main window.
std::vector<std::string> report_lines;
// Takes the place of the drawing routine: canvas and position are dropped and the text is kept in
// the order drawn. report_lines is shared by the tests and not emptied by TearDown, so a test
// clears it before the read whose lines it checks.
void Capture_Line(Canvas*, int, int, const char* text) { report_lines.emplace_back(text); }

// Each limit of a file read from `path` has its report line, and the one box counts them.
void Expect_Limits_Said(const std::vector<std::string>& said, const std::string& path)
{
    // The list has to hold every limited value of the read: the search here tolerates further
    // report lines, but the box text below is built from said.size(). With two entries the box
    // must speak of 2 values, so a limit left out of the list fails on the count.
    for (const std::string& line : said)
        EXPECT_NE(std::find(report_lines.begin(), report_lines.end(), line), report_lines.end()) << line;
    const auto boxes = Message_Box_Transcript();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Inversion settings from file\n" + path + " restored.\n" + std::to_string(said.size()) +
                                 " values were outside their ranges and were limited; the report lines say which.");
}

} // namespace

class Inversion_Parameters_Test : public Start_Up_Test {
protected:
    // Writes the text as it stands and returns the full path. Binary mode and the explicit length
    // keep CR LF ends and odd bytes unchanged, which the line-ending and damaged-value tests
    // depend on. A file of that name is replaced, so a test can reuse one path for many inputs; a
    // folder in the name has to exist already.
    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = (root / name).string();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        return path;
    }
    void TearDown() override
    {
        // Capture_Line must not stay installed for a later test, where reads with a report would
        // go on adding to report_lines. TearDown also runs after a failed ASSERT, so the tests
        // need not undo this themselves.
        Set_Text_Out_Routine(nullptr);
        Start_Up_Test::TearDown();
    }
};

TEST_F(Inversion_Parameters_Test, DefaultBlockIsWrittenLabelByLabel)
{
    Data_Set_Ptr ds = New_Data_Set();
    const std::string block = Block_Of(*ds);
    EXPECT_EQ(block, Default_Block);
    int lines = 0;
    for (char c : block) lines += c == '\n';
    // One header line, 153 pairs of label and value, then a blank line and the end line: 1 + 306 +
    // 2 = 309. A new item changes the expected block and this count together;
    // EveryValueOfAFileIsReadWhole relies on the same layout to find the values.
    EXPECT_EQ(lines, 1 + 2 * 153 + 2);
}

TEST_F(Inversion_Parameters_Test, ScaledValuesAndForcedFilterSwitches)
{
    Data_Set_Ptr ds = New_Data_Set();
    // These three have another unit in the file than in memory: 0.002 is written as 2.0 and 0.1 as
    // 100.00, both times a thousand, and gfcut_ratio 100 as its reciprocal, 0.010000.
    ds->LS_method.mip_min = 0.002f;
    ds->ip_user_set = 0.1f;
    ds->Data_filter.gfcut_ratio = 100.0f;
    // The filters get non-zero values first, since they are 0 by default and the zeros expected
    // below would otherwise prove nothing.
    ds->LS_method.diagonal_filter_vertical = 1;
    ds->LS_method.diagonal_filter_cross = 1;
    ds->LS_method.extended_horizontal_filter = 2;
    const std::string block = Block_Of(*ds);
    EXPECT_NE(block.find("Lower limit for IP model value (0 to +10 mV/V)\n2.0\n"), std::string::npos);
    EXPECT_NE(block.find("User defined reference I.P. model value (0-900 mV/V)\n100.00\n"), std::string::npos);
    EXPECT_NE(block.find("CUTOFF FACTOR FOR LOW POTENTIALS (0.0005 to 0.02)\n0.010000\n"), std::string::npos);
    EXPECT_NE(block.find("Use vertical diagonal filter (0=No,1=Yes)\n0\n"), std::string::npos);
    EXPECT_NE(block.find("Extend range of horizontal filter? (0,1,2)\n0\n"), std::string::npos);
    // Saving switches the three filters off in memory too.
    EXPECT_EQ(ds->LS_method.diagonal_filter_vertical, 0);
    EXPECT_EQ(ds->LS_method.diagonal_filter_cross, 0);
    EXPECT_EQ(ds->LS_method.extended_horizontal_filter, 0);
}

TEST_F(Inversion_Parameters_Test, BlockIsAppendedToAnOpenStreamWhichStaysOpen)
{
    Data_Set_Ptr ds = New_Data_Set();
    const std::string path = (root / "model.inv").string();
    FILE* stream = std::fopen(path.c_str(), "w");
    std::fputs("Inversion parameters used\n", stream);
    // The function writes at the stream's current position and leaves closing to the caller, so
    // the block can be one section of a longer file. The line written after it shows that the
    // stream is still usable, and the comparison of the whole file that nothing else was added
    // around the block.
    EXPECT_EQ(Save_Inversion_Parameters(*ds, stream), 0);
    EXPECT_EQ(std::fputs("Next section\n", stream) >= 0, true);
    std::fclose(stream);
    EXPECT_EQ(Read_File(path), std::string("Inversion parameters used\n") + Default_Block + "Next section\n");
}

TEST_F(Inversion_Parameters_Test, WrittenFileRestoresEverySettingInAFreshDataSet)
{
    Data_Set_Ptr written = New_Data_Set();
    Data_Set_Ptr fresh = New_Data_Set();
    // Taken from an untouched data set; further down it tells which of the test values fail to
    // differ from the default.
    const Settings defaults = Restored(*fresh);
    Set_Non_Default_Settings(*written);
    written->avx_present = 3;
    const std::string path = (root / "all.ivp").string();
    ASSERT_EQ(Save_Inversion_Parameters_File(*written, path.c_str(), nullptr), 0);

    Data_Set_Ptr read = New_Data_Set();
    read->avx_present = 3;
    ASSERT_EQ(read->readinvset(0, path.c_str(), nullptr), 0);
    Expect_Same(Restored(*written), Restored(*read));
    EXPECT_EQ(read->System_config.limits.cpu_type_solver, 3); // the limits copy follows

    // The test values must really differ from the defaults, except the settings the reader
    // always forces and the compression switch, which would force the incomplete solver and so
    // switch the model resolution off.
    const Settings values = Restored(*written);
    std::vector<std::string> same_as_default;
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i].second == defaults[i].second) same_as_default.push_back(values[i].first);
    // The names come out in the order of Restored, so this list has to keep that order too. A
    // setting added to Restored but forgotten in Set_Non_Default_Settings appears here by name;
    // without this check its round trip would pass even if the reader ignored its line.
    const std::vector<std::string> forced = {
        "Model_grid.nenodes",
        "appres_inv",
        "LS_method.auto_ip_damping",
        "LS_method.reference_resistivity_type",
        "LS_method.data_compression",
        "LS_method.extended_horizontal_filter",
        "LS_method.set_reference_ip_to_zero",
        "LS_method.vector_use_direction_component",
    };
    EXPECT_EQ(same_as_default, forced);
}

TEST_F(Inversion_Parameters_Test, SavedAndReadBackUnchangedRestoresTheSameSettings)
{
    for (bool defaults : {true, false}) {
        SCOPED_TRACE(defaults ? "defaults" : "changed settings");
        Data_Set_Ptr ds = New_Data_Set();
        if (!defaults) Set_Non_Default_Settings(*ds);
        ds->avx_present = 3;
        // A read always ends with the extended adaptive mesh and the incomplete solver's
        // resolution switch; a data set already there reads back unchanged.
        ds->Set_Adaptive_Mesh_Type();
        Adjust_Inversion_Settings(*ds);
        // With the flag at 1 a read copies wsdamp over wsdampip. The defaults hold 0.07 and 0.1
        // with the flag on, so without this step the read would turn 0.1 into 0.07 and the
        // comparison would fail.
        if (ds->LS_method.same_reference_damping_ip == 1) ds->LS_method.wsdampip = ds->LS_method.wsdamp;
        const std::string path = (root / "same.ivp").string();
        ASSERT_EQ(Save_Inversion_Parameters_File(*ds, path.c_str(), nullptr), 0);
        // Taken after the save, not before, because saving itself switches three filters off in
        // memory; what is compared is the effect of the read alone.
        const Settings before = Restored(*ds);
        ASSERT_EQ(ds->readinvset(0, path.c_str(), nullptr), 0);
        Expect_Same(before, Restored(*ds));
    }
}

TEST_F(Inversion_Parameters_Test, ReaderClampsAndForcedValues)
{
    // One row is a fragment of a file, a function that picks one setting and the value expected
    // there. The functions are lambdas without captures, so they convert to a plain function
    // pointer. A fragment that is checked for several settings is repeated in several rows.
    struct Case {
        const char* lines;  // after the header line
        double (*get)(const Data_Set&);
        double expected;
    };
    // Labels may be cut short, and further values of a row are found even under a label such as x
    // or a. The expected numbers are in the units of memory. 20 and 30 for the two damping factors
    // give 10 and 10, because the first is limited to 10 and the second to the first. A
    // low-potential cutoff of 1 is limited to 0.02 and held as 1 / 0.02 = 50.
    const Case cases[] = {
        {"Initial damping factor\n20\nMinimum damping factor\n30\n", [](const Data_Set& d) { return double(d.LS_method.fmarq1); }, 10},
        {"Initial damping factor\n20\nMinimum damping factor\n30\n", [](const Data_Set& d) { return double(d.LS_method.fmarqm); }, 10},
        {"Initial damping factor\n0.5\nMinimum damping factor\n0.9\n", [](const Data_Set& d) { return double(d.LS_method.fmarqm); }, 0.5},
        {"Minimum damping factor\n0\n", [](const Data_Set& d) { return double(d.LS_method.fmarqm); }, 0.0001},
        {"Upper limit factor (10-50)\n70\n", [](const Data_Set& d) { return double(d.LS_method.rangeup); }, 50},
        {"Upper limit factor (10-50)\n5\n", [](const Data_Set& d) { return double(d.LS_method.rangeup); }, 10},
        {"Type of IP transform\n2\n", [](const Data_Set& d) { return double(d.LS_method.transip); }, 3},
        {"Type of IP transform\n-1\n", [](const Data_Set& d) { return double(d.LS_method.transip); }, 3},
        {"Type of IP transform\n1\n", [](const Data_Set& d) { return double(d.LS_method.transip); }, 1},
        {"Reduce effect of side blocks?  (0=No,1=Yes)\n4\n", [](const Data_Set& d) { return double(d.LS_method.reduceside); }, 5},
        {"Reduce effect of side blocks?  (0=No,1=Yes)\n-2\n", [](const Data_Set& d) { return double(d.LS_method.reduceside); }, 0},
        {"Number of semi\n10\n", [](const Data_Set& d) { return double(d.Semistructured.nmeshz4); }, 10},
        {"Number of semi\n10\n", [](const Data_Set& d) { return double(d.Semistructured.level_second_transition); }, 14},
        {"Number of semi\n2\n", [](const Data_Set& d) { return double(d.Semistructured.level_second_transition); }, 7},
        {"Number of semi\n15\n", [](const Data_Set& d) { return double(d.Semistructured.level_second_transition); }, 20},
        {"Number of semi\n40\n", [](const Data_Set& d) { return double(d.Semistructured.nmeshz4); }, 18},
        {"Use generic AVX routines\n4\n", [](const Data_Set& d) { return double(d.Data_lim_sys.cpu_type_solver); }, 2},
        {"USE LOGARITHM OF APPARENT RESISTIVITY\n2\n", [](const Data_Set& d) { return double(d.appres_inv); }, 0},
        {"Use combined Marquardt\n1\nWeight\n0.3\nUse Combined Marquardt\n0\nWeight\n0.9\n", [](const Data_Set& d) { return double(d.LS_method.marquardt_weight); }, 0.3},
        {"Use Combined Marquardt\n1\nWeight\n0.7\n", [](const Data_Set& d) { return double(d.LS_method.combined_marquardt); }, 1},
        {"Number of iterations\n0\n", [](const Data_Set& d) { return double(d.LS_method.nit); }, 1},
        {"Number of iterations\n99\n", [](const Data_Set& d) { return double(d.LS_method.nit); }, 30},
        {"Number of nodes between adjacent\n7\n", [](const Data_Set& d) { return double(d.Model_grid.nenodes); }, 4},
        {"Type of optimisation method\n1\n", [](const Data_Set& d) { return double(d.LS_method.incomplete_solve); }, 2},
        {"IP DAMPING FACTOR\n5\n", [](const Data_Set& d) { return double(d.LS_method.ip_damping_factor); }, 1.0},
        {"USE AUTOMATIC IP DAMPING FACTOR\n1\n", [](const Data_Set& d) { return double(d.LS_method.auto_ip_damping); }, 0},
        {"CUTOFF FACTOR FOR LOW POTENTIALS\n1\n", [](const Data_Set& d) { return double(d.Data_filter.gfcut_ratio); }, 50},
        {"Lower limit for IP model value\n20\n", [](const Data_Set& d) { return double(d.LS_method.mip_min); }, 0.01},
        {"Upper limit for IP model value\n10\n", [](const Data_Set& d) { return double(d.LS_method.mip_max); }, 0.05},
        {"compression cut-off\n1\n", [](const Data_Set& d) { return double(d.LS_method.cut_off_copy); }, 0.02},
        {"Barrier function exponent\n3\n", [](const Data_Set& d) { return double(d.LS_method.barrier_exponent); }, 4},
        {"Factor to reduce damping factor\n0.1\n", [](const Data_Set& d) { return double(d.LS_method.reduce_damping_factor); }, 0.3},
        {"Damping factor for reference model\n0.5\nsame reference\n1\nx\n0.02\n", [](const Data_Set& d) { return double(d.LS_method.wsdampip); }, 0.5},
        {"same reference\n0\nx\n9\n", [](const Data_Set& d) { return double(d.LS_method.wsdampip); }, 5},
        {"Type of IP transform\n1\nzero reference\n2\n", [](const Data_Set& d) { return double(d.LS_method.transip); }, 3},
        {"zero reference\n7\n", [](const Data_Set& d) { return double(d.LS_method.set_reference_ip_to_zero); }, 0},
        {"Use assembly language functions for AMD\n5\n", [](const Data_Set& d) { return double(d.use_asm_amd); }, 0},
        {"User defined reference I.P. model value\n1000\n", [](const Data_Set& d) { return double(d.ip_user_set); }, 0.9},
        {"Use concurrrent or sequential IP inversion\n3\nx\n40\n", [](const Data_Set& d) { return double(d.LS_method.nit_ip); }, 16},
        {"bottom buffer nodes\n3\n", [](const Data_Set& d) { return double(d.Model_grid.nbot_buf_base); }, 6},
        {"Number of side buffer nodes\n30\n", [](const Data_Set& d) { return double(d.Model_grid.jyfirst); }, 22},
        {"Distance of nearest electrode for adaptive\n2.6\n", [](const Data_Set& d) { return double(d.Model_grid.dist_dense1i); }, 3},
        {"Rate to increase mesh spacing\n2\n", [](const Data_Set& d) { return double(d.Model_grid.buffer_factor); }, 1.5},
        {"electrodes using sensitivity values\n1\na\n20\nb\n0.01\nc\n0.9\n", [](const Data_Set& d) { return double(d.LS_method.bore_damp_fac); }, 10},
        {"electrodes using sensitivity values\n1\na\n20\nb\n0.01\nc\n0.9\n", [](const Data_Set& d) { return double(d.LS_method.bore_damp_rate); }, 0.05},
        {"electrodes using sensitivity values\n1\na\n20\nb\n0.01\nc\n0.9\n", [](const Data_Set& d) { return double(d.LS_method.damp_sens_cutoff); }, 0.6},
        {"Use approximate model resolution values damping constraint\n1\n", [](const Data_Set& d) { return double(d.LS_method.sens_constraint); }, 1},
        // The fourth segment value is read only after a label starting with "Ty".
        {"Number of times to subdivide mesh\n9\nb\n0\nc\n1\nTy\n0\n", [](const Data_Set& d) { return double(d.Model_grid.segment_overlap); }, 3},
        {"Number of times to subdivide mesh\n9\nb\n0\nc\n1\nTy\n0\n", [](const Data_Set& d) { return double(d.Model_grid.outside_segment_approx); }, 0},
        {"Number of times to subdivide mesh\n9\nb\n0\nc\n1\nNo\n0\n", [](const Data_Set& d) { return double(d.Model_grid.outside_segment_approx); }, 1},
        {"Extra x model lines for first\n-40\ny\n40\nz\n5\n", [](const Data_Set& d) { return double(d.Model_grid.extra_first_ygrid); }, 30},
        {"Extra x model lines for first\n-40\ny\n40\nz\n5\n", [](const Data_Set& d) { return double(d.Model_grid.extra_first_xgrid); }, -30},
        // No "Type of mesh" key: the dense rectangular mesh of the oldest files.
        {"", [](const Data_Set& d) { return double(d.Semistructured.use_dense_rect_mesh); }, 1},
        {"Type of mesh\n7\n", [](const Data_Set& d) { return double(d.Semistructured.use_dense_rect_mesh); }, 2},
        // The extended adaptive mesh is in force after every read.
        {"Type of semi-structured mesh\n0\n", [](const Data_Set& d) { return double(d.Semistructured.type_ss_mesh); }, 3},
        {"Use data compression with\n1\nType of optimisation method\n0\n", [](const Data_Set& d) { return double(d.LS_method.incomplete_solve); }, 2},
        // CR LF files read the same.
        {"Initial damping factor\r\n0.5\r\nMinimum damping factor\r\n0.05\r\n", [](const Data_Set& d) { return double(d.LS_method.fmarqm); }, 0.05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        // A fresh data set for each row keeps one fragment's settings from reaching the next.
        // avx_present is fixed below because the solver row depends on it: with 1, the 4 in the
        // file has to end as 2.
        Data_Set_Ptr ds = New_Data_Set();
        ds->avx_present = 1;
        const std::string path = Write("case.ivp", std::string("Inversion settings\n") + c.lines);
        ASSERT_EQ(ds->readinvset(0, path.c_str(), nullptr), 0);
        EXPECT_NEAR(c.get(*ds), c.expected, 1e-6 * std::max(1.0, std::fabs(c.expected)));
    }
}

TEST_F(Inversion_Parameters_Test, HeaderOnlyFileStillAppliesTheClosingAdjustments)
{
    Data_Set_Ptr ds = New_Data_Set();
    // Settings that the closing steps change are first moved away from the values expected later;
    // left at their defaults, several of the checks would pass without any adjustment.
    ds->LS_method.diagonal_filter_vertical = 1;
    ds->LS_method.diagonal_filter_cross = 1;
    ds->LS_method.extended_horizontal_filter = 3;
    ds->LS_method.dataconstr = 1;
    ds->LS_method.incomplete_solve = 0;
    // Compression with the full solver is a combination the closing steps resolve: solver 2 is put
    // in force, and with it the model resolution goes from 1 to 0. The file names neither setting,
    // so the steps work on what the data set already holds.
    ds->LS_method.data_compression = 1;
    ds->Sens_reso.Cal_Model_Resolution = 1;
    const float fmarq1 = ds->LS_method.fmarq1;
    // A lower-case header with a CR LF end is accepted. The read below asks for a report, so the
    // empty transcript at the end shows that a successful readinvset raises no box here; the
    // confirming box comes with Read_Inversion_Parameters_File.
    const std::string path = Write("header.ivp", "inversion settings\r\n");
    ASSERT_EQ(ds->readinvset(1, path.c_str(), nullptr), 0);
    EXPECT_EQ(ds->LS_method.fmarq1, fmarq1);
    EXPECT_EQ(ds->Semistructured.type_ss_mesh, 3);
    EXPECT_EQ(ds->Semistructured.type_ss_ver, 2);
    EXPECT_EQ(ds->Semistructured.adjust_buffer_nodes, 1);
    EXPECT_EQ(ds->LS_method.diagonal_filter_vertical, 0);
    EXPECT_EQ(ds->LS_method.diagonal_filter_cross, 0);
    EXPECT_EQ(ds->LS_method.extended_horizontal_filter, 0);
    EXPECT_EQ(ds->LS_method.incomplete_solve, 2);
    EXPECT_EQ(ds->LS_method.dataconstr_save, 1);
    EXPECT_EQ(ds->Sens_reso.Cal_Model_Resolution, 0);
    EXPECT_TRUE(Message_Box_Transcript().empty());
}

TEST_F(Inversion_Parameters_Test, RefusedFilesChangeNothing)
{
    struct Case {
        const char* name;
        const char* text; // null: the path names no regular file (`path` then names it)
        int report;
        const char* caption; // box expected, or null
        std::string path;
    };
    // A plain open for reading waits on a FIFO that has no writer, so the reader has to find out
    // the kind of file before it reads from it; otherwise the read would hang instead of being
    // refused.
    const std::string fifo = (root / "fifo.ivp").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(root / "folder.ivp");
    // Of the two number cases, 1e999 overflows a double, while -1e300 fits a double but not a
    // float. In the first, a valid Number of iterations of 9 comes before the bad value, so the
    // unchanged settings show that the file is checked before any setting is stored.
    const Case cases[] = {
        {"first line without the word", "Settings\nInitial damping factor\n5\n", 1, "Error in ivp file format", ""},
        {"first line without the word, silent", "Settings\nInitial damping factor\n5\n", 0, nullptr, ""},
        {"four bytes", "Inve", 1, "Message", ""},
        {"four bytes, silent", "Inve", 0, nullptr, ""},
        {"a value beyond any number", "Inversion settings\nNumber of iterations\n9\nX horizontal flatness filter "
                                      "weight\n1e999\n", 1, "Error in ivp file format", ""},
        {"a value beyond single precision", "Inversion settings\nVertical to horizontal flatness filter\n-1e300\n",
         0, nullptr, ""},
        // A file chosen that cannot be read is refused in the survey reader's words; the
        // start-up read of the default file stays silent.
        {"missing", nullptr, 1, "File Error", (root / "none.ivp").string()},
        {"missing, silent", nullptr, 0, nullptr, (root / "none.ivp").string()},
        {"a FIFO", nullptr, 1, "File Error", fifo},
        {"a folder", nullptr, 1, "File Error", (root / "folder.ivp").string()},
        {"a device", nullptr, 1, "File Error", "/dev/zero"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear_Message_Box_Transcript();
        Data_Set_Ptr ds = New_Data_Set();
        const std::string path = c.text ? Write("bad.ivp", c.text) : c.path;
        const Fifo_Guard guard(fifo);
        const Settings before = Restored(*ds);
        // The result is 1 with and without a report, so the caller of a silent read still learns
        // of the refusal; whether a box appears is what the report argument changes in these rows.
        EXPECT_EQ(ds->readinvset(c.report, path.c_str(), nullptr), 1);
        Expect_Same(before, Restored(*ds));
        const auto boxes = Message_Box_Transcript();
        if (c.caption) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].caption, c.caption);
        } else {
            EXPECT_TRUE(boxes.empty());
        }
    }
}

TEST_F(Inversion_Parameters_Test, FormatErrorBoxNamesTheFirstLine)
{
    Data_Set_Ptr ds = New_Data_Set();
    const std::string path = Write("bad.ivp", "Model settings\r\nInitial damping factor\r\n5\r\n");
    EXPECT_EQ(ds->readinvset(1, path.c_str(), nullptr), 1);
    auto boxes = Message_Box_Transcript();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Error in format of file with inversion settings.\n\nThe first line is given as\n"
                             "Model settings\n\nThe first line must have the header\n'Inversion settings'");

    // A number too large for the settings is named with its key and line.
    Clear_Message_Box_Transcript();
    // Replaces the file at the same path, so path above still names it. Lines are counted from 1
    // with the header as the first: the labels are at 2 and 4, their values at 3 and 5. 2.5e39 is
    // above the largest float, about 3.4e38, though a double holds it.
    Write("bad.ivp", "Inversion settings\r\nInitial damping factor\r\n0.5\r\nCross time model damping factor\r\n"
                     "2.5e39\r\n");
    EXPECT_EQ(ds->readinvset(1, path.c_str(), nullptr), 1);
    boxes = Message_Box_Transcript();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Error in format of file with inversion settings.\n\nThe value of \"Cross time model "
                             "damping factor\" at line 5 is too large:\n2.5e39\n\nNo setting was changed.");
}

TEST_F(Inversion_Parameters_Test, ReportLinesNameTheFileAndEachSetting)
{
    report_lines.clear();
    Set_Text_Out_Routine(Capture_Line);
    Data_Set_Ptr ds = New_Data_Set();
    const std::string path = Write("report.ivp", "Inversion settings\nInitial damping factor\n0.2\n"
                                                 "Reduce effect of side blocks?  (0=No,1=Yes)\n4\n"
                                                 "Type of IP transform\n1\n");
    ASSERT_EQ(ds->readinvset(1, path.c_str(), nullptr), 0);
    // The order is part of the check: the path first, then the settings, with the line about a
    // replaced value directly before the line that reports that setting. 4 is not a possible
    // degree, so 5 is used and shown as Truncate. The mesh lines come last: the file has no mesh
    // label, and the default mesh type is not the one a read puts in force.
    const std::vector<std::string> expected = {path, "Initial damping factor  0.20",
                                               "Reduce effect of side blocks: 4 in the file is not one of its "
                                               "values; 5 is used.",
                                               "Degree to reduce effect of model cells at sides  Truncate",
                                               "Type of IP transformation method  Square-root",
                                               Short_File_Mesh_Lines[0], Short_File_Mesh_Lines[1]};
    EXPECT_EQ(report_lines, expected);

    report_lines.clear();
    // The same file read without a report draws nothing, not even its path or the line about the
    // replaced 4.
    ASSERT_EQ(ds->readinvset(0, path.c_str(), nullptr), 0);
    EXPECT_TRUE(report_lines.empty());
}

// What a file takes differently from what it says is in the report: the mesh a short file
// brings, and, for every label of the program's own file given again at its end, that the
// first value counts; the settings are those of the file alone.
TEST_F(Inversion_Parameters_Test, AShortFileAndALabelGivenTwiceSayWhatTheyBring)
{
    Set_Text_Out_Routine(Capture_Line);
    auto said = [](const std::string& line) {
        return std::find(report_lines.begin(), report_lines.end(), line) != report_lines.end();
    };
    // The short files: the one-iteration file of the script tests, and the README's first keys.
    struct Short_File {
        const char* text;
        int32_t dense_rect_mesh;
        bool mesh_line;
    } const short_files[] = {
        {"Inversion settings\nNumber of iterations\n1\nEnd of file\n", 1, true},
        {"Inversion settings\nNumber of iterations\n5\n"
         "Type of mesh (0=semi-structured,1=rectangular,2=regular semi-structured)\n0\n",
         0, false},
    };
    for (const Short_File& f : short_files) {
        SCOPED_TRACE(f.text);
        // The second mesh line is tied to a change: a new data set has mesh type 1 and the read
        // moves it to 3, which is said; where type 3 is already in force nothing is said. The
        // first mesh line depends on the file alone.
        for (const bool fresh : {true, false}) {
            Data_Set_Ptr ds = New_Data_Set();
            // A data set that has read settings before holds the extended adaptive mesh.
            if (!fresh) ds->Set_Adaptive_Mesh_Type();
            report_lines.clear();
            ASSERT_EQ(ds->readinvset(1, Write("short.ivp", f.text).c_str(), nullptr), 0);
            EXPECT_EQ(ds->Semistructured.use_dense_rect_mesh, f.dense_rect_mesh);
            EXPECT_EQ(ds->Semistructured.type_ss_mesh, 3);
            EXPECT_EQ(said(Short_File_Mesh_Lines[0]), f.mesh_line);
            EXPECT_EQ(said(Short_File_Mesh_Lines[1]), fresh);
        }
    }

    Data_Set_Ptr source = New_Data_Set();
    Set_Non_Default_Settings(*source);
    source->avx_present = 3;
    const std::string saved_path = (root / "saved.ivp").string();
    ASSERT_EQ(Save_Inversion_Parameters_File(*source, saved_path.c_str(), nullptr), 0);
    std::ifstream in(saved_path, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), {});
    // Each call uses a new data set with the same avx_present as the source, so a difference
    // between two results comes from the text. Afterwards report_lines holds the lines of this one
    // read.
    auto read = [&](const std::string& text) {
        Data_Set_Ptr ds = New_Data_Set();
        ds->avx_present = 3;
        report_lines.clear();
        EXPECT_EQ(ds->readinvset(1, Write("twice.ivp", text).c_str(), nullptr), 0);
        return Restored(*ds);
    };
    const Settings alone = read(saved);
    // The unaltered file may bring no line about a label given twice, or the checks below could be
    // met by a line that is there anyway.
    for (const std::string& line : report_lines) EXPECT_EQ(line.find(": given at lines"), std::string::npos) << line;
    const int saved_lines = static_cast<int>(std::count(saved.begin(), saved.end(), '\n'));
    Data_Set_Ptr probe = New_Data_Set();
    const std::vector<Parameter_Key> keys = Inversion_Parameter_Keys(*probe);
    int tried = 0;
    std::istringstream lines(saved);
    std::string label;
    std::getline(lines, label); // "Inversion settings"
    // Here at is the line number of the label just read; it starts at 2 because the header was
    // taken off above. Blank lines and values are skipped by their first character, a digit or a
    // minus sign as in -5. A value with a leading blank gets past this test, but no key fits it
    // and the empty key drops it below.
    for (int at = 2; std::getline(lines, label); ++at) {
        if (label.empty() || std::isdigit(static_cast<unsigned char>(label[0])) || label[0] == '-') continue;
        // The longest key the label begins with is the one that owns it.
        std::string key;
        // With position 0, rfind tests the beginning of the label and nothing further in. The
        // longest match matters where a label begins with a short key that is not its own, as the
        // label of the sequential IP iterations begins with Number of iterations. Labels whose key
        // lies further inside are passed over.
        for (const Parameter_Key& k : keys)
            if (label.rfind(k.key, 0) == 0 && k.key.size() > key.size()) key = k.key;
        if (key.empty()) continue;
        SCOPED_TRACE(label);
        // The repeated label goes after the end line of the file, with a 7 below it, so it stands
        // on line saved_lines + 1: 310 for a file of 309 lines. Its value has to be ignored, hence
        // the comparison with the settings of the file alone.
        const Settings twice = read(saved + label + "\n7\n");
        Expect_Same(alone, twice);
        bool named = false;
        const std::string again = key + ": given at lines " + std::to_string(at) + " and " +
                                  std::to_string(saved_lines + 1) + "; the first value, ";
        // The line must begin with the key and both line numbers and end with the rejected 7; the
        // value in between differs from key to key and is not compared. The ending has 8
        // characters, and the size test keeps the subtraction from wrapping on short lines.
        for (const std::string& line : report_lines)
            named = named || (line.rfind(again, 0) == 0 && line.size() > 8 && line.substr(line.size() - 8) == ", not 7.");
        EXPECT_TRUE(named) << again;
        ++tried;
    }
    // Guards the loop itself: if the skipping rules or the key list went wrong, few labels would
    // be tried and the test would pass without checking much.
    EXPECT_GT(tried, 130);
}

TEST_F(Inversion_Parameters_Test, DefaultFileIsReadSilentlyAtStartUp)
{
    // The trailing slash is part of the argument here, while the last part of the test passes the
    // folder without it. settings_folder keeps the text as given in both cases.
    const std::string program = (root / "program").string() + "/";
    {
        Data_Set_Ptr source = New_Data_Set();
        // 17 and 0.25 differ from the defaults 5 and 0.5, so finding them later shows that the
        // file was read.
        source->LS_method.nit = 17;
        source->Model_grid.thick1 = 0.25f;
        const std::string path = program + "tellumap.ivp";
        ASSERT_EQ(Save_Inversion_Parameters_File(*source, path.c_str(), nullptr), 0);
    }
    report_lines.clear();
    Set_Text_Out_Routine(Capture_Line);
    // The save above raised its own box, which has to go before the read is checked for silence.
    Clear_Message_Box_Transcript();
    Data_Set_Ptr ds = New_Data_Set();
    ds->Read_Default_Inversion_Parameters(program.c_str(), nullptr);
    EXPECT_EQ(std::string(ds->settings_folder), program);
    EXPECT_EQ(ds->LS_method.nit, 17);
    EXPECT_EQ(ds->Model_grid.thick1, 0.25f);
    EXPECT_TRUE(Message_Box_Transcript().empty());
    EXPECT_TRUE(report_lines.empty());

    // A default file that is not a parameter file, or too short, stays silent as well.
    for (const char* text : {"Something else\nNumber of iterations\n3\n", "abc"}) {
        SCOPED_TRACE(text);
        Write("program/tellumap.ivp", text);
        Data_Set_Ptr other = New_Data_Set();
        other->Read_Default_Inversion_Parameters(program.c_str(), nullptr);
        EXPECT_EQ(other->LS_method.nit, 5);
        EXPECT_TRUE(Message_Box_Transcript().empty());
    }

    // No default file: only the settings folder is set. A folder without the slash works.
    fs::remove(root / "program" / "tellumap.ivp");
    Data_Set_Ptr none = New_Data_Set();
    const std::string bare = (root / "program").string();
    none->Read_Default_Inversion_Parameters(bare.c_str(), nullptr);
    EXPECT_EQ(std::string(none->settings_folder), bare);
    EXPECT_EQ(none->LS_method.nit, 5);
    EXPECT_TRUE(Message_Box_Transcript().empty());
}

TEST_F(Inversion_Parameters_Test, SaveReportsSuccessOnlyWhenTheFileIsWhole)
{
    Data_Set_Ptr ds = New_Data_Set();
    const std::string good = (root / "saved.ivp").string();
    EXPECT_EQ(Save_Inversion_Parameters_File(*ds, good.c_str(), nullptr), 0);
    auto boxes = Message_Box_Transcript();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Inversion parameters saved in file\n" + good);
    EXPECT_EQ(boxes[0].caption, "Message");
    EXPECT_EQ(Read_File(good), Default_Block);

    // A folder that does not exist: nothing written, settings left as they were.
    Clear_Message_Box_Transcript();
    // A mark for the check below: a completed save sets this filter to 0, so finding 1 afterwards
    // shows that a save which cannot create its file leaves the settings alone.
    ds->LS_method.diagonal_filter_vertical = 1;
    const std::string missing = (root / "no_such_folder" / "x.ivp").string();
    EXPECT_EQ(Save_Inversion_Parameters_File(*ds, missing.c_str(), nullptr), 1);
    EXPECT_EQ(ds->LS_method.diagonal_filter_vertical, 1);
    boxes = Message_Box_Transcript();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.find("Inversion parameters saved"), std::string::npos);

    // A full disk: the failure is reported, not a success, and the file that was there stays.
    {
        // The write is meant to fail part way, since the block is far longer than this limit, and
        // the inner scope ends the object before the checks. The file saved earlier has to come
        // through complete, so the new text must not be written over it directly, and no work file
        // may be left beside it.
        const File_Size_Limit full(100);
        Clear_Message_Box_Transcript();
        EXPECT_EQ(Save_Inversion_Parameters_File(*ds, good.c_str(), nullptr), 1);
    }
    boxes = Message_Box_Transcript();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("Error in writing the inversion parameters"), std::string::npos);
    EXPECT_EQ(Read_File(good), Default_Block);
    EXPECT_TRUE(No_Work_File_Beside(good));

    // A device or a FIFO chosen as the file is neither written nor removed.
    const std::string fifo = (root / "pipe.ivp").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::vector<std::string> devices = {fifo};
    const std::string full = (root / "full").string();
    // Making a device node usually needs special rights; where mknod is refused, the test goes on
    // with the FIFO alone.
    if (mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) devices.push_back(full);
    for (const std::string& device : devices) {
        SCOPED_TRACE(device);
        Clear_Message_Box_Transcript();
        EXPECT_EQ(Save_Inversion_Parameters_File(*ds, device.c_str(), nullptr), 1);
        boxes = Message_Box_Transcript();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Cannot create the file\n" + device + "\nThe inversion parameters were not saved.");
        struct stat info;
        // lstat looks at the entry itself and does not follow a link. The entry has to be there
        // still and not be a regular file, or the save has removed or replaced it.
        ASSERT_EQ(lstat(device.c_str(), &info), 0);
        EXPECT_FALSE(S_ISREG(info.st_mode));
    }
}

TEST_F(Inversion_Parameters_Test, CancelledChoosersDoNothing)
{
    Data_Set_Ptr ds = New_Data_Set();
    int32_t state = 0;
    // The result -1 tells a cancelled choice apart from the 0 of success and the 1 of failure. The
    // state is set all the same, to 416 by the save and 417 by the read, and no box appears.
    EXPECT_EQ(Call_Save_Inversion_Parameters(*ds, state, nullptr), -1);
    EXPECT_EQ(state, 416);
    EXPECT_EQ(Call_Read_Inversion_Parameters(*ds, state, nullptr), -1);
    EXPECT_EQ(state, 417);
    EXPECT_TRUE(Message_Box_Transcript().empty());
}

TEST_F(Inversion_Parameters_Test, ReadCommandConfirmsTheRestore)
{
    Data_Set_Ptr ds = New_Data_Set();
    const std::string path = Write("cmd.ivp", "Inversion settings\nNumber of iterations\n9\n");
    // Unlike readinvset, this function confirms a successful read with a box. Nothing is limited
    // here, so the text ends after the first sentence; limited values would add a second one with
    // their count.
    EXPECT_EQ(Read_Inversion_Parameters_File(*ds, path.c_str(), nullptr), 0);
    EXPECT_EQ(ds->LS_method.nit, 9);
    const auto boxes = Message_Box_Transcript();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Inversion settings from file\n" + path + " restored.");
}

// A value that is not a number is refused with its key before any setting changes; one outside
// its range is limited to it and said, in the report and in the box that confirms the read.
TEST_F(Inversion_Parameters_Test, DamagedValuesAreRefusedWithTheirKeyAndLimitsAreSaid)
{
    // The label comes without its value, so that each case can supply its own; the next string is
    // a complete label and value to put before or after it.
    const std::string side = "Roughness filter weight for model cells at sides (1.10 to 1.30)\n";
    const std::string next = "Use dipole pairs for calculation of potentials (0=No,1=Yes)\n1\n";
    auto refusal = [](const char* key, int line, const char* seen) {
        return std::string("Error in format of file with inversion settings.\n\nThe value of \"") + key + "\" at line " +
               std::to_string(line) + " is not a number:\n" + seen + "\n\nNo setting was changed.";
    };
    // A missing value is reported at the line of its label, whereas a bad value is reported at its
    // own line.
    auto no_value = [](const char* key, int line) {
        return std::string("Error in format of file with inversion settings.\n\nThe label \"") + key + "\" at line " +
               std::to_string(line) + " has no value.\n\nNo setting was changed.";
    };
    const char* const side_key = "Roughness filter weight for model cells at sides";
    struct Row {
        const char* name;
        std::string text, box;
    };
    const std::vector<Row> rows = {
        {"nan", side + "nan\n" + next, refusal(side_key, 3, "nan")},
        {"inf", side + "inf\n" + next, refusal(side_key, 3, "inf")},
        {"-nan", side + "-nan\n" + next, refusal(side_key, 3, "-nan")},
        {"a word", side + "wide\n" + next, refusal(side_key, 3, "wide")},
        {"an exponent without digits", side + "1.2E\n" + next, refusal(side_key, 3, "1.2E")},
        {"a stray byte", side + "1.\xCF" "2\n" + next, refusal(side_key, 3, "1.\xCF" "2")},
        // A lost value is said at its own label, not taken from the next label's line.
        {"the value line lost", "Number of iterations\n" + next, no_value("Number of iterations", 2)},
        {"the file cut after a caption", next + side, no_value(side_key, 4)},
        {"a value line lost before the last label", side + next.substr(0, next.find('\n') + 1),
         no_value(side_key, 2)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Clear_Message_Box_Transcript();
        Data_Set_Ptr ds = New_Data_Set();
        const Settings before = Restored(*ds);
        EXPECT_EQ(Read_Inversion_Parameters_File(*ds, Write("bad.ivp", "Inversion settings\n" + r.text).c_str(), nullptr), 1);
        Expect_Same(before, Restored(*ds));
        const auto boxes = Message_Box_Transcript();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Error in ivp file format");
        EXPECT_EQ(boxes[0].text, r.box);
    }

    // Repeated captions and text after a value are no damage.
    Data_Set_Ptr ds = New_Data_Set();
    // The repeated caption is not taken for a lost value, and the number ends at the blank: 9 is
    // read and the words after it are ignored.
    const std::string kept = Write("kept.ivp", "Inversion settings\nNumber of iterations\nNumber of iterations\n9   "
                                               "(from the field notes)\n");
    EXPECT_EQ(ds->readinvset(0, kept.c_str(), nullptr), 0);
    EXPECT_EQ(ds->LS_method.nit, 9);

    report_lines.clear();
    Set_Text_Out_Routine(Capture_Line);
    Clear_Message_Box_Transcript();
    // 1e-320 is smaller than the smallest normal double, which a number conversion can flag as a
    // range error; here it has to be limited like any small number, to 50 mV/V, held as 0.05. 45
    // iterations become 30. The 1.2 lies inside 1.10 to 1.30, so it is stored and not counted: two
    // limits, not three.
    const std::string path = Write("limited.ivp", "Inversion settings\nUpper limit for IP model value (100 to 900 mV/V)\n"
                                                  "1e-320\n" + side + "1.2\nNumber of iterations\n45\n");
    EXPECT_EQ(Read_Inversion_Parameters_File(*ds, path.c_str(), nullptr), 0);
    EXPECT_FLOAT_EQ(ds->LS_method.mip_max, 0.05f);
    EXPECT_EQ(ds->LS_method.nit, 30);
    EXPECT_FLOAT_EQ(ds->LS_method.side_filter_weight, 1.2f);
    const std::vector<std::string> said = {"Number of iterations: 45 in the file is outside 1 to 30; 30 is used.",
                                           "Upper limit for IP model value: 1e-320 in the file is outside 50 to 900; 50 "
                                           "is used."};
    Expect_Limits_Said(said, path);
}

TEST_F(Inversion_Parameters_Test, KeyReadersApplyTheirRowToABlockInMemory)
{
    // The header is on the second line and there is no end line, so these readers have to find
    // their keys in the block without the help of either. The lines end in CR LF.
    const std::string text = "Inversion parameters used\r\nInversion settings\r\n"
                             "Increase of damping factor with depth\r\n2\r\n"
                             "Robust data constrain?\r\n1\r\nRobust model constrain?\r\n1\r\n"
                             "Use reference model in inversion (0=No,1=Yes)\r\n1\r\n"
                             "Damping factor for reference model\r\n0.3\r\n"
                             "Use the same reference damping factor for the I.P. model? (0=No,1=Yes)\r\n1\r\n"
                             "I.P. damping factor value for reference model (0.01 to 1.00)\r\n0.5\r\n"
                             "Use zero reference I.P. model value? (0=No,1=Yes, 2=user defined)\r\n1\r\n"
                             "Use concurrrent or sequential IP inversion. (0=Concurrent, 1=Sequential)\r\n1\r\n"
                             "Number of iterations for sequential IP inversion. (5-16)\r\n8\r\n"
                             "User defined reference I.P. model value (0-900 mV/V)\r\n120.00\r\n";
    Data_Set_Ptr ds = New_Data_Set();
    LS_Method& ls = ds->LS_method;
    // Moved off its default 3, so that the 3 expected below has to come from the zero-reference
    // reader.
    ls.transip = 0;
    int y = 0;
    const int64_t n = static_cast<int64_t>(text.size());
    // The readers share y, the position for report lines; with a report argument of 0 none of them
    // may move it, which is checked at the end. The 2 given for the damping increase is above the
    // limit, so 1.25 is stored.
    Check_Damping_Increase_Depth(ls, 0, text.c_str(), n, 260, y, 16, nullptr);
    Check_Robust_Data_Constrain(ls, 0, text.c_str(), n, 260, y, 16, nullptr);
    Check_Robust_Model_Constrain(ls, 0, text.c_str(), n, 260, y, 16, nullptr);
    Check_Use_Reference_Model(ls, 0, text.c_str(), n, 260, y, 16, nullptr);
    Check_Reference_Model_Damping(ls, 0, text.c_str(), n, 260, y, 16, nullptr);
    // Has to run after the reader of the reference damping: with the flag at 1 it copies the
    // wsdamp just read, 0.3, to wsdampip, and the 0.5 given for IP is not used.
    Check_Same_Reference_Damping(ls, 0, text.c_str(), n, 260, y, 16, nullptr);
    Check_Zero_Reference_IP(ls, 0, text.c_str(), n, 260, y, 16, nullptr);
    ds->Check_Use_Sequential_IP_Inversion(text.c_str(), n, 260);
    Check_User_Defined_Reference_IP_Value(*ds, text.c_str(), n, 260);
    EXPECT_FLOAT_EQ(ls.al_inc, 1.25f);
    EXPECT_EQ(ls.dataconstr, 1);
    EXPECT_EQ(ls.modelconstr, 1);
    EXPECT_EQ(ls.use_reference_model, 1);
    EXPECT_EQ(ls.use_reference_model_run, 1);
    EXPECT_FLOAT_EQ(ls.wsdamp, 0.3f);
    EXPECT_FLOAT_EQ(ls.wsdampip, 0.3f); // the same as the resistivity reference damping
    EXPECT_EQ(ls.set_reference_ip_to_zero, 1);
    EXPECT_EQ(ls.transip, 3);
    EXPECT_EQ(ls.sequential_ip, 1);
    EXPECT_EQ(ls.nit_ip, 8);
    EXPECT_FLOAT_EQ(ds->ip_user_set, 0.12f);
    EXPECT_EQ(y, 0); // silent

    // A block without the keys changes nothing.
    Data_Set_Ptr other = New_Data_Set();
    const Settings before = Restored(*other);
    const std::string empty = "Inversion settings\nEnd of file\n";
    // A report is asked for, yet an absent key has to leave the setting as it is; no default is
    // put in its place.
    Check_Same_Reference_Damping(other->LS_method, 1, empty.c_str(), int64_t(empty.size()), 260, y, 16, nullptr);
    other->Check_Use_Sequential_IP_Inversion(empty.c_str(), int64_t(empty.size()), 260);
    Check_User_Defined_Reference_IP_Value(*other, empty.c_str(), int64_t(empty.size()), 260);
    Expect_Same(before, Restored(*other));
}

// The data summary's disk estimate follows the segments a parameter file sets, before any
// run has started: 3 x 3 segments give the segment figure, not the whole-mesh one.
TEST_F(Inversion_Parameters_Test, SegmentsFromTheFileSetTheDiskEstimate)
{
    Data_Set_Ptr ds = New_Data_Set();
    Model_Grid& g = ds->Model_grid;
    g.lx = 120;
    g.ly = 120;
    g.lz = 20;
    g.nwater = 0;
    g.nmodel_blocks = 500;
    ds->mdata = 58200;
    ds->nelec_use = 2000;
    ds->ntime = 1;
    ds->use_semi_structured_mesh = 1;
    ds->Semistructured.use_dense_rect_mesh = 0;
    const double nodes = 120.0 * 120.0 * 20.0, gib = 1073741824.0;
    const double jacobian = 500.0 * 4.0 * 58200 / gib;
    // The Jacobian takes 500 x 58200 values of 4 bytes, about 0.108 GiB. The 288000 nodes for 2000
    // electrodes take 2.146 GiB, of which half counts. Their sum times 1.1 is about 1.30 GiB.
    const double whole = 1.1 * (jacobian + nodes * 4.0 * 2000 / gib * 0.5);
    EXPECT_NEAR(Calculate_Disk_Space_Temp_Files(*ds), whole, 1e-9 * whole);

    const std::string path =
        Write("segments.ivp", "Inversion settings\nNumber of times to subdivide mesh in x-direction\n3\n"
                              "Number of times to subdivide mesh in y-direction\n3\nOverlap\n4\n");
    ASSERT_EQ(ds->readinvset(0, path.c_str(), nullptr), 0);
    ASSERT_EQ(g.num_splice_x * g.num_splice_y, 9);
    // Each of the nine segments has a ninth of the nodes, enlarged by 1.1, and a ninth of the
    // electrodes, so this part falls to about 0.0146 GiB. The larger of the two parts now counts,
    // not their sum: 1.1 x 1.1 x 0.108 is about 0.131 GiB, under a fifth of 1.30, which is 0.26.
    const double mesh = nodes * 1.1 / 9 * 4.0 * (2000.0 / 9) / gib * 0.5;
    const double segments = 1.1 * std::max(1.1 * jacobian, 1.1 * mesh);
    EXPECT_NEAR(Calculate_Disk_Space_Temp_Files(*ds), segments, 1e-9 * segments);
    EXPECT_LT(segments, whole / 5);
}

// Damaged copies of a parameter file of changed settings, each read into a fresh data set: the
// counts of copies refused, loaded whole (every setting as the intact file gives it), loaded
// with the changes said in the read report, and loaded damaged in silence.
TEST_F(Inversion_Parameters_Test, DamagedCopiesOfAParameterFileAreCounted)
{
    Data_Set_Ptr written = New_Data_Set();
    Set_Non_Default_Settings(*written);
    const std::string text = Block_Of(*written);
    const std::string path = (root / "damaged.ivp").string();
    // Puts the settings into one text, so that two data sets can be compared as strings.
    // std::to_string writes six decimals; a change too small for them does not show.
    auto digest_of = [](const Data_Set& ds) {
        std::string s;
        for (const auto& [name, value] : Restored(ds)) s += name + " " + std::to_string(value) + "\n";
        return s;
    };
    // The reference is what the intact file gives when read, not the settings that were written,
    // so a value the reader forces is not counted as damage.
    Data_Set_Ptr intact_read = New_Data_Set();
    ASSERT_EQ(intact_read->readinvset(0, Write("intact.ivp", text).c_str(), nullptr), 0);
    const std::string intact = digest_of(*intact_read);
    intact_read.reset();
    Set_Text_Out_Routine(Capture_Line);
    const std::vector<Text_Mutation> copies = Text_Mutations(text, 1, 300);
    // Answers for one damaged copy: false when the reader refuses it, otherwise true with the
    // digest of what was loaded. A digest equal to the intact one is handed back as it is; for
    // another one the report is searched for the words that the messages about limited or replaced
    // values have in common.
    const Mutation_Counts counts = Count_Mutations(copies, intact, [&](const std::string& t, std::string& digest) {
        Data_Set_Ptr ds = New_Data_Set();
        Write("damaged.ivp", t);
        report_lines.clear();
        if (ds->readinvset(1, path.c_str(), nullptr) != 0) return false;
        digest = digest_of(*ds);
        if (digest == intact) return true;
        for (const std::string& line : report_lines)
            if (line.find(" in the file ") != std::string::npos) {
                // The mark separates copies whose change was said in the report from those loaded
                // damaged in silence. One such line is enough, hence the break.
                digest = Said_Mark + digest;
                break;
            }
        return true;
    });
    Print_Mutation_Counts("parameter-file reader", copies.size(), counts);
}

// Values a person types into a parameter file on a desktop that writes decimal commas, or by
// a slip: each is refused with its key and line, or limited and said, never taken in silence.
TEST_F(Inversion_Parameters_Test, WrittenNumbersAreRefusedOrTheirLimitsSaid)
{
    auto refusal = [](const char* key, int line, const char* what, const char* seen) {
        return std::string("Error in format of file with inversion settings.\n\nThe value of \"") + key + "\" at line " +
               std::to_string(line) + " " + what + ":\n" + seen + "\n\nNo setting was changed.";
    };
    const char* const comma = "has a decimal comma; the numbers of the file are written with a decimal point";
    const std::string splice = "Number of times to subdivide mesh in x-direction (1 to 5)\n2\n"
                               "Number of times to subdivide mesh in y-direction (1 to 5)\n";
    // 0,15 gets the wording about the decimal comma; in 0.15, and 0.25, 0.5 the comma follows a
    // complete number, and the value is called not a number. The box quotes the value line as
    // written. 1e1 equals 10 but is refused for a whole number, whereas 3.0 is taken further down.
    const struct {
        const char* name;
        std::string text, box;
    } refused[] = {
        {"a decimal comma", "Initial damping factor\n0,15\n",
         refusal("Initial damping factor", 3, comma, "0,15")},
        {"a decimal comma in CR LF lines", "Initial damping factor\r\n0,25\r\n",
         refusal("Initial damping factor", 3, comma, "0,25")},
        {"text joined to the number", "Initial damping factor\n0.3x\n",
         refusal("Initial damping factor", 3, "is not a number", "0.3x")},
        {"a fraction for a whole number", "Number of iterations\n2.7\n",
         refusal("Number of iterations", 3, "is not a whole number", "2.7")},
        {"an exponent for a whole number", "Number of iterations\n1e1\n",
         refusal("Number of iterations", 3, "is not a whole number", "1e1")},
        {"a fraction as the second value of a row", splice + "2.5\n",
         refusal("Number of times to subdivide mesh in y-direction", 5, "is not a whole number", "2.5")},
        {"a decimal comma as the second value of a row",
         "Use combined Marquardt and Occam inversion (0=No,1=Yes)\n1\nWeight for Marquardt method\n0,5\n",
         refusal("Weight for Marquardt method", 5, comma, "0,5")},
        {"a comma joined to the number", "Initial damping factor\n0.15,\n",
         refusal("Initial damping factor", 3, "is not a number", "0.15,")},
        {"a comma joined to the first of two fields", "Initial damping factor\n0.25, 0.5\n",
         refusal("Initial damping factor", 3, "is not a number", "0.25, 0.5")},
        {"a number beyond the settings", "Number of iterations\n5\nX horizontal flatness filter weight\n1e999\n",
         refusal("X horizontal flatness filter weight", 5, "is too large", "1e999")},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        Clear_Message_Box_Transcript();
        Data_Set_Ptr ds = New_Data_Set();
        const Settings before = Restored(*ds);
        EXPECT_EQ(Read_Inversion_Parameters_File(*ds, Write("typed.ivp", "Inversion settings\n" + r.text).c_str(), nullptr),
                  1);
        Expect_Same(before, Restored(*ds));
        const auto boxes = Message_Box_Transcript();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Error in ivp file format");
        EXPECT_EQ(boxes[0].text, r.box);
    }

    // Limited values, each said in the report; the box that confirms the read counts them.
    report_lines.clear();
    Set_Text_Out_Routine(Capture_Line);
    Clear_Message_Box_Transcript();
    Data_Set_Ptr ds = New_Data_Set();
    // Five of the six values are limited or replaced; 3.0 is a whole number and is not counted.
    // -2147483648, the smallest 32-bit integer, is given for a decimal setting and becomes 0 like
    // other negative numbers. 2 as IP transform lies between the possible values without being
    // one, so 3 is used.
    const std::string path = Write("limited.ivp", "Inversion settings\n"
                                                  "X horizontal flatness filter weight\n-2147483648\n"
                                                  "IP DAMPING FACTOR\n-0.5\n"
                                                  "Damping factor for reference model\n-2\n"
                                                  "Type of IP transform (0=none,1=square-root,3=range)\n2\n"
                                                  "Factor to reduce damping factor with each iteration (0.35 to 0.95)\n"
                                                  "0.1\n"
                                                  "Number of iterations\n3.0\n");
    ASSERT_EQ(Read_Inversion_Parameters_File(*ds, path.c_str(), nullptr), 0);
    const LS_Method& ls = ds->LS_method;
    EXPECT_EQ(ls.flatness_filter_weight_x, 0.0f);
    EXPECT_FLOAT_EQ(ls.ip_damping_factor, ls.ip_damping_min);
    EXPECT_FLOAT_EQ(ls.wsdamp, 0.001f);
    EXPECT_EQ(ls.transip, 3);
    EXPECT_FLOAT_EQ(ls.reduce_damping_factor, 0.3f);
    EXPECT_EQ(ls.nit, 3); // a whole number written with a point
    const std::vector<std::string> said = {
        "X horizontal flatness filter weight: -2147483648 in the file is below 0; 0 is used.",
        "IP DAMPING FACTOR: -0.5 in the file is outside 0.001 to 1; 0.001 is used.",
        "Damping factor for reference model: -2 in the file is outside 0.001 to 5; 0.001 is used.",
        "Type of IP transform: 2 in the file is not one of its values; 3 is used.",
        "Factor to reduce damping factor: 0.1 in the file is outside 0.3 to 0.95; 0.3 is used."};
    Expect_Limits_Said(said, path);

    // Fields apart from the value after a blank are not the value's.
    Data_Set_Ptr apart = New_Data_Set();
    // A blank ends the value, so 0.25 0.5 gives 0.25 and 7 (see notes) gives 7. The same two
    // fields with a comma joined to the first were refused above.
    const std::string fields = Write("fields.ivp", "Inversion settings\nInitial damping factor\n0.25 0.5\n"
                                                   "Number of iterations\n7 (see notes)\n");
    ASSERT_EQ(apart->readinvset(0, fields.c_str(), nullptr), 0);
    EXPECT_FLOAT_EQ(apart->LS_method.fmarq1, 0.25f);
    EXPECT_EQ(apart->LS_method.nit, 7);
}

// Every value of a complete file, damaged in turn, is refused naming its own line: a fraction
// in each whole-number value, text joined to each decimal one. A fraction in a decimal value
// is taken. So the kind each row reads its values as is the kind the file writes them in.
TEST_F(Inversion_Parameters_Test, EveryValueOfAFileIsReadWhole)
{
    std::vector<std::string> lines;
    {
        std::string line;
        // Cuts the block at its line ends. The block ends with one, so nothing is left over in
        // line after the loop, and lines[i] is line i + 1 of the file.
        for (const char c : std::string(Default_Block)) {
            if (c != '\n') {
                line += c;
                continue;
            }
            lines.push_back(line);
            line.clear();
        }
    }
    // Items that carry no setting, or whose label no key finds (the file still holds them).
    const std::vector<std::string> unread = {
        "Use vertical diagonal filter", "Use vertical cross-diagonal filter", "Type of method to estimate topography",
        "Use direct calculation of IP Jacobian", "Use extended boundary nodes", "Use SSE registers",
        "Use AVX instructions", "Use L curve method"};
    // An item counts as unread when its label begins with one of these texts. The list is checked
    // both ways: damage to an unread item must not be refused, damage to any other must be, so the
    // list has to change with the reader's keys.
    auto is_unread = [&](const std::string& label) {
        return std::any_of(unread.begin(), unread.end(), [&](const std::string& u) { return label.find(u) == 0; });
    };
    int whole_values = 0, decimal_values = 0;
    // Index 0 is the header, so the values are at the even indices from 2 on, each just after its
    // label. The bound leaves out the blank line and the end line: with 309 lines the last i is
    // 306, the 153rd value.
    for (size_t i = 2; i + 2 < lines.size(); i += 2) {
        const std::string& label = lines[i - 1];
        // A point in the written value decides its kind: 5 is replaced by 1.5, a number of the
        // wrong kind, and 0.1000 becomes 0.1000x. If the reader took a whole-number item as
        // decimal, 1.5 would be accepted and the expected refusal would be missing.
        const bool whole = lines[i].find('.') == std::string::npos;
        SCOPED_TRACE("line " + std::to_string(i + 1) + ": " + label);
        std::vector<std::string> damaged = lines;
        damaged[i] = whole ? "1.5" : lines[i] + "x";
        std::string text;
        for (const std::string& l : damaged) text += l + "\n";
        Clear_Message_Box_Transcript();
        Data_Set_Ptr ds = New_Data_Set();
        const int result = ds->readinvset(1, Write("damaged.ivp", text).c_str(), nullptr);
        if (is_unread(label)) {
            EXPECT_EQ(result, 0);
            continue;
        }
        ASSERT_EQ(result, 1);
        const auto boxes = Message_Box_Transcript();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find(" at line " + std::to_string(i + 1) + (whole ? " is not a whole number" : " is not a number")),
                  std::string::npos)
            << boxes[0].text;
        (whole ? whole_values : decimal_values) += 1;
        if (whole) continue;
        // A decimal value with more decimals than the file writes is taken.
        damaged[i] = "1.25";
        text.clear();
        for (const std::string& l : damaged) text += l + "\n";
        Data_Set_Ptr again = New_Data_Set();
        EXPECT_EQ(again->readinvset(0, Write("finer.ivp", text).c_str(), nullptr), 0);
    }
    std::printf("[figures] parameter file: %d whole and %d decimal values refused when damaged, each at its line\n",
                whole_values, decimal_values);
}

// Short files of one key, then of each two keys where one key's text is part of the other's,
// in both orders: each key changes only the settings its own row sets, whatever other lines
// hold its words ("Number of iterations for sequential IP inversion" is not "Number of
// iterations"). Each key's value is the first of a few that changes something.
TEST_F(Inversion_Parameters_Test, EachKeySetsOnlyTheSettingsItNames)
{
    auto read = [&](const std::string& lines) {
        Data_Set_Ptr ds = New_Data_Set();
        ds->avx_present = 4;
        EXPECT_EQ(ds->readinvset(0, Write("keys.ivp", "Inversion settings\n" + lines).c_str(), nullptr), 0) << lines;
        return Restored(*ds);
    };
    // The base is the read of a file with the header alone and not a new data set, because a read
    // forces some settings, such as the mesh type; these would otherwise look like changes made by
    // each key.
    const Settings base = read("");
    using Changes = std::vector<std::pair<size_t, double>>; // index into the settings, value
    auto changes_of = [&](const Settings& s) {
        Changes c;
        for (size_t i = 0; i < s.size(); ++i)
            if (std::fabs(s[i].second - base[i].second) > 1e-6 * std::max(1.0, std::fabs(base[i].second)))
                c.emplace_back(i, s[i].second);
        return c;
    };
    Data_Set_Ptr probe = New_Data_Set();
    const std::vector<Parameter_Key> keys = Inversion_Parameter_Keys(*probe);
    ASSERT_GT(keys.size(), 140u);
    struct Alone {
        std::string key, value;
        Changes changes;
    };
    std::vector<Alone> alone;
    std::vector<std::string> unchanged;
    for (const Parameter_Key& k : keys) {
        // Several values are tried because one may equal the default or be forced back to it: a
        // switch that is 1 by default shows nothing for 1 but changes for 0. The huge ones reach
        // the limits; 1e30 still fits a float, so it is not refused as too large.
        const std::vector<std::string> values = k.whole ? std::vector<std::string>{"0", "1", "2", "3", "7", "-1000000", "1000000"}
                                                        : std::vector<std::string>{"0.5", "1e30", "-1e30", "0.001"};
        Alone a{k.key, "", {}};
        for (const std::string& v : values) {
            a.changes = changes_of(read(k.key + "\n" + v + "\n"));
            a.value = v;
            // Stops at the first value with an effect, so that value and changes belong together;
            // the pair test below writes the same value again.
            if (!a.changes.empty()) break;
        }
        // A key without effect for all values tried has to be on the forced list below, which
        // follows the order of the reader's keys. A new key whose value is read but not stored
        // thus fails here by its name.
        if (a.changes.empty()) unchanged.push_back(k.key);
        alone.push_back(a);
    }
    // Keys whose value is read and then forced, or overridden by the closing adjustments (the
    // model resolution is switched off with the default incomplete solver).
    const std::vector<std::string> forced = {
        "Number of nodes between adjacent", "USE LOGARITHM OF APPARENT RESISTIVITY", "USE AUTOMATIC IP DAMPING FACTOR",
        "Type of reference resistivity (0=average,1=first iteration)", "Calculate model resolution?",
        "Use apparent IP data in resistivity inversion",
        "range of horizontal", "model error from covariance" /* a setting the written file does not hold */, "Method to invert vector array data set", "Type of semi-structured mesh",
        "Type of uniform semi-structured mesh version", "Adjust number of buffer nodes in adaptive method"};
    EXPECT_EQ(unchanged, forced);

    // Keys that set the same setting by their rows: alternative spellings of one label, and
    // the two reference-model switches.
    const std::vector<std::vector<std::string>> shared = {
        {"Use combined Marquardt", "Use Combined Marquardt"},
        {"Number of side buffer nodes", "Number of buffer nodes in x and y directions"},
        {"Use reference model in inversion", "Use reference model"},
        {"electrodes using sensitivity values", "Use approximate model resolution values damping constraint"}};
    // True when one group holds both keys, in whichever order. For such a pair the check that two
    // keys do not change the same setting is left out.
    auto may_share = [&](const std::string& a, const std::string& b) {
        for (const auto& group : shared)
            if (std::count(group.begin(), group.end(), a) && std::count(group.begin(), group.end(), b)) return true;
        return false;
    };
    // Each pair of keys is looked at once. A setting changed by both means that two rows write the
    // same field or that one key was found in the other's line; the message names both keys and
    // the setting.
    for (size_t i = 0; i < alone.size(); ++i)
        for (size_t j = i + 1; j < alone.size(); ++j) {
            if (may_share(alone[i].key, alone[j].key)) continue;
            for (const auto& [index, value] : alone[i].changes)
                for (const auto& other : alone[j].changes)
                    EXPECT_NE(index, other.first) << "\"" << alone[i].key << "\" and \"" << alone[j].key
                                                  << "\" both set " << base[index].first;
        }

    int pairs = 0;
    for (const Alone& a : alone)
        for (const Alone& b : alone) {
            // Keeps the ordered pairs where the text of a lies inside that of b and the two
            // differ, as IP DAMPING FACTOR lies inside USE AUTOMATIC IP DAMPING FACTOR. There a
            // plain search for a could stop at the line of b.
            if (a.key == b.key || b.key.find(a.key) == std::string::npos) continue;
            ++pairs;
            Settings expected = base;
            std::vector<size_t> both;
            for (const auto& [index, value] : a.changes) expected[index].second = value;
            for (const auto& [index, value] : b.changes) {
                // The setting has already been moved from the base by a, so both keys set it and
                // its final value depends on which row is applied last. It is noted here and left
                // out of the comparison.
                if (expected[index].second != base[index].second) both.push_back(index);
                expected[index].second = value;
            }
            const std::string lines_a = a.key + "\n" + a.value + "\n", lines_b = b.key + "\n" + b.value + "\n";
            // Both orders are needed: with the longer key first, a search that takes its first hit
            // finds the wrong line, while with the shorter key first it would be right by chance.
            for (const std::string& text : {lines_a + lines_b, lines_b + lines_a}) {
                SCOPED_TRACE(text);
                const Settings got = read(text);
                for (size_t i = 0; i < got.size(); ++i) {
                    if (std::count(both.begin(), both.end(), i)) continue; // set by both rows, the later wins
                    EXPECT_NEAR(got[i].second, expected[i].second, 1e-6 * std::max(1.0, std::fabs(expected[i].second)))
                        << got[i].first;
                }
            }
        }
    std::printf("[figures] parameter keys: %zu keys alone, %d pairs of a key within another, each in both orders\n",
                alone.size(), pairs);
    EXPECT_GE(pairs, 9);
}

// Every parameter file the program writes, and the project's own, reads back to the same
// settings: read, saved and read into a fresh data set, the settings are those of the first
// read, and saved again the file is byte for byte the one saved before. The one setting a
// read may change is the IP reference damping, which follows the resistivity one when the
// file says the two are the same.
TEST_F(Inversion_Parameters_Test, WrittenAndProjectFilesReadBackToTheSameSettings)
{
    std::vector<std::pair<std::string, std::string>> files; // name, text
    for (const bool changed : {false, true}) {
        Data_Set_Ptr ds = New_Data_Set();
        if (changed) Set_Non_Default_Settings(*ds);
        ds->avx_present = 4;
        files.emplace_back(changed ? "changed settings" : "defaults", Block_Of(*ds));
    }
    // The project's files are collected from the source tree when the test runs, so a new .ivp
    // file in either folder is checked without a change here. With the two generated texts there
    // have to be at least four.
    for (const char* folder : {"tests", "examples"})
        for (const auto& e : fs::recursive_directory_iterator(fs::path(KELVORA_SOURCE_DIR) / folder))
            if (e.path().extension() == ".ivp") files.emplace_back(e.path().filename().string(), Read_File(e.path()));
    ASSERT_GE(files.size(), 4u);
    auto read = [&](const std::string& text) {
        Data_Set_Ptr ds = New_Data_Set();
        ds->avx_present = 4;
        EXPECT_EQ(ds->readinvset(0, Write("round.ivp", text).c_str(), nullptr), 0);
        return ds;
    };
    for (const auto& [name, text] : files) {
        SCOPED_TRACE(name);
        const Data_Set_Ptr first = read(text);
        const std::string saved = Block_Of(*first);
        const Data_Set_Ptr second = read(saved);
        Settings expected = Restored(*first);
        // A short file without the line for this flag leaves the default flag 1 beside a wsdampip
        // of 0.1 and a wsdamp of 0.07. The saved file names all three, and reading it copies 0.07
        // over the 0.1, so the expected list takes wsdamp from the first read.
        if (first->LS_method.same_reference_damping_ip == 1)
            for (auto& [setting, value] : expected)
                if (setting == "LS_method.wsdampip") value = first->LS_method.wsdamp;
        Expect_Same(expected, Restored(*second));
        const std::string again = Block_Of(*second);
        // The temporary data set lives to the end of the statement, long enough for Block_Of. From
        // the second save on the text has to stay the same to the byte. The first save may still
        // differ in the IP reference damping, so it is compared only when that value had nothing
        // to change.
        EXPECT_EQ(Block_Of(*read(again)), again);
        if (first->LS_method.same_reference_damping_ip != 1 || first->LS_method.wsdampip == first->LS_method.wsdamp)
            EXPECT_TRUE(again == saved);
    }
    // The project's files set what they say.
    for (const auto& [name, text] : files) {
        // The generated texts are left out; the files of the project have to be read with success,
        // and two of them are checked against the number of iterations in their names.
        if (name == "defaults" || name == "changed settings") continue;
        Data_Set_Ptr ds = New_Data_Set();
        ASSERT_EQ(ds->readinvset(0, Write("project.ivp", text).c_str(), nullptr), 0);
        if (name == "one_iteration.ivp") EXPECT_EQ(ds->LS_method.nit, 1);
        if (name == "two_iterations.ivp") EXPECT_EQ(ds->LS_method.nit, 2);
    }
}

// The cases of a key within a longer one, each as a person writes the short file.
TEST_F(Inversion_Parameters_Test, LongerKeysAreNotTakenForTheShorterOnes)
{
    // The numbers are the values expected after the read; where a row does not touch a column, it
    // holds the default: 5 for both iteration counts, 0 for the two switches, then 5.0, 0.01 and
    // 0.1. In the first row the 9 must arrive in nit_ip while nit stays 5.
    const struct {
        const char* text;
        int nit, nit_ip, use_previous, previous_reference;
        float convergence, cg_convlim, ip_damping;
    } cases[] = {
        {"Number of iterations for sequential IP inversion. (5-16)\n9\n", 5, 9, 0, 0, 5.0f, 0.01f, 0.1f},
        {"Number of iterations for sequential IP inversion. (5-16)\n9\nNumber of iterations\n3\n", 3, 9, 0, 0, 5.0f,
         0.01f, 0.1f},
        {"Convergence limit for Incomplete Gauss-Newton method\n0.002\n", 5, 5, 0, 0, 5.0f, 0.002f, 0.1f},
        {"USE AUTOMATIC IP DAMPING FACTOR (YES=1,NO=0)\n1\n", 5, 5, 0, 0, 5.0f, 0.01f, 0.1f},
        {"Use model from previous inversion as reference model in time-lapse inversion (0 or 1)\n1\n", 5, 5, 0, 1,
         5.0f, 0.01f, 0.1f},
        // A further value of a row without its first: only that value.
        {"I.P. damping factor value for reference model\n0.3\n", 5, 5, 0, 0, 5.0f, 0.01f, 0.1f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Data_Set_Ptr ds = New_Data_Set();
        ASSERT_EQ(ds->readinvset(0, Write("short.ivp", std::string("Inversion settings\n") + c.text).c_str(), nullptr), 0);
        // All seven values are checked for each row, so a number that lands in the setting of the
        // shorter key is caught there, as 0.002 would be in rms_convergence_limit instead of
        // cg_convlim.
        const LS_Method& ls = ds->LS_method;
        EXPECT_EQ(ls.nit, c.nit);
        EXPECT_EQ(ls.nit_ip, c.nit_ip);
        EXPECT_EQ(ds->time_lapse_inv.use_previous_model, c.use_previous);
        EXPECT_EQ(ds->time_lapse_inv.previous_model_as_reference, c.previous_reference);
        EXPECT_FLOAT_EQ(ls.rms_convergence_limit, c.convergence);
        EXPECT_FLOAT_EQ(ls.cg_convlim, c.cg_convlim);
        EXPECT_FLOAT_EQ(ls.ip_damping_factor, c.ip_damping);
    }
}
