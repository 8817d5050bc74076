// Geometric factors of electrode arrays on the surface and below it.
#include "core/geometric_factors.h"

#include <cmath>

namespace {

// The three factor routines add 1/distance over the current-potential pairs, with plus signs for
// C1P1 and C2P2 and minus signs for C1P2 and C2P1. Below the surface each pair also adds the term
// of its mirrored electrode. At depth 0 that term equals the direct one and doubles the sum, which
// is why sums with images go with 4 pi and plain sums with 2 pi. geometric_factor_buried gives the
// inverse of what the other two return.
constexpr double Two_Pi_Short = 6.2831853;
constexpr double Four_Pi_Short = 12.5663706;
constexpr double Two_Pi = 6.283185307179586;
constexpr double Four_Pi = 12.566370614359172;

double Plane_Distance(double xa, double ya, double xb, double yb)
{
    const double dx = xa - xb;
    const double dy = ya - yb;
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

double geometric_factor_surface(int n_electrodes, double xc1, double yc1, double xc2,
                                double yc2, double xp1, double yp1, double xp2, double yp2)
{
    const double r11 = Plane_Distance(xc1, yc1, xp1, yp1);
    if (n_electrodes == 2) return Two_Pi_Short * r11;
    const double r12 = Plane_Distance(xc1, yc1, xp2, yp2);
    double u = 1.0 / r11 - 1.0 / r12;
    if (n_electrodes != 3) {
        const double r21 = Plane_Distance(xc2, yc2, xp1, yp1);
        const double r22 = Plane_Distance(xc2, yc2, xp2, yp2);
        u += -1.0 / r21 + 1.0 / r22;
    }
    // Three electrodes with P1 and P2 equally far from C1 cancel exactly; the large finite value
    // replaces a division by zero.
    if (u == 0.0) return 1000000.0;
    // Electrodes in the order C1, P1, P2, C2 at spacing 1 give u = 1 - 0.5 - 0.5 + 1 = 1, so the
    // factor is 6.2831853.
    return Two_Pi_Short / u;
}

float geofacsurf_distances(int n_electrodes, int buried_first, int buried_second,
                           const float* depth, double xc1, double yc1, int depth_c1, double xc2,
                           double yc2, int depth_c2, double xp1, double yp1, int depth_p1,
                           double xp2, double yp2, int depth_p2)
{
    // Missing pairs still enter the sum, at 0.000001 each: two electrodes 10 apart give 0.1 -
    // 0.000001 = 0.099999.
    constexpr double Missing = 1000000.0;
    const bool has_c2 = n_electrodes == 4;
    const bool has_p2 = n_electrodes >= 3;
    const bool buried = buried_first && buried_second;
    // Direct and image distance of one current-potential pair.
    auto pair = [&](bool present, double xa, double ya, int da, double xb, double yb, int db,
                    double& r, double& r_image) {
        if (!present) {
            r = r_image = Missing;
            return;
        }
        const double plane_sq = (xa - xb) * (xa - xb) + (ya - yb) * (ya - yb);
        if (!buried) {
            r = r_image = std::sqrt(plane_sq);
            return;
        }
        // The depth table is read only here, so its indexes play no part for a missing electrode
        // or an array not flagged as buried.
        const double za = depth[da];
        const double zb = depth[db];
        r = std::sqrt(plane_sq + (za - zb) * (za - zb));
        // Two electrodes 8 apart, both at depth 3, have r = 8 and r_image = sqrt(64 + 36) = 10.
        r_image = (za <= 0.0 || zb <= 0.0) ? r : std::sqrt(plane_sq + (za + zb) * (za + zb));
    };
    double r11, i11, r12, i12, r21, i21, r22, i22;
    pair(true, xc1, yc1, depth_c1, xp1, yp1, depth_p1, r11, i11);
    pair(has_p2, xc1, yc1, depth_c1, xp2, yp2, depth_p2, r12, i12);
    pair(has_c2, xc2, yc2, depth_c2, xp1, yp1, depth_p1, r21, i21);
    pair(has_c2 && has_p2, xc2, yc2, depth_c2, xp2, yp2, depth_p2, r22, i22);
    const double direct = 1.0 / r11 - 1.0 / r12 - 1.0 / r21 + 1.0 / r22;
    if (!buried) return static_cast<float>(Two_Pi / direct);
    const double image = 1.0 / i11 - 1.0 / i12 - 1.0 / i21 + 1.0 / i22;
    return static_cast<float>(Four_Pi / (direct + image));
}

double geometric_factor_buried(int n_electrodes, float xc1, float yc1, float zc1, float xc2,
                               float yc2, float zc2, float xp1, float yp1, float zp1,
                               float xp2, float yp2, float zp2)
{
    constexpr double Missing = 1e10;
    const bool has_c2 = n_electrodes == 4;
    const bool has_p2 = n_electrodes >= 3;
    // The depths of missing electrodes count in this test too. A nonzero one only selects the
    // image form, which for present electrodes at depth 0 doubles the terms and divides by 4 pi,
    // so their share is unchanged.
    const bool surface = zc1 == 0.0f && zc2 == 0.0f && zp1 == 0.0f && zp2 == 0.0f;
    // 1/r (+ 1/r' below the surface) of one pair.
    auto term = [&](bool present, double xa, double ya, double za, double xb, double yb,
                    double zb) {
        // Doubled below the surface to stand for a direct and an image term, so a missing pair
        // weighs the same after either division.
        if (!present) return surface ? 1.0 / Missing : 2.0 / Missing;
        const double plane_sq = (xa - xb) * (xa - xb) + (ya - yb) * (ya - yb);
        if (surface) return 1.0 / std::sqrt(plane_sq);
        return 1.0 / std::sqrt(plane_sq + (za - zb) * (za - zb)) +
               1.0 / std::sqrt(plane_sq + (za + zb) * (za + zb));
    };
    const double sum = term(true, xc1, yc1, zc1, xp1, yp1, zp1) -
                       term(has_p2, xc1, yc1, zc1, xp2, yp2, zp2) -
                       term(has_c2, xc2, yc2, zc2, xp1, yp1, zp1) +
                       term(has_c2 && has_p2, xc2, yc2, zc2, xp2, yp2, zp2);
    return surface ? sum / Two_Pi_Short : sum / Four_Pi_Short;
}

float inverse_distance_mirror(float x, float y, float z, float xe, float ye, float ze)
{
    const float plane_sq = (x - xe) * (x - xe) + (y - ye) * (y - ye);
    const float r = std::sqrt(plane_sq + (z - ze) * (z - ze));
    // With ze = 0 both distances are equal and the result is 2/r, for example 0.4 at a distance of
    // 5.
    const float r_image = std::sqrt(plane_sq + (z + ze) * (z + ze));
    return 1.0f / r_image + 1.0f / r;
}
