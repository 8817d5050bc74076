// The least-squares step against a plain dense reference: J^T W J + lambda R' + D and
// g - lambda R (x - x_ref) formed densely in double from the same J, weights, roughness rows
// and diagonal terms, solved with LAPACK dposv. The direct road must agree to float rounding,
// the conjugate gradients within a few times cg_convlim.
#include "inversion/data_weights.h"
#include "inversion/least_squares_solve.h"

#include "least_squares_fixture.h"

#include <algorithm>
#include <cmath>
#include <fstream>

extern "C" void dposv_(const char* uplo, const int* n, const int* nrhs, double* a, const int* lda, double* b,
                       const int* ldb, int* info, size_t uplo_length);

namespace {

struct Step_Case {
    const char* name;
    int32_t data_norm, olden, reference, marquardt, fixed, limit, iteration, barrier_rows, rows;
};

std::vector<double> Read_Doubles(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<double> v;
    double x;
    while (in.read(reinterpret_cast<char*>(&x), sizeof x)) v.push_back(x);
    return v;
}

double Max_Abs(const std::vector<double>& v)
{
    double m = 0;
    for (double x : v) m = std::max(m, std::fabs(x));
    return m;
}

} // namespace

class Least_Squares_Step_Test : public Least_Squares_Test {
protected:
    int32_t n = 0, rows = 0;
    std::vector<float> J, residual, limit_reference, step;
    std::vector<double> rhs;
    float damping = 0.3f;

    // A 5 x 4 x 3 grid, a random model and Jacobian of `data_rows` rows written to "grrowt",
    // random residuals, the roughness matrix and the right-hand side.
    void Problem(const Step_Case& c, uint32_t seed = 7)
    {
        std::mt19937 random(seed);
        std::normal_distribution<float> normal(0.0f, 1.0f);
        std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
        Grid(5, 4, 3, &random);
        Model_Arrays();
        n = ds->Model_grid.nmodel_blocks;
        rows = c.rows;
        ds->mdata = ds->mdata_time_total = rows;
        LS_Method& ls = ds->LS_method;
        ls.olden = c.olden;
        ls.use_reference_model = c.reference;
        ls.combined_marquardt = c.marquardt;
        ls.barrier_on_roughness = c.barrier_rows;
        ls.rangeup = 2.0f; // a range narrow enough for the barrier to matter
        ls.rangelow = 0.5f;
        ds->nitcount = c.iteration;
        ds->Fix_regions.nfix = c.fixed;
        limit_reference.assign(size_t(n), 100.0f);
        for (int32_t i = 0; i < n; ++i) {
            ds->rt[i] = std::exp(3.5f + 2.0f * uniform(random));
            ds->rt_trans[i] = std::log(ds->rt[i]);
            if (c.fixed) ds->cell_fix_weight[i] = 1.0f + 4.0f * uniform(random);
        }
        J.resize(size_t(rows) * n);
        for (float& v : J) v = normal(random) / std::sqrt(float(std::max(rows, 1)));
        Write_Floats(ds->grrowt, J);
        residual.resize(size_t(rows) + 1);
        for (float& v : residual) v = 0.2f * normal(random);
        Release_Array(ds->rd_res);
        ds->rd_res = Allocate_Array<float>(size_t(rows) + 1);
        // With a handful of rows the reference term alone holds the null space of J: a weight of 1
        // keeps that system as well conditioned as the others.
        const float reference_damping = rows < 4 ? 1.0f : 0.05f;
        ASSERT_EQ(ds->Calculate_Roughness_Filters(ds->rt_trans, ls.epsm, 0, ls.filter_val, c.reference, ls.refmodel,
                                                  reference_damping, damping, 0, 0, ds->rt_ref),
                  0);
        rhs.assign(size_t(n), 0.0);
        ASSERT_EQ(Calculate_RHS(*ds, c.data_norm, 0.1f, ds->grrowt, n, rows, residual.data(), nullptr, rhs.data(), 0), 0);
        step.assign(size_t(n), -1.0f);
    }

    int32_t Solve(const Step_Case& c)
    {
        return ds->Solve_Constrained_Least_Squares_Equation(ds->rt_ref, c.data_norm, ds->rd_res, ds->grrowt, rows,
                                                            c.limit, limit_reference.data(), 0, ds->cell_fix_weight,
                                                            rhs.data(), ds->rt, step.data(), damping, nullptr);
    }

