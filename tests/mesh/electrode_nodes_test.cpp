#include "mesh_fixture.h"

#include <cmath>

namespace {

struct Tied_Position {
    double weight_sum = 0, x = 0, y = 0, z = 0;
};

// The weighted mean of an electrode's node positions.
Tied_Position Tied(const Model_Grid& g, const Point_Electrode& e)
{
    Tied_Position p;
    for (int q = 0; q < e.elec_int.elec_number_nodes; ++q) {
        const int64_t n = e.elec_int.nodes[q] - 1;
        const double w = e.elec_int.weights[q];
        p.weight_sum += w;
        p.x += w * g.xnodet[n];
        p.y += w * g.ynodet[n];
        p.z += w * g.znodet[n];
    }
    return p;
}

} // namespace

TEST_F(Mesh_Test, WeightsSumToOneAndReproduceTheElectrode)
{
    struct Row {
        const char* name;
        double x, y, d;
        int nodes;
    };
    // Mesh spacing 0.25 in x and y.
    const Row rows[] = {
        {"on a node", 0.5, 0.5, 0, 1},
        {"within sqrt(0.001) of a node", 0.52, 0.51, 0, 1},
        {"along x", 1.05, 0.5, 0, 2},
        {"along y", 0.75, 1.2, 0, 2},
        {"centre of a cell", 0.125, 0.125, 0, 4},
        {"anywhere in a cell", 1.37, 1.61, 0, 4},
        {"last column and row", 1.9, 1.95, 0, 4},
        {"buried anywhere", 1.1, 0.9, 0.3, 8},
        {"buried between levels on a vertical line", 0.5, 1.0, 0.0, 2},
        {"buried on a node", 1.5, 1.5, 0.0, 1},
    };
    Grid({0, 1, 2}, {0, 1, 2});
    // The buried rows at level positions are set once the mesh levels are known.
    Model_Grid& g = ds->Model_grid;
    for (int n = 0; n < 10; ++n) Electrode(n, rows[n].x, rows[n].y, rows[n].d);
    ASSERT_EQ(Build_Mesh(), 0);
    Electrode(8, 0.5, 1.0, 0.5 * (g.zmesh[2] + g.zmesh[3]));
    Electrode(9, 1.5, 1.5, g.zmesh[4]);
    ASSERT_EQ(Build_Mesh(), 0);

    for (int n = 0; n < 10; ++n) {
        SCOPED_TRACE(rows[n].name);
        const Point_Electrode& e = ds->point_elec[n];
        EXPECT_EQ(e.elec_int.elec_number_nodes, rows[n].nodes);
        const Tied_Position p = Tied(g, e);
        EXPECT_NEAR(p.weight_sum, 1.0, 1e-6);
        const double tolerance = rows[n].nodes == 1 ? 0.035 : 1e-4;
        EXPECT_NEAR(p.x, e.xloc, tolerance);
        EXPECT_NEAR(p.y, e.yloc, tolerance);
        EXPECT_NEAR(p.z, e.dloc, 1e-4);
        EXPECT_EQ(e.elec_int.first_node - 1, Node(e.node_i, e.node_j, e.node_k));
        int32_t smallest = e.elec_int.nodes[0];
        for (int q = 1; q < e.elec_int.elec_number_nodes; ++q) smallest = std::min(smallest, e.elec_int.nodes[q]);
        EXPECT_EQ(e.elec_int.smallest_node, smallest);
    }
    // Two nodes along x: weights 1 - 0.05 / 0.25 and 0.05 / 0.25.
    EXPECT_NEAR(ds->point_elec[2].elec_int.weights[0], 0.8, 1e-6);
    EXPECT_NEAR(ds->point_elec[2].elec_int.weights[1], 0.2, 1e-6);
    for (int q = 0; q < 4; ++q) EXPECT_NEAR(ds->point_elec[4].elec_int.weights[q], 0.25, 1e-6);
    EXPECT_NEAR(ds->point_elec[8].elec_int.weights[0], 0.5, 1e-6);
}

