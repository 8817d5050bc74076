// The complementary error function through the incomplete gamma function, and ln Gamma.
//
// erfc(x) = Q(1/2, x^2) for x >= 0 and 1 + P(1/2, x^2) for x < 0. P and Q come from the
// series below x^2 = 1.5 and from the continued fraction above it, each to a relative
// tolerance of 3e-7 in at most 100 terms; a sum that has not met the tolerance by then is
// returned as it stands, which for the error function never happens.
#pragma once

// ln Gamma(x) for x > 0 (Lanczos approximation, six terms).
double log_gamma(double x);

// The regularised incomplete gamma function P(a, x) by its series (0 for x <= 0); stores it
// in `result` and ln Gamma(a) in `log_gamma_a`, and returns it.
double gamma_series(double& result, double a, double x, double& log_gamma_a);

// Q(a, x) = 1 - P(a, x) by its continued fraction (modified Lentz, floor 1e-30); stores it in
// `result` and ln Gamma(a) in `log_gamma_a`, and returns it.
double gamma_continued_fraction(double& result, double a, double x, double& log_gamma_a);

// The complementary error function erfc(x).
float error_function(float x);
