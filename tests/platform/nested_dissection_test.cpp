// The nested-dissection order of both solvers on the node graph of a real mesh above the size
// where the parts are ordered side by side, against one METIS_NodeND call on the same graph:
// a permutation, the same whatever the number of processes, and a factor of the same size.
// Below that size the order is METIS_NodeND's own.
#include "platform/nested_dissection.h"

#include "../forward/earth_models.h"
#include "../forward/forward_fixture.h"
#include "ordering_fill.h"

#include "core/semi_structured.h"
#include "platform/forked_work.h"

#include <metis.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

namespace {

// One ordering, 0-based by the time a helper returns it: perm[k] is the vertex at position k,
// iperm[v] the position of vertex v, and status the METIS return code.
struct Order {
    std::vector<int32_t> perm, iperm;
    int32_t status = 0;
};

// Orders the graph as a caller counting from `numbering` would see it, then shifts the result
// back, so orders made from 0-based and 1-based input compare directly. With numbering 1 a
// neighbour 0 is passed as 1, and a returned vertex 1 is stored as 0.
Order Dissected(Graph& g, int processes, int32_t numbering = 0)
{
    Order o;
    // An entry the call leaves unwritten stays negative and fails the range check in
    // Expect_Permutation.
    o.perm.assign(size_t(g.n), -1);
    o.iperm.assign(size_t(g.n), -1);
    // The shift is made on copies: the tests use the same g again and need it 0-based.
    std::vector<int32_t> xadj = g.xadj, adjncy = g.adjncy;
    for (int32_t& v : xadj) v += numbering;
    for (int32_t& v : adjncy) v += numbering;
    o.status = Nested_Dissection_Order(g.n, xadj.data(), adjncy.data(), numbering, processes, o.perm.data(),
                                       o.iperm.data());
    for (int32_t& v : o.perm) v -= numbering;
    for (int32_t& v : o.iperm) v -= numbering;
    return o;
}

// The reference order: METIS with its default options and no vertex weights. The vectors' pointers
// are passed straight on, so idx_t has to be the 32-bit type.
Order Library_Order(Graph& g)
{
    Order o;
    o.perm.assign(size_t(g.n), -1);
    o.iperm.assign(size_t(g.n), -1);
    idx_t n = g.n;
    idx_t options[METIS_NOPTIONS];
    METIS_SetDefaultOptions(options);
    o.status = METIS_NodeND(&n, g.xadj.data(), g.adjncy.data(), nullptr, options, o.perm.data(), o.iperm.data());
    return o;
}

// n values within 0..n-1 and none seen twice fill every position, so perm is a permutation; iperm
// is checked to be its inverse. An ASSERT leaves only this function, so the caller has to ask
// HasFatalFailure itself.
void Expect_Permutation(const Order& o, int32_t n)
{
    ASSERT_EQ(o.status, METIS_OK);
    std::vector<char> seen(size_t(n), 0);
    for (int32_t k = 0; k < n; ++k) {
        const int32_t v = o.perm[size_t(k)];
        ASSERT_TRUE(v >= 0 && v < n && !seen[size_t(v)]) << "position " << k << " vertex " << v;
        seen[size_t(v)] = 1;
        ASSERT_EQ(o.iperm[size_t(v)], k);
    }
}

// The node graph of the default (adaptive) mesh of a 22 x 22 electrode grid survey, large
// enough to be dissected.
class Mesh_Graph_Test : public Forward_Test {
protected:
    Graph Mesh_Graph()
    {
        Limits_Record& lim = ds->Data_lim_sys;
        lim.elec_max = 1000;
        lim.max_grid_xy = 2000;
        lim.nmodel_max = 10000;
        lim.ngrid_max = 40;
        EXPECT_EQ(ds->Allocate_Data_Set_Arrays(), 0);
        const int side = 22;
        std::vector<Grid_Datum> data;
        for (const Grid_Datum& d : Grid_Data(side, side, 1.0, 0))
            if (d.kind == 1) data.push_back(d);
        Read_For_Forward_Model(Grid_Survey_Text(side, side, 1.0, data));
        Graph g;
        // An empty graph goes back on failure; the test stops at its own HasFailure check.
        if (HasFatalFailure()) return g;
        Model_Grid& grid = ds->Model_grid;
        SemiStructured& ss = ds->Semistructured;
        // The graph is taken from ia and ja, not from the matrix values, so a uniform model is
        // enough.
        std::vector<float> model(size_t(grid.nmodel_blocks), 100.0f);
        EXPECT_EQ(ds->Start_SemiStructured(nullptr), 0);
        EXPECT_EQ(grid.Set_Conductivity(model.data()), 0);
        grid.Shift_Mesh_Conductivity();
        EXPECT_EQ(ss.Set_Up_Cap_Matrix_MKL_Blk(0, grid.cell_cond, nullptr, "", nullptr), 0);
        EXPECT_GT(ss.Set_Up_CSR_Matrix_MKL(folder.c_str()), 0);
        // The graph has its own vectors and so outlives Free_Arrays_ss, but it must be built
        // before that call.
        if (!HasFailure()) g = Graph_Of_Pattern(ss.number_nodes_ss, ss.coomatrix64.ia, ss.coomatrix64.ja);
        ss.Free_Arrays_ss();
        return g;
    }
};

TEST_F(Mesh_Graph_Test, LargeGraphIsOneOrderForAnyProcessCountAndFillsLikeTheLibrary)
{
    Graph g = Mesh_Graph();
    ASSERT_FALSE(HasFailure());
    // On a smaller mesh the order would be METIS's own and the comparison below would prove
    // nothing.
    ASSERT_GE(g.n, Dissection_Min_Vertices);

    const Order one = Dissected(g, 1);
    Expect_Permutation(one, g.n);
    ASSERT_FALSE(HasFatalFailure());
    // An odd count, a count below the parts and one above: the same order each time; and
    // the same order counted from 1.
    for (int processes : {3, 16}) EXPECT_EQ(Dissected(g, processes).perm, one.perm) << processes << " processes";
    const Order from_one = Dissected(g, 4, 1);
    EXPECT_EQ(from_one.perm, one.perm);
    EXPECT_EQ(from_one.iperm, one.iperm);

    const Order library = Library_Order(g);
    ASSERT_EQ(library.status, METIS_OK);
    // Both orders are counted by the same routine on the same graph. The limits are one-sided, so
    // a smaller factor passes. Flops add squared column lengths: columns all 5% longer give 5%
    // more entries but 10.25% more flops, hence the wider limit there.
    const Factor_Fill ours = Fill_Of_Order(g.n, g.xadj.data(), g.adjncy.data(), one.perm.data());
    const Factor_Fill theirs = Fill_Of_Order(g.n, g.xadj.data(), g.adjncy.data(), library.perm.data());
    std::printf("[figures] %d nodes: factor entries %lld against %lld (%.2f%%), flops %.3g against %.3g (%.2f%%)\n",
                g.n, (long long)ours.entries, (long long)theirs.entries,
                100.0 * (double(ours.entries) / double(theirs.entries) - 1), ours.flops, theirs.flops,
                100.0 * (ours.flops / theirs.flops - 1));
    EXPECT_LT(double(ours.entries), 1.05 * double(theirs.entries));
    EXPECT_LT(ours.flops, 1.10 * theirs.flops);
}

// A 7-point lattice of m^3 vertices.
Graph Lattice(int m)
{
    Graph g;
    g.n = m * m * m;
    g.xadj.push_back(0);
    // i runs fastest, matching the loops below, as xadj numbers vertices by the order they are
    // visited. For m = 30, (1, 2, 3) is 1 + 30 * (2 + 90) = 2761.
    auto id = [m](int i, int j, int k) { return i + m * (j + m * k); };
    for (int k = 0; k < m; ++k)
        for (int j = 0; j < m; ++j)
            for (int i = 0; i < m; ++i) {
                const int d[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
                for (const auto& s : d) {
                    const int a = i + s[0], b = j + s[1], c = k + s[2];
                    // Steps off the lattice are dropped: a corner keeps 3 neighbours, an inner
                    // vertex 6. Each edge is listed from both its ends.
                    if (a >= 0 && a < m && b >= 0 && b < m && c >= 0 && c < m) g.adjncy.push_back(id(a, b, c));
                }
                g.xadj.push_back(int32_t(g.adjncy.size()));
            }
    return g;
}

TEST(Nested_Dissection, BelowTheSizeTheOrderIsTheLibrarysOwn)
{
    // 30^3 = 27000 vertices.
    Graph g = Lattice(30);
    ASSERT_LT(g.n, Dissection_Min_Vertices);
    const Order library = Library_Order(g);
    for (int32_t numbering : {0, 1}) {
        const Order o = Dissected(g, 8, numbering);
        EXPECT_EQ(o.status, METIS_OK);
        EXPECT_EQ(o.perm, library.perm) << "numbering " << numbering;
        EXPECT_EQ(o.iperm, library.iperm) << "numbering " << numbering;
    }
}

TEST(Forked_Work, ChildResultsAndFailures)
{
    // An ordinary variable would be copied by the fork, and the child's 42 would not reach the
    // parent.
    int* shared = static_cast<int*>(Map_Shared(sizeof(int)));
    ASSERT_NE(shared, nullptr);
    const pid_t writer = Start_Child([&] {
        *shared = 42;
        return 7;
    });
    ASSERT_GT(writer, 0);
    EXPECT_EQ(Wait_For_Child(writer), 7);
    EXPECT_EQ(*shared, 42);
    // A task that throws, and one killed by a signal.
    const pid_t thrower = Start_Child([]() -> int { throw 1; });
    EXPECT_EQ(Wait_For_Child(thrower), 255);
    const pid_t killed = Start_Child([] {
        // SIGKILL cannot be caught, so the return only gives the lambda its int type. The expected
        // -1 lies outside the exit codes 0 to 255 and differs from the thrower's 255.
        std::raise(SIGKILL);
        return 0;
    });
    EXPECT_EQ(Wait_For_Child(killed), -1);
    Unmap_Shared(shared, sizeof(int));
}

} // namespace
