// Reading an inverse-model file held in memory: the header, 8 iteration sections, the
// summary and the writing of the model caches, at 50,000 cells with 12,500 data and 200,000
// cells with 50,000 data (a 51 x 51 and a 101 x 101 grid of 20 layers). The fitted
// complexity over the file size shows whether the read grows linearly with the file.
// Reports the file size and the peak resident memory.
#include "results/inverse_model_files.h"
#include "data/survey_text.h"
#include "tests/results/inverse_model_text.h"

#include "core/data_set.h"

#include "platform/memory.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

Data_Set* Make_Data_Set()
{
    Data_Set* ds = Create_Data_Set();
    if (!ds) return nullptr;
    Limits_Record& lim = ds->Data_lim_sys;
    lim = ds->System_config.limits;
    lim.max_data = 60000;
    lim.max_time_series = 1;
    lim.elec_max = 12000;
    lim.ngrid_max = 120;
    lim.max_grid_xy = 120 * 120;
    lim.nmodel_max = 250000;
    lim.max_layers = std::max(lim.max_layers, 25);
    if (ds->Allocate_Data_Set_Arrays() != 0) {
        Destroy_Data_Set(ds);
        return nullptr;
    }
    return ds;
}

void BM_Read_Inverse_Model_File(benchmark::State& state)
{
    Inverse_File_Shape shape;
    shape.nx = shape.ny = static_cast<int>(state.range(0));
    shape.layers = 20;
    shape.iterations = 8;
    shape.data = (shape.nx - 1) * (shape.ny - 1) * shape.layers / 4;
    const std::string text = Inverse_File_Text(shape);
    Data_Set* ds = Make_Data_Set();
    if (!ds) {
        state.SkipWithError("the data set could not be allocated");
        return;
    }
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kelvora_inverse_bench";
    std::filesystem::create_directories(folder);
    Copy_Text(ds->System_config.buffer_folder, sizeof ds->System_config.buffer_folder, folder.c_str());
    Copy_Text(ds->namefile_inv, sizeof ds->namefile_inv, (folder / "bench.inv").c_str());
    const int32_t cells = (shape.nx - 1) * (shape.ny - 1) * shape.layers;
    for (auto _ : state) {
        state.PauseTiming();
        ds->file_buffer = Allocate_Array<char>(text.size() + 1);
        std::memcpy(ds->file_buffer, text.data(), text.size());
        ds->maxs = static_cast<int64_t>(text.size());
        Clear_Survey_Text_Lines();
        state.ResumeTiming();
        const int32_t read = ds->Read_Inverse_Model_File(1, ds->System_config.Display_window, nullptr);
        state.PauseTiming();
        Release_Array(ds->file_buffer);
        ds->file_buffer = nullptr;
        state.ResumeTiming();
        if (read != 1 || ds->Model_grid.nmodel_blocks != cells || ds->nitcount_inv != 8) {
            state.SkipWithError("the file was not read");
            break;
        }
    }
    state.SetComplexityN(static_cast<int64_t>(text.size()));
    state.counters["cells"] = cells;
    state.counters["data"] = shape.data;
    state.counters["MiB"] = static_cast<double>(text.size()) / 1048576.0;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    Destroy_Data_Set(ds);
    std::filesystem::remove_all(folder);
}

} // namespace

BENCHMARK(BM_Read_Inverse_Model_File)->Arg(51)->Arg(101)->Unit(benchmark::kMillisecond)->Iterations(2)->Complexity(benchmark::oN);
