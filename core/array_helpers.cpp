// Permutations, search, extremes, the median of valid values and small swaps over arrays.
#include "core/array_helpers.h"

#include "core/sorting.h"
#include "platform/memory.h"

#include <cmath>
#include <cstring>
#include <utility>

// Rearranges, searches and summarises plain arrays that the caller owns; nothing is kept between
// calls. The permutations save the data in a work array of n entries, then fill the output through
// 1-based indices, which are not checked. The extremes share two templates, one for integers and
// doubles and one for floats that also deals with values that are not numbers. The median sorts
// its own copy of the valid values, so the caller's data keep their order.
void permute_double(double* output, double* input, const int32_t* index, int64_t n)
{
    if (n < 1) return;
    // The loop overwrites output while still needing its old values: 30, 10, 20 with index 2, 3, 1
    // becomes 10, 20, 30.
    std::memcpy(input, output, static_cast<size_t>(n) * sizeof(double));
    for (int64_t i = 0; i < n; ++i) output[i] = input[index[i] - 1];
}

void permute_int_1based(int32_t* output, int32_t* input, const int32_t* index, int64_t n)
{
    if (n < 1) return;
    std::memcpy(input, output, static_cast<size_t>(n) * sizeof(int32_t));
    for (int64_t i = 0; i < n; ++i) output[i] = input[index[i] - 1];
}

void permute_int_copy_1based(int32_t* output, int32_t* input, const int32_t* index, int64_t n)
{
    permute_int_1based(output, input, index, n);
}

// Each step drops the tested entry, so the loop ends. With repeated keys the result is whichever
// one a midpoint meets first; an empty range (hi below lo) gives -1.
int64_t binary_search_longlong(const int64_t* keys, int64_t lo, int64_t hi, int64_t key)
{
    while (hi >= lo) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (keys[mid] == key) return mid;
        if (key < keys[mid]) {
            hi = mid - 1;
        } else {
            lo = mid + 1;
        }
    }
    return -1;
}

namespace {

template <class T>
T Min_Max(int64_t n, const T* values, T& largest)
{
    T smallest = values[0];
    largest = values[0];
    for (int64_t i = 1; i < n; ++i) {
        if (values[i] < smallest) {
            smallest = values[i];
        } else if (values[i] > largest) {
            largest = values[i];
        }
    }
    return smallest;
}

// A value that is not a number ends the scan: the extremes found so far are reported with
// a largest value that callers recognise (1e10) and a tiny smallest value.
template <class Read>
float Min_Max_Float(int64_t n, const float* values, float& largest, Read read)
{
    float smallest = read(values[0]);
    largest = smallest;
    // Entry 0 is read again so that the loop body also catches a first value that is not a number,
    // even for n below 1.
    for (int64_t i = 0; i < (n < 1 ? 1 : n); ++i) {
        const float v = read(values[i]);
        if (std::isnan(v)) {
            largest = 1e10f;
            // A NaN in smallest would fail the comparison, hence its own test. The values 5, 2,
            // NaN give 9.9e-7; -3, NaN give -3.
            return std::isnan(smallest) || smallest > 9.9e-7f ? 9.9e-7f : smallest;
        }
        if (v < smallest) {
            smallest = v;
        } else if (v > largest) {
            largest = v;
        }
    }
    return smallest;
}

} // namespace

int32_t find_min_max_int(int64_t n, const int32_t* values, int32_t& largest)
{
    return Min_Max(n, values, largest);
}

double find_min_max_double(int64_t n, const double* values, double& largest)
{
    return Min_Max(n, values, largest);
}

float find_min_max_float(int64_t n, const float* values, float& largest)
{
    return Min_Max_Float(n, values, largest, [](float v) { return v; });
}

float find_min_max_abs_float(int64_t n, const float* values, float& largest)
{
    return Min_Max_Float(n, values, largest, [](float v) { return std::fabs(v); });
}

float median_value(int64_t n, const float* values, const uint8_t* valid, float& median)
{
    constexpr float Floor = 0.001f;
    median = Floor;
    if (n < 3) return median;
    float* work = Allocate_Array<float>(static_cast<size_t>(n));
    int32_t* index = Allocate_Array<int32_t>(static_cast<size_t>(n));
    if (work && index) {
        int64_t count = 0;
        double sum = 0.0;
        for (int64_t i = 0; i < n; ++i) {
            if (valid[i] != 1) continue;
            work[count] = std::fabs(values[i]);
            sum += work[count];
            ++count;
        }
        if (count >= 3) {
            const float average = static_cast<float>(sum / static_cast<double>(count));
            sortfloat_qs_i(1, work, index, count);
            // At least 3 values keep k - 1 and k + 1 inside the data: count 3 averages entries 0
            // to 2, count 4 entries 1 to 3.
            const int64_t k = count / 2;
            float m = (work[k - 1] + work[k] + work[k + 1]) / 3.0f;
            // Sorted values 0, 0, 0, 0, 10 have a middle mean of 0, so their average, 2, is used.
            if (m < Floor) m = average;
            if (m < Floor) m = Floor;
            median = m;
        }
    }
    // Without room for the work arrays the floor value stands.
    Release_Array(work);
    Release_Array(index);
    return median;
}

void reverse_float_array(int64_t n, float* values)
{
    // Stops at the middle; with odd n the centre value stays put.
    for (int64_t i = 0; i < n / 2; ++i) std::swap(values[i], values[n - 1 - i]);
}

void order_pair(int32_t* pair, int32_t* companion)
{
    // Equal values are left alone, so their companions keep their order too.
    if (pair[1] < pair[0]) {
        std::swap(pair[0], pair[1]);
        std::swap(companion[0], companion[1]);
    }
}

void swap_longlong(int64_t& a, int64_t& b)
{
    std::swap(a, b);
}

void swap_float(float& a, float& b)
{
    std::swap(a, b);
}
