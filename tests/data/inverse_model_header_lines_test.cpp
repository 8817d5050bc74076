// The data-line readers of an inverse-model file's header: values as stored, geometric
// factors from the positions (closed forms of the standard arrays and of buried pairs), IP
// with its missing mark, time series, vector arrays, refusals of malformed lines, and a
// round trip through the data-file writer.
#include "test_folders.h"
#include "core/geometric_factors.h"
#include "data/strict_list_reader.h"
#include "data/survey_cursor.h"
#include "data_lines_fixture.h"
#include "results/data_file_writer.h"
#include "survey_file_text.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

constexpr double Pi = 3.14159265358979;

class Inverse_Header_Test : public Data_Lines_Test {
protected:
    // Reads `mdata` data points from `text` as the inverse-model reader does; the first
    // non-zero code.
    int Read_Points(const std::string& text, int buried = 0)
    {
        Load(text);
        Clear_Message_Box_Transcript();
        Reset_Strict_Fault(*ds);
        ds->Data_ip.ip_valid_max = -1e7f;
        ds->Data_ip.ip_valid_min = 1e7f;
        for (int i = 0; i < ds->mdata; ++i)
            if (int r = Read_Data_Point_Inverse_File(*ds, i, buried)) return r;
        return 0;
    }

    void Fresh()
    {
        TearDown();
        SetUp();
    }
};

TEST_F(Inverse_Header_Test, EveryElectrodeCountGivesItsClosedFormFactor)
{
    struct Row {
        const char* name;
        int array, array2, resistance;
        const char* line;
        int num_elec;
        double value, k;
    };
    const Row rows[] = {
        {"general, two electrodes", 11, 3, 0, "2 0 0 3 0 -5\n", 2, -5, 2 * Pi * 3},
        {"general, three electrodes", 11, 3, 0, "3 0 0 2 0 4 0 7\n", 3, 7, 8 * Pi},
        {"general, Wenner a = 2", 11, 3, 0, "4 0 0 6 0 2 0 4 0 9\n", 4, 9, 4 * Pi},
        {"resistance kept as read", 11, 3, 1, "4 0 0 6 0 2 0 4 0 0.25\n", 4, 0.25, 4 * Pi},
        {"pole-pole", 4, 0, 0, "0 0 3 4 12\n", 2, 12, 10 * Pi},
        {"pole-dipole", 6, 0, 0, "0 0 2 0 4 0 7\n", 3, 7, 8 * Pi},
        {"Wenner", 1, 0, 0, "0 0 6 0 2 0 4 0 -9\n", 4, -9, 4 * Pi},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Describe(r.array, r.array2, 1);
        ds->resistance = r.resistance;
        ASSERT_EQ(Read_Points(r.line), 0) << Last_Box_Text();
        EXPECT_EQ(Point(0).num_elec, r.num_elec);
        EXPECT_EQ(Point(0).value, float(r.value));
        EXPECT_NEAR(Point(0).gfac, r.k, 1e-6 * r.k);
        EXPECT_EQ(ds->value_valid_flag[0], 1);
        EXPECT_FALSE(Number_Ahead(*ds)); // the whole line and nothing more
    }
}

TEST_F(Inverse_Header_Test, BuriedElectrodesAddTheirImageTerms)
{
    // Two electrodes 1 deep, 3 apart: only the C1-P1 pair, r = 3 and r' = sqrt(13).
    Describe(11, 3, 1);
    ds->num_subsurface_elecs = 2;
    ASSERT_EQ(Read_Points("2 0 0 1 3 0 1 10\n"), 0) << Last_Box_Text();
    EXPECT_EQ(ds->elec_z_given, 1);
    EXPECT_EQ(Point(0).zp1, 1);
    EXPECT_NEAR(Point(0).gfac, 4 * Pi / (1 / 3.0 + 1 / std::sqrt(13.0)), 1e-6);

    // Wenner a = 2 at depth 1: the four pairs, each with its image.
    Describe(11, 3, 1);
    ds->num_subsurface_elecs = 4;
    ASSERT_EQ(Read_Points("4 0 0 1 6 0 1 2 0 1 4 0 1 10\n"), 0) << Last_Box_Text();
    const double t = 2 * (0.5 + 1 / std::sqrt(8.0)) - 2 * (0.25 + 1 / std::sqrt(20.0));
    EXPECT_NEAR(Point(0).gfac, 4 * Pi / t, 1e-6);

    // The caller's buried flag with every electrode on the surface: each image coincides
    // with its electrode, and the factor is the surface one.
    Describe(11, 3, 1);
    ASSERT_EQ(Read_Points("4 0 0 6 0 2 0 4 0 9\n", 1), 0) << Last_Box_Text();
    EXPECT_NEAR(Point(0).gfac, 4 * Pi, 1e-6);
}

