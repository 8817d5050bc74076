// The IP parameter transform: the inversion works on t, chosen so that the IP values m it
// gives stay positive (square root, logarithm) or within [mip_min, mip_max] (range bound,
// m = (hi - lo) sin(t)^2 + lo).
//
// Values outside the range would take asin of a number beyond 1; it is clamped to [-1, 1],
// so such a value maps to the nearest end of the range.
#include "core/ls_method.h"

#include <algorithm>
#include <cmath>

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
        const float u = (value - lo) / (hi - lo);
        const float v = u > 0 ? std::sqrt(u) : u;
        return std::asin(std::clamp(v, -1.0f, 1.0f));
    }
    default:
        return value;
    }
}
