// The block solve: source rows, block widths and pass plans, right-hand sides, the written
// potentials against a dense double solve, and the failures that stop it.
#include "block_solver_fixture.h"

#include "core/data_set.h"
#include "core/trace_file.h"
#include "forward/block_solver.h"
#include "platform/files.h"
#include "platform/message_box.h"

#include <omp.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using C = std::complex<double>;

// Reads the whole file as raw 4-byte floats. Bytes beyond the last full float are dropped, and a
// file that cannot be opened gives an empty vector, so callers compare the size before they trust
// the contents.
std::vector<float> Read_Floats(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> v(bytes.size() / 4);
    if (!v.empty()) std::memcpy(v.data(), bytes.data(), v.size() * 4);
    return v;
}

// A data set whose mesh is a grid matrix, with N point electrodes (or dipoles) on its nodes.
struct Solve_Case {
    // Owned by the case: created in the constructor and destroyed with it.
    Data_Set* ds = nullptr;
    Test_Matrix matrix;
    int32_t sources = 0;

    // `unused` holds electrode numbers counted from 1. The same seed gives the same matrix, nodes
    // and weights, so two cases can differ in `jacob` alone.
    Solve_Case(int32_t n_sources, bool complex_values, bool dipoles, int32_t jacob, uint32_t seed,
               const std::vector<int32_t>& unused = {})
    {
        ds = Create_Data_Set();
        const Test_Graph g = Grid_Graph(7, 6, 5);
        matrix = Dominant_Matrix(g, complex_values, seed);
        auto mesh = Mesh_With_Matrix(matrix);
        SemiStructured& ss = ds->Semistructured;
        ss.number_nodes_ss = mesh->number_nodes_ss;
        ss.ipcmplx = mesh->ipcmplx;
        // Swapping moves the arrays into the data set, and each array keeps a single owner when
        // the temporary mesh goes away.
        std::swap(ss.coomatrix64.ia, mesh->coomatrix64.ia);
        std::swap(ss.coomatrix64.ja, mesh->coomatrix64.ja);
        std::swap(ss.coomatrix64.a, mesh->coomatrix64.a);
        std::swap(ss.coomatrix64.a_cmplx, mesh->coomatrix64.a_cmplx);
        const std::string folder = Private_Temp_Dir() + "solve_" + std::to_string(seed) + "/";
        std::filesystem::create_directories(folder);
        ds->Set_Temporary_File_Names(folder.c_str());
        ds->LS_method.jacob = jacob;
        ds->avx_present = Block_Solver_Processor_Level() - 1;
        ds->Data_lim_sys.cpu_type_solver = Block_Solver_Processor_Level();
        ds->System_config.limits.cpu_type_solver = Block_Solver_Processor_Level();
        // Default width index; a test that needs another width sets it after construction and
        // before Run.
        ds->electrode_solves_index = 2;
        sources = n_sources;
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int32_t> node(1, int32_t(g.n));
        std::uniform_real_distribution<float> weight(0.1f, 1.0f);
        // More records than sources, because the row setup also reads the record after the last
        // source.
        ds->point_elec = Allocate_Array<Point_Electrode>(size_t(2 * n_sources + 8));
        ds->dipole_list = Allocate_Array<Dipole_Record>(size_t(2 * n_sources + 8));
        // With dipoles the sources are pairs of electrodes, so fewer electrodes are needed: 45
        // dipoles share 45 / 2 + 2 = 24.
        const int32_t electrodes = dipoles ? n_sources / 2 + 2 : n_sources;
        for (int32_t e = 0; e < electrodes; ++e) {
            Point_Electrode& p = ds->point_elec[e];
            p.used_flag = std::find(unused.begin(), unused.end(), e + 1) == unused.end() ? 1 : 0;
            // Node counts cycle through 1, 2, 3, 4 with the electrode index. Nodes are drawn
            // independently from 1 to n, so one electrode may hold the same node twice.
            p.elec_int.elec_number_nodes = 1 + e % 4;
            for (int32_t j = 0; j < p.elec_int.elec_number_nodes; ++j) {
                p.elec_int.nodes[j] = node(rng);
                p.elec_int.weights[j] = weight(rng);
            }
        }
        if (dipoles) {
            ds->use_dipoles_fem = 1;
            ds->num_cp_dipoles = n_sources;
            for (int32_t d = 0; d < n_sources; ++d) {
                Dipole_Record& r = ds->dipole_list[d];
                r.elec1 = d % electrodes;
                r.elec2 = (d * 7 + 1) % electrodes;
                // A dipole needs two different electrodes. With 6 dipoles there are 5 electrodes,
                // and d = 4 gives elec1 = 4 and elec2 = 29 % 5 = 4; this moves elec2 on to 0.
                if (r.elec2 == r.elec1) r.elec2 = (r.elec1 + 1) % electrodes;
                r.valid = 1;
                Set_Dipole_Nodes(r, ds->point_elec[r.elec1].elec_int, ds->point_elec[r.elec2].elec_int);
            }
        }
        ds->num_point_elecs = electrodes;
    }
    ~Solve_Case() { Destroy_Data_Set(ds); }

