// Electrodes in boreholes: the forward model of a cross-hole survey against the exact values of
// a buried point source and its image, on the default and the rectangular mesh, for two grid
// spacings and the vertical mesh sizes; and the mesh levels that put every electrode depth on a
// node level.
#include "forward/forward_model.h"

#include "borehole_survey.h"
#include "data/survey_file_reading.h"
#include "earth_models.h"
#include "forward_fixture.h"
#include "inversion/inversion_driver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

class Borehole_Test : public Forward_Test {
protected:
    void Adjust_Limits(Limits_Record& lim) override
    {
        lim.nodes_z_max = 200;
        lim.nodes_max = 4000000;
        lim.max_layers = 30;
    }

    // Reads the survey and sets it up as an inversion run does before its first forward model:
    // the run's settings (buried electrodes keep at most one trimmed buffer block), the mesh
    // levels and the mesh of `dense_rect` (0 the default mesh, 1 the rectangular one).
    void Read(const Borehole_Layout& l, int32_t dense_rect, int32_t meshz = 0, int32_t uniform_z_layer = 3,
              bool settings_read = false)
    {
        data = Borehole_Data(l);
        Read_Text(Borehole_Survey_Text(l, data), dense_rect, meshz, uniform_z_layer, settings_read);
    }

    void Read_Text(const std::string& text, int32_t dense_rect, int32_t meshz = 0, int32_t uniform_z_layer = 3,
                   bool settings_read = false)
    {
        Read_Settings(text, dense_rect, meshz, uniform_z_layer, settings_read);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(ds->Set_Model_Mesh_XYZ(), 0);
        ASSERT_EQ(ds->Call_Start_SemiStructured(), 0);
        Ready_Forward_Runs(rm, ydiff);
    }

    // The survey read and the run's settings made, up to the memory check of a run.
    void Read_Settings(const std::string& text, int32_t dense_rect, int32_t meshz, int32_t uniform_z_layer,
                       bool settings_read)
    {
        Load(text);
        ds->nbatch = 0;
        ASSERT_EQ(Parse_Data_File(*ds, nullptr), 0) << Last_Box_Text();
        Adjust_Inversion_Settings_File(*ds, nullptr);
        ds->Model_grid.meshz = meshz;
        ds->Model_grid.uniform_z_layer = uniform_z_layer;
        ds->Semistructured.use_dense_rect_mesh = dense_rect;
        if (settings_read) ds->Set_Adaptive_Mesh_Type();
        if (mesh_type > 0) ds->Semistructured.type_ss_mesh = mesh_type, ds->Semistructured.type_ss_ver = mesh_version;
        ASSERT_EQ(Inversion_Set_Initial_Inversion_Settings(*ds, folder.c_str()), 0);
        ASSERT_EQ(ds->Set_Inversion_Model_Settings(nullptr), 0) << Last_Box_Text();
    }

    int32_t mesh_type = 0, mesh_version = 0; // the adaptive mesh's type and version when above 0

    // The forward model of a 100 ohm-m half-space; the spread of |rho_a / 100 - 1| by datum.
    Error_Spread Half_Space_Errors()
    {
        const Model_Grid& g = ds->Model_grid;
        std::vector<float> rt(size_t(g.nmodel_blocks + 1), 100.0f);
        float misfit = -1;
        EXPECT_EQ(Forward_Model_Real(*ds, 0, rt.data(), rm.data(), nullptr, &misfit, ydiff.data(), nullptr), 0)
            << Last_Box_Text();
        std::vector<double> e;
        for (int32_t i = 0; i < ds->mdata; ++i) e.push_back(std::fabs(rm[i] / 100.0 - 1.0));
        return Spread_Of(e);
    }

    std::vector<Borehole_Datum> data;
    std::vector<float> rm, ydiff;
};

struct Mesh_Case {
    const char* name;
    int32_t dense_rect;
    double spacing;
    double median; // gate of the median error
    bool settings_read = false; // the mesh a settings file or the mesh dialog sets
};

