// One real forward model of growing electrode grids, from 8 x 8 to 32 x 32 electrodes, on the
// default (adaptive) mesh of a survey read by the real readers (Wenner and dipole-dipole lines
// along x, two spare grid lines on every side): the PARDISO road (MKL's PARDISO in the default
// build, MUMPS in the fallback build) against the block Cholesky road on the same mesh and
// matrix, in the same run, each at 1, 4 and 16 threads.
//
// Counters: `nodes` of the mesh and `sources` solved; milliseconds of the mesh build
// (`mesh_ms`), the assembly with its compressed rows (`assembly_ms`), the road's analysis or
// ordering and symbolic step (`analysis_ms`), its factorisation (`factor_ms`), the solve of all
// sources with their potential files (`solve_ms`, and `ms_per_source`) and the calculated
// values (`values_ms`); `peak_MiB` is the process's peak resident memory during the model
// (reset before it), `helpers_MiB` what the solve's helper processes held on top of it at its
// end (the fallback's solve children and the file their columns pass through, as counted with
// the program's memory), `factor_entries` the factor size the road reports. `threads` is the
// OpenMP thread count the model ran with (the PARDISO road's iparm[2]). The growth exponent
// between two sizes is log(t2 / t1) / log(n2 / n1).
#include "grid_survey.h"
#include "tests/forward/earth_models.h"

#include "core/data_set.h"
#include "forward/apparent_resistivity.h"
#include "forward/block_solver.h"
#include "forward/forward_model.h"

#include "platform/blas_threads.h"
#include "platform/memory.h"
#include "platform/system_info.h"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr double mib = 1024.0 * 1024.0;
const int grid_sizes[] = {8, 16, 24, 32};

// The survey of an n x n electrode grid with two spare grid lines on every side (four-electrode
// data only), read and set up as the read command does, its work files in `folder`; null when
// it failed.
Data_Set* Read_Grid(int n, const std::string& folder)
{
    std::vector<Grid_Datum> data;
    for (const Grid_Datum& d : Grid_Data(n, n, 1.0, 0))
        if (d.count == 4) data.push_back(d);
    Data_Set* ds = Read_Survey_Text(Grid_Survey_Text(n, n, 1.0, data), n * n, 0);
    if (!ds) return nullptr;
    Work_In_Folder(*ds, folder);
    return ds;
}

double Since(uint64_t start) { return double(Tick_Count() - start); }

