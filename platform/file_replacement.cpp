// Replacing a file only by a complete new one; see file_replacement.h.
#include "platform/file_replacement.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

// Longest file name that the new file's name takes from the target's, so that a target name
// near the file system's limit still leaves room for the suffix.
constexpr size_t Longest_Name_Part = 200;

// Names a new file beside `target` is tried under before the folder counts as full of them.
constexpr int Partial_Names = 100;

// Looks at a target's name that leads to a file, then to none, then to a file again (other runs
// replacing it) before the replacement gives up as busy.
constexpr int Name_Looks = 100;

// What the program puts after a target's name for a work file of its own: ".partial", its
// own word, the process and 16 random hexadecimal digits. No file a person keeps (a copy named
// NAME.partial, a draft) has such a name by chance, so only files under it are ever taken for
// what a killed save left.
constexpr const char* Work_Infix = ".partial.kelvora-";
constexpr size_t Random_Digits = 16;

std::string random_digits()
{
    unsigned char bytes[Random_Digits / 2] = {};
    size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0) {
            got += size_t(n);
        } else if (n < 0 && errno != EINTR) {
            // No random source: the time and a count still differ between any two calls.
            static std::atomic<uint64_t> count{0};
            timespec now{};
            clock_gettime(CLOCK_REALTIME, &now);
            const uint64_t mix = (uint64_t(now.tv_sec) * 1000000007ULL + uint64_t(now.tv_nsec)) ^
                                 (count.fetch_add(1) + 1) * 0x9E3779B97F4A7C15ULL;
            for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(mix >> (8 * i));
            break;
        }
    }
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char b : bytes) text += hex[b >> 4], text += hex[b & 15];
    return text;
}

// The target's name part as work-file names take it.
std::string name_part(const std::string& target)
{
    const size_t slash = target.rfind('/');
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.size() > Longest_Name_Part) name.resize(Longest_Name_Part);
    return name;
}

std::string folder_part(const std::string& target)
{
    const size_t slash = target.rfind('/');
    return slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
}

// A fresh work-file name beside `target`.
std::string partial_name(const std::string& target)
{
    return folder_part(target) + name_part(target) + Work_Infix + std::to_string(getpid()) + "-" + random_digits();
}

bool all_of(const std::string& text, const char* characters)
{
    return !text.empty() && text.find_first_not_of(characters) == std::string::npos;
}

// Whether `name` (a name in the folder, without it) is a work-file name of `target_name`.
bool is_partial_name(const std::string& name, const std::string& target_name)
{
    const std::string prefix = target_name + Work_Infix;
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    const std::string rest = name.substr(prefix.size());
    const size_t dash = rest.find('-');
    if (dash == std::string::npos) return false;
    const std::string digits = rest.substr(dash + 1);
    return all_of(rest.substr(0, dash), "0123456789") && digits.size() == Random_Digits &&
           all_of(digits, "0123456789abcdef");
}

// The folder of `path`, for files to be made in it.
std::string folder_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A name given, moved or replaced in the folder of `path` is on the disk once the folder is:
// after a power loss the file is the new one, not the old one again, nor missing.
void sync_folder_of(const std::string& path)
{
    const int folder = open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    [[maybe_unused]] const int synced = fsync(folder);
    close(folder);
}

// How giving a held file a name turned out.
enum class Naming { Named, Taken, Not_Possible };

// Gives `fd`, a file of no name yet, the name `name`, which must be free: an existing file of
// that name (or a link) is never replaced.
Naming name_unnamed_file(int fd, const std::string& name)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        sync_folder_of(name);
        return Naming::Named;
    }
    return errno == EEXIST ? Naming::Taken : Naming::Not_Possible;
}

// Moves the held file `from` to the name `name`, which must be free, as name_unnamed_file
// does. File systems that cannot refuse to replace in a rename can make a second name
// instead; the first goes once the file has its own.
Naming rename_held_file(const std::string& from, const std::string& name)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) {
        sync_folder_of(name);
        return Naming::Named;
    }
    if (errno == EEXIST) return Naming::Taken;
    if (errno != EINVAL && errno != ENOSYS) return Naming::Not_Possible;
    if (link(from.c_str(), name.c_str()) != 0) return errno == EEXIST ? Naming::Taken : Naming::Not_Possible;
    unlink(from.c_str());
    sync_folder_of(name);
    return Naming::Named;
}

// Gives a held file the first free name beside `target` (`partial`) by `name_as`: Taken when
// every name is.
Naming name_partial_file(const std::string& target, std::string& partial,
                         const std::function<Naming(const std::string&)>& name_as)
{
    for (int attempt = 0; attempt < Partial_Names; ++attempt) {
        partial = partial_name(target);
        const Naming naming = name_as(partial);
        if (naming != Naming::Taken) return naming;
    }
    return Naming::Taken;
}

