/*
 * Checks the readers of the optional sections after the data lines: fixed regions, water layer,
 * sharp boundary and global coordinates. A test describes the survey, loads a text and calls one
 * reader, then compares the survey record, the text lines and the message boxes. Two sections
 * depend on each other through the shared survey: a floating-electrode water layer leaves its
 * bottom as the sharp boundary, and the sharp-boundary reader must keep it when no section of its
 * own follows. A refused sharp boundary must also leave the global coordinates readable.
 */
#include "data_lines_fixture.h"

#include <cstdio>

namespace {

// The section ties three local points to global ones by a rotation, a scale and a shift. Lengths
// grow by `scale` and areas by its square, so a test that wants an area 1 percent larger passes
// the square root of 1.01.
std::string Global_Section(double angle_degrees, double scale, double sx, double sy)
{
    const double c = std::cos(angle_degrees * 3.14159265358979 / 180), s = std::sin(angle_degrees * 3.14159265358979 / 180);
    std::string text = "Global Coordinates present\nType of global coordinates\n0\nNumber of global coordinate points\n3\n"
                       "Local and global coordinates\n";
    // The triangle has an area of 50, which the box for unequal areas quotes.
    const double local[3][2] = {{0, 0}, {10, 0}, {0, 10}};
    for (const auto& p : local) {
        char line[160];
        // Ten decimals keep the rounding of a global value near 5e-11. Over a side of 10 that is
        // far below the 1e-9 allowed for the coefficients.
        std::snprintf(line, sizeof line, "%.4f %.4f %.10f %.10f\n", p[0], p[1], scale * (c * p[0] - s * p[1]) + sx,
                      scale * (s * p[0] + c * p[1]) + sy);
        text += line;
    }
    return text;
}

} // namespace

TEST_F(Data_Lines_Test, FixedRegionsAreOrderedAndLimited)
{
    Describe(11, 5, 1);
    // Region 1 gives its corners in the wrong order and a negative depth, and its weight is below
    // the smallest allowed. Region 2 is in order but has a resistivity below the smallest allowed.
    Load("FIXED REGIONS\n2\nRegion 1\n3 2 5 1 0 -2\n50\n0.5\nRegion 2\n0 0 0 1 1 1\n0.001\n7\n");
    ASSERT_EQ(Check_Fixed_Regions(*ds), 0);
    const Fix_Regions& f = ds->Fix_regions;
    ASSERT_EQ(f.nfix, 2);
    // The corners 3 and 1 come out as 1 and 3, so the low corner is stored first whatever the
    // order in the file.
    EXPECT_FLOAT_EQ(f.x[0], 1);
    EXPECT_FLOAT_EQ(f.x[1], 3);
    EXPECT_FLOAT_EQ(f.y[0], 0);
    EXPECT_FLOAT_EQ(f.y[1], 2);
    EXPECT_FLOAT_EQ(f.z[0], 2); // -2 became 2 and is the smaller depth
    EXPECT_FLOAT_EQ(f.z[1], 5);
    EXPECT_FLOAT_EQ(f.resistivity[0], 50);
    // The weight 0.5 is raised to 1, and below the resistivity 0.001 is raised to 0.01; the weight
    // 7 is within the limits and stays.
    EXPECT_FLOAT_EQ(f.weight[0], 1);
    EXPECT_FLOAT_EQ(f.resistivity[1], 0.01f);
    EXPECT_FLOAT_EQ(f.weight[1], 7);
    EXPECT_TRUE(Has_Text_Line("Fixed region 1 : Resistivity 50.000   Weight 1.0"));

    struct Row {
        const char* name;
        std::string text;
        int result;
        const char* box;
    };
    // The two number rows differ in kind: 1e999 exceeds even double precision, while -1e300 fits a
    // double but not the single precision that stores the weight. An absent section is no error
    // and shows no box.
    const Row rows[] = {
        {"absent", "Sharp layers present\n", 0, ""},
        {"no regions", "Fixed regions\n0\n", 1, "Data Error: Too few fixed regions!\nMinimum number is 1."},
        {"too many", "fixed regions\n1001\n", 1,
         "Data Error: Number of fixed regions is 1001.\nMaximum number allowed is 1000."},
        {"cut off", "FIXED REGIONS\n1\nR\n0 0 0 1\n", 1,
         "File format error: The data file ends at line 4 before the fixed regions section is complete."},
        {"no count", "FIXED REGIONS\n", 1,
         "File format error: The data file ends at line 1 before the fixed regions section is complete."},
        {"corner beyond any number", "FIXED REGIONS\n1\nR\n0 0 0 1 1e999 1\n50\n2\n", 1,
         "Data Error: Error in fixed region 1.\nThe number 1e999 at line 4 is too large."},
        {"weight beyond single precision", "FIXED REGIONS\n1\nR\n0 0 0 1 1 1\n50\n-1e300\n", 1,
         "Data Error: Error in fixed region 1.\nThe number -1e300 at line 6 is too large."},
    };
    for (const bool crlf : {false, true})
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.name) + (crlf ? " CR LF" : " LF"));
            Load(crlf ? Crlf(r.text) : r.text);
            Clear_Message_Box_Transcript();
            EXPECT_EQ(Check_Fixed_Regions(*ds), r.result);
            // An empty transcript stands for an empty box text, so rows without a box and rows
            // with one share this comparison.
            EXPECT_EQ(Message_Box_Transcript().empty() ? std::string() : Last_Box_Text(), r.box);
            if (r.result == 0) {
                // The regions stored by the first read must be gone, although the text of this row
                // has no such section.
                EXPECT_EQ(ds->Fix_regions.nfix, 0);
            }
        }
}

