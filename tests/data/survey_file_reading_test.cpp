// The "&Read data file" command end to end through the command table: a good survey loads
// with its grid, mesh and summary; every broken file is refused by the step that finds the
// fault, then reported as a read error, with no data left loaded.
#include "data/survey_file_text.h"
#include "data/survey_layouts.h"
#include "forward/tank_survey.h"
#include "fifo_guard.h"
#include "file_size_limit.h"
#include "ui/shell_fixture.h"

#include "data/survey_file_reading.h"
#include "data/survey_text.h"
#include "inversion/inversion_driver.h"
#include "ui/command_dispatch.h"
#include "ui/command_ids.h"
#include "ui/shell_state.h"

#include "core/data_set.h"
#include "core/program_instances.h"

#include "platform/desktop_state.h"
#include "platform/script.h"
#include "platform/window.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/stat.h>

namespace {

class Read_Data_File_Test : public Shell_Test {
protected:
    std::string Write_File(const std::string& name, const std::string& text)
    {
        const std::string path = (root / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Chooses the command with `answers` for the chooser and the boxes after it; the command
    // must say it did what `outcome` says.
    void Read(const std::string& path, const std::string& more_answers = "", Command_Outcome outcome = Command_Done)
    {
        Clear_Message_Box_Transcript();
        ASSERT_EQ(Load_Script_Text(("file " + path + "\n" + more_answers).c_str(), ""), 0);
        EXPECT_EQ(Dispatch_Command(main, IDM_READ_DATA_FILE), outcome);
        EXPECT_FALSE(Script_Failed());
        Unload_Script();
    }

    static std::vector<std::string> Boxes()
    {
        std::vector<std::string> out;
        for (const auto& b : Message_Box_Transcript()) out.push_back(b.caption + ": " + b.text);
        return out;
    }
};

// The user sets a field (as a dialog or a settings file does): the value is the user's.
template <class T>
void User_Sets(T& field, T value)
{
    field = value;
    Data_set->User_Set(&field);
}

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

} // namespace

TEST_F(Read_Data_File_Test, GoodSurveyLoadsWithGridMeshAndTitle)
{
    Data_Set& ds = *Data_set;
    Survey_Shape shape;
    shape.title = "Good survey";
    const std::string path = Write_File("good.dat", Survey_File_Text(shape));
    Read(path);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u) << boxes[0];
    EXPECT_EQ(boxes[0], "File Read: Reading of file " + path + " completed\n");
    EXPECT_EQ(shell.current_option, IDM_READ_DATA_FILE);
    EXPECT_EQ(ds.mdata, 36);
    EXPECT_EQ(ds.data_file_read, 1);
    EXPECT_EQ(ds.file_buffer, nullptr);
    EXPECT_EQ(ds.flag_save_in_new_format, 0);
    EXPECT_EQ(ds.narray_same, 4);
    EXPECT_EQ(ds.Model_grid.mdata, 36);
    EXPECT_EQ(ds.Model_grid.typeip, 1);
    EXPECT_EQ(ds.LS_method.typeip, 1);
    EXPECT_GT(ds.Model_grid.nmodel_blocks, 0);
    EXPECT_GT(ds.Model_grid.lx, ds.Model_grid.ngridx);
    // Every electrode is tied to mesh nodes whose weights make one.
    for (int k = 0; k < ds.num_point_elecs; ++k) {
        const Electrode_Nodes& e = ds.point_elec[k].elec_int;
        ASSERT_GE(e.elec_number_nodes, 1);
        float sum = 0;
        for (int n = 0; n < std::min(e.elec_number_nodes, 16); ++n) sum += e.weights[n];
        EXPECT_NEAR(sum, 1.0f, 1e-4f) << "electrode " << k;
    }
    // Current and potential pairs of the data points are dipoles of the list.
    ASSERT_GT(ds.num_cp_dipoles, 0);
    for (int i = 0; i < ds.mdata; ++i) {
        const Data_Point& p = ds.data_point[i];
        EXPECT_EQ(ds.dipole_list[p.current_dipole].elec1, p.nc1);
        EXPECT_EQ(ds.dipole_list[p.current_dipole].elec2, p.nc2);
        EXPECT_EQ(ds.dipole_list[p.potential_dipole].elec1, p.np1);
        EXPECT_EQ(ds.dipole_list[p.potential_dipole].elec2, p.np2);
    }
    EXPECT_EQ(Window_Title(main), std::string(ds.System_config.program_title) + " - " + path);
    EXPECT_TRUE(Window_Text_Seen("Number of data points is 36.", true));
}

// The README's smallest survey, as a newcomer would copy it, reads as it says.
TEST_F(Read_Data_File_Test, MinimalExampleSurveyReads)
{
    const std::string path = std::string(KELVORA_SOURCE_DIR) + "/examples/minimal_survey.dat";
    Read(path);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u) << boxes[0];
    EXPECT_EQ(boxes[0], "File Read: Reading of file " + path + " completed\n");
    EXPECT_EQ(Data_set->mdata, 37);
    EXPECT_EQ(Data_set->num_point_elecs, 16);
    EXPECT_EQ(Data_set->Data_ip.typeip, 0);
}

