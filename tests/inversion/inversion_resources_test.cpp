// The resources and settings of a run: the method chosen by memory, the temporary-space test,
// the arrays that cannot be had, the water levels of the mesh and the starting model's misfit.
#include "../data/survey_fixture.h"

#include "inversion/inversion_driver.h"

#include "platform/memory.h"
#include "platform/message_box.h"

#include <cmath>
#include <vector>

namespace {

class Run_Resources_Test : public Survey_Test {
protected:
    // n data points of value `value` over a grid of `cells` blocks, pole-pole C1 P1 = 10 apart.
    void Data(int32_t n, float value, int32_t cells = 4)
    {
        ds->mdata = n;
        ds->ntime = 1;
        ds->Model_grid.nmodel_blocks = cells;
        for (int32_t i = 0; i < n; ++i) {
            Data_Point& p = ds->data_point[i];
            p = Data_Point{};
            p.num_elec = 2;
            p.xp1 = 10;
            p.value = value;
            p.ip = 0.01f * float(i + 1);
            ds->ip_valid_flag[i] = 1;
        }
    }
};

} // namespace

TEST_F(Run_Resources_Test, MethodByMemory)
{
    LS_Method& ls = ds->LS_method;
    ds->nbatch = 0;
    ds->ntime = 1;
    // 1,000 cells and 2,000 data: J = 40 x 1000 x 2000 / 9 = H = 80 x 10^6 / 9 = 8,888,888 bytes.
    ds->Model_grid.nmodel_blocks = 1000;
    ds->mdata = 2000;
    struct Case {
        int32_t solve;
        int64_t memory;
        int32_t solve_after, compression_after;
    };
    const Case cases[] = {
        {0, 8888888, 0, 0},  // exactly enough keeps the direct method
        {0, 8888887, 2, 1},  // neither fits
        {2, 8888887, 2, 1},
        {2, 8888888, 2, 0},
    };
    for (const Case& c : cases) {
        ls.incomplete_solve = c.solve;
        ls.data_compression = 0;
        ds->Set_IGN(c.memory);
        EXPECT_EQ(ls.incomplete_solve, c.solve_after) << c.memory;
        EXPECT_EQ(ls.data_compression, c.compression_after) << c.memory;
    }
    // 50,000 cells and 50,000 data: P x D overflows 32 bits; J is 11 GB, H 22 GB.
    ds->Model_grid.nmodel_blocks = 50000;
    ds->mdata = 50000;
    ls.incomplete_solve = 0;
    ls.data_compression = 0;
    ds->Set_IGN(int64_t(8) << 30);
    EXPECT_EQ(ls.incomplete_solve, 2);
    EXPECT_EQ(ls.data_compression, 1);
    // Batch mode keeps the method.
    ds->nbatch = 1;
    ls.incomplete_solve = 0;
    ds->Set_IGN(0);
    EXPECT_EQ(ls.incomplete_solve, 0);
}

TEST_F(Run_Resources_Test, TemporarySpaceTest)
{
    // 2^18 sources on 2^12 nodes: U = 4 GiB; W = 2 x 2^36 B = 128 GiB; no data: J = 0.
    ds->Model_grid.nmodel_blocks = 0;
    ds->mdata = 0;
    ds->nelec_use = 1 << 18;
    ds->use_dipoles_fem = 0;
    ds->Model_grid.num_splice = 1;
    EXPECT_EQ(Check_Temporary_Space_Inversion(*ds, 1 << 12, 132.0), 0);
    EXPECT_TRUE(Message_Box_Transcript().empty());
    EXPECT_EQ(Check_Temporary_Space_Inversion(*ds, 1 << 12, 131.0), 1);
    const auto boxes = Message_Box_Transcript();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Disk Space Message");
    EXPECT_EQ(boxes[0].text, "Insufficent free disk space for temporary files.\nSpace needed is 0.13 TB\nSpace "
                             "available is 0.13 TB\n");
}

