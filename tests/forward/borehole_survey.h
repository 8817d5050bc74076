// A cross-hole survey as a borehole user writes it: four boreholes at the corners of a square,
// electrodes at every metre down each hole, and cross-hole bipole-bipole, pole-pole and
// in-hole data; with the exact half-space values of a buried source and its image above the
// ground.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

struct Buried_Point {
    double x = 0, y = 0, depth = 0;
};

struct Borehole_Datum {
    int count = 4; // 2: C1 P1; 4: C1 C2 P1 P2
    Buried_Point c1, c2, p1, p2;
    int kind = 0; // 0 bipoles in two holes, 1 bipoles across two holes, 2 in-hole
};

// Potential at b of a unit source at a below the ground of a unit half-space (times 4 pi):
// 1/r + 1/r', r' the distance to the image of a above the surface.
inline double Buried_Green(const Buried_Point& a, const Buried_Point& b)
{
    const double h = std::hypot(a.x - b.x, a.y - b.y);
    return 1.0 / std::hypot(h, a.depth - b.depth) + 1.0 / std::hypot(h, a.depth + b.depth);
}

// The sum of the Green's terms of a datum (4 pi / geometric factor).
inline double Borehole_Transfer(const Borehole_Datum& d)
{
    if (d.count == 2) return Buried_Green(d.c1, d.p1);
    return Buried_Green(d.c1, d.p1) - Buried_Green(d.c1, d.p2) - Buried_Green(d.c2, d.p1) + Buried_Green(d.c2, d.p2);
}

// The largest single term: how far the datum's sum has cancelled.
inline double Borehole_Largest_Term(const Borehole_Datum& d)
{
    if (d.count == 2) return Buried_Green(d.c1, d.p1);
    return std::max({Buried_Green(d.c1, d.p1), Buried_Green(d.c1, d.p2), Buried_Green(d.c2, d.p1),
                     Buried_Green(d.c2, d.p2)});
}

struct Borehole_Layout {
    double side = 6;          // the square's side
    int electrodes = 8;       // per hole, at 1, 2, ... m
    double grid_spacing = 1;  // grid lines from 0 to side
};

inline std::vector<Buried_Point> Borehole_Electrodes(const Borehole_Layout& l)
{
    std::vector<Buried_Point> e;
    for (double y : {0.0, l.side})
        for (double x : {0.0, l.side})
            for (int k = 1; k <= l.electrodes; ++k) e.push_back({x, y, double(k)});
    return e;
}

// Bipole-bipole data as a cross-hole user takes them: a bipole of adjacent electrodes in one
// hole and one in another, bipoles across two holes (C1 P1 in one, C2 P2 in the other) and
// in-hole Wenner and dipole-dipole arrays; data whose terms cancel to less than a fiftieth of
// their largest are left out, as a user's geometric-factor filter would.
inline std::vector<Borehole_Datum> Borehole_Data(const Borehole_Layout& l)
{
    const std::vector<Buried_Point> e = Borehole_Electrodes(l);
    const int n = l.electrodes;
    auto at = [&](int hole, int depth) { return e[size_t(hole * n + depth - 1)]; };
    std::vector<Borehole_Datum> data;
    auto keep = [&](const Borehole_Datum& d) {
        if (std::fabs(Borehole_Transfer(d)) >= 0.02 * Borehole_Largest_Term(d)) data.push_back(d);
    };
    for (int h1 = 0; h1 < 4; ++h1)
        for (int h2 = h1 + 1; h2 < 4; ++h2) {
            for (int a = 1; a + 1 <= n; a += 2)
                for (int b = 1; b + 1 <= n; b += 2) keep({4, at(h1, a), at(h1, a + 1), at(h2, b), at(h2, b + 1), 0});
            for (int a = 1; a + 1 <= n; a += 2)
                for (int b = 1; b + 1 <= n; b += 3) keep({4, at(h1, a), at(h2, b), at(h1, a + 1), at(h2, b + 1), 1});
        }
    for (int h = 0; h < 4; ++h) {
        for (int s = 1; s <= 2; ++s)
            for (int a = 1; a + 3 * s <= n; ++a)
                keep({4, at(h, a), at(h, a + 3 * s), at(h, a + s), at(h, a + 2 * s), 2});
        for (int a = 1; a + 3 <= n; ++a) keep({4, at(h, a), at(h, a + 1), at(h, a + 2), at(h, a + 3), 2});
    }
    return data;
}

