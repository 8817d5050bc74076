// The transform and cut of a block of Jacobian rows, shared by the file compressor and the
// block compressors of the segment Jacobians.
#include "jacobian/compressed_row_block.h"
#include "jacobian/wavelet_compression.h"

#include "core/data_set.h"
#include "core/parallel_loops.h"

#include "platform/memory.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Any earlier buffers are freed first, so a block can be sized again. A multiplier below 1 counts
// as 1, and capacity is set only once every buffer exists.
bool Compressed_Row_Block::Allocate(int64_t rows, int32_t nmodel, int32_t n2, int32_t multiplier)
{
    Release();
    const int64_t room = rows * std::max(1, multiplier);
    raw = Allocate_Array<float>(size_t(room * nmodel) + 1);
    // Each row has two values of room beyond n2; Compress steps through wave with this same
    // stride.
    wave = Allocate_Array<float>(size_t(room * (int64_t(n2) + 2)) + 1);
    values = Allocate_Array<float>(size_t(room * n2) + 1);
    positions = Allocate_Array<int32_t>(size_t(room * n2) + 1);
    counts = Allocate_Array<int64_t>(size_t(room) + 1);
    maxima = Allocate_Array<float>(size_t(room) + 1);
    if (!raw || !wave || !values || !positions || !counts || !maxima) {
        Release();
        return false;
    }
    capacity = room;
    return true;
}

void Compressed_Row_Block::Release()
{
    Release_Array(raw);
    Release_Array(wave);
    Release_Array(values);
    Release_Array(positions);
    Release_Array(counts);
    Release_Array(maxima);
    capacity = kept = 0;
}

// Works in two passes: the first transforms the rows and counts what each keeps, the second packs
// them. The count is not checked against capacity, so the caller must keep within it.
void Compressed_Row_Block::Compress(const Data_Set& ds, int64_t count, int32_t vectorised,
                                    const Wavelet_Record& forward, const float* rows)
{
    const int32_t nmodel = ds.Model_grid.nmodel_blocks, n2 = ds.LS_method.n2;
    const float cut_off = ds.LS_method.cut_off;
    const float* source = rows ? rows : raw;
    const int64_t stride = int64_t(n2) + 2;
#pragma omp parallel for schedule(static) if (count * n2 >= Parallel_Loop_Minimum)
    for (int64_t r = 0; r < count; ++r) {
        float* w = wave + r * stride;
        std::copy(source + r * nmodel, source + (r + 1) * nmodel, w);
        // Pads the row with zeros up to the transform length, which needs n2 to be at least
        // nmodel.
        std::fill(w + nmodel, w + n2, 0.0f);
        Wavelet_Gather_Row(ds, w);
        Wavelet_Transform_Row(vectorised, w, n2, forward);
        float most = 0;
        for (int32_t i = 0; i < n2; ++i) most = std::max(most, std::fabs(w[i]));
        maxima[r] = most;
        const float limit = cut_off * most;
        int64_t c = 0;
        // The comparison is strict, so an all-zero row, whose limit is 0, keeps nothing.
        for (int32_t i = 0; i < n2; ++i)
            if (std::fabs(w[i]) > limit) ++c;
        counts[r] = c;
    }
    // Pack row after row; each row's share starts after the rows before it.
    int64_t start = 0;
    // Counts of 3, 0 and 2 give starts 0, 3, 3 and kept = 5, so the threads below write to
    // separate ranges.
    std::vector<int64_t> first(size_t(count) + 1);
    for (int64_t r = 0; r < count; ++r) {
        first[size_t(r)] = start;
        start += counts[r];
    }
    kept = start;
#pragma omp parallel for schedule(static) if (count * n2 >= Parallel_Loop_Minimum)
    for (int64_t r = 0; r < count; ++r) {
        const float* w = wave + r * stride;
        // Must match the limit of the counting pass exactly, or a row would spill into the next
        // one's share.
        const float limit = cut_off * maxima[r];
        int64_t k = first[size_t(r)];
        for (int32_t i = 0; i < n2; ++i)
            if (std::fabs(w[i]) > limit) {
                values[k] = w[i];
                positions[k++] = i;
            }
    }
}

// Adds to what sens already holds, so totals build up over blocks and the caller must clear it
// before the first. Threads divide the columns, not the rows, so no two update the same sum.
void Add_Absolute_Sums(const float* rows, int64_t count, int32_t nmodel, float* sens)
{
#pragma omp parallel for schedule(static) if (count * nmodel >= Parallel_Loop_Minimum)
    for (int32_t j = 0; j < nmodel; ++j) {
        float s = sens[j];
        for (int64_t r = 0; r < count; ++r) s += std::fabs(rows[r * nmodel + j]);
        sens[j] = s;
    }
}
