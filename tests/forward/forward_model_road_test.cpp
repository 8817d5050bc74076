// The forward model end to end on surveys read by the real readers: accuracy against a
// homogeneous half-space and a two-layer earth, reciprocity, dipole against point sources,
// the two solver roads (every pair and node potential, with their residuals, and a dense
// double solve of a small mesh), the source
// list, the time-series driver and the failures that stop the road.
#include "forward/forward_model.h"

#include "data/survey_file_reading.h"
#include "forward/block_solver.h"
#include "earth_models.h"
#include "forward_fixture.h"
#include "forward_mesh_fixture.h"
#include "mesh_conformity.h"

#include "platform/drives.h"
#include "platform/nested_dissection.h"

#include <algorithm>
#include <array>
#include <tuple>
#include <cmath>
#include <complex>
#include <cstdio>
#include <map>
#include <string>

extern "C" void zgesv_(const int* n, const int* nrhs, std::complex<double>* a, const int* lda, int* ipiv,
                       std::complex<double>* b, const int* ldb, int* info);

namespace {

class Road_Test : public Forward_Test {
protected:
    std::vector<float> rt, rm, ydiff;
    float misfit = -1;

    // The survey of `data` over an nx x ny electrode grid, read and set up as the read command
    // leaves it, and the run's data settings. `buffers` > 0 sets the side and bottom buffer
    // nodes (a smaller mesh); `dense_rect` 1 asks for the rectangular mesh and
    // `complex_model` for complex conductivities.
    void Read(int nx, int ny, const std::vector<Grid_Datum>& data, int32_t buffers = 0, int32_t dense_rect = 0,
              bool complex_model = false)
    {
        Load(Grid_Survey_Text(nx, ny, 1.0, data, 100, margin));
        ds->nbatch = 0;
        if (buffers > 0) {
            ds->Model_grid.ixfirst_normal = ds->Model_grid.jyfirst_normal = buffers;
            ds->Model_grid.nbot_buf_base = buffers;
        }
        ASSERT_EQ(Parse_Data_File(*ds, nullptr), 0) << Last_Box_Text();
        if (settings_read) ds->Set_Adaptive_Mesh_Type();
        Adjust_Inversion_Settings_File(*ds, nullptr);
        ASSERT_EQ(ds->Set_Model_Mesh_XYZ(), 0);
        ASSERT_EQ(ds->Set_Model_Layers_And_Mesh(), 0);
        ds->Semistructured.use_dense_rect_mesh = dense_rect;
        if (complex_model) ds->Model_grid.Potential_pairs.ipcmplx = 1;
        ASSERT_EQ(ds->Call_Start_SemiStructured(), 0);
        Ready_Forward_Runs(rm, ydiff);
    }

    // Depth of the bottom of model layer L.
    double Layer_Bottom(int L) const { return ds->Model_grid.zdepth[L]; }

    // The model: rho1 above depth h, rho2 below (h <= 0: rho1 everywhere).
    void Model(float rho1, float rho2, double h)
    {
        const Model_Grid& g = ds->Model_grid;
        rt.assign(size_t(g.nmodel_blocks + 1), rho1);
        for (int32_t k = 0; k < g.nmodel_blocks; ++k)
            if (h > 0 && 0.5 * (double(g.blocks[k].z[0]) + g.blocks[k].z[4]) > h) rt[k] = rho2;
    }

    int32_t Run() { return Forward_Model_Real(*ds, 0, rt.data(), rm.data(), nullptr, &misfit, ydiff.data(), nullptr); }

    struct Figures {
        double median = 0, p90 = 0;
        int count = 0;
    };

    // Median and 90th percentile of |rm - oracle| / oracle per kind of array.
    std::array<Figures, 3> Errors(double rho1, double rho2, double h) const
    {
        std::array<std::vector<double>, 3> e;
        for (int32_t i = 0; i < ds->mdata; ++i) {
            const Grid_Datum d = Datum_Of(ds->data_point[i]);
            const double expected = Two_Layer_Apparent_Resistivity(d, rho1, rho2, h);
            e[d.kind].push_back(std::fabs(rm[i] - expected) / expected);
        }
        std::array<Figures, 3> f;
        for (int k = 0; k < 3; ++k) {
            const Error_Spread s = Spread_Of(e[k]);
            f[k] = {s.median, s.p90, int(e[k].size())};
        }
        return f;
    }

    void Expect_Gate(const char* model, double rho1, double rho2, double h, double median, double p90)
    {
        static const char* names[3] = {"pole-pole", "Wenner", "dipole-dipole"};
        const auto f = Errors(rho1, rho2, h);
        for (int k = 0; k < 3; ++k) {
            std::printf("[figures] %s %dx%d %s: %d data, median %.2f%%, p90 %.2f%%\n", model, nx, ny, names[k],
                        f[k].count, 100 * f[k].median, 100 * f[k].p90);
            EXPECT_GT(f[k].count, 0);
            EXPECT_LE(f[k].median, median) << model << " " << names[k];
            EXPECT_LE(f[k].p90, p90) << model << " " << names[k];
        }
    }

    // The gx x gy survey with electrodes on every grid line and no spare lines, read for the
    // mesh by cells (as once a settings file was read) or by levels (the initial mesh), with
    // `Type of mesh` dense_rect (0 the adaptive mesh, 2 the regular semi-structured one).
    std::vector<Grid_Datum> Read_Grid_Filling_Survey(bool by_cells, int32_t dense_rect = 0, int gx = 10,
                                                     int gy = 10)
    {
        settings_read = by_cells;
        nx = gx;
        ny = gy;
        margin = 0;
        std::vector<Grid_Datum> data = Grid_Filling_Data(nx, ny, 1.0);
        Read(nx, ny, data, 0, dense_rect);
        return data;
    }

