// The finite-element mesh actually solved, with its two solver members: the capacitance
// matrix and the block Cholesky factor. Methods live in mesh/ and forward/.
//
// Mesh node numbers (element corners, matrix rows and columns, electrode nodes) are 1-based;
// node n sits at index n - 1 of the node arrays.
#pragma once
#include "core/blkfct_solver.h"
#include "core/model_grid.h"
#include "core/survey_records.h"

#include <cstdint>
#include <cstdio>

// The capacitance matrix: assembled in double precision as the upper triangle in fixed slots
// per row, converted to 1-based CSR with 64-bit indices and single-precision (or complex
// single-precision) values, with the PARDISO state of the solve.
//
// The slot store: row r (1-based) owns slots num_diags x (r - 1) ... num_diags x r - 1; its
// first row_count[r - 1] slots are in use, in order of first arrival, each with a distinct
// column c >= r. Only one of `values` and `values_cmplx` exists. The conversion to compressed
// rows releases the slots before it allocates `ia`, `ja` and `a` (or `a_cmplx`), so the two
// forms never exist at the same time.
struct Window;

class CooMatrix64 {
public:
    CooMatrix64();
    // Deletes the work file it names (a name of more than one character), then releases
    // every array it holds.
    ~CooMatrix64();
    CooMatrix64(const CooMatrix64&) = delete;
    CooMatrix64& operator=(const CooMatrix64&) = delete;

    // Sets the PARDISO state to its defaults and returns the OpenMP thread count; allocates
    // nothing.
    int32_t Init_Pardiso();
    // Node graph of the CSR pattern for the ordering (forward/node_adjacency.cpp): the
    // largest number of neighbours of any node, and the graph itself in a table of `slots`
    // entries per node (at least that largest count), compressed into 1-based xadj (n + 1)
    // and adjncy; no node lists itself.
    int64_t Largest_Degree_From_CSR(int64_t n) const;
    void Set_Adjacency_From_CSR(int64_t n, int64_t slots, int32_t* xadj, int32_t* adjncy) const;

    // The slot store (forward/matrix_slot_store.cpp). Sizes an empty store of `order` rows
    // (36 slots each, real or complex values); 0, or 1 when an array could not be had (then
    // none is held).
    int32_t Allocate_Slots(int64_t order, int32_t complex_values);
    void Release_Slots();
    // Adds value (re, im) at row min(i, j), column max(i, j) (1-based nodes). 0 accepted;
    // 1 refused: a node outside 1 ... n (nothing changes), or a full row (overflow set to 1,
    // also for a column the row already holds).
    int32_t Add_Entry(int32_t i, int32_t j, float re, float im);

    // Compressed rows and their work file (forward/compressed_row_matrix.cpp,
    // forward/compressed_row_file.cpp). COO_to_CSR_Fix packs and sorts the slot rows in place
    // and writes "tempfile.bin" into `folder`; 0, or 1 after a box (an empty row, a scratch
    // array or the file). Get_CSR reads the file into ia, ja and a (or a_cmplx), which must
    // hold n + 1 and count + 1 entries; it returns twice the longest row, or -1 after a box.
    int32_t COO_to_CSR_Fix(const char* folder);
    int64_t Get_CSR();
    // Allocates perm and ia (n + 1 entries), ja and a or a_cmplx (count + 1) and fills perm
    // with 1 ... n; 0, or 1 after a box (then none is held).
    int32_t Allocate_CSR_Arrays();
    // Releases ia, ja, a, a_cmplx and perm.
    void Release_CSR_Arrays();

