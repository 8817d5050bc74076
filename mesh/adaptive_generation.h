// Steps shared by the two element generators of the adaptive mesh.
#pragma once
#include "core/semi_structured.h"

#include <cstdint>

// After each level: when the elements built plus one per block of the next level would pass
// max_elements, the warning box (and its trace line) with the level, nblk_z, the count and
// the capacity. Generation goes on; the builders refuse an element that does not fit.
void Warn_Element_Capacity(const SemiStructured& ss, int32_t level, int32_t element_count);

// Hands a transition cell's points to the mesh generator: 0, or 1 when the
// list could not be built (a builder reported it) or the cell failed.
int32_t Build_Transition_Cell(SemiStructured& ss, int32_t k, int32_t i, int32_t L, int32_t block, int32_t count,
                              const float (*points)[3], int32_t& element_count, bool points_ok);

// Appends one point to a transition cell's list; false when the list is full.
bool Add_Cell_Point(float (*points)[3], int32_t& count, float x, float y, float z);

// Builds block (k, i) of level L (records `level` of the mesh-cell table) by the rule of the
// mesh by cells: a regular division where the block is uniform and no neighbour is finer,
// else a transition cell whose faces carry the points of its own divisions and of finer
// neighbours. `point_count`: the transition cell's points (0 for hexahedra). 0, or 1 after a
// refused record or a failed cell.
struct Mesh_Cell;
int32_t Build_Table_Block(SemiStructured& ss, const Mesh_Cell* level, int32_t k, int32_t i, int32_t L,
                          const float* xlines, const float* ylines, float zu, float zl, int32_t& element_count,
                          int32_t& point_count);
