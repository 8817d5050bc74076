// Negative apparent resistivities of the first series, on each data-line layout: the read
// either refuses the line (two electrodes) or leaves a value the inversion can take (a finite
// logarithm, or the values inverted directly), and says what it did.
#include "data_lines_fixture.h"

#include "data/survey_readers.h"

#include <string>

namespace {

bool Has_Line_Starting(const std::string& start)
{
    for (const std::string& l : Survey_Text_Lines())
        if (l.rfind(start, 0) == 0) return true;
    return false;
}

} // namespace

TEST_F(Data_Lines_Test, NegativeFirstSeriesValuesAreRefusedOrTakenAsTheyCanBeInverted)
{
    struct Row {
        const char* name;
        int array, ntime;
        const char* line;
        int result;         // of the read
        float first;        // the first series' value the inversion takes
        int appres_inv;     // 0 logarithms, 2 the values directly
        const char* said;   // start of the warning line or box caption ("" none)
    };
    const char* magnitude = "Warning! 1 data points have a negative apparent resistivity in the first series";
    const Row rows[] = {
        // P1 and P2 written the other way round: swapped back, the potential changes sign.
        {"general array, swapped dipole", 11, 1, "4 0 0 3 0 2 0 1 0 -5", 0, 5, 0, magnitude},
        {"general array, swapped dipole, three series", 11, 3, "4 0 0 3 0 2 0 1 0 -5 6 -7", 0, 5, 0, magnitude},
        {"Wenner lines without a count, swapped", 1, 2, "0 0 3 0 2 0 1 0 -5 6", 0, 5, 0, magnitude},
        {"pole-dipole, swapped", 11, 2, "3 0 0 2 0 1 0 -5 6", 0, 5, 0, magnitude},
        // In order, yet negative: the whole set is inverted directly, where a sign is a number.
        {"general array, in order", 11, 2, "4 0 0 3 0 1 0 2 0 -5 6", 0, -5, 2, "Data negative error"},
        // Two electrodes have no order to swap: refused with the data point.
        {"two electrodes", 11, 2, "2 0 0 1 0 -5 6", 1, -5, 0, "Negative apparent resistivity"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Describe(r.array, 0, 1, r.ntime);
        Clear_Survey_Text_Lines();
        ASSERT_EQ(Read_Lines(std::string(r.line) + "\n"), r.result);
        if (r.result == 0) Take_Negative_First_Series_Magnitudes(*ds);
        const auto boxes = Message_Box_Transcript();
        std::string caption;
        for (const Shown_Box& b : boxes)
            if (b.caption != "Disk Error") caption = b.caption;
        if (r.result != 0) {
            EXPECT_EQ(caption, r.said);
            EXPECT_NE(boxes.back().text.find("Data point number 1 "), std::string::npos) << boxes.back().text;
            continue;
        }
        EXPECT_FLOAT_EQ(Point(0).value, r.first);
        EXPECT_EQ(ds->appres_inv, r.appres_inv);
        if (r.appres_inv == 0) {
            EXPECT_GT(Point(0).value, 0); // a finite logarithm
            EXPECT_TRUE(Has_Line_Starting(r.said));
            EXPECT_TRUE(Has_Line_Starting(std::string(r.said) + " after their potential electrodes were swapped "
                                          "back (the first, -5.000, at data point 1, line "));
        } else {
            EXPECT_EQ(caption, r.said);
        }
        for (int t = 1; t < r.ntime; ++t) EXPECT_GT(ds->data_point[t].value, 0) << "series " << t + 1;
    }
}

// The later series have always been read as magnitudes; the read now says so, with the line.
TEST_F(Data_Lines_Test, NegativeLaterSeriesValuesAreSaid)
{
    Describe(11, 0, 2, 3);
    ASSERT_EQ(Read_Lines("4 0 0 3 0 1 0 2 0 100 90 80\n4 0 0 4 0 1 0 2 0 50 -60 -70\n"), 0);
    EXPECT_FLOAT_EQ(ds->data_point[1 + 2].value, 60);
    EXPECT_FLOAT_EQ(ds->data_point[1 + 4].value, 70);
    EXPECT_TRUE(Has_Line_Starting("Warning! 2 values of the later time series are negative and are taken as their "
                                  "magnitudes (the first at data point 2, line 2)."));
    // Without negative values nothing is said.
    Clear_Survey_Text_Lines();
    ASSERT_EQ(Read_Lines("4 0 0 3 0 1 0 2 0 100 90 80\n4 0 0 4 0 1 0 2 0 50 60 70\n"), 0);
    EXPECT_FALSE(Has_Line_Starting("Warning!"));
    EXPECT_EQ(Take_Negative_First_Series_Magnitudes(*ds), 0);
}