// The hidden name under which the fallback holds a new file for `target` before it has its
// partial name: "." with the target's name, ".partial.new", the process and a count.
std::string hidden_prefix(const std::string& target)
{
    return folder_part(target) + "." + name_part(target) + ".partial.new";
}

// Whether `name` (a name in the folder, without it) is one of the hidden names of `prefix`'s
// name part: digits, "-", digits after it.
bool is_hidden_name(const std::string& name, const std::string& prefix_name)
{
    if (name.compare(0, prefix_name.size(), prefix_name) != 0) return false;
    const std::string rest = name.substr(prefix_name.size());
    const size_t dash = rest.find('-');
    return dash != std::string::npos && all_of(rest.substr(0, dash), "0123456789") &&
           all_of(rest.substr(dash + 1), "0123456789");
}

// Creates `path`, which must not exist, and locks it. -1 with errno EEXIST when the name is
// taken, or when another run took the new file between its creation and its lock (below).
int create_locked(const std::string& path, int access = O_WRONLY, mode_t mode = 0666)
{
    int fd;
    do {
        fd = open(path.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    // Between the creation and the lock the file is unheld under a name that runs clear of
    // leftovers look at, and empty, as a killed run's is: such a run may lock it first and
    // remove it. The lock is therefore taken without waiting, and the name must still lead
    // to this file once it is held; otherwise the file is given up for another name. (A file
    // system without locks leaves the file unheld, as it leaves every file.)
    const bool held_by_another = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    struct stat file, named;
    const bool still_named = fstat(fd, &file) == 0 && lstat(path.c_str(), &named) == 0 &&
                             named.st_dev == file.st_dev && named.st_ino == file.st_ino;
    if (!held_by_another && still_named) return fd;
    // A run clearing leftovers that meets the file open here leaves it: the file, made by this
    // call under a name no other run gives, goes with it.
    if (still_named) unlink(path.c_str());
    close(fd);
    errno = EEXIST;
    return -1;
}

// The mark the program gives each of its work files as it makes it, in an extended attribute:
// only a file that bears it is ever taken for what a killed save left, whatever it holds.
constexpr const char* Work_Mark_Attribute = "user.kelvora";
constexpr const char* Work_Mark = "work file";

void mark_as_work_file(int fd)
{
    // A file system without extended attributes has no mark to give (see work_file_mark).
    [[maybe_unused]] const int marked = fsetxattr(fd, Work_Mark_Attribute, Work_Mark, std::strlen(Work_Mark), 0);
}

// Whether the file `fd` bears the work-file mark: Marked, Unmarked, or No_Marks where its file
// system keeps no extended attributes for this user.
enum class Mark { Marked, Unmarked, No_Marks };
Mark work_file_mark(int fd)
{
    char value[32];
    const ssize_t n = fgetxattr(fd, Work_Mark_Attribute, value, sizeof value);
    if (n < 0) return errno == ENOTSUP || errno == EOPNOTSUPP || errno == ENOSYS ? Mark::No_Marks : Mark::Unmarked;
    return std::string(value, size_t(n)) == Work_Mark ? Mark::Marked : Mark::Unmarked;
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
        mark_as_work_file(fd);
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
        if (fd >= 0) mark_as_work_file(fd);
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
        partial = partial_name(target);
        fd = create_locked(partial);
        if (fd >= 0) mark_as_work_file(fd);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// The work files of this process with the descriptors that hold their locks.
std::mutex held_mutex;
std::map<std::string, int> held_work_files;

// The folder new contents are put together in when they are to be written into the target
// itself (Set_Replacement_Buffer_Folder).
std::mutex buffer_mutex;
std::string buffer_folder;

// The file a write to `path` would change: the path itself, or the file a chain of symbolic
// links ends at, which need not exist yet (a write creates it). False for a chain that does
// not end (ELOOP) or a link that cannot be read.
bool Resolve_Target(const char* path, std::string& target)
{
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat link;
        if (lstat(at.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
            target = at;
            return true;
        }
        std::vector<char> named(size_t(link.st_size > 0 ? link.st_size : PATH_MAX) + 1);
        const ssize_t n = readlink(at.c_str(), named.data(), named.size() - 1);
        if (n <= 0) return false;
        const std::string next(named.data(), size_t(n));
        at = next[0] == '/' ? next : folder_part(at) + next;
    }
    errno = ELOOP;
    return false;
}

// Which of `files` a process other than this call (which holds each through `own_fds`) has
// open: a copy in progress, a program writing it. One look at every open file of every process
// answers for all of them. Only the processes whose open files may be looked at count (all of
// them for root, this user's otherwise).
std::vector<bool> open_elsewhere(const std::vector<struct stat>& files, const std::vector<int>& own_fds)
{
    std::vector<bool> found(files.size(), false);
    if (files.empty()) return found;
    DIR* proc = opendir("/proc");
    if (!proc) return found;
    const std::string self = std::to_string(getpid());
    size_t left = files.size();
    while (left > 0) {
        const dirent* process = readdir(proc);
        if (!process) break;
        if (!all_of(process->d_name, "0123456789")) continue;
        const std::string fds = std::string("/proc/") + process->d_name + "/fd";
        DIR* dir = opendir(fds.c_str());
        if (!dir) continue;
        const bool own_process = process->d_name == self;
        while (const dirent* entry = readdir(dir)) {
            if (!all_of(entry->d_name, "0123456789")) continue;
            if (own_process &&
                std::find(own_fds.begin(), own_fds.end(), std::atoi(entry->d_name)) != own_fds.end())
                continue;
            struct stat open_file;
            if (stat((fds + "/" + entry->d_name).c_str(), &open_file) != 0) continue;
            for (size_t i = 0; i < files.size(); ++i)
                if (!found[i] && open_file.st_dev == files[i].st_dev && open_file.st_ino == files[i].st_ino)
                    found[i] = true, --left;
        }
        closedir(dir);
    }
    closedir(proc);
    return found;
}

} // namespace

void Set_Replacement_Buffer_Folder(const char* folder)
{
    const std::lock_guard<std::mutex> lock(buffer_mutex);
    buffer_folder = folder ? folder : "";
}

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
    Let_Go_Of_Work_File(work);
}

void Let_Go_Of_Work_File(const char* work)
{
    if (!work || !*work) return;
    const std::lock_guard<std::mutex> lock(held_mutex);
    const auto at = held_work_files.find(work);
    if (at == held_work_files.end()) return;
    close(at->second);
    held_work_files.erase(at);
}

std::string Keep_Work_File(const char* work, const std::string& base, const std::string& extension)
{
    if (!work || !*work) return std::string();
    for (int attempt = 0; attempt < Partial_Names; ++attempt) {
        const std::string name = base + (attempt > 0 ? std::to_string(attempt) : std::string()) + extension;
        Naming naming = rename_held_file(work, name);
        // A file system that can neither refuse to replace in a rename nor link: a name found
        // free a moment before is taken.
        if (naming == Naming::Not_Possible && errno != ENOENT) {
            struct stat there;
            if (lstat(name.c_str(), &there) == 0) continue;
            naming = std::rename(work, name.c_str()) == 0 ? Naming::Named : Naming::Not_Possible;
            if (naming == Naming::Named) sync_folder_of(name);
        }
        if (naming == Naming::Taken) continue;
        if (naming == Naming::Not_Possible) return std::string();
        Let_Go_Of_Work_File(work);
        return name;
    }
    return std::string();
}

bool Is_Work_File_Name(const char* path, const char* target)
{
    if (!path || !target) return false;
    const std::string p = path, t = target;
    return folder_part(p) == folder_part(t) && is_partial_name(p.substr(folder_part(p).size()), name_part(t));
}

namespace {

// Opens and holds `name` when it is a killed run's, but for the look at other processes' open
// files (see Remove_Leftover_Work_Files): its descriptor, holding its lock, or -1. `empty`
// asks that it be empty besides.
int hold_if_leftover(const std::string& name, bool empty, const std::function<bool(const char* path)>& is_leftover,
                     struct stat& file)
{
    // Only a regular file of this user is opened at all, and for writing, which the
    // exclusive lock needs where the locks are kept on a server; nothing is written.
    struct stat seen;
    if (lstat(name.c_str(), &seen) != 0 || !S_ISREG(seen.st_mode) || seen.st_uid != geteuid()) return -1;
    const int fd = open(name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat named;
    // The lock is kept while the file is looked at and removed, so a run that starts
    // meanwhile cannot be holding it. A run holds its files from before they have their
    // names (or, where a file system allows nothing else, checks once it holds one that the
    // name still leads to it) until after they lose them, so a file found unheld still under
    // the name opened is no run's. A file some process has open is in use, held or not.
    const bool free_own_file = fstat(fd, &file) == 0 && file.st_dev == seen.st_dev && file.st_ino == seen.st_ino &&
                               S_ISREG(file.st_mode) && file.st_uid == geteuid() && (!empty || file.st_size == 0) &&
                               flock(fd, LOCK_EX | LOCK_NB) == 0 && lstat(name.c_str(), &named) == 0 &&
                               named.st_dev == file.st_dev && named.st_ino == file.st_ino;
    // A file the program made bears its mark; where the file system keeps none, what it holds
    // must be what the save writes.
    const Mark mark = free_own_file ? work_file_mark(fd) : Mark::Unmarked;
    if (mark == Mark::Marked || (mark == Mark::No_Marks && is_leftover(name.c_str()))) return fd;
    close(fd);
    return -1;
}

} // namespace

int Remove_Leftover_Work_Files(const char* target, const std::function<bool(const char* path)>& is_leftover)
{
    if (!target || !*target) return 0;
    const std::string folder = folder_part(target);
    const std::string name = name_part(target);
    const std::string hidden_name = hidden_prefix(target).substr(folder.size());
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return 0;
    // Only names the program gives its work files: nothing else beside the target is looked at.
    std::vector<std::pair<std::string, bool>> names;
    while (const dirent* entry = readdir(dir)) {
        if (is_partial_name(entry->d_name, name)) names.emplace_back(folder + entry->d_name, false);
        // The hidden names a new file has on its way to its partial name: always empty there.
        else if (is_hidden_name(entry->d_name, hidden_name))
            names.emplace_back(folder + entry->d_name, true);
    }
    closedir(dir);
    // Every leftover is held while one look at the open files of all processes tells which
    // are in use.
    std::vector<std::string> held_names;
    std::vector<int> held;
    std::vector<struct stat> files;
    for (const auto& [path, empty] : names) {
        struct stat file;
        const int fd = hold_if_leftover(path, empty, is_leftover, file);
        if (fd < 0) continue;
        held_names.push_back(path);
        held.push_back(fd);
        files.push_back(file);
    }
    const std::vector<bool> in_use = open_elsewhere(files, held);
    int removed = 0;
    for (size_t i = 0; i < held.size(); ++i) {
        if (!in_use[i] && unlink(held_names[i].c_str()) == 0) ++removed;
        close(held[i]);
    }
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

// Writes the contents through `write` into `fd`: 0, or why not (0 with `gave_up` when the
// writer gave up of itself).
int write_contents(int fd, const std::function<bool(std::FILE*)>& write, bool& gave_up)
{
    gave_up = false;
    Sink sink{fd};
    std::FILE* stream = fopencookie(&sink, "w", cookie_io_functions_t{nullptr, sink_write, nullptr, nullptr});
    if (!stream) return errno ? errno : ENOMEM;
    // Written in the blocks a stream of the file itself would use.
    struct stat made;
    if (fstat(fd, &made) == 0 && made.st_blksize > 0) std::setvbuf(stream, nullptr, _IOFBF, size_t(made.st_blksize));
    const bool written = write(stream);
    bool good = std::fflush(stream) == 0 && std::ferror(stream) == 0;
    good = std::fclose(stream) == 0 && good && written;
    if (good) return 0;
    gave_up = sink.error == 0;
    return sink.error;
}

// Every byte of `size` from `from` at `from_at` to `to` at `to_at`: 0, or the error.
int copy_bytes(int from, int to, off_t size, off_t from_at = 0, off_t to_at = 0)
{
    std::vector<char> block(1 << 20);
    off_t done = 0;
    while (done < size) {
        const ssize_t n = pread(from, block.data(), size_t(std::min<off_t>(off_t(block.size()), size - done)),
                                from_at + done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        for (ssize_t put = 0; put < n;) {
            const ssize_t m = pwrite(to, block.data() + put, size_t(n - put), to_at + done + put);
            if (m < 0 && errno == EINTR) continue;
            if (m <= 0) return m < 0 ? errno : EIO;
            put += m;
        }
        done += n;
    }
    return 0;
}

// Whether `a` at `a_at` and `b` at `b_at` hold the same `size` bytes.
bool same_bytes(int a, int b, off_t size, off_t a_at = 0, off_t b_at = 0)
{
    std::vector<char> x(1 << 20), y(1 << 20);
    for (off_t done = 0; done < size;) {
        const size_t want = size_t(std::min<off_t>(off_t(x.size()), size - done));
        const ssize_t n = pread(a, x.data(), want, a_at + done), m = pread(b, y.data(), want, b_at + done);
        if (n != ssize_t(want) || m != ssize_t(want) || std::memcmp(x.data(), y.data(), want) != 0) return false;
        done += off_t(want);
    }
    return true;
}

// An unnamed file in `folder` that goes when it is closed; -1 when none can be made there.
int scratch_file(const std::string& folder)
{
    int fd = open(folder.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    std::string name = folder + "/.kelvora-buffer-XXXXXX";
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) unlink(name.c_str());
    return fd;
}

// The buffer drive's folder, else the system's folder for such files.
std::string scratch_folder()
{
    {
        const std::lock_guard<std::mutex> lock(buffer_mutex);
        if (!buffer_folder.empty()) return buffer_folder;
    }
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

// The earlier contents of a file written in place are kept, until the new contents stand whole
// and checked in it, in a named file on the buffer drive (a kill leaves them there, and the
// next start gives them back): "kelvora-earlier-", the process, 16 random hexadecimal digits.
// The file begins with a header: its mark, its state (whether the copy is whole yet), the
// target's path, and the target's device, file number, earlier size, and the size and hash of
// the new contents, each on a line of its own; the earlier bytes follow.
constexpr const char* Earlier_Prefix = "kelvora-earlier-";
constexpr const char* Earlier_Mark = "Kelvora earlier contents\n";
constexpr const char* Earlier_Copying = "copying\n";
constexpr const char* Earlier_Whole = "whole  \n";
constexpr size_t Earlier_State_At = 25; // strlen(Earlier_Mark)

// A hash of `size` bytes of `fd` from `at` (64-bit FNV-1a); it tells whether a file killed in
// the writing holds the whole new contents after all.
uint64_t contents_hash(int fd, off_t size, off_t at = 0)
{
    uint64_t hash = 14695981039346656037ULL;
    std::vector<unsigned char> block(1 << 20);
    for (off_t done = 0; done < size;) {
        const ssize_t n = pread(fd, block.data(), size_t(std::min<off_t>(off_t(block.size()), size - done)), at + done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        for (ssize_t i = 0; i < n; ++i) hash = (hash ^ block[size_t(i)]) * 1099511628211ULL;
        done += n;
    }
    return hash;
}

bool put_text(int fd, const std::string& text, off_t at)
{
    return pwrite(fd, text.data(), text.size(), at) == ssize_t(text.size());
}

// Keeps the `old_size` earlier bytes of the target `fd` (`target`, whose new contents are
// `new_size` bytes of hash `new_hash`) in a named file on the buffer drive, flushed, checked
// and marked whole. Its descriptor (holding its lock) and name, or -1 with errno when no whole
// copy could be made (then nothing of it is left).
int keep_earlier_contents(const std::string& target, int fd, const struct stat& now, off_t new_size,
                          uint64_t new_hash, std::string& name)
{
    std::string folder = scratch_folder();
    if (folder.empty() || folder.back() != '/') folder += '/';
    int kept = -1;
    for (int attempt = 0; attempt < Partial_Names && kept < 0; ++attempt) {
        name = folder + Earlier_Prefix + std::to_string(getpid()) + "-" + random_digits();
        kept = create_locked(name, O_RDWR, 0600);
        if (kept < 0 && errno != EEXIST) return -1;
    }
    if (kept < 0) return errno = EEXIST, -1;
    const std::string header = std::string(Earlier_Mark) + Earlier_Copying + target + "\n" +
                               std::to_string(uint64_t(now.st_dev)) + " " + std::to_string(uint64_t(now.st_ino)) +
                               " " + std::to_string(int64_t(now.st_size)) + " " + std::to_string(int64_t(new_size)) +
                               " " + std::to_string(new_hash) + "\n";
    const off_t at = off_t(header.size());
    int error = put_text(kept, header, 0) ? 0 : (errno ? errno : EIO);
    if (error == 0) error = copy_bytes(fd, kept, now.st_size, 0, at);
    if (error == 0 && fsync(kept) != 0) error = errno;
    if (error == 0 && !same_bytes(fd, kept, now.st_size, 0, at)) error = EIO;
    if (error == 0 && !put_text(kept, Earlier_Whole, off_t(Earlier_State_At))) error = errno ? errno : EIO;
    if (error == 0 && fsync(kept) != 0) error = errno;
    if (error != 0) {
        unlink(name.c_str());
        close(kept);
        errno = error;
        return -1;
    }
    sync_folder_of(name);
    return kept;
}

void drop_stale_earlier_contents(const struct stat& file);

// Lets the kept earlier contents go once the target is whole again (new or earlier).
void drop_earlier_contents(int kept, const std::string& name)
{
    unlink(name.c_str());
    sync_folder_of(name);
    close(kept);
}

// Writes the complete new contents in `source` (`size` bytes) into the existing target
// itself, which keeps its links, owner, group, permissions and place in a folder that takes
// no new file. Its earlier contents are first kept whole in a named file on the buffer drive
// (when no whole copy can be made there, the target is not touched); the target is made large
// enough before any of its bytes change, so a full disk is met early where the file system can
// tell; a failed writing puts the earlier contents back, and a kill or a crash of the machine
// in the middle of it leaves them named for the next start to give back. 0, or the error.
int write_into_target(const std::string& target, const struct stat& old, int source, off_t size)
{
    int fd = open(target.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    const bool readable = fd >= 0;
    if (fd < 0) fd = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno;
    // Two saves into one file take turns: the second writes once the first has written whole
    // (a file system without locks writes without).
    [[maybe_unused]] const int locked = flock(fd, LOCK_EX);
    struct stat now;
    if (fstat(fd, &now) != 0 || now.st_dev != old.st_dev || now.st_ino != old.st_ino || !S_ISREG(now.st_mode)) {
        close(fd);
        return EAGAIN; // another file took the name meanwhile
    }
    // The earlier contents kept under a name; a file this user may not read has none to keep
    // for the user.
    int earlier = -1;
    std::string earlier_name;
    if (readable) {
        earlier = keep_earlier_contents(target, fd, now, size, contents_hash(source, size), earlier_name);
        if (earlier < 0) {
            const int error = errno ? errno : EIO;
            close(fd);
            return error;
        }
    }
    int error = 0;
    if (size > now.st_size) {
        const int made = fallocate(fd, 0, 0, size);
        if (made != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
            error = errno;
            // Nothing was written; blocks a failed reservation added beyond the end go again.
            [[maybe_unused]] const int cut = ftruncate(fd, now.st_size);
        }
    }
    if (error == 0) error = copy_bytes(source, fd, size);
    if (error == 0 && ftruncate(fd, size) != 0) error = errno;
    if (error == 0 && fsync(fd) != 0) error = errno;
    if (error == 0 && readable && !same_bytes(source, fd, size)) error = EIO;
    if (earlier >= 0) {
        const off_t at = lseek(earlier, 0, SEEK_END) - now.st_size;
        bool whole = error == 0;
        if (!whole) {
            whole = copy_bytes(earlier, fd, now.st_size, at, 0) == 0 && ftruncate(fd, now.st_size) == 0 &&
                    fsync(fd) == 0 && same_bytes(earlier, fd, now.st_size, at, 0);
        }
        // Earlier contents that could not be put back stay named for the next start.
        if (whole)
            drop_earlier_contents(earlier, earlier_name);
        else
            close(earlier);
        // What killed saves kept of this file is stale once it is written whole.
        if (error == 0) drop_stale_earlier_contents(now);
    }
    close(fd);
    return error;
}

// Whether the process could give a new file the owner and the group of `old`.
bool may_keep_owner(const struct stat& old)
{
    if (geteuid() == 0) return true;
    if (old.st_uid != geteuid()) return false;
    if (old.st_gid == getegid()) return true;
    std::vector<gid_t> groups(size_t(std::max(getgroups(0, nullptr), 0)));
    if (!groups.empty() && getgroups(int(groups.size()), groups.data()) < 0) return false;
    return std::find(groups.begin(), groups.end(), old.st_gid) != groups.end();
}

// Whether a new file renamed over `old`, in `folder`, would not keep it as it is: the target
// has other names (links), an owner or group the process cannot give a new file, or stands in
// a folder that takes no new file from the process or no rename over another's file (a
// folder with the sticky bit).
bool must_write_in_place(const std::string& target, const struct stat& old)
{
    if (old.st_nlink > 1 || !may_keep_owner(old)) return true;
    const std::string folder = folder_of(target);
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return true;
    struct stat dir;
    return geteuid() != 0 && stat(folder.c_str(), &dir) == 0 && (dir.st_mode & S_ISVTX) && old.st_uid != geteuid() &&
           dir.st_uid != geteuid();
}

// What a replacement of `path` meets before anything is written: the file to change, whether
// it exists (its status in `old`), and whether it is written in place. Not_Created with errno
// when it cannot be replaced at all.
struct Plan {
    std::string target;
    bool exists = false;
    bool in_place = false;
    struct stat old {};
};

bool plan_replacement(const char* path, Link_Handling links, Plan& plan)
{
    if (!path || !*path) return errno = ENOENT, false;
    struct stat own;
    const bool is_link = lstat(path, &own) == 0 && S_ISLNK(own.st_mode);
    if (is_link && links == Link_Handling::Replace_Link)
        plan.target = path;
    else if (!Resolve_Target(path, plan.target))
        return false;
    // A name longer than the file system takes could be written to no file of that name.
    if (plan.target.size() - folder_part(plan.target).size() > NAME_MAX) return errno = ENAMETOOLONG, false;
    // A link replaced as itself has no contents of its own to keep.
    plan.exists = !(is_link && links == Link_Handling::Replace_Link) && stat(plan.target.c_str(), &plan.old) == 0;
    if (plan.exists && !S_ISREG(plan.old.st_mode)) return errno = S_ISDIR(plan.old.st_mode) ? EISDIR : EINVAL, false;
    // Another run's replacement may take the name away for a moment (some file systems remove
    // a file before a rename puts the new one there), and a look at the name may hear that
    // nothing is there after the new file stands: the name is looked at again. Missing, it
    // takes a new file; leading to a file again, that file's permission is asked.
    for (int look = 0; plan.exists && faccessat(AT_FDCWD, plan.target.c_str(), W_OK, AT_EACCESS) != 0; ++look) {
        if (errno != ENOENT) return false;
        if (stat(plan.target.c_str(), &plan.old) != 0) {
            if (errno != ENOENT) return false;
            plan.exists = false;
        } else if (!S_ISREG(plan.old.st_mode)) {
            return errno = S_ISDIR(plan.old.st_mode) ? EISDIR : EINVAL, false;
        } else if (look == Name_Looks) {
            // A name that comes and goes for that long is being replaced without end.
            return errno = EBUSY, false;
        }
    }
    if (!plan.exists) {
        struct stat folder;
        const std::string where = folder_of(plan.target);
        if (stat(where.c_str(), &folder) != 0) return false;
        if (!S_ISDIR(folder.st_mode)) return errno = ENOTDIR, false;
    }
    plan.in_place = plan.exists && must_write_in_place(plan.target, plan.old);
    return true;
}

// Puts the complete contents of `source`, a file open for reading, in the target's place by
// writing into it. A target that another run replaced meanwhile is written as it now is.
Replace_Result write_in_place(Plan& plan, int source)
{
    struct stat made;
    if (fstat(source, &made) != 0) return Replace_Result::Not_Written;
    int error = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        error = write_into_target(plan.target, plan.old, source, made.st_size);
        if (error != EAGAIN && error != ENOENT) break;
        if (stat(plan.target.c_str(), &plan.old) != 0) break;
    }
    errno = error;
    return error == 0 ? Replace_Result::Replaced : Replace_Result::Not_Written;
}

} // namespace

namespace {

// Opens and holds the kept earlier contents `name` when the save that kept them is gone (the
// file is held by no one) and reads its header. -1 when it is in use or no file of this user.
enum class Kept { Whole, Cut, Not_Ours };
struct Kept_Header {
    Kept state = Kept::Not_Ours;
    std::string target;
    unsigned long long dev = 0, ino = 0, hash = 0;
    long long old_size = -1, new_size = -1;
    off_t at = 0; // where the earlier bytes begin
};

int hold_kept_file(const std::string& name, Kept_Header& header)
{
    const int kept = open(name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (kept < 0) return -1;
    struct stat own, named;
    if (flock(kept, LOCK_EX | LOCK_NB) != 0 || fstat(kept, &own) != 0 || !S_ISREG(own.st_mode) ||
        own.st_uid != geteuid() || lstat(name.c_str(), &named) != 0 || named.st_ino != own.st_ino) {
        close(kept);
        return -1;
    }
    std::string head(size_t(std::min<off_t>(own.st_size, 8192)), '\0');
    head.resize(size_t(std::max<ssize_t>(pread(kept, head.data(), head.size(), 0), 0)));
    const std::string mark = Earlier_Mark;
    header.state = Kept::Not_Ours;
    if (head.compare(0, mark.size(), mark) != 0) {
        // A header cut off in its mark is a copy killed at its start; any other file is not ours.
        if (head.size() < mark.size() && mark.compare(0, head.size(), head) == 0) header.state = Kept::Cut;
        return kept;
    }
    header.state = Kept::Cut;
    if (head.compare(Earlier_State_At, std::strlen(Earlier_Whole), Earlier_Whole) != 0) return kept;
    const size_t path_at = Earlier_State_At + std::strlen(Earlier_Whole);
    const size_t path_end = head.find('\n', path_at);
    const size_t numbers_end = path_end == std::string::npos ? path_end : head.find('\n', path_end + 1);
    if (numbers_end == std::string::npos ||
        std::sscanf(head.c_str() + path_end + 1, "%llu %llu %lld %lld %llu", &header.dev, &header.ino,
                    &header.old_size, &header.new_size, &header.hash) != 5 ||
        off_t(numbers_end + 1) + header.old_size != own.st_size)
        return kept;
    header.state = Kept::Whole;
    header.target = head.substr(path_at, path_end - path_at);
    header.at = off_t(numbers_end + 1);
    return kept;
}

// The names of the kept earlier contents on the buffer drive.
std::vector<std::string> kept_files()
{
    std::string folder = scratch_folder();
    if (folder.empty() || folder.back() != '/') folder += '/';
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (std::strncmp(entry->d_name, Earlier_Prefix, std::strlen(Earlier_Prefix)) == 0)
                names.push_back(folder + entry->d_name);
        closedir(dir);
    }
    return names;
}

// Drops what killed saves of the file `file` kept of it: a save that has just written it whole
// made them stale.
void drop_stale_earlier_contents(const struct stat& file)
{
    for (const std::string& name : kept_files()) {
        Kept_Header header;
        const int kept = hold_kept_file(name, header);
        if (kept < 0) continue;
        if (header.state == Kept::Whole && dev_t(header.dev) == file.st_dev && ino_t(header.ino) == file.st_ino)
            drop_earlier_contents(kept, name);
        else
            close(kept);
    }
}

// Gives back the earlier contents kept in `name` when the save that kept them is gone and left
// its target neither earlier nor new. Whether they were (the target's path in `target`).
bool give_back_earlier(const std::string& name, std::string& target)
{
    Kept_Header header;
    const int kept = hold_kept_file(name, header);
    if (kept < 0) return false;
    if (header.state != Kept::Whole) {
        // A copy cut off before it was whole: the target had not been touched yet.
        if (header.state == Kept::Cut)
            drop_earlier_contents(kept, name);
        else
            close(kept);
        return false;
    }
    target = header.target;
    bool given_back = false, done = false;
    const int fd = open(target.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    struct stat now;
    if (fd >= 0 && flock(fd, LOCK_EX) == 0 && fstat(fd, &now) == 0 && now.st_dev == dev_t(header.dev) &&
        now.st_ino == ino_t(header.ino)) {
        const off_t size = header.old_size;
        const bool is_new = now.st_size == header.new_size && contents_hash(fd, now.st_size) == header.hash;
        const bool is_earlier = now.st_size == size && same_bytes(kept, fd, size, header.at, 0);
        if (is_new || is_earlier) {
            done = true;
        } else {
            done = copy_bytes(kept, fd, size, header.at, 0) == 0 && ftruncate(fd, size) == 0 && fsync(fd) == 0 &&
                   same_bytes(kept, fd, size, header.at, 0);
            given_back = done;
        }
    }
    if (fd >= 0) close(fd);
    // Earlier contents of a file gone or replaced by another since stay where they are.
    if (done)
        drop_earlier_contents(kept, name);
    else
        close(kept);
    return given_back;
}

} // namespace

std::vector<std::string> Give_Back_Earlier_Contents()
{
    std::vector<std::string> given_back;
    for (const std::string& name : kept_files()) {
        std::string target;
        if (give_back_earlier(name, target)) given_back.push_back(target);
    }
    return given_back;
}

bool Can_Replace_File(const char* path)
{
    Plan plan;
    if (!plan_replacement(path, Link_Handling::Follow_Link, plan)) return false;
    // A new file needs a folder that takes one; an existing file is written in place at worst.
    if (!plan.exists && faccessat(AT_FDCWD, folder_of(plan.target).c_str(), W_OK | X_OK, AT_EACCESS) != 0) return false;
    errno = 0;
    return true;
}

bool Target_Folder_Exists(const char* path)
{
    std::string target;
    if (!path || !Resolve_Target(path, target)) return false;
    struct stat folder;
    return stat(folder_of(target).c_str(), &folder) == 0 && S_ISDIR(folder.st_mode);
}

Replace_Result Replace_File(const char* path, const std::function<bool(std::FILE*)>& write,
                            const Leftover_Test& is_leftover, Link_Handling links)
{
    Plan plan;
    if (!plan_replacement(path, links, plan)) return Replace_Result::Not_Created;
    const std::string& target = plan.target;

    // What killed saves of this target left would otherwise stay for ever.
    if (is_leftover) Remove_Leftover_Work_Files(target.c_str(), is_leftover);
    std::string partial;
    int fd = -1;
    if (!plan.in_place) {
        fd = Create_Partial_File(target, partial);
        if (fd < 0) {
            // A folder that takes no new file still lets an existing file be written.
            if (!plan.exists || (errno != EACCES && errno != EPERM)) return Replace_Result::Not_Created;
            plan.in_place = true;
        }
    }
    if (fd >= 0 && plan.exists) {
        // The replaced file keeps who may read and write it; where the new file cannot get its
        // owner or group, the target is written in place instead.
        [[maybe_unused]] const int owner_kept = fchown(fd, plan.old.st_uid, plan.old.st_gid);
        [[maybe_unused]] const int mode_kept = fchmod(fd, plan.old.st_mode & 07777);
        struct stat made;
        if (fstat(fd, &made) != 0 || made.st_uid != plan.old.st_uid || made.st_gid != plan.old.st_gid)
            plan.in_place = true;
    }
    if (fd < 0) {
        // The new contents are put together whole on the buffer drive first.
        fd = scratch_file(scratch_folder());
        if (fd < 0) return Replace_Result::Not_Created;
    }
    // The descriptor, which holds the new file's lock, stays open until the file has taken
    // the target's place (or is removed), so that no run takes it for a leftover meanwhile.
    bool gave_up = false;
    int error = write_contents(fd, write, gave_up);
    bool good = error == 0 && !gave_up;
    if (good && !plan.in_place && fsync(fd) != 0) good = false, error = errno;
    if (good && !plan.in_place && std::rename(partial.c_str(), target.c_str()) != 0) {
        error = errno;
        // A folder that takes no rename over another's file (the sticky bit): the new file is
        // whole, so it is written into the target instead.
        if (plan.exists && (error == EPERM || error == EACCES))
            plan.in_place = true;
        else
            good = false;
    }
    if (good && !plan.in_place) sync_folder_of(target);
    Replace_Result result = good ? Replace_Result::Replaced : Replace_Result::Not_Written;
    if (good && plan.in_place) {
        // The new file beside the target is open for writing only (as the locks of some file
        // systems want it): it is read through a descriptor of its own.
        const int source = partial.empty() ? fd : open(partial.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        result = source >= 0 ? write_in_place(plan, source) : Replace_Result::Not_Written;
        error = errno;
        if (source >= 0 && source != fd) close(source);
    }
    if (!partial.empty() && (result != Replace_Result::Replaced || plan.in_place)) unlink(partial.c_str());
    close(fd);
    errno = result == Replace_Result::Replaced ? 0 : error;
    return result;
}
