// The whole road of a script: options, menu, chooser, dialog, box, stop toggle, screen
// image and the end of the program, on the headless desktop.
#include "probe_program.h"

#include "platform/canvas.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {
std::string read_all(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Run_Result {
    int code;
    std::string transcript;
};

Run_Result run_script(const fs::path& folder, const std::string& text)
{
    fs::create_directories(folder);
    std::ofstream(folder / "run.script") << text;
    const std::string script = (folder / "run.script").string();
    const std::string transcript = (folder / "transcript.txt").string();
    std::string args[] = {"probe", "--headless", "--script", script, "--transcript", transcript};
    char* argv[7];
    for (int i = 0; i < 6; ++i) argv[i] = args[i].data();
    argv[6] = nullptr;
    const fs::path start = fs::current_path();
    const int code = probe::Run(6, argv);
    fs::current_path(start);
    return Run_Result{code, read_all(transcript)};
}

fs::path test_folder(const char* name)
{
    const char* base = std::getenv("KELVORA_TEST_ROOT");
    return fs::path(base ? base : "/tmp") / name;
}

bool has(const std::string& text, const std::string& line)
{
    return text.find(line + "\n") != std::string::npos;
}
} // namespace

TEST(Script_Run, DrivesTheProgramAsAPersonWouldAndExits)
{
    const fs::path folder = test_folder("script-run");
    fs::create_directories(folder / "data");
    std::ofstream(folder / "data" / "survey.dat") << "1\n";
    const Run_Result r = run_script(folder,
        "# open a survey, change settings, answer a box, stop a long job\n"
        "menu Open survey\n"
        "file data/survey.dat\n"
        "menu &Settings\n"
        "set 6101 12\n"
        "check 6103\n"
        "press OK\n"
        "key Alt+?\n"
        "box No\n"
        "menu Long job\n"
        "see Step 3\n"
        "stop\n"
        "wait\n"
        "save-screen screen.png\n");
    EXPECT_EQ(r.code, 0) << r.transcript;
    EXPECT_TRUE(has(r.transcript, "[desktop] headless"));
    EXPECT_TRUE(has(r.transcript, "[chooser] Input data File -> " + (folder / "data" / "survey.dat").string()));
    EXPECT_TRUE(has(r.transcript, "[text] Opened survey.dat"));
    EXPECT_TRUE(has(r.transcript, "[dialog] Change model discretization parameters ended with 1"));
    EXPECT_TRUE(has(r.transcript, "[text] Layers 12 method 1"));
    EXPECT_TRUE(has(r.transcript, "[box] Message: Keep the model? -> No"));
    EXPECT_TRUE(has(r.transcript, "[text] Not kept"));
    EXPECT_TRUE(has(r.transcript, "[text] Stopped"));
    EXPECT_TRUE(has(r.transcript, "[script] end"));
    Canvas* image = Load_Canvas_Png((folder / "screen.png").c_str());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 640);
    EXPECT_EQ(image->height, 480);
    EXPECT_EQ(image->Get_Pixel(400, 200), Make_Colour(200, 220, 255));
    // The stop toggle's frame at the bottom right.
    EXPECT_EQ(image->Get_Pixel(640 - 91, 479), Colour_Black);
    Destroy_Canvas(image);
}

TEST(Script_Run, UnansweredPromptsGetWhatAPersonGivesByDefault)
{
    const fs::path folder = test_folder("script-defaults");
    const Run_Result r = run_script(folder, "menu Open survey\nmenu Settings\nmenu Ask\nmenu Exit\n");
    EXPECT_EQ(r.code, 0) << r.transcript;
    EXPECT_TRUE(has(r.transcript, "[chooser] Input data File cancelled"));
    EXPECT_TRUE(has(r.transcript, "[dialog] Change model discretization parameters ended with 0"));
    EXPECT_TRUE(has(r.transcript, "[box] Message: Keep the model? -> Yes"));
    EXPECT_FALSE(has(r.transcript, "[script] end")); // the program ended through its own Exit
}

TEST(Script_Run, LinesInTheWrongPlaceFailWithCodeThree)
{
    const fs::path folder = test_folder("script-fail");
    const struct {
        const char* script;
        const char* failure;
    } cases[] = {
        {"press OK\n", "[script] failed: line 1: no dialog is open"},
        {"file x.dat\n", "[script] failed: line 1: no file chooser is open"},
        {"menu Exit\nmenu Ask\n", "[script] failed: line 2: the program ended before this line ran"},
        {"save-screen /nonexistent-folder/s.png\n", "[script] failed: line 1: cannot save the screen image /nonexistent-folder/s.png"},
    };
    for (const auto& c : cases) {
        const Run_Result r = run_script(folder, c.script);
        EXPECT_EQ(r.code, 3) << c.script;
        EXPECT_TRUE(has(r.transcript, c.failure)) << r.transcript;
    }
}

