// The misfit lines and the time-lapse header of a time-lapse inverse-model file read back:
// the run's own figure of all series where the file carries it (the pooled figure of older
// files otherwise), and the values no run writes refused or said with their line.
#include "older_reader_walk.h"
#include "inverse_model_menu_read.h"
#include "inverse_model_text.h"
#include "ui/shell_fixture.h"

#include "data/survey_text.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// The three-series file of the shape, two iterations.
std::string Time_Lapse_Text()
{
    Inverse_File_Shape s;
    s.ntime = 3;
    s.iterations = 2;
    return Inverse_File_Text(s);
}

// Replaces the misfit line of series `series` (1-based) in the first iteration section.
std::string With_Series_Misfit(std::string text, int series, const std::string& line)
{
    const size_t block = text.find("TIME DATA SERIES " + std::to_string(series) + "\n");
    size_t end = block;
    // The block's last line before the next caption is its misfit.
    for (size_t p = text.find('\n', block); p != std::string::npos && p < text.size(); p = text.find('\n', p + 1)) {
        const char c = text[p + 1];
        if (c == 'C' || c == 'M' || c == 'T') {
            end = p;
            break;
        }
    }
    const size_t start = text.rfind('\n', end - 1) + 1;
    return text.replace(start, end - start, line);
}

// Puts "ALL SERIES MISFIT" and `figure(k)` after the last series of every iteration k, as
// the writer of one earlier layout did.
std::string With_All_Series_Lines(std::string text, const std::function<std::string(int)>& figure)
{
    size_t from = 0;
    for (int k = 1;; ++k) {
        const size_t block = text.find("TIME DATA SERIES 3\n", from);
        if (block == std::string::npos) break;
        size_t at = text.find("\nMODEL iteration", block);
        if (at == std::string::npos) at = text.find("\nTopography removal", block);
        const std::string lines = "\nALL SERIES MISFIT\n" + figure(k);
        text.insert(at, lines);
        from = at + lines.size();
    }
    return text;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The 1-based line of the file on which `needle` ends (its last character before a line end).
std::string Line_Of(const std::string& text, const std::string& needle)
{
    const size_t at = text.find(needle) + needle.size() - 1;
    return std::to_string(1 + std::count(text.begin(), text.begin() + std::ptrdiff_t(at), '\n'));
}

std::vector<std::string> Lines_Starting(const std::string& start)
{
    std::vector<std::string> out;
    for (const std::string& l : Survey_Text_Lines())
        if (l.rfind(start, 0) == 0) out.push_back(l);
    return out;
}

} // namespace

class Time_Lapse_Misfit_Lines_Test : public Shell_Test {
protected:
    bool Read_Text(const std::string& text)
    {
        Clear_Survey_Text_Lines();
        return Read_Inverse_Model_Text(main, (root / "series.inv").string(), text);
    }

    static std::string Last_Box()
    {
        const auto& boxes = Message_Box_Transcript();
        for (auto b = boxes.rbegin(); b != boxes.rend(); ++b)
            if (b->caption != "Disk Error" && b->caption != "Message") return b->caption + ": " + b->text;
        return "";
    }
};

// The run's figure of all series is the file's where it carries one: the report line and the
// page's caption show it, not the pooled series' figures (10, 20, 30 over k pool to 21.60 / k).
// A file without it reads as before.
TEST_F(Time_Lapse_Misfit_Lines_Test, AllSeriesLineIsTheFilesOwnFigure)
{
    ASSERT_TRUE(Read_Text(With_All_Series_Lines(Time_Lapse_Text(), [](int k) { return k == 1 ? "  12.345" : "   7.500"; })));
    EXPECT_EQ(Lines_Starting("Iteration 1 all series-"), std::vector<std::string>{"Iteration 1 all series-RMS error 12.35    "});
    EXPECT_EQ(Lines_Starting("Iteration 2 all series-"), std::vector<std::string>{"Iteration 2 all series-RMS error 7.50    "});
    EXPECT_EQ(Lines_Starting("Iteration 2 Series 3-"), std::vector<std::string>{"Iteration 2 Series 3-RMS error 15.00    "});
    EXPECT_FLOAT_EQ(Data_set->rms_all_series_iter[2], 7.5f);
    // The series' own figures stay where they were.
    EXPECT_FLOAT_EQ(Data_set->rmsl[2], 5.0f);

    ASSERT_TRUE(Read_Text(Time_Lapse_Text()));
    EXPECT_EQ(Lines_Starting("Iteration 2 all series-"), std::vector<std::string>{"Iteration 2 all series-RMS error 10.80    "});
    EXPECT_NEAR(Data_set->rms_all_series_iter[2], 10.80, 0.005);
}

