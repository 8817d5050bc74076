// A small inverse-model file written for the tests in the layout the inversion writes: a
// grid of nx x ny lines one unit apart, a point electrode on every crossing, 36 (or `data`) dipole-dipole
// data points (current dipole along one x line, potential dipole along the same or another),
// `layers` layers of full-grid blocks, the
// iteration sections and the summary sections. Each option changes one thing, so a test can
// break or vary exactly the part it is about.
#pragma once
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

struct Inverse_File_Shape {
    int nx = 6, ny = 4, layers = 2;
    int iterations = 3;
    int data = 36;                   // data points (at most (nx - 3) x ny x ny)
    bool ip = false;
    int ntime = 1;
    bool electrodes = true;          // the point-electrode list
    bool crlf = false;
    bool psf_caption = false;        // the resolution table as "Resolution and PSF values"
    bool resolution = true;
    bool reference = true;
    int invalid_ip_point = -1;       // a data point whose IP is invalid (listed without it)
    int blocks_x_first_layer = 0;    // > 0: the first layer's block count in x as written
    int layers_written = 0;          // > 0: the layer count as written
    std::string bad_data_line;       // replaces the second data line
    bool missing_electrode = false;  // a data line uses an electrode the list lacks
    bool old_grid = false;           // a grid of the trapezoidal format
    bool one_series_misfit = false;  // every series' block ends with the same misfit, 10 / k
    // Model value of block b (0-based) at iteration k (1-based) of series t (0-based).
    std::function<double(int, int, int)> model = [](int b, int k, int t) { return 10.0 * (b + 1) + k + 100 * t; };
};

