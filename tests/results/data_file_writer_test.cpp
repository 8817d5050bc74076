// The survey data-file writer: files read, written and read again give the same data set,
// and a file written from that data set is the same file.
//
// Every file is read by the program's own readers in the order of the parse, from the title
// to the global coordinates, so a section the writer words differently from what a reader
// looks for shows up as a changed data set.
#include "test_folders.h"
#include "file_size_limit.h"
#include "work_files.h"
#include "data/data_checks.h"
#include "data/survey_cursor.h"
#include "results/data_file_writer.h"
#include "tests/data/survey_fixture.h"
#include "tests/data/survey_layouts.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <utility>
#include <vector>

namespace {

using namespace Survey_Layouts;

class Data_File_Writer_Test : public Survey_Test {
protected:
    std::filesystem::path folder;

    void SetUp() override
    {
        Survey_Test::SetUp();
        folder = std::filesystem::path(Private_Temp_Dir()) / "writer_files";
        std::filesystem::create_directories(folder);
    }

    void Fresh()
    {
        TearDown();
        Survey_Test::SetUp();
    }

    // Reads a whole file as the parse would, up to the geometric factors (a file of
    // resistances gets them from its conversion, one of apparent resistivities only there),
    // and fills the missing values of time series.
    void Read_File(const std::string& text)
    {
        Load(text);
        ASSERT_EQ(Read_Survey(), 0) << Last_Box_Text();
        ASSERT_EQ(ds->Sort_Data_Set(), 0) << Last_Box_Text();
        Calculate_Geometric_Factors(*ds);
        Compute_Missing_Data_Points(*ds);
    }

