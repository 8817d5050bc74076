// Checks before a forward model: the mesh size, the block solver's settings, the compression flag.
#include "forward_fixture.h"

#include <omp.h>

namespace {

using Checks_Test = Forward_Test;

TEST_F(Checks_Test, MeshSizeAgainstTheMeshArrays)
{
    Model_Grid& g = ds->Model_grid;
    g.lx = 10;
    g.ly = 10;
    g.lz = 8;
    g.nwater = 2;
    const int32_t capacity = g.nodes_max;
    g.nodes_max = 1000; // exactly the node count passes
    EXPECT_EQ(ds->Forward_Model_Memory_Check(nullptr), 0);
    EXPECT_EQ(g.lz_total, 10);
    g.nodes_max = 999;
    EXPECT_EQ(ds->Forward_Model_Memory_Check(nullptr), 1);
    ASSERT_EQ(Message_Box_Transcript().size(), 1u);
    EXPECT_EQ(Message_Box_Transcript()[0].caption, "Program limit message");
    EXPECT_EQ(Message_Box_Transcript()[0].text, "Your model grid has 1000 nodes.\nThe maximum allowed is 999 nodes.");
    // Node counts beyond 32 bits are counted, not wrapped.
    g.lx = g.ly = 2000;
    g.lz = 1000;
    g.nwater = 0;
    ds->nbatch = 1; // batch mode: a progress text, no box
    EXPECT_EQ(ds->Forward_Model_Memory_Check(nullptr), 1);
    EXPECT_EQ(Message_Box_Transcript().size(), 1u);
    g.nodes_max = capacity;
}

TEST_F(Checks_Test, BlockSolverSettingsFitTheProcessor)
{
    struct Case {
        int32_t threads, avx, cpu, width;
        int32_t cpu_after, width_after;
    };
    const Case cases[] = {
        {8, 3, 0, 5, 0, 5},  // PARDISO: nothing changes whatever the processor
        {8, 0, 0, 5, 0, 5},
        {40, 2, 3, 5, 3, 2}, // more than 32 threads: at most 16 columns
        {20, 2, 3, 5, 3, 3}, // 17 to 32 threads: at most 32
        {8, 0, 3, 4, 1, 1},  // SSE only
        {8, 1, 4, 4, 2, 4},  // AVX: at most level 2
        {8, 3, 4, 0, 4, 2},  // AVX-512 kernels take at least 16 columns
        {8, 2, 3, 0, 3, 0},  // AVX2: as chosen
        {8, 2, 4, 3, 3, 3},  // AVX-512 kernels without AVX-512: level capped
    };
    const int32_t saved = omp_get_max_threads();
    for (const Case& c : cases) {
        omp_set_num_threads(c.threads);
        ds->avx_present = c.avx;
        ds->Data_lim_sys.cpu_type_solver = c.cpu;
        ds->Data_lim_sys.nrhs_blk_type = c.width;
        ds->Limit_Block_Solver_Settings();
        EXPECT_EQ(ds->Data_lim_sys.cpu_type_solver, c.cpu_after) << c.threads << " " << c.avx << " " << c.cpu;
        EXPECT_EQ(ds->Data_lim_sys.nrhs_blk_type, c.width_after) << c.threads << " " << c.avx << " " << c.cpu;
    }
    omp_set_num_threads(saved);

    LS_Method& ls = ds->LS_method;
    ls.data_compression = 1;
    ls.compress_type = 1;
    ls.compress_jacobian_direct = 0;
    EXPECT_EQ(ls.Compress_Jacobian_Separate_Flag(), 1);
    ls.compress_jacobian_direct = 1;
    EXPECT_EQ(ls.Compress_Jacobian_Separate_Flag(), 0);
}

} // namespace
