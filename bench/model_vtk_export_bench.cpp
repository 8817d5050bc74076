// VTK export of a model iteration at 250,000 blocks (100 x 100 x 25) and 1,000,000 blocks
// (200 x 200 x 25), written whole to a file, with the peak resident memory. The fitted
// complexity over the block count shows the growth (n log n from merging the corners).
//
// Beside it, the merging of the corners alone two ways on the same corners: the export's
// ordering of the integer (z, y, x) triples, and one packed 64-bit key per corner sorted as
// integers, which is exact only while the three ranges in thousandths multiply below 2^63
// (true for these models of 1 unit blocks).
#include "results/model_exports.h"

#include "core/data_set.h"
#include "core/sorting.h"

#include "platform/memory.h"
#include "platform/script.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <filesystem>
#include <vector>

namespace {

constexpr int Layers = 25;

// A data set with an nx x nx x 25 block model of 1 unit blocks and its resistivities.
Data_Set* Make_Model(int nx)
{
    Data_Set* ds = Create_Data_Set();
    if (!ds) return nullptr;
    Limits_Record& lim = ds->Data_lim_sys;
    lim = ds->System_config.limits;
    lim.max_data = 1000;
    lim.max_time_series = 1;
    lim.elec_max = 1000;
    lim.ngrid_max = 256;
    lim.max_grid_xy = 256 * 256;
    lim.nmodel_max = 1000000;
    lim.max_layers = std::max(lim.max_layers, Layers + 1);
    if (ds->Allocate_Data_Set_Arrays() != 0) {
        Destroy_Data_Set(ds);
        return nullptr;
    }
    Model_Grid& g = ds->Model_grid;
    g.ngridx = g.ngridy = nx + 1;
    for (int i = 0; i <= nx; ++i) g.xgrid[i] = g.ygrid[i] = i;
    g.nlayers = Layers;
    for (int l = 0; l <= Layers; ++l) g.zdepth[l] = float(0.5 * l * (1 + 0.05 * l));
    g.nblockx = g.nblocky = nx;
    g.nblockz = Layers;
    for (int l = 0; l < Layers; ++l) g.nblockx_layer[l] = g.nblocky_layer[l] = nx;
    g.nmodel_blocks = nx * nx * Layers;
    for (int b = 0; b < g.nmodel_blocks; ++b) {
        const int i = b % nx, j = (b / nx) % nx, l = b / (nx * nx);
        const float cx[4] = {float(i), float(i), float(i + 1), float(i + 1)}, cy[4] = {float(j), float(j + 1), float(j + 1), float(j)};
        Model_Block& m = g.blocks[b];
        for (int c = 0; c < 8; ++c) {
            m.x[c] = cx[c % 4];
            m.y[c] = cy[c % 4];
            m.z[c] = g.zdepth[c < 4 ? l : l + 1];
        }
        ds->rt[b] = float(10 + b % 977);
    }
    return ds;
}

void report_memory(benchmark::State& state, int64_t blocks)
{
    state.SetComplexityN(blocks);
    state.counters["blocks"] = double(blocks);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_Export_Model_VTK(benchmark::State& state)
{
    const int nx = int(state.range(0));
    Data_Set* ds = Make_Model(nx);
    if (!ds) {
        state.SkipWithError("the data set could not be allocated");
        return;
    }
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kelvora_vtk_bench";
    std::filesystem::create_directories(folder);
    Copy_Text(ds->namefile_inv, sizeof ds->namefile_inv, (folder / "bench.inv").c_str());
    const std::string answer = "file " + (folder / "bench.vtk").string() + "\n";
    for (auto _ : state) {
        Load_Script_Text(answer.c_str(), folder.c_str());
        const int32_t result = Save_Inverse_Model_VTK(*ds, 1);
        Unload_Script();
        if (result != 0) {
            state.SkipWithError("the export failed");
            break;
        }
    }
    state.counters["file_MiB"] = double(std::filesystem::file_size(folder / "bench.vtk")) / 1048576.0;
    report_memory(state, ds->Model_grid.nmodel_blocks);
    Destroy_Data_Set(ds);
    std::filesystem::remove_all(folder);
}

// The corners of every block of the model, as the export keys them.
std::vector<Corner_Key> Corners_Of(Data_Set& ds)
{
    const Model_Grid& g = ds.Model_grid;
    std::vector<double> points;
    for (int b = 0; b < g.nmodel_blocks; ++b)
        for (int c = 0; c < 8; ++c) points.insert(points.end(), {g.blocks[b].x[c], g.blocks[b].y[c], g.blocks[b].z[c]});
    const int64_t count = int64_t(points.size() / 3);
    Range_Point3_VTK(ds, points.data(), count);
    std::vector<Corner_Key> keys(size_t(count), Corner_Key{});
    for (int64_t p = 0; p < count; ++p)
        keys[size_t(p)] = Corner_Key_Of(ds, points[size_t(3 * p)], points[size_t(3 * p + 1)], points[size_t(3 * p + 2)]);
    return keys;
}

void BM_Merge_Corners_Triples(benchmark::State& state)
{
    Data_Set* ds = Make_Model(int(state.range(0)));
    if (!ds) {
        state.SkipWithError("the data set could not be allocated");
        return;
    }
    const std::vector<Corner_Key> keys = Corners_Of(*ds);
    size_t points = 0;
    for (auto _ : state) points = Distinct_Corners(keys).size();
    state.counters["points"] = double(points);
    report_memory(state, ds->Model_grid.nmodel_blocks);
    Destroy_Data_Set(ds);
}

void BM_Merge_Corners_Packed_Keys(benchmark::State& state)
{
    Data_Set* ds = Make_Model(int(state.range(0)));
    if (!ds) {
        state.SkipWithError("the data set could not be allocated");
        return;
    }
    const std::vector<Corner_Key> keys = Corners_Of(*ds);
    const int64_t muly = std::llround(ds->rangexv * 1000) + 1, mulz = muly * (std::llround(ds->rangeyv * 1000) + 1);
    std::vector<int64_t> packed(keys.size());
    std::vector<int32_t> index(keys.size());
    size_t points = 0;
    for (auto _ : state) {
        for (size_t p = 0; p < keys.size(); ++p) packed[p] = keys[p].ix + keys[p].iy * muly + keys[p].iz * mulz;
        sortlonglong_stable_omp(packed.data(), index.data(), int64_t(packed.size()));
        points = size_t(std::unique(packed.begin(), packed.end()) - packed.begin());
    }
    state.counters["points"] = double(points);
    report_memory(state, ds->Model_grid.nmodel_blocks);
    Destroy_Data_Set(ds);
}

} // namespace

BENCHMARK(BM_Export_Model_VTK)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(2)->Complexity(benchmark::oNLogN);
BENCHMARK(BM_Merge_Corners_Triples)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(3)->Complexity(benchmark::oNLogN);
BENCHMARK(BM_Merge_Corners_Packed_Keys)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(3)->Complexity(benchmark::oNLogN);
