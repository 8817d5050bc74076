// A whole time-lapse inversion through the "&Data set inversion" command: three series of one
// layout over a 100 ohm-m earth whose block falls from 100 to 50 to 25 ohm-m, made with the
// program's own forward model and written with the data-file writer, read and inverted by a
// script. The change between the final models lies at the block and nowhere else.
#include "inversion_run_fixture.h"
#include "../results/older_reader_walk.h"

#include "inversion/inversion_driver.h"
#include "data/survey_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

namespace {

bool In_Block(const Model_Block& b)
{
    return std::fabs(Centre(b, 0) - 2.0f) < 1.0f && std::fabs(Centre(b, 1) - 2.0f) < 1.0f && Centre(b, 2) > 0.3f &&
           Centre(b, 2) < 1.2f;
}

} // namespace

class Time_Lapse_Run_Test : public Inversion_Run_Test {
protected:
    // The survey of Make_Survey with one series per block resistivity; the values of series
    // `shuffled` (0-based, when given) are pasted half the data further on, as values put in
    // another order would be.
    std::string Make_Time_Lapse_Survey(int n, const std::vector<float>& block_values, int shuffled = -1)
    {
        return Make_Time_Lapse_Survey(n, n, Cross_Data(n), int32_t(block_values.size()),
                                      [&](int32_t t, const Model_Block& b) {
                                          return In_Block(b) ? block_values[size_t(t)] : 100.0f;
                                      },
                                      shuffled);
    }

    // The survey of `data` on nx x ny electrodes, `series` series of the models rho(t, block),
    // each value times 1 + `noise` x a standard normal number (a fixed sequence).
    std::string Make_Time_Lapse_Survey(int nx, int ny, const std::vector<Grid_Datum>& data, int32_t series,
                                       const std::function<float(int32_t, const Model_Block&)>& rho,
                                       int shuffled = -1, double noise = 0)
    {
        const std::string single = Make_Survey(nx, ny, data, [](const Model_Block&) { return 100.0f; });
        if (single.empty()) return "";
        Data_Set& ds = *Data_set;
        const Model_Grid& g = ds.Model_grid;
        const int32_t m = ds.mdata, T = series;
        ds.LS_method.jacob = 0;
        std::vector<float> rt(size_t(g.nmodel_blocks) + 1), rm(size_t(2 * m) + 1), ydiff(rm.size());
        std::vector<std::vector<float>> values;
        std::mt19937 random(78);
        std::normal_distribution<double> normal;
        for (int32_t t = 0; t < T; ++t) {
            for (int32_t k = 0; k < g.nmodel_blocks; ++k) rt[size_t(k)] = rho(t, g.blocks[k]);
            float misfit = 0;
            EXPECT_EQ(Forward_Model_Real(ds, 0, rt.data(), rm.data(), nullptr, &misfit, ydiff.data(), main), 0);
            values.emplace_back(rm.begin(), rm.begin() + m);
            if (noise > 0)
                for (float& v : values.back()) v = float(v * (1 + noise * normal(random)));
        }
        if (shuffled >= 0) {
            std::vector<float>& v = values[size_t(shuffled)];
            std::rotate(v.begin(), v.begin() + m / 2, v.end());
        }
        ds.ntime = T;
        ds.time_lapse_type = 0;
        for (int32_t t = 0; t < T; ++t) {
            ds.time_series_time[t] = float(t);
            for (int32_t i = 0; i < m; ++i) {
                Data_Point& p = ds.data_point[int64_t(t) * m + i];
                p = ds.data_point[i];
                p.value = values[size_t(t)][size_t(i)];
            }
        }
        char path[1024];
        std::snprintf(path, sizeof path, "%s", (root / "time_lapse.dat").c_str());
        EXPECT_EQ(ds.File_Save(path, main), 0);
        ds.ntime = 1;
        ds.LS_method.jacob = 1;
        Clear_Message_Box_Transcript();
        return path;
    }

