// The data set: the one object that holds the state of the whole program (settings, survey
// data, model grid, mesh, solver, inversion and display state). The program has two: the main
// data set and the work copy of one segment of a large grid (program_instances.h).
//
// Construct with Create_Data_Set: the object carries fixed buffers of hundreds of megabytes
// that must live in lazily committed pages, not on a stack or in the heap's touched memory.
#pragma once
#include "core/held_setting.h"
#include "core/limits_record.h"
#include "core/ls_method.h"
#include "core/member_records.h"
#include "core/model_grid.h"
#include "core/semi_structured.h"
#include "core/survey_records.h"
#include "core/system_config.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct Window;
struct Canvas;
class Display_Window;

// The common-dialog record the file choosers fill.
struct Open_File_Record {
    int32_t record_length = 0;
    int32_t file_buffer_length = 0;
    int32_t title_buffer_length = 0;
    int32_t filter_index = 0;
    char* file = nullptr;
    char* title = nullptr;
    const char* initial_folder = nullptr;
};

class Data_Set {
public:
    Data_Set();
    ~Data_Set();
    Data_Set(const Data_Set&) = delete;
    Data_Set& operator=(const Data_Set&) = delete;

    int32_t Allocate_Data_Set_Arrays();
    void Allocate_Sens_Reso_Arrays(int32_t count);
    int32_t Allocate_Spare_Electrode_Buffers();
    // The mesh object's copy of the memory budget, taken when the main window is created.
    void Copy_Free_Memory() { Semistructured.mem_free_byte = Data_lim_sys.Mem_free_byte; }
    void Allocate_Stored_Data_Buffers();
    void Null_Data_Set_Pointers();
    void Null_Splice_Pointers();
    void Set_Default_LS_Settings();
    void Free_Fixed_Buffers();
    void Free_Data_Set_Arrays();
    // False (after its box, every name left empty) when the folder is too long for the names.
    bool Set_Temporary_File_Names(const char* folder);
    void Remove_Temporary_Files();
    // Survey data (data/): normalisation of every position read, electrode use counts and
    // the distance statistics of the arrays.
    int32_t Scale_Positions();
    struct Electrode_Extent {
        double x_min, x_max, y_min, y_max;
    };
    int32_t Check_Tank_Walls(const Electrode_Extent& electrodes);
    int32_t Electrodes_Use(int32_t current_only);
    void Find_Distance_Array_Electrodes();
    // Data checks, sorting and trimming (data/) and the survey data-file writer (results/).
    void Check_Electrodes_Usage();
    int32_t Sort_Data_Set();
    int32_t Save_Postive_App_Res(const float* calculated, Window* owner = nullptr);
    float Add_Data_Error_Floor(int64_t n, float* errors);
    // `replace_link`: the name was made by the program, not chosen, so a link under it is
    // replaced itself and the file it names is left alone.
    int32_t File_Save(char* path, Window* owner = nullptr, bool replace_link = false);
    void Calculate_Range_Geometric_Factor_Arrays();
    void Use_Geometric_Factor_Relative_Error_Data_Weight();
    void Force_Log_Vector_Array();
    // Model layers, blocks and mesh counts after a data file (mesh/): 0, 1 when the layer rule
    // refused the grid, or Layers_Too_Deep when buried electrodes need more layers than an
    // inverse-model file may hold (both after their box).
    static constexpr int32_t Layers_Too_Deep = 2;
    int32_t Set_Model_Layers_And_Mesh();
    void Set_Model_Blocks_Volumes_And_Mesh_Limits();
    // Region number of every model block from the sharp boundaries (mesh/). 0, or 1 when the
    // work array cannot be had (every block is then left in region 0).
    int32_t Set_Sharp_Boundary();
    // Inversion-parameter files (".ivp"). readinvset restores the settings whose key phrases
    // the file holds, each clamped to its range; `report` 1 writes a report line per setting
    // into the main window and shows the format-error box, 0 is silent. 0 = read; 1 = the
    // file is missing, too short or not a parameter file (then nothing is changed).
    int32_t readinvset(int32_t report, const char* path, Window* main_window);
    // Values of the last parameter file read that were outside their ranges and were limited.
    int32_t values_limited = 0;
    // 1 = the last parameter file read asked for model resolution under the incomplete solver,
    // which switches it off.
    int32_t resolution_not_given = 0;
    // Start-up: makes `program_folder` the settings folder and, when "tellumap.ivp" is there,
    // reads it silently.
    void Read_Default_Inversion_Parameters(const char* program_folder, Window* main_window);
    // The sequential-IP key of a parameter block held in memory (the "Inversion parameters
    // used" block of an inverse-model file); nothing changes when the key is absent.
    void Check_Use_Sequential_IP_Inversion(const char* text, int64_t text_length, int32_t line_length);
    // The extended adaptive semi-structured mesh (mesh/).
    void Set_Adaptive_Mesh_Type();

