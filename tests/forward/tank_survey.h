// The closed box of a laboratory tank: the potential of surface current electrodes in a box of
// water whose walls, bottom and top carry no current, and the survey file of a tank with
// surface electrodes, dipole-dipole and Wenner data.
//
// Oracle. In the box 0 < x < a, 0 < y < b, 0 < z < d the surface potential of a current I
// entering at (x', y', 0) is the cosine series
//   phi = rho I / (a b) sum_(l,m) e_l e_m cos(l pi x / a) cos(l pi x' / a) cos(m pi y / b) cos(m pi y' / b) coth(k d) / k
// with k = pi sqrt((l / a)^2 + (m / b)^2), e_0 = 1 and e_n = 2 (the (0, 0) term is a constant
// for a pair of opposite currents and drops out). Splitting coth(k d) / k = 1 / k + 2 / (k (e^(2 k d) - 1)):
// the first part is the surface potential of the walls without a bottom, the images of the
// source mirrored in the four walls, sum 1 / (2 pi r) over the lattice (x' and -x' shifted by
// 2 a p, y' and -y' by 2 b q), which for a four-electrode datum converges once every image cell
// is taken whole (no charge and no dipole moment per cell); the second part decays as
// e^(-2 k d) and needs a few modes.
#pragma once
#include "borehole_survey.h"
#include "earth_models.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

struct Closed_Box {
    double a = 1.2, b = 0.6, d = 0.4, rho = 100;
    int cells = 40;          // image cells each way from the box
    double mode_floor = 1e-14; // modes of the bottom term kept while e^(-2 k d) is above it

    // Image part of the potential difference of a datum, per unit rho I.
    double Images(const Grid_Datum& g) const
    {
        double s = 0;
        const Surface_Point sources[2] = {g.c1, g.c2}, receivers[2] = {g.p1, g.p2};
        for (int p = -cells; p <= cells; ++p)
            for (int q = -cells; q <= cells; ++q)
                for (int sx = -1; sx <= 1; sx += 2)
                    for (int sy = -1; sy <= 1; sy += 2)
                        for (int c = 0; c < 2; ++c) {
                            const double ix = sx * sources[c].x + 2 * p * a, iy = sy * sources[c].y + 2 * q * b;
                            for (int r = 0; r < 2; ++r)
                                s += ((c == r) ? 1.0 : -1.0) / std::hypot(receivers[r].x - ix, receivers[r].y - iy);
                        }
        return s / (2 * M_PI);
    }

    // Bottom part of the potential difference, per unit rho I.
    double Bottom(const Grid_Datum& g) const
    {
        double s = 0;
        const int lmax = int(std::ceil(-std::log(mode_floor) / (2 * d) * a / M_PI)) + 1;
        const int mmax = int(std::ceil(-std::log(mode_floor) / (2 * d) * b / M_PI)) + 1;
        for (int l = 0; l <= lmax; ++l)
            for (int m = 0; m <= mmax; ++m) {
                if (l == 0 && m == 0) continue;
                const double k = M_PI * std::hypot(l / a, m / b);
                if (std::exp(-2 * k * d) < mode_floor) continue;
                auto mode = [&](const Surface_Point& u, const Surface_Point& v) {
                    return std::cos(l * M_PI * u.x / a) * std::cos(l * M_PI * v.x / a) * std::cos(m * M_PI * u.y / b) *
                           std::cos(m * M_PI * v.y / b);
                };
                const double pair = mode(g.p1, g.c1) - mode(g.p2, g.c1) - mode(g.p1, g.c2) + mode(g.p2, g.c2);
                s += (l ? 2 : 1) * (m ? 2 : 1) * pair * 2 / (k * std::expm1(2 * k * d));
            }
        return s / (a * b);
    }

    // Apparent resistivity of a four-electrode datum with the surface geometric factor.
    double Apparent_Resistivity(const Grid_Datum& g) const
    {
        auto r = [](const Surface_Point& u, const Surface_Point& v) { return std::hypot(u.x - v.x, u.y - v.y); };
        const double half_space = (1 / r(g.c1, g.p1) - 1 / r(g.c1, g.p2) - 1 / r(g.c2, g.p1) + 1 / r(g.c2, g.p2)) / (2 * M_PI);
        return rho * (Images(g) + Bottom(g)) / half_space;
    }
};