    // Three runs of the survey, unconstrained and with increases only in each form: the
    // misfit, the mean change of the cells `changed` from the first series to the last, and
    // the largest change of any other cell (cell `worst`).
    struct Barred_Run {
        const char* name;
        int32_t type;
        float misfit = 0, change = 0, other = 0;
        int32_t worst = 0;
    };
    std::vector<Barred_Run> Increase_Only_Runs(const std::string& survey, const std::string& prefix,
                                               const std::function<bool(const Model_Block&)>& changed)
    {
        std::vector<Barred_Run> runs = {
            {"no constraint", 0}, {"power, increase only", 1}, {"error function, increase only", 2}};
        for (Barred_Run& r : runs) {
            SCOPED_TRACE(r.name);
            Invert_Asymmetric(survey, r.type, 2, prefix + std::to_string(&r - runs.data()) + ".inv");
            if (HasFatalFailure()) return runs;
            const Data_Set& ds = *Data_set;
            const Model_Grid& g = ds.Model_grid;
            const int32_t N = g.nmodel_blocks, T = ds.ntime;
            EXPECT_EQ(T, 4);
            r.misfit = 100.0f * ds.rmslog_res;
            double sum = 0;
            int cells = 0;
            for (int32_t k = 0; k < N; ++k) {
                const float change = std::log(ds.rt[int64_t(T - 1) * N + k] / ds.rt[k]);
                if (changed(g.blocks[k])) {
                    sum += change;
                    ++cells;
                } else if (std::fabs(change) > std::fabs(r.other)) {
                    r.other = change;
                    r.worst = k;
                }
            }
            EXPECT_GT(cells, 0);
            r.change = float(std::exp(sum / std::max(cells, 1)) - 1.0);
            r.other = std::exp(r.other) - 1.0f;
        }
        return runs;
    }

    // Inverts the survey in three iterations with the asymmetric constraint of form `type`
    // (0 none) and allowed direction `direction`, into the file `name`.
    void Invert_Asymmetric(const std::string& survey, int32_t type, int32_t direction, const std::string& name)
    {
        before_run = [type, direction](Data_Set& ds) {
            ds.LS_method.nit = 3;
            ds.time_lapse_inv.type_asymmetric_constraint = type;
            ds.time_lapse_inv.time_direction_type = direction;
        };
        ASSERT_EQ(Invert(survey, "file " + (root / name).string() + "\n"), 0);
        EXPECT_TRUE(Has_Box("Message", "Inversion completed"));
    }
};

