// The BLAS library's thread control (see blas_threads.h), found at run time: the calls are
// weak, so a library without them leaves the program as it is.
#include "platform/blas_threads.h"

#include <omp.h>

#include <cstdlib>

extern "C" {
void openblas_set_num_threads(int count) __attribute__((weak));
int openblas_get_num_threads() __attribute__((weak));
}

namespace {

// Threads of the dense steps; 0 leaves the library's count alone.
int dense_threads = 0;

} // namespace

void Set_BLAS_Threads(int count)
{
    if (openblas_set_num_threads) openblas_set_num_threads(count < 1 ? 1 : count);
}

int BLAS_Threads()
{
    return openblas_get_num_threads ? openblas_get_num_threads() : 1;
}

void Use_One_BLAS_Thread_Unless_Set()
{
    const char* chosen = std::getenv("OPENBLAS_NUM_THREADS");
    if (chosen && *chosen) return;
    Set_BLAS_Threads(1);
    dense_threads = omp_get_max_threads();
}

Dense_BLAS_Threads::Dense_BLAS_Threads() : saved_(BLAS_Threads())
{
    if (dense_threads > saved_) Set_BLAS_Threads(dense_threads);
}

Dense_BLAS_Threads::~Dense_BLAS_Threads()
{
    if (BLAS_Threads() != saved_) Set_BLAS_Threads(saved_);
}
