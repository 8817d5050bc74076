// A headless desktop for each test, stopped again afterwards.
#pragma once
#include "platform/desktop.h"
#include "platform/message_box.h"
#include "platform/transcript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

class Headless_Desktop_Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        char program[] = "kelvora";
        char headless[] = "--headless";
        char* argv[] = {program, headless, nullptr};
        int argc = 2;
        // A failed ASSERT here makes GoogleTest skip the test body, though TearDown still runs.
        ASSERT_EQ(Start_Desktop(&argc, argv), 0);
        Set_Transcript_To_Stderr(false);
        // Cleared after the start because starting writes "[desktop]" lines of its own; tests that
        // look up or count entries then see only what they caused.
        Clear_Transcript_Lines();
        Clear_Message_Box_Transcript();
    }
    void TearDown() override { Stop_Desktop(); }

    // Matches a whole line exactly; part of a line is not found.
    static bool Transcript_Has(const std::string& line)
    {
        const std::vector<std::string> lines = Transcript_Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};
