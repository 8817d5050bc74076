// The mesh driver on a survey read by the real readers: for each mesh type the elements fill
// the mesh region exactly, every element corner is a node at its own position, and every used
// electrode is tied to mesh nodes whose weights sum to 1 and reproduce its position; dipole
// sources take those nodes with the second electrode's weights negated.
#include "mesh/element_volume_check.h"
#include "../data/survey_fixture.h"
#include "../data/survey_file_text.h"
#include "shell_sort_numbering.h"

#include "data/survey_file_reading.h"
#include "mesh/tetrahedra_pattern_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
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

// A survey file as users write them: grid lines at any spacing, electrodes anywhere between
// them, some of them buried.
struct Layout {
    const char* name;
    std::vector<double> xs, ys;
    std::vector<Position> electrodes; // x, y, depth
};

std::string Layout_Survey_Text(const Layout& l)
{
    char b[256];
    std::string t = "Irregular survey\n";
    std::snprintf(b, sizeof b, "%zu,%zu\nNonuniform Grid\nX-location of grid lines\n", l.xs.size(), l.ys.size());
    t += b;
    for (double x : l.xs) std::snprintf(b, sizeof b, "%g\n", x), t += b;
    t += "Y-location of grid lines\n";
    for (double y : l.ys) std::snprintf(b, sizeof b, "%g\n", y), t += b;
    t += "11\n3\nType of data (0=Apparent Resistivity,1=Resistance)\n0\n";
    bool buried = false;
    for (const Position& e : l.electrodes) buried = buried || e.z > 0;
    std::snprintf(b, sizeof b, "Point Electrodes outside grid present\nNumber of point electrodes\n%zu\n",
                  l.electrodes.size());
    t += b;
    if (buried) t += "Subsurface point electrodes present\n";
    t += "Compressed format used for point electrodes coordinates\n";
    for (size_t e = 0; e < l.electrodes.size(); ++e) {
        const Position& p = l.electrodes[e];
        if (buried)
            std::snprintf(b, sizeof b, "%zu %g,%g,0.0,%g\n", e + 1, p.x, p.y, p.z);
        else
            std::snprintf(b, sizeof b, "%zu %g,%g,0.0\n", e + 1, p.x, p.y);
        t += b;
    }
    // Dipole-dipole arrangements along the list (dipole length g, separation m), so every
    // electrode is used and the reader's 35 data points are there.
    std::string lines;
    int count = 0;
    const size_t n = l.electrodes.size();
    for (size_t m = 1; m <= 6; ++m)
        for (size_t g = 1; g <= 2; ++g)
            for (size_t a = 0; a + (m + 2) * g < n; ++a) {
                lines += "4";
                for (size_t q : {a, a + g, a + (m + 1) * g, a + (m + 2) * g}) {
                    const Position& p = l.electrodes[q];
                    std::snprintf(b, sizeof b, buried ? " %g %g %g" : " %g %g", p.x, p.y, p.z);
                    lines += b;
                }
                std::snprintf(b, sizeof b, " %.3f\n", 100.0 + count);
                lines += b;
                ++count;
            }
    std::snprintf(b, sizeof b, "%d\n", count);
    t += b;
    t += lines;
    t += "0\n0\n0\n0\n0\n";
    return t;
}

// A tie within this distance of a node sits on that node alone (sqrt(0.001)).
const double on_node_radius = std::sqrt(0.001) + 1e-4;

class Mesh_Driver_Test : public Survey_Test {
protected:
    int32_t inside_a = -1, inside_b = -1, along_x = -1; // electrodes moved off their nodes

    // The survey through the section readers and checks, without the mesh set-up.
    void Parse_Text(const std::string& text)
    {
        Load(text);
        ds->nbatch = 1;
        ASSERT_EQ(Parse_Data_File(*ds, nullptr), 0) << Last_Box_Text();
    }
    void Parse_Survey(Survey_Shape shape = Flat_Survey()) { Parse_Text(Survey_File_Text(shape)); }

