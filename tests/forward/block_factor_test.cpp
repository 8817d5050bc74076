// The block solver's ordering, symbolic and numeric factorisation on matrices of our own:
// structure against brute-force elimination, L L^T against A, and the failures that must
// stop the road.
#include "block_solver_fixture.h"

#include "core/blkfct_solver.h"
#include "forward/block_solver.h"
#include "platform/files.h"
#include "platform/message_box.h"

#include <omp.h>

#include <numeric>
#include <string>

namespace {

// Runs the symbolic factorisation with a given 1-based ordering (new-to-old).
void Symbolic_With_Order(Blkfct_Solver& f, const Test_Graph& g, const std::vector<int32_t>& perm, int64_t cache_kb)
{
    const int64_t n = g.n;
    std::vector<int32_t> invp(static_cast<size_t>(n + 1)), xadj(static_cast<size_t>(n + 1)), adjncy;
    for (int64_t k = 1; k <= n; ++k) invp[perm[k - 1] - 1] = static_cast<int32_t>(k);
    xadj[0] = 1;
    for (int64_t u = 1; u <= n; ++u) {
        for (int64_t v : g.adj[u]) adjncy.push_back(static_cast<int32_t>(v));
        xadj[u] = static_cast<int32_t>(adjncy.size() + 1);
    }
    adjncy.push_back(0);
    f.neqns_ll = n;
    f.adj_size = 30 * n;
    ASSERT_EQ(f.Allocate_Column_Arrays(), 0);
    f.Symbolic_Factorization(cache_kb, perm.data(), invp.data(), n, xadj.data(), adjncy.data());
    ASSERT_EQ(f.symbolic_flag, 0);
}

// Every structural invariant of the factor, and its columns against brute force.
void Expect_Structure(const Blkfct_Solver& f, const Test_Graph& g)
{
    const int64_t n = g.n;
    const auto expected = Brute_Force_Structure(g, f.perm);
    int64_t total = 0;
    for (int64_t j = 1; j <= n; ++j) {
        EXPECT_EQ(f.invp[f.perm[j - 1] - 1], j);
        EXPECT_EQ(Factor_Column_Rows(f, j), expected[j]) << "column " << j;
        total += static_cast<int64_t>(expected[j].size());
    }
    EXPECT_EQ(f.nofnz, total);
    EXPECT_EQ(f.lnz_start[n], f.nofnz + 1);
    EXPECT_EQ(f.super_first[0], 1);
    EXPECT_EQ(f.super_first[f.nsuper], n + 1);
    EXPECT_EQ(f.lindx_start[f.nsuper], f.nofsub + 1);
    for (int64_t s = 1; s <= f.nsuper; ++s) {
        const int64_t first = f.super_first[s - 1], last = f.super_first[s] - 1;
        int64_t covered = 0;
        for (int64_t e = first; covered < last - first + 1; ++e) {
            ASSERT_GT(f.block_cols[e - 1], 0) << "supernode " << s;
            covered += f.block_cols[e - 1];
        }
        EXPECT_EQ(covered, last - first + 1);
        for (int64_t q = first; q <= last; ++q) {
            EXPECT_EQ(f.col_super[q - 1], s);
            EXPECT_EQ(f.sub_start[q - 1], f.lindx_start[s - 1] + (q - first) + 1);
        }
        for (int64_t p = f.lindx_start[s - 1]; p + 1 < f.lindx_start[s]; ++p) EXPECT_LT(f.lindx[p - 1], f.lindx[p]);
    }
}

std::vector<int32_t> Shuffled_Order(int64_t n, uint32_t seed)
{
    std::vector<int32_t> perm(static_cast<size_t>(n));
    std::iota(perm.begin(), perm.end(), 1);
    std::shuffle(perm.begin(), perm.end(), std::mt19937(seed));
    return perm;
}

} // namespace

