// The complementary error function through the incomplete gamma function, and ln Gamma.
#include "core/error_and_gamma_functions.h"

#include <cmath>

namespace {

// error_function squares its argument, evaluates one of two expansions of the incomplete gamma
// function at a = 1/2, and picks the answer by the sign of x. Both expansions take ln Gamma(a)
// from log_gamma and scale their sum by one exponential, so the power of x and the gamma function
// are combined as logarithms first. No state is kept between calls.
constexpr int Most_Terms = 100;
constexpr double Tolerance = 3e-7;
constexpr double Lentz_Floor = 1e-30;

} // namespace

double log_gamma(double x)
{
    static const double coefficients[6] = {76.18009172947146,   -86.50532032941678,
                                           24.01409824083091,   -1.231739572450155,
                                           0.001208650973866179, -5.395239384953e-6};
    double y = x;
    double t = x + 5.5;
    t -= (x + 0.5) * std::log(t);
    double series = 1.000000000190015;
    // y is raised before each division, so the coefficients are divided by x + 1 to x + 6 and
    // their order matters.
    for (double c : coefficients) series += c / ++y;
    return -t + std::log(2.5066282746310005 * series / x);
}

double gamma_series(double& result, double a, double x, double& log_gamma_a)
{
    log_gamma_a = log_gamma(a);
    // Leaves before std::log(x), which has no finite value at 0; log_gamma_a is already set.
    if (x <= 0.0) {
        result = 0.0;
        return result;
    }
    double ap = a;
    double term = 1.0 / a;
    double sum = term;
    for (int n = 1; n <= Most_Terms; ++n) {
        ap += 1.0;
        term *= x / ap;
        sum += term;
        if (std::fabs(term) < std::fabs(sum) * Tolerance) break;
    }
    result = sum * std::exp(-x + a * std::log(x) - log_gamma_a);
    return result;
}

double gamma_continued_fraction(double& result, double a, double x, double& log_gamma_a)
{
    log_gamma_a = log_gamma(a);
    double b = x + 1.0 - a;
    double c = 1.0 / Lentz_Floor;
    double d = 1.0 / b;
    double h = d;
    for (int i = 1; i <= Most_Terms; ++i) {
        const double an = -i * (i - a);
        b += 2.0;
        d = an * d + b;
        // The floor keeps the reciprocal below, and an / c in the next round, from dividing by
        // zero.
        if (std::fabs(d) < Lentz_Floor) d = Lentz_Floor;
        c = b + an / c;
        if (std::fabs(c) < Lentz_Floor) c = Lentz_Floor;
        d = 1.0 / d;
        const double step = d * c;
        h *= step;
        if (std::fabs(step - 1.0) < Tolerance) break;
    }
    result = std::exp(-x + a * std::log(x) - log_gamma_a) * h;
    return result;
}

float error_function(float x)
{
    const double x2 = static_cast<double>(x) * x;
    double value, log_gamma_a;
    // P(1/2, x^2) = erf(|x|); the series converges fast for small x^2, the fraction for large.
    const bool use_series = x2 < 1.5;
    double p, q;
    if (use_series) {
        p = gamma_series(value, 0.5, x2, log_gamma_a);
        q = 1.0 - p;
    } else {
        q = gamma_continued_fraction(value, 0.5, x2, log_gamma_a);
        p = 1.0 - q;
    }
    // For x = 1, p is about 0.8427 and the result 0.1573; x = -1 has the same p and gives 1.8427.
    return static_cast<float>(x >= 0.0f ? q : 1.0 + p);
}
