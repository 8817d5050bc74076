// Whole time-lapse runs whose misfits the reader's pooling of the series' figures would not
// give: a noisier series with values missing, and the robust data norm. The file read back
// says the run's own figure of all series, and its missing values hold their data point's
// mean. A negative value in the first series is inverted as its magnitude or refused at the
// read, and a misfit that is no number ends the run as a failure.
#include "inversion_run_fixture.h"

#include "data/survey_text.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

// A repeatable number in [-1, 1] for datum i of series t.
float Jitter(int32_t i, int32_t t)
{
    const double x = std::sin(12.9898 * (i + 1) + 78.233 * (t + 1)) * 43758.5453;
    return float(2 * (x - std::floor(x)) - 1);
}

} // namespace

class Time_Lapse_Misfit_Run_Test : public Inversion_Run_Test {
protected:
    // A 5 x 5 survey over a 100 ohm-m earth with a conductive block; series t holds the first
    // series' values scaled by `factor`[t] with a relative noise of `noise`[t]; `edit` changes
    // the records (all series) before the file is written.
    std::string Series_Survey(const std::vector<float>& factor, const std::vector<float>& noise,
                              const std::function<void(Data_Set&)>& edit = nullptr)
    {
        const std::string single = Make_Survey(5, [](const Model_Block& b) {
            return std::fabs(Centre(b, 0) - 2) < 1 && std::fabs(Centre(b, 1) - 2) < 1 && Centre(b, 2) < 1.2f ? 40.0f
                                                                                                            : 100.0f;
        });
        if (single.empty()) return "";
        Data_Set& ds = *Data_set;
        const int32_t m = ds.mdata, T = int32_t(factor.size());
        for (int32_t t = T - 1; t >= 0; --t)
            for (int32_t i = 0; i < m; ++i) {
                Data_Point& p = ds.data_point[int64_t(t) * m + i];
                p = ds.data_point[i];
                p.value *= factor[size_t(t)] * (1 + noise[size_t(t)] * Jitter(i, t));
            }
        ds.ntime = T;
        ds.time_lapse_type = 0;
        for (int32_t t = 0; t < T; ++t) ds.time_series_time[t] = 10.0f * t;
        if (edit) edit(ds);
        char path[1024];
        std::snprintf(path, sizeof path, "%s", (root / "series.dat").c_str());
        EXPECT_EQ(ds.File_Save(path, main), 0);
        ds.ntime = 1;
        Clear_Message_Box_Transcript();
        return path;
    }

    // The figure after `start` on the report line that begins with it, or NaN.
    static double Reported(const std::string& start)
    {
        for (const std::string& l : Survey_Text_Lines())
            if (l.rfind(start, 0) == 0) return std::stod(l.substr(start.size()));
        return std::nan("");
    }

    bool Read_Back(const std::string& inv)
    {
        Clear_Survey_Text_Lines();
        EXPECT_EQ(Load_Script_Text(("file " + inv + "\n").c_str(), ""), 0);
        (void)Dispatch_Command(main, IDM_READ_INVERSE_MODEL);
        Unload_Script();
        return Data_set->inv_file_read == 1;
    }
};

// The run's figure of all series comes back from the file under the L2 norm with a noisier
// series missing values and under the robust data norm, where pooling the series' figures as
// one root mean square over ntime x mdata data gives another figure.
TEST_F(Time_Lapse_Misfit_Run_Test, AllSeriesLineIsTheRunsFigure)
{
    struct Row {
        const char* name;
        int dataconstr;
        bool missing; // every other value of series 3 left out
    };
    for (const Row& r : {Row{"L2, noisier series with values missing", 0, true}, Row{"robust data norm", 1, false}}) {
        SCOPED_TRACE(r.name);
        std::vector<int64_t> gaps;
        const std::string survey = Series_Survey({1.0f, 0.8f, 0.6f}, {0.01f, 0.01f, 0.08f}, [&](Data_Set& ds) {
            for (int32_t i = 0; r.missing && i < ds.mdata; i += 2) {
                gaps.push_back(2 * int64_t(ds.mdata) + i);
                ds.data_point[gaps.back()].value = 0;
            }
        });
        ASSERT_FALSE(survey.empty());
        before_run = [&](Data_Set& ds) {
            ds.LS_method.dataconstr = r.dataconstr;
            ds.LS_method.nit = 2;
        };
        const std::string inv = (root / "series.inv").string();
        ASSERT_EQ(Invert(survey, "file " + inv + "\n"), 0);
        ASSERT_TRUE(Has_Box("Message", "Inversion completed"));
        const Data_Set& ds = *Data_set;
        const int32_t iterations = ds.nitcount_res, m = ds.mdata;
        ASSERT_GE(iterations, 1);
        std::vector<float> run;
        for (int k = 1; k <= iterations; ++k) {
            run.push_back(ds.rmsl[k]);
            EXPECT_FLOAT_EQ(ds.rms_all_series_iter[k], ds.rmsl[k]) << "iteration " << k; // the page's caption
        }
        // The fill of a missing value: the mean of its data point's present values.
        std::vector<double> fill;
        for (int64_t g : gaps) fill.push_back((ds.data_point[g % m].value + ds.data_point[g % m + m].value) / 2);

        ASSERT_TRUE(Read_Back(inv)) << "the file was not read back";
        for (int k = 1; k <= iterations; ++k) {
            const double all = Reported("Iteration " + std::to_string(k) + " all series-RMS error ");
            double squares = 0;
            for (int t = 1; t <= 3; ++t) {
                const double own =
                    Reported("Iteration " + std::to_string(k) + " Series " + std::to_string(t) + "-RMS error ");
                squares += own * own;
            }
            const double pooled = std::sqrt(squares / 3);
            std::printf("[figures] %s, iteration %d: run %.3f, read back %.2f, series pooled %.2f\n", r.name, k,
                        double(run[size_t(k - 1)]), all, pooled);
            EXPECT_NEAR(all, run[size_t(k - 1)], 0.006) << "iteration " << k; // "%.2f" of the file's "%8.3f"
            EXPECT_NEAR(Data_set->rms_all_series_iter[k], run[size_t(k - 1)], 0.0006) << "iteration " << k;
            // The pooling the reader did before is another figure here, once the series' fits
            // part.
            if (k == iterations) EXPECT_GT(std::fabs(pooled - run[size_t(k - 1)]), 0.1);
        }
        for (size_t j = 0; j < gaps.size(); ++j)
            EXPECT_NEAR(Data_set->data_point[gaps[j]].value, fill[j], 2e-3 * fill[j]) << "missing record " << gaps[j];
    }
}

