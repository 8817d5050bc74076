// The default inversion of exact half-space data of a cross-hole survey: four boreholes at the
// corners of a square, the values of a buried point source and its image. The model must come
// back as the half-space, with no conductors beside the holes.
#include "../forward/borehole_survey.h"
#include "inversion_run_fixture.h"
#include "../results/older_reader_walk.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace {

class Borehole_Inversion_Test : public Inversion_Run_Test {};

TEST_F(Borehole_Inversion_Test, ExactHalfSpaceDataOfFourBoreholes)
{
    // A smaller square than a field survey keeps the run to seconds.
    Borehole_Layout l;
    l.side = 4;
    l.electrodes = 6;
    const std::string survey = (root / "holes.dat").string();
    std::ofstream(survey) << Borehole_Survey_Text(l, Borehole_Data(l), 100.0);
    const std::string inv = (root / "holes.inv").string();
    EXPECT_EQ(Invert(survey, "file " + inv + "\n"), 0);
    EXPECT_TRUE(Has_Box("Message", "Inversion completed"));
    Expect_Older_Reader_Reads(inv, *Data_set);
    const Data_Set& ds = *Data_set;
    const Inverse_File file = Read_Inverse_File(inv);
    ASSERT_EQ(file.last_blocks.size(), size_t(ds.Model_grid.nmodel_blocks));
    const auto [low, high] = std::minmax_element(file.last_blocks.begin(), file.last_blocks.end());
    std::printf("[figures] exact half-space data of four boreholes: %d data, %d blocks, %d iterations, misfit %.3f%%, "
                "blocks %.2f .. %.2f ohm-m\n",
                ds.mdata, ds.Model_grid.nmodel_blocks, int(file.iterations.size()), double(file.last_misfit),
                double(*low), double(*high));
    EXPECT_GE(*low, 90.0f);
    EXPECT_LE(*high, 110.0f);
    EXPECT_GE(file.last_misfit, 0.0f);
    EXPECT_LE(file.last_misfit, 1.0f);
}

} // namespace
