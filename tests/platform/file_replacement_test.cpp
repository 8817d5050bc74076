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
#include <csignal>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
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

    // `text` under `name`, as a save of the program makes its work files: with their mark.
    // False where the file system keeps no mark.
    bool Make_Marked(const std::string& name, const std::string& text)
    {
        const std::string path = Make(name.c_str(), text);
        return setxattr(path.c_str(), "user.kelvora", "work file", 9, 0) == 0;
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

// A target with a second name (a hard link) is written in place once its new contents stand
// whole on the buffer drive: both names hold them, the file is the one it was. A full disk
// leaves it as it was under both names, and nothing of the new contents anywhere.
TEST_F(File_Replacement_Test, AHardLinkedTargetIsWrittenInPlaceAndAFullDiskLeavesIt)
{
    const std::string target = Make("model.xyz", "old contents\n");
    const std::string other = (folder / "kept.xyz").string();
    if (link(target.c_str(), other.c_str()) != 0) GTEST_SKIP() << "no hard links on this file system";
    const fs::path buffer = folder / "buffer";
    fs::create_directories(buffer);
    Set_Replacement_Buffer_Folder(buffer.c_str());
    struct stat before, after;
    ASSERT_EQ(stat(target.c_str(), &before), 0);
    {
        const File_Size_Limit full(4096);
        EXPECT_EQ(Replace_File(target.c_str(), Writes(std::string(100000, 'x')), Ours), Replace_Result::Not_Written);
        EXPECT_EQ(errno, EFBIG);
    }
    EXPECT_EQ(Text_Of(target), "old contents\n");
    EXPECT_EQ(Text_Of(other), "old contents\n");
    EXPECT_EQ(Replace_File(target.c_str(), Writes("new contents, longer than the old\n"), Ours), Replace_Result::Replaced);
    EXPECT_EQ(Replace_File(target.c_str(), Writes("new contents\n"), Ours), Replace_Result::Replaced);
    ASSERT_EQ(stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(Text_Of(other), "new contents\n");
    EXPECT_TRUE(fs::is_empty(buffer));
    fs::remove(buffer);
    Set_Replacement_Buffer_Folder(nullptr);
    EXPECT_EQ(Names(), (std::vector<std::string>{"kept.xyz", "model.xyz"}));
}

// Saves of one hard-linked file at once (written in place) take turns: after every round the
// file is one writer's whole contents, through both names, and every save says it saved.
TEST_F(File_Replacement_Test, TwoWritersOfAHardLinkedFileTakeTurns)
{
    const std::string target = Make("model.vtk", "old contents\n");
    const std::string other = (folder / "kept.vtk").string();
    if (link(target.c_str(), other.c_str()) != 0) GTEST_SKIP() << "no hard links on this file system";
    // Contents of different lengths, so that a mix of two shows as neither.
    const std::string texts[2] = {std::string(300000, 'a') + "\n", std::string(170000, 'b') + "\n"};
    for (int round = 0; round < 20; ++round) {
        pid_t writers[2];
        for (int w = 0; w < 2; ++w) {
            writers[w] = fork();
            if (writers[w] == 0)
                _exit(Replace_File(target.c_str(), Writes(texts[w]), Ours) == Replace_Result::Replaced ? 0 : 1);
        }
        for (const pid_t pid : writers) {
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
        }
        const std::string now = Text_Of(target);
        EXPECT_TRUE(now == texts[0] || now == texts[1]) << "round " << round << ": " << now.size() << " bytes";
        EXPECT_EQ(Text_Of(other), now);
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"kept.vtk", "model.vtk"}));
}

