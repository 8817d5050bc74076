// Oracles and survey files of water surveys: the potential of a source in the water layer of
// a two-layer earth (image series), pole-dipole and dipole-dipole lines, and the survey texts
// of electrodes on the bottom of the water (underwater survey) or floating on it.
#pragma once
#include "earth_models.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

// Potential at horizontal distance r from a unit source, source and receiver both at depth s
// in a layer of resistivity rho1 and thickness h under a free surface, over a basement of
// rho2. The images reflect in the surface (coefficient 1) and in the layer bottom
// (k = (rho2 - rho1) / (rho2 + rho1)):
//   rho1 / (4 pi) [sum_n k^|n| / R(2 n h) + sum_{m>=0} k^m / R(2 s + 2 m h) + sum_{m>=1} k^m / R(2 s - 2 m h)]
// with R(z) = sqrt(r^2 + z^2). s = 0 is the surface formula of Two_Layer_Potential.
inline double Layer_Potential(double rho1, double rho2, double h, double s, double r)
{
    const double k = (rho2 - rho1) / (rho2 + rho1);
    auto R = [r](double z) { return 1.0 / std::sqrt(r * r + z * z); };
    double sum = R(0) + R(2 * s);
    double km = 1.0;
    for (int m = 1; m < 100000; ++m) {
        km *= k;
        const double term = km * (2 * R(2 * m * h) + R(2 * s + 2 * m * h) + R(2 * s - 2 * m * h));
        sum += term;
        if (std::fabs(term) < 1e-12 * std::fabs(sum)) break;
    }
    return rho1 / (4 * M_PI) * sum;
}

// Pole-dipole data (both directions) and dipole-dipole data with a = 1, n = 1 ... 6 along every
// line in x of an nx x ny electrode grid of unit spacing.
inline std::vector<Grid_Datum> Line_Data(int nx, int ny)
{
    std::vector<Grid_Datum> data;
    auto at = [](int i, int j) { return Surface_Point{double(i), double(j)}; };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            for (int n = 1; n <= 6; ++n) {
                if (i + 2 + n < nx) data.push_back({4, at(i, j), at(i + 1, j), at(i + 1 + n, j), at(i + 2 + n, j), 2});
                if (i + n + 1 < nx) data.push_back({3, at(i, j), {}, at(i + n, j), at(i + n + 1, j), 1});
                if (i - n - 1 >= 0) data.push_back({3, at(i, j), {}, at(i - n, j), at(i - n - 1, j), 1});
            }
    return data;
}

// Apparent resistivity with the surface geometric factor of electrodes at depth s of the water
// layer.
inline double Layer_Apparent_Resistivity(const Grid_Datum& d, double rho1, double rho2, double h, double s)
{
    auto r = [](const Surface_Point& a, const Surface_Point& b) { return std::hypot(a.x - b.x, a.y - b.y); };
    auto difference = [&](auto potential) {
        double v = potential(r(d.c1, d.p1));
        if (d.count >= 3) v -= potential(r(d.c1, d.p2));
        if (d.count == 4) v += -potential(r(d.c2, d.p1)) + potential(r(d.c2, d.p2));
        return v;
    };
    return difference([&](double x) { return Layer_Potential(rho1, rho2, h, s, x); }) /
           difference([](double x) { return 1.0 / (2 * M_PI * x); });
}

// The survey text without its closing lines; grid lines through the electrodes only.
inline std::string Open_Survey(int nx, int ny, const std::vector<Grid_Datum>& data, const std::vector<double>& values,
                               int margin = 0)
{
    std::string text = Grid_Survey_Text(nx, ny, 1.0, data, 100, margin, values);
    return text.substr(0, text.size() - std::string("0\n0\n0\n0\n0\n").size());
}

// Electrodes on a water bottom given by topography points (x, y, elevation), over grid lines
// through the electrodes and `margin` lines more on every side, under water of resistivity
// rho_w whose surface is at elevation `surface`.
struct Topography_Point {
    double x, y, z;
};
inline std::string Underwater_Bottom_Survey(int nx, int ny, int margin, const std::vector<Grid_Datum>& data,
                                            double rho_w, double surface, const std::vector<Topography_Point>& bottom,
                                            const std::vector<double>& values = {})
{
    char b[512];
    std::string text = Open_Survey(nx, ny, data, values, margin);
    std::snprintf(b, sizeof b,
                  "Topography present\n1\nTopography in unstructured list\nNumber of topography points\n%d\n"
                  "Topography data points (index,x,y,z)\n",
                  int(bottom.size()));
    text += b;
    for (size_t k = 0; k < bottom.size(); ++k)
        std::snprintf(b, sizeof b, "%d %g %g %g\n", int(k + 1), bottom[k].x, bottom[k].y, bottom[k].z), text += b;
    std::snprintf(b, sizeof b,
                  "Underwater survey parameters\nResistivity of water layer\n%g\nRectangular limits of water layer\n"
                  "%d,%d,%d,%d\nElevation of water surface\n%g\nType of geometric factor (1=surface,0=exact)\n1\n",
                  rho_w, -margin, -margin, nx - 1 + margin, ny - 1 + margin, surface);
    text += b;
    return text + "0\n0\n0\n0\n0\n";
}

// Electrodes on a flat water bottom at elevation 0, under water of resistivity rho_w whose
// surface is at elevation `surface`; `ground` lifts the corner (0, 0) of the bottom to that
// elevation (land above the water when it is higher than the surface).
inline std::string Underwater_Survey(int nx, int ny, const std::vector<Grid_Datum>& data, double rho_w, double surface,
                              double ground = 0, const std::vector<double>& values = {})
{
    const double x = nx - 1, y = ny - 1;
    return Underwater_Bottom_Survey(nx, ny, 0, data, rho_w, surface, {{0, 0, ground}, {x, 0, 0}, {0, y, 0}, {x, y, 0}},
                                    values);
}

// Electrodes floating on water of resistivity rho_w and depth h (flat bottom); the water
// surface is at elevation 0; the water layer's damping weight `weight`.
inline std::string Floating_Survey(int nx, int ny, const std::vector<Grid_Datum>& data, double rho_w, double h,
                            const std::vector<double>& values = {}, double weight = 10)
{
    char b[512];
    std::string text = Open_Survey(nx, ny, data, values);
    std::snprintf(b, sizeof b,
                  "Floating electrodes survey parameters\nResistivity of water layer\n%g\nRectangular limits of water "
                  "layer\n0,0,%d,%d\nElevation of water surface\n0\nWater layer damping weight\n%g\n"
                  "Water bottom elevations (x,y,z)\n",
                  rho_w, nx - 1, ny - 1, weight);
    text += b;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) std::snprintf(b, sizeof b, "%d,%d,%g\n", i, j, -h), text += b;
    return text + "0\n0\n0\n0\n0\n";
}

