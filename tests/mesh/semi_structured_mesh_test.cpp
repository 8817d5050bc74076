/*
 * Checks the storage behind the semi-structured mesh: defaults after construction, array sizes,
 * refusal for lack of memory, release, element volumes and removal of a matrix work file.
 * Small_Grid holds one set of dimensions, passes it to Allocate_Arrays_ss and works out the bytes
 * that call must take, which the tests compare with the page allocator's running total. That
 * total, the allocation limit and the message box transcript outlive a single test, so the tests
 * measure differences in the total and the fixture resets the other two.
 */
#include "core/data_set.h"
#include "core/semi_structured.h"

#include "platform/files.h"
#include "platform/memory.h"
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <omp.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Bytes the page allocator holds for a request: whole pages plus its header page.
int64_t Mapped(int64_t bytes)
{
    const int64_t page = sysconf(_SC_PAGESIZE);
    if (bytes == 0) bytes = 1;
    // With 4096-byte pages, 4096 bytes take one data page plus the header, 8192 in all, while 4100
    // bytes take two plus the header, 12288.
    return ((bytes + page - 1) / page + 1) * page;
}

// A grid whose 4-byte arrays of count + 1 entries each need one page more than count
// entries would: a missing spare entry changes the total.
struct Small_Grid {
    int32_t lx = 1024, ly = 1, lz = 1020, nwater = 4;   // lz + nwater = 1024
    int32_t ngridx = 2, ngridy = 2, ixfirst = 17, jyfirst = 17, nenodes = 4;
    int32_t electrodes = 13;
    int32_t nlayers = 4;
    int32_t max_elements = 300;
    // Set directly and not as lx * ly * (lz + nwater), which would be 1048576. This keeps the node
    // arrays at the edge of a page too.
    int32_t number_nodes_main = 1024;
    std::vector<Model_Block> blocks;

    Small_Grid() : blocks(4)
    {
        for (int32_t l = 0; l < nlayers; ++l) {
            // Neighbouring layers share a level: 1 to 4, 4 to 7, 7 to 10 and 10 to 13.
            blocks[l].k1 = 1 + 3 * l;
            blocks[l].k2 = 4 + 3 * l;
        }
    }

    int32_t Allocate(SemiStructured& ss, int32_t ipcmplx) const
    {
        // These two sizes are not arguments of the call. They reach it through the object and must
        // be set first.
        ss.number_nodes_main = number_nodes_main;
        ss.max_elements = max_elements;
        return ss.Allocate_Arrays_ss(1, lx, ly, lz, nwater, ngridx, ngridy, ixfirst, jyfirst, nenodes, ipcmplx, 7,
                                     electrodes, nlayers, blocks.data(), 1);
    }

    // What the allocation must hold, array by array.
    int64_t Expected_Bytes(int32_t ipcmplx) const
    {
        const int64_t m = number_nodes_main, w = lz + nwater;
        const int64_t blocks_mesh = int64_t(ngridx - 1) * (ngridy - 1) * lz;
        const int64_t cxyz = int64_t(lx) * ly * w;
        int64_t total = Mapped((m + 1) * 8);                                   // main node work records
        total += Mapped((int64_t(max_elements) + 1) * sizeof(Mesh_Element));
        // Each array is rounded up to pages by itself, so the factor stays outside Mapped. With
        // 4096-byte pages, 4 * Mapped(4100) is 49152, but Mapped(16400) would be only 24576.
        total += 4 * Mapped((m + 1) * 4);                                      // node_main_ss, x/y/znode
        total += 4 * Mapped((w + 1) * 4);                                      // per-level tables
        total += 2 * Mapped((w * ly + 1) * 4);                                 // per-y-line tables
        total += Mapped((electrodes + 2) * int64_t(sizeof(Electrode_Nodes)));
        total += Mapped((electrodes + 2) * 4);
        total += 2 * Mapped((blocks_mesh + 1) * 4);                            // block_layer_map, Jacobian_ia
        total += 2 * Mapped((nlayers + 1) * 4);                                // layer limits
        total += Mapped((2 * m + 1) * 4) + Mapped((2 * m + 1) * 8);            // Jacobian_ja, node pairs
        total += Mapped((lx + 1) * 4) + Mapped((ly + 1) * 4);
        // The second array, cxyzi, exists only for complex data.
        total += (ipcmplx >= 1 ? 2 : 1) * Mapped((cxyz + 1) * 4);
        return total;
    }
};