TEST_F(Time_Lapse_Run_Test, ChangingBlockIsFoundBetweenTheSeries)
{
    const std::string survey = Make_Time_Lapse_Survey(5, {100.0f, 50.0f, 25.0f});
    ASSERT_FALSE(survey.empty());
    Data_set->LS_method.nit = 2;
    const std::string inv = (root / "time_lapse.inv").string();
    EXPECT_EQ(Invert(survey, "file " + inv + "\n"), 0);
    EXPECT_TRUE(Has_Box("Message", "Inversion completed"));
    Expect_Older_Reader_Reads(inv, *Data_set);
    const Data_Set& ds = *Data_set;
    const Model_Grid& g = ds.Model_grid;
    ASSERT_EQ(ds.ntime, 3);
    const int32_t N = g.nmodel_blocks;
    auto lattice = [&](int32_t k) { return std::array<int, 3>{k % g.nblockx, (k / g.nblockx) % g.nblocky, k / (g.nblockx * g.nblocky)}; };
    std::vector<std::array<int, 3>> block_cells;
    for (int32_t k = 0; k < N; ++k)
        if (In_Block(g.blocks[k])) block_cells.push_back(lattice(k));
    ASSERT_FALSE(block_cells.empty());
    auto distance = [&](int32_t k) {
        int best = 1 << 20;
        const auto c = lattice(k);
        for (const auto& b : block_cells)
            best = std::min(best, std::max({std::abs(b[0] - c[0]), std::abs(b[1] - c[1]), std::abs(b[2] - c[2])}));
        return best;
    };
    for (int32_t t = 1; t < 3; ++t) {
        int32_t largest = 0;
        float far_change = 0;
        for (int32_t k = 0; k < N; ++k) {
            const float change = std::fabs(std::log(ds.rt[int64_t(t) * N + k] / ds.rt[k]));
            if (change > std::fabs(std::log(ds.rt[int64_t(t) * N + largest] / ds.rt[largest]))) largest = k;
            if (distance(k) > 2) far_change = std::max(far_change, change);
        }
        const float peak = std::fabs(std::log(ds.rt[int64_t(t) * N + largest] / ds.rt[largest]));
        std::printf("[figures] series %d: largest |ln(rho_t / rho_1)| %.3f at cell %d (%d cells from the block), "
                    "largest away from it %.3f\n",
                    t + 1, double(peak), largest, distance(largest), double(far_change));
        EXPECT_LE(distance(largest), 1) << "series " << t + 1;
        // Away from the block the model stays as it was: within 5 % of the first series.
        EXPECT_LT(far_change, 0.05f) << "series " << t + 1;
        EXPECT_GT(peak, 0.2f) << "series " << t + 1;
    }
    const Inverse_File file = Read_Inverse_File(inv);
    ASSERT_GE(file.iterations.size(), 1u);
    for (int t = 1; t <= 3; ++t) {
        EXPECT_EQ(Count_Lines_Containing(inv, "MODEL TIME " + std::to_string(t)), int(file.iterations.size()));
        EXPECT_EQ(Count_Lines_Containing(inv, "TIME DATA SERIES " + std::to_string(t)), int(file.iterations.size()));
    }
}

namespace {

// The observed values of every series (the header's data lines) and, for every iteration
// section, each series' calculated values and the misfit its block ends with.
struct Time_Lapse_File {
    int ntime = 0;
    std::vector<std::vector<double>> observed;                 // [series][point]
    std::vector<std::vector<std::vector<double>>> calculated;  // [iteration][series][point]
    std::vector<std::vector<double>> stored;                   // [iteration][series]
};

Time_Lapse_File Read_Time_Lapse_File(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    Time_Lapse_File f;
    auto numbers = [](const std::string& line) {
        std::string text = line;
        std::replace(text.begin(), text.end(), ',', ' ');
        std::istringstream words(text);
        std::vector<double> v;
        for (double x; words >> x;) v.push_back(x);
        return v;
    };
    size_t k = 0;
    while (k < lines.size() && lines[k] != "Time lapse data") ++k;
    if (k + 5 >= lines.size()) return f;
    const int m = std::stoi(lines[k - 1]);
    f.ntime = std::stoi(lines[k + 4]);
    k += 7 + 2 * size_t(f.ntime - 1); // the unit line, then a caption and a time per further series
    f.observed.assign(size_t(f.ntime), std::vector<double>(size_t(m)));
    for (int i = 0; i < m && k < lines.size(); ++i, ++k) {
        const std::vector<double> v = numbers(lines[k]);
        for (int t = 0; t < f.ntime; ++t) f.observed[size_t(t)][size_t(i)] = v[v.size() - size_t(f.ntime) + size_t(t)];
    }
    for (; k < lines.size(); ++k) {
        if (lines[k].rfind("MODEL iteration", 0) == 0) {
            f.calculated.emplace_back();
            f.stored.emplace_back();
        }
        if (lines[k].rfind("TIME DATA SERIES", 0) != 0 || f.calculated.empty()) continue;
        std::vector<double> values;
        while (values.size() < size_t(m) && ++k < lines.size()) {
            const std::vector<double> v = numbers(lines[k]);
            values.insert(values.end(), v.begin(), v.end());
        }
        f.calculated.back().push_back(values);
        f.stored.back().push_back(std::stod(lines[++k]));
    }
    return f;
}

} // namespace