// The survey file from the point-electrode section on: the electrodes `e` with their depths,
// the user's layer depths when given, the data lines (x y depth of every electrode) with value
// `rho` each, and the five 0 lines.
inline std::string Buried_Electrodes_And_Data_Text(const std::vector<Buried_Point>& e,
                                                   const std::vector<Borehole_Datum>& data, double rho = 100,
                                                   const std::vector<double>& user_depths = {})
{
    char b[256];
    std::string t;
    std::snprintf(b, sizeof b, "Point Electrodes outside grid present\nNumber of point electrodes\n%zu\n", e.size());
    t += b;
    t += "Subsurface point electrodes present\nCompressed format used for point electrodes coordinates\n";
    for (size_t k = 0; k < e.size(); ++k)
        std::snprintf(b, sizeof b, "%zu %g,%g,0.0,%g\n", k + 1, e[k].x, e[k].y, e[k].depth), t += b;
    if (!user_depths.empty()) {
        std::snprintf(b, sizeof b, "User defined depths to layers present\nNumber of layers\n%zu\nDepth of layers\n",
                      user_depths.size());
        t += b;
        for (size_t k = 0; k < user_depths.size(); ++k)
            std::snprintf(b, sizeof b, "%zu %g\n", k + 1, user_depths[k]), t += b;
    }
    std::snprintf(b, sizeof b, "%zu\n", data.size());
    t += b;
    for (const Borehole_Datum& d : data) {
        t += std::to_string(d.count);
        const Buried_Point* q[4] = {&d.c1, &d.c2, &d.p1, &d.p2};
        for (int k = 0; k < 4; ++k) {
            if (d.count == 2 && (k == 1 || k == 3)) continue;
            std::snprintf(b, sizeof b, " %g %g %g", q[k]->x, q[k]->y, q[k]->depth);
            t += b;
        }
        std::snprintf(b, sizeof b, " %.4f\n", rho);
        t += b;
    }
    t += "0\n0\n0\n0\n0\n";
    return t;
}

// A survey file of any buried and surface electrodes: the grid lines given, then the electrodes,
// the user's layer depths when given, and the data lines as above.
inline std::string Buried_Survey_Text(const std::vector<double>& x_lines, const std::vector<double>& y_lines,
                                      const std::vector<Buried_Point>& e, const std::vector<Borehole_Datum>& data,
                                      const std::vector<double>& user_depths = {}, double rho = 100)
{
    char b[256];
    std::string t = "Cross-hole survey\n";
    std::snprintf(b, sizeof b, "%zu,%zu\nNonuniform Grid\nX-location of grid lines\n", x_lines.size(), y_lines.size());
    t += b;
    for (double x : x_lines) std::snprintf(b, sizeof b, "%g\n", x), t += b;
    t += "Y-location of grid lines\n";
    for (double y : y_lines) std::snprintf(b, sizeof b, "%g\n", y), t += b;
    t += "11\n3\nType of data (0=Apparent Resistivity,1=Resistance)\n0\n";
    return t + Buried_Electrodes_And_Data_Text(e, data, rho, user_depths);
}

// The cross-hole survey file: grid lines every `grid_spacing` over the square.
inline std::string Borehole_Survey_Text(const Borehole_Layout& l, const std::vector<Borehole_Datum>& data,
                                        double rho = 100)
{
    const int lines = int(std::lround(l.side / l.grid_spacing)) + 1;
    std::vector<double> at;
    for (int i = 0; i < lines; ++i) at.push_back(i * l.grid_spacing);
    return Buried_Survey_Text(at, at, Borehole_Electrodes(l), data, {}, rho);
}