TEST_F(Data_Lines_Test, UnderwaterSurvey)
{
    Describe(11, 5, 1);
    Model_Grid& g = ds->Model_grid;
    // An underwater survey is refused without topography, so the record is filled by hand before
    // the read.
    g.Topography.type = 1;
    for (int k = 0; k < 20; ++k) g.Topography.topoelec[k] = 0;
    g.Topography.topoelec[0] = 6; // one node above the water
    const std::string section = "Underwater survey parameters\nResistivity of water layer\n20\nRectangular limits of water "
                                "layer\n0,0,4,3\nElevation of water surface\n5\nType of geometric factor "
                                "(1=surface,0=exact)\n0\n";
    Load(section);
    ASSERT_EQ(Check_Underwater_Settings(*ds), 0);
    // This refers to the record inside the survey, so it also shows the result of the second read
    // below.
    const Underwater_Record& w = g.Underwater;
    // Mode 2 is the underwater survey; the tests below show 0 for no water layer and 3 for
    // floating electrodes.
    EXPECT_EQ(w.mode, 2);
    EXPECT_FLOAT_EQ(w.resistivity, 20);
    EXPECT_FLOAT_EQ(w.elevation, 5);
    EXPECT_EQ(w.land_present, 1);
    // The top of the mesh lies 0.1 above the highest node: 6 + 0.1.
    EXPECT_FLOAT_EQ(w.mesh_top_elevation, 6.1f);
    // The nodes at 0 have 5 units of water over them. The node at 6 stands above the surface and
    // counts as 0, not as -1.
    EXPECT_FLOAT_EQ(w.max_thickness, 5);
    EXPECT_FLOAT_EQ(w.min_thickness, 0);
    EXPECT_TRUE(Has_Text_Line("Water layer with resistivity 20.00 and elevation 5.0 present."));
    EXPECT_TRUE(Has_Text_Line("Exact geometric factor used."));
    EXPECT_TRUE(Has_Text_Line("Some electrodes are above the water layer."));

    // Every node above the water: no water layer.
    g.Topography.topoelec[0] = 0;
    // With the nodes at 0 and the water surface at -1, the read still succeeds but switches the
    // layer off and says so.
    Load("Underwater\nResistivity\n20\nLimits\n0,0,4,3\nElevation\n-1\nType\n1\n");
    ASSERT_EQ(Check_Underwater_Settings(*ds), 0);
    EXPECT_EQ(w.mode, 0);
    EXPECT_TRUE(Has_Text_Line("All of the electrodes are above the water level!"));

    struct Row {
        const char* name;
        int topography, resistance;
        std::string text;
        const char* box_start;
    };
    // The two kinds of survey have opposite needs: underwater must have topography, floating must
    // have none, because its bottom elevations come in the water section itself. The resistance
    // row has topography, so that its own refusal is the one reached.
    const Row rows[] = {
        {"underwater without topography", 0, 0, section, "Data Error: Sorry, you must have topographical data\nfor an"},
        {"floating with topography", 1, 0, "Floating electrodes\n",
         "Data Error: Sorry, for a floating electrodes survey the water bottom topographical\ndata must be given after "
         "the water parameters setcion."},
        {"resistances", 1, 1, section, "Data Error: Sorry, the option to use measurements in resistance with\nan"},
        {"cut off", 1, 0, "Underwater\nResistivity\n20\nLimits\n0,0\n",
         "File format error: The data file ends at line 5 before the water layer section is complete."},
        {"water resistivity beyond any number", 1, 0, "Underwater\nResistivity\n2e999\nLimits\n0,0,4,3\n",
         "Data Error: Error in the water layer section.\nThe number 2e999 at line 3 is too large."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Both settings stay in the survey from row to row, so each row sets them anew.
        g.Topography.type = r.topography;
        ds->resistance = r.resistance;
        Load(r.text);
        Clear_Message_Box_Transcript();
        EXPECT_EQ(Check_Underwater_Settings(*ds), 1);
        // Searching backwards from position 0 can only match at the start, so this compares the
        // beginning of the box and leaves its remaining text open.
        EXPECT_EQ(Last_Box_Text().rfind(r.box_start, 0), 0u) << Last_Box_Text();
    }
}

TEST_F(Data_Lines_Test, FloatingElectrodesKeepTheirWaterBottomBoundary)
{
    Describe(11, 5, 1);
    Model_Grid& g = ds->Model_grid;
    g.Topography.type = 0;
    std::string text = "Floating electrodes survey\nResistivity of water layer\n20\nLimits\n0,0,4,3\nElevation of water "
                       "surface\n10\nWater layer damping weight\n500\nWater bottom elevations\n";
    // One bottom point for each of the 20 grid nodes, x running fastest. The bottom falls from 9
    // at x = 0 to 5 at x = 4, so each column has a different water depth.
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 5; ++i) text += std::to_string(i) + " " + std::to_string(j) + " " + std::to_string(9 - i) + "\n";
    Load(text);
    ASSERT_EQ(Check_Underwater_Settings(*ds), 0);
    EXPECT_EQ(g.Underwater.mode, 3);
    // The weight 500 in the file is cut to the largest allowed, 100.
    EXPECT_FLOAT_EQ(g.Underwater.damping_weight, 100);
    EXPECT_TRUE(Has_Text_Line("Converting water layer bottom to sharp boundary."));
    // No sharp-boundary section follows: the water bottom stays the boundary.
    Read_Sharp_Boundary(*ds);
    const Sharp_Boundary& s = ds->Sharp_boundary;
    // One boundary separates two regions, the water above and the ground below. The water is
    // region 0, held fixed at its resistivity of 20.
    ASSERT_EQ(s.nregions, 2);
    EXPECT_EQ(s.total_points, 20);
    EXPECT_EQ(s.fix[0], 1);
    EXPECT_FLOAT_EQ(s.resistivity[0], 20);
    EXPECT_DOUBLE_EQ(s.z[3], 4); // water 10 over a bottom at 6
    EXPECT_DOUBLE_EQ(s.x[3], 3);

    // A bottom above the water surface.
    text = "Floating\nResistivity\n20\nLimits\n0,0,4,3\nElevation\n10\nWeight\n5\nBottom\n0 0 12\n";
    Load(text);
    Clear_Message_Box_Transcript();
    EXPECT_EQ(Check_Underwater_Settings(*ds), 1);
    EXPECT_EQ(Last_Box_Text(), "Data Error: The elevation of the water bottom at x-y coordinate\nof 0.00,0.00 is 12.00 is "
                               "above the water elevation\nof 10.00. Check your data format.\nNote the elevation and not "
                               "the water thickness\nis used in this daat format");
}

