#include "data_lines_fixture.h"

#include "core/geometric_factors.h"

#include <algorithm>

namespace {

// Inverse factors of the two potential dipoles and the amplitude of both, from the kernel.
double Amplitude(const Data_Point& d, double cosine)
{
    const double L = geometric_factor_buried(4, float(d.xc1), float(d.yc1), 0, float(d.xc2), float(d.yc2), 0,
                                             float(d.xp1), float(d.yp1), 0, float(d.xp2), float(d.yp2), 0);
    const double M = geometric_factor_buried(4, float(d.xc1), float(d.yc1), 0, float(d.xc2), float(d.yc2), 0,
                                             float(d.xp1), float(d.yp1), 0, float(d.xp3), float(d.yp3), 0);
    return std::sqrt(L * L + M * M + 2 * L * M * cosine);
}

} // namespace

TEST_F(Data_Lines_Test, VectorDataBecomeAmplitudesRatiosAndAngles)
{
    Describe(11, 16, 3);
    // Count, C1, C2, P1, P2, P3, then the two components.
    ASSERT_EQ(Read_Lines("4 0 0 4 3 2 1 3 1 2 2 3 4\n"     // perpendicular dipoles
                         "4 0 0 4 3 2 1 3 1 4 1.1 2 1\n"   // 2.9 degrees apart
                         "4 0 0 4 3 2 1 3 1 1 2 -5 1\n"),
              0);
    const Data_Point& d = Point(0);
    EXPECT_NEAR(d.dipole_angle, 3.14159265 / 2, 1e-6);
    EXPECT_NEAR(d.volt_ab, 5, 1e-5); // sqrt(3^2 + 4^2)
    EXPECT_NEAR(d.ratio, 0.6, 1e-6);
    EXPECT_NEAR(d.value, 5 / Amplitude(d, 0), 1e-3 * d.value);
    EXPECT_NEAR(d.gfac, Amplitude(d, 0), 1e-6);
    EXPECT_EQ(ds->Vector_para.num_collinear, 1);
    EXPECT_NE(Last_Box_Text().find("There were 1 data points out of 3 where the angle"), std::string::npos);
    EXPECT_TRUE(Has_Text_Line("Minimum and maximum angles of vector arrays   2.86 and 135.00."));
    EXPECT_EQ(d.gfac_rel_err, 1);
}

TEST_F(Data_Lines_Test, ReversedFirstComponentIsFlippedAndRederived)
{
    Describe(11, 16, 3);
    // The first component has the wrong sign in two of three points.
    ASSERT_EQ(Read_Lines("4 0 0 4 3 2 1 3 1 2 2 -3 4\n"
                         "4 0 0 4 3 2 1 3 1 2 2 -6 1\n"
                         "4 0 0 4 3 2 1 3 1 2 2 2 2\n"),
              0);
    const auto boxes = Message_Box_Transcript();
    bool flipped = false;
    for (const Shown_Box& b : boxes) flipped = flipped || b.caption == "Vector Array Data Check 1";
    EXPECT_TRUE(flipped);
    EXPECT_FLOAT_EQ(Point(0).comp1, 3);
    EXPECT_FLOAT_EQ(Point(2).comp1, -2);
    // The ratio and amplitude follow the flipped components, and so do the ranges.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(Point(i).ratio * Point(i).volt_ab, Point(i).comp1, 1e-5);
    EXPECT_NEAR(Point(0).ratio, 0.6, 1e-6);
    const float ratios[3] = {Point(0).ratio, Point(1).ratio, Point(2).ratio};
    EXPECT_NEAR(ds->Vector_para.range_vector_res_ratio,
                *std::max_element(ratios, ratios + 3) - *std::min_element(ratios, ratios + 3), 1e-6);
}

TEST_F(Data_Lines_Test, VectorTripletsAndFactors)
{
    Describe(11, 16, 3);
    const int triplets[3][3] = {{1, 2, 3}, {1, 2, 3}, {1, 3, 2}};
    for (int i = 0; i < 3; ++i) {
        ds->data_point[i].np1 = triplets[i][0];
        ds->data_point[i].np2 = triplets[i][1];
        ds->data_point[i].np3 = triplets[i][2];
    }
    Check_Vector_Array_Triplets(*ds);
    EXPECT_EQ(ds->num_vector_triplets, 2);
    EXPECT_TRUE(Has_Text_Line("Number of vector array triplets is  2."));

    // Equal ratios have no range: the factor falls back instead of dividing by 0.
    for (int i = 0; i < 3; ++i) {
        ds->data_point[i].value = float(10 * (i + 1));
        ds->data_point[i].ratio = 0.5f;
    }
    Range_Vector_Array_Data(*ds);
    EXPECT_FLOAT_EQ(ds->Vector_para.vector_res_ampl_ratio_fac, 1.0f);
    ds->data_point[2].ratio = 0.6f;
    Range_Vector_Array_Data(*ds);
    EXPECT_NEAR(ds->Vector_para.vector_res_ampl_ratio_fac, std::log(3.0) / 0.1, 1e-3);
    // Amplitude and ratio data get the fixed factors.
    ds->Vector_para.vector_data_type = 2;
    Range_Vector_Array_Data(*ds);
    EXPECT_FLOAT_EQ(ds->Vector_para.vector_res_ampl_ratio_fac, 1.0f);
    EXPECT_FLOAT_EQ(ds->Vector_para.vector_ip_ampl_ratio_fac, 0.01f);
    ds->appres_inv = 1;
    ds->Force_Log_Vector_Array();
    EXPECT_EQ(ds->appres_inv, 0);
}
