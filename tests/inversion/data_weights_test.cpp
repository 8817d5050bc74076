// Data errors as weights and the L1 data weights.
#include "inversion/data_weights.h"

#include "least_squares_fixture.h"

TEST(Data_Weights_Test, L1WeightsAndNormSwitch)
{
    const float r[] = {0.0f, 0.3f, -0.3f, 1.0f};
    float w[4];
    L1_Data_Weights(1, 4, 0.1f, r, w);
    EXPECT_FLOAT_EQ(w[0], 10.0f);
    EXPECT_NEAR(w[1], 3.162f, 1e-3);
    EXPECT_EQ(w[1], w[2]);
    EXPECT_NEAR(w[3], 0.995f, 1e-3);
    const double rd[] = {0.0, 0.3};
    L1_Data_Weights_Double(1, 2, 0.1f, rd, w);
    EXPECT_FLOAT_EQ(w[0], 10.0f);
    EXPECT_NEAR(w[1], 3.162f, 1e-3);
    Calculate_L1_Data_Weights(0, 4, 0.1f, r, w); // the L2 norm weighs every residual 1
    for (float v : w) EXPECT_EQ(v, 1.0f);
}

TEST_F(Least_Squares_Test, DataErrorsBecomeScaledWeights)
{
    ds->mdata = ds->mdata_time_total = 3;
    ds->data_error_present = 1;
    ds->appres_inv = 2; // absolute errors
    ds->error_floor_fraction = 0; // one smallest error: floor 0.1 x 0.01 = 0.001
    const float errors[] = {0.01f, 0.02f, 0.04f};
    struct Case {
        int32_t scaling;
        float expected[3];
    };
    for (const Case& c : {Case{0, {0.5833f, 1.1667f, 2.3333f}}, Case{1, {1.0f, 2.0f, 4.0f}}}) {
        // Normalising alone: the weights 100, 50, 25 average 58.33 (type 0), the largest is 100 (type 1).
        ds->error_scaling_type = c.scaling;
        float e[6] = {errors[0], errors[1], errors[2]};
        Normalise_Data_Errors(*ds, e);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(e[i], c.expected[i], 1e-4) << "type " << c.scaling << " " << i;
    }

    // Relative errors for logarithmic data: 5 on 100 is 0.05 before the floor.
    ds->appres_inv = 0;
    ds->error_scaling_type = 1;
    for (int i = 0; i < 3; ++i) {
        ds->data_point[i].value = 100.0f;
        ds->data_point[i].value_err = 5.0f * float(i + 1);
    }
    EXPECT_NEAR(Set_Data_Error_Weights(*ds), 0.1f * 0.05f, 1e-7); // floor from the smallest error
    EXPECT_NEAR(ds->data_error_vector[0], 1.0f, 1e-6);
    EXPECT_NEAR(ds->data_error_vector[1], 0.105f / 0.055f, 1e-5);
    EXPECT_EQ(ds->data_error_vector[3], 1.0f); // no IP: the second half stays 1
}

TEST_F(Least_Squares_Test, ZeroErrorsNeverGiveInfiniteWeights)
{
    ds->mdata = ds->mdata_time_total = 4;
    ds->data_error_present = 1;
    ds->appres_inv = 2;
    ds->error_scaling_type = 1;
    ds->error_floor_fraction = 0.25f; // the one smallest error, zero here: no floor
    ds->Data_ip.typeip = 1;
    const float value_err[] = {0.0f, 2.0f, 4.0f, 8.0f};
    const float ip_err[] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 4; ++i) {
        ds->data_point[i].value_err = value_err[i];
        ds->data_point[i].ip_err = ip_err[i] + 0.001f * float(i); // 0, 0.001, 0.002, 0.003
    }
    Set_Data_Error_Weights(*ds);
    // The zero error takes the smallest positive one, 2: weights 1/2, 1/2, 1/4, 1/8, scaled to 1 at most.
    const float expected[] = {1.0f, 1.0f, 2.0f, 4.0f};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(ds->data_error_vector[i], expected[i]) << i;
    // The IP misfit's own vector holds the IP errors (with a floor), not zeros.
    ASSERT_NE(ds->ip_error_vector, nullptr);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(std::isfinite(1.0f / ds->ip_error_vector[i])) << i;
        EXPECT_GE(ds->ip_error_vector[i], 1.0f - 1e-6f) << i; // largest weight scaled to 1
    }
    EXPECT_LT(ds->ip_error_vector[0], ds->ip_error_vector[3]);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(std::isfinite(1.0f / ds->data_error_vector[4 + i])) << i;

    // No positive error at all: used as if the data had none.
    for (int i = 0; i < 4; ++i) ds->data_point[i].value_err = 0;
    Set_Data_Error_Weights(*ds);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ds->data_error_vector[i], 1.0f);

    // Without errors the vector is all 1 and nothing is divided.
    ds->data_error_present = 0;
    EXPECT_EQ(Set_Data_Error_Weights(*ds), 1.0f);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(ds->data_error_vector[i], 1.0f);
}
