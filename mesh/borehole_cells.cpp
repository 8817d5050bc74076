// Where the adaptive mesh of a survey with buried electrodes is fine. The electrodes' levels
// reach down the holes, but the fine horizontal division they need does not reach across the
// whole lattice: the potential of a buried source varies fastest within a few electrode
// spacings of the hole, and the current between holes flows through the ground between them.
// So the blocks the holes stand in or touch, the blocks between the holes and those within
// `Reach_Spacings` electrode spacings of a hole (buffer blocks too, for holes on the outer grid
// lines) keep the fine division down the electrode levels; one ring of the 2-node class steps
// down to the surface survey's divisions everywhere else, which coarsen below the surface as
// they do without buried electrodes. Every level's divisions differ by at most one class
// between side neighbours, as the transition cells need.
#include "mesh/borehole_cells.h"

#include <algorithm>
#include <cmath>

namespace {

// A hole is fine within this many of its electrode spacings (at least the next block).
constexpr double Reach_Spacings = 2.0;

// The blocks of one direction within `reach` of a hole at `at` (1-based block indexes, `first`
// the block index of the first model column): `low` to `high`. The walk from the hole crosses
// model cells by their widths and buffer blocks by the width of the edge cell (the lattice
// makes its first buffer block about as wide, the others are wider: a block more at most).
void Blocks_Within(const double* grid, int32_t ngrid, int32_t first, double at, double reach, int32_t& low,
                   int32_t& high)
{
    const int32_t cells = ngrid - 1;
    auto width = [&](int32_t c) { return grid[std::clamp(c, 0, cells - 1) + 1] - grid[std::clamp(c, 0, cells - 1)]; };
    const double tolerance = 1e-3 * (grid[cells] - grid[0]) / cells;
    int32_t c = 0;
    while (c + 1 < cells && at > grid[c + 1]) ++c;
    // The block the hole stands in, and the one across a grid line it stands on.
    low = high = c;
    double below = at - grid[c], above = grid[c + 1] - at;
    if (below <= tolerance) below = 0;
    if (above <= tolerance) above = 0, high = c + 1;
    if (below == 0) low = c - 1, below = width(c - 1);
    if (above == 0) above = width(high);
    while (below < reach && low > 1 - first) below += width(--low);
    while (above < reach && high < cells - 1 + first) above += width(++high);
    low += first;
    high += first;
}

double Narrowest_Cell(const Model_Grid& g)
{
    double narrowest = 1e30;
    if (!g.xgrid || !g.ygrid) return narrowest;
    for (int32_t c = 0; c + 1 < g.ngridx; ++c) narrowest = std::min(narrowest, g.xgrid[c + 1] - g.xgrid[c]);
    for (int32_t r = 0; r + 1 < g.ngridy; ++r) narrowest = std::min(narrowest, g.ygrid[r + 1] - g.ygrid[r]);
    return narrowest;
}

int32_t Face_Division(int32_t mark, int32_t face, int32_t E)
{
    if (mark == 1) return face <= E ? 4 : face <= E + 3 ? 2 : 1;
    if (mark == 0) return face <= E ? 2 : 1;
    return 1;
}

} // namespace

void Grade_Block_Marks(std::vector<int8_t>& marks, int32_t nx, int32_t ny)
{
    for (bool changed = true; changed;) {
        changed = false;
        for (int32_t i = 0; i < ny; ++i)
            for (int32_t k = 0; k < nx; ++k) {
                int8_t& m = marks[size_t(i) * nx + k];
                int32_t finest = -1;
                if (k > 0) finest = std::max<int32_t>(finest, marks[size_t(i) * nx + k - 1]);
                if (k + 1 < nx) finest = std::max<int32_t>(finest, marks[size_t(i) * nx + k + 1]);
                if (i > 0) finest = std::max<int32_t>(finest, marks[size_t(i - 1) * nx + k]);
                if (i + 1 < ny) finest = std::max<int32_t>(finest, marks[size_t(i + 1) * nx + k]);
                if (finest - 1 > m) {
                    m = static_cast<int8_t>(finest - 1);
                    changed = true;
                }
            }
    }
}

