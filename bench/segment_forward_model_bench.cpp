// The forward model of an n x n electrode grid on one mesh against 2 x 2 segments, in the same
// run: time, peak resident memory of the timed part and the mesh nodes of the largest mesh
// solved. With `jacob` 1 the Jacobian (one mesh: the file; segments: merged, resorted and
// compressed at cut-off 0.01) is included. With `complex` 1 the model is the complex one of an
// IP model (0.05 everywhere), whose segments also give the compressed IP rows. Run with
// OMP_WAIT_POLICY=passive.
#include "grid_survey.h"
#include "tests/forward/earth_models.h"

#include "core/program_instances.h"
#include "forward/forward_model.h"

#include "platform/drives.h"
#include "platform/memory.h"
#include "platform/system_info.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr double mib = 1024.0 * 1024.0;
const int grid_sizes[] = {12, 20, 28};

void BM_Forward_Model(benchmark::State& state)
{
    const int n = grid_sizes[state.range(0)];
    const int32_t split = int32_t(state.range(1)), jacob = int32_t(state.range(2));
    const bool complex = state.range(3) != 0;
    // On drive C, where the disk-space checks of the Jacobian find it.
    const std::string folder = Drive_Root(2) + "kelvora_segment_bench_" + std::to_string(n) + "_" +
                               std::to_string(split) + "/";
    std::filesystem::create_directories(folder);
    std::vector<Grid_Datum> data;
    for (const Grid_Datum& d : Grid_Data(n, n, 1.0, 0))
        if (d.count == 4) data.push_back(d);
    Data_Set* ds = Read_Survey_Text(Grid_Survey_Text(n, n, 1.0, data), n * n, 0);
    Data_Set* work = Create_Data_Set();
    if (!ds || !work) {
        if (ds) Destroy_Data_Set(ds);
        if (work) Destroy_Data_Set(work);
        return state.SkipWithError("the survey could not be read or set up");
    }
    Data_Set* saved = Data_sub;
    Data_sub = work;
    std::snprintf(ds->System_config.buffer_folder, sizeof ds->System_config.buffer_folder, "%s", folder.c_str());
    ds->Set_Temporary_File_Names(folder.c_str());
    Set_Initial_Settings_Data(*ds);
    Model_Grid& g = ds->Model_grid;
    g.num_splice_x = g.num_splice_y = split ? 2 : 1;
    g.segment_overlap = 4;
    ds->LS_method.jacob = jacob;
    ds->LS_method.data_compression = split && jacob ? 1 : 0;
    ds->LS_method.diagonal = Allocate_Array<double>(size_t(g.nmodel_blocks) + 3);
    ds->Allocate_Sens_Reso_Arrays(g.nmodel_blocks + 2);
    ds->LS_method.diagonal_ip = Allocate_Array<double>(size_t(g.nmodel_blocks) + 3);
    std::vector<float> rt(size_t(g.nmodel_blocks + 1), 100.0f), rm(size_t(ds->mdata + 1)), rm_b(rm.size()),
        ydiff(2 * rm.size()), ipt(rt.size(), 0.05f), ipm(rm.size()), yip(ydiff.size());
    if (complex) {
        ds->Data_ip.typeip = 1;
        ds->LS_method.complex_forward_model = 1;
        for (int32_t i = 0; i < ds->mdata; ++i) ds->ip_valid_flag[i] = 1;
    }
    float misfit = 0, misfit_res = 0, misfit_ip = 0;
    Reset_Peak_Resident_Memory();
    for (auto _ : state) {
        const int32_t result = complex ? Forward_Model_Cmplx(*ds, rt.data(), rm.data(), ipt.data(), ipm.data(), &misfit,
                                                             ydiff.data(), yip.data(), &misfit_res, &misfit_ip, nullptr)
                                       : Forward_Model_Real(*ds, 0, rt.data(), rm.data(), rm_b.data(), &misfit,
                                                            ydiff.data(), nullptr);
        if (result != 0) state.SkipWithError("the forward model failed");
    }
    state.counters["peak_MiB"] = double(Peak_Resident_Memory()) / mib;
    state.counters["data"] = ds->mdata;
    state.counters["cells"] = g.nmodel_blocks;
    state.counters["largest_mesh_nodes"] = split ? g.number_nodes_segment_max : ds->Semistructured.number_nodes_ss;
    state.SetLabel(std::string(split ? "2 x 2 segments" : "one mesh") + (complex ? ", complex IP" : "") +
                   (jacob ? " with Jacobian" : ""));
    Data_sub = saved;
    Destroy_Data_Set(work);
    Destroy_Data_Set(ds);
    std::filesystem::remove_all(folder);
}

void Cases(benchmark::internal::Benchmark* b)
{
    for (int64_t s = 0; s < int64_t(std::size(grid_sizes)); ++s)
        for (int64_t jacob : {0, 1})
            for (int64_t split : {0, 1}) b->Args({s, split, jacob, 0});
    // The complex model with its Jacobian on the two smaller grids.
    for (int64_t s = 0; s < 2; ++s)
        for (int64_t split : {0, 1}) b->Args({s, split, 1, 1});
}

} // namespace

BENCHMARK(BM_Forward_Model)->Apply(Cases)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
