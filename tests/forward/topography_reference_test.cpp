// The forward model under surface topography against an independent tetrahedral code: one
// 10 x 10 survey with electrodes out to the outer grid lines (dipole-dipole and pole-dipole
// data) over a frozen 100 ohm-m half-space, read under a flat surface, a valley, a slope and a
// steep hill one grid line inside the edge (data/topography/, README.md there). The reference
// gives, for every data line, the ratio of the transfer resistance under that surface to the
// one over flat ground; the program's geometric factor is the same in all four files, so its
// ratio of calculated apparent resistivities compares directly. Data are matched by their
// electrode positions, not by their order, which the reader may change. Each mesh is checked:
// the default (adaptive) mesh built by levels and by cells, and the dense rectangular mesh;
// the edge hill also on finer grid lines over the same surface.
#include "forward/forward_model.h"

#include "data/survey_file_reading.h"
#include "mesh/element_volume_check.h"
#include "earth_models.h"
#include "forward_fixture.h"
#include "mesh_conformity.h"
#include "topography_reference.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The calculated apparent resistivity of every datum of the survey `ds` has read and set up,
// by its electrode positions, over the frozen 100 ohm-m half-space.
std::map<Datum_Key, double> Calculated_Values(Data_Set& ds, const std::string& label)
{
    std::map<Datum_Key, double> values;
    ds.LS_method.jacob = 0;
    std::vector<float> rt(size_t(ds.Model_grid.nmodel_blocks + 1), 100.0f);
    std::vector<float> rm(size_t(2 * ds.mdata + 1), 0), ydiff(rm.size(), 0);
    float misfit = -1;
    EXPECT_EQ(Forward_Model_Real(ds, 0, rt.data(), rm.data(), nullptr, &misfit, ydiff.data(), nullptr), 0);
    for (int32_t i = 0; i < ds.mdata; ++i) values[Key_Of(ds.data_point[i], ds.spxx)] = rm[size_t(i)];
    std::printf("[figures] %s: %d data, %d nodes, %d elements\n", label.c_str(), ds.mdata,
                ds.Semistructured.number_nodes_ss, ds.Semistructured.number_elements);
    return values;
}

enum class Mesh { levels, cells, dense };
const char* Mesh_Name(Mesh m) { return m == Mesh::levels ? "adaptive by levels" : m == Mesh::cells ? "adaptive by cells" : "dense rectangular"; }

class Topography_Reference_Test : public Forward_Test, public ::testing::WithParamInterface<Mesh> {
protected:
    // The calculated apparent resistivity of every datum of the survey file `name`, by its
    // electrode positions, on the mesh of the test.
    std::map<Datum_Key, double> Calculated(const std::string& name)
    {
        Read_Survey(name);
        return Calculated_Values(*ds, name + ", " + Mesh_Name(GetParam()));
    }

    // The survey file `name` read and set up for the mesh of the test.
    void Read_Survey(const std::string& name)
    {
        Read_For_Forward_Model(File_Text(reference_folder + name), 0, 0, GetParam() == Mesh::dense ? 1 : 0,
                               GetParam() == Mesh::cells);
        ds->LS_method.jacob = 0;
    }

    // The elements of the survey file `name`'s mesh of a 100 ohm-m model, as a forward model
    // builds it.
    std::vector<Mesh_Element> Mesh_Elements(const std::string& name)
    {
        Read_Survey(name);
        Build_Mesh_Of_Model(std::vector<float>(size_t(ds->Model_grid.nmodel_blocks + 1), 100.0f));
        const SemiStructured& ss = ds->Semistructured;
        return std::vector<Mesh_Element>(ss.elements, ss.elements + ss.number_elements);
    }
};