// A link to a file not yet there (its folder exists) creates the file it names, also through
// a second link; a link into a folder that does not exist is refused, and only then is the
// folder said to be missing. Can_Replace_File meets the same tests first.
TEST_F(File_Replacement_Test, ALinkToAFileNotYetThereCreatesIt)
{
    fs::create_directories(folder / "real");
    const std::string link = (folder / "run.inv").string();
    fs::create_symlink("real/run.inv", link);
    fs::create_symlink(link, folder / "second.inv");
    EXPECT_TRUE(Can_Replace_File((folder / "second.inv").c_str()));
    EXPECT_EQ(Replace_File((folder / "second.inv").c_str(), Writes("new\n"), Ours), Replace_Result::Replaced);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Text_Of((folder / "real" / "run.inv").string()), "new\n");

    const std::string lost = (folder / "lost.inv").string();
    fs::create_symlink("none/lost.inv", lost);
    EXPECT_FALSE(Target_Folder_Exists(lost.c_str()));
    EXPECT_FALSE(Can_Replace_File(lost.c_str()));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(Replace_File(lost.c_str(), Writes("new\n"), Ours), Replace_Result::Not_Created);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_TRUE(Target_Folder_Exists(link.c_str()));
    const std::string loop = (folder / "loop.inv").string();
    fs::create_symlink("loop.inv", loop);
    EXPECT_EQ(Replace_File(loop.c_str(), Writes("new\n"), Ours), Replace_Result::Not_Created);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_TRUE(fs::is_symlink(loop));
    // What cannot be replaced at all is refused by the test before it.
    fs::create_directories(folder / "folder.inv");
    EXPECT_FALSE(Can_Replace_File((folder / "folder.inv").c_str()));
    EXPECT_EQ(errno, EISDIR);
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

// A work-file name beside `target_name` as the program gives it: ".partial.kelvora-", the
// process and 16 hexadecimal digits.
std::string Work_Name(const std::string& target_name, const std::string& digits)
{
    return target_name + ".partial.kelvora-4242-" + digits;
}

// Before a save, what killed saves of the same target left goes: files under the program's own
// work-file names that are regular, this user's, held by nobody, open in no process and
// bear the mark the program gives its work files (whatever they hold, cut anywhere or empty),
// and the empty hidden names. Another run's file (held), a file some process has open,
// somebody's file (no mark, though it begins as the save does), a link, names of another form
// and another target's stay.
TEST_F(File_Replacement_Test, LeftoversOfKilledSavesGoAtTheNextSaveOfTheirTarget)
{
    const std::string target = Make("site.dat", "old contents\n");
    if (!Make_Marked(Work_Name("site.dat", "0000000000000000"), "new con"))
        GTEST_SKIP() << "no extended attributes on this file system";
    Make_Marked(Work_Name("site.dat", "0123456789abcdef"), "");
    Make_Marked(Work_Name("site.dat", "ffffffffffffffff"), "new contents\nand more\n");
    Make_Marked(Work_Name("site.dat", "1111111111111111"), "new contents\n");
    const std::string held = (folder / Work_Name("site.dat", "1111111111111111")).string();
    Make_Marked(Work_Name("site.dat", "2222222222222222"), "new con");
    const std::string open_file = (folder / Work_Name("site.dat", "2222222222222222")).string();
    Make(Work_Name("site.dat", "3333333333333333").c_str(), "new contents\n");
    const std::string elsewhere = Make("elsewhere.txt", "new contents\n");
    fs::create_symlink(elsewhere, folder / Work_Name("site.dat", "4444444444444444"));
    Make_Marked(Work_Name("site.dat", "012345678"), "new contents\n");
    Make_Marked(Work_Name("site.dat", "0123456789ABCDEF"), "new contents\n");
    Make_Marked(".site.dat.partial.new12-3", "");
    Make_Marked(".site.dat.partial.new12-4", "new contents\n");
    Make_Marked(Work_Name("other.dat", "0000000000000000"), "new contents\n");
    const int holder = Hold(held); // another run's work file
    // A process that writes the file without a lock (a copy in progress).
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t writer = fork();
    if (writer == 0) {
        const int fd = open(open_file.c_str(), O_WRONLY | O_APPEND);
        if (fd >= 0 && write(ready[1], "o", 1) == 1) pause();
        _exit(1);
    }
    ASSERT_GT(writer, 0);
    char opened = 0;
    ASSERT_EQ(read(ready[0], &opened, 1), 1);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(Replace_File(target.c_str(), Writes("new contents\n"), Ours), Replace_Result::Replaced);
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    close(holder);
    EXPECT_EQ(Text_Of(target), "new contents\n");
    EXPECT_EQ(Text_Of(elsewhere), "new contents\n");
    std::vector<std::string> kept = {".site.dat.partial.new12-4",
                                     "elsewhere.txt",
                                     Work_Name("other.dat", "0000000000000000"),
                                     "site.dat",
                                     Work_Name("site.dat", "012345678"),
                                     Work_Name("site.dat", "0123456789ABCDEF"),
                                     Work_Name("site.dat", "1111111111111111"),
                                     Work_Name("site.dat", "2222222222222222"),
                                     Work_Name("site.dat", "3333333333333333"),
                                     Work_Name("site.dat", "4444444444444444")};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(Names(), kept);
}

