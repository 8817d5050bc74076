// The Daubechies-4 transform (orthogonal: the inverse undoes the forward transform and the
// norm is kept; the vectorised steps agree with the plain ones), the serpentine order, and
// the compression of a real finite-element Jacobian against the rows it came from.
#include "compression_fixture.h"

#include "../file_size_limit.h"

#include "core/data_set.h"
#include "platform/cpu.h"

#include <filesystem>
#include <numeric>
#include <random>

namespace {

// Summed in double, since the rounding of a float sum over 65536 entries could swamp the 1e-6
// relative tolerance the norms are held to.
double Norm(const std::vector<float>& v)
{
    double s = 0;
    for (float x : v) s += double(x) * x;
    return std::sqrt(s);
}

// Scale for the error bounds below: a single entry may lie near zero, so errors are measured
// against the largest one. An empty vector gives 0.
double Max_Abs(const std::vector<float>& v)
{
    double m = 0;
    for (float x : v) m = std::max(m, double(std::fabs(x)));
    return m;
}

} // namespace

TEST(Wavelet_Transform, ForwardThenInverseIsTheIdentityAndKeepsTheNorm)
{
    std::mt19937 random(11);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    // Each transform step halves the length, so the lengths are powers of two; 4 is the shortest
    // that is transformed at all.
    for (int32_t n = 4; n <= 65536; n *= 2) {
        SCOPED_TRACE(n);
        std::vector<float> x(static_cast<size_t>(n));
        for (float& v : x) v = normal(random);
        std::vector<float> y = x;
        Wavelet_Transform_D4(y.data(), n, 0);
        EXPECT_NEAR(Norm(y), Norm(x), 1e-6 * Norm(x));
        Wavelet_Transform_D4(y.data(), n, 1);
        double worst = 0;
        for (int32_t i = 0; i < n; ++i) worst = std::max(worst, double(std::fabs(y[i] - x[i])));
        EXPECT_LT(worst, 4e-6 * Max_Abs(x));
    }
    // Below length 4 nothing moves.
    std::vector<float> two = {3.0f, -1.0f};
    Wavelet_Transform_D4(two.data(), 2, 0);
    EXPECT_EQ(two, (std::vector<float>{3.0f, -1.0f}));
}

TEST(Wavelet_Transform, VectorisedStepsAgreeWithThePlainOnes)
{
    // Skipped only when both directions lack a vectorised step; with just one of them present, the
    // loop still tests that one.
    if (!Wavelet_Forward_Simd_Available() && !Wavelet_Inverse_Simd_Available())
        GTEST_SKIP() << "no vectorised wavelet step on this processor";
    std::mt19937 random(5);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    const Wavelet_Record forward = Wavelet_Forward_Record();
    for (int32_t n : {4, 8, 16, 32, 64, 1024, 4096, 65536}) {
        SCOPED_TRACE(n);
        std::vector<float> x(static_cast<size_t>(n)), work(static_cast<size_t>(n));
        for (float& v : x) v = normal(random);
        const double scale = Max_Abs(x);
        if (Wavelet_Forward_Simd_Available()) {
            std::vector<float> plain = x, simd = x;
            // The full forward transform spelled out: each step works on the first l values left
            // by the one before, so n = 16 takes steps of length 16, 8 and 4. Both variants go
            // through the same lengths, each on its own copy.
            for (int32_t l = n; l >= 4; l /= 2) {
                Wavelet_D4_Forward_Step(plain.data(), l, work.data());
                wave_d4_step_simd(simd.data(), l, work.data(), forward.r);
            }
            // Rounding builds up with the number of steps, hence the log2(n) factor: the bound is
            // 4e-6 of the largest entry for n = 4 and 3.2e-5 for n = 65536.
            for (int32_t i = 0; i < n; ++i) ASSERT_NEAR(simd[i], plain[i], 2e-6 * scale * std::log2(n)) << i;
            std::vector<float> row = x;
            Wavelet_Transform_Row(1, row.data(), n, forward);
            // Exact equality on purpose: the row transform called with 1 has to run these same
            // vectorised steps, so not even the last bit may differ.
            EXPECT_EQ(row, simd);
        }
        if (Wavelet_Inverse_Simd_Available()) {
            // The random values serve directly as coefficients, so the inverse is tested without
            // relying on the forward steps. Unlike the forward step, the vectorised inverse covers
            // all lengths in one call.
            std::vector<float> plain = x, simd = x;
            Wavelet_Transform_D4(plain.data(), n, 1);
            const Wavelet_Record inverse = Wavelet_Inverse_Record();
            wave_d4_inverse_simd(inverse.r, simd.data(), n, work.data());
            for (int32_t i = 0; i < n; ++i) ASSERT_NEAR(simd[i], plain[i], 2e-6 * scale * std::log2(n)) << i;
        }
    }
    // A capped processor level takes the plain steps.
    Set_Cpu_Level_Cap(2);
    // EXPECT rather than ASSERT: a failed ASSERT would leave the test before the cap is set back
    // to -1, and later tests would run under it.
    EXPECT_FALSE(Wavelet_Forward_Simd_Available());
    EXPECT_FALSE(Wavelet_Inverse_Simd_Available());
    Set_Cpu_Level_Cap(-1);
}