// Signed volumes of the tetrahedra of an element: itself, or the six of a hexahedron around
// its diagonal from corner 0 to corner 6.
std::vector<double> Signed_Volumes(const Mesh_Element& e)
{
    static const int hexahedron[6][4] = {{0, 1, 2, 6}, {0, 2, 3, 6}, {0, 3, 7, 6},
                                         {0, 7, 4, 6}, {0, 4, 5, 6}, {0, 5, 1, 6}};
    static const int tetrahedron[1][4] = {{0, 1, 2, 3}};
    std::vector<double> v;
    const int(*t)[4] = e.tetra ? tetrahedron : hexahedron;
    for (int n = 0; n < (e.tetra ? 1 : 6); ++n) {
        float x[4], y[4], z[4];
        for (int c = 0; c < 4; ++c) x[c] = e.x[t[n][c]], y[c] = e.y[t[n][c]], z[c] = e.z[t[n][c]];
        v.push_back(Signed_Tetrahedron_Volume(x, y, z));
    }
    return v;
}

// The mesh under the valley is the flat survey's mesh with its nodes moved down the columns:
// the same elements in the same order, the same x and y, the surface nodes at the ground, no
// element turned inside out or flattened, the mesh conforming (the transition cells of a
// shared face split it alike on both sides), and the Jacobian's elements of every inner model
// block filling the block as it lies under the valley.
TEST_P(Topography_Reference_Test, MeshFollowsTheValleyWithoutFoldingAndStaysConforming)
{
    const std::vector<Mesh_Element> flat = Mesh_Elements("flat.dat");
    const std::vector<Mesh_Element> valley = Mesh_Elements("valley.dat");
    ASSERT_GT(flat.size(), 1000u);
    ASSERT_EQ(valley.size(), flat.size());
    const SemiStructured& ss = ds->Semistructured;
    double smallest = 1e30, moved = 0;
    size_t inverted = 0;
    for (size_t e = 0; e < flat.size(); ++e) {
        const Mesh_Element &a = flat[e], &b = valley[e];
        ASSERT_EQ(a.tetra, b.tetra) << e;
        for (int c = 0; c < (a.tetra ? 4 : 8); ++c) {
            ASSERT_EQ(a.x[c], b.x[c]) << e;
            ASSERT_EQ(a.y[c], b.y[c]) << e;
            moved = std::max(moved, std::fabs(double(b.z[c]) - a.z[c]));
        }
        const std::vector<double> va = Signed_Volumes(a), vb = Signed_Volumes(b);
        for (size_t t = 0; t < va.size(); ++t) {
            if (va[t] == 0) continue;
            const double r = vb[t] / va[t];
            if (r <= 0) ++inverted;
            smallest = std::min(smallest, r);
        }
    }
    std::printf("[figures] valley mesh, %s: %zu elements, nodes moved up to %.3f, smallest volume ratio to the flat "
                "mesh %.3f, %zu inverted\n",
                Mesh_Name(GetParam()), valley.size(), moved, smallest, inverted);
    EXPECT_EQ(inverted, 0u);
    EXPECT_GT(smallest, 0.5);
    EXPECT_GT(moved, 1.0); // the valley is 1.5 deep at its centre, 1.4 at the nearest node
    const Mesh_Conformity c = Check_Conformity(ss);
    EXPECT_EQ(c.unmatched_triangles, 0);
    EXPECT_EQ(c.unmatched_squares, 0);

    // The elements the Jacobian gives an inner model block fill that block as the rectangular
    // mesh's node columns lay it under the valley: the volume of its rectangular-mesh cells.
    const Model_Grid& g = ds->Model_grid;
    auto cells_volume = [&](const Model_Block& b) {
        double v = 0;
        for (int32_t k = b.k1; k < b.k2; ++k)
            for (int32_t j = b.j1; j < b.j2; ++j)
                for (int32_t i = b.i1; i < b.i2; ++i) {
                    // The cell as a hexahedron of the elements' corner order (z, then x, then y
                    // from corner 0), split as the elements are.
                    Mesh_Element cell;
                    const int offsets[8][3] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0},
                                               {0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}};
                    for (int c = 0; c < 8; ++c) {
                        const int64_t n = node_index_ijk(i + offsets[c][0], j + offsets[c][1], k + offsets[c][2], g.lx, g.ly);
                        cell.x[c] = g.xnodet[n], cell.y[c] = g.ynodet[n], cell.z[c] = g.znodet[n];
                    }
                    for (const double t : Signed_Volumes(cell)) v += std::fabs(t);
                }
        return v;
    };
    const int32_t columns = g.ngridx - 1, rows = g.ngridy - 1;
    double worst = 0;
    int checked = 0;
    for (int32_t k = 0; k + columns * rows < g.nmodel_blocks; ++k) {
        const int32_t col = k % columns, row = (k / columns) % rows;
        if (col == 0 || row == 0 || col == columns - 1 || row == rows - 1) continue;
        double volume = 0;
        for (int32_t n = ss.Jacobian_ia[k]; n < ss.Jacobian_ia[k + 1]; ++n)
            for (const double v : Signed_Volumes(ss.elements[ss.Jacobian_ja[n - 1] - 1])) volume += std::fabs(v);
        worst = std::max(worst, std::fabs(volume / cells_volume(g.blocks[k]) - 1));
        ++checked;
    }
    std::printf("[figures] valley mesh, %s: %d inner blocks, element volumes off the rectangular mesh's by up to %.3f%%\n",
                Mesh_Name(GetParam()), checked, 100 * worst);
    EXPECT_GT(checked, 100);
    EXPECT_LT(worst, 1e-3);
}