// Series 3 pasted in another order: the file's block of each series ends with that series'
// own misfit, the root mean square of ln(observed / calculated) of the file's values, the
// reader's report lines say the same, and series 3 stands out; the line of all series pools
// the three.
TEST_F(Time_Lapse_Run_Test, EachSeriesCarriesItsOwnMisfit)
{
    const std::string survey = Make_Time_Lapse_Survey(5, {100.0f, 50.0f, 25.0f}, 2);
    ASSERT_FALSE(survey.empty());
    Data_set->LS_method.nit = 2;
    const std::string inv = (root / "shuffled.inv").string();
    ASSERT_EQ(Invert(survey, "file " + inv + "\n"), 0);
    EXPECT_TRUE(Has_Box("Message", "Inversion completed"));
    Expect_Older_Reader_Reads(inv, *Data_set);

    const Time_Lapse_File file = Read_Time_Lapse_File(inv);
    ASSERT_EQ(file.ntime, 3);
    ASSERT_FALSE(file.calculated.empty());
    std::vector<std::vector<double>> computed;
    for (size_t k = 0; k < file.calculated.size(); ++k) {
        ASSERT_EQ(file.calculated[k].size(), 3u) << "iteration " << k + 1;
        computed.emplace_back();
        for (int t = 0; t < 3; ++t) {
            const std::vector<double>& o = file.observed[size_t(t)];
            const std::vector<double>& c = file.calculated[k][size_t(t)];
            double sum = 0;
            for (size_t i = 0; i < o.size(); ++i) sum += std::pow(std::log(o[i] / c[i]), 2);
            computed.back().push_back(100 * std::sqrt(sum / double(o.size())));
            EXPECT_NEAR(file.stored[k][size_t(t)], computed.back().back(), 0.01) << "iteration " << k + 1 << " series " << t + 1;
        }
        std::printf("[figures] iteration %zu: series misfits %.3f %.3f %.3f %% (file), %.3f %.3f %.3f %% (its values)\n",
                    k + 1, file.stored[k][0], file.stored[k][1], file.stored[k][2], computed.back()[0], computed.back()[1],
                    computed.back()[2]);
        EXPECT_GT(computed.back()[2], 3 * std::max(computed.back()[0], computed.back()[1])) << "iteration " << k + 1;
    }

    ASSERT_EQ(Load_Script_Text(("file " + inv + "\n").c_str(), ""), 0);
    Clear_Survey_Text_Lines();
    (void)Dispatch_Command(main, IDM_READ_INVERSE_MODEL);
    Unload_Script();
    const std::vector<std::string> reported = Survey_Text_Lines();
    for (size_t k = 0; k < computed.size(); ++k) {
        double squares = 0;
        for (int t = 0; t < 3; ++t) {
            squares += computed[k][size_t(t)] * computed[k][size_t(t)];
            char line[96];
            std::snprintf(line, sizeof line, "Iteration %zu Series %d-RMS error ", k + 1, t + 1);
            const auto at = std::find_if(reported.begin(), reported.end(),
                                         [&](const std::string& r) { return r.rfind(line, 0) == 0; });
            ASSERT_NE(at, reported.end()) << line;
            EXPECT_NEAR(std::stod(at->substr(std::strlen(line))), computed[k][size_t(t)], 0.01) << line;
        }
        char all[96];
        std::snprintf(all, sizeof all, "Iteration %zu all series-RMS error ", k + 1);
        const auto at = std::find_if(reported.begin(), reported.end(), [&](const std::string& r) { return r.rfind(all, 0) == 0; });
        ASSERT_NE(at, reported.end()) << all;
        EXPECT_NEAR(std::stod(at->substr(std::strlen(all))), std::sqrt(squares / 3), 0.01);
    }
}

