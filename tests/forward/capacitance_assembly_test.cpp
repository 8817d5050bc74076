// The capacitance matrix assembled on real meshes of a survey read by the real readers: the
// rectangular mesh and the adaptive mesh with tetrahedral transition cells. Physical checks:
// a linear potential carries no net current out of any interior node (patch test), the
// matrix is positive definite, the complex system is the real systems of its two parts, and
// the Jacobian's element coefficients rebuild the matrix.
#include "forward_mesh_fixture.h"

#include "forward/element_matrices.h"

#include "platform/memory.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// The small meshes: side buffers of 5 nodes and a bottom buffer of 5, so a dense Cholesky
// factor stays cheap.
struct Mesh_Case {
    const char* name;
    int32_t dense_rect;
};
const Mesh_Case Mesh_Cases[] = {{"rectangular", 1}, {"adaptive", 0}};

class Capacitance_Assembly_Test : public Forward_Mesh_Test {
protected:
    void Build_Small(int32_t dense_rect, bool complex_model = false)
    {
        Build_Mesh(dense_rect, 6, 4, complex_model, 100.0f, 5, 5);
    }

    // Interior nodes: off the sides, the bottom and the (flat) ground surface.
    std::vector<bool> Interior_Nodes() const
    {
        const SemiStructured& ss = ds->Semistructured;
        const int32_t n = ss.number_nodes_ss;
        const auto [x0, x1] = std::minmax_element(ss.xnode, ss.xnode + n);
        const auto [y0, y1] = std::minmax_element(ss.ynode, ss.ynode + n);
        const auto [z0, z1] = std::minmax_element(ss.znode, ss.znode + n);
        std::vector<bool> inside(size_t(n) + 1, false);
        auto off = [](float v, float a, float b) { return std::fabs(v - a) > 1e-4f && std::fabs(v - b) > 1e-4f; };
        for (int32_t i = 0; i < n; ++i)
            inside[i + 1] = off(ss.xnode[i], *x0, *x1) && off(ss.ynode[i], *y0, *y1) && off(ss.znode[i], *z0, *z1);
        return inside;
    }
};

// Cholesky factor of the symmetric matrix held as its upper triangle, dense in double
// precision within each row's envelope (entries left of a row's first non-zero stay zero in
// the factor). False at the first pivot that is not positive.
bool Cholesky_Succeeds(const Matrix_Entries& upper, int64_t n)
{
    std::vector<int64_t> first(size_t(n) + 1);
    for (int64_t i = 1; i <= n; ++i) first[i] = i;
    for (const auto& [rc, v] : upper) first[rc.second] = std::min(first[rc.second], rc.first);
    std::vector<double> l(size_t(n) * size_t(n), 0.0); // row i, column j <= i, 0-based
    auto at = [&](int64_t i, int64_t j) -> double& { return l[size_t(i) * size_t(n) + size_t(j)]; };
    for (const auto& [rc, v] : upper) at(rc.second - 1, rc.first - 1) = v;
    for (int64_t i = 0; i < n; ++i) {
        double* li = &at(i, 0);
        for (int64_t j = first[i + 1] - 1; j <= i; ++j) {
            const double* lj = &at(j, 0);
            double s = li[j];
            for (int64_t k = std::max(first[i + 1], first[j + 1]) - 1; k < j; ++k) s -= li[k] * lj[k];
            if (j < i) {
                li[j] = s / lj[j];
            } else {
                if (!(s > 0)) return false;
                li[i] = std::sqrt(s);
            }
        }
    }
    return true;
}

