// The forward model end to end on surveys read by the real readers: accuracy against a
// homogeneous half-space and a two-layer earth, reciprocity, dipole against point sources,
// the two solver roads, the source list, the time-series driver and the failures that stop
// the road.
#include "forward/forward_model.h"

#include "data/survey_file_reading.h"
#include "forward/block_solver.h"
#include "earth_models.h"
#include "forward_fixture.h"

#include "platform/drives.h"

#include <algorithm>
#include <array>
#include <tuple>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

class Road_Test : public Forward_Test {
protected:
    std::vector<float> rt, rm, ydiff;
    float misfit = -1;

    // The survey of `data` over an nx x ny electrode grid, read and set up as the read command
    // leaves it, and the run's data settings.
    void Read(int nx, int ny, const std::vector<Grid_Datum>& data)
    {
        Load(Grid_Survey_Text(nx, ny, 1.0, data));
        ds->nbatch = 0;
        ASSERT_EQ(Parse_Data_File(*ds, nullptr), 0) << Last_Box_Text();
        Adjust_Inversion_Settings_File(*ds, nullptr);
        ASSERT_EQ(ds->Set_Model_Mesh_XYZ(), 0);
        ASSERT_EQ(ds->Set_Model_Layers_And_Mesh(), 0);
        ASSERT_EQ(ds->Call_Start_SemiStructured(), 0);
        ds->Find_Max_Elements();
        Set_Initial_Settings_Data(*ds);
        ds->LS_method.jacob = 0;
        rm.assign(size_t(2 * ds->mdata + 1), 0);
        ydiff.assign(rm.size(), 0);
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
            std::sort(e[k].begin(), e[k].end());
            const size_t n = e[k].size();
            f[k].count = int(n);
            if (n == 0) continue;
            f[k].median = n % 2 ? e[k][n / 2] : 0.5 * (e[k][n / 2 - 1] + e[k][n / 2]);
            f[k].p90 = e[k][std::min(n - 1, size_t(std::ceil(0.9 * double(n))) - 1)];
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

    int nx = 0, ny = 0;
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
    ASSERT_EQ(ds->Set_Model_Mesh_XYZ(), 0);
    ds->Set_Model_Blocks_Volumes_And_Mesh_Limits();
    ASSERT_EQ(g.Set_Conductivity(rt.data()), 0);
    g.Shift_Mesh_Conductivity();
    ASSERT_EQ(ds->Start_SemiStructured(nullptr), 0);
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
