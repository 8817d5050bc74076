// The graph-ordering library behind the older seven-argument call form.
//
// The program asks for a nested-dissection ordering with the call form (vertex count,
// xadj, adjncy, numbering flag, options, perm, iperm) and a ten-entry options array whose
// first entry 0 means "the library's defaults". The library installed here has the newer
// interface (vertex weights in place of the numbering flag, its own options layout, a
// status result); this adapter maps one onto the other and returns the library's status.
// The ordering itself is the library's nested dissection as nested_dissection.h runs it: one
// call for a small graph, the parts of a large one side by side on the OpenMP thread count of
// processes, with the same order whatever that count.
#pragma once
#include <cstdint>

// Status of a successful ordering, as the library returns it (its METIS_OK).
constexpr int32_t Metis_Status_Ok = 1;

// Nested-dissection ordering of the graph (xadj, adjncy) of n vertices, numbered from
// `numbering` (0 or 1). perm[k] is the vertex placed at position k and iperm its inverse,
// both in the same numbering. options[0] = 0 takes the defaults; otherwise options[1..]
// follow the older layout and are ignored here except for being read. Returns Metis_Status_Ok, or
// the library's error status (perm and iperm are then undefined).
int32_t METIS_NodeND_v4(int32_t n, int32_t* xadj, int32_t* adjncy, int32_t numbering, const int32_t* options,
                        int32_t* perm, int32_t* iperm);