TEST_F(Capacitance_Assembly_Test, HexahedraFollowTheCornerOrderAndSameParityLevelsShareNoNode)
{
    for (const Mesh_Case& c : Mesh_Cases) {
        SCOPED_TRACE(c.name);
        Build_Small(c.dense_rect);
        if (HasFatalFailure()) return;
        const SemiStructured& ss = ds->Semistructured;
        int32_t hexahedra = 0;
        std::vector<int32_t> low(size_t(ss.number_nodes_ss) + 1, INT32_MAX), high(size_t(ss.number_nodes_ss) + 1, 0);
        for (int32_t e = 0; e < ss.number_elements; ++e) {
            const Mesh_Element& el = ss.elements[e];
            for (int q = 0; q < (el.tetra ? 4 : 8); ++q) {
                low[el.node[q]] = std::min(low[el.node[q]], el.level);
                high[el.node[q]] = std::max(high[el.node[q]], el.level);
            }
            if (el.tetra) continue;
            ++hexahedra;
            // 1 and 2 at smaller x, 3 and 4 at larger x; 1 and 4 on top (z grows down);
            // 1-4 at smaller y; corner n + 4 faces corner n.
            ASSERT_TRUE(el.x[0] == el.x[1] && el.x[2] == el.x[3] && el.x[0] < el.x[3]) << e;
            ASSERT_TRUE(el.z[0] < el.z[1] && el.z[3] < el.z[2]) << e;
            for (int q = 0; q < 4; ++q) {
                ASSERT_EQ(el.y[q], el.y[0]) << e;
                ASSERT_LT(el.y[q], el.y[q + 4]) << e;
                ASSERT_EQ(el.x[q], el.x[q + 4]) << e;
                ASSERT_EQ(el.z[q], el.z[q + 4]) << e;
            }
        }
        EXPECT_GT(hexahedra, 0);
        if (c.dense_rect == 0) {
            EXPECT_GT(ss.num_tetra, 0);
        }
        // Elements of level l use node planes l and l + 1 only: a node lies in at most two
        // neighbouring levels, so levels two apart never meet in a row.
        for (int32_t n = 1; n <= ss.number_nodes_ss; ++n) ASSERT_LE(high[n] - low[n], 1) << "node " << n;
        // The boundary terms' source sits in the middle of the node cloud.
        const auto [x0, x1] = std::minmax_element(ss.xnode, ss.xnode + ss.number_nodes_ss);
        EXPECT_FLOAT_EQ(ss.xmid, (*x0 + *x1) / 2);
        TearDown();
        SetUp();
    }
}

// Nodes where the mesh is conforming: eight hexahedra meet at the node, one per octant, and
// the two on either side of each face through the node cover the same face. The adaptive
// mesh is not conforming where a hexahedron meets a transition cell: the hexahedron's matrix
// is the mean of two splits whose face diagonals cross, while the cell's tetrahedra cut the
// shared face along one diagonal, so a linear field is not reproduced there.
std::vector<bool> Conforming_Nodes(const SemiStructured& ss)
{
    const int64_t n = ss.number_nodes_ss;
    std::vector<std::vector<int32_t>> incident(size_t(n) + 1);
    for (int32_t e = 0; e < ss.number_elements; ++e) {
        const Mesh_Element& el = ss.elements[e];
        for (int q = 0; q < (el.tetra ? 4 : 8); ++q) incident[el.node[q]].push_back(e);
    }
    std::vector<bool> conforming(size_t(n) + 1, false);
    for (int64_t i = 1; i <= n; ++i) {
        if (incident[i].size() != 8) continue;
        double width[8][3] = {};
        int filled = 0;
        for (int32_t e : incident[i]) {
            const Mesh_Element& el = ss.elements[e];
            if (el.tetra) break;
            const float* corner[3] = {el.x, el.y, el.z};
            const float at[3] = {ss.xnode[i - 1], ss.ynode[i - 1], ss.znode[i - 1]};
            double w[3];
            int octant = 0;
            for (int d = 0; d < 3; ++d) {
                const auto [lo, hi] = std::minmax_element(corner[d], corner[d] + 8);
                w[d] = double(*hi) - *lo;
                if ((*lo + *hi) / 2 > at[d]) octant |= 1 << d;
            }
            for (int d = 0; d < 3; ++d) width[octant][d] = w[d];
            filled |= 1 << octant;
        }
        if (filled != 0xff) continue;
        bool match = true;
        for (int o = 0; o < 8; ++o)
            for (int d = 0; d < 3; ++d) {
                const int other = o ^ (1 << d); // across the face through the node normal to d
                for (int t = 0; t < 3; ++t)
                    if (t != d && std::fabs(width[o][t] - width[other][t]) > 1e-5) match = false;
            }
        conforming[i] = match;
    }
    return conforming;
}

