// A survey tied to a map grid by 4 and by 6 reference points (30 degrees, origin 512000 /
// 6100000, as the demo survey is tied in the README): it inverts, its inverse-model file
// carries every point, and the file reads back with the same map tie. The small example
// survey keeps the two runs at seconds.
#include "inversion_run_fixture.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

constexpr double Angle = M_PI / 6, Origin_X = 512000, Origin_Y = 6100000;

// The map position of a local point of the survey.
void To_Map(double x, double y, double& gx, double& gy)
{
    gx = Origin_X + x * std::cos(Angle) - y * std::sin(Angle);
    gy = Origin_Y + x * std::sin(Angle) + y * std::cos(Angle);
}

// The example survey (two lines of eight electrodes, x 0 to 7 and y 0 to 2) with a
// global-coordinate section of the first `n` reference points after its data.
std::string Survey_With_Map_Tie(int n)
{
    std::ifstream in(std::string(KELVORA_SOURCE_DIR) + "/examples/minimal_survey.dat");
    std::stringstream whole;
    whole << in.rdbuf();
    std::string text = whole.str();
    const double local[6][2] = {{0, 0}, {7, 0}, {0, 2}, {7, 2}, {3, 0}, {3, 2}};
    std::string section = "Global coordinates\nType of global coordinates (0=point-to-point)\n0\nNumber of points\n" +
                          std::to_string(n) + "\nLocal x-y and global x-y\n";
    for (int k = 0; k < n; ++k) {
        double gx = 0, gy = 0;
        To_Map(local[k][0], local[k][1], gx, gy);
        char line[160];
        std::snprintf(line, sizeof line, "%.3f %.3f %.4f %.4f\n", local[k][0], local[k][1], gx, gy);
        section += line;
    }
    const std::string tail = "0\n0\n0\n0\n0\n";
    const size_t at = text.rfind(tail);
    if (at == std::string::npos) return "";
    return text.substr(0, at) + section + tail;
}

} // namespace

TEST_F(Inversion_Run_Test, MapTieOfFourAndSixPointsIsInvertedAndReadBack)
{
    for (const int n : {4, 6}) {
        SCOPED_TRACE(testing::Message() << n << " reference points");
        const std::string text = Survey_With_Map_Tie(n);
        ASSERT_FALSE(text.empty());
        const std::string survey = (root / ("tied" + std::to_string(n) + ".dat")).string();
        std::ofstream(survey) << text;
        before_run = [](Data_Set& d) { d.LS_method.nit = 1; };
        const std::string inv = (root / ("tied" + std::to_string(n) + ".inv")).string();
        ASSERT_EQ(Invert(survey, "file " + inv + "\n"), 0);
        EXPECT_TRUE(Has_Box("Message", "Inversion completed"));
        EXPECT_EQ(Count_Lines_Containing(inv, "Global coordinates information present"), 1);

        Clear_Message_Box_Transcript();
        Data_set->Global_coordinates.present = 0;
        Data_set->Global_coordinates.npoints = 0;
        EXPECT_EQ(Load_Script_Text(("file " + inv + "\n").c_str(), ""), 0);
        (void)Dispatch_Command(main, IDM_READ_INVERSE_MODEL);
        Unload_Script();
        ASSERT_EQ(Data_set->inv_file_read, 1);
        for (const Shown_Box& b : Message_Box_Transcript()) EXPECT_EQ(b.text.find("global coordinates"), std::string::npos) << b.text;
        Global_Coordinates& gc = Data_set->Global_coordinates;
        EXPECT_EQ(gc.present, 1);
        ASSERT_EQ(gc.npoints, n);
        for (int k = 0; k < n; ++k) {
            double gx = 0, gy = 0;
            To_Map(gc.local_x[k], gc.local_y[k], gx, gy);
            EXPECT_NEAR(gc.global_x[k], gx, 1e-3);
            EXPECT_NEAR(gc.global_y[k], gy, 1e-3);
        }
        // The map values are given to 0.0001 over sides of a few metres.
        EXPECT_NEAR(gc.coef_xx(), std::cos(Angle), 1e-4);
        EXPECT_NEAR(gc.coef_xy(), -std::sin(Angle), 1e-4);
        EXPECT_NEAR(gc.offset_x(), Origin_X, 1e-3);
        EXPECT_NEAR(gc.offset_y(), Origin_Y, 1e-3);
    }
}
