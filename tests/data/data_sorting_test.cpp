// Data-point order, trimming, merging of repeats and the trimmed derived files.
#include "test_folders.h"
#include "data/data_checks.h"
#include "tests/data/survey_fixture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Lays out small data sets with known values, runs the sort, trim and merge routines on them and
// checks which records end up where. Series are stored one after another in blocks of mdata
// records, so each routine that drops points also has to move the later series.
class Data_Sorting_Test : public Survey_Test {
protected:
    // Data point i of every series with electrodes (c1, c2, p1, p2); the value of series j is
    // base + j.
    void Set_Point(int i, int n, int c1, int c2, int p1, int p2, float base)
    {
        // Point i of series j is record i + j * mdata: with mdata 3, point 1 of series 2 is record
        // 7. A test therefore sets mdata and ntime before it places points, and points placed
        // under an older mdata are no longer where the new one looks.
        for (int j = 0; j < ds->ntime; ++j) {
            Data_Point& d = ds->data_point[i + j * ds->mdata];
            // The whole record is cleared first, so a test that needs ratio, comp1 or a special ip
            // sets it after this call.
            d = Data_Point{};
            d.num_elec = n;
            d.nc1 = c1, d.nc2 = c2, d.np1 = p1, d.np2 = p2;
            d.xc1 = c1, d.xc2 = c2, d.xp1 = p1, d.xp2 = p2;
            d.value = base + j;
            d.value_err = 0.1f * (base + j);
            // Unlike the value and its error, the IP value takes no j and is the same in every
            // series.
            d.ip = 0.001f * base;
            ds->value_valid_flag[i + j * ds->mdata] = 1;
            ds->ip_valid_flag[i + j * ds->mdata] = 1;
        }
    }
};

TEST_F(Data_Sorting_Test, EqualKeysOfDifferentElectrodesAreSeparatedSoRepeatsStayTogether)
{
    // With 10 electrodes the key of (C2 1, P1 0, P2 0) equals that of (C2 0, P1 9, P2 2):
    // 1 x 101 = 9 x 11 + 2. The repeats of the first must still end up side by side.
    ds->num_point_elecs = 10;
    ds->mdata = 4;
    ds->ntime = 1;
    Set_Point(0, 4, 3, 1, 0, 0, 10);
    Set_Point(1, 4, 3, 0, 9, 2, 20);
    Set_Point(2, 4, 3, 1, 0, 0, 30);
    Set_Point(3, 2, 0, 0, 1, 0, 40);
    ASSERT_EQ(ds->Sort_Data_Set(), 0);
    EXPECT_FLOAT_EQ(ds->data_point[0].value, 40); // smallest key: C1 0, P1 1
    EXPECT_FLOAT_EQ(ds->data_point[1].value, 20); // equal keys: tuple order, P1 9 after C2 0
    EXPECT_FLOAT_EQ(ds->data_point[2].value, 10); // repeats in file order
    EXPECT_FLOAT_EQ(ds->data_point[3].value, 30);
    int32_t groups = 0;
    int32_t start[8] = {};
    EXPECT_EQ(Check_Repeated_Data_Sorted(*ds, groups, start), 1);
    EXPECT_EQ(groups, 3);
    // Groups count from 0 and points from 1: group 2 begins at point 3, and the entry after the
    // last group is mdata + 1 = 5, so a group's size is the difference of neighbours, here 5 - 3 =
    // 2.
    EXPECT_EQ(start[2], 3);
    EXPECT_EQ(start[3], 5);
}

TEST_F(Data_Sorting_Test, EverySeriesFollowsTheOrderOfTheFirst)
{
    ds->num_point_elecs = 6;
    ds->mdata = 3;
    ds->ntime = 3;
    Set_Point(0, 3, 2, 0, 3, 4, 100);
    Set_Point(1, 3, 0, 0, 1, 2, 200);
    Set_Point(2, 2, 1, 0, 5, 0, 300);
    // C1 is 2 here, the largest of the three, so this point sorts last and its flag must go from
    // record 3 to record 5.
    ds->value_valid_flag[0 + 3] = 0; // series 1 of the first point
    ASSERT_EQ(ds->Sort_Data_Set(), 0);
    const float first[3] = {200, 300, 100};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(ds->data_point[i + 3 * j].value, first[i] + j);
    EXPECT_EQ(ds->value_valid_flag[2 + 3], 0); // the flag moved with its record
    EXPECT_EQ(ds->value_valid_flag[0 + 3], 1);
}