TEST_F(Inverse_Header_Test, TimeSeriesCopyTheFirstAndKeepOnlyMagnitudes)
{
    Describe(11, 3, 2, 3);
    ds->data_error_present = ds->ip_error_present = 1;
    ASSERT_EQ(Read_Points("4 0 0 6 0 2 0 4 0  -5 0.5  -7 -0.7  8 0.8\r\n"
                          "4 1 0 7 0 3 0 5 0  10 -1  0 0  12 1.2\r\n"),
              0)
        << Last_Box_Text();
    EXPECT_EQ(Point(0).value, -5.0f); // the first series keeps its sign
    EXPECT_EQ(Point(0).value_err, 0.5f);
    EXPECT_EQ(Point(2).value, 7.0f);
    EXPECT_EQ(Point(2).value_err, 0.7f);
    EXPECT_EQ(Point(2).xc2, 6);
    EXPECT_EQ(Point(2).num_elec, 4);
    EXPECT_EQ(Point(4).value, 8.0f);
    EXPECT_EQ(Point(1).value_err, 1.0f);
    EXPECT_EQ(Point(3).value, 0.0f);
    EXPECT_EQ(Point(5).value, 12.0f);
    EXPECT_EQ(Point(5).xc1, 1);
    for (int r = 0; r < 6; ++r) EXPECT_EQ(ds->value_valid_flag[r], 1) << r;
}

