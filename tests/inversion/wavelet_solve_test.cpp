// The least-squares step on the wavelet-compressed Jacobian against the same step on the whole
// Jacobian: with every coefficient kept the products, the right-hand side, the sensitivity
// sums and the solution must agree to rounding; with the usual cut-off within the dropped
// part. The Jacobian is smooth, as real sensitivities are: Gaussian bumps around random
// points of the grid, both signs.
#include "inversion/data_weights.h"
#include "inversion/least_squares_solve.h"
#include "inversion/wavelet_cg.h"
#include "jacobian/wavelet_compression.h"

#include "least_squares_fixture.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

// Gives the scale for the absolute tolerances below. An empty vector returns 0, and a NaN is
// passed over because std::max keeps m when the comparison is false.
double Max_Abs(const std::vector<double>& v)
{
    double m = 0;
    for (double x : v) m = std::max(m, std::fabs(x));
    return m;
}

} // namespace

// Problem has to run first: it sets n and rows, sizes the arrays and writes the full Jacobian.
// Compress then rewrites the compressed files from that Jacobian, and Step solves with either
// form, so a test can change the cut-off or the norm without building a new problem.
class Wavelet_Solve_Test : public Least_Squares_Test {
protected:
    int32_t n = 0, rows = 0;
    // J stays in memory, row by row with n entries each, as the same numbers that go to "grrowt",
    // so a test can form dense products without the code under test.
    std::vector<float> J, residual, limit_reference, step;
    std::vector<double> rhs;
    float damping = 1.0f;

    // A failed ASSERT in here only leaves this function, not the test, which is why callers look
    // at HasFatalFailure straight afterwards. The fixed seed gives the same problem on each run
    // with the same library.
    void Problem(int32_t data_rows, float cut_off, uint32_t seed = 9)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
        std::normal_distribution<float> normal(0.0f, 1.0f);
        const int32_t nx = 10, ny = 8, nz = 4;
        Grid(nx, ny, nz);
        Model_Arrays();
        // The Jacobian index below runs over nx * ny * nz = 320 blocks, so the grid has to yield
        // that number for n.
        n = ds->Model_grid.nmodel_blocks;
        rows = data_rows;
        ds->mdata = ds->mdata_time_total = rows;
        LS_Method& ls = ds->LS_method;
        for (int32_t i = 0; i < n; ++i) {
            // The logarithm lies between 3.5 and 5.5, so the values run from about 33 to 245;
            // rt_trans has to follow as their logarithm.
            ds->rt[i] = std::exp(3.5f + 2.0f * uniform(random));
            ds->rt_trans[i] = std::log(ds->rt[i]);
        }
        J.assign(static_cast<size_t>(rows) * n, 0.0f);
        for (int32_t r = 0; r < rows; ++r) {
            // The centre is in units of cells, anywhere over the 10 by 8 plane, and the width lies
            // between 1.5 and 4.5 cells.
            const float cx = nx * uniform(random), cy = ny * uniform(random), width = 1.5f + 3 * uniform(random);
            const float sign = uniform(random) < 0.3f ? -1.0f : 1.0f;
            for (int32_t k = 0; k < nz; ++k)
                for (int32_t j = 0; j < ny; ++j)
                    for (int32_t i = 0; i < nx; ++i) {
                        const float dx = i + 0.5f - cx, dy = j + 0.5f - cy, dz = k + 0.5f;
                        // The x index runs fastest, then y, then z: i = 3, j = 2, k = 1 is block
                        // (1 * 8 + 2) * 10 + 3 = 103. Dividing by 1 + k weakens deeper layers
                        // beyond the Gaussian decay.
                        J[static_cast<size_t>(r) * n + (k * ny + j) * nx + i] =
                            sign * std::exp(-(dx * dx + dy * dy + dz * dz) / (width * width)) / (1.0f + k);
                    }
        }
        Write_Floats(ds->grrowt, J);
        residual.resize(static_cast<size_t>(rows) + 1);
        for (float& v : residual) v = 0.2f * normal(random);
        // The old array is released before its pointer is overwritten; the new one is sized by
        // this problem's row count.
        Release_Array(ds->rd_res);
        ds->rd_res = Allocate_Array<float>(static_cast<size_t>(rows) + 1);
        Release_Array(ls.diagonal);
        ls.diagonal = Allocate_Array<double>(static_cast<size_t>(n) + 3);
        ds->Allocate_Sens_Reso_Arrays(n + 2);
        ASSERT_EQ(ds->Calculate_Roughness_Filters(ds->rt_trans, ls.epsm, 0, ls.filter_val, 1, ls.refmodel, 0.05f,
                                                  damping, 0, 0, ds->rt_ref),
                  0);
        limit_reference.assign(static_cast<size_t>(n), 100.0f);
        step.assign(static_cast<size_t>(n), -1.0f);
        rhs.assign(static_cast<size_t>(n), 0.0);
        // Comes last because it needs rows, the residuals and the written "grrowt".
        Compress(cut_off, 0);
    }

    // The compressed files at this cut-off, with the diagonal weighted by the L1 weights of the
    // residuals when data_norm is 1.
    void Compress(float cut_off, int32_t data_norm)
    {
        LS_Method& ls = ds->LS_method;
        ls.cut_off = cut_off;
        ls.incomplete_solve = 2;
        ls.scale_cg = 1;
        ls.dataconstr = data_norm;
        std::vector<float> rd(static_cast<size_t>(rows) + 1);
        Calculate_L1_Data_Weights(data_norm, rows, 0.1f, residual.data(), rd.data());
        // The flag is left at 0 after compression, so a caller that wants the compressed road has
        // to set it to 1 itself.
        ls.data_compression = 0;
        ASSERT_EQ(Compress_Jacobian_Data(*ds, rows, ds->grrowt, rd.data()), 0);
    }

    // The step on the whole (compression 0) or compressed (1) Jacobian.
    std::vector<double> Step(int32_t compressed, int32_t data_norm, float limit)
    {
        LS_Method& ls = ds->LS_method;
        ls.data_compression = compressed;
        ls.cg_convlim = limit;
        // EXPECT is used because ASSERT cannot return from a function with a result. The
        // right-hand side is formed first, from the same form of the Jacobian, since the solve
        // takes rhs as input.
        EXPECT_EQ(Calculate_RHS(*ds, data_norm, 0.1f, ds->grrowt, n, rows, residual.data(), nullptr, rhs.data(), 0), 0);
        EXPECT_EQ(ds->Solve_Constrained_Least_Squares_Equation(ds->rt_ref, data_norm, ds->rd_res, ds->grrowt, rows, 0,
                                                               limit_reference.data(), 0, ds->cell_fix_weight,
                                                               rhs.data(), ds->rt, step.data(), damping, nullptr),
                  0);
        return std::vector<double>(step.begin(), step.end());
    }

    // The norm of a - b over the norm of b, so the reference goes second. For b = (3, 4) and a =
    // (3, 4.05), d = 0.0025 and s = 25, which gives 0.01. An all-zero b would divide by zero.
    static double Relative_Difference(const std::vector<double>& a, const std::vector<double>& b)
    {
        double d = 0, s = 0;
        for (size_t i = 0; i < a.size(); ++i) d += (a[i] - b[i]) * (a[i] - b[i]), s += b[i] * b[i];
        return std::sqrt(d / s);
    }
};

