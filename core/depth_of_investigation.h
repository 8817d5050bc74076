// Median depth of investigation of an electrode array over a homogeneous half-space.
//
// The depth is where half of the array's signal comes from shallower ground. Spacings are
// a = C1P1, b = C1P2, c = C2P1, d = C2P2; a missing electrode's spacing is given as a large
// value (10,000 or more), which makes its terms vanish.
#pragma once

// t - (1/sqrt(a^2 + 4z^2) - 1/sqrt(c^2 + 4z^2) - 1/sqrt(b^2 + 4z^2) + 1/sqrt(d^2 + 4z^2))
// at depth z.
double pseudodepth_residual(double a, double b, double c, double d, double depth, double target);

// The depth: 0.84133 a for two electrodes; otherwise the root of the residual for the target
// t = (1/a - 1/c - 1/b + 1/d) / 2, bracketed between 0.001 and 0.999 of the largest spacing
// below 10,000 and refined by regula falsi (until two points differ by less than 0.00001, at
// most 30 steps).
double pseudodepth_regula_falsi(double a, double b, double c, double d, int n_electrodes);