    // Rectangular mesh coordinates and the electrodes' mesh nodes (mesh/).
    int32_t Set_Model_Mesh_XYZ();
    int32_t Set_Model_Mesh_XYZ_Rect();
    void Check_Two_Electrodes_Nudge_Same_Node_Nearest_Surface(const float* xmesh, const float* ymesh);
    void Calculate_One_Point_Electrode_Nodes_Numbers(int32_t n, const float* xmesh, const float* ymesh,
                                                     const float* zmesh);
    // The same for electrode n alone once the finite-element mesh is built (the electrode
    // refinement moves one electrode at a time), renumbered into the mesh: no surface node
    // moves for it. 0, or 1 after a message when the mesh cannot carry it there.
    int32_t Calculate_One_Point_Electrode_Nodes_Numbers_Shift(int32_t n, const float* xmesh, const float* ymesh,
                                                              const float* zmesh);
    void Set_Electrode_Nodes_Weights_Surface(int32_t n, int32_t i, int32_t j, int32_t k, double x, double y);
    void Set_Electrode_Nodes_Weights_3D(int32_t n, int32_t i, int32_t j, int32_t k, double x, double y, double z);
    int32_t Calculate_Location_Electrodes_Model_Grid_Topography();
    // Electrode-density marks of the surface cells (mesh/).
    void Check_Model_Cell_Electrodes();
    void Check_Model_Cell_Electrodes_Levels();
    // Segment geometry of large grids (mesh/).
    void Find_Segment_Boundary(int32_t mode);
    int32_t Find_Data_In_Segment(uint8_t* taken, uint8_t* segment_flags, int32_t* list, int32_t n, double x1,
                                 double x2, double y1, double y2);
    void Check_Data_Limits_in_Splice(const uint8_t* segment_flags, int32_t n, double& xmin, double& xmax,
                                     double& ymin, double& ymax) const;
    void Find_Max_Elements();
    // The work copy of one segment (mesh/segment_*.cpp). Nodes and cell conductivities of
    // `work`'s segment mesh from `main`'s mesh: 0, or 1 when the segment's conductivities
    // leave the main range or the segment does not fit (the segment is then skipped).
    static int32_t Set_Segment_Mesh_Nodes_Conductivity(Data_Set& main, Data_Set& work, int32_t x1, int32_t x2,
                                                       int32_t y1, int32_t y2, int32_t complex_model);
    // Electrode nodes of the segment mesh from the main data set's electrodes.
    void Set_Electrodes_New_Node_Numbers(int32_t first_x, int32_t first_y);
    // Builds the segment's finite-element mesh; 0 on success.
    int32_t SemiStructured_Segment_Model(Window* window);
    // The links of a work copy to the main data set (forward/): copies of main's electrode
    // records and blocks, and the segment's calculated values and residuals (rm, rm_dir,
    // ydiff, room for main's data) and per-block diagonals (diag_hessian_res, diag_hessian_ip,
    // diagonal, room for main's blocks, preset to 1). 0, or 1 when they could not be had (all
    // of them are then released).
    int32_t Allocate_Splice_Arrays(const Data_Set& main);
    void Free_Splice_Arrays();
    // Makes this data set the work copy of main's segment `segment` (ix num_splice_y + iy)
    // of grid lines x1..x2, y1..y2 with the data points `list` (count entries): grid, mesh
    // sizes, offsets, buffers, links, blocks and the mesh arrays (forward/). 0, or 1 when
    // the copy cannot be made.
    int32_t Set_Segment_Work_Copy(const Data_Set& main, int32_t segment, int32_t x1, int32_t x2, int32_t y1,
                                  int32_t y2, const int32_t* list, int32_t count);
    // The blocks under the real ground and in map coordinates, for an inverse model (mesh/).
    // Each returns 0, or 1 when the blocks cannot be built (work arrays not had, more blocks
    // than the arrays hold); the block arrays are then left as they were.
    int32_t Calculate_Topo_Model_Blocks_Dbl();
    // Its inner step: x, y and z (ngridx x ngridy entries each) receive the grid nodes, and
    // blocks_topo the blocks lowered from the ground; the caller has checked the grid.
    void Add_Topography_Model(double* x, double* y, double* z);
    int32_t Calculate_Blocks_Coordinates();
    // Estimated node count of the run's mesh (the largest segment's with segments); the
    // model-cell count goes to `model_cells` (mesh/).
    uint32_t Estimate_Number_Nodes(int32_t& model_cells);
    // Node numbering of the adaptive mesh and its map to the rectangular (main) mesh (mesh/).
    // Copies the rectangular-mesh nodes into xmain, ymain, zmain (z from the node layer's
    // z line, plus the node's column offset when `offsets` is given: the lattice frame of a
    // mesh that follows the surface, mesh/surface_columns.h); returns the node count
    // lx ly (lz + nwater), or 0 when it exceeds the mesh-node capacity (nothing is copied).
    int64_t Set_Nodes_Main(int32_t lx, int32_t ly, int32_t lz, int32_t nwater, float* xmain_out, float* ymain_out,
                           float* zmain_out, const float* zlines, const float* offsets = nullptr);
    // Integer thousandths of the n main nodes (minus the minima), their minima and ranges.
    // 0, or 1 when n is outside 1 .. the key capacity.
    int32_t Calculate_Nodes_Main_Int_Pos(int64_t n, const float* xmain_in, const float* ymain_in,
                                         const float* zmain_in);
    // Numbers the distinct element corners in ascending position order, fills the element
    // node numbers and the map to the main mesh. 0, or 1 when the numbering failed.
    int32_t Get_Elements_Nodes_Coordinates();
    // node_main_ss: every main node that is the nearest main node of an adaptive node gets
    // the nearest such adaptive node (0-based); the others -1. Returns 0.
    int32_t Map_Sparse_Adaptive_to_Main_Nearest();
    // The adaptive mesh on the coarse block lattice (mesh/). Convert_Model_Cell_to_Mesh_Cell
    // turns the surface density marks into the mesh-cell table: 0, or 1 when the table has no
    // room for the lattice (after a message; the table is then not filled).
    int32_t Convert_Model_Cell_to_Mesh_Cell();
    // The block lines in x, y and z (nblk_x + 1, nblk_y + 1 and lz + nwater values) from the
    // rectangular mesh, x and y moved by the shifts, z from 0 down.
    void Generate_Mesh_Lines(float shiftx, float shifty, float* xlines, float* ylines, float* zlines);
    // Builds the adaptive mesh: elements, node numbers and maps. 0, or the generator's code
    // (1 after a message).
    int32_t Generate_SemiStructured_Mesh_Elements_Adaptive();
    // The two element generators: by levels from the surface marks, and by the mesh-cell
    // table. element_count is set to 0 and counts the elements; 0, or 1 after a message.
    int32_t Generate_Elements_Adaptive(int32_t& element_count, const float* xlines, const float* ylines,
                                       const float* zlines);
    int32_t Generate_Elements_Adaptive_Cells(int32_t& element_count, const float* xlines, const float* ylines,
                                             const float* zlines);
    // Once per run (while disk_check_once is 1): warns when the buffer drive's free space
    // (GiB) is below the inversion's estimated temporary-file space, then clears the flag
    // (inversion/).
    void Check_Disk_Space_Inversion(double free_gb);
    int32_t disk_check_once = 0; // set by the inversion's initial-model step before the first mesh build
    // The distinct current and potential dipoles of the data points (forward/). Mode 2 finds
    // them without mesh nodes; 0 when done, 1 when no data are loaded.
    int32_t Check_Number_Dipoles_Data_Set(int32_t mode);
    // Tank surveys are solved with dipole sources (see dipoles_for_tank).
    void Use_Tank_Dipole_Sources();
    // Checks before a forward model (forward/forward_model_checks.cpp): 1 when the mesh of the
    // present grid has more nodes than the mesh arrays hold (after a box, or a progress text
    // in batch mode), else 0; and the block solver's level and width fitted to the processor
    // and the thread count.
    int32_t Forward_Model_Memory_Check(Window* window);
    // The memory the direct solve of a mesh with buried electrodes needs, in bytes, from the
    // mesh counts (0 without buried electrodes).
    int64_t Buried_Electrode_Solve_Bytes() const;
    // The nodes of the mesh of a survey with buried electrodes, counted from the divisions of
    // its blocks before it is built (0 without buried electrodes).
    double Buried_Electrode_Node_Count() const;
    // The solve of the present mesh: assembly, compressed rows and the solver road of
    // cpu_type_solver (forward/forward_model_drivers.cpp); the PARDISO road and its solve of
    // every source (forward/pardiso_solve_path.cpp). Each 0, or the code of the failed step.
    int32_t Forward_Model_FEM_MKL_ll_ss(Window* window);
    int32_t Use_MKL_Solver(Window* window);
    int32_t Solve_mkl_ll_ss(Window* window);
    void Limit_Block_Solver_Settings();
    // Gives dipole u the nodes of electrodes a and b: 0, or 1 when they do not fit its record
    // (after a box; dipole sources are then switched off).
    int32_t Set_Dipole_Record_Nodes(int32_t u, const Electrode_Nodes& a, const Electrode_Nodes& b);
    // Jacobian files (jacobian/). Appends the rows of series jt of "grrowt" (and, with IP
    // data, "grrowtip") to the series files, which the first series writes anew; after the
    // last series copies the series files over "grrowt" and "grrowtip". 0, or the code of the
    // failing read (jacobian/jacobian_files.h), or 1 after a "File Error" box.
    int32_t Create_Gradtime_File(int32_t jt, const char* grrowt_file, const char* grrowtip_file,
                                 const char* gradtime_file, const char* gradtime_ip_file);
    // Sums of |J| and J^2 over the data of every model block from "grrowt" into sens_reso and
    // approx_reso, then their mean, normalisation and extremes (jacobian/sensitivity_sums.cpp).
    // 0; 1 after a box when the file cannot be opened or read (sens_reso_done 0).
    int32_t CalculateSensitivity();
    // The inversion run (inversion/inversion_arrays.cpp, inversion_settings.cpp,
    // initial_misfit.cpp). Every per-run array is none between runs; each allocation step
    // returns 0, or 1 after a box naming the arrays it could not have (those it had stay for
    // Free_Arrays_Inversion).
    void Null_Inversion_Arrays();
    // The method by the memory figure (bytes): the incomplete method when the normal matrix
    // does not fit, with the compressed Jacobian when the Jacobian does not fit either.
    void Set_IGN(int64_t memory);
    int32_t Allocate_Filter_Compression_Arrays();
    int32_t Allocate_Resistivity_Data_Inversion_Arrays();
    int32_t Allocate_Resistivity_Model_Inversion_Arrays();
    int32_t Allocate_IP_Inversion_Arrays();
    // Mesh and solver settings fitted to the data and the machine before a run: 0, 1 when a
    // mesh layer has more nodes than max_nodes_layer (after a box), or the layer code.
    int32_t Set_Inversion_Model_Settings(Window* window);
    // Working copies of the damping and norms, the run's arrays and reference models: 0, or 1
    // when an array could not be had (after its box).
    int32_t Set_Initial_Settings_LeastSquares();
    void Restore_IP_Settings(int32_t flag);
    void Disable_Sequential_IP();
    void Disable_Complex_Potentials();
    // The homogeneous starting model rt = resav and its residuals and misfits; 0.
    int32_t Calculate_Initial_Data_Misfit(Window* window);
    int32_t LS_Forward_Model_Time_Lapse(int32_t jt, Window* window);
    int32_t LS_Calculate_Jacobian_Time_Lapse(int32_t jt, Window* window);
    // Segment-mode IP by linear perturbation before a forward model with Jacobian; 0 when it
    // does not apply.
    int32_t Linear_Pertubation_Precal_App_Res(Window* window);
    // Inversion settings a grid divided into segments needs (inversion/).
    void Reset_Segment_Parameters();
    // Resistance and direct apparent-resistivity data (appres_inv 1 or 2): the weight
    // 1 / (|value| + f) of every record in ydiff_factor, f a small floor from the values
    // (inversion/initial_data_settings.cpp).
    void Set_Direct_Data_Weights();
    // The template mesh and the dense rectangular mesh (mesh/): nodes from the rectangular
    // mesh, then their elements. Each returns 0, or 1 after a message when the mesh does not
    // fit its arrays (the mesh is then empty).
    int32_t Generate_SemiStructured_Mesh_Nodes();
    int32_t Generate_SemiStructured_Mesh_Nodes_Rect();
    int32_t Generate_SemiStructured_Mesh_Elements_Jac();
    int32_t Generate_SemiStructured_Mesh_Elements_Rect_Jac();
    // With reduceside 0, every element off the outer boundary enters the Jacobian.
    void Set_Jacobian_Interior_Elements();
    // The mesh driver (mesh/mesh_driver.cpp). Call_Start_SemiStructured sets up the
    // rectangular mesh, its blocks and mesh limits: 0, or the code of the failing step.
    // Start_SemiStructured builds the finite-element mesh of Semistructured for the present
    // grid and ties the electrodes to it: 0, or 1 when the mesh could not be built or an
    // electrode node has no node in the mesh.
    int32_t Call_Start_SemiStructured();
    int32_t Start_SemiStructured(Window* window);
    // True when a datum has fewer than four electrodes: its remote electrodes make its value
    // hang on the whole buffer around the model, and the mesh's Jacobian takes it in.
    bool Has_Remote_Electrode_Data() const;
    // The electrodes' nodes in the numbering of the finite-element mesh (mesh/
    // electrode_mesh_nodes.cpp): 0, or 1 after a message when an electrode node has no mesh
    // node. Set_Dipoles_Mesh_Nodes gives every dipole of dipole_list the mesh nodes of its
    // electrodes, the second electrode's weights negated; a dipole with an electrode that no
    // data point uses is not valid.
    int32_t set_elec_positions_node_semistructured();
    // With the nudge on, moves the adaptive mesh's nodes (and element corners) onto the moved
    // rectangular-mesh nodes where only hexahedra hold them (mesh/nudged_mesh_nodes.cpp).
    void Move_Mesh_Nodes_To_Nudged_Surface();
    // Electrode e (0-based) alone, for the electrode refinement; unused electrodes are left.
    int32_t set_elec_positions_node_semistructured_shift(int32_t e);
    void Set_Dipoles_Mesh_Nodes();
    // The closing sections of the inverse-model file, `text` last (results/
    // inverse_model_summary.cpp); `owner` owns its messages. 0 written; 1 when the file
    // could not be opened or written whole (after a box naming it).
    int32_t Print_Summary(const char* text, Window* owner);
    // Misfit of the calculated values of the first series in the norm of LCurve.norm_data:
    // data_misfit and data_misfit_norm (resistivity, logarithmic) or their IP counterparts
    // (linear); each returns the normalised value (results/lcurve_values.cpp).
    float Calculate_Data_Misfit_Resis_Iter(const float* calculated);
    float Calculate_Data_Misfit_IP(const float* calculated);
    // Switches the model resolution off for a model too large for it (results/).
    void Limit_Model_Size_Resolution_Calculation(Window* window);
    int32_t nelec_mesh_mapped = 0;  // electrodes tied to nodes of the finite-element mesh
    uint64_t mesh_time_total = 0;   // milliseconds spent building finite-element meshes