    int nx = 0, ny = 0;
    int margin = 2; // spare grid lines beyond the electrodes on every side
    // The mesh every run has once a settings file was read (the adaptive mesh built from the
    // mesh-cell table), not the data set's initial one.
    bool settings_read = false;
};

// Accuracy on the default (adaptive) mesh for two sizes of electrode grid.
class Accuracy_Test : public Road_Test, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(Accuracy_Test, HalfSpaceAndTwoLayerEarth)
{
    std::tie(nx, ny) = GetParam();
    Read(nx, ny, Grid_Data(nx, ny, 1.0, 6));
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(ds->Semistructured.use_dense_rect_mesh, 0);

    Model(100, 100, 0);
    ASSERT_EQ(Run(), 0);
    Expect_Gate("half-space", 100, 100, 0, 0.02, 0.05);
    EXPECT_FALSE(Exists(ds->v_file));
    EXPECT_FALSE(Exists(ds->LS_method.jacobfx_file));

    // Conductive and resistive basement below the bottom of model layer 2.
    const double h = Layer_Bottom(2);
    for (float basement : {10.0f, 1000.0f}) {
        Model(100, basement, h);
        ASSERT_EQ(Run(), 0);
        Expect_Gate(basement < 100 ? "two-layer conductive" : "two-layer resistive", 100, basement, h, 0.03, 0.06);
    }
}

INSTANTIATE_TEST_SUITE_P(Electrode_Grids, Accuracy_Test, ::testing::Values(std::pair{8, 4}, std::pair{12, 6}));

// Surveys as users write them: electrodes on every grid line out to the outermost ones, no
// spare lines. The electrodes at the edge sit next to the buffer, where the mesh must stay as
// fine as near any other electrode, and the x <-> y mirror image of every datum must give the
// same value, as the survey and the grid are symmetric. The same holds for the adaptive mesh
// and for the regular semi-structured one (`Type of mesh` 2, fine in every model cell).
struct Outer_Lines_Mesh {
    const char* name;
    bool by_cells;
    int32_t dense_rect;
};
constexpr Outer_Lines_Mesh Outer_Lines_Meshes[] = {
    {"levels", false, 0}, {"cells", true, 0}, {"regular cells", true, 2}, {"regular levels", false, 2}};

TEST_F(Road_Test, ElectrodesOnTheOuterGridLines)
{
    // The initial mesh of a data set (no settings file read), the mesh every run has once a
    // settings file was read, and the regular semi-structured mesh of both generators.
    for (const Outer_Lines_Mesh& mesh : Outer_Lines_Meshes) {
        SCOPED_TRACE(mesh.name);
        const std::vector<Grid_Datum> data = Read_Grid_Filling_Survey(mesh.by_cells, mesh.dense_rect);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(ds->mdata, int32_t(data.size()));
        EXPECT_EQ(ds->Semistructured.use_dense_rect_mesh, mesh.dense_rect);

        auto errors = [&](double rho1, double rho2, double h) {
            std::vector<double> e;
            for (int32_t i = 0; i < ds->mdata; ++i) {
                const double expected = Two_Layer_Apparent_Resistivity(Datum_Of(ds->data_point[i]), rho1, rho2, h);
                e.push_back(std::fabs(rm[i] - expected) / expected);
            }
            return Spread_Of(e);
        };

        Model(100, 100, 0);
        ASSERT_EQ(Run(), 0);
        const Error_Spread half = errors(100, 100, 0);
        std::printf("[figures] half-space, electrodes to the outer lines %dx%d, mesh by %s: %d data, %d nodes, "
                    "median %.2f%%, p90 %.2f%%, max %.2f%%\n",
                    nx, ny, mesh.name, ds->mdata, ds->Semistructured.number_nodes_ss, 100 * half.median,
                    100 * half.p90, 100 * half.max);
        EXPECT_LE(half.median, 0.005);
        EXPECT_LE(half.p90, 0.015);
        EXPECT_LE(half.max, 0.03);

        // Mirror pairs: the datum with x and y of every electrode exchanged.
        auto key = [](const Grid_Datum& d, bool mirror) {
            auto p = [&](const Surface_Point& s) { return mirror ? std::pair{s.y, s.x} : std::pair{s.x, s.y}; };
            return std::tuple{d.count, p(d.c1), d.count == 4 ? p(d.c2) : std::pair{0.0, 0.0}, p(d.p1), p(d.p2)};
        };
        std::map<decltype(key(Grid_Datum{}, false)), int32_t> index;
        for (int32_t i = 0; i < ds->mdata; ++i) index[key(Datum_Of(ds->data_point[i]), false)] = i;
        double mirror = 0;
        int pairs = 0;
        for (int32_t i = 0; i < ds->mdata; ++i) {
            const auto j = index.find(key(Datum_Of(ds->data_point[i]), true));
            if (j == index.end() || j->second == i) continue;
            mirror = std::max(mirror, double(std::fabs(rm[i] - rm[j->second]) / std::fabs(rm[j->second])));
            ++pairs;
        }
        std::printf("[figures] mirror pairs: %d, largest difference %.2f%%\n", pairs, 100 * mirror);
        EXPECT_EQ(pairs, ds->mdata);
        EXPECT_LE(mirror, 0.005);

        // A conductive basement below model layer 3 and a resistive one below layer 2, against
        // the image series. (A basement of 10 ohm-m right below layer 2 is off by about 2 % in the
        // median on the dense rectangular mesh as well: the floor of the model grid, not of the
        // adaptive mesh.)
        for (const auto& [layer, basement] : {std::pair{3, 10.0f}, std::pair{2, 1000.0f}}) {
            const double h = Layer_Bottom(layer);
            Model(100, basement, h);
            ASSERT_EQ(Run(), 0);
            const Error_Spread layered = errors(100, basement, h);
            std::printf("[figures] two-layer earth (basement %g ohm-m at %.2f m), electrodes to the outer lines: "
                        "median %.2f%%, p90 %.2f%%, max %.2f%%\n",
                        basement, h, 100 * layered.median, 100 * layered.p90, 100 * layered.max);
            EXPECT_LE(layered.median, 0.01) << basement;
            EXPECT_LE(layered.p90, 0.03) << basement;
        }
    }
}

// A survey longer in x than in y: the electrodes of the last y line (y = 9) stand on the outer
// line of the shorter side, and the regular mesh must serve them as well as the others.
TEST_F(Road_Test, ElectrodesOnTheOuterLinesOfAnOblongGrid)
{
    for (const Outer_Lines_Mesh& mesh : Outer_Lines_Meshes) {
        SCOPED_TRACE(mesh.name);
        Read_Grid_Filling_Survey(mesh.by_cells, mesh.dense_rect, 12, 10);
        ASSERT_FALSE(HasFatalFailure());
        Model(100, 100, 0);
        ASSERT_EQ(Run(), 0);
        std::vector<double> all, last_row;
        for (int32_t i = 0; i < ds->mdata; ++i) {
            const Grid_Datum d = Datum_Of(ds->data_point[i]);
            const double expected = Two_Layer_Apparent_Resistivity(d, 100, 100, 0);
            const double e = std::fabs(rm[i] - expected) / expected;
            all.push_back(e);
            if (d.c1.y == ny - 1 && d.p1.y == ny - 1 && d.p2.y == ny - 1) last_row.push_back(e);
        }
        const Error_Spread s = Spread_Of(all), row = Spread_Of(last_row);
        std::printf("[figures] half-space, electrodes to the outer lines %dx%d, mesh by %s: median %.2f%%, p90 "
                    "%.2f%%, max %.2f%%; the y = %d row: %zu data, max %.2f%%\n",
                    nx, ny, mesh.name, 100 * s.median, 100 * s.p90, 100 * s.max, ny - 1, last_row.size(),
                    100 * row.max);
        ASSERT_FALSE(last_row.empty());
        EXPECT_LE(s.median, 0.005);
        EXPECT_LE(s.p90, 0.015);
        EXPECT_LE(s.max, 0.03);
    }
}

// The same layout's adaptive and regular meshes, by cells and by levels, are conforming
// (mesh_conformity.h).
TEST_F(Road_Test, AdaptiveMeshOfElectrodesOnTheOuterLinesIsConforming)
{
    for (const Outer_Lines_Mesh& mesh : Outer_Lines_Meshes) {
        SCOPED_TRACE(mesh.name);
        Read_Grid_Filling_Survey(mesh.by_cells, mesh.dense_rect);
        ASSERT_FALSE(HasFatalFailure());
        Model(100, 100, 0);
        Build_Mesh_Of_Model(rt);
        ASSERT_FALSE(HasFatalFailure());
        const Mesh_Conformity c = Check_Conformity(ds->Semistructured);
        ASSERT_GT(c.tetrahedra, 1000);
        std::printf("[figures] conformity, mesh by %s: %d tetrahedra, %d unmatched tetrahedron faces, %d unmatched "
                    "hexahedron faces\n",
                    mesh.name, c.tetrahedra, c.unmatched_triangles, c.unmatched_squares);
        EXPECT_EQ(c.unmatched_triangles, 0);
        EXPECT_EQ(c.unmatched_squares, 0);
        ds->Semistructured.Free_Arrays_ss();
    }
}

TEST_F(Road_Test, ReciprocityOfNodePotentialsAndOfSwappedSurveys)
{
    // Every four-electrode datum also with current and potential electrodes swapped.
    nx = 6, ny = 3;
    std::vector<Grid_Datum> data = Grid_Data(nx, ny, 1.0, 2);
    const size_t original = data.size();
    for (size_t i = 0; i < original; ++i)
        if (data[i].count == 4) data.push_back({4, data[i].p1, data[i].p2, data[i].c1, data[i].c2, data[i].kind});
    Read(nx, ny, data);
    ASSERT_FALSE(HasFatalFailure());
    Model(100, 30, Layer_Bottom(1));
    ASSERT_EQ(Run(), 0);
    // The reader may order a pair's electrodes its own way (the value's sign then follows),
    // so a swapped datum is found by its electrode sets.
    auto same = [](int32_t a1, int32_t a2, int32_t b1, int32_t b2) {
        return (a1 == b1 && a2 == b2) || (a1 == b2 && a2 == b1);
    };
    int pairs = 0;
    for (int32_t i = 0; i < ds->mdata; ++i)
        for (int32_t j = i + 1; j < ds->mdata; ++j) {
            const Data_Point &a = ds->data_point[i], &b = ds->data_point[j];
            if (a.num_elec == 4 && b.num_elec == 4 && same(a.nc1, a.nc2, b.np1, b.np2) &&
                same(a.np1, a.np2, b.nc1, b.nc2)) {
                EXPECT_NEAR(std::fabs(rm[i]), std::fabs(rm[j]), 1e-5 * std::fabs(rm[i])) << i << " " << j;
                ++pairs;
            }
        }
    EXPECT_GT(pairs, 10);

    // Node potentials: source a's potential at electrode b equals source b's at a.
    Model_Grid& g = ds->Model_grid;
    Build_Mesh_Of_Model(rt);
    ASSERT_FALSE(HasFatalFailure());
    ds->LS_method.jacob = 1;
    ASSERT_EQ(ds->Forward_Model_FEM_MKL_ll_ss(nullptr), 0);
    const std::vector<float> potentials = Read_Floats(ds->potentials_nodes);
    const Potential_Pairs& store = g.Potential_pairs;
    const int64_t n = ds->Semistructured.number_nodes_ss;
    ASSERT_EQ(int64_t(potentials.size()), n * ds->num_point_elecs);
    auto at = [&](int32_t source, int32_t electrode) {
        const Electrode_Nodes& e = ds->Semistructured.elec_nodes[electrode];
        double v = 0;
        for (int32_t k = 0; k < e.elec_number_nodes; ++k)
            v += e.weights[k] * potentials[size_t(store.offset_pot[source] + e.nodes[k] - 1)];
        return v;
    };
    double worst = 0;
    for (int32_t a = 0; a < ds->num_point_elecs; ++a)
        for (int32_t b = a + 1; b < ds->num_point_elecs; ++b)
            worst = std::max(worst, std::fabs(at(a, b) - at(b, a)) / std::fabs(at(a, b)));
    std::printf("[figures] reciprocity of node potentials: largest relative difference %.2e\n", worst);
    EXPECT_LT(worst, 1e-5);
    ds->Semistructured.Free_Arrays_ss();
}

TEST_F(Road_Test, DipoleSourcesGiveThePointSourceValuesAndBothSolverRoadsAgree)
{
    nx = 7, ny = 3;
    std::vector<Grid_Datum> data;
    for (const Grid_Datum& d : Grid_Data(nx, ny, 1.0, 0))
        if (d.count == 4) data.push_back(d);
    Read(nx, ny, data);
    ASSERT_FALSE(HasFatalFailure());
    Model(100, 20, Layer_Bottom(2));
    ASSERT_EQ(Run(), 0);
    const std::vector<float> point = rm;

    ds->use_dipoles_fem = 1;
    ASSERT_EQ(ds->Check_Number_Dipoles_Data_Set(2), 0);
    ASSERT_GT(ds->num_cp_dipoles, 0);
    ASSERT_EQ(Run(), 0);
    double worst = 0;
    for (int32_t i = 0; i < ds->mdata; ++i) worst = std::max(worst, std::fabs(double(rm[i]) - point[i]) / point[i]);
    std::printf("[figures] dipole against point sources: largest relative difference %.2e\n", worst);
    EXPECT_LT(worst, 1e-4);
    ds->use_dipoles_fem = 0;

    // The block solver road solves the same matrix, with the kernels of this processor.
    ds->avx_present = Block_Solver_Processor_Level() - 1;
    ds->Data_lim_sys.cpu_type_solver = 4;
    ds->Limit_Block_Solver_Settings();
    ASSERT_EQ(Run(), 0);
    worst = 0;
    for (int32_t i = 0; i < ds->mdata; ++i) worst = std::max(worst, std::fabs(double(rm[i]) - point[i]) / point[i]);
    std::printf("[figures] block solver level %d against PARDISO: largest relative difference %.2e\n",
                ds->Data_lim_sys.cpu_type_solver, worst);
    EXPECT_LT(worst, 1e-4);
}

// A mesh large enough for its ordering to be dissected by several processes
// (platform/nested_dissection.h): pole-pole, Wenner and dipole-dipole data along the middle
// line of a 22 x 22 electrode grid on both roads, against the half-space and each other.
TEST_F(Road_Test, LargeMeshOnBothRoadsMatchesTheHalfSpace)
{
    Limits_Record& lim = ds->Data_lim_sys;
    lim.elec_max = 1000;
    lim.max_grid_xy = 2000;
    lim.nmodel_max = 10000;
    ASSERT_EQ(ds->Allocate_Data_Set_Arrays(), 0);
    nx = ny = 22;
    std::vector<Grid_Datum> data;
    for (const Grid_Datum& d : Grid_Data(nx, ny, 1.0, 2))
        if (d.c1.y == ny / 2) data.push_back(d);
    Read(nx, ny, data);
    ASSERT_FALSE(HasFatalFailure());
    Model(100, 100, 0);
    ASSERT_EQ(Run(), 0);
    EXPECT_GE(ds->Semistructured.number_nodes_ss, Dissection_Min_Vertices);
    Expect_Gate("half-space, default road", 100, 100, 0, 0.02, 0.05);
    const std::vector<float> pardiso = rm;

    ds->avx_present = Block_Solver_Processor_Level() - 1;
    ds->Data_lim_sys.cpu_type_solver = 4;
    ds->Limit_Block_Solver_Settings();
    ASSERT_EQ(Run(), 0);
    Expect_Gate("half-space, block solver road", 100, 100, 0, 0.02, 0.05);
    double worst = 0;
    for (int32_t i = 0; i < ds->mdata; ++i)
        worst = std::max(worst, std::fabs(double(rm[i]) - pardiso[i]) / pardiso[i]);
    std::printf("[figures] %d nodes, %d data: block solver against the default road %.2e\n",
                ds->Semistructured.number_nodes_ss, ds->mdata, worst);
    // The two single-precision factors of this matrix round apart by a few parts in 10,000
    // on the smallest dipole-dipole values, whichever nested-dissection order they share.
    EXPECT_LT(worst, 1e-3);
}

// Both solver roads on one small survey: what each writes to the potential files, and how
// well each solution satisfies the assembled system.
class Two_Roads_Test : public Road_Test {
protected:
    struct Road_Result {
        std::vector<float> v, v_i, nodes, nodes_i;
        std::vector<int64_t> offset_v, offset_pot;
        int64_t kpot = 0;
        double residual = 0; // largest ||A x - b|| / ||b|| over the sources, in double
    };

