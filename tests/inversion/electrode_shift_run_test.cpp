// The refinement of electrode positions through the "&Data set inversion" command: two
// electrodes of a survey stand off their recorded positions, and the trace file's table finds
// them; a failed shifted solve ends the run with the forward model's code.
#include "inversion_run_fixture.h"

#include "core/trace_file.h"
#include "platform/transcript.h"

#include <cstdio>
#include <cstring>
#include <map>

namespace {

constexpr int Side = 6;
// The electrodes off their recorded places: A 0.2 further in x, B 0.15 back in y.
constexpr int AX = 2, AY = 3, BX = 3, BY = 2;

// Dipole-dipole (a = 1, n = 1 ... 3) and pole-dipole data (n = 1, 2, both ways) along every
// line of a Side x Side grid in x and in y.
std::vector<Grid_Datum> Line_Data()
{
    std::vector<Grid_Datum> data;
    for (int axis = 0; axis < 2; ++axis)
        for (int line = 0; line < Side; ++line) {
            auto at = [&](int k) { return axis == 0 ? Surface_Point{double(k), double(line)} : Surface_Point{double(line), double(k)}; };
            for (int i = 0; i < Side; ++i) {
                for (int n = 1; n <= 3 && i + 2 + n < Side; ++n)
                    data.push_back({4, at(i), at(i + 1), at(i + 1 + n), at(i + 2 + n), 2});
                for (int n = 1; n <= 2; ++n) {
                    if (i + n + 1 < Side) data.push_back({3, at(i), {}, at(i + n), at(i + n + 1), 0});
                    if (i - n - 1 >= 0) data.push_back({3, at(i), {}, at(i - n), at(i - n - 1), 0});
                }
            }
        }
    return data;
}

// Sum of +-1/r of a datum over its electrodes' positions `where` gives them.
template <class Where>
double Geometry(const Grid_Datum& d, Where where)
{
    auto inv = [&](Surface_Point a, Surface_Point b) {
        a = where(a), b = where(b);
        return 1.0 / std::hypot(a.x - b.x, a.y - b.y);
    };
    double g = inv(d.c1, d.p1);
    if (d.count >= 3) g -= inv(d.c1, d.p2);
    if (d.count == 4) g += -inv(d.c2, d.p1) + inv(d.c2, d.p2);
    return g;
}

struct Shift_Line {
    double x = 0, y = 0, sx = 0, sy = 0;
};

// The "Change in electrode positions" table of the trace file (or of transcript lines, their
// "[text] " cut off), by original position.
std::map<std::pair<int, int>, Shift_Line> Shift_Table_Of_Lines(const std::vector<std::string>& lines)
{
    std::map<std::pair<int, int>, Shift_Line> table;
    bool inside = false;
    for (std::string line : lines) {
        if (line.rfind("[text] ", 0) == 0) line.erase(0, 7);
        if (line == "Change in electrode positions") {
            inside = true;
            table.clear();
            continue;
        }
        if (!inside || line.find("original positions") != std::string::npos) continue;
        int i = 0;
        Shift_Line s;
        double px = 0, py = 0;
        if (std::sscanf(line.c_str(), "%d %lf,%lf %lf,%lf %lf,%lf", &i, &s.x, &s.y, &s.sx, &s.sy, &px, &py) != 7) {
            inside = false;
            continue;
        }
        table[{int(std::lround(s.x)), int(std::lround(s.y))}] = s;
    }
    return table;
}

std::map<std::pair<int, int>, Shift_Line> Shift_Table(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return Shift_Table_Of_Lines(lines);
}

// An electrode off its recorded place: the grid crossing it is recorded at and its true offset.
struct Moved_Electrode {
    int x, y;
    double dx, dy;
};

class Electrode_Shift_Run_Test : public Inversion_Run_Test {
protected:
    // The survey with the recorded (nominal) positions and the values of the true ones.
    std::string Displaced_Survey(const std::vector<Moved_Electrode>& moved = {{AX, AY, 0.2, 0}, {BX, BY, 0, -0.15}})
    {
        const std::vector<Grid_Datum> data = Line_Data();
        std::vector<double> values;
        for (const Grid_Datum& d : data) {
            const double nominal = Geometry(d, [](Surface_Point p) { return p; });
            const double true_value = Geometry(d, [&](Surface_Point p) {
                for (const Moved_Electrode& m : moved)
                    if (p.x == m.x && p.y == m.y) p.x += m.dx, p.y += m.dy;
                return p;
            });
            values.push_back(100.0 * true_value / nominal);
        }
        const std::string path = (root / "displaced.dat").string();
        std::ofstream(path) << Grid_Survey_Text(Side, Side, 1.0, data, 100.0, 2, values);
        return path;
    }

