// The refinement of electrode positions against one ordinary forward model of the same survey,
// in the same run: n x n electrode grids (n = 6, 10, 14) with dipole-dipole and pole-dipole data
// along both axes, the default (adaptive) mesh and the PARDISO road (MKL's, or MUMPS in the
// fallback build).
//
// Counters: `electrodes` refined (E) and `nodes` of the mesh; milliseconds of one ordinary
// forward model (mesh, assembly, one factorisation, E sources in blocks, calculated values;
// `forward_ms`), of the refinement's shifted forward models (one factorisation, 2E solves of
// one right-hand side each, the shift Jacobian; `shift_ms`) and of its least-squares solve
// (`solve_ms`); `ratio` = shift_ms / forward_ms; `peak_MiB` the process's peak resident
// memory above the start of the run.
#include "grid_survey.h"
#include "tests/forward/earth_models.h"

#include "core/data_set.h"
#include "data/survey_readers.h"
#include "forward/forward_model.h"
#include "inversion/inversion_driver.h"
#include "jacobian/electrode_shift.h"

#include "platform/memory.h"
#include "platform/system_info.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr double mib = 1024.0 * 1024.0;
const int grid_sizes[] = {6, 10, 14};

std::vector<Grid_Datum> Line_Data(int n)
{
    std::vector<Grid_Datum> data;
    for (int axis = 0; axis < 2; ++axis)
        for (int line = 0; line < n; ++line) {
            auto at = [&](int k) {
                return axis == 0 ? Surface_Point{double(k), double(line)} : Surface_Point{double(line), double(k)};
            };
            for (int i = 0; i < n; ++i) {
                for (int s = 1; s <= 4 && i + 2 + s < n; ++s) data.push_back({4, at(i), at(i + 1), at(i + 1 + s), at(i + 2 + s), 2});
                for (int s = 1; s <= 2 && i + s + 1 < n; ++s) data.push_back({3, at(i), {}, at(i + s), at(i + s + 1), 0});
            }
        }
    return data;
}

double Since(uint64_t start) { return double(Tick_Count() - start); }

void Electrode_Refinement(benchmark::State& state)
{
    const int n = grid_sizes[state.range(0)];
    const std::string folder =
        std::filesystem::temp_directory_path().string() + "/kelvora_shift_bench_" + std::to_string(n) + "/";
    std::filesystem::create_directories(folder);
    Data_Set* ds = Read_Survey_Text(Grid_Survey_Text(n, n, 1.0, Line_Data(n)), n * n, 0);
    if (!ds) {
        state.SkipWithError("the survey could not be read or set up");
        return;
    }
    Work_In_Folder(*ds, folder);
    ds->Data_lim_sys.cpu_type_solver = 0;
    Model_Grid& g = ds->Model_grid;
    std::fill(ds->rt, ds->rt + g.nmodel_blocks, 100.0f);
    std::vector<float> rm(size_t(ds->mdata) + 1);
    ds->ydiff = Allocate_Array<float>(size_t(ds->mdata) + 1);
    double forward = 0, shift = 0, solve = 0;
    const double base = double(Resident_Memory()) / mib;
    Reset_Peak_Resident_Memory();
    bool ok = true;
    for (auto _ : state) {
        float misfit = 0;
        uint64_t t = Tick_Count();
        ok = ok && Forward_Model_Real(*ds, 0, ds->rt, rm.data(), nullptr, &misfit, ds->ydiff, nullptr) == 0;
        forward += Since(t);
        Copy_Point_Electrodes(*ds);
        ok = ok && ds->Set_Model_Mesh_XYZ() == 0 && ds->Start_SemiStructured(nullptr) == 0;
        t = Tick_Count();
        ok = ok && Forward_Model_Real_Shift(*ds, nullptr) == 0;
        shift += Since(t);
        ds->Semistructured.Free_Arrays_ss();
        t = Tick_Count();
        Start_Solve_Linear_Conjugate_Gradient_Shift(*ds);
        solve += Since(t);
    }
    if (!ok) state.SkipWithError("a forward model failed");
    const double runs = double(state.iterations());
    state.counters["electrodes"] = ds->nelec_use;
    state.counters["nodes"] = double(ds->Semistructured.number_nodes_ss);
    state.counters["forward_ms"] = forward / runs;
    state.counters["shift_ms"] = shift / runs;
    state.counters["solve_ms"] = solve / runs;
    state.counters["ratio"] = forward > 0 ? shift / forward : 0;
    state.counters["peak_MiB"] = double(Peak_Resident_Memory()) / mib - base;
    Free_Arrays_Inversion(*ds);
    Destroy_Data_Set(ds);
    std::filesystem::remove_all(folder);
}

} // namespace

BENCHMARK(Electrode_Refinement)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);
