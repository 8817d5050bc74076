// A whole inversion of a synthetic survey over a 20 x 20 electrode grid through the
// "&Data set inversion" command, on the headless desktop: the direct Gauss-Newton road (normal
// equations and Cholesky) against the conjugate-gradient road on the same survey in the same
// run. Each iteration's forward model, Jacobian and least-squares solve are timed from the
// progress texts the run shows, and the peak resident memory of the run is reported with the
// mesh and data sizes. KELVORA_BENCH_GRID=N picks another N x N grid; KELVORA_BENCH_ITERATIONS
// the number of iterations (default 3), KELVORA_BENCH_MAX_DATA the most data the survey keeps
// (default 60,000; 21,280 on the 40 x 40 grid is the mid-size survey). The second argument sets the dense library's threads:
// 0 all of them for every call (the library's own default), 1 the program's way (one thread,
// every thread for the large dense steps only); process times are reported beside the time.
#include "tests/data/survey_file_text.h"

#include "ui/command_dispatch.h"
#include "ui/command_ids.h"
#include "ui/shell_state.h"
#include "ui/win_main.h"

#include "core/data_set.h"
#include "core/program_instances.h"

#include "platform/desktop.h"
#include "platform/blas_threads.h"
#include "platform/desktop_state.h"
#include "platform/drives.h"
#include "platform/message_box.h"
#include "platform/script.h"
#include "platform/system_info.h"
#include "platform/transcript.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <omp.h>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr double mib = 1048576.0;

// Progress texts with the time they were shown.
struct Mark {
    std::string text;
    uint64_t tick;
};
std::vector<Mark> marks;
Window_Procedure strip_procedure = nullptr;

int Marking_Strip_Procedure(Window* window, const Window_Event& event)
{
    if (event.kind == Event_Paint && Data_set) {
        const char* text = Data_set->System_config.status_text;
        if (marks.empty() || marks.back().text != text) marks.push_back({text, Tick_Count()});
    }
    return strip_procedure(window, event);
}

