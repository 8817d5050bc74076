// The volume of investigation; see volume_of_investigation.h.
#include "results/volume_of_investigation.h"

#include "core/data_set.h"
#include "core/file_names.h"
#include "core/text_out_line.h"
#include "data/survey_readers.h"
#include "results/model_exports.h"

#include "platform/canvas.h"
#include "platform/message_box.h"
#include "platform/window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Report lines in the main window, 50 pixels down to start.
struct Report {
    // A null window is allowed: no canvas is then fetched or released, and height stays at 16.
    Window* window;
    Canvas* canvas;
    int y = 50, height = 16;
    explicit Report(Window* w) : window(w), canvas(w ? Get_Window_Canvas(w) : nullptr)
    {
        if (canvas) height = canvas->Get_Text_Metrics().height;
    }
    // The canvas is given back when the Report goes out of scope, on the early returns too. A copy
    // of a Report would release it a second time, so keep one per calculation.
    ~Report()
    {
        if (window) Release_Window_Canvas(window);
    }
    // format may hold one or two %d. With a single one b stays 0, and snprintf ignores the surplus
    // argument.
    void Line(const char* format, int a, int b = 0)
    {
        char text[128];
        std::snprintf(text, sizeof text, format, a, b);
        Display_Text_Line(y, height, text, canvas);
    }
};

void box(const char* text, const char* caption)
{
    Message_Box(nullptr, text, caption, Box_Ok | Box_Icon_Exclamation);
}

// format must hold exactly one %d, which takes the chosen iteration: "_Iter%d_Res_VOI.txt" at
// iteration 5 gives the suffix "_Iter5_Res_VOI.txt". Output for different iterations therefore
// goes to different files.
std::string name(const Data_Set& ds, const char* format)
{
    char suffix[64], path[Path_Capacity] = {};
    std::snprintf(suffix, sizeof suffix, format, ds.iteration_voi);
    Add_File_Suffix(path, ds.namefile_inv, suffix);
    return path;
}

// layer counts from 1. Its top is entry layer - 1 of zdepth and its bottom is entry layer, so the
// array needs one entry more than there are layers. Entries 0.5 and 1.0 with spxx 2 print 1.000 to
// 2.000, middle 1.500.
void depth_line(FILE* f, const Data_Set& ds, int layer)
{
    const double top = ds.Model_grid.zdepth[layer - 1] * ds.spxx, bottom = ds.Model_grid.zdepth[layer] * ds.spxx;
    std::fprintf(f, "Depth %8.3f to %8.3f, Middle %8.3f\n", top, bottom, 0.5 * (top + bottom));
}

// Cell positions in file units: x, y and depth of the block centre.
void position(const Data_Set& ds, int k, double& x, double& y, double& depth)
{
    const Model_Block& b = ds.Model_grid.blocks[k];
    x = Restore_X_Position(ds, b.xc);
    y = Restore_Y_Position(ds, b.yc);
    depth = Restore_Z_Distance(ds, b.zc);
}

// Per layer: average, smallest and largest; the cell with the largest value (the first cell
// first, a strictly larger one replaces it).
void layer_statistics(const Data_Set& ds, Voi_Result& r)
{
    // Cells are stored layer after layer with the same number in each, so cell c of layer l is at
    // l * per + c. A layer count of 0 is treated as 1 to keep the division valid.
    const int n = ds.Model_grid.nmodel_blocks, layers = std::max(ds.Model_grid.nlayers, 1), per = n / layers;
    r.layer_average.assign(layers, 0), r.layer_min.assign(layers, 0), r.layer_max.assign(layers, 0);
    // Starting from the first cell keeps the position at block 1, layer 1, cell 1 when no other
    // cell is larger.
    float largest = r.voi.empty() ? 0 : r.voi[0];
    r.largest_block = r.largest_layer = r.largest_cell = 1;
    for (int l = 0; l < layers; ++l) {
        double sum = 0;
        float lo = 0, hi = 0;
        for (int c = 0; c < per; ++c) {
            const int k = l * per + c;
            const float v = r.voi[k];
            sum += v;
            // The first cell of a layer seeds both limits; starting from the zeros above would
            // make the minimum 0 in a layer without such a value.
            lo = c == 0 ? v : std::min(lo, v);
            hi = c == 0 ? v : std::max(hi, v);
            // Positions are stored counting from 1. With 40 cells per layer, index 85 is block 86,
            // layer 3, cell 6.
            if (v > largest) largest = v, r.largest_block = k + 1, r.largest_layer = l + 1, r.largest_cell = c + 1;
        }
        r.layer_average[l] = per > 0 ? float(sum / per) : 0;
        r.layer_min[l] = lo, r.layer_max[l] = hi;
    }
}

