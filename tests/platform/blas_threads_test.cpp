// The dense library's threads: one for every call once the program has started, every thread of
// the team for the dense steps only, and nothing added where the start did not choose so.
#include "platform/blas_threads.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cstdlib>

TEST(BLAS_Threads_Test, DenseStepsTakeTheTeamOnlyAfterTheProgramStart)
{
    Set_BLAS_Threads(1);
    {
        // The tests' own start chose one thread for everything.
        const Dense_BLAS_Threads dense;
        EXPECT_EQ(BLAS_Threads(), 1);
    }
    unsetenv("OPENBLAS_NUM_THREADS");
    unsetenv("MKL_NUM_THREADS");
    unsetenv("MKL_DOMAIN_NUM_THREADS");
    EXPECT_FALSE(BLAS_Threads_Chosen_By_User());
    Set_BLAS_Threads(3);
    Use_One_BLAS_Thread_Unless_Set();
    EXPECT_EQ(BLAS_Threads(), 1);
    {
        const Dense_BLAS_Threads dense;
        if (omp_get_max_threads() > 1) EXPECT_GT(BLAS_Threads(), 1);
    }
    EXPECT_EQ(BLAS_Threads(), 1);
}
