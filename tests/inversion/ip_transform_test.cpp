// The IP parameter transforms: edge values, round trips, the chain factors against
// differences of the transform, and finite values outside the range.
#include "core/ls_method.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(IP_Transform, EdgeValuesRoundTripsAndChainFactors)
{
    LS_Method ls;
    ls.mip_min = 0.0f;
    ls.mip_max = 0.8f;
    struct Edge {
        int32_t transip;
        float m, t, from_model;
    };
    const Edge edges[] = {
        {3, 0.0f, 0.0f, 0.0f},          {3, 0.8f, 1.5707964f, 0.0f},     {3, -0.1f, std::asin(-0.125f), NAN},
        {1, 0.0f, std::sqrt(1e-7f), 0.0f}, {2, -0.1f, std::log(1e-7f), -0.1f}, {0, 0.3f, 0.3f, 1.0f},
    };
    for (const Edge& e : edges) {
        ls.transip = e.transip;
        EXPECT_NEAR(ls.Transform_IP_Model(0, e.m), e.t, 1e-6) << e.transip << " " << e.m;
        if (!std::isnan(e.from_model)) EXPECT_NEAR(ls.IP_Derivative_From_Model(e.m), e.from_model, 1e-6) << e.transip;
    }
    // Round trips and dm/dt against central differences of t -> m, from the model and from
    // the parameter.
    for (const int32_t transip : {0, 1, 2, 3}) {
        ls.transip = transip;
        for (const float m : {0.01f, 0.05f, 0.3f, 0.7f}) {
            const float t = ls.Transform_IP_Model(0, m);
            EXPECT_NEAR(ls.Transform_IP_Model(1, t), m, 2e-6f) << transip << " " << m;
            const double h = 1e-3 * std::max(1.0, std::fabs(double(t)));
            const double fd = (double(ls.Transform_IP_Model(1, float(t + h))) -
                               double(ls.Transform_IP_Model(1, float(t - h)))) / (2 * h);
            EXPECT_NEAR(ls.IP_Derivative_From_Parameter(t), fd, 2e-3 * std::fabs(fd) + 1e-5) << transip << " " << m;
            EXPECT_NEAR(ls.IP_Derivative_From_Model(m), fd, 2e-3 * std::fabs(fd) + 1e-5) << transip << " " << m;
        }
    }
    // Beyond the range, and an empty range: finite values, never NaN.
    ls.transip = 3;
    for (const float m : {0.9f, 5.0f, -3.0f}) {
        EXPECT_TRUE(std::isfinite(ls.Transform_IP_Model(0, m))) << m;
        EXPECT_TRUE(std::isfinite(ls.IP_Derivative_From_Model(m))) << m;
    }
    EXPECT_NEAR(ls.IP_Derivative_From_Model(0.9f), 0.0f, 1e-6);
    ls.mip_max = ls.mip_min = 0.2f;
    EXPECT_EQ(ls.Transform_IP_Model(0, 0.3f), 0.0f);
    EXPECT_TRUE(std::isfinite(ls.IP_Derivative_From_Model(0.3f)));
}

// One IP step by each transform: the values from the parameters, the square-root parameter
// cut to 0.9, and the range clamp of values beyond 0 .. 0.9 (parameters left as they are).
TEST(IP_Transform, StepAppliedByEachTransform)
{
    LS_Method ls;
    ls.mip_min = 0.0f;
    ls.mip_max = 0.8f;
    struct Case {
        int32_t transip;
        float parameter, ip, step;
        float new_parameter, new_ip;
    };
    const Case cases[] = {
        {1, 0.5f, 0.25f, 0.7f, 0.9f, 0.81f},             // cut to 0.9
        {1, 0.2f, 0.04f, -0.1f, 0.1f, 0.01f},
        {2, std::log(0.05f), 0.05f, std::log(2.0f), std::log(0.1f), 0.1f},
        {3, 0.3f, 0.0f, 0.2f, 0.5f, 0.8f * std::sin(0.5f) * std::sin(0.5f)},
        {0, 0.85f, 0.85f, 0.1f, 0.95f, 0.9f},            // above 0.9: 0.9
        {0, 0.05f, 0.05f, -0.2f, -0.15f, 1e-6f},         // at or below 0: 1e-6
        {0, 0.05f, 0.05f, 0.02f, 0.07f, 0.07f},
    };
    for (const Case& c : cases) {
        ls.transip = c.transip;
        float p[2] = {c.parameter, c.parameter}, m[2] = {c.ip, c.ip};
        const float s[2] = {c.step, c.step};
        ls.newmodeliptl(2, 1, m, p, s);
        EXPECT_NEAR(p[1], c.new_parameter, 1e-6) << c.transip << " " << c.step;
        EXPECT_NEAR(m[1], c.new_ip, 1e-6) << c.transip << " " << c.step;
    }
}

} // namespace
