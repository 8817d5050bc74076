// Seeded mutations of valid survey files run through every reader in the order of the parse.
//
// Each reader may refuse a mutated file (a non-zero code, no crash, no sanitizer report), or
// accept it; what it accepts must pass a consistency check: counts within the capacities,
// every data point's electrodes inside the electrode list, no position that is not a number.
// The mutations are the same on every run: cuts at every line end, a deleted or duplicated
// line, a number replaced by a huge value, a negative count, a word or NUL bytes.
#include "survey_fixture.h"
#include "text_mutations.h"

#include <omp.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

class Survey_Mutation_Test : public Survey_Test {
protected:
    void Fresh()
    {
        TearDown();
        Survey_Test::SetUp();
        ds->nbatch = 1;
    }

    // "" when the data set read is consistent, else what is wrong.
    std::string Inconsistency() const
    {
        const Data_Set& d = *ds;
        const Limits_Record& lim = d.Data_lim_sys;
        if (d.mdata < 1 || d.mdata > lim.max_data) return "data count " + std::to_string(d.mdata);
        if (d.ntime < 1 || d.ntime > lim.max_time_series) return "time series " + std::to_string(d.ntime);
        if (int64_t(d.mdata) * d.ntime + 1 > d.data_point_capacity) return "data beyond the data-point array";
        if (d.num_point_elecs < 0 || d.num_point_elecs > d.point_elec_capacity)
            return "electrode count " + std::to_string(d.num_point_elecs);
        const Model_Grid& g = d.Model_grid;
        if (g.ngridx < 2 || g.ngridy < 2 || int64_t(g.ngridx) * g.ngridy > lim.max_grid_xy) return "grid size";
        const int32_t fix = d.Fix_regions.nfix;
        if (fix < 0 || fix > lim.max_fixed_regions) return "fixed regions " + std::to_string(fix);
        const Sharp_Boundary& s = d.Sharp_boundary;
        if (s.nregions < 1 || s.nregions > 4) return "sharp regions " + std::to_string(s.nregions);
        if (s.total_points < 0 || s.total_points > 4 * int64_t(lim.nmodel_max)) return "sharp boundary points";
        if (d.Global_coordinates.npoints < 0 || d.Global_coordinates.npoints > 8) return "global points";
        // Electrode numbers are only meaningful once every position is in the list.
        const bool numbered = d.elecs_in_list == 1 || d.sorted_copy_needed == 1;
        for (int64_t r = 0; r < int64_t(d.mdata) * d.ntime; ++r) {
            const Data_Point& p = d.data_point[r];
            for (double v : {p.xc1, p.yc1, p.zc1, p.xc2, p.yc2, p.zc2, p.xp1, p.yp1, p.zp1, p.xp2, p.yp2, p.zp2})
                if (std::isnan(v)) return "a position that is not a number at record " + std::to_string(r);
            if (r >= d.mdata || !numbered) continue;
            if (p.num_elec < 2 || p.num_elec > 4) return "electrode count of point " + std::to_string(r);
            auto bad = [&](int32_t k) { return k < 0 || k >= d.num_point_elecs; };
            if (bad(p.nc1) || bad(p.np1) || (p.num_elec >= 3 && bad(p.np2)) || (p.num_elec == 4 && bad(p.nc2)) ||
                (d.array2 == 16 && bad(p.np3)))
                return "electrode number outside the list at point " + std::to_string(r);
        }
        for (int32_t k = 0; k < d.num_point_elecs; ++k) {
            const Point_Electrode& e = d.point_elec[k];
            if (std::isnan(e.xloc) || std::isnan(e.yloc) || std::isnan(e.zloc) || std::isnan(e.dloc))
                return "electrode " + std::to_string(k) + " position is not a number";
        }
        return "";
    }

    // Reads `text`; a refusal is fine, an accepted file must be consistent.
    void Check(const std::string& text, const std::string& what)
    {
        Fresh();
        Load(text);
        if (Read_Survey() != 0) return;
        const std::string wrong = Inconsistency();
        EXPECT_EQ(wrong, "") << what << "\n--- file ---\n" << text.substr(0, 3000);
    }
};