    // The mesh started with two layers (and an IP value that grows with depth when complex)
    // and, with `dipoles`, the current dipoles as sources.
    void Start(bool complex_model, bool dipoles)
    {
        if (dipoles) {
            ds->use_dipoles_fem = 1;
            ASSERT_EQ(ds->Check_Number_Dipoles_Data_Set(2), 0);
            ASSERT_GT(ds->num_cp_dipoles, 0);
        }
        ASSERT_EQ(ds->Start_SemiStructured(nullptr), 0);
        Model_Grid& g = ds->Model_grid;
        Model(100, 20, Layer_Bottom(1));
        std::vector<float> ipt(rt.size(), 0.02f);
        for (size_t k = 0; k < rt.size(); ++k)
            if (rt[k] < 100) ipt[k] = 0.08f;
        if (complex_model) {
            ASSERT_EQ(ds->Semistructured.ipcmplx, 1);
            ASSERT_EQ(g.Set_Conductivity_Cmplx(rt.data(), ipt.data(), g.cell_cond, g.cell_cond_imag), 0);
        } else {
            ASSERT_EQ(g.Set_Conductivity(rt.data()), 0);
        }
        g.Shift_Mesh_Conductivity();
        sources = dipoles ? ds->num_cp_dipoles : ds->num_point_elecs;
        g.Potential_pairs.nelecs = sources;
    }

