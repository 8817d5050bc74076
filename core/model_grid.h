// The model grid: grid lines, layers and model blocks, the counts and arrays of the
// rectangular mesh under every finite-element mesh, and the records filled by the data reader
// (tank, topography, water layer, electrode potentials). Methods live in mesh/.
#pragma once
#include <cstdint>

struct Model_Block {
    float x[8] = {}, y[8] = {}, z[8] = {};
    float xc = 0, yc = 0, zc = 0;
    float vol = 0;
    int32_t i1 = 0, i2 = 0, j1 = 0, j2 = 0, k1 = 0, k2 = 0;
};

struct Tank_Model {
    int32_t model = 0;
    int32_t place_walls = 1;
    double x_low = 0, x_high = 0, y_low = 0, y_high = 0, z_bottom = 0;
    double wall_x_low = 0, wall_x_high = 0, wall_y_low = 0, wall_y_high = 0;
    float outside_factor = 1000.0f;
    float outside_resistivity = 0, outside_conductivity = 0;
    int32_t spare = 0;
};

struct Topography_Record {
    int32_t type = 0;
    int32_t num_points = 0;
    float average = 0;
    double* x = nullptr;
    double* y = nullptr;
    double* z = nullptr;
    float* topo_fine = nullptr; // 12 x max_grid_xy + 1 entries
    int32_t fine_factor = 4;
};

struct Underwater_Record {
    float damping_weight = 0;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    float elevation = 0;
    float mesh_top_elevation = 0;
    float resistivity = 0;
    int32_t mode = 0;
    int32_t follow_surface = 0;
};

struct Potential_Pairs {
    int32_t use_file = 0;
    int32_t nelecs = 0;
    int32_t ipcmplx = 0;
    char v_file[512] = {};
    char v_file_i[512] = {};
};

class Model_Grid {
public:
    // Allocates every array once at start-up from the program limits.
    void Allocate_Model_Grid_Arrays(int32_t max_layers, int32_t ngrid_max, int32_t nmodel_max, int32_t elec_max,
                                    int32_t nodes_max, int32_t nodes_xy_max, int32_t nodes_z_max);
    // Releases every array and clears its pointer; a second call does nothing.
    void Free_Model_Grid_Arrays();

    Tank_Model tank;
    Topography_Record Topography;
    Underwater_Record Underwater;
    Potential_Pairs Potential_pairs;

    int32_t ngridx = 3, ngridy = 3;
    int32_t nlayers = 6;
    int32_t nmodel_blocks = 0;
    int32_t nblockx = 0, nblocky = 0, nblockz = 0;
    int32_t nenodes = 4;
    int32_t ixfirst = 17, jyfirst = 17;
    int64_t max_nodes_layer = 0;
    int32_t num_splice_x = 1, num_splice_y = 1, num_splice = 1;
    int32_t lx = 0, ly = 0, lz = 0, nwater = 0;

    float* topoelec = nullptr;    // max_grid_xy + 1 elevations at the grid-line crossings
    int32_t* grid_work_a = nullptr; // three per-crossing work arrays
    int32_t* grid_work_b = nullptr;
    int32_t* grid_work_c = nullptr;
};
