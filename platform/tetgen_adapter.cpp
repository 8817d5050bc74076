// The tetrahedral mesh generator behind one plain call (see tetgen_adapter.h).
//
// The packaged library is built as a library, so its fatal errors are thrown as an int
// rather than ending the process; the header must be read with the same setting so that
// its inline stop routine agrees with the library's copy.
#include "platform/tetgen_adapter.h"

#define TETLIBRARY
#include <tetgen.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Largest |orientation determinant| of the points against the plane through three of them
// that span the widest triangle; zero (relative to the size of the set) means one plane.
bool All_In_One_Plane(int32_t n, const double* x, const double* y, const double* z)
{
    auto dist2 = [&](int32_t a, int32_t b) {
        const double dx = x[a] - x[b], dy = y[a] - y[b], dz = z[a] - z[b];
        return dx * dx + dy * dy + dz * dz;
    };
    // The two points farthest apart of all pairs (n is at most 64).
    int32_t a = 0, b = 1;
    double best = -1;
    for (int32_t p = 0; p < n; ++p)
        for (int32_t q = p + 1; q < n; ++q)
            if (dist2(p, q) > best) {
                best = dist2(p, q);
                a = p;
                b = q;
            }
    const double scale = std::sqrt(best);
    if (!(scale > 0)) return true;
    // The point farthest from the line a-b.
    const double u[3] = {x[b] - x[a], y[b] - y[a], z[b] - z[a]};
    int32_t c = -1;
    double best_area = 0;
    double normal[3] = {0, 0, 0};
    for (int32_t p = 0; p < n; ++p) {
        const double v[3] = {x[p] - x[a], y[p] - y[a], z[p] - z[a]};
        const double w[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const double area = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
        if (area > best_area) {
            best_area = area;
            c = p;
            std::copy(w, w + 3, normal);
        }
    }
    // A relative tolerance: the generator decides with exact arithmetic, and a set this
    // close to one plane would give slivers without volume in any case.
    const double tolerance = 1e-12;
    if (c < 0 || best_area <= tolerance * scale * scale) return true;
    for (int32_t p = 0; p < n; ++p) {
        const double v[3] = {x[p] - x[a], y[p] - y[a], z[p] - z[a]};
        const double height = std::fabs(normal[0] * v[0] + normal[1] * v[1] + normal[2] * v[2]) / best_area;
        if (height > tolerance * scale) return false;
    }
    return true;
}

int32_t Check_Points(int32_t n, const double* x, const double* y, const double* z)
{
    for (int32_t p = 0; p < n; ++p)
        if (!std::isfinite(x[p]) || !std::isfinite(y[p]) || !std::isfinite(z[p])) return Tetgen_Bad_Coordinate;
    for (int32_t p = 0; p < n; ++p)
        for (int32_t q = p + 1; q < n; ++q)
            if (x[p] == x[q] && y[p] == y[q] && z[p] == z[q]) return Tetgen_Duplicate_Points;
    const auto [xmin, xmax] = std::minmax_element(x, x + n);
    const auto [ymin, ymax] = std::minmax_element(y, y + n);
    const auto [zmin, zmax] = std::minmax_element(z, z + n);
    // The generator asserts a positive extent in each direction.
    if (!(*xmax > *xmin) || !(*ymax > *ymin) || !(*zmax > *zmin)) return Tetgen_Flat_Points;
    if (All_In_One_Plane(n, x, y, z)) return Tetgen_Flat_Points;
    return Tetgen_Ok;
}

} // namespace

int32_t Tetgen_Tetrahedralize(int32_t count, const double* x, const double* y, const double* z, int32_t room,
                              int32_t (*corners)[4], int32_t* tetrahedron_count)
{
    *tetrahedron_count = 0;
    if (count < 4 || count > Tetgen_Point_Room) return Tetgen_Bad_Count;
    if (const int32_t r = Check_Points(count, x, y, z)) return r;

    try {
        tetgenbehavior behaviour;   // the defaults: plain Delaunay, no added points
        behaviour.quiet = 1;
        tetgenio in, out;           // both release their lists when they go out of scope
        in.mesh_dim = 3;
        in.firstnumber = 0;
        in.numberofpoints = count;
        in.numberofpointattributes = 0;
        in.pointlist = new double[3 * static_cast<size_t>(count)];
        for (int32_t p = 0; p < count; ++p) {
            in.pointlist[3 * p] = x[p];
            in.pointlist[3 * p + 1] = y[p];
            in.pointlist[3 * p + 2] = z[p];
        }
        tetrahedralize(&behaviour, &in, &out);

        // Corner numbers are input numbers only while the generator kept every point as
        // given; check that before trusting a single one.
        if (out.numberofpoints != count || out.numberofcorners != 4 || out.numberoftetrahedra < 0 ||
            (out.numberoftetrahedra > 0 && !out.tetrahedronlist))
            return Tetgen_Bad_Result;
        if (out.numberoftetrahedra > room) return Tetgen_Too_Many_Tetrahedra;
        for (int32_t t = 0; t < out.numberoftetrahedra; ++t)
            for (int32_t c = 0; c < 4; ++c) {
                const int32_t p = out.tetrahedronlist[4 * t + c] - out.firstnumber;
                if (p < 0 || p >= count) return Tetgen_Bad_Result;
            }
        for (int32_t t = 0; t < out.numberoftetrahedra; ++t)
            for (int32_t c = 0; c < 4; ++c) corners[t][c] = out.tetrahedronlist[4 * t + c] - out.firstnumber + 1;
        *tetrahedron_count = out.numberoftetrahedra;
        return Tetgen_Ok;
    } catch (...) {
        // The generator throws an int code for its fatal errors; memory can run out while
        // filling its input. Either way the cell gets no tetrahedra.
        *tetrahedron_count = 0;
        return Tetgen_Generator_Failed;
    }
}
