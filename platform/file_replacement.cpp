// Replacing a file only by a complete new one; see file_replacement.h.
#include "platform/file_replacement.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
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

// The folder of `path`, for files to be made in it.
std::string folder_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// How giving a held file a name turned out.
enum class Naming { Named, Taken, Not_Possible };

// Gives `fd`, a file of no name yet, the name `name`, which must be free: an existing file of
// that name (or a link) is never replaced.
Naming name_unnamed_file(int fd, const std::string& name)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return Naming::Named;
    return errno == EEXIST ? Naming::Taken : Naming::Not_Possible;
}

// Moves the held file `from` to the name `name`, which must be free, as name_unnamed_file
// does. File systems that cannot refuse to replace in a rename can make a second name
// instead; the first goes once the file has its own.
Naming rename_held_file(const std::string& from, const std::string& name)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) return Naming::Named;
    if (errno == EEXIST) return Naming::Taken;
    if (errno != EINVAL && errno != ENOSYS) return Naming::Not_Possible;
    if (link(from.c_str(), name.c_str()) != 0) return errno == EEXIST ? Naming::Taken : Naming::Not_Possible;
    unlink(from.c_str());
    return Naming::Named;
}

// Gives a held file the first free name beside `target` (`partial`) by `name_as`: Taken when
// every name is.
Naming name_partial_file(const std::string& target, std::string& partial,
                         const std::function<Naming(const std::string&)>& name_as)
{
    for (int attempt = 0; attempt < Partial_Names; ++attempt) {
        partial = partial_name(target, attempt);
        const Naming naming = name_as(partial);
        if (naming != Naming::Taken) return naming;
    }
    return Naming::Taken;
}

// Creates a new file beside `target` that did not exist before, so that no file of someone
// else's is ever taken over, and locked for as long as it is open, which tells other runs
// that it is in use. The lock is taken before the file has its name: a run looking for what
// killed runs left never finds it unheld. -1 when none can be made.
int Create_Partial_File(const std::string& target, std::string& partial)
{
    // A file of no name, named once it is held.
    int fd = open(folder_of(target).c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
    if (fd >= 0) {
        flock(fd, LOCK_EX); // nobody else can reach it yet
        const Naming naming =
                name_partial_file(target, partial, [fd](const std::string& name) { return name_unnamed_file(fd, name); });
        if (naming == Naming::Named) return fd;
        close(fd);
        if (naming == Naming::Taken) return -1;
    }
    // Where files of no name cannot be made, the file is held under a name of its own that no
    // run looks at for leftovers, then moved to its partial name. (A run killed in between
    // leaves that hidden empty file.)
    static std::atomic<unsigned> made{0};
    const std::string first = partial_name(target, 0);
    const size_t slash = first.rfind('/');
    const size_t name_at = slash == std::string::npos ? 0 : slash + 1;
    std::string own;
    for (int attempt = 0; attempt < Partial_Names; ++attempt) {
        own = first.substr(0, name_at) + "." + first.substr(name_at) + ".new" + std::to_string(getpid()) + "-" +
              std::to_string(made.fetch_add(1));
        do {
            fd = open(own.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0 || errno != EEXIST) break;
    }
    if (fd < 0) return -1;
    flock(fd, LOCK_EX); // a name only this run uses
    if (name_partial_file(target, partial, [&own](const std::string& name) { return rename_held_file(own, name); }) ==
        Naming::Named)
        return fd;
    unlink(own.c_str());
    close(fd);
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
        struct stat file, named;
        // The lock is kept while the file is looked at and removed, so a run that starts
        // meanwhile cannot be holding it. A run holds its files from before they have their
        // names until after they lose them, so a file found unheld still under the name
        // opened is no run's.
        const bool free_own_file = fstat(fd, &file) == 0 && S_ISREG(file.st_mode) && file.st_uid == geteuid() &&
                                   flock(fd, LOCK_EX | LOCK_NB) == 0 && lstat(name.c_str(), &named) == 0 &&
                                   named.st_dev == file.st_dev && named.st_ino == file.st_ino;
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
    // The new file stays held after its stream is closed until it has taken the target's
    // place (or is removed), so that no run takes it for a leftover meanwhile.
    const int held = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    std::FILE* stream = held >= 0 ? fdopen(fd, "w") : nullptr;
    if (!stream) {
        unlink(partial.c_str());
        close(fd);
        if (held >= 0) close(held);
        return Replace_Result::Not_Created;
    }
    bool good = write(stream);
    good = std::fflush(stream) == 0 && good && std::ferror(stream) == 0;
    good = fsync(fileno(stream)) == 0 && good;
    good = std::fclose(stream) == 0 && good;
    good = good && std::rename(partial.c_str(), target.c_str()) == 0;
    if (!good) unlink(partial.c_str());
    close(held);
    return good ? Replace_Result::Replaced : Replace_Result::Not_Written;
}
