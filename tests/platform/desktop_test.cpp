#include "platform/desktop.h"
#include "platform/transcript.h"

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
    std::ofstream(script) << "# nothing to do\n";
    std::string args[] = {"/opt/kelvora/kelvora", "--headless", "--transcript", transcript,
                          "survey.dat", "--script", script, "-x"};
    char* argv[9];
    for (int i = 0; i < 8; ++i) argv[i] = args[i].data();
    argv[8] = nullptr;
    int argc = 8;
    EXPECT_EQ(Start_Desktop(&argc, argv), 0);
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
    EXPECT_EQ(Start_Desktop(&argc, argv), 1);
    EXPECT_EQ(argc, 1);
    Stop_Desktop();
    std::string args2[] = {"kelvora", "--headless", "--script", "/nonexistent/x.script"};
    char* argv2[] = {args2[0].data(), args2[1].data(), args2[2].data(), args2[3].data(), nullptr};
    argc = 4;
    EXPECT_EQ(Start_Desktop(&argc, argv2), 2);
    Stop_Desktop();
}