// The values of one layer on the grid: (ngridy - 1) lines of (ngridx - 1) values.
void layer_grid(FILE* f, const Data_Set& ds, const float* values, int first, int count, const char* format)
{
    // ngridx grid lines bound ngridx - 1 cells. The lower limit of 1 keeps the remainder below
    // from dividing by zero.
    const int row = std::max(ds.Model_grid.ngridx - 1, 1);
    for (int c = 0; c < count; ++c) {
        std::fprintf(f, format, values[first + c]);
        // The second test ends an incomplete last row, and a full one does not get two line ends:
        // 12 values in rows of 5 print as 5, 5 and 2.
        if ((c + 1) % row == 0 || c + 1 == count) std::fprintf(f, "\n");
    }
}

void normalise(Voi_Result& r, float divisor)
{
    // r.voi itself is left as it is, because the tables print both sets of values.
    r.normalised.resize(r.voi.size());
    // A largest value of 0 leaves nothing to scale by: every normalised value is then 0.
    for (size_t k = 0; k < r.voi.size(); ++k) r.normalised[k] = divisor > 0 ? r.voi[k] / divisor : 0.0f;
    // On an empty vector both iterators are the end, which must not be dereferenced; the empty
    // tests below guard that.
    const auto [lo, hi] = std::minmax_element(r.normalised.begin(), r.normalised.end());
    r.norm_min = r.normalised.empty() ? 0 : *lo;
    r.norm_max = r.normalised.empty() ? 0 : *hi;
}

// Takes the limits of r.voi as it stands, so it must run before the resistivity values are cut off
// at 1.
void min_max(Voi_Result& r)
{
    const auto [lo, hi] = std::minmax_element(r.voi.begin(), r.voi.end());
    r.min = r.voi.empty() ? 0 : *lo;
    r.max = r.voi.empty() ? 0 : *hi;
}

// What a killed export of a Voxler file leaves.
const Leftover_Test voxler_leftover = Begins_With_Any({"X,Y,Z(x10.0),Apparent I.P.\n"});

// The names and counts go on lines that start with a slash, ahead of the column headings. Both
// calculations write this same header before their cell lines.
void xyz_header(FILE* f, const Data_Set& ds)
{
    std::fprintf(f, "/Name of survey line is %s\n", ds.main_title);
    std::fprintf(f, "/Number of blocks is %d\n", ds.Model_grid.nmodel_blocks);
    std::fprintf(f, "/Results for iteration %d\n", ds.nitcount);
    std::fprintf(f, "        X            Y          Depth     VOI Normalized\n");
}

} // namespace

// The logarithm of 0 is minus infinity and that of a negative number is not a number, so such a
// reference counts as not differing. This protects the division by b - a in
// Calculate_Resistivity_VOI.
bool Voi_Resistivity_References_Differ(const Data_Set& ds)
{
    const float a = std::log(ds.Voi_Files.ref_res[0]), b = std::log(ds.Voi_Files.ref_res[1]);
    return std::isfinite(a) && std::isfinite(b) && b - a != 0;
}

bool Voi_IP_References_Differ(const Data_Set& ds)
{
    return std::fabs(ds.Voi_Files.ref_ip[1] - ds.Voi_Files.ref_ip[0]) >= 0.1f;
}

