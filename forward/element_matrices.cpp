// Element matrices: linear tetrahedra and hexahedra built from two five-tetrahedra splits,
// handed to the matrix store entry by entry, with the conductivity-free coefficients the
// Jacobian reads back by position.
//
// A hexahedron's matrix is the mean of its two splits (corner orders 1 ... 8 and
// 4, 3, 7, 8, 1, 2, 6, 5), which makes it symmetric under the mirror that swaps them. A
// twisted hexahedron, one whose faces warp by more than its height, turns a tetrahedron of one
// split inside out; taken by the size of its determinant, that tetrahedron would add stiffness
// over a region the others already fill. Its matrix is then its sound split alone, scaled to
// the mean of the two splits' signed volumes: a uniform field keeps the element's own energy,
// where the sound split's solid, larger than the element, would overstate it. An element of
// zero volume would put infinite or undefined values into the matrix: all its entries are
// refused instead, so the assembly reports the failure.
#include "forward/element_matrices.h"

#include "core/semi_structured.h"
#include "mesh/element_volume_check.h"

#include <algorithm>
#include <cmath>

namespace {

// Off-diagonal entries (1,2) (1,3) (1,4) (2,3) (2,4) (3,4) from the four gradient vectors
// g[i] (each scaled by the same factor s), divided by `divisor` = s^2 x 6 |det|; the diagonal
// entries close each row to zero.
void Stiffness_From_Gradients(const double g[4][3], double divisor, double k[Tetrahedron_Entries])
{
    auto dot = [&](int a, int b) { return (g[a][0] * g[b][0] + g[a][1] * g[b][1] + g[a][2] * g[b][2]) / divisor; };
    const double k12 = dot(0, 1), k13 = dot(0, 2), k14 = dot(0, 3);
    const double k23 = dot(1, 2), k24 = dot(1, 3), k34 = dot(2, 3);
    k[0] = -(k12 + k13 + k14);
    k[1] = k12;
    k[2] = k13;
    k[3] = k14;
    k[4] = -(k12 + k23 + k24);
    k[5] = k23;
    k[6] = k24;
    k[7] = -(k13 + k23 + k34);
    k[8] = k34;
    k[9] = -(k14 + k24 + k34);
}

// The same matrix from the 4 x 4 matrix of rows (1, x_n, y_n, z_n): its determinant expanded
// into four 3 x 3 minors, and the gradient of shape function n from the cofactors of row n.
void Tetrahedron_Cofactor_Stiffness(const float x[4], const float y[4], const float z[4],
                                    double k[Tetrahedron_Entries])
{
    double g[4][3];
    double det = 0;
    for (int n = 0; n < 4; ++n) {
        // The other three rows in order.
        int r[3], m = 0;
        for (int q = 0; q < 4; ++q)
            if (q != n) r[m++] = q;
        const double sign = (n % 2 == 0) ? 1.0 : -1.0; // (-1)^(row + column), 1-based
        det += sign * Det3(x[r[0]], y[r[0]], z[r[0]], x[r[1]], y[r[1]], z[r[1]], x[r[2]], y[r[2]], z[r[2]]);
        // Cofactors of the x, y and z columns: signs -, +, - relative to the first column's.
        g[n][0] = -sign * Det3_Ones(y[r[0]], z[r[0]], y[r[1]], z[r[1]], y[r[2]], z[r[2]]);
        g[n][1] = sign * Det3_Ones(x[r[0]], z[r[0]], x[r[1]], z[r[1]], x[r[2]], z[r[2]]);
        g[n][2] = -sign * Det3_Ones(x[r[0]], y[r[0]], x[r[1]], y[r[1]], x[r[2]], y[r[2]]);
    }
    Stiffness_From_Gradients(g, 6.0 * std::fabs(det), k);
}

// True when every entry times each conductivity is a finite single-precision value.
bool Entries_Finite(const double* k, int32_t count, double scale, float sigma, float sigma_i)
{
    for (int32_t q = 0; q < count; ++q) {
        const double v = k[q] * scale;
        if (!std::isfinite(v) || !std::isfinite(float(double(sigma) * v)) ||
            !std::isfinite(float(double(sigma_i) * v)))
            return false;
    }
    return true;
}

// Tetrahedron_Stiffness, returning the signed determinant of the edge vectors (six times the
// signed volume).
double Tetrahedron_Stiffness_Determinant(float x1, float y1, float z1, float x2, float y2, float z2, float x3,
                                         float y3, float z3, float x4, float y4, float z4,
                                         double k[Tetrahedron_Entries])
{
    const double e[3][3] = {{double(x2) - x1, double(y2) - y1, double(z2) - z1},
                            {double(x3) - x1, double(y3) - y1, double(z3) - z1},
                            {double(x4) - x1, double(y4) - y1, double(z4) - z1}};
    // Cofactor rows of the edge matrix: det times the gradients of N2, N3 and N4.
    auto cross = [](const double a[3], const double b[3], double out[3]) {
        out[0] = a[1] * b[2] - a[2] * b[1];
        out[1] = a[2] * b[0] - a[0] * b[2];
        out[2] = a[0] * b[1] - a[1] * b[0];
    };
    double g[4][3];
    cross(e[1], e[2], g[1]);
    cross(e[2], e[0], g[2]);
    cross(e[0], e[1], g[3]);
    for (int c = 0; c < 3; ++c) g[0][c] = -(g[1][c] + g[2][c] + g[3][c]);
    const double det = e[0][0] * g[1][0] + e[0][1] * g[1][1] + e[0][2] * g[1][2];
    Stiffness_From_Gradients(g, 6.0 * std::fabs(det), k);
    return det;
}

// The five tetrahedra of a split, their stiffness computed but not yet added, with their
// signed volumes: the hexahedron reads its twist from these before choosing what to add.
struct Split_Stiffness {
    int32_t corner[5][4];
    double k[5][Tetrahedron_Entries];
    double volume[5];
};

void Compute_Split(const float x[8], const float y[8], const float z[8], const int32_t order[8], Split_Stiffness& s)
{
    static const int32_t tetrahedra[5][4] = {{1, 3, 6, 2}, {3, 1, 8, 4}, {6, 8, 1, 5}, {8, 6, 3, 7}, {1, 3, 6, 8}};
    for (int t = 0; t < 5; ++t) {
        int32_t* c = s.corner[t];
        for (int q = 0; q < 4; ++q) c[q] = order[tetrahedra[t][q] - 1] - 1;
        s.volume[t] = Tetrahedron_Stiffness_Determinant(x[c[0]], y[c[0]], z[c[0]], x[c[1]], y[c[1]], z[c[1]],
                                                        x[c[2]], y[c[2]], z[c[2]], x[c[3]], y[c[3]], z[c[3]],
                                                        s.k[t]) /
                      6.0;
    }
}

void Add_Split(const Split_Stiffness& s, double accumulator[8][8])
{
    for (int t = 0; t < 5; ++t)
        for (int32_t q = 0; q < Tetrahedron_Entries; ++q) {
            const int32_t a = s.corner[t][Tetrahedron_Entry_Pairs[q][0]], b = s.corner[t][Tetrahedron_Entry_Pairs[q][1]];
            accumulator[std::min(a, b)][std::max(a, b)] += s.k[t][q];
        }
}

} // namespace

