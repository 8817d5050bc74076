// Signed element volumes and the refusal of a folded mesh; see element_volume_check.h.
#include "mesh/element_volume_check.h"

#include "core/semi_structured.h"
#include "mesh/mesh_error.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace {

// The ten tetrahedra of the two five-tetrahedra splits of a hexahedron (0-based corners),
// in the element matrices' corner orders 1 ... 8 and 4, 3, 7, 8, 1, 2, 6, 5.
constexpr int Split_Orders[2][8] = {{0, 1, 2, 3, 4, 5, 6, 7}, {3, 2, 6, 7, 0, 1, 5, 4}};
// Rows 0 to 3 each cut off one corner (1, 3, 4 and 6) and row 4 is the tetrahedron left in the
// middle. The entries are positions in a row of Split_Orders, not box corners: through the second
// order row 4 becomes corners 3, 6, 1, 4, so the second split cuts each face along its other
// diagonal.
constexpr int Split_Tetrahedra[5][4] = {{0, 2, 5, 1}, {2, 0, 7, 3}, {5, 7, 0, 4}, {7, 5, 2, 6}, {0, 2, 5, 7}};

struct Split_Tetrahedron {
    int corner[4];
    double sign; // orientation in an upright box
};

double Corner_Volume(const float x[8], const float y[8], const float z[8], const int c[4])
{
    // Widened to double before any subtraction, so the edge vectors of a small element far from
    // the origin are not rounded to float.
    double p[4][3];
    for (int q = 0; q < 4; ++q) {
        p[q][0] = x[c[q]];
        p[q][1] = y[c[q]];
        p[q][2] = z[c[q]];
    }
    return Signed_Tetrahedron_Volume(p[0], p[1], p[2], p[3]);
}

std::array<Split_Tetrahedron, 10> Make_Split_Tetrahedra()
{
    float x[8], y[8], z[8];
    // A unit box with corners 0 to 3 on y = 0 and 4 to 7 on y = 1. The signs derived from it hold
    // only for elements numbered the same way round; a mirrored order would flip them all.
    const float corners[8][3] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0},
                                 {0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}};
    for (int c = 0; c < 8; ++c) {
        x[c] = corners[c][0];
        y[c] = corners[c][1];
        z[c] = corners[c][2];
    }
    std::array<Split_Tetrahedron, 10> t{};
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < 5; ++k) {
            Split_Tetrahedron& r = t[size_t(5 * s + k)];
            for (int q = 0; q < 4; ++q) r.corner[q] = Split_Orders[s][Split_Tetrahedra[k][q]];
            // The corner orders do not all turn the same way. In the first split, row 0 gives +1/6
            // and keeps sign 1, while row 4 gives -1/3 and gets sign -1; with the signs applied
            // the five volumes add up to 1, the volume of the box.
            r.sign = Corner_Volume(x, y, z, r.corner) > 0 ? 1.0 : -1.0;
        }
    return t;
}

const std::array<Split_Tetrahedron, 10>& Split_Tetrahedra_Of_Box()
{
    // Built on the first call and shared by all later ones.
    static const std::array<Split_Tetrahedron, 10> split = Make_Split_Tetrahedra();
    return split;
}

} // namespace