    // L-curve analysis of the points of the inverse-model file read (results/): the
    // curvature of every inner point and its file named from `inverse_model_file` (0, or 1
    // after a box when the point count is outside 1..128 or the file cannot be created); the
    // command that runs it on
    // namefile_inv and reports the point count.
    int32_t Calculate_Numerical_Curvature(const char* inverse_model_file);
    int32_t LCurve_Analysis(Window* window);

    // 1 when the start-up arrays are all there, so the commands that need them may run.
    int32_t Arrays_Ready() const { return arrays_ready; }
    // The names of the constructor's own buffers that could not be had, one a line ("" when
    // it has them all).
    std::string Missing_Constructor_Buffers() const;

    // 1-4: shared texts and the writers' stream
    char message_text[786] = {};
    char export_file_name[512] = {};
    char export_title[512] = {};
    FILE* output_stream = nullptr;
    // 5-12: member objects
    System_Config System_config;
    LCurve_Settings LCurve;
    Limits_Record Data_lim_sys;
    Model_Grid Model_grid;
    Data_IP Data_ip;
    Time_Lapse time_lapse_inv;
    int32_t forward_time_model = 0;
    LS_Method LS_method;
    // 13: data-error settings
    int32_t data_error_present = 0;
    int32_t ip_error_present = 0;
    int32_t data_error_type = 0;
    int32_t error_scaling_type = 0;
    int32_t estimate_default_errors = 0;
    float gfac_rel_err_min = 1.0f;
    float gfac_rel_err_max = 1.0f;
    float error_floor_fraction = 0.25f;
    float default_relative_error = 0.05f;  // default errors: this fraction of the value ...
    float default_absolute_error = 0.0f;   // ... plus this times the geometric factor
    // 14-17
    Fix_Regions Fix_regions;
    Data_Filter Data_filter;
    Sens_Reso Sens_reso;
    SemiStructured Semistructured;
    // 18: file-dialog block
    char file_name_buffer[1024] = {};
    char file_title_buffer[1024] = {};
    char file_filter_name[1024] = {};
    char file_filter_pattern[1024] = {};
    Open_File_Record open_file_name;
    // 19-21
    Vector_Para Vector_para;
    Sharp_Boundary Sharp_boundary;
    Global_Coordinates Global_coordinates;
    // 22: record arrays
    int32_t* vector_triplets = nullptr;
    Data_Point* data_point = nullptr;
    Point_Electrode* point_elec = nullptr;
    Point_Electrode* point_elec_backup = nullptr;
    Point_Electrode* spare_elec_buffer1 = nullptr;
    Point_Electrode* spare_elec_buffer2 = nullptr;
    Dipole_Record* dipole_list = nullptr;
    Point_Electrode* point_elec_main = nullptr;
    Model_Block* blocks_main = nullptr;
    int64_t point_elec_main_count = 0;     // records behind point_elec_main and blocks_main
    int64_t blocks_main_count = 0;
    int64_t data_point_capacity = 0;
    int64_t point_elec_capacity = 0;
    int64_t point_elec_backup_capacity = 0;
    // 23
    char settings_folder[512] = {};
    // 24: temporary-file names, in this order
    char coord_xyz_arrays_file[1024] = {};
    char v_file[512] = {};
    char v_file_i[512] = {};
    char grrowt[512] = {};
    char grrowt_i[512] = {};
    char grrowtip[512] = {};
    char grrowt_b[512] = {};
    char grrowtip_b[512] = {};
    char grrowt_temp[512] = {};
    char grrowtip_temp[512] = {};
    char grrowt_res[512] = {};
    char gradcomp[512] = {};
    char gradcomp_i[512] = {};
    char gradcomp_nw[512] = {};
    char gradcomp_ip[512] = {};
    char gradcomp_ip_i[512] = {};
    char gradtemp[512] = {};
    char gradtemp_i[512] = {};
    char backupfile[512] = {};
    char potentials_nodes[512] = {};
    char potentials_nodes_i[512] = {};
    char gradmatrix[512] = {};
    char gradarra2[512] = {};
    char gradarra3[512] = {};
    char gradarra4[512] = {};
    char gradarra_cmplx[512] = {};
    char hessarra[512] = {};
    char gradmatrix_bpp[512] = {};
    char hessarra_bpp[512] = {};
    char gradtime[512] = {};
    char gradtime_ip[512] = {};
    char gradsplice[512] = {};
    char gradsplice_ip[512] = {};
    int32_t use_single_jacobian_file_segments = 1;
    char space_filter_file[512] = {};
    char space_modified_filter_file[512] = {};
    char tmfilfl[512] = {};
    char tpfilfl[512] = {};
    char space_filter_res_file[512] = {};
    char space_modified_filter_res_file[512] = {};
    char space_filter_ip_file[512] = {};
    char space_modified_filter_ip_file[512] = {};
    char hess_file[512] = {};
    char hess_file_damp[512] = {};
    char hess_file_ip[512] = {};
    char hess_file_damp_ip[512] = {};
    char grrowt_elec_shift[512] = {};
    char time_inv_file[1024] = {};
    char temp_txt_file[1024] = {};
    char model_cache_file[1024] = {};
    char data_cache_file[1024] = {};
    char coord_topo_file[1024] = {};
    char dump_image_file[1024] = {};
    // 25: survey and model file names
    char main_title[1024] = {};
    char namefile[1024] = {};
    char namefile_inv[1024] = {};
    char output_inv_file[1024] = {};
    // 26: text-reader state
    char* file_buffer = nullptr;
    int64_t maxs = 0;
    int32_t max_line_length = 260;
    int64_t cpoint = 0;
    // The first fault a strict read of a section met: its byte position and what was wrong
    // (data/strict_list_reader.h).
    struct Text_Fault {
        bool found = false;
        int64_t position = 0;
        char what[200] = {};
    } text_fault;
    int32_t nbatch = 0;
    int32_t text_ypos = 0;
    int32_t text_line_height = 0;
    // 27: coordinate frame
    double spxx = 1.0;
    double average_y_spacing = 10.0;
    double average_x_spacing = 1.0;
    double spacing_ratio_yx = 1.0;
    double sp = 1.0;
    double max_geo_fac = 1.0;
    double min_geo_fac = 10.0;
    double geofac_ratio = 0;
    double x_origin = 0, y_origin = 0, x_last = 0, y_last = 0;
    // 28: data description
    int32_t array = 0, array2 = 0, resistance = 0;
    int32_t resistance_read = 0;
    int32_t num_point_elecs = 0, num_subsurface_elecs = 0, num_point_elecs_read = 0;
    int32_t nelec_use = 0;
    int32_t use_dipoles_fem = 0;
    // 1 = the mesh set-up of a tank survey switched dipole sources on over the user's 0, which
    // comes back with the next survey without a tank: a single electrode in a closed tank has no
    // return, and its potentials through the insulating walls are all common mode.
    int32_t dipoles_for_tank = 0;
    // The settings kinds of survey or run impose over the user's own (core/held_setting.h):
    // buried electrodes (a finer vertical mesh and the dense levels its inversion raises with
    // it, little side reduction, no damping increase with depth), a tank (dipole sources), a
    // grid of several segments (Reset_Segment_Parameters), a time-lapse run (the compressed
    // Jacobian, no line search) and a run itself (for IP the complex forward model, the range
    // transform, the reference model, the compression type and the reference value the summary
    // leaves in ip_user_set; one segment for a grid too small for more; no in-place segment IP
    // Jacobian; no direction component without vector arrays). Each comes back to the user's value when the last kind holding it ends.
    struct Held_Settings {
        Held_Setting<int32_t> meshz, reduceside, nmeshz4, use_dipoles_fem;
        Held_Setting<int32_t> line_search, data_compression, compress_type, use_reference_model, incomplete_solve;
        Held_Setting<int32_t> complex_forward_model, transip, vector_use_direction_component;
        Held_Setting<int32_t> num_splice_x, num_splice_y, insitu_IP_Jacobian_splice;
        Held_Setting<float> al_inc, wsdamp, ip_user_set;
    } held_settings;
    // The user set the field (a dialog, a settings file): the value is the user's.
    void User_Set(const void* field);
    // A settings file read: every held setting whose key the file gives is the user's.
    void User_Set_By_Keys(const std::vector<const char*>& keys);
    // A settings dialog's OK: the fields the user clicked or typed into, and every held
    // setting whose value the dialog changed (values as Held_Setting_Values gave them before).
    std::vector<double> Held_Setting_Values();
    void User_Set_In_Dialog(const std::vector<const void*>& acted, const std::vector<double>& before);
    // The settings a run imposes for its own sake go back to the user's when it has ended.
    void End_Run_Settings();
    int32_t data_in_max_array_length = 0;
    int32_t point_elec_topography = 0;
    int32_t borehole_converted = 0;
    double min_elec_depth = 0, max_elec_depth = 0;
    int32_t ntime = 1;
    int32_t time_lapse_type = 0;
    char time_unit_text[260] = {};
    float time_series_time[64] = {}; // one time per series; the first is 0
    int32_t num_grid_points = 0;     // grid-line crossings appended to point_elec
    int32_t mdata = 0;
    int32_t mdata_time_total = 0;
    // 29: per-record flags
    uint8_t* ip_valid_flag = nullptr;
    uint8_t* value_valid_flag = nullptr;
    uint8_t* record_flag = nullptr;
    float* ip_read_store = nullptr;        // IP value of each data point as an inverse-model file gave it
    // 30: data statistics and options
    float ipaverage = 0.002f;
    float ip_user_set = 0.1f;
    float ipmedian = 0.002f;
    float ip_stat_a = 0.002f, ip_stat_b = 0.002f;
    double dist_cur_pot_min = 0, dist_two_electrodes_min = 0;
    double dist_cur_pot_max = 0, dist_two_electrodes_max = 0;
    double min_elec_distance = 10000;
    int32_t appres_inv = 0;
    int32_t use_geofac_error_filter = 0;
    float geofac_error_limit = 5.0f;
    int32_t remove_negative_calculated = 1;
    float resav = 100.0f;
    int32_t use_semi_structured_mesh = 1;
    int32_t electrode_solves_index = 1;
    int32_t ip_in_resistivity_inversion_factor = 1;
    float rmslog_res = 0, rmslogip = 0, rmslog = 0, rmslog_prev = 0;
    float rmslogip_prev = 0;               // IP misfit at the start of the present iteration
    int32_t nitcount = 0, nitcount_inv = 0;
    // 31: inversion vectors and start-up work arrays
    float* rm = nullptr;
    float* rd_res = nullptr;
    float* yip = nullptr;
    float* cell_work[4] = {}; // four per-model-cell float arrays of the start-up allocation
    // 32-35
    int32_t narray_same = 4, narray_max = 4;
    int64_t num_cut_all = 0, num_cut_all_ipc = 0;
    int32_t elecs_in_list = 1;
    // Electrode keys: cells of 1/1000 of a unit; map coordinates need 64 bits.
    int64_t key_xmin = 0, key_xmax = 0, key_ymin = 0, key_ymax = 0, key_zmin = 0, key_zmax = 0;
    int64_t key_xrange = 0, key_yrange = 0, key_zrange = 0;
    int32_t* elec_key_index = nullptr; // companion of the sorted keys: 1-based electrode numbers
    int64_t* elec_keys = nullptr;
    int64_t* elec_keys_second = nullptr;
    int32_t* elec_cell_x = nullptr;
    int32_t* elec_cell_y = nullptr;
    int32_t* elec_cell_z = nullptr;
    int32_t sens_sum_off = 0;
    // Nodes of the rectangular (main) mesh for the adaptive mesh: x and y of every node and
    // the z line of its layer, number_nodes_main + 1 entries each, owned by the mesh driver.
    // Their integer thousandths live in elec_cell_x/y/z and the corner keys in elec_keys.
    float* xmain = nullptr;
    float* ymain = nullptr;
    float* zmain = nullptr;
    int32_t xmini = 0, ymini = 0, zmini = 0;       // minima of the integer thousandths
    int64_t xrangei = 0, yrangei = 0, zrangi = 0;  // maximum minus minimum
    // 36: three fixed arrays; the first is reserved, the sequential IP refinement keeps one
    // per-datum array in the second and the per-cell diagonal in the third.
    double fixed_reserved[6000000];
    double fixed_ip_datum_save[6000000];
    double fixed_ip_diagonal_save[6000000];
    // 37: stored-data buffers
    int32_t linear_perturbation_ip_cal_jacobian_splice = 0;
    float* rt_disp = nullptr;          // 6,000,001: the model the section display draws
    float* ip_model = nullptr;         // 6,000,001: IP of every cell, one series
    float* rmf = nullptr;              // 1,900,001: calculated values of the iteration shown
    float* ipmf = nullptr;             // 1,900,001: measured, then calculated IP of that iteration
    float* rt = nullptr;               // 6,000,001: model resistivity vector
    float* rt_partner = nullptr;       // 6,000,001
    float* stored_model_c = nullptr;   // 6,000,001
    float* stored_data_c = nullptr;    // 1,900,001
    float* stored_model_d = nullptr;   // 6,000,001
    float* stored_data_d = nullptr;    // 1,900,001
    int32_t insitu_IP_Jacobian_splice = 0;
    // 38
    char temp_data_file[1024] = {};
    // 39: wavelet histogram
    int32_t use_simd_expand = 0;
    int32_t wave_hist_on = 0;
    int32_t wave_hist_bins = 10000;
    float* wave_hist_edges = nullptr;
    float* wave_hist_values_a = nullptr;
    float* wave_hist_values_b = nullptr;
    int64_t* wave_hist_counts_a = nullptr;
    int64_t* wave_hist_counts_b = nullptr;
    // 40: processor
    int32_t cpu_vendor = 0;
    int32_t use_asm_amd = 0;
    int32_t avx_present = 0;
    int32_t use_asm_sub_wave = 0;
    char cpu_vendor_id[16] = {};
    char cpu_vendor_label[16] = {};
    char cpu_text[128] = {};
    // 41: electrode-misfit display
    int32_t display_elec_misfits = 0;
    int32_t plot_all_elec_misfits = 1;
    int32_t highlight_elec_misfits = 1;
    float elec_misfit_threshold = 1.0f;
    float hist_spacing = 0.05f;
    int32_t num_hist_classes = 32;
    float hist_value_aver[33] = {}, hist_value_max[33] = {};
    int32_t hist_count_aver[32] = {}, hist_count_max[32] = {};
    // 1-based electrode numbers in increasing misfit: room for every electrode of the
    // largest limit tier.
    static constexpr int64_t Sorted_Elecs_Capacity = 3000001;
    int32_t* sorted_elecs_misfit = nullptr;
    float misfit_aver_largest = 1.0f, misfit_max_largest = 1.0f, misfit_smallest = 0;
    // 42
    int32_t auto_replace_invalid_ip = 0;
    float invalid_ip_limit = 900.0f;
    // 43: L-curve values and histories (results/lcurve_values.cpp): the measures of the last
    // model evaluated, and per iteration (entry i = iteration i, entry 0 never written).
    float data_misfit = 0, model_rough = 0, data_misfit_ip = 0, model_rough_ip = 0;
    float data_misfit_norm = 0, model_rough_norm = 0, data_misfit_norm_ip = 0, model_rough_norm_ip = 0;
    float data_misfit_iter[51] = {}, model_rough_iter[51] = {}, objective_iter[51] = {}, damp_fac_iter[51] = {};
    float data_misfit_ip_iter[51] = {}, model_rough_ip_iter[51] = {}, objective_ip_iter[51] = {},
          damp_fac_ip_iter[51] = {};
    float data_misfit_norm_iter[51] = {}, model_rough_norm_iter[51] = {}, data_misfit_norm_ip_iter[51] = {},
          model_rough_norm_ip_iter[51] = {};
    // Misfit histories of a run, index = iteration (1 .. Iteration_History_Capacity - 1):
    // time_iter the whole seconds of each iteration and the vector-data misfits (rmsl and
    // rmsip are kept with the inverse-model reader's histories).
    static constexpr int32_t Iteration_History_Capacity = 51;
    float time_iter[Iteration_History_Capacity] = {};
    float rms_tot_iter[Iteration_History_Capacity] = {}, rms_direc_iter[Iteration_History_Capacity] = {};
    float rms_ip_tot_iter[Iteration_History_Capacity] = {}, rms_ip_ampl_iter[Iteration_History_Capacity] = {};
    float rms_ip_direc_iter[Iteration_History_Capacity] = {};
    // Vector data with the direction component: the direction misfit before its weight and the
    // weight, by iteration (0 the starting model); listed in the file's summary.
    float rms_direc_unweighted_iter[Iteration_History_Capacity] = {};
    float rms_direc_weight_iter[Iteration_History_Capacity] = {};
    float ip_misfit_out = 0;               // IP misfit of the last model written to the inverse-model file
    int32_t nitcount_res = 0;              // last iteration saved to the inverse-model file
    double time_log_total = 0;             // running seconds of the iteration time log
    // Inverse-model file of the present run (results/inverse_model_file.cpp).
    char inv_file_name[1024] = {};
    // While a run writes: the file beside inv_file_name that grows section by section and is
    // copied over inv_file_name after each iteration and at the end; empty otherwise.
    char inv_work_file_name[1040] = {};
    int32_t voi_pass = 0;                  // 0 ordinary run, 1 or 2 the first or second VOI inversion
    float ip_abs_average = 0.002f;         // mean absolute valid IP value at set-up, internal units
    double ip_res_hessian_ratio = 0;       // IP to resistivity Hessian ratio of the run
    // 44
    char namefile_voi1[1024] = {};
    char namefile_voi2[1024] = {};
    // Volume of investigation: the iteration compared, the norm of the IP VOI inversions
    // (0 L2, 1 L1) and the records of the two files.
    int32_t iteration_voi = 1;
    int32_t voi_norm = 0;
    struct Voi_File_Record {
        int32_t iterations[2] = {}, data[2] = {}, cells[2] = {}, layers[2] = {};
        int32_t iteration_voi = 0;
        float ref_res[2] = {}, ref_ip[2] = {};
        int32_t seq_ip[2] = {}, ip_flag[2] = {};
    } Voi_Files;
    // Export choices of the iteration dialogs: unused electrodes in the VTK electrode file,
    // log10 values in the XYZC file.
    int32_t vtk_unused_electrodes = 0;
    int32_t xyzc_log10 = 0;
    // Frame of the VTK export's corner keys (file units): extremes and ranges on each axis.
    double xminv = 0, xmaxv = 0, yminv = 0, ymaxv = 0, zminv = 0, zmaxv = 0;
    double rangexv = 0, rangeyv = 0, rangezv = 0;
    // 45: geometric-factor range settings
    int32_t geo_fac_bins = 50;
    float geo_fac_range_low = 0, geo_fac_range_high = 0;
    float geometric_factor_ratio_max = 100.0f;
    float geo_fac_bin_width = 50.0f;