TEST_F(Mesh_Test, ElectrodesFindTheirNodeWhenTheGridDoesNotStartAtZero)
{
    // Electrodes left of the data lines' origin put the first grid line off zero.
    Grid({0.5, 1.5, 2.5}, {0.25, 1.25});
    Electrode(0, 0.5, 0.25);
    Electrode(1, 1.75, 1.0);
    ASSERT_EQ(Build_Mesh(), 0);
    const Model_Grid& g = ds->Model_grid;
    EXPECT_EQ(ds->point_elec[0].node_i, g.ixfirst);
    EXPECT_EQ(ds->point_elec[0].node_j, g.jyfirst);
    EXPECT_EQ(ds->point_elec[0].elec_int.elec_number_nodes, 1);
    const Tied_Position p = Tied(g, ds->point_elec[1]);
    EXPECT_NEAR(p.x, 1.75 - 0.5, 1e-5);
    EXPECT_NEAR(p.y, 1.0 - 0.25, 1e-5);
}

TEST_F(Mesh_Test, NudgedElectrodesStayOnTheirNodes)
{
    // Electrode A sits on a node; B is nudged onto the node next to A's, which moves A's node
    // as a neighbour unless A holds it. Both list orders.
    for (const bool a_first : {true, false}) {
        SCOPED_TRACE(a_first ? "A first" : "B first");
        Grid({0, 1, 2}, {0, 1, 2});
        Model_Grid& g = ds->Model_grid;
        g.nudge_point_elec = 1;
        Electrode(a_first ? 0 : 1, 0.5, 0.5);
        Electrode(a_first ? 1 : 0, 0.85, 0.55);
        ASSERT_EQ(Build_Mesh(), 0);
        ASSERT_EQ(g.nudge_point_elec, 1);
        for (int n = 0; n < 2; ++n) {
            const Point_Electrode& e = ds->point_elec[n];
            ASSERT_EQ(e.elec_int.elec_number_nodes, 1);
            EXPECT_FLOAT_EQ(e.elec_int.weights[0], 1.0f);
            const int64_t node = e.elec_int.nodes[0] - 1;
            EXPECT_NEAR(g.xnodet[node], e.xloc, 1e-6);
            EXPECT_NEAR(g.ynodet[node], e.yloc, 1e-6);
        }
        // The free neighbours of B's node follow by 72.5 % and 52.5625 % of its shift (0.1, 0.05).
        const Point_Electrode& b = ds->point_elec[a_first ? 1 : 0];
        const int64_t edge = Node(b.node_i + 1, b.node_j), corner = Node(b.node_i + 1, b.node_j + 1);
        EXPECT_NEAR(g.xnodet[edge], 1.0 + 0.725 * 0.1, 1e-6);
        EXPECT_NEAR(g.ynodet[edge], 0.5 + 0.725 * 0.05, 1e-6);
        EXPECT_NEAR(g.xnodet[corner], 1.0 + 0.525625 * 0.1, 1e-6);
        EXPECT_NEAR(g.ynodet[corner], 0.75 + 0.525625 * 0.05, 1e-6);
        // Nothing moves at depth but the node columns under moved surface nodes.
        EXPECT_EQ(g.xnodet[edge + int64_t(3) * g.lx * g.ly], g.xnodet[edge]);
    }
}

TEST_F(Mesh_Test, NudgeIsRefusedForCompetingOrBuriedElectrodes)
{
    Grid({0, 1, 2}, {0, 1, 2});
    Model_Grid& g = ds->Model_grid;
    // Three electrodes far from their nodes; the last two lie two mesh lines apart on one y
    // line and compete, the last of the list included.
    Electrode(0, 1.9, 0.1);
    Electrode(1, 0.4, 1.9);
    Electrode(2, 0.9, 1.9);
    g.nudge_point_elec = 1;
    ASSERT_EQ(Build_Mesh(), 0);
    EXPECT_EQ(Last_Box_Text(), "Message: Number of electrodes with same nearest node is 2.Option to nudge nearest node "
                               "cannot be used\n");
    EXPECT_EQ(g.nudge_point_elec, 0);
    EXPECT_EQ(ds->point_elec[0].flag, 0);
    EXPECT_EQ(ds->point_elec[2].flag, 1);
    EXPECT_EQ(ds->point_elec[1].elec_int.elec_number_nodes, 4);

    // A buried electrode switches the nudge off without a word.
    Electrode(3, 1.0, 1.0, 0.2);
    g.nudge_point_elec = 1;
    Clear_Message_Box_Transcript();
    ASSERT_EQ(Build_Mesh(), 0);
    EXPECT_EQ(g.nudge_point_elec, 0);
    EXPECT_TRUE(Message_Box_Transcript().empty());
}