void Forward_Model(benchmark::State& state, int32_t road)
{
    // The dense library's threads as the program sets them at its start.
    Use_One_BLAS_Thread_Unless_Set();
    const int n = grid_sizes[state.range(0)];
    // The solver's thread count is taken when the data set is made.
    const int all_threads = omp_get_max_threads();
    const int threads = state.range(1) > 0 ? int(state.range(1)) : all_threads;
    omp_set_num_threads(threads);
    const std::string folder = std::filesystem::temp_directory_path().string() + "/kelvora_forward_bench_" +
                               std::to_string(n) + "_" + std::to_string(road) + "/";
    std::filesystem::create_directories(folder);
    Data_Set* ds = Read_Grid(n, folder);
    if (!ds) {
        omp_set_num_threads(all_threads);
        state.SkipWithError("the survey could not be read or set up");
        return;
    }
    Model_Grid& g = ds->Model_grid;
    SemiStructured& ss = ds->Semistructured;
    std::vector<float> rt(size_t(g.nmodel_blocks + 1), 100.0f), rm(size_t(2 * ds->mdata + 1));
    ds->avx_present = Block_Solver_Processor_Level() - 1;
    ds->Data_lim_sys.cpu_type_solver = road == 0 ? 0 : 4;
    ds->Limit_Block_Solver_Settings();
    // The block road's factorisation kernels follow the system configuration's copy of the
    // setting, as after the solver dialog or a parameter file: without it they run at level 0.
    ds->System_config.limits = ds->Data_lim_sys;
    double mesh = 0, assembly = 0, analysis = 0, factor = 0, solve = 0, values = 0, helpers = 0;
    const double base = double(Resident_Memory()) / mib;
    Reset_Peak_Resident_Memory();
    for (auto _ : state) {
        ds->time_set = ds->time_fac = ds->time_solve = 0;
        uint64_t t = Tick_Count();
        bool ok = ds->Set_Model_Mesh_XYZ() == 0;
        ds->Set_Model_Blocks_Volumes_And_Mesh_Limits();
        ok = ok && g.Set_Conductivity(rt.data()) == 0 && ds->Start_SemiStructured(nullptr) == 0;
        mesh = Since(t);
        t = Tick_Count();
        ok = ok && ss.Set_Up_Cap_Matrix_MKL_Blk(0, g.cell_cond, g.cell_cond_imag, ds->LS_method.jacobfx_file,
                                                nullptr) == 0;
        ok = ok && ss.Set_Up_CSR_Matrix_MKL(folder.c_str()) > 0;
        assembly = Since(t);
        g.Potential_pairs.nelecs = ds->num_point_elecs;
        ds->time_set = 0;
        if (ok && road == 0) {
            t = Tick_Count();
            ok = ss.Set_Up_Permutation_MKL() == 0;
            analysis = Since(t);
            t = Tick_Count();
            char text[300];
            ok = ok && ss.Set_Up_Factorisation_MKL(text, ds->nelec_use, float(ds->Data_lim_sys.ssd_cache)) == 0;
            factor = Since(t);
            t = Tick_Count();
            const int64_t counted = Pages_Bytes_In_Use();
            ok = ok && ds->Solve_mkl_ll_ss(nullptr) == 0;
            solve = Since(t);
            helpers = double(Pages_Bytes_In_Use() - counted) / mib;
            state.counters["factor_entries"] = double(ss.coomatrix64.iparm[17]);
            ss.coomatrix64.Release_CSR_Arrays();
            ss.Release_MKL();
        } else if (ok) {
            ok = Use_BLKFCT_Solver(*ds, nullptr) == 0;
            analysis = ds->time_set;
            factor = ds->time_fac;
            solve = ds->time_solve;
            state.counters["factor_entries"] = double(ss.Blkfct.nofnz);
        }
        t = Tick_Count();
        ok = ok && Cal_App_Resis_Real(*ds, ds->mdata, rm.data(), nullptr) == 0;
        values = Since(t);
        ss.Free_Arrays_ss();
        if (!ok) {
            state.SkipWithError("the forward model failed");
            break;
        }
    }
    const int64_t nodes = ss.number_nodes_ss;
    int32_t sources = 0;
    for (int32_t e = 0; e < ds->num_point_elecs - 1; ++e) sources += ds->point_elec[e].used_flag > 0;
    state.SetLabel(std::string(road == 0 ? (KELVORA_MKL ? "PARDISO road (MKL) " : "PARDISO road (MUMPS) ")
                                         : "block solver road ") +
                   std::to_string(n) + "x" + std::to_string(n));
    state.counters["nodes"] = double(nodes);
    state.counters["threads"] = threads;
    state.counters["sources"] = sources;
    state.counters["mesh_ms"] = mesh;
    state.counters["assembly_ms"] = assembly;
    state.counters["analysis_ms"] = analysis;
    state.counters["factor_ms"] = factor;
    state.counters["solve_ms"] = solve;
    state.counters["ms_per_source"] = sources > 0 ? solve / sources : 0;
    state.counters["values_ms"] = values;
    state.counters["peak_MiB"] = double(Peak_Resident_Memory()) / mib;
    state.counters["helpers_MiB"] = helpers;
    state.counters["base_MiB"] = base;
    Destroy_Data_Set(ds);
    omp_set_num_threads(all_threads);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

void BM_Pardiso_Road(benchmark::State& state) { Forward_Model(state, 0); }
void BM_Block_Solver_Road(benchmark::State& state) { Forward_Model(state, 1); }

// Arguments: the grid case, and the thread count.
void Grid_Cases(benchmark::internal::Benchmark* b)
{
    for (int64_t c = 0; c < int64_t(std::size(grid_sizes)); ++c)
        for (int64_t t : {1, 4, 16}) b->Args({c, t});
    b->Unit(benchmark::kMillisecond)->Iterations(1);
}

} // namespace

BENCHMARK(BM_Pardiso_Road)->Apply(Grid_Cases);
BENCHMARK(BM_Block_Solver_Road)->Apply(Grid_Cases);
