// VTK export of a loaded iteration: a legacy ASCII unstructured grid with one hexahedron per
// model block and the resistivities as cell data, and a second file with the electrodes as
// vertices; see model_exports.h.
//
// Corners shared by neighbouring blocks are written once. Each corner is placed on a grid of
// 0.001 file units above the smallest coordinates, and its integer position (z, y, x) is its
// identity: the positions are ordered, made unique, and the eight corners of every block are
// found again by binary search. Comparing the three integers (rather than one key packed
// from them) keeps distinct corners apart on any extent of model.
#include "results/model_exports.h"

#include "core/data_set.h"
#include "core/file_names.h"
#include "core/parallel_loops.h"
#include "core/progress.h"
#include "core/trace_file.h"
#include "data/survey_readers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <cstdio>
#include <utility>
#include <parallel/algorithm>
#include <strings.h>
#include <vector>

void Range_Point3_VTK(Data_Set& ds, const double* points, int64_t count)
{
    double low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    for (int64_t p = 0; p < count; ++p)
        for (int a = 0; a < 3; ++a) {
            const double v = points[3 * p + a];
            if (p == 0 || v < low[a]) low[a] = v;
            if (p == 0 || v > high[a]) high[a] = v;
        }
    ds.xminv = low[0], ds.xmaxv = high[0];
    ds.yminv = low[1], ds.ymaxv = high[1];
    ds.zminv = low[2], ds.zmaxv = high[2];
    ds.rangexv = high[0] - low[0];
    ds.rangeyv = high[1] - low[1];
    ds.rangezv = high[2] - low[2];
}

Corner_Key Corner_Key_Of(const Data_Set& ds, double x, double y, double z)
{
    return {std::llround((z - ds.zminv) * 1000.0), std::llround((y - ds.yminv) * 1000.0),
            std::llround((x - ds.xminv) * 1000.0)};
}

std::vector<Corner_Key> Distinct_Corners(const std::vector<Corner_Key>& keys)
{
    std::vector<int32_t> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    const auto before = [&](int32_t a, int32_t b) { return keys[size_t(a)] < keys[size_t(b)]; };
    if (int64_t(keys.size()) > Parallel_Loop_Minimum)
        __gnu_parallel::sort(order.begin(), order.end(), before);
    else
        std::sort(order.begin(), order.end(), before);
    std::vector<Corner_Key> unique;
    for (int32_t p : order)
        if (unique.empty() || unique.back() < keys[size_t(p)]) unique.push_back(keys[size_t(p)]);
    return unique;
}