    // Per-run arrays of the inversion (inversion/inversion_arrays.cpp); none between runs.
    // Data arrays hold vector_data_fac x mdata x ntime + 1 entries, model arrays nmodel_blocks
    // x ntime + 1 (rt_start and dm_full twice that).
    float* rm_prev = nullptr;              // calculated values at the start of the iteration
    float* rd_res_save = nullptr;          // copy of rd_res kept by the IP refinement
    float* rt_limit_ref = nullptr;         // reference resistivity of the model-limit range
    float* ipt_limit_ref = nullptr;        // IP limit reference
    float* rm_dir_prev = nullptr;          // vector data: previous direction values
    float* ydiff_dir = nullptr;            // vector data: direction residuals
    double* rhs = nullptr;                 // right-hand side of the least-squares equation
    // Electrode-position refinement (jacobian/electrode_shift.h): the sparse Jacobian of the
    // data with respect to the electrode coordinates in compressed rows (1-based row starts and
    // parameter numbers), its right-hand side per parameter and the shifts solved for.
    float* jac_shift = nullptr;            // 8 x mdata + 1 entries
    int32_t* jac_shift_col = nullptr;      // 8 x mdata + 1
    int32_t* jac_shift_row = nullptr;      // mdata + 1
    int32_t* jac_shift_count = nullptr;    // mdata + 1
    double* ca_shift = nullptr;            // 2 x refined electrodes + 1
    float* elec_shift = nullptr;           // 2 x refined electrodes + 1
    float* rt_start = nullptr;             // model at the start of the iteration
    float* dm = nullptr;                   // change of ln resistivity from the solve
    float* dm_scaled = nullptr;            // dm times the step length of a trial
    float* dm_full = nullptr;              // the full step of the iteration
    float* ipt_filter = nullptr;           // IP parameters for the roughness filters
    float* ipt_start = nullptr;            // IP model at the start of an IP step
    float* iptz_start = nullptr;           // IP parameters at the start of an IP step
    float* ipm_save = nullptr;             // calculated IP at the start of an IP step
    float* ipm_dir = nullptr;              // vector data: calculated IP direction values
    float* yip_dir = nullptr;              // vector data: IP direction residuals
    float* ip_data_input = nullptr;        // IP values as they were when the run began
    float* ip_dir_observed = nullptr;      // vector data: observed IP direction values
    // IP statistics of the run's valid IP values.
    float ip_abs_min = 999.0f, ip_abs_max = 0;
    // Model update: misfits of the start, the full step and the second trial; the step limit.
    float rms0 = 0, rms1 = 0, rms2 = 0;
    float max_change_factor = 50.0f;
    float max_log_change = 3.912023f;
    float relative_rms_change = 0;
    float rms_convergence_limit_prev = 5.0f;
    // Saved copies of the run (restored at its end).
    float resav_save = 100.0f;
    int32_t rangebound_restore_resav = 0;  // 1 = resav is the range reference's and must go back
    int32_t typeip_save = 0, ip_inversion_save = 0, model_ip_flag_save = 0;
    double jacobian_sum_squares_res = 0, jacobian_sum_squares_ip = 0;

