/*
 * Shows the open and save choosers on the headless desktop with scripted picks, and checks the
 * caller's buffers, the result (1 for a pick, 0 otherwise) and the working folder. A pick changes
 * the working folder of the whole process, so the fixture remembers it and puts it back. The last
 * test checks the filter table by position.
 */
#include "desktop_fixture.h"

#include "platform/file_chooser.h"
#include "platform/script.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

class File_Chooser_Test : public Headless_Desktop_Test {
protected:
    fs::path root;
    fs::path start;

    void SetUp() override
    {
        // The base comes first, as it starts the desktop; TearDown undoes the steps in reverse
        // order.
        Headless_Desktop_Test::SetUp();
        start = fs::current_path();
        const char* base = std::getenv("KELVORA_TEST_ROOT");
        root = fs::path(base ? base : "/tmp") / "chooser";
        fs::create_directories(root / "survey");
        fs::create_directories(root / "other");
        std::ofstream(root / "survey" / "line1.dat") << "x\n";
        // Resolved only now because canonical needs an existing path. The tests compare root with
        // current_path, which has no links in it, so a linked temporary folder would otherwise
        // make them fail.
        root = fs::canonical(root);
    }
    void TearDown() override
    {
        fs::current_path(start);
        Headless_Desktop_Test::TearDown();
    }
};

TEST_F(File_Chooser_Test, ThePickedFileFillsBothBuffersAndBecomesTheCurrentFolder)
{
    // The relative pick is resolved against the folder given here as second argument, not against
    // the chooser's start folder "other".
    ASSERT_EQ(Load_Script_Text("file survey/line1.dat\ncancel-file\n", root.c_str()), 0);
    char file[260] = "";
    // Used both ways: it goes in as the chooser's caption, which the transcript shows, and comes
    // back as the bare name of the picked file.
    char title[512] = "Input data File";
    File_Chooser c;
    c.filter_entry = 0;
    c.file = file;
    c.file_capacity = sizeof file;
    c.title = title;
    c.title_capacity = sizeof title;
    const std::string other = (root / "other").string();
    c.start_folder = other.c_str();
    EXPECT_EQ(Show_Open_Chooser(c), 1);
    EXPECT_EQ(std::string(file), (root / "survey" / "line1.dat").string());
    EXPECT_STREQ(title, "line1.dat");
    EXPECT_EQ(fs::current_path(), root / "survey");
    EXPECT_TRUE(Transcript_Has("[chooser] Input data File -> " + (root / "survey" / "line1.dat").string()));

    // A cancelled chooser changes nothing; an empty starting folder keeps the current one.
    std::snprintf(title, sizeof title, "%s", "Output inversion file");
    c.start_folder = "";
    EXPECT_EQ(Show_Save_Chooser(c), 0);
    EXPECT_EQ(std::string(file), (root / "survey" / "line1.dat").string());
    EXPECT_EQ(fs::current_path(), root / "survey");
    // With no answer left (nobody at the headless desktop) the chooser is cancelled.
    EXPECT_EQ(Show_Open_Chooser(c), 0);
}

TEST_F(File_Chooser_Test, APathLongerThanTheBufferIsRefused)
{
    ASSERT_EQ(Load_Script_Text("file /tmp/a/very/long/folder/name.dat\n", ""), 0);
    // The scripted path has 32 characters and cannot fit in 16 bytes. It is refused whole, not
    // cut: the old text and the working folder both stay.
    char file[16] = "keep";
    char title[8] = "T";
    File_Chooser c;
    c.file = file;
    c.file_capacity = sizeof file;
    c.title = title;
    c.title_capacity = sizeof title;
    EXPECT_EQ(Show_Save_Chooser(c), 0);
    EXPECT_STREQ(file, "keep");
    EXPECT_EQ(fs::current_path(), start);
}

TEST(File_Filters, SixteenEntriesInTheirOrder)
{
    // An entry added or dropped before index 13 shifts the later ones, which these fixed positions
    // catch.
    EXPECT_STREQ(File_Filters[0].description, "Data Files (*.dat)");
    EXPECT_STREQ(File_Filters[3].pattern, "*.png");
    EXPECT_STREQ(File_Filters[13].description, "Inversion Parameters Files (*.ivp)");
    EXPECT_STREQ(File_Filters[14].description, "VTK File (*.vtk)");
    EXPECT_STREQ(File_Filters[15].pattern, "*.*");
}
