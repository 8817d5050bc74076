// Residuals and misfits of calculated values, and the data settings of a run.
#include "forward/data_misfit.h"

#include "forward_fixture.h"

#include <cmath>

namespace {

class Misfit_Test : public Forward_Test {
protected:
    std::vector<float> calculated, residual, errors, ip, ip_residual, ip_errors;

    // m data observed at o and calculated at c; errors of 2.
    void Data(int32_t m, float o, float c, int32_t ntime = 1)
    {
        ds->mdata = m;
        ds->ntime = ntime;
        calculated.assign(size_t(2 * m * ntime), c);
        residual.assign(calculated.size(), -1);
        errors.assign(calculated.size(), 2.0f);
        for (int32_t i = 0; i < m * ntime; ++i) {
            ds->data_point[i].value = o;
            ds->value_valid_flag[i] = 1;
            ds->data_used_flag[i] = 1;
            ds->ip_valid_flag[i] = 1;
        }
    }

    float Diff() { return Cal_App_Resis_Diff(*ds, ds->ntime, calculated.data(), calculated.data() + ds->mdata,
                                             residual.data(), errors.data(), ds->data_point); }
};

TEST_F(Misfit_Test, ResidualsByDataKindAndNorm)
{
    ds->ydiff_factor = Allocate_Array<float>(8);
    for (int32_t i = 0; i < 8; ++i) ds->ydiff_factor[i] = 0.5f;
    struct Case {
        const char* name;
        int32_t appres_inv, dataconstr, errors;
        float o, c, residual;
    };
    const Case cases[] = {
        {"log ratio, L2", 0, 0, 0, 100, 50, std::log(2.0f)},
        {"log ratio, L1", 0, 1, 0, 100, 50, std::log(2.0f)},
        {"log of squares", 3, 0, 0, 100, 50, std::log(4.0f)},
        {"negative calculated value", 0, 0, 0, 100, -10, 1.1f},
        {"zero calculated value, squares", 3, 0, 0, 100, 0, 2.0f},
        {"direct values weighted", 1, 0, 0, 100, 50, 25.0f},
        {"log ratio divided by the error", 0, 0, 1, 100, 50, std::log(2.0f) / 2},
    };
    ds->array2 = 11;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Data(4, c.o, c.c);
        ds->appres_inv = c.appres_inv;
        ds->LS_method.dataconstr = c.dataconstr;
        ds->data_error_present = c.errors;
        const float misfit = Diff();
        for (int32_t i = 0; i < 4; ++i) EXPECT_NEAR(residual[i], c.residual, 1e-6);
        EXPECT_NEAR(misfit, std::fabs(c.residual), 1e-6); // every datum alike: L1 and L2 agree
        EXPECT_EQ(ds->rmslog_res, misfit);
    }
    ds->data_error_present = 0;
    Release_Array(ds->ydiff_factor);
}

