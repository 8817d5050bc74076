#include "platform/progress_transcript.h"

#include <gtest/gtest.h>

#include <string>

// The strip's texts over time (ms), reported or only pumped, and the line each step writes
// ("" for none) with one line per 250 ms at most.
TEST(Progress_Lines, ChangesAreWrittenAtMostOncePerInterval)
{
    struct Step {
        const char* text; // null: a pump without a new text
        uint64_t now;
        const char* line;
    };
    const Step steps[] = {
        {"Reading data", 1000, "Reading data"}, // the first text at once
        {"Reading data", 1400, ""},             // no change, no line
        {"", 1500, ""},                         // an empty strip tells nothing
        {"Forward model", 1600, "Forward model"},
        {"Jacobian", 1700, ""},      // too soon: it waits
        {nullptr, 1800, ""},         // still too soon
        {nullptr, 1850, "Jacobian"}, // the waiting text once the interval has passed
        {nullptr, 1900, ""},         // nothing waits
        {"Iteration 1", 1950, ""},   // waits, then is replaced before it is due
        {"Iteration 2", 2000, ""},
        {"Iteration 3", 2100, "Iteration 3"}, // only the newest is written
        {"Iteration 4", 2200, ""},
        {"Iteration 3", 2300, ""}, // back to the text written last: nothing waits any more
        {nullptr, 9000, ""},
        {"Inversion completed", 9000, "Inversion completed"},
    };
    Progress_Lines lines(250);
    for (const Step& s : steps) {
        std::string line;
        const bool wrote = s.text ? lines.Report(s.text, s.now, line) : lines.Flush(s.now, line);
        EXPECT_EQ(wrote ? line : std::string(), s.line) << "at " << s.now;
    }
}

// A result line is written at once, however soon after the last line, is never replaced by a
// text that follows it within the interval, and starts the interval again.
TEST(Progress_Lines, ResultLinesAreWrittenAtOnce)
{
    Progress_Lines lines(250);
    std::string line;
    EXPECT_TRUE(lines.Report("Forward model", 1000, line));
    EXPECT_FALSE(lines.Report("Jacobian", 1050, line)); // waits
    EXPECT_TRUE(lines.Report_At_Once("Iteration 1  RMS error   4.47 ", 1060, line));
    EXPECT_EQ(line, "Iteration 1  RMS error   4.47 ");
    EXPECT_FALSE(lines.Flush(1200, line)); // the waiting "Jacobian" went with it
    EXPECT_FALSE(lines.Report("Forward model", 1250, line));
    EXPECT_FALSE(lines.Report_At_Once("", 1260, line));
    EXPECT_TRUE(lines.Flush(1310, line));
    EXPECT_EQ(line, "Forward model");
    EXPECT_FALSE(lines.Report_At_Once("Forward model", 1320, line)); // already the last line
}