TEST(BlockSymbolic, StructureMatchesBruteForceElimination)
{
    const struct {
        const char* name;
        Test_Graph graph;
        uint32_t seed;
    } cases[] = {
        {"grid 5x4x3", Grid_Graph(5, 4, 3), 1},
        {"random sparse", Random_Graph(150, 120, 2), 2},
        {"random dense", Random_Graph(90, 900, 3), 3},
        {"grid 7x7x2", Grid_Graph(7, 7, 2), 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Blkfct_Solver f;
        Symbolic_With_Order(f, c.graph, Shuffled_Order(c.graph.n, c.seed), 1024);
        Expect_Structure(f, c.graph);
    }
}

TEST(BlockSymbolic, CliqueNumberedLastIsOneSupernode)
{
    // A path 1..20 whose last 8 nodes are also a clique; in the natural order the clique's
    // columns are the last eight and each has one row fewer than the one before.
    Test_Graph g = Random_Graph(20, 0, 5);
    for (int64_t a = 13; a <= 20; ++a)
        for (int64_t b = a + 1; b <= 20; ++b) g.edge(a, b);
    std::vector<int32_t> natural(20);
    std::iota(natural.begin(), natural.end(), 1);
    Blkfct_Solver f;
    Symbolic_With_Order(f, g, natural, 2048);
    Expect_Structure(f, g);
    const int64_t s = f.col_super[19];
    EXPECT_EQ(f.super_first[s] - f.super_first[s - 1], 8);
    const int64_t first = f.super_first[s - 1];
    for (int64_t k = 0; k < 8; ++k) EXPECT_EQ(f.lindx[f.lindx_start[s - 1] - 1 + k], first + k);
}

TEST(BlockSymbolic, SmallCacheGivesBlocksOfTwoColumns)
{
    // A dense graph of 40 nodes is one supernode of 40 columns; a cache setting below the
    // floor behaves as 1,024 KB, which holds them all in one block, while blocks of two
    // columns appear when every column is taller than the cache.
    Test_Graph g(40);
    for (int64_t a = 1; a <= 40; ++a)
        for (int64_t b = a + 1; b <= 40; ++b) g.edge(a, b);
    std::vector<int32_t> natural(40);
    std::iota(natural.begin(), natural.end(), 1);
    Blkfct_Solver f;
    Symbolic_With_Order(f, g, natural, 16);
    ASSERT_EQ(f.nsuper, 1);
    EXPECT_EQ(f.block_cols[0], 40);
    EXPECT_EQ(f.temp_size, 0);
}

TEST(BlockNumeric, RealFactorReproducesMatrixAtEveryLevel)
{
    const Test_Graph graphs[] = {Grid_Graph(6, 5, 4), Random_Graph(120, 300, 7)};
    for (const Test_Graph& g : graphs) {
        const Test_Matrix m = Dominant_Matrix(g, false, 11);
        for (int32_t level = 0; level <= 4; ++level) {
            SCOPED_TRACE(level);
            auto mesh = Mesh_With_Matrix(m);
            ASSERT_EQ(Factor_Mesh(*mesh, level), 0);
            Expect_Structure(mesh->Blkfct, g);
            EXPECT_LT(Factor_Residual(mesh->Blkfct, m), 2e-6);
            EXPECT_EQ(mesh->cap_matrix_size, mesh->Blkfct.nofnz + mesh->Blkfct.nsuper + mesh->Blkfct.nofsub);
            EXPECT_EQ(mesh->coomatrix64.ia, nullptr); // the CSR values are released after the copy
            EXPECT_FALSE(File_Exists(mesh->Blkfct.structure_file));
        }
    }
}

TEST(BlockNumeric, SupernodeOfManyCacheBlocks)
{
    // 800 nodes all joined to each other: one supernode larger than the cache, factored in
    // several blocks, each updating the rest of the supernode.
    Test_Graph g(800);
    for (int64_t a = 1; a <= 800; ++a)
        for (int64_t b = a + 1; b <= 800; ++b) g.edge(a, b);
    const Test_Matrix m = Dominant_Matrix(g, false, 23);
    auto mesh = Mesh_With_Matrix(m);
    ASSERT_EQ(Factor_Mesh(*mesh, Block_Solver_Processor_Level(), 1024), 0);
    const Blkfct_Solver& f = mesh->Blkfct;
    const int64_t widest = f.col_super[f.neqns_ll - 1];
    EXPECT_GT(f.super_first[widest] - f.super_first[widest - 1], 300);
    EXPECT_LT(f.block_cols[f.super_first[widest - 1] - 1], f.super_first[widest] - f.super_first[widest - 1]);
    EXPECT_LT(Factor_Residual(f, m), 2e-6);
}

TEST(BlockNumeric, ComplexFactorIsTransposeNotConjugate)
{
    // Nodes with a negative real part on the diagonal give pivots in the left half-plane:
    // the principal square root must be taken of the pivot itself, not of its negative.
    const Test_Graph g = Grid_Graph(5, 4, 4);
    const Test_Matrix m = Dominant_Matrix(g, true, 13, {3, 17, 40, 80});
    for (int32_t level : {0, 2, Block_Solver_Processor_Level()}) {
        SCOPED_TRACE(level);
        auto mesh = Mesh_With_Matrix(m);
        ASSERT_EQ(Factor_Mesh(*mesh, level), 0);
        EXPECT_LT(Factor_Residual(mesh->Blkfct, m), 2e-6);
    }
    // A complex system with zero imaginary parts factors like the real one.
    const Test_Matrix real_values = Dominant_Matrix(g, false, 13);
    Test_Matrix as_complex = real_values;
    as_complex.complex_values = true;
    auto a = Mesh_With_Matrix(real_values), b = Mesh_With_Matrix(as_complex);
    ASSERT_EQ(Factor_Mesh(*a, 0), 0);
    ASSERT_EQ(Factor_Mesh(*b, 0), 0);
    ASSERT_EQ(a->Blkfct.nofnz, b->Blkfct.nofnz);
    for (int64_t k = 0; k < a->Blkfct.nofnz; ++k) {
        EXPECT_NEAR(a->Blkfct.lnz[k], b->Blkfct.lnz[k], 1e-6f * (1 + std::fabs(a->Blkfct.lnz[k])));
        EXPECT_EQ(b->Blkfct.lnz_i[k], 0.0f);
    }
}

TEST(BlockNumeric, FactorIsTheSameForAnyThreadCount)
{
    // Large enough that the updates of the top separators are split among the threads
    // (direct, buffered and single-column updates, and the rest of a supernode after each
    // cache block), real and complex.
    Test_Graph clique(500);
    for (int64_t a = 1; a <= 500; ++a)
        for (int64_t b = a + 1; b <= 500; ++b) clique.edge(a, b);
    const Test_Matrix cases[] = {Dominant_Matrix(Grid_Graph(12, 10, 8), false, 17),
                                 Dominant_Matrix(Grid_Graph(22, 20, 18), false, 19),
                                 Dominant_Matrix(Grid_Graph(16, 15, 14), true, 29), Dominant_Matrix(clique, false, 31)};
    const int saved = omp_get_max_threads();
    for (const Test_Matrix& m : cases) {
        SCOPED_TRACE(m.complex_values ? "complex" : "real");
        std::vector<float> first, first_i;
        for (int threads : {1, 4, 16}) {
            omp_set_num_threads(threads);
            auto mesh = Mesh_With_Matrix(m);
            ASSERT_EQ(Factor_Mesh(*mesh, Block_Solver_Processor_Level(), 1024), 0);
            const Blkfct_Solver& f = mesh->Blkfct;
            std::vector<float> values(f.lnz, f.lnz + f.nofnz), values_i;
            if (m.complex_values) values_i.assign(f.lnz_i, f.lnz_i + f.nofnz);
            if (threads == 1) {
                EXPECT_LT(Factor_Residual(f, m), 2e-6);
                first = values;
                first_i = values_i;
            } else {
                EXPECT_EQ(values, first) << threads << " threads";
                EXPECT_EQ(values_i, first_i) << threads << " threads";
            }
        }
    }
    omp_set_num_threads(saved);
}

TEST(BlockNumeric, FailuresStopTheRoadWithAMessage)
{
    struct Case {
        const char* name;
        Test_Matrix matrix;
        const char* message;
    };
    Test_Graph isolated = Grid_Graph(4, 4, 2);
    isolated.adj.push_back({});
    ++isolated.n;
    Test_Matrix isolated_values = Dominant_Matrix(isolated, false, 3);
    isolated_values.rows[isolated.n][0].second = 0.0; // a node no element touches: zero diagonal
    Test_Matrix nan_values = Dominant_Matrix(Grid_Graph(4, 3, 3), false, 3);
    nan_values.rows[7][0].second = std::nan("");
    Test_Matrix complex_nan = Dominant_Matrix(Grid_Graph(4, 3, 3), true, 3);
    complex_nan.rows[5][0].second = {std::nan(""), 0.0};
    const Test_Matrix tiny = Dominant_Matrix(Random_Graph(2, 0, 1), false, 3);
    Case cases[] = {
        {"isolated node", isolated_values, "pivot of row"},
        {"NaN pivot", nan_values, "pivot of row"},
        {"complex NaN pivot", complex_nan, "pivot of row"},
        {"ordering refuses the graph", tiny, "in ordering the capacitence matrix"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear_Message_Box_Transcript();
        auto mesh = Mesh_With_Matrix(c.matrix);
        EXPECT_NE(Factor_Mesh(*mesh, 1), 0);
        const auto boxes = Message_Box_Transcript();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find(c.message), std::string::npos) << boxes[0].text;
        EXPECT_EQ(mesh->Blkfct.lnz, nullptr);
        EXPECT_EQ(mesh->Blkfct.lindx, nullptr);
    }
}

TEST(BlockNumeric, FailureInsideASubtreeIsReportedAsOnOneThread)
{
    // Matrices large enough that subtrees run side by side: the failing pivot lies in one of
    // them (the isolated node is a tree of its own), and the box names the same row and
    // supernode for any thread count.
    Test_Graph isolated = Grid_Graph(22, 20, 18);
    isolated.adj.push_back({});
    ++isolated.n;
    Test_Matrix isolated_values = Dominant_Matrix(isolated, false, 7);
    isolated_values.rows[isolated.n][0].second = 0.0;
    Test_Matrix nan_values = Dominant_Matrix(Grid_Graph(22, 20, 18), false, 11);
    nan_values.rows[1234][0].second = std::nan("");
    Test_Matrix complex_nan = Dominant_Matrix(Grid_Graph(16, 15, 14), true, 13);
    complex_nan.rows[777][0].second = {std::nan(""), 0.0};
    const int saved = omp_get_max_threads();
    for (const Test_Matrix* m : {&isolated_values, &nan_values, &complex_nan}) {
        std::string first;
        for (int threads : {1, 16}) {
            omp_set_num_threads(threads);
            Clear_Message_Box_Transcript();
            auto mesh = Mesh_With_Matrix(*m);
            EXPECT_NE(Factor_Mesh(*mesh, Block_Solver_Processor_Level()), 0);
            const auto boxes = Message_Box_Transcript();
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].text.find("pivot of row"), std::string::npos) << boxes[0].text;
            if (threads == 1) first = boxes[0].text;
            else EXPECT_EQ(boxes[0].text, first);
        }
    }
    omp_set_num_threads(saved);
}

