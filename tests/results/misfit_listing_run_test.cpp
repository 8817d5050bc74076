// The data-misfit listing against a run: a short inversion is read back, and the listing of
// iteration 2 holds what the run calculated for that iteration (resistivity and IP, the IP
// in the data's unit), with a root-mean-square misfit equal to the one the run reported.
#include "inversion/inversion_run_fixture.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The calculated values under `caption` in iteration `n` of an inverse-model file and the
// misfit that closes them.
std::vector<double> Calculated_Of_Iteration(const std::string& path, int n, const std::string& caption, int count,
                                            double& misfit)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    const size_t section = text.find("MODEL iteration " + std::to_string(n) + "\n");
    const size_t start = section == std::string::npos ? section : text.find(caption + "\n", section);
    if (start == std::string::npos) return {};
    std::istringstream values(text.substr(start + caption.size() + 1));
    std::vector<double> out(static_cast<size_t>(count));
    for (double& v : out) values >> v;
    values >> misfit;
    return out;
}

} // namespace

TEST_F(Inversion_Run_Test, MisfitListingHoldsWhatTheRunCalculated)
{
    // A measured-looking survey (topography, IP, 3- and 4-electrode data) keeps a misfit of
    // some percent after two iterations.
    const std::string survey =
        (std::filesystem::path(__FILE__).parent_path().parent_path() / "e2e/scripts/data/exports_survey.dat").string();
    const std::string inv = (root / "run.inv").string();
    ASSERT_TRUE(Read_Survey(survey));
    Data_set->LS_method.nit = 2;
    ASSERT_EQ(Invert(survey, "file " + inv + "\n"), 0);
    ASSERT_GE(Read_Inverse_File(inv).iterations.size(), 2u);

    const std::string listing = (root / "listing.txt").string();
    ASSERT_EQ(Load_Script_Text(("file " + inv + "\nset 7274 2\npress OK\nfile " + listing + "\n").c_str(), ""), 0);
    (void)Dispatch_Command(main, IDM_READ_INVERSE_MODEL);
    (void)Dispatch_Command(main, IDM_DATA_MISFITS);
    EXPECT_FALSE(Script_Failed());
    Unload_Script();
    EXPECT_TRUE(Has_Box("Message", "Data saved in file\n" + listing));

    const int32_t mdata = Data_set->mdata;
    double reported = -1, reported_ip = -1;
    const std::vector<double> calculated =
        Calculated_Of_Iteration(inv, 2, "CALCULATED APPARENT RESISTIVITY", mdata, reported);
    const std::vector<double> calculated_ip = Calculated_Of_Iteration(inv, 2, "CALCULATED APPARENT IP", mdata, reported_ip);
    ASSERT_EQ(calculated.size(), size_t(mdata));
    ASSERT_EQ(calculated_ip.size(), size_t(mdata));
    std::ifstream in(listing);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), size_t(mdata) + 3);
    double sum = 0;
    for (int32_t i = 0; i < mdata; ++i) {
        std::string line = lines[size_t(i) + 3];
        for (char& c : line)
            if (c == ',') c = ' ';
        std::istringstream words(line);
        std::vector<double> v;
        for (double x; words >> x;) v.push_back(x);
        // Number, C1, C2, P1 and P2, observed, calculated, misfit, then the three IP columns.
        ASSERT_EQ(v.size(), 15u);
        const double listed = v[10], misfit = v[11];
        EXPECT_NEAR(listed, calculated[size_t(i)], 1.5e-3) << "point " << i + 1;
        // The IP in the data's unit (chargeability in msec), the file's to its two decimals.
        EXPECT_NEAR(v[13], calculated_ip[size_t(i)], 6e-3) << "point " << i + 1;
        EXPECT_NEAR(v[12], Data_set->data_point[i].ip * 1000.0, 1e-3);
        EXPECT_NEAR(v[14], v[12] - v[13], 1.5e-3);
        sum += misfit * misfit;
    }
    const double rms = std::sqrt(sum / mdata);
    std::printf("[figures] misfit listing of iteration 2: %d points, rms %.4f%%, reported %.3f%%\n", mdata, rms, reported);
    // Both printed to 0.001: the misfit column and the reported figure round apart by 0.001.
    EXPECT_NEAR(rms, reported, 1.1e-3);
}