// A line between the demo's data and its topography ends the sections there: the read says
// so with the line, and names the topography it leaves unread; blank lines end nothing.
TEST_F(Read_Data_File_Test, LinesLeftAfterTheSectionsAreSaidWithTheSectionsTheyHoldBack)
{
    std::ifstream in(std::string(KELVORA_SOURCE_DIR) + "/examples/demo_survey.dat", std::ios::binary);
    const std::string demo((std::istreambuf_iterator<char>(in)), {});
    const std::string topography = "Topography present\n";
    ASSERT_NE(demo.find("\n" + topography), std::string::npos);
    const std::string held_back = "Data Error?: The sections after the data end at line 277:\n%s\nThe topography "
                                  "section (line %d) was not read, and the data are read without it.\nA section "
                                  "must follow the data lines, or the section before it, directly.";
    struct Row {
        const char* name;
        std::string text;
        const char* line_277; // the line that ends the sections; nullptr: the file is read whole
        int topography_line;
        const char* last_line_said; // the last warning line
    } const rows[] = {
        {"a note", Replace(demo, topography, "End of data\n" + topography), "End of data", 278,
         "Warning! The topography section (line 278) was not read."},
        {"a lone 0", Replace(demo, topography, "0\n" + topography), "0", 278,
         "Warning! The topography section (line 278) was not read."},
        {"the IP header again", Replace(demo, topography, "IP present\nChargeability\nmsec\n0.12,1.0\n" + topography),
         "IP present", 281, "Warning! The topography section (line 281) was not read."},
        {"blank lines", Replace(demo, topography, "\n  \t\n" + topography), nullptr, 0, nullptr},
        {"a note after the end marks", demo + "Surveyed in 2010\n", nullptr, 0,
         "Warning! The sections after the data end at line 287, at \"0\"; the text from there to line 292 was not "
         "read."},
        {"the demo as it is", demo, nullptr, 0, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Clear_Survey_Text_Lines();
        Read(Write_File("site.dat", r.text));
        ASSERT_EQ(Data_set->mdata, 182);
        std::vector<std::string> warnings;
        for (const std::string& line : Survey_Text_Lines())
            if (line.rfind("Warning! ", 0) == 0) warnings.push_back(line);
        const std::vector<std::string> boxes = Boxes();
        const bool box_said = std::find_if(boxes.begin(), boxes.end(), [](const std::string& b) {
                                  return b.rfind("Data Error?", 0) == 0;
                              }) != boxes.end();
        if (!r.line_277) {
            EXPECT_EQ(Data_set->Model_grid.Topography.type, 1);
            EXPECT_FALSE(box_said);
            if (r.last_line_said) {
                ASSERT_EQ(warnings.size(), 1u);
                EXPECT_EQ(warnings[0], r.last_line_said);
            } else {
                EXPECT_TRUE(warnings.empty()) << warnings[0];
            }
            continue;
        }
        EXPECT_EQ(Data_set->Model_grid.Topography.type, 0);
        ASSERT_EQ(warnings.size(), 2u);
        EXPECT_EQ(warnings[0], "Warning! The sections after the data end at line 277, at \"" + std::string(r.line_277) +
                                   "\"; the text from there to line " + std::to_string(r.topography_line + 14) +
                                   " was not read.");
        EXPECT_EQ(warnings[1], r.last_line_said);
        char box[600];
        std::snprintf(box, sizeof box, held_back.c_str(), r.line_277, r.topography_line);
        EXPECT_NE(std::find(boxes.begin(), boxes.end(), std::string(box)), boxes.end()) << boxes[0];
    }
}

TEST_F(Read_Data_File_Test, EveryBrokenFileIsRefusedByItsStepAndLeavesNoData)
{
    Survey_Shape shape;
    const std::string good = Survey_File_Text(shape);
    shape.electrodes = false;
    const std::string old_format = Survey_File_Text(shape);
    const size_t data_start = good.find("IP present");
    const size_t topo = good.find("Topography present");
    struct Row {
        const char* name;
        std::string text;
        std::string box; // caption and text of the step's own refusal, or a part of it
    };
    const std::vector<Row> rows = {
        {"empty file", "", "File format error: The data file ends at line 1 before the grid size is complete."},
        {"one grid line", Replace(good, "\n6,4\n", "\n1,4\n"), "Model grid error"},
        {"grid lines out of order", Replace(good, "X-location of grid lines\n0\n2\n", "X-location of grid lines\n2\n0\n"),
         "Error in x-grid lines 1 and 2."},
        {"electrode list cut off", good.substr(0, good.find("13 0,4,0.0")), "before the"},
        {"too few data points", Replace(good, "\n36\nIP present", "\n20\nIP present"),
         "Data error: Too few data points.\nYou only have 20 data points.\nMinimum number is 35\n"},
        {"data lines cut off", good.substr(0, data_start + (topo - data_start) / 2),
         "Data error: Error in Read_Data_Points()"},
        {"electrode outside the grid", Replace(good, "24 10,6,0.0", "24 90,6,0.0"),
         "Error in electrode x-position: Error in x-position of point electrode 24."},
        {"negative topography count", Replace(good, "Number of topography points\n4\n", "Number of topography points\n-1\n"),
         "Data error: Check_Topography_Data()"},
        {"no fixed regions", Replace(good, "0\n0\n0\n0\n0\n", "FIXED REGIONS\n0\n0\n0\n0\n0\n"),
         "Data error: Check_Fixed_Regions()"},
        {"global coordinates of another type",
         Replace(good, "0\n0\n0\n0\n0\n", "Global coordinates information present\nType of coordinates\n1\n0\n0\n0\n"),
         "Data error: Read_Global_Coordinates()"},
        // Numbers beyond single precision, and geometry whose factor or heights are no numbers.
        {"resistivity beyond any number", Replace(good, " 100.000 10.00", " 1e999 10.00"),
         "Data Error: Error in data point 1!\nThe number 1e999 at line 53 is too large."},
        {"resistivity beyond single precision", Replace(good, " 100.000 10.00", " -1e308 10.00"),
         "Data Error: Error in data point 1!\nThe number -1e308 at line 53 is too large."},
        {"data-line x beyond any number", Replace(good, "4 0 0 6 0 2 0 4 0 100.000", "4 -1e999 0 6 0 2 0 4 0 100.000"),
         "Data Error: Error in data point 1!\nThe number -1e999 at line 53 is too large."},
        {"IP value beyond any number", Replace(good, " 100.000 10.00", " 100.000 1e999"),
         "Data Error: Error in data point 1!\nThe number 1e999 at line 53 is too large."},
        {"grid line beyond any number",
         Replace(good, "X-location of grid lines\n0\n2\n", "X-location of grid lines\n0\n1e999\n"),
         "X-grid error: Error in x-grid line 2.\nThe number 1e999 at line 6 is too large."},
        {"electrode elevation beyond any number", Replace(good, "1 0,0,0.0\n", "1 0,0,1e999\n"),
         "Error in elevation: Error in elevation of point electrode 1.\nThe number 1e999 at line 24 is too large."},
        {"topography beyond any number", Replace(good, "1 0 0 100.5\n", "1 0 0 1e999\n"),
         "Data Error: Error in topography data point 1.\nThe number 1e999 at line 95 is too large."},
        {"IP setting beyond any number", Replace(good, "0.12,1.0\n", "1e999,1.0\n"),
         "Data Error: There is an error in the value for first IP parameter!\nThe number 1e999 at line 52 is too "
         "large."},
        {"potential electrode 1e-320 from its current electrode",
         Replace(good, "4 0 0 6 0 2 0 4 0 100.000", "4 0 0 6 0 1e-320 0 4 0 100.000"),
         "Data locations error: There appears to be an error in the\nlocations of the electrodes which\nwill result "
         "in a geometric factor\nthat cannot be calculated."},
        // Damaged numbers: the scanners would take a part and drop the rest.
        {"bracket before a position", Replace(good, "4 0 0 6 0 2 0 4 0 100.000", "4 0 0 6 0 ]0 0 4 0 100.000"),
         "Data Error: Error in data point 1!\nThe number ]0 at line 53 is damaged."},
        {"letter before the value", Replace(good, " 100.000 10.00", " B0.851 10.00"),
         "Data Error: Error in data point 1!\nThe number B0.851 at line 53 is damaged."},
        {"letter inside the value", Replace(good, " 100.000 10.00", " 10s6 10.00"),
         "Data Error: Error in data point 1!\nThe number 10s6 at line 53 is damaged."},
        {"two numbers joined by a letter", Replace(good, " 100.000 10.00", " 93.937M11.94"),
         "Data Error: Error in data point 1!\nThe number 93.937M11.94 at line 53 is damaged."},
        {"exponent without digits", Replace(good, " 100.000 10.00", " 1e 1e+"),
         "Data Error: Error in data point 1!\nThe number 1e at line 53 is damaged."},
        {"IP exponent without digits", Replace(good, " 100.000 10.00", " 100.000 1e+"),
         "Data Error: Error in data point 1!\nThe number 1e+ at line 53 is damaged."},
        // Counts larger than the lines given: the caption or the lines after the list are not
        // taken as numbers of the list.
        {"data count one more than the data lines", Replace(good, "\n36\nIP present", "\n37\nIP present"),
         "Data Error: The file gives 37 data points, but holds only 36 data lines (lines 53 to 88).\nLine 89 "
         "holds:\nTopography present"},
        {"data count one lower than the data lines", Replace(good, "\n36\nIP present", "\n35\nIP present"),
         "Data Error: The file gives 35 data points, but holds 36 data lines (lines 53 to 88)."},
        {"a data line twice",
         Replace(good, "4 0 0 6 0 2 0 4 0 100.000 10.00\n",
                 "4 0 0 6 0 2 0 4 0 100.000 10.00\n4 0 0 6 0 2 0 4 0 100.000 10.00\n"),
         "Data Error: The file gives 36 data points, but holds 37 data lines (lines 53 to 89)."},
        {"data lines with decimal commas", Replace(good, "4 0 0 6 0 2 0 4 0 100.000 10.00", "4 0 0 6 0 2 0 4 0 100,000 10,00"),
         "Data Error: Error in data point 1!\nLine 53 is written with decimal commas:\n4 0 0 6 0 2 0 4 0 100,000 "
         "10,00\nNumbers must be written with a decimal point."},
        {"cut after the topography caption", good.substr(0, good.find("Topography present\n") + 19),
         "File format error: The data file ends at line 89 before the topography section is complete."},
        {"topography captions run together",
         Replace(good, "Topography in unstructured list\nNumber of topography points\n",
                 "Topography in unstructured list Number of topography points\n"),
         "Data Error: The topography section is damaged at line 93:\nTopography data points (index,x,y,z)\nThe "
         "number of topography points must stand on this line."},
        {"topography count one lower than the points",
         Replace(good, "Number of topography points\n4\n", "Number of topography points\n3\n"),
         "Data Error: The topography list gives 3 points, but line 98 after them holds a further point:\n4 10 6 103.25"},
        {"stray byte in an electrode position", Replace(good, "1 0,0,0.0\n", "1 0,0\xCF,0.0\n"),
         "Point electrodes error: Error in point electrode 1.\nLine 24 does not hold the electrode's number, x, y and "
         "elevation as numbers:\n1 0,0\xCF,0.0"},
        {"electrode elevation with an exponent without digits", Replace(good, "1 0,0,0.0\n", "1 0,0,2.E\n"),
         "Point electrodes error: Error in point electrode 1.\nLine 24 does not hold"},
        {"two electrode lines run together", Replace(good, "1 0,0,0.0\n", "1 0,0,0.0 "),
         "Point electrodes error: Error in point electrode 1.\nLine 24 does not hold"},
        {"topography count one more than the points",
         Replace(good, "Number of topography points\n4\n", "Number of topography points\n5\n"),
         "Data Error: Error in topography data point 5.\nLine 99 does not hold the point's number, x, y and "
         "elevation as numbers:\n0"},
        {"topography point with a damaged number", Replace(good, "1 0 0 100.5\n", "1 0 0 1OO.5\n"),
         "Data Error: Error in topography data point 1.\nLine 95 does not hold the point's number, x, y and "
         "elevation as numbers:\n1 0 0 1OO.5"},
        // A file without the electrode list is read only to be saved with one: the list as
        // it would be written must pass the reader.
        {"electrode outside the grid in a file without the list",
         Replace(old_format, "4 4 0 10 0 6 0 8 0", "4 4 0 12 0 6 0 8 0"),
         "The x position is 12.000.\nThis is outside the x limits of 0.000 to 10.000 of the model grid."},
        {"y grid so wide that no height can be interpolated",
         Replace(good, "Y-location of grid lines\n0\n2\n4\n6\n", "Y-location of grid lines\n0\n2e12\n4e12\n6e12\n"),
         "Data Error: Error in topography data point 1 on y-line 2.\nIts elevation cannot be calculated"},
    };
    Data_Set& ds = *Data_set;
    // A good read first, so that each failure visibly unloads the data.
    Read(Write_File("before.dat", good));
    ASSERT_EQ(ds.mdata, 36);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ds.mdata = 36;
        ds.data_file_read = 1;
        const std::string path = Write_File("broken.dat", row.text);
        Read(path, "", Command_Failed);
        const auto boxes = Boxes();
        ASSERT_GE(boxes.size(), 2u);
        bool found = false;
        for (size_t k = 0; k + 1 < boxes.size(); ++k) found = found || boxes[k].find(row.box) != std::string::npos;
        EXPECT_TRUE(found) << boxes.front();
        EXPECT_EQ(boxes.back(), "File Error: Error in reading file " + path + "\n");
        for (const auto& b : boxes) EXPECT_EQ(b.find("File Read"), std::string::npos);
        EXPECT_EQ(ds.mdata, 0);
        EXPECT_EQ(ds.data_file_read, 0);
        EXPECT_EQ(ds.file_buffer, nullptr);
    }
}

