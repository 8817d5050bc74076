// A temporary folder of this test process only (test_main.cpp makes it), so tests run side
// by side never share or delete each other's files.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

inline std::string Private_Temp_Dir()
{
    const char* root = std::getenv("KELVORA_TEST_ROOT");
    return root && *root ? std::string(root) + "/" : ::testing::TempDir();
}
