// The tetrahedral mesh generator behind one plain call: a small point set in, its Delaunay
// tetrahedra out as 1-based corner numbers.
//
// The generator runs with its default behaviour (no switches, no files) but quiet. It cannot
// cope with every input: a point set without extent in one direction, or with all points in
// one plane, ends the process inside the generator (an assertion or a crash), and a repeated
// point makes it renumber the points it returns. Such input is refused here, before the
// generator sees it. The generator's own fatal errors arrive as C++ exceptions and are caught
// here; no exception leaves this file.
#pragma once
#include <cstdint>

// Points one call accepts, and the tetrahedra the callers' exchange areas hold.
constexpr int32_t Tetgen_Point_Room = 64;
constexpr int32_t Tetgen_Tetrahedron_Room = 64;

// Results of Tetgen_Tetrahedralize.
enum : int32_t {
    Tetgen_Ok = 0,
    Tetgen_Bad_Count = 1,         // fewer than 4 points, or more than Tetgen_Point_Room
    Tetgen_Bad_Coordinate = 2,    // a coordinate is not a finite number
    Tetgen_Duplicate_Points = 3,  // two points at exactly the same position
    Tetgen_Flat_Points = 4,       // no extent in some direction, or all points in one plane
    Tetgen_Generator_Failed = 5,  // the generator stopped with an error (out of memory, bad input)
    Tetgen_Too_Many_Tetrahedra = 6, // more tetrahedra than the room the caller gave
    Tetgen_Bad_Result = 7,        // a corner outside the given points, or points added
};

// Delaunay tetrahedra of the `count` points (x[p], y[p], z[p]), p = 0..count - 1.
// On success stores every tetrahedron in the generator's order as its four corners in the
// generator's corner order, each the 1-based number of an input point, into `corners`
// (room for `room` tetrahedra) and their number into `tetrahedron_count`. On any failure
// `tetrahedron_count` is 0 and nothing is kept: the result names the reason.
int32_t Tetgen_Tetrahedralize(int32_t count, const double* x, const double* y, const double* z, int32_t room,
                              int32_t (*corners)[4], int32_t* tetrahedron_count);