TEST_F(Wavelet_Solve_Test, EveryCoefficientKeptGivesTheDenseProductsRightHandSideAndSums)
{
    Problem(200, 0.0f);
    ASSERT_FALSE(HasFatalFailure());
    LS_Method& ls = ds->LS_method;
    for (int32_t norm : {0, 1}) {
        SCOPED_TRACE(norm);
        Compress(0.0f, norm);
        // Right-hand side: compressed against full rows.
        std::vector<double> full(static_cast<size_t>(n)), compressed(static_cast<size_t>(n));
        ls.data_compression = 0;
        ASSERT_EQ(Calculate_RHS(*ds, norm, 0.1f, ds->grrowt, n, rows, residual.data(), nullptr, full.data(), 0), 0);
        ls.data_compression = 1;
        ASSERT_EQ(Calculate_RHS(*ds, norm, 0.1f, ds->grrowt, n, rows, residual.data(), nullptr, compressed.data(), 0), 0);
        // The tolerance is tied to the largest entry, as small entries left by cancellation cannot
        // agree to a relative rounding error.
        for (int32_t j = 0; j < n; ++j) ASSERT_NEAR(compressed[static_cast<size_t>(j)], full[static_cast<size_t>(j)], 1e-5 * Max_Abs(full)) << j;

        // (J^T W J + M) v against the dense product.
        std::vector<float> M(static_cast<size_t>(ls.filter_rowptr[n]));
        // M holds only values, one per entry of the filter's sparse pattern, so it is meaningful
        // only together with filter_rowptr and filter_col, handed over below.
        ds->Modify_Roughness_Filter_LCG(0, limit_reference.data(), ds->cell_fix_weight, ds->rt, n, damping,
                                        ls.filter_val, M.data());
        const std::vector<float> values = Read_Floats(ds->gradcomp);
        std::vector<int32_t> positions(values.size());
        std::ifstream(ds->gradcomp_i, std::ios::binary)
            .read(reinterpret_cast<char*>(positions.data()), std::streamsize(4 * positions.size()));
        // The system keeps bare pointers to the local vectors, which must stay alive and unresized
        // until the product is done.
        Wavelet_CG_System s;
        s.data_set = ds;
        s.data_norm = norm;
        s.weights = ds->rd_res;
        s.rows = rows;
        s.n = n;
        s.M = M.data();
        s.rowptr = ls.filter_rowptr;
        s.col = ls.filter_col;
        s.numwave = ls.numwave;
        s.values = values.data();
        s.positions = positions.data();
        s.coefficients = int64_t(values.size());
        s.threads = 3;
        // wave and y have one stretch for each of the 3 threads. With n = 320, y holds 321 * 3 =
        // 963 floats, and the result is read from its first 320.
        std::vector<float> wave(static_cast<size_t>(ls.n2 + 2) * 3), y(static_cast<size_t>(n + 1) * 3), work(static_cast<size_t>(2 * n + 1 + rows + ls.n2));
        s.wave = wave.data();
        std::vector<float> v(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) v[static_cast<size_t>(i)] = std::sin(0.37f * i) + 0.1f;
        Jacobian_Vector_Product_Wavelet(s, v.data(), y.data(), work.data());
        const std::vector<double> R = Dense_Filter(M.data(), n);
        std::vector<double> expected(static_cast<size_t>(n), 0.0);
        for (int32_t r = 0; r < rows; ++r) {
            // Taking the row's product with v first avoids forming J^T W J. A row (1, 2) with v =
            // (3, 1) and w = 0.5 gives jv = 5 and adds (2.5, 5).
            double jv = 0;
            for (int32_t j = 0; j < n; ++j) jv += double(J[static_cast<size_t>(r) * n + j]) * v[static_cast<size_t>(j)];
            const double w = norm == 1 ? ds->rd_res[r] : 1.0;
            for (int32_t j = 0; j < n; ++j) expected[static_cast<size_t>(j)] += double(J[static_cast<size_t>(r) * n + j]) * w * jv;
        }
        for (int32_t i = 0; i < n; ++i)
            for (int32_t j = 0; j < n; ++j) expected[static_cast<size_t>(i)] += R[static_cast<size_t>(i) * n + j] * v[static_cast<size_t>(j)];
        for (int32_t i = 0; i < n; ++i) ASSERT_NEAR(y[static_cast<size_t>(i)], expected[static_cast<size_t>(i)], 2e-5 * Max_Abs(expected)) << i;
    }
    // The sensitivity sums from the compressed rows equal those from the full file.
    ls.data_compression = 0;
    ds->Sens_reso.sens_reso_pre_cal = 0;
    ASSERT_EQ(ds->CalculateSensitivity(), 0);
    // Copied out because the compressed run is read through the same accessor.
    const std::vector<float> full_sums(ds->Sens_reso.sens_reso(), ds->Sens_reso.sens_reso() + n);
    ls.data_compression = 1;
    ds->Sens_reso.sens_reso_pre_cal = 0;
    ASSERT_EQ(ds->CalculateSensitivity(), 0);
    // The tolerance is relative to each sum, so a negative sum would fail too.
    for (int32_t j = 0; j < n; ++j) EXPECT_NEAR(ds->Sens_reso.sens_reso()[j], full_sums[static_cast<size_t>(j)], 1e-4 * full_sums[static_cast<size_t>(j)]);
    // A compressed file that cannot be opened is reported, as the full file is.
    std::filesystem::remove(ds->gradcomp_i);
    ds->Sens_reso.sens_reso_pre_cal = 0;
    Clear_Message_Box_Transcript();
    EXPECT_EQ(ds->CalculateSensitivity(), 1);
    EXPECT_EQ(Boxes("Sensitivity Error Message"), 1);
    EXPECT_NE(Last_Box_Text().find(ds->gradcomp_i), std::string::npos);
}

