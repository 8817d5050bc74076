// A hand-made rectangular mesh with flat levels and uneven spacings, its mesh object sized
// for it, and the geometric checks shared by the template and rectangular mesh tests.
#pragma once
#include "../data/survey_fixture.h"

#include <array>
#include <map>
#include <set>
#include <tuple>
#include <vector>

// Sizes of the test lattice, counted in node lines. The defaults give lx() = 2 * 6 + 4 * 2 - 1 =
// 19, the same for ly(), and 7 levels, so the full lattice has 19 * 19 * 7 = 2527 nodes.
struct Tiny_Grid {
    int32_t ixfirst = 6, jyfirst = 6, ngridx = 3, ngridy = 3, lz = 7, nwater = 0, nmeshz4 = 2;
    int32_t lx() const { return 2 * ixfirst + 4 * (ngridx - 1) - 1; }
    int32_t ly() const { return 2 * jyfirst + 4 * (ngridy - 1) - 1; }
    int32_t levels() const { return lz + nwater; }
};

// Make has to run before the other methods: Position and Box_Volume read the node lines it fills,
// and Box_Volume takes back() of them, which is undefined for an empty vector. A mesh must then be
// generated before Check_Mesh_Geometry, which fails at once when there are no elements.
class Template_Mesh_Test : public Survey_Test {
protected:
    Tiny_Grid grid;
    std::vector<float> xl, yl, zl; // node lines
    std::vector<Model_Block> blocks;

    // The rectangular mesh of `g` in the model grid and a mesh object with room for
    // `max_elements` elements, Jacobian limits over the whole lattice.
    void Make(const Tiny_Grid& g, int32_t max_elements = 100000)
    {
        grid = g;
        const int32_t lx = g.lx(), ly = g.ly(), levels = g.levels();
        xl.assign(lx, 0);
        yl.assign(ly, 0);
        zl.assign(levels, 0);
        // The steps are multiples of 1/16 (x repeats 0.3125, 0.375, 0.25), so at these sizes the
        // float sums are exact. The lines also increase strictly, so a coordinate belongs to one
        // line and Position can search by equality.
        for (int32_t i = 1; i < lx; ++i) xl[i] = xl[i - 1] + 0.25f + 0.0625f * float(i % 3);
        for (int32_t j = 1; j < ly; ++j) yl[j] = yl[j - 1] + 0.5f + 0.125f * float(j % 2);
        for (int32_t k = 1; k < levels; ++k) zl[k] = zl[k - 1] + 0.125f * float(k);
        Model_Grid& mg = ds->Model_grid;
        mg.lx = lx;
        mg.ly = ly;
        mg.lz = g.lz;
        mg.nwater = g.nwater;
        for (int32_t k = 0; k < levels; ++k)
            for (int32_t j = 0; j < ly; ++j)
                for (int32_t i = 0; i < lx; ++i) {
                    // x runs fastest, then y, then z: with lx = ly = 19, (i, j, k) = (2, 1, 1)
                    // goes to 2 + 19 * (1 + 19 * 1) = 382.
                    const int64_t n = i + int64_t(lx) * (j + int64_t(ly) * k);
                    mg.xnodet[n] = xl[i];
                    mg.ynodet[n] = yl[j];
                    mg.znodet[n] = zl[k];
                }
        const int32_t cells = (g.ngridx - 1) * (g.ngridy - 1);
        // A 3 x 3 grid has 2 * 2 = 4 cells. Only the first block gets its k1 and k2; the others
        // keep their default values.
        blocks.assign(size_t(cells), Model_Block{});
        blocks[0].k1 = 1;
        blocks[0].k2 = g.lz;
        SemiStructured& ss = ds->Semistructured;
        ss.number_nodes_main = lx * ly * levels;
        ss.max_elements = max_elements;
        // A fatal assertion returns from Make alone: after a failed allocation the settings below
        // are skipped, yet the calling test runs on unless it checks HasFatalFailure.
        ASSERT_EQ(ss.Allocate_Arrays_ss(1, lx, ly, g.lz, g.nwater, g.ngridx, g.ngridy, g.ixfirst, g.jyfirst, 4, 0,
                                        g.ngridx * g.ngridy, 0, 1, blocks.data(), 0),
                  0);
        ss.nmeshz4 = g.nmeshz4;
        ss.Set_Jacobian_Limits(0);
        ss.Copy_Block_Layer_Map();
    }

    // (i, j, k) of node n (1-based) from its coordinates.
    std::array<int32_t, 3> Position(int32_t n) const
    {
        const SemiStructured& ss = ds->Semistructured;
        // A coordinate that matches no line gives 0, which cannot be mistaken for a line because
        // positions start at 1.
        auto find = [](const std::vector<float>& lines, float v) {
            for (size_t a = 0; a < lines.size(); ++a)
                if (lines[a] == v) return int32_t(a + 1);
            return 0;
        };
        return {find(xl, ss.xnode[n - 1]), find(yl, ss.ynode[n - 1]), find(zl, ss.znode[n - 1])};
    }

    double Box_Volume() const
    {
        // With the default grid this is 5.625 * 10.125 * 2.625, about 149.5.
        return (double(xl.back()) - xl[0]) * (double(yl.back()) - yl[0]) * (double(zl.back()) - zl[0]);
    }