    // Further settings
    int32_t grid_format = 0, num_vector_triplets = 0, num_valid_ip = 0, remove_repeated_elecs = 0;
    int32_t elec_list_sorted = 0, flag_save_in_new_format = 0, inv_file_reading = 0;
    int32_t remove_unused_elecs = 0, missing_elec_count = 0;
    int32_t save_sorted_copy = 0;          // the user's choice: save every data set read as a sorted copy
    // 1 = the data set being read must be saved as a sorted copy (electrodes were added, data
    // points removed); cleared at the start of every read, so that it speaks of one file only.
    int32_t sorted_copy_needed = 0;
    int32_t save_positive_only = 0;        // the sorted copy keeps only positive values
    // Data points with zero or negative calculated values during the inversion: 0 stop the
    // inversion, 1 remove them and go on.
    int32_t auto_remove_negative_data = 0;
    int32_t use_geofac_weights = 0;        // geometric factors as data weights (stored only)
    float value_abs_min = 1.0f, value_abs_max = 1.0f, value_abs_ratio = 1.0f;
    float log_value_sum = 2.0f;
    float value_max = 0, value_min = 0;    // observed values of the first series as read
    // The first data point of the read whose first-series apparent resistivity stayed negative
    // after its potential electrodes were swapped back (1-based, 0 none), and its file line.
    int32_t negative_first_series_point = 0;
    int64_t negative_first_series_line = 0;
    int32_t elec_z_given = 0;              // 1 = the data lines carry electrode depths
    double min_elec_separation = 1e-7;
    int32_t gf_filter_choice = 2;
    int32_t compress_lp_jacobian_direct = 0;
    int32_t segment_attempt = 0;
    int32_t inv_file_read = 0;             // 1 once an inverse-model file has been read
    int32_t display_skip_dialogs = 0;
    int32_t display_inv_model_electrodes = 0;
    // The model-grid picture: the data point whose electrodes are shown (1-based, 0 none),
    // 1 = also the data point with the longest array; the counts its legend names.
    int32_t disp_data_pt = 0;
    int32_t disp_data_pt_max_array_length = 0;
    int32_t num_dipole_pairs = 0;          // distinct dipole pairs of the data
    int32_t num_close_elecs = 0;           // point electrodes closer together than the mesh allows
    int32_t num_close_same_array = 0;      // of those, the ones in the same array
    int32_t num_elecs_same_node = 0;
    int32_t num_long_elecs = 0, num_vector_elecs = 0;
    int32_t arrays_ready = 0;
    int32_t data_file_read = 0;            // 1 after a survey data file was parsed without error
    char data_file_name[1024] = {};        // path of the survey data file last read
    int32_t num_cp_dipoles = 0;            // distinct dipoles in dipole_list

