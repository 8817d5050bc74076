// The model grid: grid lines, layers and model blocks, the counts and arrays of the
// rectangular mesh under every finite-element mesh, the segment limits of large grids, and
// the records filled by the data reader (tank, topography, water layer, electrode
// potentials). Methods live in mesh/.
//
// All coordinates are normalised (x and y relative to the first grid line, divided by the
// unit length of the data set); depths and mesh z values are positive downwards. Arrays are
// null until Allocate_Model_Grid_Arrays, which runs once at start-up.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// One model block. Corners: 0 (low x, low y, top), 1 (low x, high y, top), 2 (high x, high y,
// top), 3 (high x, low y, top), then 4 to 7 the same positions at the bottom.
struct Model_Block {
    float x[8] = {}, y[8] = {}, z[8] = {};
    float xc = 0, yc = 0, zc = 0;     // mean of the eight corners
    float vol = 0;
    int32_t i1 = 0, i2 = 0;           // first and last mesh node in x (1-based)
    int32_t j1 = 0, j2 = 0;
    int32_t k1 = 0, k2 = 0;           // first and last mesh node level
};

// One block and level of the adaptive mesh's coarse lattice.
struct Mesh_Cell {
    int32_t nodes_top = 0;
    int32_t nodes_bottom = 0;
    uint8_t uniform = 0;
    int32_t block = 0;
};

// Centre and conductivity of one rectangular-mesh cell.
struct Mesh_Cell_Centre {
    double x = 0, y = 0, z = 0;       // mean of the cell's eight corner nodes
    float cond = 0;                   // conductivity (real part)
    float cond_i = 0;                 // imaginary part of a complex (IP) model
};

struct Tank_Model {
    int32_t model = 0;                // 1 = laboratory tank with walls and a bottom
    int32_t place_walls = 1;          // 1 = the mesh places the walls
    double x_low = 0, x_high = 0, y_low = 0, y_high = 0, z_bottom = 0;
    double wall_x_low = 0, wall_x_high = 0, wall_y_low = 0, wall_y_high = 0; // from the outer grid lines
    int64_t x_line = 0, y_line = 0, z_line = 0; // lines of the survey file that gave the walls and the bottom
    // The outside of the tank is this much more resistive than the starting model: so much that
    // the walls are insulating to the single-precision solve (a thousand times let enough
    // current round the walls to raise long-offset data by 9 %).
    float outside_factor = 1.0e6f;
    float outside_resistivity = 0, outside_conductivity = 0; // 0 until the starting resistivity is known
    int32_t spare = 0;

    // The outside from the starting resistivity: outside_factor times more resistive.
    void Set_Outside(float starting_resistivity)
    {
        outside_resistivity = starting_resistivity * outside_factor;
        outside_conductivity = 1.0f / outside_resistivity;
    }
};

struct Topography_Record {
    int32_t type = 0;                 // 0 flat surface
    int32_t num_points = 0;           // points of the file's unstructured list
    float average = 0;                // subtracted from every elevation after a read
    // 0: topoelec holds normalised heights relative to average (the survey reader); 1: it
    // holds elevations in file units (the inverse-model reader).
    int32_t topoelec_file_units = 0;
    float* x = nullptr;               // unstructured list, normalised
    float* y = nullptr;
    float* z = nullptr;
    int64_t capacity = 0;             // entries of x, y and z
    float* topoelec = nullptr;        // elevation at every grid-line crossing, x fastest
    float* topo_fine = nullptr;       // finer grid, topo_fine_factor subdivisions per cell
    int64_t topo_fine_capacity = 0;
    int32_t refine_topography = 0;    // 1 = compute the finer grid
    int32_t topo_fine_set = 0;        // 1 = topo_fine belongs to the present data set
    int32_t topo_fine_factor = 4;
    float min_z = 0, max_z = 0;       // lowest and highest grid-node elevation of the block topography
};

struct Underwater_Record {
    float damping_weight = 0;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    float elevation = 0;              // water surface
    float mesh_top_elevation = 0;     // highest node at or above the water + 0.1, or 0: top of the mesh
    float resistivity = 0;
    int32_t mode = 0;                 // 0 none, 1 and 2 underwater survey, 3 floating electrodes
    int32_t follow_surface = 0;
    int32_t land_present = 0;         // 1 = some grid node is at or above the water surface (partial_cover)
    float max_thickness = 0, min_thickness = 0; // water thickness over the grid nodes
    float* bottom_x = nullptr;        // floating electrodes: water bottom at every grid node,
    float* bottom_y = nullptr;        // normalised
    float* bottom_z = nullptr;
};

