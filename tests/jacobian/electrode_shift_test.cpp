// Refinement of electrode positions: the shift Jacobian against differences of the closed-form
// half-space, its layout and sums, the electrode records and solver choice left as they were,
// its failures; the conjugate-gradient solve against a dense Cholesky solve.
#include "jacobian/electrode_shift.h"

#include "../forward/earth_models.h"
#include "../forward/forward_fixture.h"

#include "data/survey_readers.h"
#include "forward/forward_model.h"
#include "inversion/inversion_driver.h"

#include "platform/blas_lapack.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>

namespace {

class Electrode_Shift_Test : public Forward_Test {
protected:
    std::vector<int32_t> list; // the refined electrodes, 1-based

    void TearDown() override
    {
        Free_Arrays_Inversion(*ds);
        ds->LS_method.Free_All_Arrays();
        Forward_Test::TearDown();
    }

    // Reads the nx x ny grid survey of `data` and forward-models the 100 ohm-m half-space, so the
    // pair potentials and ydiff (set to small values here) are those of the starting model;
    // then builds the mesh as the inversion's refinement road does.
    void Prepare(int nx, int ny, const std::vector<Grid_Datum>& data)
    {
        Read_For_Forward_Model(Grid_Survey_Text(nx, ny, 1.0, data));
        ASSERT_FALSE(HasFatalFailure());
        const int32_t mdata = ds->mdata, nmodel = ds->Model_grid.nmodel_blocks;
        std::fill(ds->rt, ds->rt + nmodel, 100.0f);
        std::vector<float> rm(size_t(mdata) + 1), residuals(size_t(mdata) + 1);
        float misfit = 0;
        ds->LS_method.jacob = 0;
        ASSERT_EQ(Forward_Model_Real(*ds, 0, ds->rt, rm.data(), nullptr, &misfit, residuals.data(), nullptr), 0);
        ds->ydiff = Allocate_Array<float>(size_t(mdata) + 1);
        for (int32_t i = 0; i < mdata; ++i) ds->ydiff[i] = 0.01f * float(i % 7 - 3);
        list.clear();
        for (int32_t t = 1; t <= ds->num_point_elecs; ++t)
            if (ds->point_elec[t - 1].used_flag > 0) list.push_back(t);
        Copy_Point_Electrodes(*ds);
        ASSERT_EQ(ds->Set_Model_Mesh_XYZ(), 0);
        ASSERT_EQ(ds->Start_SemiStructured(nullptr), 0);
    }

    // Sum of +-1/r over the datum's electrode pairs with electrode `moved` (0-based, or -1)
    // displaced by `step` along `axis`: the half-space potential difference up to a factor.
    double Geometry(const Data_Point& p, int32_t moved, int axis, double step) const
    {
        auto at = [&](int32_t e) {
            Surface_Point s{ds->point_elec[e].xloc, ds->point_elec[e].yloc};
            if (e == moved) (axis == 0 ? s.x : s.y) += step;
            return s;
        };
        auto inv = [&](int32_t a, int32_t b) {
            const Surface_Point u = at(a), v = at(b);
            return 1.0 / std::hypot(u.x - v.x, u.y - v.y);
        };
        double g = inv(p.nc1, p.np1);
        if (p.num_elec >= 3) g -= inv(p.nc1, p.np2);
        if (p.num_elec == 4) g += -inv(p.nc2, p.np1) + inv(p.nc2, p.np2);
        return g;
    }

    // Entries of datum i by column.
    std::map<int32_t, float> Row(int32_t i) const
    {
        std::map<int32_t, float> row;
        for (int32_t k = ds->jac_shift_row[i] - 1; k < ds->jac_shift_row[i + 1] - 1; ++k)
            row[ds->jac_shift_col[k]] = ds->jac_shift[k];
        return row;
    }

    int32_t Column(int32_t electrode, int axis) const
    {
        const auto at = std::find(list.begin(), list.end(), electrode + 1);
        return at == list.end() ? -1 : 2 * int32_t(at - list.begin() + 1) + axis - 1;
    }

