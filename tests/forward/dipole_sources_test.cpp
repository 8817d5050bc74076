// Dipole sources: numbering of the distinct dipoles, and node lists that are never cut.
#include "forward_fixture.h"

#include <array>
#include <numeric>

namespace {

class Dipole_Test : public Forward_Test {
protected:
    // Data points with electrodes (C1, C2, P1, P2), 0-based; every electrode on `nodes` nodes.
    void Data(const std::vector<std::array<int32_t, 4>>& data, int32_t nodes)
    {
        ds->mdata = int32_t(data.size());
        ds->num_point_elecs = 8;
        for (size_t k = 0; k < data.size(); ++k) {
            Data_Point& p = ds->data_point[k];
            p.num_elec = 4;
            p.nc1 = data[k][0];
            p.nc2 = data[k][1];
            p.np1 = data[k][2];
            p.np2 = data[k][3];
        }
        for (int32_t e = 0; e < 8; ++e) {
            Electrode_Nodes& en = ds->point_elec[e].elec_int;
            en.elec_number_nodes = nodes;
            for (int32_t q = 0; q < std::min(nodes, 16); ++q) {
                en.nodes[q] = 100 * e + q + 1;
                en.weights[q] = 1.0f / float(nodes);
            }
        }
        ds->use_dipoles_fem = 1;
    }
};

TEST_F(Dipole_Test, NumberingByOrderedPairAndSharedDipoles)
{
    // (3, 5) and (5, 3) differ; a potential pair equal to another datum's current pair is one dipole.
    Data({{3, 5, 0, 1}, {5, 3, 0, 1}, {0, 1, 6, 7}, {3, 5, 6, 7}}, 1);
    ASSERT_EQ(ds->Check_Number_Dipoles_Data_Set(1), 0);
    EXPECT_EQ(ds->num_cp_dipoles, 4); // (0,1) (3,5) (5,3) (6,7)
    const Data_Point* p = ds->data_point;
    EXPECT_EQ(p[0].current_dipole, 1);
    EXPECT_EQ(p[1].current_dipole, 2);
    EXPECT_EQ(p[3].current_dipole, p[0].current_dipole);
    EXPECT_EQ(p[2].current_dipole, p[0].potential_dipole);
    EXPECT_EQ(p[2].potential_dipole, 3);
    const Dipole_Record& d = ds->dipole_list[1];
    EXPECT_EQ(d.number_nodes, 2);
    EXPECT_EQ(d.weights[0], 1.0f);
    EXPECT_EQ(d.weights[1], -1.0f);
    EXPECT_EQ(d.first_node, 301);

    // One datum with three electrodes switches dipole sources off.
    ds->data_point[2].num_elec = 3;
    ASSERT_EQ(ds->Check_Number_Dipoles_Data_Set(2), 0);
    EXPECT_EQ(ds->use_dipoles_fem, 0);
    EXPECT_EQ(ds->num_cp_dipoles, 0);
    EXPECT_EQ(ds->has_short_arrays, 1);
}

TEST_F(Dipole_Test, NodeListsAreNeverCut)
{
    // Two electrodes of 16 nodes each: all 32 nodes kept, the weights balance.
    Data({{0, 1, 2, 3}}, 16);
    ASSERT_EQ(ds->Check_Number_Dipoles_Data_Set(1), 0);
    EXPECT_EQ(ds->use_dipoles_fem, 1);
    const Dipole_Record& d = ds->dipole_list[0];
    ASSERT_EQ(d.number_nodes, 32);
    EXPECT_NEAR(std::accumulate(d.weights, d.weights + 32, 0.0), 0.0, 1e-6);
    EXPECT_EQ(d.nodes[31], 116);

    // A record claiming more nodes than it holds: dipole sources off, with a box saying why.
    Data({{0, 1, 2, 3}}, 17);
    Clear_Message_Box_Transcript();
    ASSERT_EQ(ds->Check_Number_Dipoles_Data_Set(1), 0);
    EXPECT_EQ(ds->use_dipoles_fem, 0);
    EXPECT_EQ(Boxes("Message"), 1);
    EXPECT_EQ(ds->dipole_list[0].number_nodes, 0);
}

} // namespace