    // Assembly
    int64_t count = 0;              // slots in use; the non-zeros once packed
    int64_t capacity = 0;           // slots allocated: 37 x n
    int32_t num_diags = 0;          // slots per row: 36
    int32_t overflow = 0;           // 1 = an entry was refused because its row was full
    int32_t cmplx = 0;              // 1 = complex values (IP)
    int64_t n = 0;                  // order of the matrix
    int64_t nx = 0, ny = 0, nz = 0; // mesh nodes along x, y, z (traces only)
    int64_t* columns = nullptr;     // per slot: 1-based column
    double* values = nullptr;       // per slot: value of a real system
    double* values_cmplx = nullptr; // per slot: real and imaginary part of a complex system
    int64_t* row_count = nullptr;   // per row: slots in use
    // Compressed rows and their file
    FILE* csr_file = nullptr;       // "tempfile.bin" while it is written or read
    char csr_file_name[1024] = {};  // the work file, deleted with the object
    int64_t* perm = nullptr;        // 1 ... n
    int64_t* ia = nullptr;          // 1-based row starts, n + 1 entries; ia[n] = count + 1
    int64_t* ja = nullptr;          // 1-based columns, ascending within a row, count + 1 entries
    float* a = nullptr;             // values of a real system
    float* a_cmplx = nullptr;       // values of a complex system, real and imaginary interleaved
    // PARDISO state
    void* pt[64] = {};
    int64_t maxfct = 1;
    int64_t mnum = 1;
    int64_t mtype = 2;              // 2 real symmetric positive definite, 6 complex symmetric
    int64_t phase = 0;
    int64_t nrhs = 8;
    int64_t error = 0;
    int64_t msglvl = 0;
    int64_t iparm[64] = {};
    float* b = nullptr;             // right-hand sides of a real system, nrhs columns of n
    float* x = nullptr;             // solutions
    float* b_cmplx = nullptr;       // the same of a complex system, real and imaginary interleaved
    float* x_cmplx = nullptr;
    // Right-hand sides per solve call (forward/pardiso_solve_path.cpp): from the memory budget
    // (GB) and the order, at least the thread count, at most about half the sources, a
    // multiple of the thread count.
    void Set_nrhs(int32_t sources, float budget);
    // b and x (or b_cmplx and x_cmplx) for nrhs columns; 0, or 1 when they could not be had
    // (then none is held).
    int32_t Allocate_RHS_mkl();
    void Release_RHS_mkl();
    int32_t option_a = 1, option_b = 1, option_c = 1; // solver switches of subsystem 4
    int32_t option_d = 4;
};

// One tetrahedral template of the template generator: `num_tets` tetrahedra over
// `num_nodes` local nodes; `corners` holds four 1-based local node numbers per tetrahedron.
struct Tet_Template {
    int32_t num_nodes = 0;
    int32_t num_tets = 0;
    int32_t* corners = nullptr;     // num_tets x 4
};

// One finite element. Every field is zero in a fresh record, as in freshly committed pages.
struct Mesh_Element {
    int32_t tetra = 0;              // 1 tetrahedron (4 nodes), 0 hexahedron (8 nodes)
    int32_t type = 0;               // 0 hexahedron; 1, 2, 4, 5, 6, 7 template; 20 mesh generator
    int32_t nnodes = 0;             // 4 or 8
    int32_t block = 0;              // mesh block of the element
    int32_t model_block = 0;        // model block for the Jacobian
    int32_t level = 0;              // between node levels level and level + 1
    uint8_t side_flags = 0;         // outer faces: 1 first x, 2 last x, 4 first y, 8 last y, 16 bottom
    uint8_t levels = 0;             // node levels it spans beyond the next one (0: level to level + 1)
    int32_t jacobian = 0;           // 1 = enters the Jacobian
    int32_t node[8] = {};           // 1-based node numbers (4 used by a tetrahedron)
    float x[8] = {}, y[8] = {}, z[8] = {}; // corners in node order
    float cond = 0, cond_i = 0;     // conductivity, set by the forward model
};

class SemiStructured {
public:
    // Builds the solver members and the template set; allocates no mesh array.
    SemiStructured();
    // Marks the mesh released, releases its arrays and the template arrays.
    ~SemiStructured();
    SemiStructured(const SemiStructured&) = delete;
    SemiStructured& operator=(const SemiStructured&) = delete;