TEST_F(Data_Lines_Test, SharpBoundaryIsResampledOnTheGrid)
{
    Describe(11, 5, 1);
    // Four corner points at depth 2 span the whole grid, from (0, 0) to (4, 3). The weights and
    // the resistivity lie outside their limits on purpose.
    const std::string section = "Sharp layers present\nNumber of boundaries\n1\nBoundary 1 parameters\nBoundary type\nLayer\n"
                                "Group weight\n20\nFix resistivity of model cells above boundary (0=No.1=Yes)\n1\n"
                                "Resistivity value\n1e7\nNumber of points on boundary\n4\nx and y and z coordinates of "
                                "points\n0 0 2\n4 0 2\n0 3 2\n4 3 2\nFix resistivity of last region (0 or 1)\n0\nGroup "
                                "weight\n0\nResistivity of region\n50\n";
    for (const bool crlf : {false, true}) {
        SCOPED_TRACE(crlf ? "CR LF" : "LF");
        Load(crlf ? Crlf(section) : section);
        Read_Sharp_Boundary(*ds);
        const Sharp_Boundary& s = ds->Sharp_boundary;
        ASSERT_EQ(s.nregions, 2);
        // The weight 20 is cut to 10, the resistivity 1e7 to 100000, and the last region's weight
        // 0 becomes 1.
        EXPECT_FLOAT_EQ(s.group_weight[0], 10);
        EXPECT_EQ(s.fix[0], 1);
        EXPECT_EQ(s.group_fix, 1);
        EXPECT_FLOAT_EQ(s.resistivity[0], 100000);
        // The four points given become one per grid node, 5 x 4 = 20. A flat boundary must stay at
        // depth 2 everywhere after the resampling.
        EXPECT_EQ(s.npoints[0], 20);
        EXPECT_EQ(s.total_points, 20);
        for (int k = 0; k < 20; ++k) EXPECT_NEAR(s.z[k], 2, 1e-5);
        EXPECT_EQ(s.fix[1], 0);
        EXPECT_FLOAT_EQ(s.group_weight[1], 1);
        EXPECT_FLOAT_EQ(s.resistivity[1], 50);
        // The reader stops at the line end of the last value, which is one character long for LF
        // and two for CR LF.
        EXPECT_EQ(ds->cpoint, ds->maxs - (crlf ? 2 : 1)); // the whole section was read
    }
    // Without a section and without a water bottom: no boundary.
    Load("Global\n");
    Read_Sharp_Boundary(*ds);
    // A single region means no boundary. The two regions of the reads above must not remain.
    EXPECT_EQ(ds->Sharp_boundary.nregions, 1);
}