// The gate on the default and the rectangular mesh, 1 m and 0.5 m grid lines, and on the default
// mesh as a settings file or the mesh dialog sets it; and a finer vertical mesh is never worse
// than a coarser one by more than a fifth.
TEST_F(Borehole_Test, HalfSpaceAcrossAndAlongTheHoles)
{
    // On the rectangular mesh the cross-hole data between these holes, which stand on the outer
    // grid lines, read 0.6 % low on 1 m lines (cause not found); its p90 and largest errors are
    // the lowest of all.
    const Mesh_Case cases[] = {{"default", 0, 1.0, 0.005},
                               {"default", 0, 0.5, 0.005},
                               {"rectangular", 1, 1.0, 0.0075},
                               {"rectangular", 1, 0.5, 0.005},
                               {"default after a settings file", 0, 1.0, 0.005, true},
                               {"default after a settings file", 0, 0.5, 0.005, true}};
    for (const Mesh_Case& c : cases) {
        Error_Spread previous;
        // The default and the finest vertical mesh on 1 m grid lines; 0.5 m lines at the default.
        const std::vector<int32_t> sizes = c.spacing == 1.0 ? std::vector<int32_t>{1, 3} : std::vector<int32_t>{1};
        for (const int32_t meshz : sizes) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.spacing) + " m, vertical " +
                         std::to_string(meshz));
            TearDown();
            SetUp();
            Borehole_Layout l;
            l.grid_spacing = c.spacing;
            Read(l, c.dense_rect, meshz, 3, c.settings_read);
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_EQ(ds->mdata, int32_t(data.size()));
            const Error_Spread s = Half_Space_Errors();
            std::printf("[figures] cross-hole half-space, %s mesh, %.1f m grid lines, vertical mesh %d: %d data, %d "
                        "nodes, %d levels, median %.2f%%, p90 %.2f%%, max %.2f%%\n",
                        c.name, c.spacing, meshz, ds->mdata, ds->Semistructured.number_nodes_ss, ds->Model_grid.lz,
                        100 * s.median, 100 * s.p90, 100 * s.max);
            EXPECT_LE(s.median, c.median);
            EXPECT_LE(s.p90, 0.02);
            EXPECT_LE(s.max, 0.04);
            if (meshz > sizes.front()) {
                EXPECT_LE(s.p90, 1.2 * previous.p90);
                EXPECT_LE(s.max, 1.2 * previous.max);
            }
            previous = s;
        }
    }
}

// Every electrode depth is a node level, and an electrode is tied to the one node under it; the
// setting of nodes between adjacent electrodes sets the levels between them, with as many more
// as keep the vertical spacing within two thirds of the horizontal one (5 between electrodes 1 m
// apart on 1 m grid lines).
TEST_F(Borehole_Test, ElectrodeDepthsAreNodeLevels)
{
    for (const int32_t between : {2, 3, 4}) {
        SCOPED_TRACE(between);
        TearDown();
        SetUp();
        Borehole_Layout l;
        Read(l, 1, 1, between);
        ASSERT_FALSE(HasFatalFailure());
        const Model_Grid& g = ds->Model_grid;
        for (int32_t e = 0; e < ds->num_point_elecs; ++e) {
            const Point_Electrode& p = ds->point_elec[e];
            EXPECT_EQ(p.elec_int.elec_number_nodes, 1) << e;
            EXPECT_NEAR(g.zmesh[p.node_k - g.nwater - 1], p.dloc, 1e-4) << e;
        }
        // Between the electrodes at 7 and 8 m lie that many levels, evenly spaced.
        std::vector<float> inside;
        for (int32_t k = 0; k < g.lz; ++k)
            if (g.zmesh[k] > 7.0001f && g.zmesh[k] < 7.9999f) inside.push_back(g.zmesh[k]);
        ASSERT_EQ(inside.size(), size_t(std::max(between, 5)));
        for (size_t k = 0; k < inside.size(); ++k) EXPECT_NEAR(inside[k], 7.0 + (k + 1.0) / (inside.size() + 1), 1e-4);
        EXPECT_GE(ds->Semistructured.Fine_Levels(), g.deepest_electrode_level + 2);
    }
}

