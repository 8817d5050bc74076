// The capacitance matrix in compressed rows through "tempfile.bin": the file layout, the
// sorted rows, the values of a real mesh's matrix rounded to float, and every failure
// (an empty row, a short file, a refused allocation) reported as a failure.
#include "forward_mesh_fixture.h"

#include "platform/memory.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace {

// Fills a coordinate-format matrix, converts it to compressed rows by way of a file and checks the
// arrays that come back. Set_Up_CSR_Matrix_MKL runs the whole chain: write the sorted rows,
// release the slots, allocate the compact arrays, read the file. The failure test calls these
// stages one at a time so that it can damage the file or limit memory between them. Small matrices
// live in own, which is replaced by a new object where a fresh start is needed; the real mesh uses
// the matrix in ds.
class Compressed_Row_Matrix_Test : public Forward_Mesh_Test {
protected:
    // Replacing this object invalidates references obtained earlier through m(), so they must not
    // be kept across a replacement.
    std::unique_ptr<SemiStructured> own = std::make_unique<SemiStructured>();
    CooMatrix64& m() { return own->coomatrix64; }
    std::string File() const { return Folder() + "tempfile.bin"; }

    // The three-node example: (1,1) (1,2) (2,2) (2,3) (3,3).
    void Three_Nodes(int32_t complex_values)
    {
        ASSERT_EQ(m().Allocate_Slots(3, complex_values), 0);
        // Two pairs are given with the larger node first, yet belong in the upper triangle: (2,1)
        // is stored in row 1 and (3,2) in row 2. The real values run from 1 to 5 in this order, so
        // a misplaced entry can be recognised.
        const int pairs[5][2] = {{1, 1}, {2, 1}, {2, 2}, {3, 2}, {3, 3}};
        for (int q = 0; q < 5; ++q) ASSERT_EQ(m().Add_Entry(pairs[q][0], pairs[q][1], 1.0f + q, -0.5f * q), 0);
    }
};

TEST_F(Compressed_Row_Matrix_Test, ThreeNodeExampleFileAndRows)
{
    for (int32_t complex_values : {0, 1}) {
        SCOPED_TRACE(complex_values);
        Three_Nodes(complex_values);
        EXPECT_EQ(own->Set_Up_CSR_Matrix_MKL(Folder().c_str()), 4); // twice the longest row
        // The complex file is 20 bytes longer: one more 4-byte float for each of the 5 entries.
        EXPECT_EQ(std::filesystem::file_size(File()), complex_values ? 124u : 104u);
        const CooMatrix64& c = m();
        EXPECT_EQ(c.columns, nullptr); // the slots are gone
        ASSERT_EQ(c.count, 5);
        // Row starts and columns count from 1, and the last start is the entry count plus one. Row
        // 2 runs from ia[1] = 3 up to ia[2] = 5, so it holds entries 3 and 4, columns 2 and 3.
        const int64_t ia[4] = {1, 3, 5, 6}, ja[5] = {1, 2, 2, 3, 3};
        for (int r = 0; r < 4; ++r) EXPECT_EQ(c.ia[r], ia[r]);
        for (int r = 0; r < 3; ++r) EXPECT_EQ(c.perm[r], r + 1);
        for (int q = 0; q < 5; ++q) {
            EXPECT_EQ(c.ja[q], ja[q]);
            if (complex_values) {
                // Complex values are interleaved, real part first, so entry q sits at 2q and 2q +
                // 1.
                EXPECT_EQ(c.a_cmplx[2 * q], 1.0f + q);
                EXPECT_EQ(c.a_cmplx[2 * q + 1], -0.5f * q);
            } else {
                EXPECT_EQ(c.a[q], 1.0f + q);
            }
        }
        // The slots were released by the conversion, so the complex pass begins with a new object.
        own = std::make_unique<SemiStructured>();
    }
}

TEST_F(Compressed_Row_Matrix_Test, RowsComeOutSortedByColumn)
{
    ASSERT_EQ(m().Allocate_Slots(10, 0), 0);
    // A diagonal entry in each row keeps every row from being empty, which would make the
    // conversion fail.
    for (int r = 1; r <= 10; ++r) ASSERT_EQ(m().Add_Entry(r, r, 1.0f, 0.0f), 0);
    // Row 2 receives columns 9, 4, 7 after its diagonal; row 5 keeps a single slot.
    ASSERT_EQ(m().Add_Entry(2, 9, 0.25f, 0.0f), 0);
    // Given as (4,2), this entry lands in row 2 under column 4.
    ASSERT_EQ(m().Add_Entry(4, 2, 0.5f, 0.0f), 0);
    ASSERT_EQ(m().Add_Entry(2, 7, 0.75f, 0.0f), 0);
    ASSERT_GT(own->Set_Up_CSR_Matrix_MKL(Folder().c_str()), 0);
    const CooMatrix64& c = m();
    ASSERT_EQ(c.ia[2] - c.ia[1], 4);
    const int64_t columns[4] = {2, 4, 7, 9};
    const float values[4] = {1.0f, 0.5f, 0.75f, 0.25f};
    for (int q = 0; q < 4; ++q) {
        // Row 1 has one entry, so ia[1] is 2, and subtracting 1 gives the 0-based index 1 where
        // row 2 begins.
        EXPECT_EQ(c.ja[c.ia[1] - 1 + q], columns[q]);
        EXPECT_EQ(c.a[c.ia[1] - 1 + q], values[q]);
    }
    EXPECT_EQ(c.ia[5] - c.ia[4], 1);
}

