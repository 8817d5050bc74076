// The mesh driver on a survey read by the real readers: for each mesh type the elements fill
// the mesh region exactly, every element corner is a node at its own position, and every used
// electrode is tied to mesh nodes whose weights sum to 1 and reproduce its position; dipole
// sources take those nodes with the second electrode's weights negated.
#include "../data/survey_fixture.h"
#include "../data/survey_file_text.h"
#include "shell_sort_numbering.h"

#include "data/survey_file_reading.h"
#include "mesh/tetrahedra_pattern_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

struct Position {
    double x = 0, y = 0, z = 0;
};

Survey_Shape Flat_Survey()
{
    Survey_Shape shape;
    shape.topography = false;
    shape.ip = false;
    return shape;
}

class Mesh_Driver_Test : public Survey_Test {
protected:
    std::vector<Position> expected; // electrode positions in node coordinates
    int32_t inside_a = -1, inside_b = -1, along_x = -1; // electrodes moved off their nodes

    // The survey through the section readers and checks, without the mesh set-up.
    void Parse_Survey(Survey_Shape shape = Flat_Survey())
    {
        Load(Survey_File_Text(shape));
        ds->nbatch = 1;
        ASSERT_EQ(Parse_Data_File(*ds, nullptr), 0);
    }

    // The electrode on the crossing of grid lines i and j (0-based), or -1.
    int32_t Electrode_At(int32_t i, int32_t j) const
    {
        const Model_Grid& g = ds->Model_grid;
        for (int32_t e = 0; e < ds->num_point_elecs; ++e)
            if (std::fabs(ds->point_elec[e].xloc - g.xgrid[i]) < 1e-6 &&
                std::fabs(ds->point_elec[e].yloc - g.ygrid[j]) < 1e-6)
                return e;
        return -1;
    }

    // Reads a 6 x 4 survey (flat ground), moves electrodes off the nodes of inner model cells
    // (two inside a surface cell, one along x only), and sets up the rectangular mesh as the
    // read and the inversion do.
    void Read_Survey(int32_t dense_rect, int32_t reduceside = 3, Survey_Shape shape = Flat_Survey())
    {
        Parse_Survey(shape);
        if (HasFatalFailure()) return;
        Adjust_Inversion_Settings_File(*ds, nullptr);
        ASSERT_EQ(ds->Set_Model_Mesh_XYZ(), 0);
        ASSERT_EQ(ds->Set_Model_Layers_And_Mesh(), 0);
        ds->Semistructured.use_dense_rect_mesh = dense_rect;
        ds->LS_method.reduceside = reduceside;

        Model_Grid& g = ds->Model_grid;
        ASSERT_GT(ds->num_point_elecs, 9);
        const double cell = g.xgrid[1] - g.xgrid[0]; // one model cell: four mesh intervals
        inside_a = Electrode_At(1, 1);
        inside_b = Electrode_At(2, 1);
        along_x = Electrode_At(3, 1);
        ASSERT_GE(inside_a, 0);
        ASSERT_GE(inside_b, 0);
        ASSERT_GE(along_x, 0);
        ds->point_elec[inside_a].xloc += 0.5 * cell / 4;
        ds->point_elec[inside_a].yloc += 0.5 * cell / 4;
        ds->point_elec[inside_b].xloc += 0.3 * cell / 4;
        ds->point_elec[inside_b].yloc += 0.55 * cell / 4;
        ds->point_elec[along_x].xloc += 0.25 * cell / 4;
        ASSERT_EQ(ds->Call_Start_SemiStructured(), 0);
        ds->Find_Max_Elements();

        // Positions from the rectangular mesh before the driver runs: line ixfirst (jyfirst)
        // of the surface is the first grid line.
        expected.assign(size_t(ds->num_point_elecs), Position{});
        for (int32_t e = 0; e < ds->num_point_elecs; ++e) {
            const Point_Electrode& p = ds->point_elec[e];
            expected[e].x = g.xnodet[g.ixfirst - 1] + p.xloc;
            expected[e].y = g.ynodet[int64_t(g.jyfirst - 1) * g.lx] + p.yloc;
            expected[e].z = g.znodet[int64_t(g.nwater) * g.lx * g.ly] + p.dloc;
        }
    }

