// The volume-of-investigation commands end to end: two inversions of one survey towards a low
// and a high reference, then the index from their two files. Near the surface the data fix
// the model and the two runs agree; at depth each keeps its own reference.
#include "inversion_run_fixture.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// The depth profile of a VOI table: the average index of each layer.
std::vector<double> Depth_Profile(const std::string& table)
{
    std::ifstream in(table);
    std::string line;
    std::vector<double> average;
    bool profile = false;
    while (std::getline(in, line)) {
        if (line.rfind("Layer  Average", 0) == 0) {
            profile = true;
            continue;
        }
        int layer = 0;
        double a = 0, low = 0, high = 0;
        if (profile && std::sscanf(line.c_str(), "%d %lf %lf %lf", &layer, &a, &low, &high) == 4) average.push_back(a);
    }
    return average;
}

// What the command did, as the run's exit code counts it.
Command_Outcome Run_Script(Window* main, int command, const std::string& script)
{
    EXPECT_EQ(Load_Script_Text(script.c_str(), ""), 0);
    const Command_Outcome outcome = Dispatch_Command(main, command);
    EXPECT_FALSE(Script_Failed());
    Unload_Script();
    return outcome;
}

} // namespace

TEST_F(Inversion_Run_Test, VolumeOfInvestigationFromTwoReferenceRuns)
{
    const std::string survey = Make_Survey(5, [](const Model_Block&) { return 100.0f; });
    ASSERT_FALSE(survey.empty());
    ASSERT_TRUE(Read_Survey(survey));
    Data_Set& ds = *Data_set;
    ds.LS_method.nit = 3;
    const float rangeup = ds.LS_method.rangeup, factor = ds.LS_method.reference_model_factor;
    const std::string low = (root / "voi_low.inv").string(), high = (root / "voi_high.inv").string();

    // Cancel in the dialog runs nothing and changes nothing.
    Clear_Message_Box_Transcript();
    EXPECT_EQ(Run_Script(main, IDM_VOI_RESISTIVITY, "press Cancel\n"), Command_Done);
    EXPECT_FALSE(std::filesystem::exists(low));
    EXPECT_EQ(ds.LS_method.rangeup, rangeup);

    const std::string factors = "set 7473 0.1\nset 7474 10\nset 1340 4\nset 1907 0.3\npress OK\n";
    EXPECT_EQ(Run_Script(main, IDM_VOI_RESISTIVITY, factors + "file " + low + "\nfile " + high + "\n"), Command_Done);
    EXPECT_TRUE(std::filesystem::exists(low));
    EXPECT_TRUE(std::filesystem::exists(high));
    EXPECT_EQ(ds.LS_method.reference_model_factor, factor);
    EXPECT_EQ(ds.voi_pass, 0);

    // The index, from a clean file step.
    Clear_Message_Box_Transcript();
    EXPECT_EQ(Run_Script(main, IDM_VOI_FROM_FILES, "file " + low + "\nfile " + high + "\npress OK\n"), Command_Done);
    const int n = ds.iteration_voi;
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, "_Iter%d_Res_VOI.txt", n);
    const std::string table = (root / "voi_high").string() + suffix;
    ASSERT_TRUE(std::filesystem::exists(table)) << table;
    const std::vector<double> profile = Depth_Profile(table);
    ASSERT_EQ(int(profile.size()), ds.Model_grid.nlayers);
    std::printf("[figures] VOI depth profile (iteration %d):", n);
    for (double a : profile) std::printf(" %.3f", a);
    std::printf("\n");
    EXPECT_LT(profile.front(), 0.2);
    // The bottom layer holds the half-space below the mesh's model part, which the survey's
    // pole-pole data feel (their Jacobian takes it whole): its index stays well above the
    // near-surface one, but not at the reference.
    EXPECT_GT(profile.back(), 0.7);
    EXPECT_GT(profile.back(), 4 * profile.front());

    // Files of different surveys: the mismatch is reported and nothing is written.
    const std::string other_survey = Make_Survey(4, [](const Model_Block&) { return 100.0f; });
    ASSERT_TRUE(Read_Survey(other_survey));
    Data_set->LS_method.nit = 1;
    const std::string other = (root / "other.inv").string();
    EXPECT_EQ(Invert(other_survey, "file " + other + "\n"), 0);
    std::vector<std::filesystem::path> written;
    for (const auto& e : std::filesystem::directory_iterator(root))
        if (e.path().string().find("_VOI") != std::string::npos) written.push_back(e.path());
    EXPECT_EQ(written.size(), 3u);
    for (const auto& p : written) std::filesystem::remove(p);
    Clear_Message_Box_Transcript();
    EXPECT_EQ(Run_Script(main, IDM_VOI_FROM_FILES, "file " + low + "\nfile " + other + "\npress OK\n"), Command_Failed);
    EXPECT_TRUE(Has_Box("Read second VOI inv file", "The two inversions do not have the same settings!"));
    for (const auto& e : std::filesystem::directory_iterator(root))
        EXPECT_EQ(e.path().string().find("_VOI"), std::string::npos) << e.path();
}

