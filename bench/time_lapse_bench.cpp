// The time-lapse least-squares step for growing N cells x T surveys: a random Jacobian block
// of 2 N rows per survey in "gradtime.bin", random residuals, the roughness matrix with the
// time filter merged in, the right-hand side, then the step by both roads.
//
// - BM_Time_Filter: the time operator's TᵀWT (L1 time weights, asymmetric barrier rows) and
//   its merge into the spatial matrix; it should grow linearly in N T (time per parameter
//   in `ns_per_parameter`).
// - BM_Step_Band and BM_Step_CG: the whole solve as the inversion calls it, the band
//   Cholesky road (DSYRK per survey, DPBTRF / DPBTRS on n x (N + 1) doubles) against the
//   time-lapse conjugate gradients (all blocks in memory), with the CG iteration count.
// `peak_MiB` is the peak resident memory of the process during the timed part (reset before
// it), `base_MiB` the resident memory before it. The steps run without the asymmetric
// constraint (band width N + 1). Run with OMP_WAIT_POLICY=passive.
#include "core/data_set.h"
#include "inversion/least_squares_solve.h"
#include "inversion/roughness_filters.h"

#include "platform/memory.h"
#include "platform/system_info.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

struct Time_Size {
    int nx, ny, nz, T;
};
const Time_Size filter_sizes[] = {{10, 10, 5, 3}, {20, 10, 5, 3}, {20, 20, 5, 3}, {20, 20, 10, 3}, {20, 20, 10, 6}};
const Time_Size step_sizes[] = {{10, 10, 5, 3}, {20, 10, 5, 4}};
constexpr double mib = 1024.0 * 1024.0;

struct Time_Problem {
    Data_Set* ds = nullptr;
    int32_t N = 0, n = 0, T = 0, rows = 0;
    std::vector<float> residual, limit_reference, step;
    std::vector<double> rhs;
    double base_mib = 0;

    explicit Time_Problem(const Time_Size& s, bool jacobian)
    {
        ds = Create_Data_Set();
        if (ds && !Build(s, jacobian)) {
            Destroy_Data_Set(ds);
            ds = nullptr;
        }
    }
    bool Build(const Time_Size& s, bool jacobian)
    {
        ds->Data_lim_sys = ds->System_config.limits;
        if (ds->Allocate_Data_Set_Arrays() != 0) return false;
        const std::string folder = (std::filesystem::temp_directory_path() / "kelvora_time_lapse_bench").string();
        std::filesystem::create_directories(folder);
        ds->Set_Temporary_File_Names((folder + "/").c_str());
        Model_Grid& g = ds->Model_grid;
        g.nblockx = s.nx;
        g.nblocky = s.ny;
        g.nlayers = g.nblockz = s.nz;
        g.nmodel_blocks = N = s.nx * s.ny * s.nz;
        ds->ntime = T = s.T;
        n = N * T;
        rows = 2 * N;
        ds->mdata = rows;
        ds->mdata_time_total = rows * T;
        for (int32_t t = 0; t < T; ++t) ds->time_lapse_inv.series_count[t] = rows;
        if (int64_t(n) + 1 > ds->Data_lim_sys.nmodel_max) return false;
        for (float** a : {&ds->rt_trans, &ds->rt_ref, &ds->cell_fix_weight})
            if (!(*a = Allocate_Array<float>(size_t(n) + 1))) return false;
        ds->rd_res = Allocate_Array<float>(size_t(rows) * T + 1);
        LS_Method& ls = ds->LS_method;
        ls.time_constraint_type = 2;
        if (!ds->rd_res || Set_Filter_Arrays(*ds) != 0) return false;
        std::mt19937 random(3);
        std::normal_distribution<float> normal(0.0f, 1.0f);
        for (int32_t i = 0; i < n; ++i) {
            ds->rt[i] = std::exp(4.6f + 0.5f * normal(random));
            ds->rt_trans[i] = std::log(ds->rt[i]);
            ds->rt_ref[i] = std::log(100.0f);
            ds->cell_fix_weight[i] = 1.0f;
        }
        Time_Lapse& tl = ds->time_lapse_inv;
        // The filter build takes the barrier rows; the steps are timed without them, whose
        // coupling of the first survey with every later one would widen the band to N (T - 1).
        tl.type_asymmetric_constraint = jacobian ? 0 : 1;
        tl.barrier_used = jacobian ? 0 : 1;
        tl.time_direction_type = 1;
        tl.power_penalty_exponent = 2.0f;
        if (ds->Impose_Barrier_Functions(ds->rt, 0) != 0) return false;
        ls.use_reference_model = 1;
        if (Filters(2) != 0) return false;
        if (!jacobian) return true;
        // Sensitivities fade with depth, as in a survey.
        const int32_t layer = s.nx * s.ny;
        std::vector<float> J(size_t(rows) * N);
        FILE* f = std::fopen(ds->gradtime, "wb");
        if (!f) return false;
        for (int32_t t = 0; t < T; ++t) {
            for (int32_t i = 0; i < rows; ++i)
                for (int32_t j = 0; j < N; ++j)
                    J[size_t(i) * N + j] = normal(random) * std::pow(0.6f, float(j / layer)) / std::sqrt(float(rows));
            if (std::fwrite(J.data(), 4, J.size(), f) != J.size()) {
                std::fclose(f);
                return false;
            }
        }
        if (std::fclose(f) != 0) return false;
        residual.resize(size_t(rows) * T + 1);
        for (float& v : residual) v = 0.1f * normal(random);
        rhs.assign(size_t(n), 0.0);
        if (Calculate_RHS(*ds, 1, 0.1f, ds->grrowt, n, rows * T, residual.data(), nullptr, rhs.data(), 0) != 0)
            return false;
        limit_reference.assign(size_t(n), 100.0f);
        step.assign(size_t(n), 0.0f);
        return true;
    }
    int32_t Filters(int32_t time_norm)
    {
        LS_Method& ls = ds->LS_method;
        ls.time_constraint_type = time_norm;
        return ds->Calculate_Roughness_Filters(ds->rt_trans, ls.epsm, 0, ls.filter_val, 1, std::log(100.0f), 0.05f, 0.1f,
                                               0.2f, 0, ds->rt_ref);
    }
    ~Time_Problem()
    {
        if (!ds) return;
        std::filesystem::remove(ds->gradtime);
        std::filesystem::remove(ds->hessarra);
        Destroy_Data_Set(ds);
    }
    int32_t Solve()
    {
        return ds->Solve_Constrained_Least_Squares_Equation(ds->rt_ref, 1, ds->rd_res, ds->grrowt, rows, 0,
                                                            limit_reference.data(), 0, ds->cell_fix_weight,
                                                            rhs.data(), ds->rt, step.data(), 0.1f, nullptr);
    }
};

