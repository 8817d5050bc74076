// The wavelet-compressed Jacobian against the whole one, in the same run:
// - BM_Wavelet_Forward / BM_Wavelet_Inverse: the multilevel Daubechies-4 transform of one row
//   of n2 values with the plain steps (road 0) and the vectorised ones (road 1: SSE forward,
//   FMA inverse);
// - BM_Compress_Jacobian: compressing the Jacobian file of a problem (kept fraction as a
//   counter) at cut-off 0.01;
// - BM_Step: one conjugate-gradient step as the inversion calls it on the whole Jacobian
//   (cut 0) and on the compressed one at cut-off 0.01 (cut 1) and 0.001 (cut 2), with the
//   iteration count, the kept fraction and the step's relative difference from the whole one.
// Sizes grow from 500 cells x 2,000 rows to 4,000 cells x 16,000 rows; the Jacobian is smooth
// (Gaussian bumps fading with depth) as sensitivities are. `peak_MiB` is the peak resident
// memory of the timed part. Run with OMP_WAIT_POLICY=passive, as the program runs.
#include "core/data_set.h"
#include "inversion/least_squares_solve.h"
#include "inversion/roughness_filters.h"
#include "jacobian/wavelet_compression.h"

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

struct Size {
    int nx, ny, nz;
};
const Size sizes[] = {{10, 10, 5}, {20, 10, 10}, {20, 20, 10}};
// The second argument of BM_Step indexes this table. Entry 0 stands for the whole Jacobian and is
// never handed to Compress.
const float cuts[] = {0.0f, 0.01f, 0.001f};
constexpr double mib = 1024.0 * 1024.0;

// One synthetic inversion problem with its Jacobian on disk. It owns `ds`; a null `ds` after
// construction means the set-up failed, so callers must test it before using any other method.
// Step needs nothing further for the whole Jacobian, but Compress has to run before Step(1) and
// before Kept.
struct Problem {
    Data_Set* ds = nullptr;
    int32_t n = 0, rows = 0;
    std::vector<float> residual, limit_reference, step;
    std::vector<double> rhs;

