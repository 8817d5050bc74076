// The electrode potentials store: memory and disk mode read the same pair values; a missing
// or short file and a pair outside the table are refused, never read past.
#include "forward_fixture.h"

namespace {

class Store_Test : public Forward_Test {
protected:
    static float Value(int32_t a, int32_t b) { return float(100 * a + b) + 0.25f; }

    // Every pair of the table through the store's mode, both orders.
    void Expect_All_Pairs(int32_t N)
    {
        Potential_Pairs& s = ds->Model_grid.Potential_pairs;
        ASSERT_EQ(s.Open_Real(), 0);
        for (int32_t a = 1; a <= N; ++a)
            for (int32_t b = a + 1; b <= N; ++b) {
                const bool disk = s.Get_Use_File() == 1;
                const float ab = disk ? s.Get_Potential_Disk(a, b) : s.Get_Potential_Memory(a, b);
                const float ba = disk ? s.Get_Potential_Disk(b, a) : s.Get_Potential_Memory(b, a);
                EXPECT_EQ(ab, Value(a, b)) << a << "," << b;
                EXPECT_EQ(ba, ab);
            }
        EXPECT_EQ(s.read_failed, 0);
        s.Close_File();
    }
};

TEST_F(Store_Test, MemoryBelowOneHundredThousandSourcesDiskFromThenAndWhenMemoryIsRefused)
{
    const int32_t N = 7;
    const std::vector<float> table = Pair_Table(N, Value);
    Potential_Pairs& s = ds->Model_grid.Potential_pairs;
    EXPECT_EQ(table.front(), Value(1, 2));    // the first value of row 1
    EXPECT_EQ(table.back(), Value(N - 1, N)); // the last value of the file

    s.Load_Electrode_Potentials(99999, ds->v_file);
    EXPECT_EQ(s.Get_Use_File(), 0);
    ASSERT_NE(s.potentials, nullptr);
    Expect_All_Pairs(N);
    EXPECT_EQ(s.file_handle, -1); // memory mode opens nothing
    ds->Model_grid.Free_Potential_Pairs_Arrays();
    EXPECT_EQ(s.potentials, nullptr);

    s.Load_Electrode_Potentials(100000, ds->v_file);
    EXPECT_EQ(s.Get_Use_File(), 1);
    EXPECT_EQ(s.potentials, nullptr); // nothing allocated
    Expect_All_Pairs(N);

    Set_Page_Allocation_Limit(Pages_Bytes_In_Use() + 1);
    s.Load_Electrode_Potentials(N, ds->v_file);
    Set_Page_Allocation_Limit(0);
    EXPECT_EQ(s.Get_Use_File(), 1);
    Expect_All_Pairs(N);
}

TEST_F(Store_Test, MissingOrShortFileAndPairsOutsideTheTableAreRefused)
{
    const int32_t N = 5;
    std::vector<float> table = Pair_Table(N, Value);
    Potential_Pairs& s = ds->Model_grid.Potential_pairs;

    // Short file: the load falls back to the disk, whose reads past the end fail.
    table.resize(table.size() - 2);
    Write_Floats(ds->v_file, table);
    s.Load_Electrode_Potentials(N, ds->v_file);
    EXPECT_EQ(s.Get_Use_File(), 1);
    ASSERT_EQ(s.Open_Real(), 0);
    EXPECT_EQ(s.Get_Potential_Disk(1, 2), Value(1, 2));
    EXPECT_EQ(s.read_failed, 0);
    EXPECT_EQ(s.Get_Potential_Disk(N, N - 1), 0.0f);
    EXPECT_EQ(s.read_failed, 1);
    s.Close_File();

    // Missing file: the open fails.
    std::filesystem::remove(ds->v_file);
    s.Load_Electrode_Potentials(N, ds->v_file);
    EXPECT_EQ(s.Get_Use_File(), 1);
    EXPECT_EQ(s.Open_Real(), 1);

    // Pairs outside the table in memory mode: a = b, source 0, a source beyond N.
    Pair_Table(N, Value);
    s.Load_Electrode_Potentials(N, ds->v_file);
    ASSERT_EQ(s.Open_Real(), 0);
    for (auto [a, b] : {std::pair{3, 3}, std::pair{0, 2}, std::pair{2, N + 1}}) {
        s.read_failed = 0;
        EXPECT_EQ(s.Get_Potential_Memory(a, b), 0.0f);
        EXPECT_EQ(s.read_failed, 1) << a << "," << b;
    }
}

} // namespace