// The asymmetric constraint on four series whose block falls (100, 60, 40, 25 ohm-m), with
// each form and each of the two directions against the first series. Allowing decreases only,
// the data's change is allowed: the run fits within 1.2 times the unconstrained run and keeps
// the decrease. Allowing increases only, the decrease is forbidden and comes out at most half
// the unconstrained one. Every run ends without a forward-model error, every cell within the
// model limits around its reference.
TEST_F(Time_Lapse_Run_Test, AsymmetricConstraintBarsTheForbiddenDirectionOnly)
{
    const std::string survey = Make_Time_Lapse_Survey(4, {100.0f, 60.0f, 40.0f, 25.0f});
    ASSERT_FALSE(survey.empty());
    struct Run {
        const char* name;
        int32_t type, direction;
        float misfit = 0, change = 0, low = 0, high = 0;
    };
    std::vector<Run> runs = {{"no constraint", 0, 0},      {"power, decrease only", 1, 1},
                             {"power, increase only", 1, 2}, {"error function, decrease only", 2, 1},
                             {"error function, increase only", 2, 2}};
    for (Run& r : runs) {
        SCOPED_TRACE(r.name);
        Invert_Asymmetric(survey, r.type, r.direction, "asymmetric_" + std::to_string(&r - runs.data()) + ".inv");
        ASSERT_FALSE(HasFatalFailure());
        for (const Shown_Box& b : Message_Box_Transcript())
            EXPECT_EQ(b.text.find("Error"), std::string::npos) << b.caption << ": " << b.text;
        const Data_Set& ds = *Data_set;
        const Model_Grid& g = ds.Model_grid;
        const int32_t N = g.nmodel_blocks, T = ds.ntime;
        ASSERT_EQ(T, 4);
        r.misfit = 100.0f * ds.rmslog_res;
        // The block's change from the first series to the last, as the mean log ratio.
        double sum = 0;
        int cells = 0;
        r.low = 1e30f, r.high = 0;
        double log_sum = 0;
        for (int32_t k = 0; k < N; ++k) {
            if (In_Block(g.blocks[k])) {
                sum += std::log(ds.rt[int64_t(T - 1) * N + k] / ds.rt[k]);
                ++cells;
            }
            for (int32_t t = 0; t < T; ++t) {
                const int64_t i = int64_t(t) * N + k;
                log_sum += std::log(ds.rt[i]);
                r.low = std::min(r.low, ds.rt[i]);
                r.high = std::max(r.high, ds.rt[i]);
            }
        }
        // The limits lie around the model's geometric mean (the reference of the run).
        const float mean = float(std::exp(log_sum / (double(N) * T)));
        EXPECT_GE(r.low, ds.LS_method.rangelow * mean);
        EXPECT_LE(r.high, ds.LS_method.rangeup * mean);
        ASSERT_GT(cells, 0);
        r.change = float(std::exp(sum / cells) - 1.0);
        std::printf("[figures] %s: misfit %.2f %%, block change to the last series %+.1f %%, cells %.2f to %.2f ohm-m\n",
                    r.name, double(r.misfit), 100.0 * r.change, double(r.low), double(r.high));
    }
    const Run& free = runs[0];
    ASSERT_LT(free.change, -0.2f);
    for (const Run& r : runs) {
        SCOPED_TRACE(r.name);
        if (r.direction == 1) {
            EXPECT_LE(r.misfit, 1.2f * free.misfit);
            EXPECT_LT(r.change, 0.8f * free.change);
        } else if (r.direction == 2) {
            EXPECT_GT(r.change, 0.5f * free.change);
        }
    }
}

