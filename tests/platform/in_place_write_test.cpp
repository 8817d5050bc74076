// A file written in place (a hard-linked target) is never left neither earlier nor new where
// its earlier contents are lost: a kill at any write leaves the earlier or the whole new file,
// or the earlier contents named on the buffer drive, which the next start gives back; a full
// disk on a file system without fallocate leaves the earlier file as it was.
#include "platform/file_replacement.h"

#include "test_folders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// What the calls below meet; nothing while all are unset. A test process (or its child) sets
// them for the file system it imitates.
struct Imitated_File_System {
    std::atomic<int> kill_at_pwrite{0}; // the process is killed at the start of this pwrite (from 1)
    std::atomic<int> pwrites{0};
    std::atomic<bool> no_fallocate{false}; // fallocate fails with EOPNOTSUPP, as on FUSE or NFSv3
    ino_t full_file = 0;                    // a file that may not grow beyond `room` bytes
    off_t room = 0;
    std::string full_folder; // a folder whose files take no byte (a full buffer drive)
};
Imitated_File_System imitated;

bool in_full_folder(int fd)
{
    if (imitated.full_folder.empty()) return false;
    char path[4096];
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(self.c_str(), path, sizeof path - 1);
    return n > 0 && std::string(path, size_t(n)).rfind(imitated.full_folder, 0) == 0;
}

} // namespace

extern "C" {

ssize_t pwrite(int fd, const void* data, size_t size, off_t at)
{
    static const auto real = reinterpret_cast<ssize_t (*)(int, const void*, size_t, off_t)>(dlsym(RTLD_NEXT, "pwrite"));
    const int k = imitated.kill_at_pwrite.load();
    if (k > 0 && ++imitated.pwrites == k) raise(SIGKILL);
    struct stat file;
    if (imitated.full_file != 0 && fstat(fd, &file) == 0 && file.st_ino == imitated.full_file) {
        // As a full disk does: the bytes that fit are written, the rest is refused.
        const off_t room = std::max(imitated.room, file.st_size);
        if (at >= room) return errno = ENOSPC, -1;
        size = std::min(size, size_t(room - at));
    }
    if (in_full_folder(fd)) return errno = ENOSPC, -1;
    return real(fd, data, size, at);
}
ssize_t pwrite64(int fd, const void* data, size_t size, off_t at) { return pwrite(fd, data, size, at); }

int fallocate(int fd, int mode, off_t at, off_t size)
{
    static const auto real = reinterpret_cast<int (*)(int, int, off_t, off_t)>(dlsym(RTLD_NEXT, "fallocate"));
    if (imitated.no_fallocate) return errno = EOPNOTSUPP, -1;
    return real(fd, mode, at, size);
}
int fallocate64(int fd, int mode, off_t at, off_t size) { return fallocate(fd, mode, at, size); }

} // extern "C"

namespace {

auto Writes(const std::string& text)
{
    return [text](std::FILE* f) { return std::fwrite(text.data(), 1, text.size(), f) == text.size(); };
}

const Leftover_Test Ours = Begins_With_Any({"# vtk"});

class In_Place_Write_Test : public ::testing::Test {
protected:
    fs::path folder, buffer;
    std::string target, other;

    void SetUp() override
    {
        folder = fs::path(Private_Temp_Dir()) / "in_place_write";
        fs::remove_all(folder);
        buffer = folder / "buffer";
        fs::create_directories(buffer);
        Set_Replacement_Buffer_Folder(buffer.c_str());
        target = (folder / "model.vtk").string();
        other = (folder / "kept.vtk").string();
    }
    void TearDown() override
    {
        Set_Replacement_Buffer_Folder(nullptr);
        imitated.no_fallocate = false;
        imitated.full_file = 0;
        imitated.full_folder.clear();
        fs::remove_all(folder);
    }

    // `text` in a hard-linked target, which is written in place.
    bool Linked_Target(const std::string& text)
    {
        fs::remove(target);
        fs::remove(other);
        std::ofstream(target, std::ios::binary) << text;
        return link(target.c_str(), other.c_str()) == 0;
    }

    // The wait status of a save of `text` into the target, in a process of its own that is
    // killed at the start of its `k`th pwrite.
    int Save_Killed_At(int k, const std::string& text) const
    {
        const pid_t child = fork();
        if (child == 0) {
            imitated.kill_at_pwrite = k;
            _exit(Replace_File(target.c_str(), Writes(text), Ours) == Replace_Result::Replaced ? 0 : 1);
        }
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        return status;
    }

