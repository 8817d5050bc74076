// The inverse-model file of whole runs: an earlier file of the chosen name survives a run
// that ends before its first iteration and is never seen empty or cut while the run goes on;
// a disk that fills ends the run with a box naming the file instead of "Inversion completed";
// and a real run's file read back with sections cut, lines lost or repeated, numbers that are
// not finite or counts beyond the data is refused at its line, or else holds exactly the
// iterations it read, never something else.
#include "inversion_run_fixture.h"

#include "tests/file_size_limit.h"

#include <filesystem>
#include <fstream>
#include <optional>

namespace {

constexpr int Electrodes = 5;

std::string Text_Of(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Names in `folder` that begin with `name` besides `name` itself (work files of the output).
std::vector<std::string> Beside(const std::filesystem::path& folder, const std::string& name)
{
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string n = e.path().filename().string();
        if (n != name && n.rfind(name, 0) == 0) out.push_back(n);
    }
    return out;
}

} // namespace

class Inverse_Model_Output_Test : public Inversion_Run_Test {
protected:
    // Reads `path` by the menu command: true when it was read.
    bool Read_Inverse(const std::string& path)
    {
        Clear_Message_Box_Transcript();
        EXPECT_EQ(Load_Script_Text(("file " + path + "\n").c_str(), ""), 0);
        (void)Dispatch_Command(main, IDM_READ_INVERSE_MODEL);
        Unload_Script();
        return Data_set->inv_file_read == 1;
    }
};

// What stands under the chosen name whenever a section starts to be written (as a killed run
// would leave it): the earlier file until the first iteration is complete, then the file up to
// the last complete iteration; and a run that fails before any iteration leaves the earlier
// file as it was.
TEST_F(Inverse_Model_Output_Test, AnEarlierFileIsReplacedOnlyByOneWithAnIteration)
{
    const std::string survey = Make_Survey(Electrodes, [](const Model_Block&) { return 100.0f; });
    ASSERT_FALSE(survey.empty());
    const std::string inv = (root / "kept.inv").string();
    const std::string earlier = "an earlier run's result\n";

    // The starting model's forward model fails: no mesh room.
    Model_Grid& g = Data_set->Model_grid;
    const int32_t capacity = g.mesh_xy_capacity;
    std::ofstream(inv, std::ios::binary) << earlier;
    Progress_Watch fail{"Forward Modeling Real", 1, [&] { g.mesh_xy_capacity = 0; }};
    Watch_Progress(fail);
    EXPECT_GT(Invert(survey, "file " + inv + "\n"), 0);
    progress_watch = nullptr;
    g.mesh_xy_capacity = capacity;
    EXPECT_GE(fail.seen, 1);
    EXPECT_EQ(Text_Of(inv), earlier);
    EXPECT_EQ(Beside(root, "kept.inv"), std::vector<std::string>{});

    // A run of three iterations, looked at as each section starts.
    std::vector<std::string> seen;
    Progress_Watch look{"Saving inverse model..", 1, nullptr};
    look.action = [&] {
        seen.push_back(Text_Of(inv));
        ++look.count;
    };
    Watch_Progress(look);
    before_run = [](Data_Set& d) { d.LS_method.nit = 3; };
    EXPECT_EQ(Invert(survey, "file " + inv + "\n"), 0);
    progress_watch = nullptr;
    EXPECT_TRUE(Has_Box("Message", "Inversion completed"));
    ASSERT_GE(seen.size(), 4u); // header, iterations 1, 2, 3
    EXPECT_EQ(seen[0], earlier);
    EXPECT_EQ(seen[1], earlier);
    for (size_t k = 2; k < seen.size(); ++k) {
        SCOPED_TRACE(k);
        const std::string partial = (root / ("partial" + std::to_string(k) + ".inv")).string();
        std::ofstream(partial, std::ios::binary) << seen[k];
        const Inverse_File file = Read_Inverse_File(partial);
        std::vector<int> expected(k - 1);
        for (size_t i = 0; i < expected.size(); ++i) expected[i] = int(i) + 1;
        EXPECT_EQ(file.iterations, expected);
        ASSERT_TRUE(Read_Inverse(partial));
        EXPECT_EQ(Data_set->nitcount_inv, int(k) - 1);
    }
    EXPECT_EQ(Beside(root, "kept.inv"), std::vector<std::string>{});
}