// The electrode potentials store: for every pair of distinct sources a < b (point electrodes,
// or the distinct dipoles), the potential that unit current at one causes at the other, as
// the forward solve wrote them to "v_file.tmp" (and the imaginary parts to "v_file_i.tmp"):
// row a holds the pairs (a, a + 1) ... (a, N) from offset_v[a - 1] on. The store holds the
// real file in memory below 100,000 sources and reads single values from it otherwise
// (forward/electrode_potentials_store.cpp). Sources are 1-based.
struct Potential_Pairs {
    Potential_Pairs() = default;
    ~Potential_Pairs() { Release_Arrays(); }
    Potential_Pairs(const Potential_Pairs&) = delete;
    Potential_Pairs& operator=(const Potential_Pairs&) = delete;

    // Chooses the mode for n sources and, in memory mode, loads `kpot` values of the file at
    // `path`. A failed allocation, open or short read leaves disk mode (use_file 1), where
    // the open or the reads then fail and are reported by the caller.
    void Load_Electrode_Potentials(int32_t n, const char* path);
    // The stored value of the pair (a, b), in either order. A pair outside the table (a = b, a
    // source outside 1 ... nelecs, an index beyond kpot) or a failed disk read gives 0 and
    // sets read_failed.
    float Get_Potential_Memory(int32_t a, int32_t b);
    float Get_Potential_Disk(int32_t a, int32_t b);
    // Disk mode: opens the real or imaginary file for reading (1 when it cannot be opened);
    // memory mode: nothing to open (0). Both clear read_failed.
    int32_t Open_Real();
    int32_t Open_Imag();
    void Close_File();
    int32_t Get_Use_File() const { return use_file; }
    // Room for the offsets of n sources; 0, or 1 when the arrays could not be had.
    int32_t Allocate_Offsets(int64_t n);
    // Every array, and the file when one is open.
    void Release_Arrays();

    int32_t file_handle = -1;         // the file open in disk mode, or -1
    int32_t use_file = 0;             // 0 values in memory, 1 read from the file
    int32_t nelecs = 0;               // sources of the pair table (set by the solve)
    int32_t num_point_elecs = 0;      // copied by the data reader
    int32_t ipcmplx = 0;              // 1 = the imaginary file exists too
    char file_name_real[1024] = {};   // "v_file.tmp" of the buffer folder
    char file_name_imag[1024] = {};   // "v_file_i.tmp"
    int64_t kpot = 0;                 // values per file
    int64_t* offset_v = nullptr;      // per source: first value of its row in the file
    int64_t* offset_pot = nullptr;    // per source: first value of its node potentials
    int64_t offset_capacity = 0;      // entries of offset_v and offset_pot
    float* potentials = nullptr;      // memory mode: the real file, kpot + 1 entries
    int32_t read_failed = 0;          // 1 = a look-up failed since the file was opened
    // Per datum of the last complex calculation, kept for the complex Jacobian: the real and
    // imaginary parts of the potential difference and the factor 1 / gfacm that turns the real
    // part into the apparent resistivity. datum_capacity entries each.
    float* datum_volt_real = nullptr;
    float* datum_volt_imag = nullptr;
    float* datum_geometric_factor = nullptr;
    int64_t datum_capacity = 0;
    // Room for n data in the three per-datum arrays; 0, or 1 when they cannot be had.
    int32_t Allocate_Datum_Arrays(int64_t n);

private:
    int32_t Open(const char* name);
    // Index of the pair (a, b) in the file, or -1 when it lies outside the table.
    int64_t Pair_Index(int32_t a, int32_t b) const;
};

// Release routines of the grid's member records (mesh/release_member_arrays.cpp); each can
// run any number of times.
void Free_Topography_Arrays(Topography_Record& topography);
void Free_Underwater_Arrays(Underwater_Record& underwater);

class Model_Grid {
public:
    Model_Grid() = default;
    // Releases the grid's arrays, then those of its member records.
    ~Model_Grid();
    Model_Grid(const Model_Grid&) = delete;
    Model_Grid& operator=(const Model_Grid&) = delete;

