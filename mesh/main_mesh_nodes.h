// The nearest-line search of the map from adaptive nodes to main-mesh nodes, in its two
// routes: a scan that takes the lines in any order and a bisection for ascending lines. Both
// give the index of the line with the smallest absolute difference to `value`, the lowest
// index on ties, or the first line closer than 1e-6.
#pragma once
#include <cstdint>

int32_t Nearest_Mesh_Line_Scan(const float* lines, int32_t n, float value);
// Bisection when the lines ascend, else the scan.
int32_t Nearest_Mesh_Line(const float* lines, int32_t n, float value);
