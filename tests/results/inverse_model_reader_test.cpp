// "&Read file with inverse model" through the command table on hand-written files: what a
// valid file leaves in the data set and the model caches, each broken file's refusal with
// no inverse model left behind, and the summary readers.
#include "inverse_model_text.h"
#include "text_mutations.h"
#include "ui/shell_fixture.h"

#include "results/inverse_model_files.h"
#include "ui/electrode_misfits.h"
#include "ui/command_dispatch.h"
#include "ui/command_ids.h"
#include "ui/shell_state.h"

#include "core/data_set.h"
#include "data/survey_text.h"
#include "core/program_instances.h"

#include "platform/script.h"
#include "platform/window.h"

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <fstream>
#include <vector>

namespace {

class Inverse_Read_Test : public Shell_Test {
protected:
    std::string Write_File(const std::string& name, const std::string& text)
    {
        const std::string path = (root / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Chooses the command with the chooser answered by `path`; the command's result.
    int Read(const std::string& path)
    {
        Clear_Message_Box_Transcript();
        EXPECT_EQ(Load_Script_Text(("file " + path + "\n").c_str(), ""), 0);
        const Command_Outcome outcome = Dispatch_Command(main, IDM_READ_INVERSE_MODEL);
        EXPECT_FALSE(Script_Failed());
        Unload_Script();
        // A file the reader refused is the command's failure; one read is not.
        EXPECT_EQ(outcome == Command_Failed, shell.command_ierr != 0);
        return shell.command_ierr;
    }

    int Read_Shape(const Inverse_File_Shape& s) { return Read(Write_File("model.inv", Inverse_File_Text(s))); }

    static std::vector<std::string> Boxes()
    {
        std::vector<std::string> out;
        for (const auto& b : Message_Box_Transcript()) out.push_back(b.caption + ": " + b.text);
        return out;
    }

    static std::string Dump()
    {
        std::string out;
        for (const std::string& b : Boxes()) out += "[box] " + b + "\n";
        return out;
    }

    static std::vector<float> Floats(const char* path)
    {
        std::ifstream in(path, std::ios::binary);
        std::vector<float> v;
        float f;
        while (in.read(reinterpret_cast<char*>(&f), sizeof f)) v.push_back(f);
        return v;
    }
};

// The cell order of the caches is the file's: x fastest, then y, then layer.
TEST_F(Inverse_Read_Test, ValidFilesFillTheDataSetAndTheCaches)
{
    struct Case {
        const char* name;
        Inverse_File_Shape shape;
    };
    std::vector<Case> cases;
    cases.push_back({"resistivity", {}});
    {
        Inverse_File_Shape s;
        s.ip = true;
        cases.push_back({"IP", s});
    }
    {
        Inverse_File_Shape s;
        s.ip = true;
        s.invalid_ip_point = 3;
        cases.push_back({"IP listing the valid points only", s});
    }
    {
        Inverse_File_Shape s;
        s.ntime = 3;
        cases.push_back({"three series", s});
    }
    {
        Inverse_File_Shape s;
        s.crlf = true;
        cases.push_back({"CR LF", s});
    }
    {
        Inverse_File_Shape s;
        s.iterations = 30; // more than the 25 sections kept
        cases.push_back({"more sections than kept", s});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Inverse_File_Shape& s = c.shape;
        ASSERT_EQ(Read_Shape(s), 0) << (Boxes().empty() ? "" : Boxes().back());
        Data_Set& ds = *Data_set;
        EXPECT_EQ(Boxes().back().rfind("Message: Reading of file ", 0), 0u) << Boxes().back();
        const int kept = std::min(s.iterations, 25);
        const int cells = (s.nx - 1) * (s.ny - 1) * s.layers, mdata = 36;
        EXPECT_EQ(ds.inv_file_read, 1);
        EXPECT_EQ(ds.data_file_read, 0);
        EXPECT_EQ(ds.nitcount_inv, kept);
        EXPECT_EQ(ds.Model_grid.nmodel_blocks, cells);
        EXPECT_EQ(ds.mdata, mdata);
        EXPECT_EQ(ds.ntime, s.ntime);

        const std::vector<float> models = Floats(ds.model_cache_file);
        const std::vector<float> data = Floats(ds.data_cache_file);
        const int series = s.ntime, ip_blocks = s.ip ? 2 : 1;
        ASSERT_EQ(models.size(), size_t(kept) * cells * series * ip_blocks);
        ASSERT_EQ(data.size(), size_t(kept) * mdata * series * ip_blocks);
        for (int k = 1; k <= kept; ++k)
            for (int t = 0; t < series; ++t)
                for (int b = 0; b < cells; ++b) {
                    const double v = std::max(s.model(b, k, t), 1e-7);
                    EXPECT_NEAR(models[size_t((k - 1) * series + t) * cells + b], v, 1e-4 * v) << k << " " << b;
                }
        // Misfits by iteration, series at maxiter steps.
        for (int k = 1; k <= kept; ++k)
            for (int t = 0; t < series; ++t) EXPECT_NEAR(ds.rmsl[k + t * ds.maxiter], 10.0 * (t + 1) / k, 1e-3);
        if (s.ip) {
            const size_t first_ip = size_t(kept) * mdata;
            // A point listed without IP keeps its measured IP.
            for (int i = 0; i < mdata; ++i) {
                const double want = i == s.invalid_ip_point ? 850.0 : 9.0 + i + 0.5;
                EXPECT_NEAR(data[first_ip + i], want, 1e-3) << i;
            }
            EXPECT_NEAR(ds.rmsip[1], 2.0, 1e-4);
        }
        EXPECT_EQ(ds.rt_disp[0], std::max(float(s.model(0, 1, 0)), 1e-7f));
        // Summary: reference model, damping factors, resolution, L-curve table.
        EXPECT_EQ(ds.LS_method.use_reference_model, 1);
        EXPECT_NEAR(ds.LS_method.refmodel, 123.456, 1e-3);
        EXPECT_NEAR(ds.LCurve.damp_fac_read[1], 0.08, 1e-5);
        EXPECT_EQ(ds.Sens_reso.reso_read, 1);
        EXPECT_NEAR(ds.Sens_reso.reso_values()[cells - 1], 0.01 * cells, 1e-6);
        EXPECT_EQ(ds.Sens_reso.sens_reso_done, 1);
        EXPECT_EQ(ds.LCurve.lcurve_table_read, 1);
        EXPECT_NEAR(ds.model_rough_norm_iter[2], 10.0, 1e-4);
    }
}

// Each series' report line says the figure of its own block; the line of all series pools
// them as one root mean square over the data of every series. A file whose blocks all carry
// the same figure, as files carried before each series had its own, reads as it did.
TEST_F(Inverse_Read_Test, TimeSeriesReportLinesGiveEachSeriesAndAllOfThem)
{
    const struct {
        bool one_figure;
        std::vector<std::string> lines;
    } cases[] = {
        {false,
         {"Iteration 2 Series 1-RMS error 5.00    ", "Iteration 2 Series 2-RMS error 10.00    ",
          "Iteration 2 Series 3-RMS error 15.00    ", "Iteration 2 all series-RMS error 10.80    "}},
        {true,
         {"Iteration 2 Series 1-RMS error 5.00    ", "Iteration 2 Series 2-RMS error 5.00    ",
          "Iteration 2 Series 3-RMS error 5.00    ", "Iteration 2 all series-RMS error 5.00    "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.one_figure ? "one figure in every block" : "a figure of each series");
        Inverse_File_Shape s;
        s.ntime = 3;
        s.iterations = 2;
        s.one_series_misfit = c.one_figure;
        Clear_Survey_Text_Lines();
        ASSERT_EQ(Read_Shape(s), 0) << Dump();
        std::vector<std::string> reported;
        for (const std::string& line : Survey_Text_Lines())
            if (line.rfind("Iteration 2 ", 0) == 0) reported.push_back(line);
        EXPECT_EQ(reported, c.lines);
    }
}

TEST_F(Inverse_Read_Test, ThePointSpreadTableIsReadUnderTheWritersCaption)
{
    Inverse_File_Shape s;
    s.psf_caption = true;
    ASSERT_EQ(Read_Shape(s), 0) << Dump();
    Sens_Reso& r = Data_set->Sens_reso;
    EXPECT_EQ(r.reso_read, 1);
    EXPECT_EQ(r.psf_present, 1);
    EXPECT_EQ(r.model_error_present, 1);
    EXPECT_NEAR(r.reso_values()[2], 0.03, 1e-6);
    EXPECT_NEAR(r.psf_values()[2], 3.0, 1e-6);
    EXPECT_NEAR(r.model_std_dev()[2], 1.5, 1e-6);
    EXPECT_NEAR(r.model_dev()[2], 2.0, 1e-6);
}

// Each broken file: its own message, then the read error; nothing of it stays loaded, and
// "Display model" refuses.
TEST_F(Inverse_Read_Test, BrokenFilesLeaveNoInverseModel)
{
    struct Case {
        const char* name;
        std::function<void(Inverse_File_Shape&)> change;
        std::string message;
    };
    const std::string other =
        "Inv file message: This program will not read in inv files produced by other programs or old versions of the "
        "program.\n";
    const std::vector<Case> cases = {
        {"no point electrodes", [](Inverse_File_Shape& s) { s.electrodes = false; },
         other + "It only supports data in the arbitrary point electrodes format.\n"},
        {"electrode missing from the list", [](Inverse_File_Shape& s) { s.missing_electrode = true; },
         other + "All the electrodes used must be included in the list with the point electrodes\n"},
        {"too many layers", [](Inverse_File_Shape& s) { s.layers_written = 500; },
         "Message: Model has 500 layers.\nMaximum allowed is "},
        {"a layer larger than its grid", [](Inverse_File_Shape& s) { s.blocks_x_first_layer = 9; },
         "Message: Layer 1 has 9 x 3 model blocks.\nMaximum allowed is 5 x 3."},
    };
    // A good file first, so that the broken one must clear what it left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Read_Shape(Inverse_File_Shape{}), 0);
        Inverse_File_Shape s;
        c.change(s);
        EXPECT_EQ(Read_Shape(s), 1);
        const std::vector<std::string> boxes = Boxes();
        ASSERT_GE(boxes.size(), 2u);
        EXPECT_EQ(boxes[boxes.size() - 2].rfind(c.message, 0), 0u) << boxes[boxes.size() - 2];
        EXPECT_EQ(boxes.back(), "Message: Error in reading of file " + (root / "model.inv").string() +
                                    " with inversion results. Click OK to continue.");
        Data_Set& ds = *Data_set;
        EXPECT_EQ(ds.inv_file_read, 0);
        EXPECT_EQ(ds.mdata, 0);
        EXPECT_EQ(ds.Model_grid.nmodel_blocks, 0);
        EXPECT_EQ(ds.nitcount_inv, 0);
        EXPECT_FALSE(std::filesystem::exists(ds.model_cache_file));
        Clear_Message_Box_Transcript();
        (void)Dispatch_Command(main, IDM_DISPLAY_MODEL);
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0], "Message: You need to first read in a file with the inversion results.");
    }
}

TEST_F(Inverse_Read_Test, ABadDataLineIsRefusedByTheDataReader)
{
    ASSERT_EQ(Read_Shape(Inverse_File_Shape{}), 0);
    Inverse_File_Shape s;
    s.bad_data_line = "7 0,0 1,0 2,0 3,0 100";
    EXPECT_EQ(Read_Shape(s), 1);
    EXPECT_EQ(Data_set->inv_file_read, 0);
    EXPECT_EQ(Data_set->nitcount_inv, 0);
    EXPECT_GE(Boxes().size(), 2u);
}

TEST_F(Inverse_Read_Test, AnOldGridShowsNoEarlierModel)
{
    ASSERT_EQ(Read_Shape(Inverse_File_Shape{}), 0);
    Inverse_File_Shape s;
    s.old_grid = true;
    EXPECT_EQ(Read_Shape(s), 1);
    Data_Set& ds = *Data_set;
    EXPECT_EQ(ds.nitcount_inv, 0);
    EXPECT_FALSE(std::filesystem::exists(ds.model_cache_file));
}

TEST_F(Inverse_Read_Test, TheCacheReadRefusesIterationsNotStoredAndShortCaches)
{
    ASSERT_EQ(Read_Shape(Inverse_File_Shape{}), 0);
    Data_Set& ds = *Data_set;
    std::vector<float> model(ds.Model_grid.nmodel_blocks), ip(ds.Model_grid.nmodel_blocks);
    EXPECT_EQ(ds.Read_Model_Binary_File(2, model.data(), ip.data()), 1);
    EXPECT_NEAR(model[4], 10.0 * 5 + 2, 1e-4);
    EXPECT_EQ(ds.Read_Model_Binary_File(0, model.data(), ip.data()), 0);
    EXPECT_EQ(ds.Read_Model_Binary_File(4, model.data(), ip.data()), 0);
    std::filesystem::resize_file(ds.model_cache_file, 4 * 13);
    EXPECT_EQ(ds.Read_Model_Binary_File(2, model.data(), ip.data()), 0);
}

// Misfits at the electrodes: ln(o / c), the difference formula, and a point whose observed
// and calculated values add up to 0 left out of the sums instead of spreading a NaN.
TEST_F(Inverse_Read_Test, ElectrodeMisfitsLeaveOutPointsWithNoFiniteMisfit)
{
    ASSERT_EQ(Read_Shape(Inverse_File_Shape{}), 0);
    Data_Set& ds = *Data_set;
    for (int i = 0; i < ds.mdata; ++i) ds.data_point[i].calc_value = ds.data_point[i].value;
    const struct {
        int point;
        float observed, calculated, misfit;
    } rows[] = {{0, 100, 50, std::log(2.0f)}, {1, -1, 3, -1.0f}, {2, -1, 1, 0.0f}};
    for (const auto& r : rows) {
        ds.data_point[r.point].value = r.observed;
        ds.data_point[r.point].calc_value = r.calculated;
    }
    Calculate_Inverse_Model_Misfits(ds);
    for (const auto& r : rows) EXPECT_NEAR(ds.data_point[r.point].misfit, r.misfit, 1e-6) << r.point;
    for (int e = 0; e < ds.num_point_elecs; ++e) {
        EXPECT_TRUE(std::isfinite(ds.point_elec[e].misfit_average)) << e;
        EXPECT_TRUE(std::isfinite(ds.point_elec[e].misfit_max)) << e;
    }
    EXPECT_NEAR(ds.misfit_max_largest, 1.0, 1e-6);
    int total = 0;
    for (int k = 0; k < ds.num_hist_classes; ++k) total += ds.hist_count_aver[k];
    EXPECT_EQ(total, ds.num_point_elecs);
    const int worst = ds.sorted_elecs_misfit[ds.num_point_elecs - 1] - 1;
    EXPECT_FLOAT_EQ(ds.point_elec[worst].misfit_average, ds.misfit_aver_largest);
}

} // namespace