    // Every element: nodes within the mesh, corners equal to its nodes' coordinates, positive
    // volume (tetrahedra oriented positively with z downwards), and the volumes adding up to
    // the box. Every face lies on the outer boundary or is shared: twice by whole faces, or a
    // hexahedron face by two triangles of the neighbour.
    void Check_Mesh_Geometry()
    {
        const SemiStructured& ss = ds->Semistructured;
        ASSERT_GT(ss.number_elements, 0);
        // Number of elements on each face. The keys are sorted node numbers because two neighbours
        // may list a shared face in different orders; std::includes below relies on that order
        // too.
        std::map<std::array<int32_t, 4>, int> quads;
        std::map<std::array<int32_t, 3>, int> triangles;
        double volume = 0;
        for (int32_t e = 0; e < ss.number_elements; ++e) {
            const Mesh_Element& el = ss.elements[e];
            const int count = el.tetra ? 4 : 8;
            for (int q = 0; q < count; ++q) {
                const int32_t n = el.node[q];
                ASSERT_GE(n, 1) << e;
                ASSERT_LE(n, ss.number_nodes_ss) << e;
                ASSERT_EQ(el.x[q], ss.xnode[n - 1]) << e;
                ASSERT_EQ(el.y[q], ss.ynode[n - 1]) << e;
                ASSERT_EQ(el.z[q], ss.znode[n - 1]) << e;
            }
            const double v = ss.Element_Volume(e);
            ASSERT_GT(v, 0) << e;
            volume += v;
            if (el.tetra) {
                double d[3][3];
                for (int q = 0; q < 3; ++q) {
                    d[q][0] = double(el.x[q + 1]) - el.x[0];
                    d[q][1] = double(el.y[q + 1]) - el.y[0];
                    d[q][2] = double(el.z[q + 1]) - el.z[0];
                }
                // Six times the signed volume, from the edges leaving corner 0. Edges along +x, +y
                // and +z give 1, and swapping two corners turns the sign, so this tests the corner
                // order itself.
                const double det = d[0][0] * (d[1][1] * d[2][2] - d[1][2] * d[2][1]) -
                                   d[0][1] * (d[1][0] * d[2][2] - d[1][2] * d[2][0]) +
                                   d[0][2] * (d[1][0] * d[2][1] - d[1][1] * d[2][0]);
                ASSERT_GT(det, 0) << "tetrahedron " << e << " type " << el.type;
                // Row r is the face opposite corner r.
                static const int f[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};
                for (const auto& face : f) {
                    std::array<int32_t, 3> key{el.node[face[0]], el.node[face[1]], el.node[face[2]]};
                    std::sort(key.begin(), key.end());
                    ++triangles[key];
                }
            } else {
                static const int f[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                            {3, 2, 6, 7}, {0, 3, 7, 4}, {1, 2, 6, 5}};
                for (const auto& face : f) {
                    std::array<int32_t, 4> key{el.node[face[0]], el.node[face[1]], el.node[face[2]],
                                               el.node[face[3]]};
                    std::sort(key.begin(), key.end());
                    ++quads[key];
                }
            }
        }
        // Gaps and overlaps both shift the sum. The absolute 1e-6 dominates for small boxes: the
        // default one is allowed about 1.15e-6.
        EXPECT_NEAR(volume, Box_Volume(), 1e-9 * Box_Volume() + 1e-6);

        auto on_boundary = [&](const int32_t* nodes, int count) {
            std::array<int32_t, 3> first = Position(nodes[0]);
            const int32_t high[3] = {int32_t(xl.size()), int32_t(yl.size()), int32_t(zl.size())};
            // All three axes are tried because a node on an edge of the box lies on two outer
            // planes. A face in the plane y = 1 starting at (1, 1, 3) fails for x and is accepted
            // for y.
            for (int d = 0; d < 3; ++d) {
                if (first[d] != 1 && first[d] != high[d]) continue;
                bool all = true;
                for (int q = 1; q < count; ++q) all = all && Position(nodes[q])[d] == first[d];
                if (all) return true;
            }
            return false;
        };
        // Triangles that halve a hexahedron face, by that face.
        std::map<std::array<int32_t, 4>, std::set<int32_t>> halves;
        int unshared = 0;
        for (const auto& [t, count] : triangles) {
            ASSERT_LE(count, 2);
            if (count == 2 || on_boundary(t.data(), 3)) continue;
            bool inside_quad = false;
            for (const auto& [q, qcount] : quads) {
                // Only a hexahedron face still lacking a neighbour can take the triangle, and it
                // must contain all three of its nodes.
                if (qcount != 1 || !std::includes(q.begin(), q.end(), t.begin(), t.end())) continue;
                halves[q].insert(t.begin(), t.end());
                inside_quad = true;
            }
            auto at = [&](int32_t n) {
                const auto p = Position(n);
                return testing::Message() << n << " (" << p[0] << "," << p[1] << "," << p[2] << ") ";
            };
            // The cap of 12 limits the output only; by then the test has already failed.
            if (!inside_quad && ++unshared <= 12)
                ADD_FAILURE() << "unshared triangle " << at(t[0]) << at(t[1]) << at(t[2]);
        }
        for (const auto& [q, count] : quads) {
            ASSERT_LE(count, 2);
            if (count == 2 || on_boundary(q.data(), 4)) continue;
            // One triangle brings three nodes, so reaching four takes at least two different ones.
            // A face without any triangle gets an empty set from operator[] and fails as well.
            EXPECT_EQ(halves[q].size(), 4u) << "unshared face " << q[0] << " " << q[1] << " " << q[2] << " " << q[3];
        }
    }
};
