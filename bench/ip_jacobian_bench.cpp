// A forward model with its Jacobians by the three roads, on IP surveys of 10 x 6 and 16 x 10
// electrodes (dipole-dipole and Wenner lines along x, default adaptive mesh, a 10 ohm-m block
// of IP 0.1 in 100 ohm-m of IP 0.01), in the same run:
//   real:          the real model with the resistivity Jacobian (the reference),
//   complex:       the complex model with the resistivity and IP Jacobians,
//   perturbation:  the real model with the resistivity Jacobian, then the perturbed model with
//                  the IP Jacobian from the resistivity one.
//
// Counters: `data`, `blocks`, `nodes`; `peak_MiB` (the process's peak resident memory during
// the iteration, reset before it) against `base_MiB`; `ratio_to_real`, the iteration time over
// the real road's on the same survey (the real road runs first).
#include "grid_survey.h"

#include "core/data_set.h"
#include "forward/forward_model.h"
#include "jacobian/linear_perturbation_ip.h"

#include "platform/drives.h"
#include "platform/memory.h"
#include "platform/system_info.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

namespace {

constexpr double mib = 1024.0 * 1024.0;
struct Grid {
    int nx, ny;
};
const Grid grids[] = {{10, 6}, {16, 10}};
std::map<int, double> real_seconds; // per grid, seconds per iteration of the real road

enum Road { Real_Road, Complex_Road, Perturbation_Road };

// The survey with its run arrays; null when it could not be read.
Data_Set* Read_IP_Grid(const Grid& grid, const std::string& folder)
{
    Survey_Shape shape;
    shape.nx = grid.nx;
    shape.ny = grid.ny;
    shape.spacing = 1;
    shape.ip = true;
    shape.topography = false;
    shape.max_data = 60000;
    shape.title = "Benchmark IP grid survey";
    Data_Set* ds = Read_Survey_Text(Survey_File_Text(shape), grid.nx * grid.ny, 0);
    if (!ds) return nullptr;
    std::snprintf(ds->System_config.buffer_folder, sizeof ds->System_config.buffer_folder, "%s", folder.c_str());
    ds->Set_Temporary_File_Names(folder.c_str());
    Set_Initial_Settings_Data(*ds);
    const size_t rows = 2 * size_t(ds->mdata) + 1, cells = size_t(ds->Model_grid.nmodel_blocks) + 1;
    for (float** a : {&ds->rm, &ds->ipm, &ds->yip, &ds->ydiff, &ds->rm_dir, &ds->ydiff_factor, &ds->ip_error_vector,
                      &ds->data_error_vector})
        *a = Allocate_Array<float>(rows);
    for (float** a : {&ds->ipt, &ds->iptz}) *a = Allocate_Array<float>(cells);
    if (!ds->rt) ds->rt = Allocate_Array<float>(cells);
    ds->LS_method.diag_hessian_res = Allocate_Array<double>(cells);
    ds->LS_method.diag_hessian_ip = Allocate_Array<double>(cells);
    for (size_t i = 0; i < rows; ++i) ds->ydiff_factor[i] = ds->ip_error_vector[i] = ds->data_error_vector[i] = 1;
    for (int32_t i = 0; i < ds->mdata; ++i) ds->ip_valid_flag[i] = 1;
    const int32_t n = ds->Model_grid.nmodel_blocks;
    for (int32_t j = 0; j < n; ++j) {
        const bool block = j == n / 3;
        ds->rt[j] = block ? 10.0f : 100.0f;
        ds->ipt[j] = block ? 0.1f : 0.01f;
        ds->iptz[j] = ds->LS_method.Transform_IP_Model(0, ds->ipt[j]);
    }
    ds->Data_ip.typeip = 1;
    return ds;
}

int32_t Run(Data_Set& ds, Road road)
{
    float misfit = 0, res = 0, ip = 0;
    ds.LS_method.jacob = 1;
    if (road == Complex_Road)
        return Forward_Model_Cmplx(ds, ds.rt, ds.rm, ds.ipt, ds.ipm, &misfit, ds.ydiff, ds.yip, &res, &ip, nullptr);
    int32_t r = Forward_Model_Real(ds, 0, ds.rt, ds.rm, ds.rm_dir, &misfit, ds.ydiff, nullptr);
    if (r == 0 && road == Perturbation_Road) r = Forward_Model_LS_IP_Linear_perturbation(ds, nullptr, nullptr);
    return r;
}

void IP_Jacobian(benchmark::State& state, Road road)
{
    const int index = int(state.range(0));
    const Grid& grid = grids[index];
    // The work files go on drive C, whose free space the complex model's disk check measures.
    const std::string folder = Drive_Root(2) + "kelvora_ip_jacobian_bench_" + std::to_string(index) + "_" +
                               std::to_string(int(road)) + "/";
    std::filesystem::create_directories(folder);
    Data_Set* ds = Read_IP_Grid(grid, folder);
    if (!ds) {
        state.SkipWithError("the survey could not be read or set up");
        return;
    }
    const double base = double(Resident_Memory()) / mib;
    double peak = 0, seconds = 0;
    int64_t count = 0;
    for (auto _ : state) {
        Reset_Peak_Resident_Memory();
        const auto start = std::chrono::steady_clock::now();
        if (Run(*ds, road) != 0) {
            state.SkipWithError("the forward model failed");
            break;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++count;
        peak = std::max(peak, double(Peak_Resident_Memory()) / mib);
    }
    if (count > 0) {
        const double per = seconds / double(count);
        if (road == Real_Road) real_seconds[index] = per;
        state.counters["ratio_to_real"] = real_seconds.count(index) ? per / real_seconds[index] : 0.0;
    }
    state.counters["data"] = ds->mdata;
    state.counters["blocks"] = ds->Model_grid.nmodel_blocks;
    state.counters["nodes"] = ds->Semistructured.number_nodes_ss;
    state.counters["peak_MiB"] = peak;
    state.counters["base_MiB"] = base;
    Destroy_Data_Set(ds);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

void BM_Real(benchmark::State& state) { IP_Jacobian(state, Real_Road); }
void BM_Complex(benchmark::State& state) { IP_Jacobian(state, Complex_Road); }
void BM_Perturbation(benchmark::State& state) { IP_Jacobian(state, Perturbation_Road); }

} // namespace

BENCHMARK(BM_Real)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Complex)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Perturbation)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