    explicit Problem(const Size& s)
    {
        ds = Create_Data_Set();
        if (ds && !Build(s)) {
            Destroy_Data_Set(ds);
            ds = nullptr;
        }
    }
    // Returns false at the first step that fails and leaves the clean-up of `ds` to the
    // constructor.
    bool Build(const Size& s)
    {
        ds->Data_lim_sys = ds->System_config.limits;
        if (ds->Allocate_Data_Set_Arrays() != 0) return false;
        const std::string folder = (std::filesystem::temp_directory_path() / "kelvora_wavelet_bench").string();
        std::filesystem::create_directories(folder);
        ds->Set_Temporary_File_Names((folder + "/").c_str());
        Model_Grid& g = ds->Model_grid;
        g.nblockx = s.nx;
        g.nblocky = s.ny;
        // Grid lines bound the cells, so there is one more line than cells each way: 10 cells lie
        // between 11 lines.
        g.ngridx = s.nx + 1;
        g.ngridy = s.ny + 1;
        g.nlayers = g.nblockz = s.nz;
        g.nmodel_blocks = n = s.nx * s.ny * s.nz;
        rows = 4 * n;
        ds->mdata = ds->mdata_time_total = rows;
        for (float** a : {&ds->rt_trans, &ds->rt_ref, &ds->cell_fix_weight})
            if (!(*a = Allocate_Array<float>(static_cast<size_t>(n) + 1))) return false;
        ds->rd_res = Allocate_Array<float>(static_cast<size_t>(rows) + 1);
        ds->LS_method.diagonal = Allocate_Array<double>(static_cast<size_t>(n) + 3);
        ds->Allocate_Sens_Reso_Arrays(n + 2);
        if (!ds->rd_res || !ds->LS_method.diagonal || Set_Filter_Arrays(*ds) != 0) return false;
        // The fixed seed gives every case of one size the same model, Jacobian and residuals, so
        // times and steps can be compared between cuts and roads.
        std::mt19937 random(3);
        std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
        for (int32_t i = 0; i < n; ++i) {
            // The exponent stays within 4.6 ± 0.25, so the values lie between about 77 and 128,
            // scattered around the reference value of 100.
            ds->rt[i] = std::exp(4.6f + 0.5f * (uniform(random) - 0.5f));
            ds->rt_trans[i] = std::log(ds->rt[i]);
            ds->rt_ref[i] = std::log(100.0f);
            ds->cell_fix_weight[i] = 1.0f;
        }
        LS_Method& ls = ds->LS_method;
        ls.use_reference_model = 1;
        ls.incomplete_solve = 2;
        ls.scale_cg = 1;
        // Has to follow the loop above, because the filters are computed from `rt_trans` and
        // `rt_ref`.
        if (ds->Calculate_Roughness_Filters(ds->rt_trans, ls.epsm, 0, ls.filter_val, 1, std::log(100.0f), 0.05f, 0.3f,
                                            0, 0, ds->rt_ref) != 0)
            return false;
        // The file holds raw 4-byte floats, one row of n values after another, without a header.
        // Compress and Step both pass this same name on.
        FILE* f = std::fopen(ds->grrowt, "wb");
        if (!f) return false;
        std::vector<float> row(static_cast<size_t>(n));
        bool written = true;
        for (int32_t r = 0; r < rows && written; ++r) {
            // Each row gets its own bump: a centre anywhere over the grid and a width from 1.5 to
            // 4.5 cells.
            const float cx = s.nx * uniform(random), cy = s.ny * uniform(random), width = 1.5f + 3 * uniform(random);
            for (int32_t k = 0; k < s.nz; ++k)
                for (int32_t j = 0; j < s.ny; ++j)
                    for (int32_t i = 0; i < s.nx; ++i) {
                        // Distances run from the cell's centre, with depth counted from the top of
                        // the grid. For width 1.5, straight below the bump's centre, layer 0 gives
                        // exp(-0.25 / 2.25) = 0.89, while layer 2 gives exp(-6.25 / 2.25) * 0.49 =
                        // 0.03.
                        const float dx = i + 0.5f - cx, dy = j + 0.5f - cy, dz = k + 0.5f;
                        // x runs fastest, then y, then the layer: in a 10 x 10 x 5 grid, i = 3, j
                        // = 2, k = 1 lands at (1 * 10 + 2) * 10 + 3 = 123.
                        row[static_cast<size_t>((k * s.ny + j) * s.nx + i)] =
                            std::exp(-(dx * dx + dy * dy + dz * dz) / (width * width)) * std::pow(0.7f, float(k));
                    }
            written = std::fwrite(row.data(), 4, row.size(), f) == row.size();
        }
        // The close comes first in the test so that the file is closed after a short write too;
        // buffered data may also fail only at the close.
        if (std::fclose(f) != 0 || !written) return false;
        residual.resize(static_cast<size_t>(rows) + 1);
        std::normal_distribution<float> normal(0.0f, 1.0f);
        for (float& v : residual) v = 0.1f * normal(random);
        rhs.assign(static_cast<size_t>(n), 0.0);
        limit_reference.assign(static_cast<size_t>(n), 100.0f);
        step.assign(static_cast<size_t>(n), 0.0f);
        return true;
    }
    ~Problem()
    {
        if (!ds) return;
        // The names are kept in `ds`, so the files go before it is destroyed. Removing a file that
        // does not exist is no error, which covers cases that never compressed.
        for (const char* f : {ds->grrowt, ds->gradcomp, ds->gradcomp_i}) std::filesystem::remove(f);
        Destroy_Data_Set(ds);
    }
    int32_t Compress(float cut)
    {
        ds->LS_method.cut_off = cut;
        return Compress_Jacobian_File_One_Inv(*ds, rows, ds->grrowt, nullptr);
    }
    // Rebuilds the right-hand side on every call, so its cost is part of the timed step. The
    // compression flag is set before both calls; the result replaces `step`, and a nonzero return
    // means failure.
    int32_t Step(int32_t compressed)
    {
        LS_Method& ls = ds->LS_method;
        ls.data_compression = compressed;
        if (Calculate_RHS(*ds, 0, 0.1f, ds->grrowt, n, rows, residual.data(), nullptr, rhs.data(), 0) != 0) return 1;
        return ds->Solve_Constrained_Least_Squares_Equation(ds->rt_ref, 0, ds->rd_res, ds->grrowt, rows, 0,
                                                            limit_reference.data(), 0, ds->cell_fix_weight,
                                                            rhs.data(), ds->rt, step.data(), 0.3f, nullptr);
    }
    // Kept coefficients of all rows over rows times n2, the transformed row length, not over rows
    // times cells. With 2,000 rows of 512 values, 102,400 kept coefficients give 0.1.
    double Kept() const { return double(ds->LS_method.numwave[rows]) / (double(rows) * ds->LS_method.n2); }
};