// Text after the numbers a line needs, separated by blanks or commas, and CR LF line ends
// leave the data as they are.
TEST_F(Read_Data_File_Test, SeparatedTextAfterTheNumbersAndCrLfStillRead)
{
    const std::string good = Survey_File_Text(Survey_Shape{});
    Data_Set& ds = *Data_set;
    Read(Write_File("plain.dat", good));
    ASSERT_EQ(ds.mdata, 36);
    std::vector<std::array<double, 3>> plain;
    for (int i = 0; i < ds.mdata; ++i) plain.push_back({ds.data_point[i].xc1, ds.data_point[i].value, ds.data_point[i].ip});
    std::string crlf;
    for (char c : good) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const std::vector<std::pair<const char*, std::string>> variants = {
        {"words after the values", Replace(good, "4 0 0 6 0 2 0 4 0 100.000 10.00\n",
                                           "4 0 0 6 0 2 0 4 0 100.000 10.00   checked by hand\n")},
        {"commas and a remark", Replace(good, "4 0 0 6 0 2 0 4 0 100.000 10.00\n",
                                        "4,0,0,6,0,2,0,4,0,100.000,10.00, repeated (twice)\n")},
        {"tabs", Replace(good, "4 0 0 6 0 2 0 4 0 100.000 10.00\n", "4\t0\t0\t6\t0\t2\t0\t4\t0\t100.000\t10.00\n")},
        {"CR LF", crlf},
        {"blank lines between data lines", Replace(good, "4 0 0 6 0 2 0 4 0 100.000 10.00\n",
                                                   "4 0 0 6 0 2 0 4 0 100.000 10.00\n\n  \n")},
    };
    for (const auto& [name, text] : variants) {
        SCOPED_TRACE(name);
        Read(Write_File("variant.dat", text));
        ASSERT_EQ(ds.mdata, 36) << (Boxes().empty() ? "" : Boxes().front());
        for (int i = 0; i < ds.mdata; ++i) {
            EXPECT_EQ(ds.data_point[i].xc1, plain[size_t(i)][0]);
            EXPECT_EQ(ds.data_point[i].value, plain[size_t(i)][1]);
            EXPECT_EQ(ds.data_point[i].ip, plain[size_t(i)][2]);
        }
    }
}

