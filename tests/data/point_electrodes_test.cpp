/*
 * Checks how the point electrodes of a survey are sorted, cleared of repeats, matched to data
 * points, counted and scaled into model coordinates. The tests write positions and counts into the
 * fixture's data set, run the steps and read the results back from the same data set. The
 * numbering test depends on its order of calls: the first marks a position absent from the list,
 * and the later ones add it. Only the scaling test starts from a header read as text.
 */
#include "survey_fixture.h"

namespace {

// Sets the position alone: the caller must set num_point_elecs, and a reused slot keeps its other
// fields, though leaving out the depth puts dloc back to 0.
void Put(Data_Set& ds, int i, double x, double y, double d = 0)
{
    ds.point_elec[i].xloc = x;
    ds.point_elec[i].yloc = y;
    ds.point_elec[i].dloc = d;
}

} // namespace

TEST_F(Survey_Test, KeysKeepThousandthsOfMapCoordinates)
{
    // Northings in the millions: 1000 x y is beyond 32 bits, and 0.001 apart still differ.
    ds->num_point_elecs = 3;
    // The first electrode has the largest x but a smaller y than the third, so it ends up last
    // only if x outranks y.
    Put(*ds, 0, 512000.002, 6123456.001);
    Put(*ds, 1, 512000.001, 6123456.001);
    Put(*ds, 2, 512000.001, 6123456.002);
    ASSERT_EQ(Sort_Point_Electrodes(*ds), 0);
    EXPECT_EQ(ds->elec_list_sorted, 1);
    EXPECT_LT(ds->elec_keys[0], ds->elec_keys[1]);
    EXPECT_LT(ds->elec_keys[1], ds->elec_keys[2]);
    EXPECT_DOUBLE_EQ(ds->point_elec[2].xloc, 512000.002); // x is the major key
    EXPECT_EQ(Check_Repeated_Point_Electrodes(*ds), 0);

    EXPECT_EQ(Electrode_Cell(1.0004), 1000);
    EXPECT_EQ(Electrode_Cell(1.0006), 1001);
    EXPECT_EQ(Electrode_Cell(-2.5e-3), -3); // halves away from zero
}

TEST_F(Survey_Test, RepeatsNeedTheSameDepth)
{
    ds->remove_repeated_elecs = 1;
    ds->num_point_elecs = 5;
    Put(*ds, 0, 1.0, 1.0, 2.0); // one borehole, three depths
    Put(*ds, 1, 1.0, 1.0, 4.0);
    Put(*ds, 2, 1.0, 1.0, 6.0);
    Put(*ds, 3, 2.0, 1.0);
    Put(*ds, 4, 2.0 + 1e-8, 1.0); // a repeat of electrode 3
    ASSERT_EQ(Remove_Repeated_Point_Electrodes(*ds), 0);
    EXPECT_EQ(ds->num_point_elecs, 4);
    EXPECT_EQ(Last_Box_Text(),
              "Repeated point electrode positions: The data set has 1 repeated point\nelectrodes that were "
              "removed!\nNumber of point electrodes is now 4.");

    // Kept, only flagged, while removal is off.
    ds->remove_repeated_elecs = 0;
    ds->num_point_elecs = 2;
    Put(*ds, 0, 3.0, 3.0);
    Put(*ds, 1, 3.0, 3.0 + 1e-8);
    // The result is 0 here just as after a removal, so only the count shows that the repeat
    // stayed.
    EXPECT_EQ(Remove_Repeated_Point_Electrodes(*ds), 0);
    EXPECT_EQ(ds->num_point_elecs, 2);
}

