#include "data_lines_fixture.h"

#include <vector>

namespace {

constexpr double Pi = 3.14159265358979;

} // namespace

TEST_F(Data_Lines_Test, IpConversionsBothWays)
{
    Data_IP ip;
    struct Row {
        const char* name;
        int type;
        float f1, f2;
        float file_value, resistivity, internal;
    };
    const Row rows[] = {
        {"chargeability", 1, 0, 0, 15, 100, 0.015f},
        {"phase angle", 4, 0, 0, 25, 100, 0.025f},
        {"metal factor", 2, 0, 0, 50, 200, 0.1f},
        {"frequency effect", 3, 0.1f, 1, 5, 100, float(1.32 * std::log(1.05) / std::log(10.0))},
        {"frequency effect, no frequencies", 3, 0, 0, 5, 100, 0.05f / 1.05f},
        {"none", 0, 0, 0, 7, 100, 7},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ip.typeip = r.type;
        ip.ip_setting1 = r.f1;
        ip.ip_setting2 = r.f2;
        const float m = convert_ip_from_data(ip, r.file_value, r.resistivity);
        EXPECT_NEAR(m, r.internal, 1e-6f);
        EXPECT_NEAR(convert_ip_to_data(ip, m, r.resistivity), r.file_value, 1e-4f * r.file_value);
    }
    ip.typeip = 3;
    EXPECT_EQ(convert_ip_to_data(ip, 0.95f, 100), 1000.0f);
    // No value without a divisor: the invalid mark from the file, 0 back to the file.
    EXPECT_EQ(convert_ip_from_data(ip, -100, 100), 0.901f);
    ip.typeip = 2;
    EXPECT_EQ(convert_ip_to_data(ip, 0.1f, 0), 0.0f);
}

TEST_F(Data_Lines_Test, ResistanceBecomesApparentResistivity)
{
    // Wenner spacing 2 (k = 4 pi): a resistance of 1 ohm is 4 pi ohm-m.
    Describe(11, 1, 1);
    ds->resistance = ds->resistance_read = 1;
    ds->spxx = 2;
    ASSERT_EQ(Read_Lines("4 0 0 6 0 2 0 4 0 1.0\n"), 0);
    EXPECT_NEAR(Point(0).value, 4 * Pi, 1e-4);
    EXPECT_NEAR(Point(0).gfac, 2 / (4 * Pi), 1e-7); // L x spxx
    EXPECT_EQ(ds->resistance, 0);
    EXPECT_NEAR(ds->resav, 4 * Pi, 1e-3); // the average of apparent resistivities
    // Reversed current electrodes: they are swapped back and the factor is positive.
    ds->resistance = 1;
    ASSERT_EQ(Read_Lines("4 6 0 0 0 2 0 4 0 -1.0\n"), 0);
    EXPECT_NEAR(Point(0).value, 4 * Pi, 1e-4);
    EXPECT_GT(Point(0).gfac, 0);
    EXPECT_EQ(Point(0).xc1, 0);
}