// A person's files beside the target are never taken, whatever they hold: a copy of an earlier
// save kept as NAME.partial, numbered copies, a list, a draft beginning as the save does, an
// empty file. Every save kind meets the same rule: here the beginnings of the exports, the
// parameter file, the inverse model and the survey copy stand for them all.
TEST_F(File_Replacement_Test, APersonsFilesBesideTheTargetAreAllKept)
{
    const struct {
        const char* target;
        const char* beginning; // what the save writes first
    } saves[] = {
            {"model.xyz", "/Name of survey line is "},
            {"model_xyzc.dat", "\"X\",\"Y\",\"Z\",\""},
            {"misfit.txt", "Listing of measured and calculated data values for iteration "},
            {"model.vtk", "# vtk DataFile Version 3.0\n"},
            {"run.ivp", "Inversion settings\n"},
            {"run.inv", "Survey title\n6,4\nNonuniform grid\n"},
            {"site.dat", "Survey title\n6,4\nNonuniform Grid\n"},
            {"run_Res_LCurve_num.txt", "Resistivity inversion L-curve.\n"},
    };
    for (const auto& save : saves) {
        SCOPED_TRACE(save.target);
        fs::remove_all(folder);
        fs::create_directories(folder);
        const std::string target = Make(save.target, "the earlier save\n");
        const std::string name = save.target;
        const std::vector<std::pair<std::string, std::string>> persons = {
                {name + ".partial", std::string(save.beginning) + "a copy of an earlier save\n"},
                {name + ".partial1", save.beginning},
                {name + ".partial7", ""},
                {name + ".partial99", "a hand-made list\n"},
                {name + ".partial.kelvora", save.beginning},
                {name + ".partial.kelvora-1-", save.beginning},
                {"." + name + ".partial.new", ""},
        };
        for (const auto& [file, text] : persons) Make(file.c_str(), text);
        const Leftover_Test theirs = Begins_With_Any({save.beginning});
        EXPECT_EQ(Replace_File(target.c_str(), Writes(std::string(save.beginning) + "new\n"), theirs),
                  Replace_Result::Replaced);
        EXPECT_EQ(Remove_Leftover_Work_Files(target.c_str(), [](const char*) { return true; }), 0);
        for (const auto& [file, text] : persons) EXPECT_EQ(Text_Of((folder / file).string()), text) << file;
        EXPECT_EQ(Names().size(), persons.size() + 1);
    }
}

// The hidden names a new file has on its way to its partial name: an empty marked one that
// nobody holds is a killed run's and goes; one held, one with contents, one without the mark,
// and names of another form or of another target stay.
TEST_F(File_Replacement_Test, LeftoverHiddenNamesGoOnlyWhenEmptyAndUnheld)
{
    const std::string target = (folder / "run.inv").string();
    if (!Make_Marked(".run.inv.partial.new4242-0", ""))
        GTEST_SKIP() << "no extended attributes on this file system";
    Make_Marked(".run.inv.partial.new4242-1", "");
    const std::string held = (folder / ".run.inv.partial.new4242-1").string();
    Make_Marked(".run.inv.partial.new4243-0", "written\n");
    Make(".run.inv.partial.new4244-0", ""); // no mark: not the program's
    Make_Marked(".run.inv.partial.newer-0", "");
    Make_Marked(".run.inv.partial.new4242-", "");
    Make_Marked(".site.inv.partial.new4242-0", "");
    Make_Marked("run.inv.partial.new4242-0", "");
    const int holder = Hold(held);
    EXPECT_EQ(Remove_Leftover_Work_Files(target.c_str(), [](const char*) { return true; }), 1);
    close(holder);
    EXPECT_EQ(Names(), (std::vector<std::string>{".run.inv.partial.new4242-", ".run.inv.partial.new4242-1",
                                                 ".run.inv.partial.new4243-0", ".run.inv.partial.new4244-0",
                                                 ".run.inv.partial.newer-0",
                                                 ".site.inv.partial.new4242-0", "run.inv.partial.new4242-0"}));
}

} // namespace
