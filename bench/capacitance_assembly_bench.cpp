// Assembly of the capacitance matrix and its conversion to compressed rows on the meshes of
// growing electrode grids, up to about a million nodes: the dense rectangular mesh and the
// adaptive mesh, each built by the mesh driver on a survey read by the real readers, at 1, 4
// and 16 threads.
//
// One iteration is one forward model's matrix set-up: the element conductivities
// (`cond_ms`), the slot store (`slots_ms`), the two level passes (`pass1_ms`, `pass2_ms`) and
// the conversion through "tempfile.bin" (`csr_ms`); the reported time is their sum.
// `peak_MiB` is the process's peak resident memory during the iteration (reset before it) and
// `base_MiB` the resident memory before it, so peak - base is what the set-up adds.
// Beside it, in the same run: the same compressed rows built in memory from the slot store
// with no file (`BM_CSR_In_Memory`), which shows what the file round trip costs, and the
// whole assembly with the Jacobian's coefficient file (`BM_Assembly_With_Coefficients`).
// Growth with nodes: log(t2 / t1) / log(n2 / n1) between two sizes of one mesh kind.
#include "grid_survey.h"

#include "core/data_set.h"

#include "platform/memory.h"
#include "platform/system_info.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Grid_Size {
    int nx, ny;
};
constexpr double mib = 1024.0 * 1024.0;
// Rectangular meshes reach about a million nodes at 60 x 60 electrodes, adaptive ones at
// 120 x 120.
const Grid_Size grid_sizes[] = {{10, 10}, {20, 20}, {40, 40}, {60, 60}, {80, 80}, {120, 120}};

std::string Work_Folder()
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kelvora_assembly_bench";
    std::filesystem::create_directories(folder);
    return folder.string() + "/";
}

// The grid survey of one benchmark case with its mesh (dense_rect 1 rectangular, 0 adaptive),
// every model block at 100 ohm-m, and the thread count of the case; the count is restored and
// the data set destroyed at the end of the case.
struct Case_Mesh {
    Data_Set* ds = nullptr;
    const Grid_Size& size;
    int threads, saved = omp_get_max_threads();

    Case_Mesh(benchmark::State& state, int64_t threads_in)
        : size(grid_sizes[state.range(0)]), threads(int(threads_in))
    {
        ds = Read_Grid_Survey(size.nx, size.ny, int32_t(state.range(1)));
        if (ds && ds->Start_SemiStructured(nullptr) == 0) {
            Model_Grid& g = ds->Model_grid;
            std::vector<float> rt(size_t(g.nmodel_blocks), 100.0f);
            if (g.Set_Conductivity(rt.data()) == 0) {
                g.Shift_Mesh_Conductivity();
                omp_set_num_threads(threads);
                return;
            }
        }
        if (ds) Destroy_Data_Set(ds);
        ds = nullptr;
        state.SkipWithError("the survey or its mesh could not be set up");
    }
    ~Case_Mesh()
    {
        omp_set_num_threads(saved);
        if (ds) Destroy_Data_Set(ds);
    }
    // Label and size counters of the case.
    void Label(benchmark::State& state) const
    {
        const SemiStructured& ss = ds->Semistructured;
        state.SetLabel(std::to_string(size.nx) + "x" + std::to_string(size.ny) + " " + std::to_string(threads) +
                       "t");
        state.counters["nodes"] = ss.number_nodes_ss;
        state.counters["elements"] = ss.number_elements;
        state.counters["tetra"] = ss.num_tetra;
        state.SetComplexityN(ss.number_nodes_ss);
    }
};

double Milliseconds_Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Arguments: grid case, dense_rect, threads.
void BM_Matrix_Set_Up(benchmark::State& state)
{
    Case_Mesh c(state, state.range(2));
    if (!c.ds) return;
    SemiStructured& ss = c.ds->Semistructured;
    Model_Grid& g = c.ds->Model_grid;
    const std::string folder = Work_Folder();
    double cond = 0, slots = 0, pass1 = 0, pass2 = 0, csr = 0, base = 0, peak = 0;
    for (auto _ : state) {
        base = double(Resident_Memory()) / mib;
        Reset_Peak_Resident_Memory();
        auto t = std::chrono::steady_clock::now();
        ss.Copy_Conductivity(g.cell_cond, g.cell_cond_imag);
        ss.Set_Mesh_Cell_Cond_ss();
        cond = Milliseconds_Since(t);
        t = std::chrono::steady_clock::now();
        if (ss.coomatrix64.Allocate_Slots(ss.number_nodes_ss, 0) != 0) {
            state.SkipWithError("no memory for the slot store");
            break;
        }
        slots = Milliseconds_Since(t);
        t = std::chrono::steady_clock::now();
        int32_t refused = ss.Assemble_Level_Pass(1, 0, nullptr);
        pass1 = Milliseconds_Since(t);
        t = std::chrono::steady_clock::now();
        refused += ss.Assemble_Level_Pass(2, 0, nullptr);
        pass2 = Milliseconds_Since(t);
        t = std::chrono::steady_clock::now();
        const int64_t result = ss.Set_Up_CSR_Matrix_MKL(folder.c_str());
        csr = Milliseconds_Since(t);
        peak = double(Peak_Resident_Memory()) / mib;
        if (refused != 0 || result < 1) {
            state.SkipWithError("the matrix was not assembled");
            break;
        }
        state.counters["nonzeros"] = double(ss.coomatrix64.count);
        ss.coomatrix64.Release_CSR_Arrays();
    }
    c.Label(state);
    state.counters["cond_ms"] = cond;
    state.counters["slots_ms"] = slots;
    state.counters["pass1_ms"] = pass1;
    state.counters["pass2_ms"] = pass2;
    state.counters["csr_ms"] = csr;
    state.counters["base_MiB"] = base;
    state.counters["peak_MiB"] = peak;
}

