/*
 * Feeds survey-file headers, built as strings, to the header readers and checks the return code,
 * the values left in ds, the lines of report text and the message boxes. Load hands over a text,
 * and each reader goes on from where the one before it stopped, so sections must be read in file
 * order. Whole-header tests start from Good_Header() and alter or extend it, while the others load
 * just the section that one reader expects. A return of 0 means the section was accepted and 1
 * that it was refused.
 */
#include "survey_fixture.h"

#include <cmath>

TEST_F(Survey_Test, GoodHeaderReadsWithLfAndCrLf)
{
    for (const std::string& text : {Good_Header(), Crlf(Good_Header())}) {
        // The CR LF text is longer than the LF one, so its size tells which of the two runs
        // failed.
        SCOPED_TRACE(text.size());
        Load(text);
        // ASSERT rather than EXPECT: the checks below mean nothing if the header was only partly
        // read.
        ASSERT_EQ(Read_Header(), 0) << Last_Box_Text();
        EXPECT_STREQ(ds->main_title, "Small survey");
        EXPECT_EQ(ds->Model_grid.ngridx, 5);
        EXPECT_EQ(ds->Model_grid.ngridy, 4);
        EXPECT_EQ(ds->grid_format, 2);
        EXPECT_DOUBLE_EQ(ds->spxx, 1.0);
        EXPECT_EQ(ds->array, 11);
        // The header gives arrangement 3 after array number 11, and the reader stores it as 5: the
        // number is translated, not copied.
        EXPECT_EQ(ds->array2, 5);
        EXPECT_EQ(ds->num_point_elecs, 4);
        EXPECT_EQ(ds->num_point_elecs_read, 4);
        EXPECT_EQ(ds->mdata, 40);
        EXPECT_EQ(ds->ntime, 1);
        EXPECT_EQ(ds->Data_ip.typeip, 0);
        EXPECT_TRUE(Has_Text_Line("Layer model grid size is 5 x 4 = 20.\n"));
        EXPECT_TRUE(Has_Text_Line("Dipole-dipole array arrangement"));
        EXPECT_TRUE(Has_Text_Line("No data error estimate"));
        // A good header must raise no box at all, so a stray warning fails the test even when
        // every value is right.
        EXPECT_TRUE(Message_Box_Transcript().empty());
    }
}