// Two holes as users lay them out: 4 m apart inside 1 m grid lines, depths of the second hole
// `offset` deeper, a surface line when `surface_spacing` is above 0, the user's layer depths when
// given; cross-hole, in-hole, surface-to-hole and surface data.
struct Two_Hole_Layout {
    const char* name;
    double spacing;            // electrodes at spacing, 2 spacing, ... `depth` m
    double depth;
    double offset = 0;         // the second hole's depths lie this much deeper
    double surface_spacing = 0;
    std::vector<double> user_depths = {};
    double grid = 1.0;         // grid lines this far apart, 0 to 6 m in x and 0 to 2 m in y
    // Largest median, p90 and max error against the exact half-space.
    double median = 0.007, p90 = 0.02, max = 0.04;
};

std::vector<Buried_Point> Two_Hole_Electrodes(const Two_Hole_Layout& l, std::vector<Buried_Point> (&holes)[2],
                                              std::vector<Buried_Point>& surface)
{
    const int n = int(std::lround(l.depth / l.spacing));
    for (int h = 0; h < 2; ++h)
        for (int k = 1; k <= n; ++k) holes[h].push_back({h == 0 ? 1.0 : 5.0, 1.0, k * l.spacing + h * l.offset});
    if (l.surface_spacing > 0)
        for (double x = 0; x <= 6.0001; x += l.surface_spacing) surface.push_back({x, 1.0, 0.0});
    std::vector<Buried_Point> all = holes[0];
    all.insert(all.end(), holes[1].begin(), holes[1].end());
    all.insert(all.end(), surface.begin(), surface.end());
    return all;
}

std::vector<Borehole_Datum> Two_Hole_Data(const std::vector<Buried_Point> (&holes)[2],
                                          const std::vector<Buried_Point>& surface)
{
    std::vector<Borehole_Datum> data;
    auto keep = [&](const Borehole_Datum& d) {
        if (std::fabs(Borehole_Transfer(d)) >= 0.02 * Borehole_Largest_Term(d)) data.push_back(d);
    };
    const std::vector<Buried_Point>&a = holes[0], &b = holes[1];
    const size_t n = a.size();
    for (size_t i = 0; i + 1 < n; i += 2)
        for (size_t j = 0; j + 1 < n; j += 2) {
            keep({4, a[i], a[i + 1], b[j], b[j + 1], 0});
            keep({4, a[i], b[j], a[i + 1], b[j + 1], 1});
        }
    for (const std::vector<Buried_Point>& h : holes) {
        for (size_t i = 0; i + 3 < n; ++i) keep({4, h[i], h[i + 1], h[i + 2], h[i + 3], 2});
        for (size_t s = 1; s <= 2; ++s)
            for (size_t i = 0; i + 3 * s < n; ++i) keep({4, h[i], h[i + 3 * s], h[i + s], h[i + 2 * s], 2});
    }
    const size_t m = surface.size();
    for (size_t k = 0; k + 1 < m; k += 2)
        for (const std::vector<Buried_Point>& h : holes)
            for (size_t i = 0; i + 1 < std::min<size_t>(n, 6); ++i) keep({4, surface[k], surface[k + 1], h[i], h[i + 1], 1});
    for (size_t gap = 1; gap <= 3; ++gap)
        for (size_t k = 0; k + gap + 2 < m; ++k)
            keep({4, surface[k], surface[k + 1], surface[k + gap + 1], surface[k + gap + 2], 1});
    return data;
}