class Wavelet_Order_Test : public Forward_Test {};

TEST_F(Wavelet_Order_Test, SerpentineOrderOfTheTwoExamples)
{
    // order[i] is the model block at wave position i, with x running fastest in block numbers. In
    // the 3 x 2 x 2 case the path takes 0 1 2, turns back along 5 4 3, drops to block 9 directly
    // below 3 and returns through 10 11 8 7 6, so successive blocks always touch. Positions 12 to
    // 15 are padding and map to themselves.
    struct Case {
        int32_t nx, ny, nz;
        std::vector<int32_t> order;
    };
    const Case table[] = {
        {3, 2, 2, {0, 1, 2, 5, 4, 3, 9, 10, 11, 8, 7, 6, 12, 13, 14, 15}},
        {2, 3, 2, {0, 1, 3, 2, 4, 5, 11, 10, 8, 9, 7, 6, 12, 13, 14, 15}},
    };
    LS_Method& ls = ds->LS_method;
    for (const Case& c : table) {
        Model_Grid& g = ds->Model_grid;
        // Blocks lie between grid lines, so nx blocks need nx + 1 lines; nlayers counts the layers
        // themselves.
        g.ngridx = c.nx + 1;
        g.ngridy = c.ny + 1;
        g.nlayers = c.nz;
        g.nmodel_blocks = c.nx * c.ny * c.nz;
        // The order of calls matters: the wave grid gives the padded length, 16 for 12 blocks, the
        // tables are allocated to it, and only then can the index be filled.
        ls.n2 = g.Set_Wave_Model_Grid();
        ASSERT_EQ(ls.n2, 16);
        ASSERT_EQ(ls.Allocate_Compression_Tables(1, ls.n2), 0);
        Set_Wavelet_Index(*ds);
        EXPECT_EQ(std::vector<int32_t>(ls.wave_index, ls.wave_index + 16), c.order);
        // Back from wave order: the permutation undone.
        std::vector<float> v(16), original(16);
        std::iota(original.begin(), original.end(), 1.0f);
        // In the first case v[3] takes original[5] = 6, which the call below must return to place
        // 5. The values 1 to 16 are distinct and nonzero, so a misplaced entry shows.
        for (int32_t i = 0; i < 16; ++i) v[static_cast<size_t>(i)] = original[static_cast<size_t>(ls.wave_index[i])];
        ls.Uncompress_Model_Vector(v.data());
        EXPECT_EQ(v, original);
    }
}

