// The fill-reducing order of both solvers against one METIS_NodeND call, in one run, on the
// node graphs of the two large benchmark matrices: the 32 x 32 electrode grid of
// forward_model_bench (four-electrode data, two spare grid lines a side, about 210,000 nodes)
// and the 60 x 60 grid of block_solver_bench (about 490,000 nodes), both on the default
// adaptive mesh.
//
// Cases: `library` (one METIS_NodeND call on the whole graph, the order before the parts were
// dissected side by side), `dissected` on one process and on the OpenMP thread count of
// processes. Counters: `order_s` (wall time of the ordering), `cpu_s` (processor time of this
// process, children not included), the factor's `entries` and `flops` (sum of the squared
// column lengths of L, counted from the order's elimination tree), and both in percent of the
// library order's (`entries_pct`, `flops_pct`); `processes` is the count the case ran with.
#include "grid_survey.h"
#include "tests/forward/earth_models.h"
#include "tests/platform/ordering_fill.h"

#include "core/data_set.h"
#include "core/semi_structured.h"

#include "platform/nested_dissection.h"
#include "platform/system_info.h"

#include <benchmark/benchmark.h>
#include <metis.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Bench_Graph {
    Graph graph;
    std::string label;
    Factor_Fill library; // fill of the library's order, once the library case ran
};

// The node graph of the data set's mesh as assembled for the solvers; empty when a step failed.
Graph Assembled_Graph(Data_Set* ds)
{
    Graph g;
    if (!ds) return g;
    const bool ok = Assemble_Uniform_Model_Matrix(*ds);
    const SemiStructured& ss = ds->Semistructured;
    if (ok) g = Graph_Of_Pattern(ss.number_nodes_ss, ss.coomatrix64.ia, ss.coomatrix64.ja);
    Destroy_Data_Set(ds);
    return g;
}

Bench_Graph& Case_Graph(int which)
{
    static Bench_Graph graphs[2];
    Bench_Graph& b = graphs[which];
    if (b.graph.n > 0) return b;
    if (which == 0) {
        std::vector<Grid_Datum> data;
        for (const Grid_Datum& d : Grid_Data(32, 32, 1.0, 0))
            if (d.count == 4) data.push_back(d);
        b.graph = Assembled_Graph(Read_Survey_Text(Grid_Survey_Text(32, 32, 1.0, data), 32 * 32, 0));
        b.label = "forward 32x32";
    } else {
        b.graph = Assembled_Graph(Read_Grid_Survey(60, 60, 0));
        b.label = "block 60x60";
    }
    b.label += ", " + std::to_string(b.graph.n) + " nodes";
    return b;
}

// Arguments: the graph (0 forward, 1 block) and the ordering (0 library, 1 dissected on one
// process, 2 dissected on the thread count of processes).
void Ordering(benchmark::State& state)
{
    Bench_Graph& b = Case_Graph(int(state.range(0)));
    Graph& g = b.graph;
    if (g.n == 0) {
        state.SkipWithError("the matrix could not be built");
        return;
    }
    const int method = int(state.range(1));
    const int processes = method == 2 ? Maximum_Thread_Count() : 1;
    std::vector<int32_t> perm(size_t(g.n)), iperm(size_t(g.n));
    for (auto _ : state) {
        const double cpu0 = Process_Seconds();
        const auto start = std::chrono::steady_clock::now();
        int status = 0;
        if (method == 0) {
            idx_t n = g.n;
            idx_t options[METIS_NOPTIONS];
            METIS_SetDefaultOptions(options);
            status = METIS_NodeND(&n, g.xadj.data(), g.adjncy.data(), nullptr, options, perm.data(), iperm.data());
        } else {
            status = Nested_Dissection_Order(g.n, g.xadj.data(), g.adjncy.data(), 0, processes, perm.data(),
                                             iperm.data());
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (status != METIS_OK) {
            state.SkipWithError("the ordering failed");
            return;
        }
        state.SetIterationTime(seconds);
        state.counters["order_s"] = seconds;
        state.counters["cpu_s"] = Process_Seconds() - cpu0;
    }
    const Factor_Fill f = Fill_Of_Order(g.n, g.xadj.data(), g.adjncy.data(), perm.data());
    if (method == 0) b.library = f;
    state.counters["processes"] = processes;
    state.counters["entries"] = double(f.entries);
    state.counters["flops"] = f.flops;
    if (b.library.entries > 0) {
        state.counters["entries_pct"] = 100.0 * double(f.entries) / double(b.library.entries);
        state.counters["flops_pct"] = 100.0 * f.flops / b.library.flops;
    }
    state.SetLabel(b.label);
}

void Cases(benchmark::internal::Benchmark* b)
{
    for (int64_t graph : {0, 1})
        for (int64_t method : {0, 1, 2}) b->Args({graph, method});
    b->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(Ordering)->Apply(Cases);