TEST_F(Wavelet_Solve_Test, CompressedAndFullStepsAgree)
{
    Problem(200, 0.0f);
    ASSERT_FALSE(HasFatalFailure());
    for (int32_t norm : {0, 1}) {
        Compress(0.0f, norm);
        // The tight limit of 1e-5 keeps early stopping of the iterations from hiding how well the
        // two forms agree.
        const std::vector<double> full = Step(0, norm, 1e-5f);
        // Saved now, since the next step is read from the same counter.
        const int32_t full_iterations = ds->LS_method.cg_iterations;
        const std::vector<double> compressed = Step(1, norm, 1e-5f);
        const double difference = Relative_Difference(compressed, full);
        std::printf("[figures] norm %d cut_off 0: relative step difference %.2e, iterations full %d compressed %d\n",
                    norm, difference, full_iterations, ds->LS_method.cg_iterations);
        EXPECT_LT(difference, 1e-3);
    }
    // The usual cut-off: the step moves by about the dropped part of the Jacobian.
    Compress(0.01f, 0);
    const std::vector<double> full = Step(0, 0, 0.01f);
    const int32_t full_iterations = ds->LS_method.cg_iterations;
    const std::vector<double> compressed = Step(1, 0, 0.01f);
    const double difference = Relative_Difference(compressed, full);
    // The kept share is the total coefficient count, numwave[rows], over rows * n2 possible ones.
    std::printf("[figures] cut_off 0.01 kept %.3f: relative step difference %.2e, iterations full %d compressed %d\n",
                double(ds->LS_method.numwave[rows]) / (double(rows) * ds->LS_method.n2), difference, full_iterations,
                ds->LS_method.cg_iterations);
    EXPECT_LT(difference, 0.1);
}