    // Allocates the mesh arrays for the present grid. `blocks` are the model blocks, whose
    // first block of every layer gives that layer's mesh levels. Returns 0, or 1 when an
    // array could not be had (the element array is reported in its own box, the others
    // together); every other array is still allocated and the object stays releasable.
    int32_t Allocate_Arrays_ss(int32_t num_splice, int32_t lx, int32_t ly, int32_t lz, int32_t nwater,
                               int32_t ngridx, int32_t ngridy, int32_t ixfirst, int32_t jyfirst, int32_t nenodes,
                               int32_t ipcmplx, int32_t grid_count, int32_t electrode_count, int32_t nlayers,
                               const Model_Block* blocks, int32_t reduceside);
    // Releases the mesh arrays (not the matrix or the templates); counts the call in n_free.
    void Free_Arrays_ss();
    // Adds the CSR values into the block factor's storage (forward/factor_value_copy.cpp);
    // returns the number of entries that found no place in it.
    int64_t Copy_Cap_Matrix_Blkfct(int64_t n);
    int64_t cap_matrix_size = 0;      // size of the factor (or the solver's figure) for the summary
    // Volume of element n (0-based).
    double Element_Volume(int64_t n) const;

    // Element builders of the adaptive mesh. Each writes whole records at the caller's
    // counter `element_count` (0-based) and advances it. Block (k, i) of level L gives the
    // side flags and the Jacobian flag; `block` is its mesh block number. Each returns 0, or
    // 1 after a message when the element array is missing or has no room for all the
    // elements of the call (then nothing is written).
    int32_t Add_Hexahedron(int32_t k, int32_t i, int32_t L, int32_t block, int32_t& element_count, float x1,
                           float x2, float y1, float y2, float zu, float zl);
    int32_t Add_Hexahedron_Halves_X(int32_t k, int32_t i, int32_t L, int32_t block, int32_t& element_count,
                                    float x1, float x2, float y1, float y2, float zu, float zl);
    int32_t Add_Hexahedron_Halves_Y(int32_t k, int32_t i, int32_t L, int32_t block, int32_t& element_count,
                                    float x1, float x2, float y1, float y2, float zu, float zl);
    int32_t Add_Hexahedra_Division(int32_t k, int32_t i, int32_t L, int32_t block, int32_t& element_count,
                                   int32_t s, float x1, float x2, float y1, float y2, float zu, float zl);
    // Jacobian flag of element n (0-based) from the Jacobian limits; untouched when L < 1.
    void Set_Element_Jacobian_Flag(int32_t k, int32_t i, int32_t L, int64_t n);
    // Transition cell (k, i) of level L: tetrahedra of its `count` points (x, y, z triples)
    // from the mesh generator, appended at the counter. 0 when they fill the cell's box,
    // 1 after an error message.
    int32_t Copy_Nodes_Element3(int32_t k, int32_t i, int32_t level, int32_t block, int32_t count,
                                const float (*points)[3], int32_t& element_count);
    // One element per tetrahedron of the mesh-generator exchange, at the counter; returns
    // their number (0 when there is none or, after a message, when they do not fit).
    int32_t Add_TetGen_Elements(int32_t k, int32_t i, int32_t level, int32_t block, int32_t& element_count);
    // Jacobian limits and the element-to-model-block map (mesh/jacobian_element_map.cpp).
    // The coarse blocks and levels whose elements carry the Jacobian flag, from `reduceside`.
    void Set_Jacobian_Limits(int32_t reduceside);
    // 1 when coarse block (k, i) (1-based) and `level` lie inside the Jacobian limits, else 0.
    int32_t In_Jacobian_Limits(int32_t k, int32_t i, int32_t level) const;
    // Fills block_layer_map (1-based model block of every soil-level mesh cell) and
    // total_blocks_model from the layer limits.
    void Copy_Block_Layer_Map();
    // Gives every element its model block and builds the compressed-row list of the Jacobian
    // elements of every model block. 0, or 1 when the map could not be built (then it is empty).
    int32_t Block_Jacobian_Elements_Map_Layer();
    // Sets nnodes of every element (4 for a tetrahedron, 8 otherwise), counts num_hexa and
    // num_tetra and returns the corner total (mesh/element_node_numbering.cpp).
    int64_t Set_Elements_Number_Nodes();
    // Extents and middle of the node cloud: xmid, ymid and vol_grid.
    void Calculate_Mid_Point();
    // The mesh plot (ui/mesh_plot.cpp), drawn on the window after a mesh was built: the
    // elements of each level in plan view (type_display_grid 1), or of the slices between
    // the y (2) or x (3 and more) grid lines, with the model grid over them and the prompt
    // "Plot next level?" between pictures.
    void Plot_SemiStructured_Mesh_Elements(const double* xgrid, int32_t ngridx, const double* ygrid,
                                           int32_t ngridy, int32_t num_point_elecs,
                                           const Point_Electrode* point_elec, Window* window);

