// Oracles of the forward-model tests and benchmarks: the potential of a surface point source
// over a homogeneous half-space and over a two-layer earth (image series), and survey files of
// surface electrode grids with pole-pole, Wenner and dipole-dipole data.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

// Potential at surface distance r from a unit surface source over a layer of resistivity
// rho1 and thickness h above a basement of rho2:
//   rho1 / (2 pi) [1/r + 2 sum_n k^n / sqrt(r^2 + (2 n h)^2)],  k = (rho2 - rho1) / (rho2 + rho1).
// h <= 0 gives the half-space of rho1. The series stops once its terms fall below 1e-12 of
// the first term.
inline double Two_Layer_Potential(double rho1, double rho2, double h, double r)
{
    double sum = 1.0 / r;
    if (h > 0) {
        const double k = (rho2 - rho1) / (rho2 + rho1);
        double kn = 1.0;
        for (int n = 1; n < 100000; ++n) {
            kn *= k;
            const double term = 2 * kn / std::sqrt(r * r + 4.0 * n * n * h * h);
            sum += term;
            if (std::fabs(term) < 1e-12 * sum) break;
        }
    }
    return rho1 / (2 * M_PI) * sum;
}

struct Surface_Point {
    double x = 0, y = 0;
};

// One datum: C1 C2 P1 P2 with `count` electrodes (2 pole-pole C1 P1, 3 pole-dipole C1 P1 P2, 4 the
// rest).
struct Grid_Datum {
    int count = 4;
    Surface_Point c1, c2, p1, p2;
    int kind = 0; // 0 pole-pole, 1 Wenner, 2 dipole-dipole, 3 pole-dipole
};

// Apparent resistivity of a datum over the two-layer earth: potential difference over the
// half-space one of unit resistivity (the geometric factor of the surface arrangement).
inline double Two_Layer_Apparent_Resistivity(const Grid_Datum& d, double rho1, double rho2, double h)
{
    auto r = [](const Surface_Point& a, const Surface_Point& b) { return std::hypot(a.x - b.x, a.y - b.y); };
    auto pair = [&](double rho_a, double rho_b, const Surface_Point& a, const Surface_Point& b) {
        return Two_Layer_Potential(rho_a, rho_b, h, r(a, b));
    };
    auto difference = [&](double rho_a, double rho_b) {
        double v = pair(rho_a, rho_b, d.c1, d.p1);
        if (d.count == 3) v -= pair(rho_a, rho_b, d.c1, d.p2);
        if (d.count == 4) v += -pair(rho_a, rho_b, d.c1, d.p2) - pair(rho_a, rho_b, d.c2, d.p1) + pair(rho_a, rho_b, d.c2, d.p2);
        return v;
    };
    return difference(rho1, rho2) / (difference(1.0, 1.0));
}

// Median, 90th percentile and largest of a set of relative errors.
struct Error_Spread {
    double median = 0, p90 = 0, max = 0;
};

inline Error_Spread Spread_Of(std::vector<double> e)
{
    std::sort(e.begin(), e.end());
    Error_Spread s;
    if (e.empty()) return s;
    const size_t n = e.size();
    s.median = n % 2 ? e[n / 2] : 0.5 * (e[n / 2 - 1] + e[n / 2]);
    s.p90 = e[std::min(n - 1, size_t(std::ceil(0.9 * double(n))) - 1)];
    s.max = e.back();
    return s;
}

// A datum as the reader left it (positions normalised: divided by `spxx` from the first grid
// line at `origin`), with its kind from its geometry: two electrodes pole-pole, three
// pole-dipole, C2 three spacings of C1-P1 from C1 Wenner, else dipole-dipole.
template <class Record>
Grid_Datum Datum_Of(const Record& p, double spxx = 1.0, double origin = 0.0)
{
    Grid_Datum d;
    d.count = p.num_elec;
    d.c1 = {p.xc1 * spxx + origin, p.yc1 * spxx + origin};
    d.c2 = {p.xc2 * spxx + origin, p.yc2 * spxx + origin};
    d.p1 = {p.xp1 * spxx + origin, p.yp1 * spxx + origin};
    d.p2 = {p.xp2 * spxx + origin, p.yp2 * spxx + origin};
    const double a = std::hypot(d.p1.x - d.c1.x, d.p1.y - d.c1.y);
    const double c = std::hypot(d.c2.x - d.c1.x, d.c2.y - d.c1.y);
    d.kind = d.count == 2 ? 0 : d.count == 3 ? 3 : std::fabs(c - 3 * a) < 1e-6 * a ? 1 : 2;
    return d;
}