// A linear potential drives no net current out of an interior node where the mesh is
// conforming (on the rectangular mesh: every interior node).
TEST_F(Capacitance_Assembly_Test, LinearFieldIsInEquilibriumAndTheMatrixIsPositiveDefinite)
{
    for (const Mesh_Case& c : Mesh_Cases) {
        SCOPED_TRACE(c.name);
        Build_Small(c.dense_rect);
        if (HasFatalFailure()) return;
        ASSERT_EQ(Assemble(), 0);
        const SemiStructured& ss = ds->Semistructured;
        const Matrix_Entries k = Store_Entries(ss.coomatrix64);
        const int64_t n = ss.number_nodes_ss;
        std::vector<double> u(size_t(n) + 1), y(size_t(n) + 1, 0.0), scale(size_t(n) + 1, 0.0);
        for (int64_t i = 1; i <= n; ++i)
            u[i] = 0.3 * ss.xnode[i - 1] - 0.2 * ss.ynode[i - 1] + 0.5 * ss.znode[i - 1];
        // y = K u, and the size of the currents that cancel in it.
        for (const auto& [rc, v] : k) {
            const auto [r, col] = rc;
            if (r == col) continue;
            y[r] += v * (u[col] - u[r]);
            y[col] += v * (u[r] - u[col]);
            scale[r] += std::fabs(v * (u[col] - u[r]));
            scale[col] += std::fabs(v * (u[col] - u[r]));
        }
        const std::vector<bool> inside = Interior_Nodes(), conforming = Conforming_Nodes(ss);
        int64_t interior = 0, checked = 0;
        for (int64_t i = 1; i <= n; ++i) {
            if (!inside[i]) continue;
            ++interior;
            if (!conforming[i]) continue;
            ++checked;
            ASSERT_LE(std::fabs(y[i]), 1e-5 * scale[i]) << "node " << i;
        }
        if (c.dense_rect == 1) {
            EXPECT_EQ(checked, interior);
        } else {
            EXPECT_GT(checked, interior / 3);
        }
        EXPECT_TRUE(Cholesky_Succeeds(k, n));
        TearDown();
        SetUp();
    }
}

// The complex system is the real system of the real conductivities plus i times the real
// system of the imaginary ones, bit for bit, for a model that varies from block to block.
TEST_F(Capacitance_Assembly_Test, ComplexSystemIsTheRealSystemsOfItsParts)
{
    Build_Small(0, true);
    Model_Grid& g = ds->Model_grid;
    SemiStructured& ss = ds->Semistructured;
    std::vector<float> ip(model.size());
    for (size_t b = 0; b < model.size(); ++b) {
        model[b] = 10.0f + 7.0f * float(b % 13);
        ip[b] = 0.01f * float(b % 7);
    }
    ASSERT_EQ(g.Set_Conductivity_Cmplx(model.data(), ip.data(), g.cell_cond, g.cell_cond_imag), 0);
    const Window_Handle none = nullptr;
    ASSERT_EQ(ss.Set_Up_Cap_Matrix_MKL_Blk(0, g.cell_cond, g.cell_cond_imag, "", none), 0);
    EXPECT_EQ(ss.coomatrix64.mtype, 6);
    const Matrix_Entries re = Store_Entries(ss.coomatrix64, 0), im = Store_Entries(ss.coomatrix64, 1);

    ss.ipcmplx = 0;
    ASSERT_EQ(ss.Set_Up_Cap_Matrix_MKL_Blk(0, g.cell_cond, nullptr, "", none), 0);
    EXPECT_EQ(ss.coomatrix64.mtype, 2);
    const Matrix_Entries real_part = Store_Entries(ss.coomatrix64);
    ASSERT_EQ(ss.Set_Up_Cap_Matrix_MKL_Blk(0, g.cell_cond_imag, nullptr, "", none), 0);
    const Matrix_Entries imag_part = Store_Entries(ss.coomatrix64);
    ASSERT_EQ(re.size(), real_part.size());
    for (const auto& [rc, v] : real_part) {
        ASSERT_EQ(std::memcmp(&re.at(rc), &v, sizeof v), 0) << rc.first << "," << rc.second;
        ASSERT_EQ(std::memcmp(&im.at(rc), &imag_part.at(rc), sizeof v), 0) << rc.first << "," << rc.second;
    }
}

