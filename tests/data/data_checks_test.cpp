// The whole-set checks: refusals and statistics.
#include "data/data_checks.h"
#include "tests/data/survey_fixture.h"

#include <cmath>

namespace {

class Data_Checks_Test : public Survey_Test {
protected:
    // A four-electrode surface point with spacing a along x.
    Data_Point Point4(double x, double a, float value)
    {
        Data_Point d;
        d.num_elec = 4;
        // The electrodes stand in the order C1, P1, P2, C2, so the middle of the array is at x +
        // 1.5a.
        d.xc1 = x, d.xp1 = x + a, d.xp2 = x + 2 * a, d.xc2 = x + 3 * a;
        d.value = value;
        return d;
    }
};

TEST_F(Data_Checks_Test, CoincidentElectrodesAreRefusedInOrderOfThePairs)
{
    struct Row {
        const char* name;
        int num_elec;
        double c1[3], c2[3], p1[3], p2[3];
        int result;
        const char* text_start;
    };
    // All three coordinates must agree for a pair to coincide, and the electrode count decides
    // which electrodes take part: P2 on top of C1 is refused with three electrodes but passes with
    // two, where P2 is not in use.
    const Row rows[] = {
        {"same x y other z", 2, {0, 0, 0}, {9, 9, 9}, {0, 0, 1}, {8, 8, 8}, 0, ""},
        {"C1 P1", 2, {1, 2, 0}, {9, 9, 9}, {1, 2, 0}, {8, 8, 8}, 1, "The C1 and P1 electrodes for data point\nnumber 1"},
        {"C1 P2", 3, {1, 2, 0}, {9, 9, 9}, {3, 2, 0}, {1, 2, 0}, 1, "The C1 and P2 electrodes"},
        {"P1 P2", 3, {1, 2, 0}, {9, 9, 9}, {3, 2, 0}, {3, 2, 0}, 1, "The P1 and P2 electrodes"},
        {"P2 unused with 2", 2, {1, 2, 0}, {9, 9, 9}, {3, 2, 0}, {1, 2, 0}, 0, ""},
        {"C2 P1", 4, {1, 2, 0}, {3, 2, 0}, {3, 2, 0}, {5, 2, 0}, 1, "The C2 and P1 electrodes"},
        {"C2 P2", 4, {1, 2, 0}, {5, 2, 1}, {3, 2, 0}, {5, 2, 1}, 1, "C2 electrode is located at     5.00     2.00"},
        {"C2 unused with 3", 3, {1, 2, 0}, {3, 2, 0}, {3, 2, 1}, {5, 2, 0}, 0, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Clear_Message_Box_Transcript();
        Data_Point& d = ds->data_point[0];
        d = Data_Point{};
        d.num_elec = r.num_elec;
        d.xc1 = r.c1[0], d.yc1 = r.c1[1], d.zc1 = r.c1[2];
        d.xc2 = r.c2[0], d.yc2 = r.c2[1], d.zc2 = r.c2[2];
        d.xp1 = r.p1[0], d.yp1 = r.p1[1], d.zp1 = r.p1[2];
        d.xp2 = r.p2[0], d.yp2 = r.p2[1], d.zp2 = r.p2[2];
        // Takes a 0-based index, while the message counts from 1: index 0 is reported as number 1.
        EXPECT_EQ(Check_Array_Coincident_Electrodes(*ds, 0), r.result);
        const auto boxes = Message_Box_Transcript();
        if (r.result == 0) {
            EXPECT_TRUE(boxes.empty());
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].caption, "Data Error");
            EXPECT_EQ(boxes[0].text.rfind(r.text_start, 0), 0u) << boxes[0].text;
        }
    }
    ds->nbatch = 1; // batch mode: same code, no box
    Clear_Message_Box_Transcript();
    Data_Point& d = ds->data_point[0];
    d.num_elec = 4;
    // The other coordinates are still those of the last row, so C2 on P2 is the only pair that
    // coincides.
    d.xc2 = d.xp2, d.yc2 = d.yp2, d.zc2 = d.zp2;
    EXPECT_EQ(Check_Array_Coincident_Electrodes(*ds, 0), 1);
    EXPECT_EQ(Last_Box_Text(), "");
}

