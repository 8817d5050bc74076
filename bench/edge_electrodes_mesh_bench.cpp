// The default adaptive mesh against the dense rectangular mesh on surveys as users write them:
// electrodes on every grid line out to the outermost ones, no spare lines (10 x 10 and 30 x 30
// electrodes one unit apart; dipole-dipole a = 1, 2, n = 1..6 and pole-dipole n = 1..6 along
// every line in x and y), over a 100 ohm-m half-space, in one run; each survey over flat
// ground and under a valley (1.5 deep, the topography reference survey's valley of
// tests/forward/data/topography/ stretched over the grid), where the meshes follow the surface.
//
// Counters: `nodes`, `elements` and `tetrahedra` of the mesh; milliseconds of the mesh build
// alone (`mesh_ms`) and of one whole real forward model, mesh build included (`forward_ms`);
// the error of the calculated apparent resistivities against the half-space in percent
// (`median_pc`, `p90_pc`, `max_pc`; over flat ground only). Two adaptive meshes: the one every run has once a
// settings file was read (built by cells, from the mesh-cell table) and a data set's initial
// one, when no settings file is read (built by levels).
#include "grid_survey.h"
#include "tests/forward/earth_models.h"

#include "core/data_set.h"
#include "forward/forward_model.h"

#include "platform/system_info.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const int grid_sizes[] = {10, 30};

double Since(uint64_t start) { return double(Tick_Count() - start); }

// The survey text with a topography section of the valley z = 100 - 1.5 exp(-r^2 / w^2) at
// every electrode, r from the middle of the n x n grid, w^2 = 8 on the 10 x 10 grid and
// growing with the grid's square.
std::string Under_A_Valley(std::string text, int n)
{
    const double middle = 0.5 * (n - 1), w2 = 8.0 * std::pow((n - 1) / 9.0, 2);
    std::string section = "Topography present\n1\nTopography in unstructured list\nNumber of topography points\n" +
                          std::to_string(n * n) + "\nTopography data points (index,x,y,z)\n";
    char line[96];
    for (int j = 0, k = 1; j < n; ++j)
        for (int i = 0; i < n; ++i, ++k) {
            const double r2 = (i - middle) * (i - middle) + (j - middle) * (j - middle);
            std::snprintf(line, sizeof line, "%d %d %d %.4f\n", k, i, j, 100 - 1.5 * std::exp(-r2 / w2));
            section += line;
        }
    // The section follows the data lines, before the five closing flags.
    return text.insert(text.size() - 10, section);
}

void Edge_Survey(benchmark::State& state, int32_t dense_rect, bool by_cells = true)
{
    const int n = grid_sizes[state.range(0)];
    const bool valley = state.range(1) != 0;
    const std::string folder = std::filesystem::temp_directory_path().string() + "/kelvora_edge_bench_" +
                               std::to_string(n) + "_" + std::to_string(dense_rect) + (by_cells ? "c" : "l") +
                               (valley ? "v" : "f") + "/";
    std::filesystem::create_directories(folder);
    const std::vector<Grid_Datum> data = Grid_Filling_Data(n, n, 1.0);
    std::string text = Grid_Survey_Text(n, n, 1.0, data, 100.0, 0);
    if (valley) text = Under_A_Valley(text, n);
    Data_Set* ds = Read_Survey_Text(text, n * n, dense_rect, by_cells);
    if (!ds) {
        state.SkipWithError("the survey could not be read or set up");
        return;
    }
    Work_In_Folder(*ds, folder);
    Model_Grid& g = ds->Model_grid;
    SemiStructured& ss = ds->Semistructured;
    std::vector<float> rt(size_t(g.nmodel_blocks + 1), 100.0f), rm(size_t(2 * ds->mdata + 1)), ydiff(rm.size());
    double mesh = 0, forward = 0;
    int64_t nodes = 0, elements = 0, tetrahedra = 0;
    for (auto _ : state) {
        uint64_t t = Tick_Count();
        bool ok = ds->Set_Model_Mesh_XYZ() == 0;
        ds->Set_Model_Blocks_Volumes_And_Mesh_Limits();
        ok = ok && g.Set_Conductivity(rt.data()) == 0 && ds->Start_SemiStructured(nullptr) == 0;
        mesh = Since(t);
        nodes = ss.number_nodes_ss;
        elements = ss.number_elements;
        tetrahedra = 0;
        for (int32_t e = 0; e < ss.number_elements; ++e) tetrahedra += ss.elements[e].tetra != 0;
        ss.Free_Arrays_ss();
        t = Tick_Count();
        float misfit = 0;
        ok = ok && Forward_Model_Real(*ds, 0, rt.data(), rm.data(), nullptr, &misfit, ydiff.data(), nullptr) == 0;
        forward = Since(t);
        if (!ok) {
            state.SkipWithError("the forward model failed");
            break;
        }
    }
    std::vector<double> e;
    for (int32_t i = 0; i < ds->mdata; ++i) e.push_back(std::fabs(rm[size_t(i)] - 100.0) / 100.0);
    std::sort(e.begin(), e.end());
    if (!e.empty() && !valley) {
        state.counters["median_pc"] = 100 * e[e.size() / 2];
        state.counters["p90_pc"] = 100 * e[std::min(e.size() - 1, size_t(std::ceil(0.9 * double(e.size()))) - 1)];
        state.counters["max_pc"] = 100 * e.back();
    }
    const char* kind = dense_rect ? "dense rectangular " : by_cells ? "adaptive by cells " : "adaptive by levels ";
    state.SetLabel(std::string(kind) + std::to_string(n) + "x" + std::to_string(n) + (valley ? " valley, " : " flat, ") +
                   std::to_string(ds->mdata) + " data");
    state.counters["nodes"] = double(nodes);
    state.counters["elements"] = double(elements);
    state.counters["tetrahedra"] = double(tetrahedra);
    state.counters["mesh_ms"] = mesh;
    state.counters["forward_ms"] = forward;
    Destroy_Data_Set(ds);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

void BM_Adaptive_Mesh(benchmark::State& state) { Edge_Survey(state, 0); }
void BM_Adaptive_Mesh_By_Levels(benchmark::State& state) { Edge_Survey(state, 0, false); }
void BM_Dense_Rectangular_Mesh(benchmark::State& state) { Edge_Survey(state, 1); }

void Grid_Cases(benchmark::internal::Benchmark* b)
{
    for (int64_t c = 0; c < int64_t(std::size(grid_sizes)); ++c)
        for (int64_t valley : {0, 1}) b->Args({c, valley});
    b->Unit(benchmark::kMillisecond)->Iterations(1);
}

} // namespace

BENCHMARK(BM_Adaptive_Mesh)->Apply(Grid_Cases);
BENCHMARK(BM_Adaptive_Mesh_By_Levels)->Apply(Grid_Cases);
BENCHMARK(BM_Dense_Rectangular_Mesh)->Apply(Grid_Cases);
