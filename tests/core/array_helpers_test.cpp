/*
 * Small hand-worked arrays go through the array helpers, and both the returned value and the
 * output arguments are compared with known answers. The cases cover a guarded middle value,
 * extremes with and without NAN, reordering through index tables, binary search, reversal and the
 * ordering of a pair. Several steps reuse the array or the result variable left by the step
 * before, so their order matters.
 */
#include "core/array_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(ArrayHelpers, MedianOfValidValues)
{
    struct Case {
        std::vector<float> values;
        std::vector<uint8_t> valid;
        float expected;
    };
    // The fifth row's average is 0.008 / 5 = 0.0016, above the floor of 0.001.
    const Case cases[] = {
        {{5, -1, 2, 8}, {1, 1, 1, 1}, 5.0f},                 // |values| 1 2 5 8, k = 2
        {{5, -1, 2, 8}, {1, 0, 1, 0}, 0.001f},               // two valid values
        {{3, 9, 1, 100}, {1, 1, 1, 0}, (1 + 3 + 9) / 3.0f},  // the invalid entry is left out
        {{0, 0, 0, 0, 0.008f}, {1, 1, 1, 1, 1}, 0.0016f},    // middle mean 0: the average
        {{0, 0, 0, 0}, {1, 1, 1, 1}, 0.001f},                // and never below 0.001
        {{}, {}, 0.001f},
    };
    for (const Case& c : cases) {
        // No case expects -1, so the last check shows that the result is also stored in the output
        // argument.
        float median = -1;
        const float result = median_value(static_cast<int64_t>(c.values.size()), c.values.data(),
                                          c.valid.data(), median);
        EXPECT_FLOAT_EQ(result, c.expected);
        EXPECT_EQ(median, result);
    }
}

TEST(ArrayHelpers, ExtremesStopAtNotANumber)
{
    const int32_t ints[] = {4, -3, 9, 0};
    int32_t largest_int = 0;
    EXPECT_EQ(find_min_max_int(4, ints, largest_int), -3);
    EXPECT_EQ(largest_int, 9);
    // With a count of 0 both extremes are the first element, 4.
    EXPECT_EQ(find_min_max_int(0, ints, largest_int), 4);
    EXPECT_EQ(largest_int, 4);

    const double doubles[] = {1.5, -2.5, 0.5};
    double largest_double = 0;
    EXPECT_EQ(find_min_max_double(3, doubles, largest_double), -2.5);
    EXPECT_EQ(largest_double, 1.5);

    float largest = 0;
    const float plain[] = {2, -7, 5};
    EXPECT_EQ(find_min_max_float(3, plain, largest), -7.0f);
    EXPECT_EQ(largest, 5.0f);
    EXPECT_EQ(find_min_max_abs_float(3, plain, largest), 2.0f);
    EXPECT_EQ(largest, 7.0f);

    const float with_nan[] = {0.5f, 0.2f, NAN, -100.0f};
    // The -100 after the NAN has no effect, and the 0.2 before it is not returned either.
    EXPECT_EQ(find_min_max_float(4, with_nan, largest), 9.9e-7f);
    EXPECT_EQ(largest, 1e10f);
    const float negative_then_nan[] = {-3.0f, NAN};
    // Here -3, already below 9.9e-7, survives the NAN.
    EXPECT_EQ(find_min_max_float(2, negative_then_nan, largest), -3.0f);
    const float nan_first[] = {NAN, 1.0f};
    EXPECT_EQ(find_min_max_abs_float(2, nan_first, largest), 9.9e-7f);
    EXPECT_EQ(largest, 1e10f);
}

TEST(ArrayHelpers, PermuteSearchReverseAndPairs)
{
    double output[4] = {10, 20, 30, 40};
    double work[4] = {};
    const int32_t index[4] = {3, 1, 4, 2};
    // Entry i receives the old entry index[i] - 1: index 3 fetches 30.
    permute_double(output, work, index, 4);
    EXPECT_EQ(std::vector<double>(output, output + 4), (std::vector<double>{30, 10, 40, 20}));

    int32_t ints[4] = {1, 2, 3, 4};
    int32_t int_work[4] = {};
    permute_int_1based(ints, int_work, index, 4);
    EXPECT_EQ(std::vector<int32_t>(ints, ints + 4), (std::vector<int32_t>{3, 1, 4, 2}));
    permute_int_copy_1based(ints, int_work, index, 0);
    EXPECT_EQ(ints[0], 3);

    const int64_t keys[] = {2, 4, 6, 8, 10};
    // Positions count from 0; an absent key gives -1, whether below, between or above the keys.
    EXPECT_EQ(binary_search_longlong(keys, 0, 4, 8), 3);
    EXPECT_EQ(binary_search_longlong(keys, 0, 4, 2), 0);
    EXPECT_EQ(binary_search_longlong(keys, 0, 4, 1), -1);
    EXPECT_EQ(binary_search_longlong(keys, 0, 4, 7), -1);
    EXPECT_EQ(binary_search_longlong(keys, 0, 4, 11), -1);

    float values[5] = {1, 2, 3, 4, 5};
    reverse_float_array(5, values);
    EXPECT_EQ(std::vector<float>(values, values + 5), (std::vector<float>{5, 4, 3, 2, 1}));

    int32_t pair[2] = {9, 4}, companion[2] = {1, 2};
    order_pair(pair, companion);
    EXPECT_EQ(pair[0], 4);
    EXPECT_EQ(companion[0], 2);
    // The pair is already ascending, so a second call leaves it alone.
    order_pair(pair, companion);
    EXPECT_EQ(pair[0], 4);
}