TEST_F(Data_Sorting_Test, TrimmingKeepsTaggedPointsInEverySeries)
{
    ds->mdata = 50;
    ds->ntime = 1;
    for (int i = 0; i < 50; ++i) Set_Point(i, 2, 0, 0, i + 1, 0, 1.0f + i);
    uint8_t tags[50];
    std::fill(tags, tags + 50, 1);
    Trim_Data_Tag(*ds, tags, 0); // switched off: nothing
    EXPECT_TRUE(Message_Box_Transcript().empty());
    // All 50 points are tagged, so nothing is dropped, yet the change is still reported.
    Trim_Data_Tag(*ds, tags, 1);
    EXPECT_EQ(Last_Box_Text(), "Data Change: Number of data points reduced from 50 to 50.");
    EXPECT_EQ(ds->mdata, 50);

    // Ten points, three series; dropping point 0 must not overwrite a point still to move.
    ds->mdata = 10;
    // With 8 of 10 points kept, the block length shrinks too: point 1 of series 1 goes from record
    // 11 to record 8. Record 8 held point 8 of the first series, which must have gone to record 6
    // by then.
    ds->ntime = 3;
    for (int i = 0; i < 10; ++i) Set_Point(i, 2, 0, 0, i + 1, 0, 10.0f * (i + 1));
    std::fill(tags, tags + 10, 1);
    tags[0] = 0;
    tags[5] = 0;
    // With nbatch set the message is looked for among the text lines and not in a box.
    ds->nbatch = 1;
    Trim_Data_Tag(*ds, tags, 1);
    EXPECT_TRUE(Has_Text_Line("Number of data points reduced from 10 to 8."));
    ASSERT_EQ(ds->mdata, 8);
    const int kept[8] = {1, 2, 3, 4, 6, 7, 8, 9};
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 8; ++k) EXPECT_FLOAT_EQ(ds->data_point[k + 8 * j].value, 10.0f * (kept[k] + 1) + j);
    EXPECT_FLOAT_EQ(ds->value_min, 20);
    // The largest value kept is 102, in the third series; the range expected here is that of the
    // first series alone.
    EXPECT_FLOAT_EQ(ds->value_max, 100);
}

TEST_F(Data_Sorting_Test, RepeatsMergeIntoTheirAverageInEverySeries)
{
    ds->mdata = 4;
    ds->ntime = 2;
    ds->Data_ip.typeip = 1;
    Set_Point(0, 2, 0, 0, 1, 0, 10);
    Set_Point(1, 2, 0, 0, 1, 0, 20);
    Set_Point(2, 2, 0, 0, 1, 0, 30);
    Set_Point(3, 2, 0, 0, 2, 0, 50);
    // Counted as a number it would give (0.01 + 0.901 + 0.03) / 3 = 0.314 instead of the mean of
    // the other two, 0.02.
    ds->data_point[1].ip = 0.901f; // a missing IP value takes no part
    Remove_Repeated_Data(*ds);
    ASSERT_EQ(ds->mdata, 2);
    EXPECT_FLOAT_EQ(ds->data_point[0].value, 20);
    // The error is the plain mean of 1, 2 and 3; it is not reduced for the number of repeats.
    EXPECT_FLOAT_EQ(ds->data_point[0].value_err, 2);
    EXPECT_FLOAT_EQ(ds->data_point[0].ip, 0.02f);
    EXPECT_FLOAT_EQ(ds->data_point[1].value, 50);
    // Two points remain, so the second series now starts at record 2: (11 + 21 + 31) / 3 = 21.
    EXPECT_FLOAT_EQ(ds->data_point[2].value, 21); // second series of the merged point
    EXPECT_FLOAT_EQ(ds->data_point[3].value, 51);

    // Vector arrays: ratios are averaged like the values.
    ds->mdata = 2;
    ds->ntime = 1;
    ds->array = 11, ds->array2 = 16;
    Set_Point(0, 3, 0, 0, 1, 2, 10);
    Set_Point(1, 3, 0, 0, 1, 2, 30);
    ds->data_point[0].ratio = 1, ds->data_point[1].ratio = 3;
    ds->data_point[0].comp1 = 4, ds->data_point[1].comp1 = 8;
    Remove_Repeated_Data(*ds);
    EXPECT_EQ(ds->mdata, 1);
    EXPECT_FLOAT_EQ(ds->data_point[0].ratio, 2);
    EXPECT_FLOAT_EQ(ds->data_point[0].comp1, 6);
}

