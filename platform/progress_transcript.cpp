// The progress strip's text in the transcript; see progress_transcript.h.
#include "platform/progress_transcript.h"

#include "platform/system_info.h"
#include "platform/transcript.h"

#include <mutex>

// Thins a changing strip text out to at most one waiting line per interval. Report keeps the
// newest unwritten text and Flush brings only the time; both leave the decision to due.
// Report_At_Once passes the interval by, and write is where the text and its time are recorded for
// later comparison. The free functions at the end share one instance under a mutex.
bool Progress_Lines::Report(const std::string& text, uint64_t now, std::string& line)
{
    if (text.empty()) { // an empty strip tells nothing
        has_waiting = false;
        return false;
    }
    // Going back to the text written last also drops the one that waited.
    has_waiting = !any_written || text != written;
    if (has_waiting) waiting = text;
    return due(now, line);
}

bool Progress_Lines::Flush(uint64_t now, std::string& line) { return due(now, line); }

bool Progress_Lines::Report_At_Once(const std::string& text, uint64_t now, std::string& line)
{
    if (text.empty()) return false;
    has_waiting = false; // the strip shows this text now, not the one that waited
    if (any_written && text == written) return false;
    return write(text, now, line);
}

bool Progress_Lines::due(uint64_t now, std::string& line)
{
    // With interval 250 and a line written at 1000, a text reported at 1100 waits for a call at
    // 1250 or later.
    if (!has_waiting || (any_written && now - written_at < interval)) return false;
    return write(waiting, now, line);
}

bool Progress_Lines::write(const std::string& text, uint64_t now, std::string& line)
{
    written = text;
    written_at = now;
    any_written = true;
    has_waiting = false;
    line = written;
    return true;
}

namespace {
std::mutex lines_mutex;
Progress_Lines lines(250);
} // namespace

void Write_Progress_Transcript(const char* text)
{
    std::string line;
    // Held until the line is out, so lines keep their order.
    std::lock_guard<std::mutex> lock(lines_mutex);
    if (lines.Report(text ? text : "", Tick_Count(), line)) Write_Transcript("progress", line);
}

void Write_Progress_Transcript_At_Once(const char* text)
{
    std::string line;
    std::lock_guard<std::mutex> lock(lines_mutex);
    if (lines.Report_At_Once(text ? text : "", Tick_Count(), line)) Write_Transcript("progress", line);
}

void Flush_Progress_Transcript()
{
    std::string line;
    std::lock_guard<std::mutex> lock(lines_mutex);
    if (lines.Flush(Tick_Count(), line)) Write_Transcript("progress", line);
}