    // A new data set with the four-electrode data of a 7 x 3 grid, read and started.
    void Fresh_Survey(int32_t buffers, int32_t dense_rect, bool complex_model, bool dipoles)
    {
        TearDown();
        SetUp();
        nx = 7, ny = 3;
        std::vector<Grid_Datum> data;
        for (const Grid_Datum& d : Grid_Data(nx, ny, 1.0, 0))
            if (d.count == 4) data.push_back(d);
        Read(nx, ny, data, buffers, dense_rect, complex_model);
        ASSERT_FALSE(HasFatalFailure());
        Start(complex_model, dipoles);
    }

    bool Used(int32_t s) { return Block_Source(*ds, ds->use_dipoles_fem > 0, s - 1).used > 0; }

    // One forward model by `road` (0 the default road, 1 to 4 the block solver at that level)
    // with the node potentials kept.
    Road_Result Solve(int32_t road)
    {
        ds->avx_present = Block_Solver_Processor_Level() - 1;
        ds->Data_lim_sys.cpu_type_solver = road;
        ds->System_config.limits.cpu_type_solver = road;
        ds->electrode_solves_index = 2;
        ds->LS_method.jacob = 1;
        Road_Result r;
        EXPECT_EQ(Call_Forward_Model_Calculation(*ds, nullptr), 0) << Last_Box_Text();
        const Potential_Pairs& pp = ds->Model_grid.Potential_pairs;
        r.kpot = pp.kpot;
        r.offset_v.assign(pp.offset_v, pp.offset_v + sources);
        r.offset_pot.assign(pp.offset_pot, pp.offset_pot + sources);
        r.v = Read_Floats(ds->v_file);
        r.nodes = Read_Floats(ds->potentials_nodes);
        if (ds->Semistructured.ipcmplx > 0) {
            r.v_i = Read_Floats(ds->v_file_i);
            r.nodes_i = Read_Floats(ds->potentials_nodes_i);
        }
        return r;
    }