    // Allocates every array once at start-up from the program limits. The names of the
    // arrays that could not be had are added to `failed`, one a line.
    void Allocate_Model_Grid_Arrays(int32_t max_layers, int32_t ngrid_max, int32_t nmodel_max, int32_t elec_max,
                                    int32_t nodes_max, int32_t nodes_xy_max, int32_t nodes_z_max,
                                    std::string& failed);
    // Releases every array and clears its pointer; a second call does nothing.
    void Free_Model_Grid_Arrays();
    // Marks the first `count` mesh cells as normal (cell_flag 1) and clears grad_fix; the mesh
    // set-up calls it, and the tank walls then fix the cells outside the tank.
    void Reset_Cell_Flags(int64_t count);

    // Block counts from the grid lines and layers; returns nblocky and nblockz through the arguments.
    void Set_Number_Blocks_XYZ(int32_t& nby, int32_t& nbz);
    // Stores the number of model blocks per layer in blocks_per_layer and returns it.
    int32_t Set_Number_Surface_Blocks();
    // 1-based number of mesh node (i, j, k).
    int64_t Calculate_Node_Number(int32_t i, int32_t j, int32_t k) const;

    // Layers, blocks and mesh counts (mesh/model_layers.cpp).
    int32_t Set_Model_Layers(int32_t max_layers, int32_t nmodel_max);
    void setlz();
    void Set_Mesh_Node_Counts();
    // wave_nx, wave_ny, wave_nz of the serpentine order; returns the transform length n2, the
    // power of two not below nmodel_blocks, at least 2 (jacobian/wavelet_order.cpp).
    int32_t Set_Wave_Model_Grid();
    // Mesh levels of a survey with buried electrodes (mesh/borehole_levels.cpp): every
    // electrode depth (positive depths only) lies on a node level, or within a tenth of the
    // local interval of one where electrodes of different holes are that close, and
    // `uniform_z_layer` nodes lie between adjacent electrodes of a hole; the program's own
    // layer boundaries near an electrode move onto it. No depth keeps the per-layer rule.
    struct Buried_Electrode {
        double x = 0, y = 0, depth = 0;
    };
    void Set_Borehole_Levels(const std::vector<Buried_Electrode>& electrodes);
    // Mesh levels of a long tank without buried electrodes (mesh/tank_levels.cpp): the surface,
    // the layer boundaries and the bottom are levels, and the water between them is cut into
    // equal intervals no thicker than the finest horizontal mesh spacing, so the elements in the
    // water are about as tall as they are wide.
    void Set_Tank_Levels();
    // A tank at least four times as long as the larger of its width and depth: far along it the
    // data are carried by the slowest modes of its cross-section alone.
    bool Long_Tank() const
    {
        const double a = tank.x_high - tank.x_low, b = tank.y_high - tank.y_low;
        return tank.model == 1 && std::max(a, b) >= 4 * std::max(std::min(a, b), tank.z_bottom);
    }
    // Mesh intervals of layer l (1-based) by the rule in force; the last layer's count
    // includes the electrode levels below it.
    int32_t Layer_Mesh_Intervals(int32_t l) const;
    // The interval the bottom buffer grows from below the electrode levels: the last of them,
    // or the last layer's interval of the per-layer rule when that is wider.
    double Borehole_Buffer_Step() const;
    void Set_Model_Blocks_Mesh_Limits();
    void Set_Layer_Blocks_Mesh_Limits(int32_t& counter, int32_t k1, int32_t k2);
    void Calculate_Blocks_Centers();
    void Calculate_Blocks_Volumes(int32_t reduceside);
    // The model of a tank survey ends at the tank's bottom (mesh/tank_model_cells.cpp): the
    // layers whose middle lies above it, and the blocks of those layers, which come first in
    // block order. Every layer and block without a tank. The walls stand at or beyond the
    // outer grid lines, so no block lies beyond them.
    int32_t Layers_In_Tank() const;
    int32_t Blocks_In_Tank() const;
    void Trim_Block_Volume_Limits(int32_t reduceside, int32_t& i1, int32_t& i2, int32_t& j1, int32_t& j2,
                                  int32_t& k1, int32_t& k2) const;

