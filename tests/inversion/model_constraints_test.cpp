// Barrier weights, sensitivity damping weights, fixed regions and groups, and the IP transform.
#include "inversion/model_constraints.h"

#include "least_squares_fixture.h"

#include <cmath>

TEST_F(Least_Squares_Test, ModelLimitBarrier)
{
    const LS_Method& ls = ds->LS_method; // rangeup 25, rangelow 0.04, exponent 2, cap 100
    EXPECT_NEAR(ls.Barrier_Weight_Function(100.0f, 100.0f), 0.0032, 1e-9);
    EXPECT_NEAR(ls.Barrier_Weight_Function(100.0f, 2500.0f), 1.0000026, 1e-7);
    EXPECT_EQ(ls.Barrier_Weight_Function(100.0f, 1e6f), 100.0);
    EXPECT_EQ(ls.Barrier_Weight_Function(100.0f, 1e-3f), 100.0);
}

// The one-sided penalty: nothing on an allowed change or none; the forbidden way a curvature of
// the weight's rise over the square of the form's scale, and a gradient whose slope it is.
TEST_F(Least_Squares_Test, AsymmetricPenaltyOpposesTheForbiddenWayOnly)
{
    Time_Lapse& tl = ds->time_lapse_inv;
    struct Case {
        const char* name;
        int32_t type, direction;
        float s, p, sigma, ratio; // ratio = v / r
        double gradient, curvature;
    };
    const double t_power = 20 * std::log(1.1), e_power = std::exp(t_power), t_erf = 2.0;
    const double erf_gradient = 3 / 0.05 * (t_erf * std::erf(t_erf) + (std::exp(-t_erf * t_erf) - 1) / std::sqrt(M_PI));
    const Case cases[] = {
        {"power, 10 % increase forbidden", 1, 1, 1.0f, 20.0f, 0.05f, 1.1f, 20 * (e_power - 1 - t_power), 400 * (6.7275 - 1)},
        {"power, 10 % decrease allowed", 1, 1, 1.0f, 20.0f, 0.05f, 0.9f, 0, 0},
        {"power, no change", 1, 3, 1.0f, 20.0f, 0.05f, 1.0f, 0, 0},
        {"power, decrease forbidden", 1, 4, 1.0f, 20.0f, 0.05f, float(1 / 1.1), -20 * (e_power - 1 - t_power), 400 * (6.7275 - 1)},
        {"erf, decrease of ln 0.1 forbidden", 2, 2, 3.0f, 20.0f, 0.05f, float(std::exp(-0.1)), -erf_gradient,
         3 / 0.0025 * std::erf(2.0)},
        {"erf, increase allowed", 2, 2, 3.0f, 20.0f, 0.05f, float(std::exp(0.1)), 0, 0},
        {"erf, increase forbidden", 2, 3, 3.0f, 20.0f, 0.05f, float(std::exp(0.1)), erf_gradient, 3 / 0.0025 * std::erf(2.0)},
        {"transformation: no penalty", 3, 1, 1.0f, 20.0f, 0.05f, 2.0f, 0, 0},
        {"no direction: no penalty", 1, 0, 1.0f, 20.0f, 0.05f, 2.0f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tl.type_asymmetric_constraint = c.type;
        tl.time_direction_type = c.direction;
        tl.barrier_weight = c.s;
        tl.power_penalty_exponent = c.p;
        tl.error_function_sigma = c.sigma;
        const Asymmetric_Penalty at = Asymmetric_Constraint_Penalty(tl, 100.0f, 100.0f * c.ratio);
        EXPECT_NEAR(at.gradient, c.gradient, 1e-3 * std::fabs(c.gradient) + 1e-9);
        EXPECT_NEAR(at.curvature, c.curvature, 1e-3 * c.curvature + 1e-9);
        // The curvature is the slope of the gradient in ln v.
        const double h = 1e-3;
        const double up = Asymmetric_Constraint_Penalty(tl, 100.0f, float(100.0 * c.ratio * std::exp(h))).gradient;
        const double down = Asymmetric_Constraint_Penalty(tl, 100.0f, float(100.0 * c.ratio * std::exp(-h))).gradient;
        if (c.curvature > 0) EXPECT_NEAR((up - down) / (2 * h), at.curvature, 0.02 * at.curvature);
        if (c.gradient != 0) EXPECT_GT(at.gradient * c.gradient, 0.0);
        // The secant through no change: its step takes the forbidden change u back whole, and
        // it is no stiffer than the curvature (the penalty is convex).
        const double u = std::fabs(std::log(double(c.ratio)));
        if (c.gradient != 0) {
            EXPECT_NEAR(at.secant * u, std::fabs(at.gradient), 1e-6 * std::fabs(at.gradient));
            EXPECT_LE(at.secant, at.curvature);
        } else {
            EXPECT_EQ(at.secant, 0.0);
        }
    }
    // A far forbidden change stays finite: the curvature is held beyond exp(15).
    tl.type_asymmetric_constraint = 1;
    tl.time_direction_type = 1;
    const Asymmetric_Penalty far = Asymmetric_Constraint_Penalty(tl, 1.0f, 1e6f);
    EXPECT_TRUE(std::isfinite(far.gradient) && std::isfinite(far.curvature));
    EXPECT_NEAR(far.curvature, 400 * (std::exp(15.0) - 1), 1e-6 * far.curvature);

    // In a run: the later slices' cells only, times the barrier factor, and none in the IP solve.
    Grid(2, 1, 1);
    ds->ntime = 2;
    tl.barrier_used = 1;
    ds->adjust_barrier_damping = 2.0f;
    const float model[] = {10, 10, 11, 9};
    ASSERT_EQ(ds->Impose_Barrier_Functions(model, 0), 0);
    const Asymmetric_Penalty cell = Asymmetric_Constraint_Penalty(tl, 10.0f, 11.0f);
    const double expected[] = {0, 0, 2 * cell.gradient, 0};
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(tl.asymmetric_gradient[i], expected[i]) << i;
    EXPECT_DOUBLE_EQ(tl.asymmetric_curvature[2], 2 * cell.secant);
    EXPECT_EQ(tl.asymmetric_curvature[3], 0.0);
    ASSERT_EQ(ds->Impose_Barrier_Functions(model, 1), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(tl.asymmetric_gradient[i], 0.0) << i;
    tl.barrier_used = 0;
}

TEST_F(Least_Squares_Test, AsymmetricTimeConstraint)
{
    Time_Lapse& tl = ds->time_lapse_inv;
    tl.barrier_weight = 1.0f;
    tl.power_penalty_exponent = 20.0f;
    tl.type_asymmetric_constraint = 1;
    tl.time_direction_type = 1; // increases are penalised
    EXPECT_NEAR(Asymmetric_Constraint_Weight(tl, 0, 100.0f, 110.0f), 6.727f, 1e-3);
    EXPECT_NEAR(Asymmetric_Constraint_Weight(tl, 0, 100.0f, 90.0f), 0.1216f, 1e-4);
    // The linear (IP) form meets values of 0: no division by zero, the weight of no change
    // where both are 0, and finite weights either way.
    EXPECT_FLOAT_EQ(Asymmetric_Constraint_Weight(tl, 1, 0.0f, 0.0f), 1.0f);
    EXPECT_NEAR(Asymmetric_Constraint_Weight(tl, 1, 0.0f, 0.0002f), std::pow(2.0f, 20.0f), 1.0f);
    EXPECT_NEAR(Asymmetric_Constraint_Weight(tl, 1, 0.0002f, -0.01f), std::pow(0.5f, 20.0f), 1e-9);
    tl.type_asymmetric_constraint = 2;
    tl.error_function_sigma = 0.05f;
    tl.barrier_weight = 3.0f;
    tl.time_direction_type = 2; // decreases are penalised
    EXPECT_NEAR(Asymmetric_Constraint_Weight(tl, 0, 100.0f, 100.0f), 3.0f, 1e-5);
    EXPECT_NEAR(Asymmetric_Constraint_Weight(tl, 0, 100.0f, 100.0f * std::exp(-0.1f)), 1.9953f * 3, 1e-3);
    EXPECT_NEAR(Asymmetric_Constraint_Weight(tl, 0, 100.0f, 100.0f * std::exp(0.1f)), 0.004678f * 3, 1e-5);
    tl.type_asymmetric_constraint = 3;
    EXPECT_EQ(Asymmetric_Constraint_Weight(tl, 0, 100.0f, 50.0f), 0.0f);

    // Monotonic direction over 3 slices: each slice against the one before, slice 0 keeps 1.
    Grid(2, 1, 1);
    ds->ntime = 3;
    tl.type_asymmetric_constraint = 1;
    tl.barrier_weight = 1.0f;
    tl.power_penalty_exponent = 2.0f;
    tl.time_direction_type = 3;
    tl.barrier_used = 1;
    const float model[] = {10, 10, 20, 10, 20, 40};
    ASSERT_EQ(ds->Impose_Barrier_Functions(model, 0), 0);
    const float expected[] = {1, 1, 4, 1, 1, 16};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(tl.asymmetric_weight[i], expected[i]) << i;
    tl.barrier_used = 0;
    ASSERT_EQ(ds->Impose_Barrier_Functions(model, 0), 0);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(tl.asymmetric_weight[i], 1.0f);

    // The barrier follows the falling damping factor: fmarq1 / fmarq, within 1 .. the maximum.
    ds->LS_method.fmarq1 = 0.1f;
    ds->LS_method.fmarq = 0.01f;
    tl.adjust_barrier_weight = 1;
    tl.barrier_max_factor = 50;
    Fix_Barrier_Damping(*ds);
    EXPECT_FLOAT_EQ(ds->adjust_barrier_damping, 10.0f);
}

TEST_F(Least_Squares_Test, SensitivityDampingWeights)
{
    Grid(5, 5, 1); // 25 cells in a layer: the reference rank is 25 - 16 - 1 = 8
    Model_Arrays();
    LS_Method& ls = ds->LS_method;
    float* sens = ds->Sens_reso.sens_reso();
    for (int i = 0; i < 25; ++i) sens[i] = float(i); // sorted already: the reference value is 8
    ASSERT_EQ(Calculate_Sensitivity_Constraints(*ds), 0);
    EXPECT_FLOAT_EQ(ls.damp_ac[8], 5.0f);
    EXPECT_FLOAT_EQ(ls.damp_ac[0], 1.0f);
    EXPECT_FLOAT_EQ(ls.damp_ac_ip[8], 1.4f); // bore_damp_fac x 1 x ip_damping_factor 0.1 + 1
    ls.sens_constraint_ip = 1;
    ASSERT_EQ(Calculate_Sensitivity_Constraints(*ds), 0);
    EXPECT_FLOAT_EQ(ls.damp_ac_ip[8], 5.0f);
    ls.use_sensitivity_damp_reso = 1;
    ds->Sens_reso.approx_reso()[3] = 0.5f;
    ASSERT_EQ(Calculate_Sensitivity_Constraints(*ds), 0);
    EXPECT_FLOAT_EQ(ls.damp_ac[3], 3.0f);
    ls.use_sensitivity_damp_reso = 0;

    // A layer of no more than 16 cells has no such rank: the largest sensitivity is the reference.
    Grid(4, 4, 1);
    ASSERT_EQ(Calculate_Sensitivity_Constraints(*ds), 0);
    EXPECT_FLOAT_EQ(ls.damp_ac[15], 5.0f);
    EXPECT_FLOAT_EQ(ls.damp_ac[0], 1.0f);
    // No sensitivity anywhere: every weight stays 1.
    for (int i = 0; i < 16; ++i) sens[i] = 0;
    ASSERT_EQ(Calculate_Sensitivity_Constraints(*ds), 0);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(ls.damp_ac[i], 1.0f) << i;
}

TEST_F(Least_Squares_Test, FixedRegionsAndGroups)
{
    Grid(4, 1, 2); // unit cells, layers at depths 0..1 and 1..2
    Model_Arrays(100.0f);
    Fix_Regions& f = ds->Fix_regions;
    f.nfix = 2;
    // Region 1 (10 ohm m, weight 5) holds cell 1 whole; region 2 (10 ohm m, weight 3) covers
    // half of cells 3 and 7 (x 2 .. 2.5, both layers).
    const float x[] = {-1, 1, 2, 2.5f}, y[] = {-1, 2, -1, 2}, z[] = {-1, 1, -1, 3};
    for (int i = 0; i < 4; ++i) {
        f.x[i] = x[i];
        f.y[i] = y[i];
        f.z[i] = z[i];
    }
    for (int j = 0; j < 2; ++j) {
        f.resistivity[j] = 10.0f;
        f.ip[j] = 0;
    }
    f.weight[0] = 5.0f;
    f.weight[1] = 3.0f;
    // One sharp boundary at depth 1: the second layer is group 1, fixed at 50 with weight 2.
    Sharp_Boundary& s = ds->Sharp_boundary;
    s.nregions = 2;
    s.group_fix = 1;
    s.npoints[0] = 10;
    for (int i = 0; i < 10; ++i) s.z[i] = 1.0;
    s.fix[0] = 0;
    s.fix[1] = 1;
    s.resistivity[1] = 50.0f;
    s.group_weight[0] = 1.0f;
    s.group_weight[1] = 2.0f;
    ASSERT_EQ(Set_Fixed_Regions_Roughness_Filter(*ds), 0);
    struct Expected {
        int cell;
        float rt, weight;
    };
    const Expected table[] = {
        {1, 10.0f, 5.0f},                                // wholly inside region 1
        {2, 100.0f, 1.0f},                               // free
        {3, std::sqrt(10.0f * 100.0f), 0.5f * 3 + 0.5f}, // half inside region 2: 31.62
        {5, 50.0f, 2.0f},                                // fixed group
        {7, std::sqrt(10.0f * 50.0f), 0.5f * 3 + 0.5f * 2}, // the group weight survives the region
    };
    for (const Expected& e : table) {
        EXPECT_NEAR(ds->rt[e.cell - 1], e.rt, 1e-3 * e.rt) << "cell " << e.cell;
        EXPECT_FLOAT_EQ(ds->cell_fix_weight[e.cell - 1], e.weight) << "cell " << e.cell;
    }
    // The reference model follows the fixed model when it is used.
    ds->LS_method.use_reference_model = 1;
    Set_Fixed_Model(*ds);
    EXPECT_FLOAT_EQ(ds->rt_ref[1], std::log(ds->rt[1]));
    // Time-lapse runs have no fixed regions.
    ds->ntime = 2;
    Set_Fixed_Model(*ds);
    EXPECT_EQ(f.nfix, 0);
}

TEST_F(Least_Squares_Test, RangeBoundIPTransformStaysFinite)
{
    LS_Method& ls = ds->LS_method;
    ls.transip = 3;
    ls.mip_min = 0.0f;
    ls.mip_max = 0.8f;
    EXPECT_FLOAT_EQ(ls.Transform_IP_Model(0, 0.0f), 0.0f);
    EXPECT_NEAR(ls.Transform_IP_Model(0, 0.8f), 1.5707963f, 1e-6);
    EXPECT_NEAR(ls.Transform_IP_Model(0, 0.9f), 1.5707963f, 1e-6); // above the range: its end, not NaN
    EXPECT_NEAR(ls.Transform_IP_Model(1, ls.Transform_IP_Model(0, 0.3f)), 0.3f, 1e-6);
    EXPECT_LT(ls.Transform_IP_Model(0, -0.1f), 0.0f); // below the range: asin(u) without the root
    ls.transip = 1;
    EXPECT_NEAR(ls.Transform_IP_Model(0, 0.0f), 3.162e-4f, 1e-7);
    ls.transip = 2;
    EXPECT_FLOAT_EQ(ls.Transform_IP_Model(0, -0.1f), std::log(1e-7f));
}