TEST_F(Data_Lines_Test, SignAndSwapRules)
{
    struct Row {
        const char* name;
        int resistance, force_positive, auto_switch;
        const char* line;
        int result;
        float value;
        double p1x;
        int appres_inv;
        const char* caption; // of the last box, "" for none
    };
    const Row rows[] = {
        {"swapped dipole, T < 0", 0, 0, 1, "4 0 0 3 0 2 0 1 0 -5", 0, -5, 1, 0, ""},
        {"swapped dipole, forced positive", 0, 1, 1, "4 0 0 3 0 2 0 1 0 -5", 0, 5, 1, 0, ""},
        {"negative with T > 0", 0, 0, 1, "4 0 0 3 0 1 0 2 0 -5", 0, -5, 1, 2, "Data negative error"},
        {"two electrodes negative", 0, 0, 1, "2 0 0 1 0 -5", 1, -5, 1, 0, "Negative apparent resistivity"},
        {"zero apparent resistivity", 0, 0, 1, "2 0 0 1 0 0", 1, 0, 1, 0, "Negative apparent resistivity"},
        {"positive, reversed pole-dipole switched", 0, 0, 1, "3 0 0 2 0 1 0 10", 0, 10, 1, 0, ""},
        {"positive, reversed pole-dipole refused", 0, 0, 0, "3 0 0 2 0 1 0 10", 1, 10, 2, 0, "Data locations error"},
        {"infinite factor", 0, 0, 1, "4 0 0 2 0 1 1 1 -1 10", 1, 10, 1, 0, "Data locations error"},
        {"resistance of exactly 0", 1, 0, 1, "4 0 0 3 0 1 0 2 0 0", 0, 0, 1, 2, ""},
        {"resistance of 1e-8", 1, 0, 1, "4 0 0 3 0 1 0 2 0 1e-8", 1, 1e-8f, 1, 0, "Data zero resistance error"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Describe(11, 0, 1);
        ds->resistance = r.resistance;
        ds->Data_filter.force_positive_appres = r.force_positive;
        ds->Data_filter.auto_switch_electrodes = r.auto_switch;
        EXPECT_EQ(Read_Lines(std::string(r.line) + "\n"), r.result);
        if (r.result == 0) {
            EXPECT_NEAR(Point(0).value, r.resistance ? r.value * 4 * Pi / 1 : r.value, 1e-3);
            EXPECT_EQ(Point(0).xp1, r.p1x);
        }
        EXPECT_EQ(ds->appres_inv, r.appres_inv);
        const auto boxes = Message_Box_Transcript();
        std::string last;
        for (const Shown_Box& b : boxes)
            if (b.caption != "Disk Error") last = b.caption;
        EXPECT_EQ(last, r.caption);
    }
}

TEST_F(Data_Lines_Test, TimeSeriesAndIpFields)
{
    Describe(11, 5, 2, 2);
    ds->Data_ip.typeip = 1;
    ASSERT_EQ(Read_Lines("4 0 0 3 0 1 0 2 0 100 -120 15 *\n"
                         "4 0 0 4 0 1 0 2 0 50 60 12* 1500\n"),
              0);
    const Data_Point& second_series = ds->data_point[2];
    EXPECT_FLOAT_EQ(second_series.value, 120); // negative later series are kept as magnitudes
    EXPECT_FLOAT_EQ(Point(0).ip, 0.015f);
    EXPECT_FLOAT_EQ(second_series.ip, 0.901f);
    EXPECT_FLOAT_EQ(Point(1).ip, 0.901f); // "12*" is missing too
    EXPECT_FLOAT_EQ(ds->data_point[3].ip, 0.901f);
    EXPECT_EQ(ds->ip_valid_flag[3], 0);
    // Only the valid value widened the range.
    EXPECT_FLOAT_EQ(ds->Data_ip.ip_valid_min, 15);
    EXPECT_FLOAT_EQ(ds->Data_ip.ip_valid_max, 15);
    EXPECT_NEAR(ds->resav, std::exp((std::log(100.0) + std::log(120.0) + std::log(50.0) + std::log(60.0)) / 4), 1e-3);

    // The invalid-IP limit of the file's unit.
    Describe(11, 5, 1);
    ds->Data_ip.typeip = 1;
    ds->auto_replace_invalid_ip = 1;
    ASSERT_EQ(Read_Lines("4 0 0 3 0 1 0 2 0 100 950\n"), 0);
    EXPECT_FLOAT_EQ(Point(0).ip, 0.901f);
    ASSERT_EQ(Read_Lines("4 0 0 3 0 1 0 2 0 100 850\n"), 0);
    EXPECT_FLOAT_EQ(Point(0).ip, 0.85f);
}

TEST_F(Data_Lines_Test, ZeroResistanceTermsAreRemoved)
{
    Describe(11, 0, 3);
    ds->resistance = 1;
    // The middle point has its potential dipole on the perpendicular bisector: L = 0.
    ASSERT_EQ(Read_Lines("4 0 0 3 0 1 0 2 0 1\n"
                         "4 0 0 2 0 1 1 1 -1 1\n"
                         "4 0 0 6 0 2 0 4 0 1\n"),
              0);
    EXPECT_EQ(ds->mdata, 2);
    EXPECT_EQ(ds->sorted_copy_needed, 1);
    EXPECT_EQ(Point(1).xc2, 6);
    EXPECT_NE(Last_Box_Text().find("There were 1 data points with infinite geometric factors"), std::string::npos);
}

TEST_F(Data_Lines_Test, AverageFallsBackWhenNothingIsCounted)
{
    // Several series of apparent resistivities used directly, all zero: no mean of an empty
    // set, the default 100 ohm-m.
    Describe(11, 5, 1, 2);
    ds->appres_inv = 2;
    ASSERT_EQ(Read_Lines("4 0 0 3 0 1 0 2 0 0 0\n"), 0);
    EXPECT_FLOAT_EQ(ds->resav, 100.0f);
    EXPECT_TRUE(std::isfinite(ds->log_value_sum));
}

TEST_F(Data_Lines_Test, MalformedDataLines)
{
    const std::string good = "4 0 0 3 0 1 0 2 0 100\n4 0 0 6 0 2 0 4 0 80\n";
    struct Row {
        const char* name;
        int array2;
        std::string text;
        int result;
        const char* box;
    };
    const Row rows[] = {
        {"bad count", 5, "5 0 0 3 0 1 0 2 0 100\n", 1,
         "Data Error: Error in data point 1!\nNumber of electrodes is 5.\nThere can only be 2 to 4 electrodes."},
        {"vector count of 2", 16, "2 0 0 1 0 2 1 5 6\n", 1,
         "Data Error: Error in data point 1! Number of electrodes is 2. A vector array must have at least 3 "
         "electrodes with 2 potential electrodes."},
        {"C1 on C2", 5, "4 1 0 1 0 2 0 3 0 100\n", 1,
         "Data Error: Error in data point 1!\nThe C1 and C2 electrodes have the same locations.\nLine 1 places both "
         "at 1, 0.\nSurface electrodes are placed by x and y alone: electrodes below one another in a borehole need "
         "their depths in the point electrode list."},
        {"C1 on P1", 5, "4 0 0 3 0 0 0 2 0 100\n", 1,
         "Data Error: The C1 and P1 electrodes for data point\nnumber 1 are at the same location!\nPlease check your "
         "data file.\nThe location of the electrodes are 0.00,0.00  0.00,0.00"},
        {"words are skipped", 5, "4 C 0 0 C 3 0 P 1 0 P 2 0 rho 100\n4 0 0 6 0 2 0 4 0 80\n", 0, ""},
        {"cut off", 5, "4 0 0 3 0 1 0 2 0 100\n4 0 0 6\n", 1,
         "File format error: The data file ends at line 2 before the data line is complete."},
        {"empty", 5, "", 1, "File format error: The data file ends at line 1 before the data line is complete."},
    };
    for (const bool crlf : {false, true}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.name) + (crlf ? " CR LF" : " LF"));
            Describe(11, r.array2, 2);
            EXPECT_EQ(Read_Lines(crlf ? Crlf(r.text) : r.text), r.result);
            if (r.result)
                EXPECT_EQ(Last_Box_Text(), r.box);
            else
                EXPECT_FLOAT_EQ(Point(1).value, 80);
        }
    }
    // Every cut between two numbers of a good file is refused, never read as zeros.
    for (size_t cut = 0; cut + 1 < good.size(); ++cut) {
        if (good[cut] != ' ' && good[cut] != '\n') continue;
        SCOPED_TRACE("cut at " + std::to_string(cut));
        Describe(11, 5, 2);
        EXPECT_EQ(Read_Lines(good.substr(0, cut)), 1);
        EXPECT_EQ(Last_Box_Text().rfind("File format error: The data file ends at line", 0), 0u);
    }
}