// Malformed headers: each row is refused with code 1 and the box that says why.
TEST_F(Survey_Test, MalformedHeadersAreRefusedWithTheirMessage)
{
    const std::string good = Good_Header();
    // Only the first match is changed, so each pattern must be long enough to hit the intended
    // place: "0\n1\n2\n3\n4\n" finds the x lines, while "0\n1\n2\n3\n11" finds the y lines because
    // the array number 11 follows them. A pattern that is not in the header makes find return
    // npos, and the string's replace then throws, so a changed Good_Header() cannot leave a row
    // testing unaltered text.
    auto replace = [&good](const std::string& from, const std::string& to) {
        std::string s = good;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    struct Row {
        const char* name;
        std::string text;
        const char* box; // caption and start of the text
    };
    const Row rows[] = {
        {"empty file", "", "File format error: The data file ends at line 1 before the grid size is complete."},
        {"title only", "Title\n", "File format error: The data file ends at line 1 before the grid size is complete."},
        {"cut in x lines", good.substr(0, good.find("2\n3\n4")),
         "File format error: The data file ends at line 6 before the x grid lines is complete."},
        {"cut in electrodes", good.substr(0, good.find("   3 2.0")),
         "File format error: The data file ends at line 24 before the point electrode section is complete."},
        {"no N line", replace("Nonuniform Grid", "Regular Grid"),
         "Model grid error: The model grid lines must be specified using the nonunform grid format!"},
        {"one grid line", replace("5,4", "1,4"), "Model grid error: The model grid size is 1 x 4."},
        {"grid too large", replace("5,4", "21,4"), "Program grid size limit: Horizontal model grid size is too large!"},
        {"x lines not increasing", replace("0\n1\n2\n3\n4\n", "0\n1\n1\n3\n4\n"),
         "X-grid error: Error in x-grid lines 2 and 3.\nValues are 1.00 and 1.00."},
        {"y spacing ratio", replace("0\n1\n2\n3\n11", "0\n1\n2\n60\n11"),
         "Y-grid error: Error in y-grid lines\nThe maximum spacing of 58.00 is more than\n50 times the minimum "
         "spacing of 1.00."},
        {"Wenner gamma", replace("11\n3\nType of data (0=Apparent Resistivity,1=Resistance)\n0\n", "5\n"),
         "Data array error: Array number 5.\nSorry, the Wenner Gamma array is not directly supported!"},
        {"unknown array", replace("11\n3\nType of data (0=Apparent Resistivity,1=Resistance)\n0\n", "9\n"),
         "Data array error: Array number 9.\nSorry, this array is not supported!"},
        {"borehole array", replace("11\n3\nType of data (0=Apparent Resistivity,1=Resistance)\n0\n", "13\n"),
         "Array type error: Borehole data format is not supported."},
        {"one electrode", replace("electrodes\n4\n", "electrodes\n1\n"),
         "Point electrodes number error: Number of point electrode given as 1 is wrong.\nIt must be at least 2."},
        {"too many electrodes", replace("electrodes\n4\n", "electrodes\n51\n"),
         "Point electrodes number error: Number of point electrode given as 51 is wrong.\nIt must be more than 1 "
         "and less than 50."},
        {"not compressed", replace("Compressed format", "Long format"),
         "Error in elevation: You must use compressed format for point electrodes."},
        {"electrode beyond x", replace("4 3.0,2.0", "4 4.0001,2.0"),
         "Error in electrode x-position: Error in x-position of point electrode 4.\nThe x position is 4.000."},
        {"electrode too high", replace("4 3.0,2.0,0.0", "4 3.0,2.0,10000.5"),
         "Error in elevation: Point electrode number 4 has\nan elevation of 10000.5 meters!"},
        {"34 data", replace("\n40\n", "\n34\n"), "Data error: Too few data points.\nYou only have 34 data points."},
        {"data not a number", replace("\n40\n", "\nforty\n"),
         "File format error: The data file ends at line 27 before the number of data points is complete."},
        {"too many data", replace("\n40\n", "\n1001\n"), "Data error: Number of data points is 1001."},
        {"time lapse of 1", good + "Time lapse data\nType (0=static,1=dynamic)\n0\nNumber of time sections\n1\n",
         "Time lapse data Error: Number of time series is 1!\nIt must be between 2 and 4."},
        {"negative IP setting", good + "IP present\nChargeability\nmV/V\n-1,2\n",
         "Data Error: There is an error in the value for first IP parameter!"},
        {"remote electrodes", replace("Point Electrodes outside", "Remote Electrodes outside"),
         "Remote electrodes error: Remote electrodes not supported."},
        // Numbers beyond single precision, named with their line.
        {"y line beyond single precision", replace("0\n1\n2\n3\n11", "0\n1\n2\n1e39\n11"),
         "Y-grid error: Error in y-grid line 4.\nThe number 1e39 at line 14 is too large."},
        {"tank wall beyond any number",
         replace("Point Electrodes", "Tank Model\nBoundary positions\nx boundaries\n-1,1e999\nPoint Electrodes"),
         "File format error: Error in the tank boundaries.\nThe number 1e999 at line 22 is too large."},
        {"electrode y beyond any number", replace("4 3.0,2.0", "4 3.0,-1e999"),
         "Error in electrode y-position: Error in y-position of point electrode 4.\nThe number -1e999 at line 26 is "
         "too large."},
        {"electrode depth beyond any number",
         replace("Compressed format used for point electrodes coordinates\n   1 0.0,0.0,0.0\n",
                 "Subsurface point electrodes present\nCompressed\n   1 0.0,0.0,0.0,1e999\n"),
         "Error in elevation: Error in depth of point electrode 1.\nThe number 1e999 at line 24 is too large."},
        {"second IP setting beyond any number", good + "IP present\nChargeability\nmV/V\n1,2e999\n",
         "Data Error: There is an error in the value for second IP parameter!\nThe number 2e999 at line 31 is too "
         "large."},
        // A time-lapse header with a line left out or one too many says which label it wanted
        // where, instead of reading every number after it one place off.
        {"time-lapse type label left out", good + "Time lapse data\n0\nNumber of time sections\n2\n",
         "Time lapse data Error: The time lapse header is not complete:\nline 29 holds \"0\" where the label \"Type "
         "of time lapse data (0=static,1=dynamic)\" should be."},
        {"time unit left out",
         good + "Time lapse data\nType of time lapse data (0=static,1=dynamic)\n0\nNumber of time sections\n2\n"
                "Time series 2\n10\n4 0 0 1 0 2 0 3 0 100 90\n",
         "Time lapse data Error: The time lapse header is not complete:\nline 35 holds \"4 0 0 1 0 2 0 3 0 100 90\" "
         "where the label of the time of series 2 (such as \"Time series 2\") should be."},
        {"first series given a time",
         good + "Time lapse data\nType of time lapse data (0=static,1=dynamic)\n0\nNumber of time sections\n2\n"
                "Time unit\ndays\nTime series 1\n0\nTime series 2\n10\n",
         "Time lapse data Error: The time lapse header gives more times than its 2 time series:\nline 37 holds "
         "\"Time series 2\" after the time of series 2."},
        {"time of a series beyond any number",
         good + "Time lapse data\nType\n0\nNumber of time sections\n2\nTime unit\nDays\nSeries 2\n1e999\n",
         "Time lapse data Error: Error in the time of time series 2.\nThe number 1e999 at line 36 is too large."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The same message, line number included, is expected for both line endings, so a CR LF
        // pair must count as one line end.
        for (const std::string& text : {row.text, Crlf(row.text)}) {
            // Without this, a run that raised no box could pass on the text left by the run before
            // it.
            Clear_Message_Box_Transcript();
            Load(text);
            EXPECT_EQ(Read_Header(), 1);
            // rfind with position 0 can match only at the start, so this is a "starts with" test;
            // the rows may leave off the rest of a long message.
            EXPECT_EQ(Last_Box_Text().rfind(row.box, 0), 0u) << Last_Box_Text();
        }
    }
}

// The grid reader derives spxx from the x spacings and also picks up an optional geometric-factor
// setting after the y lines.
TEST_F(Survey_Test, UnitLengthFromTheGridSpacings)
{
    struct Row {
        const char* xlines;
        double spxx;
    };
    // Spacings of 1, 1, 8 give their mean, 10/3, and 1, 5, 1 give 7/3. Spacings of 1, 1, 2 give
    // 1.0 and not their mean of 4/3, so a largest spacing of twice the smallest does not bring in
    // the mean, while five times does.
    for (const Row row : {Row{"0\n1\n2\n10\n", 10.0 / 3.0}, Row{"0\n1\n2\n4\n", 1.0}, Row{"0\n1\n6\n7\n", 7.0 / 3.0}}) {
        SCOPED_TRACE(row.xlines);
        Load(std::string("t\n4,2\nNonuniform\nX\n") + row.xlines + "Y\n0\n1\n");
        ASSERT_EQ(Get_Grid_Lines(*ds), 0) << Last_Box_Text();
        EXPECT_NEAR(ds->spxx, row.spxx, 1e-12);
        // The text ends right after the y lines, so a missing geometric-factor setting is accepted
        // and leaves the type at 0.
        EXPECT_EQ(ds->Model_grid.geofac_type, 0);
    }
    // A lower-case label is no geometric-factor line: its value is left for the array type.
    Load("t\n2,2\nN\nX\n0\n1\nY\n0\n1\ntype of geometric factor\n1\n");
    ASSERT_EQ(Get_Grid_Lines(*ds), 0);
    EXPECT_EQ(ds->Model_grid.geofac_type, 0);
    // With the capital letter the label is recognised, and its value 1 is consumed along with it.
    // The array reader must then find 7 on the next line; if the setting were left unread, it
    // would meet the label first.
    Load("t\n2,2\nN\nX\n0\n1\nY\n0\n1\nType of geometric factor\n1\n7\n");
    ASSERT_EQ(Get_Grid_Lines(*ds), 0);
    EXPECT_EQ(ds->Model_grid.geofac_type, 1);
    EXPECT_EQ(Get_Array_Type(*ds), 0);
    EXPECT_EQ(ds->array, 7);
}

TEST_F(Survey_Test, GeneralArrayArrangementsAndIpQuantities)
{
    struct Arr {
        int arrangement, array2;
    };
    // Arrangement numbers in the file differ from the stored codes: 4 becomes 2 and 2 becomes 4,
    // while 16 stays 16. The unlisted 99 is stored as 0 and the reader still returns 0, so a
    // caller cannot detect it from the return code.
    for (const Arr a : {Arr{4, 2}, Arr{2, 4}, Arr{16, 16}, Arr{99, 0}}) {
        Load("11\n" + std::to_string(a.arrangement) + "\nlabel\n0\n");
        ASSERT_EQ(Get_Array_Type(*ds), 0);
        EXPECT_EQ(ds->array2, a.array2);
    }
    struct Ip {
        const char* quantity;
        int typeip;
    };
    // The quantity's name selects the type code. "PHASE" and "Phase" must give the same code, and
    // METAL and TIME share code 2.
    for (const Ip q : {Ip{"PHASE", 4}, Ip{"PFE", 3}, Ip{"METAL", 2}, Ip{"CHARGE", 1}, Ip{"TIME", 2}, Ip{"Phase", 4}}) {
        SCOPED_TRACE(q.quantity);
        Load(std::string("IP present\n") + q.quantity + "\nunit\n1.0,2.0\n");
        ASSERT_EQ(Get_IP_Parameters(*ds), 0);
        EXPECT_EQ(ds->Data_ip.typeip, q.typeip);
    }
    // An error type of 5 does not cancel the section: the estimate still counts as present, with
    // its type stored as 0.
    Load("Error estimate\nType of error estimate\n5\n");
    Check_Data_Error_Estimate(*ds);
    EXPECT_EQ(ds->data_error_present, 1);
    EXPECT_EQ(ds->data_error_type, 0);
}

TEST_F(Survey_Test, TimeLapseAndUserDepths)
{
    // Three sections need only two times, because the first series has none of its own. The array
    // counts from 0, so index 2 holds the time of series 3, which is also the last interval in the
    // report line.
    Load("Time lapse data\nType of time lapse data (0=static,1=dynamic)\n1\nNumber of time sections\n3\nTime "
         "unit\nDays\nTime 2\n2.5\nTime 3\n7\n");
    ASSERT_EQ(Get_Time_Lapse_Data(*ds), 0);
    EXPECT_EQ(ds->ntime, 3);
    EXPECT_STREQ(ds->time_unit_text, "Days");
    EXPECT_FLOAT_EQ(ds->time_series_time[2], 7.0f);
    EXPECT_TRUE(Has_Text_Line("Number of time series is 3. Last time series interval is 7.0."));

    // Depths must strictly increase: layer 3 repeats the 2.00 of layer 2 and is refused. These
    // refusals are checked in the report text, not in a message box.
    Load("User defined depths to layers present\nNumber of layers\n3\nDepth of layers\n1 1.0\n2 2.0\n3 2.0\n");
    EXPECT_EQ(Read_User_Depths(*ds), 1);
    EXPECT_TRUE(Has_Text_Line("Error in layer 3 with depth value 2.00."));
    // The text stops after the layer count, so there is no depth to read and the section is
    // refused.
    Load("User defined depths to layers present\nNumber of layers\n2\n");
    EXPECT_EQ(Read_User_Depths(*ds), 1);
    EXPECT_TRUE(Has_Text_Line("Error in defined model depths with 2 layers."));
    Load("User defined depths to layers present\nNumber of layers\n3\nDepth of layers\n1 1.0\n2 2.0\n3 1e999\n");
    EXPECT_EQ(Read_User_Depths(*ds), 1);
    EXPECT_TRUE(Has_Text_Line("Error in layer 3. The number 1e999 at line 7 is too large."));
    // The shorter label, without "to layers present", also opens the section.
    Load("User defined depths\nNumber of layers\n3\nDepth of layers\n1 1.0\n2 2.0\n3 4.0\n");
    EXPECT_EQ(Read_User_Depths(*ds), 0);
    EXPECT_EQ(ds->Model_grid.nlayers, 3);
    EXPECT_FLOAT_EQ(ds->Model_grid.user_depths[2], 4.0f);
}

// Each survey has its own layers: depths a survey read before gave are not kept for the next
// survey without any (they were scaled by the earlier survey's unit length, too).
TEST_F(Survey_Test, UserDepthsAreTheSurveysOwn)
{
    std::string with_depths = Good_Header();
    // The depths section belongs before the count of data points. Searching from the end finds
    // that count even if the same characters occur earlier in the header.
    with_depths.insert(with_depths.rfind("40\n"),
                       "User defined depths to layers present\nNumber of layers\n3\nDepth of layers\n1 0.5\n2 1.0\n3 2.0\n");
    Load(with_depths);
    ASSERT_EQ(Read_Header(), 0) << Last_Box_Text();
    // The field holds the number of layers given, not just a yes or no, and 0 stands for none.
    EXPECT_EQ(ds->Model_grid.user_defined_depths, 3);
    // The second header goes into the same ds with no reset in between, so the count of 3 must be
    // cleared by the reading itself.
    Load(Good_Header());
    ASSERT_EQ(Read_Header(), 0) << Last_Box_Text();
    EXPECT_EQ(ds->Model_grid.user_defined_depths, 0);
    EXPECT_TRUE(Has_Text_Line("No user defined model depths."));
}

// The error-estimate lines: every type is read as type 0 (errors in the unit of their values),
// and a type other than 0 says how its column is taken.
TEST_F(Survey_Test, ErrorEstimateTypesSayHowTheErrorsAreTaken)
{
    struct Case {
        const char* type;
        // The type left in ds, which can differ from how the errors are used: type 1 stays 1
        // although it is treated as type 0, while 7 is replaced by 0.
        int32_t kept;
        const char* said; // the line after "Data error estimate present type %d", or ""
    } const cases[] = {
        {"0", 0, ""},
        {"1", 1, "Errors of type 1 are taken as type 0: each error in the unit of its value"},
        {"7", 0, "Error estimate type 7 is not a type: the errors are taken as type 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The lines are checked by position and by count below, so those of the previous case must
        // be gone.
        Clear_Survey_Text_Lines();
        Load(std::string("Error estimate for data present\nType of error estimate (0=same unit as data)\n") + c.type +
             "\n");
        Check_Data_Error_Estimate(*ds);
        EXPECT_EQ(ds->data_error_present, 1);
        EXPECT_EQ(ds->data_error_type, c.kept);
        const std::vector<std::string> lines = Survey_Text_Lines();
        // Stops the test before lines[0] is read from an empty list.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "Data error estimate present type " + std::to_string(c.kept));
        // The exact count also catches an unwanted note for type 0, which must report its type and
        // nothing more.
        EXPECT_EQ(lines.size(), *c.said ? 2u : 1u);
        // EXPECT_EQ above does not stop the test, so the size is checked again before the second
        // line is used.
        if (*c.said && lines.size() > 1) EXPECT_EQ(lines[1].rfind(c.said, 0), 0u) << lines[1];
    }
}
