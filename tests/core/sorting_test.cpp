/*
 * Compares the sorting routines with simple reference sorts that must agree on the keys and on the
 * companion array, ties included. Key_Sets supplies the inputs, Check_Against_References runs a
 * routine and its reference on copies of the same keys, and a standard library sort confirms the
 * order independently. Index arrays hold original positions counted from 1. The stable sort is
 * held to a different rule: equal keys keep their input order.
 */
#include "core/sorting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

namespace {

// The procedure as first written: plain recursion into both halves, descending order by
// negating the keys. The routines under test must leave keys and companions exactly as this
// does, equal keys included.
template <class Key, class Companion>
void Reference_Quicksort(Key* keys, Companion* companion, int64_t lo, int64_t hi)
{
    // Also ends the empty case, where the caller passes hi = -1 for n = 0.
    if (lo >= hi) return;
    // The pivot is a copy because the swaps below may move the element it came from. The scans
    // stop at keys equal to it, which keeps them inside the range but also swaps ties: keys {2, 2}
    // with companions {1, 2} end with companions {2, 1}.
    const Key pivot = keys[(lo + hi) / 2];
    int64_t i = lo, j = hi;
    while (i <= j) {
        while (keys[i] < pivot) ++i;
        while (keys[j] > pivot) --j;
        // When i and j meet, the swap changes nothing, but both must still step or the loop would
        // not end.
        if (i <= j) {
            std::swap(companion[i], companion[j]);
            std::swap(keys[i], keys[j]);
            ++i;
            --j;
        }
    }
    // Here j is below i; keys up to j are at most the pivot and keys from i on are at least the
    // pivot. A slot left between them is already in place.
    Reference_Quicksort(keys, companion, lo, j);
    Reference_Quicksort(keys, companion, i, hi);
}

template <class Key>
void Reference_Shell(Key* keys, int32_t* companion, int64_t n)
{
    // For n = 17 the gaps are 8, 4, 2, 1. The pass with gap 1 is a plain insertion sort, which
    // guarantees the final order. With n below 2 no pass runs.
    for (int64_t gap = n / 2; gap > 0; gap /= 2) {
        for (int64_t i = gap; i < n; ++i) {
            const Key key = keys[i];
            const int32_t value = companion[i];
            int64_t j = i;
            // The strict comparison never moves a key past an equal one in the same gap chain, yet
            // passes with larger gaps can still reorder ties.
            for (; j >= gap && keys[j - gap] > key; j -= gap) {
                keys[j] = keys[j - gap];
                companion[j] = companion[j - gap];
            }
            keys[j] = key;
            companion[j] = value;
        }
    }
}

enum class Method { Quick, Shell };

template <class Key>
void Reference_Front_End(Method method, int flag, std::vector<Key>& keys,
                         std::vector<int32_t>& index)
{
    const int64_t n = static_cast<int64_t>(keys.size());
    index.resize(keys.size());
    std::iota(index.begin(), index.end(), 1);
    // Flag 0 asks for descending order. Ties then fall as the ascending sort of the negated keys
    // leaves them, which is not the ascending result reversed. The keys must have a negative;
    // those from Key_Sets lie within 500,000,000 of zero.
    if (flag == 0) for (Key& k : keys) k = -k;
    if (method == Method::Quick) {
        Reference_Quicksort(keys.data(), index.data(), 0, n - 1);
    } else {
        Reference_Shell(keys.data(), index.data(), n);
    }
    if (flag == 0) for (Key& k : keys) k = -k;
}

// Key sets that drive a middle-pivot quicksort to its worst: the "killer" arrangement puts
// the largest remaining key at every middle, so each partition peels off one key.
std::vector<int64_t> Middle_Pivot_Killer(int64_t n)
{
    // position[s] is the original index of the key that would sit in slot s as the sort proceeds.
    // Each round gives the middle slot the largest value left and then swaps it to the end, as the
    // partition would. For n = 4 the result is {2, 4, 1, 3}: the first pivot is 4, the next 3,
    // then 2. n must be at least 1.
    std::vector<int64_t> position(n);
    std::iota(position.begin(), position.end(), 0);
    std::vector<int64_t> keys(n, 0);
    int64_t next = n;
    for (int64_t hi = n - 1; hi >= 1; --hi) {
        const int64_t mid = hi / 2;
        keys[position[mid]] = next--;
        std::swap(position[mid], position[hi]);
    }
    keys[position[0]] = next;
    return keys;
}

std::vector<std::vector<int64_t>> Key_Sets()
{
    // A fixed seed gives the same keys on each run, so a reported set number can be reproduced.
    std::mt19937_64 random(12345);
    std::vector<std::vector<int64_t>> sets;
    for (int64_t n : {0, 1, 2, 3, 17, 1000, 20000}) {
        std::vector<int64_t> wide(n), ties(n);
        // The cast to signed comes before the subtraction, so values run from -500,000,000 to
        // 499,999,999 instead of wrapping.
        for (auto& k : wide) k = static_cast<int64_t>(random() % 1000000000) - 500000000;
        for (auto& k : ties) k = static_cast<int64_t>(random() % 7);
        sets.push_back(wide);
        sets.push_back(ties);
    }
    const int64_t n = 20000;
    std::vector<int64_t> equal(n, 5), sorted(n), reversed(n), organ(n);
    std::iota(sorted.begin(), sorted.end(), 0);
    for (int64_t i = 0; i < n; ++i) reversed[i] = n - i;
    // Rises from 0 to 10,000 at the middle and falls back to 1 at the end.
    for (int64_t i = 0; i < n; ++i) organ[i] = std::min(i, n - i);
    sets.insert(sets.end(), {equal, sorted, reversed, organ, Middle_Pivot_Killer(n)});
    return sets;
}

template <class Key>
void Check_Against_References(Method method, int flag, const std::vector<Key>& original,
                              void (*front_end)(int, Key*, int32_t*, int64_t))
{
    std::vector<Key> keys = original, expected = original;
    // The extra entry gives the index array real storage even for the empty key set. It is cut off
    // before the comparison, so its value is not checked.
    std::vector<int32_t> index(original.size() + 1, -1), expected_index;
    front_end(flag, keys.data(), index.data(), static_cast<int64_t>(keys.size()));
    index.resize(original.size());
    Reference_Front_End(method, flag, expected, expected_index);
    ASSERT_EQ(keys, expected);
    ASSERT_EQ(index, expected_index); // the same order among equal keys

    // An independent oracle for the order itself.
    std::vector<Key> sorted = original;
    if (flag == 0) {
        std::stable_sort(sorted.begin(), sorted.end(), std::greater<Key>());
    } else {
        std::stable_sort(sorted.begin(), sorted.end());
    }
    ASSERT_EQ(keys, sorted);
    // Ties the index to the input: original[index - 1] must be the key now in that place, for
    // either direction.
    for (size_t i = 0; i < keys.size(); ++i) ASSERT_EQ(original[index[i] - 1], keys[i]);
}

} // namespace

