// The smaller member records of the data set: L-curve settings, IP, time-lapse, fixed
// regions, data filter, sensitivities, vector arrays, sharp boundaries and the global
// coordinate transform. Each is filled by the subsystem that owns it; defaults stand here.
#pragma once
#include <cstdint>

struct Model_Block;
struct Window;
struct Fix_Regions;
struct Sens_Reso;
struct Sharp_Boundary;
struct Global_Coordinates;
struct Time_Lapse;

// Release routines of the records (mesh/release_member_arrays.cpp): each gives back every
// array of its record and clears the pointer, so it can run any number of times.
void Free_Fix_Regions_Arrays(Fix_Regions& fix_regions);
void Free_Sens_Reso_Arrays(Sens_Reso& sens_reso);
void Free_Sharp_Boundary_Arrays(Sharp_Boundary& sharp_boundary);
void Free_Global_Coordinates_Arrays(Global_Coordinates& global_coordinates);
void Free_Time_Lapse_Arrays(Time_Lapse& time_lapse);

// The records own their arrays; copying one would release them twice.
#define KELVORA_OWNS_ARRAYS(Record, release)            \
    Record() = default;                                 \
    ~Record() { release(*this); }                       \
    Record(const Record&) = delete;                     \
    Record& operator=(const Record&) = delete;

// The L-curve: its settings, the points read back from an inverse-model file (one per
// iteration), their curvature and the sampled analytic curve of the last fit.
struct LCurve_Settings {
    int32_t npts = 10;                 // points held, 128 at most
    int32_t norm = 0;                  // 1 = the run used an L1 norm (its first row was dropped)
    int32_t norm_model = 1;            // norms of the present inversion: 1 L1, 0 L2
    int32_t norm_data = 1;
    int32_t type_norm = 0;             // norm of the analytic fit: 0 L2, otherwise L1
    int32_t type_function = 1;         // function family of the fit, 0 to 11
    int32_t num_iter_LC = 50;          // fitting iterations
    int32_t reject_first = 0;          // 1 = drop the first point
    int32_t reject_last = 0;           // last points to drop, 0 to 3
    int32_t type_curve = 0;            // 0 resistivity and IP, 1 IP only, 2 resistivity only
    int32_t ip_lcurve = 0;             // > 0 when the points hold IP columns
    int32_t first_value = 100;
    int32_t npts_analytic = 51;        // samples of the analytic curve
    double fit_factor_a = 1.0, fit_factor_b = 1.0, fit_factor_c = 1.0;
    double conv_limit_LC = 0.00001;    // the fit stops below this misfit
    // Ranges of the resistivity and IP points (misfit and roughness).
    double misfit_range = 0, rough_range = 0, misfit_max = 0, rough_max = 0, misfit_min = 0, rough_min = 0;
    double misfit_ip_range = 0, rough_ip_range = 0, misfit_ip_max = 0, rough_ip_max = 0, misfit_ip_min = 0,
           rough_ip_min = 0;
    // Columns: 0 normalised data misfit in percent, 1 normalised roughness, 2 damping factor of
    // the resistivity iterations; 3, 4, 5 the same for IP. Point k of every column is one iteration.
    double points[6][128] = {};
    // Curvature at point k + 1 stored at index k; a value that cannot be formed is NaN.
    double curvature[128] = {};
    double curvature_ip[128] = {};
    double curv_min = 0, curv_max = 0; // curvature range of the last plot
    // The sampled analytic curve of the last completed fit.
    int32_t analytic_done = 0;
    double analytic_x[128] = {}, analytic_y[128] = {}, analytic_curv[128] = {}, analytic_damp[128] = {};

    // Drops the first point (reject_first 1) and the last reject_last points of every column
    // and reports the counts in a box owned by `main_window` (results/lcurve_points.cpp).
    void Reject_Points(Window* main_window);
    // Read back from an inverse-model file: the damping factor of every iteration.
    double damp_fac_read[40] = {};
    int32_t lcurve_table_read = 0;     // 1 = the file holds the per-iteration L-curve table
    // Damping factors of each iteration of a run (resistivity, IP), index = iteration.
    float damp_iter[51] = {};
    float damp_ip_iter[51] = {};
};