TEST_F(Data_Lines_Test, RefusedSharpBoundaryDoesNotHideTheGlobalCoordinates)
{
    struct Row {
        const char* name;
        std::string section;
        const char* red_line;
        const char* box;
    };
    // A refusal appears either as a text line or as a box; an empty string means that the row does
    // not check that kind. The limits are 4 to 400 points and 3 boundaries.
    const Row rows[] = {
        {"three points",
         "Sharp layers present\nNumber of boundaries\n1\nB1\nType\nLayer\nGroup weight\n1\nNumber of points\n3\n"
         "Points\n0 0 2\n4 0 2\n0 3 2\n",
         "The boundary must have at least 4 points.", ""},
        {"too many points",
         "Sharp layers present\nNumber of boundaries\n1\nB1\nType\nLayer\nGroup weight\n1\nNumber of points\n401\n"
         "Points\n0 0 2\n",
         "The boundary cannot have more than 400 points.", ""},
        {"four boundaries", "Sharp layers present\nNumber of boundaries\n4\nB1\nType\nLayer\nGroup weight\n1\n", "",
         "Error Message: Number of sharp boundaries is 4.\nThe present version is limited to 3 sharp boundaries."},
        {"point beyond any number",
         "Sharp layers present\nNumber of boundaries\n1\nB1\nType\nLayer\nGroup weight\n1\nNumber of points\n4\n"
         "Points\n0 0 2\n4 0 2\n0 3 1e999\n4 3 2\n",
         "The number 1e999 at line 14 is too large.", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Describe(11, 5, 1);
        // The valid global section comes straight after the refused one, so the second reader has
        // to find it wherever the first one stopped.
        Load(r.section + Global_Section(30, 1, 1000, 2000));
        // Text lines of an earlier row would otherwise satisfy the check for this one.
        Clear_Survey_Text_Lines();
        Clear_Message_Box_Transcript();
        Read_Sharp_Boundary(*ds);
        // The refused boundary is dropped as a whole and the survey counts as having none.
        EXPECT_EQ(ds->Sharp_boundary.nregions, 1);
        if (*r.red_line) {
            EXPECT_TRUE(Has_Text_Line(r.red_line));
        }
        if (*r.box) {
            EXPECT_EQ(Last_Box_Text(), r.box);
        }
        ASSERT_EQ(Read_Global_Coordinates(*ds), 0);
        EXPECT_EQ(ds->Global_coordinates.present, 1);
    }
}

TEST_F(Data_Lines_Test, GlobalTransformRecoversRotationAndShift)
{
    Describe(11, 5, 1);
    Load(Global_Section(30, 1, 1000, 2000));
    ASSERT_EQ(Read_Global_Coordinates(*ds), 0);
    Global_Coordinates& gc = ds->Global_coordinates;
    ASSERT_EQ(gc.present, 1);
    const double c = std::cos(3.14159265358979 / 6), s = std::sin(3.14159265358979 / 6);
    // A global point is the coefficient matrix times the local point plus the offset. For 30
    // degrees the matrix has cos on its diagonal, -sin in xy and sin in yx.
    EXPECT_NEAR(gc.coef_xx(), c, 1e-9);
    EXPECT_NEAR(gc.coef_xy(), -s, 1e-9);
    EXPECT_NEAR(gc.coef_yx(), s, 1e-9);
    EXPECT_NEAR(gc.coef_yy(), c, 1e-9);
    EXPECT_NEAR(gc.offset_x(), 1000, 1e-6);
    EXPECT_NEAR(gc.offset_y(), 2000, 1e-6);
    EXPECT_TRUE(Has_Text_Line("Global coordinates present. Number of reference points is 3."));

    // Map coordinates of realistic size: the areas still agree.
    Load(Global_Section(-75, 1, 512345.5, 6123456.25));
    ASSERT_EQ(Read_Global_Coordinates(*ds), 0);
    EXPECT_EQ(gc.present, 1);
    EXPECT_NEAR(gc.offset_y(), 6123456.25, 1e-4);

    struct Row {
        const char* name;
        std::string text;
        int result, present;
        const char* box_start;
    };
    // A return of 1 means the section itself is faulty; a return of 0 with `present` at 0 means it
    // was read but its points cannot be used. An area of 50.05 against 50 is accepted, 50.5 is
    // not. "GL" alone is not taken for the section label.
    const Row rows[] = {
        {"0.1 percent larger", Global_Section(10, std::sqrt(1.001), 5, 5), 0, 1, ""},
        {"1 percent larger", Global_Section(10, std::sqrt(1.01), 5, 5), 0, 0,
         "Error Message: Area of triangle formed by first 3 local points is        50.00."},
        {"collinear local",
         "Global\nType\n0\nNumber\n3\nPoints\n0 0 0 0\n1 1 1 0\n2 2 0 1\n", 0, 0,
         "Error Message: Coordinates of first local point is"},
        {"type 1", "Global\nType\n1\n", 1, 0, "Error Message: Type of global coordinates must be 0!"},
        {"two points", "Global\nType\n0\nNumber\n2\n", 1, 0,
         "Error Message: Number of global coordinates points is 2.\nIt must be at least 3 and not more than 6."},
        {"cut off", "Global\nType\n0\nNumber\n3\nPoints\n0 0 0 0\n1 1\n", 1, 0,
         "File format error: The data file ends at line 8 before the global coordinates section is complete."},
        {"point beyond any number", "Global\nType\n0\nNumber\n3\nPoints\n0 0 0 0\n1 1 1e999 0\n2 2 0 1\n", 1, 0,
         "Global coordinates error: Error in global coordinates point 2.\nThe number 1e999 at line 8 is too large."},
        {"absent", "GL\n", 0, 0, ""},
    };
    for (const bool crlf : {false, true})
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.name) + (crlf ? " CR LF" : " LF"));
            Load(crlf ? Crlf(r.text) : r.text);
            Clear_Message_Box_Transcript();
            EXPECT_EQ(Read_Global_Coordinates(*ds), r.result);
            EXPECT_EQ(gc.present, r.present);
            const std::string box = Message_Box_Transcript().empty() ? std::string() : Last_Box_Text();
            EXPECT_EQ(box.rfind(r.box_start, 0), 0u) << box;
            // An empty start matches every text, so rows that expect no box need this separate
            // check.
            if (!*r.box_start) {
                EXPECT_EQ(box, "");
            }
        }

    // The inverse-model file takes the counts of the survey it was made from and names its
    // own captions.
    Load("Global\nType\n0\nNumber\n7\n");
    Clear_Message_Box_Transcript();
    EXPECT_EQ(Read_Global_Coordinates_Inv(*ds), 1);
    EXPECT_EQ(Last_Box_Text(),
              "Error Message: Number of global coordinates points is 7.\nIt must be at least 3 and not more than 6.");
    Load(Global_Section(10, std::sqrt(1.01), 5, 5));
    // The same unequal areas do not fail this reader either; only the caption of the box differs.
    EXPECT_EQ(Read_Global_Coordinates_Inv(*ds), 0);
    EXPECT_EQ(Last_Box_Text().rfind("Inconsistent coodinates area: ", 0), 0u);
}