namespace {

// Whether every corner's position on the 0.001 grid, and its snapped coordinate in
// thousandths, fits a 64-bit integer with room to spare: a file the reader took holds no
// other, and a frame beyond it would be wrapped into wrong positions, not written.
bool Frame_Representable(const Data_Set& ds)
{
    constexpr double limit = 4e15; // below 2^62, where doubles still hold every thousandth
    for (const auto& [low, high] : {std::pair{ds.xminv, ds.xmaxv}, std::pair{ds.yminv, ds.ymaxv},
                                   std::pair{ds.zminv, ds.zmaxv}})
        if (!std::isfinite(low) || !std::isfinite(high) || 1000.0 * (std::fabs(low) + (high - low)) >= limit ||
            1000.0 * std::fabs(high) >= limit)
            return false;
    return true;
}

// A coordinate of a point from its grid position above the axis minimum.
double snapped(double minimum, int64_t i) { return double(std::llround(1000.0 * (minimum + double(i) / 1000.0))) * 0.001; }

// Height (normalised, upwards) of the model's top surface at (x, y): the top face of the
// first-layer block over the point, interpolated between its four corners; a point outside
// the grid takes the nearest edge.
double model_surface(const Data_Set& ds, double x, double y)
{
    const Model_Grid& g = ds.Model_grid;
    const Model_Block* top = g.blocks_topo;
    const int32_t nx = g.nblockx_layer[0], ny = g.nblocky_layer[0];
    auto cell = [](const std::vector<double>& edges, double v) {
        const auto it = std::upper_bound(edges.begin(), edges.end(), v);
        return int32_t(std::clamp<ptrdiff_t>(it - edges.begin() - 1, 0, ptrdiff_t(edges.size()) - 2));
    };
    std::vector<double> xe(size_t(nx) + 1), ye(size_t(ny) + 1);
    for (int32_t i = 0; i < nx; ++i) xe[size_t(i)] = g.blocks[i].x[0];
    xe[size_t(nx)] = g.blocks[nx - 1].x[2];
    for (int32_t j = 0; j < ny; ++j) ye[size_t(j)] = g.blocks[int64_t(j) * nx].y[0];
    ye[size_t(ny)] = g.blocks[int64_t(ny - 1) * nx].y[1];
    const int32_t i = cell(xe, x), j = cell(ye, y);
    const Model_Block& b = top[int64_t(j) * nx + i];
    const double t = std::clamp((x - xe[size_t(i)]) / (xe[size_t(i) + 1] - xe[size_t(i)]), 0.0, 1.0);
    const double u = std::clamp((y - ye[size_t(j)]) / (ye[size_t(j) + 1] - ye[size_t(j)]), 0.0, 1.0);
    // Top corners: 0 (x1, y1), 1 (x1, y2), 2 (x2, y2), 3 (x2, y1).
    return (1 - t) * (1 - u) * b.z[0] + (1 - t) * u * b.z[1] + t * u * b.z[2] + t * (1 - u) * b.z[3];
}

// The electrode file beside the model file: a ".vtk" ending is replaced, any other name
// keeps itself whole.
bool electrode_path(const char* model, char* path)
{
    const size_t length = std::strlen(model);
    const size_t stem = length >= 4 && strcasecmp(model + length - 4, ".vtk") == 0 ? length - 4 : length;
    if (stem + std::strlen("_Elec.vtk") + 1 > Path_Capacity) return false;
    std::memcpy(path, model, stem);
    std::strcpy(path + stem, "_Elec.vtk");
    return true;
}

// What a killed export of either VTK file leaves.
const Leftover_Test vtk_leftover = Begins_With_Any({"# vtk DataFile Version 3.0\n"});

bool write_electrodes(const Data_Set& ds, const char* path)
{
    return Write_Export_File(path, vtk_leftover, [&ds](FILE* f) {
        const bool every = ds.vtk_unused_electrodes != 0, topography = ds.point_elec_topography != 0;
        std::vector<int32_t> chosen;
        for (int32_t k = 0; k < ds.num_point_elecs; ++k)
            if (every || ds.point_elec[k].used_flag > 0) chosen.push_back(k);
        const int32_t count = int32_t(chosen.size());
        std::fputs("# vtk DataFile Version 3.0\nElectrode Positions\nASCII\nDATASET UNSTRUCTURED_GRID\n", f);
        std::fprintf(f, "Points %d double\n", count);
        for (int32_t n = 0; n < count; ++n) {
            const Point_Electrode& e = ds.point_elec[chosen[size_t(n)]];
            // With topography the model's points are heights of the blocks under the ground, so
            // an electrode sits on that surface (less its depth when buried) rather than at its
            // stored elevation, which is relative to the survey's mean height. Without topography
            // a buried electrode lies its depth below its elevation.
            const double z = topography ? Restore_Z_Distance(ds, model_surface(ds, e.xloc, e.yloc) - e.dloc)
                                        : Restore_Z_Distance(ds, e.zloc - e.dloc);
            std::fprintf(f, " %11.3f %11.3f %11.3f ", Restore_X_Position(ds, e.xloc), Restore_Y_Position(ds, e.yloc),
                         z);
            if ((n + 1) % 11 == 0) std::fputc('\n', f);
        }
        if (count % 11 != 0) std::fputc('\n', f);
        std::fprintf(f, "\nCELLS %d %d\n", count, 2 * count);
        for (int32_t n = 0; n < count; ++n) std::fprintf(f, "1 %d\n", n);
        std::fprintf(f, "\nCELL_TYPES %d\n", count);
        for (int32_t n = 0; n < count; ++n) std::fputs("1\n", f);
        std::fprintf(f, "\nPOINT_DATA %d\nSCALARS sample_values double 1\nLOOKUP_TABLE default\n", count);
        for (int32_t n = 0; n < count; ++n) std::fputs("1000000.0\n", f);
        return true;
    });
}

// Writes ten values to a line with `print`, ending a partial last line too.
template <typename Print>
void print_rows(FILE* f, int64_t count, Print print)
{
    for (int64_t n = 0; n < count; ++n) {
        print(n);
        if ((n + 1) % 10 == 0) std::fputc('\n', f);
    }
    if (count % 10 != 0) std::fputc('\n', f);
}

// The points, cells and cell data of the model file, written to f after its title. 0; the
// number of the first block whose corners were not all found, plus one; or -1 (nothing
// written) when the corners cannot be placed on the 0.001 grid. Either failure has been
// reported.
int64_t write_model(Data_Set& ds, FILE* f)
{
    const Model_Grid& g = ds.Model_grid;
    // A tank's model ends at its bottom: the blocks below it are not written.
    const int64_t n = g.Blocks_In_Tank(), corners = 8 * n;
    const bool topography = ds.point_elec_topography != 0;
    const Model_Block* blocks = topography ? g.blocks_topo : g.blocks;

    std::vector<Corner_Key> keys(size_t(corners), Corner_Key{});
    {
        std::vector<double> points(size_t(3 * corners));
#pragma omp parallel for schedule(static) if (n > Parallel_Loop_Minimum)
        for (int64_t b = 0; b < n; ++b)
            for (int c = 0; c < 8; ++c) {
                double* p = &points[size_t(3 * (8 * b + c))];
                p[0] = Restore_X_Position(ds, blocks[b].x[c]);
                p[1] = Restore_Y_Position(ds, blocks[b].y[c]);
                p[2] = Restore_Z_Distance(ds, blocks[b].z[c]);
            }
        Range_Point3_VTK(ds, points.data(), corners);
#pragma omp parallel for schedule(static) if (corners > Parallel_Loop_Minimum)
        for (int64_t p = 0; p < corners; ++p)
            keys[size_t(p)] = Corner_Key_Of(ds, points[size_t(3 * p)], points[size_t(3 * p + 1)], points[size_t(3 * p + 2)]);
    }
    Trace_Line("Save_Inverse_Model_VTK frame x %.3f %.3f y %.3f %.3f z %.3f %.3f, %lld corners\n", ds.xminv, ds.xmaxv,
               ds.yminv, ds.ymaxv, ds.zminv, ds.zmaxv, static_cast<long long>(corners));
    if (!Frame_Representable(ds)) {
        Export_Box("%s", "The model's corners lie too far out to be written\nto a thousandth of a unit.");
        return -1;
    }

    const std::vector<Corner_Key> unique = Distinct_Corners(keys);
    const int64_t points = int64_t(unique.size());
    const double up = topography ? 1.0 : -1.0;
    std::fprintf(f, "ASCII\n\nDATASET UNSTRUCTURED_GRID\nPOINTS %lld double\n", static_cast<long long>(points));
    print_rows(f, points, [&](int64_t p) {
        const Corner_Key& k = unique[size_t(p)];
        // A blank before each field keeps wide values apart; narrower ones fill 12 columns as before.
        std::fprintf(f, " %11.3f %11.3f %11.3f", snapped(ds.xminv, k.ix), snapped(ds.yminv, k.iy), up * snapped(ds.zminv, k.iz));
    });
    std::fflush(f);

    // Point numbers of every corner; a corner not found counts against its block.
    std::vector<int64_t> found(static_cast<size_t>(corners));
#pragma omp parallel for schedule(static) if (corners > Parallel_Loop_Minimum)
    for (int64_t p = 0; p < corners; ++p) {
        const auto it = std::lower_bound(unique.begin(), unique.end(), keys[size_t(p)]);
        found[size_t(p)] = it != unique.end() && *it == keys[size_t(p)] ? it - unique.begin() : -1;
    }
    std::fprintf(f, "\nCELLS %lld %lld\n", static_cast<long long>(n), static_cast<long long>(9 * n));
    static const int lower_then_upper[8] = {4, 7, 6, 5, 0, 3, 2, 1};
    for (int64_t b = 0; b < n; ++b) {
        const int64_t* c = &found[size_t(8 * b)];
        const int missing = int(std::count(c, c + 8, int64_t(-1)));
        if (missing > 0) {
            char text[120];
            std::snprintf(text, sizeof text, "Error %d in binary search for block %lld", missing, static_cast<long long>(b));
            Export_Box("%s", text);
            return b + 1;
        }
        std::fputc('8', f);
        for (int k : lower_then_upper) std::fprintf(f, " %8lld", static_cast<long long>(c[k]));
        std::fputc('\n', f);
    }
    std::fprintf(f, "\nCELL_TYPES %lld\n", static_cast<long long>(n));
    print_rows(f, n, [&](int64_t) { std::fputs(" 12", f); });
    std::fprintf(f, "CELL_DATA %lld\nSCALARS Resistivity float\nLOOKUP_TABLE default\n", static_cast<long long>(n));
    print_rows(f, n, [&](int64_t b) { std::fprintf(f, " %12.4e", double(ds.rt[b])); });
    return 0;
}

} // namespace

