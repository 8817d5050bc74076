// The BLAS library's thread control (see blas_threads.h), found at run time: the calls are
// weak, so a library without them leaves the program as it is. For MKL the count is that of
// all its routines but PARDISO, whose own setting pardiso_mkl.cpp gives at every call (MKL
// 2020 has no setting for LAPACK alone: its LAPACK follows the setting of all routines).
#include "platform/blas_threads.h"

#include <omp.h>

#include <cstdlib>

extern "C" {
void openblas_set_num_threads(int count) __attribute__((weak));
int openblas_get_num_threads() __attribute__((weak));
void MKL_Set_Num_Threads(int count) __attribute__((weak));
int MKL_Get_Max_Threads() __attribute__((weak));
}

namespace {

// Threads of the dense steps; 0 leaves the library's count alone.
int dense_threads = 0;

bool Is_Set(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

} // namespace

void Set_BLAS_Threads(int count)
{
    if (count < 1) count = 1;
    if (openblas_set_num_threads) openblas_set_num_threads(count);
    if (MKL_Set_Num_Threads) MKL_Set_Num_Threads(count);
}

int BLAS_Threads()
{
    if (openblas_get_num_threads) return openblas_get_num_threads();
    if (MKL_Get_Max_Threads) return MKL_Get_Max_Threads();
    return 1;
}

bool BLAS_Threads_Chosen_By_User()
{
    if (MKL_Set_Num_Threads) return Is_Set("MKL_NUM_THREADS") || Is_Set("MKL_DOMAIN_NUM_THREADS");
    return Is_Set("OPENBLAS_NUM_THREADS");
}

void Use_One_BLAS_Thread_Unless_Set()
{
    if (BLAS_Threads_Chosen_By_User()) return;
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