TEST_F(Read_Data_File_Test, ShortReadIsAFailureNotAShorterFile)
{
    Data_Set& ds = *Data_set;
    const std::string path = Write_File("short.dat", Survey_File_Text(Survey_Shape{}));
    const File_Handle file = Open_File_For_Reading(path.c_str());
    ASSERT_NE(file, No_File);
    int64_t size = 0;
    File_Size_Of(file, size);
    Copy_Text(ds.namefile, sizeof ds.namefile, path.c_str());
    Clear_Message_Box_Transcript();
    EXPECT_EQ(Read_Whole_Data_File(ds, file, size + 100), 1);
    Close_File(file);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "File Error: Only " + std::to_string(size) + " of the " + std::to_string(size + 100) +
                            " bytes of the file\n" + path + "\ncould be read.");
    Release_Array(ds.file_buffer);
}

TEST_F(Read_Data_File_Test, MergedRepeatsEndTheReadWithoutDataOrFailure)
{
    Data_Set& ds = *Data_set;
    std::string text = Survey_File_Text(Survey_Shape{});
    // The first two data lines once more: 38 data points, two of them repeats.
    const size_t first = text.find("0.12,1.0\n") + 9;
    const size_t third = text.find('\n', text.find('\n', first) + 1) + 1;
    text.insert(third, text.substr(first, third - first));
    text = Replace(text, "\n36\nIP present", "\n38\nIP present");
    const std::string path = Write_File("repeats.dat", text);
    const std::string unique = (root / "repeats_unique.dat").string();
    Read(path, "box Ok\nbox Yes\nfile " + unique + "\n");
    const auto boxes = Boxes();
    for (const auto& b : boxes) {
        EXPECT_EQ(b.find("File Read"), std::string::npos) << b;
        EXPECT_EQ(b.find("File Error"), std::string::npos) << b;
    }
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().find("The new data set was saved in the file\n" + unique), std::string::npos) << boxes.back();
    EXPECT_EQ(ds.mdata, 0);
    EXPECT_EQ(ds.flag_save_in_new_format, 0);
    EXPECT_TRUE(std::filesystem::exists(unique));

    // The merged file reads like any other.
    Read(unique);
    EXPECT_EQ(ds.mdata, 36);
    EXPECT_EQ(ds.data_file_read, 1);
}