// The closed box with electrodes anywhere in the water (z = depth below the surface): the
// Neumann Green's function of the box as the cosine series in x and y with the exact depth
// function of every mode, g_k(z, z') = cosh(k z<) cosh(k (d - z>)) / (k sinh(k d)), that is the
// images of the source in the top and the bottom, sum over n of e^(-k |z -+ z' + 2 n d|) / (2 k).
// Its two nearest images (the source and its mirror in the top, n = 0) are summed as the
// half-space pair 1 / R + 1 / R' over the images in the four walls (whole cells: no charge and
// no dipole per cell), and the rest, which decays at least as e^(-k (2 d - z - z')) and
// e^(-k (2 d - |z - z'|)), as modes. The (0, 0) mode of the rest depends on the sources' depths
// only and drops out of a potential difference. `Modal_Transfer` is the plain mode series of the
// same function: an independent route for data whose every source and receiver differ in depth,
// where it converges like e^(-k |z - z'|).
struct Closed_Box_3D {
    double a = 1.2, b = 0.6, d = 0.4, rho = 100;
    int cells = 40;
    double mode_floor = 1e-14;

    static constexpr double Pi = 3.14159265358979323846;

    // Potential difference of the datum per unit rho I (C1 +, C2 -, P1 - P2).
    double Transfer(const Borehole_Datum& g) const
    {
        const Buried_Point sources[2] = {g.c1, g.c2}, receivers[2] = {g.p1, g.p2};
        double images = 0;
        for (int p = -cells; p <= cells; ++p)
            for (int q = -cells; q <= cells; ++q)
                for (int sx = -1; sx <= 1; sx += 2)
                    for (int sy = -1; sy <= 1; sy += 2)
                        for (int c = 0; c < 2; ++c) {
                            const double ix = sx * sources[c].x + 2 * p * a, iy = sy * sources[c].y + 2 * q * b;
                            for (int r = 0; r < 2; ++r) {
                                const double h = std::hypot(receivers[r].x - ix, receivers[r].y - iy);
                                const double z = receivers[r].depth, zs = sources[c].depth;
                                images += ((c == r) ? 1.0 : -1.0) * (1 / std::hypot(h, z - zs) + 1 / std::hypot(h, z + zs));
                            }
                        }
        // The slowest decay of the rest over the datum's pairs.
        double slowest = 2 * d;
        for (const Buried_Point& s : sources)
            for (const Buried_Point& r : receivers)
                slowest = std::min({slowest, 2 * d - s.depth - r.depth, 2 * d - std::fabs(s.depth - r.depth)});
        const double kmax = -std::log(mode_floor) / slowest;
        const int lmax = int(std::ceil(kmax * a / Pi)) + 1, mmax = int(std::ceil(kmax * b / Pi)) + 1;
        double modes = 0;
        for (int l = 0; l <= lmax; ++l)
            for (int m = 0; m <= mmax; ++m) {
                if (l == 0 && m == 0) continue;
                const double k = Pi * std::hypot(l / a, m / b);
                if (k > kmax) continue;
                const double q1 = 1 / std::expm1(2 * k * d); // q / (1 - q), q = e^(-2 k d)
                for (int c = 0; c < 2; ++c)
                    for (int r = 0; r < 2; ++r) {
                        const double z = receivers[r].depth, zs = sources[c].depth;
                        const double D = std::fabs(z - zs), S = z + zs;
                        const double rest = (std::exp(-k * D) * q1 + std::exp(-k * (2 * d - D)) * (1 + q1) +
                                             std::exp(-k * (2 * d - S)) + std::exp(-k * (4 * d - S)) * (1 + q1) +
                                             std::exp(-k * S) * q1) /
                                            (2 * k);
                        modes += ((c == r) ? 1.0 : -1.0) * Mode(l, m, receivers[r], sources[c]) * rest;
                    }
            }
        return images / (4 * Pi) + modes / (a * b);
    }

    // The plain mode series to modes of k at most kmax.
    double Modal_Transfer(const Borehole_Datum& g, double kmax) const
    {
        const Buried_Point sources[2] = {g.c1, g.c2}, receivers[2] = {g.p1, g.p2};
        const int lmax = int(std::ceil(kmax * a / Pi)) + 1, mmax = int(std::ceil(kmax * b / Pi)) + 1;
        double s = 0;
        for (int l = 0; l <= lmax; ++l)
            for (int m = 0; m <= mmax; ++m) {
                const double k = Pi * std::hypot(l / a, m / b);
                if (k > kmax) continue;
                for (int c = 0; c < 2; ++c)
                    for (int r = 0; r < 2; ++r) {
                        const double z = receivers[r].depth, zs = sources[c].depth;
                        const double lo = std::min(z, zs), hi = std::max(z, zs);
                        double depth_part;
                        if (l == 0 && m == 0) {
                            depth_part = -(hi - lo) / 2 + z * z / (2 * d);
                        } else {
                            const double e = -std::expm1(-2 * k * d);
                            depth_part = (std::exp(-k * (hi - lo)) + std::exp(-k * (hi + lo)) +
                                          std::exp(-k * (2 * d - hi + lo)) + std::exp(-k * (2 * d - hi - lo))) /
                                         (2 * k * e);
                        }
                        s += ((c == r) ? 1.0 : -1.0) * Mode(l, m, receivers[r], sources[c]) * depth_part;
                    }
            }
        return s / (a * b);
    }