// The spread of the program's ratios (`under` over `flat`, matched by electrode positions)
// against the reference ratios of the survey file `file`, printed with `label`.
Error_Spread Ratio_Spread(const std::string& file, const std::string& ratios, const std::map<Datum_Key, double>& under,
                          const std::map<Datum_Key, double>& flat, const std::string& label)
{
    const std::vector<Datum_Key> keys = File_Data_Keys(File_Text(reference_folder + file));
    const std::vector<double> reference = Reference_Ratios(reference_folder + ratios);
    EXPECT_EQ(keys.size(), 1320u);
    EXPECT_EQ(reference.size(), keys.size());
    std::vector<double> e, effect;
    for (size_t n = 0; n < keys.size() && n < reference.size(); ++n) {
        const auto a = under.find(keys[n]), b = flat.find(keys[n]);
        EXPECT_TRUE(a != under.end() && b != flat.end()) << "data line " << n + 1;
        if (a == under.end() || b == flat.end()) return {1, 1, 1};
        e.push_back(std::fabs(a->second / b->second / reference[n] - 1));
        effect.push_back(std::fabs(reference[n] - 1));
    }
    const Error_Spread s = Spread_Of(e), t = Spread_Of(effect);
    std::printf("[figures] %s: ratio against the reference median %.2f%%, p90 %.2f%%, max %.2f%% (the effect itself "
                "%.1f / %.1f / %.1f %%)\n",
                label.c_str(), 100 * s.median, 100 * s.p90, 100 * s.max, 100 * t.median, 100 * t.p90, 100 * t.max);
    return s;
}

