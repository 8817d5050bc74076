// The block Cholesky solver against the PARDISO road (the program's pardiso call: MKL's PARDISO
// in the default build, MUMPS in the fallback build) and, in the fallback build, CHOLMOD, on
// one capacitance matrix from the program's own assembly: the adaptive mesh of a grid survey (a
// point electrode on every grid-line crossing), flat ground, 100 ohm m, about half a million
// nodes. CHOLMOD takes its BLAS from the system's alternative (OpenBLAS), which cannot share a
// process with MKL's: the default build leaves it out.
//
// All in one run, at 1, 4, 8 and 16 threads (OpenMP for the block solver, for MKL's PARDISO
// through iparm[2] and for the MUMPS road's ordering, whose dense library runs on one thread as
// in the program; the BLAS threads for CHOLMOD):
// - block solver (single precision): ordering (graph and nested dissection), symbolic
//   factorisation, numeric factorisation at the highest kernel level this processor has;
// - the PARDISO road (nested dissection, single precision, the program's iparm): analysis,
//   factorisation, and the solve of one block of 64 point sources (`us_per_source`);
// - CHOLMOD (supernodal, nested dissection): analysis, factorisation. CHOLMOD has no single
//   precision: it factors in double, so it moves twice the bytes per value.
// Counters: set_s (block solver: graph, ordering, symbolic factorisation and value copy;
// the others: analysis), factor_s, GFLOPs (sum over the columns of L of the squared column
// length, the same figure for all three, divided by the factorisation time), factor_MiB
// (values of L), peak_MiB (the process's peak resident memory during the case), cpu_s (the
// processor time of set-up and factorisation, all threads together). The solve
// cases give the time per source (us_per_source) for blocks of 4 to 128 right-hand sides,
// one block per thread, full forward and back substitution; the complex solve cases the same
// for blocks of 4 to 32 on the factor of the matrix made complex (a chargeable ground).
#include "grid_survey.h"

#include "core/data_set.h"
#include "forward/block_solver.h"
#include "forward/trisolve_kernels.h"

#include "platform/blas_threads.h"
#include "platform/memory.h"
#include "platform/pardiso.h"
#include "platform/system_info.h"

#include <benchmark/benchmark.h>
#if !KELVORA_MKL
#include <cholmod.h>
#endif
#include <omp.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double mib = 1024.0 * 1024.0;

// Solve cases registered and not yet run (a filter that skips some keeps the factor to the end).
int solve_cases_left[2] = {0, 0}; // real, complex

// The matrix: 1-based upper-triangle CSR as the program hands it to its solvers.
struct Capacitance_Matrix {
    int64_t n = 0;
    std::vector<int64_t> ia, ja;
    std::vector<float> a;
    double flops = 0; // sum of squared column lengths of L (from the block solver's structure)
    std::string label;
};

// Electrode grid of the survey; KELVORA_BENCH_GRID=NXxNY overrides it.
void Grid_Size(int& nx, int& ny)
{
    nx = 60;
    ny = 60;
    if (const char* e = std::getenv("KELVORA_BENCH_GRID")) std::sscanf(e, "%dx%d", &nx, &ny);
}

// Reads the grid survey, builds its mesh and assembles the matrix with the program's own
// steps; empty when a step failed.
Capacitance_Matrix Build_Matrix()
{
    Capacitance_Matrix m;
    int nx = 0, ny = 0;
    Grid_Size(nx, ny);
    Data_Set* ds = Read_Grid_Survey(nx, ny, 0);
    if (!ds) return m;
    const bool ok = Assemble_Uniform_Model_Matrix(*ds);
    const SemiStructured& ss = ds->Semistructured;
    if (ok) {
        const CooMatrix64& c = ss.coomatrix64;
        m.n = ss.number_nodes_ss;
        m.ia.assign(c.ia, c.ia + m.n + 1);
        m.ja.assign(c.ja, c.ja + m.ia[m.n] - 1);
        m.a.assign(c.a, c.a + m.ia[m.n] - 1);
        m.label = std::to_string(nx) + "x" + std::to_string(ny) + " grid, " + std::to_string(m.n) + " nodes";
    }
    Destroy_Data_Set(ds);
    return m;
}

std::unique_ptr<SemiStructured> Mesh_Copy(const Capacitance_Matrix& m, bool complex_values = false);