// On a real mesh the compressed rows hold exactly the store's entries, rounded to float.
TEST_F(Compressed_Row_Matrix_Test, RealMeshRowsAreTheStoreRoundedToFloat)
{
    Build_Mesh(0, 6, 4, true, 100.0f, 5, 5);
    SemiStructured& ss = ds->Semistructured;
    Model_Grid& g = ds->Model_grid;
    std::vector<float> ip(model.size(), 0.05f);
    ASSERT_EQ(g.Set_Conductivity_Cmplx(model.data(), ip.data(), g.cell_cond, g.cell_cond_imag), 0);
    ASSERT_EQ(Assemble(), 0);
    // The entries, and the row counts below, are read before the conversion, because it releases
    // the slots that hold them.
    const Matrix_Entries re = Store_Entries(ss.coomatrix64, 0), im = Store_Entries(ss.coomatrix64, 1);
    int64_t longest = 0;
    for (int64_t r = 0; r < ss.number_nodes_ss; ++r) longest = std::max(longest, ss.coomatrix64.row_count[r]);
    EXPECT_EQ(ss.Set_Up_CSR_Matrix_MKL(Folder().c_str()), 2 * longest);
    const CooMatrix64& c = ss.coomatrix64;
    // Equal counts are asserted first, since the loop below advances through the store's entries
    // in step with the compressed rows and would otherwise run past their end.
    ASSERT_EQ(c.count, int64_t(re.size()));
    auto entry = re.begin();
    for (int64_t r = 1; r <= c.n; ++r)
        for (int64_t q = c.ia[r - 1] - 1; q < c.ia[r] - 1; ++q, ++entry) {
            ASSERT_EQ(entry->first, std::make_pair(r, c.ja[q]));
            // Both sides are rounded to float in the same way, so they must agree exactly.
            ASSERT_EQ(c.a_cmplx[2 * q], float(entry->second));
            ASSERT_EQ(c.a_cmplx[2 * q + 1], float(im.at(entry->first)));
        }
}

TEST_F(Compressed_Row_Matrix_Test, FailuresAreReportedAndNothingReachesTheSolver)
{
    {
        // Node 2 in no element: its row is empty.
        ASSERT_EQ(m().Allocate_Slots(3, 0), 0);
        ASSERT_EQ(m().Add_Entry(1, 1, 1.0f, 0.0f), 0);
        ASSERT_EQ(m().Add_Entry(3, 3, 1.0f, 0.0f), 0);
        Clear_Message_Box_Transcript();
        // A result below 1 means failure; on success it is twice the longest row.
        EXPECT_LT(own->Set_Up_CSR_Matrix_MKL(Folder().c_str()), 1);
        EXPECT_EQ(m().ia, nullptr);
        EXPECT_EQ(Last_Box_Text(), "Error Message: Row 2 of the capacitance matrix has no entry:\nnode 2 belongs to "
                                   "no element.");
    }
    {
        // A file cut short after it was written.
        own = std::make_unique<SemiStructured>();
        Three_Nodes(0);
        ASSERT_EQ(m().COO_to_CSR_Fix(Folder().c_str()), 0);
        m().Release_Slots();
        // The intact real file has 104 bytes, of which the last 20 are the five values. Cutting it
        // to 90 leaves the row starts and columns readable, so the error has to come from reading
        // the values.
        std::filesystem::resize_file(File(), 90);
        ASSERT_EQ(m().Allocate_CSR_Arrays(), 0);
        Clear_Message_Box_Transcript();
        EXPECT_LT(m().Get_CSR(), 1);
        EXPECT_EQ(Last_Box_Text(), "File Error: Error in reading the values of the compressed-row matrix file\n" + File());
        // No file at all.
        std::filesystem::remove(File());
        EXPECT_LT(m().Get_CSR(), 1);
        EXPECT_EQ(Last_Box_Text(), "File Error: Error in opening the compressed-row matrix file\n" + File());
    }
    {
        // The compact arrays refused by the memory limit.
        own = std::make_unique<SemiStructured>();
        Three_Nodes(1);
        ASSERT_EQ(m().COO_to_CSR_Fix(Folder().c_str()), 0);
        m().Release_Slots();
        Clear_Message_Box_Transcript();
        // The limit is set relative to the pages already in use, so the result does not depend on
        // what the fixture has allocated before.
        Set_Page_Allocation_Limit(Pages_Bytes_In_Use() + 3 * 8192);
        EXPECT_EQ(m().Allocate_CSR_Arrays(), 1);
        Set_Page_Allocation_Limit(0);
        // A refused allocation must leave no half-built matrix: both pointers are null, whichever
        // array was refused.
        EXPECT_EQ(m().ia, nullptr);
        EXPECT_EQ(m().ja, nullptr);
        // The 6 entries in the message are the five of the matrix plus one.
        EXPECT_EQ(Last_Box_Text(), "Memory error: Cannot allocate memory for the compressed-row matrix:\ncolumns and "
                                   "values, 6 entries.");
        // The conversion's own work arrays refused: reported, and the whole step fails.
        own = std::make_unique<SemiStructured>();
        Three_Nodes(0);
        Set_Page_Allocation_Limit(Pages_Bytes_In_Use() + 8192);
        EXPECT_LT(own->Set_Up_CSR_Matrix_MKL(Folder().c_str()), 1);
        // The limit is lifted before the next check so that it affects only the conversion. The 4
        // entries in the message are the three rows plus one.
        Set_Page_Allocation_Limit(0);
        EXPECT_EQ(Last_Box_Text(), "Memory error: Cannot allocate memory for the compressed-row matrix:\nconversion "
                                   "work arrays, 4 entries.");
    }
}

} // namespace
