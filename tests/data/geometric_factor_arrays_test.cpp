#include "data_lines_fixture.h"

#include <cmath>

namespace {

constexpr double Pi = 3.14159265358979;

struct Layout {
    const char* name;
    int electrodes;
    double c1, c2, p1, p2; // x positions on the line y = 0
    double k;              // closed form
};

void Place(Data_Point& d, const Layout& l)
{
    d = Data_Point{};
    d.num_elec = l.electrodes;
    d.xc1 = l.c1;
    d.xc2 = l.c2;
    d.xp1 = l.p1;
    d.xp2 = l.p2;
}

} // namespace

TEST_F(Data_Lines_Test, SurfaceFactorsMatchTheirClosedForms)
{
    Describe(11, 0, 1);
    const double a = 2.0, n = 3.0, L = 10.0, b = 1.5;
    const Layout rows[] = {
        {"Wenner", 4, 0, 3 * a, a, 2 * a, 2 * Pi * a},
        {"Schlumberger", 4, -L, L, -b, b, Pi * (L * L - b * b) / (2 * b)},
        {"dipole-dipole", 4, a, 0, (n + 1) * a, (n + 2) * a, Pi * n * (n + 1) * (n + 2) * a},
        {"pole-dipole", 3, 0, 0, n * a, (n + 1) * a, 2 * Pi * n * (n + 1) * a},
        {"pole-pole", 2, 0, 0, 7.5, 0, 2 * Pi * 7.5},
    };
    for (const Layout& l : rows) {
        SCOPED_TRACE(l.name);
        Place(ds->data_point[0], l);
        EXPECT_NEAR(geofac_surface_point(*ds, 0), l.k, 1e-6 * l.k);
        // The finite-difference route gives the same k.
        double k = 0;
        Cal_Geofac_Sens_3D_Surface_Scaled(*ds, 0, 0, k);
        EXPECT_NEAR(std::fabs(k), l.k, 1e-6 * l.k);
    }
}

TEST_F(Data_Lines_Test, BuriedFactorsUseImageTerms)
{
    Describe(11, 0, 1);
    ds->num_subsurface_elecs = 1;
    Data_Point& d = ds->data_point[0];
    d.num_elec = 2;
    d.xp1 = 4;
    d.zc1 = 1;
    d.zp1 = 2;
    const double r = std::sqrt(16.0 + 1.0), ri = std::sqrt(16.0 + 9.0);
    EXPECT_NEAR(geofac_surface_point(*ds, 0), 4 * Pi / (1 / r + 1 / ri), 1e-6);

    // Both depths 0: the surface factor.
    d.zc1 = d.zp1 = 0;
    EXPECT_NEAR(geofac_surface_point(*ds, 0), 2 * Pi * 4, 1e-6);

    // A buried Wenner array: four image pairs.
    d = Data_Point{};
    d.num_elec = 4;
    d.xc1 = 0, d.xp1 = 1, d.xp2 = 2, d.xc2 = 3;
    d.zc1 = d.zp1 = d.zp2 = d.zc2 = 0.5;
    auto term = [](double x, double depth_sum) { return 1 / x + 1 / std::sqrt(x * x + depth_sum * depth_sum); };
    const double s = term(1, 1) - term(2, 1) - term(2, 1) + term(1, 1);
    EXPECT_NEAR(geofac_surface_point(*ds, 0), 4 * Pi / s, 1e-6);
}

TEST_F(Data_Lines_Test, LinearDistanceFactorTakesTheElevationDifference)
{
    Describe(11, 0, 1);
    ds->Model_grid.geofac_type = 1;
    ds->num_point_elecs = 2;
    ds->point_elec[0].zloc = 0;
    ds->point_elec[1].zloc = 3;
    Data_Point& d = ds->data_point[0];
    d.num_elec = 2;
    d.nc1 = 0;
    d.np1 = 1;
    d.xp1 = 4;
    EXPECT_NEAR(geofac_surface_point(*ds, 0), 2 * Pi * 5, 1e-6); // r11 = sqrt(4^2 + 3^2)
}