// A time-lapse line refused for a value of a further series says its data point, its line
// and what stands there, instead of taking the next number (the next line's electrode count)
// in its place. Words before a value are skipped as on every data line, and data lines that
// run on over two lines are read as before.
TEST_F(Data_Lines_Test, RefusedTimeLapseLinesSayTheirLine)
{
    struct Row {
        const char* name;
        bool errors;
        std::string text;
        const char* box; // "" for a file that is read
    };
    const Row rows[] = {
        {"a star for a value", false, "4 0 0 3 0 1 0 2 0 100 90 80\n4 0 0 6 0 2 0 4 0 80 70 *\n",
         "Data Error: Error in data point 2!\nLine 2 holds \"*\" where the value of time series 3 must stand:\n4 0 "
         "0 6 0 2 0 4 0 80 70 *\nA missing value of a time series is written 0."},
        {"a value left out", false, "4 0 0 3 0 1 0 2 0 100 90\n4 0 0 6 0 2 0 4 0 80 70 60\n",
         "Data Error: Error in data point 1!\nLine 1 ends before the value of time series 3:\n4 0 0 3 0 1 0 2 0 100 "
         "90\nEvery time series needs its value on the data line; a missing value is written 0."},
        {"the last line's value left out, the trailing 0 lines after it", false,
         "4 0 0 3 0 1 0 2 0 100 90 80\n4 0 0 6 0 2 0 4 0 80 70\n0\n0\n",
         "Data Error: Error in data point 2!\nLine 2 ends before the value of time series 3:\n4 0 0 6 0 2 0 4 0 80 "
         "70\nEvery time series needs its value on the data line; a missing value is written 0."},
        // The word is skipped: the line then holds one value too few.
        {"a word for a value", false, "4 0 0 3 0 1 0 2 0 100 n/a 80\n4 0 0 6 0 2 0 4 0 80 70 60\n",
         "Data Error: Error in data point 1!\nLine 1 ends before the value of time series 3:"},
        {"a word for the last value", false, "4 0 0 3 0 1 0 2 0 100 90 NaN\n4 0 0 6 0 2 0 4 0 80 70 60\n",
         "Data Error: Error in data point 1!\nLine 1 holds \"NaN\" where the value of time series 3 must stand:"},
        {"a star for an error", true, "4 0 0 3 0 1 0 2 0 100 5 90 * 80 4\n4 0 0 6 0 2 0 4 0 80 4 70 3 60 3\n",
         "Data Error: Error in data point 1!\nLine 1 holds \"*\" where the error of time series 2 must stand:"},
        {"0 for a missing value", false, "4 0 0 3 0 1 0 2 0 100 0 80\n4 0 0 6 0 2 0 4 0 80 70 60\n", ""},
        {"words before the values", false, "4 0 0 3 0 1 0 2 0 rho 100 90 80\n4 0 0 6 0 2 0 4 0 80 70 60\n", ""},
        {"data lines run on", false, "4 0 0 3 0 1 0 2 0 100 90\n80\n4 0 0 6 0 2 0 4 0 80 70\n60\n", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Describe(11, 5, 2, 3);
        ds->data_error_present = r.errors ? 1 : 0;
        const int result = Read_Lines(r.text);
        if (*r.box) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(Last_Box_Text().rfind(r.box, 0), 0u) << Last_Box_Text();
        } else {
            EXPECT_EQ(result, 0) << Last_Box_Text();
            EXPECT_FLOAT_EQ(ds->data_point[4].value, 80);
            EXPECT_FLOAT_EQ(ds->data_point[5].value, 60);
        }
    }
}

