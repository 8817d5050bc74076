// Element matrices of the finite-element forward model: the geometric stiffness of linear
// tetrahedra, hexahedra as two five-tetrahedra splits, and the small geometric routines they
// use. The element routines that hand entries to the matrix store are methods of
// SemiStructured (core/semi_structured.h).
//
// Hexahedron corners (1-based, as Mesh_Element stores them): 1-4 on the face of smaller y,
// 5-8 on the face of larger y, corner n + 4 facing corner n; on each face 1 (5) is at smaller
// x and the top, 2 (6) smaller x and the bottom, 3 (7) larger x and the bottom, 4 (8) larger
// x and the top. z grows downward.
#pragma once
#include <cstdint>

struct Mesh_Element;

struct Mesh_Element;

// The ten upper-triangle entries of a tetrahedron, in this order: K11 K12 K13 K14 K22 K23 K24
// K33 K34 K44 (1-based corners). The same order is used for the Jacobian's coefficients.
constexpr int32_t Tetrahedron_Entries = 10;
inline constexpr int32_t Tetrahedron_Entry_Pairs[Tetrahedron_Entries][2] = { // 0-based corners
    {0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 1}, {1, 2}, {1, 3}, {2, 2}, {2, 3}, {3, 3}};

// The 32 upper-triangle entries of a hexahedron handed to the store and kept for the
// Jacobian, row by row; the body-diagonal pairs (1,7), (2,8), (3,5) and (4,6) share no
// tetrahedron of either split and are left out.
constexpr int32_t Hexahedron_Entries = 32;
inline constexpr int32_t Hexahedron_Entry_Pairs[Hexahedron_Entries][2] = { // 0-based corners
    {0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 7}, // row 1
    {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6},         // row 2
    {2, 2}, {2, 3}, {2, 5}, {2, 6}, {2, 7},                 // row 3
    {3, 3}, {3, 4}, {3, 6}, {3, 7},                         // row 4
    {4, 4}, {4, 5}, {4, 6}, {4, 7},                         // row 5
    {5, 5}, {5, 6}, {5, 7},                                 // row 6
    {6, 6}, {6, 7},                                         // row 7
    {7, 7}};                                                // row 8

// Geometric stiffness V grad(N_i).grad(N_j) of the linear tetrahedron P1..P4, from the
// cofactors of its edge vectors; each diagonal entry is minus the sum of its row's
// off-diagonal entries, so a constant field has no energy. The volume is taken in absolute
// value: both orientations give the same matrix. A flat tetrahedron gives values that are
// not finite.
void Tetrahedron_Stiffness(float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3, float z3,
                           float x4, float y4, float z4, double k[Tetrahedron_Entries]);

// Adds the stiffness of the five-tetrahedra split of a hexahedron with corner order c1 ... c8
// (1-based positions into x, y, z) into the 8 x 8 accumulator, entry (p, q) at row min(p, q):
// (c1, c3, c6, c2), (c3, c1, c8, c4), (c6, c8, c1, c5), (c8, c6, c3, c7) and (c1, c3, c6, c8).
void Five_Tetrahedra_Stiffness(const float x[8], const float y[8], const float z[8], const int32_t order[8],
                               double accumulator[8][8]);

// The entries of the element's matrix (its conductivity times its coefficients) in double
// precision, in the order of Tetrahedron_Entry_Pairs or Hexahedron_Entry_Pairs; the count.
int32_t Element_Entries_Double(const Mesh_Element& el, double k[Hexahedron_Entries]);

// Area of a quadrilateral in its own plane as the two triangles about the diagonal from the
// first to the third corner (not the polygon area when it is not convex).
double Quadrilateral_Area_Face(double u1, double w1, double u2, double w2, double u3, double w3, double u4,
                               double w4);

// Determinant of the rows (1, a, b), (1, c, d), (1, e, f).
double Det3_Ones(double a, double b, double c, double d, double e, double f);
// Determinant of the rows (a, b, c), (d, e, f), (g, h, l).
double Det3(double a, double b, double c, double d, double e, double f, double g, double h, double l);

// Direction 1 copies the element's eight node numbers out to n1 ... n8; any other direction
// copies n1 ... n8 into the element.
void Copy_Element_Nodes(int32_t direction, int32_t& n1, int32_t& n2, int32_t& n3, int32_t& n4, int32_t& n5,
                        int32_t& n6, int32_t& n7, int32_t& n8, Mesh_Element& element);