    double Region_Volume() const
    {
        const Model_Grid& g = ds->Model_grid;
        const int64_t n = int64_t(g.lx) * g.ly * (g.lz + g.nwater);
        auto range = [&](const float* v) {
            const auto [lo, hi] = std::minmax_element(v, v + n);
            return double(*hi) - double(*lo);
        };
        return range(g.xnodet) * range(g.ynodet) * range(g.znodet);
    }

    void Expect_Sound_Mesh()
    {
        const SemiStructured& ss = ds->Semistructured;
        ASSERT_GT(ss.number_elements, 0);
        ASSERT_GT(ss.number_nodes_ss, 0);
        double volume = 0;
        for (int32_t e = 0; e < ss.number_elements; ++e) {
            const Mesh_Element& el = ss.elements[e];
            const double v = ss.Element_Volume(e);
            ASSERT_GT(v, 0) << "element " << e;
            volume += v;
            for (int32_t q = 0; q < (el.tetra ? 4 : 8); ++q) {
                const int32_t n = el.node[q];
                ASSERT_GE(n, 1) << "element " << e;
                ASSERT_LE(n, ss.number_nodes_ss) << "element " << e;
                ASSERT_NEAR(el.x[q], ss.xnode[n - 1], 1e-4) << "element " << e << " corner " << q;
                ASSERT_NEAR(el.y[q], ss.ynode[n - 1], 1e-4) << "element " << e << " corner " << q;
                ASSERT_NEAR(el.z[q], ss.znode[n - 1], 1e-4) << "element " << e << " corner " << q;
            }
        }
        const double region = Region_Volume();
        EXPECT_NEAR(volume, region, 1e-5 * region);
    }

    void Expect_Electrodes_On_Mesh()
    {
        const SemiStructured& ss = ds->Semistructured;
        ASSERT_EQ(ss.nelectot, ds->num_point_elecs);
        int32_t used = 0;
        for (int32_t e = 0; e < ss.nelectot; ++e) {
            if (ds->point_elec[e].used_flag < 1) continue;
            ++used;
            const Electrode_Nodes& en = ss.elec_nodes[e];
            ASSERT_GE(en.elec_number_nodes, 1) << "electrode " << e;
            ASSERT_LE(en.elec_number_nodes, 8) << "electrode " << e;
            double w = 0, x = 0, y = 0, z = 0;
            for (int32_t q = 0; q < en.elec_number_nodes; ++q) {
                const int32_t n = en.nodes[q];
                ASSERT_GE(n, 1) << "electrode " << e;
                ASSERT_LE(n, ss.number_nodes_ss) << "electrode " << e;
                EXPECT_EQ(ds->point_elec[e].elec_int.nodes[q], n);
                w += en.weights[q];
                x += en.weights[q] * double(ss.xnode[n - 1]);
                y += en.weights[q] * double(ss.ynode[n - 1]);
                z += en.weights[q] * double(ss.znode[n - 1]);
            }
            EXPECT_NEAR(w, 1.0, 1e-5) << "electrode " << e;
            EXPECT_NEAR(x, expected[e].x, 1e-4) << "electrode " << e;
            EXPECT_NEAR(y, expected[e].y, 1e-4) << "electrode " << e;
            EXPECT_NEAR(z, expected[e].z, 1e-4) << "electrode " << e;
            const int32_t first = ss.elec_node_ss[e];
            ASSERT_GE(first, 1);
            ASSERT_LE(first, ss.number_nodes_ss);
            EXPECT_EQ(en.first_node, first);
        }
        EXPECT_EQ(ds->nelec_mesh_mapped, used);
        EXPECT_GT(used, 0);
        // The electrodes moved off their nodes are tied to 4 and 2 nodes.
        EXPECT_EQ(ss.elec_nodes[inside_a].elec_number_nodes, 4);
        EXPECT_EQ(ss.elec_nodes[inside_b].elec_number_nodes, 4);
        EXPECT_EQ(ss.elec_nodes[along_x].elec_number_nodes, 2);
    }
};