std::string General_Survey()
{
    std::string s = Good_Header();
    s.replace(s.find("40\n"), 3, "36\nIP present\nChargeability\nmsec\n0.12,1.0\nError estimate for data present\nType\n0\n");
    for (int i = 0; i < 36; ++i)
        s += "4 0 0 3 2 1 0 2 1 " + std::to_string(20 + i) + " 0.5 " + std::to_string(10 + i) + " 0.25\n";
    s += "Topography present\n1\nTopography in unstructured list\nNumber\n4\nPoints\n1 0 0 100\n2 4 0 101\n3 0 3 "
         "102\n4 4 3 103\n";
    s += "FIXED REGIONS\n1\nR\n0 0 0 1 1 1\n50\n5\n2\n";
    s += "Sharp layers present\nNumber of boundaries\n1\nBoundary 1 parameters\nBoundary type\nLayer\nGroup weight\n2\n"
         "Number of points on boundary\n4\nx and y and z\n0,0,1\n4,0,1\n0,3,1.5\n4,3,1.5\n";
    s += "Global coordinates present\nType\n0\nNumber of points\n3\nLocal and global\n0 0 100 200\n10 0 110 200\n0 10 "
         "100 210\n";
    return s;
}

std::string Time_Lapse_Survey()
{
    std::string s = Good_Header();
    s.replace(s.find("40\n"), 3, "36\nTime lapse data\nType\n0\nNumber of time sections\n2\nTime unit\nDays\nSeries 2\n3\n");
    for (int i = 0; i < 36; ++i) s += "3 0 0 1 0 2 1 " + std::to_string(30 + i) + " " + std::to_string(31 + i) + "\n";
    return s;
}

std::string Buried_Vector_Survey()
{
    return "Buried\n5,4\nNonuniform Grid\nX\n0\n1\n2\n3\n4\nY\n0\n1\n2\n3\n11\n16\nType of measurements\n0\n"
           "Point Electrodes outside grid present\nNumber of point electrodes\n4\nSubsurface point electrodes "
           "present\nCompressed\n1 0,0,0,0\n2 1,0,0,1\n3 2,1,0,0.5\n4 3,2,0,2\n"
           "36\n" +
           [] {
               std::string b;
               for (int i = 0; i < 12; ++i)
                   b += "3 0 0 0 1 0 1 2 1 0.5 3 2 2 1.5 2.5\n3 1 0 1 0 0 0 2 1 0.5 3 2 2 2.5 3.5\n"
                        "3 3 2 2 0 0 0 1 0 1 2 1 0.5 4.5 1.5\n";
               return b;
           }() +
           "Floating electrodes\nResistivity of water layer\n1\nLimits\n0,0,4,3\nElevation\n5\nDamping\n2\nBottom\n" +
           [] {
               std::string b;
               for (int j = 0; j < 4; ++j)
                   for (int i = 0; i < 5; ++i) b += std::to_string(i) + " " + std::to_string(j) + " 1\n";
               return b;
           }();
}