TEST_F(Read_Data_File_Test, CancelledChooserLeavesTheDataSetAsItWas)
{
    Data_Set& ds = *Data_set;
    Read(Write_File("kept.dat", Survey_File_Text(Survey_Shape{})));
    ASSERT_EQ(ds.mdata, 36);
    const std::string title = Window_Title(main);
    Clear_Message_Box_Transcript();
    ASSERT_EQ(Load_Script_Text("cancel-file\n", ""), 0);
    EXPECT_EQ(Dispatch_Command(main, IDM_READ_DATA_FILE), Command_Done); // cancelled, no failure
    Unload_Script();
    EXPECT_TRUE(Message_Box_Transcript().empty());
    EXPECT_EQ(ds.mdata, 36);
    EXPECT_EQ(ds.data_file_read, 1);

    Read((root / "nosuch.dat").string(), "", Command_Failed);
    EXPECT_EQ(Boxes().back(), "File Error: There is a problem in reading the following file\n" +
                                  (root / "nosuch.dat").string());
    EXPECT_EQ(ds.mdata, 36);
    EXPECT_EQ(Window_Title(main), title);
}

TEST_F(Read_Data_File_Test, OnlyRegularFilesAreOpenedNeverWaitedFor)
{
    Data_Set& ds = *Data_set;
    Read(Write_File("kept.dat", Survey_File_Text(Survey_Shape{})));
    ASSERT_EQ(ds.mdata, 36);
    const std::string fifo = (root / "fifo.dat").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directories(root / "folder.dat");
    const std::string paths[] = {fifo, (root / "folder.dat").string(), "/dev/null"};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const Fifo_Guard guard(fifo);
        Read(path, "", Command_Failed);
        const auto boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], "File Error: There is a problem in reading the following file\n" + path);
        EXPECT_EQ(ds.mdata, 36);
    }
}