// The same bar on a survey of another size: six by six electrodes (four times the data and
// twice the cells of the test above), the block falling 100, 70, 50, 35 ohm-m. With increases
// only, the block's decrease comes out at most half the unconstrained one, whichever form;
// and no other cell takes up the change beyond what the unconstrained run gives it.
TEST_F(Time_Lapse_Run_Test, AsymmetricConstraintHoldsOnALargerSurvey)
{
    const std::string survey = Make_Time_Lapse_Survey(6, {100.0f, 70.0f, 50.0f, 35.0f});
    ASSERT_FALSE(survey.empty());
    const std::vector<Barred_Run> runs = Increase_Only_Runs(survey, "larger_", In_Block);
    ASSERT_FALSE(HasFatalFailure());
    const Data_Set& ds = *Data_set;
    const Model_Grid& g = ds.Model_grid;
    for (const Barred_Run& r : runs)
        std::printf("[figures] 6x6 electrodes, %d data and %d cells a series, %s: misfit %.2f %%, block change "
                    "%+.1f %%, largest change elsewhere %+.1f %% (cell %d, layer %d)\n",
                    ds.mdata, g.nmodel_blocks, r.name, double(r.misfit), 100.0 * r.change, 100.0 * r.other, r.worst,
                    r.worst / (g.nblockx * g.nblocky));
    const Barred_Run& free = runs[0];
    ASSERT_LT(free.change, -0.2f);
    for (size_t i = 1; i < runs.size(); ++i) {
        SCOPED_TRACE(runs[i].name);
        EXPECT_GT(runs[i].change, 0.5f * free.change);
        EXPECT_LE(std::fabs(runs[i].other), std::max(0.25f, 1.5f * std::fabs(free.other)));
    }
}