TEST_P(Topography_Reference_Test, RatiosUnderAValleyASlopeAndAnEdgeHillMatchTheIndependentCode)
{
    const std::map<Datum_Key, double> flat = Calculated("flat.dat");
    ASSERT_EQ(flat.size(), 1320u);
    std::vector<double> half_space;
    for (const auto& [key, value] : flat) half_space.push_back(std::fabs(value / 100.0 - 1));
    const Error_Spread h = Spread_Of(half_space);
    std::printf("[figures] flat survey, %s: half-space median %.2f%%, p90 %.2f%%, max %.2f%%\n", Mesh_Name(GetParam()),
                100 * h.median, 100 * h.p90, 100 * h.max);
    // The default mesh keeps its flat figures (0.21 / 0.51 / 0.91 %, with room for the
    // single-precision solvers' round-off: the two solver libraries differ in the fourth
    // digit); the dense rectangular mesh, coarser round the electrodes, the grid-filling gates
    // of the road test.
    const bool dense = GetParam() == Mesh::dense;
    EXPECT_LE(h.median, dense ? 0.005 : 0.0022);
    EXPECT_LE(h.p90, dense ? 0.015 : 0.0052);
    EXPECT_LE(h.max, dense ? 0.03 : 0.0092);

    // Gates: median, p90, max. Under the edge hill the mesh's quarter-metre cells leave the
    // data with an electrode within 2 m of its crest (flanks of 35 to 45 degrees between the
    // crossings) up to 10.4 % off on every mesh type (0.26 / 2.4 / 10.4 %); the same surface on
    // a grid of finer lines meets the valley's gates (EdgeHillRatiosConvergeAsTheGridLinesAreRefined),
    // so these gates hold what the default grid reaches, not what the reference allows.
    struct Surface {
        const char* name;
        double median, p90, max;
    };
    for (const Surface& f : {Surface{"valley", 0.005, 0.015, 0.04}, Surface{"slope", 0.005, 0.015, 0.04},
                             Surface{"edgehill", 0.005, 0.026, 0.11}}) {
        SCOPED_TRACE(f.name);
        const std::string file = std::string(f.name) + ".dat";
        const Error_Spread s = Ratio_Spread(file, std::string(f.name) + "_ratio.txt", Calculated(file), flat,
                                            std::string(f.name) + ", " + Mesh_Name(GetParam()));
        EXPECT_LE(s.median, f.median);
        EXPECT_LE(s.p90, f.p90);
        EXPECT_LE(s.max, f.max);
    }
}