    std::string Write(const char* name)
    {
        char path[1024];
        std::snprintf(path, sizeof path, "%s", (folder / name).c_str());
        EXPECT_EQ(ds->File_Save(path), 0) << Last_Box_Text();
        EXPECT_EQ(std::string(path), (folder / name).replace_extension(".dat").string());
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(Data_File_Writer_Test, EveryLayoutReadWrittenAndReadAgainIsTheSame)
{
    for (const Layout& layout : Layouts()) {
        SCOPED_TRACE(layout.name);
        Fresh();
        Read_File(layout.text);
        if (HasFatalFailure()) return;
        const Snapshot first = Take(*ds);
        const std::string written = Write("first.xyz");

        Fresh();
        Read_File(written);
        if (HasFatalFailure()) return;
        const Snapshot second = Take(*ds);
        EXPECT_EQ(Write("second.dat"), written);

        ASSERT_EQ(first.size(), second.size());
        for (size_t k = 0; k < first.size(); ++k) {
            ASSERT_EQ(first[k].first, second[k].first);
            // Sections computed at read time (resampled boundaries) keep the three decimals
            // of the file's format, in file units.
            const double format = first[k].first.rfind("boundary", 0) == 0 ? 0.0005 / ds->spxx : 0.0;
            ASSERT_NEAR(first[k].second, second[k].second, 1e-4 * std::max(1.0, std::fabs(first[k].second)) + format)
                << first[k].first;
        }
    }
}

TEST_F(Data_File_Writer_Test, HeaderBlocksAreWrittenAsTheReaderLooksForThem)
{
    const auto layouts = Layouts();
    Read_File(layouts[4].text); // time-lapse IP with errors
    const std::string text = Write("lapse");
    // The time-lapse block (with its type as read) before the error block.
    EXPECT_NE(text.find("IP present\nChargeability\nmsec\n   0.1200,   1.0000\nTime lapse data\nType of time lapse data "
                        "(0=static,1=dynamic)\n1\nNumber of time sections\n3\nTime unit\nDays\nTime series 2\n2.50\n"
                        "Time series 3\n7.25\nError estimate for data present\n"),
              std::string::npos)
        << text;
    // The missing resistivity stays missing, the missing IP value keeps its mark.
    EXPECT_NE(text.find("      0.000      0.50000"), std::string::npos);
    EXPECT_NE(text.find("           * "), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 12), "0\n0\n0\n0\n0\n\n\n");

    Fresh();
    Read_File(layouts[3].text); // Wenner beta arrangement keeps its file number
    EXPECT_NE(Write("beta").find("\n11\n4\nType of data (0=Apparent Resistivity,1=Resistance)\n0\n"), std::string::npos);
}

TEST_F(Data_File_Writer_Test, TrailingSectionsFollowTheReadersGrammar)
{
    Read_File(Layouts()[0].text);
    ds->spxx = 1; // normalised units are file units here
    ds->Data_ip.typeip = 0;
    Fix_Regions& fix = ds->Fix_regions;
    fix.nfix = 1;
    fix.x[0] = 0.5, fix.y[0] = 0.25, fix.z[0] = 0, fix.x[1] = 2, fix.y[1] = 1, fix.z[1] = 1.5;
    fix.resistivity[0] = 150, fix.weight[0] = 20;
    Underwater_Record& water = ds->Model_grid.Underwater;
    water.mode = 2, water.resistivity = 0.5f, water.x1 = 0, water.y1 = 0, water.x2 = 7, water.y2 = 2, water.elevation = 3;
    Sharp_Boundary& sharp = ds->Sharp_boundary;
    sharp.nregions = 2, sharp.group_fix = 1;
    sharp.fix[0] = 1, sharp.resistivity[0] = 50, sharp.group_weight[0] = 2;
    sharp.fix[1] = 1, sharp.resistivity[1] = 400, sharp.group_weight[1] = 1.5f;
    sharp.npoints[0] = 4;
    for (int k = 0; k < 4; ++k) sharp.x[k] = k, sharp.y[k] = k % 2, sharp.z[k] = 1 + 0.5 * k;
    Global_Coordinates& global = ds->Global_coordinates;
    global.present = 1, global.npoints = 3;
    const double lx[3] = {0, 10, 0}, ly[3] = {0, 0, 10};
    for (int k = 0; k < 3; ++k)
        global.local_x[k] = lx[k], global.local_y[k] = ly[k], global.global_x[k] = 1000 + lx[k],
        global.global_y[k] = 5000 + ly[k];
    const std::string text = Write("sections");
    const char* expected = "FIXED REGIONS\n1\nR\n"
                           "       0.500         0.250         0.000\n"
                           "       2.000         1.000         1.500\n150.000\n20.0\n"
                           "Underwater survey parameters\nResistivity of water layer\n0.50000\n"
                           "Rectangular limits of water layer\n       0.000,       0.000,       7.000,       2.000\n"
                           "Elevation of water surface\n       3.000\n"
                           "Type of geometric factor (1=surface,0=exact)\n0\n"
                           "Sharp layers present\nNumber of boundaries\n1\n"
                           "Boundary 1 parameters\nBoundary type\nLayer\nGroup weight\n2.0\n"
                           "Fix resistivity of model cells above boundary (0=No.1=Yes)\n1\nResistivity value\n50.000\n"
                           "Number of points on boundary\n4\nx and y and z coordinates of points\n"
                           "       0.000,       0.000,       1.000\n       1.000,       1.000,       1.500\n"
                           "       2.000,       0.000,       2.000\n       3.000,       1.000,       2.500\n"
                           "Fix resistivity of last region (0 or 1)\n1\nGroup weight\n1.50\nResistivity of region\n400.00\n"
                           "Global coordinates information present\n"
                           "Type of global coordinates information (0=point-to-point)\n0\nNumber of points\n3\n"
                           "              Local x-y                     Global x-y\n"
                           "        0.0000,        0.0000        1000.0000,     5000.0000\n"
                           "       10.0000,        0.0000        1010.0000,     5000.0000\n"
                           "        0.0000,       10.0000        1000.0000,     5010.0000\n"
                           "0\n0\n0\n0\n0\n\n\n";
    EXPECT_NE(text.find(expected), std::string::npos) << text;
}

TEST_F(Data_File_Writer_Test, AFileThatCannotBeCreatedIsReported)
{
    char path[1024];
    std::snprintf(path, sizeof path, "%s", (folder / "no_such_folder" / "x.inv").c_str());
    EXPECT_EQ(ds->File_Save(path), 1);
    EXPECT_EQ(Last_Box_Text(), "Message: Cannot create the file\n" + (folder / "no_such_folder" / "x.dat").string());
}

TEST_F(Data_File_Writer_Test, AFullDiskLeavesNoFileAndKeepsTheOldOne)
{
    Read_File(Layouts().front().text);
    if (HasFatalFailure()) return;
    const std::string old = (folder / "old.dat").string();
    std::ofstream(old) << "the file that was there\n";
    for (const std::string& name : {old, (folder / "new.dat").string()}) {
        SCOPED_TRACE(name);
        char path[1024];
        std::snprintf(path, sizeof path, "%s", name.c_str());
        {
            const File_Size_Limit full(200);
            EXPECT_EQ(ds->File_Save(path), 1);
        }
        EXPECT_EQ(Last_Box_Text(), "Message: Error in writing the file\n" + name + "\nThe file was not saved.");
        EXPECT_TRUE(No_Work_File_Beside(name));
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "new.dat"));
    std::ifstream in(old);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "the file that was there");
}

} // namespace