    // The settings and the layers of the rectangular mesh as the read and the inversion set them.
    void Prepare_Mesh(int32_t dense_rect)
    {
        Adjust_Inversion_Settings_File(*ds, nullptr);
        ASSERT_EQ(ds->Set_Model_Mesh_XYZ(), 0);
        ASSERT_EQ(ds->Set_Model_Layers_And_Mesh(), 0);
        ds->Semistructured.use_dense_rect_mesh = dense_rect;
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
        Prepare_Mesh(dense_rect);
        if (HasFatalFailure()) return;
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

    // Every used electrode is tied to mesh nodes whose weights sum to 1 and reproduce its
    // position within `tolerance`; its own record holds the same mesh nodes.
    void Expect_Electrodes_Tied(double tolerance)
    {
        const Model_Grid& g = ds->Model_grid;
        const SemiStructured& ss = ds->Semistructured;
        ASSERT_EQ(ss.nelectot, ds->num_point_elecs);
        int32_t used = 0;
        for (int32_t e = 0; e < ss.nelectot; ++e) {
            const Point_Electrode& p = ds->point_elec[e];
            if (p.used_flag < 1) continue;
            ++used;
            // Line ixfirst (jyfirst) of the rectangular mesh is the first grid line.
            const double x = g.xnodet[g.ixfirst - 1] + p.xloc - g.xgrid[0];
            const double y = g.ynodet[int64_t(g.jyfirst - 1) * g.lx] + p.yloc - g.ygrid[0];
            const double z = g.znodet[int64_t(g.nwater) * g.lx * g.ly] + p.dloc;
            const Electrode_Nodes& en = ss.elec_nodes[e];
            const bool counted = en.elec_number_nodes >= 1 && en.elec_number_nodes <= 8;
            EXPECT_TRUE(counted) << "electrode " << e << " has " << en.elec_number_nodes << " nodes";
            if (!counted) continue;
            double w = 0, wx = 0, wy = 0, wz = 0;
            for (int32_t q = 0; q < en.elec_number_nodes; ++q) {
                const int32_t node = std::clamp(en.nodes[q], 1, ss.number_nodes_ss);
                EXPECT_EQ(node, en.nodes[q]) << "electrode " << e << " is tied to a node outside the mesh";
                EXPECT_EQ(p.elec_int.nodes[q], en.nodes[q]) << "electrode " << e;
                w += en.weights[q];
                wx += en.weights[q] * double(ss.xnode[node - 1]);
                wy += en.weights[q] * double(ss.ynode[node - 1]);
                wz += en.weights[q] * double(ss.znode[node - 1]);
            }
            EXPECT_NEAR(w, 1.0, 1e-5) << "electrode " << e;
            EXPECT_LE(std::sqrt((wx - x) * (wx - x) + (wy - y) * (wy - y) + (wz - z) * (wz - z)), tolerance)
                << "electrode " << e << " at " << x << ", " << y << ", " << z << " tied at " << wx << ", " << wy
                << ", " << wz;
            const int32_t first = ss.elec_node_ss[e];
            EXPECT_GE(first, 1) << "electrode " << e;
            EXPECT_LE(first, ss.number_nodes_ss) << "electrode " << e;
            EXPECT_EQ(en.first_node, first) << "electrode " << e;
        }
        EXPECT_EQ(ds->nelec_mesh_mapped, used);
        EXPECT_GT(used, 0);
    }

    void Expect_Electrodes_On_Mesh()
    {
        Expect_Electrodes_Tied(1e-4);
        // The electrodes moved off their nodes are tied to 4 and 2 nodes.
        const SemiStructured& ss = ds->Semistructured;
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
    if (HasFatalFailure()) return;
    // A tied node beyond the mesh: the electrode is tied again to the mesh nodes around it.
    ds->point_elec[2].elec_int.nodes[0] = ds->Semistructured.number_nodes_main + 5;
    Clear_Message_Box_Transcript();
    ASSERT_EQ(ds->Start_SemiStructured(nullptr), 0);
    EXPECT_TRUE(Message_Box_Transcript().empty());
    Expect_Electrodes_On_Mesh();

    // A mesh without a node under any electrode: the first used electrode stops the mapping.
    SemiStructured& ss = ds->Semistructured;
    std::fill(ss.node_main_ss, ss.node_main_ss + ss.number_nodes_main, -1);
    int32_t first = 0;
    while (ds->point_elec[first].used_flag < 1) ++first;
    ASSERT_EQ(ds->Call_Start_SemiStructured(), 0); // the main-mesh ties afresh
    Clear_Message_Box_Transcript();
    EXPECT_EQ(ds->set_elec_positions_node_semistructured(), 1);
    const auto boxes = Message_Box_Transcript();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Error A in mapping nodes for electrode " + std::to_string(first + 1) +
                                 " for node point 1 out of " +
                                 std::to_string(ds->point_elec[first].elec_int.elec_number_nodes) + "!");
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

// Signed volumes: an upright box and a tetrahedron turned either way, a hexahedron so twisted
// that one split tetrahedron is inside out while the element keeps a volume (its other split
// is sound), and one whose edge is turned upside down at a corner, which leaves neither split
// sound although the element keeps a volume.
TEST(Element_Volume_Test, SignedVolumesOfBoxesTetrahedraAndTwistedHexahedra)
{
    Mesh_Element box;
    const float corners[8][3] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0},
                                 {0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}};
    for (int c = 0; c < 8; ++c) box.x[c] = corners[c][0], box.y[c] = corners[c][1], box.z[c] = 2 * corners[c][2];
    EXPECT_NEAR(Signed_Element_Volume(box), 2.0, 1e-12);
    EXPECT_GT(Smallest_Split_Tetrahedron_Volume(box), 0);
    Mesh_Element twisted = box;
    twisted.z[0] = twisted.z[7] = 1.6f; // the tops of corners 1 and 8 pulled down,
    twisted.z[2] = twisted.z[5] = 1.0f; // the bottoms of corners 3 and 6 up
    EXPECT_NEAR(Signed_Element_Volume(twisted), 0.8 / 3, 1e-6);
    EXPECT_NEAR(Smallest_Split_Tetrahedron_Volume(twisted), -0.2, 1e-6);
    const Hexahedron_Splits t_splits = Split_Volumes(twisted.x, twisted.y, twisted.z);
    EXPECT_FALSE(t_splits.Sound(0));
    EXPECT_TRUE(t_splits.Sound(1));
    EXPECT_NEAR(t_splits.volume[0] + t_splits.volume[1], 2 * 0.7, 1e-6); // twice area x mean height
    EXPECT_TRUE(Split_Volumes(box.x, box.y, box.z).Sound(0) && Split_Volumes(box.x, box.y, box.z).Sound(1));
    Mesh_Element upturned = box;
    upturned.z[0] = 2.1f; // the top of corner 1 below its bottom
    EXPECT_GT(Signed_Element_Volume(upturned), 0);
    EXPECT_FALSE(Split_Volumes(upturned.x, upturned.y, upturned.z).Any_Sound());
    Mesh_Element folded = box;
    for (int c : {0, 3, 4, 7}) folded.z[c] = 3; // the top below the bottom
    EXPECT_LT(Signed_Element_Volume(folded), 0);