    // Forward model (forward/): the calculated values, residuals and weights of a run, one
    // entry per datum and time series (vector data add a second part for the direction
    // component). The inversion's set-up allocates them; data_used_flag lives with the records.
    float* ipt = nullptr;                  // model IP per block
    float* ipm = nullptr;                  // calculated apparent IP
    // IP by linear perturbation (jacobian/linear_perturbation_ip.cpp): the perturbed model
    // rho / (1 - m) and its calculated values, left for the present model; lp_capacity
    // entries each (at least the larger of the cell and data-row counts plus one).
    float* rt_lp = nullptr;
    float* rm_lp = nullptr;
    // Cell and datum factors of the linear-perturbation IP rows, lent to the segment resort by
    // the segment forward model for the length of the resort.
    const float* lp_cell_factor = nullptr;
    const float* lp_datum_factor = nullptr;
    // 1 while "gradcomp_ip.bin" holds the IP rows the last segment run compressed beside the
    // resistivity rows (complex model or in-situ linear perturbation).
    int32_t segment_ip_rows = 0;
    // 1 while the IP step solves for a model whose IP data have values to fit: a zero
    // right-hand side then means the model fits them already, and the conjugate-gradient
    // solvers return the zero step instead of refusing the data.
    int32_t zero_rhs_is_zero_step = 0;
    int64_t lp_capacity = 0;
    float rmsip_saved = 0;
    // The four row files of the complex Jacobian's conversion, open from its first block to
    // its last: resistivity, IP, resistivity direction and IP direction rows (-1 = closed).
    int32_t complex_jacobian_files[4] = {-1, -1, -1, -1};
    // Apparent IP of the linear perturbation from the perturbed model's calculated values.
    void Calculate_Linear_Perturbation_Apparent_IP(const float* perturbed);
    // The IP Jacobian "grrowtip" from "grrowt" by the datum and cell factors: 0, or 1 after a
    // box when a buffer or a file fails.
    int32_t Calculate_Jacobian_IP_Linear_perturbation(const float* rd_temp, const float* perturbed);
    // The IP norms of the present iteration from the resistivity norms: L2 in iteration 1,
    // then L1 where the resistivity norm is L1 and ip_constraint_type is 1.
    void Set_IP_Norms_From_Resistivity();
    // The IP forward model of the present models (linear perturbation, or the complex model
    // through Select_Forward_Model) and ip_misfit_out; the forward model's result.
    int32_t LS_Forward_Model_Call_IP(float* rd_work, int32_t ip_data_norm, Window* window);
    float* rm_dir = nullptr;               // calculated direction component of vector data
    float* rm_volt = nullptr;              // potential difference behind each calculated value
    float* ydiff = nullptr;                // residuals of the present model
    float* ydiff_factor = nullptr;         // weights of data used directly (appres_inv 1 or 2)
    float* data_error_vector = nullptr;    // data errors (when data_error_present > 0)
    float* ip_error_vector = nullptr;
    uint8_t* data_used_flag = nullptr;     // 1 = the datum takes part in the misfit
    Vector_Datum* vector_datum = nullptr;  // vector arrays only
    int32_t negative_check_result = 0;     // 1 = out-of-range calculated values were dropped
    int32_t has_short_arrays = 0;          // 1 = some datum has fewer than four electrodes
    int32_t long_electrodes = 0;           // > 0 = the survey has long electrodes
    float vector_res_direction_fac = 1.0f; // scale of the direction residuals
    float vector_ip_direction_fac = 1.0f;
    int64_t max_potentials_nodes = 0;      // largest node-potential count of a solve
    float time_set = 0, time_fac = 0, time_solve = 0; // solver timers (ms)