// The output folder fills while iteration 2 is written: the box names the file, no
// "Inversion completed", the work files go, and the chosen file holds iteration 1 whole.
TEST_F(Inverse_Model_Output_Test, AFullDiskEndsTheRunWithABoxAndKeepsTheCompleteIterations)
{
    const std::string survey = Make_Survey(Electrodes, [](const Model_Block&) { return 100.0f; });
    ASSERT_FALSE(survey.empty());
    const std::string inv = (root / "full.inv").string();
    std::optional<File_Size_Limit> limit;
    // The third section written is iteration 2: from its start the file may grow 200 bytes.
    Progress_Watch fill{"Saving inverse model..", 3, [&] {
                            const char* work = Data_set->inv_work_file_name;
                            const uintmax_t size = std::filesystem::file_size(work[0] ? work : inv.c_str());
                            limit.emplace(size + 200);
                        }};
    Watch_Progress(fill);
    before_run = [](Data_Set& d) { d.LS_method.nit = 4; };
    const int result = Invert(survey, "file " + inv + "\n");
    limit.reset();
    progress_watch = nullptr;
    EXPECT_EQ(fill.seen, 3);
    EXPECT_GT(result, 0);
    EXPECT_TRUE(Has_Box("File write error", "Error in writing file\n" + inv + ".\nThe disk may be full."));
    EXPECT_FALSE(Has_Box("Message", "Inversion completed"));
    EXPECT_EQ(Work_Files_Left(), std::vector<std::string>{});
    EXPECT_EQ(Beside(root, "full.inv"), std::vector<std::string>{});
    EXPECT_EQ(Read_Inverse_File(inv).iterations, std::vector<int>{1});
    EXPECT_TRUE(Read_Inverse(inv));
    EXPECT_EQ(Data_set->nitcount_inv, 1);
}

