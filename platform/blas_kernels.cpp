// The dense library's kernel choice; see blas_kernels.h.
#include "platform/blas_kernels.h"

#include "platform/cpu.h"
#include "platform/program_restart.h"

#include <cstdlib>
#include <strings.h>

extern "C" {
char* openblas_get_corename() __attribute__((weak));
}

namespace {

// The library's kernel families for processors without AVX2 (its fall-backs among them).
constexpr const char* older_kernels[] = {"prescott",  "core2",      "penryn",     "dunnington", "nehalem",
                                         "sandybridge", "atom",     "nano",       "katmai",     "coppermine",
                                         "northwood", "banias",     "opteron",    "opteron_sse3", "barcelona",
                                         "bobcat",    "bulldozer",  "piledriver", "generic"};

// The AVX2 and FMA kernels, what the library itself runs on every later Intel and AMD core it
// does not tune for separately.
constexpr const char* avx2_kernels = "Haswell";

} // namespace

const char* Dense_Kernels_To_Ask(const char* library_kernels, bool avx2_with_fma, const char* user_choice)
{
    if (user_choice && *user_choice) return nullptr;
    if (!library_kernels || !avx2_with_fma) return nullptr;
    for (const char* older : older_kernels)
        if (strcasecmp(library_kernels, older) == 0) return avx2_kernels;
    return nullptr;
}

const char* Dense_Library_Kernels()
{
    return openblas_get_corename ? openblas_get_corename() : nullptr;
}

void Restart_With_Processor_Dense_Kernels(char** argv)
{
    const char* ask =
        Dense_Kernels_To_Ask(Dense_Library_Kernels(), Processor_Has_Avx2_With_Fma(), std::getenv("OPENBLAS_CORETYPE"));
    if (!ask || !argv || setenv("OPENBLAS_CORETYPE", ask, 1) != 0) return;
    Start_Program_Again(argv, nullptr);
    unsetenv("OPENBLAS_CORETYPE"); // not started again: the library keeps the kernels it has
}