    // Template and rectangular meshes (mesh/semi_structured_nodes.cpp,
    // mesh/semi_structured_elements.cpp, mesh/rectangular_mesh_elements.cpp).
    // ngridz, the last mesh level of the model part, from `meshz` (0 to 3) and reduceside;
    // `last_layer_intervals` > 0 gives the last layer's mesh intervals where they do not follow
    // `meshz` (the levels of buried electrodes).
    void Find_ngridz(int32_t meshz, int32_t last_layer_intervals = 0);
    // Sets and returns z_jac, the last Jacobian level of the template mesh.
    int32_t Find_ngridz_jac();
    // Row e (9 ints) of `nodes_list` (9 x number_elements + 1 ints): the element's node count,
    // then its 0-based node numbers.
    void Set_Elements_Nodes_List(int32_t* nodes_list) const;
    // Start of every model block's entries in the Jacobian's kept source coupling: the
    // elements of block j's list (Jacobian_ia / Jacobian_ja, entries of 0 or less skipped)
    // count 8 entries for a hexahedron and 4 for a tetrahedron; starts[j] for j below nmodel
    // and the total T in starts[nmodel], which is returned (jacobian/).
    int64_t Calculate_Finite_Element_Jacobian_ksort_block_ss(int32_t nmodel, int64_t* starts) const;
    // Corner coordinates of element e (0-based) from its nodes, in node order.
    void Set_Element_Coordinates(int64_t e);
    // OR one boundary bit into side_flags of element e (0-based).
    void Set_Side_First_X(int64_t e) { elements[e].side_flags |= 1; }
    void Set_Side_Last_X(int64_t e) { elements[e].side_flags |= 2; }
    void Set_Side_First_Y(int64_t e) { elements[e].side_flags |= 4; }
    void Set_Side_Last_Y(int64_t e) { elements[e].side_flags |= 8; }
    void Set_Side_Bottom(int64_t e) { elements[e].side_flags |= 16; }

    // Conductivities of the cells and elements (forward/element_conductivities.cpp).
    // Copies num_cxyz per-cell values into cxyzr and, for a complex system, cxyzi.
    void Copy_Conductivity(const float* real, const float* imag);
    // Gives every element the conductivity of the mesh cell that holds its centroid.
    void Set_Mesh_Cell_Cond_ss();
    // 0-based mesh cell (cell indexing of lx - 1 by ly - 1 by the levels, water first) that
    // holds the centroid of `element`: the cell whose conductivity the element takes.
    int64_t Element_Cell(const Mesh_Element& element) const;

