// Runs of one output name started together, many times over: each keeps its own work file,
// and a run that publishes its file while another one of that name starts keeps its copy.
// Two threads stand for the two runs: the files are held by open files, which two threads
// of one process hold apart just as two processes do.
#include "results/inverse_model_work_file.h"
#include "test_folders.h"

#include "core/system_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What a work file holds once the run has written its header: the very text that marks the
// file of a killed run, so only its being held keeps it.
const std::string Header = "Survey title\n6,4\nNonuniform grid\n";

class Work_File_Race_Test : public ::testing::Test {
protected:
    fs::path folder;
    std::string chosen;
    Data_Set* runs[2] = {};

    void SetUp() override
    {
        folder = fs::path(Private_Temp_Dir()) / "work_file_race";
        fs::remove_all(folder);
        fs::create_directories(folder);
        chosen = (folder / "run.inv").string();
        for (Data_Set*& run : runs) {
            run = Create_Data_Set();
            ASSERT_NE(run, nullptr);
            Copy_Text(run->inv_file_name, sizeof run->inv_file_name, chosen.c_str());
        }
    }
    void TearDown() override
    {
        for (Data_Set*& run : runs) {
            if (!run) continue;
            End_Inverse_Model_Output(*run);
            Destroy_Data_Set(run);
        }
        fs::remove_all(folder);
    }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::string Text_Of(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    static void Append(const char* path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary | std::ios::app) << text;
    }
};

// Runs `first` and `second` on two threads let go at the same moment.
void Together(const std::function<void()>& first, const std::function<void()>& second)
{
    std::atomic<int> ready{0};
    auto start = [&](const std::function<void()>& work) {
        return std::thread([&ready, &work] {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            work();
        });
    };
    std::thread a = start(first), b = start(second);
    a.join();
    b.join();
}

} // namespace

// Each round, two runs of one name begin together, each writes its header and its own mark
// into its work file: both begin, under names of their own, and each file holds its own
// run's text alone. At the end of the round both files go and nothing else stays.
TEST_F(Work_File_Race_Test, TwoRunsOfOneNameStartedTogetherEachKeepTheirWorkFile)
{
    constexpr int Rounds = 400;
    int lost = 0;
    for (int round = 0; round < Rounds && lost == 0; ++round) {
        int32_t begun[2] = {-1, -1};
        auto run = [&](int k) {
            return [&, k] {
                begun[k] = Begin_Inverse_Model_Output(*runs[k], nullptr);
                if (begun[k] == 0) Append(runs[k]->inv_work_file_name, Header + "run " + std::to_string(k) + "\n");
            };
        };
        Together(run(0), run(1));
        const std::string work[2] = {runs[0]->inv_work_file_name, runs[1]->inv_work_file_name};
        const bool kept = begun[0] == 0 && begun[1] == 0 && work[0] != work[1] &&
                          Text_Of(work[0]) == Header + "run 0\n" && Text_Of(work[1]) == Header + "run 1\n";
        if (!kept) {
            ++lost;
            ADD_FAILURE() << "round " << round << ": " << begun[0] << " " << work[0] << " [" << Text_Of(work[0])
                          << "], " << begun[1] << " " << work[1] << " [" << Text_Of(work[1]) << "]";
        }
        for (Data_Set* r : runs) End_Inverse_Model_Output(*r);
        EXPECT_EQ(Names(), std::vector<std::string>{}) << "round " << round;
    }
}

// One run publishes its file again and again while another run of the same name begins and
// ends as often: every publication succeeds, the chosen file is the first run's work file
// byte for byte, and the first run's work file is still its own.
TEST_F(Work_File_Race_Test, APublicationIsKeptWhileAnotherRunOfTheNameBegins)
{
    constexpr int Rounds = 200;
    ASSERT_EQ(Begin_Inverse_Model_Output(*runs[0], nullptr), 0);
    const std::string work = runs[0]->inv_work_file_name;
    const std::string text = Header + "MODEL iteration 1\n";
    Append(work.c_str(), text);
    int failed = 0, not_begun = 0;
    Together(
            [&] {
                for (int k = 0; k < Rounds; ++k) failed += Publish_Inverse_Model_File(*runs[0]) != 0;
            },
            [&] {
                for (int k = 0; k < Rounds; ++k) {
                    not_begun += Begin_Inverse_Model_Output(*runs[1], nullptr) != 0;
                    End_Inverse_Model_Output(*runs[1]);
                }
            });
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(not_begun, 0);
    EXPECT_EQ(std::string(runs[0]->inv_work_file_name), work);
    EXPECT_EQ(Text_Of(work), text);
    EXPECT_EQ(Text_Of(chosen), text);
    EXPECT_EQ(Names(), (std::vector<std::string>{"run.inv", std::filesystem::path(work).filename().string()}));
}
