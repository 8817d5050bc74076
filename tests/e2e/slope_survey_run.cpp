// The survey the README's "Your own survey" section describes, written from it alone
// (slope_survey.dat beside this file): two lines of 24 electrodes, 2 m apart in map
// coordinates, up a 12-degree slope, the elevations on the electrodes, dipole-dipole data with
// chargeability. Its values are those of a 100 ohm-m, 20 mV/V half-space under the sloping
// plane: the resistance of the true distances times the geometric factor of the horizontal
// ones. The real program reads it, takes the settings from a small parameter file as the
// README shows, and inverts it: the grid, electrodes, elevations and IP header come out as
// the file means them, and the model comes back near the half-space.
#include "headless_program.h"

#include <algorithm>
#include <cmath>

namespace {

float Median(std::vector<float> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

class Slope_Survey_Test : public Headless_Program_Test {};

TEST_F(Slope_Survey_Test, ReadsAndInvertsAsTheReadmeSays)
{
    const std::filesystem::path folder = root / "slope";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(KELVORA_SOURCE_DIR "/tests/e2e/slope_survey.dat", folder / "slope_survey.dat");
    std::ofstream(folder / "three.ivp") << "Inversion settings\nNumber of iterations\n3\n";
    const Program_Run run = Run_Program(folder, "menu &Read data file\nfile slope_survey.dat\nwait\n"
                                                "menu Read inversion parameters\nfile three.ivp\n"
                                                "menu &Data set inversion\nfile run.inv\nwait\n");
    EXPECT_EQ(run.code, 0) << run.transcript;
    EXPECT_EQ(Error_Reports(run.transcript), std::vector<std::string>{});
    EXPECT_NE(run.transcript.find("[box] Message: Inversion completed"), std::string::npos) << run.transcript;
    // The geometry as meant: 26 x 5 grid lines, 48 electrodes on two lines at y 0 and 4 from
    // x 0 to 46, the ground rising 46 tan 12 = 9.78 m from the first electrode to the last,
    // every electrode used and no position added.
    EXPECT_NE(run.transcript.find("Layer model grid size is 26 x 5 = 130."), std::string::npos);
    EXPECT_NE(run.transcript.find("Minimum and maximum x-locations are 0.000 and 46.000. Minimum and maximum "
                                  "y-locations are 0.000 and 4.000."),
              std::string::npos);
    const double rise = 46 * std::tan(12 * M_PI / 180);
    char elevations[160];
    std::snprintf(elevations, sizeof elevations,
                  "Topography for point electrodes with average height %.2f, minimum height 0.00 and maximum "
                  "height %.2f.",
                  rise / 2, rise);
    EXPECT_NE(run.transcript.find(elevations), std::string::npos) << elevations;
    EXPECT_NE(run.transcript.find("Number of electrodes used is 48."), std::string::npos);
    EXPECT_EQ(run.transcript.find("Missing electrodes"), std::string::npos);
    EXPECT_NE(run.transcript.find("IP data present as Chargeability in mV/V with settings 0.12 and 1.00"),
              std::string::npos);
    EXPECT_NE(run.transcript.find("Number of iterations  3"), std::string::npos); // the parameter file's
    // The half-space back: 3 iterations, the data fitted within a few percent, the bulk of the
    // blocks near 100 ohm-m (the grid's edges carry what the finite sloping mesh misses of
    // an endless slope) and the IP model at 20 mV/V.
    EXPECT_EQ(run.model.iterations.size(), 3u);
    EXPECT_GE(run.model.last_misfit, 0);
    EXPECT_LT(run.model.last_misfit, 3);
    const size_t blocks = 25 * 4 * 4; // x intervals, y intervals, layers
    ASSERT_EQ(run.model.last_blocks.size(), 2 * blocks);
    const std::vector<float> resistivity(run.model.last_blocks.begin(), run.model.last_blocks.begin() + blocks),
        ip(run.model.last_blocks.begin() + blocks, run.model.last_blocks.end());
    const auto [low, high] = std::minmax_element(resistivity.begin(), resistivity.end());
    std::printf("[figures] slope survey: misfit %.2f %%, resistivity median %.1f (%.1f ... %.1f), IP median %.2f, "
                "%.1f s\n",
                run.model.last_misfit, Median(resistivity), *low, *high, Median(ip), run.seconds);
    EXPECT_NEAR(Median(resistivity), 100, 10);
    EXPECT_GT(*low, 70);
    EXPECT_LT(*high, 140);
    EXPECT_NEAR(Median(ip), 20, 1);
}