    // The dense system of the case: A (n x n, both triangles) and its right-hand side.
    void Dense_System(const Step_Case& c, std::vector<double>& A, std::vector<double>& b, std::vector<double>& data_term)
    {
        const LS_Method& ls = ds->LS_method;
        data_term.assign(size_t(n) * n, 0.0);
        b.assign(size_t(n), 0.0);
        for (int32_t i = 0; i < rows; ++i) {
            const double w = c.data_norm ? 1.0 / std::sqrt(double(residual[size_t(i)]) * residual[size_t(i)] + 0.01) : 1.0;
            for (int32_t j = 0; j < n; ++j) {
                b[size_t(j)] += double(J[size_t(i) * n + j]) * w * residual[size_t(i)];
                for (int32_t k = 0; k < n; ++k)
                    data_term[size_t(j) * n + k] += double(J[size_t(i) * n + j]) * w * J[size_t(i) * n + k];
            }
        }
        A = data_term;
        const std::vector<double> R = Dense_Filter(ls.filter_val, n);
        const bool limits = c.limit == 1 && c.iteration > 1;
        for (int32_t i = 0; i < n; ++i) {
            const double g = limits ? ls.Barrier_Weight_Function(limit_reference[size_t(i)], ds->rt[i]) : 0.0;
            double f = c.marquardt ? double(damping) * ls.marquardt_weight : 0.0;
            if (c.fixed) f += (double(ds->cell_fix_weight[i]) - 1.0) * damping;
            A[size_t(i) * n + i] += damping * g + f;
            for (int32_t k = i; k < n; ++k) { // each stored entry (i, k >= i) of R, scaled by its row's 1 + g
                const double r = R[size_t(i) * n + k] * damping * (limits && c.barrier_rows ? 1.0 + g : 1.0);
                A[size_t(i) * n + k] += r;
                if (k != i) A[size_t(k) * n + i] += r;
            }
        }
        if (c.olden)
            for (int32_t i = 0; i < n; ++i)
                for (int32_t k = 0; k < n; ++k) {
                    const double e = std::log(ds->rt[k]) - (c.reference ? ds->rt_ref[k] : 0.0);
                    b[size_t(i)] -= double(damping) * R[size_t(i) * n + k] * e;
                }
    }

    std::vector<double> Dense_Solution(std::vector<double> A, std::vector<double> b)
    {
        int info = 0, one = 1;
        dposv_("L", &n, &one, A.data(), &n, b.data(), &n, &info, 1);
        EXPECT_EQ(info, 0);
        return b;
    }
};

TEST_F(Least_Squares_Step_Test, RightHandSideStreamsTheJacobianInBlocks)
{
    // A tiny memory setting makes blocks of 16 rows: 64 rows end on a block, 65 leave one row.
    ds->Data_lim_sys.ssd_cache = 1e-6;
    for (int32_t data_rows : {64, 65}) {
        for (int32_t norm : {0, 1}) {
            SCOPED_TRACE(std::to_string(data_rows) + " rows, norm " + std::to_string(norm));
            Problem({"rhs", norm, 1, 0, 0, 0, 0, 1, 0, data_rows});
            std::vector<double> A, b, JtJ;
            Dense_System({"rhs", norm, 0, 0, 0, 0, 0, 1, 0, data_rows}, A, b, JtJ);
            // Float weights against double ones: agreement to single-precision rounding.
            for (int32_t j = 0; j < n; ++j) EXPECT_NEAR(rhs[size_t(j)], b[size_t(j)], 1e-6 * Max_Abs(b)) << j;
            if (norm) EXPECT_NEAR(ds->rd_res[0], 1.0 / std::sqrt(residual[0] * residual[0] + 0.01), 1e-5);
        }
    }
    // A file shorter than the rows: reported, code 1 and a zero right-hand side.
    std::vector<float> half(J.begin(), J.begin() + J.size() / 2);
    Write_Floats(ds->grrowt, half);
    Clear_Message_Box_Transcript();
    EXPECT_EQ(Calculate_RHS(*ds, 0, 0.1f, ds->grrowt, n, rows, residual.data(), nullptr, rhs.data(), 0), 1);
    EXPECT_EQ(Boxes("RHS Jacobian File Error"), 1);
    EXPECT_EQ(Max_Abs(rhs), 0.0);
    EXPECT_EQ(Calculate_RHS(*ds, 0, 0.1f, (folder + "missing").c_str(), n, rows, residual.data(), nullptr,
                            rhs.data(), 0),
              1);
    EXPECT_EQ(Boxes("RHS Jacobian File Error"), 2);
}

