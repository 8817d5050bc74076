// The finite-element mesh of growing electrode grids, from 20 x 20 up to the 150 x 100 grid
// this machine's limits allow: the adaptive mesh and the dense rectangular mesh, each built by
// the mesh driver on a survey read by the real readers (a point electrode on every grid-line
// crossing, dipole-dipole and Wenner lines, at most 60,000 data).
//
// Time is one whole mesh build. `peak_MiB` is the process's peak resident memory during the
// build (the peak is reset before the build, so earlier cases do not count), `base_MiB` the
// resident memory before it. The fitted complexity is over the number of electrodes; the
// growth exponent between two sizes is log(t2 / t1) / log(n2 / n1). Beside them, in the same
// run: the adaptive mesh with every transition cell given to the tetrahedral generator, and
// the node numbering's two sorts on the corner keys of one mesh.
#include "grid_survey.h"

#include "core/data_set.h"
#include "core/rounding.h"
#include "core/sorting.h"
#include "mesh/tetrahedra_pattern_cache.h"

#include "platform/memory.h"
#include "platform/system_info.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

struct Grid_Size {
    int nx, ny;
};
constexpr double mib = 1024.0 * 1024.0;
const Grid_Size grid_sizes[] = {{20, 20}, {40, 40}, {60, 60}, {80, 80}, {100, 100}, {120, 120}, {150, 100}};

Data_Set* Read_Grid_Survey(const Grid_Size& size, int32_t dense_rect)
{
    return ::Read_Grid_Survey(size.nx, size.ny, dense_rect);
}

void Build_Mesh(benchmark::State& state, int32_t dense_rect)
{
    const Grid_Size& size = grid_sizes[state.range(0)];
    Data_Set* ds = Read_Grid_Survey(size, dense_rect);
    if (!ds) {
        state.SkipWithError("the survey could not be read or set up");
        return;
    }
    const double base = double(Resident_Memory()) / mib;
    Reset_Peak_Resident_Memory();
    for (auto _ : state) {
        if (ds->Start_SemiStructured(nullptr) != 0) {
            state.SkipWithError("the mesh was not built");
            break;
        }
    }
    const SemiStructured& ss = ds->Semistructured;
    state.SetComplexityN(int64_t(size.nx) * size.ny);
    state.SetLabel(std::to_string(size.nx) + "x" + std::to_string(size.ny));
    state.counters["peak_MiB"] = double(Peak_Resident_Memory()) / mib;
    state.counters["base_MiB"] = base;
    state.counters["nodes"] = ss.number_nodes_ss;
    state.counters["elements"] = ss.number_elements;
    state.counters["tetra"] = ss.num_tetra;
    Destroy_Data_Set(ds);
}

void BM_Adaptive_Mesh(benchmark::State& state) { Build_Mesh(state, 0); }
void BM_Rectangular_Mesh(benchmark::State& state) { Build_Mesh(state, 1); }

// The adaptive mesh with every transition cell given to the tetrahedral generator.
void BM_Adaptive_Mesh_Every_Cell_Generated(benchmark::State& state)
{
    Set_Tetrahedra_Cache_Capacity(0);
    Build_Mesh(state, 0);
    Set_Tetrahedra_Cache_Capacity(Tetrahedra_Cache_Patterns);
}

// Position keys of every element corner of the adaptive mesh of grid case `c` (thousandths,
// z before y before x), built once per case.
const std::vector<int64_t>& Corner_Keys(int64_t c)
{
    static std::map<int64_t, std::vector<int64_t>> made;
    std::vector<int64_t>& keys = made[c];
    if (!keys.empty()) return keys;
    Data_Set* ds = Read_Grid_Survey(grid_sizes[c], 0);
    if (!ds || ds->Start_SemiStructured(nullptr) != 0) {
        if (ds) Destroy_Data_Set(ds);
        return keys;
    }
    const SemiStructured& ss = ds->Semistructured;
    for (int32_t e = 0; e < ss.number_elements; ++e) {
        const Mesh_Element& el = ss.elements[e];
        for (int32_t k = 0; k < el.nnodes; ++k)
            keys.push_back((int64_t(round_thousand(el.z[k]) + 1000000) * 4000000 + round_thousand(el.y[k]) +
                            1000000) * 4000000 + round_thousand(el.x[k]) + 1000000);
    }
    Destroy_Data_Set(ds);
    return keys;
}

// The node numbering's sort of the corner keys: the Shell sort (0) against the stable
// parallel sort (1), on the same keys.
void BM_Corner_Key_Sort(benchmark::State& state)
{
    const std::vector<int64_t>& original = Corner_Keys(state.range(0));
    if (original.empty()) {
        state.SkipWithError("the mesh was not built");
        return;
    }
    std::vector<int64_t> keys;
    std::vector<int32_t> index(original.size());
    for (auto _ : state) {
        state.PauseTiming();
        keys = original;
        state.ResumeTiming();
        if (state.range(1) == 0)
            sortlonglong_qs_i(1, keys.data(), index.data(), int64_t(keys.size()));
        else
            sortlonglong_stable_omp(keys.data(), index.data(), int64_t(keys.size()));
    }
    state.SetLabel(state.range(1) == 0 ? "Shell sort" : "stable parallel sort");
    state.counters["keys"] = double(original.size());
}

void Grid_Cases(benchmark::internal::Benchmark* b)
{
    for (int64_t c = 0; c < int64_t(std::size(grid_sizes)); ++c) b->Arg(c);
    b->Unit(benchmark::kMillisecond)->Iterations(1)->Complexity(benchmark::oAuto);
}

} // namespace

BENCHMARK(BM_Adaptive_Mesh)->Apply(Grid_Cases);
BENCHMARK(BM_Rectangular_Mesh)->Apply(Grid_Cases);
BENCHMARK(BM_Adaptive_Mesh_Every_Cell_Generated)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Corner_Key_Sort)->ArgsProduct({{2, 5}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(1);
