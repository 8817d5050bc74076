// Model resolution and spread from Hessian files, against a dense double computation of
// R = (H + D)^-1 H on small problems, closed forms, and the refusals.
#include "analysis_fixture.h"

#include "results/model_resolution.h"

#include "core/data_set.h"

#include "platform/memory.h"
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Matrix = std::vector<double>; // n x n, row-major

// Gauss-Jordan elimination: the row operations that turn a into the identity are applied to an
// identity matrix b, which ends up as the inverse. The argument is taken by value because it is
// destroyed on the way. The matrix must be invertible, as a zero pivot would be divided by.
Matrix inverse(Matrix a, int n)
{
    Matrix b(size_t(n) * n, 0.0);
    for (int i = 0; i < n; ++i) b[size_t(i) * n + i] = 1;
    for (int c = 0; c < n; ++c) {
        // Partial pivoting: the row with the largest remaining entry in column c is swapped up,
        // which avoids dividing by a small or zero diagonal value.
        int p = c;
        for (int r = c + 1; r < n; ++r)
            if (std::fabs(a[size_t(r) * n + c]) > std::fabs(a[size_t(p) * n + c])) p = r;
        for (int k = 0; k < n; ++k) std::swap(a[size_t(c) * n + k], a[size_t(p) * n + k]), std::swap(b[size_t(c) * n + k], b[size_t(p) * n + k]);
        // The pivot is copied first, because the loop overwrites it with 1 at k == c and later
        // columns still need the old value. The factor f below is copied for the same reason.
        const double d = a[size_t(c) * n + c];
        for (int k = 0; k < n; ++k) a[size_t(c) * n + k] /= d, b[size_t(c) * n + k] /= d;
        for (int r = 0; r < n; ++r)
            if (r != c) {
                const double f = a[size_t(r) * n + c];
                for (int k = 0; k < n; ++k) a[size_t(r) * n + k] -= f * a[size_t(c) * n + k], b[size_t(r) * n + k] -= f * b[size_t(c) * n + k];
            }
    }
    return b;
}

// Gives each test its own Hessian file paths and the tools to use them: Cells sizes the model,
// Write produces a file, and Expect_Oracle compares the results with a dense calculation. Cells
// has to come first, since it sets the n that the oracle and the tests rely on.
class Resolution_Test : public Analysis_Test {
protected:
    int n = 0;

    void SetUp() override
    {
        Clear_Message_Box_Transcript();
        const std::string dir = Private_Temp_Dir();
        std::snprintf(ds->hess_file, sizeof ds->hess_file, "%s/hess_file.bin", dir.c_str());
        std::snprintf(ds->hess_file_damp, sizeof ds->hess_file_damp, "%s/hess_file_damp.bin", dir.c_str());
        std::snprintf(ds->hess_file_ip, sizeof ds->hess_file_ip, "%s/hess_file_ip.bin", dir.c_str());
        std::snprintf(ds->hess_file_damp_ip, sizeof ds->hess_file_damp_ip, "%s/hess_file_damp_ip.bin", dir.c_str());
    }
    void TearDown() override { Release_Array(ds->Model_grid.blocks); }

    // n cells in a row along x, one unit apart, unit volumes.
    void Cells(int count)
    {
        n = count;
        ds->Model_grid.nmodel_blocks = n;
        ds->Allocate_Sens_Reso_Arrays(n);
        // A test may call Cells again with another count, so the previous blocks are released
        // before new ones are allocated.
        Release_Array(ds->Model_grid.blocks);
        ds->Model_grid.blocks = Allocate_Array<Model_Block>(size_t(n) + 1);
        // With unit spacing the distance between cells j and k is simply |j - k|, which is what
        // Expect_Oracle uses as its weight.
        for (int i = 0; i < n; ++i) ds->Model_grid.blocks[i].xc = float(i), ds->Model_grid.blocks[i].vol = 1;
    }

    // The packed lower triangle by columns; `short_by` values fewer.
    static void Write(const char* path, const Matrix& a, int n, int short_by = 0)
    {
        std::vector<double> packed;
        // Column i contributes its rows i to n - 1, so 4 cells give 4 + 3 + 2 + 1 = 10 doubles.
        for (int i = 0; i < n; ++i)
            for (int k = i; k < n; ++k) packed.push_back(a[size_t(k) * n + i]);
        FILE* f = std::fopen(path, "wb");
        std::fwrite(packed.data(), sizeof(double), packed.size() - size_t(short_by), f);
        std::fclose(f);
    }