TEST_F(Survey_Mutation_Test, MutatedFilesAreRefusedOrReadConsistently)
{
    // The readers' parallel loops gain nothing on files this small.
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    const std::pair<const char*, std::string> fixtures[] = {
        {"general", General_Survey()}, {"time lapse", Time_Lapse_Survey()}, {"buried vector", Buried_Vector_Survey()}};
    const char* const replacements[] = {"1e30", "-5", "-2147483648", "abc", std::string("\0\0", 2).c_str(), "nan",
                                        "2147483647", "0", "*"};
    for (const auto& [name, text] : fixtures) {
        SCOPED_TRACE(name);
        // The fixture itself reads.
        Fresh();
        ds->nbatch = 0;
        Load(text);
        ASSERT_EQ(Read_Survey(), 0) << Last_Box_Text();
        ASSERT_EQ(Inconsistency(), "");

        const std::vector<std::string> lines = Text_Lines(text);
        for (size_t k = 1; k < lines.size(); ++k) {
            std::vector<std::string> cut(lines.begin(), lines.begin() + long(k));
            Check(Join_Lines(cut), "cut after line " + std::to_string(k));
        }
        std::mt19937 random(20240917);
        for (int round = 0; round < 200; ++round) {
            std::vector<std::string> m = lines;
            const size_t line = random() % m.size();
            std::string what;
            switch (random() % 4) {
            case 0:
                m.erase(m.begin() + long(line));
                what = "deleted line " + std::to_string(line + 1);
                break;
            case 1:
                m.insert(m.begin() + long(line), m[line]);
                what = "duplicated line " + std::to_string(line + 1);
                break;
            default: {
                // Replace the n-th number of the line.
                std::string& l = m[line];
                std::vector<std::pair<size_t, size_t>> numbers;
                for (size_t i = 0; i < l.size();) {
                    if (std::isdigit(static_cast<unsigned char>(l[i])) || l[i] == '-' || l[i] == '.') {
                        size_t e = i;
                        while (e < l.size() && (std::isdigit(static_cast<unsigned char>(l[e])) || l[e] == '-' ||
                                                l[e] == '.' || l[e] == 'e'))
                            ++e;
                        numbers.emplace_back(i, e - i);
                        i = e;
                    } else {
                        ++i;
                    }
                }
                if (numbers.empty()) continue;
                const auto [at, length] = numbers[random() % numbers.size()];
                const size_t pick = random() % (sizeof replacements / sizeof replacements[0]);
                const std::string by = pick == 4 ? std::string("\0\0", 2) : std::string(replacements[pick]);
                l.replace(at, length, by);
                what = "line " + std::to_string(line + 1) + " number replaced by " + (pick == 4 ? "NUL" : by);
            }
            }
            Check(Join_Lines(m), what);
        }
    }
    omp_set_num_threads(threads);
}

} // namespace

namespace {

// The demo survey (182 dipole-dipole points with IP, 60 point electrodes, topography), with
// limits that hold it.
class Survey_Mutation_Count_Test : public Survey_Mutation_Test {
protected:
    void Adjust_Limits(Limits_Record& lim) override
    {
        lim.elec_max = 100;
        lim.ngrid_max = 30;
        lim.max_grid_xy = 200;
    }

