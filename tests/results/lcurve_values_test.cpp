// L-curve values worked by hand on a 2 x 2 x 2 model (and a 1 x 2 x 2 one) whose cells have
// the logarithms 0, 1, ..., 7: x neighbours differ by 1, y neighbours by 2, z neighbours by
// 4, the horizontal diagonals by 3 and 1; reference 1 ohm-m with weight 0.5.
#include "results/lcurve_values.h"
#include "tests/data/survey_fixture.h"

#include "platform/memory.h"

#include <cmath>

namespace {

class Lcurve_Values_Test : public Survey_Test {
protected:
    void SetUp() override
    {
        Survey_Test::SetUp();
        for (float** a : {&ds->rt, &ds->rm, &ds->iptz, &ds->ipm})
            if (!*a) *a = Allocate_Array<float>(64);
        LS_Method& ls = ds->LS_method;
        ls.al_inc = 1.0f;
        ls.first_layer_damping = 0;
        ls.sens_constraint = 0;
        ls.side_filter_weight = 1.0f;
        ls.wsdamp = 0.5f;
        ls.diagonal_filter_weight = 0.5f;
        ds->resav = 1.0f;
    }
    void TearDown() override
    {
        if (ds)
            for (float** a : {&ds->rt, &ds->rm, &ds->iptz, &ds->ipm}) Release_Array(*a);
        Survey_Test::TearDown();
    }
    void Grid(int nx)
    {
        Model_Grid& g = ds->Model_grid;
        g.nblockx = nx, g.nblocky = 2, g.nblockz = g.nlayers = 2;
        g.nmodel_blocks = 4 * nx;
        for (int i = 0; i < g.nmodel_blocks; ++i) ds->rt[i] = std::exp(float(i));
    }
};

} // namespace

TEST_F(Lcurve_Values_Test, RoughnessByHand)
{
    struct Case {
        int nx, l1, diagonal;
        float al_inc, sum, norm;
    };
    const Case cases[] = {
        // L1: x 4 x 1, y 4 x 2, z 4 x 4, reference 0.5 (0 + 1 + ... + 7) = 14.
        {2, 1, 0, 1.0f, 42.0f, 42.0f / 8},
        // L2: 4 + 16 + 64 + 0.25 x 140.
        {2, 0, 0, 1.0f, 119.0f, std::sqrt(119.0f / 8)},
        // Diagonals add 0.5 (3 + 1) per layer.
        {2, 1, 1, 1.0f, 46.0f, 46.0f / 8},
        // Depth factor 2 in the second layer: x 2 + 4, y 4 + 8, z 4 x 6, reference 14.
        {2, 1, 0, 2.0f, 56.0f, 7.0f},
        // One column: no x and no diagonal terms; y 2 x 1, z 2 x 2, reference 0.5 x 6.
        {1, 1, 1, 1.0f, 9.0f, 9.0f / 4},
        {1, 0, 0, 1.0f, 2.0f + 8.0f + 3.5f, std::sqrt(13.5f / 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nx << " L" << (c.l1 ? 1 : 2) << " diagonal " << c.diagonal);
        Grid(c.nx);
        ds->LS_method.modelconstr = c.l1;
        ds->LS_method.diagonal_filter_xy = c.diagonal;
        ds->LS_method.al_inc = c.al_inc;
        ASSERT_EQ(Calculate_Model_Roughness_Resis_Iter(*ds, ds->rt), 0);
        EXPECT_EQ(ds->LCurve.norm_model, c.l1);
        EXPECT_NEAR(ds->model_rough, c.sum, 1e-4f);
        EXPECT_NEAR(ds->model_rough_norm, c.norm, 1e-5f);
    }
}

// The objective combines the misfit of ln(observed / calculated) with the roughness; only an
// iteration number records it. The IP measures are linear and repeat exactly.
TEST_F(Lcurve_Values_Test, ObjectiveAndHistories)
{
    Grid(2);
    ds->LS_method.modelconstr = 1;
    ds->LCurve.norm_data = 0;
    ds->mdata = 3;
    const float observed[3] = {100.0f, 10.0f, 1.0f};
    for (int i = 0; i < 3; ++i) {
        ds->data_point[i].value = observed[i];
        ds->rm[i] = 10.0f;
    }
    const float ln10 = std::log(10.0f);
    int32_t status = -1;
    EXPECT_NEAR(Calculate_Lcurve_Values_Resis_Iter(*ds, 0, 0.25f, status), 2 * ln10 * ln10 + 0.25f * 42.0f, 1e-4f);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ds->objective_iter[0], 0.0f);
    EXPECT_NEAR(ds->data_misfit_norm, std::sqrt(2 * ln10 * ln10 / 3), 1e-5f);
    Calculate_Lcurve_Values_Resis_Iter(*ds, 2, 0.25f, status);
    EXPECT_NEAR(ds->objective_iter[2], 2 * ln10 * ln10 + 0.25f * 42.0f, 1e-4f);
    EXPECT_NEAR(ds->model_rough_norm_iter[2], 42.0f / 8, 1e-5f);
    EXPECT_EQ(ds->damp_fac_iter[2], 0.25f);

    ds->LCurve.norm_data = 1;
    for (int i = 0; i < 8; ++i) ds->iptz[i] = 0.01f * float(i);
    for (int i = 0; i < 3; ++i) ds->data_point[i].ip = 0.02f, ds->ipm[i] = 0.01f * float(i);
    ds->LS_method.ip_refmodel_trans = 0.0f;
    const float objective = Calculate_Lcurve_Values_IP_Iter(*ds, 1, 0.5f, status);
    const float first_rough = ds->model_rough_ip;
    EXPECT_NEAR(ds->data_misfit_ip, 0.02f + 0.01f + 0.0f, 1e-6f);
    EXPECT_NEAR(first_rough, 0.42f, 1e-5f);
    EXPECT_NEAR(objective, 0.03f + 0.5f * 0.42f, 1e-5f);
    EXPECT_EQ(ds->objective_ip_iter[1], objective);
    Calculate_Lcurve_Values_IP_Iter(*ds, 0, 0.5f, status);
    EXPECT_EQ(ds->model_rough_ip, first_rough);
    EXPECT_NEAR(ds->model_rough, 42.0f, 1e-4f); // the resistivity roughness is left alone
}

// The weights cannot be had: a box names the array and the caller is told.
TEST_F(Lcurve_Values_Test, WeightsThatCannotBeHadAreReported)
{
    Grid(2);
    Set_Page_Allocation_Countdown(1);
    int32_t status = 0;
    Calculate_Lcurve_Values_Resis_Iter(*ds, 1, 0.1f, status);
    Set_Page_Allocation_Countdown(0);
    EXPECT_EQ(status, 1);
    EXPECT_NE(Last_Box_Text().find("damp_cell"), std::string::npos);
    EXPECT_EQ(ds->objective_iter[1], 0.0f);
}