TEST(Sorting, FrontEndsMatchReferencesOnRandomAndAdversarialKeys)
{
    int set_number = 0;
    for (const std::vector<int64_t>& set : Key_Sets()) {
        SCOPED_TRACE(testing::Message() << "key set " << set_number++ << " of size " << set.size());
        std::vector<double> as_double(set.begin(), set.end());
        std::vector<float> as_float(set.size());
        // The remainder keeps each value below 100,000 in size, which a float holds exactly;
        // 123,456,789 becomes 56,789. Larger integers could round.
        for (size_t i = 0; i < set.size(); ++i) as_float[i] = static_cast<float>(set[i] % 100000);
        for (int flag : {1, 0}) {
            SCOPED_TRACE(flag);
            Check_Against_References(Method::Quick, flag, set, sortlonglong_qs_idx);
            Check_Against_References(Method::Quick, flag, as_double, sortdouble_qs_i);
            Check_Against_References(Method::Quick, flag, as_float, sortfloat_qs_i);
            // Despite the qs in its name, this routine must match the tie order of the Shell
            // reference, not that of the quicksort.
            Check_Against_References(Method::Shell, flag, set, sortlonglong_qs_i);
            Check_Against_References(Method::Shell, flag, as_float, sortfloat_shell_i);
        }
    }
}