// The index of a cell is the change between its two models divided by the change between the two
// references, both as logarithms. Near 0 the data fix the cell whatever the reference; near 1 the
// cell just follows the reference. With references 10 and 1000, a cell of 50 and 100 gets 0.693 /
// 4.605, about 0.15. Returns 1 when the references do not differ and 2 when a file was not
// written.
int32_t Calculate_Resistivity_VOI(Data_Set& ds, const float* r1, const float* r2, Window* window, Voi_Result& r)
{
    const float* ref = ds.Voi_Files.ref_res;
    char text[3 * Path_Capacity];
    const float a = std::log(ref[0]), b = std::log(ref[1]);
    if (!Voi_Resistivity_References_Differ(ds)) {
        std::snprintf(text, sizeof text, "Both models have same reference resistivity of %.3f,%.3f\n", ref[0], ref[1]);
        box(text, "Resistivity VOI error");
        return 1;
    }
    const int n = ds.Model_grid.nmodel_blocks, layers = std::max(ds.Model_grid.nlayers, 1), per = n / layers;
    const float factor = std::fabs(1.0f / (b - a));
    r.voi.resize(n);
    for (int k = 0; k < n; ++k) r.voi[k] = std::fabs(std::log(r2[k]) - std::log(r1[k])) * factor;
    // Taken before the cut at 1 below, so r.max still shows how far the index overshot; the
    // anomaly report in the table depends on that.
    min_max(r);
    // Together with the cut at 1, this makes the largest normalised value 1: a largest index of
    // 0.8 is divided by 0.8, while one of 1.4 is cut to 1 and divided by 1.
    const float d = std::min(1.0f, r.max);
    // Also before the cut, so the depth profile gives the averages and limits of the values as
    // calculated.
    layer_statistics(ds, r);
    r.above_limit = 0;
    // Count and cut share a pass, and the count must look first. An index of 1.03 is cut to 1
    // without being counted; one of 1.2 is both counted and cut.
    for (int k = 0; k < n; ++k) {
        if (double(r.voi[k]) > 1.05) ++r.above_limit;
        if (r.voi[k] > 1) r.voi[k] = 1;
    }
    normalise(r, d);

    Report report(window);
    int saved = 0; // files created and written whole
    const std::string table = name(ds, "_Iter%d_Res_VOI.txt"), voxler = name(ds, "_Iter%d_Res_VOI_Voxler.dat"),
                      xyz = name(ds, "_Iter%d_Res_VOI.xyz");
    // Must stay the same as the opening line the writer below prints, or a table left by a killed
    // export would no longer be recognised.
    const Leftover_Test table_leftover = Begins_With_Any({"Calculate_Iteration_VOI Resistivity\n"});
    // Adds 1 for a file created and written whole, so the three exports together must bring saved
    // to 3.
    saved += Write_Export_File(table.c_str(), table_leftover, [&](FILE* f) {
        std::fprintf(f,
                     "Calculate_Iteration_VOI Resistivity\nReference resistivities %.3f and %.3f\nFirst cell %8.2f,%8.2f  "
                     "Last cell %8.2f,%8.2f\nmin and max VOI %8.4f %8.4f\nmin and max normalised VOI %8.4f %8.4f\n",
                     ref[0], ref[1], r1[0], r2[0], r1[n - 1], r2[n - 1], r.min, r.max, r.norm_min, r.norm_max);
        if (double(r.max) > 1.05) {
            // largest_block counts from 1, the model arrays from 0.
            const int k = r.largest_block - 1;
            std::fprintf(f,
                         "Anomalous VOI found at block %d layer %d cell %d rt1 %8.4f rt2 %8.4f\nNumber of cells with VOI "
                         "more than 1.05 is %d\nmin voi %8.4f max voi %8.4f\n",
                         r.largest_block, r.largest_layer, r.largest_cell, r1[k], r2[k], r.above_limit,
                         r.layer_min[layers - 1], r.layer_max[layers - 1]);
        }
        std::fprintf(f, "Resistivity VOI\n");
        for (int l = 1; l <= layers; ++l) {
            std::fprintf(f, "Layer %d\n", l);
            depth_line(f, ds, l);
            report.Line("Resistivity VOI layer %d", l);
            // l counts from 1 here, so the layer starts at index (l - 1) * per. The values printed
            // are the ones already cut at 1.
            layer_grid(f, ds, r.voi.data(), (l - 1) * per, per, " %7.4f");
            std::fprintf(f, "\n");
        }
        // These are the limits from before the cut, so the maximum may read 1.4000 while the grids
        // above stop at 1.0000.
        std::fprintf(f, "Minimum VOI %.4f\nMaximum VOI %.4f\n", r.min, r.max);
        std::fprintf(f, "Normalised Resistivity VOI\n");
        for (int l = 1; l <= layers; ++l) {
            std::fprintf(f, "Layer %d\n", l);
            depth_line(f, ds, l);
            report.Line("Nomalised resistivity VOI layer %d", l);
            for (int c = 0; c < per; ++c) {
                // Breaks the line before each further group of 20 values, independent of the
                // grid's row length: 45 cells print as 20, 20 and 5.
                if (c > 0 && c % 20 == 0) std::fprintf(f, "\n");
                std::fprintf(f, " %7.4f", r.normalised[(l - 1) * per + c]);
            }
            std::fprintf(f, "\n");
        }
        std::fprintf(f, "\nDepth profile number layers %d\n", layers);
        std::fprintf(f, "Layer  Average  Minimum  Maximum VOI\n");
        for (int l = 0; l < layers; ++l)
            std::fprintf(f, "%5d  %7.4f  %7.4f  %7.4f\n", l + 1, r.layer_average[l], r.layer_min[l], r.layer_max[l]);
        return true;
    });
    // Shared by the two cell writers below, which capture them by reference; position() fills them
    // anew for each cell.
    double x, y, depth;
    saved += Write_Export_File(voxler.c_str(), voxler_leftover, [&](FILE* f) {
        std::fprintf(f, "X,Y,Z(x10.0),Apparent I.P.\n");
        report.Line("Voxler resistivity VOI nblocks %d iteration %d", n, ds.iteration_voi);
        for (int k = 0; k < n; ++k) {
            position(ds, k, x, y, depth);
            // Depth is negated so that z points upwards: a block centre at depth 2.5 is written as
            // -2.5. The xyz file below keeps it positive.
            std::fprintf(f, "%12.4f %12.4f %12.4f %12.4f\n", x, y, -depth, r.normalised[k]);
        }
        return true;
    });
    saved += Write_Export_File(xyz.c_str(), Is_Xyz_Export_Leftover, [&](FILE* f) {
        xyz_header(f, ds);
        report.Line("XYZ resistivity VOI nblocks %d iteration %d", n, ds.iteration_voi);
        for (int k = 0; k < n; ++k) {
            position(ds, k, x, y, depth);
            std::fprintf(f, "%12.4f %12.4f %12.4f %12.4f\n", x, y, depth, r.normalised[k]);
        }
        return true;
    });
    // A file that could not be made has had its box; the others are not "saved" as a set.
    if (saved != 3) return 2;
    std::snprintf(text, sizeof text, "Resistivity VOI values saved in files\n%s\n%s\n", table.c_str(), xyz.c_str());
    box(text, "Resistivity VOI");
    return 0;
}

