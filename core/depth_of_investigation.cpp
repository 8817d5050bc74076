// Median depth of investigation of an electrode array over a homogeneous half-space.
#include "core/depth_of_investigation.h"

#include <cmath>

// At depth zero the four terms add up to twice the halved target, so the residual is -target; at
// great depth they vanish and it tends to +target. The root search relies on this sign change.
double pseudodepth_residual(double a, double b, double c, double d, double depth, double target)
{
    const double z4 = 4.0 * depth * depth;
    return target - (1.0 / std::sqrt(a * a + z4) - 1.0 / std::sqrt(c * c + z4) -
                     1.0 / std::sqrt(b * b + z4) + 1.0 / std::sqrt(d * d + z4));
}

double pseudodepth_regula_falsi(double a, double b, double c, double d, int n_electrodes)
{
    if (n_electrodes == 2) return 0.84133 * a;
    // Spacings of 10,000 or more stand for missing electrodes and would stretch the bracket. For a
    // = d = 1 and b = c = 2 the largest is 2, giving a bracket of 0.002 to 1.998 and a target of
    // 0.5.
    double largest = a;
    if (a < b && b < 10000.0) largest = b;
    if (n_electrodes == 4) {
        if (c < 10000.0 && c > largest) largest = c;
        if (d < 10000.0 && d > largest) largest = d;
    }
    const double target = 0.5 * (1.0 / a - 1.0 / c - 1.0 / b + 1.0 / d);
    double low = 0.001 * largest;
    double high = 0.999 * largest;
    double f_low = pseudodepth_residual(a, b, c, d, low, target);
    double f_high = pseudodepth_residual(a, b, c, d, high, target);
    double point = low;
    for (int step = 0; step < 30; ++step) {
        // Equal residuals at both ends leave no secant; the last point stands.
        if (f_high == f_low) break;
        const double next = low - f_low * (high - low) / (f_high - f_low);
        const double f_next = pseudodepth_residual(a, b, c, d, next, target);
        // The first step has no earlier secant point to compare with.
        const bool converged = step > 0 && std::fabs(next - point) < 0.00001;
        point = next;
        if (converged || f_next == 0.0) break;
        // Replacing the end of equal sign keeps the root bracketed.
        if ((f_next < 0.0) == (f_low < 0.0)) {
            low = next;
            f_low = f_next;
        } else {
            high = next;
            f_high = f_next;
        }
    }
    return point;
}