    // The datum of `count` electrodes with C1 at (c1x, c1y) and P1 at x = p1x.
    int32_t Datum(int count, double c1x, double c1y, double p1x) const
    {
        for (int32_t i = 0; i < ds->mdata; ++i) {
            const Data_Point& p = ds->data_point[i];
            const Point_Electrode& c1 = ds->point_elec[p.nc1];
            if (p.num_elec == count && Restore_X_Position(*ds, c1.xloc) == c1x &&
                Restore_Y_Position(*ds, c1.yloc) == c1y && Restore_X_Position(*ds, ds->point_elec[p.np1].xloc) == p1x)
                return i;
        }
        return -1;
    }
};

// Two lines of 20 electrodes: a dipole-dipole datum of a = 2 and n = 2, a pole-pole and a pole-dipole
// datum, and dipole-dipole data of n = 1 along both lines; the last electrode of each line is
// in no datum. Few data on many electrodes: 76 parameters for 36 data.
std::vector<Grid_Datum> Two_Lines()
{
    std::vector<Grid_Datum> data = {{4, {0, 0}, {2, 0}, {6, 0}, {8, 0}, 2}, {2, {0, 0}, {}, {2, 0}, {}, 0},
                                    {3, {0, 1}, {}, {2, 1}, {3, 1}, 0}};
    for (double y : {0.0, 1.0})
        for (double x = 0; x + 3 <= 18 && data.size() < 36; ++x)
            data.push_back({4, {x, y}, {x + 1, y}, {x + 2, y}, {x + 3, y}, 2});
    return data;
}

TEST_F(Electrode_Shift_Test, DerivativesMatchTheHalfSpaceAndLeaveEverythingAsItWas)
{
    Prepare(20, 2, Two_Lines());
    ASSERT_FALSE(HasFatalFailure());
    const int32_t N = ds->num_point_elecs;
    const std::vector<Point_Electrode> before(ds->point_elec, ds->point_elec + N);
    const std::vector<Electrode_Nodes> mesh_before(ds->Semistructured.elec_nodes, ds->Semistructured.elec_nodes + N);
    ds->Data_lim_sys.cpu_type_solver = 2;
    ASSERT_EQ(Forward_Model_Real_Shift(*ds, nullptr), 0) << Last_Box_Text();
    EXPECT_EQ(ds->Data_lim_sys.cpu_type_solver, 2);
    EXPECT_EQ(ds->nelec_use, 38);
    ASSERT_EQ(list.size(), 38u);
    EXPECT_EQ(std::memcmp(before.data(), ds->point_elec, sizeof(Point_Electrode) * size_t(N)), 0);
    EXPECT_EQ(std::memcmp(mesh_before.data(), ds->Semistructured.elec_nodes, sizeof(Electrode_Nodes) * size_t(N)), 0);
    EXPECT_FALSE(Exists(ds->LS_method.jacobfx_file));
    EXPECT_FALSE(Exists(ds->grrowt_elec_shift));

    // Moving C1 and P2 of the dipole-dipole datum along the line against the half-space.
    const int32_t dd = Datum(4, 0, 0, 8);
    ASSERT_GE(dd, 0);
    const Data_Point& p = ds->data_point[dd];
    const std::map<int32_t, float> row = Row(dd);
    for (const int32_t e : {p.nc1, p.np2}) {
        ASSERT_TRUE(row.count(Column(e, 0)));
        const double exact = (std::log(std::fabs(Geometry(p, e, 0, Electrode_Shift_Step))) -
                              std::log(std::fabs(Geometry(p, -1, 0, 0)))) / Electrode_Shift_Step_Float;
        const float got = row.at(Column(e, 0));
        std::printf("[figures] d ln rho / dx of electrode %d: finite elements %.4f, half-space %.4f (%.1f%%)\n", e + 1,
                    double(got), exact, 100 * (got - exact) / exact);
        EXPECT_NEAR(got, exact, 0.1 * std::fabs(exact));
    }

    // The pole-pole datum: its C1 and P1 alone, though its remote fields name electrodes.
    const int32_t pp = Datum(2, 0, 0, 2);
    ASSERT_GE(pp, 0);
    const Data_Point& q = ds->data_point[pp];
    ASSERT_LT(ds->jac_shift_count[pp], 5);
    for (const auto& [c, v] : Row(pp)) {
        const int32_t e = list[size_t((c - 1) / 2)] - 1;
        EXPECT_TRUE(e == q.nc1 || e == q.np1) << "column " << c;
        EXPECT_TRUE(std::isfinite(v));
    }

    // Layout and sums: 1-based prefix sums, column sums of squares, J^T ydiff.
    std::vector<double> squares(77, 0), products(77, 0);
    EXPECT_EQ(ds->jac_shift_row[0], 1);
    for (int32_t i = 0; i < ds->mdata; ++i) {
        EXPECT_EQ(ds->jac_shift_row[i + 1] - ds->jac_shift_row[i], ds->jac_shift_count[i]);
        for (const auto& [c, v] : Row(i)) {
            ASSERT_GE(c, 1);
            ASSERT_LE(c, 76);
            squares[size_t(c)] += double(v) * v;
            products[size_t(c)] += double(v) * ds->ydiff[i];
        }
    }
    for (int32_t c = 1; c <= 76; ++c) {
        EXPECT_NEAR(ds->LS_method.shift_diag[c - 1], squares[size_t(c)], 1e-9 * (1 + squares[size_t(c)])) << c;
        EXPECT_NEAR(ds->ca_shift[c - 1], products[size_t(c)], 1e-9 * (1 + std::fabs(products[size_t(c)]))) << c;
    }
    ds->Semistructured.Free_Arrays_ss();
}

// Data whose ln is not defined, remote fields naming used electrodes, dipole sources, a solve
// that cannot run and a factorisation that fails: each ends as it must, the solver choice kept.
TEST_F(Electrode_Shift_Test, FailuresAndGuards)
{
    Prepare(20, 2, Two_Lines());
    ASSERT_FALSE(HasFatalFailure());
    ds->Data_lim_sys.cpu_type_solver = 3;
    const int32_t pp = Datum(2, 0, 0, 2);
    int32_t dd = 0;
    while (dd < ds->mdata && (ds->data_point[dd].num_elec != 4 || dd == Datum(4, 0, 0, 8))) ++dd;
    ASSERT_LT(dd, ds->mdata);
    ASSERT_GE(pp, 0);
    ds->data_point[dd].volt_c1p1 = -1.0f; // its rho before the move is negative
    ds->data_point[pp].nc2 = ds->data_point[dd].nc1;
    ds->data_point[pp].np2 = ds->data_point[dd].np2;
    ASSERT_EQ(Forward_Model_Real_Shift(*ds, nullptr), 0) << Last_Box_Text();
    EXPECT_EQ(ds->jac_shift_count[dd], 0);
    EXPECT_LE(ds->jac_shift_count[pp], 4);
    for (int32_t c = 0; c < 76; ++c) EXPECT_TRUE(std::isfinite(ds->ca_shift[c]) && std::isfinite(ds->LS_method.shift_diag[c]));

    // Dipole sources are refused.
    ds->use_dipoles_fem = 1;
    Clear_Message_Box_Transcript();
    EXPECT_EQ(Forward_Model_Real_Shift(*ds, nullptr), 1);
    EXPECT_EQ(Message_Box_Transcript().back().text.rfind("The electrode positions cannot be refined with dipole sources.", 0), 0u);
    ds->use_dipoles_fem = 0;

    // A solve without a factor fails at the first move; the electrode is back where it was.
    const int32_t N = ds->num_point_elecs;
    const std::vector<Point_Electrode> before(ds->point_elec, ds->point_elec + N);
    SemiStructured& ss = ds->Semistructured;
    Model_Grid& g = ds->Model_grid;
    ASSERT_EQ(ss.Set_Up_Cap_Matrix_MKL_Blk(0, g.cell_cond, g.cell_cond_imag, ds->LS_method.jacobfx_file, nullptr), 0);
    ASSERT_GT(ss.Set_Up_CSR_Matrix_MKL(ds->System_config.buffer_folder), 0);
    Clear_Message_Box_Transcript();
    EXPECT_EQ(Solve_mkl_ll_ss_shift(*ds, nullptr), 1);
    EXPECT_EQ(Message_Box_Transcript().back().text.rfind("Error in the finite-element solve of the potentials.", 0), 0u);
    EXPECT_EQ(std::memcmp(before.data(), ds->point_elec, sizeof(Point_Electrode) * size_t(N)), 0);
    ss.coomatrix64.Release_CSR_Arrays();

    // A matrix that is not positive definite: the factorisation's code, no solve.
    const int64_t cells = int64_t(g.lx - 1) * (g.ly - 1) * (g.lz_total - 1);
    for (int64_t c = 0; c < cells; ++c) g.cell_cond[c] = -0.01f;
    std::fill(ds->jac_shift_count, ds->jac_shift_count + ds->mdata, -7);
    Clear_Message_Box_Transcript();
    EXPECT_EQ(Forward_Model_FEM_MKL_ll_shift(*ds, nullptr), 1);
    EXPECT_EQ(Message_Box_Transcript().back().text, "Error in solving finite-element real matrix.\nError code -4\n");
    EXPECT_EQ(ds->jac_shift_count[0], -7);
    EXPECT_EQ(ds->Data_lim_sys.cpu_type_solver, 3);
    ds->Semistructured.Free_Arrays_ss();
}

// Random sparse J: the shifts of the conjugate-gradient solve against a dense Cholesky solve of
// (J^T J + lambda I) s = b, with and without the preconditioner; a zero column's shift is 0.
TEST_F(Electrode_Shift_Test, SolveMatchesCholesky)
{
    constexpr int32_t mdata = 60, n = 24;
    ds->mdata = mdata;
    ds->nelec_use = n / 2;
    ds->jac_shift = Allocate_Array<float>(8 * mdata + 1);
    ds->jac_shift_col = Allocate_Array<int32_t>(8 * mdata + 1);
    ds->jac_shift_row = Allocate_Array<int32_t>(mdata + 1);
    ds->ca_shift = Allocate_Array<double>(n + 1);
    ds->LS_method.shift_diag = Allocate_Array<double>(n + 1);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    std::vector<double> dense(size_t(mdata) * n, 0);
    int32_t k = 0;
    for (int32_t i = 0; i < mdata; ++i) {
        ds->jac_shift_row[i] = k + 1;
        for (int32_t c = 1; c <= n; ++c)
            if (c != 5 && random() % 4 == 0 && k - (ds->jac_shift_row[i] - 1) < 8) {
                ds->jac_shift[k] = value(random);
                ds->jac_shift_col[k] = c;
                dense[size_t(i) * n + size_t(c - 1)] = ds->jac_shift[k++];
            }
    }
    ds->jac_shift_row[mdata] = k + 1;
    LS_Method& ls = ds->LS_method;
    ls.elec_shift_damp = 0.7f;
    ls.cg_convlim = 1e-4f;
    std::vector<double> A(size_t(n) * n, 0), s(static_cast<size_t>(n), 0.0);
    for (int32_t c = 0; c < n; ++c) {
        ds->ca_shift[c] = c == 4 ? 0.0 : value(random);
        s[size_t(c)] = ds->ca_shift[c];
        for (int32_t d = 0; d < n; ++d) {
            double sum = c == d ? ls.elec_shift_damp : 0.0;
            for (int32_t i = 0; i < mdata; ++i) sum += dense[size_t(i) * n + size_t(c)] * dense[size_t(i) * n + size_t(d)];
            A[size_t(c) * n + size_t(d)] = sum;
        }
        ls.shift_diag[c] = A[size_t(c) * n + size_t(c)] - ls.elec_shift_damp;
    }
    int info = 0, order = n, one = 1;
    DPOTRF("L", &order, A.data(), &order, &info);
    ASSERT_EQ(info, 0);
    DPOTRS("L", &order, &one, A.data(), &order, s.data(), &order, &info);
    double norm = 0;
    for (double v : s) norm = std::max(norm, std::fabs(v));
    for (const int32_t scale : {1, 0}) {
        ls.scale_cg = scale;
        std::vector<float> x(size_t(n) + 1, 99.0f);
        ASSERT_EQ(Solve_Linear_CG_Dense_Mem_Shift(*ds, 0, nullptr, x.data()), 0);
        double worst = 0;
        for (int32_t c = 0; c < n; ++c) worst = std::max(worst, std::fabs(x[size_t(c)] - s[size_t(c)]));
        std::printf("[figures] shift solve scale_cg %d: largest difference from Cholesky %.2e of %.3f\n", scale, worst,
                    norm);
        EXPECT_LT(worst, 1e-3 * norm);
        EXPECT_EQ(x[4], 0.0f);
    }

    // Everything fitted: the box, zero shifts and 1.
    std::fill(ds->ca_shift, ds->ca_shift + n, 0.0);
    std::vector<float> x(size_t(n) + 1, 99.0f);
    Clear_Message_Box_Transcript();
    EXPECT_EQ(Solve_Linear_CG_Dense_Mem_Shift(*ds, 0, nullptr, x.data()), 1);
    EXPECT_EQ(Message_Box_Transcript().back().text, "Error in solving least-squares equation by linear conjugate gradient method for "
                               "electrodes shifts. Check your input data.");
    EXPECT_EQ(Message_Box_Transcript().back().caption, "Data error");
    for (int32_t c = 0; c < n; ++c) EXPECT_EQ(x[size_t(c)], 0.0f);

    for (const auto& [parameters, limit] : {std::pair{2, 100}, {600, 120}, {100000, 10000}})
        EXPECT_EQ(Shift_CG_Iteration_Limit(parameters), limit) << parameters;
}

} // namespace