// One sixth of the triple product of the edges from a. Swapping any two corners changes the sign,
// and four corners in one plane give 0.
double Signed_Tetrahedron_Volume(const double a[3], const double b[3], const double c[3], const double d[3])
{
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double w[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
    const double det = u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
                       u[2] * (v[0] * w[1] - v[1] * w[0]);
    return det / 6.0;
}

double Signed_Tetrahedron_Volume(const float x[4], const float y[4], const float z[4])
{
    double p[4][3];
    for (int q = 0; q < 4; ++q) {
        p[q][0] = x[q];
        p[q][1] = y[q];
        p[q][2] = z[q];
    }
    return Signed_Tetrahedron_Volume(p[0], p[1], p[2], p[3]);
}

void Orient_Tetrahedron(Mesh_Element& e)
{
    // A flat tetrahedron is left as it is, since no swap can give it volume;
    // Refuse_Folded_Elements still counts it.
    if (Signed_Tetrahedron_Volume(e.x, e.y, e.z) >= 0) return;
    std::swap(e.x[2], e.x[3]);
    std::swap(e.y[2], e.y[3]);
    std::swap(e.z[2], e.z[3]);
    // The node numbers move with their coordinates, so each corner keeps its own node.
    std::swap(e.node[2], e.node[3]);
}

// Takes the raw signed volumes in the order of Split_Tetrahedra_Of_Box, entries 0 to 4 for the
// first split and 5 to 9 for the second, and applies the signs itself.
Hexahedron_Splits Split_Volumes(const double tetrahedron_volume[10])
{
    const std::array<Split_Tetrahedron, 10>& split = Split_Tetrahedra_Of_Box();
    Hexahedron_Splits h{{0, 0}, {0, 0}};
    for (size_t t = 0; t < split.size(); ++t) {
        const size_t s = t / 5;
        const double v = split[t].sign * tetrahedron_volume[t];
        h.volume[s] += v;
        // The minimum restarts at entries 0 and 5. Compared with the initial 0 instead, it could
        // never come out positive.
        h.smallest[s] = t % 5 == 0 ? v : std::min(h.smallest[s], v);
    }
    return h;
}

Hexahedron_Splits Split_Volumes(const float x[8], const float y[8], const float z[8])
{
    const std::array<Split_Tetrahedron, 10>& split = Split_Tetrahedra_Of_Box();
    double volume[10];
    for (size_t t = 0; t < split.size(); ++t) volume[t] = Corner_Volume(x, y, z, split[t].corner);
    return Split_Volumes(volume);
}

// With flat faces both splits fill the same volume; with warped faces the two diagonals of a face
// enclose different volumes, and the smaller total is returned.
double Signed_Element_Volume(const Mesh_Element& e)
{
    if (e.tetra) return Signed_Tetrahedron_Volume(e.x, e.y, e.z);
    const Hexahedron_Splits h = Split_Volumes(e.x, e.y, e.z);
    return std::min(h.volume[0], h.volume[1]);
}

// Takes the worst tetrahedron of both splits, so it can be negative for a hexahedron that
// Refuse_Folded_Elements accepts because its other split is sound.
double Smallest_Split_Tetrahedron_Volume(const Mesh_Element& e)
{
    if (e.tetra) return Signed_Tetrahedron_Volume(e.x, e.y, e.z);
    const Hexahedron_Splits h = Split_Volumes(e.x, e.y, e.z);
    return std::min(h.smallest[0], h.smallest[1]);
}

namespace {

// Both splits keep a volume and one of them has no tetrahedron turned inside out.
bool Solvable(const Hexahedron_Splits& h)
{
    return std::min(h.volume[0], h.volume[1]) > 0 && h.Any_Sound();
}

} // namespace

// Returns 0 when every element passes or there are none, otherwise what Show_Mesh_Error returns.
// All elements are scanned, so the message gives the full count, but only the first bad one is
// described.
int32_t Refuse_Folded_Elements(const SemiStructured& ss, const char* routine)
{
    if (!ss.elements) return 0;
    int64_t count = 0, first = -1;
    for (int64_t n = 0; n < ss.number_elements; ++n) {
        const Mesh_Element& e = ss.elements[n];
        // Written as a test to pass, so a tetrahedron whose volume is exactly 0 or not a number is
        // counted as bad.
        if (e.tetra ? Signed_Tetrahedron_Volume(e.x, e.y, e.z) > 0 : Solvable(Split_Volumes(e.x, e.y, e.z))) continue;
        if (count++ == 0) first = n;
    }
    if (count == 0) return 0;
    const Mesh_Element& e = ss.elements[first];
    char smallest[160] = "";
    if (!e.tetra) {
        const Hexahedron_Splits h = Split_Volumes(e.x, e.y, e.z);
        std::snprintf(smallest, sizeof smallest, ", smallest tetrahedra of its splits %.3e and %.3e",
                      h.smallest[0], h.smallest[1]);
    }
    char reason[640];
    std::snprintf(reason, sizeof reason,
                  "%lld of the %d elements of the mesh have a zero or negative volume, or a tetrahedron of zero "
                  "or negative volume in both of their splits (the mesh is folded).\n"
                  "The first is element %lld, a %s of level %d near x %.3f, y %.3f, z %.3f, volume %.3e%s.\n"
                  "The forward model cannot be calculated on this mesh.",
                  static_cast<long long>(count), ss.number_elements, static_cast<long long>(first + 1),
                  e.tetra ? "tetrahedron" : "hexahedron", e.level, e.x[0], e.y[0], e.z[0], Signed_Element_Volume(e),
                  smallest);
    return Show_Mesh_Error(routine, reason);
}
