// The exchange area between the adaptive mesh and the tetrahedral mesh generator: the
// points of the current transition cell and the tetrahedra made of them.
//
// One area serves the whole run, so transition cells are processed one at a time on the
// calling thread. It holds the last cell's points and tetrahedra until the next cell.
#pragma once
#include "platform/tetgen_adapter.h"

#include <cstdint>

struct Tetgen_Exchange {
    int32_t point_count = 0;                         // points of the current cell, at most 64
    int32_t dimension = 3;                           // mesh dimension handed to the generator
    double x[Tetgen_Point_Room] = {};                // point p at index p - 1
    double y[Tetgen_Point_Room] = {};
    double z[Tetgen_Point_Room] = {};
    int32_t tetrahedron_count = 0;                   // tetrahedra of the current cell, at most 64
    int32_t tetrahedra[Tetgen_Tetrahedron_Room][4] = {}; // 1-based point numbers, generator's order
    int32_t last_result = 0;                         // result of the last generator run (Tetgen_*)
};

extern Tetgen_Exchange tetgen_exchange;

// Runs the generator on the points of the exchange area, or takes the tetrahedra of a cell
// done before with the same pattern of points, and stores the tetrahedra there (none when it
// fails). The two names are the exchange file names of the mesh object; no
// file is read or written and no switch is taken from them. Returns the adapter's result
// (0 success), also kept in `last_result`.
int32_t Generate_Tetrahedra_Points(const char* name_1, const char* name_2);