// The echo of a line, made only when asked for: positions and values with three decimals,
// IP values in the shortest form or "*", and the 1,000-character close of the text.
TEST_F(Data_Lines_Test, EchoTextOfTheNumbersRead)
{
    Describe(11, 1, 1);
    ds->Data_ip.typeip = 1;
    for (const char* ip : {"0.25", "*"}) {
        Load(std::string("0 0 6 0 2.0004 0 4 0 12.5 ") + ip + "\n");
        ds->data_point[0].num_elec = 4;
        Data_Line_Echo echo;
        ASSERT_EQ(Get_Electrodes_Positions_Data_Point(*ds, echo, 0), 0);
        Get_Resistivity_Data_Point(*ds, echo, 0);
        Get_IP_Data_Point(*ds, echo, 0);
        EXPECT_EQ(Data_Line_Echo_Text(echo),
                  std::string(" 0.000 0.000 6.000 0.000 2.000 0.000 4.000 0.000 12.500 ") + ip);
        EXPECT_EQ(echo.cut, 0);
    }

    Data_Line_Echo echo;
    std::string expected;
    for (int i = 0; i < 200; ++i) Echo_Number(echo, 1.5, Echo_Fixed);
    for (int i = 0; i < 167; ++i) expected += " 1.500"; // the number that reaches 1,000 is the last
    EXPECT_EQ(Data_Line_Echo_Text(echo), expected);

    // A number that passes the end of the text is cut at 1,023 characters.
    echo.count = 160;
    Echo_Number(echo, 1e300, Echo_Fixed);
    Echo_Number(echo, 2, Echo_Shortest);
    char big[400];
    std::snprintf(big, sizeof big, " %.3f", 1e300);
    expected = expected.substr(0, 960) + std::string(big).substr(0, 1023 - 960);
    EXPECT_EQ(Data_Line_Echo_Text(echo), expected);
}
