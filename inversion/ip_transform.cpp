// The IP parameter transform: the inversion works on t, chosen so that the IP values m it
// gives stay positive (square root, logarithm) or within [mip_min, mip_max] (range bound,
// m = (hi - lo) sin(t)^2 + lo), and its chain factor dm/dt, which turns sensitivities to m
// into sensitivities to t.
//
// Values outside the range would take asin of a number beyond 1; the argument is clamped to
// [-1, 1] in one place, so such a value maps to the nearest end of the range and its factor
// stays finite. An empty range (mip_max <= mip_min) has no bounded transform: the driver
// refuses it before the first IP step; here it gives t = 0 rather than a division by zero.
#include "core/ls_method.h"

#include <algorithm>
#include <cmath>

namespace {

// asin of the range-bound quotient: v = sqrt(u) for u > 0, else u itself, clamped to [-1, 1].
float Range_Bound_Angle(float m, float lo, float hi)
{
    if (!(hi > lo)) return 0.0f;
    const float u = (m - lo) / (hi - lo);
    const float v = u > 0 ? std::sqrt(u) : u;
    return std::asin(std::clamp(v, -1.0f, 1.0f));
}

} // namespace

float LS_Method::Transform_IP_Model(int32_t direction, float value) const
{
    const float lo = mip_min, hi = mip_max;
    switch (transip) {
    case 1:
        if (direction == 1) return value * value;
        if (std::isnan(value)) return value;
        return value > 0 ? std::sqrt(value) : std::sqrt(1e-7f);
    case 2:
        if (direction == 1) return std::exp(value);
        if (std::isnan(value)) return value;
        return value > 0 ? std::log(value) : std::log(1e-7f);
    case 3: {
        if (direction == 1) {
            const float s = std::sin(value);
            return (hi - lo) * s * s + lo;
        }
        return Range_Bound_Angle(value, lo, hi);
    }
    default:
        return value;
    }
}

float LS_Method::IP_Derivative_From_Model(float m) const
{
    switch (transip) {
    case 1: return m > 0 ? 2.0f * std::sqrt(m) : 2.0f * m;
    case 2: return m;
    case 3: return (mip_max - mip_min) * std::sin(2.0f * Range_Bound_Angle(m, mip_min, mip_max));
    default: return 1.0f;
    }
}

float LS_Method::IP_Derivative_From_Parameter(float t) const
{
    switch (transip) {
    case 1: return float(2.0 * double(t));
    case 2: return std::exp(t);
    case 3: return float(std::sin(2.0 * double(t)) * (double(mip_max) - double(mip_min)));
    default: return 1.0f;
    }
}
