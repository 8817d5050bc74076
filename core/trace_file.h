// The trace log and the memory log: diagnosis files in the buffer folder chosen at start-up.
//
// Tracing is off at start. When it is on, a routine formats one line into `text` and calls
// Write_Trace; each write opens the file for appending, writes, flushes and closes it, so the
// log is complete after every line. A failed append switches tracing off for the run.
#pragma once
#include <cstdint>
#include <cstdio>

class Trace_File {
public:
    void Set_File_Names(const char* folder);
    int32_t Create_Files();
    void Write_Trace();
    void Write_Memory_Log();

    int32_t write_skipped = 0;
    char trace_path[1024] = {};
    char memory_log_path[1024] = {};
    FILE* trace_stream = nullptr;
    FILE* memory_log_stream = nullptr;
    char text[8192] = "Trace file\n";
    int32_t enabled = 0;
};

extern Trace_File trace_file;

// Formats a line into trace_file.text (cut to what fits) and writes it when tracing is on.
void Trace_Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