// Users' layouts against the exact half-space, on the default and the rectangular mesh: depths
// that differ between the holes by millimetres to centimetres, a user's layer boundary 3 mm from
// an electrode, the program's own layers among electrodes every 1 m and every 0.5 m, surface
// lines. Every electrode lies on a level or within a tenth of an interval of one, neighbouring
// intervals differ by at most 2.6 times and offsets add no levels; the offsets and the user's
// boundary read no worse than the equal depths. Electrodes 1 m apart on 1 m grid lines read
// within 2 % (p90) and 4 % (max); the median stays above 0.5 % (0.5 to 0.7 %), set by the
// in-hole arrays: their shortest dipoles read 1.2 to 1.5 % high and the Wenner arrays 0.5 to
// 0.8 % off, as much as on the wider grid of FineCellsStayAroundTheHoles, whose lower median comes
// from its larger share of cross-hole data. The surface line's shortest dipole-dipole data read
// 2.5 % high on both meshes. Electrodes 0.5 m apart
// need grid lines 0.5 m apart for the same accuracy: the horizontal node spacing is a quarter of
// the grid interval, and no vertical spacing makes up for one half the electrode spacing (their
// in-hole and surface dipoles read several per cent high on 1 m lines).
TEST_F(Borehole_Test, UsersLayoutsOnTheirLevels)
{
    const Two_Hole_Layout layouts[] = {
        {"equal depths", 1.0, 8.0},
        {"3 mm deeper", 1.0, 8.0, 0.003},
        {"1 cm deeper", 1.0, 8.0, 0.01},
        {"2 cm deeper", 1.0, 8.0, 0.02},
        {"user boundary 3 mm above an electrode", 1.0, 8.0, 0, 0, {0.6, 1.3, 2.1, 2.997, 4.0, 5.2, 6.5, 8.0, 9.5}},
        {"1 m, surface line", 1.0, 8.0, 0, 1.0, {}, 1.0, 0.008, 0.025},
        {"0.5 m, surface line, 0.5 m grid lines", 0.5, 6.0, 0, 0.5, {}, 0.5},
        {"0.5 m, surface line, 1 m grid lines", 0.5, 6.0, 0, 0.5, {}, 1.0, 0.03, 0.08, 0.13},
        {"0.5 m, surface line 1 m apart, 1 m grid lines", 0.5, 6.0, 0, 1.0, {}, 1.0, 0.03, 0.08, 0.08},
    };
    size_t equal_levels = 0;
    Error_Spread equal[2];
    for (const Two_Hole_Layout& l : layouts)
        for (const int32_t dense_rect : {0, 1}) {
            SCOPED_TRACE(std::string(l.name) + (dense_rect ? ", rectangular mesh" : ", default mesh"));
            TearDown();
            SetUp();
            std::vector<Buried_Point> holes[2], surface;
            const std::vector<Buried_Point> electrodes = Two_Hole_Electrodes(l, holes, surface);
            data = Two_Hole_Data(holes, surface);
            std::vector<double> x_lines, y_lines;
            for (int k = 0; k * l.grid <= 6.0001; ++k) x_lines.push_back(k * l.grid);
            for (int k = 0; k * l.grid <= 2.0001; ++k) y_lines.push_back(k * l.grid);
            Read_Text(Buried_Survey_Text(x_lines, y_lines, electrodes, data, l.user_depths), dense_rect, 1, 2);
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_EQ(ds->mdata, int32_t(data.size()));
            const Model_Grid& g = ds->Model_grid;
            const std::vector<float>& z = g.borehole_levels;
            ASSERT_GE(z.size(), 3u);
            // Electrodes on their levels, within the stated tolerance.
            double off = 0;
            for (const Buried_Point& e : electrodes) {
                if (e.depth <= 0) continue;
                const double depth = e.depth / ds->spxx; // the levels are in normalised units
                const size_t k = size_t(std::lower_bound(z.begin(), z.end(), float(depth)) - z.begin());
                const double below = k < z.size() ? z[k] - depth : 1e9;
                const double above = k > 0 ? depth - z[k - 1] : 1e9;
                const double interval = k > 0 && k < z.size() ? z[k] - z[k - 1] : 1;
                off = std::max(off, std::min(std::fabs(below), std::fabs(above)) / interval);
            }
            EXPECT_LE(off, 0.1);
            double thinnest = 1;
            for (size_t k = 1; k + 1 < z.size(); ++k)
                thinnest = std::min(thinnest, double(std::min(z[k] - z[k - 1], z[k + 1] - z[k])) /
                                                  std::max(z[k] - z[k - 1], z[k + 1] - z[k]));
            EXPECT_GE(thinnest, 0.38);
            if (l.spacing == 1.0 && l.surface_spacing == 0 && l.user_depths.empty()) {
                if (l.offset == 0) equal_levels = z.size();
                EXPECT_LE(z.size(), equal_levels + 2);
            }
            const Error_Spread s = Half_Space_Errors();
            std::printf("[figures] two holes, %s, %s mesh: %d data, %d nodes, %zu levels (electrodes off a level by "
                        "%.3f of an interval at most, thinnest neighbour ratio %.2f), median %.2f%%, p90 %.2f%%, "
                        "max %.2f%%\n",
                        l.name, dense_rect ? "rectangular" : "default", ds->mdata, ds->Semistructured.number_nodes_ss,
                        z.size(), off, thinnest, 100 * s.median, 100 * s.p90, 100 * s.max);
            const bool reference = l.spacing == 1.0 && l.surface_spacing == 0;
            if (reference && l.offset == 0 && l.user_depths.empty()) equal[dense_rect] = s;
            if (reference) {
                EXPECT_LE(s.median, equal[dense_rect].median + 0.0015);
                EXPECT_LE(s.p90, equal[dense_rect].p90 + 0.004);
                EXPECT_LE(s.max, equal[dense_rect].max + 0.004);
            }
            EXPECT_LE(s.median, l.median);
            EXPECT_LE(s.p90, l.p90);
            EXPECT_LE(s.max, l.max);
        }
}