void Expect_Default_Element(const Mesh_Element& e)
{
    EXPECT_EQ(e.tetra, 0);
    EXPECT_EQ(e.type, 0);
    EXPECT_EQ(e.nnodes, 0);
    EXPECT_EQ(e.block, 0);
    EXPECT_EQ(e.model_block, 0);
    EXPECT_EQ(e.level, 0);
    EXPECT_EQ(e.side_flags, 0);
    EXPECT_EQ(e.jacobian, 0);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(e.node[i], 0);
        // Exact comparison is right here, because these zeros are stored and not computed.
        EXPECT_EQ(e.x[i], 0.0f);
        EXPECT_EQ(e.y[i], 0.0f);
        EXPECT_EQ(e.z[i], 0.0f);
    }
    EXPECT_EQ(e.cond, 0.0f);
    EXPECT_EQ(e.cond_i, 0.0f);
}

class Semi_Structured_Test : public ::testing::Test {
protected:
    void SetUp() override { Clear_Message_Box_Transcript(); }
    // Runs even when a fatal assertion ends a test early, so a limit set there cannot starve the
    // tests that follow.
    void TearDown() override { Set_Page_Allocation_Limit(0); }
};

} // namespace

TEST_F(Semi_Structured_Test, FreshObjectHoldsItsDefaults)
{
    auto ss = std::make_unique<SemiStructured>();
    EXPECT_EQ(ss->elements, nullptr);
    EXPECT_EQ(ss->nmeshz4, 5);
    EXPECT_EQ(ss->level_second_transition, 8);
    EXPECT_EQ(ss->type_ss_mesh, 1);
    EXPECT_EQ(ss->type_ss_ver, 1);
    EXPECT_EQ(ss->nblk_x, 2);
    EXPECT_EQ(ss->nblk_y, 2);
    EXPECT_EQ(ss->nblk_z, 2);
    EXPECT_EQ(ss->number_elements, 0);

    // The template set: seven corner tables of the right size, slot 3 included.
    const int32_t sizes[8][2] = {{0, 0}, {13, 14}, {10, 9}, {11, 10}, {9, 8}, {13, 13}, {16, 18}, {34, 56}};
    EXPECT_EQ(ss->tet_templates[0].corners, nullptr);
    for (int n = 1; n <= 7; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(ss->tet_templates[n].num_nodes, sizes[n][0]);
        EXPECT_EQ(ss->tet_templates[n].num_tets, sizes[n][1]);
        ASSERT_NE(ss->tet_templates[n].corners, nullptr);
        // Writes the last corner of the last tetrahedron, entry 4 * 14 - 1 = 55 for template 1, so
        // that a memory checker can catch a table that is too short.
        ss->tet_templates[n].corners[4 * sizes[n][1] - 1] = 1;
    }

    // The matrix: its own defaults, then the solver state (eight right-hand sides).
    const CooMatrix64& c = ss->coomatrix64;
    EXPECT_EQ(c.count, 0);
    EXPECT_EQ(c.capacity, 0);
    EXPECT_EQ(c.cmplx, 0);
    EXPECT_EQ(c.nrhs, 8);
    EXPECT_EQ(c.mtype, 2);
    EXPECT_EQ(c.maxfct, 1);
    EXPECT_EQ(c.mnum, 1);
    EXPECT_EQ(c.perm, nullptr);
    EXPECT_STREQ(c.csr_file_name, "");
    // Entries not named below must be zero, and all 64 are compared. The thread count is read at
    // run time because it depends on the machine.
    int64_t expected[64] = {};
    expected[0] = 1;
    expected[1] = 3;
    expected[2] = omp_get_max_threads();
    expected[9] = 13;
    expected[10] = 1;
    expected[17] = -1;
    expected[23] = 1;
    expected[24] = 1;
    expected[27] = 1;
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(c.iparm[i], expected[i]) << "iparm " << i;
        EXPECT_EQ(c.pt[i], nullptr);
    }
    EXPECT_EQ(ss->Blkfct.cmplx, 0);
}