std::vector<int8_t> Surface_Block_Marks(const Model_Grid& g, int32_t nx, int32_t ny, const int32_t* cell_marks)
{
    std::vector<int8_t> marks(size_t(std::max(nx, 0)) * std::max(ny, 0), -1);
    const int32_t columns = g.ngridx - 1, rows = g.ngridy - 1, rings = g.Marked_Buffer_Rings();
    // The blocks over the grid's spacing kept beyond a grid of one interval take the mark too.
    const int32_t rings_x = std::max(rings, g.Narrow_Grid_Cells(g.ngridx, g.ixfirst, g.ixfirst_normal));
    const int32_t rings_y = std::max(rings, g.Narrow_Grid_Cells(g.ngridy, g.jyfirst, g.jyfirst_normal));
    for (int32_t i = 1; i <= ny; ++i)
        for (int32_t k = 1; k <= nx; ++k) {
            const int32_t c = k - g.ixfirst, r = i - g.jyfirst;
            if (c < -rings_x || c >= columns + rings_x || r < -rings_y || r >= rows + rings_y) continue;
            const int32_t column = std::clamp(c, 0, columns - 1), row = std::clamp(r, 0, rows - 1);
            const int32_t mark = cell_marks ? std::clamp(cell_marks[column + row * columns], -1, 1) : 1;
            marks[size_t(i - 1) * nx + (k - 1)] = static_cast<int8_t>(mark);
        }
    Grade_Block_Marks(marks, nx, ny);
    return marks;
}

std::vector<int8_t> Borehole_Block_Marks(const Model_Grid& g, int32_t nx, int32_t ny)
{
    std::vector<int8_t> marks(size_t(std::max(nx, 0)) * std::max(ny, 0), -1);
    if (g.borehole_places.empty() || !g.xgrid || !g.ygrid || g.ngridx < 2 || g.ngridy < 2 || marks.empty())
        return marks;
    int32_t k1 = nx, k2 = 1, i1 = ny, i2 = 1;
    for (const Model_Grid::Borehole_Place& p : g.borehole_places) {
        int32_t low = 0, high = 0, left = 0, right = 0;
        const double reach = Reach_Spacings * p.spacing;
        Blocks_Within(g.xgrid, g.ngridx, g.ixfirst, p.x, reach, low, high);
        Blocks_Within(g.ygrid, g.ngridy, g.jyfirst, p.y, reach, left, right);
        k1 = std::min(k1, low);
        k2 = std::max(k2, high);
        i1 = std::min(i1, left);
        i2 = std::max(i2, right);
    }
    // The holes' blocks, those between them and those within reach of them.
    k1 = std::max(1, k1), k2 = std::min(nx, k2);
    i1 = std::max(1, i1), i2 = std::min(ny, i2);
    for (int32_t i = i1; i <= i2; ++i)
        for (int32_t k = k1; k <= k2; ++k) marks[size_t(i - 1) * nx + (k - 1)] = 1;
    Grade_Block_Marks(marks, nx, ny);
    return marks;
}

int32_t Borehole_Cells::Division(int32_t k, int32_t i, int32_t face) const
{
    const size_t b = size_t(i - 1) * nx + (k - 1);
    return std::max(Face_Division(surface[b], face, surface_levels), Face_Division(holes[b], face, hole_levels));
}

