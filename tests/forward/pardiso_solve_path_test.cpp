// The PARDISO solve path's small parts: right-hand sides per call, blocks, and the right-hand
// sides of point and dipole sources.
#include "forward/forward_model.h"

#include "forward_fixture.h"

#include <omp.h>

namespace {

TEST(Solve_Path, RightHandSidesPerCall)
{
    struct Case {
        int64_t n;
        float budget;
        int32_t sources, threads;
        int64_t nrhs;
    };
    const Case cases[] = {
        {1000, 8, 1000, 8, 256},    // 2,147,484 vectors fit; the order caps them at 256
        {1000, 8, 1000, 16, 256},
        {1000, 8, 1000, 12, 252},   // a multiple of the thread count
        {1000, 8, 100, 8, 48},      // at most half the sources (50), then a multiple of 8
        {2000000, 8, 1000, 8, 192}, // larger orders, smaller caps
        {4000000, 8, 1000, 8, 96},
        {6000000, 8, 1000, 8, 64},
        {10000000, 0.2f, 1000, 4, 8}, // a budget below 8 vectors gives 8 ...
        {10000000, 0.2f, 1000, 12, 12}, // ... or the thread count when larger
        {1000, 8, 5, 8, 256},       // no more sources than threads: no halving
    };
    const int32_t saved = omp_get_max_threads();
    for (const Case& c : cases) {
        omp_set_num_threads(c.threads);
        CooMatrix64 m;
        m.n = c.n;
        m.Set_nrhs(c.sources, c.budget);
        EXPECT_EQ(m.nrhs, c.nrhs) << c.n << " " << c.budget << " " << c.sources << " " << c.threads;
    }
    omp_set_num_threads(saved);

    int64_t last = -1, blocks = -1;
    Count_Electrode_Blocks(last, blocks, 16, 64);
    EXPECT_EQ(blocks, 4);
    EXPECT_EQ(last, 0);
    Count_Electrode_Blocks(last, blocks, 16, 70);
    EXPECT_EQ(blocks, 5);
    EXPECT_EQ(last, 6);
    Count_Electrode_Blocks(last, blocks, 16, 0);
    EXPECT_EQ(blocks, 0);
}

class Rhs_Test : public Forward_Test {
protected:
    static constexpr int64_t n = 12;
    std::vector<float> b = std::vector<float>(3 * n, -7.0f);
    int32_t block[3] = {};

    void SetUp() override
    {
        Forward_Test::SetUp();
        SemiStructured& ss = ds->Semistructured;
        ss.number_nodes_ss = int32_t(n);
        ss.nelectot = 3;
        ss.elec_nodes = Allocate_Array<Electrode_Nodes>(5);
        // Electrode 1 on one node (weight taken as 1), electrode 2 between four nodes,
        // electrode 3 on node 9 with 0.5 on node 10.
        ss.elec_nodes[0] = Electrode_Nodes{};
        ss.elec_nodes[0].elec_number_nodes = 1;
        ss.elec_nodes[0].nodes[0] = 2;
        ss.elec_nodes[0].weights[0] = 0.3f;
        Electrode_Nodes& e = ss.elec_nodes[1];
        e.elec_number_nodes = 4;
        for (int32_t k = 0; k < 4; ++k) {
            e.nodes[k] = 4 + k;
            e.weights[k] = 0.1f * float(k + 1);
        }
        ss.elec_nodes[2].elec_number_nodes = 2;
        ss.elec_nodes[2].nodes[0] = 9;
        ss.elec_nodes[2].nodes[1] = 10;
        ss.elec_nodes[2].weights[0] = ss.elec_nodes[2].weights[1] = 0.5f;
    }
};

TEST_F(Rhs_Test, PointAndDipoleSourcesAndTheirBadNodes)
{
    const int32_t list[3] = {1, 2, 3};
    ASSERT_EQ(set_elec_numbers_mkl_ss(*ds, 3, block, list, b.data(), nullptr, 1), 0);
    EXPECT_EQ(block[2], 3);
    std::vector<float> expected(3 * n, 0.0f);
    expected[1] = 1.0f;
    for (int32_t k = 0; k < 4; ++k) expected[n + 3 + k] = 0.1f * float(k + 1);
    expected[2 * n + 8] = expected[2 * n + 9] = 0.5f;
    EXPECT_EQ(b, expected);

    // A dipole whose two electrodes share a node keeps the sum of both weights there.
    ds->use_dipoles_fem = 1;
    ds->num_cp_dipoles = 1;
    Dipole_Record& d = ds->dipole_list[0];
    d.valid = 1;
    d.number_nodes = 3;
    d.nodes[0] = 5, d.nodes[1] = 6, d.nodes[2] = 5;
    d.weights[0] = 1.0f, d.weights[1] = -0.75f, d.weights[2] = -0.25f;
    ASSERT_EQ(set_elec_numbers_mkl_ss(*ds, 1, block, list, b.data(), nullptr, 1), 0);
    EXPECT_EQ(b[4], 0.75f);
    EXPECT_EQ(b[5], -0.75f);

    // Nodes outside the mesh stop the right-hand sides with a box.
    d.nodes[2] = int32_t(n + 1);
    EXPECT_EQ(set_elec_numbers_mkl_ss(*ds, 1, block, list, b.data(), nullptr, 1), 1);
    EXPECT_EQ(Boxes("Error dipole current"), 1);
    ds->use_dipoles_fem = 0;
    ds->Semistructured.elec_nodes[1].nodes[3] = 0;
    EXPECT_EQ(set_elec_numbers_mkl_ss(*ds, 2, block, list, b.data(), nullptr, 1), 1);
    const int32_t beyond[1] = {4}; // an electrode the mesh does not hold
    EXPECT_EQ(set_elec_numbers_mkl_ss(*ds, 1, block, beyond, b.data(), nullptr, 1), 1);
    EXPECT_EQ(Boxes("Error electrode current"), 2);

    // Complex right-hand sides: the weights go to the real parts.
    std::vector<float> bc(2 * n, -7.0f);
    ds->Semistructured.ipcmplx = 1;
    ASSERT_EQ(set_elec_numbers_mkl_ss(*ds, 1, block, list, nullptr, bc.data(), 1), 0);
    EXPECT_EQ(bc[2], 1.0f);
    EXPECT_EQ(bc[3], 0.0f);
    ds->Semistructured.ipcmplx = 0;
}

} // namespace