    // Rectangular mesh node coordinates (mesh/mesh_spacings.cpp, mesh/mesh_node_coordinates.cpp).
    int32_t Set_Mesh_Point_Electrodes(float spacing_ratio_yx, int32_t use_dense_rect_mesh);
    // Side-buffer nodes a direction of `lines` grid lines adds to the normal count, and the
    // buffer spacings next to its grid that keep the edge spacing before the buffer grows, for
    // a buffer of `first` - 1 nodes where `normal` - 1 is the usual count (both 0 but for a
    // single grid interval outside a tank).
    int32_t Narrow_Grid_Buffer_Nodes(int32_t lines) const;
    // ixfirst (direction 0) or jyfirst (1) outside a tank: the usual count, the narrow grid's
    // held spacings, and for y lines closer together than the x lines the growing spacings that
    // make the y buffer reach as far as the x buffer.
    int32_t Side_Buffer_First(int32_t direction) const;
    int32_t Narrow_Grid_Held_Spacings(int32_t lines, int32_t first, int32_t normal) const;
    // Model cells' worth of those spacings, each one block of the adaptive mesh's lattice (1
    // where nothing is held: the first buffer block is always about a cell wide).
    int32_t Narrow_Grid_Cells(int32_t lines, int32_t first, int32_t normal) const
    {
        return std::max(1, Narrow_Grid_Held_Spacings(lines, first, normal) / std::max(nenodes, 1));
    }
    void Set_Mesh_Spacings_Rectangular_Grid(int32_t use_dense_rect_mesh, int32_t type_ss_mesh, int32_t mesh_option);
    void Set_delz();
    void Set_Node_Coordinates_Rect();
    void Set_Mesh_XYZ();
    void Set_Surface_XY_Nodes();
    void Zero_Surface_XY_Nodes_Positions();
    void Set_Tank_Wall_Offsets();
    int32_t Copy_XY_Node_Positions_To_3D_Mesh(int64_t node_capacity);
    void Set_Mesh_Z_Values();
    void Find_Maximum_Topography_Z_Shift();
    void Set_Ground_Node_Z();
    void Set_Water_Node_Z();
    // The water levels of an underwater survey: nwater, nwater_top, zwater, the wet surface
    // nodes in water_flag and lz_total (mesh/water_levels.cpp). Surveys without water levels
    // get none.
    void Set_Water_Levels();
    // Underwater.land_present, mesh_top_elevation and the water thickness from surface_z
    // (mesh/water_levels.cpp), which must be set; called by Set_Water_Levels.
    void Set_Water_Surface_From_Mesh_Nodes();
    // A surface node under less water than this counts as land for the mesh: its column is
    // laid from the mesh top down (the wet mark of a column needs this depth as well).
    static constexpr float Wet_Minimum_Depth = 0.05f;
    // The horizontal node spacing of the model cells (narrowest grid interval / nenodes).
    float Model_Cell_Node_Spacing() const;
    // The narrowest interval between neighbouring lines of `lines` (count of them), 0 for
    // fewer than two.
    static double Narrowest_Interval(const double* lines, int32_t count);
    // The z of every node level (lz + nwater) of a column under the deepest water of an
    // underwater survey, as Set_Mesh_Z_Values lays the columns out, into z; false (z left
    // alone) for surveys without water levels. The adaptive mesh is flat and takes its levels
    // from one column: that of the deepest water, which the water levels were made for, not a
    // corner column that may stand dry (its water levels a few hundredths thick) and that
    // differs between a mesh and its segments.
    bool Deepest_Water_Column(float* z) const;
    // z of water level k (1-based from the top) of a wet column whose ground lies `depth` below
    // the water surface: the nwater_top levels above the surface, then the water levels spaced
    // as zwater.
    float Wet_Column_Level_Z(float depth, int32_t k) const;
    // How many rings of buffer blocks around the model area the adaptive mesh gives the marks
    // of the model cells beside them before grading them down. A water layer over the
    // electrodes carries the current far out along the surface through the buffer beside the
    // lines, where one ring left the long offsets reading up to 2 % low; three bring them
    // within the dense rectangular mesh's figures. Buried electrodes get their fine blocks
    // around the holes instead, buffer blocks included (mesh/borehole_cells.cpp). A long
    // tank's levels take three where they fit (tank_buffer_rings).
    int32_t Marked_Buffer_Rings() const { return nwater > 0 ? 3 : (tank_buffer_rings > 1 ? tank_buffer_rings : 1); }
    // Surface topography of the mesh (mesh/surface_topography.cpp).
    void Set_Surface_Mesh_Topography();
    // Electrodes on mesh nodes (mesh/electrode_nodes.cpp).
    void Shift_Nearest_Surface_Node(int32_t n, double distance, int32_t i, int32_t j, double x, double y);
    void get_node_ijk(int64_t node, int32_t& i, int32_t& j, int32_t& k) const;
    // Electrode-density marks of the surface cells (mesh/electrode_density.cpp).
    int32_t Check_Cell(float xpos, float ypos);
    int32_t Check_Cell_Ext2(float xpos, float ypos);
    // Negates every corner z of blocks_topo (mesh/topography_model.cpp).
    void Invert_Topography();
    // Segment boundaries and limits (mesh/segment_geometry.cpp).
    double Set_splice_limits(int32_t attempt);
    void Calculate_Segment_Limits();
    // The mesh of one segment (mesh/segment_*.cpp). Cell centres and conductivities of every
    // mesh cell; the segment version sets the centres only. Each returns 0, or 1 when the
    // cells do not fit mesh_cell_3d (after a message for the segment).
    int32_t Calculate_Cell_Centers();
    int32_t Calculate_Cell_Centers_Splice();
    // 0-based index of the surface cell of `main` whose centre is nearest to (x, y).
    static int32_t Nearest_Surface_Cell(const Model_Grid& main, double x, double y);
    // The segment's blocks (this grid) from the main grid's `main_blocks`, the main block
    // index of each and two per-block value arrays through that index (the second when
    // `second` is set). 0, or 1 when the segment does not lie inside the main grid.
    int32_t Copy_Segment_Blocks(const Model_Block* main_blocks, int32_t reduceside, int32_t ix, int32_t iy,
                                int32_t first_x, int32_t first_y, int32_t main_ngridx, int32_t main_ngridy,
                                int32_t* main_index, const float* values_in, float* values_out, int32_t second,
                                const float* second_in, float* second_out);
    // 1-based node of this segment mesh for 1-based node `main_node` of the main mesh.
    int32_t Convert_Node_Number_Segment(int64_t main_node, int32_t i_shift, int32_t j_shift) const;
    // grad_fix 1 when any of the first (lx - 1)(ly - 1)(lz - 1) cells is fixed (cell_flag 0),
    // else 0 (jacobian/jacobian_data_groups.cpp).
    void Check_Zero_Cell_Flags();
    // The cell flags of the ground cells of a tank whose outside is fixed (null otherwise), and
    // their count in `count`: the cells the mesh leaves out of the Jacobian.
    const int32_t* Tank_Outside_Cell_Flags(int64_t& count) const
    {
        count = int64_t(std::max(lx - 1, 0)) * std::max(ly - 1, 0) * std::max(lz - 1, 0);
        return tank.model == 1 && tank.place_walls == 1 && grad_fix == 1 ? cell_flag : nullptr;
    }
    // Releases the in-memory potentials of Potential_pairs (forward/electrode_potentials_store.cpp).
    void Free_Potential_Pairs_Arrays();