// The two reference runs stop at different iterations (2 and 3): the index of iteration 2 is
// the one a hand computation from the two files' own iteration-2 models gives, whichever file
// is the shorter; an iteration one file does not hold is reported, and nothing is written.
TEST_F(Inversion_Run_Test, VolumeOfInvestigationFromRunsOfDifferentLengths)
{
    const std::string survey = Make_Survey(5, [](const Model_Block&) { return 100.0f; });
    ASSERT_FALSE(survey.empty());
    Data_Set& ds = *Data_set;
    auto run = [&](const char* name, float factor, int32_t iterations) {
        before_run = [=](Data_Set& d) {
            d.LS_method.nit = iterations;
            d.LS_method.use_reference_model = 1;
            d.LS_method.reference_model_factor = factor;
            d.LS_method.wsdamp = 0.3f;
        };
        const std::string path = (root / name).string();
        EXPECT_EQ(Invert(survey, "file " + path + "\n"), 0);
        before_run = nullptr;
        return path;
    };
    const std::string low = run("short_low.inv", 0.1f, 2), high = run("long_high.inv", 10.0f, 3);
    const int32_t n = ds.Model_grid.nmodel_blocks, layers = ds.Model_grid.nlayers;

    // Iteration 2 of a file by hand: its model and reference resistivity.
    auto model_of = [&](const std::string& path, std::vector<float>& model) {
        EXPECT_EQ(Load_Script_Text(("file " + path + "\n").c_str(), ""), 0);
        int32_t option = 0;
        EXPECT_EQ(ds.Call_Read_Inversion_File(option, ds.System_config.Display_window, main), 0);
        Unload_Script();
        model.assign(size_t(n) * std::max(ds.ntime, 1) + 1, 0.0f);
        std::vector<float> ip(model.size());
        EXPECT_EQ(ds.Read_Model_Binary_File(2, model.data(), ip.data()), 1);
        return ds.LS_method.refmodel;
    };
    std::vector<float> r_low, r_high;
    const float a = std::log(model_of(low, r_low)), b = std::log(model_of(high, r_high));
    ASSERT_GT(std::fabs(b - a), 1.0f);
    std::vector<double> expected(size_t(layers), 0.0);
    for (int32_t k = 0; k < n; ++k)
        expected[size_t(k / (n / layers))] +=
            std::fabs(std::log(r_high[size_t(k)]) - std::log(r_low[size_t(k)])) / std::fabs(b - a) / (n / layers);

    for (const bool shorter_first : {true, false}) {
        SCOPED_TRACE(shorter_first ? "shorter file first" : "longer file first");
        const std::string first = shorter_first ? low : high, second = shorter_first ? high : low;
        Clear_Message_Box_Transcript();
        EXPECT_EQ(Run_Script(main, IDM_VOI_FROM_FILES, "file " + first + "\nfile " + second + "\npress OK\n"),
                  Command_Done);
        EXPECT_EQ(ds.iteration_voi, 2);
        const std::string table = (root / (shorter_first ? "long_high" : "short_low")).string() + "_Iter2_Res_VOI.txt";
        ASSERT_TRUE(std::filesystem::exists(table)) << table;
        const std::vector<double> profile = Depth_Profile(table);
        ASSERT_EQ(profile.size(), expected.size());
        for (size_t l = 0; l < profile.size(); ++l) EXPECT_NEAR(profile[l], expected[l], 2e-4) << "layer " << l + 1;
        std::filesystem::remove(table);
    }

    // Iteration 3 is only in the longer file: said, and no table.
    Clear_Message_Box_Transcript();
    EXPECT_EQ(Run_Script(main, IDM_VOI_FROM_FILES, "file " + low + "\nfile " + high + "\nset 7274 3\npress OK\n"),
              Command_Failed);
    EXPECT_TRUE(Has_Box("VOI files", "Error in reading iteration 3 of the first VOI inverse model."));
    EXPECT_FALSE(std::filesystem::exists((root / "long_high").string() + "_Iter3_Res_VOI.txt"));
}
