// The nodes of the rectangular (main) mesh as the adaptive mesh sees them, and the map from
// main nodes to the nearest adaptive node.
//
// Set_Nodes_Main copies the x and y of every main node and gives every node of a layer the z
// line of that layer, moved by its column's offset where the mesh follows the surface
// (mesh/surface_columns.h). Calculate_Nodes_Main_Int_Pos turns them into integer thousandths (the
// program's test of "same position") and keeps their minima and ranges, the radices of the
// position keys of the node numbering.
//
// Map_Sparse_Adaptive_to_Main_Nearest finds for every adaptive node the nearest x and y line
// of the main mesh and the nearest z line of that node column (smallest absolute difference, the lowest index on ties, the first
// line closer than 1e-6 taken at once) and records the adaptive node at that main node.
// Several adaptive nodes can share a nearest main node; the one nearest to it wins, the lowest
// node number on ties, so the map does not depend on the thread count and an adaptive node
// that sits on a main node always owns it.
#include "core/array_helpers.h"
#include "core/data_set.h"
#include "core/parallel_loops.h"
#include "core/rounding.h"
#include "mesh/main_mesh_nodes.h"

#include "platform/memory.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double close_enough = 1e-6;

// The search rule over lines[0 .. n - 1] in any order, line by line.
int32_t Nearest_Line_Scan(const float* lines, int32_t n, float value)
{
    int32_t best = 0;
    double best_difference = std::fabs(double(value) - lines[0]);
    if (best_difference < close_enough) return 0;
    for (int32_t i = 1; i < n; ++i) {
        const double d = std::fabs(double(value) - lines[i]);
        if (d < best_difference) {
            best_difference = d;
            best = i;
        }
        if (d < close_enough) break;
    }
    return best;
}

// The same rule over ascending lines, by bisection. Below the first line not below the value
// the differences fall with the index and above it they grow, so the scan only has to start
// at the first line of the valley (stepping back over lines closer than 1e-6 and over equal
// differences, which the scan would meet first) and stop once the differences grow again.
int32_t Nearest_Line_Sorted(const float* lines, int32_t n, float value)
{
    const int32_t p = static_cast<int32_t>(std::lower_bound(lines, lines + n, value) - lines);
    auto difference = [&](int32_t i) { return std::fabs(double(value) - lines[i]); };
    int32_t lo = p > 0 ? p - 1 : 0;
    while (lo > 0 && (difference(lo - 1) < close_enough || difference(lo - 1) == difference(lo))) --lo;
    int32_t best = lo;
    double best_difference = difference(lo);
    if (best_difference < close_enough) return best;
    for (int32_t i = lo + 1; i < n; ++i) {
        const double d = difference(i);
        if (d < best_difference) {
            best_difference = d;
            best = i;
        }
        if (d < close_enough) break;
        if (i >= p && d > best_difference) break;
    }
    return best;
}

bool Ascending(const float* lines, int32_t n)
{
    for (int32_t i = 0; i + 1 < n; ++i)
        if (!(lines[i] <= lines[i + 1])) return false;
    return true;
}

int32_t Nearest_Line(const float* lines, int32_t n, bool ascending, float value)
{
    return ascending ? Nearest_Line_Sorted(lines, n, value) : Nearest_Line_Scan(lines, n, value);
}

} // namespace

int32_t Nearest_Mesh_Line_Scan(const float* lines, int32_t n, float value)
{
    return Nearest_Line_Scan(lines, n, value);
}
int32_t Nearest_Mesh_Line(const float* lines, int32_t n, float value)
{
    return Nearest_Line(lines, n, Ascending(lines, n), value);
}

int64_t Data_Set::Set_Nodes_Main(int32_t lx, int32_t ly, int32_t lz, int32_t nwater, float* xmain_out,
                                 float* ymain_out, float* zmain_out, const float* zlines, const float* offsets)
{
    const int64_t layer = int64_t(lx) * ly;
    const int64_t layers = int64_t(lz) + nwater;
    const int64_t count = layer * layers;
    if (lx < 1 || ly < 1 || layers < 1 || count > Model_grid.nodes_max) return 0;
    if (!xmain_out || !ymain_out || !zmain_out || !zlines || !Model_grid.xnodet || !Model_grid.ynodet) return 0;
    const float* xnodet = Model_grid.xnodet;
    const float* ynodet = Model_grid.ynodet;
#pragma omp parallel for schedule(static) if (count > Parallel_Loop_Minimum)
    for (int64_t k = 0; k < layers; ++k) {
        const int64_t first = k * layer;
        for (int64_t n = first; n < first + layer; ++n) {
            xmain_out[n] = xnodet[n];
            ymain_out[n] = ynodet[n];
            zmain_out[n] = offsets ? zlines[k] + offsets[n] : zlines[k];
        }
    }
    return count;
}

