/*
 * Checks how a System_Config takes its values from tellumap.ini in the program folder, and what
 * Write_Settings_File puts back. The constructor does the reading, so a test writes the settings
 * text first and builds the config afterwards. Written text is then compared as bytes or searched
 * for one entry. The last test covers writes that fail, which must show no message box and leave
 * an existing file as it was.
 */
#include "core/settings_file.h"
#include "core/system_config.h"
#include "start_up_fixture.h"
#include "fifo_guard.h"
#include "file_size_limit.h"

#include <sys/stat.h>

TEST_F(Start_Up_Test, NoSettingsFileLeavesTheDefaults)
{
    System_Config config;
    const std::string program = (root / "program").string() + "/";
    // Empty only because there is no file: once a settings file exists without an editor entry,
    // the default is notepad.exe, as SettingsEntryTable expects.
    EXPECT_STREQ(config.editor_program, "");
    EXPECT_STREQ(config.paint_program, "pbrush.exe");
    EXPECT_STREQ(config.data_extension, "*.dat");
    EXPECT_EQ(std::string(config.input_folder), program);
    EXPECT_EQ(std::string(config.output_folder), program);
    EXPECT_EQ(config.graphics_file_type, 0);
    EXPECT_EQ(config.buffer_drive_set, 0);

    // A FIFO in the settings file's place is no settings file, and is not waited for.
    const std::string fifo = (root / "program" / "tellumap.ini").string();
    // Opening a FIFO for reading normally blocks until a writer appears, so a constructor that
    // simply opened the path would hang here instead of failing.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const Fifo_Guard guard(fifo);
    System_Config again;
    EXPECT_STREQ(again.paint_program, "pbrush.exe");
    EXPECT_EQ(std::string(again.input_folder), program);
}

TEST_F(Start_Up_Test, SettingsFileIsReadAndWrittenBack)
{
    // The input has CRLF line ends and an input folder without its slash. Reading keeps "/data/in"
    // as given; the slash and the plain LF ends appear only in the written file.
    Write_Settings("[programs]\r\npaint=mspaint.exe\r\neditor=vi\r\n[files]\r\nextension=*.txt\r\n"
                   "input=/data/in\r\noutput=/data/out/\r\nbuffer=D:/x/temp_buffer/\r\n"
                   "[Settings]\r\nPentium 4 Optimisation=Yes\r\nGraphics file type=png\r\n");
    System_Config config;
    EXPECT_STREQ(config.paint_program, "mspaint.exe");
    EXPECT_STREQ(config.editor_program, "vi");
    EXPECT_STREQ(config.data_extension, "*.txt");
    EXPECT_STREQ(config.input_folder, "/data/in");
    EXPECT_STREQ(config.output_folder, "/data/out/");
    EXPECT_EQ(config.graphics_file_type, 2);
    EXPECT_EQ(config.buffer_drive_set, 0); // drive D is not mapped, so the entry is not used
    // Letters count from A as 0, so D gives 3. The index is kept even though the flag was cleared.
    EXPECT_EQ(config.buffer_drive_index, 3);

    const std::string out = (root / "written").string();
    std::filesystem::create_directories(out);
    Write_Settings_File(config, out.c_str());
    // paint and the processor entry are not written back; folders end with a slash.
    EXPECT_EQ(Read_File(out + "/tellumap.ini"),
              "[programs]\neditor=vi\n[files]\nextension=*.txt\ninput=/data/in/\noutput=/data/out/\n"
              "buffer=D:/x/temp_buffer/\n[Settings]\nGraphics file type=png\n");
}

TEST_F(Start_Up_Test, SettingsEntryTable)
{
    struct Case {
        const char* lines;
        int graphics;
        const char* graphics_written;
        int drive_index; // -1: buffer_drive_set stays 0 because the entry is not a drive
    };
    const Case cases[] = {
        {"Graphics file type=PNG\n", 0, "bmp", -1}, // only lower-case letters count
        {"Graphics file type=jpg\n", 1, "jpeg", -1},
        {"Graphics file type=tif\n", 3, "tiff", -1},
        {"Graphics file type=gif\n", 4, "gif", -1},
        {"Graphics file type=x\n", 0, "bmp", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        Write_Settings(std::string("[Settings]\n") + c.lines);
        System_Config config;
        EXPECT_EQ(config.graphics_file_type, c.graphics);
        EXPECT_STREQ(config.editor_program, "notepad.exe"); // default when the file exists
        // This replaces the file just read, so the search below sees the written form: "jpg" is
        // read as 1 and comes back as "jpeg".
        Write_Settings_File(config, (root / "program").c_str());
        EXPECT_NE(Read_File(root / "program" / "tellumap.ini").find(std::string("Graphics file type=") +
                                                                   c.graphics_written + "\n"),
                  std::string::npos);
    }
    struct Buffer_Case {
        const char* entry;
        int set;
        int index;
    };
    // An entry counts only as a letter followed by a colon, in either case: "c:" gives index 2,
    // while "D", "9:" and an empty entry leave both fields at 0.
    const Buffer_Case buffers[] = {{"D", 0, 0}, {"D:", 1, 3}, {"c:", 1, 2}, {"9:", 0, 0}, {"", 0, 0}};
    for (const Buffer_Case& b : buffers) {
        SCOPED_TRACE(b.entry);
        Write_Settings(std::string("[files]\nbuffer=") + b.entry + "\n");
        // Read only, before the buffer choice can reset the flag.
        System_Config config;
        // The constructor has already read this file, so both fields are zeroed to show what the
        // second read alone sets.
        config.buffer_drive_set = 0;
        config.buffer_drive_index = 0;
        config.Read_Settings_File();
        EXPECT_EQ(config.buffer_drive_set, b.set);
        EXPECT_EQ(config.buffer_drive_index, b.index);
    }
}

TEST_F(Start_Up_Test, UnwritableSettingsFolderIsSkippedSilently)
{
    System_Config config;
    Clear_Message_Box_Transcript();
    Write_Settings_File(config, (root / "no" / "such" / "folder").c_str());
    EXPECT_TRUE(Message_Box_Transcript().empty());

    // On a full disk the settings file that was there stays whole.
    Write_Settings("[programs]\neditor=vi\n");
    {
        // The inner braces end this object's lifetime before the file is read back.
        const File_Size_Limit full(10);
        Write_Settings_File(config, (root / "program").c_str());
    }
    // config was built before this file existed and has an empty editor, so "vi" can only come
    // from the old file.
    EXPECT_EQ(Read_File(root / "program" / "tellumap.ini"), "[programs]\neditor=vi\n");
    EXPECT_TRUE(Message_Box_Transcript().empty());
}