struct Data_IP {
    int32_t typeip = 0; // 0 none, 1 chargeability, 2 metal factor, 3 PFE, 4 phase angle
    char ip_quantity_text[33] = {}; // as given in the data file, at most 32 characters
    char ip_unit_text[33] = {};
    float ip_setting1 = 0, ip_setting2 = 0;
    float ip_valid_limit = 0.8f;
    // Valid IP records per time series, and the data points with an invalid IP value in some
    // series (with the most invalid series of one data point).
    int32_t num_valid_ip_series[400] = {};
    int32_t ip_missing_lines = 0, ip_missing_max = 0;
    // Range of the valid IP values of the data lines (file units; internal units for vector
    // arrays); the data-line reader starts it empty at -1e7 .. 1e7.
    float ip_valid_max = -1e7f, ip_valid_min = 1e7f;
};

struct Time_Lapse {
    KELVORA_OWNS_ARRAYS(Time_Lapse, Free_Time_Lapse_Arrays)
    int32_t time_direction_type = 0;
    float barrier_weight = 0.5f;
    int32_t adjust_barrier_weight = 0;
    float barrier_max_factor = 50.0f;
    int32_t reduce_time_damping = 1;
    int32_t use_previous_model = 0;
    int32_t previous_model_as_reference = 0;
    int32_t previous_model_iteration = 1;
    int32_t type_asymmetric_constraint = 0;
    float error_function_sigma = 0.01f;
    float power_penalty_exponent = 24.0f;
    int32_t use_transformation_refinement = 0;
    int32_t transformation_initial_iterations = 5;
    int32_t transformation_refinement_iterations = 2;
    float transformation_overshoot = 0.01f;
    int32_t* model_flags = nullptr; // nmodel_max entries
    // The asymmetric time constraint: 1 when type_asymmetric_constraint is 1 or 2 (set by the
    // driver), and its weight per cell and slice (nmodel_blocks x ntime + 1, 1 = none). The
    // one-sided penalty the resistivity solve takes from it: per cell and slice its gradient
    // and stiffness (its slope over the change) with respect to the cell's log resistivity,
    // or the quadratic that holds a cell a step took the forbidden way, times adjust_barrier_damping
    // (0 on the first slice, on cells that changed the allowed way and in the IP solve).
    int32_t barrier_used = 0;
    float* asymmetric_weight = nullptr;
    double* asymmetric_gradient = nullptr;
    double* asymmetric_curvature = nullptr;
    int64_t asymmetric_weight_capacity = 0;
    // Bookkeeping of the records of all series, read by the misfit and right-hand side.
    int32_t num_missing_values = 0, num_valid_values = 0, series_total = 0;
    int32_t series_count[400] = {}, series_offset[400] = {};
    int32_t series_valid_count[400] = {}, series_valid_offset[400] = {};
};

struct Fix_Regions {
    KELVORA_OWNS_ARRAYS(Fix_Regions, Free_Fix_Regions_Arrays)
    int32_t nfix = 0;
    float* x = nullptr;
    float* y = nullptr;
    float* z = nullptr;
    float* weight = nullptr;
    float* resistivity = nullptr;
    float* ip = nullptr;
};

struct Data_Filter {
    int32_t force_positive_appres = 0;
    int32_t auto_switch_electrodes = 1;
    int32_t auto_resort_data = 1;
    float gfcut_ratio = 1000.0f;
    // Geometric-factor filter values from the factors k = 1 / gfac of the data points.
    double gf_max = 0, gf_min = 0, gf_threshold = 0;
};