// Surface electrodes on every crossing of an nx x ny grid of lines `spacing` apart; along every
// line in x: pole-pole data for C1-P1 distances of 1 to `pole_reach` spacings, Wenner data for
// a = 1, 2 ... and dipole-dipole data with a = 1 and n = 1 ... 6.
inline std::vector<Grid_Datum> Grid_Data(int nx, int ny, double spacing, int pole_reach)
{
    std::vector<Grid_Datum> data;
    auto at = [&](int i, int j) { return Surface_Point{i * spacing, j * spacing}; };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            for (int a = 1; a <= pole_reach && i + a < nx; ++a)
                data.push_back({2, at(i, j), {}, at(i + a, j), {}, 0});
            for (int a = 1; i + 3 * a < nx; ++a)
                data.push_back({4, at(i, j), at(i + 3 * a, j), at(i + a, j), at(i + 2 * a, j), 1});
            for (int n = 1; n <= 6 && i + 2 + n < nx; ++n)
                data.push_back({4, at(i, j), at(i + 1, j), at(i + 1 + n, j), at(i + 2 + n, j), 2});
        }
    return data;
}

// The survey of users' grid-filling files on an nx x ny electrode grid: along every line in x
// and every line in y, dipole-dipole data with a = 1 and 2 spacings and n = 1 ... 6, and
// pole-dipole data (the second current electrode far away) with n = 1 ... 6.
inline std::vector<Grid_Datum> Grid_Filling_Data(int nx, int ny, double spacing)
{
    std::vector<Grid_Datum> data;
    for (int along_y = 0; along_y < 2; ++along_y) {
        const int length = along_y ? ny : nx, lines = along_y ? nx : ny;
        for (int line = 0; line < lines; ++line) {
            auto at = [&](int i) {
                return along_y ? Surface_Point{line * spacing, i * spacing}
                               : Surface_Point{i * spacing, line * spacing};
            };
            for (int i = 0; i < length; ++i) {
                for (int a = 1; a <= 2; ++a)
                    for (int n = 1; n <= 6 && i + (n + 2) * a < length; ++n)
                        data.push_back({4, at(i), at(i + a), at(i + (n + 1) * a), at(i + (n + 2) * a), 2});
                for (int n = 1; n <= 6 && i + n + 1 < length; ++n)
                    data.push_back({3, at(i), {}, at(i + n), at(i + n + 1), 3});
            }
        }
    }
    return data;
}

// The head of a survey file over an nx x ny electrode grid: the title, grid lines through
// the electrodes and `margin` lines more on every side, the array lines as given, and the
// electrodes as point electrodes.
inline std::string Grid_Survey_Head(const char* title, int nx, int ny, double spacing, int margin,
                                    const char* array_lines)
{
    char b[256];
    std::string text = std::string(title) + "\n";
    std::snprintf(b, sizeof b, "%d,%d\nNonuniform Grid\nX-location of grid lines\n", nx + 2 * margin,
                  ny + 2 * margin);
    text += b;
    for (int i = -margin; i < nx + margin; ++i) std::snprintf(b, sizeof b, "%g\n", i * spacing), text += b;
    text += "Y-location of grid lines\n";
    for (int j = -margin; j < ny + margin; ++j) std::snprintf(b, sizeof b, "%g\n", j * spacing), text += b;
    text += array_lines;
    std::snprintf(b, sizeof b,
                  "Point Electrodes outside grid present\nNumber of point electrodes\n%d\nCompressed format used "
                  "for point electrodes coordinates\n",
                  nx * ny);
    text += b;
    for (int j = 0, k = 1; j < ny; ++j)
        for (int i = 0; i < nx; ++i, ++k) std::snprintf(b, sizeof b, "%d %g,%g,0.0\n", k, i * spacing, j * spacing), text += b;
    return text;
}

// The survey data file of the data: a general array over grid lines through the electrodes
// and `margin` lines more on every side, the electrodes as point electrodes, every value
// `value` (datum k: values[k] when given).
inline std::string Grid_Survey_Text(int nx, int ny, double spacing, const std::vector<Grid_Datum>& data,
                                    double value = 100, int margin = 2, const std::vector<double>& values = {})
{
    char b[256];
    std::string text = Grid_Survey_Head("Electrode grid survey", nx, ny, spacing, margin,
                                        "11\n0\nType of data (0=Apparent Resistivity,1=Resistance)\n0\n");
    std::snprintf(b, sizeof b, "%d\n", int(data.size()));
    text += b;
    for (size_t k = 0; k < data.size(); ++k) {
        const Grid_Datum& d = data[k];
        if (k < values.size()) value = values[k];
        if (d.count == 2)
            std::snprintf(b, sizeof b, "2 %g %g %g %g %g\n", d.c1.x, d.c1.y, d.p1.x, d.p1.y, value);
        else if (d.count == 3)
            std::snprintf(b, sizeof b, "3 %g %g %g %g %g %g %g\n", d.c1.x, d.c1.y, d.p1.x, d.p1.y, d.p2.x, d.p2.y,
                          value);
        else
            std::snprintf(b, sizeof b, "4 %g %g %g %g %g %g %g %g %g\n", d.c1.x, d.c1.y, d.c2.x, d.c2.y,
                          d.p1.x, d.p1.y, d.p2.x, d.p2.y, value);
        text += b;
    }
    text += "0\n0\n0\n0\n0\n";
    return text;
}