TEST_F(Data_Checks_Test, PseudodepthsAndArrayFactors)
{
    // Pole-pole: the median depth of investigation is 0.84133 a, within [0.1 a, a].
    ds->mdata = 2;
    // Spacings of 1 and 2, so the second depth is twice the first; the factor checks further down
    // rest on these spacings as well.
    for (int i = 0; i < 2; ++i) {
        Data_Point& d = ds->data_point[i];
        d.num_elec = 2;
        d.xc1 = 0;
        d.xp1 = i + 1.0;
    }
    ds->array = ds->array2 = 4;
    // The depths in the fields stay unscaled, while those in the text line are multiplied by this:
    // 0.84133 * 2 = 1.68 and 1.68266 * 2 = 3.37.
    ds->spxx = 2;
    Check_Pseudodepths(*ds);
    EXPECT_NEAR(ds->data_point[0].pseudodepth, 0.84133, 1e-4);
    EXPECT_NEAR(ds->Model_grid.psdepthmin, 0.84133, 1e-4);
    EXPECT_NEAR(ds->Model_grid.psdepthmax, 2 * 0.84133, 1e-4);
    EXPECT_TRUE(Has_Text_Line("Minimum and maximum pseudodepths are 1.68 and 3.37"));

    // The array factor of the smallest spacing (1): Wenner 0.2, general without a code 0.9,
    // and spacing_depth_min never below 0.1.
    struct Row {
        int array, array2;
        float factor;
    } rows[] = {{1, 1, 0.2f}, {11, 0, 0.9f}, {11, 6, 0.4f}, {5, 5, 0.3f}, {7, 7, 0.25f}, {11, 8, 0.4f}};
    // The return value is the factor times the smallest spacing, so a spacing of 1 gives the
    // factor itself and the spacing of 2 gives the upper bound. For array 11 the second code
    // chooses the factor.
    for (const Row& r : rows) {
        ds->array = r.array, ds->array2 = r.array2;
        EXPECT_FLOAT_EQ(Calculate_Mean_Pseudodepth(*ds), r.factor) << r.array << " " << r.array2;
        EXPECT_FLOAT_EQ(ds->spacing_depth_min, std::max(r.factor, 0.1f));
        EXPECT_FLOAT_EQ(ds->spacing_depth_max, 2 * r.factor);
    }
    // 0.1 * 0.2 = 0.02 is returned as it is; only the stored minimum is raised to 0.1.
    ds->data_point[0].xp1 = 0.1;
    ds->array = ds->array2 = 1;
    EXPECT_NEAR(Calculate_Mean_Pseudodepth(*ds), 0.02, 1e-6);
    EXPECT_FLOAT_EQ(ds->spacing_depth_min, 0.1f);

    // Buried electrodes: the mean of the depths.
    ds->num_subsurface_elecs = 1;
    // A two-electrode point averages C1 and P1 alone: (2 + 4) / 2 = 3.
    ds->data_point[1].zc1 = 2, ds->data_point[1].zp1 = 4;
    Calculate_Pseudodepths(*ds);
    EXPECT_DOUBLE_EQ(ds->data_point[1].pseudodepth, 3.0);
}

TEST_F(Data_Checks_Test, InvalidIpValuesAndTooMuchMissingIpInTimeSeries)
{
    ds->Data_ip.typeip = 1;
    ds->mdata = 10;
    ds->ntime = 1;
    for (int i = 0; i < 10; ++i) ds->data_point[i].ip = 0.05f;
    // 0.8 is already invalid and 0.79 still valid. With 0.901 also out, 8 of the 10 remain, and
    // two invalid points are accepted because there is only one series.
    ds->data_point[3].ip = 0.8f;
    ds->data_point[4].ip = 0.79f;
    ds->data_point[5].ip = 0.901f;
    EXPECT_EQ(Check_Invalid_IP(*ds), 0);
    EXPECT_EQ(ds->num_valid_ip, 8);
    EXPECT_EQ(ds->ip_valid_flag[3], 0);
    EXPECT_EQ(ds->ip_valid_flag[4], 1);
    EXPECT_TRUE(Has_Text_Line("Total number of data points 10, number of valid I.P. data points 8."));

    // Two series: 1 of 10 data points with an invalid value passes, 2 fail (more than 10 / 10).
    ds->ntime = 2;
    for (int i = 0; i < 20; ++i) ds->data_point[i].ip = 0.05f;
    // Values are stored series after series, so index 12 is data point 2 of the second series,
    // which keeps 9 valid values.
    ds->data_point[12].ip = 0.9f;
    EXPECT_EQ(Check_Invalid_IP(*ds), 0);
    EXPECT_EQ(ds->Data_ip.num_valid_ip_series[1], 9);
    // This is a different data point from the one above, so two data points now have one invalid
    // value each.
    ds->data_point[3].ip = 0.9f;
    EXPECT_EQ(Check_Invalid_IP(*ds), 1);
    EXPECT_EQ(ds->Data_ip.ip_missing_lines, 2);
    EXPECT_NE(Last_Box_Text().find("There is too much missing data for a time lapse inversion!"), std::string::npos);
    ds->nbatch = 1;
    Clear_Message_Box_Transcript();
    EXPECT_EQ(Check_Invalid_IP(*ds), 1);
    EXPECT_TRUE(Message_Box_Transcript().empty());
    EXPECT_TRUE(Has_Text_Line("Number of data lines with missing IP data is 2. Maxmimum number of missing points in a "
                              "data line is 1. Too much missing data for time lapse inversion!"));
}

