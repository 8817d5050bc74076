// Rounding to integers, clamping, and the power-of-two size rule.
#include "core/rounding.h"

#include <cmath>
#include <limits>

// Converts floating values to int and bounds numbers; both float roundings end in round_double,
// which alone holds the NaN and range guards, so round_thousand(0.25f) passes 250.0f down and
// returns 250.
int round_double(double x)
{
    // NaN fails both range tests below and would otherwise reach the cast, which is undefined for
    // it.
    if (std::isnan(x)) return 0;
    const double r = std::round(x); // halves away from zero
    if (r >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (r <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

int round_float(float x)
{
    return round_double(static_cast<double>(x));
}

int round_thousand(float x)
{
    const float scaled = 1000.0f * x;
    return round_float(scaled);
}

int next_power_of_two(int n)
{
    if (n <= 2) return 2;
    // Above 2^30 the doubling would overflow int before reaching n; 5 goes 2, 4, 8.
    if (n > (1 << 30)) return n;
    int power = 2;
    while (power < n) power <<= 1;
    return power;
}

double clamp_double(double value, double high, double low)
{
    if (value < low) value = low;
    if (value > high) value = high;
    return value;
}

int clamp_int(int value, int high, int low)
{
    if (value < low) value = low;
    if (value > high) value = high;
    return value;
}

void clamp_flag01(int& flag)
{
    if (flag < 0) flag = 0;
    if (flag > 1) flag = 1;
}

void Set_Allowed_Range(int32_t& setting, int32_t low, int32_t high)
{
    if (setting < low) setting = low;
    if (setting > high) setting = high;
}

void set_value_zero_other(float& output, float value, float& other)
{
    output = value;
    other = 0.0f;
}