    // Factors the matrix and then solves for all sources. A factorization error is returned as it
    // is and the solve is not started, so no potentials are written.
    int32_t Run()
    {
        float set = 0, fac = 0;
        const int32_t code = Block_Solver_Factor(ds->Semistructured, 2048, Block_Solver_Processor_Level(), "test",
                                                 "test factorization", set, fac);
        if (code != 0) return code;
        return Solve_Block_ll(*ds, "test", nullptr);
    }

    // Takes a source number counted from 1, while Block_Source wants an index from 0. The source
    // is a dipole or a point electrode depending on `use_dipoles_fem`.
    Source_Ref Source(int32_t s) { return Block_Source(*ds, ds->use_dipoles_fem > 0, s - 1); }

    // The potentials of source s by the dense solve.
    std::vector<C> Exact(int32_t s)
    {
        std::vector<C> b(static_cast<size_t>(matrix.n));
        const Source_Ref r = Source(s);
        // Nodes count from 1. Weights are added, not assigned, so a node listed twice contributes
        // both of its weights.
        for (int32_t j = 0; j < r.count; ++j) b[r.nodes[j] - 1] += r.weights[j];
        return Dense_Solve(matrix, b);
    }

    // Every written pair potential against the dense solve; largest relative difference.
    double Pair_Error()
    {
        // The file holds only pairs with t > s, one row per source. Both parts are read for a
        // complex matrix; for a real one the imaginary part counts as 0.
        const std::vector<float> re = Read_Floats(ds->v_file);
        const std::vector<float> im = matrix.complex_values ? Read_Floats(ds->v_file_i) : std::vector<float>{};
        const Potential_Pairs& pp = ds->Model_grid.Potential_pairs;
        EXPECT_EQ(int64_t(re.size()), pp.kpot);
        double worst = 0, largest = 0;
        for (int32_t s = 1; s <= sources; ++s) {
            // The row of an unused source has no exact solution to compare with. An unused target
            // in a used row is still checked, against 0.
            if (Source(s).used < 1) continue;
            const std::vector<C> x = Exact(s);
            for (int32_t t = s + 1; t <= sources; ++t) {
                const Source_Ref target = Source(t);
                C expected = 0;
                if (target.used >= 1)
                    for (int32_t j = 0; j < target.count; ++j) expected += double(target.weights[j]) * x[target.nodes[j] - 1];
                // Row s starts at offset_v[s - 1] with target s + 1. For s = 3 and t = 7 the value
                // is at offset_v[2] + 3.
                const int64_t at = pp.offset_v[s - 1] + t - s - 1;
                const C got(re.at(size_t(at)), im.empty() ? 0.0 : im.at(size_t(at)));
                worst = std::max(worst, std::abs(got - expected));
                largest = std::max(largest, std::abs(expected));
            }
        }
        // Scaled by the largest potential of the whole case, not pair by pair, so rounding in a
        // nearly zero potential does not dominate the result.
        return worst / largest;
    }
};

std::string Read_Text(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs `body` with tracing into a file of its own and `threads` threads; returns the trace.
template <class Body>
std::string Traced(int threads, Body body)
{
    const std::string path = Private_Temp_Dir() + "block_trace.txt";
    // The path is the same for each call, so the old file must go first; otherwise a search could
    // find the pass plan of an earlier case.
    std::remove(path.c_str());
    std::snprintf(trace_file.trace_path, sizeof trace_file.trace_path, "%s", path.c_str());
    trace_file.enabled = 1;
    const int saved = omp_get_max_threads();
    // The solve takes its thread count from OpenMP, and the pass plan depends on it. The old
    // maximum is put back afterwards for the tests that follow.
    omp_set_num_threads(threads);
    body();
    omp_set_num_threads(saved);
    trace_file.enabled = 0;
    return Read_Text(path);
}

} // namespace

