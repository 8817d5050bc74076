/*
 * Large arrays are written and read in pieces through real files, by file handle and by stdio
 * stream, and must come back unchanged. The first test fixes the rule that divides a count into
 * pieces; the later ones rely on it with counts that need several. Handle functions report bytes,
 * while the stream functions report values, so the expected results differ by a factor of 4. The
 * Jacobian matrix tests check the size of the saved file and the message boxes shown on failure.
 */
#include "core/chunked_file_io.h"
#include "core/jacobian_matrix_file.h"
#include "platform/memory.h"
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Falls back to /tmp when KELVORA_TEST_ROOT is not set. The tests that create a file here unlink
// it as their last step.
std::string Test_File(const char* name)
{
    const char* root = std::getenv("KELVORA_TEST_ROOT");
    return std::string(root ? root : "/tmp") + "/" + name;
}

} // namespace

TEST(ChunkedFileIo, PieceRuleAtItsBoundaries)
{
    struct Case {
        int64_t n;
        Chunk_Plan plan;
    };
    // A piece holds at most 1048576 units. Just above that the count is halved: 1048577 gives two
    // pieces of 524288 and 1 left over. For 3000000 a half would exceed the limit, so two full
    // pieces take 2097152 and 902848 remain.
    const Case cases[] = {
        {-5, {0, 0, 0}},
        {0, {0, 0, 0}},
        {1, {1, 1, 0}},
        {1048576, {1048576, 1, 0}},
        {1048577, {524288, 2, 1}},
        {1048578, {524289, 2, 0}},
        {2097151, {1048575, 2, 1}},
        {2097152, {1048576, 2, 0}},
        {3000000, {1048576, 2, 902848}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        const Chunk_Plan plan = plan_chunks(c.n);
        EXPECT_EQ(plan.piece_units, c.plan.piece_units);
        EXPECT_EQ(plan.full_pieces, c.plan.full_pieces);
        EXPECT_EQ(plan.last_units, c.plan.last_units);
        // The pieces must add up to the count, so no unit is lost or written twice; a negative
        // count plans nothing.
        EXPECT_EQ(plan.piece_units * plan.full_pieces + plan.last_units, c.n < 0 ? 0 : c.n);
    }
}

// Three million values go out through a handle and come back through a stream and a handle
// unchanged, in several pieces each.
TEST(ChunkedFileIo, MultiPieceRoundTrip)
{
    const int64_t n = 3000000;
    float* out = Allocate_Array<float>(n);
    float* back = Allocate_Array<float>(n);
    ASSERT_TRUE(out && back);
    // Multiples of 0.5 up to 1.5 million are exact in a float, so the comparisons below can ask
    // for equality.
    for (int64_t i = 0; i < n; ++i) out[i] = static_cast<float>(i) * 0.5f - 7.0f;
    const std::string name = Test_File("round_trip.bin");

    File_Handle file = Create_File_For_Writing(name.c_str());
    ASSERT_NE(file, No_File);
    EXPECT_EQ(write_file_chunked(file, out, n), 4 * n);
    EXPECT_EQ(Close_File(file), 0);
    int64_t size = -1;
    EXPECT_EQ(get_file_size(name.c_str(), size), 0);
    EXPECT_EQ(size, 4 * n);

    file = Open_File_For_Reading(name.c_str());
    EXPECT_EQ(read_file_chunked(file, back, n), 4 * n);
    Close_File(file);
    for (int64_t i = 0; i < n; i += 997) ASSERT_EQ(back[i], out[i]) << i;
    // The stride of 997 misses the last value, which ends the short final piece, so it is checked
    // separately.
    EXPECT_EQ(back[n - 1], out[n - 1]);

    // Cleared so that the stream read cannot pass on values left by the handle read.
    for (int64_t i = 0; i < n; ++i) back[i] = 0.0f;
    FILE* stream = std::fopen(name.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(read_floats_chunked(stream, back, n), n);
    std::fclose(stream);
    for (int64_t i = 0; i < n; i += 991) ASSERT_EQ(back[i], out[i]) << i;

    // A stream writer of the halving size, read back as ints and as bytes.
    const int64_t m = 1048577;
    // Opening with "wb" empties the 12,000,000-byte file first, leaving 4,194,308 bytes after the
    // write.
    stream = std::fopen(name.c_str(), "wb");
    EXPECT_EQ(write_floats_chunked(stream, out, m), m);
    std::fclose(stream);
    file = Open_File_For_Reading(name.c_str());
    // Both types are 4 bytes wide and the bits are moved unchanged, so the values can still be
    // compared as floats.
    EXPECT_EQ(read_ints_chunked(file, reinterpret_cast<int32_t*>(back), static_cast<uint32_t>(m)),
              4 * m);
    Close_File(file);
    EXPECT_EQ(back[m - 1], out[m - 1]);
    file = Open_File_For_Reading(name.c_str());
    EXPECT_EQ(read_bytes_chunked(file, back, 4 * m), 4 * m);
    Close_File(file);
    // Index 524288 is the first value after the first half-size piece, where a wrong offset would
    // show.
    EXPECT_EQ(back[524288], out[524288]);

    Release_Array(out);
    Release_Array(back);
    unlink(name.c_str());
}

TEST(ChunkedFileIo, ShortFileAndMissingFile)
{
    const std::string name = Test_File("short.bin");
    const float values[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    File_Handle file = Create_File_For_Writing(name.c_str());
    EXPECT_EQ(write_file_chunked(file, values, 10), 40);
    Close_File(file);
    float back[20] = {};
    file = Open_File_For_Reading(name.c_str());
    // A short file is no error code: the 40 bytes that exist are returned for the 80 requested,
    // and the caller has to compare.
    EXPECT_EQ(read_file_chunked(file, back, 20), 40);
    Close_File(file);
    EXPECT_EQ(back[9], 10.0f);
    EXPECT_EQ(read_file_chunked(file, back, 0), 0);

    int64_t size = 99;
    // The size is reset from 99 to 0, so a caller does not keep an old size when the file is
    // missing.
    EXPECT_EQ(get_file_size(Test_File("no_such_file.bin").c_str(), size), 1);
    EXPECT_EQ(size, 0);
    unlink(name.c_str());
}

// A new, smaller matrix replaces an older file whole instead of leaving its tail behind.
TEST(JacobianMatrixFile, ReplacesOlderLongerFile)
{
    const std::string name = Test_File("jacobian.bin");
    float big[100];
    for (int i = 0; i < 100; ++i) big[i] = static_cast<float>(i);
    EXPECT_EQ(Save_Jacobian_Matrix_File(name.c_str(), big, 10, 10), 0);
    const float small[6] = {-1, -2, -3, -4, -5, -6};
    // The first matrix takes 400 bytes and this one 2 * 3 * 4 = 24; without truncation the size
    // would stay at 400.
    EXPECT_EQ(Save_Jacobian_Matrix_File(name.c_str(), small, 2, 3), 0);
    int64_t size = 0;
    EXPECT_EQ(get_file_size(name.c_str(), size), 0);
    EXPECT_EQ(size, 24);
    float back[6] = {};
    File_Handle file = Open_File_For_Reading(name.c_str());
    EXPECT_EQ(read_file_chunked(file, back, 6), 24);
    Close_File(file);
    EXPECT_EQ(back[5], -6.0f);
    unlink(name.c_str());
}

TEST(JacobianMatrixFile, FailuresAreReported)
{
    Clear_Message_Box_Transcript();
    const float values[4] = {1, 2, 3, 4};
    const std::string bad = Test_File("no_such_folder/jacobian.bin");
    EXPECT_EQ(Save_Jacobian_Matrix_File(bad.c_str(), values, 2, 2), Jacobian_File_Not_Created);
    std::vector<Shown_Box> boxes = Message_Box_Transcript();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Jacobian Matrix Save");
    EXPECT_EQ(boxes[0].text, "Error in creating Jacobian matrix file " + bad + ".");

    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full to fill";
    Clear_Message_Box_Transcript();
    // The device /dev/full opens normally but refuses each write for lack of space, which reaches
    // the write error instead of the creation error. The box then reports 0 of 4 values.
    EXPECT_EQ(Save_Jacobian_Matrix_File("/dev/full", values, 2, 2), Jacobian_File_Write_Error);
    boxes = Message_Box_Transcript();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Jacobian matrix save error /dev/full.\n0/4");
    Clear_Message_Box_Transcript();
}
