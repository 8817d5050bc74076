// Files through operating-system handles, with transfers that move everything asked.
#include "platform/file_io.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One system call moves at most this much; larger requests are looped anyway.
constexpr int64_t Largest_System_Transfer = int64_t(1) << 30;

} // namespace

File_Handle Open_File_For_Reading(const char* path)
{
    // Opened without waiting, so that a FIFO without a writer or a device cannot hold the
    // program in the open call; anything but a regular file is then refused.
    int fd;
    do {
        fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return No_File;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return No_File;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return No_File;
    }
    return fd;
}

std::FILE* Open_Stream_For_Reading(const char* path)
{
    const File_Handle file = Open_File_For_Reading(path);
    if (file == No_File) return nullptr;
    std::FILE* stream = fdopen(file, "rb");
    if (!stream) close(file);
    return stream;
}

File_Handle Create_File_For_Writing(const char* path)
{
    int fd;
    do {
        fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? No_File : fd;
}

File_Handle Open_File_For_Writing(const char* path)
{
    int fd;
    do {
        fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? No_File : fd;
}

int64_t Read_File_Bytes(File_Handle file, void* destination, int64_t bytes)
{
    char* at = static_cast<char*>(destination);
    int64_t done = 0;
    while (done < bytes) {
        int64_t ask = bytes - done;
        if (ask > Largest_System_Transfer) ask = Largest_System_Transfer;
        const ssize_t moved = read(file, at + done, static_cast<size_t>(ask));
        if (moved < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (moved == 0) break; // end of file
        done += moved;
    }
    return done;
}

int64_t Write_File_Bytes(File_Handle file, const void* source, int64_t bytes)
{
    const char* at = static_cast<const char*>(source);
    int64_t done = 0;
    while (done < bytes) {
        int64_t ask = bytes - done;
        if (ask > Largest_System_Transfer) ask = Largest_System_Transfer;
        const ssize_t moved = write(file, at + done, static_cast<size_t>(ask));
        if (moved < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (moved == 0) break; // nothing moved and no error: give up rather than spin
        done += moved;
    }
    return done;
}

int Seek_File(File_Handle file, int64_t byte_offset)
{
    if (file == No_File || byte_offset < 0) return 1;
    return lseek(file, static_cast<off_t>(byte_offset), SEEK_SET) == static_cast<off_t>(byte_offset) ? 0 : 1;
}

int Flush_File_Buffers(File_Handle file)
{
    return fdatasync(file) == 0 ? 0 : 1;
}

int Close_File(File_Handle file)
{
    if (file == No_File) return 0;
    return close(file) == 0 ? 0 : 1;
}

int File_Size_Of(File_Handle file, int64_t& size)
{
    struct stat info;
    if (file == No_File || fstat(file, &info) != 0) {
        size = 0;
        return 1;
    }
    size = static_cast<int64_t>(info.st_size);
    return 0;
}
