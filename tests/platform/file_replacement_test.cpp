// Replace_File: a target is replaced only by complete contents; what the program did not
// create is never removed; devices, FIFOs and folders are never replaced.
#include "platform/file_replacement.h"
#include "platform/files.h"

#include "file_size_limit.h"
#include "test_folders.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class File_Replacement_Test : public ::testing::Test {
protected:
    fs::path folder;

    void SetUp() override
    {
        folder = fs::path(Private_Temp_Dir()) / "file_replacement";
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string Make(const char* name, const std::string& text)
    {
        const std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    static std::string Text_Of(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Holds `path` as a running program holds its work files: an exclusive lock on the file
    // open for writing. The descriptor, to be closed.
    static int Hold(const std::string& path)
    {
        const int fd = open(path.c_str(), O_RDWR);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
        return fd;
    }

    // The names in the folder, sorted.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

auto Writes(const std::string& text)
{
    return [text](std::FILE* f) { return std::fputs(text.c_str(), f) >= 0; };
}

// What the saves of these tests leave when killed: "new contents\n", or a part of it.
const Leftover_Test Ours = Begins_With_Any({"new contents\n"});

TEST_F(File_Replacement_Test, NewAndExistingFilesGetTheWholeContents)
{
    const std::string fresh = (folder / "fresh.ivp").string();
    EXPECT_EQ(Replace_File(fresh.c_str(), Writes("new\n"), Ours), Replace_Result::Replaced);
    EXPECT_EQ(Text_Of(fresh), "new\n");

    const std::string old = Make("old.ivp", "a much longer old text\n");
    ASSERT_EQ(chmod(old.c_str(), 0640), 0);
    EXPECT_EQ(Replace_File(old.c_str(), Writes("short\n"), Ours), Replace_Result::Replaced);
    EXPECT_EQ(Text_Of(old), "short\n");
    struct stat info;
    ASSERT_EQ(stat(old.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(Names(), (std::vector<std::string>{"fresh.ivp", "old.ivp"}));
}

TEST_F(File_Replacement_Test, FailedWritesKeepTheTargetAndRemoveOnlyTheNewFile)
{
    const std::string target = Make("site.dat", "old contents\n");
    // Somebody's file of the name the new file would get first stays untouched.
    const std::string others = Make("site.dat.partial", "not ours\n");

    // The writer's own error: no cause of the file system's.
    EXPECT_EQ(Replace_File(target.c_str(), [](std::FILE*) { return false; }, Ours), Replace_Result::Not_Written);
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(Text_Of(target), "old contents\n");

    // A full disk: the new contents do not fit, and the cause is the write's.
    {
        const File_Size_Limit full(4096);
        const std::string big(100000, 'x');
        EXPECT_EQ(Replace_File(target.c_str(), Writes(big), Ours), Replace_Result::Not_Written);
        EXPECT_EQ(errno, EFBIG);
        EXPECT_EQ(Replace_File((folder / "new.dat").c_str(), Writes(big), Ours), Replace_Result::Not_Written);
        EXPECT_EQ(errno, EFBIG);
    }
    EXPECT_EQ(Text_Of(target), "old contents\n");
    EXPECT_EQ(Text_Of(others), "not ours\n");
    EXPECT_EQ(Names(), (std::vector<std::string>{"site.dat", "site.dat.partial"}));

    // With room again the target is replaced beside the other file.
    EXPECT_EQ(Replace_File(target.c_str(), Writes("new contents\n"), Ours), Replace_Result::Replaced);
    EXPECT_EQ(Text_Of(target), "new contents\n");
    EXPECT_EQ(Text_Of(others), "not ours\n");
    EXPECT_EQ(Names(), (std::vector<std::string>{"site.dat", "site.dat.partial"}));
}

TEST_F(File_Replacement_Test, DevicesFifosAndFoldersAreNeverReplaced)
{
    const std::string fifo = (folder / "pipe.ivp").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(folder / "folder.ivp");
    std::vector<std::string> targets = {fifo, (folder / "folder.ivp").string(), (folder / "none" / "x.ivp").string()};
    // A device of our own (the full device, where we may make one) stands for any device.
    const std::string device = (folder / "full").string();
    if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) targets.push_back(device);
    for (const std::string& t : targets) {
        SCOPED_TRACE(t);
        bool written = false;
        EXPECT_EQ(Replace_File(t.c_str(), [&](std::FILE*) { return written = true; }, Ours),
                  Replace_Result::Not_Created);
        EXPECT_FALSE(written);
    }
    struct stat info;
    ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_TRUE(fs::is_directory(folder / "folder.ivp"));
    if (targets.size() == 4) {
        ASSERT_EQ(lstat(device.c_str(), &info), 0);
        EXPECT_TRUE(S_ISCHR(info.st_mode));
    }
    EXPECT_FALSE(fs::exists(folder / "none"));
}

TEST_F(File_Replacement_Test, ALinkKeepsPointingAtTheReplacedFile)
{
    fs::create_directories(folder / "real");
    const std::string real = Make("real/settings.ini", "old\n");
    const std::string link = (folder / "settings.ini").string();
    fs::create_symlink(real, link);
    EXPECT_EQ(Replace_File(link.c_str(), Writes("new\n"), Ours), Replace_Result::Replaced);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Text_Of(real), "new\n");
}

TEST_F(File_Replacement_Test, ALinkAskedToBeReplacedGivesWayAndItsTargetStays)
{
    fs::create_directories(folder / "real");
    const std::string real = Make("real/precious.txt", "old\n");
    const std::string link = (folder / "derived.dat").string();
    fs::create_symlink(real, link);
    EXPECT_EQ(Replace_File(link.c_str(), Writes("new\n"), Ours, Link_Handling::Replace_Link), Replace_Result::Replaced);
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(Text_Of(link), "new\n");
    EXPECT_EQ(Text_Of(real), "old\n");
}

// Work files are made fresh: a link under the name is removed, never written through, and
// appending does not follow one either.
TEST_F(File_Replacement_Test, WorkFilesAreNeverWrittenThroughALink)
{
    const std::string real = Make("precious.txt", "old\n");
    const std::string work = (folder / "time_inv.txt").string();
    fs::create_symlink(real, work);
    std::FILE* f = Create_Work_File(work.c_str());
    ASSERT_NE(f, nullptr);
    std::fputs("log\n", f);
    std::fclose(f);
    EXPECT_FALSE(fs::is_symlink(work));
    EXPECT_EQ(Text_Of(work), "log\n");
    fs::remove(work);
    fs::create_symlink(real, work);
    EXPECT_EQ(Append_Work_File(work.c_str()), nullptr);
    EXPECT_EQ(Text_Of(real), "old\n");
}

// Before a save, what killed saves of the same target left goes: files of the exact work-file
// names that are regular, this user's, held by nobody and recognised by their contents (cut
// anywhere, or empty), and the empty hidden names. Another run's file (held), somebody's
// file (other contents), a link, names of another form and another target's stay.
TEST_F(File_Replacement_Test, LeftoversOfKilledSavesGoAtTheNextSaveOfTheirTarget)
{
    const std::string target = Make("site.dat", "old contents\n");
    Make("site.dat.partial", "new con");
    Make("site.dat.partial1", "");
    Make("site.dat.partial99", "new contents\nand more\n");
    const std::string held = Make("site.dat.partial2", "new contents\n");
    Make("site.dat.partial3", "newer text\n");
    const std::string elsewhere = Make("elsewhere.txt", "new contents\n");
    fs::create_symlink(elsewhere, folder / "site.dat.partial4");
    Make("site.dat.partial07", "new contents\n");
    Make("site.dat.partial100", "new contents\n");
    Make(".site.dat.partial.new12-3", "");
    Make(".site.dat.partial.new12-4", "new contents\n");
    Make("other.dat.partial", "new contents\n");
    const int holder = Hold(held); // another run's work file
    EXPECT_EQ(Replace_File(target.c_str(), Writes("new contents\n"), Ours), Replace_Result::Replaced);
    close(holder);
    EXPECT_EQ(Text_Of(target), "new contents\n");
    EXPECT_EQ(Text_Of(elsewhere), "new contents\n");
    EXPECT_EQ(Names(), (std::vector<std::string>{".site.dat.partial.new12-4", "elsewhere.txt", "other.dat.partial",
                                                 "site.dat", "site.dat.partial07", "site.dat.partial100",
                                                 "site.dat.partial2", "site.dat.partial3", "site.dat.partial4"}));
}

// The hidden names a new file has on its way to its partial name: an empty one that nobody
// holds is a killed run's and goes; one held, one with contents, and names of another form or
// of another target stay.
TEST_F(File_Replacement_Test, LeftoverHiddenNamesGoOnlyWhenEmptyAndUnheld)
{
    const std::string target = (folder / "run.inv").string();
    Make(".run.inv.partial.new4242-0", "");
    const std::string held = Make(".run.inv.partial.new4242-1", "");
    Make(".run.inv.partial.new4243-0", "written\n");
    Make(".run.inv.partial.newer-0", "");
    Make(".run.inv.partial.new4242-", "");
    Make(".site.inv.partial.new4242-0", "");
    Make("run.inv.partial.new4242-0", "");
    const int holder = Hold(held);
    EXPECT_EQ(Remove_Leftover_Work_Files(target.c_str(), [](const char*) { return true; }), 1);
    close(holder);
    EXPECT_EQ(Names(), (std::vector<std::string>{".run.inv.partial.new4242-", ".run.inv.partial.new4242-1",
                                                 ".run.inv.partial.new4243-0", ".run.inv.partial.newer-0",
                                                 ".site.inv.partial.new4242-0", "run.inv.partial.new4242-0"}));
}

} // namespace
