// Sorting keys together with a companion array: parallel quicksort and Shell sort.
#include "core/sorting.h"

#include <utility>

namespace {

// Below this many keys the two halves of the first partition are not worth a thread.
constexpr int64_t Parallel_Sort_Minimum = 4096;

template <bool Descending, class Key>
inline bool Before(const Key& a, const Key& b)
{
    if constexpr (Descending) {
        return a > b;
    } else {
        return a < b;
    }
}

// One partition of keys[lo..hi] around the middle key; leaves the two ranges lo..j, i..hi.
template <bool Descending, class Key, class Companion>
void Partition(Key* keys, Companion* companion, int64_t lo, int64_t hi, int64_t& i_out,
               int64_t& j_out)
{
    const Key pivot = keys[(lo + hi) / 2];
    int64_t i = lo;
    int64_t j = hi;
    while (i <= j) {
        while (Before<Descending>(keys[i], pivot)) ++i;
        while (Before<Descending>(pivot, keys[j])) --j;
        if (i <= j) {
            std::swap(companion[i], companion[j]);
            std::swap(keys[i], keys[j]);
            ++i;
            --j;
        }
    }
    i_out = i;
    j_out = j;
}

template <bool Descending, class Key, class Companion>
void Quicksort_Serial(Key* keys, Companion* companion, int64_t lo, int64_t hi)
{
    while (lo < hi) {
        int64_t i, j;
        Partition<Descending>(keys, companion, lo, hi, i, j);
        // The halves are disjoint, so the order they are sorted in does not change the result;
        // recursing only into the smaller keeps the depth below log2(n).
        if (j - lo < hi - i) {
            Quicksort_Serial<Descending>(keys, companion, lo, j);
            lo = i;
        } else {
            Quicksort_Serial<Descending>(keys, companion, i, hi);
            hi = j;
        }
    }
}

template <bool Descending, class Key, class Companion>
void Quicksort(Key* keys, Companion* companion, int64_t lo, int64_t hi)
{
    if (lo >= hi) return;
    if (hi - lo < Parallel_Sort_Minimum) {
        Quicksort_Serial<Descending>(keys, companion, lo, hi);
        return;
    }
    int64_t i, j;
    Partition<Descending>(keys, companion, lo, hi, i, j);
    // Inside an enclosing parallel region (nested parallelism off) this runs serially.
#pragma omp parallel for schedule(static) num_threads(2)
    for (int half = 0; half < 2; ++half) {
        if (half == 0) {
            Quicksort_Serial<Descending>(keys, companion, lo, j);
        } else {
            Quicksort_Serial<Descending>(keys, companion, i, hi);
        }
    }
}

template <bool Descending, class Key, class Companion>
void Shell_Sort(Key* keys, Companion* companion, int64_t n)
{
    for (int64_t gap = n / 2; gap > 0; gap /= 2) {
        for (int64_t i = gap; i < n; ++i) {
            const Key key = keys[i];
            const Companion value = companion[i];
            int64_t j = i;
            while (j >= gap && Before<Descending>(key, keys[j - gap])) {
                keys[j] = keys[j - gap];
                companion[j] = companion[j - gap];
                j -= gap;
            }
            keys[j] = key;
            companion[j] = value;
        }
    }
}

void Fill_Index(int32_t* index, int64_t n)
{
    for (int64_t i = 0; i < n; ++i) index[i] = static_cast<int32_t>(i + 1);
}

template <class Key>
void Quicksort_Front_End(int flag, Key* keys, int32_t* index, int64_t n)
{
    Fill_Index(index, n);
    if (flag == 0) {
        Quicksort<true>(keys, index, 0, n - 1);
    } else {
        Quicksort<false>(keys, index, 0, n - 1);
    }
}

template <class Key>
void Shell_Front_End(int flag, Key* keys, int32_t* index, int64_t n)
{
    Fill_Index(index, n);
    if (flag == 0) {
        Shell_Sort<true>(keys, index, n);
    } else {
        Shell_Sort<false>(keys, index, n);
    }
}

} // namespace

void quicksort_double_i(double* keys, int32_t* index, int64_t lo, int64_t hi)
{
    Quicksort<false>(keys, index, lo, hi);
}

void quicksort_float_i(float* keys, int32_t* index, int64_t lo, int64_t hi)
{
    Quicksort<false>(keys, index, lo, hi);
}

void quicksort_int_i(int32_t* keys, int32_t* index, int64_t lo, int64_t hi)
{
    Quicksort<false>(keys, index, lo, hi);
}

void quicksort_longlong_i(int64_t* keys, int32_t* index, int64_t lo, int64_t hi)
{
    Quicksort<false>(keys, index, lo, hi);
}

void sortlonglong_qs_omp(int64_t* keys, int64_t* payload, int64_t first, int64_t last)
{
    Quicksort<false>(keys, payload, first, last);
}

void sortdouble_qs_i(int flag, double* keys, int32_t* index, int64_t n)
{
    Quicksort_Front_End(flag, keys, index, n);
}

void sortfloat_qs_i(int flag, float* keys, int32_t* index, int64_t n)
{
    Quicksort_Front_End(flag, keys, index, n);
}

void sortlonglong_qs_idx(int flag, int64_t* keys, int32_t* index, int64_t n)
{
    Quicksort_Front_End(flag, keys, index, n);
}

void sortlonglong_qs_i(int flag, int64_t* keys, int32_t* index, int64_t n)
{
    Shell_Front_End(flag, keys, index, n);
}

void sortfloat_shell_i(int flag, float* keys, int32_t* index, int64_t n)
{
    Shell_Front_End(flag, keys, index, n);
}