TEST_F(Read_Data_File_Test, ADerivedFileThatCannotBeWrittenIsNeitherLeftNorAnnounced)
{
    Data_Set& ds = *Data_set;
    Survey_Shape shape;
    shape.electrodes = false; // the data must be saved in the point-electrode layout
    const std::string path = Write_File("old_format.dat", Survey_File_Text(shape));
    const std::string derived = (root / "old_format_new.dat").string();
    {
        const File_Size_Limit full(500);
        Read(path, "", Command_Failed);
    }
    const auto boxes = Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), "Message: Error in writing the file\n" + derived + "\nThe file was not saved.");
    for (const auto& b : boxes) EXPECT_EQ(b.find("point electrodes format saved"), std::string::npos) << b;
    EXPECT_FALSE(std::filesystem::exists(derived));
    EXPECT_EQ(ds.mdata, 0);

    // With room on the disk the same read writes the file and says it must be read.
    Read(path);
    EXPECT_TRUE(std::filesystem::exists(derived));
    EXPECT_NE(Boxes().back().find("Data file in point electrodes format saved in\n" + derived), std::string::npos);
}

// A file without the electrode list is saved in the new layout; the survey read after it is
// saved as a sorted copy only when the user asks for that.
TEST_F(Read_Data_File_Test, ADerivedCopyIsMadeOnlyForTheFileThatNeedsIt)
{
    Survey_Shape old_shape;
    old_shape.electrodes = false;
    Read(Write_File("old.dat", Survey_File_Text(old_shape)));
    EXPECT_TRUE(std::filesystem::exists(root / "old_new.dat"));
    Read(Write_File("listed.dat", Survey_File_Text(Survey_Shape{})));
    EXPECT_EQ(Data_set->mdata, 36);
    EXPECT_FALSE(std::filesystem::exists(root / "listed_sort.dat"));
    for (const std::string& b : Boxes()) EXPECT_EQ(b.find("Sorted data file saved"), std::string::npos) << b;
    Data_set->save_sorted_copy = 1;
    Read(Write_File("asked.dat", Survey_File_Text(Survey_Shape{})));
    EXPECT_TRUE(std::filesystem::exists(root / "asked_sort.dat"));
    Data_set->save_sorted_copy = 0;
}