    static std::complex<double> At(const std::vector<float>& re, const std::vector<float>& im, int64_t k)
    {
        return {double(re.at(size_t(k))), im.empty() ? 0.0 : double(im.at(size_t(k)))};
    }

    // Each road's largest relative residual, from the matrix assembled again in double.
    void Residuals(std::vector<Road_Result*> roads)
    {
        SemiStructured& ss = ds->Semistructured;
        const Model_Grid& g = ds->Model_grid;
        ASSERT_EQ(ss.Set_Up_Cap_Matrix_MKL_Blk(0, g.cell_cond, g.cell_cond_imag, "", nullptr), 0);
        const Matrix_Entries re = Store_Entries(ss.coomatrix64, 0);
        const Matrix_Entries im = ss.ipcmplx > 0 ? Store_Entries(ss.coomatrix64, 1) : Matrix_Entries{};
        const int64_t n = ss.number_nodes_ss;
        for (Road_Result* r : roads)
            for (int32_t s = 1; s <= sources; ++s) {
                if (!Used(s)) continue;
                const Source_Ref src = Block_Source(*ds, ds->use_dipoles_fem > 0, s - 1);
                std::vector<std::complex<double>> x(size_t(n) + 1), y(size_t(n) + 1, 0.0);
                for (int64_t k = 1; k <= n; ++k) x[k] = At(r->nodes, r->nodes_i, r->offset_pot[s - 1] + k - 1);
                for (const auto& [rc, a] : re) {
                    const std::complex<double> v(a, im.empty() ? 0.0 : im.at(rc));
                    y[rc.first] += v * x[rc.second];
                    if (rc.first != rc.second) y[rc.second] += v * x[rc.first];
                }
                for (int32_t j = 0; j < src.count; ++j) y[src.nodes[j]] -= src.weights[j];
                std::vector<double> b(size_t(n) + 1, 0.0);
                for (int32_t j = 0; j < src.count; ++j) b[src.nodes[j]] += src.weights[j];
                double rr = 0, bb = 0;
                for (int64_t k = 1; k <= n; ++k) rr += std::norm(y[k]), bb += b[k] * b[k];
                r->residual = std::max(r->residual, std::sqrt(rr / bb));
            }
    }

