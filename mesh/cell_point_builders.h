// Point lists of the transition cells of the adaptive mesh: runs along the sides of a face,
// two regular grids, and a copy of the upper face at the lower face.
//
// A list is the caller's array of (x, y, z) triples with room for Cell_Points_Room points
// and a running count; every builder appends at the count and advances it. A builder whose
// points would not fit appends nothing, shows a message and returns 1 (Cell_Points_Two_Grids
// returns -1); otherwise the side runs and the copy return 0.
#pragma once
#include <cstdint>

constexpr int32_t Cell_Points_Room = 64;

// Points along a side of constant y (X runs) or constant x (Y runs) at depth z, from `start`
// toward `end`, the start corner not included. With mark > 0 (a 4-node neighbour across the
// side) the s - 1 division points start + (end - start) m / s, m = 1..s - 1; otherwise the
// side's midpoint when s is 4 and none else. Then the end corner.
int32_t Cell_Points_Side_X_Up(float (*points)[3], int32_t& count, int32_t mark, int32_t s, float start_x,
                              float end_x, float y, float z);
int32_t Cell_Points_Side_X_Down(float (*points)[3], int32_t& count, int32_t mark, int32_t s, float start_x,
                                float end_x, float y, float z);
int32_t Cell_Points_Side_Y_Up(float (*points)[3], int32_t& count, int32_t mark, int32_t s, float start_y,
                              float end_y, float x, float z);
int32_t Cell_Points_Side_Y_Down(float (*points)[3], int32_t& count, int32_t mark, int32_t s, float start_y,
                                float end_y, float x, float z);

// The (s + 1)^2 points of the grid of division s at z1, row by row (y outer, x inner), then
// the (t + 1)^2 points of the grid of division t = s / 2 at z2. Returns the new count, or -1
// when s is below 2 or the points would not fit.
int32_t Cell_Points_Two_Grids(float (*points)[3], int32_t& count, int32_t s, float x1, float x2, float y1,
                              float y2, float z1, float z2);

// Every point listed so far again, in the same order, at depth zl: the count doubles.
int32_t Cell_Points_Copy_Lower(float (*points)[3], int32_t& count, float zl);