TEST_F(Wavelet_Solve_Test, ZeroRightHandSideAndBrokenFiles)
{
    Problem(100, 0.01f);
    ASSERT_FALSE(HasFatalFailure());
    LS_Method& ls = ds->LS_method;
    std::vector<float> M(static_cast<size_t>(ls.filter_rowptr[n]));
    ds->Modify_Roughness_Filter_LCG(0, limit_reference.data(), ds->cell_fix_weight, ds->rt, n, damping, ls.filter_val,
                                    M.data());
    // x starts at 5 so that the zeros checked below must have been written by the solver.
    std::vector<double> b(static_cast<size_t>(n), 0.0), x(static_cast<size_t>(n), 5.0);
    Clear_Message_Box_Transcript();
    EXPECT_EQ(Solve_Linear_CG_Wavelet(*ds, 0, ds->rd_res, rows, n, b.data(), x.data(), M.data()), 1);
    EXPECT_EQ(Boxes("Data error"), 1);
    for (double v : x) ASSERT_EQ(v, 0.0);
    // "gradcomp_i.bin" missing: code 2 and its path; a position beyond n2: code 2 as well.
    b.assign(static_cast<size_t>(n), 1.0);
    // Read before the files are damaged: the count sizes the false positions, and the values are
    // written back one short.
    const std::vector<float> values = Read_Floats(ds->gradcomp);
    std::filesystem::remove(ds->gradcomp_i);
    EXPECT_EQ(Solve_Linear_CG_Wavelet(*ds, 0, ds->rd_res, rows, n, b.data(), x.data(), M.data()), 2);
    EXPECT_NE(Last_Box_Text().find(ds->gradcomp_i), std::string::npos);
    std::vector<int32_t> bad(values.size(), 1);
    // The count still matches the values file, so the refusal cannot come from a short positions
    // file; a position equal to n2 is already out of range.
    bad.back() = ls.n2;
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // solver opens it.
    std::ofstream(ds->gradcomp_i, std::ios::binary)
        .write(reinterpret_cast<const char*>(bad.data()), std::streamsize(4 * bad.size()));
    EXPECT_EQ(Solve_Linear_CG_Wavelet(*ds, 0, ds->rd_res, rows, n, b.data(), x.data(), M.data()), 2);
    // Calculate_RHS chooses its road by this flag, which Compress left at 0; the direct solver
    // calls above ran without it.
    ls.data_compression = 1;
    EXPECT_EQ(Calculate_RHS(*ds, 0, 0.1f, ds->grrowt, n, rows, residual.data(), nullptr, rhs.data(), 0), 1);
    // A values file short of its last coefficient.
    Write_Floats(ds->gradcomp, std::vector<float>(values.begin(), values.end() - 1));
    // The positions are still the bad ones, yet 1 is expected instead of 2: the short values file
    // decides the code.
    EXPECT_EQ(Solve_Linear_CG_Wavelet(*ds, 0, ds->rd_res, rows, n, b.data(), x.data(), M.data()), 1);
    EXPECT_EQ(Calculate_RHS(*ds, 0, 0.1f, ds->grrowt, n, rows, residual.data(), nullptr, rhs.data(), 0), 1);
    // Both calls in this test fail, so rhs must still show no partial sums.
    EXPECT_EQ(Max_Abs(rhs), 0.0);
}