    // Dipoles that share an electrode: the default road writes 0 for their pair.
    bool Shares_Electrode(int32_t a, int32_t b) const
    {
        if (ds->use_dipoles_fem == 0) return false;
        const Dipole_Record &p = ds->dipole_list[a - 1], &q = ds->dipole_list[b - 1];
        return p.elec1 == q.elec1 || p.elec1 == q.elec2 || p.elec2 == q.elec1 || p.elec2 == q.elec2;
    }

    // Largest difference relative to the largest value, of the pair and of the node potentials.
    void Compare(const Road_Result& a, const Road_Result& b, double& pairs, double& nodes)
    {
        const int64_t n = ds->Semistructured.number_nodes_ss;
        double worst = 0, largest = 0;
        int64_t count = 0;
        for (int32_t s = 1; s <= sources; ++s) {
            if (!Used(s)) continue;
            for (int32_t t = s + 1; t <= sources; ++t) {
                if (!Used(t) || Shares_Electrode(s, t)) continue;
                const auto x = At(a.v, a.v_i, a.offset_v[s - 1] + t - s - 1);
                const auto y = At(b.v, b.v_i, b.offset_v[s - 1] + t - s - 1);
                worst = std::max(worst, std::abs(x - y));
                largest = std::max(largest, std::abs(x));
                ++count;
            }
        }
        EXPECT_GT(count, 10);
        pairs = worst / largest;
        worst = largest = 0;
        for (int32_t s = 1; s <= sources; ++s) {
            if (!Used(s)) continue;
            for (int64_t k = 0; k < n; ++k) {
                const auto x = At(a.nodes, a.nodes_i, a.offset_pot[s - 1] + k);
                const auto y = At(b.nodes, b.nodes_i, b.offset_pot[s - 1] + k);
                worst = std::max(worst, std::abs(x - y));
                largest = std::max(largest, std::abs(x));
            }
        }
        nodes = worst / largest;
    }

