// Replacing a file only by a complete new one; see file_replacement.h.
#include "platform/file_replacement.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

// The hidden name under which the fallback holds a new file for `target` before it has its
// partial name: "." with the first partial name, ".new", the process and a count.
std::string hidden_prefix(const std::string& target)
{
    const std::string first = partial_name(target, 0);
    const size_t slash = first.rfind('/');
    const size_t name_at = slash == std::string::npos ? 0 : slash + 1;
    return first.substr(0, name_at) + "." + first.substr(name_at) + ".new";
}

// Whether `name` (a name in the folder, without it) is one of the hidden names of `prefix`'s
// name part: digits, "-", digits after it.
bool is_hidden_name(const std::string& name, const std::string& prefix_name)
{
    if (name.compare(0, prefix_name.size(), prefix_name) != 0) return false;
    const std::string rest = name.substr(prefix_name.size());
    const size_t dash = rest.find('-');
    auto digits = [](const std::string& s) {
        return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
    };
    return dash != std::string::npos && digits(rest.substr(0, dash)) && digits(rest.substr(dash + 1));
}

// Creates `path`, which must not exist, and locks it. -1 with errno EEXIST when the name is
// taken, or when another run took the new file between its creation and its lock (below).
int create_locked(const std::string& path)
{
    int fd;
    do {
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    // Between the creation and the lock the file is unheld under a name that runs clear of
    // leftovers look at, and empty, as a killed run's is: such a run may lock it first and
    // remove it. The lock is therefore taken without waiting, and the name must still lead
    // to this file once it is held; otherwise the file is given up for another name. (A file
    // system without locks leaves the file unheld, as it leaves every file.)
    const bool held_by_another = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    struct stat file, named;
    if (!held_by_another && fstat(fd, &file) == 0 && lstat(path.c_str(), &named) == 0 &&
        named.st_dev == file.st_dev && named.st_ino == file.st_ino)
        return fd;
    close(fd);
    errno = EEXIST;
    return -1;
}

// Creates a new file beside `target` that did not exist before, so that no file of someone
// else's is ever taken over, and locked for as long as it is open, which tells other runs
// that it is in use. -1 when none can be made.
//
// Where the file system allows it, the lock is taken before the file has its name: a run
// looking for what killed runs left never finds it unheld. Some file systems (many FUSE
// mounts, shared folders of virtual machines) have neither files of no name, nor renames
// that refuse to replace, nor links; there the file is created under its partial name and
// locked at once, with the window that create_locked closes.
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
        if (naming == Naming::Taken) return errno = EEXIST, -1;
    }
    // A file held under a hidden name of its own, then moved to its partial name. A run killed
    // in between leaves the hidden empty file, which Remove_Leftover_Work_Files takes once
    // nobody holds it.
    static std::atomic<unsigned> made{0};
    const std::string prefix = hidden_prefix(target);
    std::string own;
    for (int attempt = 0; attempt < Partial_Names; ++attempt) {
        own = prefix + std::to_string(getpid()) + "-" + std::to_string(made.fetch_add(1));
        fd = create_locked(own);
        if (fd >= 0 || errno != EEXIST) break;
    }
    if (fd >= 0) {
        const Naming naming = name_partial_file(
                target, partial, [&own](const std::string& name) { return rename_held_file(own, name); });
        if (naming == Naming::Named) return fd;
        unlink(own.c_str());
        close(fd);
        if (naming == Naming::Taken) return errno = EEXIST, -1;
    }
    // The new file under its partial name from the start.
    for (int attempt = 0; attempt < Partial_Names; ++attempt) {
        partial = partial_name(target, attempt);
        fd = create_locked(partial);
        if (fd >= 0 || errno != EEXIST) return fd;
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
    work.clear();
    if (!target || !*target) return false;
    const int fd = Create_Partial_File(target, work);
    if (fd < 0) {
        // The names tried are other runs' files, or nobody's.
        work.clear();
        return false;
    }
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

namespace {

// Removes `name` when it is a killed run's: see Remove_Leftover_Work_Files. `empty` asks that
// it be empty besides.
bool remove_if_leftover(const std::string& name, bool empty, const std::function<bool(const char* path)>& is_leftover)
{
    // Only a regular file of this user is opened at all, and for writing, which the
    // exclusive lock needs where the locks are kept on a server; nothing is written.
    struct stat seen;
    if (lstat(name.c_str(), &seen) != 0 || !S_ISREG(seen.st_mode) || seen.st_uid != geteuid()) return false;
    const int fd = open(name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat file, named;
    // The lock is kept while the file is looked at and removed, so a run that starts
    // meanwhile cannot be holding it. A run holds its files from before they have their
    // names (or, where a file system allows nothing else, checks once it holds one that the
    // name still leads to it) until after they lose them, so a file found unheld still under
    // the name opened is no run's.
    const bool free_own_file = fstat(fd, &file) == 0 && file.st_dev == seen.st_dev && file.st_ino == seen.st_ino &&
                               S_ISREG(file.st_mode) && file.st_uid == geteuid() && (!empty || file.st_size == 0) &&
                               flock(fd, LOCK_EX | LOCK_NB) == 0 && lstat(name.c_str(), &named) == 0 &&
                               named.st_dev == file.st_dev && named.st_ino == file.st_ino;
    const bool removed = free_own_file && is_leftover(name.c_str()) && unlink(name.c_str()) == 0;
    close(fd);
    return removed;
}

} // namespace

int Remove_Leftover_Work_Files(const char* target, const std::function<bool(const char* path)>& is_leftover)
{
    if (!target || !*target) return 0;
    int removed = 0;
    for (int attempt = 0; attempt < Partial_Names; ++attempt)
        removed += remove_if_leftover(partial_name(target, attempt), false, is_leftover);
    // The hidden names a new file has on its way to its partial name: always empty there.
    const std::string prefix = hidden_prefix(target);
    const size_t slash = prefix.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : prefix.substr(0, slash + 1);
    const std::string prefix_name = prefix.substr(folder.size());
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return removed;
    std::vector<std::string> hidden;
    while (const dirent* entry = readdir(dir))
        if (is_hidden_name(entry->d_name, prefix_name)) hidden.push_back(folder + entry->d_name);
    closedir(dir);
    for (const std::string& name : hidden) removed += remove_if_leftover(name, true, is_leftover);
    return removed;
}

Leftover_Test Begins_With_Any(std::vector<std::string> beginnings)
{
    size_t longest = 0;
    for (const std::string& b : beginnings) longest = std::max(longest, b.size());
    return [beginnings = std::move(beginnings), longest](const char* path) {
        std::FILE* f = std::fopen(path, "rb");
        if (!f) return false;
        std::string start(longest, '\0');
        start.resize(std::fread(start.data(), 1, longest, f));
        std::fclose(f);
        // Fewer bytes than a beginning holds are the whole file: then it must be a part of it.
        for (const std::string& b : beginnings) {
            const size_t n = std::min(start.size(), b.size());
            if (start.compare(0, n, b, 0, n) == 0) return true;
        }
        return false;
    };
}

namespace {

// The new file's stream writes through here, so that the cause of the first failed write is
// known (stdio keeps only that one happened).
struct Sink {
    int fd;
    int error = 0;
};

ssize_t sink_write(void* cookie, const char* data, size_t size)
{
    Sink& sink = *static_cast<Sink*>(cookie);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(sink.fd, data + done, size - done);
        if (n > 0) {
            done += size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            if (sink.error == 0) sink.error = n < 0 ? errno : EIO;
            break;
        }
    }
    return ssize_t(done);
}

} // namespace

Replace_Result Replace_File(const char* path, const std::function<bool(std::FILE*)>& write,
                            const Leftover_Test& is_leftover, Link_Handling links)
{
    std::string target;
    if (!path || !*path) return errno = ENOENT, Replace_Result::Not_Created;
    struct stat own;
    const bool is_link = lstat(path, &own) == 0 && S_ISLNK(own.st_mode);
    if (is_link && links == Link_Handling::Replace_Link)
        target = path;
    else if (!Resolve_Target(path, target))
        return Replace_Result::Not_Created;
    // A name longer than the file system takes could be written to no file of that name.
    const size_t slash = target.rfind('/');
    if (target.size() - (slash == std::string::npos ? 0 : slash + 1) > NAME_MAX)
        return errno = ENAMETOOLONG, Replace_Result::Not_Created;
    struct stat old;
    // A link replaced as itself has no contents of its own to keep.
    const bool exists = !(is_link && links == Link_Handling::Replace_Link) && stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode))
        return errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL, Replace_Result::Not_Created;
    if (exists && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return Replace_Result::Not_Created;

    // What killed saves of this target left would otherwise stay for ever.
    if (is_leftover) Remove_Leftover_Work_Files(target.c_str(), is_leftover);
    std::string partial;
    const int fd = Create_Partial_File(target, partial);
    if (fd < 0) return Replace_Result::Not_Created;
    if (exists) {
        // Best effort: the replaced file keeps who may read and write it.
        [[maybe_unused]] const int owner_kept = fchown(fd, old.st_uid, old.st_gid);
        [[maybe_unused]] const int mode_kept = fchmod(fd, old.st_mode & 07777);
    }
    // The descriptor, which holds the new file's lock, stays open until the file has taken
    // the target's place (or is removed), so that no run takes it for a leftover meanwhile.
    Sink sink{fd};
    std::FILE* stream = fopencookie(&sink, "w", cookie_io_functions_t{nullptr, sink_write, nullptr, nullptr});
    if (!stream) {
        const int error = errno;
        unlink(partial.c_str());
        close(fd);
        return errno = error, Replace_Result::Not_Created;
    }
    // Written in the blocks a stream of the file itself would use.
    struct stat made;
    if (fstat(fd, &made) == 0 && made.st_blksize > 0) std::setvbuf(stream, nullptr, _IOFBF, size_t(made.st_blksize));
    const bool written = write(stream);
    bool good = std::fflush(stream) == 0 && std::ferror(stream) == 0;
    good = std::fclose(stream) == 0 && good && written;
    // The cause of the first failed write; none when the writer gave up of itself.
    int error = sink.error;
    if (good && fsync(fd) != 0) good = false, error = errno;
    if (good && std::rename(partial.c_str(), target.c_str()) != 0) good = false, error = errno;
    if (!good) unlink(partial.c_str());
    close(fd);
    errno = good ? 0 : error;
    return good ? Replace_Result::Replaced : Replace_Result::Not_Written;
}