inline std::string Inverse_File_Text(const Inverse_File_Shape& s)
{
    std::string o;
    char b[512];
    auto add = [&](const char* format, auto... values) {
        std::snprintf(b, sizeof b, format, values...);
        o += b;
    };
    const int cx = s.nx - 1, cy = s.ny - 1, cells = cx * cy * s.layers;
    const int mdata = s.data;
    add("Test inverse model\n%d,%d\n%s\n", s.nx, s.ny, s.old_grid ? "Trapezoidal grid" : "Nonuniform grid");
    o += "X location of grid-lines\n";
    for (int i = 0; i < s.nx; ++i) add("%12.4f %s", double(i), i == s.nx - 1 ? "\n" : "");
    o += "Y location of grid-lines\n";
    for (int j = 0; j < s.ny; ++j) add("%12.4f %s", double(j), j == s.ny - 1 ? "\n" : "");
    o += "11\n3\nType of data (0=apparent resistivity,1=resistance)\n0\n";
    if (s.electrodes) {
        add("Point Electrodes outside grid present\nNumber of point electrodes\n%d\nCompressed format used for point "
            "electrodes coordinates\n",
            s.nx * s.ny - (s.missing_electrode ? 1 : 0));
        int k = 1;
        for (int j = 0; j < s.ny; ++j)
            for (int i = 0; i < s.nx; ++i) {
                if (s.missing_electrode && i == s.nx - 1 && j == s.ny - 1) continue;
                add("%5d %13.4f,%13.4f,%13.4f\n", k++, double(i), double(j), 0.0);
            }
    }
    add("%d\n", mdata);
    if (s.ip) o += "IP present\nChargeability\nmV/V\n0.1200  1.0000\n";
    if (s.ntime > 1) {
        add("Time lapse data\nType of time lapse data (0=static,1=dynamic)\n0\nNumber of time sections\n%d\nTime "
            "unit\nDays\n",
            s.ntime);
        const char* captions[] = {"First", "Second", "Third"};
        for (int t = 1; t < s.ntime; ++t) add("%s time section interval\n%.2f\n", captions[t - 1], 10.0 * t);
    }
    auto observed = [](int i, int t) { return 100.0 + 5 * i + 10 * t; };
    auto observed_ip = [&](int i) { return i == s.invalid_ip_point ? 850.0 : 10.0 + i; };
    for (int i = 0; i < mdata; ++i) {
        if (i == 1 && !s.bad_data_line.empty()) {
            o += s.bad_data_line + "\n";
            continue;
        }
        // Point i: C1, C2 at x = a, a + 1 on line yc; P1, P2 at x = a + 2, a + 3 on line yp.
        const int na = s.nx - 3, a = i % na, yp = (i / na) % s.ny, yc = (i / na) / s.ny;
        add("4 %13.4f,%13.4f %13.4f,%13.4f %13.4f,%13.4f %13.4f,%13.4f ", double(a), double(yc), a + 1.0, double(yc),
            a + 2.0, double(yp), a + 3.0, double(yp));
        for (int t = 0; t < s.ntime; ++t) add(" %11.3f ", observed(i, t));
        if (s.ip)
            for (int t = 0; t < s.ntime; ++t) add("  %8.3f", observed_ip(i));
        o += "\n";
    }
    const int layers_written = s.layers_written > 0 ? s.layers_written : s.layers;
    add("%d\n", layers_written);
    for (int l = 0; l <= s.layers; ++l) add("%14.6f%s", 0.5 * l * (l + 1), l == s.layers ? "\n" : " ");
    o += "Coordinates of blocks\n";
    int block = 1;
    for (int l = 1; l <= s.layers; ++l) {
        const int bx = (l == 1 && s.blocks_x_first_layer > 0) ? s.blocks_x_first_layer : cx;
        add("Layer %d\n%d  %d\n", l, bx, cy);
        const double top = 0.5 * (l - 1) * l, bottom = 0.5 * l * (l + 1);
        for (int j = 0; j < cy; ++j)
            for (int i = 0; i < bx; ++i) {
                add("Block %d\n", block++);
                const double xs[4] = {double(i), double(i), i + 1.0, i + 1.0};
                const double ys[4] = {double(j), j + 1.0, j + 1.0, double(j)};
                for (int c = 0; c < 8; ++c) add("%11.4f %11.4f %8.4f  ", xs[c % 4], ys[c % 4], c < 4 ? top : bottom);
                o += "\n";
            }
    }
    add("%8.3f\n", 12.5);
    if (s.ip) add("%8.3f\n", 4.25);
    const int valid_ip = mdata - (s.invalid_ip_point >= 0 ? 1 : 0);
    if (s.ip && valid_ip != mdata) add("Invalid IP data points present\nNumber of valid IP data points\n%d\n", valid_ip);

    auto model_rows = [&](int k, int t, bool ip) {
        for (int l = 1; l <= s.layers; ++l) {
            add("LAYER %d\n", l);
            for (int j = 0; j < cy; ++j) {
                for (int i = 0; i < cx; ++i) {
                    const int bidx = (l - 1) * cx * cy + j * cx + i;
                    const double v = ip ? 1.0 + bidx : s.model(bidx, k, t);
                    add(" %11.4f ", v);
                }
                o += "\n";
            }
        }
    };
    auto rows_of_ten = [&](int n, auto value) {
        for (int i = 0; i < n; ++i) add(" %11.4f %s", value(i), (i % 10 == 9 || i == n - 1) ? "\n" : "");
    };
    for (int k = 1; k <= s.iterations; ++k) {
        add("MODEL iteration %d\n", k);
        if (s.ntime == 1) {
            model_rows(k, 0, false);
            if (s.ip) {
                o += "IP MODEL\n";
                model_rows(k, 0, true);
            }
            o += "CALCULATED APPARENT RESISTIVITY\n";
            rows_of_ten(mdata, [&](int i) { return observed(i, 0) * (1 + 0.1 / k); });
            add("%8.3f\n", 10.0 / k);
            if (s.ip) {
                o += "CALCULATED APPARENT IP\n";
                int listed = 0;
                for (int i = 0; i < mdata; ++i) {
                    if (i == s.invalid_ip_point) continue;
                    add("%10.5f ", 9.0 + i + 0.5 / k);
                    if (++listed % 10 == 0) o += "\n";
                }
                if (listed % 10) o += "\n";
                add("%10.5f\n", 2.0 / k);
            }
        } else {
            for (int t = 1; t <= s.ntime; ++t) {
                add("MODEL TIME %d\n", t);
                model_rows(k, t - 1, false);
            }
            for (int t = 1; t <= s.ntime; ++t) {
                add("CALCULATED APPARENT RESISTIVITY\nTIME DATA SERIES %d\n", t);
                rows_of_ten(mdata, [&](int i) { return observed(i, t - 1) * (1 + 0.1 / k); });
                add("%8.3f\n", s.one_series_misfit ? 10.0 / k : 10.0 * t / k);
            }
        }
    }
    o += "Topography removal parameters\n0.00, 0.00, 0.00, 0.00, 0.000\n";
    o += "Blocks sensitivity values\n          Resistivity\nBlock No.  Sensitivity  Sensitivity/vol\n";
    for (int i = 0; i < cells; ++i) add("%6d   %11.3e   %11.3e\n", i + 1, 1.0 / (i + 1), 0.5 / (i + 1));
    o += "Average Sensitivity   1.000e-01\nMinimum cell volume\n      1.000\nMaximum cell volume\n      2.000\n"
         "Sensitivity values normalised\n";
    if (s.reference) o += "REFERENCE MODEL USED\nCONSTANT REFERENCE MODEL METHOD\nReference resistivity is\n123.456\n";
    if (s.resolution) {
        if (s.psf_caption)
            o += "Resolution and PSF values\nBlock No.  Resolution  Resolution/vol        PSF      Model % std dev     "
                 "Resis.     Resis. Dev.\n";
        else
            o += "Resolution values\nBlock No.  Resolution  Resolution/vol\n";
        for (int i = 0; i < cells; ++i) {
            add("  %4d   %11.3e   %11.3e", i + 1, 0.01 * (i + 1), 0.02 * (i + 1));
            if (s.psf_caption) add("    %11.3e   %11.3f   %11.3e   %11.3e", 3.0, 1.5, 100.0, 2.0);
            o += "\n";
        }
        o += "Average Resolution   5.000e-02\nMinimum block normalized volume\n   1.000e+00\n";
    }
    o += "\nInversion parameters used\nInversion settings\nEnd of file\n\n";
    o += s.ip ? "Resistivity and IP inversion summary\n" : "Resistivity inversion summary\n";
    for (int k = 1; k <= s.iterations; ++k)
        add("Iteration %2d - Time taken in seconds %10.2f, RMS error %8.3f, Damping factor %9.5f\n", k, 1.0 * k,
            10.0 / k, 0.16 / k);
    o += s.ip ? "\nIterations resistivity and IP inversion\n" : "\nIterations resistivity inversion\n";
    o += "Iter  App Res misfit   Model Res rough  Damping factor  Objective func Data misfit norm(%) Model rough norm";
    o += s.ip ? "    App IP misfit   Model IP rough  Damping factor IP  Objective func IP Data misfit norm IP  Model "
                "rough norm IP\n"
              : "\n";
    for (int k = 1; k <= s.iterations; ++k) {
        add("%4d    %12.5f    %14.5f    %12.5f    %12.5f    %12.7f       %12.7f", k, 1.0 * k, 2.0 * k, 0.16 / k,
            3.0 * k, 4.0 * k, 5.0 * k);
        if (s.ip)
            add("   %12.5f    %14.5f      %12.6f        %12.5f      %12.7f          %12.7f", 6.0 * k, 7.0 * k,
                0.08 / k, 8.0 * k, 9.0 * k, 11.0 * k);
        o += "\n";
    }
    o += "\nKelvora\n";
    if (s.crlf) {
        std::string crlf;
        for (char c : o) {
            if (c == '\n') crlf += '\r';
            crlf += c;
        }
        return crlf;
    }
    return o;
}