namespace {

// Summary tables with rows lost or repeated: the model of the file is read, each damaged table
// is said to be damaged at its line and is not used, never read shifted.
TEST_F(Inverse_Read_Test, DamagedSummaryTablesAreSaidAndNotUsed)
{
    Inverse_File_Shape shape;
    shape.ip = true;
    const std::string good = Inverse_File_Text(shape);
    const std::vector<std::string> lines = Text_Lines(good);
    auto line_of = [&](const std::string& prefix) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(prefix, 0) == 0) return i;
        ADD_FAILURE() << prefix;
        return size_t(0);
    };
    auto without = [&](size_t from, size_t count) { return Join_Lines(lines, 0, from) + Join_Lines(lines, from + count); };
    auto twice = [&](size_t at) { return Join_Lines(lines, 0, at + 1) + Join_Lines(lines, at); };
    const size_t sens = line_of("Blocks sensitivity values") + 3, reso = line_of("Resolution values") + 2;
    const size_t lcurve = line_of("Iter  App Res misfit") + 1;
    struct Row {
        const char* name;
        std::string text, table;
        size_t line; // 1-based line named
        std::string what;
    };
    const std::vector<Row> rows = {
        {"20 sensitivity rows lost", without(sens + 5, 20), "sensitivity table", sens + 6,
         "sensitivity table row 26 where 6 should be"},
        {"a sensitivity row twice", twice(sens + 3), "sensitivity table", sens + 5,
         "sensitivity table row 4 where 5 should be"},
        {"the sensitivity table's last row lost", without(sens + 29, 1), "sensitivity table", sens + 30,
         "\"Average Sensitivity   1.000e-0\" where the sensitivity table row should be"},
        {"a resolution row lost", without(reso + 7, 1), "resolution table", reso + 8,
         "resolution table row 9 where 8 should be"},
        {"an L-curve row lost", without(lcurve + 1, 1), "L-curve table", lcurve + 2,
         "L-curve table row 3 where 2 should be"},
        {"a word for a setting of the run",
         [&] {
             std::string t = good;
             const std::string block = "Inversion parameters used\nInversion settings\n";
             t.replace(t.find(block), block.size(), block + "Robust data constrain?\nnan\n");
             return t;
         }(),
         "block of inversion parameters used", line_of("Inversion settings") + 3,
         "\"nan\" where the value of \"Robust data constrain\" should be"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = Write_File("summary.inv", r.text);
        EXPECT_EQ(Read(path), 0);
        Data_Set& ds = *Data_set;
        EXPECT_EQ(ds.inv_file_read, 1);
        EXPECT_EQ(ds.nitcount_inv, 3);
        bool said = false;
        for (const auto& b : Message_Box_Transcript())
            if (b.caption == "File format error")
                said = b.text == "The " + r.table + " of the file " + path + "\nis damaged at line " +
                                     std::to_string(r.line) + ":\n" + r.what + ".\nIt is not used.";
        EXPECT_TRUE(said) << Dump();
        if (r.table == "sensitivity table") {
            EXPECT_EQ(ds.Sens_reso.sens_reso_done, 0);
            EXPECT_EQ(ds.Sens_reso.sens_reso()[0], 0.0f);
        }
        if (r.table == "resolution table") EXPECT_EQ(ds.Sens_reso.reso_read, 0);
        if (r.table == "L-curve table") EXPECT_EQ(ds.LCurve.npts, 0);
        // The other tables are whole.
        if (r.table != "sensitivity table") EXPECT_EQ(ds.Sens_reso.sens_reso_done, 1);
        if (r.table != "L-curve table") EXPECT_EQ(ds.LCurve.npts, 3);
    }
}

} // namespace