    Mesh_Element t;
    t.tetra = 1;
    const float p[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int c = 0; c < 4; ++c) t.x[c] = p[c][0], t.y[c] = p[c][1], t.z[c] = p[c][2], t.node[c] = c + 1;
    EXPECT_NEAR(Signed_Element_Volume(t), 1.0 / 6, 1e-12);
    std::swap(t.x[0], t.x[1]);
    std::swap(t.node[0], t.node[1]);
    EXPECT_NEAR(Signed_Element_Volume(t), -1.0 / 6, 1e-12);
    Orient_Tetrahedron(t);
    EXPECT_NEAR(Signed_Element_Volume(t), 1.0 / 6, 1e-12);
    EXPECT_EQ(t.node[2], 4); // the last two corners swapped, nodes with them
    EXPECT_EQ(t.node[3], 3);
}

// A mesh with an element of zero or negative volume, or a hexahedron with a tetrahedron turned
// inside out in both splits, is refused with a message and never solved: both meshes with
// their first two node levels exchanged, and with one node of the top level put just below
// the node under it (its elements keep a volume, but each of their splits has a tetrahedron
// turned inside out).
TEST_F(Mesh_Driver_Test, FoldedMeshIsRefusedWithAMessage)
{
    for (const int32_t one_node : {0, 1})
        for (const int32_t dense_rect : {1, 0}) {
            SCOPED_TRACE(testing::Message() << (dense_rect ? "rectangular" : "adaptive") << " one node " << one_node);
            Read_Survey(dense_rect);
            if (HasFatalFailure()) return;
            Model_Grid& g = ds->Model_grid;
            const int64_t level = int64_t(g.lx) * g.ly;
            const int64_t node = int64_t(g.ly / 2) * g.lx + g.lx / 2;
            const float saved = g.znodet[node];
            if (one_node)
                g.znodet[node] = g.znodet[node + level] + 0.01f * (g.znodet[node + level] - saved);
            else
                std::swap_ranges(g.znodet, g.znodet + level, g.znodet + level);
            Clear_Message_Box_Transcript();
            EXPECT_EQ(ds->Start_SemiStructured(nullptr), 1);
            const auto boxes = Message_Box_Transcript();
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].caption, "Mesh error");
            EXPECT_NE(boxes[0].text.find("zero or negative volume"), std::string::npos) << boxes[0].text;
            EXPECT_NE(boxes[0].text.find("a hexahedron of level 1"), std::string::npos) << boxes[0].text;
            // Put back, the same mesh is built without a word.
            if (one_node)
                g.znodet[node] = saved;
            else
                std::swap_ranges(g.znodet, g.znodet + level, g.znodet + level);
            Clear_Message_Box_Transcript();
            EXPECT_EQ(ds->Start_SemiStructured(nullptr), 0);
            EXPECT_TRUE(Message_Box_Transcript().empty());
        }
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

