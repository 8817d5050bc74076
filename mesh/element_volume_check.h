// Signed element volumes and the refusal of a folded mesh.
//
// z grows downwards. A tetrahedron is positive when det(P2 - P1, P3 - P1, P4 - P1) > 0; the
// template tetrahedra are built so, and those of the transition cells are turned so as they
// are made. A hexahedron (corners 1-4 on the face of smaller y, 5-8 facing them; 1 and 4 on
// top, 2 and 3 at the bottom, 1 and 2 at smaller x) has the volume of each of its two
// five-tetrahedra splits, the tetrahedra counted positive where they keep the orientation they
// have in an upright box; an element matrix built from a split whose volume is zero or
// negative belongs to a folded element. A hexahedron whose faces warp by more than its height
// turns a tetrahedron of one split inside out while both splits keep a volume: it is twisted,
// and only its other split, whose tetrahedra are all positive, describes a solid.
#pragma once
#include <cstdint>

struct Mesh_Element;
class SemiStructured;

// det(P2 - P1, P3 - P1, P4 - P1) / 6 in double, of the corners a, b, c, d or of the corners
// (x[q], y[q], z[q]).
double Signed_Tetrahedron_Volume(const double a[3], const double b[3], const double c[3], const double d[3]);
double Signed_Tetrahedron_Volume(const float x[4], const float y[4], const float z[4]);

// Swaps the last two corners of a tetrahedron of negative volume, so that it is positive.
void Orient_Tetrahedron(Mesh_Element& e);

// The signed volumes of the two splits of the hexahedron with corners (x[c], y[c], z[c]) and
// the smallest signed volume of the five tetrahedra of each. A split is sound when all its
// tetrahedra are positive.
struct Hexahedron_Splits {
    double volume[2];
    double smallest[2];
    bool Sound(int s) const { return smallest[s] > 0; }
    bool Any_Sound() const { return Sound(0) || Sound(1); }
};
Hexahedron_Splits Split_Volumes(const float x[8], const float y[8], const float z[8]);

// The same from the signed volumes of the ten tetrahedra as their corners stand (five of the
// first split, then five of the second, in the element matrices' order), for a caller that
// has their determinants already.
Hexahedron_Splits Split_Volumes(const double tetrahedron_volume[10]);

// The element's volume: the tetrahedron's own, or for a hexahedron the smaller of the signed
// volumes of its two splits. Zero or below means a degenerate or folded element.
double Signed_Element_Volume(const Mesh_Element& e);

// The smallest signed volume of the ten split tetrahedra of a hexahedron (a tetrahedron's own
// volume): below zero for a twisted element whose volume is still positive.
double Smallest_Split_Tetrahedron_Volume(const Mesh_Element& e);

// 0 when every element of the mesh has a positive volume and every hexahedron a sound split;
// otherwise a "Mesh error" box naming `routine`, the count and the first such element, and 1:
// a folded mesh is never solved.
int32_t Refuse_Folded_Elements(const SemiStructured& ss, const char* routine);