// |grad k| / |k| over the electrodes' x and y against closed forms, along a line turned off
// the x axis so both coordinates count. A pole-pole pair r apart: 1 / (2 pi r) by the
// analytic rule, sqrt(2) / r by differences. Wenner with spacing a: G = 1/a and the four
// x-gradients of G are (3, -5, 5, -3) / (4 a^2), so both give sqrt(17) / (2 a). Pole-dipole
// with C1-P1 = a and C1-P2 = 2a: G = 1 / (2a), gradients (3/4, -1, 1/4) / a^2, sqrt(26) / (2a).
// With the scale flag the positions are divided by the smallest electrode distance first.
TEST_F(Data_Lines_Test, PositionSensitivitiesMatchTheirClosedForms)
{
    Describe(11, 0, 1);
    const double ux = 0.6, uy = 0.8; // the line's direction
    struct Case {
        const char* name;
        int electrodes;
        double c1, c2, p1, p2; // positions along the line
        int scale;
        double min_distance;
        double analytic, differences;
    };
    const double a = 2;
    const Case cases[] = {
        {"pole-pole", 2, 0, 0, 4, 0, 0, 1, 1 / (2 * Pi * 4), std::sqrt(2.0) / 4},
        {"pole-pole scaled", 2, 0, 0, 4, 0, 1, 2, 1 / (2 * Pi * 2), std::sqrt(2.0) / 2},
        {"Wenner", 4, 0, 3 * a, a, 2 * a, 0, 1, std::sqrt(17.0) / (2 * a), std::sqrt(17.0) / (2 * a)},
        {"Wenner scaled", 4, 0, 3 * a, a, 2 * a, 1, 2, std::sqrt(17.0) / a, std::sqrt(17.0) / a},
        {"pole-dipole", 3, 0, 0, a, 2 * a, 0, 1, std::sqrt(26.0) / (2 * a), std::sqrt(26.0) / (2 * a)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ds->min_elec_distance = c.min_distance;
        Data_Point& d = ds->data_point[0];
        d = Data_Point{};
        d.num_elec = c.electrodes;
        d.xc1 = c.c1 * ux, d.yc1 = c.c1 * uy;
        d.xc2 = c.c2 * ux, d.yc2 = c.c2 * uy;
        d.xp1 = c.p1 * ux, d.yp1 = c.p1 * uy;
        d.xp2 = c.p2 * ux, d.yp2 = c.p2 * uy;
        EXPECT_NEAR(Cal_Geofac_Sens_3D_Surface(*ds, 0, c.scale), c.analytic, 1e-6 * c.analytic);
        double k = 0;
        EXPECT_NEAR(Cal_Geofac_Sens_3D_Surface_Scaled(*ds, 0, c.scale, k), c.differences, 1e-3 * c.differences);
    }
    // P1 and P2 both as far from C1 as from C2: the term vanishes, the sensitivity is 1000000.
    Place(ds->data_point[0], {"symmetric", 4, 0, 2, 1, 1, 0});
    ds->data_point[0].yp2 = 5;
    EXPECT_EQ(Cal_Geofac_Sens_3D_Surface(*ds, 0, 1), 1000000.0);
}

TEST_F(Data_Lines_Test, ComputedFactorsRangesAndWeights)
{
    Describe(11, 0, 3, 2);
    const Layout rows[] = {
        {"a", 4, 0, 3, 1, 2, 0},
        {"b", 4, 0, 6, 2, 4, 0},
        {"c", 4, 0, 9, 3, 6, 0},
    };
    for (int i = 0; i < 3; ++i) Place(ds->data_point[i], rows[i]);
    ds->spxx = 2;
    Calculate_Geometric_Factors(*ds);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(1 / ds->data_point[i].gfac, 2 * Pi * (i + 1), 1e-6);
        EXPECT_EQ(ds->data_point[3 + i].gfac, ds->data_point[i].gfac); // second series
    }
    ds->Calculate_Range_Geometric_Factor_Arrays();
    EXPECT_NEAR(ds->min_geo_fac, 2 * Pi * 2, 1e-6); // times spxx
    EXPECT_NEAR(ds->max_geo_fac, 6 * Pi * 2, 1e-6);
    EXPECT_NEAR(ds->geofac_ratio, 3, 1e-9);
    EXPECT_NEAR(ds->data_point[2].geo_fac_ratio, 3, 1e-9);

    // User factors in the first two points: nothing is recomputed.
    ds->data_point[0].gfac = 0.5;
    ds->data_point[1].gfac = 0.25;
    ds->data_point[2].gfac = 0;
    Calculate_Geometric_Factors(*ds);
    EXPECT_EQ(ds->data_point[2].gfac, 0);
    // A point without a factor stays out of the range instead of making it infinite.
    ds->spxx = 1;
    ds->Calculate_Range_Geometric_Factor_Arrays();
    EXPECT_DOUBLE_EQ(ds->min_geo_fac, 2);
    EXPECT_DOUBLE_EQ(ds->max_geo_fac, 4);
    EXPECT_DOUBLE_EQ(ds->geofac_ratio, 2);
}