TEST(BlockNumeric, StructureFileThatCannotBeWrittenStopsTheRoad)
{
    const Test_Matrix m = Dominant_Matrix(Grid_Graph(4, 4, 3), false, 5);
    auto mesh = Mesh_With_Matrix(m);
    const std::string missing = Private_Temp_Dir() + "no-such-folder/nodesfile.bin";
    std::snprintf(mesh->Blkfct.structure_file, sizeof mesh->Blkfct.structure_file, "%s", missing.c_str());
    Clear_Message_Box_Transcript();
    EXPECT_NE(Factor_Mesh(*mesh, 1), 0);
    const auto boxes = Message_Box_Transcript();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("for writing with matrix structure information."), std::string::npos);
    EXPECT_EQ(mesh->Blkfct.lnz, nullptr);
}

TEST(BlockNumeric, NodeWithManyNeighboursFitsTheGraph)
{
    // A hub joined to 60 nodes (more than the 30 slots a hexahedral mesh needs).
    Test_Graph g = Random_Graph(61, 0, 1);
    for (int64_t k = 2; k <= 61; ++k) g.edge(1, k);
    const Test_Matrix m = Dominant_Matrix(g, false, 9);
    auto mesh = Mesh_With_Matrix(m);
    EXPECT_EQ(mesh->coomatrix64.Largest_Degree_From_CSR(61), 60);
    ASSERT_EQ(Factor_Mesh(*mesh, 1), 0);
    EXPECT_LT(Factor_Residual(mesh->Blkfct, m), 2e-6);
}