struct Sens_Reso {
    KELVORA_OWNS_ARRAYS(Sens_Reso, Free_Sens_Reso_Arrays)
    int32_t sens_normalise = 1;
    int32_t Cal_Model_Resolution = 0;
    int32_t cal_point_spread = 0;
    int32_t cal_model_error = 0; // model errors from the covariance matrix
    int32_t sens_reso_pre_cal = 0;
    float sens_aver = 0, sens_min = 0, sens_max = 0; // mean, smallest and largest of sens_reso
    int32_t sens_reso_done = 0;        // 1 = sens_reso holds the sums of the last Jacobian
    float* arrays[19] = {}; // per-cell sums, 2 x count entries each; [0] sens_reso, [1] approx_reso
    int32_t ip_reso_present = 0;       // 1 = the IP resolution of this summary was computed
    int32_t approx_reso_output = 0;    // 1 = the summary lists the approximate resolution
    float*& sens_reso() { return arrays[0]; }
    float*& approx_reso() { return arrays[1]; }
    // Resolution of the IP model (then its spread values), and the standard deviations of
    // the resistivity and the IP cells from the inverse damped normal matrix.
    float*& ip_reso() { return arrays[2]; }
    float*& model_std_dev() { return arrays[3]; }
    float*& model_std_dev_ip() { return arrays[4]; }
    // 1 = the full resolution matrix, with spread values and standard deviations.
    int32_t& psf_output() { return cal_point_spread; }
    // The sensitivity and resolution tables of an inverse-model file read back.
    float*& sens_reso_vol() { return arrays[5]; }
    float*& reso_values() { return arrays[6]; }
    float*& reso_vol() { return arrays[7]; }
    float*& reso_ip_values() { return arrays[8]; }
    float*& reso_ip_vol() { return arrays[9]; }
    float*& psf_values() { return arrays[10]; }
    float*& psf_ip_values() { return arrays[11]; }
    float*& spread_values() { return arrays[12]; }
    float*& spread_ip_values() { return arrays[13]; }
    float*& model_dev() { return arrays[14]; }
    float*& reso_norm() { return arrays[15]; }
    float*& reso_vol_norm() { return arrays[16]; }
    float*& reso_ip_norm() { return arrays[17]; }
    float*& reso_ip_vol_norm() { return arrays[18]; }
    int32_t sens_vol_infor = 0;        // 1 = the file's table has a per-volume column
    float sens_reso_average = 0;
    int32_t reso_read = 0, reso_vol_present = 0, psf_present = 0, reso_ip_read = 0;
    int32_t spread_present = 0, model_error_present = 0;
    char reso_matrix_file[1024] = {};
    int32_t reso_matrix_file_present = 0;
};

struct Vector_Para {
    int32_t vector_data_type = 0;
    float vector_res_ampl_ratio_fac = 1.0f;
    float vector_ip_ampl_ratio_fac = 0.0f;
    // Ranges behind the two factors: ln(largest / smallest amplitude) and the spread of the
    // ratios; for IP the spread of the amplitudes and of the ratios.
    float range_vector_res_ampl = 0, range_vector_res_ratio = 0;
    float range_vector_ip_ampl = 0, range_vector_ip_ratio = 0;
    int32_t num_collinear = 0;         // data points whose potential dipoles are within 5 degrees
};

struct Sharp_Boundary {
    KELVORA_OWNS_ARRAYS(Sharp_Boundary, Free_Sharp_Boundary_Arrays)
    int32_t nregions = 1;
    int32_t group_fix = 0;
    int32_t variable_boundary = 0;
    int32_t total_points = 0;          // points of all boundaries, boundary after boundary
    int32_t* npoints = nullptr;
    int32_t* fix = nullptr;
    int32_t* int_array_c = nullptr;
    int32_t* int_array_d = nullptr;
    double* x = nullptr;
    double* y = nullptr;
    double* z = nullptr;
    float* group_weight = nullptr;
    float* resistivity = nullptr;
    float* float_array_c = nullptr;
    int32_t* groupno = nullptr;         // region of every model block (nmodel_max + 1): 0 above the
                                        // first boundary, b + 1 below boundary b
};

struct Global_Coordinates {
    KELVORA_OWNS_ARRAYS(Global_Coordinates, Free_Global_Coordinates_Arrays)
    int32_t present = 0;
    int32_t npoints = 0;
    int32_t type = 0;
    double* local_x = nullptr;
    double* global_x = nullptr;
    double* local_y = nullptr;
    double* global_y = nullptr;
    double coefficients[6] = {};       // global = coef_xx x + coef_xy y + offset_x, and so for y
    double& coef_xx() { return coefficients[0]; }
    double& coef_xy() { return coefficients[1]; }
    double& coef_yx() { return coefficients[2]; }
    double& coef_yy() { return coefficients[3]; }
    double& offset_x() { return coefficients[4]; }
    double& offset_y() { return coefficients[5]; }
    double extent[6] = {};             // extents of the global block corners, file units
    double& min_x() { return extent[0]; }
    double& min_y() { return extent[1]; }
    double& max_x() { return extent[2]; }
    double& max_y() { return extent[3]; }
    // Corner x and y become (value - minimum) / unit, z becomes z / unit (mesh/global_blocks.cpp).
    void Normalise_Block_Global(double unit, Model_Block& block) const;
    Model_Block* blocks_topo_global = nullptr;
    Model_Block* blocks_global = nullptr;
};

#undef KELVORA_OWNS_ARRAYS