int Environment_Int(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// Per iteration: forward model, Jacobian and solve milliseconds from the progress marks.
struct Phases {
    double forward = 0, jacobian = 0, solve = 0;
};

std::vector<Phases> Split(const std::vector<Mark>& m)
{
    std::vector<Phases> out(1); // entry 0: the starting model
    uint64_t forward_start = 0, jacobian_start = 0, solve_start = 0;
    for (const Mark& k : m) {
        if (k.text == "Solving resistivity least squares equation.") {
            if (solve_start == 0) out.push_back({});
            solve_start = k.tick;
        } else if (k.text == "Forward Modeling Real") {
            if (solve_start) out.back().solve += double(k.tick - solve_start), solve_start = 0;
            forward_start = k.tick;
        } else if (k.text == "Calculating FEM Jacobian" && forward_start) {
            out.back().forward += double(k.tick - forward_start);
            forward_start = 0;
            jacobian_start = k.tick;
        } else if (k.text == "End forward modeling") {
            if (jacobian_start) out.back().jacobian += double(k.tick - jacobian_start);
            else if (forward_start) out.back().forward += double(k.tick - forward_start);
            jacobian_start = forward_start = 0;
        } else if (k.text.rfind("Iteration ", 0) == 0) {
            solve_start = 0;
        }
    }
    return out;
}

void Inversion(benchmark::State& state)
{
    const int road = int(state.range(0));
    const bool program_blas = state.range(1) == 1;
    if (program_blas) Use_One_BLAS_Thread_Unless_Set();
    else Set_BLAS_Threads(omp_get_max_threads());
    rusage usage_start{};
    getrusage(RUSAGE_SELF, &usage_start);
    const int n = Environment_Int("KELVORA_BENCH_GRID", 20);
    const int iterations = Environment_Int("KELVORA_BENCH_ITERATIONS", 3);
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("kelvora_inversion_bench_" + std::to_string(road));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "c");
    // The drive table is read once per process: each road sets its own drive C.
    Set_Drive_Table("C=" + (root / "c").string());
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    char program[] = "kelvora", headless[] = "--headless";
    char* argv[] = {program, headless, nullptr};
    int argc = 2;
    if (Start_Desktop(&argc, argv) != 0) {
        state.SkipWithError("no headless desktop");
        return;
    }
    Set_Transcript_To_Stderr(false);
    Window* main = Open_Program_Shell("kelvora");
    if (!main) {
        state.SkipWithError("the program shell could not be opened");
        Stop_Desktop();
        return;
    }
    Survey_Shape shape;
    shape.nx = shape.ny = n;
    shape.spacing = 1;
    shape.ip = shape.topography = false;
    shape.max_data = Environment_Int("KELVORA_BENCH_MAX_DATA", 60000);
    shape.title = "Benchmark grid survey";
    const std::string survey = (root / "grid.dat").string();
    std::ofstream(survey) << Survey_File_Text(shape);
    Data_Set& ds = *Data_set;

    for (auto _ : state) {
        Load_Script_Text(("file " + survey + "\n").c_str(), "");
        Dispatch_Command(main, IDM_READ_DATA_FILE);
        Unload_Script();
        if (ds.data_file_read != 1) {
            state.SkipWithError("the survey could not be read");
            break;
        }
        ds.nbatch = 1; // no questions; the method stays the one chosen below
        ds.LS_method.nit = iterations;
        ds.LS_method.incomplete_solve = road == 0 ? 0 : 2;
        Window* strip = ds.System_config.status_hwnd;
        if (strip && strip->window_class.procedure != Marking_Strip_Procedure) {
            strip_procedure = strip->window_class.procedure;
            strip->window_class.procedure = Marking_Strip_Procedure;
        }
        marks.clear();
        Clear_Message_Box_Transcript();
        const double base = double(Resident_Memory()) / mib;
        Reset_Peak_Resident_Memory();
        const uint64_t start = Tick_Count();
        Load_Script_Text(("file " + (root / "grid.inv").string() + "\n").c_str(), "");
        Dispatch_Command(main, IDM_DATA_SET_INVERSION);
        Unload_Script();
        const double total = double(Tick_Count() - start);
        if (shell.command_ierr != 0) {
            for (const Shown_Box& b : Message_Box_Transcript())
                std::printf("box %s: %s\n", b.caption.c_str(), b.text.c_str());
            state.SkipWithError("the inversion failed");
            break;
        }
        const std::vector<Phases> phases = Split(marks);
        const Model_Grid& g = ds.Model_grid;
        state.SetLabel(std::string(road == 0 ? "direct (normal equations, Cholesky) " : "conjugate gradients ") +
                       std::to_string(n) + "x" + std::to_string(n) + " electrodes, " +
                       (program_blas ? "BLAS one thread, dense steps all" : "BLAS all threads"));
        rusage usage_end{};
        getrusage(RUSAGE_SELF, &usage_end);
        const auto seconds = [](const timeval& a, const timeval& b) {
            return double(b.tv_sec - a.tv_sec) + 1e-6 * double(b.tv_usec - a.tv_usec);
        };
        state.counters["user_s"] = seconds(usage_start.ru_utime, usage_end.ru_utime);
        state.counters["system_s"] = seconds(usage_start.ru_stime, usage_end.ru_stime);
        state.counters["data"] = double(ds.mdata);
        state.counters["cells"] = double(g.nmodel_blocks);
        state.counters["mesh_nodes"] = double(ds.Semistructured.number_nodes_ss);
        state.counters["iterations"] = double(phases.size() - 1);
        state.counters["total_s"] = total / 1000.0;
        state.counters["peak_MiB"] = double(Peak_Resident_Memory()) / mib;
        state.counters["base_MiB"] = base;
        for (size_t i = 0; i < phases.size() && i < 4; ++i) {
            const std::string k = "it" + std::to_string(i) + "_";
            state.counters[k + "fwd_ms"] = phases[i].forward;
            state.counters[k + "jac_ms"] = phases[i].jacobian;
            if (i > 0) state.counters[k + "solve_ms"] = phases[i].solve;
        }
        std::printf("%s %dx%d: %d data, %d cells, %d mesh nodes, misfit %.3f%% after %d iterations\n",
                    road == 0 ? "direct" : "conjugate gradients", n, n, ds.mdata, g.nmodel_blocks,
                    ds.Semistructured.number_nodes_ss, double(ds.rmsl[int(phases.size()) - 1]),
                    int(phases.size() - 1));
        for (size_t i = 0; i < phases.size(); ++i)
            std::printf("  iteration %zu: forward %.0f ms, Jacobian %.0f ms, solve %.0f ms\n", i, phases[i].forward,
                        phases[i].jacobian, phases[i].solve);
    }
    Close_Program_Shell();
    Stop_Desktop();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

} // namespace

BENCHMARK(Inversion)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