// The derived copy is a name the program made up: a link standing under it (to a file
// outside the survey folder, or to nothing) gives way to the new file, and what it pointed
// at is never written.
TEST_F(Read_Data_File_Test, ADerivedCopyReplacesALinkNeverItsTarget)
{
    Survey_Shape shape;
    shape.electrodes = false; // the data must be saved in the point-electrode layout
    const std::string path = Write_File("linked.dat", Survey_File_Text(shape));
    const std::string derived = (root / "linked_new.dat").string();
    std::filesystem::create_directories(root / "outside");
    const std::string outside = (root / "outside" / "precious.txt").string();
    for (const std::string& target : {outside, (root / "outside" / "nothing.txt").string()}) {
        SCOPED_TRACE(target);
        std::ofstream(outside, std::ios::binary) << "not the program's\n";
        std::filesystem::remove(derived);
        std::filesystem::create_symlink(target, derived);
        Read(path);
        EXPECT_NE(Boxes().back().find("Data file in point electrodes format saved in\n" + derived), std::string::npos);
        EXPECT_FALSE(std::filesystem::is_symlink(derived));
        EXPECT_TRUE(std::filesystem::is_regular_file(derived));
        std::ifstream in(outside, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not the program's\n");
        EXPECT_FALSE(std::filesystem::exists(root / "outside" / "nothing.txt"));
        Read(derived);
        EXPECT_EQ(Data_set->mdata, 36);
    }
}

TEST_F(Read_Data_File_Test, EveryDerivedFileANameOfTheChooserCanTake)
{
    Data_Set& ds = *Data_set;
    Survey_Shape shape;
    shape.electrodes = false; // the data must be saved in the point-electrode layout
    const std::string text = Survey_File_Text(shape);
    // A path of 259 characters, the longest the chooser used to take: its "_new.dat" is longer.
    const std::string folder = (root / std::string(200 - root.string().size(), 'f')).string();
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/" + std::string(259 - folder.size() - 5, 'n') + ".dat";
    ASSERT_EQ(path.size(), 259u);
    std::ofstream(path, std::ios::binary) << text;
    Read(path);
    const std::string derived = path.substr(0, path.size() - 4) + "_new.dat";
    ASSERT_TRUE(std::filesystem::exists(derived));
    EXPECT_NE(Boxes().back().find("Data file in point electrodes format saved in\n" + derived), std::string::npos);
    Read(derived);
    EXPECT_EQ(ds.mdata, 36);
    EXPECT_EQ(ds.data_file_read, 1);

    // A file name the derived name would make longer than a file name may be: refused
    // before anything is said to be saved.
    const std::string longest = (root / (std::string(250, 'x') + ".dat")).string();
    std::ofstream(longest, std::ios::binary) << text;
    Read(longest, "", Command_Failed);
    const auto boxes = Boxes();
    ASSERT_GE(boxes.size(), 2u);
    EXPECT_EQ(boxes[boxes.size() - 2].rfind("File Error: The data must be saved in a new file ending in _new.dat", 0),
              0u)
        << boxes[boxes.size() - 2];
    EXPECT_EQ(boxes.back(), "File Error: Error in reading file " + longest + "\n");
    EXPECT_EQ(ds.mdata, 0);
}

TEST_F(Read_Data_File_Test, RefusedWhenTheStartUpArraysAreMissing)
{
    Data_Set& ds = *Data_set;
    ds.arrays_ready = 0;
    ASSERT_EQ(Load_Script_Text("file nosuch.dat\n", ""), 0);
    EXPECT_EQ(Dispatch_Command(main, IDM_READ_DATA_FILE), Command_Failed);
    EXPECT_FALSE(Script_Finished()); // no chooser was opened
    Unload_Script();
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Memory error: The data arrays could not be allocated", 0), 0u) << boxes[0];
    ds.arrays_ready = 1;
}

// Surveys read one after another in one process: the second survey reads as it reads alone.
// Whatever the first survey's read set (its tank, buried electrodes, sections, layers and the
// mesh settings derived from them) is that survey's, not the next one's.
TEST_F(Read_Data_File_Test, ASurveyReadAfterAnotherReadsAsItReadsAlone)
{
    using namespace Survey_Layouts;
    const std::string plain = Plain_Survey_Text();
    const std::string tank = Tank_Survey_Text(6, 4, 0.1, 0.05, 0.05, Tank_Walls{0, 0.6, 0, 0.4, 0.2},
                                              Tank_Data(6, 4, 0.1, 0.05, 0.05));
    std::vector<std::pair<std::string, std::string>> kinds = {{"tank", tank}, {"ip and topography", Survey_File_Text({})}};
    for (const Layout& layout : Layouts()) kinds.emplace_back(layout.name, layout.text);

    // The whole state after reading `texts` in turn in a fresh program.
    auto state_after = [&](const std::vector<std::string>& texts) {
        TearDown();
        SetUp();
        for (size_t k = 0; k < texts.size(); ++k) {
            const std::string stem = "survey" + std::to_string(k);
            Read(Write_File(stem + ".dat", texts[k]));
            // A survey whose electrodes are not listed is saved in the listed format, and the
            // user reads that file next.
            if (Data_set->data_file_read == 0) Read((root / (stem + "_new.dat")).string());
            EXPECT_EQ(Data_set->data_file_read, 1) << testing::PrintToString(Boxes());
        }
        Snapshot s = Take(*Data_set);
        for (auto& field : Take_Read_Settings(*Data_set)) s.push_back(field);
        return s;
    };
    auto expect_same = [](const Snapshot& got, const Snapshot& alone) {
        std::string differ;
        if (got.size() != alone.size()) {
            std::map<std::string, int> count;
            for (const auto& field : got) ++count[field.first];
            for (const auto& field : alone) --count[field.first];
            for (const auto& [name, n] : count)
                if (n != 0) differ += name + " " + std::to_string(n) + " more than alone\n";
            EXPECT_EQ(differ, "");
            return;
        }
        for (size_t k = 0; k < got.size(); ++k) {
            ASSERT_EQ(got[k].first, alone[k].first);
            if (got[k].second != alone[k].second && differ.find(got[k].first + " ") == std::string::npos)
                differ += got[k].first + " " + std::to_string(got[k].second) + " (alone " +
                          std::to_string(alone[k].second) + ")\n";
        }
        EXPECT_EQ(differ, "");
    };
    const Snapshot plain_alone = state_after({plain});
    for (const auto& [name, text] : kinds) {
        SCOPED_TRACE(name + " then the plain survey");
        expect_same(state_after({text, plain}), plain_alone);
    }
    // And the other way round for the surveys whose read changes the mesh settings.
    for (const auto& [name, text] : {kinds[0], std::pair<std::string, std::string>("buried general",
                                                                                Layout_Text("buried general"))}) {
        SCOPED_TRACE("the plain survey then " + name);
        expect_same(state_after({plain, text}), state_after({text}));
    }
}

// The settings a survey with buried electrodes takes come back with the next survey without
// them, except one the user changed in between, which stays as the user set it.
TEST_F(Read_Data_File_Test, BuriedElectrodeSettingsComeBackUnlessTheUserChangedThem)
{
    using namespace Survey_Layouts;
    const std::string buried = Layout_Text("buried general");
    ASSERT_FALSE(buried.empty());
    LS_Method& ls = Data_set->LS_method;
    Model_Grid& g = Data_set->Model_grid;
    ls.reduceside = 2;
    ls.al_inc = 1.1f;
    g.meshz = 0;
    Read(Write_File("holes.dat", buried));
    ASSERT_EQ(Data_set->data_file_read, 1);
    EXPECT_EQ(ls.reduceside, 1);
    EXPECT_EQ(ls.al_inc, 1.0f);
    EXPECT_EQ(g.meshz, 1);
    // The inversion's start raises the dense levels of the adaptive mesh with the finer mesh.
    SemiStructured& ss = Data_set->Semistructured;
    const int32_t levels = ss.nmeshz4;
    ASSERT_EQ(Data_set->Set_Inversion_Model_Settings(nullptr), 0);
    EXPECT_EQ(ss.nmeshz4, std::max(levels, 10));
    User_Sets(ls.al_inc, 1.2f);  // the user's choice after the read
    Read(Write_File("holes_again.dat", buried));
    User_Sets(ls.reduceside, 0);  // and one more after the second read
    Read(Write_File("plain.dat", Plain_Survey_Text()));
    ASSERT_EQ(Data_set->data_file_read, 1);
    EXPECT_EQ(ls.al_inc, 1.2f);
    EXPECT_EQ(ls.reduceside, 0);
    EXPECT_EQ(g.meshz, 0);
    EXPECT_EQ(ss.nmeshz4, levels);
}

// A time-lapse run inverts with the compressed Jacobian and without the line search; the run of
// the next survey of one time gets the user's settings back, except one the user changed.
TEST_F(Read_Data_File_Test, TimeLapseRunSettingsComeBackWithTheNextSurveysRun)
{
    LS_Method& ls = Data_set->LS_method;
    ls.line_search = 1;
    ls.data_compression = 0;
    ls.compress_type = 1;
    Read(std::string(KELVORA_SOURCE_DIR) + "/examples/time_lapse_survey.dat");
    ASSERT_EQ(Data_set->data_file_read, 1);
    ASSERT_GT(Data_set->ntime, 1);
    ASSERT_EQ(Inversion_Set_Initial_Inversion_Settings(*Data_set, root.string().c_str()), 0);
    EXPECT_EQ(ls.line_search, 0);
    EXPECT_EQ(ls.data_compression, 1);
    EXPECT_EQ(ls.compress_type, 0);
    User_Sets(ls.compress_type, 2);  // the user's choice after the run
    Read(std::string(KELVORA_SOURCE_DIR) + "/examples/minimal_survey.dat");
    ASSERT_EQ(Data_set->data_file_read, 1);
    ASSERT_EQ(Inversion_Set_Initial_Inversion_Settings(*Data_set, root.string().c_str()), 0);
    EXPECT_EQ(ls.line_search, 1);
    EXPECT_EQ(ls.data_compression, 0);
    EXPECT_EQ(ls.compress_type, 2);
}

// A grid of several segments inverts with the segment settings; back on one segment the user's
// settings return, except one the user changed meanwhile.
TEST_F(Read_Data_File_Test, SegmentSettingsComeBackOnOneSegment)
{
    LS_Method& ls = Data_set->LS_method;
    Model_Grid& g = Data_set->Model_grid;
    ls.al_inc = 1.0f, ls.reduceside = 0, ls.wsdamp = 0.0f;
    ls.use_reference_model = 0, ls.incomplete_solve = 0, ls.data_compression = 0;
    g.num_splice_x = 2, g.num_splice_y = 1;
    Data_set->Reset_Segment_Parameters();
    EXPECT_EQ(ls.al_inc, 1.01f);
    EXPECT_EQ(ls.reduceside, 1);
    EXPECT_EQ(ls.use_reference_model, 1);
    EXPECT_EQ(ls.data_compression, 1);
    Data_set->Reset_Segment_Parameters();  // the inversion's start sets them again
    User_Sets(ls.incomplete_solve, 1);      // the user's choice meanwhile
    g.num_splice_x = 1;
    Read(std::string(KELVORA_SOURCE_DIR) + "/examples/minimal_survey.dat");
    ASSERT_EQ(Data_set->data_file_read, 1);
    EXPECT_EQ(ls.al_inc, 1.0f);
    EXPECT_EQ(ls.reduceside, 0);
    EXPECT_EQ(ls.wsdamp, 0.0f);
    EXPECT_EQ(ls.use_reference_model, 0);
    EXPECT_EQ(ls.incomplete_solve, 1);
    EXPECT_EQ(ls.data_compression, 0);
}
