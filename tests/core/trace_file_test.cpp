/*
 * Checks trace files on disk from naming to failure. A folder is turned into two paths, the files
 * are created, which switches tracing on, and later writes append the text held in one buffer of
 * the trace object. A creation or trace append that fails leaves tracing off.
 */
#include "core/trace_file.h"
#include "start_up_fixture.h"

namespace fs = std::filesystem;

TEST_F(Start_Up_Test, TraceFilesAreCreatedAndAppended)
{
    Trace_File trace;
    const std::string folder = Drive("c") + "/";
    trace.Set_File_Names(folder.c_str());
    EXPECT_EQ(std::string(trace.trace_path), folder + "kvotracesx64_Kelvo.txt");
    EXPECT_EQ(std::string(trace.memory_log_path), folder + "kvomem.txt");

    // Off: nothing is written and the write is marked skipped.
    std::snprintf(trace.text, sizeof trace.text, "line\n");
    trace.Write_Trace();
    EXPECT_EQ(trace.write_skipped, 1);
    EXPECT_FALSE(fs::exists(trace.trace_path));

    EXPECT_EQ(trace.Create_Files(), 1);
    ASSERT_EQ(Message_Box_Transcript().size(), 1u);
    EXPECT_EQ(Message_Box_Transcript()[0].caption, "Trace File Message");
    EXPECT_EQ(Message_Box_Transcript()[0].text, "Program trace file\n" + folder + "kvotracesx64_Kelvo.txt\nwas created.");
    EXPECT_EQ(Read_File(trace.trace_path), "3D trace file\n\n\nTemporary buffer files\n");
    EXPECT_EQ(Read_File(trace.memory_log_path), "\nMemory trace file\n");

    // A write does not clear the buffer, so this one line goes to both files here and again to the
    // file that is made anew below.
    std::snprintf(trace.text, sizeof trace.text, "Refine_IP end mem_free_check %lld\n", 123LL);
    trace.Write_Trace();
    trace.Write_Memory_Log();
    EXPECT_EQ(trace.write_skipped, 0);
    EXPECT_EQ(Read_File(trace.memory_log_path), "\nMemory trace file\nRefine_IP end mem_free_check 123\n");

    // A deleted log is made again by the next append.
    fs::remove(trace.trace_path);
    trace.Write_Trace();
    // Only the appended line is there: the heading is written by Create_Files, not by an append.
    EXPECT_EQ(Read_File(trace.trace_path), "Refine_IP end mem_free_check 123\n");
    EXPECT_EQ(trace.enabled, 1);
}

TEST_F(Start_Up_Test, TraceFileFailuresLeaveTracingOff)
{
    struct Case {
        const char* name;
        bool trace_ok;
        bool memory_ok;
    };
    for (const Case c : {Case{"trace file", false, true}, Case{"memory log", true, false}}) {
        SCOPED_TRACE(c.name);
        Clear_Message_Box_Transcript();
        Trace_File trace;
        const std::string good = Drive("c") + "/";
        const std::string bad = (root / "missing").string() + "/";
        trace.Set_File_Names(good.c_str());
        // Set_File_Names puts both files in one folder, so the paths are overwritten one by one to
        // make just one of them fail.
        std::snprintf(trace.trace_path, sizeof trace.trace_path, "%skvotracesx64_Kelvo.txt",
                      (c.trace_ok ? good : bad).c_str());
        std::snprintf(trace.memory_log_path, sizeof trace.memory_log_path, "%skvomem.txt",
                      (c.memory_ok ? good : bad).c_str());
        EXPECT_EQ(trace.Create_Files(), 0);
        EXPECT_EQ(trace.enabled, 0);
        ASSERT_EQ(Message_Box_Transcript().size(), 1u);
        EXPECT_EQ(Message_Box_Transcript()[0].caption, "Trace File Error Message");
        EXPECT_NE(Message_Box_Transcript()[0].text.find("Could not create trace file\n" + bad), std::string::npos);
    }
}

TEST_F(Start_Up_Test, FailedAppendSwitchesTracingOff)
{
    Trace_File trace;
    const std::string gone = Drive("gone");
    trace.Set_File_Names((gone + "/").c_str());
    // Tracing must be on first, or the final check would pass without a failed append. Removing
    // the whole folder matters too: with only the file gone, the append would create it again.
    ASSERT_EQ(trace.Create_Files(), 1);
    fs::remove_all(gone);
    trace.Write_Trace();
    EXPECT_EQ(trace.enabled, 0);
}