TEST_F(Compression_Test, RebuiltRowsAndProductsAgainstTheJacobianTheyCameFrom)
{
    Survey_Jacobian(6, 5, 3);
    // A failed ASSERT inside the helper returns only from the helper, so the test has to stop
    // itself here.
    ASSERT_FALSE(HasFatalFailure());
    LS_Method& ls = ds->LS_method;
    // With a cut-off of 0 the rebuilt rows may differ from the Jacobian by rounding only, which
    // the tight bounds below rely on.
    ls.cut_off = 0;
    ls.incomplete_solve = 2;
    ls.scale_cg = 1;
    ASSERT_EQ(Compress_Jacobian_Data(*ds, rows, ds->grrowt, nullptr), 0);
    const std::vector<int32_t> positions = Positions();
    const std::vector<float> values = Read_Floats(ds->gradcomp);
    // numwave holds running totals: row j owns the entries numwave[j] up to, but not including,
    // numwave[j + 1], and numwave[rows] is the count for the whole file.
    ASSERT_EQ(int64_t(positions.size()), ls.numwave[rows]);
    ASSERT_EQ(values.size(), positions.size());
    EXPECT_EQ(ls.numwave[0], 0);
    EXPECT_EQ(ds->num_cut_all, ls.numwave[rows]);
    EXPECT_EQ(ds->Sens_reso.sens_reso_pre_cal, 1);

    // A model vector and its transform for the products in the wavelet domain.
    std::mt19937 random(3);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::vector<float> x(static_cast<size_t>(nmodel)), X(static_cast<size_t>(ls.n2) + 2);
    for (float& v : x) v = normal(random);
    std::copy(x.begin(), x.end(), X.begin());
    // The vector gets the same treatment as a row, wave order first and then the transform. As the
    // transform is orthogonal, a compressed row times X equals the original row times x.
    Wavelet_Gather_Row(*ds, X.data());
    Wavelet_Transform_D4(X.data(), ls.n2, 0);

    std::vector<double> squares(static_cast<size_t>(nmodel)), sums(static_cast<size_t>(nmodel));
    for (int32_t j = 0; j < rows; ++j) {
        const float* row = J.data() + int64_t(j) * nmodel;
        const std::vector<float> rebuilt = Rebuilt_Row(j, positions, values);
        double scale = 0, dense = 0, magnitude = 0;
        for (int32_t c = 0; c < nmodel; ++c) {
            scale = std::max(scale, double(std::fabs(row[c])));
            dense += double(row[c]) * x[static_cast<size_t>(c)];
            // The sum of absolute products sets the tolerance, because the product itself can
            // cancel to nearly zero.
            magnitude += std::fabs(double(row[c]) * x[static_cast<size_t>(c)]);
            squares[static_cast<size_t>(c)] += double(row[c] * row[c]);
            sums[static_cast<size_t>(c)] += std::fabs(row[c]);
        }
        for (int32_t c = 0; c < nmodel; ++c) ASSERT_NEAR(rebuilt[static_cast<size_t>(c)], row[c], 4e-6 * scale) << j << " " << c;
        double product = 0;
        for (int64_t k = ls.numwave[j]; k < ls.numwave[j + 1]; ++k)
            product += double(values[static_cast<size_t>(k)]) * X[static_cast<size_t>(positions[static_cast<size_t>(k)])];
        EXPECT_NEAR(product, dense, 1e-5 * magnitude) << j;
        for (int64_t k = ls.numwave[j]; k < ls.numwave[j + 1]; ++k) ASSERT_LT(positions[static_cast<size_t>(k)], ls.n2);
    }
    for (int32_t c = 0; c < nmodel; ++c) {
        // The diagonal and the sensitivity sums are indexed by model block, not by wave position,
        // so they compare directly with the column sums of J.
        EXPECT_NEAR(ls.diagonal[c], squares[static_cast<size_t>(c)], 1e-6 * squares[static_cast<size_t>(c)]);
        EXPECT_NEAR(ds->Sens_reso.sens_reso()[c], sums[static_cast<size_t>(c)], 1e-4 * sums[static_cast<size_t>(c)]);
    }
    // The vectorised forward step keeps the same coefficients up to its rounding.
    ds->use_asm_amd = 1;
    ASSERT_EQ(Compress_Jacobian_Data(*ds, rows, ds->grrowt, nullptr), 0);
    const std::vector<float> simd_values = Read_Floats(ds->gradcomp);
    ASSERT_EQ(simd_values.size(), values.size());
    for (size_t k = 0; k < values.size(); ++k) EXPECT_NEAR(simd_values[k], values[k], 1e-5 * Max_Abs(values));
    ds->use_asm_amd = 0;

    // The cut-off against the kept fraction and the error of the rebuilt rows.
    double last_error = -1;
    for (float cut : {0.0f, 0.001f, 0.002f, 0.005f, 0.01f, 0.02f}) {
        ls.cut_off = cut;
        ASSERT_EQ(Compress_Jacobian_Data(*ds, rows, ds->grrowt, nullptr), 0);
        const std::vector<int32_t> positions = Positions();
        const std::vector<float> values = Read_Floats(ds->gradcomp);
        double error = 0, total = 0, worst_row = 0;
        for (int32_t j = 0; j < rows; ++j) {
            const std::vector<float> rebuilt = Rebuilt_Row(j, positions, values);
            double e = 0, t = 0;
            for (int32_t c = 0; c < nmodel; ++c) {
                const double r = J[static_cast<size_t>(j) * nmodel + c];
                e += (rebuilt[static_cast<size_t>(c)] - r) * (rebuilt[static_cast<size_t>(c)] - r);
                t += r * r;
            }
            error += e, total += t;
            // A row of zeros has no relative error; skipping it avoids 0 / 0.
            if (t > 0) worst_row = std::max(worst_row, std::sqrt(e / t));
        }
        const double relative = std::sqrt(error / total);
        const double kept = double(ls.numwave[rows]) / (double(rows) * ls.n2);
        std::printf("[figures] cut_off %.3f kept %.4f of %d x %d, error whole %.2e worst row %.2e\n", double(cut),
                    kept, rows, ls.n2, relative, worst_row);
        // The factor 0.999 leaves room for rounding when two cut-offs keep nearly the same
        // coefficients.
        EXPECT_GE(relative, last_error * 0.999) << "the error must not fall as fewer coefficients are kept";
        // The bound grows with the cut-off: 0.001 allows a relative error of 0.02, and 0.02 allows
        // 0.4.
        EXPECT_LT(relative, cut == 0 ? 1e-5 : 20 * cut);
        last_error = relative;
    }
}

