// The inverse-model file: header and iteration sections against a file checked by hand,
// the wrapping of value lists and model rows, a file that cannot be reopened, a run's work
// file that takes the chosen file's place only with an iteration in it, and a full disk.
#include "results/inverse_model_file.h"
#include "results/inverse_model_work_file.h"
#include "tests/results/inverse_model_fixture.h"
#include "tests/platform/desktop_fixture.h"
#include "tests/file_size_limit.h"

#include "platform/script.h"

#include "platform/file_replacement.h"
#include "platform/memory.h"
#include "platform/message_box.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include <sys/xattr.h>

namespace {

// Header of the fixture and its first two iterations; every line checked against the layout
// by hand: file units (x 2 m + origin), IP in mV/V, the header's IP misfit
// sqrt((2^2 + 891^2 + 4.5^2) / 3) over every point, the iterations' over the valid points
// divided by all three, sqrt((2^2 + 4.5^2) / 3).
const char* const golden =
        "Golden survey\n"
        "3,2\n"
        "Nonuniform grid\n"
        "X location of grid-lines\n"
        "     10.0000      12.0000      14.0000 \n"
        "Y location of grid-lines\n"
        "      5.0000       7.0000 \n"
        "11\n"
        "3\n"
        "Type of data (0=apparent resistivity,1=resistance)\n"
        "0\n"
        "Point Electrodes outside grid present\n"
        "Number of point electrodes\n"
        "4\n"
        "Compressed format used for point electrodes coordinates\n"
        "    1       10.0000,       5.0000,     200.0000\n"
        "    2       12.0000,       5.0000,     200.0000\n"
        "    3       14.0000,       5.0000,     201.0000\n"
        "    4       16.0000,       5.0000,     200.0000\n"
        "3\n"
        "IP present\n"
        "Chargeability\n"
        "mV/V\n"
        "0.1200  1.0000\n"
        "4       10.0000,       5.0000       12.0000,       5.0000       14.0000,       5.0000       16.0000,       5.0000      100.000     12.000\n"
        "3       10.0000,       7.0000       12.0000,       7.0000       14.0000,       7.0000       55.500    901.000\n"
        "2       10.0000,       5.0000       16.0000,       5.0000       1234.5      5.500\n"
        "Topography\n"
        "1\n"
        "  200.0   201.0   202.0 \n"
        "  200.0   199.0   200.5 \n"
        "FIXED REGIONS\n"
        "1\n"
        "R\n"
        "       11.0000          5.0000          0.0000\n"
        "       13.0000          7.0000          1.0000\n"
        "20.000\n"
        "15.0\n"
        "5.0\n"
        "2\n"
        "      0.000000       1.000000       2.400000\n"
        "Coordinates of blocks\n"
        "Layer 1\n"
        "2  1\n"
        "Block 1\n"
        "    10.0000      5.0000   0.0000      10.0000      7.0000   0.0000      12.0000      7.0000   0.0000      12.0000      5.0000   0.0000      10.0000      5.0000   1.0000      10.0000      7.0000   1.0000      12.0000      7.0000   1.0000      12.0000      5.0000   1.0000\n"
        "Block 2\n"
        "    12.0000      5.0000   0.0000      12.0000      7.0000   0.0000      14.0000      7.0000   0.0000      14.0000      5.0000   0.0000      12.0000      5.0000   1.0000      12.0000      7.0000   1.0000      14.0000      7.0000   1.0000      14.0000      5.0000   1.0000\n"
        "Layer 2\n"
        "2  1\n"
        "Block 1\n"
        "    10.0000      5.0000   1.0000      10.0000      7.0000   1.0000      12.0000      7.0000   1.0000      12.0000      5.0000   1.0000      10.0000      5.0000   2.4000      10.0000      7.0000   2.4000      12.0000      7.0000   2.4000      12.0000      5.0000   2.4000\n"
        "Block 2\n"
        "    12.0000      5.0000   1.0000      12.0000      7.0000   1.0000      14.0000      7.0000   1.0000      14.0000      5.0000   1.0000      12.0000      5.0000   2.4000      12.0000      7.0000   2.4000      14.0000      7.0000   2.4000      14.0000      5.0000   2.4000\n"
        "   5.000\n"
        " 514.427\n"
        "Invalid IP data points present\n"
        "Number of valid IP data points\n"
        "2\n"
        "MODEL iteration 1\n"
        "LAYER 1\n"
        "      50.000      100.000 \n"
        "LAYER 2\n"
        "     150.000      200.000 \n"
        "IP MODEL\n"
        "LAYER 1\n"
        "   4.00000    8.00000 \n"
        "LAYER 2\n"
        "     12.00      16.00 \n"
        "CALCULATED APPARENT RESISTIVITY\n"
        "     102.000       56.610       1259.2 \n"
        "   3.100\n"
        "CALCULATED APPARENT IP\n"
        "  10.00000   10.00000 \n"
        "   2.84312\n"
        "MODEL iteration 2\n"
        "LAYER 1\n"
        "      48.000       96.000 \n"
        "LAYER 2\n"
        "     144.000      192.000 \n"
        "IP MODEL\n"
        "LAYER 1\n"
        "   4.00000    8.00000 \n"
        "LAYER 2\n"
        "     12.00      16.00 \n"
        "CALCULATED APPARENT RESISTIVITY\n"
        "      99.000       54.945       1222.2 \n"
        "   1.200\n"
        "CALCULATED APPARENT IP\n"
        "  10.00000   10.00000 \n"
        "   2.84312\n"
;

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// Lines from the one after `caption` up to the next line that starts with a letter.
std::vector<std::string> Section(const std::string& text, const std::string& caption)
{
    const std::vector<std::string> all = Lines(text);
    std::vector<std::string> out;
    auto it = std::find(all.begin(), all.end(), caption);
    if (it == all.end()) return out;
    for (++it; it != all.end() && !it->empty() && !std::isalpha(static_cast<unsigned char>((*it)[0])); ++it)
        out.push_back(*it);
    return out;
}

int Values(const std::string& line)
{
    int n = 0;
    bool in_number = false;
    for (char c : line) {
        const bool blank = c == ' ';
        if (!blank && !in_number) ++n;
        in_number = !blank;
    }
    return n;
}

} // namespace