    // Least-squares system of a run (inversion/). Per-parameter arrays hold nmodel_blocks x
    // ntime + 1 entries; rdip one per IP data row.
    float* rt_trans = nullptr;             // ln of the model resistivity, for the roughness filters
    float* rt_ref = nullptr;               // reference model, ln resistivity
    float* iptz = nullptr;                 // IP model as transformed parameters
    float* ipt_ref = nullptr;              // IP reference model, transformed
    float* cell_fix_weight = nullptr;      // fixed-region damping weight, 1 = none
    float* rdip = nullptr;                 // L1 weights of the IP data rows
    int32_t band_width = 0;                // leading dimension of a band-form normal matrix
    float adjust_barrier_damping = 1.0f;   // factor of the time-lapse barrier rows
    char time_jacobian_file[512] = {};     // time-lapse Jacobian of the present solve

    // Data errors as weights: the scaled resistivity errors in `errors`, the IP errors in its
    // second half and in `ip_errors` (when not null); returns the floor added (inversion/).
    float Set_Error_Vector(float* errors, float* ip_errors);
    // The roughness operators of one time slice (inversion/roughness_operators.cpp): rows of
    // cells in compressed form, 1-based positions and cells.
    void Set_Filter_X(float a_x, float sigma, const float* g_x, int32_t* rowptr, float* values, int32_t* columns,
                      const float* fix_weight);
    void Set_Filter_Y(float a_y, float sigma, const float* g_y, int32_t* rowptr, float* values, int32_t* columns,
                      const float* fix_weight);
    void Set_Filter_Z(float a_z, float sigma, const float* g_z, int32_t* rowptr, float* values, int32_t* columns,
                      const float* fix_weight);
    // The roughness matrix R of every slice into filter_rowptr / filter_col and `values`
    // (inversion/filter_matrix.cpp); 0, or 1 when its work arrays cannot be had (reported).
    int32_t Calculate_Roughness_Filters(const float* model, float epsm, int32_t l1_norm, float* values,
                                        int32_t use_reference, float reference_value, float reference_damping,
                                        float damping, float cross_time_weight, int32_t type,
                                        const float* reference_model);
    // Time-lapse barrier weights from `model` (IP flag 1: the linear form); 0, or 1 when the
    // weight array cannot be had (reported).
    int32_t Impose_Barrier_Functions(const float* model, int32_t ip_flag);
    // After a step (`step`, the change of the log values), the later cells that it takes the
    // forbidden way from no change get the asymmetric penalty's quadratic about no change, so
    // that the step solved again stops there; the number of such cells.
    int32_t Hold_Asymmetric_Crossings(const float* model, const double* step);
    // lambda R' plus the damping, barrier and fixed-region diagonal on the entries of R, for
    // the conjugate-gradient solves (inversion/constraint_terms.cpp).
    void Modify_Roughness_Filter_LCG(int32_t limit_flag, const float* limit_reference, const float* fix_weight,
                                     const float* model, int32_t n, float damping, const float* roughness,
                                     float* modified);
    // One damped, smoothness-constrained Gauss-Newton step (inversion/constrained_solve.cpp).
    int32_t Solve_Constrained_Least_Squares_Equation(const float* reference_model, int32_t data_norm,
                                                     const float* data_weights, const char* jacobian_file,
                                                     int32_t data_rows, int32_t limit_flag,
                                                     const float* limit_reference, int32_t ip_flag,
                                                     const float* fix_weight, const double* rhs,
                                                     const float* model, float* change, float damping,
                                                     Window* window);

