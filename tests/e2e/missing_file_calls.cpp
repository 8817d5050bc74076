// A library preloaded into the program (LD_PRELOAD) that makes it meet a file system without
// some of the calls new files are made with, as FUSE mounts, shared folders of virtual
// machines and some network file systems are, a file system whose locks work as NFS's do,
// and a slow disk:
//   KELVORA_MISSING_CALLS   any of "tmpfile" (open with O_TMPFILE fails with EOPNOTSUPP),
//                           "renameat2" (fails with EINVAL, as for flags the file system does
//                           not know) and "link" (link and linkat fail with EPERM)
//   KELVORA_MISSING_LOG     a file that gets the name of each call refused, one a line
//   KELVORA_KILL_AT         a call ("renameat2", "link", "tmpfile") at whose start the
//                           process is killed, as a run killed at that moment
//   KELVORA_LOCK_DELAY_US   microseconds a lock on a file open for writing only waits before
//                           it is taken, which widens the moment between the creation of a
//                           new file and its lock for another run to meet
//   KELVORA_LOCK_RULE       "nfs": flock works as an NFS client makes it work, by a lock of the
//                           whole file on the server that belongs to the open file: an
//                           exclusive lock needs the file open for writing, a shared one open
//                           for reading (EBADF otherwise), and it meets the record locks of
//                           other open files
//   KELVORA_WRITE_DELAY_US  microseconds each write to a new file on its way to its target
//                           waits before it is made (a file of no name, or one whose name
//                           holds ".partial"), as on a slow disk: a run can be killed while it
//                           writes such a file
//   KELVORA_RENAME_DELAY_US microseconds a rename over an existing file takes, during which the
//                           name leads to no file, as on FUSE mounts that replace a file by
//                           removing it before the rename: another run looking at the name
//                           meanwhile finds nothing there; a look at a name's permissions
//                           (faccessat) takes a quarter of that before the look and half of it
//                           after, as a lookup on such a mount may, so such a run may look
//                           between the two and hear that nothing is there once the new file
//                           is
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool named_in(const char* variable, const char* call)
{
    const char* list = std::getenv(variable);
    if (!list) return false;
    const size_t n = std::strlen(call);
    for (const char* at = std::strstr(list, call); at; at = std::strstr(at + 1, call)) {
        const bool starts = at == list || at[-1] == ' ' || at[-1] == ',';
        const bool ends = at[n] == '\0' || at[n] == ' ' || at[n] == ',';
        if (starts && ends) return true;
    }
    return false;
}

// Whether `call` is refused; killed here when the test asks for it.
bool refused(const char* call)
{
    if (named_in("KELVORA_KILL_AT", call)) raise(SIGKILL);
    if (!named_in("KELVORA_MISSING_CALLS", call)) return false;
    if (const char* log = std::getenv("KELVORA_MISSING_LOG")) {
        const int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            char line[32];
            const int n = std::snprintf(line, sizeof line, "%s\n", call);
            [[maybe_unused]] const ssize_t written = write(fd, line, n); // one write: lines stay whole
            close(fd);
        }
    }
    return true;
}

template <typename Function> Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool is_tmpfile(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

int mode_of(int flags, va_list args)
{
    return (flags & O_CREAT) || is_tmpfile(flags) ? va_arg(args, int) : 0;
}

// The next `name` of the open family with LEADING (the folder, the path), FLAGS and MODE,
// unless FLAGS ask for a file of no name and those are refused.
template <typename... Leading> int open_through(const char* name, int flags, int mode, Leading... leading)
{
    if (is_tmpfile(flags) && refused("tmpfile")) return errno = EOPNOTSUPP, -1;
    return next<int (*)(Leading..., int, ...)>(name)(leading..., flags, mode);
}

// Whether `fd` is a new file on its way to its target: of no name, or named ".partial...".
bool is_new_file(int fd)
{
    struct stat file;
    if (fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) return false;
    char self[64], path[4096];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(self, path, sizeof path - 1);
    if (n <= 0) return false;
    path[n] = '\0';
    return std::strstr(path, ".partial") != nullptr || std::strstr(path, " (deleted)") != nullptr;
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int mode = mode_of(flags, args);
    va_end(args);
    return open_through("open", flags, mode, path);
}

// The same call on 64-bit systems.
int open64(const char* path, int flags, ...) __attribute__((alias("open")));

int openat(int dir, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int mode = mode_of(flags, args);
    va_end(args);
    return open_through("openat", flags, mode, dir, path);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags)
{
    if (refused("renameat2")) return errno = EINVAL, -1;
    static const auto real = next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    return real(from_dir, from, to_dir, to, flags);
}

int rename(const char* from, const char* to)
{
    static const char* delay = std::getenv("KELVORA_RENAME_DELAY_US");
    struct stat there;
    if (delay && lstat(to, &there) == 0 && S_ISREG(there.st_mode)) {
        unlink(to);
        usleep(static_cast<useconds_t>(std::atoi(delay)));
    }
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    return real(from, to);
}

int faccessat(int dir, const char* path, int mode, int flags)
{
    static const char* delay = std::getenv("KELVORA_RENAME_DELAY_US");
    const useconds_t rename_us = delay ? static_cast<useconds_t>(std::atoi(delay)) : 0;
    if (rename_us) usleep(rename_us / 4);
    static const auto real = next<int (*)(int, const char*, int, int)>("faccessat");
    const int result = real(dir, path, mode, flags);
    // The answer comes back late: the name may lead to a file again by then.
    const int error = errno;
    if (rename_us) usleep(rename_us / 2);
    errno = error;
    return result;
}

int link(const char* from, const char* to)
{
    if (refused("link")) return errno = EPERM, -1;
    static const auto real = next<int (*)(const char*, const char*)>("link");
    return real(from, to);
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags)
{
    if (refused("link")) return errno = EPERM, -1;
    static const auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
    return real(from_dir, from, to_dir, to, flags);
}

int flock(int fd, int operation)
{
    static const char* delay = std::getenv("KELVORA_LOCK_DELAY_US");
    if (delay && (fcntl(fd, F_GETFL) & O_ACCMODE) == O_WRONLY) usleep(static_cast<useconds_t>(std::atoi(delay)));
    static const char* rule = std::getenv("KELVORA_LOCK_RULE");
    if (rule && std::strcmp(rule, "nfs") == 0) {
        // A record lock of the open file over the whole file: the kernel itself refuses a
        // write lock on a file not open for writing.
        struct flock whole = {};
        whole.l_whence = SEEK_SET;
        whole.l_type = (operation & LOCK_UN) ? F_UNLCK : (operation & LOCK_EX) ? F_WRLCK : F_RDLCK;
        return fcntl(fd, (operation & LOCK_NB) ? F_OFD_SETLK : F_OFD_SETLKW, &whole);
    }
    static const auto real = next<int (*)(int, int)>("flock");
    return real(fd, operation);
}

ssize_t write(int fd, const void* data, size_t size)
{
    static const char* delay = std::getenv("KELVORA_WRITE_DELAY_US");
    if (delay && is_new_file(fd)) usleep(static_cast<useconds_t>(std::atoi(delay)));
    static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    return real(fd, data, size);
}

} // extern "C"
