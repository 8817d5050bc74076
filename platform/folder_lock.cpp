// Advisory folder locks with flock; see folder_lock.h.
#include "platform/folder_lock.h"

#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Guards both maps; try_lock takes no lock itself and relies on Claim_Buffer_Folder holding this
// one.
std::mutex claims_mutex;
std::map<std::string, std::string> claims; // requested folder -> folder in use
std::map<std::string, int> held;           // folder in use -> lock descriptor (kept open)

bool try_lock(const std::string& folder)
{
    // A second open of the lock file would conflict with our own flock, so held folders are
    // answered here.
    if (held.count(folder)) return true;
    mkdir(folder.c_str(), 0755);
    const std::string path = folder + "kelvora.lock";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    // Closing this descriptor would drop the lock.
    held[folder] = fd;
    return true;
}
} // namespace

std::string Claim_Buffer_Folder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(claims_mutex);
    auto it = claims.find(folder);
    if (it != claims.end()) return it->second;
    std::string chosen;
    if (try_lock(folder)) chosen = folder;
    // If the folder and "copy_2/" are taken, "copy_3/" is next; a failure past "copy_64/" is not
    // recorded, so a later call tries again.
    for (int copy = 2; chosen.empty() && copy <= 64; ++copy) {
        const std::string sub = folder + "copy_" + std::to_string(copy) + "/";
        if (try_lock(sub)) chosen = sub;
    }
    if (!chosen.empty()) claims[folder] = chosen;
    return chosen;
}