    int32_t sources = 0;
};

TEST_F(Two_Roads_Test, EveryPairAndNodePotentialAgrees)
{
    const struct {
        const char* name;
        int32_t dense_rect;
        bool complex_model, dipoles;
    } cases[] = {
        {"adaptive mesh, point sources, real", 0, false, false},
        {"adaptive mesh, dipole sources, complex", 0, true, true},
        {"rectangular mesh, point sources, complex", 1, true, false},
        {"rectangular mesh, dipole sources, real", 1, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh_Survey(4, c.dense_rect, c.complex_model, c.dipoles);
        ASSERT_FALSE(HasFatalFailure());
        Road_Result pardiso = Solve(0), block = Solve(Block_Solver_Processor_Level());
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(pardiso.kpot, block.kpot);
        Residuals({&pardiso, &block});
        ASSERT_FALSE(HasFatalFailure());
        double pairs = 0, nodes = 0;
        Compare(pardiso, block, pairs, nodes);
        std::printf("[figures] %s, %d nodes: pair potentials %.2e, node potentials %.2e; relative residuals "
                    "default road %.2e, block solver %.2e\n",
                    c.name, ds->Semistructured.number_nodes_ss, pairs, nodes, pardiso.residual, block.residual);
        // Single precision reaches 1e-5 on the node potentials but not always on the pair
        // potentials, the solution at the far electrodes where it is smallest. The two
        // solutions differ by A^-1 (r_default - r_block), so the bound is ten times the sum of
        // the two relative residuals where that is larger, and each residual must itself be
        // at single precision's reach.
        EXPECT_LT(pardiso.residual, 1e-5);
        EXPECT_LT(block.residual, 1e-5);
        const double bound = std::max(1e-5, 10 * (pardiso.residual + block.residual));
        EXPECT_LT(pairs, bound);
        EXPECT_LT(nodes, bound);
    }
}

// On a mesh small enough to hold the matrix whole, the assembled system solved densely in
// double (LU with pivoting) is the reference both single-precision roads must reach.
TEST_F(Two_Roads_Test, SmallMeshesMatchADenseDoubleSolve)
{
    const struct {
        const char* name;
        bool complex_model, dipoles;
    } cases[] = {{"point sources, real", false, false}, {"dipole sources, complex", true, true}};
    // One spare grid line per side keeps the adaptive mesh, fine out into the buffer, small.
    margin = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh_Survey(1, 0, c.complex_model, c.dipoles);
        ASSERT_FALSE(HasFatalFailure());
        Road_Result pardiso = Solve(0), block = Solve(Block_Solver_Processor_Level());
        ASSERT_FALSE(HasFatalFailure());

        SemiStructured& ss = ds->Semistructured;
        const Model_Grid& g = ds->Model_grid;
        ASSERT_EQ(ss.Set_Up_Cap_Matrix_MKL_Blk(0, g.cell_cond, g.cell_cond_imag, "", nullptr), 0);
        const Matrix_Entries re = Store_Entries(ss.coomatrix64, 0);
        const Matrix_Entries im = ss.ipcmplx > 0 ? Store_Entries(ss.coomatrix64, 1) : Matrix_Entries{};
        const int n = int(ss.number_nodes_ss);
        ASSERT_LE(n, 4000) << "the dense reference needs a small mesh";
        std::vector<std::complex<double>> a(size_t(n) * n, 0.0);
        for (const auto& [rc, value] : re) {
            const std::complex<double> v(value, im.empty() ? 0.0 : im.at(rc));
            const size_t i = size_t(rc.first - 1), j = size_t(rc.second - 1);
            a[i + j * n] = a[j + i * n] = v;
        }
        // Every used source's right-hand side as one column.
        std::vector<int32_t> used;
        for (int32_t s = 1; s <= sources; ++s)
            if (Used(s)) used.push_back(s);
        ASSERT_FALSE(used.empty());
        const int nrhs = int(used.size());
        std::vector<std::complex<double>> b(size_t(n) * nrhs, 0.0);
        for (int r = 0; r < nrhs; ++r) {
            const Source_Ref src = Block_Source(*ds, ds->use_dipoles_fem > 0, used[size_t(r)] - 1);
            for (int32_t j = 0; j < src.count; ++j) b[size_t(r) * n + size_t(src.nodes[j] - 1)] += src.weights[j];
        }
        std::vector<int> pivots(static_cast<size_t>(n));
        int info = 0;
        zgesv_(&n, &nrhs, a.data(), &n, pivots.data(), b.data(), &n, &info);
        ASSERT_EQ(info, 0);

        for (const Road_Result* road : {&pardiso, &block}) {
            double worst = 0, largest = 0;
            for (int r = 0; r < nrhs; ++r)
                for (int k = 0; k < n; ++k) {
                    const std::complex<double> x = b[size_t(r) * n + size_t(k)];
                    const auto y = At(road->nodes, road->nodes_i, road->offset_pot[size_t(used[size_t(r)] - 1)] + k);
                    worst = std::max(worst, std::abs(x - y));
                    largest = std::max(largest, std::abs(x));
                }
            std::printf("[figures] %s, %d nodes, %s road against the dense double solve: %.2e\n", c.name, n,
                        road == &pardiso ? "default" : "block solver", worst / largest);
            EXPECT_LT(worst / largest, 1e-5);
        }
    }
}

TEST_F(Road_Test, SourcesSolvedAndTheTimeSeriesDriver)
{
    // Electrodes used by the data along the first line only; the others are no source.
    nx = 6, ny = 4;
    std::vector<Grid_Datum> data;
    for (const Grid_Datum& d : Grid_Data(nx, ny, 1.0, 5))
        if (d.c1.y < 2) data.push_back(d);
    Read(nx, ny, data);
    ASSERT_FALSE(HasFatalFailure());
    Model(100, 100, 0);
    const int32_t N = ds->num_point_elecs;
    const Potential_Pairs& store = ds->Model_grid.Potential_pairs;
    for (int32_t jacob : {0, 1}) {
        SCOPED_TRACE(jacob);
        ds->LS_method.jacob = jacob;
        const Model_Grid& g = ds->Model_grid;
        ASSERT_EQ(ds->Set_Model_Mesh_XYZ(), 0);
        ds->Set_Model_Blocks_Volumes_And_Mesh_Limits();
        ASSERT_EQ(ds->Model_grid.Set_Conductivity(rt.data()), 0);
        ASSERT_EQ(ds->Start_SemiStructured(nullptr), 0);
        ASSERT_EQ(ds->Forward_Model_FEM_MKL_ll_ss(nullptr), 0);
        int64_t kpot = 0, solved = 0;
        for (int32_t s = 1; s <= N; ++s) {
            if (ds->point_elec[s - 1].used_flag < 1 || (jacob == 0 && s == N)) continue;
            EXPECT_EQ(store.offset_v[s - 1], kpot) << s << " of " << N;
            if (jacob) {
                EXPECT_EQ(store.offset_pot[s - 1], solved * ds->Semistructured.number_nodes_ss) << s;
            }
            kpot += N - s;
            ++solved;
        }
        EXPECT_EQ(store.kpot, kpot);
        EXPECT_EQ(int64_t(Read_Floats(ds->v_file).size()), kpot);
        EXPECT_LT(solved, N);
        if (jacob) {
            EXPECT_EQ(int64_t(Read_Floats(ds->potentials_nodes).size()), solved * ds->Semistructured.number_nodes_ss);
        }
        ds->Semistructured.Free_Arrays_ss();
        (void)g;
    }

    // One series of a time-lapse set: the slice of the whole arrays, the same values.
    ds->LS_method.jacob = 0;
    ASSERT_EQ(Run(), 0);
    const std::vector<float> single = rm;
    std::vector<float> rt2(2 * rt.size(), 100.0f), rm2(2 * rm.size(), 0), ydiff2(rm2.size(), 0);
    float series_misfit = -1;
    ds->forward_time_model = 2;
    ASSERT_EQ(Forward_Model_Real_Time(*ds, 1, rt2.data(), rm2.data(), &series_misfit, ydiff2.data(), 0, nullptr), 0);
    for (int32_t i = 0; i < ds->mdata; ++i) EXPECT_FLOAT_EQ(rm2[size_t(ds->mdata + i)], single[i]);
    EXPECT_EQ(series_misfit, misfit);
    EXPECT_FALSE(Exists(ds->v_file));

    // With the Jacobian the node potentials must fit the buffer drive, measured now.
    ds->LS_method.jacob = 1;
    const int drive = Drive_Of_Path(ds->System_config.buffer_folder);
    ASSERT_GE(drive, 0);
    Set_Drive_Free_Bytes_Override(drive, 1000);
    Clear_Message_Box_Transcript();
    EXPECT_EQ(Forward_Model_Real_Time(*ds, 1, rt2.data(), rm2.data(), &series_misfit, ydiff2.data(), 0, nullptr), 1);
    Set_Drive_Free_Bytes_Override(drive, -1);
    ASSERT_EQ(Message_Box_Transcript().size(), 1u);
    EXPECT_EQ(Message_Box_Transcript()[0].text.rfind("Insufficient free disk space for Jacobian matrix calculations!", 0),
              0u);
    // The figures keep their digits: 1000 bytes are not "0.0GB".
    EXPECT_NE(Message_Box_Transcript()[0].text.find("Space available is 0.00000093GB."), std::string::npos)
        << Message_Box_Transcript()[0].text;
    ds->forward_time_model = 0;
}

TEST_F(Road_Test, FailuresStopTheRoadWithTheirBoxes)
{
    nx = 6, ny = 3;
    Read(nx, ny, Grid_Data(nx, ny, 1.0, 4));
    ASSERT_FALSE(HasFatalFailure());
    Model(100, 100, 0);
    Model_Grid& g = ds->Model_grid;

    // A matrix that is not positive definite (every cell of negative conductivity).
    ASSERT_EQ(ds->Set_Model_Mesh_XYZ(), 0);
    ds->Set_Model_Blocks_Volumes_And_Mesh_Limits();
    ASSERT_EQ(g.Set_Conductivity(rt.data()), 0);
    const int64_t cells = int64_t(g.lx - 1) * (g.ly - 1) * (g.lz_total - 1);
    for (int64_t c = 0; c < cells; ++c) g.cell_cond[c] = -0.01f;
    Clear_Message_Box_Transcript();
    EXPECT_EQ(Forward_Model_Real_Single(*ds, 0, rt.data(), rm.data(), nullptr, &misfit, ydiff.data(), nullptr), 1);
    std::vector<std::string> boxes;
    for (const Shown_Box& b : Message_Box_Transcript()) boxes.push_back(b.caption + ": " + b.text);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "Finite-element solution real routine: Error in solving finite-element real matrix.\nError "
                        "code -4\n");
    EXPECT_EQ(boxes[1], "Error Message: Error in forward modeling number 1!");