// The flop figure of the matrix, from the structure of one block factorisation made before
// any case runs, so every case, in any order or filter, divides by the same figure.
void Count_Flops(Capacitance_Matrix& m)
{
    auto mesh = Mesh_Copy(m);
    float set_ms = 0, fac_ms = 0;
    if (Block_Solver_Factor(*mesh, 2048, Block_Solver_Processor_Level(), "bench", "bench", set_ms, fac_ms) != 0)
        return;
    const Blkfct_Solver& f = mesh->Blkfct;
    for (int64_t j = 0; j < f.neqns_ll; ++j) {
        const double c = double(f.lnz_start[j + 1] - f.lnz_start[j]);
        m.flops += c * c;
    }
}

Capacitance_Matrix& Matrix()
{
    static Capacitance_Matrix m = [] {
        Capacitance_Matrix built = Build_Matrix();
        if (built.n > 0) Count_Flops(built);
        return built;
    }();
    return m;
}

// Kernel level and cache size of the block solver: the highest level this processor has and
// 2,048 KB, or KELVORA_BENCH_LEVEL and KELVORA_BENCH_CACHE_KB.
int32_t Bench_Level()
{
    const char* e = std::getenv("KELVORA_BENCH_LEVEL");
    return e ? Block_Solver_Level(std::atoi(e)) : Block_Solver_Processor_Level();
}

int64_t Bench_Cache_Kb()
{
    const char* e = std::getenv("KELVORA_BENCH_CACHE_KB");
    return e ? std::atoll(e) : 2048;
}

void Set_Threads(int threads)
{
    omp_set_num_threads(threads);
    Set_BLAS_Threads(threads);
}

// The PARDISO road as the program runs it: the OpenMP threads (MKL's PARDISO threads, or the
// MUMPS road's ordering processes) and the dense library on one thread, unless the user chose
// a count. Given every
// thread, the library's pool spins after each of MUMPS's many small calls and the
// factorisation takes many times longer.
void Set_Program_Threads(int threads)
{
    omp_set_num_threads(threads);
    if (!BLAS_Threads_Chosen_By_User()) Set_BLAS_Threads(1);
}

double Seconds_Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A bare mesh object holding a copy of the matrix, ready for the block road. The complex copy
// is the matrix of a uniformly chargeable ground: every value times (1 - 0.01 i).
std::unique_ptr<SemiStructured> Mesh_Copy(const Capacitance_Matrix& m, bool complex_values)
{
    auto mesh = std::make_unique<SemiStructured>();
    mesh->number_nodes_ss = static_cast<int32_t>(m.n);
    CooMatrix64& c = mesh->coomatrix64;
    c.ia = Allocate_Array<int64_t>(m.ia.size());
    c.ja = Allocate_Array<int64_t>(m.ja.size() + 1);
    std::memcpy(c.ia, m.ia.data(), m.ia.size() * 8);
    std::memcpy(c.ja, m.ja.data(), m.ja.size() * 8);
    if (complex_values) {
        mesh->ipcmplx = 1;
        c.a_cmplx = Allocate_Array<float>(2 * m.a.size() + 2);
        for (size_t k = 0; k < m.a.size(); ++k) {
            c.a_cmplx[2 * k] = m.a[k];
            c.a_cmplx[2 * k + 1] = -0.01f * m.a[k];
        }
    } else {
        c.a = Allocate_Array<float>(m.a.size() + 1);
        std::memcpy(c.a, m.a.data(), m.a.size() * 4);
    }
    const char* tmp = std::getenv("TMPDIR");
    std::snprintf(mesh->Blkfct.structure_file, sizeof mesh->Blkfct.structure_file, "%s/kelvora_bench_nodesfile.bin",
                  tmp ? tmp : "/tmp");
    return mesh;
}

void Common_Counters(benchmark::State& state, double set_s, double factor_s, double values_bytes)
{
    const Capacitance_Matrix& m = Matrix();
    state.counters["set_s"] = set_s;
    state.counters["factor_s"] = factor_s;
    state.counters["GFLOPs"] = m.flops / factor_s * 1e-9;
    state.counters["factor_MiB"] = values_bytes / mib;
    state.counters["peak_MiB"] = double(Peak_Resident_Memory()) / mib;
    state.SetLabel(m.label);
}