TEST_F(Least_Squares_Step_Test, DirectAndConjugateGradientStepsAgreeWithADenseSolve)
{
    const Step_Case table[] = {
        {"L2", 0, 1, 0, 0, 0, 0, 1, 0, 300},
        {"L1 data norm", 1, 1, 0, 0, 0, 0, 1, 0, 300},
        {"olden 0", 0, 0, 0, 0, 0, 0, 1, 0, 300},
        {"reference model", 1, 1, 1, 0, 0, 0, 1, 0, 300},
        {"combined Marquardt", 0, 1, 0, 1, 0, 0, 1, 0, 300},
        {"fixed-region weights", 0, 1, 1, 0, 1, 0, 1, 0, 300},
        {"limits, iteration 1", 0, 1, 0, 0, 0, 1, 1, 1, 300},
        {"limits, iteration 2", 0, 1, 0, 0, 0, 1, 2, 0, 300},
        {"limits on the roughness rows, iteration 2", 1, 1, 1, 0, 0, 1, 2, 1, 300},
        {"rows not a multiple of the block", 0, 1, 0, 0, 0, 0, 1, 0, 301},
        {"fewer than 4 rows", 0, 1, 1, 0, 0, 0, 1, 0, 3},
    };
    double worst_direct = 0, worst_cg = 0;
    for (const Step_Case& c : table) {
        SCOPED_TRACE(c.name);
        Problem(c);
        std::vector<double> A, b, data_term;
        Dense_System(c, A, b, data_term);
        const std::vector<double> expected = Dense_Solution(A, b);
        const double scale = Max_Abs(expected);
        ASSERT_GT(scale, 0);

        ds->LS_method.incomplete_solve = 0;
        ds->Sens_reso.Cal_Model_Resolution = 1;
        ASSERT_EQ(Solve(c), 0);
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_NEAR(step[size_t(i)], expected[size_t(i)], 2e-5 * scale) << i;
            worst_direct = std::max(worst_direct, std::fabs(step[size_t(i)] - expected[size_t(i)]) / scale);
        }
        // The matrix files hold the packed lower triangles of J^T W J and of the damped matrix.
        const std::vector<double> packed = Read_Doubles(ds->hess_file), damped = Read_Doubles(ds->hess_file_damp);
        ASSERT_EQ(packed.size(), size_t(n) * (n + 1) / 2);
        ASSERT_EQ(damped.size(), packed.size());
        size_t p = 0;
        for (int32_t j = 0; j < n; ++j)
            for (int32_t r = j; r < n; ++r, ++p) {
                EXPECT_NEAR(packed[p], data_term[size_t(r) * n + j], 1e-6 * Max_Abs(data_term));
                EXPECT_NEAR(damped[p], A[size_t(r) * n + j], 1e-6 * Max_Abs(A));
            }

        ds->LS_method.incomplete_solve = 2;
        ds->Sens_reso.Cal_Model_Resolution = 0;
        for (int32_t vendor : {0, 1}) {
            ds->cpu_vendor = vendor;
            ASSERT_EQ(Solve(c), 0);
            double error = 0;
            for (int32_t i = 0; i < n; ++i) error = std::max(error, std::fabs(step[size_t(i)] - expected[size_t(i)]));
            EXPECT_LT(error / scale, 5 * ds->LS_method.cg_convlim) << "product road " << vendor;
            worst_cg = std::max(worst_cg, error / scale);
        }
        // A tighter limit brings the iterate onto the direct step.
        ds->LS_method.cg_convlim = 1e-4f;
        ASSERT_EQ(Solve(c), 0);
        for (int32_t i = 0; i < n; ++i) EXPECT_NEAR(step[size_t(i)], expected[size_t(i)], 5e-4 * scale) << i;
        ds->LS_method.cg_convlim = 0.01f;
        ds->cpu_vendor = 0;
    }
    RecordProperty("worst_direct_relative_error", std::to_string(worst_direct));
    RecordProperty("worst_cg_relative_error", std::to_string(worst_cg));
    std::printf("worst relative step error: direct %.3g, conjugate gradients %.3g (cg_convlim %.3g)\n", worst_direct,
                worst_cg, double(ds->LS_method.cg_convlim));
}