// Adds a folder to write to and three points in two series, with values 10, 20, 30 and 11, 21, 31.
// All three share their electrodes, so only the value tells which point was dropped.
class Trimmed_File_Test : public Data_Sorting_Test {
protected:
    std::filesystem::path folder;
    void SetUp() override
    {
        Data_Sorting_Test::SetUp();
        folder = std::filesystem::path(Private_Temp_Dir()) / "trim_files";
        std::filesystem::create_directories(folder);
        ds->Model_grid.ngridx = 2, ds->Model_grid.ngridy = 2;
        ds->Model_grid.xgrid[1] = ds->Model_grid.ygrid[1] = 1;
        ds->array = 11, ds->array2 = 0;
        ds->mdata = 3;
        ds->ntime = 2;
        for (int i = 0; i < 3; ++i) Set_Point(i, 2, 0, 0, 1, 0, 10.0f * (i + 1));
    }
    // A file that cannot be opened gives an empty string, so a search in the result then fails the
    // test.
    static std::string Read(const std::filesystem::path& p)
    {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(Trimmed_File_Test, OneUnusableRecordDropsItsDataPointFromEverySeries)
{
    // Only the last extension is replaced; the ".v2" belongs to the name and must survive.
    std::snprintf(ds->namefile, sizeof ds->namefile, "%s", (folder / "site.v2.dat").c_str());
    // Calculated values use the record order of the data: index 4 = 1 + 1 * 3 is point 1 of series
    // 1.
    const float calculated[6] = {10, 20, 30, 11, -1, 31}; // point 1 unusable in series 1
    // The answer has to be queued before the call that asks the question.
    Queue_Message_Box_Answer(Answer_Yes);
    EXPECT_EQ(ds->Save_Postive_App_Res(calculated), 0);
    const auto boxes = Message_Box_Transcript();
    ASSERT_EQ(boxes.size(), 2u); // no "Dodgy point" box for a single record, one question
    EXPECT_EQ(boxes[0].caption, "Negative Apparent Resistivity");
    EXPECT_NE(boxes[0].text.find("data set with 3 data points\nhas 1 dodgy"), std::string::npos);
    EXPECT_EQ(boxes[1].text, "Trimmed data set saved in\n" + (folder / "site.v2_trim_pos.dat").string() + " file.");
    ASSERT_EQ(ds->mdata, 2);
    EXPECT_FLOAT_EQ(ds->data_point[1].value, 30);
    // Point 2 is now point 1, and with mdata 2 its second series is record 1 + 1 * 2 = 3.
    EXPECT_FLOAT_EQ(ds->data_point[3].value, 31);
    const std::string text = Read(folder / "site.v2_trim_pos.dat");
    EXPECT_NE(text.find("\n2\nTime lapse data\n"), std::string::npos);
}

TEST_F(Trimmed_File_Test, AFailedWriteIsReportedAndNotAnnouncedAsSaved)
{
    // The folder "missing" is not created, which makes the write fail.
    std::snprintf(ds->namefile, sizeof ds->namefile, "%s", (folder / "missing" / "site.dat").c_str());
    // A calculated value of exactly 0 is as unusable as a negative one.
    const float calculated[6] = {10, 20, 30, 11, 0, 31};
    Queue_Message_Box_Answer(Answer_Yes);
    EXPECT_EQ(ds->Save_Postive_App_Res(calculated), 1);
    EXPECT_EQ(Last_Box_Text(), "Message: Cannot create the file\n" + (folder / "missing" / "site_trim_pos.dat").string());

    Clear_Message_Box_Transcript();
    // The set still has the 2 points left by the call above. With one series only the calculated
    // values 10 and 20 are looked at, both positive, so the one dodgy point comes from the 0.95
    // here.
    const float ip_bad[4] = {0, 0.95f, 0, 0};
    ds->ntime = 1;
    Queue_Message_Box_Answer(Answer_Yes);
    Save_Postive_App_Res_IP(*ds, calculated, ip_bad);
    const auto boxes = Message_Box_Transcript();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].text.find("IP data set with 2 data points\nhas 1 dodgy"), std::string::npos);
    EXPECT_EQ(boxes[1].caption, "Message");
    EXPECT_EQ(boxes[1].text.rfind("Cannot create the file", 0), 0u);
}

TEST_F(Trimmed_File_Test, ADataFileWithoutExtensionGivesItsTrimmedFileInTheSameFolder)
{
    // The only dot is in the folder's name. Cutting the path at its last dot would lose "site" and
    // write "run_trim_pos.dat" one folder up.
    std::snprintf(ds->namefile, sizeof ds->namefile, "%s", (folder / "run.2" / "site").c_str());
    std::filesystem::create_directories(folder / "run.2");
    const float calculated[6] = {10, 20, 30, 11, -1, 31};
    Queue_Message_Box_Answer(Answer_Yes);
    EXPECT_EQ(ds->Save_Postive_App_Res(calculated), 0);
    EXPECT_TRUE(std::filesystem::exists(folder / "run.2" / "site_trim_pos.dat"));
}

} // namespace