namespace {

// The line (from 1) of byte `at` of `text`.
size_t Line_Of(const std::string& text, size_t at) { return size_t(std::count(text.begin(), text.begin() + at, '\n')) + 1; }

// Damaged values in every part of a file, each refused with its line and with no inverse model
// left: numbers the survey reader refuses (in the data lines and in the model part), values no
// run writes, and a closing summary that stops short.
TEST_F(Inverse_Read_Test, DamagedValuesAreRefusedWithTheirLine)
{
    Inverse_File_Shape plain;
    Inverse_File_Shape ip;
    ip.ip = true;
    Inverse_File_Shape negative;
    negative.model = [](int b, int k, int) { return b == 3 && k == 2 ? -5.0 : 10.0 * (b + 1) + k; };
    Inverse_File_Shape zero;
    zero.model = [](int b, int k, int) { return b == 3 && k == 2 ? 0.0 : 10.0 * (b + 1) + k; };
    // The second data line (data point 2) with `value` as its apparent resistivity.
    auto data_line = [](const char* value) {
        Inverse_File_Shape s;
        s.bad_data_line = std::string("4 1.0000,0.0000 2.0000,0.0000 3.0000,0.0000 4.0000,0.0000 ") + value;
        return s;
    };
    struct Row {
        const char* name;
        Inverse_File_Shape shape;
        std::string anchor, replacement; // the first `anchor` after `after` becomes `replacement`
        std::string after;
        std::string message;             // the box starts with it, then names the line
    };
    const std::string format_error = "File format error: The file " + (root / "model.inv").string() +
                                     "\nis cut short or damaged at line ";
    const std::vector<Row> rows = {
        {"-inf in a data line", data_line("-inf"), "-inf", "-inf", "", "Data Error: Error in data point 2!\nThe number -inf at line "},
        {"1e in a data line", data_line("1e"), "1e\n", "1e\n", "", "Data Error: Error in data point 2!\nThe number 1e at line "},
        {"1e308 in a data line", data_line("1e308"), "1e308", "1e308", "",
         "Data Error: Error in data point 2!\nThe number 1e308 at line "},
        {"a layer depth of -1e20", plain, "1.000000       3.000000", "-1e20       3.000000", "", format_error},
        {"a block corner at -1e20", plain, "0.0000", "-1e20", "Block 2\n", format_error},
        {"a resistivity of -5", negative, "-5.0000", "-5.0000", "", format_error},
        {"a resistivity of 0", zero, "0.0000", "0.0000", "MODEL iteration 2\nLAYER 1\n", format_error},
        {"-inf as a resistivity", plain, "12.0000", "-inf", "", format_error},
        {"an IP value of 1e20", ip, "1.0000", "1e20", "IP MODEL\n", format_error},
        {"1e308 as an IP value", ip, "2.0000", "1e308", "IP MODEL\n", format_error},
        {"cut after the cell volumes", plain, "Sensitivity values normalised\n", "", "Maximum cell volume\n",
         format_error},
        {"cut inside the L-curve table", plain, "   3  ", "", "Iter  App Res misfit", format_error},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string text = Inverse_File_Text(r.shape);
        const size_t after = r.after.empty() ? 0 : text.find(r.after);
        ASSERT_NE(after, std::string::npos);
        const size_t at = text.find(r.anchor, after + r.after.size());
        ASSERT_NE(at, std::string::npos);
        // A cut drops everything from the anchor on, and is named at the line after the last.
        if (r.replacement.empty()) text.erase(at);
        else text.replace(at, r.anchor.size(), r.replacement);
        const size_t line = Line_Of(text, r.replacement.empty() ? text.size() : at);
        ASSERT_EQ(Read_Shape(Inverse_File_Shape{}), 0);
        EXPECT_EQ(Read(Write_File("model.inv", text)), 1);
        const std::vector<std::string> boxes = Boxes();
        ASSERT_GE(boxes.size(), 2u) << Dump();
        const std::string& said = boxes[boxes.size() - 2];
        EXPECT_EQ(said.rfind(r.message, 0), 0u) << said;
        EXPECT_EQ(said.substr(r.message.size()).rfind(std::to_string(line), 0), 0u) << said;
        EXPECT_EQ(boxes.back().rfind("Message: Error in reading of file ", 0), 0u) << boxes.back();
        EXPECT_EQ(Data_set->inv_file_read, 0);
        EXPECT_EQ(Data_set->nitcount_inv, 0);
        EXPECT_EQ(Data_set->LCurve.npts, 0);
    }
}

// The file a run publishes after each iteration, before its summary: read as a file of that
// many iterations, without a damage box, its summary tables absent; the L-curve commands
// refuse it (no points of the file read before, nor zeros), and write nothing.
TEST_F(Inverse_Read_Test, AFileEndingAfterAnIterationReadsWithoutItsSummary)
{
    for (const bool ip : {false, true}) {
        SCOPED_TRACE(ip ? "IP" : "resistivity");
        Inverse_File_Shape shape;
        shape.ip = ip;
        shape.iterations = 2;
        ASSERT_EQ(Read_Shape(shape), 0);
        ASSERT_EQ(Data_set->LCurve.npts, 2);
        Data_set->LCurve.analytic_done = 1; // a fit drawn on that file
        std::string text = Inverse_File_Text(shape);
        text.erase(text.find("Topography removal parameters"));
        const std::string path = Write_File("live.inv", text);
        EXPECT_EQ(Read(path), 0) << Dump();
        Data_Set& ds = *Data_set;
        for (const auto& b : Message_Box_Transcript()) EXPECT_EQ(b.caption, "Message") << b.text;
        EXPECT_EQ(Boxes().back(), "Message: Reading of file " + path + " completed.\nClick OK to continue.");
        EXPECT_EQ(ds.inv_file_read, 1);
        EXPECT_EQ(ds.nitcount_inv, 2);
        EXPECT_EQ(ds.Sens_reso.sens_reso_done, 0);
        EXPECT_EQ(ds.Sens_reso.reso_read, 0);
        EXPECT_EQ(ds.LS_method.use_reference_model, 0);
        EXPECT_EQ(ds.LCurve.lcurve_table_read, 0);
        EXPECT_EQ(ds.LCurve.npts, 0);
        EXPECT_EQ(ds.LCurve.analytic_done, 0);
        EXPECT_EQ(ds.LCurve.damp_fac_read[0], 0.0);
        std::vector<float> model(ds.Model_grid.nmodel_blocks), ipm(ds.Model_grid.nmodel_blocks);
        ASSERT_EQ(ds.Read_Model_Binary_File(2, model.data(), ipm.data()), 1);
        EXPECT_NEAR(model[4], shape.model(4, 2, 0), 1e-4);

        Clear_Message_Box_Transcript();
        (void)Dispatch_Command(main, IDM_LCURVE_NUMERICAL);
        EXPECT_EQ(shell.command_ierr, 1);
        ASSERT_FALSE(Boxes().empty());
        EXPECT_EQ(Boxes().front(), "Message: Error in calculating numerical curvature.\nNumber of points is 0");
        Clear_Message_Box_Transcript();
        (void)Dispatch_Command(main, IDM_LCURVE_PLOT);
        EXPECT_EQ(shell.command_ierr, 1);
        ASSERT_FALSE(Boxes().empty());
        EXPECT_EQ(Boxes().front(), "Message: Error in calculating numerical curvature.\nNumber of points is 0");
        ASSERT_EQ(Load_Script_Text("press OK\n", ""), 0);
        Clear_Message_Box_Transcript();
        (void)Dispatch_Command(main, IDM_LCURVE_ANALYTICAL);
        Unload_Script();
        EXPECT_EQ(shell.command_ierr, 1);
        ASSERT_FALSE(Boxes().empty());
        EXPECT_NE(Boxes().front().find("Number of curve data points 0\nToo many parameters."), std::string::npos)
            << Dump();
        for (const auto& entry : std::filesystem::directory_iterator(root))
            EXPECT_EQ(entry.path().string().find("live_"), std::string::npos) << entry.path();
    }
}

} // namespace
