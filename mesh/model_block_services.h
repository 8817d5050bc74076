// Small routines that live beside the model blocks: the nearest grid node's topography, the
// extents of block corners, a sort of 64-bit keys with their positions and the share of a box
// inside a region.
#pragma once
#include "core/model_grid.h"

#include <cstdint>

// The value at the grid node nearest to (x, y): in each direction the grid line with the
// smallest distance, the lower index winning a tie. `node_values` has nx x ny entries, x
// fastest; grid_x and grid_y hold the nx and ny line positions.
double Find_Nearest_Node_Topography(double x, double y, int32_t nx, int32_t ny, const double* grid_x,
                                    const double* grid_y, const double* node_values);

// Widens the x and y extents by the eight corners of `block`.
void Find_XY_Limits_Block(double& min_x, double& min_y, double& max_x, double& max_y, const Model_Block& block);

// Fills index with 1 .. n and sorts keys[0 .. n - 1] with it, ascending (flag 1) or descending
// (flag 0). Returns 1 when the keys are not in the asked order afterwards, else 0.
int32_t Sort_Long_Array_Index(int32_t ascending, int64_t* keys, int64_t* index, int64_t n);

// Share (0 .. 1) of the box [bx1, bx2] x [by1, by2] x [bz1, bz2] inside the region
// [rx1, rx2] x [ry1, ry2] x [rz1, rz2], bounds inclusive: 1 when the box lies wholly inside,
// otherwise the share of 10 x 10 x 10 sample points (the centres of the box's equal tenths)
// that the region holds.
float Fraction_Box_In_Region(double bx1, double bx2, double by1, double by2, double bz1, double bz2, double rx1,
                             double rx2, double ry1, double ry2, double rz1, double rz2);