TEST(BlockSolve, SetNrhsTable)
{
    const int saved = omp_get_max_threads();
    omp_set_num_threads(4);
    // The first five columns are inputs, the last three the expected results. The width is 4 <<
    // x_after, as in 4 << 2 = 16, except for complex values at level 3, where the width is capped
    // at 32 and the index stays 4. In the third row 16 wide on 4 threads would take 64 sources but
    // there are 40, so the width drops to 8.
    const struct {
        int32_t level, x, complex_flag, sources;
        int64_t order;
        int32_t width, level_after, x_after;
    } cases[] = {
        {4, 0, 0, 1000, 1000, 16, 4, 2},   // AVX-512 raises the width index to 2
        {4, 5, 0, 1000, 1000, 128, 4, 5},  // and keeps a larger one
        {4, 2, 0, 40, 1000, 8, 3, 1},      // thread fit to 8: AVX2 for the solve
        {3, 5, 0, 1000, 1000, 64, 3, 4},   // below AVX-512 at most 64
        {1, 4, 0, 1000, 1000, 32, 1, 3},   // SSE at most 32
        {1, 4, 1, 1000, 1000, 16, 1, 2},   // complex at SSE at most 16
        {3, 4, 1, 1000, 1000, 32, 3, 4},   // complex at most 32
        {2, 4, 0, 10, 1000, 8, 2, 1},      // the thread fit halves three times at most
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " x " << c.x << " sources " << c.sources);
        // Level, threads and index are passed by reference and changed by the call. `threads`
        // starts at 0 to show that the call itself fills in the OpenMP count.
        int32_t level = c.level, threads = 0, x = c.x, flag = 0;
        EXPECT_EQ(Set_nrhs(level, threads, x, c.complex_flag, flag, c.sources, c.order), c.width);
        EXPECT_EQ(threads, 4);
        EXPECT_EQ(level, c.level_after);
        EXPECT_EQ(x, c.x_after);
    }
    // 16 threads times width 128 is 2048, far below 100000 sources, so the drop to 32 comes from
    // the matrix order and not from the thread fit.
    omp_set_num_threads(16);
    int32_t level = 4, threads = 0, x = 5, flag = 0;
    EXPECT_EQ(Set_nrhs(level, threads, x, 0, flag, 100000, 10000001), 32); // very large matrix, many threads
    omp_set_num_threads(saved);
}