TEST_F(Inverse_Header_Test, IpValuesMissingMarksAndValidRange)
{
    Describe(11, 3, 4);
    ds->Data_ip.typeip = 1;
    ds->data_error_present = ds->ip_error_present = 1;
    ASSERT_EQ(Read_Points("4 0 0 6 0 2 0 4 0  100 1  15 2\n"
                          "4 0 0 6 0 2 0 4 0  100 1  * 2\n"
                          "4 0 0 6 0 2 0 4 0  100 1  901 2\n"
                          "4 0 0 6 0 2 0 4 0  100 1  -20 2\n"),
              0)
        << Last_Box_Text();
    EXPECT_NEAR(Point(0).ip, 0.015f, 1e-7);
    EXPECT_NEAR(Point(0).ip_err, 0.002f, 1e-7);
    EXPECT_EQ(ds->ip_read_store[0], 15.0f);
    EXPECT_EQ(Point(0).ip_raw, 15.0f);
    // The missing mark: 0.901 everywhere, still flagged valid; as a run writes it too.
    EXPECT_EQ(Point(1).ip, 0.901f);
    EXPECT_EQ(ds->ip_read_store[1], 0.901f);
    EXPECT_EQ(ds->ip_valid_flag[1], 1);
    EXPECT_EQ(Point(2).ip, 0.901f);
    EXPECT_NEAR(Point(3).ip, -0.02f, 1e-7);
    EXPECT_EQ(ds->Data_ip.ip_valid_min, -20.0f);
    EXPECT_EQ(ds->Data_ip.ip_valid_max, 15.0f);
    // 1.5 internal is no IP value to the single reader; a line that gives one is no line a
    // run writes, and the line reader refuses it.
    Data_Line_Echo echo;
    Load("100 1 1500 2\n");
    Get_Resistivity_Data_Array(*ds, echo, 2);
    Get_IP_Data_Array(*ds, echo, 2);
    EXPECT_EQ(Point(2).ip, 0.901f);
    EXPECT_EQ(ds->ip_read_store[2], 1500.0f);
    Describe(11, 3, 1);
    ds->Data_ip.typeip = 1;
    EXPECT_EQ(Read_Points("4 0 0 6 0 2 0 4 0  100  1500\n"), 1);
    EXPECT_STREQ(ds->text_fault.what, "an observed IP value of 1500 for data point 1");
    Describe(11, 3, 4);
    ds->Data_ip.typeip = 1;
    ds->data_error_present = ds->ip_error_present = 1;
    // The readers return what they read: the value, and the IP value in the file's unit.
    echo = Data_Line_Echo{};
    Load("250 1 -12.5 2\n"); // with their errors
    EXPECT_EQ(Get_Resistivity_Data_Array(*ds, echo, 3), 250.0f);
    EXPECT_EQ(Get_IP_Data_Array(*ds, echo, 3), -12.5f);
    EXPECT_NEAR(Point(3).ip, -0.0125f, 1e-7);
    EXPECT_EQ(echo.cut, 0);

    // A metal factor takes the resistivity of its own line.
    Describe(11, 3, 1);
    ds->Data_ip.typeip = 2;
    ASSERT_EQ(Read_Points("4 0 0 6 0 2 0 4 0 200 50\n"), 0);
    EXPECT_NEAR(Point(0).ip, 0.1f, 1e-7);

    // Further series: an invalid value clears its record's flag, a missing one keeps it.
    Describe(11, 3, 2, 2);
    ds->Data_ip.typeip = 1;
    ds->data_error_present = ds->ip_error_present = 1;
    ASSERT_EQ(Read_Points("4 0 0 6 0 2 0 4 0  100 1 110 1  15 2 20 3\n"
                          "4 1 0 7 0 3 0 5 0  100 1 120 1  * 2 * 3\n"),
              0)
        << Last_Box_Text();
    Load("15 2 2000 3\n");
    echo = Data_Line_Echo{};
    Get_IP_Data_Array(*ds, echo, 0);
    EXPECT_EQ(Point(2).ip, 0.901f);
    EXPECT_EQ(ds->ip_valid_flag[2], 0);
    EXPECT_NEAR(Point(2).ip_err, 0.003f, 1e-7);
    EXPECT_EQ(Point(3).ip, 0.901f);
    EXPECT_EQ(ds->ip_valid_flag[3], 1);
    EXPECT_EQ(ds->ip_valid_flag[0], 1);
    EXPECT_EQ(Point(1).ip, 0.901f);
    // A further series' value or IP value that no run writes refuses the line.
    EXPECT_EQ(Read_Points("4 0 0 6 0 2 0 4 0  100 1 2e10 1  15 2 20 3\n"), 1);
    EXPECT_STREQ(ds->text_fault.what, "an observed value of 2e+10 for data point 1");
    EXPECT_EQ(Read_Points("4 0 0 6 0 2 0 4 0  100 1 110 1  15 2 2000 3\n"), 1);
    EXPECT_STREQ(ds->text_fault.what, "an observed IP value of 2000 for data point 1");
}

