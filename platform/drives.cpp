// Drive letters mapped to folders; see drives.h.
#include "platform/drives.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

// Letters are indexes here, 0 for A to 25 for Z. An empty folder means the letter is not mapped,
// and a negative free_override means the real free space is asked for.
struct Drive_Table {
    bool loaded = false;
    std::string table_text;
    bool spec_from_test = false;
    std::array<std::string, 26> folder;
    std::array<int64_t, 26> free_override;
};

// Guards the whole table and is not recursive: a function holding it must not call another that
// locks, such as Drive_Root or Is_Fixed_Drive.
std::mutex table_mutex;
Drive_Table table;

// Makes each parent in turn: "/a/b" tries "/a/" and then "/a/b". mkdir results are ignored because
// existing folders fail too; the final stat decides.
bool make_folders(const std::string& path)
{
    std::string part;
    for (size_t i = 0; i < path.size(); ++i) {
        part += path[i];
        if ((path[i] == '/' && i > 0) || i + 1 == path.size()) mkdir(part.c_str(), 0755);
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string default_drive_c()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    std::string base;
    if (cache && *cache) base = cache;
    else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : "/tmp") + "/.cache";
    }
    return base + "/kelvora";
}

// The caller must hold table_mutex. The work is done once, until Set_Drive_Table or
// Clear_Drive_Overrides resets `loaded`.
void load_locked()
{
    if (table.loaded) return;
    table.loaded = true;
    table.folder.fill(std::string());
    std::string table_text = table.table_text;
    if (!table.spec_from_test) {
        const char* env = std::getenv("KELVORA_DRIVES");
        table_text = env ? env : "";
    }
    bool any = false;
    size_t start = 0;
    while (start <= table_text.size()) {
        size_t end = table_text.find(';', start);
        if (end == std::string::npos) end = table_text.size();
        const std::string entry = table_text.substr(start, end - start);
        // "c=/x/;D=/y" maps C to /x and D to /y. Entries of another shape, or with no folder, are
        // skipped, and a repeated letter keeps its last folder.
        if (entry.size() >= 3 && std::isalpha(static_cast<unsigned char>(entry[0])) && entry[1] == '=') {
            const int index = std::toupper(static_cast<unsigned char>(entry[0])) - 'A';
            std::string folder = entry.substr(2);
            while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
            table.folder[static_cast<size_t>(index)] = folder;
            any = true;
        }
        start = end + 1;
    }
    // Without one usable entry, C (index 2) gets the default folder, so there is at least one
    // mapped drive.
    if (!any) {
        const std::string c = default_drive_c();
        make_folders(c);
        table.folder[2] = c;
    }
    // A mapped folder that is missing is made (with its parents), as the default drive's is;
    // one that cannot be made stays no fixed drive.
    for (const std::string& folder : table.folder)
        if (!folder.empty()) make_folders(folder);
}

} // namespace

// Bit 0 is A, so C and D alone give 12. A mapped letter counts even when its folder could not be
// made; Is_Fixed_Drive tests that.
uint32_t Logical_Drive_Mask()
{
    std::lock_guard<std::mutex> lock(table_mutex);
    load_locked();
    uint32_t mask = 0;
    for (int i = 0; i < 26; ++i)
        if (!table.folder[static_cast<size_t>(i)].empty()) mask |= 1u << i;
    return mask;
}

bool Is_Fixed_Drive(int letter_index)
{
    if (letter_index < 0 || letter_index >= 26) return false;
    std::string folder;
    {
        std::lock_guard<std::mutex> lock(table_mutex);
        load_locked();
        // Copied so that stat runs without holding the lock.
        folder = table.folder[static_cast<size_t>(letter_index)];
    }
    if (folder.empty()) return false;
    struct stat st;
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Drive_Root(int letter_index)
{
    if (letter_index < 0 || letter_index >= 26) return std::string();
    std::lock_guard<std::mutex> lock(table_mutex);
    load_locked();
    const std::string& folder = table.folder[static_cast<size_t>(letter_index)];
    if (folder.empty()) return std::string();
    // The root ends in exactly one slash, which Drive_Of_Path relies on to match whole folder
    // names.
    return folder == "/" ? folder : folder + "/";
}

int64_t Drive_Free_Bytes(int letter_index)
{
    // Also checks the index range and loads the table, so the code below can use both. It must
    // come before the lock, which it takes itself.
    if (!Is_Fixed_Drive(letter_index)) return 0;
    std::string folder;
    {
        std::lock_guard<std::mutex> lock(table_mutex);
        const int64_t o = table.free_override[static_cast<size_t>(letter_index)];
        if (o >= 0) return o;
        folder = table.folder[static_cast<size_t>(letter_index)];
    }
    struct statvfs sv;
    if (statvfs(folder.c_str(), &sv) != 0) return 0;
    return static_cast<int64_t>(sv.f_bavail) * static_cast<int64_t>(sv.f_frsize);
}

// The longest root wins: with C=/data and D=/data/x, "/data/x/f" is on D, while "/database" is on
// neither. Returns -1 when no root matches.
int Drive_Of_Path(const std::string& path)
{
    int best = -1;
    size_t best_len = 0;
    for (int i = 0; i < 26; ++i) {
        const std::string root = Drive_Root(i);
        if (!root.empty() && path.compare(0, root.size(), root) == 0 && root.size() > best_len) {
            best = i;
            best_len = root.size();
        }
    }
    return best;
}

// The new text is parsed at the next query. An empty one hands the choice back to KELVORA_DRIVES;
// free-space overrides stay as they are.
void Set_Drive_Table(const std::string& table_text)
{
    std::lock_guard<std::mutex> lock(table_mutex);
    table.table_text = table_text;
    table.spec_from_test = !table_text.empty();
    table.loaded = false;
}

void Set_Drive_Free_Bytes_Override(int letter_index, int64_t bytes)
{
    if (letter_index < 0 || letter_index >= 26) return;
    std::lock_guard<std::mutex> lock(table_mutex);
    table.free_override[static_cast<size_t>(letter_index)] = bytes;
}

void Clear_Drive_Overrides()
{
    std::lock_guard<std::mutex> lock(table_mutex);
    table.free_override.fill(-1);
    table.table_text.clear();
    table.spec_from_test = false;
    table.loaded = false;
}

namespace {
// The override table starts cleared (no drive pretends a free space).
struct Override_Init {
    // Zeros would count as overrides of 0 free bytes. `table` is defined earlier in this file, so
    // it is constructed before this runs.
    Override_Init() { table.free_override.fill(-1); }
} override_init;
} // namespace

// Ignores the table: this is the default folder even when C is mapped elsewhere.
std::string Default_Drive_C_Root()
{
    const std::string c = default_drive_c();
    make_folders(c);
    return c + "/";
}