// Every count of reference points the survey takes (3 to 6) is read by both readers; the
// points beyond the third are kept.
TEST_F(Data_Lines_Test, GlobalCoordinatesOfThreeToSixPointsReadInBothReaders)
{
    for (const int n : {3, 4, 5, 6})
        for (const bool inverse_file : {false, true}) {
            SCOPED_TRACE(testing::Message() << n << " points" << (inverse_file ? ", inverse-model file" : ""));
            std::string text = "Global coordinates information present\nType\n0\nNumber of points\n" +
                               std::to_string(n) + "\nLocal x-y Global x-y\n";
            for (int k = 0; k < n; ++k) {
                // 30 degrees and the origin 512000 / 6100000, as the demo survey's map tie.
                const double x = 2.0 * k * (k % 2 ? 1 : 0.5), y = 10.0 * (k % 3);
                char line[160];
                // Commas within the pairs and spaces between them: the reader has to take both
                // separators on one line.
                std::snprintf(line, sizeof line, "%.4f,%.4f   %.4f,%.4f\n", x, y,
                              512000 + x * std::cos(M_PI / 6) - y * std::sin(M_PI / 6),
                              6100000 + x * std::sin(M_PI / 6) + y * std::cos(M_PI / 6));
                text += line;
            }
            Load(text);
            Clear_Message_Box_Transcript();
            EXPECT_EQ(inverse_file ? Read_Global_Coordinates_Inv(*ds) : Read_Global_Coordinates(*ds), 0);
            Global_Coordinates& gc = ds->Global_coordinates;
            EXPECT_EQ(gc.present, 1);
            EXPECT_EQ(gc.npoints, n);
            // The last point must match its own local values, which for more than three points
            // shows that the extra ones were stored in their places.
            EXPECT_NEAR(gc.global_x[n - 1], 512000 + gc.local_x[n - 1] * std::cos(M_PI / 6) -
                                                gc.local_y[n - 1] * std::sin(M_PI / 6), 1e-3);
            EXPECT_NEAR(gc.coef_xx(), std::cos(M_PI / 6), 1e-4); // the map values are given to 0.0001
            EXPECT_NEAR(gc.offset_y(), 6100000, 1e-2);
            EXPECT_TRUE(Message_Box_Transcript().empty()) << Last_Box_Text();
        }
}

