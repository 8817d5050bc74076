// The convergence prompts answered from a script on the headless desktop.
#include "ui/dialogs/convergence_dialogs.h"
#include "tests/platform/desktop_fixture.h"

#include "core/ls_method.h"

#include "platform/script.h"

using Convergence_Dialog_Test = Headless_Desktop_Test;

// The number entered is limited to 0 .. 10 and kept as the next default; 0 and Cancel both
// mean no more iterations.
TEST_F(Convergence_Dialog_Test, ExtraIterations)
{
    struct Case {
        const char* script;
        int result, gint, kept;
    };
    const Case cases[] = {{"set 6230 3\npress OK\n", 1, 3, 3},     {"set 6230 40\npress OK\n", 1, 10, 10},
                          {"set 6230 0\npress OK\n", 1, 0, 0},     {"set 6230 -2\npress OK\n", 1, 0, 0},
                          // Text that is not a whole number is refused: the dialog stays open
                          // until the script ends, as Cancel.
                          {"set 6230 2 more\npress OK\n", 0, 0, 5}, {"set 6230 none\npress OK\n", 0, 0, 5},
                          {"set 6230 2.5\npress OK\n", 0, 0, 5},
                          {"set 6230 4\npress Cancel\n", 0, 0, 5}, {"", 0, 0, 5}};
    for (int ip = 0; ip < 2; ++ip)
        for (const Case& c : cases) {
            SCOPED_TRACE(c.script);
            LS_Method ls;
            ls.default_extra_iterations = 5;
            ls.gint = 7;
            ASSERT_EQ(Load_Script_Text(c.script, ""), 0);
            EXPECT_EQ(Call_Extra_Iterations_Dialog(ls, ip, nullptr), c.result);
            Unload_Script();
            EXPECT_EQ(ls.gint, c.gint);
            EXPECT_EQ(ls.default_extra_iterations, c.kept);
        }
}

TEST_F(Convergence_Dialog_Test, NewConvergenceLimit)
{
    struct Case {
        const char* script;
        int result;
        float limit;
    };
    const Case cases[] = {{"set 6226 2.5\npress OK\n", 1, 2.5f},
                          {"set 6226 30\npress OK\n", 1, 20.0f},
                          {"set 6226 0.01\npress OK\n", 1, 0.1f},
                          {"press OK\n", 1, 5.0f}, // the present limit as shown
                          {"set 6226 1\npress Cancel\n", 0, 5.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        LS_Method ls;
        ls.rms_convergence_limit = 5.0f;
        ASSERT_EQ(Load_Script_Text(c.script, ""), 0);
        EXPECT_EQ(Call_Convergence_Limit_Dialog(ls, nullptr), c.result);
        Unload_Script();
        EXPECT_FLOAT_EQ(ls.rms_convergence_limit, c.limit);
    }
}
