// Sorting keys together with a companion array: a parallel quicksort family and a Shell-sort
// family.
//
// Electrodes, data points, distances and model values are sorted with a companion that moves
// with each key. Neither method is stable, and later results depend on the exact order the
// methods leave equal keys in, so both follow one fixed procedure:
// - quicksort: pivot the key at (lo + hi) / 2; scan i up past keys before the pivot and j
//   down past keys after it, swap and step both while i <= j; then sort lo..j and i..hi.
//   The two halves of the first partition are sorted in parallel (OpenMP); deeper levels run
//   in the calling thread. The smaller half is sorted first by recursion and the larger by
//   looping, so adversarial keys cannot exhaust the stack (the result is the same).
// - Shell sort: gaps n/2, n/4, ..., 1; insertion sort of every gap-separated sequence.
// The front ends fill the companion with 1, 2, ..., n first, so afterwards index[i] is the
// 1-based position key i had before sorting. Their flag is 1 for ascending order and 0 for
// descending order; descending order compares the other way round, which leaves equal keys
// in the same order as sorting the negated keys would, without negating the smallest integer.
#pragma once
#include <cstdint>

// Sort keys[lo..hi] (inclusive) ascending; index entries move with their keys.
void quicksort_double_i(double* keys, int32_t* index, int64_t lo, int64_t hi);
void quicksort_float_i(float* keys, int32_t* index, int64_t lo, int64_t hi);
void quicksort_int_i(int32_t* keys, int32_t* index, int64_t lo, int64_t hi);
void quicksort_longlong_i(int64_t* keys, int32_t* index, int64_t lo, int64_t hi);

// int64 keys with an int64 payload, keys[first..last] ascending.
void sortlonglong_qs_omp(int64_t* keys, int64_t* payload, int64_t first, int64_t last);

// Front ends over n keys: fill index with 1..n, then sort (flag 1 ascending, 0 descending).
void sortdouble_qs_i(int flag, double* keys, int32_t* index, int64_t n);
void sortfloat_qs_i(int flag, float* keys, int32_t* index, int64_t n);
void sortlonglong_qs_idx(int flag, int64_t* keys, int32_t* index, int64_t n);
// Ascending sort of n keys that fills index with 1..n first, like the front ends, but leaves
// equal keys in their original order (ascending index); O(n log n), in parallel.
void sortlonglong_stable_omp(int64_t* keys, int32_t* index, int64_t n);
// The same front ends by Shell sort.
void sortlonglong_qs_i(int flag, int64_t* keys, int32_t* index, int64_t n);
void sortfloat_shell_i(int flag, float* keys, int32_t* index, int64_t n);