    // The capacitance matrix (forward/capacitance_assembly.cpp). Copies the per-cell
    // conductivities to the elements, sizes the slot store and assembles it; with `jacob` 1
    // also writes the elements' conductivity-free coefficients to `jacobfx_file`. 0, or the
    // number of refused entries (1 when an array could not be had), after a box.
    int32_t Set_Up_Cap_Matrix_MKL_Blk(int32_t jacob, const float* real, const float* imag, const char* jacobfx_file,
                                      Window* window);
    int32_t Calculate_FEM_Cap_Matrix_mkl_Fix_OMP(int32_t jacob, const char* jacobfx_file, Window* window);
    // One of its two passes: the levels first_level, first_level + 2, ... in parallel, one
    // level per thread, each level's elements in order. Returns the refused entries.
    int32_t Assemble_Level_Pass(int32_t first_level, int32_t jacob, float* coefficients);
    // Element matrices into the store (forward/element_matrices.cpp,
    // forward/boundary_face_matrices.cpp). Each returns its refused entries. With `jacob` 1
    // an element whose entries were all accepted stores its coefficients at `offset` of
    // `coefficients` and advances the offset.
    int32_t Hexahedron_Element_Matrix(float sigma, float sigma_i, const int32_t node[8], const float x[8],
                                      const float y[8], const float z[8], int32_t jacob, int64_t& offset,
                                      float* coefficients);
    int32_t Tetrahedron_Element_Matrix(float sigma, float sigma_i, const int32_t node[4], const float x[4],
                                       const float y[4], const float z[4], int32_t jacob, int64_t& offset,
                                       float* coefficients);
    int32_t Boundary_Face_Matrices(int64_t element, int32_t side_flags, const int32_t node[8], float sigma,
                                   float sigma_i, const float x[8], const float y[8], const float z[8]);
    int32_t Face_Mass_Matrix(int32_t a, int32_t b, int32_t c, int32_t d, float alpha, float alpha_i);
    // Adds the conductivity-free boundary terms of a hexahedron's outer faces to its 32
    // coefficients for the Jacobian (the terms are linear in the element's conductivity).
    void Boundary_Face_Coefficients(int32_t side_flags, const float x[8], const float y[8], const float z[8],
                                    float* coefficients) const;
    // Compressed rows of the assembled store through "tempfile.bin" in `folder`
    // (forward/compressed_row_matrix.cpp): twice the longest row, or -1 after a box.
    int64_t Set_Up_CSR_Matrix_MKL(const char* folder);

    // The PARDISO solve path (forward/pardiso_solve_path.cpp): analysis (cap_matrix_size from
    // its memory figures) and factorisation of the compressed rows, each 0 or 1 after its
    // boxes, and the release of the solver's state.
    int32_t Set_Up_Permutation_MKL();
    int32_t Set_Up_Factorisation_MKL(char* text, int32_t nelec_use, float ssd_cache);
    void Release_MKL();

    // The name buffers of the mesh-generator exchange.
    char* tetgen_file_1() { return nodes_1_file; }
    char* tetgen_file_2() { return nodes_2_file; }