TEST_F(Least_Squares_Step_Test, FailuresReturnTheirCodeAndNoStep)
{
    const Step_Case c{"non-SPD", 0, 1, 0, 0, 1, 0, 1, 0, 300};
    Problem(c);
    // A large negative fixed-region weight makes the matrix indefinite.
    ds->cell_fix_weight[5] = -1e4f;
    ds->LS_method.incomplete_solve = 0;
    Clear_Message_Box_Transcript();
    EXPECT_GT(Solve(c), 0);
    EXPECT_EQ(Boxes("Error message"), 1);
    for (float v : step) EXPECT_EQ(v, 0.0f);

    // A missing Jacobian file: code 1, no step, on both roads.
    ds->cell_fix_weight[5] = 1.0f;
    std::filesystem::remove(ds->grrowt);
    for (int32_t method : {0, 2}) {
        ds->LS_method.incomplete_solve = method;
        std::fill(step.begin(), step.end(), -1.0f);
        EXPECT_EQ(Solve(c), 1);
        for (float v : step) EXPECT_EQ(v, 0.0f);
    }
    // The dense matrix or a work vector that cannot be had: a memory box and code 2.
    Write_Floats(ds->grrowt, J);
    ds->LS_method.incomplete_solve = 0;
    for (int64_t room : {4096, 36384}) { // the vectors of the step, then the 60 x 60 matrix
        Clear_Message_Box_Transcript();
        Set_Page_Allocation_Limit(Pages_Bytes_In_Use() + room);
        EXPECT_EQ(Solve(c), 2);
        Set_Page_Allocation_Limit(0);
        EXPECT_EQ(Boxes(room == 4096 ? "Memory error" : "Error Message"), 1) << room;
    }

    // A zero right-hand side stops the conjugate gradients with the "Data error" box.
    ds->LS_method.incomplete_solve = 2;
    ds->LS_method.olden = 0;
    std::fill(rhs.begin(), rhs.end(), 0.0);
    Clear_Message_Box_Transcript();
    EXPECT_EQ(Solve(c), 1);
    EXPECT_EQ(Boxes("Data error"), 1);
}

TEST_F(Least_Squares_Step_Test, CellWithoutSensitivityOrDampingGetsAFiniteStep)
{
    const Step_Case c{"isolated cell", 0, 1, 0, 0, 0, 0, 1, 0, 300};
    Problem(c);
    // Cell 1 alone in its region and unseen by every datum: its diagonal of J^T J + M is 0.
    ds->Sharp_boundary.nregions = 2;
    for (int32_t i = 0; i < n; ++i) ds->Sharp_boundary.groupno[i] = i == 0 ? 1 : 0;
    for (int32_t i = 0; i < rows; ++i) J[size_t(i) * n] = 0;
    Write_Floats(ds->grrowt, J);
    ASSERT_EQ(ds->Calculate_Roughness_Filters(ds->rt_trans, 0.1f, 0, ds->LS_method.filter_val, 0, 0, 0, damping, 0,
                                              0, ds->rt_ref),
              0);
    ASSERT_EQ(Calculate_RHS(*ds, 0, 0.1f, ds->grrowt, n, rows, residual.data(), nullptr, rhs.data(), 0), 0);
    ds->LS_method.incomplete_solve = 2;
    ASSERT_EQ(Solve(c), 0);
    for (float v : step) EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(step[0], 0.0f);
}

TEST_F(Least_Squares_Step_Test, WeightedNormalEquationsRestoreTheJacobian)
{
    const Step_Case c{"weights", 1, 1, 0, 0, 0, 0, 1, 0, 301};
    Problem(c);
    std::vector<float> Jt(static_cast<size_t>(rows) * n);
    for (int32_t i = 0; i < rows; ++i)
        for (int32_t j = 0; j < n; ++j) Jt[size_t(j) * rows + i] = J[size_t(i) * n + j];
    const std::vector<float> original = Jt;
    std::vector<float> ones(static_cast<size_t>(rows), 1.0f), weights(ones);
    for (int32_t i = 0; i < rows; ++i) weights[size_t(i)] = 0.5f + float(i % 7);
    std::vector<double> l2(size_t(n) * n), l1(l2.size()), weighted(l2.size());
    ASSERT_EQ(Calculate_Hessian_File(*ds, 0, 0, rows, n, ones.data(), Jt.data(), l2.data()), 0);
    ASSERT_EQ(Calculate_Hessian_File(*ds, 1, 0, rows, n, ones.data(), Jt.data(), l1.data()), 0);
    EXPECT_EQ(l1, l2); // weights of 1 are the L2 norm
    ASSERT_EQ(Calculate_Hessian_File(*ds, 1, 0, rows, n, weights.data(), Jt.data(), weighted.data()), 0);
    for (size_t k = 0; k < Jt.size(); ++k) EXPECT_NEAR(Jt[k], original[k], 1e-6f * std::fabs(original[k]) + 1e-12f);
    // The packed order A00, A10, A20, A11, A21, A22 unfolds into the full symmetric matrix.
    std::vector<double> packed = {1, 2, 3, 4, 5, 6, 0, 0, 0};
    Fill_Hessian_Dense(3, packed.data());
    EXPECT_EQ(packed, (std::vector<double>{1, 2, 3, 2, 4, 5, 3, 5, 6}));
}