// "jacobfx.tmp": 10 values per tetrahedron and 32 per hexahedron, which times each element's
// conductivity give back the assembled matrix without its boundary terms.
TEST_F(Capacitance_Assembly_Test, ElementCoefficientsRebuildTheMatrix)
{
    Build_Small(0);
    SemiStructured& ss = ds->Semistructured;
    for (size_t b = 0; b < model.size(); ++b) model[b] = 5.0f + float(b % 11);
    ASSERT_EQ(ds->Model_grid.Set_Conductivity(model.data()), 0);
    for (int32_t e = 0; e < ss.number_elements; ++e) ss.elements[e].side_flags = 0;
    std::filesystem::remove(Jacobfx_File());
    ASSERT_EQ(Assemble(1), 0);
    const Matrix_Entries k = Store_Entries(ss.coomatrix64);

    const int64_t expected = 10LL * ss.num_tetra + 32LL * ss.num_hexa;
    EXPECT_EQ(ss.size_vtemp, expected);
    ASSERT_EQ(int64_t(std::filesystem::file_size(Jacobfx_File())), 4 * expected);
    std::vector<float> c(static_cast<size_t>(expected));
    std::ifstream(Jacobfx_File(), std::ios::binary).read(reinterpret_cast<char*>(c.data()), 4 * expected);

    Matrix_Entries rebuilt;
    for (int32_t e = 0; e < ss.number_elements; ++e) {
        const Mesh_Element& el = ss.elements[e];
        const int32_t(*pairs)[2] = el.tetra ? Tetrahedron_Entry_Pairs : Hexahedron_Entry_Pairs;
        const int32_t entries = el.tetra ? Tetrahedron_Entries : Hexahedron_Entries;
        ASSERT_EQ(ss.vtemp_start[e + 1] - ss.vtemp_start[e], entries);
        for (int32_t q = 0; q < entries; ++q) {
            const int64_t a = el.node[pairs[q][0]], b = el.node[pairs[q][1]];
            rebuilt[{std::min(a, b), std::max(a, b)}] += double(el.cond) * c[ss.vtemp_start[e] + q];
        }
    }
    ASSERT_EQ(rebuilt.size(), k.size());
    // The file holds the coefficients in single precision: each is rounded by about 1e-7 of
    // its size, and the largest of them are of the size of the diagonal, so an entry that is
    // a small difference of large contributions is known to about 1e-7 of its diagonal.
    for (const auto& [rc, v] : k) {
        const double w = rebuilt.at(rc);
        ASSERT_NEAR(w, v, 1e-6 * std::fabs(v) + 1e-7 * std::fabs(k.at({rc.first, rc.first})))
            << rc.first << "," << rc.second;
    }

    // Without the Jacobian no coefficient file is made, and an old one is left alone.
    { std::ofstream(Jacobfx_File()) << "old"; }
    const auto before = std::filesystem::last_write_time(Jacobfx_File());
    ASSERT_EQ(Assemble(0), 0);
    EXPECT_EQ(std::filesystem::file_size(Jacobfx_File()), 3u);
    EXPECT_EQ(std::filesystem::last_write_time(Jacobfx_File()), before);
}

TEST_F(Capacitance_Assembly_Test, AssemblyIsTheSameForAnyThreadCount)
{
    Build_Mesh(0);
    SemiStructured& ss = ds->Semistructured;
    ASSERT_GT(ss.num_tetra, 0);
    for (size_t b = 0; b < model.size(); ++b) model[b] = 1.0f + float(b % 17) * 3.7f;
    ASSERT_EQ(ds->Model_grid.Set_Conductivity(model.data()), 0);
    const int saved = omp_get_max_threads();
    std::vector<int64_t> columns, counts;
    std::vector<double> values;
    for (int threads : {1, 4, 16}) {
        SCOPED_TRACE(threads);
        omp_set_num_threads(threads);
        ASSERT_EQ(Assemble(), 0);
        const CooMatrix64& m = ss.coomatrix64;
        if (threads == 1) {
            columns.assign(m.columns, m.columns + m.capacity);
            values.assign(m.values, m.values + m.capacity);
            counts.assign(m.row_count, m.row_count + m.n);
            continue;
        }
        EXPECT_EQ(std::memcmp(columns.data(), m.columns, sizeof(int64_t) * columns.size()), 0);
        EXPECT_EQ(std::memcmp(values.data(), m.values, sizeof(double) * values.size()), 0);
        EXPECT_EQ(std::memcmp(counts.data(), m.row_count, sizeof(int64_t) * counts.size()), 0);
    }
    omp_set_num_threads(saved);
}

