// A private machine for start-up tests: its own program folder, drive folders with chosen
// free space, and an empty message-box transcript.
#pragma once
#include "platform/cpu.h"
#include "platform/drives.h"
#include "platform/memory.h"
#include "platform/message_box.h"
#include "platform/system_info.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// SetUp gives a test one drive, C, with no free-space override. A test that needs other drives,
// memory or settings must arrange them before it builds a System_Config, whose constructor reads
// them.
class Start_Up_Test : public ::testing::Test {
protected:
    std::filesystem::path root;

    void SetUp() override
    {
        const char* base = std::getenv("KELVORA_TEST_ROOT");
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Gives a folder such as Start_Up_Test.SettingsEntryTable, so tests with different names
        // do not share files.
        root = std::filesystem::path(base ? base : "/tmp") / (std::string(info->test_suite_name()) + "." + info->name());
        // Clears what an earlier run left, since TearDown does not delete the folder.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "program");
        setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
        Set_Program_File_Path_Override((root / "program" / "kelvora").string());
        Clear_Drive_Overrides();
        Use_Drives("C=" + Drive("c"));
        Clear_Message_Box_Transcript();
    }

    void TearDown() override
    {
        // These overrides outlive the fixture object. SetUp does not reset the memory, page or
        // processor values, so skipping this would carry them into the next test.
        Clear_Drive_Overrides();
        Set_Total_Physical_Memory_Override(0);
        Set_Page_Allocation_Limit(0);
        Set_Program_File_Path_Override("");
        Set_Cpu_Level_Cap(-1);
    }

    // A drive folder under the test root (created).
    std::string Drive(const std::string& name)
    {
        const auto p = root / ("drive_" + name);
        std::filesystem::create_directories(p);
        return p.string();
    }

    void Use_Drives(const std::string& table) { Set_Drive_Table(table); }

    void Write_Settings(const std::string& text)
    {
        // Binary mode keeps the given line ends, and the temporary stream closes at the end of
        // this statement, so the text is complete before a config reads it.
        std::ofstream(root / "program" / "tellumap.ini", std::ios::binary) << text;
    }

    static std::string Read_File(const std::filesystem::path& p)
    {
        // A file that cannot be opened yields an empty string, not an error.
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static int Boxes_With_Caption(const std::string& caption)
    {
        int n = 0;
        for (const Shown_Box& b : Message_Box_Transcript()) n += b.caption == caption;
        return n;
    }
};

constexpr int64_t GiB = int64_t(1) << 30;