TEST_F(Data_Checks_Test, MissingTimeLapseValuesUpToOneFifthPass)
{
    struct Row {
        const char* name;
        int missing;        // values set to 0, spread one per data point
        bool one_point_all; // data point 0 loses all three values
        int result;
        const char* box_start;
    } rows[] = {
        {"60 of 300 pass", 60, false, 0, ""},
        {"61 of 300 fail", 61, false, 1, "Number of missing data points is 61.\nThis is more than 20%"},
        {"a point without values fails", 0, true, 1, "There are 1 data lines with less than one valid data points."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Clear_Message_Box_Transcript();
        Clear_Survey_Text_Lines();
        ds->mdata = 100;
        ds->ntime = 3;
        for (int k = 0; k < 300; ++k) ds->data_point[k].value = 10.0f + k;
        // The index is data point + 100 * series. The gaps start in the second series, so the
        // first 60 fall on different data points, at 100 to 159; 60 / 300 is exactly 20% and
        // passes, 61 is over it.
        for (int k = 0; k < r.missing; ++k) ds->data_point[(k % 100) + 100 * (1 + k / 100)].value = 0;
        // Only 3 of 300 values are gone, far below 20%, but a data point with no value in any
        // series is refused by itself.
        if (r.one_point_all)
            for (int j = 0; j < 3; ++j) ds->data_point[100 * j].value = 0;
        EXPECT_EQ(Check_Invalid_Res_Time_Data(*ds), r.result);
        if (r.result)
            EXPECT_EQ(Message_Box_Transcript().back().text.rfind(r.box_start, 0), 0u);
        else
            EXPECT_TRUE(Has_Text_Line("Warning! The data set has 20.00 percent missing data points."));
    }
    // These are the counts of the last row, where one data point lost all three values; a row
    // added after it could change them.
    EXPECT_EQ(ds->missing_lines, 1);
    EXPECT_EQ(ds->missing_max, 3);
}

TEST_F(Data_Checks_Test, MissingValuesTakeTheMeanOfTheirDataPointAndTheSeriesTablesCountThem)
{
    ds->mdata = 2;
    ds->ntime = 3;
    ds->data_point[0] = Point4(0, 1, 10);
    ds->data_point[1] = Point4(1, 1, 40);
    // With two data points, a series starts at every second index, so point 0 has 10, 0 and 30 at
    // 0, 2 and 4, and the gap takes (10 + 30) / 2 = 20.
    ds->data_point[2].value = 0;  // series 1 of point 0 missing
    ds->data_point[3].value = 50;
    ds->data_point[4].value = 30;
    ds->data_point[5].value = 60;
    Compute_Missing_Data_Points(*ds);
    EXPECT_FLOAT_EQ(ds->data_point[2].value, 20.0f);
    // The filled value stays marked as missing, so the counts below leave it out of the valid
    // ones.
    EXPECT_EQ(ds->value_valid_flag[2], 0);
    EXPECT_EQ(ds->data_point[2].num_elec, 4); // geometry copied from the first series
    EXPECT_DOUBLE_EQ(ds->data_point[4].xc2, 3.0);
    EXPECT_DOUBLE_EQ(ds->data_point[1].x_centre, 1 + 1.5);
    const Time_Lapse& tl = ds->time_lapse_inv;
    EXPECT_EQ(tl.series_valid_count[1], 1);
    // The valid offsets skip missing values and the plain ones do not: 2 + 1 = 3 before the third
    // series against 2 + 2 = 4.
    EXPECT_EQ(tl.series_valid_offset[2], 3);
    EXPECT_EQ(tl.series_offset[2], 4);
    EXPECT_EQ(tl.series_total, 6);
    EXPECT_EQ(tl.num_missing_values, 1);
    EXPECT_EQ(tl.num_valid_values, 5);
    EXPECT_TRUE(Has_Text_Line("Number of missing data points is 1 out of 6."));
}

TEST_F(Data_Checks_Test, SmallStatistics)
{
    // A single y line has no y range to divide by, and the ratio is then 1.
    ds->x_origin = 0, ds->x_last = 10, ds->y_origin = 5, ds->y_last = 5; // one y line
    EXPECT_DOUBLE_EQ(Calculate_XY_Range_Ratio(*ds), 1.0);
    ds->y_last = 9;
    EXPECT_DOUBLE_EQ(Calculate_XY_Range_Ratio(*ds), 2.5);

    ds->mdata = 3;
    ds->data_point[0].value = -4, ds->data_point[1].value = 20, ds->data_point[2].value = 8;
    Check_Apparent_Resistivity_Median(*ds);
    EXPECT_FLOAT_EQ(ds->value_abs_min, 4);
    EXPECT_FLOAT_EQ(ds->value_abs_ratio, 5);

    // Error floor: a tenth of the mean of the smallest quarter (8 errors: the 2 smallest).
    float errors[8] = {-1, 3, 5, 7, 2, 9, 11, 13};
    // Magnitudes count: 1 and 2 are the two smallest, and (1 + 2) / 2 / 10 = 0.15. The floor is
    // added to the array in place, and -1 comes out as 1 + 0.15.
    EXPECT_FLOAT_EQ(ds->Add_Data_Error_Floor(8, errors), 0.15f);
    EXPECT_FLOAT_EQ(errors[0], 1.15f);
    EXPECT_FLOAT_EQ(errors[7], 13.15f);

    ds->Data_ip.typeip = 1;
    for (int i = 0; i < 3; ++i) ds->ip_valid_flag[i] = 1;
    ds->data_point[0].ip = 0.01f, ds->data_point[1].ip = -0.02f, ds->data_point[2].ip = 0.03f;
    ds->ip_valid_flag[2] = 0;
    Calculate_Average_IP(*ds);
    // The mean of the magnitudes of the valid points, (0.01 + 0.02) / 2; with signs it would be
    // -0.005.
    EXPECT_FLOAT_EQ(ds->ipaverage, 0.015f);
    ds->Data_ip.typeip = 0;
    Calculate_Average_IP(*ds);
    EXPECT_EQ(ds->ipaverage, 0);
}

TEST_F(Data_Checks_Test, GeometricFactorFilterStartsFromTheFirstPointWithAFactor)
{
    ds->mdata = 3;
    // A factor of 0 cannot be inverted, so the range starts from the second point: 1 / 0.5 = 2 is
    // the smallest and 1 / 0.1 = 10 the largest.
    ds->data_point[0].gfac = 0;
    ds->data_point[1].gfac = 0.5;
    ds->data_point[2].gfac = 0.1;
    Set_Geometric_Factor_Filter(*ds);
    EXPECT_DOUBLE_EQ(ds->Data_filter.gf_min, 2.0);
    EXPECT_DOUBLE_EQ(ds->Data_filter.gf_max, 10.0);
    EXPECT_DOUBLE_EQ(ds->Data_filter.gf_threshold, 2.0 * 1000.0);
}

TEST_F(Data_Checks_Test, ElectrodeUseIsCountedAfresh)
{
    ds->num_point_elecs = 3;
    // A leftover count: the result of 1 below shows that old flags are cleared before counting.
    ds->point_elec[0].used_flag = 7;
    ds->mdata = 1;
    Data_Point& d = ds->data_point[0];
    d.num_elec = 3;
    d.nc1 = 0, d.np1 = 1, d.np2 = 2;
    ds->Check_Electrodes_Usage();
    EXPECT_EQ(ds->nelec_current, 1);
    EXPECT_EQ(ds->nelec_used, 3);
    EXPECT_EQ(ds->nelec_use, 3);
    EXPECT_EQ(ds->point_elec[0].used_flag, 1);
}

} // namespace
