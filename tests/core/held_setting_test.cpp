/*
 * Replays short scripts of events on one float setting and checks, after the last event, both the
 * value in force and the value a saved file would hold. The test owns the float and hands it to
 * Held_Setting, which remembers the holds of the kinds. A kind's rule is laid over the user's
 * value and lifted again, while an act of the user ends every hold. Each script starts from a
 * fresh Held_Setting and 1.05.
 */
#include "core/held_setting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One step on the damping increase with depth (the user's 1.05 at the start): a kind imposes
// its rule or gives the setting back, the user sets a value, or a later step of a run raises
// it without the user.
struct Step {
    char what; // 'I' impose, 'G' give back, 'U' the user sets, 'R' a run's step raises
    unsigned kind = 0;
    Held_Rule rule = Not_Held;
    float to = 0;
};

Step Impose(unsigned kind, Held_Rule rule, float to) { return {'I', kind, rule, to}; }
Step Back(unsigned kind) { return {'G', kind}; }
Step User(float to) { return {'U', 0, Not_Held, to}; }
Step Raise(float to) { return {'R', 0, Not_Held, to}; }

struct Case {
    const char* name;
    std::vector<Step> steps;
    float value;        // the value after the steps
    float users_value;  // what a settings file saved then holds
};

constexpr unsigned Holes = Buried_Electrode_Kind, Segments = Segment_Kind, Series = Time_Lapse_Kind;

TEST(Held_Setting_Test, TheUsersValueStandsByTheUsersActWhateverItEquals)
{
    // Where two kinds hold, their order does not matter: held to 1.0 and at least 1.01 give 1.01
    // either way. With the first kind gone, the user's 1.05 already meets at least 1.01, so 1.05
    // returns and not 1.01.
    const Case cases[] = {
        {"one kind comes and goes", {Impose(Holes, Held_To, 1.0f), Back(Holes)}, 1.05f, 1.05f},
        {"while held the file keeps the user's", {Impose(Holes, Held_To, 1.0f)}, 1.0f, 1.05f},
        {"the user gives what the kind imposed",
         {Impose(Holes, Held_To, 1.0f), User(1.0f), Back(Holes)}, 1.0f, 1.0f},
        {"the user gives another value", {Impose(Holes, Held_To, 1.0f), User(1.2f), Back(Holes)}, 1.2f, 1.2f},
        {"imposed again at every step", {Impose(Holes, Held_To, 1.0f), Impose(Holes, Held_To, 1.0f), Back(Holes)},
         1.05f, 1.05f},
        {"two kinds, the first gives back first",
         {Impose(Holes, Held_To, 1.0f), Impose(Segments, Held_At_Least, 1.01f), Back(Holes), Back(Segments)}, 1.05f,
         1.05f},
        {"two kinds, the second gives back first",
         {Impose(Holes, Held_To, 1.0f), Impose(Segments, Held_At_Least, 1.01f), Back(Segments), Back(Holes)}, 1.05f,
         1.05f},
        {"both kinds stand", {Impose(Holes, Held_To, 1.0f), Impose(Segments, Held_At_Least, 1.01f)}, 1.01f, 1.05f},
        {"the second stays: its rule over the user's",
         {Impose(Holes, Held_To, 1.0f), Impose(Segments, Held_At_Least, 1.01f), Back(Holes)}, 1.05f, 1.05f},
        {"the first stays: its rule over the user's",
         {Impose(Holes, Held_To, 1.0f), Impose(Segments, Held_At_Least, 1.01f), Back(Segments)}, 1.0f, 1.05f},
        {"kinds in the other order give the same",
         {Impose(Segments, Held_At_Least, 1.01f), Impose(Holes, Held_To, 1.0f)}, 1.01f, 1.05f},
        {"the user sets between two kinds",
         {Impose(Holes, Held_To, 1.0f), User(1.0f), Impose(Segments, Held_At_Least, 1.01f), Back(Segments),
          Back(Holes)},
         1.0f, 1.0f},
        {"a kind that does not hold gives nothing back", {Impose(Holes, Held_To, 1.0f), Back(Series)}, 1.0f, 1.05f},
        {"a later raise goes with its kind",
         {Impose(Holes, Held_Raised_Later, 0.0f), Raise(1.2f), Back(Holes)}, 1.05f, 1.05f},
        {"at most above the user's leaves it", {Impose(Holes, Held_At_Most, 2.0f), Back(Holes)}, 1.05f, 1.05f},
        {"the user's act ends every hold",
         {Impose(Holes, Held_To, 1.0f), Impose(Series, Held_To, 1.1f), User(1.1f), Back(Holes), Back(Series)}, 1.1f,
         1.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Held_Setting<float> held;
        float value = 1.05f;
        for (const Step& s : c.steps) {
            if (s.what == 'I') held.Impose(value, s.kind, s.rule, s.to);
            if (s.what == 'G') held.Give_Back(value, s.kind);
            // The comma keeps both acts under the one if. Set_By_User gets no value, so this call
            // is the only sign of a user's act when the user gives the number a kind has already
            // imposed, 1.0 over 1.0.
            if (s.what == 'U') value = s.to, held.Set_By_User();
            // Held_Setting is not told of a raise, so the 1.2 of a run's step is lost when the
            // kind gives back and 1.05 returns.
            if (s.what == 'R') value = s.to;
        }
        EXPECT_FLOAT_EQ(value, c.value);
        EXPECT_FLOAT_EQ(held.Users_Value(value), c.users_value);
    }
}

} // namespace
