// A survey data file written for the tests and benchmarks: a regular grid of `nx` x `ny` lines
// `spacing` apart, a point electrode on every grid-line crossing (or no point-electrode
// section), dipole-dipole and Wenner arrays along the x lines, optional IP and a four-point
// topography list. Every data point is a different electrode arrangement, so the file has no
// repeated data points.
#pragma once
#include <cmath>
#include <cstdio>
#include <string>

struct Survey_Shape {
    int nx = 6, ny = 4;
    double spacing = 2;
    bool electrodes = true;   // the point-electrode section
    bool ip = true;
    bool topography = true;
    int max_data = 0;         // 0: every arrangement the generator makes
    const char* title = "Small survey";
};

inline std::string Survey_File_Text(const Survey_Shape& s)
{
    char b[256];
    std::snprintf(b, sizeof b, "%s\n%d,%d\nNonuniform Grid\nX-location of grid lines\n", s.title, s.nx, s.ny);
    std::string head = b;
    for (int i = 0; i < s.nx; ++i) std::snprintf(b, sizeof b, "%g\n", i * s.spacing), head += b;
    head += "Y-location of grid lines\n";
    for (int j = 0; j < s.ny; ++j) std::snprintf(b, sizeof b, "%g\n", j * s.spacing), head += b;
    head += "11\n3\nType of data (0=Apparent Resistivity,1=Resistance)\n0\n";
    if (s.electrodes) {
        std::snprintf(b, sizeof b,
                      "Point Electrodes outside grid present\nNumber of point electrodes\n%d\nCompressed format used "
                      "for point electrodes coordinates\n",
                      s.nx * s.ny);
        head += b;
        for (int j = 0, k = 1; j < s.ny; ++j)
            for (int i = 0; i < s.nx; ++i, ++k)
                std::snprintf(b, sizeof b, "%d %g,%g,0.0\n", k, i * s.spacing, j * s.spacing), head += b;
    }

    // Arrangements by electrode index along a line: dipole-dipole (C1 C2 P1 P2) with n = 1..6,
    // then Wenner (C1 P1 P2 C2), for a = 1, 2, ...
    std::string lines;
    int count = 0;
    const bool capped = s.max_data > 0;
    auto add = [&](int j, int c1, int c2, int p1, int p2) {
        const double y = j * s.spacing, v = 100 + 5 * std::sin(count);
        std::snprintf(b, sizeof b, "4 %g %g %g %g %g %g %g %g %.3f", c1 * s.spacing, y, c2 * s.spacing, y,
                      p1 * s.spacing, y, p2 * s.spacing, y, v);
        lines += b;
        if (s.ip) std::snprintf(b, sizeof b, " %.2f", 10.0 + count % 5), lines += b;
        lines += "\n";
        ++count;
    };
    for (int a = 1; 3 * a < s.nx && !(capped && count >= s.max_data); ++a)
        for (int n = 0; n <= 6 && !(capped && count >= s.max_data); ++n)
            for (int j = 0; j < s.ny && !(capped && count >= s.max_data); ++j)
                for (int i = 0; !(capped && count >= s.max_data); ++i) {
                    if (n == 0) {
                        if (i + 3 * a >= s.nx) break;
                        add(j, i, i + 3 * a, i + a, i + 2 * a);
                    } else {
                        const int p1 = i + a + n * a;
                        if (p1 + a >= s.nx) break;
                        add(j, i, i + a, p1, p1 + a);
                    }
                }
    std::snprintf(b, sizeof b, "%d\n", count);
    std::string text = head;
    text += b;
    if (s.ip) text += "IP present\nChargeability\nmsec\n0.12,1.0\n";
    text += lines;
    if (s.topography) {
        const double xl = (s.nx - 1) * s.spacing, yl = (s.ny - 1) * s.spacing;
        std::snprintf(b, sizeof b,
                      "Topography present\n1\nTopography in unstructured list\nNumber of topography points\n4\n"
                      "Topography data points (index,x,y,z)\n1 0 0 100.5\n2 %g 0 101.5\n3 0 %g 102.5\n4 %g %g 103.25\n",
                      xl, yl, xl, yl);
        text += b;
    }
    text += "0\n0\n0\n0\n0\n";
    return text;
}