    // Conductivities of the mesh cells from the model (forward/cell_conductivities.cpp,
    // forward/water_layer_conductivity.cpp). Set_Conductivity clamps `rt` (one resistivity
    // per model block) to 0.00011 ... 900000 in place, writes cell_cond of every ground cell
    // and applies the fixed cells; the complex variant writes 1 / (rho (1 + i m)) from `rt`
    // and `ipt` into `real` and `imag`. Each returns 0, or 1 (nothing written) when a value is
    // not a number.
    int32_t Set_Conductivity(float* rt);
    int32_t Set_Conductivity_Cmplx(float* rt, const float* ipt, float* real, float* imag);
    void Copy_Fix_Res();
    void Copy_Fix_Res_Cmplx(float* real, float* imag);
    // Water surveys: moves the ground cells below the water layers and fills those layers.
    void Shift_Mesh_Conductivity();

    // Member records
    Tank_Model tank;
    Topography_Record Topography;
    Underwater_Record Underwater;
    Potential_Pairs Potential_pairs;

    // Grid lines, layers and blocks
    int32_t num_point_elecs = 0;      // copied by the data reader: electrodes of the mesh
    int32_t mdata = 0, ntime = 1, typeip = 0; // copied by the data reader
    int32_t nelec_use = 0;            // copied by the data reader
    int32_t num_subsurface_elecs = 0; // >= 1 switches the surface nudge off
    int32_t tank_bottom_layer = 0;    // 1 = the computed layers end at tank.z_bottom
    int32_t ngridx = 3, ngridy = 3;
    int32_t ngrid_nodes = 9;          // ngridx x ngridy
    int32_t nlayers = 6;
    int32_t geofac_type = 0;          // 0 horizontal, 1 linear distance, 2 user-defined
    float thick1 = 0.5f;              // first layer thickness
    float thickinc = 1.15f;           // growth of each computed layer
    float scaledepth = 1.0f;          // layers reach scaledepth x psdepthmax
    float psdepthmax = 0;
    float psdepthmin = 0;             // smallest pseudodepth of the data points
    int32_t user_defined_depths = 0;  // number of user depths (0 = computed layers)
    int32_t nmodel_blocks = 0;
    int32_t blocks_per_layer = 4;     // (ngridx - 1) x (ngridy - 1)
    int32_t wave_nx = 0, wave_ny = 0, wave_nz = 0;
    int32_t nblockx = 0, nblocky = 0, nblockz = 0;
    int32_t* nblockx_layer = nullptr;
    int32_t* nblocky_layer = nullptr;
    double* xgrid = nullptr;          // ngrid_max + 1
    double* ygrid = nullptr;
    int32_t* xgrid_pixel = nullptr;   // ngrid_max + 1: pixel of each grid line in the last
    int32_t* ygrid_pixel = nullptr;   // model-grid picture
    float* user_depths = nullptr;     // bottom of layer 1, 2, ...
    float* zdepth = nullptr;          // zdepth[0] = 0, zdepth[i] = bottom of layer i, continued below
    float* zdepth_work = nullptr;
    int32_t layer_capacity = 0;       // entries of user_depths, zdepth and zdepth_work
    Model_Block* blocks = nullptr;    // nmodel_max + 1
    Model_Block* blocks_topo = nullptr;
    float* blkc = nullptr;            // five floats per block: xc, yc, zc, vol, spare
    int32_t block_capacity = 0;       // records of blocks and blocks_topo
    float vol_min = 1.0f, vol_max = 1.0f;
    // Read back from an inverse-model file.
    float topo_removal[5] = {};       // [0] the average elevation, [1..4] the other four
    float tcal_damping = 0;           // damping of the damped distorted topography model
    int32_t finer_topo_factor = 0;    // the finer grid itself goes to Topography.topo_fine
    int32_t cells_times_series = 0;   // nmodel_blocks x ntime
    int32_t topo_grid_present = 0;

