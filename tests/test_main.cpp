// Test entry: every test process gets its own drive table in a fresh temporary folder, so no
// test reads or writes the user's cache folder; BLAS runs on one thread.
#include "platform/blas_threads.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    char pattern[] = "/tmp/kelvora-test-XXXXXX";
    const char* root = mkdtemp(pattern);
    if (root) {
        const std::string drives = std::string("C=") + root;
        setenv("KELVORA_DRIVES", drives.c_str(), 1);
        setenv("KELVORA_TEST_ROOT", root, 1);
    }
    // Many test processes run at once: a BLAS thread pool in each of them stalls waiting for
    // cores the others hold, so the tests call BLAS on one thread.
    Set_BLAS_Threads(1);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (root) {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    return result;
}