// "#" after a blank starts a comment on every verb; a text in quotes keeps its " #".
TEST(Script_Run, CommentsAfterALineAndQuotedTexts)
{
    const fs::path folder = test_folder("script-comments");
    fs::create_directories(folder / "data");
    std::ofstream(folder / "data" / "survey #1.dat") << "1\n";
    const Run_Result r = run_script(folder,
                                    "menu Open survey   # the chooser\n"
                                    "file \"data/survey #1.dat\"\t# a name holding \" #\"\n"
                                    "menu Ask # a question\n"
                                    "box No # its answer\n"
                                    "wait # nothing runs\n");
    EXPECT_EQ(r.code, 0) << r.transcript;
    EXPECT_TRUE(has(r.transcript, "[chooser] Input data File -> " + (folder / "data" / "survey #1.dat").string()));
    EXPECT_TRUE(has(r.transcript, "[box] Message: Keep the model? -> No"));
    // A quote inside a word is a character of it, and the comment after the word is one.
    std::ofstream(folder / "p\"8.ivp") << "1\n";
    const Run_Result inner = run_script(folder, "menu Open survey\nfile p\"8.ivp   # a note\n");
    EXPECT_EQ(inner.code, 0) << inner.transcript;
    EXPECT_TRUE(has(inner.transcript, "[chooser] Input data File -> " + (folder / "p\"8.ivp").string()))
        << inner.transcript;
}

// A script saved by an editor that writes a UTF-8 byte-order mark and CRLF line ends runs as
// the same script without them, also when its first line is a comment; a tab parts a verb from
// its argument as a blank does.
TEST(Script_Run, AByteOrderMarkCrlfAndTabsRun)
{
    const fs::path folder = test_folder("script-editor-forms");
    fs::create_directories(folder / "data");
    std::ofstream(folder / "data" / "survey.dat") << "1\n";
    const std::string bom = "\xEF\xBB\xBF";
    const std::string scripts[] = {
        bom + "menu Open survey\r\nfile data/survey.dat\r\nmenu Ask\r\nbox No\r\n",
        bom + "# saved by an editor\r\nmenu Open survey\r\nfile data/survey.dat\r\nmenu Ask\r\nbox No\r\n",
        "menu\tOpen survey\nfile\t\tdata/survey.dat\nmenu Ask\nbox \tNo\n",
    };
    for (const std::string& script : scripts) {
        const Run_Result r = run_script(folder, script);
        EXPECT_EQ(r.code, 0) << script << r.transcript;
        EXPECT_TRUE(has(r.transcript, "[chooser] Input data File -> " + (folder / "data" / "survey.dat").string()))
            << r.transcript;
        EXPECT_TRUE(has(r.transcript, "[box] Message: Keep the model? -> No")) << r.transcript;
    }
}

// A line holding a control character (a tab is a blank), or text after a closing quote, is a
// line the reader cannot take: the run stops before it starts, with the line and the reason.
TEST(Script_Run, ControlCharactersAndTextAfterAClosingQuoteAreRefused)
{
    using namespace std::string_literals;
    const fs::path folder = test_folder("script-refused-lines");
    const struct {
        std::string script;
        const char* reason;
    } cases[] = {
        {"menu Open survey\nfile p13\0.ivp\n"s,
         "[script] line 2: holds a control character (byte 0x00 at column 9), which no line takes"},
        {"menu Open survey\nfile a\rb.dat\r\n"s,
         "[script] line 2: holds a control character (byte 0x0d at column 7), which no line takes"},
        {"# a note \x01\nwait\n"s,
         "[script] line 1: holds a control character (byte 0x01 at column 10), which no line takes"},
        {"set 6101 1\x7f\n"s, "[script] line 1: holds a control character (byte 0x7f at column 11), which no line takes"},
        {"menu Open survey\nfile \"a b\" c   # a note\n"s,
         "[script] line 2: nothing but a comment may follow the closing quote of a text (\"a b\" c)"},
    };
    for (const auto& c : cases) {
        const Run_Result r = run_script(folder, c.script);
        EXPECT_EQ(r.code, 10 + 2) << r.transcript; // the probe's code for a desktop that refused its script
        EXPECT_TRUE(has(r.transcript, c.reason)) << r.transcript;
        EXPECT_FALSE(has(r.transcript, "[script] line 1: menu Open survey")) << r.transcript; // nothing ran
    }
    // A tab is a blank: before a comment, and inside a line.
    EXPECT_EQ(run_script(folder, "menu Open survey\t# a note\ncancel-file\n").code, 0);
}

// A line the reader cannot take stops the run before it starts (2); an answer no box can take
// fails the script (3).
TEST(Script_Run, UnclosedQuotesAndAnswersNoBoxTakes)
{
    const fs::path folder = test_folder("script-quotes");
    Run_Result r = run_script(folder, "menu Open survey\nfile \"data/survey.dat\n");
    EXPECT_EQ(r.code, 10 + 2) << r.transcript; // the probe's code for a desktop that refused its script
    EXPECT_TRUE(has(r.transcript, "[script] line 2: a text in quotes must end with its closing quote")) << r.transcript;
    r = run_script(folder, "menu Ask\nbox Ok\n");
    EXPECT_EQ(r.code, 3) << r.transcript;
    EXPECT_TRUE(has(r.transcript, "[script] failed: line 2: the box shown has no Ok button")) << r.transcript;
}