    // Segments
    int32_t num_splice_x = 1, num_splice_y = 1, num_splice = 1;
    int32_t splice_setting_a = 1000, splice_setting_b = 50;
    int32_t segment_number = 1, number_segments = 1;
    int32_t segment_overlap = 4;
    int32_t outside_segment_approx = 1;
    int32_t shift_segments = 0;
    int32_t segment_setting_c = 20;
    int32_t max_splice = 6;           // most segments per direction
    int32_t min_blocks_subdivide = 1000; // segments need more blocks per layer than this
    int32_t max_segment_overlap = 6;
    int32_t segment_x1[1024] = {}, segment_x2[1024] = {}, segment_y1[1024] = {}, segment_y2[1024] = {};
    int32_t num_splice_xy = 1;        // num_splice_x x num_splice_y
    int32_t num_data_segment[1024] = {}; // data points assigned to each segment
    int32_t ngridx_segment_max = 0, ngridy_segment_max = 0; // grid lines of the largest segment
    int32_t segment_size_max = 0, segment_number_max = 0;
    int32_t* splice_x = nullptr;      // ngrid_max + 1 each
    int32_t* splice_y = nullptr;
    double* splice_xpos = nullptr;
    double* splice_ypos = nullptr;
    double* splice_xpos_b = nullptr;
    double* splice_ypos_b = nullptr;
    int32_t* splice_node_map = nullptr; // one per mesh node
    int32_t* block_mesh_limits = nullptr; // six per block
    int32_t lx_main = 200, ly_main = 200;
    int32_t segment_setting_g = 20, segment_setting_h = 20;
    int32_t lz_main = 20;
    int32_t i_offset = 0, j_offset = 0;
    // Buffer of a segment mesh: node columns left and right of the model region, rows in
    // front (low y) and behind, and each one's offset from the first or last model node
    // line (entry c for the c-th column or row counted from the mesh edge). Set by the
    // segment set-up of the forward model.
    int32_t segment_buffer_left = 0, segment_buffer_right = 0;
    int32_t segment_buffer_front = 0, segment_buffer_back = 0;
    double segment_offset_left[64] = {}, segment_offset_right[64] = {};
    double segment_offset_front[64] = {}, segment_offset_back[64] = {};
    Mesh_Cell_Centre* mesh_cell_3d = nullptr; // mesh_cell_max records
    int64_t mesh_cell_max = 0;