    Mesh_Element* elements = nullptr;   // max_elements + 1 records
    Tet_Template tet_templates[8];      // template n in slot n (1 to 7); slot 0 unused
    CooMatrix64 coomatrix64;
    Blkfct_Solver Blkfct;
    // Copies of the grid counts, taken at allocation
    int32_t lx = 0, ly = 0, lz = 0, lzw = 0;      // lzw = lz + nwater
    int32_t lx1 = 0, ly1 = 0, lz1 = 0, lzw1 = 0;  // each minus 1
    int32_t number_nodes_main = 0;    // nodes of the rectangular main mesh
    int32_t number_nodes_ss = 0;      // nodes of this mesh = order of the matrix
    int32_t nwater = 0;
    int32_t number_elements = 0;
    int32_t number_elements_jacobian = 0;
    int32_t number_elements_main = 0;
    int32_t max_elements = 0;
    int32_t total_y_lines = 0;
    int32_t ngridx = 0, ngridy = 0;
    int32_t ngridz = 0;               // mesh levels of the model part
    int32_t ixfirst = 0, jyfirst = 0, nenodes = 0;
    int32_t ipcmplx = 0;              // 1 = complex (IP) system
    int32_t* node_main_ss = nullptr;  // per main node: 0-based node of this mesh, or -1
    int32_t* node_ss_level1 = nullptr;        // lzw + 1
    int32_t* number_y_lines = nullptr;        // lzw + 1
    int32_t* start_y_line1 = nullptr;         // lzw x ly + 1
    int32_t* level_start_y_line1 = nullptr;   // lzw + 1
    int32_t* num_nodes_y_line = nullptr;      // lzw x ly + 1
    // 1-based number of the first element of each mesh level (the assembly's level_start),
    // then number_elements + 1; lzw + 1 entries. Elements of level l use node planes l, l + 1.
    int32_t* level_first_element = nullptr;
    float xmid = 0, ymid = 0;         // middle of the node cloud
    float* xnode = nullptr;           // number_nodes_main + 1 each
    float* ynode = nullptr;
    float* znode = nullptr;
    int32_t grid_count = 0;           // the model-grid count passed at allocation
    int32_t nelectot = 0;             // electrodes of the mesh
    // Steps of mixed-precision refinement of every real solution (0: the factor's solution).
    int32_t refine_steps = 0;
    static constexpr int32_t Tank_Refine_Steps = 2;
    Electrode_Nodes* elec_nodes = nullptr; // per electrode, in this mesh's numbering; nelectot + 2
    double vol_grid = 0;              // volume of the node cloud's box
    float node_xmin = 0, node_xmax = 0; // extents of the node cloud (Calculate_Mid_Point)
    float node_ymin = 0, node_ymax = 0;
    float node_zmin = 0, node_zmax = 0;
    // Offset of every element's coefficients in the coefficient vector (and "jacobfx.tmp"),
    // number_elements + 1 entries, built by an assembly with the Jacobian; size_vtemp is
    // the last entry. Both stay valid until the mesh changes.
    int64_t* vtemp_start = nullptr;
    int64_t size_vtemp = 0;
    int64_t* node_pairs_b = nullptr;  // 2 x number_nodes_main + 1 (subsystem 4)
    int32_t nblocks_mesh = 0;         // (ngridx - 1)(ngridy - 1) lz
    int32_t* Jacobian_ia = nullptr;   // nblocks_mesh + 1
    int32_t* Jacobian_ja = nullptr;   // 2 x number_nodes_main + 1
    int32_t* block_layer_map = nullptr; // nblocks_mesh + 1
    int32_t nlayers = 0;
    int32_t* layer_k1 = nullptr;      // per layer: first and last mesh level; nlayers + 1 each
    int32_t* layer_k2 = nullptr;
    int32_t* elec_node_ss = nullptr;  // per electrode: 1-based node under its first node; nelectot + 2
    float* xgrid_line = nullptr;      // x of every mesh line in x (xline_ss), lx + 1
    float* ygrid_line = nullptr;      // y of every mesh line in y (yline_ss), ly + 1
    float* cxyzr = nullptr;           // per mesh cell (cell indexing of lx - 1 by ly - 1), num_cxyz + 1
    float* cxyzi = nullptr;           // imaginary companion, complex systems only
    int32_t num_cxyz = 0;             // lx x ly x lzw
    int32_t zn1_last_layer = 0;       // first mesh level of the last layer
    int32_t reduceside = 0;
    // 1 = every element of the soil enters the Jacobian of the model block whose value it
    // carries, the outer faces' boundary terms included, whatever `reduceside` says: data with
    // remote electrodes (pole-pole, pole-dipole) hang on the far buffers that the side-block
    // reduction leaves out, and a Jacobian without them is no derivative of their forward
    // model. Set by the mesh driver from the data before the limits are set.
    int32_t remote_electrode_jacobian = 0;
    // The sides of a segment's mesh that face the rest of the grid, not its outer buffer
    // (bits 1 low x, 2 high x, 4 low y, 8 high y; 0 for a whole grid). Beyond them the
    // segment's buffer cells carry the values of the model blocks outside the segment, whose
    // sensitivities the half-space fill gives, so they never enter the Jacobian of the
    // segment's edge blocks.
    int32_t segment_inner_sides = 0;
    // The cells of the ground outside a tank, held at the outside's value whatever the model
    // (0 in `fixed_cells`, 1 free; cell indexing of lx - 1 by ly - 1 by the ground levels,
    // `fixed_cell_count` of them). An element whose centroid lies in such a cell keeps that
    // value when its model block changes, so it has no sensitivity and stays out of the
    // Jacobian; the model blocks at the walls and the bottom would otherwise take the
    // couplings of the insulating outside as their own. Null without a tank. Set by the mesh
    // driver before the elements are built.
    const int32_t* fixed_cells = nullptr;
    int64_t fixed_cell_count = 0;
    int32_t nmeshz4 = 5;              // vertical refinement of the adaptive mesh
    // The least `nmeshz4` an inversion on the adaptive mesh takes for a vertical mesh size.
    static int32_t Least_Dense_Levels(int32_t meshz) { return meshz == 1 ? 10 : meshz == 2 ? 14 : meshz == 3 ? 16 : 5; }
    // Fine levels the buried electrodes need: down to two levels below the deepest one (0
    // without buried electrodes). The generators keep the finer of the two.
    int32_t electrode_fine_levels = 0;
    int32_t Fine_Levels() const { return nmeshz4 > electrode_fine_levels ? nmeshz4 : electrode_fine_levels; }
    int32_t nmeshz_levels = 8;        // all fine levels: nmeshz4 + 3 up to 6, + 4 up to 12, + 5 above
    int32_t level_second_transition = 8;
    int32_t use_dense_rect_mesh = 0;  // 1 = dense rectangular mesh of hexahedra
    int32_t type_ss_mesh = 1;         // dense-cell rule of the adaptive mesh
    int32_t type_ss_ver = 1;          // generator version of the adaptive mesh
    // The adaptive mesh is built block by block from the mesh-cell table (the other generator
    // works from the surface marks and fixed level zones).
    bool Builds_By_Cells() const { return type_ss_mesh == 3 || type_ss_ver == 2; }
    int32_t total_blocks = 0, total_blocks_model = 0;
    int32_t num_hexa = 0, num_tetra = 0;
    int32_t jac_x1 = 0, jac_x2 = 0, jac_y1 = 0, jac_y2 = 0, z_jac = 0, z_jac_min = 0;
    int32_t nblk_x = 2, nblk_y = 2, nblk_z = 2; // coarse block lattice
    float grid_float = 0;             // a model-grid value copied by the driver
    char nodes_1_file[1024] = {};     // mesh-generator exchange names (tetgen_file_1, _2)
    char nodes_2_file[1024] = {};
    double total_vol_elements = 0;    // sum of the element volumes
    int32_t type_display_grid = 0;    // mesh plot: 0 none, 1 X-Y levels, 2 X-Z slices, 3 Y-Z slices
    int32_t display_mesh_electrodes = 0; // 1 = the used electrodes in the mesh plot
    int32_t plot_next_level = 1;      // 1 = the plot goes on after its prompt
    int32_t plot_level = 1;           // level or first slice drawn (1-based)
    float layer_depths[128] = {};     // layer boundaries 0..nlayers, copied by the driver
    int64_t* main_node_work = nullptr; // number_nodes_main + 1 work records
    int32_t edge_dense = 0;           // 4-node cells left on the border of the grid
    // Counted for the trace: allocations, releases, destruction and segment use.
    int32_t n_alloc = 0, n_free = 0, n_final = 0, n_splice = 0, n_splice_call = 0;

    // Work files of the block solver (subsystem 4).
    char permute_file[512] = {};
    char nodes_file[512] = {};
    int32_t adjust_buffer_nodes = 0;  // adjust the buffer nodes of the extended adaptive mesh
    int64_t mem_free_byte = 0;        // memory budget in bytes, copied from the limits at start-up

private:
    void Release_Mesh_Arrays();
    // Room check of the element builders: true when n more records fit at element_count.
    bool Elements_Fit(int32_t k, int32_t i, int32_t L, int32_t element_count, int64_t n);
    // One hexahedron of block (k, i, L) at element_count.
    void Write_Hexahedron(int32_t k, int32_t i, int32_t L, int32_t block, int32_t element_count, float x1,
                          float x2, float y1, float y2, float zu, float zl);
};
