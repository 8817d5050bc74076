// The half-space Jacobian against its closed form, the fill of segment rows, the
// sensitivity sums of a known Jacobian file and the Jacobian checks of the inversion.
#include "jacobian/half_space_jacobian.h"

#include "../forward/forward_fixture.h"

#include "core/data_set.h"

#include <cmath>
#include <numeric>

namespace {

class Half_Space_Test : public Forward_Test {
protected:
    // Cubes of side h filling [-w/2 + x0, w/2 + x0] x [-w/2, w/2] x [0, depth].
    void Cells(double h, double w, double depth, double x0)
    {
        Model_Grid& g = ds->Model_grid;
        const int nx = int(std::lround(w / h)), nz = int(std::lround(depth / h));
        const int64_t count = int64_t(nx) * nx * nz;
        Release_Array(g.blkc);
        g.blkc = Allocate_Array<float>(size_t(5 * count));
        ASSERT_NE(g.blkc, nullptr);
        int64_t c = 0;
        for (int k = 0; k < nz; ++k)
            for (int j = 0; j < nx; ++j)
                for (int i = 0; i < nx; ++i, ++c) {
                    float* r = g.blkc + 5 * c;
                    r[0] = float(x0 - w / 2 + (i + 0.5) * h);
                    r[1] = float(-w / 2 + (j + 0.5) * h);
                    r[2] = float((k + 0.5) * h);
                    r[3] = float(h * h * h);
                }
        g.nmodel_blocks = int32_t(count);
    }