TEST_F(Misfit_Test, InclusionVectorDirectionAndComplexCases)
{
    ds->appres_inv = 0;
    ds->LS_method.dataconstr = 0;
    ds->array2 = 11;
    // A single survey takes every datum, whatever its value-valid flag says.
    Data(2, 100, 50);
    ds->value_valid_flag[1] = 0;
    EXPECT_NEAR(Diff(), std::log(2.0f), 1e-6);
    // In a time-lapse set a missing value takes the observed value and residual 0.
    Data(2, 100, 50, 2);
    ds->value_valid_flag[3] = 0;
    EXPECT_NEAR(Diff(), std::log(2.0f), 1e-6);
    EXPECT_EQ(residual[3], 0.0f);
    EXPECT_EQ(calculated[3], 100.0f);

    // Vector data: direction residuals e = (ratio - direction) x factor, never divided by
    // errors, and the misfit over twice the count.
    ds->array2 = 16;
    ds->LS_method.vector_use_direction_component = 1;
    ds->Vector_para.vector_res_ampl_ratio_fac = 2.0f;
    ds->data_error_present = 1;
    Data(2, 100, 100);
    for (int32_t k = 0; k < 2; ++k) {
        ds->data_point[k].ratio = 0.5f;
        calculated[2 + k] = 0.25f;
    }
    EXPECT_NEAR(Diff(), std::sqrt((0.5 * 0.5 * 2) / 4), 1e-6);
    EXPECT_FLOAT_EQ(residual[2], 0.5f);
    EXPECT_NEAR(ds->LS_method.rms_direc, 0.5f, 1e-6);
    EXPECT_NEAR(ds->LS_method.rms_direc_unweighted, 0.25f, 1e-6);
    EXPECT_FLOAT_EQ(ds->LS_method.rms_direc_weight, 2.0f);
    // With the weight at its floor the weighted figure reads as a perfect fit; the
    // unweighted one keeps the misfit of the directions.
    ds->Vector_para.vector_res_ampl_ratio_fac = 0.001f;
    Diff();
    EXPECT_LT(ds->LS_method.rms_direc, 0.0005f);
    EXPECT_NEAR(ds->LS_method.rms_direc_unweighted, 0.25f, 1e-6);
    ds->data_error_present = 0;
    // Ordinary data never take a direction part, whatever the vector setting says.
    ds->array2 = 11;
    Data(2, 100, 50);
    EXPECT_NEAR(Diff(), std::log(2.0f), 1e-6);

    // Complex model: a datum dropped from the misfit is excluded even in one survey; IP
    // residuals of the valid IP data; no valid IP value gives an IP misfit of 0.
    ds->Data_ip.typeip = 1;
    ds->LS_method.complex_forward_model = 1;
    Data(2, 100, 50);
    ds->data_used_flag[1] = 0;
    ds->time_lapse_inv.num_valid_values = 2;
    ip.assign(4, 0.01f);
    ip_residual.assign(4, -1);
    ip_errors.assign(4, 1);
    for (int32_t i = 0; i < 2; ++i) ds->data_point[i].ip = 0.03f;
    float rms_res = 0, rms_ip = 0;
    float combined = Cal_App_Resis_Diff_cmplx(*ds, rms_res, rms_ip, calculated.data(), ip.data(), errors.data(),
                                              ip_errors.data(), residual.data(), ip_residual.data(), ds->data_point);
    EXPECT_NEAR(rms_res, std::log(2.0f), 1e-6);
    EXPECT_EQ(calculated[1], 100.0f);
    EXPECT_NEAR(rms_ip, 0.02f, 1e-6);
    EXPECT_NEAR(combined, std::sqrt((std::log(2.0) * std::log(2.0) + 2 * 0.0004) / 4), 1e-6);
    ds->ip_valid_flag[0] = ds->ip_valid_flag[1] = 0;
    combined = Cal_App_Resis_Diff_cmplx(*ds, rms_res, rms_ip, calculated.data(), ip.data(), errors.data(),
                                        ip_errors.data(), residual.data(), ip_residual.data(), ds->data_point);
    EXPECT_EQ(rms_ip, 0.0f);
    EXPECT_FALSE(std::isnan(combined));
    EXPECT_EQ(ip[0], 0.03f); // an invalid IP datum takes its observed value
}

TEST_F(Misfit_Test, RunSettingsAndDirectDataWeights)
{
    Data(3, 100, 50, 2);
    for (int32_t i = 0; i < 6; ++i) {
        ds->data_point[i].gfac = 0.1 * (i + 1);
        ds->data_used_flag[i] = 0;
    }
    ds->sp = 3.0;
    Set_Initial_Settings_Data(*ds);
    EXPECT_EQ(ds->sp, 1.0);
    EXPECT_EQ(ds->mdata_time_total, 6);
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(ds->data_point[i].gfacm, ds->data_point[i].gfac);
        EXPECT_EQ(ds->data_used_flag[i], 1);
    }

    // Resistances whose smallest magnitude is 0.0005: the floor is 0.001 of the mean magnitude.
    ds->ydiff_factor = Allocate_Array<float>(7);
    const float values[6] = {0.0005f, -2, 4, 1, 1, 3};
    for (int32_t i = 0; i < 6; ++i) ds->data_point[i].value = values[i];
    ds->appres_inv = 0;
    ds->Set_Direct_Data_Weights();
    EXPECT_EQ(ds->ydiff_factor[0], 0.0f); // logarithmic data take no weights
    ds->appres_inv = 1;
    ds->Set_Direct_Data_Weights();
    const float floor = 0.001f * (11.0005f / 6);
    for (int32_t i = 0; i < 6; ++i) EXPECT_NEAR(ds->ydiff_factor[i], 1 / (std::fabs(values[i]) + floor), 1e-3);
    // Larger values: one hundredth of the smallest.
    ds->data_point[0].value = 0.5f;
    ds->Set_Direct_Data_Weights();
    EXPECT_NEAR(ds->ydiff_factor[0], 1 / (0.5f + 0.005f), 1e-5);
    Release_Array(ds->ydiff_factor);
}

} // namespace