// Refused reference points: a line whose numbers are not four numbers fails the read and
// shows the line; a repeated, collinear or scaled set leaves the survey without its map tie,
// says so and names the fault.
TEST_F(Data_Lines_Test, RefusedReferencePointsAreNamed)
{
    const std::string head = "Global coordinates information present\nType\n0\nNumber of points\n";
    struct Row {
        const char* name;
        std::string text;
        int result, points;
        // Each part must occur somewhere in the box, so a row can check the line shown and the
        // closing sentence without the words between them.
        std::vector<std::string> box;
    };
    // The row with three numbers a line holds twelve numbers that would make a valid set if read
    // on across the line ends, so it shows that each point must fill its own line. In the damaged
    // number the middle character is a letter. The scaled row doubles the sides, which makes the
    // areas 50 and 200.
    const Row rows[] = {
        {"text in a number", head + "3\nLocal Global\n0 0 512000.0 6100000.0\n0 10 abc 6100010.0\n10 0 512010 6100000\n",
         1, -1,
         {"Global coordinates error: Error in global coordinates point 2.\nLine 8 does not hold the point's local x, "
          "local y, global x and global y as four numbers:\n0 10 abc 6100010.0"}},
        {"word after the numbers", head + "3\nLocal Global\n0 0 5 5\n10 0 15 5 m\n0 10 5 15\n", 1, -1,
         {"Error in global coordinates point 2.\nLine 8 does not hold", "\n10 0 15 5 m"}},
        {"damaged number", head + "3\nLocal Global\n0 0 5 5\n10 0 15 5\n0 10 5 1O5\n", 1, -1,
         {"Error in global coordinates point 3.\nLine 9 does not hold"}},
        {"three numbers a line", head + "3\nLocal Global\n0 0 5\n5 10 0\n15 5 0 10\n5 15\n", 1, -1,
         {"Error in global coordinates point 1.\nLine 7 does not hold"}},
        {"repeated local point", head + "4\nLocal Global\n0 0 5 5\n10 0 15 5\n0 10 5 15\n10 0 20 20\n", 0, 0,
         {"Error Message: Reference points 2 and 4 are the same local point:", "must stand on a place of its own.",
          "\nThe survey is read without its tie to the map grid."}},
        {"repeated global point", head + "3\nLocal Global\n0 0 5 5\n10 0 5 5\n0 10 5 15\n", 0, 0,
         {"Reference points 1 and 2 are the same global point:", "without its tie to the map grid."}},
        {"collinear", head + "3\nLocal Global\n0 0 5 5\n1 1 6 5\n2 2 5 6\n", 0, 0,
         {"The 3 points must not be colinear!\nThe survey is read without its tie to the map grid."}},
        {"scaled", head + "3\nLocal Global\n0 0 0 0\n10 0 20 0\n0 10 0 20\n", 0, 0,
         {"The two areas must be the same!\nThe global points are scaled against the local ones.\nThe survey is read "
          "without its tie to the map grid."}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Load(r.text);
        Clear_Message_Box_Transcript();
        // The start value cannot come from a file, so a count of 0 afterwards shows that the
        // reader cleared it.
        ds->Global_coordinates.npoints = -1;
        EXPECT_EQ(Read_Global_Coordinates(*ds), r.result);
        EXPECT_EQ(ds->Global_coordinates.present, 0);
        // A count of -1 in the row marks a failed read, for which the number of points is left
        // unchecked.
        if (r.points >= 0) EXPECT_EQ(ds->Global_coordinates.npoints, r.points);
        ASSERT_FALSE(Message_Box_Transcript().empty());
        for (const std::string& part : r.box) EXPECT_NE(Last_Box_Text().find(part), std::string::npos) << Last_Box_Text();
    }
    // The inverse-model reader words its own refusal and the model goes on without the tie.
    Load(head + "3\nLocal Global\n0 0 5 5\n1 1 6 5\n2 2 5 6\n");
    // Collinear points do not fail the read: the return is 0, and the box speaks of the model
    // where the other reader speaks of the survey.
    EXPECT_EQ(Read_Global_Coordinates_Inv(*ds), 0);
    EXPECT_EQ(Last_Box_Text().rfind("Local coordinates error: ", 0), 0u);
    EXPECT_NE(Last_Box_Text().find("The model is read without its tie to the map grid."), std::string::npos);
}
