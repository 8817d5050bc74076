// One program run through several surveys and inversions, the user setting some settings in
// between by settings files: every inversion gives the inverse-model file the same survey gives
// alone after the same settings files, and a settings file saved along the way holds what the
// user gave, not what a survey or run before imposed. The cases: a file asking for what buried
// electrodes impose, read while such a survey stands; buried electrodes and segments holding
// one setting; a time-lapse run's solver settings; dipole sources chosen after a tank run; the
// IP reference an IP run leaves.
#include "../data/survey_layouts.h"
#include "../forward/tank_survey.h"
#include "headless_program.h"

namespace {

// The lines of an inverse-model file but those giving the times taken.
std::string Untimed(const std::string& text)
{
    std::istringstream lines(text);
    std::string out;
    for (std::string line; std::getline(lines, line);) {
        std::string lower = line;
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (lower.find("time") == std::string::npos) out += line + "\n";
    }
    return out;
}

// The first line at which two texts differ, with both lines, or "" when they are equal.
std::string First_Difference(const std::string& got, const std::string& alone)
{
    std::istringstream a(got), b(alone);
    std::string x, y;
    for (int n = 1;; ++n) {
        const bool more_a = bool(std::getline(a, x)), more_b = bool(std::getline(b, y));
        if (!more_a && !more_b) return "";
        if (!more_a || !more_b || x != y)
            return "line " + std::to_string(n) + ": \"" + (more_a ? x : "<end>") + "\" (alone \"" +
                   (more_b ? y : "<end>") + "\")";
    }
}

std::string Survey_Step(const std::string& file) { return "menu &Read data file\nfile " + file + "\nbox Ok\n"; }
std::string Settings_Step(const std::string& file)
{
    return "menu Read inversion parameters\nfile " + file + "\nbox Ok\n";
}
std::string Save_Step(const std::string& file)
{
    return "menu Save inversion parameters\nfile " + file + "\nbox Ok\n";
}
std::string Invert_Step(const std::string& file) { return "menu &Data set inversion\nfile " + file + "\nwait\n"; }

const char* const Settings_Files[][2] = {
    // What buried electrodes impose, given by the user.
    {"equal.ivp", "Inversion settings\nNumber of iterations\n1\nIncrease of damping factor with depth\n1.0\n"
                  "Reduce effect of side blocks?  (0=No,1=Yes)\n1\nVertical mesh size (0=Default,1=Finer,2=Finest)\n1\n"
                  "End of file\n"},
    // The user's own values again, with a grid of two segments.
    {"segments.ivp", "Inversion settings\nIncrease of damping factor with depth\n1.05\n"
                     "Reduce effect of side blocks?  (0=No,1=Yes)\n3\nVertical mesh size (0=Default,1=Finer,2=Finest)\n0\n"
                     "Number of times to subdivide mesh in x-direction (1 to 5)\n2\n"
                     "Number of times to subdivide mesh in y-direction (1 to 5)\n1\n"
                     "Number of model blocks to extend subdivided mesh (1 to 6)\n4\n"
                     "Type of approximation of Jacobian values of model blocks for data points outside sgement. (0 or 1)\n1\n"
                     "End of file\n"},
    // Dipole pairs, what a tank run used.
    {"pairs.ivp", "Inversion settings\nUse dipole pairs for calculation of potentials? (No=0,Yes=1)\n1\nEnd of file\n"},
};

struct Session_Step {
    std::string script;     // the commands of the step
    std::string inverse;    // the inverse-model file it writes, if any
    std::string saved;      // the settings file it saves, if any
    bool user_act = false;  // a settings file read: part of every later survey's run alone
};

} // namespace

class Held_Settings_Headless_Test : public Headless_Program_Test {};

TEST_F(Held_Settings_Headless_Test, EachSurveyOfASessionInvertsAsAloneAfterTheSameSettingsFiles)
{
    const std::filesystem::path top = root / "held";
    std::filesystem::create_directories(top);
    using namespace Survey_Layouts;
    const std::vector<std::pair<std::string, std::string>> surveys = {
        {"plain.dat", Plain_Survey_Text()},
        {"holes.dat", Layout_Text("buried general")},
        {"ip.dat", Survey_File_Text({})},
        {"tank.dat", Tank_Survey_Text(6, 4, 0.1, 0.05, 0.05, Tank_Walls{0, 0.6, 0, 0.4, 0.2},
                                      Tank_Data(6, 4, 0.1, 0.05, 0.05))},
        {"series.dat", Read_File(std::filesystem::path(KELVORA_EXAMPLES) / "time_lapse_survey.dat")},
    };
    auto place_files = [&](const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        for (const auto& [name, text] : surveys) std::ofstream(folder / name) << text;
        for (const auto& file : Settings_Files) std::ofstream(folder / file[0]) << file[1];
    };
    const std::vector<Session_Step> steps = {
        {Survey_Step("holes.dat")},
        {Settings_Step("equal.ivp"), "", "", true},
        {Survey_Step("plain.dat") + Invert_Step("r1.inv"), "r1.inv"},
        {Settings_Step("segments.ivp"), "", "", true},
        {Survey_Step("holes.dat")},
        {Survey_Step("plain.dat") + Save_Step("s2.ivp") + Invert_Step("r2.inv"), "r2.inv", "s2.ivp"},
        {Survey_Step("series.dat") + Invert_Step("r3.inv"), "r3.inv"},
        {Survey_Step("plain.dat") + Save_Step("s4.ivp") + Invert_Step("r4.inv"), "r4.inv", "s4.ivp"},
        {Survey_Step("ip.dat") + Invert_Step("r5.inv"), "r5.inv"},
        {Survey_Step("plain.dat") + Save_Step("s6.ivp") + Invert_Step("r6.inv"), "r6.inv", "s6.ivp"},
        {Survey_Step("tank.dat") + Invert_Step("r7.inv"), "r7.inv"},
        {Settings_Step("pairs.ivp"), "", "", true},
        {Survey_Step("plain.dat") + Invert_Step("r8.inv"), "r8.inv"},
    };

    std::string session, acts;
    for (const Session_Step& s : steps) session += s.script;
    place_files(top / "session");
    const Program_Run whole = Run_Program(top / "session", session);
    ASSERT_EQ(whole.code, 0) << whole.transcript;

    int compared = 0;
    for (size_t k = 0; k < steps.size(); ++k) {
        const Session_Step& s = steps[k];
        if (s.user_act) acts += s.script;
        if (s.inverse.empty()) continue;
        SCOPED_TRACE(s.inverse);
        const std::filesystem::path folder = top / ("alone_" + std::to_string(k));
        place_files(folder);
        const Program_Run alone = Run_Program(folder, acts + s.script);
        ASSERT_EQ(alone.code, 0) << alone.transcript;
        const std::string got = Read_File(top / "session" / s.inverse), want = Read_File(folder / s.inverse);
        ASSERT_FALSE(want.empty()) << alone.transcript;
        EXPECT_EQ(First_Difference(Untimed(got), Untimed(want)), "");
        if (!s.saved.empty()) {
            const std::string saved = Read_File(top / "session" / s.saved);
            ASSERT_FALSE(saved.empty());
            EXPECT_EQ(First_Difference(saved, Read_File(folder / s.saved)), "") << s.saved;
        }
        ++compared;
    }
    EXPECT_EQ(compared, 8);
    // The dipole pairs the user chose after the tank run are in the next survey's file.
    EXPECT_NE(Read_File(top / "session" / "r8.inv").find("Use dipole pairs for calculation of potentials? (No=0,Yes=1)\n1\n"),
              std::string::npos);
}