TEST_F(Inverse_Model_Test, HeaderAndTwoIterationsAreTheFileCheckedByHand)
{
    Set_Iteration(0, 0, 1.0f, 0.05f);
    ds->rm[0] = 95.0f, ds->rm[1] = 60.0f, ds->rm[2] = 1200.0f;
    float ip_misfit = -1;
    ASSERT_EQ(Print_Model(*ds, &ip_misfit, 0, 0.05f), 0);
    EXPECT_NEAR(ip_misfit, 514.427f, 0.001f);
    Set_Iteration(1, 50.0f, 1.02f, 0.031f);
    ASSERT_EQ(Save_Model(*ds), 0);
    Set_Iteration(2, 48.0f, 0.99f, 0.012f);
    ASSERT_EQ(Save_Model(*ds), 0);
    EXPECT_EQ(File_Text(), golden);
    EXPECT_EQ(ds->nitcount_res, 2);
    EXPECT_FLOAT_EQ(ds->rmsl[1], 3.1f);
    EXPECT_FLOAT_EQ(ds->rmsl[2], 1.2f);
    EXPECT_NEAR(ds->rmsip[2], 2.84312f, 1e-5f);
    EXPECT_EQ(ds->output_stream, nullptr);
}

// 30 values fill three lines, 31 need a fourth; a row of 21 blocks is one line, 22 wrap
// after the 21st; a vector ratio list wraps like the values.
TEST_F(Inverse_Model_Test, ListsWrapAtTenValuesAndModelRowsAtTwentyOne)
{
    struct Case {
        int data, blocks, lines, last_values, row_lines;
    };
    const Case cases[] = {{30, 21, 3, 10, 1}, {31, 22, 4, 1, 2}};
    ds->Data_ip.typeip = 0;
    ds->array2 = 16;
    ds->vector_datum = Allocate_Array<Vector_Datum>(64);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        std::fclose(std::fopen(ds->inv_file_name, "w"));
        Model_Grid& g = ds->Model_grid;
        g.nlayers = 1;
        g.nblockx_layer[0] = c.blocks;
        g.nblocky_layer[0] = 2;
        g.nmodel_blocks = 2 * c.blocks;
        ds->mdata = c.data;
        for (int i = 0; i < c.data; ++i) ds->rm[i] = 100.0f + i;
        for (int b = 0; b < g.nmodel_blocks; ++b) ds->rt[b] = 10.0f;
        ds->nitcount = 1;
        ASSERT_EQ(Save_Model(*ds), 0);
        const std::string text = File_Text();
        // The ratios are followed by the misfit line.
        for (const auto& [caption, extra] : {std::pair<const char*, int>{"CALCULATED APPARENT RESISTIVITY", 0},
                                             {"CALCULATED APPARENT RESISTIVITY RATIO", 1}}) {
            const std::vector<std::string> rows = Section(text, caption);
            ASSERT_EQ(int(rows.size()), c.lines + extra) << caption;
            EXPECT_EQ(Values(rows[c.lines - 1]), c.last_values);
        }
        const std::vector<std::string> model = Section(text, "LAYER 1");
        ASSERT_EQ(int(model.size()), 2 * c.row_lines);
        EXPECT_EQ(Values(model[0]), 21);
        if (c.row_lines == 2) EXPECT_EQ(Values(model[1]), 1);
    }
    Release_Array(ds->vector_datum);
}