    // Inverse-model files read back (results/): the per-iteration misfits of a run or of the
    // file read, indexed iteration + series x maxiter, so they hold maxiter x 64 series + 1.
    static constexpr int32_t Max_Iteration_Sections = 64;
    static constexpr int32_t Iteration_History_Size = Max_Iteration_Sections * 64 + 1;
    int32_t maxiter = 25;                  // iteration sections a read keeps (at most 64)
    float rmsl[Iteration_History_Size] = {};
    float rmsip[Iteration_History_Size] = {};
    float rms_series_iter[Iteration_History_Size] = {};
    // A time-lapse run's own misfit of all series by iteration (percent): the run's figure, or
    // the one its file carries (older files: the series' figures pooled).
    float rms_all_series_iter[Iteration_History_Size] = {};
    int32_t inv_read_result = 0;           // 1 when the last inverse-model read completed
    int32_t inv_read_active = 0;           // 1 while an inverse-model file is read
    int32_t num_ip_valid_flags = 0;        // data points whose IP value is valid
    char model_cache_file_voi1[1024] = {};
    char data_cache_file_voi1[1024] = {};
    char model_cache_file_voi2[1024] = {};
    char data_cache_file_voi2[1024] = {};
    float model_extent_x = 0, model_extent_y = 0; // grid extents of the model read (file units)
    // The inverse-model file command and its parse (results/inverse_model_reader.cpp): 0 read,
    // -1 its chooser cancelled, 1 not opened or not read; the parse returns the new
    // inv_file_read.
    int32_t Call_Read_Inversion_File(int32_t& current_option, Display_Window& display, Window* window);
    int32_t Read_Inverse_Model_File(int32_t quiet, Display_Window& display, Window* window);
    // Iteration sections and the model caches (results/model_caches.cpp).
    int32_t Read_Model_Blocks_Values(int32_t ip_flag, int64_t& index, float* destination, int64_t capacity);
    int32_t Save_Model_Binary_File(const float* models, const float* ip_models, const float* calculated,
                                   const float* calculated_ip);
    int32_t Read_Model_Binary_File(int32_t iteration, float* resistivity, float* ip);
    int32_t Read_Model_Binary_File_Voi(int32_t voi, int32_t iteration, float* resistivity, float* ip);
    // Summary sections (results/summary_section_readers.cpp).
    void Read_Topography_Model_Parameters(Canvas* canvas);
    void Read_Resolution_Values_Free_Format(Canvas* canvas);
    void Read_Damping_Factors_Inv_File();
    int32_t Check_Resolution_Matrix_File();
    // The page of model sections (ui/model_sections.cpp): `draw` 1 draws, any other value
    // only lays the page out and sets the automatic contour values.
    void Display_Sections(int32_t draw, int32_t ip, Display_Window& display, Window* window);
    // The model-grid picture (ui/model_grid_picture.cpp): grid, topography, mesh density,
    // segments and electrodes drawn on the canvas, laid out on the window's client area.
    void Call_DisplayPoint_Draw(Display_Window& display, Window* window, Canvas* canvas);

    // Statistics of the data checks
    float spacing_depth_min = 0, spacing_depth_max = 0;
    double xy_range_ratio = 1.0;
    int32_t nelec_current = 0, nelec_used = 0;
    int32_t missing_lines = 0, missing_max = 0;  // time series with missing values
};

// Builds a data set in fresh zero-filled pages; null when the pages could not be had.
Data_Set* Create_Data_Set();
// Destroys it and gives the pages back; null is ignored.
void Destroy_Data_Set(Data_Set* data_set);

// Reports failed allocations of one step in a single "Memory error" box naming each array.
// `names` is a list of array names separated by newlines.
void Report_Allocation_Failure(const char* step, const char* names);

// Implemented by the subsystems that own them.
// Ties the solver choice, the saved norms and the resolution switch to the settings just
// read (inversion/).
void Adjust_Inversion_Settings(Data_Set& data_set);
void Set_Wavelet_Fraction_Table(Data_Set& data_set);       // jacobian/
void Initialise_Point_Electrodes(Data_Set& data_set);     // data/
// The start of every run: sp 1, gfacm = gfac and data_used_flag 1 for every record of every
// series, the run's data counts (inversion/).
void Set_Initial_Settings_Data(Data_Set& data_set);
// The inversion's operations on the data set go by this name too.
using DataInv = Data_Set;