int32_t Data_Set::Calculate_Nodes_Main_Int_Pos(int64_t n, const float* xmain_in, const float* ymain_in,
                                               const float* zmain_in)
{
    int32_t* xmain_int = elec_cell_x;
    int32_t* ymain_int = elec_cell_y;
    int32_t* zmain_int = elec_cell_z;
    if (n < 1 || n > 2 * int64_t(Data_lim_sys.nodes_max)) return 1;
    if (!xmain_int || !ymain_int || !zmain_int || !xmain_in || !ymain_in || !zmain_in) return 1;

#pragma omp parallel for schedule(static) if (n > Parallel_Loop_Minimum)
    for (int64_t i = 0; i < n; ++i) {
        xmain_int[i] = round_thousand(xmain_in[i]);
        ymain_int[i] = round_thousand(ymain_in[i]);
        zmain_int[i] = round_thousand(zmain_in[i]);
    }
    int32_t xmax = 0, ymax = 0, zmax = 0;
    xmini = find_min_max_int(n, xmain_int, xmax);
    ymini = find_min_max_int(n, ymain_int, ymax);
    zmini = find_min_max_int(n, zmain_int, zmax);
    xrangei = int64_t(xmax) - xmini;
    yrangei = int64_t(ymax) - ymini;
    zrangi = int64_t(zmax) - zmini;
    const int32_t x0 = xmini, y0 = ymini, z0 = zmini;
#pragma omp parallel for schedule(static) if (n > Parallel_Loop_Minimum)
    for (int64_t i = 0; i < n; ++i) {
        xmain_int[i] -= x0;
        ymain_int[i] -= y0;
        zmain_int[i] -= z0;
    }
    return 0;
}

int32_t Data_Set::Map_Sparse_Adaptive_to_Main_Nearest()
{
    SemiStructured& ss = Semistructured;
    if (!ss.node_main_ss) return 0;
    for (int64_t m = 0; m < ss.number_nodes_main; ++m) ss.node_main_ss[m] = -1;

    const int32_t lx = ss.lx, ly = ss.ly, layers = ss.lz + ss.nwater;
    const int64_t nodes = ss.number_nodes_ss;
    const int64_t main_nodes = int64_t(lx) * ly * layers;
    if (nodes < 1 || lx < 1 || ly < 1 || layers < 1 || main_nodes > ss.number_nodes_main) return 0;
    if (!xmain || !ymain || !zmain || !ss.xnode || !ss.ynode || !ss.znode) return 0;

    // The z lines of every node column (column by column) where the columns follow the
    // surface; a flat mesh has one table for all.
    const int64_t layer = int64_t(lx) * ly;
    bool flat = true;
    for (int64_t m = 1; m < main_nodes && flat; ++m) flat = zmain[m] == zmain[(m / layer) * layer];
    const int64_t tables = flat ? 1 : layer;

    float* xl = Allocate_Array<float>(lx);
    float* yl = Allocate_Array<float>(ly);
    float* zl = Allocate_Array<float>(static_cast<size_t>(tables * layers));
    int32_t* nearest = Allocate_Array<int32_t>(static_cast<size_t>(nodes));
    if (!xl || !yl || !zl || !nearest) {
        Report_Allocation_Failure("the map to the main mesh", "mesh line tables\nnearest main nodes\n");
    } else {
        for (int32_t i = 0; i < lx; ++i) xl[i] = xmain[i];
        for (int32_t j = 0; j < ly; ++j) yl[j] = ymain[int64_t(j) * lx];
        bool z_up = true;
        for (int64_t c = 0; c < tables; ++c) {
            float* column = zl + c * layers;
            for (int32_t k = 0; k < layers; ++k) column[k] = zmain[int64_t(k) * layer + c];
            z_up = z_up && Ascending(column, layers);
        }
        const bool x_up = Ascending(xl, lx), y_up = Ascending(yl, ly);
        const float* xn = ss.xnode;
        const float* yn = ss.ynode;
        const float* zn = ss.znode;
#pragma omp parallel for schedule(static) if (nodes > Parallel_Loop_Minimum)
        for (int64_t j = 0; j < nodes; ++j) {
            const int32_t ix = Nearest_Line(xl, lx, x_up, xn[j]);
            const int32_t iy = Nearest_Line(yl, ly, y_up, yn[j]);
            const float* column = flat ? zl : zl + (int64_t(iy) * lx + ix) * layers;
            const int32_t iz = Nearest_Line(column, layers, z_up, zn[j]);
            nearest[j] = static_cast<int32_t>(node_index_ijk(ix + 1, iy + 1, iz + 1, lx, ly));
        }
        // Claims in node order: a later node takes a main node only when it is strictly nearer.
        auto distance = [&](int64_t j, int64_t m) {
            const double dx = double(xn[j]) - xmain[m], dy = double(yn[j]) - ymain[m], dz = double(zn[j]) - zmain[m];
            return dx * dx + dy * dy + dz * dz;
        };
        for (int64_t j = 0; j < nodes; ++j) {
            const int32_t m = nearest[j];
            const int32_t holder = ss.node_main_ss[m];
            if (holder < 0 || distance(j, m) < distance(holder, m)) ss.node_main_ss[m] = static_cast<int32_t>(j);
        }
    }
    Release_Array(xl);
    Release_Array(yl);
    Release_Array(zl);
    Release_Array(nearest);
    return 0;
}