    // Surface datum with electrodes on the x axis; gfac and gfacm are the inverse geometric
    // factor of the arrangement.
    Data_Point Datum(int electrodes, double c1, double c2, double p1, double p2)
    {
        Data_Point d;
        d.num_elec = electrodes;
        d.xc1 = c1, d.xc2 = c2, d.xp1 = p1, d.xp2 = p2;
        double g = 1 / std::fabs(p1 - c1);
        if (electrodes >= 3) g -= 1 / std::fabs(p2 - c1);
        if (electrodes == 4) g += -1 / std::fabs(p1 - c2) + 1 / std::fabs(p2 - c2);
        d.gfac = d.gfacm = g / (2 * M_PI);
        return d;
    }
};

TEST(HalfSpaceKernel, SymmetryAndCoincidentElectrodes)
{
    const double k_ab = Half_Space_Sensitivity_Kernel(0.3f, -0.2f, 0.7f, 0.0, 0.0, 1.0, 0.5);
    const double k_ba = Half_Space_Sensitivity_Kernel(0.3f, -0.2f, 0.7f, 1.0, 0.5, 0.0, 0.0);
    EXPECT_NEAR(k_ab, k_ba, 1e-6 * std::fabs(k_ab));
    // A = B: 1 / (c |r_A|^4).
    const double r2 = 0.3 * 0.3 + 0.2 * 0.2 + double(0.7f) * double(0.7f);
    EXPECT_NEAR(Half_Space_Sensitivity_Kernel(0.3f, -0.2f, 0.7f, 0.0, 0.0, 0.0, 0.0),
                1.0 / (39.47841877 * r2 * r2), 1e-6);
}

TEST_F(Half_Space_Test, RowsSumTowardsOneOverWiderGrids)
{
    // The kernel integrates to 2 pi / a over the half-space: the pole-pole and Wenner rows of
    // cells a quarter spacing wide rise towards 1 as the grid (width W, depth W) widens. The
    // pole-pole kernel falls off as 1 / r^4, so a grid that ends at R = W / 2 misses about
    // a / R of its sum: the shortfall halves with every doubling, and the extrapolation
    // 2 s(40) - s(20) removes it.
    const double a = 1.0;
    ds->mdata = 2;
    ds->data_point[0] = Datum(2, -0.5 * a, 0, 0.5 * a, 0);
    ds->data_point[1] = Datum(4, -1.5 * a, 1.5 * a, -0.5 * a, 0.5 * a);
    std::vector<double> sums[2];
    for (double width : {10.0, 20.0, 40.0}) {
        Cells(a / 4, width * a, width * a, 0);
        std::vector<float> row(static_cast<size_t>(ds->Model_grid.nmodel_blocks));
        for (int i = 0; i < 2; ++i) {
            Jacobian_Row_Half_Space(*ds, i, row.data());
            sums[i].push_back(std::accumulate(row.begin(), row.end(), 0.0));
            std::printf("[figures] half-space %s row sum over %g spacings: %.4f\n", i ? "Wenner" : "pole-pole",
                        width, sums[i].back());
        }
    }
    for (int i = 0; i < 2; ++i) {
        EXPECT_LT(sums[i][0], sums[i][1]);
        EXPECT_LT(sums[i][1], sums[i][2]);
        EXPECT_LT(sums[i][2], 1.01);
    }
    EXPECT_NEAR(sums[1][2], 1.0, 0.01);
    EXPECT_NEAR(sums[0][2], 1.0, 0.04);
    const double ratio = (1 - sums[0][1]) / (1 - sums[0][2]);
    EXPECT_NEAR(ratio, 2.0, 0.2);
    EXPECT_NEAR(2 * sums[0][2] - sums[0][1], 1.0, 0.01);
}

TEST_F(Half_Space_Test, SegmentFillTouchesOnlyZeros)
{
    Cells(0.5, 4, 2, 0);
    ds->mdata = 1;
    ds->data_point[0] = Datum(3, -1, 0, 0, 1);
    const int32_t nmodel = ds->Model_grid.nmodel_blocks;
    std::vector<float> full(static_cast<size_t>(nmodel)), row(static_cast<size_t>(nmodel));
    Jacobian_Row_Half_Space(*ds, 0, full.data());
    for (int32_t j = 0; j < nmodel; ++j) row[j] = j % 3 == 0 ? 0.0f : j % 3 == 1 ? -7.0f : NAN;
    Jacobian_Homogeneous_Seq(*ds, 0, row.data());
    for (int32_t j = 0; j < nmodel; ++j) {
        if (j % 3 == 0) EXPECT_EQ(row[j], full[j]);
        if (j % 3 == 1) EXPECT_EQ(row[j], -7.0f);
        if (j % 3 == 2) EXPECT_TRUE(std::isnan(row[j]));
    }
    // A three-electrode row is K(C1, P1) - K(C1, P2) only.
    const float* c = ds->Model_grid.blkc + 5 * 7;
    const double expected =
        double(c[3]) * (Half_Space_Sensitivity_Kernel(c[0], c[1], c[2], -1, 0, 0, 0) -
                        Half_Space_Sensitivity_Kernel(c[0], c[1], c[2], -1, 0, 1, 0)) / ds->data_point[0].gfacm;
    EXPECT_NEAR(full[7], expected, 1e-6 * std::fabs(expected));
}

TEST_F(Half_Space_Test, HalfSpaceSumsBeforeTheFirstJacobian)
{
    Cells(0.5, 4, 2, 0);
    ds->mdata = 3;
    ds->data_point[0] = Datum(2, -1, 0, 1, 0);
    ds->data_point[1] = Datum(4, -1.5, 1.5, -0.5, 0.5);
    ds->data_point[2] = Datum(3, 0, 0, 0.5, 1.0);
    const int32_t nmodel = ds->Model_grid.nmodel_blocks;
    // The sums need room for every cell.
    ds->Allocate_Sens_Reso_Arrays(nmodel + 2);
    ds->Sens_reso.sens_normalise = 0;
    ASSERT_EQ(Calculated_Jacobian_Half_Space(*ds), 0);
    std::vector<double> abs_sum(static_cast<size_t>(nmodel)), squares(static_cast<size_t>(nmodel));
    std::vector<float> row(static_cast<size_t>(nmodel));
    for (int i = 0; i < 3; ++i) {
        Jacobian_Row_Half_Space(*ds, i, row.data());
        for (int32_t j = 0; j < nmodel; ++j) abs_sum[j] += std::fabs(row[j]), squares[j] += double(row[j]) * row[j];
    }
    for (int32_t j = 0; j < nmodel; ++j) {
        EXPECT_NEAR(ds->Sens_reso.sens_reso()[j], abs_sum[j], 1e-5 * abs_sum[j]);
        EXPECT_NEAR(ds->Sens_reso.approx_reso()[j], squares[j] / (squares[j] + 0.001), 1e-5);
    }
    EXPECT_NEAR(ds->Sens_reso.sens_aver, std::accumulate(abs_sum.begin(), abs_sum.end(), 0.0) / nmodel,
                1e-4 * ds->Sens_reso.sens_aver);
    // The damping weights follow, each bore_damp_fac x its cell's sum over a reference value + 1.
    LS_Method& ls = ds->LS_method;
    for (float** a : {&ls.damp_ac, &ls.damp_ac_ip}) {
        *a = Allocate_Array<float>(static_cast<size_t>(nmodel) + 3);
        std::fill(*a, *a + nmodel + 3, 1.0f);
    }
    ASSERT_EQ(Calculated_Jacobian_Half_Space(*ds), 0);
    const float* sens = ds->Sens_reso.sens_reso();
    const double ratio = (ls.damp_ac[0] - 1.0) / sens[0];
    EXPECT_GT(ratio, 0);
    for (int32_t j = 0; j < nmodel; ++j) EXPECT_NEAR(ls.damp_ac[j] - 1.0, ratio * sens[j], 1e-4 * ls.damp_ac[j]) << j;
    // Work vectors that cannot be had end the pass with a box.
    Set_Page_Allocation_Limit(Pages_Bytes_In_Use() + 1024);
    EXPECT_EQ(Calculated_Jacobian_Half_Space(*ds), 1);
    EXPECT_EQ(Boxes("Sensitivity Error Message"), 1);
}

TEST_F(Half_Space_Test, SensitivitySumsOfAKnownJacobianFile)
{
    ds->mdata = 3;
    ds->Model_grid.nmodel_blocks = 4;
    ds->LS_method.fmarqm = 0.5f;
    const std::vector<float> J{1, -2, 0, 4, -3, 1, 0.5f, 0, 2, 2, -0.5f, 1};
    Write_Floats(ds->grrowt, J);
    const float abs_sum[4] = {6, 5, 1, 5}, squares[4] = {14, 9, 0.5f, 17};
    ASSERT_EQ(ds->CalculateSensitivity(), 0);
    Sens_Reso& s = ds->Sens_reso;
    EXPECT_EQ(s.sens_reso_done, 1);
    EXPECT_FLOAT_EQ(s.sens_aver, 17.0f / 4);
    double mean = 0;
    for (int j = 0; j < 4; ++j) {
        EXPECT_FLOAT_EQ(s.sens_reso()[j], abs_sum[j] / (17.0f / 4));
        EXPECT_FLOAT_EQ(s.approx_reso()[j], squares[j] / (0.5f + squares[j]));
        mean += s.sens_reso()[j] / 4;
    }
    EXPECT_NEAR(mean, 1.0, 1e-6);
    EXPECT_FLOAT_EQ(s.sens_min, 1 / (17.0f / 4));
    EXPECT_FLOAT_EQ(s.sens_max, 6 / (17.0f / 4));
    EXPECT_DOUBLE_EQ(Calculate_Jacobian_Sum_Squares(*ds, ds->grrowt), 40.5);

    // Without the file: the box, 1, nothing left of the sums.
    std::remove(ds->grrowt);
    EXPECT_EQ(ds->CalculateSensitivity(), 1);
    EXPECT_EQ(s.sens_reso_done, 0);
    ASSERT_EQ(Boxes("Sensitivity Error Message"), 1);
    EXPECT_EQ(Last_Box_Text(), "Sensitivity Error Message: Cannot open Jacobian matrix file\n" + std::string(ds->grrowt) +
                                   "\nfor sensitivity calculations.");
    for (int j = 0; j < 4; ++j) EXPECT_EQ(s.sens_reso()[j], 0.0f);
    EXPECT_EQ(Calculate_Jacobian_Sum_Squares(*ds, ds->grrowt), 0.0);
    EXPECT_EQ(Boxes("Message"), 1);

    // A file of fewer rows is a failure too, not a smaller sum.
    Write_Floats(ds->grrowt, std::vector<float>(J.begin(), J.begin() + 8));
    EXPECT_EQ(ds->CalculateSensitivity(), 1);
    EXPECT_EQ(s.sens_reso_done, 0);
    EXPECT_EQ(Boxes("Sensitivity Error Message"), 2);
    EXPECT_EQ(Calculate_Jacobian_Sum_Squares(*ds, ds->grrowt), 0.0);
    EXPECT_EQ(Boxes("Message"), 2);

    // Sums taken by the compression pass: only the mean and extremes are formed again.
    ds->Sens_reso.sens_reso_pre_cal = 1;
    for (int j = 0; j < 4; ++j) ds->Sens_reso.sens_reso()[j] = float(j + 1);
    EXPECT_EQ(ds->CalculateSensitivity(), 0);
    EXPECT_FLOAT_EQ(s.sens_aver, 2.5f);
    EXPECT_FLOAT_EQ(s.sens_reso()[3], 4 / 2.5f);
}

TEST_F(Half_Space_Test, MemoryCheckSwitchesToCompression)
{
    ds->mdata = 1000;
    ds->Model_grid.nmodel_blocks = 1000;
    LS_Method& ls = ds->LS_method;
    ls.incomplete_solve = 0;
    Check_Memory_Jacobian(*ds, nullptr);
    EXPECT_EQ(ls.data_compression, 0);

    Set_Page_Allocation_Limit(Pages_Bytes_In_Use() + 1000000);
    for (int batch : {0, 1}) {
        ds->nbatch = batch;
        ls.data_compression = 0;
        ls.incomplete_solve = 0;
        Check_Memory_Jacobian(*ds, nullptr);
        EXPECT_EQ(ls.data_compression, 1);
        EXPECT_EQ(ls.incomplete_solve, 2);
    }
    EXPECT_EQ(Boxes("Jacobian Memory Error Message"), 1); // silent in batch mode
    // Already compressed: nothing happens.
    ls.incomplete_solve = 0;
    ds->nbatch = 0;
    Check_Memory_Jacobian(*ds, nullptr);
    EXPECT_EQ(ls.incomplete_solve, 0);
    EXPECT_EQ(Boxes("Jacobian Memory Error Message"), 1);
}

} // namespace