// Direction 0 is forward and 1 inverse; the plain and vectorised roads are chosen by the second
// argument.
void Transform(benchmark::State& state, int32_t direction)
{
    const int32_t n = int32_t(state.range(0));
    const int32_t road = int32_t(state.range(1));
    if (road == 1 && !(direction == 0 ? Wavelet_Forward_Simd_Available() : Wavelet_Inverse_Simd_Available()))
        return state.SkipWithError("no vectorised step on this processor");
    std::mt19937 random(1);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::vector<float> x(static_cast<size_t>(n)), work(static_cast<size_t>(n));
    for (float& v : x) v = normal(random);
    const Wavelet_Record forward = Wavelet_Forward_Record(), inverse = Wavelet_Inverse_Record();
    // The row is transformed in place and not refilled, so each pass works on the output of the
    // one before.
    for (auto _ : state) {
        if (direction == 0) Wavelet_Transform_Row(road, x.data(), n, forward);
        else if (road == 1) wave_d4_inverse_simd(inverse.r, x.data(), n, work.data());
        else Wavelet_Transform_D4(x.data(), n, 1);
        benchmark::DoNotOptimize(x.data());
    }
    state.SetLabel(road ? (direction ? "FMA" : "SSE") : "plain");
    // The library multiplies n by the iterations and divides by the time: 1,024 values, 1,000
    // times in 2 ms, make 512 million per second.
    state.counters["values/s"] = benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Wavelet_Forward(benchmark::State& state) { Transform(state, 0); }
void BM_Wavelet_Inverse(benchmark::State& state) { Transform(state, 1); }

void BM_Compress_Jacobian(benchmark::State& state)
{
    Problem p(sizes[state.range(0)]);
    if (!p.ds) return state.SkipWithError("the problem could not be set up");
    // Selects the plain or the SSE forward transform inside the compression.
    p.ds->use_asm_amd = int32_t(state.range(1));
    Reset_Peak_Resident_Memory();
    for (auto _ : state)
        if (p.Compress(0.01f) != 0) state.SkipWithError("compression failed");
    state.SetLabel(state.range(1) ? "SSE forward" : "plain");
    state.counters["rows"] = p.rows;
    state.counters["cells"] = p.n;
    state.counters["kept"] = p.Kept();
    state.counters["peak_MiB"] = double(Peak_Resident_Memory()) / mib;
}

void BM_Step(benchmark::State& state)
{
    Problem p(sizes[state.range(0)]);
    if (!p.ds) return state.SkipWithError("the problem could not be set up");
    const int32_t cut = int32_t(state.range(1));
    // The whole step first, as the reference of the difference.
    if (p.Step(0) != 0) return state.SkipWithError("the whole-Jacobian step failed");
    // A copy, since the next Step overwrites `p.step`.
    const std::vector<float> whole = p.step;
    // Compression stays outside the timed loop; BM_Compress_Jacobian measures it.
    if (cut > 0 && p.Compress(cuts[cut]) != 0) return state.SkipWithError("compression failed");
    Reset_Peak_Resident_Memory();
    // Both cut-offs pass 1 here; they differ only in what Compress prepared.
    for (auto _ : state)
        if (p.Step(cut > 0) != 0) state.SkipWithError("the step failed");
    // Relative difference in the Euclidean norm: a whole step (3, 4) against (3, 4.5) gives
    // sqrt(0.25 / 25) = 0.1. For cut 0 it compares two runs of the same whole step.
    double d = 0, s = 0;
    for (int32_t i = 0; i < p.n; ++i) {
        d += double(p.step[static_cast<size_t>(i)] - whole[static_cast<size_t>(i)]) * (p.step[static_cast<size_t>(i)] - whole[static_cast<size_t>(i)]);
        s += double(whole[static_cast<size_t>(i)]) * whole[static_cast<size_t>(i)];
    }
    state.SetLabel(cut == 0 ? "whole Jacobian" : cut == 1 ? "compressed 0.01" : "compressed 0.001");
    state.counters["rows"] = p.rows;
    state.counters["cells"] = p.n;
    // Without compression there are no counts for Kept to read, so the fraction is given as 1.
    state.counters["kept"] = cut > 0 ? p.Kept() : 1.0;
    state.counters["cg_iterations"] = p.ds->LS_method.cg_iterations;
    state.counters["step_difference"] = std::sqrt(d / s);
    state.counters["peak_MiB"] = double(Peak_Resident_Memory()) / mib;
}

void Rows(benchmark::internal::Benchmark* b)
{
    for (int64_t n : {1 << 10, 1 << 14, 1 << 18})
        for (int64_t road : {0, 1}) b->Args({n, road});
}

void Sizes_Roads(benchmark::internal::Benchmark* b)
{
    for (int64_t s = 0; s < int64_t(std::size(sizes)); ++s)
        for (int64_t road : {0, 1}) b->Args({s, road});
}

void Sizes_Cuts(benchmark::internal::Benchmark* b)
{
    for (int64_t s = 0; s < int64_t(std::size(sizes)); ++s)
        for (int64_t cut : {0, 1, 2}) b->Args({s, cut});
}

} // namespace

BENCHMARK(BM_Wavelet_Forward)->Apply(Rows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Wavelet_Inverse)->Apply(Rows)->Unit(benchmark::kMicrosecond);
// One fixed iteration keeps the library from calling the function again with larger counts, which
// would rebuild the whole problem each time.
BENCHMARK(BM_Compress_Jacobian)->Apply(Sizes_Roads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Step)->Apply(Sizes_Cuts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
