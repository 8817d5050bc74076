// Adds the capacitance matrix's compressed rows into the block factor's storage.
//
// The rows hold the upper triangle in mesh numbering; after the permutation an entry may
// fall on either side of the diagonal, so its place is looked up in the new column of the
// smaller new number (L is lower triangular). The rows of a column are ascending, so the
// lookup is a binary search of that column's row indices; no index map is built. An entry found in neither has no place in
// the factor's structure: it is counted, and the rest of its row is skipped.
#include "core/semi_structured.h"
#include "core/trace_file.h"

#include <algorithm>

namespace {
// Position (0-based in lnz) of row r in column k below its diagonal, or -1.
int64_t find_below(const Blkfct_Solver& f, int64_t k, int64_t r)
{
    const int64_t first = f.lnz_start[k - 1], length = f.lnz_start[k] - first - 1;
    const int64_t* rows = f.lindx + f.sub_start[k - 1] - 1;
    const int64_t* hit = std::lower_bound(rows, rows + length, r);
    if (hit == rows + length || *hit != r) return -1;
    return first + (hit - rows); // first is 1-based: first + t is the 0-based position of entry t + 1
}
} // namespace

int64_t SemiStructured::Copy_Cap_Matrix_Blkfct(int64_t n)
{
    Trace_Line("SemiStructured::Copy_Cap_Matrix_Blkfct() ipcmplx %d n %d\n", ipcmplx, static_cast<int32_t>(n));
    const CooMatrix64& m = coomatrix64;
    Blkfct_Solver& f = Blkfct;
    const bool complex_values = ipcmplx >= 1;
    int64_t errors = 0, reached = 0;
    // Every entry has its own place (the rows hold each pair of nodes once), so the rows are
    // added side by side.
#pragma omp parallel for schedule(dynamic, 4096) reduction(+ : errors) reduction(max : reached)
    for (int64_t j = 1; j <= n; ++j) {
        for (int64_t p = m.ia[j - 1]; p < m.ia[j]; ++p) {
            reached = std::max(reached, p);
            const int64_t col = m.ja[p - 1];
            const int64_t r = f.invp[j - 1], k = f.invp[col - 1];
            int64_t at;
            if (r == k) {
                at = f.lnz_start[k - 1] - 1;
            } else {
                at = r > k ? find_below(f, k, r) : find_below(f, r, k);
            }
            if (at < 0) {
                ++errors;
                break;
            }
            if (complex_values) {
                f.lnz[at] += m.a_cmplx[2 * (p - 1)];
                f.lnz_i[at] += m.a_cmplx[2 * (p - 1) + 1];
            } else {
                f.lnz[at] += m.a[p - 1];
            }
        }
    }
    Trace_Line("SemiStructured::Copy_Cap_Matrix_Blkfct() ierr %d jj %lld\n", static_cast<int32_t>(errors),
               static_cast<long long>(reached));
    return errors;
}
