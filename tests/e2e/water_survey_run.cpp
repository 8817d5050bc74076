// Water surveys inverted by the real program headless with a script: the demo survey under a
// water layer, electrodes floating on a water layer and electrodes on a flat water bottom, the
// data of the last two from the image series of a two-layer earth (20 ohm-m water over a
// 100 ohm-m sediment). Every run completes and writes the water layer into its inverse model,
// which reads back and exports; the floating survey keeps its water near the water's resistivity, and
// both recover the sediment within 10 %.
#include "../forward/water_surveys.h"
#include "headless_program.h"

#include <algorithm>

namespace {

constexpr int Nx = 10, Ny = 4;
constexpr double Water = 20, Sediment = 100;

std::vector<double> Values(const std::vector<Grid_Datum>& data, double h, double s)
{
    std::vector<double> v;
    for (const Grid_Datum& d : data) v.push_back(Layer_Apparent_Resistivity(d, Water, Sediment, h, s));
    return v;
}

void Expect_Completed(const Program_Run& run, const char* name)
{
    EXPECT_EQ(run.code, 0) << name;
    EXPECT_NE(run.transcript.find("[box] Message: Inversion completed"), std::string::npos) << name << "\n"
                                                                                            << run.transcript;
    EXPECT_EQ(Error_Reports(run.transcript), std::vector<std::string>{}) << name;
    EXPECT_NE(run.inverse_text.find(" survey parameters\nResistivity of water layer\n20.00000\n"),
              std::string::npos)
        << name;
    EXPECT_FALSE(run.model.iterations.empty()) << name;
    EXPECT_NE(run.transcript.find("Output xyz file is"), std::string::npos) << name;
}

double Median(std::vector<float> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

class Water_Survey_Headless_Test : public Headless_Program_Test {
protected:
    // The inversion of `survey` (text) in `folder`, then the inverse model read back.
    static Program_Run Invert_Survey(const std::filesystem::path& folder, const std::string& survey)
    {
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "survey.dat") << survey;
        return Run_Program(folder, "menu &Read data file\nfile survey.dat\nbox Ok\nmenu &Data set inversion\nfile run.inv\n"
                                   "wait\nmenu Read file with inverse model\nfile run.inv\nmenu Save model in XYZ format\n"
                                   "set 7274 1\npress OK\nfile run_model.xyz\n");
    }
};

// The demo survey with the water section of a user: all of its electrodes under 20 ohm-m
// water whose surface is at 104.
TEST_F(Water_Survey_Headless_Test, DemoSurveyUnderWater)
{
    std::ifstream in(KELVORA_EXAMPLES "/demo_survey.dat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string last_point = "4 18 10 102.5\n";
    const size_t at = text.find(last_point);
    ASSERT_NE(at, std::string::npos);
    text.insert(at + last_point.size(), "Underwater survey parameters\nResistivity of water layer\n20\nRectangular "
                                        "limits of water layer\n0,0,18,10\nElevation of water surface\n104\nType of "
                                        "geometric factor (1=surface,0=exact)\n1\n");
    const Program_Run run = Invert_Survey(root / "demo", text);
    std::printf("[figures] demo under water: mesh %s, %zu iterations, %.1f s\n",
                Line_After(run.transcript, "Number of nodes in mesh is ").c_str(), run.model.iterations.size(),
                run.seconds);
    EXPECT_NE(run.transcript.find("All electrodes underwater."), std::string::npos);
    // The water is 4 deep at the deepest grid node, over mesh nodes 0.5 apart (grid lines 2
    // apart): eight even levels as thick as the node spacing.
    EXPECT_EQ(Line_After(run.inverse_text, "Number of nodes used for water layer is "), "8");
    Expect_Completed(run, "demo");
}

// Electrodes floating on 20 ohm-m water 1.075 deep (the bottom of the second model layer),
// with the water layer's largest damping weight.
TEST_F(Water_Survey_Headless_Test, FloatingElectrodes)
{
    const auto data = Line_Data(Nx, Ny);
    const double h = 1.075;
    const Program_Run run = Invert_Survey(root / "floating", Floating_Survey(Nx, Ny, data, Water, h, Values(data, h, 0), 100));
    Expect_Completed(run, "floating");
    const int per_layer = (Nx - 1) * (Ny - 1);
    ASSERT_GE(run.model.last_blocks.size(), size_t(3 * per_layer));
    // The water layer is the first two model layers.
    std::vector<float> water(run.model.last_blocks.begin(), run.model.last_blocks.begin() + 2 * per_layer),
        below(run.model.last_blocks.begin() + 2 * per_layer, run.model.last_blocks.end());
    const auto [low, high] = std::minmax_element(water.begin(), water.end());
    std::printf("[figures] floating: %zu iterations, misfit %.2f %%, water %.2f ... %.2f, sediment median %.1f "
                "(%.1f ... %.1f), %.1f s\n",
                run.model.iterations.size(), run.model.last_misfit, *low, *high, Median(below),
                *std::min_element(below.begin(), below.end()), *std::max_element(below.begin(), below.end()),
                run.seconds);
    // The water blocks start at the water's resistivity and their changes are damped 100 times
    // harder; they give a little where the adaptive mesh misses the series by a few percent.
    EXPECT_NEAR(*low, Water, 0.1 * Water);
    EXPECT_NEAR(*high, Water, 0.1 * Water);
    EXPECT_NEAR(Median(below), Sediment, 0.1 * Sediment);
}

// Electrodes on a flat water bottom under 20 ohm-m water 1 deep.
TEST_F(Water_Survey_Headless_Test, UniformWaterBottom)
{
    const auto data = Line_Data(Nx, Ny);
    const double h = 1.0;
    const Program_Run run =
        Invert_Survey(root / "bottom", Underwater_Survey(Nx, Ny, data, Water, h, 0, Values(data, h, h)));
    Expect_Completed(run, "bottom");
    const std::vector<float>& blocks = run.model.last_blocks;
    ASSERT_FALSE(blocks.empty());
    std::printf("[figures] water bottom: %zu iterations, misfit %.2f %%, sediment median %.1f (%.1f ... %.1f), "
                "%.1f s\n",
                run.model.iterations.size(), run.model.last_misfit, Median(blocks),
                *std::min_element(blocks.begin(), blocks.end()), *std::max_element(blocks.begin(), blocks.end()),
                run.seconds);
    EXPECT_NEAR(Median(blocks), Sediment, 0.1 * Sediment);
}
