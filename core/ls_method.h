// Settings and state of the damped least-squares inversion: norms, damping factors and their
// schedule, iteration counts, roughness-filter weights, reference models, barrier limits, the
// IP transform, the Jacobian-compression settings and the arrays of a run.
#pragma once
#include <cstdint>

class LS_Method {
public:
    LS_Method();
    ~LS_Method();
    LS_Method(const LS_Method&) = delete;
    LS_Method& operator=(const LS_Method&) = delete;

    // Releases the per-run arrays (diagonals, damping, wavelet order, roughness filters) and
    // clears each pointer; a second call does nothing.
    void Free_LS_Arrays();
    // Releases the Jacobian-compression tables wave_index, numwave_ip and numwave.
    void Free_Compression_Tables();
    // Both of the above: the compression tables, then the per-run arrays.
    void Free_All_Arrays();
    // Room in the compression tables for a transform length n2 (wave_index, n2 + 2 entries)
    // and `rows` compressed rows (numwave and numwave_ip, rows + 1 entries each); a table
    // already large enough is kept as it is. 0, or 1 when one cannot be had (not reported).
    int32_t Allocate_Compression_Tables(int64_t rows, int32_t transform_length);
    // A vector of n2 values from wave (serpentine) order back to model order, in place
    // (jacobian/wavelet_order.cpp).
    void Uncompress_Model_Vector(float* v) const;

    // Clamps of settings read from outside (dialogs, parameter files).
    // ip_damping_factor into ip_damping_min .. ip_damping_max (lower bound first); returns
    // the maximum.
    float Set_Damping_Factor_IP();
    // bore_damp_fac into 1.5 .. 10, bore_damp_rate into 0.05 .. 5, damp_sens_cutoff into
    // 0.01 .. 0.6.
    void Set_Sensitivity_Constraints_Limits();
    // The approximate-resolution damping needs the sensitivity constraint: switches
    // sens_constraint on when use_sensitivity_damp_reso is above 0, else leaves it.
    void Set_Sensitivity_Constraint_Flag();
    // 1 when the Jacobian file is compressed after it is complete (compression on, type 1,
    // not directly), else 0 (forward/forward_model_checks.cpp).
    int32_t Compress_Jacobian_Separate_Flag() const;

    // Least-squares system (inversion/).
    // The filter weight of a row in `layer` (1-based) with the extra damping of the first
    // layers when first_layer_damping is on and 1 < first_layer_damping_factor < 100.
    float Set_Top_Layer_Damping(int32_t layer, float weight) const;
    // ndia_filter from the diagonal-filter switches (1, 4, 8 or 12); returns it.
    int32_t Set_number_diagonal_filters();
    // Creates the roughness-filter arrays of a run; 0, or 1 when one cannot be had (the
    // caller reports it; every array made so far stays for Free_LS_Arrays).
    int32_t Allocate_Filter_Arrays(int32_t ntime, int64_t column_capacity, int64_t value_capacity,
                                   int32_t nmodel);
    // Model-limit barrier weight of a model value m around the reference r:
    // min(barrier_max_weight, (m / (r rangeup))^k + (r rangelow / m)^k), k = barrier_exponent.
    double Barrier_Weight_Function(float reference, float model) const;
    // IP value to transformed parameter (direction other than 1) and back (direction 1) by
    // transip: 1 square root, 2 logarithm, 3 range bound between mip_min and mip_max, else none.
    float Transform_IP_Model(int32_t direction, float value) const;
    // dm/dt of the transform at the parameter of IP value m, and at parameter t.
    float IP_Derivative_From_Model(float m) const;
    float IP_Derivative_From_Parameter(float t) const;
    // One IP step: parameters p += step (square root: cut to -0.9 .. 0.9) and the IP values
    // from them by transip; when any value leaves 0 .. 0.9 the values above 0.9 become 0.9 and
    // those at or below 0 become 1e-6 (inversion/ip_refinement.cpp).
    void newmodeliptl(int32_t nmodel, int32_t ntime, float* ipt, float* parameters, const float* step) const;
    // ip_damping_ratio: the largest IP over the largest resistivity Hessian diagonal of the
    // first `cells` cells when both means exceed 1e-5, else 1.
    void Calculate_Damping_Ratio_IP(int32_t cells);
    // Turns `count` complex potential differences re + i im into the calculated apparent
    // resistivity (in re) and IP value (in im), keeping copies of the parts; k holds each
    // datum's 1 / gfacm (forward/complex_apparent_resistivity.cpp).
    void Complex_To_Res_IP(int32_t count, float* real_copy, float* imag_copy, float* re, float* im,
                           const float* k) const;
    // Data rows per datum: 2 for vector arrays (array2 16) with a direction component, else 1;
    // other array types also clear vector_use_direction_component.
    void Set_Array_Vector_Use_Direction(int32_t array2);

