/*
 * Checks how Check_Topography_Data builds the elevations of the grid nodes and the electrodes from
 * two sources, the electrodes' own elevations and a list in the data file. Each test first fills
 * the survey by hand, then loads a text and calls the check, which reads both. The tests share one
 * survey object between calls, so they also show that a read replaces the results of the one
 * before.
 */
#include "survey_fixture.h"

namespace {

// A 3 x 3 grid of unit spacing, normalised, with three listed electrodes.
void Grid_With_Electrodes(Data_Set& ds, double z0, double z1, double z2)
{
    Model_Grid& g = ds.Model_grid;
    g.ngridx = g.ngridy = 3;
    for (int i = 0; i < 3; ++i) g.xgrid[i] = g.ygrid[i] = i;
    // With unit spacing and the origin at 0, normalised and field coordinates are equal, so the
    // expected values need no conversion.
    ds.spxx = 1;
    ds.x_origin = ds.y_origin = 0;
    ds.num_point_elecs = 3;
    const double z[3] = {z0, z1, z2};
    for (int k = 0; k < 3; ++k) {
        // The electrodes stand at (0, 1), (1, 1) and (2, 1), the middle row of the grid.
        ds.point_elec[k].xloc = k;
        ds.point_elec[k].yloc = 1;
        ds.point_elec[k].zloc = z[k];
    }
    ds.point_elec_topography = (z0 != 0 || z1 != 0 || z2 != 0);
}

} // namespace

TEST_F(Survey_Test, ElevationsFromElectrodesWithoutASection)
{
    Grid_With_Electrodes(*ds, 0, 0, 0);
    Load("");
    ASSERT_EQ(Check_Topography_Data(*ds), 0);
    EXPECT_EQ(ds->Model_grid.Topography.type, 0);
    EXPECT_EQ(ds->Model_grid.Topography.average, 0.0f);

    Grid_With_Electrodes(*ds, 1, 2, 3);
    ASSERT_EQ(Check_Topography_Data(*ds), 0);
    const Topography_Record& t = ds->Model_grid.Topography;
    EXPECT_EQ(t.type, 1);
    EXPECT_FLOAT_EQ(t.average, 2.0f);
    // The electrodes are shifted as well: 1 - 2 = -1. The field elevation is zloc plus the
    // average.
    EXPECT_DOUBLE_EQ(ds->point_elec[0].zloc, -1.0);
    // A grid node on an electrode takes its elevation, relative to the average.
    EXPECT_FLOAT_EQ(t.topoelec[3 + 2], 1.0f);
    EXPECT_FLOAT_EQ(t.topoelec[3 + 1], 0.0f);
}

TEST_F(Survey_Test, NothingOfTheLastReadLeaksIntoTheNext)
{
    Grid_With_Electrodes(*ds, 1, 2, 3);
    Load("");
    ASSERT_EQ(Check_Topography_Data(*ds), 0);
    // Without a nonzero average here, the checks after the second read would prove nothing.
    ASSERT_NE(ds->Model_grid.Topography.average, 0.0f);
    // A file with a topography section but no list, and flat electrodes.
    Grid_With_Electrodes(*ds, 0, 0, 0);
    Load("Topography present\n1\n");
    ASSERT_EQ(Check_Topography_Data(*ds), 0);
    const Topography_Record& t = ds->Model_grid.Topography;
    EXPECT_EQ(t.average, 0.0f);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(t.topoelec[k], 0.0f);
    EXPECT_DOUBLE_EQ(ds->point_elec[0].zloc, 0.0);
}

TEST_F(Survey_Test, TopographyListCountsAndSectionLabels)
{
    const std::string list2 = "Topography present\n1\nTopography in unstructured list\nNumber of topography data "
                              "points\n2\nTopography data points (index,x,y,z)\n1 0 0 5\n2 2 2 7\n";
    struct Row {
        const char* name;
        std::string text;
        int electrodes;
        int result;
        const char* box;
    };
    // Two list points are too few alone but enough beside three electrodes. "TEXT" shares its
    // first letters with the section label and must still pass without a box.
    const Row rows[] = {
        {"two points alone", list2, 0, 1,
         "Data Error: Number of topography data points is 2.\nToo few topography data points.\nMinimum required is 3."},
        {"two points with electrodes", list2, 3, 0, ""},
        {"too many", "Topography present\n1\nTopography list\nNumber\n51\nPoints\n", 3, 1,
         "Data Error: Number of topography data points is 51.\nToo many. Maximum allowed is 50."},
        {"cut list", "Topography present\n1\nTopography list\nNumber\n3\nPoints\n1 0 0 5\n", 0, 1,
         "File format error: The data file ends at line 7 before the topography list is complete."},
        {"TE is no section", "TEXT\n", 3, 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const std::string& text : {row.text, Crlf(row.text)}) {
            Grid_With_Electrodes(*ds, 0, 0, 0);
            // This must follow the helper, which sets the count to 3.
            ds->num_point_elecs = row.electrodes;
            Clear_Message_Box_Transcript();
            Load(text);
            EXPECT_EQ(Check_Topography_Data(*ds), row.result);
            if (row.box[0]) EXPECT_EQ(Last_Box_Text(), row.box);
            else EXPECT_TRUE(Message_Box_Transcript().empty()) << Last_Box_Text();
        }
    }
    // Electrodes at zero elevation take theirs from the list: the list point at (0, 0) is
    // 1 unit from electrode 0 at (0, 1), the one at (2, 2) as far from electrode 2.
    Grid_With_Electrodes(*ds, 0, 0, 0);
    Load(list2);
    ASSERT_EQ(Check_Topography_Data(*ds), 0);
    EXPECT_EQ(ds->Model_grid.Topography.num_points, 2);
    // Electrode 1 at (1, 1) is equally far from both list points, so it gets the mean of 5 and 7.
    EXPECT_NEAR(ds->point_elec[1].zloc + ds->Model_grid.Topography.average, 6.0, 1e-5);
}
