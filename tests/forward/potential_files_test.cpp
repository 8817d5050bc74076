// The potential files: row layout and offsets for point and dipole sources, node-potential
// vectors, and every failure reported as a non-zero result.
#include "forward/potential_files.h"

#include "forward_fixture.h"

#include <cmath>

namespace {

class Potential_Files_Test : public Forward_Test {
protected:
    static constexpr int64_t n = 10; // mesh nodes
    std::vector<float> x;            // solution columns, source by source

    void SetUp() override
    {
        Forward_Test::SetUp();
        SemiStructured& ss = ds->Semistructured;
        ss.nelectot = 5;
        ss.elec_nodes = Allocate_Array<Electrode_Nodes>(7);
        ds->num_point_elecs = 5;
        // Electrode e (0-based) sits on node 2e + 1; electrode 4 between nodes 9 and 10.
        for (int32_t e = 0; e < 5; ++e) {
            Electrode_Nodes& en = ss.elec_nodes[e];
            en.elec_number_nodes = 1;
            en.nodes[0] = 2 * e + 1;
            en.weights[0] = 1.0f;
            ds->point_elec[e].used_flag = 1;
        }
        Electrode_Nodes& last = ss.elec_nodes[4];
        last.elec_number_nodes = 2;
        last.nodes[1] = 10;
        last.weights[0] = 0.25f;
        last.weights[1] = 0.75f;
    }

    // Column j of a block: u[v - 1] = 100 (j + 1) + v.
    void Columns(int32_t m)
    {
        x.assign(size_t(m * n), 0);
        for (int32_t j = 0; j < m; ++j)
            for (int64_t v = 1; v <= n; ++v) x[size_t(j * n + v - 1)] = float(100 * (j + 1) + v);
    }

    // The expected value of target t (1-based) for column j.
    float Target(int32_t j, int32_t t) const
    {
        const Electrode_Nodes& e = ds->Semistructured.elec_nodes[t - 1];
        if (ds->point_elec[t - 1].used_flag < 1) return 0.0f;
        double sum = 0;
        for (int32_t k = 0; k < e.elec_number_nodes; ++k) sum += e.weights[k] * x[size_t(j * n + e.nodes[k] - 1)];
        return float(sum);
    }