// Survey files as users write them, on every mesh: each used electrode is tied to mesh nodes
// whose weights sum to 1 and reproduce its position (within the radius of a tie to one node).
class Irregular_Layout_Test : public Mesh_Driver_Test {
protected:
    void Read_Layout(const Layout& l, int32_t dense_rect, int32_t nudge = 0)
    {
        Parse_Text(Layout_Survey_Text(l));
        if (HasFatalFailure()) return;
        Prepare_Mesh(dense_rect);
        if (HasFatalFailure()) return;
        ds->Model_grid.nudge_point_elec = nudge;
        ASSERT_EQ(ds->Call_Start_SemiStructured(), 0);
        ASSERT_EQ(ds->Model_grid.nudge_point_elec, nudge);
        ds->Find_Max_Elements();
    }
};

std::vector<Layout> Irregular_Layouts()
{
    auto row = [](std::vector<double> xs, double y, double depth = 0) {
        std::vector<Position> out;
        for (double x : xs) out.push_back({x, y, depth});
        return out;
    };
    auto join = [](std::vector<Position> a, const std::vector<Position>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<double> unit = {0, 1, 2, 3, 4, 5};
    return {
        // The first grid line 1.307 from the origin, electrodes on whole metres.
        {"first line at 1.307", {0, 1.307, 2.307, 3.307, 4.307, 5.307}, {0, 1, 2, 3},
         join(row(unit, 1), row(unit, 2))},
        // Electrodes strictly between the lines of a regular grid.
        {"electrodes between lines", {0, 2, 4, 6, 8, 10}, {0, 2, 4, 6},
         join(row({0.7, 2.9, 4.35, 6.1, 7.3, 9.6}, 2.9), row({0.3, 1.8, 3.45, 5.2, 6.9, 8.8}, 4.6))},
        // Grid lines closer than the electrode spacing.
        {"lines closer than electrodes", {0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5, 5, 5.5, 6}, {0, 0.5, 1, 1.5, 2},
         join(row({0, 1.3, 2.6, 3.9, 5.2, 5.9}, 0.7), row({0.2, 1.5, 2.8, 4.1, 5.4, 6}, 1.2))},
        // Buried electrodes below the fine levels of the adaptive mesh, off the lines.
        {"buried electrode", {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3},
         join(join(row(unit, 1), {{1.3, 1.6, 2.35}, {2.45, 1.2, 0.9}, {3.7, 1.9, 1.6}}), row(unit, 2))},
    };
}

TEST_F(Irregular_Layout_Test, EveryMeshTiesElectrodesBetweenIrregularGridLines)
{
    const std::vector<Layout> layouts = Irregular_Layouts();
    // (use_dense_rect_mesh, type_ss_mesh, type_ss_ver)
    const int32_t meshes[][3] = {{1, 1, 1}, {0, 1, 1}, {0, 2, 1}, {0, 3, 2}, {0, 0, 1}};
    for (const Layout& l : layouts)
        for (const auto& m : meshes) {
            SCOPED_TRACE(testing::Message() << l.name << ", dense " << m[0] << " type_ss_mesh " << m[1]
                                            << " type_ss_ver " << m[2]);
            Read_Layout(l, m[0]);
            if (HasFatalFailure()) return;
            ds->Semistructured.type_ss_mesh = m[1];
            ds->Semistructured.type_ss_ver = m[2];
            Clear_Message_Box_Transcript();
            EXPECT_EQ(ds->Start_SemiStructured(nullptr), 0) << Last_Box_Text();
            Expect_Electrodes_Tied(on_node_radius);
        }
}

// The nudge moves rectangular-mesh nodes onto the electrodes; a mesh that keeps its nodes on
// the mesh lines ties a nudged electrode to the nodes around it instead.
TEST_F(Irregular_Layout_Test, NudgedElectrodesStayInPlaceOnEveryMesh)
{
    const Layout between = Irregular_Layouts()[1];
    const int32_t meshes[][3] = {{1, 1, 1}, {0, 1, 1}, {0, 3, 2}};
    for (const auto& m : meshes) {
        SCOPED_TRACE(testing::Message() << "dense " << m[0] << " type_ss_mesh " << m[1]);
        Read_Layout(between, m[0], 1);
        if (HasFatalFailure()) return;
        ds->Semistructured.type_ss_mesh = m[1];
        ds->Semistructured.type_ss_ver = m[2];
        EXPECT_EQ(ds->Start_SemiStructured(nullptr), 0) << Last_Box_Text();
        Expect_Electrodes_Tied(on_node_radius);
    }
}

} // namespace