// A file that cannot be reopened would lose every later iteration: the box names it and the
// run is told to end; nothing is written and the IP misfit is left as it was.
TEST_F(Inverse_Model_Test, AFileThatCannotBeReopenedIsReportedAndEndsTheRun)
{
    const std::string path = (folder / "missing" / "run.inv").string();
    Copy_Text(ds->inv_file_name, sizeof ds->inv_file_name, path.c_str());
    Set_Iteration(1, 50.0f, 1.0f, 0.02f);
    ds->ip_misfit_out = 7.0f;
    Clear_Message_Box_Transcript();
    EXPECT_EQ(Save_Model(*ds), 1);
    const auto boxes = Message_Box_Transcript();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "File open error");
    EXPECT_NE(boxes[0].text.find(path), std::string::npos);
    EXPECT_FLOAT_EQ(ds->ip_misfit_out, 7.0f);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// During a run the sections go to a work file beside the chosen one: an earlier file of that
// name stays whole until an iteration is written, then the chosen file is the work file byte
// for byte after every iteration, and the work file goes at the end.
TEST_F(Inverse_Model_Test, AnEarlierFileStaysUntilTheRunHasAnIteration)
{
    const std::string earlier = "an earlier run's complete result\n";
    std::ofstream(ds->inv_file_name, std::ios::binary) << earlier;
    std::string work;
    ASSERT_TRUE(Create_Work_File_Beside(ds->inv_file_name, work));
    Copy_Text(ds->inv_work_file_name, sizeof ds->inv_work_file_name, work.c_str());
    auto text_of = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    Set_Iteration(0, 0, 1.0f, 0.05f);
    ds->rm[0] = 95.0f, ds->rm[1] = 60.0f, ds->rm[2] = 1200.0f;
    float ip_misfit = -1;
    ASSERT_EQ(Print_Model(*ds, &ip_misfit, 0, 0.05f), 0);
    EXPECT_EQ(File_Text(), earlier); // a header alone is no result
    Set_Iteration(1, 50.0f, 1.02f, 0.031f);
    ASSERT_EQ(Save_Model(*ds), 0);
    EXPECT_EQ(File_Text(), text_of(work));
    EXPECT_NE(File_Text().find("MODEL iteration 1\n"), std::string::npos);
    Set_Iteration(2, 48.0f, 0.99f, 0.012f);
    ASSERT_EQ(Save_Model(*ds), 0);
    EXPECT_EQ(File_Text(), golden);
    End_Inverse_Model_Output(*ds);
    EXPECT_FALSE(std::filesystem::exists(work));
    EXPECT_EQ(ds->inv_work_file_name[0], '\0');
    EXPECT_EQ(File_Text(), golden);
    const std::vector<std::string> left = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
        return names;
    }();
    EXPECT_EQ(left, std::vector<std::string>{"golden.inv"});
}

