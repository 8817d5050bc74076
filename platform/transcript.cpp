// The transcript of what the program told the user; see transcript.h.
#include "platform/transcript.h"

#include <cstdio>
#include <deque>
#include <mutex>

namespace {
// Guards the file handle, the stderr switch and the kept lines, so a line reaches its destinations
// before the next one starts.
std::mutex transcript_mutex;
std::FILE* transcript_file = nullptr;
bool to_stderr = true;
std::deque<std::string> kept;
constexpr size_t kept_limit = 20000;

// Keeps one entry on one line: "A\r\nB" loses the carriage return and its line feed becomes a
// backslash and an n.
std::string one_line(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\n') out += "\\n";
        else if (c != '\r') out += c;
    }
    return out;
}
} // namespace

void Write_Transcript(const char* kind, const std::string& text)
{
    // Built before the lock is taken, so formatting holds up no other thread. A null kind gives
    // "[] ".
    const std::string line = std::string("[") + (kind ? kind : "") + "] " + one_line(text);
    std::lock_guard<std::mutex> lock(transcript_mutex);
    if (to_stderr) std::fprintf(stderr, "%s\n", line.c_str());
    if (transcript_file) {
        std::fprintf(transcript_file, "%s\n", line.c_str());
        // Flushing after each line keeps the file current even if the process ends abruptly.
        std::fflush(transcript_file);
    }
    kept.push_back(line);
    // One line was added, so dropping one is enough to hold the limit.
    if (kept.size() > kept_limit) kept.pop_front();
}

int Open_Transcript_File(const char* path)
{
    std::lock_guard<std::mutex> lock(transcript_mutex);
    if (transcript_file) std::fclose(transcript_file);
    // A null path just closes the earlier file and returns 1.
    transcript_file = path ? std::fopen(path, "w") : nullptr;
    return transcript_file ? 0 : 1;
}

void Close_Transcript_File()
{
    std::lock_guard<std::mutex> lock(transcript_mutex);
    if (transcript_file) std::fclose(transcript_file);
    transcript_file = nullptr;
}

void Set_Transcript_To_Stderr(bool on)
{
    std::lock_guard<std::mutex> lock(transcript_mutex);
    to_stderr = on;
}

std::vector<std::string> Transcript_Lines()
{
    std::lock_guard<std::mutex> lock(transcript_mutex);
    return std::vector<std::string>(kept.begin(), kept.end());
}

void Clear_Transcript_Lines()
{
    std::lock_guard<std::mutex> lock(transcript_mutex);
    kept.clear();
}