// The fine blocks stay around and between the holes: on a grid much wider than the holes'
// reach, and with holes near its edge or three holes off one line, the default mesh reads the
// exact half-space as the narrow grid of the two-hole table does (errors set by the horizontal
// spacing of 1 m lines), with well under the nodes the same levels hold across the lattice (the
// rectangular mesh's; the mesh fine across the whole lattice down the holes held more).
TEST_F(Borehole_Test, FineCellsStayAroundTheHoles)
{
    struct Layout {
        const char* name;
        std::vector<Buried_Point> holes; // collars; electrodes at 1 .. 8 m
    };
    const Layout layouts[] = {{"two holes 4 m apart in a 12 x 6 m grid", {{4, 3, 0}, {8, 3, 0}}},
                              {"three holes off one line", {{3, 2, 0}, {8, 2, 0}, {6, 5, 0}}},
                              {"a hole 0.5 m inside the grid edge", {{0.5, 3, 0}, {5, 3, 0}}}};
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        TearDown();
        SetUp();
        std::vector<std::vector<Buried_Point>> holes;
        std::vector<Buried_Point> electrodes;
        for (const Buried_Point& c : l.holes) {
            holes.emplace_back();
            for (int k = 1; k <= 8; ++k) holes.back().push_back({c.x, c.y, double(k)});
            electrodes.insert(electrodes.end(), holes.back().begin(), holes.back().end());
        }
        data.clear();
        auto keep = [&](const Borehole_Datum& d) {
            if (std::fabs(Borehole_Transfer(d)) >= 0.02 * Borehole_Largest_Term(d)) data.push_back(d);
        };
        for (size_t a = 0; a < holes.size(); ++a) {
            const std::vector<Buried_Point>& h = holes[a];
            for (size_t i = 0; i + 3 < h.size(); ++i) {
                keep({4, h[i], h[i + 1], h[i + 2], h[i + 3], 2});
                keep({4, h[i], h[i + 3], h[i + 1], h[i + 2], 2});
            }
            for (size_t b = a + 1; b < holes.size(); ++b)
                for (size_t i = 0; i + 1 < h.size(); i += 2)
                    for (size_t j = 0; j + 1 < holes[b].size(); ++j) {
                        keep({4, h[i], h[i + 1], holes[b][j], holes[b][j + 1], 0});
                        keep({4, h[i], holes[b][j], h[i + 1], holes[b][j + 1], 1});
                    }
        }
        Read_Text(Buried_Survey_Text({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {0, 1, 2, 3, 4, 5, 6}, electrodes,
                                     data),
                  0, 1, 2);
        ASSERT_FALSE(HasFatalFailure());
        const Model_Grid& g = ds->Model_grid;
        const SemiStructured& ss = ds->Semistructured;
        const double lattice = double(g.lx) * g.ly * (g.lz + g.nwater);
        const Error_Spread s = Half_Space_Errors();
        std::printf("[figures] %s: %d data, %d nodes (%.0f %% of the lattice's), median %.2f%%, p90 %.2f%%, max "
                    "%.2f%%\n",
                    l.name, ds->mdata, ss.number_nodes_ss, 100 * ss.number_nodes_ss / lattice, 100 * s.median,
                    100 * s.p90, 100 * s.max);
        EXPECT_LE(ss.number_nodes_ss, 0.6 * lattice);
        EXPECT_LE(s.median, 0.01);
        EXPECT_LE(s.p90, 0.035);
        EXPECT_LE(s.max, 0.05);
    }
}

