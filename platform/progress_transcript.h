// The progress strip's text in the transcript, so a run nobody watches shows where it is.
//
// A text is written as a "[progress] text" line when it differs from the one written last,
// but at most one line per interval: a change that comes sooner waits, and the newest waiting
// text is written by the first progress report or pump once the interval has passed (texts
// it replaced in the meantime are skipped).
#pragma once
#include <cstdint>
#include <string>

class Progress_Lines {
public:
    explicit Progress_Lines(uint64_t interval_ms) : interval(interval_ms) {}
    // The strip shows `text` at time `now` (ms); true with the line to write in `line`.
    bool Report(const std::string& text, uint64_t now, std::string& line);
    // Time passes without a new text; true when a waiting text is due.
    bool Flush(uint64_t now, std::string& line);
    // A text that must not wait or be replaced (the misfit of an iteration): written at once
    // unless it is the text written last, and the interval starts again from it.
    bool Report_At_Once(const std::string& text, uint64_t now, std::string& line);

private:
    bool due(uint64_t now, std::string& line);
    bool write(const std::string& text, uint64_t now, std::string& line); // always true
    uint64_t interval;
    std::string written, waiting;
    uint64_t written_at = 0;
    bool any_written = false, has_waiting = false;
};

// Reports and flushes through the program's one instance (four lines a second at most).
void Write_Progress_Transcript(const char* text);
void Write_Progress_Transcript_At_Once(const char* text);
void Flush_Progress_Transcript();