// A mesh of tetrahedra only has more elements than twice its rectangular nodes; the
// coefficient offsets are sized by the elements, so it assembles with the Jacobian.
TEST_F(Capacitance_Assembly_Test, MeshWithManyMoreElementsThanNodesAssembles)
{
    Build_Small(1);
    SemiStructured& ss = ds->Semistructured;
    // Split every hexahedron of the rectangular mesh into its five tetrahedra, level by level.
    const int32_t hexahedra = ss.number_elements;
    std::vector<Mesh_Element> hex(ss.elements, ss.elements + hexahedra);
    Release_Array(ss.elements);
    ss.max_elements = 5 * hexahedra;
    ss.elements = Allocate_Array<Mesh_Element>(size_t(ss.max_elements) + 1);
    ASSERT_NE(ss.elements, nullptr);
    static const int32_t split[5][4] = {{1, 3, 6, 2}, {3, 1, 8, 4}, {6, 8, 1, 5}, {8, 6, 3, 7}, {1, 3, 6, 8}};
    int32_t count = 0, level = 0;
    for (const Mesh_Element& h : hex) {
        while (level < h.level) ss.level_first_element[level++] = count + 1;
        for (const auto& t : split) {
            Mesh_Element& e = ss.elements[count++];
            e = Mesh_Element{};
            e.tetra = 1;
            e.nnodes = 4;
            e.level = h.level;
            e.cond = h.cond;
            for (int q = 0; q < 4; ++q) {
                e.node[q] = h.node[t[q] - 1];
                e.x[q] = h.x[t[q] - 1];
                e.y[q] = h.y[t[q] - 1];
                e.z[q] = h.z[t[q] - 1];
            }
        }
    }
    ss.level_first_element[level] = count + 1;
    ss.number_elements = count;
    ASSERT_GT(count, 2 * ss.number_nodes_main);
    ASSERT_EQ(Assemble(1), 0);
    EXPECT_EQ(ss.size_vtemp, 10LL * count);
    EXPECT_EQ(std::filesystem::file_size(Jacobfx_File()), 40u * uint64_t(count));
}

// A store or a coefficient vector that cannot be had is reported, and nothing is assembled.
TEST_F(Capacitance_Assembly_Test, FailedAllocationsAreReported)
{
    Build_Small(0);
    SemiStructured& ss = ds->Semistructured;
    // Every allocation maps whole pages and one header page in front of them.
    auto pages = [](int64_t bytes) { return (bytes + 4095) / 4096 * 4096 + 4096; };
    const int64_t n = ss.number_nodes_ss;
    const int64_t store = pages(8 * (37 * n + 1)) * 2 + pages(8 * (n + 1));
    const int64_t offsets = pages(8 * (int64_t(ss.number_elements) + 1));
    struct Case {
        const char* what;
        int64_t room;
    } cases[] = {{"capacitance matrix", store - 4096}, {"element coefficients", store + offsets}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ss.coomatrix64.Release_Slots();
        Clear_Message_Box_Transcript();
        Set_Page_Allocation_Limit(Pages_Bytes_In_Use() + c.room);
        const int32_t result = Assemble(1);
        Set_Page_Allocation_Limit(0);
        EXPECT_NE(result, 0);
        const auto boxes = Message_Box_Transcript();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Memory error");
        EXPECT_NE(boxes[0].text.find(c.what), std::string::npos) << boxes[0].text;
    }
}

} // namespace