// A disk that fills while a section is written: the writer says so naming the chosen file,
// the run is told to end, and the chosen file keeps the last complete iteration. The same
// holds for the summary, and for a copy that cannot be put in the chosen file's place.
TEST_F(Inverse_Model_Test, AFullDiskIsReportedAndTheLastCompleteIterationStays)
{
    std::string work;
    ASSERT_TRUE(Create_Work_File_Beside(ds->inv_file_name, work));
    Copy_Text(ds->inv_work_file_name, sizeof ds->inv_work_file_name, work.c_str());
    Set_Iteration(0, 0, 1.0f, 0.05f);
    float ip_misfit = -1;
    ASSERT_EQ(Print_Model(*ds, &ip_misfit, 0, 0.05f), 0);
    Set_Iteration(1, 50.0f, 1.02f, 0.031f);
    ASSERT_EQ(Save_Model(*ds), 0);
    const std::string after_first = File_Text();
    const auto size = std::filesystem::file_size(work);
    auto next_iteration = [&] { Set_Iteration(2, 48.0f, 0.99f, 0.012f); };
    struct Case {
        const char* name;
        std::function<void()> before;   // written with room to spare
        std::function<int32_t()> write; // written with 100 bytes of room beyond the work file
    };
    const Case cases[] = {
        {"iteration cut inside its rows", next_iteration, [&] { return Save_Model(*ds); }},
        {"summary", [] {}, [&] { return ds->Print_Summary("Kelvora 3D", nullptr); }},
        // The work file takes the whole iteration, but its copy cannot be made as large.
        {"copy over the chosen file",
         [&] {
             next_iteration();
             ASSERT_EQ(Print_Model(*ds, &ds->ip_misfit_out, 2, ds->rmslog), 0);
         },
         [&] { return Publish_Inverse_Model_File(*ds); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::resize_file(work, size);
        c.before();
        Clear_Message_Box_Transcript();
        int32_t result = 0;
        {
            const File_Size_Limit limit(size + 100);
            result = c.write();
        }
        EXPECT_EQ(result, 1);
        // (The summary's sensitivities find no Jacobian here and say so first.)
        const auto boxes = Message_Box_Transcript();
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back().caption, "File write error");
        EXPECT_EQ(boxes.back().text, "Error in writing file\n" + std::string(ds->inv_file_name) + ".\nThe disk may be full.");
        EXPECT_EQ(File_Text(), after_first);
    }
    End_Inverse_Model_Output(*ds);
    EXPECT_FALSE(std::filesystem::exists(work));
}

namespace {

// The output chooser answered from a script on the headless desktop.
class Output_File_Test : public Headless_Desktop_Test {
protected:
    Data_Set* ds = nullptr;
    std::filesystem::path root, start;

    void SetUp() override
    {
        Headless_Desktop_Test::SetUp();
        start = std::filesystem::current_path();
        root = std::filesystem::path(Private_Temp_Dir()) / "output_chooser";
        std::filesystem::create_directories(root / "out");
        root = std::filesystem::canonical(root);
        ds = Create_Data_Set();
        ASSERT_NE(ds, nullptr);
        Copy_Text(ds->data_file_name, sizeof ds->data_file_name, (root / "line1.dat").c_str());
    }
    void TearDown() override
    {
        Destroy_Data_Set(ds);
        std::filesystem::current_path(start);
        Headless_Desktop_Test::TearDown();
    }

    // The work files of the program beside `target`.
    static std::vector<std::string> Work_Files_Of(const std::string& target)
    {
        std::vector<std::string> names;
        const std::filesystem::path folder = std::filesystem::path(target).parent_path();
        if (!std::filesystem::is_directory(folder)) return names;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            if (Is_Work_File_Name(e.path().c_str(), target.c_str())) names.push_back(e.path().string());
        return names;
    }
    // A name the program could give a work file beside `target`.
    static std::string Work_Name(const std::filesystem::path& target, int n)
    {
        char digits[17];
        std::snprintf(digits, sizeof digits, "%016x", n);
        return target.string() + ".partial.kelvora-99-" + digits;
    }
};

} // namespace

// The run's work file is created empty beside the chosen file (".inv" added to a name without
// extension, any other extension kept), which keeps what it held; a cancel changes nothing;
// a work file that cannot be created is reported with the chosen name.
TEST_F(Output_File_Test, TheWorkFileIsCreatedEmptyBesideTheChosenFile)
{
    struct Case {
        const char* answer;
        int result;
        const char* file; // expected inv_file_name below root, "" for unchanged
    };
    const Case cases[] = {{"file out/run\n", 0, "out/run.inv"},
                          {"file out/run.txt\n", 0, "out/run.txt"},
                          {"cancel-file\n", -1, ""},
                          {"file missing/run.inv\n", 1, "missing/run.inv"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        Copy_Text(ds->inv_file_name, sizeof ds->inv_file_name, "before.inv");
        std::ofstream(root / "out" / "run.inv") << "old text";
        Clear_Message_Box_Transcript();
        ASSERT_EQ(Load_Script_Text(c.answer, root.c_str()), 0);
        EXPECT_EQ(Set_Output_Inversion_File(*ds, nullptr), c.result);
        Unload_Script();
        const std::string expected = *c.file ? (root / c.file).string() : std::string("before.inv");
        EXPECT_EQ(std::string(ds->inv_file_name), expected);
        EXPECT_EQ(std::filesystem::file_size(root / "out" / "run.inv"), 8u); // "old text" stays
        if (c.result == 0) {
            EXPECT_TRUE(Is_Work_File_Name(ds->inv_work_file_name, expected.c_str())) << ds->inv_work_file_name;
            EXPECT_EQ(std::filesystem::file_size(ds->inv_work_file_name), 0u);
            End_Inverse_Model_Output(*ds);
        }
        EXPECT_TRUE(Work_Files_Of(expected).empty());
        const auto boxes = Message_Box_Transcript();
        EXPECT_EQ(boxes.size(), c.result == 1 ? 1u : 0u);
        if (c.result == 1 && !boxes.empty()) {
            EXPECT_EQ(boxes[0].caption, "Error Message");
            EXPECT_NE(boxes[0].text.find(expected), std::string::npos);
        }
    }
}

// A killed run leaves its work file behind: the next run of the same name removes what such
// runs left (empty files and files that begin as the header does, cut anywhere, under the
// program's work names and with its mark), while a file without the mark, whatever it holds,
// the work file of a run still going
// and every file of another name (a person's copy of an earlier result kept as
// run.inv.partial, an empty run.inv.partial1) stay.
TEST_F(Output_File_Test, LeftoversOfKilledRunsGoWhenTheNextRunOfThatNameStarts)
{
    const std::filesystem::path run = root / "out" / "run.inv";
    const char* cut_headers[] = {"", "S", "Survey title", "Survey title\n", "Survey title\n6", "Survey title\n6,",
                                 "Survey title\n6,4", "Survey title\n6,4\nNonuni",
                                 "Survey title\n6,4\nNonuniform grid\n1.0\n"};
    const int cut = int(std::size(cut_headers));
    for (int n = 0; n < cut; ++n) {
        std::ofstream(Work_Name(run, n)) << cut_headers[n];
        // The mark the program gives its work files as it makes them.
        if (setxattr(Work_Name(run, n).c_str(), "user.kelvora", "work file", 9, 0) != 0)
            GTEST_SKIP() << "no extended attributes on this file system";
    }
    std::ofstream(Work_Name(run, 50)) << "notes of mine\nNonuniform grid\n";
    std::ofstream(Work_Name(run, 51)) << "6,4\nNonuniform grid\n";
    std::ofstream(Work_Name(run, 52)) << "Survey title\n6,4\nNonuniform Grid\n"; // a survey copy's
    const std::string persons[] = {run.string() + ".partial", run.string() + ".partial1"};
    std::ofstream(persons[0]) << "Survey title\n6,4\nNonuniform grid\n1.0\n";
    std::ofstream(persons[1]) << "";
    std::ofstream(Work_Name(root / "out" / "other.inv", 0)) << "";

    ASSERT_EQ(Load_Script_Text("file out/run.inv\n", root.c_str()), 0);
    ASSERT_EQ(Set_Output_Inversion_File(*ds, nullptr), 0);
    Unload_Script();
    const std::string first = ds->inv_work_file_name;
    EXPECT_TRUE(Is_Work_File_Name(first.c_str(), run.c_str())) << first;
    for (int n = 0; n < cut; ++n) EXPECT_FALSE(std::filesystem::exists(Work_Name(run, n))) << cut_headers[n];
    for (int n = 50; n <= 52; ++n) EXPECT_TRUE(std::filesystem::exists(Work_Name(run, n))) << n;
    for (const std::string& p : persons) EXPECT_TRUE(std::filesystem::exists(p)) << p;
    EXPECT_TRUE(std::filesystem::exists(Work_Name(root / "out" / "other.inv", 0))); // another name's
    EXPECT_EQ(std::ifstream(Work_Name(run, 50)).get(), 'n');

    // A second run of the name while the first still writes: the first's work file is held.
    Data_Set* second = Create_Data_Set();
    ASSERT_NE(second, nullptr);
    Copy_Text(second->data_file_name, sizeof second->data_file_name, ds->data_file_name);
    ASSERT_EQ(Load_Script_Text("file out/run.inv\n", root.c_str()), 0);
    ASSERT_EQ(Set_Output_Inversion_File(*second, nullptr), 0);
    Unload_Script();
    EXPECT_TRUE(std::filesystem::exists(first));
    const std::string second_work = second->inv_work_file_name;
    EXPECT_TRUE(Is_Work_File_Name(second_work.c_str(), run.c_str())) << second_work;
    EXPECT_NE(second_work, first);
    End_Inverse_Model_Output(*second);
    Destroy_Data_Set(second);
    End_Inverse_Model_Output(*ds);
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_FALSE(std::filesystem::exists(second_work));
}

// A run whose file can no longer be put in the chosen file's place (a folder took its name
// during the run) keeps what it computed under a name the box says, which the next run of the
// name does not take for a leftover.
TEST_F(Output_File_Test, ARunThatCannotPublishKeepsWhatItComputed)
{
    const std::filesystem::path run = root / "out" / "run.inv";
    std::filesystem::remove_all(run);
    ASSERT_EQ(Load_Script_Text("file out/run.inv\n", root.c_str()), 0);
    ASSERT_EQ(Set_Output_Inversion_File(*ds, nullptr), 0);
    Unload_Script();
    const std::string work = ds->inv_work_file_name;
    const std::string computed = "Survey title\n6,4\nNonuniform grid\n1.0\nMODEL iteration 1\n";
    std::ofstream(work, std::ios::binary) << computed;
    std::filesystem::create_directory(run);
    Clear_Message_Box_Transcript();
    EXPECT_EQ(Publish_Inverse_Model_File(*ds), 1);
    const std::string kept = (root / "out" / "run_computed.inv").string();
    const auto boxes = Message_Box_Transcript();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text.rfind("The inverse model computed is kept in the file\n" + kept + "\n", 0), 0u)
        << boxes[0].text;
    EXPECT_EQ(boxes[1].caption, "File open error");
    End_Inverse_Model_Output(*ds);
    std::ifstream in(kept, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), computed);
    EXPECT_FALSE(std::filesystem::exists(work));
    // The next run of the name keeps it.
    std::filesystem::remove(run);
    ASSERT_EQ(Load_Script_Text("file out/run.inv\n", root.c_str()), 0);
    ASSERT_EQ(Set_Output_Inversion_File(*ds, nullptr), 0);
    Unload_Script();
    End_Inverse_Model_Output(*ds);
    EXPECT_TRUE(std::filesystem::exists(kept));
}