// A negative value in the first series: on a four-electrode line whose potential electrodes
// the file gives the other way round, the read swaps them back and takes the magnitude (as it
// takes those of the later series), and the run ends with finite misfits and a file that reads
// back; on a two-electrode line it is refused at the read with its data point.
TEST_F(Time_Lapse_Misfit_Run_Test, NegativeFirstSeriesValueIsInvertedOrRefused)
{
    for (const int electrodes : {4, 2}) {
        SCOPED_TRACE(std::to_string(electrodes) + " electrodes");
        int32_t point = -1;
        const std::string survey = Series_Survey({1.0f, 0.8f}, {0.01f, 0.01f}, [&](Data_Set& ds) {
            for (int32_t i = 0; i < ds.mdata && point < 0; ++i)
                if (ds.data_point[i].num_elec == electrodes && i > 3) point = i;
            ASSERT_GE(point, 0);
            for (int32_t t = 0; t < ds.ntime && electrodes == 4; ++t) {
                Data_Point& p = ds.data_point[int64_t(t) * ds.mdata + point];
                std::swap(p.xp1, p.xp2);
                std::swap(p.yp1, p.yp2);
            }
            ds.data_point[point].value = -ds.data_point[point].value;
        });
        ASSERT_FALSE(survey.empty());
        if (electrodes == 2) {
            Clear_Message_Box_Transcript();
            EXPECT_FALSE(Read_Survey(survey));
            char text[80];
            std::snprintf(text, sizeof text, "Data point number %d has a zero or\nnegative", point + 1);
            EXPECT_TRUE(Has_Box("Negative apparent resistivity", text));
            continue;
        }
        before_run = [](Data_Set& ds) { ds.LS_method.nit = 2; };
        Clear_Survey_Text_Lines();
        const std::string inv = (root / "negative.inv").string();
        ASSERT_EQ(Invert(survey, "file " + inv + "\n"), 0);
        bool said = false;
        for (const std::string& l : Survey_Text_Lines())
            said = said || l.rfind("Warning! 1 data points have a negative apparent resistivity in the first series", 0) == 0;
        EXPECT_TRUE(said);
        EXPECT_TRUE(Has_Box("Message", "Inversion completed"));
        const Data_Set& ds = *Data_set;
        ASSERT_GE(ds.nitcount_res, 1);
        for (int k = 1; k <= ds.nitcount_res; ++k) {
            EXPECT_TRUE(std::isfinite(ds.rmsl[k])) << "iteration " << k;
            EXPECT_LT(ds.rmsl[k], 10.0f) << "iteration " << k;
        }
        EXPECT_TRUE(Read_Back(inv));
    }
}

// A value the run cannot take that reaches it all the same (here set after the read) gives a
// starting misfit that is no number: the run ends as a failure and says why, no "Inversion
// completed", and no inverse-model file is left.
TEST_F(Time_Lapse_Misfit_Run_Test, MisfitThatIsNoNumberEndsTheRun)
{
    const std::string survey = Series_Survey({1.0f, 0.8f}, {0.01f, 0.01f});
    ASSERT_FALSE(survey.empty());
    before_run = [](Data_Set& ds) { ds.data_point[5].value = -ds.data_point[5].value; };
    const std::string inv = (root / "nan.inv").string();
    EXPECT_NE(Invert(survey, "file " + inv + "\n"), 0);
    EXPECT_TRUE(Has_Box("Inversion Error Message", "The data misfit of the starting model is not a finite number"));
    EXPECT_FALSE(Has_Box("Message", "Inversion completed"));
    EXPECT_FALSE(std::filesystem::exists(inv) && std::filesystem::file_size(inv) > 0);
}
