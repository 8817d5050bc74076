// The generic block Cholesky solver's road and its steps outside the factor object:
// ordering, the solve loop, source rows and the instruction level of its kernels.
#pragma once
#include <cstddef>
#include <cstdint>

class Blkfct_Solver;

class Data_Set;
class SemiStructured;
struct Window;

// The graph copy the ordering library works on (0-based after ReadGraph_Copy).
struct Metis_Graph {
    int32_t nvtxs = 0;
    int32_t nedges = 0;
    int32_t* xadj = nullptr;
    int32_t* adjncy = nullptr;
};

// Results of the ordering besides 0.
enum : int32_t {
    Ordering_Too_Many_Vertices = 4,
    Ordering_Bad_Neighbour = 6,
    Ordering_Too_Small = 10,
    Ordering_Library_Failed = 11,  // the library refused the graph or ran out of memory
    Ordering_No_Memory = 12,
};

// The whole block-solver road for the assembled matrix of the data set's mesh: 0 after a
// complete solve, else the code of the failed step (after its message).
int32_t Use_BLKFCT_Solver(Data_Set& data_set, Window* window);

// Steps of the road up to the factor, on the mesh's assembled CSR matrix: node graph,
// ordering, symbolic factorisation, structure file, factor allocation, value copy (the CSR
// value arrays are then released) and numeric factorisation at kernel level `level`.
// `base` is the road's progress text B, `factor_text` the factorisation's. The set-up and
// factorisation milliseconds are added to the two timers. 0, or the code of the failed step
// after its message; on failure the factor is released.
int32_t Block_Solver_Factor(SemiStructured& mesh, int64_t cache_kb, int32_t level, const char* base,
                            const char* factor_text, float& time_set, float& time_fac);

// Copies the 1-based graph into `graph`, 0-based. 0, or 10 (fewer than 3 vertices or
// edges, after a beep), 4 (more than 2,000,000,000 vertices), 6 (last neighbour below 1),
// 12 (no memory for the copy).
int32_t ReadGraph_Copy(Metis_Graph& graph, const int32_t* xadj, const int32_t* adjncy, int64_t n, int32_t& numbering);
// Nested-dissection ordering of the 1-based graph: 0-based perm (new-to-old) and invp.
// 0, or the code of ReadGraph_Copy, or Ordering_Library_Failed; perm and invp are then
// left as they were.
int32_t Metis_Ordering(const int32_t* xadj, const int32_t* adjncy, int64_t n, int32_t* perm, int32_t* invp);

// One source of the block solve (a point electrode, or a dipole with dipole sources): its
// use, mesh nodes (1-based) and current weights, and its block-solver fields.
struct Source_Ref {
    int32_t used;
    int32_t count;              // node slots in use (16 at most for an electrode, 32 for a dipole)
    const int32_t* nodes;
    const float* weights;
    int32_t* invp_node;
    int32_t* node_ss_low;
    int32_t* invp_node_low;
    int32_t* invp_pot_low;
};
// Record k (0-based; the four records after the last source are spare) of the data set's
// sources.
Source_Ref Block_Source(Data_Set& data_set, bool dipoles, int64_t k);

// Results of the solve besides 0 and the work-area codes 2 and 3.
enum : int32_t {
    Solve_File_Failed = 4,      // a potential file could not be created or written
    Solve_Bad_Source_Nodes = 5, // a used source has a node outside the mesh
};

// The solver fields of every source record; the number of records that failed (after the
// message). Part of the solve (Solve_Block_ll), which stops when it is not 0.
int32_t Set_Electrodes_Number_Nodes_Low(Data_Set& data_set);
// Puts the list of 1-based source numbers in decreasing order of their first rows.
void Resort_Electrodes(Data_Set& data_set, int32_t count, int32_t* list);
// array[i] = old array[index[i] - 1] for i < count, through `temporary`.
void permuteint_openmp(int32_t* array, int32_t* temporary, const int32_t* index, int32_t count);

// The solve phase: every used source solved in blocks of right-hand sides, the electrode
// potentials (and with the Jacobian the node potentials) written to the potential files.
// 0; 2 or 3 when the work area cannot be had (files untouched, kpot 0); or a code above.
int32_t Solve_Block_ll(Data_Set& data_set, const char* text, Window* window);
// Block width for `sources` sources at level `level` (either may be lowered) and width
// index `width_index` (adjusted and written back); `threads` receives the thread count.
int32_t Set_nrhs(int32_t& level, int32_t& threads, int32_t& width_index, int32_t complex_flag, int32_t& flag,
                 int32_t sources, int64_t order);
// Halves a block width as the solve may: 4 goes to 1, since no kernel takes blocks of 2.
inline int32_t Halve_Block_Width(int32_t w) { return w == 4 ? 1 : w / 2; }
// The work area rhs_blk (and rhs_blk_i) for threads x w columns of n floats; w may be
// halved once. 0, 2 (real part missing) or 3 (imaginary part missing).
int32_t Allocate_RHS_Blkfct(Blkfct_Solver& factor, int64_t n, int32_t complex_flag, int32_t threads, int32_t& w,
                            int32_t& columns);
// The right-hand sides of the w sources at list position `position` (1-based) in one
// sub-block (the imaginary sub-block, when given, is zeroed); their first and stop rows.
void Set_RHS_Block_Real(Data_Set& data_set, int32_t position, int32_t w, const int32_t* list, float* block,
                        int64_t& first, int64_t& stop);
void Set_RHS_Block_Cmplx(Data_Set& data_set, int32_t position, int32_t w, const int32_t* list, float* block,
                         float* block_i, int64_t& first, int64_t& stop);
// Solved sub-blocks (node-major, permuted) to columns of node potentials in mesh order.
void Resort_Potentials_Block(int32_t m, int64_t n, int32_t w, const int64_t* invp, float* area);
void Resort_Potentials_Single(int32_t m, int64_t n, const int64_t* invp, float* area);
// Appends the rows of electrode potentials of `count` solved sources (columns of the work
// area) to "v_file.tmp" (and "v_file_i.tmp"); 0 or Solve_File_Failed after a message.
int32_t block_save_vpot_nblk_real(Data_Set& data_set, const int32_t* sources, int64_t& written, int32_t count,
                                  int32_t total);
// Appends their node potentials to "potentials_nodes.bin" (and the imaginary file).
int32_t Save_Node_Potentials_Block(Data_Set& data_set, int32_t count, int64_t& written, const int32_t* sources);
// Kernel label and block text: " AVX5" / " AVX2" / " AVX" / " SSE", then "%s %dx%d=%d ".
void Add_Kernel_Label(char* text, size_t size, int32_t level, int32_t threads, int32_t w);

// Instruction level the processor allows for the block solver's kernels: 1 SSE, 2 AVX,
// 3 AVX2 with FMA, 4 AVX-512 (probed once; the processor-level cap of the platform applies).
int32_t Block_Solver_Processor_Level();
// `level` lowered to what the processor allows (0 stays 0).
int32_t Block_Solver_Level(int32_t level);
