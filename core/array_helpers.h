// Permutations, search, extremes, the median of valid values and small swaps over arrays.
#pragma once
#include <cmath>
#include <cstdint>

// Copies `output` into `input`, then output[i] = input[index[i] - 1] for i below n: applies
// a 1-based sort index to an array in place, with `input` as the work copy.
void permute_double(double* output, double* input, const int32_t* index, int64_t n);
void permute_int_1based(int32_t* output, int32_t* input, const int32_t* index, int64_t n);
// The same; nothing happens for n below 1.
void permute_int_copy_1based(int32_t* output, int32_t* input, const int32_t* index, int64_t n);

// Index of `key` in the ascending keys[lo..hi], or -1.
int64_t binary_search_longlong(const int64_t* keys, int64_t lo, int64_t hi, int64_t key);

// 0-based index of the entry of lines[0..count-1] nearest to `value` (smallest absolute
// difference, taken in double); the first of equally near entries wins. count must be 1 or more.
template <typename T>
int32_t nearest_line_index(const T* lines, int32_t count, double value)
{
    int32_t best = 0;
    double best_distance = std::fabs(double(lines[0]) - value);
    for (int32_t i = 1; i < count; ++i) {
        const double d = std::fabs(double(lines[i]) - value);
        if (d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return best;
}

// The smallest of values[0..n-1], with the largest stored in `largest`; for n of 1 or less
// the first value is both (values must hold at least one entry).
int32_t find_min_max_int(int64_t n, const int32_t* values, int32_t& largest);
double find_min_max_double(int64_t n, const double* values, double& largest);
// As above, but the scan stops at the first value that is not a number: the largest is then
// 1e10 and the result the smaller of the smallest so far and 9.9e-7.
float find_min_max_float(int64_t n, const float* values, float& largest);
// The same over absolute values.
float find_min_max_abs_float(int64_t n, const float* values, float& largest);

// The median of |values[i]| over the entries whose flag is 1: the mean of the three middle
// sorted values, or the plain average when that mean is below 0.001, and never below 0.001
// (also the value with fewer than 3 valid entries). Stored in `median` and returned.
float median_value(int64_t n, const float* values, const uint8_t* valid, float& median);

void reverse_float_array(int64_t n, float* values);

// When pair[1] < pair[0], swaps the pair and the companion pair.
void order_pair(int32_t* pair, int32_t* companion);

void swap_longlong(int64_t& a, int64_t& b);
void swap_float(float& a, float& b);