// A geometric term that vanishes (both potential electrodes as far from each current
// electrode) or two electrodes at one place leave no finite factor: such a point gets none
// and stays out of the range, like a point whose factor was never given.
TEST_F(Data_Lines_Test, VanishingTermOrCoincidentElectrodesGiveNoFactor)
{
    struct Case {
        const char* name;
        int electrodes;
        int buried;
        double xc1, yc1, xc2, yc2, xp1, yp1, xp2, yp2;
    };
    const Case cases[] = {
        {"dipole-dipole, term 0", 4, 0, 0, 0, 6, 0, 3, 4, 3, -4},
        {"pole-dipole, term 0", 3, 0, 0, 0, 0, 0, 3, 0, -3, 0},
        {"buried pole-dipole, term 0", 3, 1, 0, 0, 0, 0, 0, 3, 0, -3},
        {"pole-pole at one place", 2, 0, 2, 1, 0, 0, 2, 1, 0, 0},
        {"dipole-dipole with C1 on P1", 4, 0, 0, 0, 6, 0, 0, 0, 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Describe(11, 0, 2);
        ds->num_subsurface_elecs = c.buried;
        Place(ds->data_point[0], {"Wenner", 4, 0, 3, 1, 2, 0});
        Data_Point& d = ds->data_point[1];
        d = Data_Point{};
        d.num_elec = c.electrodes;
        d.xc1 = c.xc1, d.yc1 = c.yc1, d.xc2 = c.xc2, d.yc2 = c.yc2;
        d.xp1 = c.xp1, d.yp1 = c.yp1, d.xp2 = c.xp2, d.yp2 = c.yp2;
        if (c.buried) d.zc1 = d.zp1 = d.zp2 = 1;
        EXPECT_EQ(geofac_surface_point(*ds, 1), 0.0);
        Calculate_Geometric_Factors(*ds);
        EXPECT_EQ(d.gfac, 0.0);
        ds->Calculate_Range_Geometric_Factor_Arrays();
        EXPECT_NEAR(ds->min_geo_fac, 2 * Pi, 1e-6);
        EXPECT_NEAR(ds->max_geo_fac, 2 * Pi, 1e-6);
        EXPECT_DOUBLE_EQ(ds->geofac_ratio, 1);
    }
}

TEST_F(Data_Lines_Test, EqualFactorsGiveUnitRatiosAndWeights)
{
    Describe(11, 0, 4);
    for (int i = 0; i < 4; ++i) {
        ds->data_point[i].gfac = 0.1;
        ds->data_point[i].gfac_rel_err = 2.5f;
    }
    ds->Calculate_Range_Geometric_Factor_Arrays();
    ds->Use_Geometric_Factor_Relative_Error_Data_Weight();
    EXPECT_DOUBLE_EQ(ds->geofac_ratio, 1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(ds->data_point[i].geo_fac_ratio, 1);
        EXPECT_FLOAT_EQ(ds->data_point[i].gfac_weight, 1);
        EXPECT_FLOAT_EQ(ds->data_point[i].rel_err_weight, 1);
    }
}

// Water 1 unit deep over a Wenner array with spacing 1: the surface factor is 2 pi, and the
// factor for electrodes on the bottom with their images 2 units apart is 4 pi / S with
// S = 2 (1 + 1/sqrt(5)) - 2 (1/2 + 1/sqrt(8)); the value and its error are divided by their
// ratio 2 / S once.
TEST_F(Data_Lines_Test, UnderwaterExactFactorDividesOnceAndSwitchesToSurface)
{
    Describe(11, 0, 1);
    ds->Model_grid.Underwater.mode = 2;
    ds->Model_grid.Underwater.elevation = 1; // water 1 unit deep over flat ground
    ds->num_point_elecs = 4;
    ds->num_grid_points = 20;
    Data_Point& d = ds->data_point[0];
    d.num_elec = 4;
    d.nc1 = 0, d.nc2 = 1, d.np1 = 2, d.np2 = 3;
    d.xc1 = 0, d.xp1 = 1, d.xp2 = 2, d.xc2 = 3;
    d.value = 50;
    d.value_err = 5;
    d.gfac = 1 / (2 * Pi); // given, so only the water correction runs
    const double S = 2 * (1 + 1 / std::sqrt(5.0)) - 2 * (0.5 + 1 / std::sqrt(8.0));
    Calculate_Geometric_Factors(*ds);
    EXPECT_NEAR(d.value, 50 * S / 2, 1e-4);
    EXPECT_NEAR(d.value_err, 5 * S / 2, 1e-5);
    EXPECT_EQ(ds->Model_grid.Underwater.mode, 1);
    EXPECT_NEAR(ds->resav, 50, 1e-3);
}