TEST_F(Mesh_Driver_Test, DenseRectangularMeshHasOneHexahedronPerCellAndTheElectrodes)
{
    for (int32_t type_ss_mesh : {1, 3}) {
        SCOPED_TRACE(type_ss_mesh);
        Read_Survey(1);
        if (HasFatalFailure()) return;
        ds->Semistructured.type_ss_mesh = type_ss_mesh;
        ASSERT_EQ(ds->Start_SemiStructured(nullptr), 0);
        const SemiStructured& ss = ds->Semistructured;
        const Model_Grid& g = ds->Model_grid;
        EXPECT_EQ(ss.number_elements, (g.lx - 1) * (g.ly - 1) * (g.lz + g.nwater - 1));
        EXPECT_EQ(ss.number_nodes_ss, g.lx * g.ly * (g.lz + g.nwater));
        EXPECT_EQ(ss.num_tetra, 0);
        Expect_Sound_Mesh();
        Expect_Electrodes_On_Mesh();
        // The work copies of the main nodes are given back.
        EXPECT_EQ(ds->xmain, nullptr);
        EXPECT_EQ(ds->zmain, nullptr);
    }
}

TEST_F(Mesh_Driver_Test, AdaptiveMeshesFillTheRegionAndCarryTheElectrodes)
{
    // (type_ss_mesh, type_ss_ver): the level-zone generator and the mesh-cell generator.
    const int32_t cases[][2] = {{1, 1}, {2, 1}, {3, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type_ss_mesh " << c[0] << " type_ss_ver " << c[1]);
        Read_Survey(0);
        if (HasFatalFailure()) return;
        ds->Semistructured.type_ss_mesh = c[0];
        ds->Semistructured.type_ss_ver = c[1];
        ASSERT_EQ(ds->Start_SemiStructured(nullptr), 0);
        const SemiStructured& ss = ds->Semistructured;
        EXPECT_LT(ss.number_nodes_ss, ss.number_nodes_main); // sparser than the rectangular mesh
        Expect_Sound_Mesh();
        Expect_Electrodes_On_Mesh();
        Expect_Shell_Sort_Numbering(ss);
    }
}

// Transition cells whose points repeat a pattern take the tetrahedra kept for it: the mesh
// equals, element for element and to the bit, the mesh in which the generator did every
// cell alone.
TEST_F(Mesh_Driver_Test, RepeatedCellPatternsGiveTheTetrahedraOfTheGeneratorAlone)
{
    Survey_Shape hilly;
    hilly.nx = 8;
    hilly.ny = 6;
    hilly.spacing = 1.7;
    hilly.ip = false;
    const Survey_Shape shapes[] = {Flat_Survey(), hilly};
    const int32_t generators[][2] = {{1, 1}, {3, 2}};
    for (const Survey_Shape& shape : shapes)
        for (const auto& g : generators) {
            SCOPED_TRACE(testing::Message() << shape.nx << " x " << shape.ny << " type_ss_mesh " << g[0]);
            std::vector<Mesh_Element> alone;
            int64_t reused = 0;
            for (int32_t capacity : {0, Tetrahedra_Cache_Patterns}) {
                Read_Survey(0, 3, shape);
                if (HasFatalFailure()) return;
                ds->Semistructured.type_ss_mesh = g[0];
                ds->Semistructured.type_ss_ver = g[1];
                Set_Tetrahedra_Cache_Capacity(capacity);
                const Tetrahedra_Cache_Counts before = Tetrahedra_Cache_Figures();
                const int32_t built = ds->Start_SemiStructured(nullptr);
                Set_Tetrahedra_Cache_Capacity(Tetrahedra_Cache_Patterns);
                ASSERT_EQ(built, 0);
                const Tetrahedra_Cache_Counts after = Tetrahedra_Cache_Figures();
                EXPECT_EQ(after.patterns, 0); // given back with the generation
                reused = after.reused - before.reused;
                const SemiStructured& ss = ds->Semistructured;
                if (capacity == 0) {
                    EXPECT_EQ(reused, 0);
                    alone.assign(ss.elements, ss.elements + ss.number_elements);
                    continue;
                }
                ASSERT_EQ(ss.number_elements, int32_t(alone.size()));
                for (int32_t e = 0; e < ss.number_elements; ++e) {
                    const Mesh_Element &a = alone[size_t(e)], &b = ss.elements[e];
                    ASSERT_EQ(a.tetra, b.tetra) << "element " << e;
                    ASSERT_EQ(a.type, b.type) << "element " << e;
                    ASSERT_EQ(a.block, b.block) << "element " << e;
                    ASSERT_EQ(a.level, b.level) << "element " << e;
                    ASSERT_EQ(std::memcmp(a.node, b.node, sizeof a.node), 0) << "element " << e;
                    ASSERT_EQ(std::memcmp(a.x, b.x, sizeof a.x), 0) << "element " << e;
                    ASSERT_EQ(std::memcmp(a.y, b.y, sizeof a.y), 0) << "element " << e;
                    ASSERT_EQ(std::memcmp(a.z, b.z, sizeof a.z), 0) << "element " << e;
                }
            }
            EXPECT_GT(reused, 0);
        }
}

TEST_F(Mesh_Driver_Test, DipolesTakeTheMeshNodesOfTheirElectrodes)
{
    Read_Survey(0);
    ds->use_dipoles_fem = 1;
    // An electrode taken out of use: its dipoles are not valid, its mesh node is 1.
    const int32_t unused = ds->data_point[0].nc1;
    ds->point_elec[unused].used_flag = 0;
    ASSERT_EQ(ds->Start_SemiStructured(nullptr), 0);
    ASSERT_GT(ds->num_cp_dipoles, 0);
    const SemiStructured& ss = ds->Semistructured;
    EXPECT_EQ(ss.elec_node_ss[unused], 1);
    int32_t invalid = 0;
    for (int32_t u = 0; u < ds->num_cp_dipoles; ++u) {
        const Dipole_Record& d = ds->dipole_list[u];
        if (d.elec1 == unused || d.elec2 == unused) {
            EXPECT_EQ(d.valid, 0);
            ++invalid;
            continue;
        }
        ASSERT_EQ(d.valid, 1);
        const Electrode_Nodes& a = ss.elec_nodes[d.elec1];
        const Electrode_Nodes& b = ss.elec_nodes[d.elec2];
        ASSERT_EQ(d.number_nodes, a.elec_number_nodes + b.elec_number_nodes);
        double sum = 0;
        for (int32_t q = 0; q < d.number_nodes; ++q) {
            ASSERT_GE(d.nodes[q], 1);
            ASSERT_LE(d.nodes[q], ss.number_nodes_ss);
            sum += d.weights[q];
        }
        EXPECT_NEAR(sum, 0.0, 1e-5) << "dipole " << u;
        EXPECT_EQ(d.nodes[0], a.nodes[0]);
        EXPECT_EQ(d.nodes[a.elec_number_nodes], b.nodes[0]);
        EXPECT_EQ(d.weights[a.elec_number_nodes], -b.weights[0]);
    }
    EXPECT_GT(invalid, 0);
    // Data points still name their dipoles.
    for (int32_t i = 0; i < ds->mdata; ++i) {
        const Data_Point& p = ds->data_point[i];
        EXPECT_EQ(ds->dipole_list[p.current_dipole].elec1, p.nc1);
        EXPECT_EQ(ds->dipole_list[p.potential_dipole].elec2, p.np2);
    }
}

TEST_F(Mesh_Driver_Test, ElectrodeWithoutMeshNodeFailsTheBuildWithAMessage)
{
    Read_Survey(1);
    // A tied node beyond the mesh: the map has no node for it.
    ds->point_elec[2].elec_int.nodes[0] = ds->Semistructured.number_nodes_main + 5;
    Clear_Message_Box_Transcript();
    EXPECT_EQ(ds->Start_SemiStructured(nullptr), 1);
    const auto boxes = Message_Box_Transcript();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Error A in mapping nodes for electrode 3 for node point 1 out of 1!");
    EXPECT_EQ(boxes[0].caption, "Message");
}

TEST_F(Mesh_Driver_Test, InteriorElementsEnterTheJacobianWithReduceSideZero)
{
    Read_Survey(1, 0);
    ASSERT_EQ(ds->Start_SemiStructured(nullptr), 0);
    const SemiStructured& ss = ds->Semistructured;
    int32_t boundary = 0;
    for (int32_t e = 0; e < ss.number_elements; ++e) {
        if (ss.elements[e].side_flags == 0)
            EXPECT_EQ(ss.elements[e].jacobian, 1) << e;
        else
            ++boundary;
    }
    EXPECT_GT(boundary, 0);
    EXPECT_EQ(ss.ngridz, ds->Model_grid.lz - 2);
}

TEST_F(Mesh_Driver_Test, RefusedElementArrayEndsTheBuild)
{
    Read_Survey(1);
    ds->Semistructured.max_elements = 10; // far too few for the rectangular mesh
    Clear_Message_Box_Transcript();
    EXPECT_EQ(ds->Start_SemiStructured(nullptr), 1);
    EXPECT_EQ(ds->Semistructured.number_elements, 0);
    EXPECT_FALSE(Message_Box_Transcript().empty());
    EXPECT_EQ(ds->nelec_mesh_mapped, 0);
}

// A buried electrode below an inner grid crossing, off the vertical lines: the nodes around
// it, whose weights reproduce its position in both meshes.
TEST_F(Mesh_Driver_Test, BuriedElectrodeIsTiedToTheNodesAroundIt)
{
    for (int32_t dense_rect : {1, 0}) {
        SCOPED_TRACE(dense_rect);
        Parse_Survey();
        if (HasFatalFailure()) return;
        const int32_t e = Electrode_At(2, 1);
        ASSERT_GE(e, 0);
        Model_Grid& g = ds->Model_grid;
        const double cell = g.xgrid[1] - g.xgrid[0];
        ds->point_elec[e].dloc = 0.3 * cell / 4;
        ds->point_elec[e].xloc += 0.4 * cell / 4;
        ds->num_subsurface_elecs = g.num_subsurface_elecs = 1;
        Adjust_Inversion_Settings_File(*ds, nullptr);
        ds->Semistructured.use_dense_rect_mesh = dense_rect;
        ASSERT_EQ(ds->Set_Model_Mesh_XYZ(), 0);
        ASSERT_EQ(ds->Set_Model_Layers_And_Mesh(), 0);
        ASSERT_EQ(ds->Call_Start_SemiStructured(), 0);
        ds->Find_Max_Elements();
        const Point_Electrode& p = ds->point_elec[e];
        const double x = g.xnodet[g.ixfirst - 1] + p.xloc;
        const double y = g.ynodet[int64_t(g.jyfirst - 1) * g.lx] + p.yloc;
        const double z = g.znodet[int64_t(g.nwater) * g.lx * g.ly] + p.dloc;
        ASSERT_EQ(ds->Start_SemiStructured(nullptr), 0);
        const SemiStructured& ss = ds->Semistructured;
        const Electrode_Nodes& en = ss.elec_nodes[e];
        EXPECT_GE(en.elec_number_nodes, 2);
        double w = 0, wx = 0, wy = 0, wz = 0;
        for (int32_t q = 0; q < en.elec_number_nodes; ++q) {
            const int32_t n = en.nodes[q] - 1;
            w += en.weights[q];
            wx += en.weights[q] * double(ss.xnode[n]);
            wy += en.weights[q] * double(ss.ynode[n]);
            wz += en.weights[q] * double(ss.znode[n]);
        }
        EXPECT_NEAR(w, 1.0, 1e-5);
        EXPECT_NEAR(wx, x, 1e-4);
        EXPECT_NEAR(wy, y, 1e-4);
        EXPECT_NEAR(wz, z, 1e-4);
        if (HasFailure()) return;
    }
}

} // namespace