// A run whose buried-electrode mesh needs more memory than the machine has is refused before
// any work, with how much and what to change; a survey that fits goes on. The estimate's node
// count is checked against the mesh the forward model then solves, on the default mesh, the
// rectangular one and the adaptive mesh of type 1 version 0: within 10 %.
TEST_F(Borehole_Test, MemoryOfTheBuriedElectrodeMeshIsChecked)
{
    struct Case {
        const char* name;
        double spacing, depth, budget_gb;
        bool refused;
        int32_t dense_rect = 0, type = 0, version = 0;
    };
    const Case cases[] = {{"a string every 0.1 m to 8 m in two holes, 0.4 GB", 0.1, 8.0, 0.4, true},
                          {"a string every 0.1 m to 8 m in two holes, 2 GB", 0.1, 8.0, 2, false},
                          {"electrodes every metre to 8 m, 0.1 GB", 1.0, 8.0, 0.1, true},
                          {"electrodes every metre to 8 m, 4 GB", 1.0, 8.0, 4, false},
                          {"electrodes every metre to 8 m, mesh type 1 version 0, 4 GB", 1.0, 8.0, 4, false, 0, 1, 0},
                          {"electrodes every metre to 8 m, rectangular mesh, 4 GB", 1.0, 8.0, 4, false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        mesh_type = c.type;
        mesh_version = c.version;
        const Two_Hole_Layout l{c.name, c.spacing, c.depth};
        std::vector<Buried_Point> holes[2], surface;
        const std::vector<Buried_Point> electrodes = Two_Hole_Electrodes(l, holes, surface);
        data = Two_Hole_Data(holes, surface);
        if (data.size() > 3000) data.resize(3000);
        Read_Settings(Buried_Survey_Text({0, 1, 2, 3, 4, 5, 6}, {0, 1, 2}, electrodes, data), c.dense_rect, 1, 2,
                      false);
        ASSERT_FALSE(HasFatalFailure());
        const int64_t need = ds->Buried_Electrode_Solve_Bytes();
        const double estimated = ds->Buried_Electrode_Node_Count();
        ds->Data_lim_sys.Mem_free_byte = int64_t(c.budget_gb * 1024 * 1024 * 1024);
        const size_t boxes = Message_Box_Transcript().size();
        std::printf("[figures] %s: %d levels, estimated %.2f GB\n", c.name, ds->Model_grid.lz, need / 1073741824.0);
        EXPECT_EQ(ds->Forward_Model_Memory_Check(nullptr), c.refused ? 1 : 0);
        if (c.refused) {
            ASSERT_EQ(Message_Box_Transcript().size(), boxes + 1);
            const std::string text = Message_Box_Transcript().back().text;
            EXPECT_NE(text.find("GB of memory"), std::string::npos) << text;
            EXPECT_NE(text.find("fewer nodes between adjacent borehole electrodes, fewer layers or coarser grid lines"),
                      std::string::npos)
                << text;
        } else {
            EXPECT_EQ(Message_Box_Transcript().size(), boxes);
            TearDown();
            SetUp();
            Read_Text(Buried_Survey_Text({0, 1, 2, 3, 4, 5, 6}, {0, 1, 2}, electrodes, data), c.dense_rect, 1, 2);
            ASSERT_FALSE(HasFatalFailure());
            Half_Space_Errors();
            const double nodes = ds->Semistructured.number_nodes_ss;
            std::printf("[figures] %s: %.0f nodes solved, %.0f estimated\n", c.name, nodes, estimated);
            EXPECT_GT(estimated, 0.9 * nodes);
            EXPECT_LT(estimated, 1.1 * nodes);
        }
    }
}

// A hole whose shallowest electrode lies close under a surface line: no mesh interval under the
// surface is thinner than half the horizontal node spacing (0.125 m on 1 m grid lines). A level
// one electrode interval above the shallowest electrode, or on an electrode shallower than
// that, would leave flat cells under every surface electrode (the surface dipole-dipole data
// read up to 40 % high with the first level 0.0375 m down, 52 % with an electrode at 0.03 m);
// such an electrode is spread over the levels around it instead, which costs its own in-hole
// data a few per cent. Electrodes every 0.37 m from `first` in a hole 2 m beside a line of 1 m
// electrodes, 1 m grid lines, default mesh, exact half-space.
TEST_F(Borehole_Test, ShallowElectrodeLeavesTheSurfaceCellsWhole)
{
    struct Case {
        double first;   // the shallowest electrode's depth
        bool on_level;  // whether it is a level of its own
        double in_hole; // the in-hole data's largest error
    };
    const Case cases[] = {{0.03, false, 0.03}, {0.05, false, 0.06}, {0.1, false, 0.06},
                          {0.13, true, 0.03},  {0.2, true, 0.03},   {0.34, true, 0.03}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        TearDown();
        SetUp();
        std::vector<Buried_Point> hole, surface;
        for (int k = 0; k < 21; ++k) hole.push_back({3.0, 5.0, c.first + 0.37 * k});
        for (int k = 0; k <= 10; ++k) surface.push_back({double(k), 3.0, 0.0});
        data.clear();
        auto keep = [&](const Borehole_Datum& d) {
            if (std::fabs(Borehole_Transfer(d)) >= 0.02 * Borehole_Largest_Term(d)) data.push_back(d);
        };
        for (size_t i = 0; i + 3 < hole.size(); ++i) keep({4, hole[i], hole[i + 1], hole[i + 2], hole[i + 3], 2});
        for (size_t k = 0; k + 1 < surface.size(); k += 2)
            for (size_t i = 0; i + 1 < 6; ++i) keep({4, surface[k], surface[k + 1], hole[i], hole[i + 1], 1});
        for (size_t gap = 1; gap <= 3; ++gap)
            for (size_t k = 0; k + gap + 2 < surface.size(); ++k)
                keep({4, surface[k], surface[k + 1], surface[k + gap + 1], surface[k + gap + 2], 1});
        std::vector<Buried_Point> electrodes = hole;
        electrodes.insert(electrodes.end(), surface.begin(), surface.end());
        Read_Text(Buried_Survey_Text({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {0, 1, 2, 3, 4, 5, 6}, electrodes, data), 0, 1,
                  3);
        ASSERT_FALSE(HasFatalFailure());
        const std::vector<float>& z = ds->Model_grid.borehole_levels;
        ASSERT_GE(z.size(), 2u);
        EXPECT_GE(z[1] * ds->spxx, 0.125 - 1e-4);
        const bool level = std::any_of(z.begin(), z.end(), [&](float l) { return std::fabs(l * ds->spxx - c.first) < 1e-4; });
        EXPECT_EQ(level, c.on_level);
        Half_Space_Errors();
        std::vector<double> on_surface, in_hole;
        for (int32_t i = 0; i < ds->mdata; ++i) {
            const Data_Point& p = ds->data_point[i];
            const double e = std::fabs(rm[i] / 100.0 - 1.0);
            if (p.zc1 == 0 && p.zc2 == 0 && p.zp1 == 0 && p.zp2 == 0) on_surface.push_back(e);
            else if (p.zc1 > 0 && p.zc2 > 0) in_hole.push_back(e);
        }
        const Error_Spread s = Spread_Of(on_surface), h = Spread_Of(in_hole);
        std::printf("[figures] shallowest electrode at %.2f m, first level %.4f m: surface data median %.2f%% max "
                    "%.2f%%, in-hole median %.2f%% max %.2f%%\n",
                    c.first, z[1] * ds->spxx, 100 * s.median, 100 * s.max, 100 * h.median, 100 * h.max);
        EXPECT_LE(s.max, 0.06);
        EXPECT_LE(h.max, c.in_hole);
    }
}


// A line of electrodes buried a little under the surface (a trench, spikes driven in): the
// program's layers then end at the electrodes' depth, and a model of one layer must still own
// the mesh below it (the cells there belonged to no block and carried no current: every datum
// read 3 to 8 times too high); and the program's layer boundary 0.075 m under a line 1 m deep
// goes onto the electrodes' level rather than leave flat cells under them (its shortest
// dipole-dipole data read 9 % high). Dipole-dipole (n = 1 ... 6) and Wenner data of 11
// electrodes 1 m apart at one depth, 1 m grid lines, exact half-space, both meshes.
TEST_F(Borehole_Test, LineBuriedCloseUnderTheSurface)
{
    for (const double depth : {0.05, 0.2, 0.5, 1.0, 2.0})
        for (const int32_t dense_rect : {0, 1}) {
            SCOPED_TRACE(testing::Message() << depth << " m, rectangular " << dense_rect);
            TearDown();
            SetUp();
            std::vector<Buried_Point> line;
            for (int k = 0; k <= 10; ++k) line.push_back({double(k), 3.0, depth});
            data.clear();
            for (size_t n = 1; n <= 6; ++n)
                for (size_t k = 0; k + n + 2 < line.size(); ++k)
                    data.push_back({4, line[k], line[k + 1], line[k + n + 1], line[k + n + 2], 1});
            for (size_t a = 1; a <= 3; ++a)
                for (size_t k = 0; k + 3 * a < line.size(); ++k)
                    data.push_back({4, line[k], line[k + 3 * a], line[k + a], line[k + 2 * a], 1});
            Read_Text(Buried_Survey_Text({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {0, 1, 2, 3, 4, 5, 6}, line, data),
                      dense_rect, 1, 3);
            ASSERT_FALSE(HasFatalFailure());
            const Error_Spread s = Half_Space_Errors();
            std::printf("[figures] line buried %.2f m, %s mesh: %d layers, %d data, median %.2f%%, p90 %.2f%%, max "
                        "%.2f%%\n",
                        depth, dense_rect ? "rectangular" : "default", ds->Model_grid.nlayers, ds->mdata,
                        100 * s.median, 100 * s.p90, 100 * s.max);
            EXPECT_LE(s.median, 0.01);
            EXPECT_LE(s.p90, 0.04);
            EXPECT_LE(s.max, 0.04);
        }
}

} // namespace
