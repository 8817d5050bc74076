// Program entry: builds the two data sets in order, then runs the program shell.
#include "ui/win_main.h"

#include "platform/blas_kernels.h"
#include "platform/blas_threads.h"
#include "platform/program_restart.h"

#include <alloca.h>
#include <cstring>
#include <sys/resource.h>

namespace {

// OpenMP's idle workers spin for a while after every parallel region before they sleep. On a
// machine shared with other work the spinning takes the processors the program's own thread
// needs: a 700-point survey read took ten times longer on sixteen threads than on one, and the
// spinning cost more processor time than the read itself. Workers that sleep at once cost a
// wake-up of some microseconds per region instead.
//
// Under a limit on the address space (ulimit -v) the dense library's thread pool is not
// started: each of its threads takes a work buffer of 128 MB as it starts and, when it cannot
// have one, tries again for ever, so the program hung at its exit. The library then runs on
// the program's thread alone.
//
// The libraries take these settings from the environment when they are loaded, and the C
// library sets its environment up again after that, so a variable set from inside the
// program comes too late. Instead the program starts itself again with the settings added to
// its environment, from its pre-initialisers, which run before any library is initialised and
// before any static constructor (so nothing has been done twice). A policy, spin count or
// thread count the user set is kept; when the program cannot be started again it runs on as
// it is.
void Restart_With_Library_Settings(int, char** argv, char** envp)
{
    bool wait_set = false, blas_threads_set = false;
    size_t n = 0;
    for (; envp && envp[n]; ++n) {
        if (std::strncmp(envp[n], "OMP_WAIT_POLICY=", 16) == 0 || std::strncmp(envp[n], "GOMP_SPINCOUNT=", 15) == 0)
            wait_set = true;
        if (std::strncmp(envp[n], "OPENBLAS_NUM_THREADS=", 21) == 0) blas_threads_set = true;
    }
    rlimit address_space{};
    const bool limited = getrlimit(RLIMIT_AS, &address_space) == 0 && address_space.rlim_cur != RLIM_INFINITY;
    const bool add_blas_threads = limited && !blas_threads_set;
    if (wait_set && !add_blas_threads) return;
    char** env = static_cast<char**>(alloca((n + 3) * sizeof(char*)));
    for (size_t i = 0; i < n; ++i) env[i] = envp[i];
    if (!wait_set) env[n++] = const_cast<char*>("OMP_WAIT_POLICY=passive");
    if (add_blas_threads) env[n++] = const_cast<char*>("OPENBLAS_NUM_THREADS=1");
    env[n] = nullptr;
    Start_Program_Again(argv, env);
}

[[gnu::used, gnu::section(".preinit_array")]] void (*const restart_with_library_settings)(int, char**, char**) =
    Restart_With_Library_Settings;

} // namespace

int main(int argc, char** argv)
{
    // Only once the dense library is loaded can it say which kernels it chose, so this start
    // again comes after the static constructors (which set up nothing outside the process).
    Restart_With_Processor_Dense_Kernels(argv);
    Use_One_BLAS_Thread_Unless_Set();
    return WinMain_Entry(argc, argv);
}