    // Mesh counts and settings
    int32_t nenodes = 4;              // mesh intervals per block side
    int32_t nodes_max = 0;            // mesh-node capacity
    int64_t max_nodes_layer = 0;
    int32_t meshz = 0;                // 0 to 3: mesh intervals per layer setting
    int32_t regular_xy_lines = 0;
    int32_t nudge_point_elec = 0;
    int32_t shift_point_elec_diff = 0; // 1 = electrode positions may shift during the inversion
    int32_t nbot_buf = 12;            // mesh intervals of the bottom buffer
    int32_t nbot_buf_base = 12;
    int32_t lz = 0;
    int32_t lz_total = 0;             // lz + nwater
    float buffer_factor = 1.2f;
    float buffer_factor_normal = 1.2f;
    float buffer_factor_tank = 1.125f;
    double bottom_depth_factor = 3.0; // the bottom buffer reaches this x psdepthmax
    int32_t lx = 0, ly = 0;
    int32_t lx1 = 0, ly1 = 0, lz1 = 0;
    int32_t nodes_layer = 0;
    int32_t cells_layer = 0;
    int32_t ixfirst = 17, jyfirst = 17;
    int32_t ixfirst_normal = 17, jyfirst_normal = 17;
    int32_t xyfirst_tank = 25, xyfirst_tank_y = 25;
    float minspac = 1.0f;
    float maxspac = 300.0f;
    float maxspac_base = 300.0f;

