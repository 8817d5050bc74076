// The resolution section of the inverse-model file summary from Hessian files.
#include "analysis_fixture.h"

#include "results/model_resolution_section.h"

#include "platform/memory.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {
// Prepares a three-cell model whose Hessian files are purely diagonal, so every expected number in
// the printed section can be worked out by hand. SetUp fills the data set and writes one plain and
// one damped file for each of the two passes; Section then prints to a scratch file and returns
// its text for comparison.
class Resolution_Section_Test : public Analysis_Test {
protected:
    std::string out = Private_Temp_Dir() + "/section.txt";

    void SetUp() override
    {
        Analysis_Test::SetUp();
        const std::string dir = Private_Temp_Dir();
        std::snprintf(ds->hess_file, sizeof ds->hess_file, "%s/hs.bin", dir.c_str());
        std::snprintf(ds->hess_file_damp, sizeof ds->hess_file_damp, "%s/hsd.bin", dir.c_str());
        std::snprintf(ds->hess_file_ip, sizeof ds->hess_file_ip, "%s/hsi.bin", dir.c_str());
        std::snprintf(ds->hess_file_damp_ip, sizeof ds->hess_file_damp_ip, "%s/hsdi.bin", dir.c_str());
        const int n = 3;
        ds->Model_grid.nmodel_blocks = n;
        ds->Allocate_Sens_Reso_Arrays(n);
        ds->Model_grid.blocks = Allocate_Array<Model_Block>(n + 1);
        // Volumes 1, 2 and 3 keep the per-volume column distinct from the resolution itself: cell
        // 2 gives 0.75 / 2 = 0.375.
        for (int i = 0; i < n; ++i) ds->Model_grid.blocks[i].vol = float(i + 1);
        ds->Model_grid.vol_min = 1;
        rt = Allocate_Array<float>(n + 1);
        for (int i = 0; i < n; ++i) rt[i] = 100.0f * float(i + 1);
        ds->rt = rt;
        ds->LS_method.incomplete_solve = 0;
        ds->Sens_reso.Cal_Model_Resolution = 1;
        ds->Data_lim_sys.nmodel_max_model_res = 50000;
        // Diagonal H = 1, 3, 9 with damping 1 (resistivity); IP H four times larger.
        Diagonal(ds->hess_file, {1, 3, 9});
        // Each damped entry is the plain one plus 1, so the resolutions are 1/2, 3/4 and 9/10, and
        // for IP 4/5, 12/13 and 36/37.
        Diagonal(ds->hess_file_damp, {2, 4, 10});
        Diagonal(ds->hess_file_ip, {4, 12, 36});
        Diagonal(ds->hess_file_damp_ip, {5, 13, 37});
    }
    void TearDown() override
    {
        // The data set only borrows the array, so its pointer is cleared before the array is
        // released.
        ds->rt = nullptr;
        Release_Array(rt);
        Release_Array(ds->Model_grid.blocks);
    }
    static void Diagonal(const char* path, const std::vector<double>& d)
    {
        std::vector<double> packed;
        // Only entries with k >= i are stored: three values become the six doubles d0, 0, 0, d1,
        // 0, d2.
        for (size_t i = 0; i < d.size(); ++i)
            for (size_t k = i; k < d.size(); ++k) packed.push_back(k == i ? d[i] : 0.0);
        FILE* f = std::fopen(path, "wb");
        std::fwrite(packed.data(), sizeof(double), packed.size(), f);
        std::fclose(f);
    }
    std::string Section(float misfit)
    {
        // Mode "w" empties the file on each call, so a section that is left out reads back as an
        // empty string.
        FILE* f = std::fopen(out.c_str(), "w");
        Print_Model_Resolution_Section(*ds, f, misfit, nullptr);
        std::fclose(f);
        return Read(out);
    }
    float* rt = nullptr;
};
} // namespace

TEST_F(Resolution_Section_Test, ExactTableWithAndWithoutSpread)
{
    EXPECT_EQ(Section(2),
              "Resolution values\nBlock No.  Resolution  Resolution/vol\n"
              "     1     5.0000e-01     5.0000e-01\n     2     7.5000e-01     3.7500e-01\n"
              "     3     9.0000e-01     3.0000e-01\nAverage Resolution   7.1667e-01\n"
              "Minimum block normalized volume\n   1.0000e+00\n");
    // With IP and the full output the deviation column keeps the resistivity deviations:
    // misfit 2 times 1 / sqrt(2) for the first cell, not the IP pass's 1 / sqrt(5).
    ds->Data_ip.typeip = 1;
    ds->Sens_reso.psf_output() = 1;
    const std::string s = Section(2);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(s.rfind("Resolution and PSF values\nBlock No.  Resolution  Resolution/vol        PSF      Model % std dev"
                      "     Resis.     Resis. Dev.       I.P. Reso.   I.P. Reso./vol    I.P. PSF\n",
                      0),
              0u);
    char row[200];
    // The tail of the first row: the deviation in percent, the cell's resistivity of 100, and that
    // percentage of it, here 1.414 both times. The closing newline requires these to be the last
    // values on their line.
    std::snprintf(row, sizeof row, "   %11.3f   %11.3e   %11.3e\n", 2 / std::sqrt(2.0), 100.0, 0.01 * 2 / std::sqrt(2.0) * 100);
    EXPECT_NE(s.find(row), std::string::npos) << s;
    EXPECT_EQ(ds->Sens_reso.ip_reso_present, 1);
    EXPECT_NEAR(ds->Sens_reso.ip_reso()[0], 0.8, 1e-6);
}

TEST_F(Resolution_Section_Test, MissingFilesAndTimeSeriesLeaveTheSectionOut)
{
    std::remove(ds->hess_file_damp);
    EXPECT_EQ(Section(2), "");
    ASSERT_EQ(Message_Box_Transcript().size(), 1u);
    EXPECT_EQ(Message_Box_Transcript()[0].text, "Hessian Files not found\n");
    Clear_Message_Box_Transcript();
    // The damped file is still missing here, so the single box also shows that the time series
    // refusal takes precedence over the file check.
    ds->ntime = 2;
    EXPECT_EQ(Section(2), "");
    ASSERT_EQ(Message_Box_Transcript().size(), 1u);
    EXPECT_EQ(Message_Box_Transcript()[0].text,
              "Resolution values not calculated for time series data.\nYou can calculate for an individual data set.");
}