TEST_F(Semi_Structured_Test, AllocationGivesEveryArrayItsSize)
{
    const Small_Grid grid;
    for (int32_t ipcmplx : {0, 1}) {
        SCOPED_TRACE(ipcmplx);
        const int64_t before = Pages_Bytes_In_Use();
        auto ss = std::make_unique<SemiStructured>();
        // Taken after construction, so that whatever the constructor itself holds stays out of the
        // comparison with Expected_Bytes.
        const int64_t constructed = Pages_Bytes_In_Use();
        ASSERT_EQ(grid.Allocate(*ss, ipcmplx), 0);
        EXPECT_EQ(Pages_Bytes_In_Use() - constructed, grid.Expected_Bytes(ipcmplx));
        EXPECT_TRUE(Message_Box_Transcript().empty());

        EXPECT_EQ(ss->lzw, 1024);
        EXPECT_EQ(ss->lzw1, 1023);
        // Derived sizes: ngridz is 1020 - 2 = 1018, and nblocks_mesh is 1 * 1 * 1020, since two
        // grid lines in x and y enclose a single block.
        EXPECT_EQ(ss->ngridz, grid.lz - 2);
        EXPECT_EQ(ss->nblocks_mesh, grid.lz);
        EXPECT_EQ(ss->num_cxyz, 1024 * 1024);
        EXPECT_EQ(ss->nelectot, grid.electrodes);
        EXPECT_EQ(ss->ipcmplx, ipcmplx);
        EXPECT_EQ(ss->cxyzi != nullptr, ipcmplx == 1);
        // The bound is inclusive: the spare record at index max_elements must hold the defaults as
        // well.
        for (int32_t n = 0; n <= grid.max_elements; ++n) Expect_Default_Element(ss->elements[n]);
        for (int32_t e = 0; e < grid.electrodes + 2; ++e) EXPECT_EQ(ss->elec_nodes[e].elec_number_nodes, 1);
        for (int32_t l = 0; l < grid.nlayers; ++l) {
            EXPECT_EQ(ss->layer_k1[l], 1 + 3 * l);
            EXPECT_EQ(ss->layer_k2[l], 4 + 3 * l);
        }
        // The k1 of the last layer, 1 + 3 * 3.
        EXPECT_EQ(ss->zn1_last_layer, 10);

        // Allocating again without a release in between holds one mesh, not two.
        ASSERT_EQ(grid.Allocate(*ss, ipcmplx), 0);
        EXPECT_EQ(Pages_Bytes_In_Use() - constructed, grid.Expected_Bytes(ipcmplx));
        // The destructor must release the arrays without a call to Free_Arrays_ss, and the total
        // must return to its value before construction.
        ss.reset();
        EXPECT_EQ(Pages_Bytes_In_Use(), before);
    }
}

TEST_F(Semi_Structured_Test, RefusedElementArrayIsReportedAndTheRestAllocated)
{
    Small_Grid grid;
    auto ss = std::make_unique<SemiStructured>();
    const int64_t constructed = Pages_Bytes_In_Use();

    // Room for every array but the elements.
    grid.max_elements = 10000000;
    // 64 MiB leaves fewer than seven bytes for each of ten million records, yet is ample for the
    // largest other array, cxyzr, at about 4 MiB.
    Set_Page_Allocation_Limit(constructed + (int64_t(64) << 20));
    EXPECT_EQ(grid.Allocate(*ss, 0), 1);
    Set_Page_Allocation_Limit(0);
    EXPECT_EQ(ss->elements, nullptr);
    // A refused element array does not end the allocation: the call still returns 1, but the other
    // arrays are there and have to be released.
    EXPECT_NE(ss->xnode, nullptr);
    EXPECT_NE(ss->cxyzr, nullptr);
    auto boxes = Message_Box_Transcript();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Allocate_Arrays_ss");
    EXPECT_EQ(boxes[0].style, unsigned(Box_Ok | Box_Icon_Exclamation));
    // The message reports the request with its spare record, hence 10000001 and not 10000000.
    const long long bytes = 10000001LL * sizeof(Mesh_Element);
    EXPECT_EQ(boxes[0].text, "Error in allocating Element max_elements 10000000 mem " + std::to_string(bytes) + "\n");
    ss->Free_Arrays_ss();
    EXPECT_EQ(Pages_Bytes_In_Use(), constructed);

    // The largest capacity the element count rule gives: the byte count needs 64 bits.
    Clear_Message_Box_Transcript();
    // With the spare record this is 2145386497, still within 32 bits; only the product with the
    // record size goes beyond them. The message must show that product in full.
    grid.max_elements = 2145386496;
    EXPECT_EQ(grid.Allocate(*ss, 0), 1);
    EXPECT_EQ(ss->elements, nullptr);
    boxes = Message_Box_Transcript();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("mem " + std::to_string(2145386497LL * sizeof(Mesh_Element))), std::string::npos);
    ss->Free_Arrays_ss();
    EXPECT_EQ(Pages_Bytes_In_Use(), constructed);
}