int32_t Save_Inverse_Model_VTK(Data_Set& ds, int32_t iteration)
{
    const bool ip = ds.Data_ip.typeip != 0;
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ip ? "_Iter%d_Res_IP_Model.vtk" : "_Iter%d_Res_Model.vtk", iteration);
    char path[Path_Capacity], electrodes[Path_Capacity];
    if (!Choose_Export_File(ds, suffix, "Output model in VTK File", Filter_Vtk_Files, path)) return -1;
    Update_Progress("Save model in VTK format", 0.0f);
    // A model file that could not be written whole (corners off the grid, or not found) does
    // not take the place of an earlier file either.
    const bool written = Write_Export_File(path, vtk_leftover, [&ds, ip](FILE* f) {
        std::fprintf(f, "# vtk DataFile Version 3.0\n%s\n", ip ? "Model Resistivity and IP" : "Model Resistivity");
        std::fflush(f);
        return write_model(ds, f) == 0;
    });
    if (!written) return 1;
    if (!electrode_path(path, electrodes)) {
        Export_Box("Cannot create file\n%s\n", path);
        return 1;
    }
    if (!write_electrodes(ds, electrodes)) return 1;
    Export_Box("Output elec vtk files are :-\n%s\n%s\n", path, electrodes);
    return 0;
}
