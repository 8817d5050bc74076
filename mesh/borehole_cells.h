// The horizontal divisions of the adaptive mesh of a survey with buried electrodes: fine
// blocks around and between the holes down below the deepest electrode, the surface survey's
// divisions elsewhere (mesh/borehole_cells.cpp).
#pragma once
#include "core/model_grid.h"
#include "core/semi_structured.h"

#include <cstdint>
#include <vector>

struct Borehole_Cells {
    int32_t nx = 0, ny = 0;         // blocks of the lattice in x and y
    int32_t surface_levels = 0;     // E of the surface zones: nmeshz4 + nwater
    int32_t hole_levels = 0;        // E of the zones around the holes
    std::vector<int8_t> surface;    // density class (1, 0, -1) of every block near the surface
    std::vector<int8_t> holes;      // density class of every block along the holes
    int32_t water = 0;              // water levels above the ground
    double narrowest_cell = 0;      // the narrowest model cell's width

    // Divisions (4, 2 or 1) of block (k, i) (1-based) on node level `face` (1 the top): the
    // finer of the surface zones and the zones of the holes. Never finer below than above,
    // and never more than one class finer than a side neighbour.
    int32_t Division(int32_t k, int32_t i, int32_t face) const;
    // The nodes of a mesh of `faces` node levels: the distinct points of the blocks' divisions
    // on every level, and within a run of levels (Far_Level_Runs, the runs taken from the
    // ground levels `z` as far as they go) none of the far blocks whose neighbours are single
    // blocks too.
    double Node_Count(int32_t faces, const std::vector<float>& z) const;
};

// Runs of element levels that a block far from the holes takes as one element (the levels the
// electrodes need are thin beside the wide blocks of the far lattice): run_end[L] is the last
// level of the run that level L starts, L itself for a level of its own; a level inside a run
// has 0. Runs lie below the surface zones, above the last level, within one model layer, hold
// at most `Longest_Run` levels and are no thicker than the narrowest model cell. `nx`, `ny`:
// the lattice; `zlines` its levels (nblk_z + 1 values).
constexpr int32_t Longest_Run = 6;
std::vector<int32_t> Far_Level_Runs(const Model_Grid& g, const SemiStructured& ss, const float* zlines);

// The classes of the blocks around the holes of `g.borehole_places` on the lattice of nx x ny
// blocks: the blocks the holes stand in or touch, those between the holes, and the blocks
// within twice a hole's electrode spacing of it (at least the next one) are fine; the next ring
// is the 2-node class, every other block the 1-node class.
std::vector<int8_t> Borehole_Block_Marks(const Model_Grid& g, int32_t nx, int32_t ny);

// The density classes of the surface zones: a model block has the mark of its cell in
// `cell_marks` (every model cell the 4-node class when null), a block of the first buffer
// rings (Model_Grid::Marked_Buffer_Rings, corners included) the mark of the nearest model cell,
// every other block the 1-node class; then graded (Grade_Block_Marks).
std::vector<int8_t> Surface_Block_Marks(const Model_Grid& g, int32_t nx, int32_t ny, const int32_t* cell_marks);

// Raises every block to one class below its finest side neighbour, until no block changes.
void Grade_Block_Marks(std::vector<int8_t>& marks, int32_t nx, int32_t ny);

// The divisions of a survey with buried electrodes, from the surface classes given (one per
// block) and the holes of the grid; `surface_levels` and `hole_levels` count the water levels.
Borehole_Cells Make_Borehole_Cells(const Model_Grid& g, std::vector<int8_t> surface, int32_t nx, int32_t ny,
                                   int32_t surface_levels, int32_t hole_levels);