// The figures as the writer keeps them now, listed by iteration in the summary: read into the
// report lines and the page as the inline lines were, and the earlier release's reader walks
// every section of that file, where the inline lines stopped it after the first.
TEST_F(Time_Lapse_Misfit_Lines_Test, AllSeriesFiguresOfTheSummaryLeaveTheSectionsAsTheyWere)
{
    const std::string listed = Time_Lapse_Text() + "Misfit of all time series at iteration 1   12.345\n" +
                               "Misfit of all time series at iteration 2    7.500\n";
    ASSERT_TRUE(Read_Text(listed));
    EXPECT_EQ(Lines_Starting("Iteration 1 all series-"), std::vector<std::string>{"Iteration 1 all series-RMS error 12.35    "});
    EXPECT_EQ(Lines_Starting("Iteration 2 all series-"), std::vector<std::string>{"Iteration 2 all series-RMS error 7.50    "});
    EXPECT_FLOAT_EQ(Data_set->rms_all_series_iter[1], 12.345f);
    EXPECT_FLOAT_EQ(Data_set->rmsl[2], 5.0f);
    const Older_Reader_Counts counts = Older_Reader_Counts_Of(*Data_set);
    const Older_Reader_Walk now = Walk_As_Older_Reader(listed, counts);
    EXPECT_TRUE(now.read) << now.refused;
    EXPECT_EQ(now.iterations, 2);
    EXPECT_EQ(now.misfits, (std::vector<double>{10, 20, 30, 5, 10, 15}));
    EXPECT_TRUE(now.summary);
    EXPECT_TRUE(now.damaged_tables.empty()) << now.damaged_tables.front();
    // The inline lines end the sections after the first, and the two tables that reader
    // then looks for where the sections ended are said to be damaged.
    const Older_Reader_Walk inline_lines =
        Walk_As_Older_Reader(With_All_Series_Lines(Time_Lapse_Text(), [](int) { return "   9.000"; }), counts);
    EXPECT_TRUE(inline_lines.read) << inline_lines.refused;
    EXPECT_EQ(inline_lines.iterations, 1);
    EXPECT_EQ(inline_lines.after_sections, "ALL SERIES MISFIT");
    ASSERT_EQ(inline_lines.damaged_tables.size(), 2u);
    EXPECT_EQ(inline_lines.damaged_tables[0].rfind("table of topography removal parameters", 0), 0u);
    EXPECT_EQ(inline_lines.damaged_tables[1].rfind("sensitivity table", 0), 0u);
}

// Misfits no run writes are refused with their line; odd header values are said with theirs
// (the program has written them back as it read them, so such files must still read), and a
// count of series that is not a whole number is refused.
TEST_F(Time_Lapse_Misfit_Lines_Test, ValuesNoRunWritesAreRefusedOrSaid)
{
    const std::string text = Time_Lapse_Text();
    const std::string all = With_All_Series_Lines(text, [](int) { return "   9.000"; });
    const std::string times = "First time section interval\n10.00\nSecond time section interval\n20.00\n";
    struct Row {
        const char* name;
        std::string text;
        bool read;
        std::string said; // start of the box (refused) or of the warning line (read)
    };
    const std::string damaged = "File format error: The file ";
    const std::vector<Row> rows = {
        {"series misfit below zero", With_Series_Misfit(text, 2, "  -1.000"), false, damaged},
        {"series misfit beyond any run's", With_Series_Misfit(text, 1, "1e30"), false, damaged},
        {"series misfit not a number", With_Series_Misfit(text, 3, "nan"), false, damaged},
        {"misfit of all series below zero", Replaced(all, "ALL SERIES MISFIT\n   9.000", "ALL SERIES MISFIT\n  -2.000"),
         false, damaged},
        {"misfit of all series missing", Replaced(all, "ALL SERIES MISFIT\n   9.000", "ALL SERIES MISFIT\n"), false,
         damaged},
        {"type 2", Replaced(text, "dynamic)\n0\n", "dynamic)\n2\n"), true,
         "Warning! Line " + Line_Of(text, "dynamic)\n0") + " gives the time lapse data type 2"},
        {"type -1", Replaced(text, "dynamic)\n0\n", "dynamic)\n-1\n"), true,
         "Warning! Line " + Line_Of(text, "dynamic)\n0") + " gives the time lapse data type -1"},
        {"times falling", Replaced(text, times, "First time section interval\n20.00\nSecond time section interval\n10.00\n"),
         true, "Warning! The time of time series 3 at line " + Line_Of(text, "Second time section interval\n2") +
                   " is 10.00, not after the time of series 2 (20.00)"},
        {"times repeated", Replaced(text, times, "First time section interval\n10.00\nSecond time section interval\n10.00\n"),
         true, "Warning! The time of time series 3 at line " + Line_Of(text, "Second time section interval\n2") +
                   " is 10.00, not after the time of series 2 (10.00)"},
        {"time below zero", Replaced(text, times, "First time section interval\n-5.00\nSecond time section interval\n20.00\n"),
         true, "Warning! The time of time series 2 at line " + Line_Of(text, "First time section interval\n1") +
                   " is -5.00, not after the time of series 1 (0.00)"},
        {"count of series not whole", Replaced(text, "time sections\n3\n", "time sections\n3.5\n"), false,
         "Time lapse data Error: The number of time series at line " + Line_Of(text, "time sections\n3") +
             " is \"3.5\".\nIt must be a whole number."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(Read_Text(r.text), r.read) << Last_Box();
        if (r.read) {
            EXPECT_EQ(Lines_Starting(r.said).size(), 1u);
            continue;
        }
        const std::string box = Last_Box();
        EXPECT_EQ(box.rfind(r.said, 0), 0u) << box;
        // A damaged line names its line and the misfit.
        if (r.said == damaged) {
            EXPECT_NE(box.find("damaged at line "), std::string::npos) << box;
            EXPECT_NE(box.find("misfit"), std::string::npos) << box;
        }
        EXPECT_EQ(Data_set->inv_file_read, 0);
    }
    // The file as written reads without a word on either.
    ASSERT_TRUE(Read_Text(all));
    EXPECT_TRUE(Lines_Starting("Warning!").empty());
}