    // Right-hand sides refused twice: the solve ends after its box.
    ASSERT_EQ(ds->Set_Model_Mesh_XYZ(), 0);
    ds->Set_Model_Blocks_Volumes_And_Mesh_Limits();
    ASSERT_EQ(g.Set_Conductivity(rt.data()), 0);
    ASSERT_EQ(ds->Start_SemiStructured(nullptr), 0);
    SemiStructured& ss = ds->Semistructured;
    ASSERT_EQ(ss.Set_Up_Cap_Matrix_MKL_Blk(0, g.cell_cond, g.cell_cond_imag, ds->LS_method.jacobfx_file, nullptr), 0);
    ASSERT_GT(ss.Set_Up_CSR_Matrix_MKL(ds->System_config.buffer_folder), 0);
    ASSERT_EQ(ss.Set_Up_Permutation_MKL(), 0);
    char text[300];
    ASSERT_EQ(ss.Set_Up_Factorisation_MKL(text, ds->nelec_use, 2.0f), 0);
    Clear_Message_Box_Transcript();
    Set_Page_Allocation_Limit(Pages_Bytes_In_Use() + 65536); // the source lists fit, the right-hand sides not
    EXPECT_EQ(ds->Solve_mkl_ll_ss(nullptr), 1);
    Set_Page_Allocation_Limit(0);
    ASSERT_FALSE(Message_Box_Transcript().empty());
    EXPECT_EQ(Message_Box_Transcript().back().text, "Insufficient memory to calculate potentials in FEM.\n");
    EXPECT_EQ(Message_Box_Transcript().back().caption, "Info");
    ss.coomatrix64.Release_CSR_Arrays();
    ss.Release_MKL();
    ss.Free_Arrays_ss();

    // A potential file that cannot be created stops the solve and the forward model.
    std::snprintf(ds->v_file, sizeof ds->v_file, "%s", (folder + "missing/v_file.tmp").c_str());
    Clear_Message_Box_Transcript();
    EXPECT_NE(Run(), 0);
    bool told = false;
    for (const Shown_Box& b : Message_Box_Transcript()) told = told || b.text == "Error in forward modeling number 1!";
    EXPECT_TRUE(told);
    EXPECT_FALSE(Exists(ds->LS_method.jacobfx_file));
}

} // namespace