TEST(BlockSolve, PassPlansAndPotentialsAgreeWithDenseSolve)
{
    const struct {
        const char* name;
        int32_t sources, threads, width_index;
        bool complex_values, dipoles;
        int32_t jacob;
        // The plan splits the sources into i8 full blocks of num_elec_fold plus rblk left over,
        // and runs the blocks in i4 passes of num_rept threads, with i1 blocks in a short last
        // pass. For 100 sources: 100 = 6 * 16 + 4, and 6 blocks on 4 threads need 2 passes, the
        // last with 2 blocks.
        const char* plan;        // the trace line of the pass plan
        // Left-over sources go in groups of four, then singly: rblk 4 needs only s4, rblk 13 = 3 *
        // 4 + 1 needs both, and rblk 0 needs neither.
        bool remainder4, remainder1;
        double bound;            // relative to the dense solve
    } cases[] = {
        {"100 sources width 16", 100, 4, 2, false, false, 0,
         "nelec_use 100 i8 6 i4 2 i1 2 num_elec_fold 16 num_rept 4 rblk 4", true, false, 1e-5},
        {"7 sources", 7, 4, 0, false, false, 0, "nelec_use 7 i8 7 i4 2 i1 3 num_elec_fold 1 num_rept 4 rblk 0", false,
         false, 1e-5},
        {"10 sources: width 2 avoided", 10, 4, 0, false, false, 0,
         "nelec_use 10 i8 10 i4 3 i1 2 num_elec_fold 1 num_rept 4 rblk 0", false, false, 1e-5},
        {"complex dipoles with Jacobian", 45, 2, 2, true, true, 1,
         "nelec_use 45 i8 2 i4 1 i1 0 num_elec_fold 16 num_rept 2 rblk 13", true, true, 1e-5},
        {"complex point electrodes", 37, 3, 1, true, false, 0,
         "nelec_use 37 i8 4 i4 2 i1 1 num_elec_fold 8 num_rept 3 rblk 5", true, true, 1e-5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Solve_Case s(c.sources, c.complex_values, c.dipoles, c.jacob, 41);
        s.ds->electrode_solves_index = c.width_index;
        // At level 4 an index below 2 would be raised to 2, so the narrow cases must run at level
        // 3 or lower to get the planned width.
        if (c.width_index < 2) s.ds->Data_lim_sys.cpu_type_solver = std::min(3, Block_Solver_Processor_Level());
        const int32_t level_before = s.ds->Data_lim_sys.cpu_type_solver;
        // Starts as a failure value, so a body that did not run cannot pass for success.
        int32_t code = -1;
        const std::string trace = Traced(c.threads, [&] { code = s.Run(); });
        ASSERT_EQ(code, 0);
        EXPECT_NE(trace.find(c.plan), std::string::npos) << trace.substr(0, 3000);
        EXPECT_EQ(trace.find("remainder s4") != std::string::npos, c.remainder4);
        EXPECT_EQ(trace.find("remainder s1") != std::string::npos, c.remainder1);
        // The solve may pick a lower level for a narrow block, but that choice must not stay in
        // the data set.
        EXPECT_EQ(s.ds->Data_lim_sys.cpu_type_solver, level_before);
        EXPECT_LT(s.Pair_Error(), c.bound);
        if (c.jacob) {
            const std::vector<float> re = Read_Floats(s.ds->potentials_nodes);
            const std::vector<float> im = Read_Floats(s.ds->potentials_nodes_i);
            // With the Jacobian the potential at every node is saved for each source, n values per
            // source, not just the values at electrode pairs.
            ASSERT_EQ(int64_t(re.size()), int64_t(c.sources) * s.matrix.n);
            for (int32_t src : {1, c.sources / 2, c.sources}) {
                const std::vector<C> x = s.Exact(src);
                // Each source's row starts at offset_pot and runs in mesh node order, so entry k
                // belongs to node k + 1 and not to a row of the permuted matrix. The first, a
                // middle and the last source are checked.
                const int64_t at = s.ds->Model_grid.Potential_pairs.offset_pot[src - 1];
                double worst = 0, largest = 0;
                for (int64_t k = 0; k < s.matrix.n; ++k) {
                    worst = std::max(worst, std::abs(C(re[at + k], im[at + k]) - x[k]));
                    largest = std::max(largest, std::abs(x[k]));
                }
                EXPECT_LT(worst / largest, c.bound) << "source " << src;
            }
        }
    }
}

TEST(BlockSolve, TruncatedBackSubstitutionSavesTheSamePotentials)
{
    // The Jacobian needs potentials at all nodes, so `full` substitutes back to row 1, while
    // `partial` may stop at the lowest row its later sources read. Electrodes 4 and 17 are unused
    // in both.
    Solve_Case partial(30, false, false, 0, 5, {4, 17}), full(30, false, false, 1, 5, {4, 17});
    ASSERT_EQ(partial.Run(), 0);
    ASSERT_EQ(full.Run(), 0);
    const std::vector<float> a = Read_Floats(partial.ds->v_file), b = Read_Floats(full.ds->v_file);
    ASSERT_EQ(a.size(), b.size());
    const Potential_Pairs &pa = partial.ds->Model_grid.Potential_pairs, &pb = full.ds->Model_grid.Potential_pairs;
    for (int32_t s = 1; s <= 30; ++s) {
        if (s == 4 || s == 17) continue;
        // The values must be equal to the last bit, with no tolerance: stopping early may leave
        // out rows but must not change the arithmetic of those it computes.
        for (int32_t t = s + 1; t <= 30; ++t)
            EXPECT_EQ(a[pa.offset_v[s - 1] + t - s - 1], b[pb.offset_v[s - 1] + t - s - 1]) << s << " " << t;
        // The unused electrodes' slots in earlier rows hold 0.
        for (int32_t unused : {4, 17})
            if (s < unused) EXPECT_EQ(a[pa.offset_v[s - 1] + unused - s - 1], 0.0f);
    }
}

TEST(BlockSolve, SourceRowsTable)
{
    Solve_Case s(12, false, false, 0, 9, {5});
    SemiStructured& ss = s.ds->Semistructured;
    float set = 0, fac = 0;
    // The factorization comes first because it provides `invp`, the map from mesh nodes to matrix
    // rows that the source rows are built from.
    ASSERT_EQ(Block_Solver_Factor(ss, 2048, 1, "t", "t", set, fac), 0);
    const int64_t n = ss.number_nodes_ss;
    ASSERT_EQ(Set_Electrodes_Number_Nodes_Low(*s.ds), 0);
    for (int32_t k = 1; k <= 12; ++k) {
        const Source_Ref r = s.Source(k);
        SCOPED_TRACE(k);
        if (k == 5) {
            for (int32_t j = 0; j < r.count; ++j) EXPECT_EQ(r.invp_node[j], n - 1); // unused: row n - 1, no error
            continue;
        }
        // Rows and nodes run from 1 to n, so n + 1 is above them all and the first entry replaces
        // it.
        int32_t low = int32_t(n + 1), node_low = int32_t(n + 1);
        for (int32_t j = 0; j < r.count; ++j) {
            EXPECT_EQ(r.invp_node[j], ss.Blkfct.invp[r.nodes[j] - 1]);
            low = std::min(low, r.invp_node[j]);
            node_low = std::min(node_low, r.nodes[j]);
        }
        EXPECT_EQ(*r.invp_node_low, low);
        EXPECT_EQ(*r.node_ss_low, node_low);
        // Stop row: the first rows of the next record and of the used records after it.
        int32_t stop = k < 12 ? *s.Source(k + 1).invp_node_low : 1;
        // The record right after k counts even if unused; from k + 2 on, unused ones are skipped.
        // For k = 4 the start value is therefore the row of unused electrode 5, then lowered by
        // sources 6 to 12.
        for (int32_t t = k + 2; t <= 12; ++t)
            if (s.Source(t).used >= 1) stop = std::min(stop, *s.Source(t).invp_node_low);
        EXPECT_EQ(*r.invp_pot_low, stop);
    }
    EXPECT_EQ(*s.Source(12).invp_pot_low, 1); // the last source's stop row comes from the spare record
    // Sources are solved in decreasing order of their first rows.
    std::vector<int32_t> list = {1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12};
    // Reorders the list in place. Sources with close first rows end up next to each other, and
    // equal rows are allowed in the check below.
    Resort_Electrodes(*s.ds, int32_t(list.size()), list.data());
    for (size_t i = 1; i < list.size(); ++i)
        EXPECT_GE(*s.Source(list[i - 1]).invp_node_low, *s.Source(list[i]).invp_node_low);
    // With the Jacobian every stop row is 1.
    s.ds->LS_method.jacob = 1;
    // Stop rows are stored in the records, so a changed `jacob` takes effect only when they are
    // computed again.
    ASSERT_EQ(Set_Electrodes_Number_Nodes_Low(*s.ds), 0);
    for (int32_t k = 1; k <= 12; ++k) EXPECT_EQ(*s.Source(k).invp_pot_low, 1);
}

// Node numbers start at 1, so a 0 in the fourth source is outside the mesh. The solve must report
// it and stop before it creates the potential file.
TEST(BlockSolve, SourceOutsideTheMeshStopsTheSolve)
{
    for (bool dipoles : {false, true}) {
        SCOPED_TRACE(dipoles ? "dipoles" : "electrodes");
        Solve_Case s(9, false, dipoles, 0, 13);
        if (dipoles)
            s.ds->dipole_list[3].nodes[0] = 0;
        else
            s.ds->point_elec[3].elec_int.nodes[0] = 0;
        Clear_Message_Box_Transcript();
        EXPECT_EQ(s.Run(), Solve_Bad_Source_Nodes);
        const auto boxes = Message_Box_Transcript();
        ASSERT_GE(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, dipoles ? "Dipoles Nodes Error" : "Inverse permutation nodes error");
        EXPECT_FALSE(File_Exists(s.ds->v_file));
    }
}

TEST(BlockSolve, WorkAreaThatCannotBeHadLeavesTheFilesAlone)
{
    for (bool complex_values : {false, true}) {
        SCOPED_TRACE(complex_values ? "complex" : "real");
        Solve_Case s(20, complex_values, false, 0, 17);
        float set = 0, fac = 0;
        // Factored before the limit is set, so that the memory failure falls in the solve and not
        // here.
        ASSERT_EQ(Block_Solver_Factor(s.ds->Semistructured, 2048, 1, "t", "t", set, fac), 0);
        {
            // The inner scope closes the stream, so the old text is on disk before the solve runs.
            std::ofstream old(s.ds->v_file, std::ios::binary);
            old << "previous";
        }
        Potential_Pairs& pp = s.ds->Model_grid.Potential_pairs;
        // A stale count from an earlier solve: the failed one must reset it to 0, so that no one
        // reads potentials that were not computed.
        pp.kpot = 99;
        pp.offset_v = Allocate_Array<int64_t>(64);
        pp.offset_pot = Allocate_Array<int64_t>(64);
        pp.offset_capacity = 64;
        Set_Page_Allocation_Limit(Pages_Bytes_In_Use() + 16); // not one more page
        Clear_Message_Box_Transcript();
        const int32_t code = Solve_Block_ll(*s.ds, "test", nullptr);
        // Reset ahead of the checks, because a failing ASSERT leaves the test at once and the
        // limit would stay on for later tests.
        Set_Page_Allocation_Limit(0);
        EXPECT_EQ(code, complex_values ? 3 : 2);
        const auto boxes = Message_Box_Transcript();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Memory Error Message");
        // rfind from position 0 tests for a prefix, so the text after the first line is free to
        // vary.
        EXPECT_EQ(boxes[0].text.rfind("Error in allocating memory for calculating potentials.\n", 0), 0u);
        EXPECT_EQ(Read_Text(s.ds->v_file), "previous");
        EXPECT_EQ(s.ds->Model_grid.Potential_pairs.kpot, 0);
        EXPECT_EQ(s.ds->Semistructured.Blkfct.rhs_blk, nullptr);
    }
}

TEST(BlockSolve, PotentialFileThatCannotBeCreatedStopsTheSolve)
{
    Solve_Case s(8, false, false, 0, 19);
    // The directory "missing" does not exist and opening a file does not create it. The name is
    // replaced after the constructor, which sets the regular ones.
    std::snprintf(s.ds->v_file, sizeof s.ds->v_file, "%s", (Private_Temp_Dir() + "missing/v_file.tmp").c_str());
    Clear_Message_Box_Transcript();
    EXPECT_EQ(s.Run(), Solve_File_Failed);
    EXPECT_EQ(Message_Box_Transcript().size(), 1u);
    EXPECT_EQ(s.ds->Semistructured.Blkfct.rhs_blk, nullptr);
}

TEST(BlockSolve, NodeSharedByADipolesElectrodesAddsItsWeights)
{
    Solve_Case s(6, false, true, 0, 23);
    Dipole_Record& d = s.ds->dipole_list[2];
    // Node 11 stands first and last, as when both electrodes of a dipole touch it. The sum 0.75 +
    // 0.25 is exact in float, so the result can be compared for equality; keeping just the last
    // weight would give 0.25.
    d.number_nodes = 3;
    d.nodes[0] = 11;
    d.weights[0] = 0.75f;
    d.nodes[1] = 40;
    d.weights[1] = -1.0f;
    d.nodes[2] = 11;
    d.weights[2] = 0.25f;
    float set = 0, fac = 0;
    ASSERT_EQ(Block_Solver_Factor(s.ds->Semistructured, 2048, 1, "t", "t", set, fac), 0);
    // Must follow the edit of the dipole, since it derives the matrix rows from the node list.
    ASSERT_EQ(Set_Electrodes_Number_Nodes_Low(*s.ds), 0);
    const int64_t n = s.ds->Semistructured.number_nodes_ss;
    // n rows of 4 values, one column per source: row r (from 1) and column c (from 0) are at (r -
    // 1) * 4 + c.
    std::vector<float> block(size_t(4 * n));
    // Columns follow the list, not the source numbers. The edited dipole_list[2] is source 3,
    // which stands second and so fills column 1.
    const int32_t list[4] = {1, 3, 2, 4};
    int64_t first = 0, stop = 0;
    Set_RHS_Block_Real(*s.ds, 1, 4, list, block.data(), first, stop);
    const int64_t* invp = s.ds->Semistructured.Blkfct.invp;
    // invp is indexed from 0 by node, so invp[10] is the row of node 11 and invp[39] that of node
    // 40.
    EXPECT_EQ(block[(invp[10] - 1) * 4 + 1], 1.0f);
    EXPECT_EQ(block[(invp[39] - 1) * 4 + 1], -1.0f);
    // The four columns are solved together, so the block starts at the lowest first row among its
    // sources.
    EXPECT_EQ(first, std::min({*s.Source(1).invp_node_low, *s.Source(3).invp_node_low, *s.Source(2).invp_node_low,
                               *s.Source(4).invp_node_low}));
}
