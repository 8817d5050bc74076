// A survey of a thousand electrodes (50 x 20, one unit apart) over a conductive block, made with
// the program's own forward model, then inverted by the real program headless with a script:
// once with the grid in 2 x 2 segments read from a parameter file, once on one mesh. Both runs
// lower the misfit and leave no work files behind, and their models agree. The figures of both
// runs (misfits, time, peak memory) are printed for the record.
#include "headless_program.h"

#include <algorithm>
#include <chrono>

namespace {

constexpr int Along_X = 50, Along_Y = 20;

// Dipole-dipole data with a = 1 and n = 1 ... 3 along every line of electrodes in x (so every
// electrode is used) and along every second line in y.
std::vector<Grid_Datum> Dipole_Lines()
{
    std::vector<Grid_Datum> data;
    auto line = [&](Surface_Point start, Surface_Point step, int count) {
        auto at = [&](int k) { return Surface_Point{start.x + k * step.x, start.y + k * step.y}; };
        for (int i = 0; i < count; ++i)
            for (int n = 1; n <= 3 && i + 2 + n < count; ++n)
                data.push_back({4, at(i), at(i + 1), at(i + 1 + n), at(i + 2 + n), 2});
    };
    for (int j = 0; j < Along_Y; ++j) line({0, double(j)}, {1, 0}, Along_X);
    for (int i = 0; i < Along_X; i += 2) line({double(i), 0}, {0, 1}, Along_Y);
    return data;
}

std::string Misfits(const Inverse_File& f)
{
    std::string s;
    for (float m : f.misfits) s += (s.empty() ? "" : " ") + std::to_string(m).substr(0, 6);
    return s;
}

} // namespace

class Large_Survey_Headless_Test : public Headless_Program_Test {
protected:
    // The parameter file (`segments` x `segments` of them, three iterations) and the script that
    // reads it, then the survey, and inverts.
    static Program_Run Invert_Headless(const std::filesystem::path& folder, const std::string& survey, int segments)
    {
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "run.ivp") << "Inversion settings\nNumber of iterations\n3\n"
                                             "Number of times to subdivide mesh in x-direction (1 to 5)\n"
                                          << segments << "\nNumber of times to subdivide mesh in y-direction (1 to 5)\n"
                                          << segments << "\nNumber of model blocks to extend subdivided mesh (1 to 6)\n4\n"
                                          << "End of file\n";
        return Run_Program(folder, "menu Read inversion parameters\nfile run.ivp\nmenu &Read data file\nfile " + survey +
                                       "\nmenu &Data set inversion\nfile run.inv\n");
    }
};

TEST_F(Large_Survey_Headless_Test, ThousandElectrodesInTwoByTwoSegmentsAgreeWithOneMesh)
{
    const auto made = std::chrono::steady_clock::now();
    const std::string survey = Make_Survey(Along_X, Along_Y, Dipole_Lines(), [](const Model_Block& b) {
        return std::fabs(Centre(b, 0) - 24.5f) < 4.0f && std::fabs(Centre(b, 1) - 9.5f) < 3.0f && Centre(b, 2) > 0.5f &&
                       Centre(b, 2) < 2.5f
                   ? 10.0f
                   : 100.0f;
    });
    ASSERT_FALSE(survey.empty());
    const double making = std::chrono::duration<double>(std::chrono::steady_clock::now() - made).count();
    const Model_Grid& g = Data_set->Model_grid;
    std::printf("[figures] survey: %d electrodes, %d data, %d x %d grid lines, made in %.1f s\n", Data_set->nelec_use,
                Data_set->mdata, g.ngridx, g.ngridy, making);

    const Program_Run split = Invert_Headless(root / "segments", survey, 2);
    const Program_Run one = Invert_Headless(root / "one_mesh", survey, 1);
    for (const Program_Run* run : {&split, &one}) {
        const char* name = run == &split ? "2 x 2 segments" : "one mesh";
        std::printf("[figures] %s: mesh %s, %zu iterations, misfit %s %%, %.1f s, peak memory %.0f MiB\n", name,
                    Line_After(run->transcript, "Number of nodes in mesh is ").c_str(), run->model.iterations.size(),
                    Misfits(run->model).c_str(), run->seconds, run->peak_mib);
        EXPECT_EQ(run->code, 0) << name;
        EXPECT_NE(run->transcript.find("[box] Message: Inversion completed"), std::string::npos) << name << "\n"
                                                                                                  << run->transcript;
        EXPECT_EQ(Error_Reports(run->transcript), std::vector<std::string>{}) << name;
        EXPECT_EQ(run->left, std::vector<std::string>{}) << name;
        ASSERT_EQ(run->model.misfits.size(), 3u) << name;
        EXPECT_LT(run->model.misfits.back(), 0.5f * run->model.misfits.front()) << name;
        // The 10 ohm-m block shows under the 100 ohm-m earth.
        EXPECT_LT(*std::min_element(run->model.last_blocks.begin(), run->model.last_blocks.end()), 20.0f) << name;
    }
    // Only the segmented run went segment by segment.
    const std::string segment_nodes = Line_After(split.inverse_text, "Maximum number of nodes in a segment is ");
    std::printf("[figures] finite-element nodes: one mesh %s, 2 x 2 segments %s on average and %s at most\n",
                Line_After(one.inverse_text, "Finite-element semistructured mesh used=").c_str(),
                Line_After(split.inverse_text, "Finite-element average number nodes in segment ").c_str(),
                segment_nodes.c_str());
    EXPECT_FALSE(segment_nodes.empty());
    EXPECT_EQ(one.inverse_text.find("nodes in a segment"), std::string::npos);

    ASSERT_EQ(split.model.last_blocks.size(), one.model.last_blocks.size());
    const Model_Difference d = Log_Difference(split.model.last_blocks, one.model.last_blocks);
    std::printf("[figures] 2 x 2 segments against one mesh: ln rho difference largest %.4f rms %.4f over %zu blocks\n",
                d.largest, d.rms, one.model.last_blocks.size());
    EXPECT_LT(split.model.last_misfit, 1.05f * one.model.last_misfit);
    EXPECT_LT(d.rms, 0.01);
    EXPECT_LT(d.largest, 0.1);
}