TEST_F(Inverse_Header_Test, VectorArraysReadComponentsAndTakeTheInverseAmplitude)
{
    // C1 at the origin, P1-P2 along x and P1-P3 along y: perpendicular dipoles, so the
    // amplitude is sqrt(L^2 + M^2) of the two inverse factors.
    Describe(11, 16, 1);
    ds->spxx = 2;
    ds->Data_ip.typeip = 1;
    ds->Vector_para.vector_data_type = 2;
    ASSERT_EQ(Read_Points("3 0 0 1 0 2 0 1 1  1.5 2.5  40 0.6  30 20 15 0.25\n"), 0) << Last_Box_Text();
    const Data_Point& d = Point(0);
    EXPECT_EQ(d.comp1, 3.0f); // per unit length in the file
    EXPECT_EQ(d.comp2, 5.0f);
    EXPECT_EQ(d.value, 40.0f);
    EXPECT_EQ(d.ratio, 0.6f);
    EXPECT_EQ(d.comp1_ip, 30.0f); // as stored
    EXPECT_EQ(d.comp2_ip, 20.0f);
    EXPECT_NEAR(d.ip, 0.015f, 1e-7);
    EXPECT_EQ(d.ratio_ip, 0.25f);
    EXPECT_NEAR(d.dipole_angle, Pi / 2, 1e-6);
    const double L = (1 - 0.5) / (2 * Pi), M = (1 - 1 / std::sqrt(2.0)) / (2 * Pi);
    EXPECT_NEAR(d.gfac, 1 / std::sqrt(L * L + M * M), 1e-4);

    // With errors, each component's error is per unit length as well; IP errors as stored.
    Describe(11, 16, 1);
    ds->spxx = 2;
    ds->Data_ip.typeip = 1;
    ds->Vector_para.vector_data_type = 2;
    ds->data_error_present = ds->ip_error_present = 1;
    ASSERT_EQ(Read_Points("3 0 0 1 0 2 0 1 1  1.5 0.1 2.5 0.2  40 -4 0.6 -0.06  30 3 20 2 15 1.5 0.25 0.5\n"), 0)
        << Last_Box_Text();
    EXPECT_EQ(Point(0).comp1_err, 0.2f);
    EXPECT_EQ(Point(0).comp2_err, 0.4f);
    EXPECT_EQ(Point(0).value_err, 4.0f);
    EXPECT_EQ(Point(0).ratio_err, 0.06f);
    EXPECT_EQ(Point(0).comp1_ip_err, 3.0f);
    EXPECT_EQ(Point(0).comp2_ip_err, 2.0f);
    EXPECT_NEAR(Point(0).ip_err, 0.0015f, 1e-7);
    EXPECT_EQ(Point(0).ratio_ip_err, 0.5f);
    EXPECT_FALSE(Number_Ahead(*ds));

    // Two component values only: the value and the ratio.
    Describe(11, 16, 1);
    ASSERT_EQ(Read_Points("3 0 0 1 0 2 0 1 1  40 0.6\n"), 0) << Last_Box_Text();
    EXPECT_EQ(Point(0).value, 40.0f);
    EXPECT_EQ(Point(0).ratio, 0.6f);
    EXPECT_EQ(Point(0).comp1, 0.0f);
}

TEST_F(Inverse_Header_Test, UserGivenFactorIsReadNotComputed)
{
    Describe(11, 3, 1);
    ds->spxx = 2;
    ds->Model_grid.geofac_type = 2;
    ASSERT_EQ(Read_Points("4 0 0 6 0 2 0 4 0 9 12.5\n"), 0) << Last_Box_Text();
    EXPECT_NEAR(Point(0).gfac, 2 / 12.5, 1e-12);
}

