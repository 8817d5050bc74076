// File-system services over POSIX calls; see files.h.
#include "platform/files.h"

#include <cerrno>
#include <fcntl.h>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

// Makes folders and opens or removes files through POSIX calls, telling failure by return value.
// Own_Work_Folder picks a folder by the verdicts of Owned_Folder, while the two work-file openers
// share Stream_Of. Nothing is remembered between calls, so an answer describes only the moment of
// its check.
bool Create_Folder(const std::string& folder)
{
    std::string part;
    for (size_t i = 0; i < folder.size(); ++i) {
        part += folder[i];
        // For "/a/b" this makes "/a/" and then "/a/b"; failures are ignored because existing
        // parents give one too, and stat below decides.
        if ((folder[i] == '/' && i > 0) || i + 1 == folder.size()) mkdir(part.c_str(), 0755);
    }
    struct stat st;
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// 1 ours, 0 a folder or link not ours to use, -1 something else (or nothing) there.
int Owned_Folder(const std::string& folder)
{
    // With a trailing slash lstat would follow a link, and the link test would miss it.
    std::string bare = folder;
    while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
    struct stat st;
    if (lstat(bare.c_str(), &st) != 0) return -1;
    if (S_ISLNK(st.st_mode)) return 0;
    if (!S_ISDIR(st.st_mode)) return -1;
    // Write permission for group or others disqualifies: mode 0775 & 022 leaves 020, so 0.
    return st.st_uid == geteuid() && (st.st_mode & 022) == 0 ? 1 : 0;
}

} // namespace

std::string Own_Work_Folder(const std::string& folder)
{
    std::string bare = folder;
    while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
    mkdir(bare.c_str(), 0755);
    if (Owned_Folder(folder) != 0) return folder;
    const std::string mine = bare + "_" + std::to_string(geteuid());
    mkdir(mine.c_str(), 0700);
    if (Owned_Folder(mine) == 1) return mine + "/";
    std::string pattern = bare + "_XXXXXX";
    if (mkdtemp(pattern.data())) return pattern + "/";
    return folder;
}

bool Create_Test_File(const std::string& path)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool Delete_File(const std::string& path) { return unlink(path.c_str()) == 0; }

namespace {

std::FILE* Stream_Of(const char* path, int flags, const char* mode)
{
    int fd;
    do {
        fd = open(path, flags | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    std::FILE* stream = fdopen(fd, mode);
    // Until fdopen succeeds, the descriptor is still ours to close.
    if (!stream) close(fd);
    return stream;
}

} // namespace

std::FILE* Create_Work_File(const char* path)
{
    if (!path || !*path) return nullptr;
    // A failed removal needs no test: O_EXCL then refuses the name that remains, and null is
    // returned.
    unlink(path);
    return Stream_Of(path, O_CREAT | O_EXCL, "wb");
}

std::FILE* Append_Work_File(const char* path)
{
    if (!path || !*path) return nullptr;
    return Stream_Of(path, O_CREAT | O_APPEND, "ab");
}

bool File_Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}