TEST_F(Least_Squares_Step_Test, ModifiedRoughnessFileForTheResolution)
{
    const Step_Case c{"file", 0, 1, 1, 0, 0, 0, 1, 0, 300};
    Problem(c);
    ds->LS_method.incomplete_solve = 2;
    ds->Sens_reso.Cal_Model_Resolution = 1;
    ASSERT_EQ(Solve(c), 0);
    // n, the n + 1 row starts, the K = rowptr[n] columns and K values (the last slot 0).
    std::ifstream in(ds->space_modified_filter_res_file, std::ios::binary);
    int32_t cells = 0;
    in.read(reinterpret_cast<char*>(&cells), 4);
    ASSERT_EQ(cells, n);
    std::vector<int32_t> starts(size_t(n) + 1);
    in.read(reinterpret_cast<char*>(starts.data()), std::streamsize(4 * starts.size()));
    const int64_t k = ds->LS_method.filter_rowptr[n];
    EXPECT_EQ(starts.back(), k);
    std::vector<int32_t> columns(static_cast<size_t>(k));
    std::vector<float> values(static_cast<size_t>(k));
    in.read(reinterpret_cast<char*>(columns.data()), std::streamsize(4 * k));
    in.read(reinterpret_cast<char*>(values.data()), std::streamsize(4 * k));
    ASSERT_TRUE(in.good());
    EXPECT_EQ(columns[0], 1);
    EXPECT_NEAR(values[0], damping * ds->LS_method.filter_val[0], 1e-6); // no extra damping terms here
    EXPECT_EQ(values.back(), 0.0f);

    // An unwritable place: one box, and later solves of the run no longer try.
    std::snprintf(ds->space_modified_filter_res_file, sizeof ds->space_modified_filter_res_file, "%s",
                  (folder + "no/such/folder/file.bin").c_str());
    Clear_Message_Box_Transcript();
    ASSERT_EQ(Solve(c), 0);
    ASSERT_EQ(Solve(c), 0);
    EXPECT_EQ(Boxes("Filter File Error Message"), 1);
    EXPECT_EQ(ds->Sens_reso.Cal_Model_Resolution, 0);

    // The whole Jacobian cannot be held: its own box and code 1.
    Clear_Message_Box_Transcript();
    Set_Page_Allocation_Limit(Pages_Bytes_In_Use() + 12 * 4096); // the step's vectors, not the 72 kB of J
    EXPECT_EQ(Solve(c), 1);
    Set_Page_Allocation_Limit(0);
    EXPECT_EQ(Boxes("Jacobian memory error"), 1);
}

TEST_F(Least_Squares_Test, L1ModelNormWeights)
{
    // One row of four cells, only x differences, side factor 1: row c of C is (c, -1), (c + 1, 1).
    Grid(4, 1, 1);
    Model_Arrays();
    LS_Method& ls = ds->LS_method;
    ls.al_inc = 1.0f;
    auto coupling = [&](int32_t c) { // R[c][c + 1] = -w_c
        for (int64_t p = ls.filter_rowptr[c - 1]; p < ls.filter_rowptr[c]; ++p)
            if (ls.filter_col[p - 1] == c + 1) return ls.filter_val[p - 1];
        return 0.0f;
    };
    // A flat model: every row's roughness is 0, so its L1 weight is 1 / epsm = 10.
    for (int i = 0; i < 4; ++i) ds->rt_trans[i] = 1.0f;
    ASSERT_EQ(ds->Calculate_Roughness_Filters(ds->rt_trans, 0.1f, 1, ls.filter_val, 0, 0, 0, 0.1f, 0, 0, ds->rt_ref), 0);
    EXPECT_NEAR(coupling(1), -10.0f, 1e-4);
    // One rough row (4 x the mean roughness): with the automatic cut-off it uses epsm^2 / 3,
    // the smooth rows epsm^2 / 0.33.
    ds->rt_trans[3] = 2.0f;
    ls.epsm_auto = 1;
    ASSERT_EQ(ds->Calculate_Roughness_Filters(ds->rt_trans, 0.1f, 1, ls.filter_val, 0, 0, 0, 0.1f, 0, 0, ds->rt_ref), 0);
    EXPECT_NEAR(coupling(3), -1.0 / std::sqrt(1.0 + 0.01 / 3), 1e-5);
    EXPECT_NEAR(coupling(1), -1.0 / std::sqrt(0.01 / 0.33), 1e-4);
}