void Tetrahedron_Stiffness(float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3, float z3,
                           float x4, float y4, float z4, double k[Tetrahedron_Entries])
{
    Tetrahedron_Stiffness_Determinant(x1, y1, z1, x2, y2, z2, x3, y3, z3, x4, y4, z4, k);
}

void Five_Tetrahedra_Stiffness(const float x[8], const float y[8], const float z[8], const int32_t order[8],
                               double accumulator[8][8])
{
    Split_Stiffness s;
    Compute_Split(x, y, z, order, s);
    Add_Split(s, accumulator);
}

namespace {

// The conductivity-free entries of a hexahedron, the sum of its two splits (each entry twice
// the element's own), in the order of Hexahedron_Entry_Pairs.
void Hexahedron_Split_Sum(const float x[8], const float y[8], const float z[8], double k[Hexahedron_Entries])
{
    static const int32_t first_split[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    static const int32_t second_split[8] = {4, 3, 7, 8, 1, 2, 6, 5};
    // The twist is read from the determinants the stiffness needs anyway.
    Split_Stiffness split[2];
    Compute_Split(x, y, z, first_split, split[0]);
    Compute_Split(x, y, z, second_split, split[1]);
    double volume[10];
    for (int t = 0; t < 5; ++t) {
        volume[t] = split[0].volume[t];
        volume[5 + t] = split[1].volume[t];
    }
    const Hexahedron_Splits splits = Split_Volumes(volume);
    double accumulator[8][8] = {};
    if (splits.Sound(0) == splits.Sound(1)) {
        Add_Split(split[0], accumulator);
        Add_Split(split[1], accumulator);
    } else {
        const int sound = splits.Sound(0) ? 0 : 1;
        Add_Split(split[sound], accumulator);
        const double scale = (splits.volume[0] + splits.volume[1]) / splits.volume[sound];
        for (auto& row : accumulator)
            for (double& v : row) v *= scale;
    }
    for (int32_t q = 0; q < Hexahedron_Entries; ++q)
        k[q] = accumulator[Hexahedron_Entry_Pairs[q][0]][Hexahedron_Entry_Pairs[q][1]];
}

} // namespace

int32_t SemiStructured::Hexahedron_Element_Matrix(float sigma, float sigma_i, const int32_t node[8],
                                                  const float x[8], const float y[8], const float z[8],
                                                  int32_t jacob, int64_t& offset, float* coefficients)
{
    double k[Hexahedron_Entries];
    Hexahedron_Split_Sum(x, y, z, k);
    if (!Entries_Finite(k, Hexahedron_Entries, 0.5, sigma, sigma_i)) return 1;

    // The first refused entry ends the element: its later entries are not added.
    for (int32_t q = 0; q < Hexahedron_Entries; ++q) {
        const double half = k[q] / 2;
        if (coomatrix64.Add_Entry(node[Hexahedron_Entry_Pairs[q][0]], node[Hexahedron_Entry_Pairs[q][1]],
                                  float(double(sigma) * half), float(double(sigma_i) * half)) != 0)
            return 1;
    }
    if (jacob == 1) {
        for (int32_t q = 0; q < Hexahedron_Entries; ++q) coefficients[offset + q] = float(k[q] / 2);
        offset += Hexahedron_Entries;
    }
    return 0;
}

int32_t SemiStructured::Tetrahedron_Element_Matrix(float sigma, float sigma_i, const int32_t node[4],
                                                   const float x[4], const float y[4], const float z[4],
                                                   int32_t jacob, int64_t& offset, float* coefficients)
{
    double k[Tetrahedron_Entries];
    Tetrahedron_Cofactor_Stiffness(x, y, z, k);
    if (!Entries_Finite(k, Tetrahedron_Entries, 1.0, sigma, sigma_i)) return Tetrahedron_Entries;

    // Every entry is offered, whatever the earlier ones gave.
    int32_t refused = 0;
    for (int32_t q = 0; q < Tetrahedron_Entries; ++q)
        refused += coomatrix64.Add_Entry(node[Tetrahedron_Entry_Pairs[q][0]], node[Tetrahedron_Entry_Pairs[q][1]],
                                         float(double(sigma) * k[q]), float(double(sigma_i) * k[q]));
    if (jacob == 1) {
        for (int32_t q = 0; q < Tetrahedron_Entries; ++q) coefficients[offset + q] = float(k[q]);
        offset += Tetrahedron_Entries;
    }
    return refused;
}

void Copy_Element_Nodes(int32_t direction, int32_t& n1, int32_t& n2, int32_t& n3, int32_t& n4, int32_t& n5,
                        int32_t& n6, int32_t& n7, int32_t& n8, Mesh_Element& element)
{
    int32_t* nodes[8] = {&n1, &n2, &n3, &n4, &n5, &n6, &n7, &n8};
    for (int q = 0; q < 8; ++q) {
        if (direction == 1)
            *nodes[q] = element.node[q];
        else
            element.node[q] = *nodes[q];
    }
}

int32_t Element_Entries_Double(const Mesh_Element& el, double k[Hexahedron_Entries])
{
    const double sigma = el.cond;
    if (el.tetra) {
        Tetrahedron_Cofactor_Stiffness(el.x, el.y, el.z, k);
        for (int32_t q = 0; q < Tetrahedron_Entries; ++q) k[q] *= sigma;
        return Tetrahedron_Entries;
    }
    Hexahedron_Split_Sum(el.x, el.y, el.z, k);
    for (int32_t q = 0; q < Hexahedron_Entries; ++q) k[q] *= 0.5 * sigma;
    return Hexahedron_Entries;
}
