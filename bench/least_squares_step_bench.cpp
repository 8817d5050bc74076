// One damped Gauss-Newton step for growing problems of rows x cells (2,000 x 500 up to
// 32,000 x 8,000): a random Jacobian in "grrowt", random residuals, the roughness matrix of a
// grid of the cells, the right-hand side, then the step by the direct method and by
// conjugate gradients on both product roads (SGEMV, and the program's own kernels).
//
// Parts, each its own benchmark so that its rate shows apart:
// - BM_Normal_Equations: J^T W J by DSYRK in row blocks from the transposed Jacobian in
//   memory (rows n^2 flops);
// - BM_Cholesky: the dense factorisation and solve of the damped matrix (n^3 / 3 flops);
// - BM_CG_Iteration: one product with J^T W J + M, the bulk of a CG iteration (4 rows n flops);
// - BM_Step_Direct and BM_Step_CG: the whole solve as the inversion calls it, from the file
//   (the size where BM_Step_CG's time falls below BM_Step_Direct's is where the incomplete
//   method wins), with the CG iteration count.
// `peak_MiB` is the peak resident memory of the process during the timed part (reset before
// it), `base_MiB` the resident memory before it. Run with OMP_WAIT_POLICY=passive, as the
// program runs.
#include "core/data_set.h"
#include "inversion/cg_system.h"
#include "inversion/least_squares_solve.h"
#include "inversion/roughness_filters.h"

#include "platform/memory.h"
#include "platform/system_info.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

struct Step_Size {
    int nx, ny, nz; // cells nx ny nz, rows 4 x cells
};
const Step_Size sizes[] = {{10, 10, 5}, {10, 10, 10}, {20, 10, 10}, {20, 20, 10}, {40, 20, 10}};
constexpr double mib = 1024.0 * 1024.0;

// A data set with the grid, the model arrays, the roughness matrix, a random Jacobian written
// to "grrowt", its transpose in memory, residuals, data weights and the right-hand side.
struct Step_Problem {
    Data_Set* ds = nullptr;
    int32_t n = 0, rows = 0;
    std::vector<float> J, Jt, residual, limit_reference, step;
    std::vector<double> rhs;
    double base_mib = 0; // resident memory before the timed part