    // Apparent resistivity with the buried half-space geometric factor (source and image).
    double Apparent_Resistivity(const Borehole_Datum& g) const { return rho * 4 * Pi * Transfer(g) / Borehole_Transfer(g); }

private:
    double Mode(int l, int m, const Buried_Point& u, const Buried_Point& v) const
    {
        return (l ? 2 : 1) * (m ? 2 : 1) * std::cos(l * Pi * u.x / a) * std::cos(l * Pi * v.x / a) *
               std::cos(m * Pi * u.y / b) * std::cos(m * Pi * v.y / b);
    }
};

// Surface electrodes of a tank, nx x ny of them `spacing` apart with the first at (x0, y0):
// along every line in x dipole-dipole data with a = 1 and 2 spacings and n = 1 ... 6 and Wenner
// data with a = 1, 2, 3; along every line in y dipole-dipole data with a = 1 and n = 1 ... 3
// and Wenner data with a = 1.
inline std::vector<Grid_Datum> Tank_Data(int nx, int ny, double spacing, double x0, double y0)
{
    std::vector<Grid_Datum> data;
    for (int along_y = 0; along_y < 2; ++along_y) {
        const int length = along_y ? ny : nx, lines = along_y ? nx : ny;
        const int dd_a = along_y ? 1 : 2, dd_n = along_y ? 3 : 6, wenner_a = along_y ? 1 : 3;
        for (int line = 0; line < lines; ++line) {
            auto at = [&](int i) {
                return along_y ? Surface_Point{x0 + line * spacing, y0 + i * spacing}
                               : Surface_Point{x0 + i * spacing, y0 + line * spacing};
            };
            for (int i = 0; i < length; ++i) {
                for (int a = 1; a <= dd_a; ++a)
                    for (int n = 1; n <= dd_n && i + (n + 2) * a < length; ++n)
                        data.push_back({4, at(i), at(i + a), at(i + (n + 1) * a), at(i + (n + 2) * a), 2});
                for (int a = 1; a <= wenner_a && i + 3 * a < length; ++a)
                    data.push_back({4, at(i), at(i + 3 * a), at(i + a), at(i + 2 * a), 1});
            }
        }
    }
    return data;
}

// The survey file: grid lines through the electrodes, the tank block right after the array
// type (walls x_low .. x_high, y_low .. y_high, bottom z), the electrodes as point electrodes,
// user layer depths when given, datum k's value values[k] (else `value`); a datum of count 3
// is written as a pole-dipole line.
struct Tank_Walls {
    double x_low = 0, x_high = 1.2, y_low = 0, y_high = 0.6, bottom = 0.4;
};

inline std::string Tank_Survey_Text(int nx, int ny, double spacing, double x0, double y0, const Tank_Walls& w,
                                    const std::vector<Grid_Datum>& data, double value = 100,
                                    const std::vector<double>& values = {}, const std::vector<double>& depths = {})
{
    char b[256];
    std::string text = "Tank survey\n";
    std::snprintf(b, sizeof b, "%d,%d\nNonuniform Grid\nX-location of grid lines\n", nx, ny);
    text += b;
    for (int i = 0; i < nx; ++i) std::snprintf(b, sizeof b, "%g\n", x0 + i * spacing), text += b;
    text += "Y-location of grid lines\n";
    for (int j = 0; j < ny; ++j) std::snprintf(b, sizeof b, "%g\n", y0 + j * spacing), text += b;
    text += "11\n0\nType of data (0=Apparent Resistivity,1=Resistance)\n0\n";
    std::snprintf(b, sizeof b,
                  "Tank Model\nBoundary positions\nx boundary positions (-x,+x)\n%g,%g\ny boundary positions "
                  "(-y,+y)\n%g,%g\nz boundary position\n%g\n",
                  w.x_low, w.x_high, w.y_low, w.y_high, w.bottom);
    text += b;
    std::snprintf(b, sizeof b,
                  "Point Electrodes outside grid present\nNumber of point electrodes\n%d\nCompressed format used "
                  "for point electrodes coordinates\n",
                  nx * ny);
    text += b;
    for (int j = 0, k = 1; j < ny; ++j)
        for (int i = 0; i < nx; ++i, ++k)
            std::snprintf(b, sizeof b, "%d %g,%g,0.0\n", k, x0 + i * spacing, y0 + j * spacing), text += b;
    if (!depths.empty()) {
        std::snprintf(b, sizeof b, "User defined depths to layers present\nNumber of layers\n%d\nDepth of layers\n",
                      int(depths.size()));
        text += b;
        for (size_t k = 0; k < depths.size(); ++k) std::snprintf(b, sizeof b, "%d %g\n", int(k + 1), depths[k]), text += b;
    }
    std::snprintf(b, sizeof b, "%d\n", int(data.size()));
    text += b;
    for (size_t k = 0; k < data.size(); ++k) {
        const Grid_Datum& d = data[k];
        if (k < values.size()) value = values[k];
        if (d.count == 3)
            std::snprintf(b, sizeof b, "3 %g %g %g %g %g %g %g\n", d.c1.x, d.c1.y, d.p1.x, d.p1.y, d.p2.x, d.p2.y, value);
        else
            std::snprintf(b, sizeof b, "4 %g %g %g %g %g %g %g %g %g\n", d.c1.x, d.c1.y, d.c2.x, d.c2.y, d.p1.x,
                          d.p1.y, d.p2.x, d.p2.y, value);
        text += b;
    }
    text += "0\n0\n0\n0\n0\n";
    return text;
}

