// Dispatch and thread split of the factorisation's trapezoid updates.
//
// An update is cut into tiles of up to four target columns and a run of rows, listed row
// run by row run; a large update hands them out in contiguous ranges (Split_Factor_Work),
// so a thread works on neighbouring column groups of the same rows and keeps those source
// rows in its cache. The sources are taken in slices of a few hundred: every tile of a
// range takes one slice before any takes the next, so the slice's rows stay in the core's
// own cache while all its column groups read them. Without the slices the rows of an update
// from a wide supernode (thousands of sources) did not fit that cache and every column
// group read them again from the shared cache, which all the threads then waited on. Small
// updates run on the calling thread. Each target value is one running sum over the sources
// in order, kept in the target between slices, so neither the split nor the slices change
// anything in the result.
#include "forward/factor_kernels.h"

#include "forward/block_solver.h"

#include <omp.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int64_t group_columns = 4;
constexpr int64_t tile_rows = 144;
// Sources of one slice: 144 rows of 256 columns (147 KiB) and the column groups' own rows
// fit a core's cache beside the targets.
constexpr int64_t slice_sources = 256;

struct Tile {
    int64_t c0, nc, i0, i1;
};

// run(tile, k0, count): the tile's sum over sources k0 .. k0+count-1.
template <class Run>
void split_update(int64_t nsrc, int64_t nt, int64_t rows, Run run)
{
    if (nt < 1 || rows < 1 || nsrc < 1) return;
    const double work = double(nsrc) * double(nt) * (double(rows) - 0.5 * double(nt));
    if (!Factor_Work_Is_Split(work)) {
        for (int64_t r0 = 0; r0 < rows; r0 += tile_rows) {
            const int64_t r1 = std::min(rows, r0 + tile_rows);
            for (int64_t k0 = 0; k0 < nsrc; k0 += slice_sources)
                for (int64_t c0 = 0; c0 < nt && c0 < r1; c0 += group_columns)
                    run(Tile{c0, std::min(group_columns, nt - c0), std::max(r0, c0), r1}, k0,
                        std::min(slice_sources, nsrc - k0));
        }
        return;
    }
    std::vector<Tile> tiles;
    tiles.reserve(static_cast<size_t>((rows / tile_rows + 1) * (nt / group_columns + 1)));
    // Row runs outside, column groups inside: the source rows of a run stay in cache while
    // every group of target columns takes them.
    for (int64_t r0 = 0; r0 < rows; r0 += tile_rows) {
        const int64_t r1 = std::min(rows, r0 + tile_rows);
        for (int64_t c0 = 0; c0 < nt && c0 < r1; c0 += group_columns)
            tiles.push_back(Tile{c0, std::min(group_columns, nt - c0), std::max(r0, c0), r1});
    }
    Split_Factor_Work(static_cast<int64_t>(tiles.size()), work, [&](int64_t begin, int64_t end) {
        for (int64_t k0 = 0; k0 < nsrc; k0 += slice_sources)
            for (int64_t t = begin; t < end; ++t)
                run(tiles[static_cast<size_t>(t)], k0, std::min(slice_sources, nsrc - k0));
    });
}

// The tiles of target columns c_lo .. c_hi-1 alone, on the calling thread, in the order of
// the whole update's tiles.
template <class Run>
void for_column_tiles(int64_t nsrc, int64_t c_lo, int64_t c_hi, int64_t rows, Run run)
{
    for (int64_t r0 = c_lo; r0 < rows; r0 += tile_rows) {
        const int64_t r1 = std::min(rows, r0 + tile_rows);
        for (int64_t k0 = 0; k0 < nsrc; k0 += slice_sources)
            for (int64_t c0 = c_lo; c0 < c_hi && c0 < r1; c0 += group_columns)
                run(Tile{c0, std::min(group_columns, c_hi - c0), std::max(r0, c0), r1}, k0,
                    std::min(slice_sources, nsrc - k0));
    }
}

Factor_Kernel_Table make_table(int32_t level)
{
    switch (level) {
    case 1: return {1, tile_real_sse, tile_cmplx_sse};
    case 2: return {2, tile_real_avx, tile_cmplx_avx};
    case 3: return {3, tile_real_avx2, tile_cmplx_avx2};
    case 4: return {4, tile_real_avx512, tile_cmplx_avx512};
    default: return {0, tile_real_scalar, tile_cmplx_scalar};
    }
}

} // namespace

const Factor_Kernel_Table& Factor_Kernels(int32_t level)
{
    static const Factor_Kernel_Table tables[5] = {make_table(0), make_table(Block_Solver_Level(1)),
                                                  make_table(Block_Solver_Level(2)), make_table(Block_Solver_Level(3)),
                                                  make_table(Block_Solver_Level(4))};
    return tables[std::clamp(level, 0, 4)];
}

void Trapezoid_Update_Real(const Factor_Kernel_Table& k, int64_t nsrc, const float* const* src, int64_t nt,
                           float* const* tgt, int64_t rows)
{
    split_update(nsrc, nt, rows, [&](const Tile& t, int64_t k0, int64_t count) {
        k.tile_real(count, src + k0, tgt, t.c0, t.nc, t.i0, t.i1);
    });
}

void Trapezoid_Columns_Real(const Factor_Kernel_Table& k, int64_t nsrc, const float* const* src, int64_t c_lo,
                            int64_t c_hi, float* const* tgt, int64_t rows)
{
    for_column_tiles(nsrc, c_lo, c_hi, rows, [&](const Tile& t, int64_t k0, int64_t count) {
        k.tile_real(count, src + k0, tgt, t.c0, t.nc, t.i0, t.i1);
    });
}

void Trapezoid_Columns_Cmplx(const Factor_Kernel_Table& k, int64_t nsrc, const float* const* src_r,
                             const float* const* src_i, int64_t c_lo, int64_t c_hi, float* const* tgt_r,
                             float* const* tgt_i, int64_t rows)
{
    for_column_tiles(nsrc, c_lo, c_hi, rows, [&](const Tile& t, int64_t k0, int64_t count) {
        k.tile_cmplx(count, src_r + k0, src_i + k0, tgt_r, tgt_i, t.c0, t.nc, t.i0, t.i1);
    });
}

void Trapezoid_Update_Cmplx(const Factor_Kernel_Table& k, int64_t nsrc, const float* const* src_r,
                            const float* const* src_i, int64_t nt, float* const* tgt_r, float* const* tgt_i,
                            int64_t rows)
{
    split_update(nsrc, nt, rows, [&](const Tile& t, int64_t k0, int64_t count) {
        k.tile_cmplx(count, src_r + k0, src_i + k0, tgt_r, tgt_i, t.c0, t.nc, t.i0, t.i1);
    });
}
