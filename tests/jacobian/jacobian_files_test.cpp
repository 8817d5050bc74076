// The Jacobian files: row blocks, the block writer, whole and transposed reads, seeks past
// 4 GiB and the series files of a time-lapse survey.
#include "jacobian/jacobian_files.h"

#include "../file_size_limit.h"
#include "../forward/forward_fixture.h"

#include "core/chunked_file_io.h"

#include <filesystem>
#include <fstream>
#include <numeric>

namespace {

class Jacobian_Files_Test : public Forward_Test {
protected:
    // Row i, column j of a recognisable matrix.
    static float Entry(int i, int j) { return float(1000 * i + j) + 0.25f; }

    static std::vector<float> Matrix(int rows, int columns, int first_row = 0)
    {
        std::vector<float> m;
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < columns; ++j) m.push_back(Entry(first_row + i, j));
        return m;
    }

    // Writes the rows of `m` through the block writer as the Jacobian does: `capacity` rows
    // per block, each datum's row added to the buffer before the call.
    void Save_Blocks(const std::string& path, const std::vector<float>& m, int mdata, int n, int capacity)
    {
        File_Handle file = Create_File_For_Writing(path.c_str());
        ASSERT_NE(file, No_File);
        std::vector<float> buffer(size_t(capacity) * n);
        int32_t rows = 0;
        for (int i = 0; i < mdata; ++i) {
            std::copy_n(m.begin() + int64_t(i) * n, n, buffer.begin() + int64_t(rows) * n);
            ++rows;
            ASSERT_EQ(Save_Jacobian_Rows(file, n, mdata, i, capacity, rows, buffer.data(), nullptr), 0);
            EXPECT_LT(rows, capacity);
        }
        EXPECT_EQ(rows, 0);
        Close_File(file);
    }
};

TEST(JacobianBufferRows, Cases)
{
    struct Case {
        int type;
        int64_t length, count;
        float budget;
        int expected;
    };
    const Case cases[] = {
        {0, 100000, 10000000, 1.0f, 2621},   // 2,621.44
        {1, 100000, 10000000, 1.0f, 1311},   // 1,310.72 rounds up
        {0, 10, 30, 100.0f, 16},             // half of 30 is 15, raised to 16
        {0, 10, 31, 100.0f, 16},             // (31 + 1) / 2
        {0, 10, 32767, 1000.0f, 16384},      // the cap
        {0, 10, 32766, 1000.0f, 16383},      // (32766 + 1) / 2
        {0, 1000000000, 10000000, 0.001f, 16}, // never below 16
        {0, 10, 3, 1000.0f, 16},             // nor for a matrix of fewer rows
    };
    for (const Case& c : cases) {
        int64_t values = -1;
        EXPECT_EQ(Jacobian_Buffer_Rows(c.type, c.length, c.count, values, c.budget), c.expected)
            << c.type << " " << c.length << " " << c.count;
        EXPECT_EQ(values, int64_t(c.expected) * c.length);
    }
}

TEST_F(Jacobian_Files_Test, RowsSavedInBlocksComeBackWholeAndTransposed)
{
    // A capacity of 3 does not divide 7 rows: the last block is a partial one.
    const int mdata = 7, n = 5;
    const std::vector<float> m = Matrix(mdata, n);
    Save_Blocks(ds->grrowt, m, mdata, n, 3);
    EXPECT_EQ(Read_Floats(ds->grrowt), m);

    std::vector<float> whole(m.size(), -1);
    EXPECT_EQ(gradlod(ds->grrowt, whole.data(), mdata, n), 0);
    EXPECT_EQ(whole, m);

    std::vector<float> transposed(m.size(), -1);
    EXPECT_EQ(Read_Jacobian_Change_Ordering(ds->grrowt, mdata, n, transposed.data()), 0);
    for (int i = 0; i < mdata; ++i)
        for (int j = 0; j < n; ++j) EXPECT_EQ(transposed[i + j * mdata], Entry(i, j));
    EXPECT_TRUE(Message_Box_Transcript().empty());
}

TEST_F(Jacobian_Files_Test, BlockWriterFailsOnAFullDiskAndKeepsFailing)
{
    const int n = 256;
    std::vector<float> buffer(4 * n, 1.0f);
    File_Handle file = Create_File_For_Writing(ds->grrowt);
    int32_t rows = 4;
    {
        File_Size_Limit full(1024); // one row fits
        EXPECT_EQ(Save_Jacobian_Rows(file, n, 100, 3, 4, rows, buffer.data(), nullptr), 1);
    }
    EXPECT_EQ(file, No_File);
    EXPECT_EQ(rows, 0);
    ASSERT_EQ(Boxes("Jacobian Save Error"), 1);
    EXPECT_NE(Last_Box_Text().find("data point 4.\nNumber should be saved is 4096.\nNumber actually saved is 1024."),
              std::string::npos)
        << Last_Box_Text();
    rows = 4;
    EXPECT_EQ(Save_Jacobian_Rows(file, n, 100, 7, 4, rows, buffer.data(), nullptr), 1);
    EXPECT_EQ(Boxes("Jacobian Save Error"), 2);
}