TEST_F(Semi_Structured_Test, RefusedNodeArraysAreReportedAndReleasable)
{
    const Small_Grid grid;
    auto ss = std::make_unique<SemiStructured>();
    const int64_t constructed = Pages_Bytes_In_Use();
    // Room for the first arrays only: later ones are refused.
    Set_Page_Allocation_Limit(constructed + grid.Expected_Bytes(0) / 8);
    EXPECT_EQ(grid.Allocate(*ss, 0), 1);
    Set_Page_Allocation_Limit(0);
    EXPECT_EQ(ss->cxyzr, nullptr);
    const auto boxes = Message_Box_Transcript();
    // Refused node arrays are named together in one box, whose caption differs from that of the
    // element array.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Memory error");
    EXPECT_NE(boxes[0].text.find("cxyzr\n"), std::string::npos);
    // The second pass finds everything released already. It must neither free a pointer twice nor
    // take the byte total below its starting value.
    for (int pass = 0; pass < 2; ++pass) ss->Free_Arrays_ss();
    EXPECT_EQ(Pages_Bytes_In_Use(), constructed);
}

TEST_F(Semi_Structured_Test, ElementVolumes)
{
    const Small_Grid grid;
    auto ss = std::make_unique<SemiStructured>();
    ASSERT_EQ(grid.Allocate(*ss, 0), 0);

    // Unit hexahedron in the generators' corner order: (x0,y0,z0), (x0,y0,z1), (x1,y0,z1),
    // (x1,y0,z0), then the same at y1.
    Mesh_Element& h = ss->elements[0];
    const float hx[8] = {0, 0, 1, 1, 0, 0, 1, 1}, hy[8] = {0, 0, 0, 0, 1, 1, 1, 1}, hz[8] = {0, 1, 1, 0, 0, 1, 1, 0};
    for (int i = 0; i < 8; ++i) {
        // The offsets move the cube away from the origin, since its volume must not depend on
        // position. They are exact in float, so the edges stay exactly 1 long.
        h.x[i] = 2 + hx[i];
        h.y[i] = 3 + hy[i];
        h.z[i] = 0.5f + hz[i];
    }
    EXPECT_DOUBLE_EQ(ss->Element_Volume(0), 1.0);

    // Right tetrahedron with unit legs, in both orientations.
    Mesh_Element& t = ss->elements[1];
    // The default of 0 means a hexahedron, so the flag must be set before the volume is taken from
    // four corners.
    t.tetra = 1;
    const float tx[4] = {0, 1, 0, 0}, ty[4] = {0, 0, 1, 0}, tz[4] = {0, 0, 0, 1};
    for (int i = 0; i < 4; ++i) {
        t.x[i] = tx[i];
        t.y[i] = ty[i];
        t.z[i] = tz[i];
    }
    EXPECT_DOUBLE_EQ(ss->Element_Volume(1), 1.0 / 6.0);
    // Swapping corners 1 and 2 turns the determinant from 1 to -1, and the volume must still come
    // out as 1/6. Their z values are both 0 and need no swap.
    std::swap(t.x[1], t.x[2]);
    std::swap(t.y[1], t.y[2]);
    EXPECT_DOUBLE_EQ(ss->Element_Volume(1), 1.0 / 6.0);
}

TEST_F(Semi_Structured_Test, MatrixDeletesOnlyARealWorkFile)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kelvora_coo_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "empty");
    const std::filesystem::path work = folder / "matrix.bin";
    // The unnamed stream closes at the end of this statement, so the file is complete and no
    // longer open when the matrix deletes it.
    std::ofstream(work) << "x";

    const int64_t before = Pages_Bytes_In_Use();
    {
        CooMatrix64 named;
        std::strncpy(named.csr_file_name, work.c_str(), sizeof named.csr_file_name - 1);
        CooMatrix64 unnamed; // an empty name deletes nothing
        CooMatrix64 a_folder;
        // An empty folder is the case worth testing, because the usual remove calls delete an
        // empty directory just as they do a file.
        std::strncpy(a_folder.csr_file_name, (folder / "empty").c_str(), sizeof a_folder.csr_file_name - 1);
        named.a_cmplx = Allocate_Array<float>(16); // released whatever the complex flag says
    }
    // The matrices were destroyed at the end of the inner block, so their destructors have done
    // their work before these checks.
    EXPECT_EQ(Pages_Bytes_In_Use(), before);
    EXPECT_FALSE(std::filesystem::exists(work));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "empty"));
    std::filesystem::remove_all(folder);
}
