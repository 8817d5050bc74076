// Interpolation weights of an electrode over the corners of the box of mesh lines around it.
#include "mesh/electrode_weights.h"

#include <cmath>

namespace {

// An electrode this close (squared distance) to its nearest node sits on it.
constexpr double on_node = 0.001;

Corner_Weights On_Nearest_Node()
{
    Corner_Weights c;
    c.count = 1;
    c.weight[0] = 1.0f;
    return c;
}

// Bilinear weights of the four corners of one level, in tie order.
constexpr int32_t level_corners[4] = {0, 2, 3, 1};

void Level_Weights(double u, double v, double span_x, double span_y, double out[4])
{
    const double a = u / span_x, b = v / span_y;
    out[0] = (1 - a) * (1 - b);
    out[1] = b * (1 - a);
    out[2] = a * b;
    out[3] = a * (1 - b);
}

} // namespace

Corner_Weights Surface_Corner_Weights(double u, double v, double span_x, double span_y, double to_x_corner,
                                      double to_y_corner)
{
    const double s = u * u + v * v;
    if (s <= on_node) return On_Nearest_Node();
    Corner_Weights c;
    if (std::fabs(u) > 0.001 && std::fabs(v) > 0.001) {
        double flat[4];
        Level_Weights(u, v, span_x, span_y, flat);
        c.count = 4;
        for (int q = 0; q < 4; ++q) {
            c.corner[q] = level_corners[q];
            c.weight[q] = float(flat[q]);
        }
        return c;
    }
    // Along the line the electrode lies on: weights by the distances to the two nodes.
    const bool along_x = std::fabs(v) <= 0.001;
    const double d1 = std::sqrt(s), d2 = along_x ? to_x_corner : to_y_corner;
    c.count = 2;
    c.corner[0] = 0;
    c.corner[1] = along_x ? 1 : 2;
    c.weight[0] = float(d2 / (d1 + d2));
    c.weight[1] = float(d1 / (d1 + d2));
    return c;
}

Corner_Weights Buried_Corner_Weights(double u, double v, double w, double span_x, double span_y, double to_level)
{
    if (u * u + v * v + w * w <= on_node) return On_Nearest_Node();
    double flat[4];
    Level_Weights(u, v, span_x, span_y, flat);
    const double X = std::fabs(w), Y = to_level;
    const double upper = Y / (X + Y), lower = X / (X + Y);
    Corner_Weights c;
    double sum = 0;
    for (int q = 0; q < 8; ++q) {
        const double weight = flat[q % 4] * (q < 4 ? upper : lower);
        if (weight <= 0.0001) continue;
        c.corner[c.count] = level_corners[q % 4] + (q < 4 ? 0 : 4);
        c.weight[c.count] = float(weight);
        sum += weight;
        ++c.count;
    }
    if (c.count < 8)
        for (int q = 0; q < c.count; ++q) c.weight[q] = float(c.weight[q] / sum);
    return c;
}