    // Dense double oracle: resolution diagonal, deviations and spread values.
    void Expect_Oracle(const Matrix& H, const Matrix& D, int pass, double tolerance)
    {
        // C is the inverse of H + D, and R = C H. The diagonal of R gives the resolutions and the
        // square roots of the diagonal of C the deviations.
        Matrix damped(H);
        for (size_t k = 0; k < damped.size(); ++k) damped[k] += D[k];
        const Matrix C = inverse(damped, n);
        Matrix R(size_t(n) * n, 0.0);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                for (int k = 0; k < n; ++k) R[size_t(i) * n + j] += C[size_t(i) * n + k] * H[size_t(k) * n + j];
        const float* out = pass == 0 ? ds->Sens_reso.sens_reso() : ds->Sens_reso.ip_reso();
        const float* dev = pass == 0 ? ds->Sens_reso.model_std_dev() : ds->Sens_reso.model_std_dev_ip();
        for (int j = 0; j < n; ++j) {
            // The sum of squares starts slightly above zero, so the division below is defined even
            // for a row of zeros.
            double h = 0.0001, s = 0;
            for (int k = 0; k < n; ++k) {
                const double r = R[size_t(j) * n + k];
                h += r * r;
                // The spread measures how far row j of R is from a unit row. The diagonal counts
                // its distance from 1, and other entries weigh more the further away they lie: a
                // direct neighbour counts 2, the next cell 3. A perfect row gives 0.
                s += k == j ? (1 + 0.5 * std::cbrt(0.5)) * (r - 1) * (r - 1) : (1 + std::fabs(double(j - k))) * r * r;
            }
            EXPECT_NEAR(out[j], std::fabs(R[size_t(j) * n + j]), tolerance) << j;
            // The tolerance is scaled by the expected deviation, which makes this a relative
            // comparison.
            EXPECT_NEAR(dev[j], std::sqrt(C[size_t(j) * n + j]), tolerance * std::sqrt(C[size_t(j) * n + j])) << j;
            // Spread values follow the n resolutions in the same array, and are allowed ten times
            // the tolerance.
            EXPECT_NEAR(out[n + j], std::sqrt(s / h), tolerance * 10) << j;
        }
    }
};
} // namespace

TEST_F(Resolution_Test, SmallProblemMatchesADenseDoubleComputation)
{
    Cells(7);
    ds->Sens_reso.psf_output() = 1;
    // H = J'WJ of 12 random rows, D = lambda times a first-difference roughness plus a ridge.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> u(-1, 1);
    const int m = 12;
    std::vector<double> J(size_t(m) * n), w(m);
    for (double& v : J) v = u(random);
    for (double& v : w) v = 0.5 + 0.5 * std::fabs(u(random));
    Matrix H(size_t(n) * n, 0.0), D(size_t(n) * n, 0.0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int r = 0; r < m; ++r) H[size_t(i) * n + j] += J[size_t(r) * n + i] * w[r] * J[size_t(r) * n + j];
    const double lambda = 0.3;
    for (int i = 0; i < n; ++i) {
        // End cells have one neighbour and inner cells two. Together with the -lambda entries
        // beside the diagonal every row sums to 0.05 lambda; that ridge keeps D positive definite.
        D[size_t(i) * n + i] += lambda * (i == 0 || i == n - 1 ? 1.05 : 2.05);
        if (i + 1 < n) D[size_t(i) * n + i + 1] -= lambda, D[size_t(i + 1) * n + i] -= lambda;
    }
    Matrix damped(H);
    for (size_t k = 0; k < H.size(); ++k) damped[k] += D[k];
    for (int pass : {0, 1}) {
        Write(pass ? ds->hess_file_ip : ds->hess_file, H, n);
        Write(pass ? ds->hess_file_damp_ip : ds->hess_file_damp, damped, n);
    }
    ASSERT_EQ(Calculate_Model_Resolution_Double(*ds, 0, m, nullptr, 0), 0);
    Expect_Oracle(H, D, 0, 2e-5);
    // The IP pass writes its own deviations; the resistivity ones stay.
    const std::vector<float> res_dev(ds->Sens_reso.model_std_dev(), ds->Sens_reso.model_std_dev() + n);
    Matrix H_ip(H);
    // Scaling H by 4 but not D changes the IP deviations, so a pass that overwrote the resistivity
    // ones would be noticed by the exact comparison below.
    for (double& v : H_ip) v *= 4;
    Matrix damped_ip(H_ip);
    for (size_t k = 0; k < H.size(); ++k) damped_ip[k] += D[k];
    Write(ds->hess_file_ip, H_ip, n);
    Write(ds->hess_file_damp_ip, damped_ip, n);
    ASSERT_EQ(Calculate_Model_Resolution_Double(*ds, 1, m, nullptr, 0), 0);
    Expect_Oracle(H_ip, D, 1, 2e-5);
    EXPECT_EQ(res_dev, std::vector<float>(ds->Sens_reso.model_std_dev(), ds->Sens_reso.model_std_dev() + n));
    EXPECT_TRUE(Message_Box_Transcript().empty());
}

