// The time-lapse least-squares step against plain dense references: the time filter against
// TᵀWT formed densely from its definition, and the band Cholesky and conjugate-gradient roads
// against a LAPACK solve of the whole damped system the test forms itself from the same
// Jacobian blocks, weights, roughness rows and barrier terms.
#include "inversion/least_squares_solve.h"
#include "inversion/time_lapse_solve.h"

#include "least_squares_fixture.h"

#include <algorithm>
#include <cmath>
#include <fstream>

extern "C" void dposv_(const char* uplo, const int* n, const int* nrhs, double* a, const int* lda, double* b,
                       const int* ldb, int* info, size_t uplo_length);

namespace {

double Max_Abs(const std::vector<double>& v)
{
    double m = 0;
    for (double x : v) m = std::max(m, std::fabs(x));
    return m;
}

std::vector<double> Read_Doubles(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<double> v;
    for (double x; in.read(reinterpret_cast<char*>(&x), sizeof x);) v.push_back(x);
    return v;
}

struct Time_Case {
    const char* name;
    int32_t T, data_norm, time_norm, asymmetric, marquardt;
    std::vector<int32_t> counts; // data rows of each survey
};

} // namespace

class Time_Lapse_Test : public Least_Squares_Test {
protected:
    int32_t N = 0, n = 0, T = 0;
    float damping = 0.3f;
    std::vector<float> J, residual, step, limit_reference;
    std::vector<double> rhs;
    std::vector<int64_t> offset; // first row of each survey

