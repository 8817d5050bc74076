// Fill-reducing order of a sparse symmetric matrix by nested dissection, the one ordering both
// direct solvers use.
//
// A small graph is ordered by one METIS_NodeND call with METIS's defaults. A large one is
// dissected here first: METIS_ComputeVertexSeparator splits it into two halves and a
// separator, each half is split again the same way for a fixed number of levels, and every
// final part is ordered by METIS_NodeND. The order numbers the first half, then the second,
// then the separator, at every level (as nested dissection itself does), so the separators
// that hold most of the factorisation's work come last.
//
// The calls on different parts are independent and run side by side, each in its own child
// process (METIS draws its random numbers from the C library's one generator, which it reseeds
// at every call, so two calls in threads of one process would disturb each other). The same
// calls are made on the same parts whatever the number of processes: only where they run
// changes, never the order. A part whose child cannot start or fails is ordered in the
// calling process.
#pragma once
#include <cstdint>
#include <vector>

// Graphs with fewer vertices are ordered by a single METIS_NodeND call.
constexpr int32_t Dissection_Min_Vertices = 100000;
// Levels of separators computed before the parts are handed to METIS_NodeND: 2^levels parts,
// one per core of a 16-core machine.
constexpr int Dissection_Levels = 4;

// Nested-dissection order of the graph of n vertices: neighbours of vertex v are
// adjncy[xadj[v] .. xadj[v + 1] - 1], every edge listed from both ends, no self-loops; vertex
// numbers, xadj and adjncy all count from `numbering` (0 or 1). On success perm[k] is the
// vertex placed at position k and iperm its inverse, in the same numbering. `processes` is
// the most processes that work at once (this one included; 1 runs everything here). Returns
// METIS's status: METIS_OK (1), or METIS_ERROR_MEMORY or METIS_ERROR when a call or an
// allocation failed.
int32_t Nested_Dissection_Order(int32_t n, const int32_t* xadj, const int32_t* adjncy, int32_t numbering,
                                int processes, int32_t* perm, int32_t* iperm);

// The graph of a symmetric matrix given by its upper triangle in 1-based compressed rows (n
// rows, ia, ja; the diagonal left out), as the ordering takes it: 0-based xadj (n + 1 entries)
// and adjncy, every edge listed from both ends, each vertex's neighbours in row order. False,
// with both left empty, when the edge ends do not fit 32-bit indices.
bool Graph_Of_Upper_Pattern(int64_t n, const int64_t* ia, const int64_t* ja, std::vector<int32_t>& xadj,
                            std::vector<int32_t>& adjncy);