void Counters(benchmark::State& state, const Time_Problem& p)
{
    state.counters["cells"] = p.N;
    state.counters["surveys"] = p.T;
    state.counters["parameters"] = p.n;
    state.counters["peak_MiB"] = double(Peak_Resident_Memory()) / mib;
    state.counters["base_MiB"] = p.base_mib;
}

void BM_Time_Filter(benchmark::State& state)
{
    Time_Problem p(filter_sizes[state.range(0)], false);
    if (!p.ds) return state.SkipWithError("the problem could not be set up");
    p.base_mib = double(Resident_Memory()) / mib;
    Reset_Peak_Resident_Memory();
    for (auto _ : state) {
        state.PauseTiming();
        p.Filters(0); // the spatial matrix alone, which the merge then extends
        p.ds->LS_method.time_constraint_type = 2;
        state.ResumeTiming();
        if (Set_Filter_Time(*p.ds, p.ds->rt_trans) != 0 ||
            Merge_Time_Lapse_Filters(*p.ds, p.ds->LS_method.filter_val, 0.2f) != 0)
            state.SkipWithError("time filter failed");
    }
    Counters(state, p);
    state.counters["ns_per_parameter"] =
        benchmark::Counter(double(p.n) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Step(benchmark::State& state, int32_t method)
{
    Time_Problem p(step_sizes[state.range(0)], true);
    if (!p.ds) return state.SkipWithError("the problem could not be set up");
    p.ds->LS_method.incomplete_solve = method;
    p.base_mib = double(Resident_Memory()) / mib;
    Reset_Peak_Resident_Memory();
    for (auto _ : state)
        if (p.Solve() != 0) state.SkipWithError("the step failed");
    Counters(state, p);
    if (method == 0) state.counters["band_width"] = p.ds->band_width;
    if (method == 2) state.counters["cg_iterations"] = p.ds->LS_method.cg_iterations;
    // The two roads solve the same system: the difference of their steps is reported by the
    // road that runs second.
    static std::vector<float> band_steps[std::size(step_sizes)];
    std::vector<float>& band_step = band_steps[state.range(0)];
    if (method == 0) band_step = p.step;
    if (method == 2 && band_step.size() == p.step.size()) {
        double difference = 0, scale = 0;
        for (size_t i = 0; i < p.step.size(); ++i) {
            difference = std::max(difference, double(std::fabs(p.step[i] - band_step[i])));
            scale = std::max(scale, double(std::fabs(band_step[i])));
        }
        state.counters["relative_difference_to_band"] = scale > 0 ? difference / scale : 0;
    }
}

void BM_Step_Band(benchmark::State& state) { BM_Step(state, 0); }
void BM_Step_CG(benchmark::State& state) { BM_Step(state, 2); }

void Filter_Sizes(benchmark::internal::Benchmark* b)
{
    for (int64_t s = 0; s < int64_t(std::size(filter_sizes)); ++s) b->Args({s});
}

void Step_Sizes(benchmark::internal::Benchmark* b)
{
    for (int64_t s = 0; s < int64_t(std::size(step_sizes)); ++s) b->Args({s});
}

} // namespace

BENCHMARK(BM_Time_Filter)->Apply(Filter_Sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Step_Band)->Apply(Step_Sizes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Step_CG)->Apply(Step_Sizes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
