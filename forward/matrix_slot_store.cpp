// The slot store of the capacitance matrix: 36 fixed slots per row for the upper triangle, so
// the assembly needs neither allocation nor locks. An entry lands in the row of its smaller
// node, and the assembly never lets two threads work on elements that share a node, so each
// row is only ever touched by one thread at a time.
#include "core/semi_structured.h"

#include "platform/memory.h"

#include <algorithm>

namespace {

constexpr int32_t Slots_Per_Row = 36;

} // namespace

int32_t CooMatrix64::Allocate_Slots(int64_t order, int32_t complex_values)
{
    Release_Slots();
    n = std::max<int64_t>(order, 0);
    cmplx = complex_values;
    num_diags = Slots_Per_Row;
    capacity = 37 * n;
    overflow = 0;
    count = 0;
    // Fresh pages are zero-filled: every row starts empty.
    const size_t slots = static_cast<size_t>(capacity) + 1;
    columns = Allocate_Array<int64_t>(slots);
    if (cmplx)
        values_cmplx = Allocate_Array<double>(2 * slots);
    else
        values = Allocate_Array<double>(slots);
    row_count = Allocate_Array<int64_t>(static_cast<size_t>(n) + 1);
    if (columns && (values || values_cmplx) && row_count) return 0;
    Release_Slots();
    return 1;
}

void CooMatrix64::Release_Slots()
{
    Release_Array(columns);
    Release_Array(values);
    Release_Array(values_cmplx);
    Release_Array(row_count);
    capacity = 0;
}

int32_t CooMatrix64::Add_Entry(int32_t i, int32_t j, float re, float im)
{
    const int64_t r = std::min(i, j), c = std::max(i, j);
    if (r < 1 || r > n || c < 1 || c > n || !row_count) return 1;
    int64_t& used = row_count[r - 1];
    // A full row refuses every further entry, also one for a column it already holds.
    if (used >= num_diags) {
#pragma omp atomic write
        overflow = 1;
        return 1;
    }
    const int64_t first = int64_t(num_diags) * (r - 1);
    int64_t* row = columns + first;
    int64_t s = 0;
    while (s < used && row[s] != c) ++s;
    const int64_t slot = first + s;
    if (s == used) {
        row[s] = c;
        ++used;
        if (cmplx) {
            values_cmplx[2 * slot] = double(re);
            values_cmplx[2 * slot + 1] = double(im);
        } else {
            values[slot] = double(re);
        }
    } else if (cmplx) {
        values_cmplx[2 * slot] += double(re);
        values_cmplx[2 * slot + 1] += double(im);
    } else {
        values[slot] += double(re);
    }
    return 0;
}