double Borehole_Cells::Node_Count(int32_t faces, const std::vector<float>& z) const
{
    // The runs of element levels the far blocks take as one, as Far_Level_Runs lays them out
    // from the ground levels (the model layers, not known here, may cut them shorter); a mesh
    // of levels of its own without holes (a tank's) has none.
    std::vector<int32_t> run_end(size_t(std::max(faces, 0)) + 1, 0);
    for (int32_t L = 1; L < faces; ++L) run_end[size_t(L)] = L;
    const bool any_hole = std::any_of(holes.begin(), holes.end(), [](int8_t m) { return m >= 0; });
    const int32_t levels = any_hole ? faces - 1 : 0;
    auto top = [&](int32_t L) -> double {
        const int64_t ground = int64_t(L) - 1 - water;
        return ground >= 0 && size_t(ground) < z.size() ? double(z[size_t(ground)]) : -1e30;
    };
    for (int32_t L = std::max(surface_levels + 4, water + 1); L < levels;) {
        int32_t end = L;
        while (end + 1 < levels && end + 1 - L < Longest_Run && top(L) > -1e29 && top(end + 2) > -1e29 &&
               top(end + 2) - top(L) <= narrowest_cell)
            ++end;
        run_end[size_t(L)] = end;
        for (int32_t q = L + 1; q <= end; ++q) run_end[size_t(q)] = 0;
        L = end + 1;
    }
    // Every node level counted as the distinct points of its blocks' divisions, on a lattice of
    // quarter blocks: the lines shared by neighbours, the sides where a block of 4 meets one
    // of 2, and the outer rows all counted once. Inside a run the tall blocks have no nodes.
    const int32_t wx = 4 * nx + 1, wy = 4 * ny + 1;
    std::vector<uint8_t> point(size_t(wx) * wy), tall(size_t(nx) * ny), single(size_t(nx) * ny);
    double nodes = 0;
    int32_t run_first = 0, run_last = 0;
    for (int32_t f = 1; f <= faces; ++f) {
        if (f < faces && run_end[size_t(f)] > f) {
            run_first = f;
            run_last = run_end[size_t(f)];
            for (int32_t i = 1; i <= ny; ++i)
                for (int32_t k = 1; k <= nx; ++k) {
                    bool one = holes[size_t(i - 1) * nx + (k - 1)] < 0;
                    for (int32_t q = run_first; one && q <= run_last + 1; ++q) one = Division(k, i, q) == 1;
                    single[size_t(i - 1) * nx + (k - 1)] = one ? 1 : 0;
                }
            for (int32_t i = 1; i <= ny; ++i)
                for (int32_t k = 1; k <= nx; ++k) {
                    bool all = true;
                    for (int32_t ii = std::max(i - 1, 1); ii <= std::min(i + 1, ny); ++ii)
                        for (int32_t kk = std::max(k - 1, 1); kk <= std::min(k + 1, nx); ++kk)
                            all = all && single[size_t(ii - 1) * nx + (kk - 1)];
                    tall[size_t(i - 1) * nx + (k - 1)] = all ? 1 : 0;
                }
        } else if (f > run_last) {
            run_first = run_last = 0;
        }
        const bool inside = run_first > 0 && f > run_first && f <= run_last;
        std::fill(point.begin(), point.end(), 0);
        for (int32_t i = 1; i <= ny; ++i)
            for (int32_t k = 1; k <= nx; ++k) {
                if (inside && tall[size_t(i - 1) * nx + (k - 1)]) continue;
                const int32_t d = Division(k, i, f), step = 4 / d;
                for (int32_t b = 0; b <= 4; b += step)
                    for (int32_t a = 0; a <= 4; a += step) point[size_t(4 * (i - 1) + b) * wx + 4 * (k - 1) + a] = 1;
            }
        for (const uint8_t p : point) nodes += p;
    }
    return nodes;
}

std::vector<int32_t> Far_Level_Runs(const Model_Grid& g, const SemiStructured& ss, const float* zlines)
{
    const int32_t levels = ss.nblk_z;
    std::vector<int32_t> run_end(size_t(std::max(levels, 0)) + 2, 0);
    for (int32_t L = 1; L <= levels; ++L) run_end[size_t(L)] = L;
    if (!ss.block_layer_map || levels < 2 || g.ngridx < 2 || g.ngridy < 2 || !g.xgrid || !g.ygrid) return run_end;
    const double narrowest = Narrowest_Cell(g);
    // The model layer of a level (its first cell's model block), -1 below the layers.
    const int64_t cells = int64_t(g.ngridx - 1) * (g.ngridy - 1);
    auto layer = [&](int32_t L) -> int64_t {
        const int64_t at = cells * (L - 1) - int64_t(g.nwater) * cells;
        if (at < 0 || at >= ss.nblocks_mesh) return -2;
        const int32_t m = ss.block_layer_map[at];
        return m > 0 ? (m - 1) / cells : -1;
    };
    // Below the surface zones' last transition; the last level keeps the bottom's side flag.
    const int32_t first = ss.nmeshz4 + g.nwater + 4;
    for (int32_t L = std::max(first, g.nwater + 1); L < levels;) {
        int32_t end = L;
        while (end + 1 < levels && end + 1 - L < Longest_Run && layer(end + 1) == layer(L) &&
               double(zlines[end + 1]) - zlines[L - 1] <= narrowest)
            ++end;
        run_end[size_t(L)] = end;
        for (int32_t q = L + 1; q <= end; ++q) run_end[size_t(q)] = 0;
        L = end + 1;
    }
    return run_end;
}

Borehole_Cells Make_Borehole_Cells(const Model_Grid& g, std::vector<int8_t> surface, int32_t nx, int32_t ny,
                                   int32_t surface_levels, int32_t hole_levels)
{
    Borehole_Cells cells;
    cells.nx = nx;
    cells.ny = ny;
    cells.surface_levels = surface_levels;
    cells.hole_levels = hole_levels;
    cells.water = g.nwater;
    cells.narrowest_cell = Narrowest_Cell(g);
    cells.surface = std::move(surface);
    cells.holes = Borehole_Block_Marks(g, nx, ny);
    return cells;
}