// The compressed rows of the same store built in memory, without the file: counting sort of
// each slot row by column into freshly allocated ia, ja and a. Arguments: grid case,
// dense_rect (one thread; the conversion is serial).
void BM_CSR_In_Memory(benchmark::State& state)
{
    Case_Mesh c(state, 1);
    if (!c.ds) return;
    SemiStructured& ss = c.ds->Semistructured;
    Model_Grid& g = c.ds->Model_grid;
    for (auto _ : state) {
        state.PauseTiming();
        if (ss.Set_Up_Cap_Matrix_MKL_Blk(0, g.cell_cond, g.cell_cond_imag, "", nullptr) != 0) {
            state.SkipWithError("the matrix was not assembled");
            break;
        }
        state.ResumeTiming();
        const CooMatrix64& m = ss.coomatrix64;
        const int64_t n = m.n;
        std::vector<int64_t> ia(size_t(n) + 1), ja;
        std::vector<float> a;
        int64_t count = 0;
        for (int64_t r = 0; r < n; ++r) count += m.row_count[r];
        ja.reserve(size_t(count));
        a.reserve(size_t(count));
        ia[0] = 1;
        std::vector<std::pair<int64_t, double>> row;
        for (int64_t r = 0; r < n; ++r) {
            const int64_t first = int64_t(m.num_diags) * r;
            row.clear();
            for (int64_t s = 0; s < m.row_count[r]; ++s) row.emplace_back(m.columns[first + s], m.values[first + s]);
            std::sort(row.begin(), row.end());
            for (const auto& [c, v] : row) {
                ja.push_back(c);
                a.push_back(float(v));
            }
            ia[r + 1] = int64_t(ja.size()) + 1;
        }
        benchmark::DoNotOptimize(a.data());
    }
    c.Label(state);
}

// The whole set-up with the Jacobian: coefficient offsets and vector, and "jacobfx.tmp".
// Arguments: grid case, dense_rect, threads.
void BM_Assembly_With_Coefficients(benchmark::State& state)
{
    Case_Mesh c(state, state.range(2));
    if (!c.ds) return;
    SemiStructured& ss = c.ds->Semistructured;
    Model_Grid& g = c.ds->Model_grid;
    const std::string file = Work_Folder() + "jacobfx.tmp";
    for (auto _ : state) {
        if (ss.Set_Up_Cap_Matrix_MKL_Blk(1, g.cell_cond, g.cell_cond_imag, file.c_str(), nullptr) != 0) {
            state.SkipWithError("the matrix was not assembled");
            break;
        }
    }
    c.Label(state);
    state.counters["coefficient_MiB"] = 4.0 * double(ss.size_vtemp) / mib;
    std::filesystem::remove(file);
}

void Set_Up_Cases(benchmark::internal::Benchmark* b)
{
    // Rectangular meshes up to 60 x 60, adaptive ones up to 120 x 120.
    for (int64_t dense_rect : {1, 0})
        for (int64_t c = 0; c < int64_t(std::size(grid_sizes)); ++c) {
            if (dense_rect == 1 && c > 3) continue;
            for (int64_t threads : {1, 4, 16}) b->Args({c, dense_rect, threads});
        }
    b->Unit(benchmark::kMillisecond)->Iterations(1);
}

} // namespace

BENCHMARK(BM_Matrix_Set_Up)->Apply(Set_Up_Cases);
BENCHMARK(BM_CSR_In_Memory)->Args({3, 1})->Args({5, 0})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Assembly_With_Coefficients)
    ->Args({3, 1, 1})
    ->Args({3, 1, 16})
    ->Args({5, 0, 16})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
