// Distances, angles and areas in the plane and in space, and interpolation from the nearest
// points.
#pragma once

// Distance, 0 when the squared distance is not positive.
float distance_2d(float x1, float x2, float y1, float y2);
float distance_3d(float x1, float x2, float y1, float y2, float z1, float z2);

// Angle at point 1 between point 0 and point 2 (radians, 0 .. pi) by the law of cosines.
float angle_law_of_cosines(float x1, float y1, float x2, float y2, float x0, float y0);

// atan(a / b), or pi/2 when b is not above a x 0.0001; raises the running largest a and b.
float atan_ratio_guarded(float a, float b, float& largest_a, float& largest_b);

// Area of the triangle with corners (x1, y1), (x2, y2), (x3, y3) by Heron's formula; the side
// lengths (1-2, 2-3, 3-1) and the half perimeter are stored in `sides` and `half_perimeter`.
// 0 for a degenerate triangle.
float triangle_area(float* sides, float& half_perimeter, float x1, float x2, float x3, float y1,
                    float y2, float y3);

// Area of the quadrilateral 1-2-3-4 as the triangles (1, 2, 3) and (1, 4, 3), each half the
// absolute cross product of its edges from corner 1.
float Quadrilateral_Area(float x1, float x2, float x3, float x4, float y1, float y2, float y3,
                         float y4);

// Value at (tx, ty) interpolated from the four nearest distinct points, weighted by
// 1 / distance (1 / distance squared with `weighting` 1). A point within 0.01 of the target
// gives its own value. With fewer than four distinct points those present are used; with no
// points the result is 0.
float nearest_point_spacing(int weighting, int n, const float* x, const float* y,
                            const float* value, float tx, float ty);