    // Mesh arrays
    float* surface_x = nullptr;       // nodes_xy_max squared each
    float* surface_y = nullptr;
    float* surface_z = nullptr;
    float* xnodet = nullptr;          // nodes_max each
    float* ynodet = nullptr;
    float* znodet = nullptr;
    float* delx = nullptr;            // nodes_xy_max + 1
    float* dely = nullptr;
    float* delz = nullptr;            // room for every mesh level the layer rule can make
    float* xmesh = nullptr;
    float* ymesh = nullptr;
    float* zmesh = nullptr;
    int32_t mesh_z_capacity = 0;      // entries of delz and zmesh
    int32_t mesh_xy_capacity = 0;     // entries of delx, dely, xmesh and ymesh; surface arrays hold its square
    uint8_t* surface_node_pinned = nullptr; // per surface node: 1 = a nudged electrode sits on it
    // Per mesh cell (i, j, k), index (i - 1) + lx1 x ((j - 1) + ly1 x (k - 1)), k counted
    // down from the top of the mesh: the conductivity the forward model writes (cxyz_r, and
    // cxyz_i for a complex model) and the fixed cells (fix_cell 0 takes fix_cond).
    int32_t* cell_flag = nullptr;     // fix_cell: 1 free, 0 fixed to cell_value
    float* cell_cond = nullptr;       // cxyz_r
    float* cell_cond_imag = nullptr;  // cxyz_i
    float* cell_value = nullptr;      // fix_cond
    int32_t grad_fix = 0;             // 1 = at least one cell is fixed
    int32_t uniform_z = 0;
    int32_t uniform_z_first = 5;
    int32_t uniform_z_layer = 3;
    // Ground levels of a survey with buried electrodes, from 0 down to the deepest layer
    // boundary or electrode level (empty: the levels follow the layers); the mesh intervals of
    // every layer (index 1 .. nlayers, the last one with the levels below it); the 1-based
    // ground level of the deepest electrode and the depth the fine blocks around the holes
    // reach, two electrode spacings below each hole's deepest electrode (both 0 without buried
    // electrodes).
    std::vector<float> borehole_levels;
    std::vector<int32_t> borehole_layer_intervals;
    int32_t deepest_electrode_level = 0;
    double electrode_fine_depth = 0;  // the depth the fine horizontal spacing must reach
    // The holes of the buried electrodes: where each stands and the shortest spacing of its
    // electrodes (empty without buried electrodes).
    struct Borehole_Place {
        double x = 0, y = 0, spacing = 0;
    };
    std::vector<Borehole_Place> borehole_places;
    int32_t tank_buffer_rings = 0; // marked buffer rings of a long tank's levels, 0 without them
    uint8_t* water_flag = nullptr;    // wet_node: per surface node, 1 = water at least 0.05 deep
    float* zwater = nullptr;          // depths of the water levels below the surface, 0 ... water depth
    int32_t nwater_top = 0;           // nair: mesh levels above the water surface
    int32_t nwater = 0;
    int32_t number_nodes_segment_max = 0;
    int32_t always_load_potentials_Jacobian_ram = 1;
    int32_t complex_jacobian_pre_calculate = 1;
    int32_t tcal = 0;
    int32_t* cellxy_elec = nullptr;   // ngrid_max squared x max_layers
    int32_t* cellxy_elec_b = nullptr;
    Mesh_Cell* mesh_cells = nullptr;
    int32_t number_dense_cells = 0;
    int32_t number_cells_xy = 0;      // surface model cells: (ngridx - 1) x (ngridy - 1)
    int32_t dist_dense1i = 1, dist_dense2i = 1;
    float dist_dense2f = 1.0f;
    int32_t use_dist_electrodes_ss = 0;
    int64_t max_cells = 0;
    int32_t extra_first_xgrid_switch = 1;
    int32_t extra_first_xgrid = 0;

    // Per-crossing work arrays
    int32_t* grid_work_a = nullptr;   // three per-crossing work arrays
    int32_t* grid_work_b = nullptr;
    int32_t* grid_work_c = nullptr;

    // --- Settings kept in inversion-parameter files that the grid object does not hold yet ---
    float topo_damp_factor = 0;          // damping of the damped distorted topography model
    int32_t topo_trend_type = 0;         // topography trend removal
    float dist_dense1f = 1.0f;           // first adaptive-mesh transition distance, in cells
    int32_t extra_first_ygrid = 0;       // extra y grid lines of the first segment
    int32_t shift_segment_lines = 1;   // offset neighbouring segment outlines in the display
};

// The mesh-building methods of the model grid go by this name too.
using Model_Mesh = Model_Grid;

// 0-based index of node (i, j, k), each 1-based, in an nx x ny x ... lattice.
inline int64_t node_index_ijk(int32_t i, int32_t j, int32_t k, int32_t nx, int32_t ny)
{
    return (int64_t(i) - 1) + int64_t(nx) * ((int64_t(j) - 1) + int64_t(ny) * (int64_t(k) - 1));
}

// 1-based (i, j, k) of 1-based node n in an lx x ly x lz lattice.
inline void node_ijk_from_index(int32_t lx, int32_t ly, int32_t lz, int64_t n, int32_t& i, int32_t& j, int32_t& k)
{
    (void)lz;
    const int64_t r = n - 1, layer = int64_t(lx) * ly;
    i = static_cast<int32_t>(r % layer % lx + 1);
    j = static_cast<int32_t>(r % layer / lx + 1);
    k = static_cast<int32_t>(r / layer + 1);
}

// Volume of a tetrahedron: one sixth of the absolute determinant of its edge vectors.
double tetrahedron_volume(const double a[3], const double b[3], const double c[3], const double d[3]);
// Volume of a hexahedron as the sum of five tetrahedra; corners as x, y, z floats in block
// corner order.
double hexahedron_volume_5tet(const float p1[3], const float p2[3], const float p3[3], const float p4[3],
                              const float p5[3], const float p6[3], const float p7[3], const float p8[3]);
// The same for the eight corners of a block.
double Block_Volume_5tet(const Model_Block& block);