    int32_t Block(const std::vector<int32_t>& sources, int64_t& count, int32_t jacob = 0)
    {
        Potential_Pairs& store = ds->Model_grid.Potential_pairs;
        EXPECT_EQ(store.Allocate_Offsets(5), 0);
        const int32_t m = int32_t(sources.size());
        Columns(m);
        int32_t r = seq_save_vpot_nblk_mkl_ss(*ds, n, store.offset_v, sources.data(), count, m, x.data(), nullptr, 5);
        int64_t node_offset = 0;
        if (r == 0)
            r = Save_Pot_Jacob_mkl(*ds, 0, jacob, m, n, store.offset_pot, node_offset, sources.data(), x.data(),
                                   nullptr, nullptr);
        return r;
    }
};

TEST_F(Potential_Files_Test, RowsAndOffsetsOfFiveElectrodes)
{
    struct Case {
        const char* name;
        std::vector<int32_t> sources;
        int32_t unused;                 // electrode number no datum uses, or 0
        int32_t jacob;
        std::vector<int64_t> offsets;
        int64_t kpot;
    };
    const Case cases[] = {
        {"all used", {1, 2, 3, 4}, 0, 0, {0, 4, 7, 9}, 10},
        {"all used with the Jacobian", {1, 2, 3, 4, 5}, 0, 1, {0, 4, 7, 9, 10}, 10},
        {"electrode 3 unused", {1, 2, 4}, 3, 0, {0, 4, 7}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t e = 0; e < 5; ++e) ds->point_elec[e].used_flag = e + 1 == c.unused ? 0 : 1;
        ASSERT_EQ(Create_Potential_Files(*ds, c.jacob), 0);
        int64_t count = 0;
        ASSERT_EQ(Block(c.sources, count, c.jacob), 0);
        EXPECT_EQ(count, c.kpot);
        const Potential_Pairs& store = ds->Model_grid.Potential_pairs;
        const std::vector<float> file = Read_Floats(ds->v_file);
        ASSERT_EQ(int64_t(file.size()), c.kpot);
        for (size_t j = 0; j < c.sources.size(); ++j) {
            const int32_t s = c.sources[j];
            EXPECT_EQ(store.offset_v[s - 1], c.offsets[j]);
            for (int32_t t = s + 1; t <= 5; ++t)
                EXPECT_FLOAT_EQ(file[size_t(c.offsets[j] + t - s - 1)], Target(int32_t(j), t)) << s << "->" << t;
        }
        if (c.jacob) {
            EXPECT_EQ(Read_Floats(ds->potentials_nodes), x);
            for (int32_t s = 1; s <= 5; ++s) EXPECT_EQ(store.offset_pot[s - 1], (s - 1) * n);
        }
    }
    // No source at all: the files exist, empty.
    ASSERT_EQ(Create_Potential_Files(*ds, 1), 0);
    EXPECT_TRUE(Exists(ds->v_file) && Read_Floats(ds->v_file).empty());
    EXPECT_TRUE(Exists(ds->potentials_nodes) && Read_Floats(ds->potentials_nodes).empty());
}

TEST_F(Potential_Files_Test, DipoleSourcesAndComplexSystems)
{
    // Dipoles (1, 2), (2, 4) and (3, 5) as 0-based electrode pairs 0-1, 1-3, 2-4.
    ds->use_dipoles_fem = 1;
    ds->num_cp_dipoles = 3;
    const int32_t pairs[3][2] = {{0, 1}, {1, 3}, {2, 4}};
    for (int32_t u = 0; u < 3; ++u) {
        Dipole_Record& d = ds->dipole_list[u];
        d.elec1 = pairs[u][0];
        d.elec2 = pairs[u][1];
        d.valid = 1;
        ASSERT_EQ(Set_Dipole_Nodes(d, ds->Semistructured.elec_nodes[d.elec1], ds->Semistructured.elec_nodes[d.elec2]),
                  0);
    }
    ds->Semistructured.ipcmplx = 1;
    ASSERT_EQ(Create_Potential_Files(*ds, 1), 0);
    Potential_Pairs& store = ds->Model_grid.Potential_pairs;
    ASSERT_EQ(store.Allocate_Offsets(3), 0);
    // Complex columns: real part as in Columns, imaginary part its negative tenth.
    Columns(3);
    std::vector<float> xc(2 * x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        xc[2 * i] = x[i];
        xc[2 * i + 1] = -0.1f * x[i];
    }
    const int32_t sources[3] = {1, 2, 3};
    int64_t count = 0, node_offset = 0;
    ASSERT_EQ(seq_save_vpot_nblk_mkl_ss(*ds, n, store.offset_v, sources, count, 3, nullptr, xc.data(), 3), 0);
    ASSERT_EQ(Save_Pot_Jacob_mkl(*ds, 1, 1, 3, n, store.offset_pot, node_offset, sources, nullptr, xc.data(), nullptr),
              0);
    const std::vector<float> re = Read_Floats(ds->v_file), im = Read_Floats(ds->v_file_i);
    ASSERT_EQ(re.size(), 3u);
    ASSERT_EQ(im.size(), re.size());
    EXPECT_EQ(re[0], 0.0f); // dipoles 1 and 2 share electrode 2: exactly 0
    // Dipole 3 (electrodes 3 and 5) seen from dipole 1's column: u(node 5) - (0.25 u(9) + 0.75 u(10)).
    const float expected = Target(0, 3) - Target(0, 5);
    EXPECT_FLOAT_EQ(re[1], expected);
    EXPECT_NEAR(im[1], -0.1f * expected, 1e-6 * std::fabs(expected));
    EXPECT_EQ(Read_Floats(ds->potentials_nodes), x);
    EXPECT_EQ(Read_Floats(ds->potentials_nodes_i).size(), x.size());
}

TEST_F(Potential_Files_Test, FailuresGiveANonZeroResult)
{
    // Bad target nodes in two rows: the block returns both rows' errors, and still writes them.
    ds->Semistructured.elec_nodes[3].nodes[0] = 0;
    ASSERT_EQ(Create_Potential_Files(*ds, 0), 0);
    int64_t count = 0;
    EXPECT_EQ(Block({1, 2}, count), 2);
    EXPECT_EQ(Boxes("Error Message 1"), 2);
    EXPECT_EQ(Read_Floats(ds->v_file).size(), 7u);
    ds->Semistructured.elec_nodes[3].nodes[0] = 7;

    // A source number below 1 writes no vector and no offset.
    ASSERT_EQ(Create_Potential_Files(*ds, 1), 0);
    Columns(2);
    const int32_t bad[2] = {1, 0};
    int64_t node_offset = 0;
    Potential_Pairs& store = ds->Model_grid.Potential_pairs;
    EXPECT_EQ(Save_Pot_Jacob_mkl(*ds, 0, 1, 2, n, store.offset_pot, node_offset, bad, x.data(), nullptr, nullptr), 1);
    EXPECT_TRUE(Read_Floats(ds->potentials_nodes).empty());
    EXPECT_EQ(node_offset, 0);
    count = 0;
    EXPECT_NE(seq_save_vpot_nblk_mkl_ss(*ds, n, store.offset_v, bad, count, 2, x.data(), nullptr, 5), 0);

    // Row buffers refused.
    Set_Page_Allocation_Limit(Pages_Bytes_In_Use() + 1);
    count = 0;
    EXPECT_EQ(Block({1}, count), 1);
    Set_Page_Allocation_Limit(0);
    EXPECT_EQ(Boxes("Message"), 3);

    // Files that cannot be created or opened.
    std::snprintf(ds->v_file, sizeof ds->v_file, "%s", (folder + "no/such/folder/v_file.tmp").c_str());
    Clear_Message_Box_Transcript();
    EXPECT_EQ(Create_Potential_Files(*ds, 0), 1);
    count = 0;
    EXPECT_EQ(Block({1}, count), 1);
    EXPECT_EQ(Boxes("File Error"), 2);
}

} // namespace