TEST_F(Jacobian_Files_Test, LoadCodesAndShortFiles)
{
    const int mdata = 6, n = 4;
    const std::vector<float> m = Matrix(mdata, n);
    std::vector<float> buffer(m.size() + 1);

    EXPECT_EQ(gradlod(ds->grrowt, nullptr, mdata, n), Gradlod_No_Buffer);
    EXPECT_EQ(Boxes("Memory error"), 1);
    EXPECT_EQ(gradlod(ds->grrowt, buffer.data(), mdata, n), Gradlod_No_File);
    EXPECT_EQ(Boxes("File opening error B"), 1);

    // Half the rows: a short file, caught by both readers.
    Write_Floats(ds->grrowt, Matrix(mdata / 2, n));
    EXPECT_EQ(gradlod(ds->grrowt, buffer.data(), mdata, n), Gradlod_Short_File);
    ASSERT_EQ(Boxes("Jacobian file read error"), 1);
    EXPECT_NE(Last_Box_Text().find("Number of bytes to read 96\nActual number of bytes read 48."), std::string::npos);
    std::vector<float> transposed(m.size(), -7.0f);
    EXPECT_EQ(Read_Jacobian_Change_Ordering(ds->grrowt, mdata, n, transposed.data()), 1);
    EXPECT_EQ(Boxes("Jacobian file read error"), 2);
    EXPECT_EQ(transposed[0 + 1 * mdata], Entry(0, 1)); // the rows read are kept
    EXPECT_EQ(transposed[5 + 1 * mdata], -7.0f);
    EXPECT_EQ(Read_Jacobian_Change_Ordering((folder + "none").c_str(), mdata, n, transposed.data()), 1);
    EXPECT_EQ(Boxes("Jacobian file error"), 1);

    // Vector data: amplitude rows and direction rows; a load of mdata rows takes the first.
    Write_Floats(ds->grrowt, Matrix(2 * mdata, n));
    EXPECT_EQ(gradlod(ds->grrowt, buffer.data(), mdata, n), 0);
    EXPECT_TRUE(std::equal(m.begin(), m.end(), buffer.begin()));
}

TEST_F(Jacobian_Files_Test, SeekReadBeyondFourGibibytesOfASparseFile)
{
    const std::string path = folder + "sparse.bin";
    const int64_t index = (int64_t(5) << 30) / 4 + 3; // past 5 GiB
    {
        std::ofstream out(path, std::ios::binary);
        out.seekp(std::streamoff(4 * index));
        const float v[3] = {1.5f, -2.5f, 3.5f};
        out.write(reinterpret_cast<const char*>(v), sizeof v);
    }
    File_Handle file = Open_File_For_Reading(path.c_str());
    ASSERT_NE(file, No_File);
    float destination[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_EQ(Seek_Read_Floats(file, 3, index, 2, destination), 12);
    EXPECT_EQ(destination[1], 9.0f);
    EXPECT_EQ(destination[2], 1.5f);
    EXPECT_EQ(destination[4], 3.5f);
    EXPECT_EQ(Seek_Read_Floats(file, 3, index - 1, 0, destination), 12);
    EXPECT_EQ(destination[0], 0.0f); // the hole reads as zeros
    EXPECT_EQ(Seek_Read_Floats(file, 3, index + 2, 0, destination), 4); // the end cuts the read short
    Close_File(file);
}

TEST_F(Jacobian_Files_Test, SeriesFilesOfATimeLapseSurvey)
{
    const int mdata = 3, n = 4;
    ds->mdata = mdata;
    ds->Model_grid.nmodel_blocks = n;
    ds->Data_ip.typeip = 1;
    for (int ntime : {3, 1}) {
        ds->ntime = ntime;
        for (int jt = 0; jt < ntime; ++jt) {
            Write_Floats(ds->grrowt, Matrix(mdata, n, 10 * jt));
            // Only the first mdata rows of a longer file take part.
            std::vector<float> ip = Matrix(2 * mdata, n, 100 + 10 * jt);
            Write_Floats(ds->grrowtip, ip);
            ASSERT_EQ(ds->Create_Gradtime_File(jt, ds->grrowt, ds->grrowtip, ds->gradtime, ds->gradtime_ip), 0);
        }
        std::vector<float> expected, expected_ip;
        for (int jt = 0; jt < ntime; ++jt) {
            const auto a = Matrix(mdata, n, 10 * jt), b = Matrix(mdata, n, 100 + 10 * jt);
            expected.insert(expected.end(), a.begin(), a.end());
            expected_ip.insert(expected_ip.end(), b.begin(), b.end());
        }
        EXPECT_EQ(Read_Floats(ds->grrowt), expected) << ntime;
        EXPECT_EQ(Read_Floats(ds->grrowtip), expected_ip) << ntime;
    }
    EXPECT_TRUE(Message_Box_Transcript().empty());

    // A series file that cannot be opened stops the merge with a "File Error" box; nothing
    // the call took stays held.
    std::filesystem::remove(ds->gradtime);
    std::filesystem::create_directory(ds->gradtime);
    Write_Floats(ds->grrowt, Matrix(mdata, n));
    const int64_t held = Pages_Bytes_In_Use();
    EXPECT_EQ(ds->Create_Gradtime_File(0, ds->grrowt, ds->grrowtip, ds->gradtime, ds->gradtime_ip), 1);
    EXPECT_EQ(Boxes("File Error"), 1);
    EXPECT_EQ(Pages_Bytes_In_Use(), held);
    // A missing "grrowt" returns gradlod's code.
    std::filesystem::remove(ds->grrowt);
    EXPECT_EQ(ds->Create_Gradtime_File(0, ds->grrowt, ds->grrowtip, ds->gradtime, ds->gradtime_ip), Gradlod_No_File);
    EXPECT_EQ(Pages_Bytes_In_Use(), held);
}

} // namespace