void Block_Factor(benchmark::State& state)
{
    const Capacitance_Matrix& m = Matrix();
    if (m.n == 0) {
        state.SkipWithError("the matrix could not be built");
        return;
    }
    const int threads = int(state.range(0));
    Set_Threads(threads);
    const int32_t level = Bench_Level();
    for (auto _ : state) {
        auto mesh = Mesh_Copy(m);
        Reset_Peak_Resident_Memory();
        float set_ms = 0, fac_ms = 0;
        const auto start = std::chrono::steady_clock::now();
        const double cpu0 = Process_Seconds();
        if (Block_Solver_Factor(*mesh, Bench_Cache_Kb(), level, "bench", "bench factorization", set_ms, fac_ms) != 0) {
            state.SkipWithError("the block factorisation failed");
            return;
        }
        const double total = Seconds_Since(start);
        const Blkfct_Solver& f = mesh->Blkfct;
        state.SetIterationTime(total);
        Common_Counters(state, set_ms / 1000.0, fac_ms / 1000.0, double(f.nofnz) * 4);
        state.counters["level"] = level;
        state.counters["cpu_s"] = Process_Seconds() - cpu0;
        state.counters["supernodes"] = double(f.nsuper);
    }
}

template <bool Complex>
void Solve_Blocks(benchmark::State& state)
{
    const Capacitance_Matrix& m = Matrix();
    const int threads = int(state.range(0)), w = int(state.range(1));
    Set_Threads(threads);
    const int32_t level = Block_Solver_Processor_Level();
    // One factor serves every solve case of its kind; the last case releases it, so that it
    // does not stay resident under the figures of whatever runs after.
    static std::unique_ptr<SemiStructured> mesh;
    struct Release_After_Last {
        ~Release_After_Last()
        {
            if (--solve_cases_left[Complex] == 0) mesh.reset();
        }
    } release;
    if (!mesh && m.n > 0) {
        mesh = Mesh_Copy(m, Complex);
        float set_ms = 0, fac_ms = 0;
        if (Block_Solver_Factor(*mesh, 2048, level, "bench", "bench", set_ms, fac_ms) != 0) mesh.reset();
    }
    if (!mesh) {
        state.SkipWithError("the block factorisation failed");
        return;
    }
    const Blkfct_Solver& f = mesh->Blkfct;
    std::vector<float> area(size_t(threads) * w * m.n), area_i(Complex ? area.size() : 0);
    for (auto _ : state) {
        std::fill(area.begin(), area.end(), 1.0f);
        std::fill(area_i.begin(), area_i.end(), 0.0f);
        const auto start = std::chrono::steady_clock::now();
#pragma omp parallel for schedule(static, 1)
        for (int b = 0; b < threads; ++b) {
            float* block = area.data() + size_t(b) * w * m.n;
            if constexpr (Complex)
                Solve_Block_Dispatch_Cmplx(level, 1, 1, block, area_i.data() + size_t(b) * w * m.n, w, m.n,
                                           f.sub_start, f.lindx, f.lnz_start, f.lnz, f.lnz_i);
            else
                Solve_Block_Dispatch_Real(level, 1, 1, block, w, m.n, f.sub_start, f.lindx, f.lnz_start, f.lnz);
        }
        const double seconds = Seconds_Since(start);
        state.SetIterationTime(seconds);
        state.counters["us_per_source"] = seconds / (threads * w) * 1e6;
    }
    state.SetLabel(m.label);
}

void Block_Solve(benchmark::State& state) { Solve_Blocks<false>(state); }
void Block_Solve_Cmplx(benchmark::State& state) { Solve_Blocks<true>(state); }

// The program's pardiso call with the program's parameters (CooMatrix64::Init_Pardiso) on
// `threads`: phases 11 and 22, then one block of point sources solved by phase 33.
void Pardiso_Road(benchmark::State& state)
{
    const Capacitance_Matrix& m = Matrix();
    const int threads = int(state.range(0));
    Set_Program_Threads(threads);
    constexpr int64_t sources = 64;
    std::vector<float> b(size_t(m.n) * sources), x(b.size());
    for (auto _ : state) {
        CooMatrix64 parameters; // the program's iparm, with the thread count set above
        void* pt[64] = {};
        int64_t* iparm = parameters.iparm;
        const int64_t maxfct = 1, mnum = 1, mtype = 2, msglvl = 0, n = m.n;
        int64_t nrhs = sources, error = 0, phase = 11, dummy = 0;
        std::vector<int64_t> perm(size_t(m.n));
        auto call = [&](int64_t p, void* rhs, void* solution) {
            phase = p;
            pardiso(pt, &maxfct, &mnum, &mtype, &phase, &n, m.a.data(), m.ia.data(), m.ja.data(), perm.data(), &nrhs,
                    iparm, &msglvl, rhs, solution, &error);
        };
        Reset_Peak_Resident_Memory();
        const double cpu0 = Process_Seconds();
        auto start = std::chrono::steady_clock::now();
        call(11, &dummy, &dummy);
        const double analysis = Seconds_Since(start);
        start = std::chrono::steady_clock::now();
        if (error == 0) call(22, &dummy, &dummy);
        const double factor = Seconds_Since(start);
        const double cpu = Process_Seconds() - cpu0;
        const int64_t entries = iparm[17];
        std::fill(b.begin(), b.end(), 0.0f);
        for (int64_t j = 0; j < sources; ++j) b[size_t(j * m.n + (j * 7919) % m.n)] = 1.0f;
        start = std::chrono::steady_clock::now();
        if (error == 0) call(33, b.data(), x.data());
        const double solve = Seconds_Since(start);
        const int64_t failed = error;
        call(-1, &dummy, &dummy);
        if (failed != 0) {
            state.SkipWithError("the PARDISO road failed");
            return;
        }
        state.SetIterationTime(analysis + factor);
        Common_Counters(state, analysis, factor, double(entries) * 4);
        state.counters["cpu_s"] = cpu;
        state.counters["us_per_source"] = solve / double(sources) * 1e6;
        state.SetLabel(std::string(KELVORA_MKL ? "MKL, " : "MUMPS, ") + m.label);
    }
}

