// Machine facts from /proc and the clocks; see system_info.h.
#include "platform/system_info.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <omp.h>
#include <unistd.h>

namespace {

// Reads memory figures from /proc on each call, time from a steady clock and paths from the
// system, keeping nothing but two overrides. The memory override is a single atomic number; the
// path override is a string and needs its mutex. Figures that cannot be read come back as 0, and
// paths as empty strings.
std::atomic<int64_t> memory_override{0};
std::mutex path_mutex;
std::string program_path_override;

// The figure of a "key: value kB" line of a /proc file, or 0.
int64_t proc_kib(const char* file, const char* key)
{
    FILE* f = std::fopen(file, "r");
    if (!f) return 0;
    char line[256];
    int64_t value = 0;
    const size_t key_len = std::strlen(key);
    while (std::fgets(line, sizeof line, f)) {
        // The colon check makes the whole key match, not just the start of a longer one.
        if (std::strncmp(line, key, key_len) == 0 && line[key_len] == ':') {
            long long kib = 0;
            if (std::sscanf(line + key_len + 1, "%lld", &kib) == 1) value = kib;
            break;
        }
    }
    std::fclose(f);
    return value;
}

} // namespace

int64_t Total_Physical_Memory()
{
    const int64_t o = memory_override.load();
    if (o > 0) return o;
    // The file counts in units of 1024 bytes: a figure of 2048 gives 2097152.
    return proc_kib("/proc/meminfo", "MemTotal") * 1024;
}

int64_t Available_Physical_Memory() { return proc_kib("/proc/meminfo", "MemAvailable") * 1024; }

int64_t Resident_Memory() { return proc_kib("/proc/self/status", "VmRSS") * 1024; }

int64_t Peak_Resident_Memory() { return proc_kib("/proc/self/status", "VmHWM") * 1024; }

void Reset_Peak_Resident_Memory()
{
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        // Writing 5 here makes Linux set VmHWM back to the present VmRSS. If the file cannot be
        // opened, the old peak stays.
        std::fputs("5", f);
        std::fclose(f);
    }
}

void Set_Total_Physical_Memory_Override(int64_t bytes) { memory_override.store(bytes); }

uint64_t Tick_Count()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::string Program_File_Path()
{
    {
        std::lock_guard<std::mutex> lock(path_mutex);
        if (!program_path_override.empty()) return program_path_override;
    }
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return std::string();
    // readlink adds no terminating NUL, so the length has to come from n.
    return std::string(buffer, static_cast<size_t>(n));
}

void Set_Program_File_Path_Override(const std::string& path)
{
    std::lock_guard<std::mutex> lock(path_mutex);
    program_path_override = path;
}

std::string Current_Folder()
{
    char buffer[PATH_MAX];
    if (!getcwd(buffer, sizeof buffer)) return std::string();
    return buffer;
}

bool Set_Current_Folder(const std::string& folder) { return chdir(folder.c_str()) == 0; }

int Maximum_Thread_Count() { return omp_get_max_threads(); }