    int32_t typeip = 0;                // copies of the data set's IP type and time series
    int32_t ntime = 1;
    int32_t incomplete_solve = 2;
    int32_t scale_cg = 1;
    int32_t data_compression = 0;
    int32_t compress_type = 1;
    int32_t compress_jacobian_direct = 0;
    float cg_convlim = 0.01f;
    float elec_shift_damp = 1.0f;          // damping of the electrode-position shifts
    int32_t cg_iterations = 0;             // statistic: iterations of the last conjugate-gradient solve
    float rms_convergence_limit = 5.0f;
    int32_t line_search = 0;
    float min_rms_delta = 0.2f;
    float rms_convergence_percent = 5.0f;
    int32_t nit = 5;
    int32_t nit_max = 30;
    int32_t nit_ip = 5;
    int32_t complex_ip_array = 1;
    float compression_factor = 1.0f;
    int32_t n2 = 0;
    int32_t* wave_index = nullptr;
    int64_t* numwave = nullptr;
    int64_t* numwave_ip = nullptr;
    int64_t wave_index_capacity = 0;      // entries wave_index, numwave and numwave_ip hold
    int64_t numwave_capacity = 0;
    int64_t numwave_ip_capacity = 0;
    float cut_off = 0.01f;
    float cut_off_copy = 0.01f;
    int32_t wave_pad_decay = 0;
    float flatness_filter_ratio_z = 1.0f;
    float flatness_filter_weight_x = 1.0f;
    float flatness_filter_weight_y = 1.0f;
    int32_t ndia_filter = 1;
    int32_t diagonal_filter_xy = 0;
    int32_t diagonal_filter_vertical = 0;
    int32_t diagonal_filter_cross = 0;
    int32_t time_constraint_type = 2;
    int32_t extended_horizontal_filter = 0;
    float extended_filter_weight = 0.7f;
    int32_t uniform_filter_weights = 1;
    float filter_weight_first = 0.612f, filter_weight_second = 0.369f, filter_weight_third = 0.16f;
    float diagonal_filter_weight = 1.0f;
    int32_t sens_constraint = 0;
    int32_t sens_damp_on_filter = 0;
    int32_t use_sensitivity_damp_reso = 0;
    int32_t sens_constraint_ip = 0;        // 1 = the IP weights equal damp_ac
    float bore_damp_fac = 4.0f;
    float bore_damp_rate = 2.5f;
    float damp_sens_cutoff = 0.2f;
    float* damp_ac = nullptr;
    float* damp_ac_ip = nullptr;
    int32_t first_layer_damping = 0;
    float first_layer_damping_factor = 2.0f;
    float side_filter_weight = 1.15f;
    float layer_damping_weights[6] = {};
    int32_t layer_damping_count = 5;
    int32_t jacob = 1;
    int32_t dataconstr = 0;
    int32_t ip_constraint_type = 1;
    int32_t modelconstr = 0;
    int32_t dataconstrip = 0;
    int32_t modelconstrip = 0;
    float eps = 0.1f;
    float epsm = 0.1f;
    float epsip = 0.1f;
    float epsmip = 0.1f;
    int32_t epsm_auto = 0;
    float epsm_limit = 0.001f;
    int64_t* filter_rowptr = nullptr;
    int64_t* time_filter_rowptr = nullptr;
    int32_t* filter_col = nullptr;
    int32_t* time_filter_col = nullptr;
    float* time_filter_val = nullptr;
    int64_t time_filter_capacity = 0;     // entries time_filter_col and time_filter_val hold
    float time_l1_epsilon = 0.001f;       // cut-off of the L1 time weights
    int32_t ip_time_jacobian_active = 0;  // 1 while an IP solve reads "gradtime_ip.bin"
    float* filter_val = nullptr;
    float* filter_val_ip = nullptr;       // IP values on the rows and columns of filter_val
    int64_t filter_entry_capacity = 0;    // entries filter_col and the value arrays hold
    double* diagonal = nullptr;
    double* diagonal_second = nullptr;
    double* diagonal_ip = nullptr;
    double* shift_diag = nullptr;          // electrode refinement: column sums of squares of its Jacobian
    float fmarq1 = 0.1f;
    float fmarqm = 0.01f;
    float fmarq1_save = 0;
    float fmarqm_save = 0;
    float al_inc = 1.05f;
    float fmarq1_copy = 0.1f;
    float damping_value_b = 0.1f;
    float cross_time_damping = 0.2f;
    float time_damping_value = 0.2f;
    float transformed_time_damping = 0.2f;
    float cross_time_damping_tenth = 0.02f;
    float transformed_roughness_damping = 0.1f;
    float damping_scale = 1.0f;
    float reduce_damping_factor = 0.6f;
    float reduce_damping_factor_first = 0.85f;
    int32_t extra_reduce_damp_L2_L1 = 0;
    int32_t staggered_reduction = 0;
    int32_t exit_at_min_damping = 0;
    int32_t count_at_min_damping = 0;
    int32_t linear_damping_reduction = 0;
    int32_t reduceside = 3;
    int32_t olden = 1;
    double* diag_hessian_res = nullptr;
    double* diag_hessian_ip = nullptr;
    double* diag_hessian_third = nullptr;
    double diag_hessian_res_sum = 1.0;
    double diag_hessian_ip_sum = 1.0;
    double diag_hessian_third_sum = 1.0;
    double hessian_value = 0.2;
    float jacobian_scale_a = 1.0f;
    float jacobian_scale_b = 0.01f;
    float mean_abs_jacobian_ip = 1.0f;
    float mean_abs_jacobian_res = 1.0f;
    int32_t use_reference_model = 1;
    int32_t use_reference_model_ip = 0;
    float refmodel = 0;                    // ln of the reference resistivity during a run
    int32_t reference_model_type = 0;
    float reference_model_factor = 1.0f;
    float reference_low = 0.1f, reference_high = 10.0f;
    float wsdamp = 0.05f;
    float wsdamp_save = 0.05f;
    float transformed_reference_damping = 0.05f;
    float reference_value = 100.0f;
    int32_t limit_resistivity = 0;
    int32_t reference_resistivity_type = 0;
    float rangeup = 25.0f;
    float rangelow = 0.04f;
    int32_t barrier_exponent = 2;
    int32_t barrier_on_roughness = 0;
    float barrier_max_weight = 100.0f;
    int32_t use_reference_model_run = 0;
    int32_t auto_ip_damping = 0;
    float ip_damping_factor = 0.1f;
    float ip_damping_min = 0.001f, ip_damping_max = 1.0f;
    float ip_damping_ratio = 1.0f;
    int32_t same_reference_damping_ip = 1;
    int32_t set_reference_ip_to_zero = 0;
    float ip_ref_voi_low = 0;
    float ip_ref_voi_high = 0.2f;
    // The two VOI inversions: reference resistivities as multiples of resav, the automatic
    // IP damping choice and the limits of the IP reference damping in the IP VOI dialog.
    float voi_factor_low = 0.1f, voi_factor_high = 10.0f;
    int32_t auto_ip_damping_voi = 0;
    float wsdampip_min = 0.01f, wsdampip_max = 0.2f;
    float wsdampip = 0.1f;
    float ip_value_a = 0.1f, ip_value_b = 0.2f, ip_value_c = 0.01f;
    float ip_refmodel = 0, ip_refmodel_trans = 0, ip_refmodel_ori = 0;
    float fmarq = 0, fmarqip = 0;
    int32_t transip = 3;
    float mip_min = 0;
    float mip_max = 0.8f;
    int32_t sequential_ip = 0;
    int32_t vector_data_fac = 1;
    int32_t vector_use_direction_component = 1;
    float rms_ampl = 0, rms_direc = 0;
    // The direction misfit before its weight, and the weight itself: the weighted figure
    // alone is near 0 whenever the amplitudes hardly vary (the weight at its floor), so a
    // poor direction fit would read as a perfect one.
    float rms_direc_unweighted = 0, rms_direc_weight = 1;
    float rms_tot = 0, rms_ip_tot = 0, rms_ip_ampl = 0, rms_ip_direc = 0; // vector-data misfits
    int32_t vector_count = 2;
    int32_t combined_marquardt = 0;
    float marquardt_weight = 0.1f;
    int32_t gint = 0;
    int32_t default_extra_iterations = 0;
    int32_t large_model_count = 500000;
    int32_t auto_continue_large = 1;
    int32_t complex_forward_model = 1;
    int32_t use_subdivide_comp_file = 0;
    int32_t complex_forward_model_type_method_cal_app_values = 0;
    float ip_jacobian_scale = 1.0f;        // factor on every IP Jacobian entry
    int32_t dataconstr_save = 0, modelconstr_save = 0, dataconstrip_save = 0, modelconstrip_save = 0,
            time_constraint_type_save = 0;
    // Working copies of a run (inversion/inversion_settings.cpp).
    float al_inc_copy = 1.05f;
    float ip_damping_factor_copy = 0.1f;
    float cross_time_damping_copy = 0.2f;
    float wsdampip_save = 0.1f;
    float fmarq_iteration = 0;             // the damping the present iteration started with
    int64_t jacobian_entries = 0;          // vector_data_fac x IP factor x mdata x nmodel_blocks
    int64_t hessian_entries = 0;           // nmodel_blocks squared
    int32_t model_resolution = 0;          // 1 = the solve leaves its matrices for the resolution
    int32_t run_started = 0;               // 1 once a run has set its working copies

    // Norm, damping and IP state of a run.
    void Save_L1L2_Norms();
    void Restore_Norms_After_First_Iteration();
    void Set_Norms_First_Iteration();
    void Zero_Norm_Flags();
    void Save_Reference_Damping();
    void Restore_Reference_Damping();
    void Initialise_Damping_Factors();

    // Work files of the finite-element Jacobian, joined to the buffer folder.
    char jacobfx_file[512] = {};
    char jacobfx_i_file[512] = {};
    char jacobian_file[512] = {};
    char jacobian_i_file[512] = {};
};
