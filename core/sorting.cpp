// Sorting keys together with a companion array: parallel quicksort and Shell sort, and the
// stable parallel sort of 64-bit keys.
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

// The stable sort orders (key, position) pairs, which are all distinct, so any correct sort
// gives the one result: an introsort (quicksort on the median of three, heap sort once the
// depth passes 2 log2 n, insertion sort on short ranges) whose halves run as OpenMP tasks.
struct Key_Positions {
    int64_t* keys;
    int32_t* index;

    bool Less(int64_t a, int64_t b) const
    {
        return keys[a] < keys[b] || (keys[a] == keys[b] && index[a] < index[b]);
    }
    bool Less(int64_t a, int64_t key, int32_t position) const
    {
        return keys[a] < key || (keys[a] == key && index[a] < position);
    }
    bool Greater(int64_t a, int64_t key, int32_t position) const
    {
        return keys[a] > key || (keys[a] == key && index[a] > position);
    }
    void Swap(int64_t a, int64_t b) const
    {
        std::swap(keys[a], keys[b]);
        std::swap(index[a], index[b]);
    }
};

// Ranges at most this long are insertion-sorted; longer ones above the task size are split
// into tasks.
constexpr int64_t Insertion_Sort_Length = 24;
constexpr int64_t Sort_Task_Minimum = 16384;

void Insertion_Sort(const Key_Positions& s, int64_t lo, int64_t hi)
{
    for (int64_t i = lo + 1; i <= hi; ++i) {
        const int64_t key = s.keys[i];
        const int32_t position = s.index[i];
        int64_t j = i;
        for (; j > lo && s.Greater(j - 1, key, position); --j) {
            s.keys[j] = s.keys[j - 1];
            s.index[j] = s.index[j - 1];
        }
        s.keys[j] = key;
        s.index[j] = position;
    }
}

void Heap_Sort(const Key_Positions& s, int64_t lo, int64_t hi)
{
    const int64_t n = hi - lo + 1;
    auto sift_down = [&](int64_t root, int64_t end) { // heap entries lo .. lo + end - 1
        for (;;) {
            int64_t child = 2 * root + 1;
            if (child >= end) return;
            if (child + 1 < end && s.Less(lo + child, lo + child + 1)) ++child;
            if (!s.Less(lo + root, lo + child)) return;
            s.Swap(lo + root, lo + child);
            root = child;
        }
    };
    for (int64_t root = n / 2 - 1; root >= 0; --root) sift_down(root, n);
    for (int64_t end = n - 1; end > 0; --end) {
        s.Swap(lo, lo + end);
        sift_down(0, end);
    }
}

void Introsort(const Key_Positions& s, int64_t lo, int64_t hi, int depth)
{
    while (hi - lo + 1 > Insertion_Sort_Length) {
        if (depth-- == 0) {
            Heap_Sort(s, lo, hi);
            return;
        }
        // Median of three moved to lo; the pair there is the pivot.
        const int64_t mid = lo + (hi - lo) / 2;
        if (s.Less(mid, lo)) s.Swap(mid, lo);
        if (s.Less(hi, lo)) s.Swap(hi, lo);
        if (s.Less(hi, mid)) s.Swap(hi, mid);
        s.Swap(lo, mid);
        const int64_t pivot_key = s.keys[lo];
        const int32_t pivot_position = s.index[lo];
        // No pair equals the pivot but itself, so the scans stop at the median's neighbours.
        int64_t i = lo, j = hi + 1;
        for (;;) {
            do ++i;
            while (s.Less(i, pivot_key, pivot_position));
            do --j;
            while (s.Greater(j, pivot_key, pivot_position));
            if (i >= j) break;
            s.Swap(i, j);
        }
        s.Swap(lo, j);
        if (j - lo > Sort_Task_Minimum) {
#pragma omp task default(none) firstprivate(s, lo, j, depth)
            Introsort(s, lo, j - 1, depth);
        } else {
            Introsort(s, lo, j - 1, depth);
        }
        lo = j + 1;
    }
    Insertion_Sort(s, lo, hi);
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

void sortlonglong_stable_omp(int64_t* keys, int32_t* index, int64_t n)
{
    if (n < 1) return;
#pragma omp parallel for schedule(static) if (n > Sort_Task_Minimum)
    for (int64_t i = 0; i < n; ++i) index[i] = static_cast<int32_t>(i + 1);
    int depth = 0;
    for (int64_t m = n; m > 1; m /= 2) depth += 2;
    const Key_Positions s{keys, index};
#pragma omp parallel if (n > Sort_Task_Minimum)
#pragma omp single nowait
    Introsort(s, 0, n - 1, depth);
}
