// File-system services over POSIX calls; see files.h.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool Create_Folder(const std::string& folder)
{
    std::string part;
    for (size_t i = 0; i < folder.size(); ++i) {
        part += folder[i];
        if ((folder[i] == '/' && i > 0) || i + 1 == folder.size()) mkdir(part.c_str(), 0755);
    }
    struct stat st;
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Create_Test_File(const std::string& path)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool Delete_File(const std::string& path) { return unlink(path.c_str()) == 0; }

bool File_Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}