// A real run's file, damaged in every way a cut, a lost or repeated line, a number that is
// not finite or a count beyond the data can damage it: each copy is either refused (its box
// names the file and, for the model part, the line) and leaves no inverse model, or it loads
// exactly the first iterations of the undamaged file, never values of its own making.
TEST_F(Inverse_Model_Output_Test, DamagedCopiesOfARealFileNeverLoadWrongly)
{
    const std::string survey = Make_Survey(Electrodes, [](const Model_Block& b) {
        return Centre(b, 0) > 1.5f && Centre(b, 0) < 3.5f && Centre(b, 2) < 1.5f ? 20.0f : 100.0f;
    });
    ASSERT_FALSE(survey.empty());
    const std::string real = (root / "real.inv").string();
    before_run = [](Data_Set& d) { d.LS_method.nit = 2; };
    ASSERT_EQ(Invert(survey, "file " + real + "\n"), 0);
    ASSERT_TRUE(Read_Inverse(real));
    Data_Set& ds = *Data_set;
    const int iterations = ds.nitcount_inv;
    ASSERT_EQ(iterations, 2);
    const int32_t mdata = ds.mdata, blocks = ds.Model_grid.nmodel_blocks;
    const std::string models = Text_Of(ds.model_cache_file), data = Text_Of(ds.data_cache_file);
    ASSERT_EQ(models.size(), size_t(iterations) * blocks * 4);

    std::vector<std::string> lines;
    {
        const std::string text = Text_Of(real);
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = text.find('\n', start);
            lines.push_back(text.substr(start, end - start + 1));
            start = end + 1;
        }
    }
    auto index_of = [&](const std::string& prefix) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(prefix, 0) == 0) return i;
        ADD_FAILURE() << prefix;
        return size_t(0);
    };
    const size_t corners = index_of("Coordinates of blocks"), summary = index_of("Topography removal parameters");
    const size_t first_iteration = index_of("MODEL iteration 1");
    auto letter = [](const std::string& l) { return !l.empty() && std::isalpha(static_cast<unsigned char>(l[0])); };
    // Lines of the model part worth a mutation: all but the corners of blocks in mid-layer.
    std::vector<size_t> model_lines;
    for (size_t i = corners - 1; i < summary; ++i) {
        const bool corner_line = i > corners && i < first_iteration && !letter(lines[i]);
        const bool first_block = i > 1 && lines[i - 1].rfind("Block 1\n", 0) == 0;
        if (!corner_line || first_block || i + 2 == first_iteration) model_lines.push_back(i);
    }
    auto join = [&](size_t from, size_t to) {
        std::string out;
        for (size_t i = from; i < to && i < lines.size(); ++i) out += lines[i];
        return out;
    };
    // The first number of a line replaced by `token`.
    auto replace_number = [&](size_t i, const std::string& token) {
        std::string l = lines[i];
        const size_t a = l.find_first_of("-0123456789.");
        const size_t b = l.find_first_of(" ,\n", a);
        return join(0, i) + l.substr(0, a) + token + l.substr(b) + join(i + 1, lines.size());
    };
    auto with_count = [&](size_t i, int delta) {
        const int n = std::stoi(lines[i]);
        return join(0, i) + std::to_string(n + delta) + lines[i].substr(lines[i].find_first_not_of("0123456789")) +
               join(i + 1, lines.size());
    };

    struct Case {
        std::string name, text;
        size_t line = 0; // 1-based line the refusal must name; 0 when any refusal will do
    };
    std::vector<Case> cases;
    for (size_t i = 1; i <= summary; ++i) {
        // Every caption but those of blocks in mid-layer, which are all alike.
        const bool mid_layer_block = lines[i].rfind("Block ", 0) == 0 && lines[i - 1].rfind("Layer ", 0) != 0 &&
                                     lines[i - 2].rfind("Layer ", 0) != 0 && i + 2 != first_iteration;
        if (!letter(lines[i]) || mid_layer_block) continue;
        cases.push_back({"cut before line " + std::to_string(i + 1), join(0, i)});
        const std::string& next = lines[i + 1];
        cases.push_back({"cut inside line " + std::to_string(i + 2), join(0, i + 1) + next.substr(0, next.size() / 2)});
    }
    for (size_t i : model_lines) {
        cases.push_back({"line " + std::to_string(i + 1) + " lost", join(0, i) + join(i + 1, lines.size())});
        cases.push_back({"line " + std::to_string(i + 1) + " twice", join(0, i + 1) + join(i, lines.size())});
    }
    const size_t layer_values = index_of("LAYER 1") + 1, calculated = index_of("CALCULATED APPARENT RESISTIVITY") + 1;
    const size_t misfit = index_of("MODEL iteration 2") - 1;
    for (const std::string token : {"nan", "inf", "-inf", "1e39", "-nan"})
        for (size_t i : {corners - 1, corners + 3, layer_values, calculated, misfit, first_iteration - 1})
            cases.push_back({"\"" + token + "\" in line " + std::to_string(i + 1), replace_number(i, token), i + 1});
    cases.push_back({"one layer more", with_count(corners - 1, 1), 0});
    cases.push_back({"a block more along x", with_count(corners + 2, 1), 0});
    cases.push_back({"more data than lines", with_count(index_of("Compressed format used") + 1 + size_t(ds.num_point_elecs), 5), 0});
    cases.push_back({"more electrodes than listed", with_count(index_of("Number of point electrodes") + 1, 3), 0});

    int refused = 0, partial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (root / "damaged.inv").string();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
        if (Read_Inverse(path)) {
            // Only whole iterations of the real file, and all of its header.
            const int k = ds.nitcount_inv;
            ASSERT_GE(k, 1);
            ASSERT_LE(k, iterations);
            EXPECT_EQ(ds.mdata, mdata);
            EXPECT_EQ(ds.Model_grid.nmodel_blocks, blocks);
            EXPECT_EQ(Text_Of(ds.model_cache_file), models.substr(0, size_t(k) * blocks * 4));
            EXPECT_EQ(Text_Of(ds.data_cache_file), data.substr(0, size_t(k) * mdata * 4));
            partial += k < iterations;
            continue;
        }
        ++refused;
        EXPECT_EQ(ds.inv_file_read, 0);
        EXPECT_EQ(ds.nitcount_inv, 0);
        EXPECT_EQ(ds.mdata, 0);
        EXPECT_FALSE(std::filesystem::exists(ds.model_cache_file));
        const auto& boxes = Message_Box_Transcript();
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back().text,
                  "Error in reading of file " + path + " with inversion results. Click OK to continue.");
        if (c.line > 0) {
            ASSERT_GE(boxes.size(), 2u);
            const Shown_Box& why = boxes[boxes.size() - 2];
            EXPECT_EQ(why.caption, "File format error");
            EXPECT_EQ(why.text.rfind("The file " + path + "\nis cut short or damaged at line " + std::to_string(c.line) + ":", 0),
                      0u)
                << why.text;
        }
    }
    std::printf("[figures] %zu damaged copies of a real inverse-model file: %d refused, %d read as their first "
                "iterations, the rest whole\n",
                cases.size(), refused, partial);
    // A file without any iteration says so.
    const std::string bare = (root / "bare.inv").string();
    std::ofstream(bare, std::ios::binary) << join(0, first_iteration);
    EXPECT_FALSE(Read_Inverse(bare));
    EXPECT_TRUE(Has_Box("Message", "The file " + bare + "\nholds no iteration of an inverse model."));
}