#if !KELVORA_MKL
void Cholmod_Road(benchmark::State& state)
{
    const Capacitance_Matrix& m = Matrix();
    const int threads = int(state.range(0));
    Set_Threads(threads);
    cholmod_common c;
    cholmod_start(&c);
    c.nmethods = 1;
    c.method[0].ordering = CHOLMOD_METIS;
    c.postorder = 1;
    c.supernodal = CHOLMOD_SUPERNODAL;
    // The upper-triangle rows, read as columns, are the lower triangle in compressed columns.
    const int64_t nnz = m.ia[m.n] - 1;
    cholmod_sparse* A = cholmod_allocate_sparse(m.n, m.n, nnz, 1, 1, -1, CHOLMOD_REAL, &c);
    int* p = static_cast<int*>(A->p);
    int* i = static_cast<int*>(A->i);
    double* x = static_cast<double*>(A->x);
    for (int64_t k = 0; k <= m.n; ++k) p[k] = int(m.ia[k] - 1);
    for (int64_t k = 0; k < nnz; ++k) {
        i[k] = int(m.ja[k] - 1);
        x[k] = m.a[k];
    }
    for (auto _ : state) {
        Reset_Peak_Resident_Memory();
        const double cpu0 = Process_Seconds();
        auto start = std::chrono::steady_clock::now();
        cholmod_factor* L = cholmod_analyze(A, &c);
        const double analysis = Seconds_Since(start);
        start = std::chrono::steady_clock::now();
        const int ok = L ? cholmod_factorize(A, L, &c) : 0;
        const double factor = Seconds_Since(start);
        if (!ok || c.status != CHOLMOD_OK) {
            state.SkipWithError("CHOLMOD failed");
            cholmod_free_factor(&L, &c);
            break;
        }
        state.SetIterationTime(analysis + factor);
        Common_Counters(state, analysis, factor, c.lnz * 8);
        state.counters["cpu_s"] = Process_Seconds() - cpu0;
        state.counters["ordering"] = c.selected >= 0 ? double(c.method[c.selected].ordering) : -1;
        cholmod_free_factor(&L, &c);
    }
    cholmod_free_sparse(&A, &c);
    cholmod_finish(&c);
}
#endif

void Threads(benchmark::internal::Benchmark* b)
{
    for (int t : {1, 4, 8, 16}) b->Arg(t);
    b->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

void Widths(benchmark::internal::Benchmark* b)
{
    for (int t : {1, 16})
        for (int w : {4, 8, 16, 32, 64, 128}) {
            b->Args({t, w});
            ++solve_cases_left[0];
        }
    b->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
}

// Complex blocks come in widths 4 to 32 (Set_nrhs caps them there).
void Complex_Widths(benchmark::internal::Benchmark* b)
{
    for (int t : {1, 16})
        for (int w : {4, 8, 16, 32}) {
            b->Args({t, w});
            ++solve_cases_left[1];
        }
    b->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(Block_Factor)->Apply(Threads);
BENCHMARK(Pardiso_Road)->Apply(Threads);
#if !KELVORA_MKL
BENCHMARK(Cholmod_Road)->Apply(Threads);
#endif
BENCHMARK(Block_Solve)->Apply(Widths);
BENCHMARK(Block_Solve_Cmplx)->Apply(Complex_Widths);