    explicit Step_Problem(const Step_Size& s)
    {
        ds = Create_Data_Set();
        if (ds && !Build(s)) {
            Destroy_Data_Set(ds);
            ds = nullptr;
        }
    }
    bool Build(const Step_Size& s)
    {
        ds->Data_lim_sys = ds->System_config.limits;
        if (ds->Allocate_Data_Set_Arrays() != 0) return false;
        const std::string folder = (std::filesystem::temp_directory_path() / "kelvora_least_squares_bench").string();
        std::filesystem::create_directories(folder);
        ds->Set_Temporary_File_Names((folder + "/").c_str());
        Model_Grid& g = ds->Model_grid;
        g.nblockx = s.nx;
        g.nblocky = s.ny;
        g.nlayers = g.nblockz = s.nz;
        g.nmodel_blocks = n = s.nx * s.ny * s.nz;
        rows = 4 * n;
        ds->mdata = ds->mdata_time_total = rows;
        for (float** a : {&ds->rt_trans, &ds->rt_ref, &ds->cell_fix_weight})
            if (!(*a = Allocate_Array<float>(size_t(n) + 1))) return false;
        ds->rd_res = Allocate_Array<float>(size_t(rows) + 1);
        if (!ds->rd_res || Set_Filter_Arrays(*ds) != 0) return false;
        std::mt19937 random(3);
        std::normal_distribution<float> normal(0.0f, 1.0f);
        for (int32_t i = 0; i < n; ++i) {
            ds->rt[i] = std::exp(4.6f + 0.5f * normal(random));
            ds->rt_trans[i] = std::log(ds->rt[i]);
            ds->rt_ref[i] = std::log(100.0f);
            ds->cell_fix_weight[i] = 1.0f;
        }
        LS_Method& ls = ds->LS_method;
        ls.use_reference_model = 1;
        if (ds->Calculate_Roughness_Filters(ds->rt_trans, ls.epsm, 0, ls.filter_val, 1, std::log(100.0f), 0.05f, 0.1f,
                                            0, 0, ds->rt_ref) != 0)
            return false;
        // Sensitivities fade with depth (by 0.6 per layer), so the deep cells lean on the
        // roughness terms as in a survey and the system is not trivially conditioned.
        J.resize(size_t(rows) * n);
        const int32_t layer = s.nx * s.ny;
        for (int32_t i = 0; i < rows; ++i)
            for (int32_t j = 0; j < n; ++j)
                J[size_t(i) * n + j] = normal(random) * std::pow(0.6f, float(j / layer)) / std::sqrt(float(rows));
        Jt.resize(J.size());
        for (int32_t i = 0; i < rows; ++i)
            for (int32_t j = 0; j < n; ++j) Jt[size_t(j) * rows + i] = J[size_t(i) * n + j];
        FILE* f = std::fopen(ds->grrowt, "wb");
        if (!f) return false;
        const bool written = std::fwrite(J.data(), 4, J.size(), f) == J.size();
        if (std::fclose(f) != 0 || !written) return false;
        residual.resize(size_t(rows) + 1);
        for (float& v : residual) v = 0.1f * normal(random);
        rhs.assign(size_t(n), 0.0);
        if (Calculate_RHS(*ds, 1, 0.1f, ds->grrowt, n, rows, residual.data(), nullptr, rhs.data(), 0) != 0)
            return false;
        limit_reference.assign(size_t(n), 100.0f);
        step.assign(size_t(n), 0.0f);
        return true;
    }
    ~Step_Problem()
    {
        if (!ds) return;
        std::filesystem::remove(ds->grrowt);
        Destroy_Data_Set(ds);
    }
    // The step reads the Jacobian from its file: the copies in memory go, so the peak is the step's.
    void Drop_Matrices()
    {
        std::vector<float>().swap(J);
        std::vector<float>().swap(Jt);
    }
    int32_t Solve()
    {
        return ds->Solve_Constrained_Least_Squares_Equation(ds->rt_ref, 1, ds->rd_res, ds->grrowt, rows, 0,
                                                            limit_reference.data(), 0, ds->cell_fix_weight,
                                                            rhs.data(), ds->rt, step.data(), 0.1f, nullptr);
    }
};