TEST_F(Run_Resources_Test, ArraysThatCannotBeHadAreNamed)
{
    Data(10, 100.0f);
    ds->LS_method.vector_data_fac = 1;
    ds->Null_Inversion_Arrays();
    Set_Page_Allocation_Countdown(1);
    EXPECT_EQ(ds->Allocate_Resistivity_Data_Inversion_Arrays(), 1);
    Set_Page_Allocation_Countdown(0);
    auto boxes = Message_Box_Transcript();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("rm_volt"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(boxes[0].text.find("ydiff\n"), std::string::npos); // the others were had
    EXPECT_EQ(ds->rm_volt, nullptr);
    EXPECT_NE(ds->ydiff, nullptr);
    Free_Arrays_Inversion(*ds);
    EXPECT_EQ(ds->ydiff, nullptr);
    EXPECT_EQ(ds->rm, nullptr);
}

TEST_F(Run_Resources_Test, StartingModelMisfit)
{
    LS_Method& ls = ds->LS_method;
    ls.vector_data_fac = 1;
    ls.dataconstr = 0;
    ds->resav = 100.0f;
    ds->data_error_present = 0;
    ds->Data_ip.typeip = 0;
    // Every datum equal to resav: no misfit.
    Data(6, 100.0f);
    ds->Null_Inversion_Arrays();
    ASSERT_EQ(ds->Allocate_Resistivity_Data_Inversion_Arrays(), 0);
    ASSERT_EQ(ds->Allocate_Resistivity_Model_Inversion_Arrays(), 0);
    ds->appres_inv = 0;
    EXPECT_EQ(ds->Calculate_Initial_Data_Misfit(nullptr), 0);
    EXPECT_EQ(ds->rmslog, 0.0f);
    EXPECT_EQ(ds->rt[3], 100.0f);
    // Pole-pole resistances 10 apart: K = 0.1 / 6.2832, calculated 0.0159 x resav.
    ds->appres_inv = 1;
    ds->sp = 1.0;
    EXPECT_EQ(ds->Calculate_Initial_Data_Misfit(nullptr), 0);
    EXPECT_NEAR(ds->rm[0], 100.0f * 0.1f / 6.2832f, 1e-4f);
    Free_Arrays_Inversion(*ds);

    // IP data none of which is valid: the IP statistics and misfit are 0, not 0 / 0.
    ds->appres_inv = 0;
    ds->Data_ip.typeip = 1;
    ds->num_valid_ip = 6;
    for (int i = 0; i < 6; ++i) ds->ip_valid_flag[i] = 0;
    ASSERT_EQ(ds->Allocate_Resistivity_Data_Inversion_Arrays(), 0);
    ASSERT_EQ(ds->Allocate_Resistivity_Model_Inversion_Arrays(), 0);
    ASSERT_EQ(ds->Allocate_IP_Inversion_Arrays(), 0);
    EXPECT_EQ(ds->ip_abs_average, 0.0f);
    EXPECT_EQ(ds->rmslogip, 0.0f);
    EXPECT_EQ(ds->Calculate_Initial_Data_Misfit(nullptr), 0);
    EXPECT_EQ(ds->rmslogip, 0.0f);
    EXPECT_TRUE(std::isfinite(ds->rmslog));
    // An invalid IP value takes the reference value before the first forward model.
    EXPECT_EQ(ds->data_point[2].ip, ds->ipaverage);
    Free_Arrays_Inversion(*ds);
    ds->Data_ip.typeip = 0;
}

TEST(Water_Levels, DepthTable)
{
    float d[24] = {};
    EXPECT_EQ(Water_Layer_Depths(2.4f, d), 4);
    EXPECT_EQ(Water_Layer_Depths(2.41f, d), 5);
    ASSERT_EQ(Water_Layer_Depths(6.0f, d), 6);
    const float want[] = {0, 2, 4, 5, 5.4f, 5.7f, 6};
    for (int i = 0; i < 7; ++i) EXPECT_NEAR(d[i], want[i], 1e-5f) << i;
}