// A tank survey with electrodes anywhere in the water: grid lines as given, the tank block,
// the electrodes as point electrodes (a depth each; the subsurface form when any is buried),
// user layer depths when given, and the data lines with x, y and depth of every electrode,
// datum k's value values[k] (else `value`).
inline std::string Tank_Survey_Text_3D(const std::vector<double>& xlines, const std::vector<double>& ylines,
                                       const Tank_Walls& w, const std::vector<Buried_Point>& electrodes,
                                       const std::vector<Borehole_Datum>& data, double value = 100,
                                       const std::vector<double>& values = {})
{
    char b[256];
    std::string t = "Tank survey\n";
    std::snprintf(b, sizeof b, "%d,%d\nNonuniform Grid\nX-location of grid lines\n", int(xlines.size()),
                  int(ylines.size()));
    t += b;
    for (double x : xlines) std::snprintf(b, sizeof b, "%.6g\n", x), t += b;
    t += "Y-location of grid lines\n";
    for (double y : ylines) std::snprintf(b, sizeof b, "%.6g\n", y), t += b;
    t += "11\n0\nType of data (0=Apparent Resistivity,1=Resistance)\n0\n";
    std::snprintf(b, sizeof b,
                  "Tank Model\nBoundary positions\nx boundary positions (-x,+x)\n%.6g,%.6g\ny boundary positions "
                  "(-y,+y)\n%.6g,%.6g\nz boundary position\n%.6g\n",
                  w.x_low, w.x_high, w.y_low, w.y_high, w.bottom);
    t += b;
    const bool buried = std::any_of(electrodes.begin(), electrodes.end(), [](const Buried_Point& e) { return e.depth > 0; });
    std::snprintf(b, sizeof b, "Point Electrodes outside grid present\nNumber of point electrodes\n%zu\n", electrodes.size());
    t += b;
    if (buried) t += "Subsurface point electrodes present\n";
    t += "Compressed format used for point electrodes coordinates\n";
    for (size_t k = 0; k < electrodes.size(); ++k) {
        if (buried)
            std::snprintf(b, sizeof b, "%zu %.6g,%.6g,0.0,%.6g\n", k + 1, electrodes[k].x, electrodes[k].y,
                          electrodes[k].depth);
        else
            std::snprintf(b, sizeof b, "%zu %.6g,%.6g,0.0\n", k + 1, electrodes[k].x, electrodes[k].y);
        t += b;
    }
    std::snprintf(b, sizeof b, "%zu\n", data.size());
    t += b;
    for (size_t k = 0; k < data.size(); ++k) {
        const Borehole_Datum& d = data[k];
        t += "4";
        for (const Buried_Point* q : {&d.c1, &d.c2, &d.p1, &d.p2}) {
            if (buried) std::snprintf(b, sizeof b, " %.6g %.6g %.6g", q->x, q->y, q->depth);
            else std::snprintf(b, sizeof b, " %.6g %.6g", q->x, q->y);
            t += b;
        }
        std::snprintf(b, sizeof b, " %.6g\n", k < values.size() ? values[k] : value);
        t += b;
    }
    t += "0\n0\n0\n0\n0\n";
    return t;
}
