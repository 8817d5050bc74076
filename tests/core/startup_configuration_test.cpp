#include "core/limits_record.h"
#include "core/system_config.h"
#include "start_up_fixture.h"

#include "platform/folder_lock.h"

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

struct Tier_Case {
    double total_gib;
    int32_t ngrid_max, max_data, nmodel_max, max_time_series, elec_max, max_layers;
    int64_t mesh_cells;
    int32_t block_size;
};

TEST_F(Start_Up_Test, LimitsFollowTheMemoryTiers)
{
    const Tier_Case cases[] = {
        // 8 GiB: 7 x 2^30 / 800 = 9,395,240 cells, capped at 4 x 2,000,000.
        {8, 150, 60000, 60000, 12, 30000, 14, 8000000, 50000},
        // So little memory that the cell count is raised to the floor.
        {1.2, 150, 60000, 60000, 12, 30000, 14, 1000000, 50000},
        // m = 30 exactly is still the lowest tier; 31.5 GiB is the second.
        {31, 150, 60000, 60000, 12, 30000, 14, 8000000, 56756},
        {31.5, 220, 200000, 200000, 16, 80000, 16, 12000000, 57227},
        {61.5, 400, 600000, 600000, 16, 280000, 20, 24000000, 80599},
        {91.5, 600, 1100000, 1000000, 30, 1300000, 25, 36000000, 98577},
        {121.5, 1950, 1800000, 5200000, 40, 2460000, 25, 104000000, 113748},
        // m = 250 exactly belongs to the tier above 180.
        {251, 1950, 1900000, 6000000, 45, 2900000, 30, 108000000, 163840},
        // Above 250 the 7,000,000 model cells are clamped to 6,000,000.
        {300, 1950, 1900000, 6000000, 45, 3000000, 35, 112000000, 179178},
        // 16 GiB: sqrt(1,610,612,736) = 40,132 is raised to 50,000.
        {16, 150, 60000, 60000, 12, 30000, 14, 8000000, 50000},
    };
    for (const Tier_Case& c : cases) {
        SCOPED_TRACE(c.total_gib);
        Set_Total_Physical_Memory_Override(static_cast<int64_t>(c.total_gib * GiB));
        System_Config config;
        EXPECT_EQ(config.limits.ngrid_max, c.ngrid_max);
        EXPECT_EQ(config.limits.max_data, c.max_data);
        EXPECT_EQ(config.limits.nmodel_max, c.nmodel_max);
        EXPECT_EQ(config.limits.max_time_series, c.max_time_series);
        EXPECT_EQ(config.limits.elec_max, c.elec_max);
        EXPECT_EQ(config.limits.max_layers, c.max_layers);
        EXPECT_EQ(max_cells_mesh, c.mesh_cells);
        EXPECT_EQ(config.block_size, c.block_size);
        EXPECT_EQ(config.limits.nmodel_max_model_res, c.block_size);
        EXPECT_EQ(config.limits.nodes_xy_max, 4 * c.ngrid_max + 40);
        EXPECT_EQ(config.limits.nodes_z_max, 3 * c.max_layers);
        EXPECT_EQ(config.memory_count, static_cast<int64_t>(c.total_gib * GiB) - GiB);
    }
}

struct Buffer_Case {
    const char* name;
    int64_t free_c, free_d, free_e;
    const char* settings;      // buffer entry of the settings file, or null for no file
    const char* chosen_drive;  // drive whose temp_buffer_3D is the buffer folder
    bool space_message;
};

TEST_F(Start_Up_Test, BufferFolderChoice)
{
    const int64_t big = int64_t(1) << 38;
    const Buffer_Case cases[] = {
        {"largest drive wins", 100 * GiB, 200 * GiB, 150 * GiB, nullptr, "d", false},
        {"settings drive with 2^38 free wins", 100 * GiB, 2 * big, big, "E:", "e", false},
        {"settings drive below 2^38 is not used", 100 * GiB, 200 * GiB, 150 * GiB, "E:/old/temp_buffer/", "d", false},
        {"one letter entry is ignored", 300 * GiB, 200 * GiB, big, "E", "c", false},
        {"settings letter of a missing drive", 300 * GiB, 200 * GiB, 100 * GiB, "Q:", "c", false},
        {"exactly at the space limit is too little", 91625968980LL, 1000, 1000, nullptr, "c", true},
        {"one byte above the limit passes", 91625968981LL, 1000, 1000, nullptr, "c", false},
    };
    for (const Buffer_Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear_Message_Box_Transcript();
        fs::remove(root / "program" / "tellumap.ini");
        if (c.settings) Write_Settings(std::string("[files]\r\nbuffer=") + c.settings + "\r\n");
        Use_Drives("C=" + Drive("c") + ";D=" + Drive("d") + ";E=" + Drive("e"));
        Set_Drive_Free_Bytes_Override(2, c.free_c);
        Set_Drive_Free_Bytes_Override(3, c.free_d);
        Set_Drive_Free_Bytes_Override(4, c.free_e);
        System_Config config;
        const std::string expected_root = Drive(c.chosen_drive) + "/";
        EXPECT_EQ(std::string(config.buffer_root), expected_root);
        EXPECT_EQ(std::string(config.buffer_folder), expected_root + "temp_buffer_3D/");
        EXPECT_TRUE(fs::is_directory(config.buffer_folder));
        EXPECT_FALSE(fs::exists(std::string(config.buffer_folder) + "temp.bin"));
        EXPECT_EQ(Boxes_With_Caption("Disk Error"), c.space_message ? 1 : 0);
        EXPECT_EQ(config.drive_free[1], c.free_d);
    }
}