TEST_F(Resolution_Test, ClosedFormsOfDiagonalAndWellDeterminedProblems)
{
    Cells(5);
    ds->Sens_reso.psf_output() = 1;
    // H = diag(h), D = lambda I: R_ii = h / (h + lambda), deviations 1 / sqrt(h + lambda).
    const double h[5] = {0.1, 1, 3, 10, 1000}, lambda = 0.5;
    Matrix H(25, 0.0), damped(25, 0.0);
    // A step of 6 walks the diagonal of a 5 x 5 matrix. For h = 1 the expected resolution is 1 /
    // 1.5 = 0.667 and the deviation 0.816.
    for (int i = 0; i < 5; ++i) H[size_t(i) * 6] = h[i], damped[size_t(i) * 6] = h[i] + lambda;
    Write(ds->hess_file, H, n);
    Write(ds->hess_file_damp, damped, n);
    ASSERT_EQ(Calculate_Model_Resolution_Double(*ds, 0, 0, nullptr, 0), 0);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(ds->Sens_reso.sens_reso()[i], h[i] / (h[i] + lambda), 1e-6);
        EXPECT_NEAR(ds->Sens_reso.model_std_dev()[i], 1 / std::sqrt(h[i] + lambda), 1e-6);
    }
    // No damping: R = I, resolution 1 and spread 0 (to single precision).
    Matrix full(25, 0.0);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) full[size_t(i) * 5 + j] = (i == j ? 4.0 : 0.0) + 1.0 / (1 + i + j);
    // The same matrix goes into both files, which amounts to D = 0.
    Write(ds->hess_file, full, n);
    Write(ds->hess_file_damp, full, n);
    ASSERT_EQ(Calculate_Model_Resolution_Double(*ds, 0, 0, nullptr, 0), 0);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(ds->Sens_reso.sens_reso()[i], 1, 1e-5);
        EXPECT_NEAR(ds->Sens_reso.sens_reso()[5 + i], 0, 1e-3);
    }
}

TEST_F(Resolution_Test, BadMatricesAndFilesAreRefusedWithTheirBoxes)
{
    Cells(4);
    Matrix good(16, 0.0), indefinite(16, 0.0);
    for (int i = 0; i < 4; ++i) good[size_t(i) * 5] = 2, indefinite[size_t(i) * 5] = 1;
    // The last two cells form the block 1, 3, 3, 1, so elimination leaves 1 - 3 * 3 = -8 as the
    // fourth pivot. That is the second value in the expected box, and the pivot's number is the
    // expected result.
    indefinite[2 * 4 + 3] = indefinite[3 * 4 + 2] = 3; // pivot 4 fails
    const std::string damped = ds->hess_file_damp, hessian = ds->hess_file;
    const struct {
        const Matrix* damped;
        int short_damped, short_hessian;
        int result;
        std::string box;
    } cases[] = {
        {&indefinite, 0, 0, 4,
         "Error 4 in dpotrf routine\n\nvalues   1.0000e+00  -8.0000e+00\nError in direct solution of "
         "least-squares equation."},
        {&good, 1, 0, 1, "Error in calculating model resolution.\nCannnot read damped Hessian file\n" + damped},
        {&good, 0, 2, 1, "Error in calculating model resolution.\nCannnot read Hessian file\n" + hessian},
    };
    for (const auto& c : cases) {
        Clear_Message_Box_Transcript();
        Write(ds->hess_file_damp, *c.damped, n, c.short_damped);
        Write(ds->hess_file, good, n, c.short_hessian);
        EXPECT_EQ(Calculate_Model_Resolution_Double(*ds, 0, 0, nullptr, 0), c.result);
        const auto boxes = Message_Box_Transcript();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.box);
    }
    // A file of another, larger run is refused too.
    Cells(3);
    // The damped file left by the last case holds 10 values where 3 cells need 6, so a file that
    // is too long must be refused just like one that is too short.
    Clear_Message_Box_Transcript();
    EXPECT_EQ(Calculate_Model_Resolution_Double(*ds, 0, 0, nullptr, 0), 1);
    // The work matrix that cannot be had is reported like other allocations.
    Clear_Message_Box_Transcript();
    // The mismatched files are still in place, so the single memory box shows that the failed
    // allocation is reported before the file size is.
    Set_Page_Allocation_Countdown(1);
    EXPECT_EQ(Calculate_Model_Resolution_Double(*ds, 0, 0, nullptr, 0), 1);
    // The countdown is reset before the assertions, because a failing ASSERT leaves the test at
    // once and would keep it set.
    Set_Page_Allocation_Countdown(0);
    ASSERT_EQ(Message_Box_Transcript().size(), 1u);
    EXPECT_EQ(Message_Box_Transcript()[0].caption, "Memory error");
}