TEST_F(Survey_Test, NumberingTakesExactThenNearbyAndMarksFarPositionsMissing)
{
    // The 5 x 4 grid lines have 20 crossings; electrodes an array lacks are expected numbered just
    // past them, 21 for C2 and 22 for P2.
    ds->Model_grid.ngridx = 5;
    ds->Model_grid.ngridy = 4;
    ds->num_point_elecs_read = 3;
    ds->num_point_elecs = 3;
    Put(*ds, 0, 0.0, 0.0);
    Put(*ds, 1, 1.0, 0.0);
    Put(*ds, 2, 2.0, 0.0);
    ds->mdata = 3;
    auto point = [this](int i, int n, double xc1, double xp1, double xp2) {
        Data_Point& d = ds->data_point[i];
        d.num_elec = n;
        d.xc1 = xc1;
        d.xp1 = xp1;
        d.xp2 = xp2;
    };
    point(0, 3, 0.0, 2.0, 1.0);    // all listed
    point(1, 2, 1.04, 0.0, 0.0);   // C1 rounded differently: nearest within 0.1
    point(2, 2, 0.0, 1.5, 0.0);    // P1 half a unit from any electrode: missing
    EXPECT_EQ(Find_Electrode_Numbers_Points_Only(*ds), 1);
    // A pointer into the data set, not a copy, so the np1 check after the list has grown sees the
    // new number.
    const Data_Point* d = ds->data_point;
    EXPECT_EQ(d[0].nc1, 0);
    EXPECT_EQ(d[0].np1, 2);
    EXPECT_EQ(d[0].np2, 1);
    EXPECT_EQ(d[0].nc2, 21);
    EXPECT_EQ(d[1].nc1, 1);
    EXPECT_EQ(d[1].np2, 22);
    EXPECT_EQ(d[1].missing_c1, 0);
    EXPECT_EQ(d[2].missing_p1, 1);
    EXPECT_GE(d[2].np1, 0); // never an index outside the list

    // The read then takes the missing-electrode road: the position joins the list.
    Clear_Message_Box_Transcript();
    EXPECT_EQ(Find_Electrode_Numbers_Points(*ds), 0);
    EXPECT_EQ(ds->elecs_in_list, 0);
    EXPECT_EQ(ds->flag_save_in_new_format, 1);
    // The list held indices 0 to 2, so the added position takes index 3 and the count becomes 4.
    Estimate_Topography_Point_Electrodes(*ds);
    EXPECT_EQ(ds->missing_elec_count, 1);
    EXPECT_EQ(ds->num_point_elecs, 4);
    EXPECT_EQ(d[2].np1, 3);
    EXPECT_DOUBLE_EQ(ds->point_elec[3].xloc, 1.5);
    EXPECT_EQ(Last_Box_Text(), "Missing electrodes: Number of point electrodes 3\nNumber of missing electrodes 1");
}

TEST_F(Survey_Test, ElectrodeUseAndDistances)
{
    ds->num_point_elecs = 4;
    ds->mdata = 2;
    Data_Point* d = ds->data_point;
    d[0] = Data_Point{};
    d[0].num_elec = 4;
    d[0].nc1 = 0, d[0].nc2 = 3, d[0].np1 = 1, d[0].np2 = 2;
    d[0].xc1 = 0, d[0].xp1 = 1, d[0].xp2 = 2, d[0].xc2 = 3;
    d[1] = Data_Point{};
    d[1].num_elec = 2;
    d[1].nc1 = 1, d[1].np1 = 2;
    d[1].xc1 = 1, d[1].xp1 = 2;
    // With 1, only current electrodes count: 0 and 3 from the first point, 1 from the second. With
    // 0, potential electrodes count too, giving all 4.
    EXPECT_EQ(ds->Electrodes_Use(1), 3);
    EXPECT_EQ(ds->point_elec[1].current_use, 1);
    EXPECT_EQ(ds->Electrodes_Use(0), 4);
    EXPECT_EQ(ds->point_elec[2].used_flag, 2);
    ds->Find_Distance_Array_Electrodes();
    EXPECT_DOUBLE_EQ(ds->dist_two_electrodes_max, 3.0);
    EXPECT_EQ(ds->data_in_max_array_length, 1);
    EXPECT_DOUBLE_EQ(ds->dist_cur_pot_min, 1.0);
    // The closest electrodes in the data points are 1 apart, and 1 / 2.0 gives the expected 0.5.
    Find_Minimum_Electrode_Distance(*ds, 2.0f);
    EXPECT_DOUBLE_EQ(ds->min_elec_distance, 0.5);
}

TEST_F(Survey_Test, ScalePositionsNormalisesAndAppendsTheGridCrossings)
{
    Load(Good_Header());
    ASSERT_EQ(Read_Header(), 0);
    ds->mdata = 1;
    Data_Point& d = ds->data_point[0];
    d = Data_Point{};
    d.num_elec = 2;
    d.xc1 = 0, d.xp1 = 1;
    ds->x_origin = -2; // a data-line electrode west of the grid
    ASSERT_EQ(ds->Scale_Positions(), 0);
    // Positions are measured from x_origin, so 0 - (-2) = 2, and the last grid line at 4 becomes
    // 6.
    EXPECT_DOUBLE_EQ(ds->Model_grid.xgrid[0], 2.0);
    EXPECT_DOUBLE_EQ(ds->point_elec[0].xloc, 2.0);
    EXPECT_EQ(ds->num_grid_points, 20);
    EXPECT_DOUBLE_EQ(ds->point_elec[4 + 19].xloc, 6.0);
    EXPECT_DOUBLE_EQ(ds->point_elec[4 + 19].yloc, 3.0);
    EXPECT_NEAR(Restore_X_Position(*ds, Normalise_X_Position(*ds, 3.7)), 3.7, 1e-12);
    // Pole-pole: the remote electrodes lie twenty extents beyond the corners.
    EXPECT_DOUBLE_EQ(d.xc2, Normalise_X_Position(*ds, 4 + 20 * 6.0));
    // The x extent includes the western electrode: 4 - (-2) = 6, which puts the remote electrodes
    // at 124 and -122 before normalising.
    EXPECT_DOUBLE_EQ(d.xp2, Normalise_X_Position(*ds, -2 - 20 * 6.0));
}
