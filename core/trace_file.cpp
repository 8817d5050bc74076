// Trace and memory logs; see trace_file.h.
#include "core/trace_file.h"
#include "core/system_config.h"

#include "platform/message_box.h"

#include <cstdarg>
#include <cstring>

// Writes two text logs, each line reaching disk before the call returns. Set_File_Names must come
// first, since Create_Files and both writers use the paths it builds; Create_Files then starts the
// files afresh and sets `enabled`. Trace_Line formats into the shared `text` buffer and hands over
// to Write_Trace, while Write_Memory_Log sends the same buffer to the other file. `write_skipped`
// tells whether the last write was passed over because tracing was off.
Trace_File trace_file;

namespace {

// Appends `text` to the file at `path`; false when it could not be opened.
bool append_text(const char* path, FILE*& stream, const char* text)
{
    // `stream` is non-null only between this open and the close below; a failed open leaves it
    // null too.
    stream = std::fopen(path, "a+");
    if (!stream) return false;
    std::fprintf(stream, "%s", text);
    std::fflush(stream);
    std::fclose(stream);
    stream = nullptr;
    return true;
}

bool create_with(const char* path, const char* text)
{
    FILE* f = std::fopen(path, "w");
    if (!f) return false;
    std::fputs(text, f);
    // Buffered text may reach the disk only at the close, so a failed close counts as a failed
    // creation.
    return std::fclose(f) == 0;
}

} // namespace

void Trace_File::Set_File_Names(const char* folder)
{
    enabled = 0;
    // Folder and name are joined as they stand, so `folder` must end with its separator.
    std::snprintf(trace_path, sizeof trace_path, "%s%s", folder, "kvotracesx64_Kelvo.txt");
    std::snprintf(memory_log_path, sizeof memory_log_path, "%s%s", folder, "kvomem.txt");
    trace_stream = nullptr;
    memory_log_stream = nullptr;
}

int32_t Trace_File::Create_Files()
{
    // Both logs must exist for tracing to be on: a memory log that cannot be created is
    // reported like a trace file that cannot be.
    const char* failed = nullptr;
    if (!create_with(trace_path, "3D trace file\n\n")) failed = trace_path;
    else if (!create_with(memory_log_path, "")) failed = memory_log_path;
    if (failed) {
        char message[1400];
        std::snprintf(message, sizeof message,
                      "Could not create trace file\n%s\nYou need to check the buffer drive set is valid.", failed);
        Message_Box(nullptr, message, "Trace File Error Message", Box_Ok | Box_Icon_Exclamation);
        enabled = 0;
        return 0;
    }
    enabled = 1;
    write_skipped = 0;
    if (!append_text(trace_path, trace_stream, "\nTemporary buffer files\n")) enabled = 0;
    if (!append_text(memory_log_path, memory_log_stream, "\nMemory trace file\n")) enabled = 0;

    char message[1400];
    std::snprintf(message, sizeof message, "Program trace file\n%s\nwas created.", trace_path);
    Message_Box(nullptr, message, "Trace File Message", Box_Ok | Box_Icon_Exclamation);
    return enabled;
}

void Trace_File::Write_Trace()
{
    // Set before the test, so that the early return leaves it at 1.
    write_skipped = 1;
    if (enabled != 1) return;
    write_skipped = 0;
    if (!append_text(trace_path, trace_stream, text)) enabled = 0;
}

void Trace_File::Write_Memory_Log()
{
    write_skipped = 1;
    if (enabled != 1) return;
    write_skipped = 0;
    if (!append_text(memory_log_path, memory_log_stream, text)) enabled = 0;
}

void Trace_Line(const char* format, ...)
{
    // Tested before formatting, so `text` keeps its content while tracing is off.
    if (trace_file.enabled != 1) {
        trace_file.write_skipped = 1;
        return;
    }
    va_list args;
    va_start(args, format);
    std::vsnprintf(trace_file.text, sizeof trace_file.text, format, args);
    va_end(args);
    trace_file.Write_Trace();
}
