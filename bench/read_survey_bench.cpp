// The whole parse of a survey data file held in memory: 10,000 point electrodes on a 100 x 100
// grid, dipole-dipole and Wenner arrays with IP and a topography list, batch mode (no boxes).
// Runs 25,000 and 50,000 data points on the same electrodes; the fitted complexity shows
// whether the parse grows linearly with the data. Reports the peak resident memory.
#include "data/survey_file_reading.h"
#include "data/survey_text.h"
#include "tests/data/survey_file_text.h"

#include "core/data_set.h"

#include "platform/memory.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstring>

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
    if (ds->Allocate_Data_Set_Arrays() != 0) {
        Destroy_Data_Set(ds);
        return nullptr;
    }
    return ds;
}

void BM_Parse_Survey_File(benchmark::State& state)
{
    Survey_Shape shape;
    shape.nx = shape.ny = 100;
    shape.spacing = 1;
    shape.max_data = static_cast<int>(state.range(0));
    shape.title = "Benchmark survey";
    const std::string text = Survey_File_Text(shape);
    Data_Set* ds = Make_Data_Set();
    if (!ds) {
        state.SkipWithError("the data set could not be allocated");
        return;
    }
    ds->file_buffer = Allocate_Array<char>(text.size() + 1);
    std::memcpy(ds->file_buffer, text.data(), text.size());
    ds->maxs = static_cast<int64_t>(text.size());
    ds->nbatch = 1;
    Copy_Text(ds->namefile, sizeof ds->namefile, "benchmark.dat");
    for (auto _ : state) {
        const int32_t result = Parse_Data_File(*ds, nullptr);
        if (result != 0 || ds->mdata != shape.max_data || ds->num_point_elecs != 10000) {
            state.SkipWithError("the survey was not read");
            break;
        }
        state.PauseTiming();
        Clear_Survey_Text_Lines();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
    state.counters["bytes"] = static_cast<double>(text.size());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    Release_Array(ds->file_buffer);
    Destroy_Data_Set(ds);
}

} // namespace

BENCHMARK(BM_Parse_Survey_File)->Arg(25000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
