// Conformity of a finite-element mesh of hexahedra and tetrahedra: every face of a
// tetrahedron is met by another tetrahedron with the same three nodes, lies on a face of a
// hexahedron, or lies on the outer boundary (the sides and bottom of the mesh box and the
// ground surface, flat or not); every face of a hexahedron is met by a
// hexahedron, by two tetrahedra splitting it, or lies on the boundary. A hanging node or two
// transition cells that split their shared square along different diagonals leave faces
// unmatched.
#pragma once
#include "core/semi_structured.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>

struct Mesh_Conformity {
    int32_t tetrahedra = 0;
    int unmatched_triangles = 0; // tetrahedron faces
    int unmatched_squares = 0;   // hexahedron faces
};

inline Mesh_Conformity Check_Conformity(const SemiStructured& ss)
{
    using Triangle = std::array<int32_t, 3>;
    using Square = std::array<int32_t, 4>;
    Mesh_Conformity result;
    std::map<Triangle, int> triangles;
    std::map<Square, int> squares;
    std::map<Square, std::array<int32_t, 4>> square_rings; // the corners in order around the face
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    const int hexahedron_faces[6][4] = {{0, 1, 5, 4}, {3, 2, 6, 7}, {0, 1, 2, 3}, {4, 5, 6, 7}, {0, 3, 7, 4}, {1, 2, 6, 5}};
    for (int32_t e = 0; e < ss.number_elements; ++e) {
        const Mesh_Element& el = ss.elements[e];
        for (int c = 0; c < el.nnodes; ++c) {
            const float p[3] = {el.x[c], el.y[c], el.z[c]};
            for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], p[a]), hi[a] = std::max(hi[a], p[a]);
        }
        if (el.tetra) {
            ++result.tetrahedra;
            for (int skip = 0; skip < 4; ++skip) {
                Triangle t;
                for (int c = 0, m = 0; c < 4; ++c)
                    if (c != skip) t[size_t(m++)] = el.node[c];
                std::sort(t.begin(), t.end());
                ++triangles[t];
            }
        } else {
            for (const auto& f : hexahedron_faces) {
                Square q{el.node[f[0]], el.node[f[1]], el.node[f[2]], el.node[f[3]]};
                const std::array<int32_t, 4> ring = q;
                std::sort(q.begin(), q.end());
                ++squares[q];
                square_rings[q] = ring;
            }
        }
    }
    // The ground surface: the top node of every node column (x and y to the thousandth), flat
    // or not.
    std::map<std::pair<long, long>, float> column_top;
    for (int32_t n = 0; n < ss.number_nodes_ss; ++n) {
        const std::pair<long, long> c{std::lround(ss.xnode[n] * 1000.0), std::lround(ss.ynode[n] * 1000.0)};
        const auto it = column_top.find(c);
        if (it == column_top.end() || ss.znode[n] < it->second) column_top[c] = ss.znode[n];
    }
    auto on_surface = [&](int32_t node) {
        const std::pair<long, long> c{std::lround(ss.xnode[node - 1] * 1000.0), std::lround(ss.ynode[node - 1] * 1000.0)};
        return std::fabs(column_top[c] - ss.znode[node - 1]) < 1e-4f;
    };
    // On the boundary: all nodes on one side of the box or on the ground surface.
    auto on_boundary = [&](const int32_t* nodes, int n) {
        bool surface = true;
        for (int c = 0; c < n; ++c) surface = surface && on_surface(nodes[c]);
        if (surface) return true;
        const float* xyz[3] = {ss.xnode, ss.ynode, ss.znode};
        for (int a = 0; a < 3; ++a)
            for (const float side : {lo[a], hi[a]}) {
                bool all = true;
                for (int c = 0; c < n; ++c) all = all && std::fabs(xyz[a][nodes[c] - 1] - side) < 1e-4f;
                if (all) return true;
            }
        return false;
    };
    std::set<Triangle> on_squares; // the four triangles of both splits of every unmatched square
    for (const auto& [q, count] : squares) {
        if (count == 2 || on_boundary(q.data(), 4)) continue;
        const auto& r = square_rings[q];
        const Triangle split[2][2] = {{Triangle{r[0], r[1], r[2]}, Triangle{r[0], r[2], r[3]}},
                                      {Triangle{r[1], r[2], r[3]}, Triangle{r[1], r[3], r[0]}}};
        bool covered = false;
        for (const auto& pair : split) {
            bool both = true;
            for (Triangle t : pair) {
                std::sort(t.begin(), t.end());
                on_squares.insert(t);
                both = both && triangles.count(t) && triangles[t] == 1;
            }
            covered = covered || both;
        }
        result.unmatched_squares += !covered;
    }
    for (const auto& [t, count] : triangles)
        if (count == 1 && !on_squares.count(t) && !on_boundary(t.data(), 3)) ++result.unmatched_triangles;
    return result;
}