TEST_F(Inverse_Header_Test, PositionsWithoutAFiniteFactorGiveNone)
{
    struct Row {
        const char* name;
        int num_elec, buried;
        double c1[3], c2[3], p1[3], p2[3];
    };
    const Row rows[] = {
        {"current on potential electrode", 2, 0, {1, 1, 0}, {}, {1, 1, 0}, {}},
        {"buried and coinciding", 2, 1, {1, 1, 2}, {}, {1, 1, 2}, {}},
        {"terms that cancel", 4, 0, {0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {1, -1, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Describe(11, 3, 1);
        Data_Point& d = ds->data_point[0];
        d.num_elec = r.num_elec;
        d.xc1 = r.c1[0], d.yc1 = r.c1[1], d.zc1 = r.c1[2];
        d.xc2 = r.c2[0], d.yc2 = r.c2[1], d.zc2 = r.c2[2];
        d.xp1 = r.p1[0], d.yp1 = r.p1[1], d.zp1 = r.p1[2];
        d.xp2 = r.p2[0], d.yp2 = r.p2[1], d.zp2 = r.p2[2];
        d.gfac = 7;
        EXPECT_EQ(Calculate_Geometric_Factor_Image(*ds, 0, r.buried), 1);
        EXPECT_EQ(d.gfac, 0);
    }
    // A vector point whose potential electrodes coincide has no amplitude.
    Describe(11, 16, 1);
    Data_Point& d = ds->data_point[0];
    d = Data_Point{};
    d.num_elec = 3;
    d.xp1 = d.xp2 = d.xp3 = 1;
    EXPECT_EQ(Calculate_Geometric_Factor_Image(*ds, 0, 0), 1);
    EXPECT_EQ(d.gfac, 0);
}

TEST_F(Inverse_Header_Test, NumberScannerWithMissingMark)
{
    struct Row {
        const char* text;
        int64_t start;
        int result;
        float value;
        int64_t end;
    };
    const Row rows[] = {
        {"  12.5 x", 0, 0, 12.5f, 6},
        {"ab -3e2\n", 0, 0, -300.0f, 7},
        {" * 4", 0, 1, 0.901f, 2},
        {"12* 4", 0, 1, 0.901f, 3},
        {"12\r\n", 3, 0, 0.0f, 3}, // within one byte of the end: nothing read
        {"abc", 0, 0, 0.0f, 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        int64_t cursor = r.start;
        float out = -1;
        EXPECT_EQ(get_next_number(r.text, cursor, int64_t(std::strlen(r.text)), out, 0.901f), r.result);
        EXPECT_EQ(out, r.value);
        EXPECT_EQ(cursor, r.end);
    }
    ds->cpoint = 99;
    ds->max_line_length = 12;
    Initialise_Read_Buffer(*ds);
    EXPECT_EQ(ds->cpoint, 0);
    EXPECT_EQ(ds->max_line_length, 260);
}

// A file cut before any of its fields is refused as cut off, at the line where it ends.
TEST_F(Inverse_Header_Test, LinesCutAtEveryFieldAreRefused)
{
    struct Layout {
        const char* name;
        int array, array2, ntime, typeip, errors, geofac_type, vector_type;
        const char* line;
    };
    const Layout layouts[] = {
        {"general, IP, errors, two series", 11, 3, 2, 1, 1, 0, 0, "4 0 0 6 0 2 0 4 0 100 1 110 1 15 2 * 3"},
        {"vector with components and IP", 11, 16, 1, 1, 0, 0, 2, "3 0 0 1 0 2 0 1 1 1.5 2.5 40 0.6 30 20 15 0.25"},
        {"pole-pole with its factor", 4, 0, 1, 0, 0, 2, 0, "0 0 3 4 12 62.8"},
    };
    for (const Layout& l : layouts) {
        for (const bool crlf : {false, true}) {
            const std::string eol = crlf ? "\r\n" : "\n";
            const std::string first = std::string(l.line) + eol;
            // Every prefix of the second line that ends before one of its fields.
            std::vector<size_t> cuts;
            const std::string second = l.line;
            for (size_t k = 0; k < second.size(); ++k)
                if (k == 0 || (second[k - 1] == ' ' && second[k] != ' ')) cuts.push_back(k);
            for (size_t cut : cuts) {
                const std::string text = first + second.substr(0, cut);
                SCOPED_TRACE(std::string(l.name) + (crlf ? " CR LF" : " LF") + ": \"" + text + "\"");
                Describe(l.array, l.array2, 2, l.ntime);
                ds->Data_ip.typeip = l.typeip;
                ds->data_error_present = ds->ip_error_present = l.errors;
                ds->Model_grid.geofac_type = l.geofac_type;
                ds->Vector_para.vector_data_type = l.vector_type;
                EXPECT_EQ(Read_Points(text), 1);
                const int line = cut == 0 ? 1 : 2;
                EXPECT_EQ(Last_Box_Text(), "File format error: The data file ends at line " + std::to_string(line) +
                                               " before the data line is complete.");
            }
            // The whole line is read.
            Describe(l.array, l.array2, 2, l.ntime);
            ds->Data_ip.typeip = l.typeip;
            ds->data_error_present = ds->ip_error_present = l.errors;
            ds->Model_grid.geofac_type = l.geofac_type;
            ds->Vector_para.vector_data_type = l.vector_type;
            EXPECT_EQ(Read_Points(first + second + eol), 0) << l.name << " " << Last_Box_Text();
        }
    }
}

TEST_F(Inverse_Header_Test, RefusedLinesNameTheirFault)
{
    struct Row {
        const char* name;
        int array2, nbatch;
        const char* text;
        const char* box;
    };
    const Row rows[] = {
        {"no electrode count", 3, 0, "four 0 0 6 0 2 0 4 0 9\n",
         "Data Error: Error in data point 1!\nNumber of electrodes is 0.\nThere can only be 2 to 4 electrodes."},
        {"five electrodes", 3, 0, "5 0 0 6 0 2 0 4 0 9\n",
         "Data Error: Error in data point 1!\nNumber of electrodes is 5.\nThere can only be 2 to 4 electrodes."},
        {"current electrodes together", 3, 0, "4 0 0 0 0 2 0 4 0 9\n",
         "Data Error: Error in data point 1!\nThe C1 and C2 electrodes have the same locations."},
        {"potential electrodes together", 3, 1, "4 0 0 6 0 2 0 2 0 9\n",
         "Data Error: Error in data point 1!\nThe P1 and P2 electrodes have the same locations."},
        {"vector with two electrodes", 16, 1, "2 0 0 1 0 2 0 9 1\n",
         "Data Error: Error in data point 1! Number of electrodes is 2. A vector array must have at least 3 "
         "electrodes with 2 potential electrodes."},
        {"word in a position", 3, 0, "4 0 0 6 0 2 0 abc 0 9\n",
         "File format error: The data file ends at line 1 before the data line is complete."},
        {"word for the value", 3, 0, "4 0 0 6 0 2 0 4 0 n/a\r\n",
         "File format error: The data file ends at line 1 before the data line is complete."},
        {"empty file", 3, 0, "", "File format error: The data file ends at line 1 before the data line is complete."},
        {"batch: no box", 3, 1, "5 0 0 6 0 2 0 4 0 9\n", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Describe(11, r.array2, 1);
        ds->nbatch = r.nbatch;
        EXPECT_EQ(Read_Points(r.text), 1);
        EXPECT_EQ(Last_Box_Text(), r.box);
    }
}

TEST_F(Inverse_Header_Test, PointsBeyondTheRecordsAreRefused)
{
    Describe(11, 3, 2000000, 2); // 4,000,000 records, room for 2,500,000
    Load("4 0 0 6 0 2 0 4 0 9\n");
    Clear_Message_Box_Transcript();
    EXPECT_EQ(Read_Data_Point_Inverse_File(*ds, 0, 0), 1);
    EXPECT_EQ(Last_Box_Text(),
              "Data Error: Error in data point 1!\nThe data set has room for 2500000 data records; the file needs "
              "4000000.");
    Data_Line_Echo echo;
    ds->Data_ip.typeip = 1;
    EXPECT_EQ(Get_Resistivity_Data_Array(*ds, echo, 0), 0.0f);
    EXPECT_EQ(ds->cpoint, 0); // nothing read
    Describe(11, 3, 1);
    ds->Data_ip.typeip = 1;
    EXPECT_EQ(Get_IP_Data_Array(*ds, echo, 1), 0.0f); // beyond mdata
    EXPECT_EQ(ds->cpoint, 0);
}

// A data set read from a survey file and written by the data-file writer reads back
// through these readers with the same electrodes, values and IP, and with the factors of
// the standard surface formula.
TEST_F(Inverse_Header_Test, DataFileWrittenByTheWriterReadsBack)
{
    Survey_Shape shape;
    std::string time_lapse = "Survey\n6,3\nNonuniform Grid\nX-location\n0\n2\n4\n6\n8\n10\nY-location\n0\n2\n4\n"
                             "11\n3\nType of data\n0\n36\nIP present\nChargeability\nmsec\n0.12,1.0\n"
                             "Time lapse data\nType\n1\nNumber of time sections\n3\nTime unit\nDays\n"
                             "Series 2\n2.5\nSeries 3\n7.25\nError estimate present\nType\n0\n";
    for (int i = 0; i < 36; ++i) {
        char b[200];
        std::snprintf(b, sizeof b, "4 %d 0 %d 0 %d 2 %d 2  %.2f 0.5 %.2f 0.5 %.2f 0.5  %s 1.5 16.25 1.5 17.5 1.5\n",
                      i % 4, i % 4 + 6, i % 4 + 2, i % 4 + 4, 40.5 + i, 41.5 + i, 42.5 + i,
                      i == 7 ? "*" : "15.125");
        time_lapse += b;
    }
    time_lapse += "0\n0\n0\n0\n0\n";
    const std::string surveys[] = {Survey_File_Text(shape), time_lapse};
    const auto folder = std::filesystem::path(Private_Temp_Dir()) / "inverse_header";
    std::filesystem::create_directories(folder);

    for (const std::string& survey : surveys) {
        Fresh();
        Load(survey);
        ASSERT_EQ(Read_Survey(), 0) << Last_Box_Text();
        struct Expected {
            int num_elec;
            double x[4], y[4];
            float value, value_err, ip;
        };
        std::vector<Expected> expected;
        const int64_t records = int64_t(ds->mdata) * ds->ntime;
        for (int64_t r = 0; r < records; ++r) {
            const Data_Point& d = ds->data_point[r];
            expected.push_back({d.num_elec,
                                {Restore_X_Position(*ds, d.xc1), Restore_X_Position(*ds, d.xc2),
                                 Restore_X_Position(*ds, d.xp1), Restore_X_Position(*ds, d.xp2)},
                                {Restore_Y_Position(*ds, d.yc1), Restore_Y_Position(*ds, d.yc2),
                                 Restore_Y_Position(*ds, d.yp1), Restore_Y_Position(*ds, d.yp2)},
                                d.value,
                                d.value_err,
                                d.ip});
        }
        const int errors = ds->data_error_present;
        char path[1024];
        std::snprintf(path, sizeof path, "%s", (folder / "written.dat").c_str());
        ASSERT_EQ(ds->File_Save(path), 0) << Last_Box_Text();
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();

        Fresh();
        Load(text.str());
        Initialise_Read_Buffer(*ds);
        ASSERT_EQ(Read_Header(), 0) << Last_Box_Text();
        ASSERT_EQ(int64_t(ds->mdata) * ds->ntime, records);
        const int buried = Set_Has_Subsurface_Electrodes(*ds);
        for (int i = 0; i < ds->mdata; ++i)
            ASSERT_EQ(Read_Data_Point_Inverse_File(*ds, i, buried), 0) << "point " << i + 1 << ": " << Last_Box_Text();
        for (int64_t r = 0; r < records; ++r) {
            SCOPED_TRACE("record " + std::to_string(r));
            const Data_Point& d = ds->data_point[r];
            const Expected& e = expected[size_t(r)];
            ASSERT_EQ(d.num_elec, e.num_elec);
            // The survey reader normalises the positions of the first series only.
            const Expected& p = expected[size_t(r % ds->mdata)];
            const double x[4] = {d.xc1, d.xc2, d.xp1, d.xp2}, y[4] = {d.yc1, d.yc2, d.yp1, d.yp2};
            for (int k = 0; k < 4; ++k) {
                EXPECT_NEAR(x[k], p.x[k], 1e-3) << "electrode " << k;
                EXPECT_NEAR(y[k], p.y[k], 1e-3) << "electrode " << k;
            }
            EXPECT_NEAR(d.value, e.value, 1e-4 * std::fabs(e.value));
            if (errors) {
                EXPECT_NEAR(d.value_err, e.value_err, 1e-4);
            }
            EXPECT_NEAR(d.ip, e.ip, 1e-5);
            EXPECT_EQ(ds->ip_valid_flag[r], 1);
            if (r < ds->mdata) {
                const double k = geometric_factor_surface(d.num_elec, d.xc1, d.yc1, d.xc2, d.yc2, d.xp1, d.yp1,
                                                          d.xp2, d.yp2);
                EXPECT_NEAR(d.gfac, k, 1e-6 * k);
                // The IP value as the file gave it, in the file's unit.
                const float file_ip = e.ip == 0.901f ? 0.901f : convert_ip_to_data(ds->Data_ip, e.ip, e.value);
                EXPECT_NEAR(ds->ip_read_store[r], file_ip, 1e-3);
            }
        }
        // The data lines were read to their end and no further.
        char line[260];
        Peek_Line(*ds, line);
        EXPECT_STREQ(line, &survey == &surveys[0] ? "Topography present" : "0");
    }
}

} // namespace
