// Sort of 64-bit keys together with their 1-based positions, ascending or descending.
//
// Descending order sorts the keys' bitwise complements (~k = -k - 1) ascending and turns them
// back: the complement reverses the order of every int64 value and is its own inverse, where
// negation would overflow on the smallest integer.
#include "mesh/model_block_services.h"

#include "core/sorting.h"

int32_t Sort_Long_Array_Index(int32_t ascending, int64_t* keys, int64_t* index, int64_t n)
{
    if (n < 1) return 0;
    for (int64_t i = 0; i < n; ++i) index[i] = i + 1;
    if (ascending == 0)
        for (int64_t i = 0; i < n; ++i) keys[i] = ~keys[i];
    sortlonglong_qs_omp(keys, index, 0, n - 1);
    int32_t out_of_order = 0;
    for (int64_t i = 1; i < n; ++i)
        if (keys[i] < keys[i - 1]) out_of_order = 1;
    if (ascending == 0)
        for (int64_t i = 0; i < n; ++i) keys[i] = ~keys[i];
    return out_of_order;
}
