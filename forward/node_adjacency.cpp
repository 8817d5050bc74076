// The node graph of the capacitance matrix, built from its compressed rows for the
// fill-reducing ordering.
//
// The rows hold the upper triangle, so every off-diagonal entry (i, j) makes i and j
// neighbours of each other. Each node gets a fixed number of slots; the caller sizes them
// from Largest_Degree_From_CSR, because nodes of tetrahedral transition cells can have more
// neighbours than a hexahedral node's 26.
#include "core/semi_structured.h"
#include "core/trace_file.h"

#include "platform/memory.h"

#include <algorithm>
#include <vector>

int64_t CooMatrix64::Largest_Degree_From_CSR(int64_t n) const
{
    if (n < 1 || !ia || !ja) return 0;
    std::vector<int64_t> degree(static_cast<size_t>(n), 0);
    for (int64_t i = 1; i <= n; ++i)
        for (int64_t p = ia[i - 1]; p < ia[i]; ++p) {
            const int64_t j = ja[p - 1];
            if (j == i || j < 1 || j > n) continue;
            ++degree[i - 1];
            ++degree[j - 1];
        }
    return n > 0 ? *std::max_element(degree.begin(), degree.end()) : 0;
}

void CooMatrix64::Set_Adjacency_From_CSR(int64_t n, int64_t slots, int32_t* xadj, int32_t* adjncy) const
{
    Trace_Line("CooMatrix64::Set_Adjacency_From_CSR\n");
    if (n < 1 || slots < 1) return;
    int32_t* table = Allocate_Array<int32_t>(static_cast<size_t>(n * slots));
    std::vector<int32_t> count(static_cast<size_t>(n), 0);
    if (!table) return;
    auto append = [&](int64_t node, int64_t neighbour) {
        int32_t& c = count[node - 1];
        if (c < slots) table[(node - 1) * slots + c] = static_cast<int32_t>(neighbour);
        ++c;
    };
    for (int64_t i = 1; i <= n; ++i)
        for (int64_t p = ia[i - 1]; p < ia[i]; ++p) {
            const int64_t j = ja[p - 1];
            if (j == i || j < 1 || j > n) continue;
            append(i, j);
            append(j, i);
        }
    const int32_t largest = *std::max_element(count.begin(), count.end());
    Trace_Line("node max adjncy values %d\n", largest);
    xadj[0] = 1;
    int64_t out = 0;
    for (int64_t i = 1; i <= n; ++i) {
        const int32_t c = std::min<int64_t>(count[i - 1], slots);
        for (int32_t k = 0; k < c; ++k) adjncy[out++] = table[(i - 1) * slots + k];
        xadj[i] = static_cast<int32_t>(xadj[i - 1] + c);
    }
    Release_Array(table);
}