    // Tracing on from the File menu (unless `trace` is false), and the refinement chosen in
    // "Allow electrodes to shift" with the smallest damping it accepts.
    void Choose_Refinement(bool trace = true)
    {
        for (const auto& [command, answers] : {std::pair{IDM_TRACE, "check 1242\npress OK\n"},
                                               std::pair{IDM_SHIFT_POINT_ELECTRODES, "check 7182\nset 7183 0.1\npress OK\n"}}) {
            if (command == IDM_TRACE && !trace) continue;
            ASSERT_EQ(Load_Script_Text(answers, ""), 0);
            (void)Dispatch_Command(main, command);
            EXPECT_FALSE(Script_Failed());
            Unload_Script();
        }
        ASSERT_EQ(trace_file.enabled, trace);
        ASSERT_EQ(Data_set->Model_grid.shift_point_elec_diff, 1);
        ASSERT_FLOAT_EQ(Data_set->LS_method.elec_shift_damp, 0.1f);
        // Buffers a little smaller than the program's: the modelling error of the starting
        // model's misfit stays below what the shifts are told apart by.
        Model_Grid& g = Data_set->Model_grid;
        g.ixfirst_normal = g.jyfirst_normal = 10;
        g.nbot_buf_base = 8;
    }
};

TEST_F(Electrode_Shift_Run_Test, ShiftsRecovered)
{
    const std::string survey = Displaced_Survey();
    ASSERT_TRUE(Read_Survey(survey));
    const Data_Set& ds = *Data_set;
    const std::vector<Point_Electrode> before(ds.point_elec, ds.point_elec + ds.num_point_elecs);
    Choose_Refinement();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Invert(survey, "file " + (root / "shift.inv").string() + "\n"), 0);
    EXPECT_FALSE(Has_Box("Message", "Inversion completed"));
    const auto table = Shift_Table(trace_file.trace_path);
    ASSERT_EQ(table.size(), size_t(Side * Side));
    double other = 0;
    for (const auto& [place, s] : table) {
        if (place == std::pair{AX, AY} || place == std::pair{BX, BY}) continue;
        other = std::max({other, std::fabs(s.sx), std::fabs(s.sy)});
    }
    const Shift_Line a = table.at({AX, AY}), b = table.at({BX, BY});
    std::printf("[figures] shifts found: (%d,%d) %+.3f,%+.3f for +0.2,0; (%d,%d) %+.3f,%+.3f for 0,-0.15; largest "
                "other %.3f\n",
                AX, AY, a.sx, a.sy, BX, BY, b.sx, b.sy, other);
    EXPECT_NEAR(a.sx, 0.2, 0.3 * 0.2);
    EXPECT_NEAR(b.sy, -0.15, 0.3 * 0.15);
    EXPECT_LT(std::fabs(a.sy), 0.05);
    EXPECT_LT(std::fabs(b.sx), 0.05);
    EXPECT_LT(other, 0.05);
    for (int32_t e = 0; e < ds.num_point_elecs; ++e) {
        EXPECT_EQ(std::memcmp(&before[size_t(e)].xloc, &ds.point_elec[e].xloc, sizeof(double)), 0) << e;
        EXPECT_EQ(std::memcmp(&before[size_t(e)].yloc, &ds.point_elec[e].yloc, sizeof(double)), 0) << e;
    }
    EXPECT_EQ(Work_Files_Left(), std::vector<std::string>{});
}

// Without tracing the table reaches the main window (and the transcript), and a box says that
// no inverse model was written: the empty inverse-model file is gone. Three electrodes truly
// 0.2 m off in three directions move the true way.
TEST_F(Electrode_Shift_Run_Test, ShiftsShownWithoutTracing)
{
    const double d = 0.2 / std::sqrt(2.0);
    const std::vector<Moved_Electrode> moved = {{1, 1, 0.2, 0}, {4, 2, 0, 0.2}, {2, 4, -d, -d}};
    const std::string survey = Displaced_Survey(moved);
    ASSERT_TRUE(Read_Survey(survey));
    Choose_Refinement(false);
    ASSERT_FALSE(HasFatalFailure());
    Clear_Transcript_Lines();
    const std::filesystem::path inv = root / "shift.inv";
    EXPECT_EQ(Invert(survey, "file " + inv.string() + "\n"), 0);
    EXPECT_TRUE(Has_Box("Electrode positions", "The positions of 36 electrodes were refined"));
    EXPECT_FALSE(std::filesystem::exists(inv));
    const auto table = Shift_Table_Of_Lines(Transcript_Lines());
    ASSERT_EQ(table.size(), size_t(Side * Side));
    for (const Moved_Electrode& m : moved) {
        const Shift_Line s = table.at({m.x, m.y});
        std::printf("[figures] shift found at (%d,%d): %+.3f,%+.3f for %+.3f,%+.3f\n", m.x, m.y, s.sx, s.sy, m.dx,
                    m.dy);
        // The true way: the shift found points within 30 degrees of the true offset, at least
        // half as long.
        const double along = (s.sx * m.dx + s.sy * m.dy) / 0.2;
        EXPECT_GT(along, 0.5 * 0.2);
        EXPECT_GT(along, std::cos(M_PI / 6) * std::hypot(s.sx, s.sy));
    }
    EXPECT_EQ(Work_Files_Left(), std::vector<std::string>{});
}

// The solver loses its factor as the shifted solves start: the first solve fails and the run
// ends with the forward model's code, without a solve for shifts.
TEST_F(Electrode_Shift_Run_Test, FailedShiftedSolveEndsTheRun)
{
    const std::string survey = Displaced_Survey();
    ASSERT_TRUE(Read_Survey(survey));
    Choose_Refinement();
    ASSERT_FALSE(HasFatalFailure());
    char text[200];
    std::snprintf(text, sizeof text,
                  "Calculate Jacobian for electrodes x and y shifts. Number of data points %d. Number of electrodes %d",
                  Data_set->mdata, Data_set->num_point_elecs);
    Progress_Watch watch{text, 1, [] { Data_set->Semistructured.Release_MKL(); }};
    Watch_Progress(watch);
    EXPECT_EQ(Invert(survey, "file " + (root / "failed.inv").string() + "\n"), 1);
    EXPECT_EQ(watch.seen, 1);
    EXPECT_TRUE(Has_Box("Finite-element solution real routine", "Error in the finite-element solve of the potentials."));
    EXPECT_TRUE(Has_Box("Error Message", "Error in forward modeling number 1!"));
    EXPECT_TRUE(Shift_Table(trace_file.trace_path).empty());
    EXPECT_EQ(Work_Files_Left(), std::vector<std::string>{});
}

} // namespace
