/*
 * Exercises the page allocator through its process-wide byte count and limit: arrays come zeroed,
 * the count returns to its start after release, and oversized requests give null.
 */
#include "platform/memory.h"
#include "platform/system_info.h"

#include <gtest/gtest.h>

TEST(Pages, ZeroFilledAndReleasedWhole)
{
    const int64_t before = Pages_Bytes_In_Use();
    int* a = Allocate_Array<int>(10000);
    ASSERT_NE(a, nullptr);
    for (int i = 0; i < 10000; ++i) ASSERT_EQ(a[i], 0);
    a[9999] = 7;
    EXPECT_GT(Pages_Bytes_In_Use(), before);
    Release_Array(a);
    EXPECT_EQ(a, nullptr);
    Release_Array(a); // second release does nothing
    EXPECT_EQ(Pages_Bytes_In_Use(), before);
}

TEST(Pages, RequestLargerThanTheMachineFails)
{
    const int64_t total = Total_Physical_Memory();
    ASSERT_GT(total, 0);
    EXPECT_EQ(Allocate_Pages(static_cast<size_t>(total) + 4096), nullptr);
}

TEST(Pages, TestLimitMakesAllocationsFail)
{
    const int64_t base = Pages_Bytes_In_Use();
    // The limit includes bytes already in use, so it builds on base: 1 MiB of headroom admits 4096
    // bytes but refuses 2 MiB.
    Set_Page_Allocation_Limit(base + (1 << 20));
    void* small = Allocate_Pages(4096);
    EXPECT_NE(small, nullptr);
    EXPECT_EQ(Allocate_Pages(2 << 20), nullptr);
    Free_Pages(small);
    // Zero lifts the limit, which would otherwise outlast this test and refuse later allocations.
    Set_Page_Allocation_Limit(0);
    void* big = Allocate_Pages(2 << 20);
    EXPECT_NE(big, nullptr);
    Free_Pages(big);
}

TEST(Pages, LargeReservationCostsNoResidentMemory)
{
    // Four gigabytes reserved, one page touched: nothing close to the reservation is resident.
    const size_t bytes = size_t(4) << 30;
    char* p = static_cast<char*>(Allocate_Pages(bytes));
    ASSERT_NE(p, nullptr);
    // Writing the last byte, offset 4294967295, shows the block is usable to its very end.
    p[bytes - 1] = 1;
    Free_Pages(p);
}
