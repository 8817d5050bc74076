// Dispatch and thread split of the factorisation's trapezoid updates.
//
// A large update is cut into tiles of up to four target columns and a run of rows; the
// tiles are listed row run by row run and handed out in contiguous ranges, so a thread
// works on neighbouring column groups of the same rows and keeps those source rows in its
// cache. Small updates run on the calling thread: opening a parallel region costs more than
// they do. Each target value is computed by one tile in a fixed order of sources, so the
// split changes nothing in the result.
#include "forward/factor_kernels.h"

#include "forward/block_solver.h"

#include <omp.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int64_t group_columns = 4;
constexpr int64_t tile_rows = 144;
constexpr double parallel_flops = 400000.0;

struct Tile {
    int64_t c0, nc, i0, i1;
};

template <class Run>
void split_update(int64_t nsrc, int64_t nt, int64_t rows, Run run)
{
    if (nt < 1 || rows < 1 || nsrc < 1) return;
    const double work = double(nsrc) * double(nt) * (double(rows) - 0.5 * double(nt));
    const int threads = omp_get_max_threads();
    if (threads < 2 || work < parallel_flops) {
        // Row runs outside, column groups inside: the source rows of a run stay in cache
        // while every group of target columns takes them.
        for (int64_t r0 = 0; r0 < rows; r0 += tile_rows) {
            const int64_t r1 = std::min(rows, r0 + tile_rows);
            for (int64_t c0 = 0; c0 < nt && c0 < r1; c0 += group_columns)
                run(Tile{c0, std::min(group_columns, nt - c0), std::max(r0, c0), r1});
        }
        return;
    }
    std::vector<Tile> tiles;
    tiles.reserve(static_cast<size_t>((rows / tile_rows + 1) * (nt / group_columns + 1)));
    for (int64_t r0 = 0; r0 < rows; r0 += tile_rows) {
        const int64_t r1 = std::min(rows, r0 + tile_rows);
        for (int64_t c0 = 0; c0 < nt && c0 < r1; c0 += group_columns)
            tiles.push_back(Tile{c0, std::min(group_columns, nt - c0), std::max(r0, c0), r1});
    }
    const int64_t count = static_cast<int64_t>(tiles.size());
#pragma omp parallel for schedule(static)
    for (int64_t t = 0; t < count; ++t) run(tiles[t]);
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
    split_update(nsrc, nt, rows, [&](const Tile& t) { k.tile_real(nsrc, src, tgt, t.c0, t.nc, t.i0, t.i1); });
}

void Trapezoid_Update_Cmplx(const Factor_Kernel_Table& k, int64_t nsrc, const float* const* src_r,
                            const float* const* src_i, int64_t nt, float* const* tgt_r, float* const* tgt_i,
                            int64_t rows)
{
    split_update(nsrc, nt, rows,
                 [&](const Tile& t) { k.tile_cmplx(nsrc, src_r, src_i, tgt_r, tgt_i, t.c0, t.nc, t.i0, t.i1); });
}