// Three series with IP values on every data line. Neither IP model has a time-lapse road, so
// the inversion refuses the survey before any work: its box is the first and only one, no
// output file is asked for or written. The complex model gives its own text; the linear
// perturbation model (also under sequential IP) says what to change.
TEST_F(Time_Lapse_Run_Test, TimeLapseIPIsRefusedAtTheStart)
{
    std::string text = Grid_Survey_Text(4, 4, 1.0, {}, 100.0, 1);
    text.resize(text.size() - 12); // the data count 0 and the five closing zeros
    const std::vector<Grid_Datum> data = Cross_Data(4);
    char line[320];
    std::snprintf(line, sizeof line,
                  "%d\nIP present\nChargeability\nmsec\n0.12,1.0\nTime lapse data\n"
                  "Type of time lapse data (0=static,1=dynamic)\n0\nNumber of time sections\n3\nTime unit\ndays\n"
                  "Time series 2\n10.00\nTime series 3\n30.00\n",
                  int(data.size()));
    text += line;
    for (const Grid_Datum& d : data) {
        if (d.count == 2)
            std::snprintf(line, sizeof line, "2 %g %g %g %g 100 90 80 10 11 12\n", d.c1.x, d.c1.y, d.p1.x, d.p1.y);
        else
            std::snprintf(line, sizeof line, "4 %g %g %g %g %g %g %g %g 100 90 80 10 11 12\n", d.c1.x, d.c1.y, d.c2.x,
                          d.c2.y, d.p1.x, d.p1.y, d.p2.x, d.p2.y);
        text += line;
    }
    text += "0\n0\n0\n0\n0\n";
    const std::string survey = (root / "time_lapse_ip.dat").string();
    std::ofstream(survey) << text;

    struct Case {
        const char* name;
        int32_t complex, sequential;
        const char* box;
    };
    const Case cases[] = {
        {"complex model", 1, 0, "Time-lapse for I.P. data not supported at present.\nThe complex I.P. model"},
        {"linear perturbation", 0, 0, "Time-lapse for I.P. data not supported at present.\nThe linear perturbation"},
        {"sequential IP", 1, 1, "Time-lapse for I.P. data not supported at present.\nThe linear perturbation"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        before_run = [&c](Data_Set& ds) {
            ASSERT_EQ(ds.ntime, 3);
            ASSERT_GT(ds.Data_ip.typeip, 0);
            ds.LS_method.complex_forward_model = c.complex;
            ds.LS_method.sequential_ip = c.sequential;
        };
        const std::string inv = (root / "time_lapse_ip.inv").string();
        std::remove(inv.c_str());
        EXPECT_NE(Invert(survey, ""), 0);
        const std::vector<Shown_Box> boxes = Message_Box_Transcript();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Error Message");
        EXPECT_EQ(boxes[0].text.rfind(c.box, 0), 0u) << boxes[0].text;
        EXPECT_NE(boxes[0].text.find("without its I.P. values"), std::string::npos);
        EXPECT_FALSE(std::ifstream(inv).good());
    }
}

namespace {

// Dipole-dipole (a = 1, n = 1 ... 6), Wenner (every a) and pole-pole data (C1-P1 of 1 and 2
// spacings) along every line in x and in y of nx x ny electrodes 1 m apart.
std::vector<Grid_Datum> Monitoring_Data(int nx, int ny)
{
    std::vector<Grid_Datum> data;
    for (int along_y = 0; along_y < 2; ++along_y) {
        const int length = along_y ? ny : nx, lines = along_y ? nx : ny;
        for (int line = 0; line < lines; ++line) {
            auto at = [&](int i) { return along_y ? Surface_Point{double(line), double(i)} : Surface_Point{double(i), double(line)}; };
            for (int i = 0; i < length; ++i) {
                for (int a = 1; a <= 2; ++a)
                    for (int n = 1; n <= 6 && i + (n + 2) * a < length; ++n)
                        data.push_back({4, at(i), at(i + a), at(i + (n + 1) * a), at(i + (n + 2) * a), 2});
                for (int a = 1; i + 3 * a < length; ++a)
                    data.push_back({4, at(i), at(i + 3 * a), at(i + a), at(i + 2 * a), 1});
                for (int a = 1; a <= 4 && i + a < length && !along_y; ++a)
                    data.push_back({2, at(i), {}, at(i + a), {}, 0});
            }
        }
    }
    return data;
}

} // namespace

// A monitoring survey whose series each hold dipole-dipole, Wenner and pole-pole data with 2 %
// noise, over 100 ohm-m on 60 ohm-m with a conductive plume growing from the surface: the
// default time-lapse run and the last series alone fit to the noise, no iteration's misfit
// rising above the one before.
TEST_F(Time_Lapse_Run_Test, MonitoringSurveyWithPolePoleDataFitsToTheNoise)
{
    const int nx = 10, ny = 6;
    const std::vector<Grid_Datum> data = Monitoring_Data(nx, ny);
    const std::vector<float> plume = {100, 60, 40, 25};
    const int32_t T = int32_t(plume.size());
    const auto earth = [&](int32_t t, const Model_Block& b) {
        const float z = Centre(b, 2), x = Centre(b, 0), y = Centre(b, 1);
        if (std::fabs(x - 4.5f) < 1.6f && std::fabs(y - 2.5f) < 1.6f && z < 1.2f) return plume[size_t(t)];
        return z < 1.5f ? 100.0f : 60.0f;
    };
    const double noise = 0.02;
    auto expect_no_rise = [&](const std::vector<float>& misfits, const char* what) -> std::string {
        std::string listing;
        for (size_t i = 0; i < misfits.size(); ++i) {
            char text[16];
            std::snprintf(text, sizeof text, " %.2f", double(misfits[i]));
            listing += text;
            if (i > 0) {
                EXPECT_LE(misfits[i], 1.01f * misfits[i - 1]) << what << " iteration " << i + 1;
            }
        }
        EXPECT_GE(misfits.size(), 2u) << what;
        if (misfits.empty()) return listing;
        EXPECT_LT(misfits.back(), 1.25 * 100 * noise) << what;
        return listing;
    };

    const std::string survey = Make_Time_Lapse_Survey(nx, ny, data, T, earth, -1, noise);
    ASSERT_FALSE(survey.empty());
    EXPECT_EQ(Invert(survey, "file " + (root / "monitoring.inv").string() + "\n"), 0);
    EXPECT_TRUE(Has_Box("Message", "Inversion completed"));
    const Data_Set& ds = *Data_set;
    ASSERT_EQ(ds.ntime, T);
    int32_t poles = 0;
    for (int32_t i = 0; i < ds.mdata; ++i) poles += ds.data_point[i].num_elec == 2;
    ASSERT_GT(poles, ds.mdata / 5);
    const std::vector<float> all(ds.rms_all_series_iter + 1, ds.rms_all_series_iter + 1 + ds.nitcount);
    const std::string together = expect_no_rise(all, "time-lapse");
    const int32_t mdata = ds.mdata, cells = ds.Model_grid.nmodel_blocks;

    const std::string last = Make_Time_Lapse_Survey(nx, ny, data, 1, [&](int32_t, const Model_Block& b) {
        return earth(T - 1, b);
    }, -1, noise);
    const std::string inv = (root / "last_series.inv").string();
    EXPECT_EQ(Invert(last, "file " + inv + "\n"), 0);
    const std::string alone = expect_no_rise(Read_Inverse_File(inv).misfits, "last series alone");
    std::printf("[figures] %d data a series (%d pole-pole), %d cells, %d series, 2 %% noise: misfit of all series%s "
                "%%; the last series alone%s %%\n",
                mdata, poles, cells, T, together.c_str(), alone.c_str());
}

// An infiltration survey: dipole-dipole and Wenner lines over 16 x 6 electrodes, four series
// (1 % noise) of a conductive plume growing from the surface, so that the data fall, and the
// plume's decrease much larger than the test's above. The first step starts from no change,
// where the penalty is flat, and must not carry the forbidden change in unbarred; the steep
// power form must take back a forbidden change whole, not a little each iteration. With
// increases only, the plume's decrease comes out at most half the unconstrained one, whichever
// form.
TEST_F(Time_Lapse_Run_Test, AsymmetricConstraintHoldsOnAnInfiltrationSurvey)
{
    const int nx = 16, ny = 6;
    std::vector<Grid_Datum> data;
    for (int line = 0; line < ny; ++line) {
        auto at = [&](int i) { return Surface_Point{double(i), double(line)}; };
        for (int i = 0; i < nx; ++i) {
            for (int a = 1; a <= 2; ++a)
                for (int n = 1; n <= 6 && i + (n + 2) * a < nx; ++n)
                    data.push_back({4, at(i), at(i + a), at(i + (n + 1) * a), at(i + (n + 2) * a), 2});
            for (int a = 1; i + 3 * a < nx; ++a) data.push_back({4, at(i), at(i + 3 * a), at(i + a), at(i + 2 * a), 1});
        }
    }
    // A conductive plume from the surface at x 7.5, y 2.5, wider and deeper with each series.
    const float reach[4] = {0, 1.5f, 2.5f, 3.5f}, depth[4] = {0, 0.6f, 1.2f, 1.8f};
    auto in_plume = [&](int32_t t, const Model_Block& b) {
        return std::fabs(Centre(b, 0) - 7.5f) < reach[t] && std::fabs(Centre(b, 1) - 2.5f) < reach[t] &&
               Centre(b, 2) < depth[t];
    };
    const std::string survey = Make_Time_Lapse_Survey(nx, ny, data, 4, [&](int32_t t, const Model_Block& b) {
        return in_plume(t, b) ? 40.0f : 100.0f;
    }, -1, 0.01);
    ASSERT_FALSE(survey.empty());
    const std::vector<Barred_Run> runs =
        Increase_Only_Runs(survey, "infiltration_", [&](const Model_Block& b) { return in_plume(3, b); });
    ASSERT_FALSE(HasFatalFailure());
    const Data_Set& ds = *Data_set;
    const Model_Grid& g = ds.Model_grid;
    for (const Barred_Run& r : runs)
        std::printf("[figures] infiltration, %d data and %d cells a series, %s: misfit %.2f %%, plume change "
                    "%+.1f %%, largest elsewhere %+.1f %% (column %d, row %d, layer %d of %d x %d)\n",
                    ds.mdata, g.nmodel_blocks, r.name, double(r.misfit), 100.0 * r.change, 100.0 * r.other,
                    r.worst % g.nblockx, (r.worst / g.nblockx) % g.nblocky, r.worst / (g.nblockx * g.nblocky),
                    g.nblockx, g.nblocky);
    const Barred_Run& free = runs[0];
    ASSERT_LT(free.change, -0.3f);
    for (size_t i = 1; i < runs.size(); ++i) {
        SCOPED_TRACE(runs[i].name);
        EXPECT_GT(runs[i].change, 0.5f * free.change);
    }
}
