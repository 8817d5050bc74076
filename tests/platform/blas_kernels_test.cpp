// The dense library's kernel choice: the AVX2 kernels where the library fell back to older ones
// on a processor that runs AVX2, and the library's or the user's choice everywhere else.
#include "platform/blas_kernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(BLAS_Kernels_Test, OnlyAFallBackToOlderKernelsOnAnAvx2ProcessorIsReplaced)
{
    struct Case {
        const char* library;
        bool avx2;
        const char* user;
        const char* asked;
    };
    const Case cases[] = {
        {"Prescott", true, nullptr, "Haswell"},     // a processor newer than the library
        {"Nehalem", true, "", "Haswell"},           // an empty setting is no setting
        {"SANDYBRIDGE", true, nullptr, "Haswell"},  // names compare without case
        {"Prescott", true, "Prescott", nullptr},    // the user's (or the machine's) choice stands
        {"Prescott", false, nullptr, nullptr},      // an older processor keeps the old kernels
        {"Haswell", true, nullptr, nullptr},        // already the AVX2 kernels
        {"SkylakeX", true, nullptr, nullptr},       // kernels tuned for the processor stand
        {"Zen", true, nullptr, nullptr},
        {nullptr, true, nullptr, nullptr},          // a library that cannot say
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.library ? c.library : "(none)") + (c.avx2 ? " avx2" : ""));
        const char* asked = Dense_Kernels_To_Ask(c.library, c.avx2, c.user);
        if (c.asked) EXPECT_STREQ(asked, c.asked);
        else EXPECT_EQ(asked, nullptr);
    }
}

TEST(BLAS_Kernels_Test, TheLibrarySaysWhichKernelsItRuns)
{
    const char* kernels = Dense_Library_Kernels();
#if KELVORA_MKL
    // MKL picks its kernels itself and names none: the program is never started again for them.
    EXPECT_EQ(kernels, nullptr);
    return;
#endif
    ASSERT_NE(kernels, nullptr);
    EXPECT_GT(std::strlen(kernels), 0u);
}