int32_t Calculate_IP_VOI(Data_Set& ds, const float* p1, const float* p2, Window* window, Voi_Result& r)
{
    const float c = ds.Voi_Files.ref_ip[0], e = ds.Voi_Files.ref_ip[1];
    char text[3 * Path_Capacity];
    if (!Voi_IP_References_Differ(ds)) {
        std::snprintf(text, sizeof text, "Both models have same IP reference model of %.3f,%.3f\n", c, e);
        box(text, "IP VOI error");
        return 1;
    }
    const int n = ds.Model_grid.nmodel_blocks, layers = std::max(ds.Model_grid.nlayers, 1), per = n / layers;
    // The test above keeps e - c at 0.1 or more in size, so the factor is at most about 10.
    const float factor = std::fabs(1.0f / (e - c));
    r.voi.resize(n);
    for (int k = 0; k < n; ++k) r.voi[k] = std::fabs(p2[k] - p1[k]) * factor;
    min_max(r);
    layer_statistics(ds, r);
    // Nothing is cut at 1 for IP: the index table can show values above 1, and dividing by the
    // largest brings the normalised ones to at most 1.
    normalise(r, r.max);

    Report report(window);
    int saved = 0; // files created and written whole
    const std::string table = name(ds, "_Iter%d_IP_VOI.txt"), voxler = name(ds, "_Iter%d_IP_VOI_Voxler.dat"),
                      xyz = name(ds, "_Iter%d_IP_VOI.xyz");
    // The leading line end belongs to the match, since the table starts with an empty line; change
    // it only together with the writer below.
    const Leftover_Test table_leftover = Begins_With_Any({"\nLayer VOI aver  VOI min  VOI max\n"});
    saved += Write_Export_File(table.c_str(), table_leftover, [&](FILE* f) {
        std::fprintf(f, "\nLayer VOI aver  VOI min  VOI max\n");
        for (int l = 0; l < layers; ++l)
            std::fprintf(f, "%4d  %8.4f %8.4f %8.4f\n", l + 1, r.layer_average[l], r.layer_min[l], r.layer_max[l]);
        // Back to an index from 0, to print the two IP values of the cell with the largest index.
        const int k = r.largest_block - 1;
        std::fprintf(f,
                     "\nMinimum and maximum IP VOI are %.4f,%.4f\nMaximum VOI occurs at model cell %d with IP values "
                     "%8.3f,%8.3f in cell %d of layer %d.\n",
                     r.min, r.max, r.largest_block, p1[k], p2[k], r.largest_cell, r.largest_layer);
        std::fprintf(f, "IP VOI\n");
        for (int l = 1; l <= layers; ++l) {
            std::fprintf(f, "Layer %d\n", l);
            depth_line(f, ds, l);
            report.Line("IP VOI layer %d", l);
            layer_grid(f, ds, r.voi.data(), (l - 1) * per, per, " %5.3f");
        }
        std::fprintf(f, "\nNormalised IP VOI\n");
        for (int l = 1; l <= layers; ++l) {
            std::fprintf(f, "Layer %d\n", l);
            depth_line(f, ds, l);
            report.Line("Normalised IP VOI layer %d", l);
            // Both IP grids use the rows of the model grid, so a cell has the same place in the
            // index and the normalised table.
            layer_grid(f, ds, r.normalised.data(), (l - 1) * per, per, " %5.3f");
        }
        return true;
    });
    double x, y, depth;
    saved += Write_Export_File(voxler.c_str(), voxler_leftover, [&](FILE* f) {
        std::fprintf(f, "X,Y,Z(x10.0),Apparent I.P.\n");
        for (int l = 1; l <= layers; ++l) {
            report.Line("IP Voxler VOI layer %d", l);
            // Goes through the cells in storage order, one layer at a time, so that a progress
            // line can be shown ahead of each layer.
            for (int k = (l - 1) * per; k < l * per; ++k) {
                position(ds, k, x, y, depth);
                std::fprintf(f, "%12.4f %12.4f %12.4f %12.4f\n", x, y, -depth, r.normalised[k]);
            }
        }
        return true;
    });
    saved += Write_Export_File(xyz.c_str(), Is_Xyz_Export_Leftover, [&](FILE* f) {
        xyz_header(f, ds);
        for (int l = 1; l <= layers; ++l) report.Line("IP XYZ VOI layer %d", l);
        std::snprintf(text, sizeof text, "Save_Blocks_Values_XYZ Model_grid.nmodel_blocks %d\n", n);
        box(text, "Save_Blocks_Values_XYZ");
        for (int k = 0; k < n; ++k) {
            position(ds, k, x, y, depth);
            std::fprintf(f, "%12.4f %12.4f %12.4f %12.3f\n", x, y, depth, r.normalised[k]);
        }
        return true;
    });
    // One failed export is enough to withhold the message below; the files that were written are
    // not removed here.
    if (saved != 3) return 2;
    std::snprintf(text, sizeof text, "IP VOI values saved in files\n%s\n%s\n%s\n", table.c_str(), xyz.c_str(),
                  voxler.c_str());
    box(text, "IP VOI files");
    return 0;
}