TEST_F(Start_Up_Test, LowDiskMessageStillGivesAWorkFolder)
{
    Set_Drive_Free_Bytes_Override(2, 10 * GiB);
    System_Config config;
    const auto boxes = Message_Box_Transcript();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Disk Error");
    EXPECT_EQ(boxes[0].text, "Free disk space at " + Drive("c") +
                                 "/ is    10.00\nYou need at least 128GB free disk space");
    EXPECT_EQ(std::string(config.buffer_folder), Drive("c") + "/temp_buffer_3D/");
    EXPECT_TRUE(fs::is_directory(config.buffer_folder));
}

// A "temp_buffer_3D" that is a link, or a folder others may write to, is not used for work
// files: the program makes a folder of its user's own beside it, and nothing is written where
// the link points.
TEST_F(Start_Up_Test, WorkFilesGoOnlyIntoAFolderOfTheUsersOwn)
{
    Set_Drive_Free_Bytes_Override(2, 200 * GiB);
    const fs::path drive = Drive("c");
    const std::string own = (drive / ("temp_buffer_3D_" + std::to_string(geteuid()))).string() + "/";
    fs::create_directories(root / "elsewhere");
    fs::create_directory_symlink(root / "elsewhere", drive / "temp_buffer_3D");
    {
        System_Config config;
        EXPECT_EQ(std::string(config.buffer_folder), own);
        EXPECT_TRUE(fs::is_empty(root / "elsewhere"));
    }
    fs::remove(drive / "temp_buffer_3D");
    fs::create_directory(drive / "temp_buffer_3D");
    fs::permissions(drive / "temp_buffer_3D", fs::perms::all);
    {
        System_Config config;
        EXPECT_EQ(std::string(config.buffer_folder).rfind(own, 0), 0u) << config.buffer_folder;
    }
    // A folder of the user's own that only the user may write to is used as it is.
    fs::permissions(drive / "temp_buffer_3D", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    System_Config config;
    EXPECT_EQ(std::string(config.buffer_folder).rfind((drive / "temp_buffer_3D").string() + "/", 0), 0u);
}

TEST_F(Start_Up_Test, UnwritableBufferFolderIsReported)
{
    // A plain file where the folder should be: neither the folder nor its test file can be made.
    std::ofstream(fs::path(Drive("c")) / "temp_buffer_3D") << "x";
    Set_Drive_Free_Bytes_Override(2, 200 * GiB);
    System_Config config;
    const auto boxes = Message_Box_Transcript();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Disk File Error");
    EXPECT_EQ(boxes[0].text, "Cannot create file " + Drive("c") + "/temp_buffer_3D/temp.bin\n");
}

// A drive folder that is missing is made with its parents, as the default drive's is, and
// holds the buffer folder with its real free space.
TEST_F(Start_Up_Test, AMissingDriveFolderIsCreated)
{
    const fs::path folder = root / "missing" / "deeper";
    Use_Drives("D=" + folder.string());
    Set_Drive_Free_Bytes_Override(3, 200 * GiB);
    System_Config config;
    EXPECT_EQ(std::string(config.buffer_root), folder.string() + "/");
    EXPECT_EQ(std::string(config.buffer_folder), folder.string() + "/temp_buffer_3D/");
    EXPECT_TRUE(fs::is_directory(config.buffer_folder));
    EXPECT_TRUE(Message_Box_Transcript().empty());
    Set_Drive_Free_Bytes_Override(3, -1);
    EXPECT_GT(Drive_Free_Bytes(Drive_Of_Path(config.buffer_folder)), 0);
}

// A drive folder that cannot be made (a plain file stands in its path) is said to be missing;
// with no fixed drive left the buffer goes to the cache folder.
TEST_F(Start_Up_Test, NoFixedDriveFallsBackToTheCacheFolder)
{
    std::ofstream(root / "plain") << "x";
    Use_Drives("D=" + (root / "plain" / "missing").string());
    System_Config config;
    EXPECT_EQ(std::string(config.buffer_root), (root / "cache" / "kelvora").string() + "/");
    const auto boxes = Message_Box_Transcript();
    ASSERT_GE(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Disk Error");
    EXPECT_EQ(boxes[0].text, "The folder " + (root / "plain" / "missing").string() +
                                 "/ given for drive D does not exist and cannot be created.");
    EXPECT_EQ(Boxes_With_Caption("Disk Error"), 2);
}

TEST_F(Start_Up_Test, BufferDriveCommand)
{
    Use_Drives("C=" + Drive("c") + ";D=" + Drive("d") + ";E=" + Drive("e"));
    Set_Drive_Free_Bytes_Override(2, 200 * GiB);
    Set_Drive_Free_Bytes_Override(3, 5 * GiB);
    Set_Drive_Free_Bytes_Override(4, GiB);
    System_Config config;
    const std::string start_folder = config.buffer_folder;
    char text[1024];

    // A drive that is not there, and a drive with 2^30 bytes or fewer: refused silently.
    for (const char* drive : {"Q", "e:"}) {
        SCOPED_TRACE(drive);
        Clear_Message_Box_Transcript();
        Copy_Text(text, sizeof text, drive);
        EXPECT_EQ(config.Set_Buffer_Drive(text, sizeof text), 1);
        EXPECT_EQ(std::string(text), start_folder);
        EXPECT_EQ(std::string(config.buffer_folder), start_folder);
    }

    // A drive whose folder cannot hold the test file: reported, refused, nothing saved.
    std::ofstream(fs::path(Drive("d")) / "temp_buffer") << "x";
    Clear_Message_Box_Transcript();
    Copy_Text(text, sizeof text, "D:");
    EXPECT_EQ(config.Set_Buffer_Drive(text, sizeof text), 1);
    EXPECT_EQ(std::string(config.buffer_folder), start_folder);
    EXPECT_EQ(std::string(config.buffer_setting), "");
    ASSERT_EQ(Message_Box_Transcript().size(), 1u);
    EXPECT_EQ(Message_Box_Transcript()[0].text, "Failed to create file\n" + Drive("d") + "/temp_buffer/testxxx.fil.");

    // A good drive: the folder moves and the settings keep its letter.
    fs::remove(fs::path(Drive("d")) / "temp_buffer");
    Clear_Message_Box_Transcript();
    Copy_Text(text, sizeof text, "D");
    EXPECT_EQ(config.Set_Buffer_Drive(text, sizeof text), 0);
    EXPECT_EQ(std::string(config.buffer_folder), Drive("d") + "/temp_buffer/");
    EXPECT_EQ(std::string(config.buffer_setting), "d:" + Drive("d") + "/temp_buffer/");
    EXPECT_EQ(config.buffer_free, 5 * GiB);
    EXPECT_FALSE(fs::exists(Drive("d") + "/temp_buffer/testxxx.fil"));
    ASSERT_EQ(Message_Box_Transcript().size(), 1u);
    EXPECT_EQ(Message_Box_Transcript()[0].text,
              "New buffer drive selected is " + Drive("d") + "/temp_buffer/.\nFree space is 5.12 GB.");
}

TEST_F(Start_Up_Test, SecondProgramCopyGetsItsOwnWorkFolder)
{
    const std::string folder = Drive("shared") + "/temp_buffer_3D/";
    fs::create_directories(folder);
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    if (child == 0) {
        const std::string got = Claim_Buffer_Folder(folder);
        char ok = got == folder ? 'y' : 'n';
        if (write(ready[1], &ok, 1) != 1) _exit(2);
        char wait_byte;
        if (read(release[0], &wait_byte, 1) != 1) _exit(3);
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, 'y');
    // The first copy holds the folder: this one is given a subfolder, and keeps it.
    EXPECT_EQ(Claim_Buffer_Folder(folder), folder + "copy_2/");
    EXPECT_EQ(Claim_Buffer_Folder(folder), folder + "copy_2/");
    EXPECT_TRUE(fs::is_directory(folder + "copy_2/"));
    ASSERT_EQ(write(release[1], "x", 1), 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