    // What a read leaves of the survey, printed with the precision the values are kept in.
    std::string Digest() const
    {
        const Data_Set& d = *ds;
        std::string s;
        char b[256];
        auto add = [&](const char* format, auto... values) {
            std::snprintf(b, sizeof b, format, values...);
            s += b;
        };
        add("%d %d %d %d %d\n", d.mdata, d.ntime, d.num_point_elecs, d.Data_ip.typeip, d.array2);
        for (int64_t r = 0; r < int64_t(d.mdata) * d.ntime; ++r) {
            const Data_Point& p = d.data_point[r];
            add("%d %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", p.num_elec, p.xc1, p.yc1, p.xc2, p.yc2,
                p.xp1, p.yp1, p.xp2, p.yp2, p.value, p.ip, p.value_err);
        }
        for (int32_t k = 0; k < d.num_point_elecs; ++k)
            add("e %.9g %.9g %.9g %.9g\n", d.point_elec[k].xloc, d.point_elec[k].yloc, d.point_elec[k].zloc,
                d.point_elec[k].dloc);
        const Topography_Record& t = d.Model_grid.Topography;
        add("t %d %d %.9g\n", t.type, t.num_points, t.average);
        for (int32_t k = 0; k < t.num_points; ++k) add("%.9g %.9g %.9g\n", t.x[k], t.y[k], t.z[k]);
        add("f %d s %d g %d\n", d.Fix_regions.nfix, d.Sharp_boundary.nregions, d.Global_coordinates.npoints);
        return s;
    }
};

// Counts, not limits: the figure says how many damaged copies of a real survey file the
// readers let through as if whole. Every accepted copy must still be consistent.
TEST_F(Survey_Mutation_Count_Test, DamagedCopiesOfTheDemoSurveyAreCounted)
{
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    std::ifstream in(std::string(KELVORA_SOURCE_DIR) + "/examples/demo_survey.dat", std::ios::binary);
    const std::string intact_text((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(intact_text.size(), 1000u);
    Fresh();
    Load(intact_text);
    ASSERT_EQ(Read_Survey(), 0) << Last_Box_Text();
    const std::string intact = Digest();
    const std::vector<Text_Mutation> copies = Text_Mutations(intact_text, 1, 400);
    const Mutation_Counts counts = Count_Mutations(copies, intact, [&](const std::string& text, std::string& digest) {
        Fresh();
        Load(text);
        if (Read_Survey() != 0) return false;
        EXPECT_EQ(Inconsistency(), "");
        digest = Digest();
        return true;
    });
    Print_Mutation_Counts("survey reader", copies.size(), counts);
    omp_set_num_threads(threads);
}

} // namespace

namespace {

// Values of the demo survey the readers would otherwise take without a word, one at a time:
// each is refused with its line, or read and reported with its line.
TEST_F(Survey_Mutation_Count_Test, SlipsTheReadersOnceTookSilentlyAreSaidWithTheirLine)
{
    std::ifstream in(std::string(KELVORA_SOURCE_DIR) + "/examples/demo_survey.dat", std::ios::binary);
    const std::vector<std::string> intact = Text_Lines(std::string((std::istreambuf_iterator<char>(in)), {}));
    ASSERT_EQ(intact[90], "IP present\n");
    // The n-th number (0-based) of line `line` (1-based) replaced by `by`.
    auto replaced = [&](size_t line, size_t n, const std::string& by) {
        std::vector<std::string> m = intact;
        std::istringstream numbers(m[line - 1]);
        std::vector<std::string> words;
        for (std::string w; numbers >> w;) words.push_back(w);
        words.at(n) = by;
        std::string l;
        for (const std::string& w : words) l += (l.empty() ? "" : " ") + w;
        m[line - 1] = l + "\n";
        return Join_Lines(m);
    };
    std::vector<std::string> twice = intact;
    twice.insert(twice.begin() + 91, "IP present\n");
    std::vector<std::string> renumbered = intact;
    renumbered[70] = "41 2.0,8.0,0.0\n"; // electrode 42 numbered as the one before it
    std::vector<std::string> one_place = intact;
    one_place[70] = "42 0.0,8.0,-2.0\n"; // electrode 42 below 41, written as a surface electrode
    struct Case {
        const char* what;
        std::string text;
        bool refused;
        const char* said; // in the refusal box, or in a warning line of the read
    } const cases[] = {
        {"IP of 2147483647 msec", replaced(95, 10, "2147483647"), false,
         "1 IP values lie outside the range the program holds and are taken as missing (the first, 2.14748e+09 msec, at line 95)"},
        {"IP of -5000 msec", replaced(96, 10, "-5000"), false, "(the first, -5000 msec, at line 96)"},
        {"IP present twice", Join_Lines(twice), true, "line 92 holds \"IP present\" where the IP quantity should be"},
        {"two electrodes numbered 41", Join_Lines(renumbered), false, "Point electrode number 41 is given at lines 70 and 71"},
        {"apparent resistivity of 1e30", replaced(97, 9, "1e30"), true, "Data point number 3 at line 97 has a value of 1e+30"},
        {"two electrodes at one place", Join_Lines(one_place), false,
         "Point electrodes 41 and 42 at lines 70 and 71 stand at one place (0, 8) (1 electrodes share a place with "
         "another)"},
        {"P1 and P2 at one place", replaced(96, 7, "6"), true,
         "Error in data point 2!\nThe P1 and P2 electrodes have the same locations.\nLine 96 places both at 6, 0."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        ds->nbatch = 0;
        Clear_Message_Box_Transcript();
        Clear_Survey_Text_Lines();
        Load(c.text);
        const int result = Read_Survey();
        EXPECT_EQ(result != 0, c.refused) << Last_Box_Text();
        std::string said;
        if (c.refused) {
            said = Last_Box_Text();
        } else {
            for (const std::string& l : Survey_Text_Lines())
                if (l.rfind("Warning!", 0) == 0) said += l + "\n";
        }
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
    // The intact survey says none of it.
    Fresh();
    Clear_Survey_Text_Lines();
    Load(Join_Lines(intact));
    ASSERT_EQ(Read_Survey(), 0);
    for (const std::string& l : Survey_Text_Lines()) EXPECT_EQ(l.find("Warning!"), std::string::npos) << l;
}

} // namespace
