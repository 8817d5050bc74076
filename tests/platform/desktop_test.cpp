/*
 * Starts the desktop from hand-built command lines and checks what comes back: the status (0, or 2
 * for a script path that is left out or does not exist), the shortened argc and argv, and the
 * transcript. These tests do not use the headless fixture, so they call Start_Desktop and
 * Stop_Desktop themselves. The screen size test also steers the start through an environment
 * variable and reads the result through Screen_Size and Desktop().
 */
#include "platform/desktop.h"
#include "platform/desktop_state.h"
#include "platform/transcript.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

TEST(Desktop_Start, LayerOptionsAreTakenOffTheCommandLine)
{
    const char* base = std::getenv("KELVORA_TEST_ROOT");
    const std::string root = base ? base : "/tmp";
    const std::string transcript = root + "/transcript.txt";
    const std::string script = root + "/empty.script";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before Start_Desktop is given its path.
    std::ofstream(script) << "# nothing to do\n";
    std::string args[] = {"/opt/kelvora/kelvora", "--headless", "--transcript", transcript,
                          "survey.dat", "--script", script, "-x"};
    // Eight arguments and the closing null pointer need nine slots. The strings in args own the
    // characters and must outlive the use of argv.
    char* argv[9];
    for (int i = 0; i < 8; ++i) argv[i] = args[i].data();
    argv[8] = nullptr;
    int argc = 8;
    EXPECT_EQ(Start_Desktop(&argc, argv), 0);
    // Of eight arguments five go: --headless, and --transcript and --script with a path each. The
    // program name, survey.dat and -x stay in their order, with the null moved up to argv[3].
    ASSERT_EQ(argc, 3);
    EXPECT_STREQ(argv[1], "survey.dat");
    EXPECT_STREQ(argv[2], "-x");
    EXPECT_EQ(argv[3], nullptr);
    EXPECT_STREQ(Program_Command_Line(), "/opt/kelvora/kelvora survey.dat -x");
    EXPECT_STREQ(Desktop_Name(), "headless");
    EXPECT_FALSE(Desktop_Shows_Windows());
    Stop_Desktop();
    std::ifstream in(transcript);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("[desktop] headless\n"), std::string::npos);
}

TEST(Desktop_Start, MissingFilesAreReported)
{
    std::string args[] = {"kelvora", "--headless", "--script"};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), nullptr};
    int argc = 3;
    EXPECT_EQ(Start_Desktop(&argc, argv), 2);
    // The options are taken off even when the start fails: --script has no path after it, yet only
    // the program name is left.
    EXPECT_EQ(argc, 1);
    Stop_Desktop();
    std::string args2[] = {"kelvora", "--headless", "--script", "/nonexistent/x.script"};
    char* argv2[] = {args2[0].data(), args2[1].data(), args2[2].data(), args2[3].data(), nullptr};
    argc = 4;
    EXPECT_EQ(Start_Desktop(&argc, argv2), 2);
    Stop_Desktop();
}

// The headless screen is 1920 x 1080 unless KELVORA_SCREEN gives a usable size; a setting that
// cannot be used is said in the transcript and leaves the default.
TEST(Desktop_Start, HeadlessScreenSize)
{
    struct Case {
        const char* setting;
        int width, height;
        bool told;
    };
    // "wide" and "1600x900x2" do not have the form of a size; "100x100" and "99999x900" do, but
    // fall back to the default as well. Only a refused setting is told, so an unset one expects no
    // mention.
    const Case cases[] = {{nullptr, 1920, 1080, false},    {"1600x900", 1600, 900, false},
                          {"2560x1440", 2560, 1440, false}, {"wide", 1920, 1080, true},
                          {"1600x900x2", 1920, 1080, true}, {"100x100", 1920, 1080, true},
                          {"99999x900", 1920, 1080, true}};
    for (const Case& c : cases) {
        if (c.setting) setenv("KELVORA_SCREEN", c.setting, 1);
        else unsetenv("KELVORA_SCREEN");
        std::string args[] = {"kelvora", "--headless"};
        char* argv[] = {args[0].data(), args[1].data(), nullptr};
        int argc = 2;
        // Without this, a refusal from an earlier round could still be in the transcript and set
        // told for the next case.
        Clear_Transcript_Lines();
        ASSERT_EQ(Start_Desktop(&argc, argv), 0);
        const Size screen = Screen_Size();
        EXPECT_EQ(screen.width, c.width) << (c.setting ? c.setting : "unset");
        EXPECT_EQ(screen.height, c.height) << (c.setting ? c.setting : "unset");
        const Size client = Desktop()->Maximised_Client();
        EXPECT_EQ(client.width, c.width);
        // A maximised window's client area spans the full screen width but must leave some height
        // over, so this is strictly less.
        EXPECT_LT(client.height, c.height);
        bool told = false, shown = false;
        for (const std::string& line : Transcript_Lines()) {
            told = told || line.find("KELVORA_SCREEN") != std::string::npos;
            shown = shown || line == "[desktop] screen " + std::to_string(c.width) + "x" + std::to_string(c.height);
        }
        EXPECT_EQ(told, c.told) << (c.setting ? c.setting : "unset");
        EXPECT_TRUE(shown);
        Stop_Desktop();
    }
    unsetenv("KELVORA_SCREEN");
}