TEST_F(Compression_Test, FailuresAreReportedAndLeaveTheTablesAlone)
{
    Survey_Jacobian(5, 4, 2);
    ASSERT_FALSE(HasFatalFailure());
    LS_Method& ls = ds->LS_method;
    // A successful pass first, so that the tables hold totals which the failing calls could
    // damage.
    ASSERT_EQ(Compress_Jacobian_Data(*ds, rows, ds->grrowt, nullptr), 0);
    const int64_t total = ls.numwave[rows];
    Clear_Message_Box_Transcript();
    // A missing file, then one short of a row.
    EXPECT_EQ(Compress_Jacobian_File_One_Inv(*ds, rows, (folder + "missing").c_str(), nullptr), 1);
    EXPECT_EQ(Boxes("Jacobian File Error"), 1);
    Write_Floats(folder + "short", std::vector<float>(J.begin(), J.begin() + int64_t(rows - 1) * nmodel));
    EXPECT_EQ(Compress_Jacobian_File_One_Inv(*ds, rows, (folder + "short").c_str(), nullptr), 1);
    EXPECT_EQ(Boxes("File Size Check Jacobian"), 1);
    // Both bad inputs must leave the row totals and the overall count of the good pass as they
    // were.
    EXPECT_EQ(ls.numwave[rows], total);
    EXPECT_EQ(ds->num_cut_all, total);
    // The compressed files cannot be created, or cannot take the rows: reported, result 1.
    std::filesystem::remove(ds->gradcomp_i);
    // A directory under the file's name makes creating the file fail. It is removed afterwards so
    // that the next failure comes from the size limit alone.
    std::filesystem::create_directory(ds->gradcomp_i);
    EXPECT_EQ(Compress_Jacobian_File_One_Inv(*ds, rows, ds->grrowt, nullptr), 1);
    EXPECT_EQ(Boxes("Jacobian File Error"), 2);
    std::filesystem::remove(ds->gradcomp_i);
    {
        // 64 bytes hold 16 floats: the files can be created, but writing the coefficients fails.
        File_Size_Limit full(64);
        EXPECT_EQ(Compress_Jacobian_File_One_Inv(*ds, rows, ds->grrowt, nullptr), 1);
    }
    EXPECT_EQ(Boxes("Jacobian File Error"), 3);
    // The box has to name the file of values, which tells this write failure from the earlier one
    // over gradcomp_i.
    EXPECT_NE(Last_Box_Text().find(ds->gradcomp), std::string::npos);
    // No rows: no coefficients.
    EXPECT_EQ(Max_Wavelet_Coefs(0, ls.numwave), 0);
    EXPECT_GT(Max_Wavelet_Coefs(rows, ls.numwave), 0);
}
