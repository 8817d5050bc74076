// The generic block Cholesky solver's road and its steps outside the factor object:
// ordering, the solve loop, source rows and the instruction level of its kernels.
#pragma once
#include <cstdint>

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

// Instruction level the processor allows for the block solver's kernels: 1 SSE, 2 AVX,
// 3 AVX2 with FMA, 4 AVX-512 (probed once; the processor-level cap of the platform applies).
int32_t Block_Solver_Processor_Level();
// `level` lowered to what the processor allows (0 stays 0).
int32_t Block_Solver_Level(int32_t level);
