// L-curve points read back from an inverse-model file: curvature, the curvature file and
// point rejection. The curvature of the corner tells the user which damping factor suits.
#pragma once

// Curvature at the middle of three points by the slopes of its two chords; NaN when two
// neighbouring points share their x (or any value is not finite), so that such a point is
// left out of files and plots rather than shown as inf or NaN.
double Three_Point_Curvature(double x0, double x1, double x2, double y0, double y1, double y2);