// The survey text `text` on grid lines that cut every interval of its own into `m`, over the
// same surface: its topography points (one at every crossing of its grid) become one point at
// every crossing of the finer grid, bilinear between the old crossings, which is the surface the
// program makes of the old points. The electrodes and data stay where they were.
std::string On_Finer_Grid(const std::string& text, int m)
{
    std::vector<std::string> lines;
    {
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    // The index of the line after the first that starts with `caption`, or the line count.
    auto line_after = [&](const std::string& caption) {
        for (size_t n = 0; n + 1 < lines.size(); ++n)
            if (lines[n].rfind(caption, 0) == 0) return n + 1;
        return lines.size();
    };
    auto numbers = [](const std::string& line) {
        std::istringstream f(line);
        std::vector<double> v;
        for (double x; f >> x;) v.push_back(x);
        return v;
    };
    auto finer = [&](const std::vector<double>& v) {
        std::vector<double> f;
        for (size_t n = 0; n + 1 < v.size(); ++n)
            for (int k = 0; k < m; ++k) f.push_back(v[n] + (v[n + 1] - v[n]) * k / m);
        f.push_back(v.back());
        return f;
    };
    auto joined = [](const std::vector<double>& v) {
        std::string t;
        char number[32];
        for (const double x : v) std::snprintf(number, sizeof number, "%s%.4f", t.empty() ? "" : " ", x), t += number;
        return t;
    };
    const size_t xline = line_after("X-location of grid lines"), yline = line_after("Y-location of grid lines");
    const std::vector<double> xs = numbers(lines[xline]), ys = numbers(lines[yline]);
    const std::vector<double> fx = finer(xs), fy = finer(ys);
    lines[line_after("Nonuniform Grid") - 2] = std::to_string(fx.size()) + "," + std::to_string(fy.size());
    lines[xline] = joined(fx);
    lines[yline] = joined(fy);

    std::string out;
    const size_t points = line_after("Topography data points");
    const bool topography = points < lines.size();
    for (size_t n = 0; n < lines.size(); ++n) {
        if (topography && n == line_after("Number of topography points")) {
            out += std::to_string(fx.size() * fy.size()) + "\n";
            continue;
        }
        if (!topography || n < points || n >= points + xs.size() * ys.size()) {
            out += lines[n] + "\n";
            continue;
        }
        if (n != points) continue;
        // The old crossings' elevations by grid index, then the finer crossings bilinear.
        std::vector<double> z(xs.size() * ys.size(), 0);
        auto index_of = [](const std::vector<double>& v, double x) {
            return size_t(std::min_element(v.begin(), v.end(), [&](double a, double b) { return std::fabs(a - x) < std::fabs(b - x); }) - v.begin());
        };
        for (size_t k = 0; k < z.size(); ++k) {
            const std::vector<double> p = numbers(lines[points + k]);
            z[index_of(ys, p[2]) * xs.size() + index_of(xs, p[1])] = p[3];
        }
        int count = 0;
        for (size_t j = 0; j < fy.size(); ++j)
            for (size_t i = 0; i < fx.size(); ++i) {
                const size_t a = std::min(i / size_t(m), xs.size() - 2), c = std::min(j / size_t(m), ys.size() - 2);
                const double u = (fx[i] - xs[a]) / (xs[a + 1] - xs[a]), v = (fy[j] - ys[c]) / (ys[c + 1] - ys[c]);
                auto at = [&](size_t di, size_t dj) { return z[(c + dj) * xs.size() + a + di]; };
                const double e = (1 - u) * (1 - v) * at(0, 0) + u * (1 - v) * at(1, 0) + (1 - u) * v * at(0, 1) + u * v * at(1, 1);
                char line[96];
                std::snprintf(line, sizeof line, "%d %.4f %.4f %.4f\n", ++count, fx[i], fy[j], e);
                out += line;
            }
    }
    return out;
}

// The edge hill's gap is the mesh's resolution, not the reference's surface: the same survey
// over the same surface on grids of half- and quarter-metre lines (the mesh's cells a half and
// a quarter of the default's) comes closer to the reference at every step, and on the finest
// grid within the gates of the valley and the slope, inside the reference's own mesh-to-mesh
// spread (up to 4.7 %). Measured: 0.26 / 2.36 / 10.3 %, 0.22 / 1.20 / 5.5 %, 0.21 / 0.94 / 3.4 %.
class Edge_Hill_Grid_Test : public Forward_Test {
protected:
    // The quarter-metre grid: 37 x 37 crossings as topography points and electrode candidates.
    void Adjust_Limits(Limits_Record& lim) override
    {
        lim.elec_max = 1400;
        lim.max_grid_xy = 1600;
        lim.nmodel_max = 16000;
    }

    std::map<Datum_Key, double> Calculated_On(const std::string& file, int m)
    {
        Read_For_Forward_Model(On_Finer_Grid(File_Text(reference_folder + file), m), 0, 0, 0);
        return Calculated_Values(*ds, file + " on grid lines 1/" + std::to_string(m) + " m");
    }
};

TEST_F(Edge_Hill_Grid_Test, EdgeHillRatiosConvergeAsTheGridLinesAreRefined)
{
    Error_Spread previous{1, 1, 1};
    for (const int m : {1, 2, 4}) {
        SCOPED_TRACE(m);
        const std::map<Datum_Key, double> flat = Calculated_On("flat.dat", m);
        ASSERT_EQ(flat.size(), 1320u);
        const Error_Spread s = Ratio_Spread("edgehill.dat", "edgehill_ratio.txt", Calculated_On("edgehill.dat", m), flat,
                                            "edgehill, grid lines 1/" + std::to_string(m) + " m");
        EXPECT_LT(s.p90, previous.p90);
        EXPECT_LT(s.max, 0.7 * previous.max);
        previous = s;
    }
    EXPECT_LE(previous.median, 0.005);
    EXPECT_LE(previous.p90, 0.015);
    EXPECT_LE(previous.max, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Meshes, Topography_Reference_Test, ::testing::Values(Mesh::levels, Mesh::cells, Mesh::dense),
                         [](const ::testing::TestParamInfo<Mesh>& p) {
                             return std::string(p.param == Mesh::levels ? "AdaptiveByLevels"
                                                : p.param == Mesh::cells ? "AdaptiveByCells"
                                                                         : "DenseRectangular");
                         });

} // namespace