void Size_Counters(benchmark::State& state, const Step_Problem& p, double flops_per_iteration)
{
    state.counters["rows"] = p.rows;
    state.counters["cells"] = p.n;
    state.counters["GFLOP/s"] =
        benchmark::Counter(flops_per_iteration * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_MiB"] = double(Peak_Resident_Memory()) / mib;
    state.counters["base_MiB"] = p.base_mib;
}

void BM_Normal_Equations(benchmark::State& state)
{
    Step_Problem p(sizes[state.range(0)]);
    if (!p.ds) return state.SkipWithError("the problem could not be set up");
    std::vector<double> H(size_t(p.n) * p.n);
    p.base_mib = double(Resident_Memory()) / mib;
    Reset_Peak_Resident_Memory();
    for (auto _ : state) {
        std::fill(H.begin(), H.end(), 0.0);
        if (Calculate_Hessian_File(*p.ds, 1, 0, p.rows, p.n, p.ds->rd_res, p.Jt.data(), H.data()) != 0)
            state.SkipWithError("normal equations failed");
    }
    Size_Counters(state, p, double(p.rows) * p.n * p.n);
}

void BM_Cholesky(benchmark::State& state)
{
    Step_Problem p(sizes[state.range(0)]);
    if (!p.ds) return state.SkipWithError("the problem could not be set up");
    std::vector<double> packed(size_t(p.n) * p.n);
    Calculate_Hessian_File(*p.ds, 1, 0, p.rows, p.n, p.ds->rd_res, p.Jt.data(), packed.data());
    Modify_Hessian(*p.ds, 0, p.limit_reference.data(), p.ds->cell_fix_weight, p.ds->rt, p.n, 0.1f,
                   p.ds->LS_method.filter_val, packed.data());
    std::vector<double> H(packed.size()), x(size_t(p.n));
    p.base_mib = double(Resident_Memory()) / mib;
    Reset_Peak_Resident_Memory();
    for (auto _ : state) {
        state.PauseTiming();
        H = packed;
        x = p.rhs;
        state.ResumeTiming();
        if (Cholesky_Dense_Solution_Double(p.n, H.data(), x.data()) != 0) state.SkipWithError("not positive definite");
    }
    Size_Counters(state, p, double(p.n) * p.n * p.n / 3.0);
}

void BM_CG_Iteration(benchmark::State& state)
{
    Step_Problem p(sizes[state.range(0)]);
    if (!p.ds) return state.SkipWithError("the problem could not be set up");
    const LS_Method& ls = p.ds->LS_method;
    p.ds->cpu_vendor = int32_t(state.range(1));
    CG_System system;
    system.data_norm = 1;
    system.weights = p.ds->rd_res;
    system.J = p.J.data();
    system.rows = p.rows;
    system.n = p.n;
    system.M = ls.filter_val;
    system.rowptr = ls.filter_rowptr;
    system.col = ls.filter_col;
    if (!system.Prepare(*p.ds)) return state.SkipWithError("work vectors");
    std::vector<float> v(size_t(p.n), 1.0f), y(size_t(p.n));
    p.base_mib = double(Resident_Memory()) / mib;
    Reset_Peak_Resident_Memory();
    for (auto _ : state) {
        Jacobian_Vector_Product(system, v.data(), y.data());
        benchmark::DoNotOptimize(y.data());
    }
    system.Release();
    state.SetLabel(state.range(1) ? "own kernels" : "SGEMV");
    Size_Counters(state, p, 4.0 * p.rows * p.n);
}

void BM_Step_Direct(benchmark::State& state)
{
    Step_Problem p(sizes[state.range(0)]);
    if (!p.ds) return state.SkipWithError("the problem could not be set up");
    p.ds->LS_method.incomplete_solve = 0;
    p.Drop_Matrices();
    p.base_mib = double(Resident_Memory()) / mib;
    Reset_Peak_Resident_Memory();
    for (auto _ : state)
        if (p.Solve() != 0) state.SkipWithError("the direct step failed");
    Size_Counters(state, p, double(p.rows) * p.n * p.n + double(p.n) * p.n * p.n / 3.0);
}

void BM_Step_CG(benchmark::State& state)
{
    Step_Problem p(sizes[state.range(0)]);
    if (!p.ds) return state.SkipWithError("the problem could not be set up");
    p.ds->LS_method.incomplete_solve = 2;
    p.ds->cpu_vendor = int32_t(state.range(1));
    p.Drop_Matrices();
    p.base_mib = double(Resident_Memory()) / mib;
    Reset_Peak_Resident_Memory();
    for (auto _ : state)
        if (p.Solve() != 0) state.SkipWithError("the conjugate-gradient step failed");
    const int32_t iterations = p.ds->LS_method.cg_iterations;
    state.counters["cg_iterations"] = iterations;
    state.SetLabel(state.range(1) ? "own kernels" : "SGEMV");
    Size_Counters(state, p, 4.0 * p.rows * p.n * (iterations + 1));
}

void Sizes(benchmark::internal::Benchmark* b)
{
    for (int64_t s = 0; s < int64_t(std::size(sizes)); ++s) b->Args({s});
}

void Sizes_Roads(benchmark::internal::Benchmark* b)
{
    for (int64_t s = 0; s < int64_t(std::size(sizes)); ++s)
        for (int64_t road : {0, 1}) b->Args({s, road});
}

} // namespace

BENCHMARK(BM_Normal_Equations)->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Cholesky)->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_CG_Iteration)->Apply(Sizes_Roads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Step_Direct)->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Step_CG)->Apply(Sizes_Roads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
