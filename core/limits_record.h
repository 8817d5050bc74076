// The program limits: a template in System_Config, copied into the data set's Data_lim_sys
// when the main window is created. Every capacity of the data arrays is derived from it.
#pragma once
#include <cstdint>

struct Limits_Record {
    int32_t ngrid_max = 0;         // grid lines in x or y
    int32_t max_grid_xy = 0;       // grid-line crossings
    int32_t max_data = 0;          // data points per time series
    int32_t nmodel_max = 0;        // model cells
    int32_t max_time_series = 0;
    int32_t elec_max = 0;          // point electrodes
    int32_t max_layers = 0;
    double ssd_cache = 2.0;        // GB of memory for blocks of Jacobian rows
    int32_t max_fixed_regions = 1000;
    int32_t nmodel_max_model_res = 0; // most model cells for which resolution is computed
    int32_t nodes_max = 260000000;
    int32_t nodes_xy_max = 0;      // 4 x ngrid_max + 40: mesh lines in x or y
    int32_t nodes_z_max = 0;       // 3 x max_layers: mesh levels in z
    int64_t Mem_free_byte = 0;     // memory budget in bytes
    int64_t free_disk_bytes = 0;   // largest free space of a fixed drive at start-up
    int32_t nitlimit = 25;         // iteration models kept by the inverse-model reader
    int32_t cpu_type_solver = 0;   // 0 PARDISO, 1 to 4 the block solver at that instruction level
    int32_t nrhs_blk_type = 1;     // block solver: 4, 8, 16, 32, 64 or 128 right-hand sides (0 to 5)
    int32_t num_threads = 4;       // OpenMP maximum thread count once the window exists
    int64_t cachesz = 2048;        // KB
    char buffer_folder[1024] = {};
};

// Largest number of mesh cells, fixed at start-up from the installed memory.
extern int64_t max_cells_mesh;