// A person's hundred files under the names earlier versions gave work files stand in no run's
// way and are all kept: the run makes its work file under a name of its own.
TEST_F(Output_File_Test, APersonsFilesUnderOldWorkNamesAreKeptAndBlockNoRun)
{
    const std::filesystem::path run = root / "out" / "run.inv";
    const auto work = [&](int n) { return run.string() + ".partial" + (n > 0 ? std::to_string(n) : ""); };
    for (int n = 0; n < 100; ++n) std::ofstream(work(n)) << "kept by someone " << n << "\n";
    Clear_Message_Box_Transcript();
    ASSERT_EQ(Load_Script_Text("file out/run.inv\n", root.c_str()), 0);
    EXPECT_EQ(Set_Output_Inversion_File(*ds, nullptr), 0);
    Unload_Script();
    EXPECT_TRUE(Is_Work_File_Name(ds->inv_work_file_name, run.c_str())) << ds->inv_work_file_name;
    EXPECT_TRUE(Message_Box_Transcript().empty());
    End_Inverse_Model_Output(*ds);
    int kept = 0;
    for (int n = 0; n < 100; ++n) {
        std::ifstream in(work(n));
        std::string text;
        std::getline(in, text);
        kept += text == "kept by someone " + std::to_string(n);
    }
    EXPECT_EQ(kept, 100);
}