    static std::string Text_Of(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// Kills a save at every pwrite it makes, from the copy of the earlier contents to the last
// block written into the target, until one runs whole: after each kill the target holds the
// earlier or the whole new contents once the next start has given back what it kept, and the
// start names the file only when it gave something back.
TEST_F(In_Place_Write_Test, AKillAtAnyWriteLeavesTheEarlierOrTheWholeNewFile)
{
    // Several blocks each, of different lengths and bytes, so that any mix shows.
    const std::string earlier = "# vtk earlier\n" + std::string(2600000, 'e');
    const std::string fresh = "# vtk new\n" + std::string(3700000, 'n');
    int given_back = 0, kills = 0;
    for (int k = 1; k < 100; ++k) {
        if (!Linked_Target(earlier)) GTEST_SKIP() << "no hard links on this file system";
        const int status = Save_Killed_At(k, fresh);
        const bool killed = WIFSIGNALED(status);
        const std::vector<std::string> named = Give_Back_Earlier_Contents();
        const std::string now = Text_Of(target);
        EXPECT_TRUE(now == earlier || now == fresh) << "kill at pwrite " << k << ": " << now.size() << " bytes";
        EXPECT_EQ(Text_Of(other), now);
        EXPECT_TRUE(fs::is_empty(buffer)) << "kill at pwrite " << k;
        if (!named.empty()) {
            EXPECT_EQ(named, std::vector<std::string>{target});
            EXPECT_TRUE(now == earlier);
            ++given_back;
        }
        if (!killed) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            EXPECT_TRUE(now == fresh);
            break;
        }
        ++kills;
    }
    // The copy aside and the target take several blocks each: kills landed in both.
    EXPECT_GE(kills, 6);
    EXPECT_GE(given_back, 3);
}

// A full disk on a file system without fallocate, with room for the new contents beside the
// target but none for the copy of the earlier ones on the buffer drive: the target is not
// touched and the save fails with ENOSPC. With room for the copy but none for the target to
// grow, the earlier contents are put back. Either way nothing stays on the buffer drive.
TEST_F(In_Place_Write_Test, AFullDiskWithoutFallocateLeavesTheEarlierFile)
{
    const std::string earlier = "# vtk earlier\n" + std::string(12000, 'e');
    const std::string fresh = "# vtk new\n" + std::string(16000, 'n');
    for (const bool buffer_full : {true, false}) {
        if (!Linked_Target(earlier)) GTEST_SKIP() << "no hard links on this file system";
        struct stat file;
        ASSERT_EQ(stat(target.c_str(), &file), 0);
        imitated.no_fallocate = true;
        imitated.full_file = file.st_ino;
        imitated.room = off_t(earlier.size());
        imitated.full_folder = buffer_full ? buffer.string() : std::string();
        EXPECT_EQ(Replace_File(target.c_str(), Writes(fresh), Ours), Replace_Result::Not_Written) << buffer_full;
        EXPECT_EQ(errno, ENOSPC);
        imitated.full_file = 0;
        imitated.full_folder.clear();
        EXPECT_TRUE(Text_Of(target) == earlier) << buffer_full;
        EXPECT_TRUE(Text_Of(other) == earlier);
        EXPECT_TRUE(fs::is_empty(buffer));
        EXPECT_TRUE(Give_Back_Earlier_Contents().empty());
    }
    // With room again the save goes through, still without fallocate.
    EXPECT_EQ(Replace_File(target.c_str(), Writes(fresh), Ours), Replace_Result::Replaced);
    EXPECT_TRUE(Text_Of(other) == fresh);
    EXPECT_TRUE(fs::is_empty(buffer));
}

// Earlier contents kept by a killed save are stale once a later save has written the file
// whole: they are dropped then, not put back over it at the next start. A file under the
// kept-copy name that the program did not write is left alone.
TEST_F(In_Place_Write_Test, KeptContentsOfAFileSavedWholeSinceAreDropped)
{
    const std::string earlier = "# vtk earlier\n" + std::string(30000, 'e');
    const std::string fresh = "# vtk new\n" + std::string(50000, 'n');
    const std::string stranger = (buffer / "kelvora-earlier-1-0123456789abcdef").string();
    std::ofstream(stranger) << "a person's notes\n";
    if (!Linked_Target(earlier)) GTEST_SKIP() << "no hard links on this file system";
    // The kill that lands in the target's first block: the copy aside is whole by then.
    bool mixed = false;
    for (int k = 1; k < 20 && !mixed; ++k) {
        ASSERT_TRUE(Linked_Target(earlier));
        const int status = Save_Killed_At(k, fresh);
        ASSERT_TRUE(WIFSIGNALED(status));
        mixed = Text_Of(target) != earlier;
        if (!mixed) Give_Back_Earlier_Contents(); // a copy cut off: the next kill starts afresh
    }
    ASSERT_TRUE(mixed);
    const std::string later = "# vtk later\n";
    EXPECT_EQ(Replace_File(target.c_str(), Writes(later), Ours), Replace_Result::Replaced);
    EXPECT_TRUE(Give_Back_Earlier_Contents().empty());
    EXPECT_EQ(Text_Of(target), later);
    EXPECT_EQ(Text_Of(other), later);
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(buffer), fs::directory_iterator()),
              std::vector<fs::path>{stranger});
}

} // namespace
