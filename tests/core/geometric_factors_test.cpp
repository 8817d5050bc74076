#include "core/geometric_factors.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
constexpr double Pi = 3.141592653589793;
}

// Closed forms of the common arrays on a line: Wenner 2 pi a, pole-pole 2 pi r,
// pole-dipole 2 pi n (n + 1) a, dipole-dipole pi n (n + 1) (n + 2) a.
TEST(GeometricFactors, SurfaceArraysMatchClosedForms)
{
    for (double a : {0.5, 1.0, 5.0, 37.5}) {
        SCOPED_TRACE(a);
        // Wenner: C1 P1 P2 C2 at 0, a, 2a, 3a, along a slanted line to mix x and y.
        const double c = 0.6, s = 0.8;
        auto x = [&](double t) { return 10.0 + c * t; };
        auto y = [&](double t) { return -3.0 + s * t; };
        EXPECT_NEAR(geometric_factor_surface(4, x(0), y(0), x(3 * a), y(3 * a), x(a), y(a),
                                             x(2 * a), y(2 * a)),
                    2 * Pi * a, 2 * Pi * a * 1e-7);
        EXPECT_NEAR(geometric_factor_surface(2, x(0), y(0), 0, 0, x(a), y(a), 0, 0), 2 * Pi * a,
                    2 * Pi * a * 1e-7);
        for (int n = 1; n <= 6; ++n) {
            SCOPED_TRACE(n);
            const double pd = 2 * Pi * n * (n + 1) * a;
            EXPECT_NEAR(geometric_factor_surface(3, x(0), y(0), 0, 0, x(n * a), y(n * a),
                                                 x((n + 1) * a), y((n + 1) * a)),
                        pd, pd * 1e-7);
            const double dd = Pi * n * (n + 1) * (n + 2) * a;
            EXPECT_NEAR(geometric_factor_surface(4, x(a), y(a), x(0), y(0), x((n + 1) * a),
                                                 y((n + 1) * a), x((n + 2) * a), y((n + 2) * a)),
                        dd, dd * 1e-7);
            // The water-layer kernel on the surface is the same factor with the full 2 pi.
            const float depth[4] = {0, 0, 0, 0};
            EXPECT_NEAR(geofacsurf_distances(4, 0, 0, depth, x(a), y(a), 0, x(0), y(0), 1,
                                             x((n + 1) * a), y((n + 1) * a), 2, x((n + 2) * a),
                                             y((n + 2) * a), 3),
                        dd, dd * 1e-6);
            EXPECT_NEAR(geofacsurf_distances(4, 1, 1, depth, x(a), y(a), 0, x(0), y(0), 1,
                                             x((n + 1) * a), y((n + 1) * a), 2, x((n + 2) * a),
                                             y((n + 2) * a), 3),
                        dd, dd * 1e-6);
        }
    }
    // A symmetric array whose terms cancel.
    EXPECT_EQ(geometric_factor_surface(4, 0, 0, 2, 0, 1, 1, 1, -1), 1000000.0);
}

TEST(GeometricFactors, BuriedAgreesWithSurfaceAndImages)
{
    // All depths 0: the inverse of the surface factor.
    const float xc1 = 0, yc1 = 0, xc2 = 9, yc2 = 1, xp1 = 3, yp1 = 0.5f, xp2 = 6, yp2 = -1;
    const double k = geometric_factor_surface(4, xc1, yc1, xc2, yc2, xp1, yp1, xp2, yp2);
    const double g = geometric_factor_buried(4, xc1, yc1, 0, xc2, yc2, 0, xp1, yp1, 0, xp2, yp2, 0);
    EXPECT_NEAR(g * k, 1.0, 1e-6);

    // Buried electrodes: the water-layer kernel's 4 pi form is the inverse of the buried
    // inverse factor for the same depths.
    const float depth[4] = {1.5f, 0.5f, 2.0f, 1.0f};
    const double gb =
        geometric_factor_buried(4, xc1, yc1, depth[0], xc2, yc2, depth[1], xp1, yp1, depth[2],
                                xp2, yp2, depth[3]);
    const float kw = geofacsurf_distances(4, 1, 1, depth, xc1, yc1, 0, xc2, yc2, 1, xp1, yp1, 2,
                                          xp2, yp2, 3);
    EXPECT_NEAR(gb * kw, 1.0, 1e-6);

    // Pole-pole buried at depth h under each other's surface point, spacing r: the factor
    // 4 pi / (1/r + 1/r') with the image distance.
    const float h = 2.0f, r = 5.0f;
    const double pole = geometric_factor_buried(2, 0, 0, h, 0, 0, 0, r, 0, h, 0, 0, 0);
    const double image = std::sqrt(r * r + 4.0 * h * h);
    EXPECT_NEAR(pole, (1.0 / r + 1.0 / image) / (4 * Pi), 1e-8);

    // A point on the surface sees the electrode and its image at the same distance.
    EXPECT_NEAR(inverse_distance_mirror(3, 4, 0, 0, 0, 0), 2.0f / 5.0f, 1e-7);
    EXPECT_NEAR(inverse_distance_mirror(0, 0, 1, 0, 0, 3), 1.0f / 2.0f + 1.0f / 4.0f, 1e-7);
}
