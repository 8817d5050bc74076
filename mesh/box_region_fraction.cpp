// The share of a box inside a rectangular region, for model values given over regions.
//
// A box wholly inside the region counts 1. Otherwise the box is cut into 10 x 10 x 10 equal
// pieces and the share of their centres that the region holds (bounds included) is the
// result. Region bounds may be given in either order.
#include "mesh/model_block_services.h"

#include <algorithm>

namespace {

bool Inside(double v, double low, double high) { return v >= low && v <= high; }

} // namespace

float Fraction_Box_In_Region(double bx1, double bx2, double by1, double by2, double bz1, double bz2, double rx1,
                             double rx2, double ry1, double ry2, double rz1, double rz2)
{
    const double xl = std::min(rx1, rx2), xh = std::max(rx1, rx2);
    const double yl = std::min(ry1, ry2), yh = std::max(ry1, ry2);
    const double zl = std::min(rz1, rz2), zh = std::max(rz1, rz2);
    if (Inside(bx1, xl, xh) && Inside(bx2, xl, xh) && Inside(by1, yl, yh) && Inside(by2, yl, yh) &&
        Inside(bz1, zl, zh) && Inside(bz2, zl, zh))
        return 1.0f;

    // Count along each axis first: the region is a box, so a sample is inside exactly when
    // each of its three coordinates is.
    auto count_axis = [](double a, double b, double low, double high) {
        int32_t count = 0;
        for (int32_t i = 0; i < 10; ++i)
            if (Inside(a + (i + 0.5) * (b - a) / 10.0, low, high)) ++count;
        return count;
    };
    const int32_t inside = count_axis(bx1, bx2, xl, xh) * count_axis(by1, by2, yl, yh) * count_axis(bz1, bz2, zl, zh);
    return static_cast<float>(inside / 1000.0);
}