TEST(Sorting, RangeSortsAndPayloads)
{
    std::mt19937 random(7);
    const int64_t n = 50000;
    std::vector<int32_t> keys(n), index(n), ref_keys, ref_index(n);
    for (auto& k : keys) k = static_cast<int32_t>(random() % 300);
    std::iota(index.begin(), index.end(), 1);
    ref_keys = keys;
    ref_index = index;
    // A sub-range only: entries outside it stay where they are.
    quicksort_int_i(keys.data(), index.data(), 100, n - 101);
    // Both bounds are inclusive: 100 to 49,899 is sorted, leaving 100 entries untouched at each
    // end.
    Reference_Quicksort(ref_keys.data(), ref_index.data(), 100, n - 101);
    EXPECT_EQ(keys, ref_keys);
    EXPECT_EQ(index, ref_index);

    std::vector<int64_t> big(n), payload(n);
    for (int64_t i = 0; i < n; ++i) {
        // Only 1000 distinct keys, but up to 999,000,006,993, so a routine that cut them to 32
        // bits would fail.
        big[i] = static_cast<int64_t>(random() % 1000) * 1000000007LL;
        // The payload follows from its key, so a separated pair shows up in the last check
        // whatever the order. Equal keys carry equal payloads, so tie order is not tested here.
        payload[i] = big[i] + 3;
    }
    std::vector<int64_t> ref_big = big, ref_payload = payload;
    sortlonglong_qs_omp(big.data(), payload.data(), 0, n - 1);
    Reference_Quicksort(ref_big.data(), ref_payload.data(), 0, n - 1);
    EXPECT_EQ(big, ref_big);
    EXPECT_EQ(payload, ref_payload);
    EXPECT_TRUE(std::is_sorted(big.begin(), big.end()));
    for (int64_t i = 0; i < n; ++i) ASSERT_EQ(payload[i], big[i] + 3);

    // The two values are out of order on purpose: touching entry 0 in either call would show.
    std::vector<float> f = {2.0f, 1.0f};
    std::vector<int32_t> fi = {10, 20};
    quicksort_float_i(f.data(), fi.data(), 1, 1); // one element
    quicksort_float_i(f.data(), fi.data(), 1, 0); // empty range
    EXPECT_EQ(f, (std::vector<float>{2.0f, 1.0f}));
    EXPECT_EQ(fi, (std::vector<int32_t>{10, 20}));
}

TEST(Sorting, DescendingOrderExamples)
{
    float keys[3] = {3, 1, 2};
    int32_t index[3];
    sortfloat_qs_i(0, keys, index, 3);
    EXPECT_EQ(std::vector<float>(keys, keys + 3), (std::vector<float>{3, 2, 1}));
    EXPECT_EQ(std::vector<int32_t>(index, index + 3), (std::vector<int32_t>{1, 3, 2}));

    // The smallest integer has no negative; descending order must still place it last.
    const int64_t low = std::numeric_limits<int64_t>::min();
    const int64_t high = std::numeric_limits<int64_t>::max();
    for (auto sort : {sortlonglong_qs_idx, sortlonglong_qs_i}) {
        // low + 1 negates exactly to high, so a sort that replaced the missing negative of low by
        // high would make the two tie. The expected index keeps them apart.
        int64_t k[5] = {0, low, high, -1, low + 1};
        int32_t i5[5];
        sort(0, k, i5, 5);
        EXPECT_EQ(std::vector<int64_t>(k, k + 5),
                  (std::vector<int64_t>{high, 0, -1, low + 1, low}));
        EXPECT_EQ(std::vector<int32_t>(i5, i5 + 5), (std::vector<int32_t>{3, 1, 4, 5, 2}));
    }
}

// The stable sort against std::stable_sort of (key, position) pairs: the key sets above and
// larger ones that split into parallel tasks, with many ties and with the killer arrangement.
TEST(Sorting, StableSortKeepsEqualKeysInTheirOriginalOrder)
{
    std::vector<std::vector<int64_t>> sets = Key_Sets();
    std::mt19937_64 random(99);
    for (int64_t n : {100000, 400000}) {
        std::vector<int64_t> ties(n), wide(n);
        for (auto& k : ties) k = static_cast<int64_t>(random() % 5000);
        // Uses the full 64-bit range, so about half the keys are negative.
        for (auto& k : wide) k = static_cast<int64_t>(random());
        sets.insert(sets.end(), {ties, wide, Middle_Pivot_Killer(n)});
    }
    int set_number = 0;
    for (const std::vector<int64_t>& set : sets) {
        SCOPED_TRACE(testing::Message() << "key set " << set_number++ << " of size " << set.size());
        const int64_t n = int64_t(set.size());
        std::vector<int32_t> order(n);
        std::iota(order.begin(), order.end(), 1);
        // order starts as 1 to n and the sort is stable, so equal keys stay in rising position.
        std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return set[a - 1] < set[b - 1]; });
        std::vector<int64_t> keys = set;
        std::vector<int32_t> index(n + 1, -1);
        sortlonglong_stable_omp(keys.data(), index.data(), n);
        index.resize(n);
        ASSERT_EQ(index, order);
        for (int64_t i = 0; i < n; ++i) ASSERT_EQ(keys[i], set[order[i] - 1]);
    }
}