    // N = nx ny nz cells in T slices; a model that changes between the slices; with the
    // asymmetric constraint the barrier weights of that model.
    void Slices(int32_t nx, int32_t ny, int32_t nz, int32_t slices, int32_t time_norm, int32_t asymmetric,
                uint32_t seed = 5)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
        ds->ntime = T = slices;
        Grid(nx, ny, nz, &random);
        Model_Arrays();
        N = ds->Model_grid.nmodel_blocks;
        n = N * T;
        LS_Method& ls = ds->LS_method;
        ls.time_constraint_type = time_norm;
        ls.time_l1_epsilon = 0.02f;
        ls.cross_time_damping = 0.4f;
        for (int32_t i = 0; i < n; ++i) {
            ds->rt[i] = std::exp(4.0f + 1.5f * uniform(random));
            ds->rt_trans[i] = std::log(ds->rt[i]);
        }
        Time_Lapse& tl = ds->time_lapse_inv;
        tl.type_asymmetric_constraint = asymmetric;
        tl.barrier_used = asymmetric == 1 || asymmetric == 2 ? 1 : 0;
        tl.time_direction_type = 1;
        tl.barrier_weight = 0.5f;
        tl.power_penalty_exponent = 2.0f;
        tl.error_function_sigma = 0.1f;
        ds->adjust_barrier_damping = 1.5f;
        ASSERT_EQ(ds->Impose_Barrier_Functions(ds->rt, 0), 0);
    }

    int32_t Filters(int32_t time_norm)
    {
        ds->LS_method.time_constraint_type = time_norm;
        return ds->Calculate_Roughness_Filters(ds->rt_trans, 0.1f, 0, ds->LS_method.filter_val, 1, ds->LS_method.refmodel,
                                               0.05f, damping, ds->LS_method.cross_time_damping, 0, ds->rt_ref);
    }

    // TᵀWT from the operator's definition, densely. The asymmetric constraint has no part in
    // it: T differences each cell with the next slice whatever the barrier.
    std::vector<double> Dense_Time_Filter(bool l1)
    {
        std::vector<double> D(size_t(n) * n, 0.0);
        for (int32_t s = 0; s + 1 < T; ++s)
            for (int32_t c = 0; c < N; ++c) {
                std::vector<double> row(size_t(n), 0.0);
                const int32_t g = s * N + c;
                row[size_t(g)] = -1.0;
                row[size_t(g + N)] = 1.0;
                double w = 1.0;
                if (l1) {
                    double r = 0;
                    for (int32_t j = 0; j < n; ++j) r += row[size_t(j)] * ds->rt_trans[j];
                    const double e = ds->LS_method.time_l1_epsilon;
                    w = 1.0 / std::sqrt(r * r + e * e);
                }
                for (int32_t i = 0; i < n; ++i)
                    for (int32_t j = 0; j < n; ++j) D[size_t(i) * n + j] += row[size_t(i)] * w * row[size_t(j)];
            }
        return D;
    }

    // Survey blocks of the given row counts written to "gradtime.bin", random residuals, the
    // roughness matrix and the right-hand side.
    void Problem(const Time_Case& c, uint32_t seed = 11)
    {
        Slices(5, 3, 2, c.T, c.time_norm, c.asymmetric, seed);
        std::mt19937 random(seed);
        std::normal_distribution<float> normal(0.0f, 1.0f);
        LS_Method& ls = ds->LS_method;
        ls.combined_marquardt = c.marquardt;
        ls.olden = 1;
        ls.use_reference_model = 1;
        ds->nitcount = 2;
        int64_t rows = 0;
        offset.clear();
        for (int32_t t = 0; t < T; ++t) {
            offset.push_back(rows);
            ds->time_lapse_inv.series_count[t] = c.counts[size_t(t)];
            rows += c.counts[size_t(t)];
        }
        ds->mdata = c.counts[0];
        ds->mdata_time_total = int32_t(rows);
        J.resize(size_t(rows) * N);
        for (float& v : J) v = normal(random) / std::sqrt(float(c.counts[0]));
        Write_Floats(ds->gradtime, J);
        residual.resize(size_t(rows) + 1);
        for (float& v : residual) v = 0.2f * normal(random);
        Release_Array(ds->rd_res);
        ds->rd_res = Allocate_Array<float>(size_t(rows) + 1);
        limit_reference.assign(size_t(n), 100.0f);
        ASSERT_EQ(Filters(c.time_norm), 0);
        rhs.assign(size_t(n), 0.0);
        ASSERT_EQ(Calculate_RHS(*ds, c.data_norm, 0.1f, ds->grrowt, n, int32_t(rows), residual.data(), nullptr,
                                rhs.data(), 0),
                  0);
        step.assign(size_t(n), -1.0f);
    }

    int32_t Solve(const Time_Case& c)
    {
        return ds->Solve_Constrained_Least_Squares_Equation(ds->rt_ref, c.data_norm, ds->rd_res, ds->grrowt,
                                                            c.counts[0], 0, limit_reference.data(), 0,
                                                            ds->cell_fix_weight, rhs.data(), ds->rt, step.data(),
                                                            damping, nullptr);
    }

    // The whole damped system and its right-hand side, densely; data_term gets J^T W J.
    void Dense_System(const Time_Case& c, std::vector<double>& A, std::vector<double>& b, std::vector<double>& data_term)
    {
        const LS_Method& ls = ds->LS_method;
        data_term.assign(size_t(n) * n, 0.0);
        b.assign(size_t(n), 0.0);
        for (int32_t t = 0; t < T; ++t)
            for (int64_t i = offset[size_t(t)]; i < offset[size_t(t)] + c.counts[size_t(t)]; ++i) {
                const double r = residual[size_t(i)];
                const double w = c.data_norm ? 1.0 / std::sqrt(r * r + 0.01) : 1.0;
                const float* row = &J[size_t(i) * N];
                for (int32_t j = 0; j < N; ++j) {
                    b[size_t(t * N + j)] += double(row[j]) * w * r;
                    for (int32_t k = 0; k < N; ++k)
                        data_term[size_t(t * N + j) * n + size_t(t * N + k)] += double(row[j]) * w * row[k];
                }
            }
        A = data_term;
        const std::vector<double> R = Dense_Filter(ls.filter_val, n);
        for (int32_t i = 0; i < n; ++i) {
            if (c.marquardt) A[size_t(i) * n + i] += double(damping) * ls.marquardt_weight;
            for (int32_t k = 0; k < n; ++k) {
                A[size_t(i) * n + k] += damping * R[size_t(i) * n + k];
                b[size_t(i)] -= double(damping) * R[size_t(i) * n + k] * (std::log(ds->rt[k]) - ds->rt_ref[k]);
            }
        }
        // The asymmetric penalty of every later cell: its gradient against the right-hand side,
        // its curvature on the diagonal (both 0 where the cell changed the allowed way).
        if (c.asymmetric == 1 || c.asymmetric == 2)
            for (int32_t i = N; i < n; ++i) {
                b[size_t(i)] -= double(damping) * ds->time_lapse_inv.asymmetric_gradient[i];
                A[size_t(i) * n + i] += double(damping) * ds->time_lapse_inv.asymmetric_curvature[i];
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

TEST_F(Time_Lapse_Test, TimeFilterIsTheDenseOperatorProductMergedIntoTheSpatialMatrix)
{
    // Two slices, L2, no barrier: cell g has 1 on its diagonal and -1 with cell g + N.
    Slices(3, 2, 2, 2, 1, 0);
    ASSERT_EQ(Filters(0), 0);
    const std::vector<double> space = Dense_Filter(ds->LS_method.filter_val, n);
    ASSERT_EQ(Filters(1), 0);
    const LS_Method& ls = ds->LS_method;
    for (int32_t g = 1; g <= N; ++g) {
        const int64_t p = ls.time_filter_rowptr[g - 1];
        ASSERT_EQ(ls.time_filter_rowptr[g] - p, 2);
        EXPECT_EQ(ls.time_filter_col[p - 1], g);
        EXPECT_FLOAT_EQ(ls.time_filter_val[p - 1], 1.0f);
        EXPECT_EQ(ls.time_filter_col[p], g + N);
        EXPECT_FLOAT_EQ(ls.time_filter_val[p], -1.0f);
    }
    const float x = ls.cross_time_damping; // reduce_time_damping 1: the weight as it stands
    std::vector<double> merged = Dense_Filter(ls.filter_val, n);
    for (int32_t i = 0; i < n; ++i)
        EXPECT_NEAR(merged[size_t(i) * n + i], space[size_t(i) * n + i] + x, 1e-5) << i;

    // Three slices with the barrier (the rows stay plain) and L1 time weights; with identical slices L1 keeps
    // the weights at 1; with reduce_time_damping 0 the weight is cross_time_damping / fmarq.
    struct Row { const char* name; int32_t asymmetric, time_norm, identical, reduce; };
    for (const Row& r : {Row{"barrier, L2", 1, 1, 0, 1}, Row{"barrier, L1", 1, 2, 0, 1},
                         Row{"erfc barrier, L1, weight over the damping", 2, 2, 0, 0},
                         Row{"identical slices, L1", 0, 2, 1, 1}}) {
        SCOPED_TRACE(r.name);
        Slices(3, 2, 2, 3, r.time_norm, r.asymmetric);
        if (r.identical)
            for (int32_t i = N; i < n; ++i) ds->rt_trans[i] = ds->rt_trans[i % N];
        ds->time_lapse_inv.reduce_time_damping = r.reduce;
        ASSERT_EQ(Filters(0), 0);
        const std::vector<double> R_space = Dense_Filter(ds->LS_method.filter_val, n);
        ASSERT_EQ(Filters(r.time_norm), 0);
        const std::vector<double> TWT = Dense_Time_Filter(r.time_norm == 2 && !r.identical);
        const double weight = r.reduce ? ds->LS_method.cross_time_damping : ds->LS_method.cross_time_damping / damping;
        const std::vector<double> got = Dense_Filter(ds->LS_method.filter_val, n);
        const double scale = Max_Abs(TWT) * weight + Max_Abs(R_space);
        for (int32_t i = 0; i < n; ++i)
            for (int32_t j = 0; j < n; ++j) {
                const size_t k = size_t(i) * n + j;
                ASSERT_NEAR(got[k], R_space[k] + weight * TWT[k], 2e-6 * scale) << i << "," << j;
            }
        if (r.identical) {
            const std::vector<double> l2 = Dense_Time_Filter(false);
            for (size_t k = 0; k < l2.size(); ++k) ASSERT_NEAR(got[k], R_space[k] + weight * l2[k], 2e-6 * scale);
        }
    }
}

TEST_F(Time_Lapse_Test, MergeThatOutgrowsItsArraysGrowsThemOrEndsWithItsBox)
{
    Slices(3, 2, 2, 3, 2, 1);
    ASSERT_EQ(Filters(2), 0);
    const std::vector<double> expected = Dense_Filter(ds->LS_method.filter_val, n);
    // Room for the spatial matrix alone: the merge grows the arrays and gives the same matrix.
    ASSERT_EQ(Filters(0), 0);
    ds->LS_method.filter_entry_capacity = ds->LS_method.filter_rowptr[n];
    ASSERT_EQ(Filters(2), 0);
    EXPECT_EQ(Dense_Filter(ds->LS_method.filter_val, n), expected);
    // The same when that room cannot be had: the box, and a code that ends the run.
    ASSERT_EQ(Filters(0), 0);
    ASSERT_EQ(Set_Filter_Time(*ds, ds->rt_trans), 0);
    ds->LS_method.filter_entry_capacity = ds->LS_method.filter_rowptr[n];
    Clear_Message_Box_Transcript();
    Set_Page_Allocation_Countdown(1);
    EXPECT_EQ(Merge_Time_Lapse_Filters(*ds, ds->LS_method.filter_val, 0.4f), 1);
    Set_Page_Allocation_Countdown(0);
    EXPECT_EQ(Boxes("Time-lapse roughness filter error"), 1);
}

TEST_F(Time_Lapse_Test, BandCholeskyAndConjugateGradientsAgreeWithADenseSolve)
{
    const Time_Case table[] = {
        {"T 2, L2 data, L2 time", 2, 0, 1, 0, 0, {40, 40}},
        {"T 2, L1 data, L1 time, barrier", 2, 1, 2, 1, 0, {40, 40}},
        {"T 3, L2 data, L1 time, barrier, unequal series", 3, 0, 2, 1, 1, {40, 34, 47}},
        {"T 3, L1 data, L2 time, erfc barrier", 3, 1, 1, 2, 0, {40, 40, 40}},
        {"T 3, L1 data, L1 time, no barrier", 3, 1, 2, 0, 0, {36, 44, 40}},
    };
    double worst_band = 0, worst_cg = 0;
    for (const Time_Case& c : table) {
        SCOPED_TRACE(c.name);
        Problem(c);
        std::vector<double> A, b, data_term;
        Dense_System(c, A, b, data_term);
        // The right-hand side streamed from the file matches the dense J^T W r.
        std::vector<double> g(b.size(), 0.0);
        for (int32_t t = 0; t < T; ++t)
            for (int64_t i = offset[size_t(t)]; i < offset[size_t(t)] + c.counts[size_t(t)]; ++i) {
                const double r = residual[size_t(i)], w = c.data_norm ? 1.0 / std::sqrt(r * r + 0.01) : 1.0;
                for (int32_t j = 0; j < N; ++j) g[size_t(t * N + j)] += double(J[size_t(i) * N + j]) * w * r;
            }
        for (int32_t j = 0; j < n; ++j) EXPECT_NEAR(rhs[size_t(j)], g[size_t(j)], 1e-5 * Max_Abs(g)) << j;
        if (c.asymmetric) {
            // The random slices change both ways: some later cells carry the penalty, others none.
            const double* curvature = ds->time_lapse_inv.asymmetric_curvature;
            EXPECT_GT(std::count_if(curvature + N, curvature + n, [](double v) { return v > 0; }), 0);
            EXPECT_GT(std::count(curvature + N, curvature + n, 0.0), 0);
        }
        std::vector<double> expected = Dense_Solution(A, b);
        const double scale = Max_Abs(expected);
        ASSERT_GT(scale, 0);
        // A step that takes cells the forbidden way from no change is solved again with them
        // held: the dense system of the penalty the last solve took.
        auto held_again = [&] {
            Dense_System(c, A, b, data_term);
            expected = Dense_Solution(A, b);
        };

        ds->LS_method.incomplete_solve = 0;
        ds->Sens_reso.Cal_Model_Resolution = 1;
        ASSERT_EQ(Solve(c), 0);
        held_again();
        EXPECT_EQ(ds->band_width, Time_Lapse_Band_Width(*ds, n));
        EXPECT_EQ(ds->band_width, N + 1);
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_NEAR(step[size_t(i)], expected[size_t(i)], 2e-5 * scale) << i;
            worst_band = std::max(worst_band, std::fabs(step[size_t(i)] - expected[size_t(i)]) / scale);
        }
        // The damped matrix file holds the first survey's block, packed.
        const std::vector<double> damped = Read_Doubles(ds->hess_file_damp);
        ASSERT_EQ(damped.size(), size_t(N) * (N + 1) / 2);
        size_t p = 0;
        for (int32_t j = 0; j < N; ++j)
            for (int32_t r = j; r < N; ++r, ++p) EXPECT_NEAR(damped[p], A[size_t(r) * n + j], 1e-6 * Max_Abs(A));

        ds->LS_method.incomplete_solve = 2;
        ds->Sens_reso.Cal_Model_Resolution = 0;
        ASSERT_EQ(Solve(c), 0);
        held_again();
        double error = 0;
        for (int32_t i = 0; i < n; ++i) error = std::max(error, std::fabs(step[size_t(i)] - expected[size_t(i)]));
        EXPECT_LT(error / scale, 5 * ds->LS_method.cg_convlim);
        worst_cg = std::max(worst_cg, error / scale);
    }
    std::printf("[figures] time-lapse step, worst relative error: band Cholesky %.3g, conjugate gradients %.3g "
                "(cg_convlim %.3g)\n",
                worst_band, worst_cg, double(ds->LS_method.cg_convlim));
}

TEST_F(Time_Lapse_Test, SurveyBlocksReachTheBandMatrixAsRowsOfTheFile)
{
    // T = 2, N = 3: band_width 4, and the first band row of "hessarra.bin" is
    // A0(0,0), A0(1,0), A0(2,0), 0 with A0 = J_0^T J_0 of the rows as written.
    ds->ntime = T = 2;
    Grid(3, 1, 1);
    Model_Arrays();
    N = 3;
    n = 6;
    ds->LS_method.time_constraint_type = 1;
    ds->time_lapse_inv.series_count[0] = ds->time_lapse_inv.series_count[1] = 2;
    ASSERT_EQ(Filters(1), 0);
    J = {1, 2, 3, 4, 5, 6, 0.5f, 0, 1, 2, 1, 0};
    Write_Floats(ds->gradtime, J);
    std::snprintf(ds->time_jacobian_file, sizeof ds->time_jacobian_file, "%s", ds->gradtime);
    ds->band_width = Time_Lapse_Band_Width(*ds, n);
    EXPECT_EQ(ds->band_width, 4);
    std::vector<double> H(size_t(n) * 4, 0.0);
    const float ones[4] = {1, 1, 1, 1};
    ASSERT_EQ(Calculate_Hessian_Time_Lapse(*ds, ones, 0, H.data()), 0);
    const std::vector<double> file = Read_Doubles(ds->hessarra);
    ASSERT_EQ(file.size(), 24u);
    EXPECT_EQ(std::vector<double>(file.begin(), file.begin() + 4), (std::vector<double>{17, 22, 27, 0}));
    EXPECT_EQ(std::vector<double>(H.begin(), H.begin() + 4), (std::vector<double>{17, 22, 27, 0}));
    // Survey 1's block sits in columns 3 .. 5: A1(0,0) = 0.5^2 + 2^2.
    EXPECT_EQ(H[3 * 4], 4.25);

    // A "hessarra.bin" that cannot be written is reported and the blocks still reach H; a
    // Jacobian file that is short or missing returns a code.
    Clear_Message_Box_Transcript();
    std::snprintf(ds->hessarra, sizeof ds->hessarra, "%s", (folder + "no/such/folder/hessarra.bin").c_str());
    std::fill(H.begin(), H.end(), 0.0);
    ASSERT_EQ(Calculate_Hessian_Time_Lapse(*ds, ones, 0, H.data()), 0);
    EXPECT_EQ(H[0], 17.0);
    EXPECT_EQ(Boxes("File error"), 1);
    Write_Floats(ds->gradtime, std::vector<float>(J.begin(), J.begin() + 9));
    EXPECT_EQ(Calculate_Hessian_Time_Lapse(*ds, ones, 0, H.data()), 1);
    std::filesystem::remove(ds->gradtime);
    EXPECT_EQ(Calculate_Hessian_Time_Lapse(*ds, ones, 0, H.data()), 1);
}

TEST_F(Time_Lapse_Test, FailedJacobianEndsTheStepOnBothRoads)
{
    const Time_Case c{"T 2", 2, 0, 1, 0, 0, {40, 40}};
    Problem(c);
    std::filesystem::remove(ds->gradtime);
    for (int32_t method : {0, 2}) {
        SCOPED_TRACE(method);
        ds->LS_method.incomplete_solve = method;
        Clear_Message_Box_Transcript();
        std::fill(step.begin(), step.end(), -1.0f);
        EXPECT_EQ(Solve(c), 1);
        EXPECT_EQ(Boxes("Error message"), 1);
        for (float v : step) EXPECT_EQ(v, 0.0f);
    }
    // The right-hand side: a missing file is code 4 and a zero vector.
    EXPECT_EQ(Calculate_RHS(*ds, 0, 0.1f, ds->grrowt, n, 80, residual.data(), nullptr, rhs.data(), 0), 4);
    EXPECT_EQ(Max_Abs(rhs), 0.0);
}

TEST_F(Time_Lapse_Test, IPRightHandSideTakesTheIPResidualsAndWeights)
{
    const Time_Case c{"T 2", 2, 1, 1, 0, 0, {30, 30}};
    Problem(c);
    std::vector<float> ip_residual(residual.size());
    for (size_t i = 0; i < ip_residual.size(); ++i) ip_residual[i] = 0.5f * residual[(i + 7) % residual.size()];
    Write_Floats(ds->gradtime_ip, J);
    Release_Array(ds->rdip);
    ds->rdip = Allocate_Array<float>(61);
    const std::vector<float> rd_before(ds->rd_res, ds->rd_res + 60);
    ASSERT_EQ(Calculate_RHS(*ds, 1, 0.1f, ds->grrowtip, n, 60, residual.data(), ip_residual.data(), rhs.data(), 1), 0);
    std::vector<double> g(size_t(n), 0.0);
    for (int64_t i = 0; i < 60; ++i) {
        const double r = ip_residual[size_t(i)], w = 1.0 / std::sqrt(r * r + 0.01);
        EXPECT_NEAR(ds->rdip[i], w, 1e-5 * w);
        for (int32_t j = 0; j < N; ++j) g[size_t((i / 30) * N + j)] += double(J[size_t(i) * N + j]) * w * r;
    }
    for (int32_t j = 0; j < n; ++j) EXPECT_NEAR(rhs[size_t(j)], g[size_t(j)], 1e-5 * Max_Abs(g)) << j;
    EXPECT_EQ(std::vector<float>(ds->rd_res, ds->rd_res + 60), rd_before);
}

TEST_F(Time_Lapse_Test, ConjugateGradientCapZeroRightHandSideAndWorkVectors)
{
    for (const auto& [size, cap] : {std::pair<int64_t, int32_t>{2400, 1000}, {30000, 10000}, {60000, 15000}})
        EXPECT_EQ(Time_Lapse_CG_Iteration_Cap(size), cap) << size;

    const Time_Case c{"T 2", 2, 0, 1, 0, 0, {40, 40}};
    Problem(c);
    const int64_t entries = ds->LS_method.filter_rowptr[n];
    std::vector<float> M(size_t(entries) + 1);
    ds->Modify_Roughness_Filter_LCG(0, limit_reference.data(), ds->cell_fix_weight, ds->rt, n, damping,
                                    ds->LS_method.filter_val, M.data());
    std::vector<double> zero(size_t(n), 0.0), x(size_t(n), -1.0);
    ASSERT_EQ(Solve_Time_Lapse_CG(*ds, 0, ds->rd_res, J.data(), N, zero.data(), x.data(), M.data()), 0);
    for (double v : x) EXPECT_EQ(v, 0.0);
    // A work vector that cannot be had: a box and result 1.
    Clear_Message_Box_Transcript();
    Set_Page_Allocation_Countdown(1);
    EXPECT_EQ(Solve_Time_Lapse_CG(*ds, 0, ds->rd_res, J.data(), N, rhs.data(), x.data(), M.data()), 1);
    Set_Page_Allocation_Countdown(0);
    EXPECT_EQ(Boxes("Memory error"), 1);
}
