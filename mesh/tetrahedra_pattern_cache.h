// Tetrahedra of transition cells already done, reused for a cell whose points form the same
// pattern.
//
// Most transition cells of an adaptive mesh repeat a few point patterns at other places. A
// pattern is the cell's point list, in its order, as exact offsets from the cell's lowest x,
// y and z. Two cells with the same pattern differ by an exact translation, and the generator
// works on differences of coordinates (its predicates are exact, its point order comes from
// comparisons with box midpoints), so it returns the same tetrahedra for both. The offsets are
// exact, and the midpoints too, only while every coordinate of a direction is a multiple of one
// power of two that spans them in few enough bits; a cell outside that rule is always given to
// the generator. Only successful runs are kept.
//
// The cache serves one mesh generation: the adaptive driver releases it when the elements are
// made. It holds at most a fixed number of patterns (each at most 64 points and 64
// tetrahedra); once full, new patterns go to the generator without being kept. Lookups and
// insertions are locked, so cells may be done on several threads.
#pragma once
#include <cstdint>

// Tetgen_Tetrahedralize with the cache in front: the same arguments and results.
int32_t Tetrahedralize_Cell_Points(int32_t count, const double* x, const double* y, const double* z, int32_t room,
                                   int32_t (*corners)[4], int32_t* tetrahedron_count);

// Gives back every kept pattern.
void Release_Tetrahedra_Cache();

// Most patterns kept (0 turns the cache off); the default is Tetrahedra_Cache_Patterns.
constexpr int32_t Tetrahedra_Cache_Patterns = 4096;
void Set_Tetrahedra_Cache_Capacity(int32_t patterns);

struct Tetrahedra_Cache_Counts {
    int64_t cells = 0;     // calls since the program started
    int64_t reused = 0;    // of them answered from a kept pattern
    int64_t patterns = 0;  // patterns kept now
    int64_t bytes = 0;     // memory of the kept patterns now
};
Tetrahedra_Cache_Counts Tetrahedra_Cache_Figures();
