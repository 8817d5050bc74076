// Replacing a file only by a complete new one; see file_replacement.h.
#include "platform/file_replacement.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Longest file name that the new file's name takes from the target's, so that a target name
// near the file system's limit still leaves room for the suffix.
constexpr size_t Longest_Name_Part = 200;

// Names a new file beside `target` can take: the target's name with ".partial", then with a
// number after it.
constexpr int Partial_Names = 100;

std::string partial_name(const std::string& target, int attempt)
{
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.size() > Longest_Name_Part) name.resize(Longest_Name_Part);
    return folder + name + ".partial" + (attempt > 0 ? std::to_string(attempt) : std::string());
}

// Creates a new file beside `target` that did not exist before, opened exclusively so that
// no file of someone else's is ever taken over, and locked for as long as it is open, which
// tells other runs that it is in use. -1 when none can be made.
int Create_Partial_File(const std::string& target, std::string& partial)
{
    for (int attempt = 0; attempt < Partial_Names; ++attempt) {
        partial = partial_name(target, attempt);
        int fd;
        do {
            fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0) {
            flock(fd, LOCK_EX | LOCK_NB); // a new file: nobody else holds it
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

// The work files of this process with the descriptors that hold their locks.
std::mutex held_mutex;
std::map<std::string, int> held_work_files;

// The file a write to `path` would change: the path itself, or the file a symbolic link
// names. False when a link leads nowhere.
bool Resolve_Target(const char* path, std::string& target)
{
    struct stat link;
    if (lstat(path, &link) != 0 || !S_ISLNK(link.st_mode)) {
        target = path;
        return true;
    }
    char* real = realpath(path, nullptr);
    if (!real) return false;
    target = real;
    std::free(real);
    return true;
}

} // namespace

bool Create_Work_File_Beside(const char* target, std::string& work)
{
    if (!target || !*target) return false;
    const int fd = Create_Partial_File(target, work);
    if (fd < 0) return false;
    const std::lock_guard<std::mutex> lock(held_mutex);
    const auto [at, added] = held_work_files.emplace(work, fd);
    if (!added) {
        close(at->second);
        at->second = fd;
    }
    return true;
}

void Remove_Work_File(const char* work)
{
    if (!work || !*work) return;
    unlink(work);
    const std::lock_guard<std::mutex> lock(held_mutex);
    const auto at = held_work_files.find(work);
    if (at == held_work_files.end()) return;
    close(at->second);
    held_work_files.erase(at);
}

int Remove_Leftover_Work_Files(const char* target, const std::function<bool(const char* path)>& is_leftover)
{
    if (!target || !*target) return 0;
    int removed = 0;
    for (int attempt = 0; attempt < Partial_Names; ++attempt) {
        const std::string name = partial_name(target, attempt);
        const int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat file;
        // The lock is kept while the file is looked at and removed, so a run that starts
        // meanwhile cannot be holding it.
        const bool free_own_file = fstat(fd, &file) == 0 && S_ISREG(file.st_mode) && file.st_uid == geteuid() &&
                                   flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (free_own_file && is_leftover(name.c_str()) && unlink(name.c_str()) == 0) ++removed;
        close(fd);
    }
    return removed;
}

Replace_Result Replace_File(const char* path, const std::function<bool(std::FILE*)>& write, Link_Handling links)
{
    std::string target;
    if (!path || !*path) return Replace_Result::Not_Created;
    struct stat own;
    const bool is_link = lstat(path, &own) == 0 && S_ISLNK(own.st_mode);
    if (is_link && links == Link_Handling::Replace_Link)
        target = path;
    else if (!Resolve_Target(path, target))
        return Replace_Result::Not_Created;
    // A name longer than the file system takes could be written to no file of that name.
    const size_t slash = target.rfind('/');
    if (target.size() - (slash == std::string::npos ? 0 : slash + 1) > NAME_MAX) return Replace_Result::Not_Created;
    struct stat old;
    // A link replaced as itself has no contents of its own to keep.
    const bool exists = !(is_link && links == Link_Handling::Replace_Link) && stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) return Replace_Result::Not_Created;

    std::string partial;
    const int fd = Create_Partial_File(target, partial);
    if (fd < 0) return Replace_Result::Not_Created;
    if (exists) {
        // Best effort: the replaced file keeps who may read and write it.
        [[maybe_unused]] const int owner_kept = fchown(fd, old.st_uid, old.st_gid);
        [[maybe_unused]] const int mode_kept = fchmod(fd, old.st_mode & 07777);
    }
    std::FILE* stream = fdopen(fd, "w");
    if (!stream) {
        close(fd);
        unlink(partial.c_str());
        return Replace_Result::Not_Created;
    }
    bool good = write(stream);
    good = std::fflush(stream) == 0 && good && std::ferror(stream) == 0;
    good = fsync(fileno(stream)) == 0 && good;
    good = std::fclose(stream) == 0 && good;
    if (!good || std::rename(partial.c_str(), target.c_str()) != 0) {
        unlink(partial.c_str());
        return Replace_Result::Not_Written;
    }
    return Replace_Result::Replaced;
}
