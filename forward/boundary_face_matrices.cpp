// Boundary terms on the sides and the bottom of the mesh: the mixed condition
// d(phi)/dn + (cos(theta) / r) phi = 0 of a source at (xmid, ymid, 0), integrated over each
// outer hexahedron face with the bilinear face mass matrix A / 36 [4 2 1 2; 2 4 2 1; 1 2 4 2;
// 2 1 2 4]. The top face (the ground surface) carries none: no current leaves through it.
//
// The terms are the element's conductivity times its face geometry, so the Jacobian of data
// with remote electrodes, which feel the outer faces, can take them with the element's own
// coefficients.
#include "forward/element_matrices.h"

#include "core/semi_structured.h"

#include <cmath>
#include <utility>

namespace {

// One outer face per side bit, corners (0-based) in cyclic order, and the plane its area is
// measured in.
enum class Face_Plane { YZ, XZ, XY };

struct Boundary_Face {
    int32_t bit;
    int32_t corners[4];
    Face_Plane plane;
};

constexpr Boundary_Face Boundary_Faces[5] = {
    {1, {0, 1, 5, 4}, Face_Plane::YZ},  // smallest x
    {2, {3, 2, 6, 7}, Face_Plane::YZ},  // largest x
    {4, {0, 1, 2, 3}, Face_Plane::XZ},  // smallest y
    {8, {4, 5, 6, 7}, Face_Plane::XZ},  // largest y
    {16, {1, 2, 6, 5}, Face_Plane::XY}, // bottom
};

// The face's area, the normal distance of the source from its plane and the squared distance
// of its centre from the source.
struct Face_Geometry {
    double area, d, r2;
};

Face_Geometry Geometry_Of(const Boundary_Face& f, const float x[8], const float y[8], const float z[8], float xmid,
                          float ymid)
{
    const int32_t* c = f.corners;
    const float* u = f.plane == Face_Plane::YZ ? y : x;
    const float* w = f.plane == Face_Plane::XY ? y : z;
    const double area =
        Quadrilateral_Area_Face(u[c[0]], w[c[0]], u[c[1]], w[c[1]], u[c[2]], w[c[2]], u[c[3]], w[c[3]]);
    double xc = 0, yc = 0, zc = 0;
    for (int q = 0; q < 4; ++q) {
        xc += x[c[q]];
        yc += y[c[q]];
        zc += z[c[q]];
    }
    xc /= 4;
    yc /= 4;
    zc /= 4;
    const double dx = std::fabs(double(xmid) - xc), dy = std::fabs(double(ymid) - yc);
    const double r2 = dx * dx + dy * dy + zc * zc;
    // Normal distance of the source from the face's plane; the bottom keeps its sign.
    const double d = f.plane == Face_Plane::YZ ? dx : f.plane == Face_Plane::XZ ? dy : zc;
    return {area, d, r2};
}

// Position of the pair of 0-based corners (p, q) among the hexahedron's 32 entries.
int32_t Hexahedron_Entry_Of(int32_t p, int32_t q)
{
    if (p > q) std::swap(p, q);
    for (int32_t k = 0; k < Hexahedron_Entries; ++k)
        if (Hexahedron_Entry_Pairs[k][0] == p && Hexahedron_Entry_Pairs[k][1] == q) return k;
    return -1;
}

} // namespace

int32_t SemiStructured::Boundary_Face_Matrices(int64_t element, int32_t side_flags, const int32_t node[8],
                                               float sigma, float sigma_i, const float x[8], const float y[8],
                                               const float z[8])
{
    (void)element;
    int32_t refused = 0;
    for (const Boundary_Face& f : Boundary_Faces) {
        if ((side_flags & f.bit) == 0) continue;
        const int32_t* c = f.corners;
        const auto [area, d, r2] = Geometry_Of(f, x, y, z, xmid, ymid);
        const float alpha = float(d * double(sigma) * area / r2);
        const float alpha_i = float(d * double(sigma_i) * area / r2);
        refused += Face_Mass_Matrix(node[c[0]], node[c[1]], node[c[2]], node[c[3]], alpha, alpha_i);
    }
    return refused;
}

int32_t SemiStructured::Face_Mass_Matrix(int32_t a, int32_t b, int32_t c, int32_t d, float alpha, float alpha_i)
{
    // Weights of the face mass matrix's upper triangle: 1/9 on the diagonal, 1/18 along an
    // edge, 1/36 across the face.
    const struct {
        int32_t p, q;
        double divisor;
    } entries[10] = {{a, a, 9}, {b, a, 18}, {c, a, 36}, {d, a, 18}, {b, b, 9},
                     {c, b, 18}, {d, b, 36}, {c, c, 9}, {d, c, 18}, {d, d, 9}};
    int32_t refused = 0;
    for (const auto& e : entries)
        refused += coomatrix64.Add_Entry(e.p, e.q, float(double(alpha) / e.divisor),
                                         float(double(alpha_i) / e.divisor));
    return refused;
}

void SemiStructured::Boundary_Face_Coefficients(int32_t side_flags, const float x[8], const float y[8],
                                                const float z[8], float* coefficients) const
{
    for (const Boundary_Face& f : Boundary_Faces) {
        if ((side_flags & f.bit) == 0) continue;
        const auto [area, d, r2] = Geometry_Of(f, x, y, z, xmid, ymid);
        const double alpha = d * area / r2;
        // The face mass matrix: 1/9 on the diagonal, 1/18 along an edge, 1/36 across.
        for (int32_t i = 0; i < 4; ++i)
            for (int32_t j = i; j < 4; ++j) {
                const int32_t k = Hexahedron_Entry_Of(f.corners[i], f.corners[j]);
                const double divisor = i == j ? 9 : (j - i) % 2 ? 18 : 36;
                if (k >= 0) coefficients[k] = float(double(coefficients[k]) + alpha / divisor);
            }
    }
}
