// The results dialogs and the L-curve commands, driven by headless scripts.
#include "shell_fixture.h"

#include "ui/command_dispatch.h"
#include "ui/command_ids.h"
#include "ui/dialogs/results_dialogs.h"
#include "ui/shell_state.h"

#include "core/data_set.h"
#include "core/program_instances.h"

#include "platform/message_box.h"
#include "platform/script.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {
// Lets a test load the answers first, then call a dialog or dispatch a command, then check the
// data set and the transcript. Expect_Script_Done closes each round: it shows that the answers
// were used up without failure and unloads them before the next script is loaded.
class Results_Dialog_Test : public Shell_Test {
protected:
    Data_Set& ds() { return *Data_set; }
    // Looks for a whole transcript line, not a part of one, so the expected text must match to the
    // last digit.
    static bool Transcript_Has(const std::string& line)
    {
        const std::vector<std::string> lines = Transcript_Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    void Script(const std::string& text) { ASSERT_EQ(Load_Script_Text(text.c_str(), ""), 0); }
    void Expect_Script_Done()
    {
        EXPECT_TRUE(Script_Finished());
        EXPECT_FALSE(Script_Failed());
        Unload_Script();
    }
};
} // namespace

TEST_F(Results_Dialog_Test, IterationChoicesAreClampedToTheFile)
{
    // Five iterations in the file set the upper limit, so a typed 9 is stored as 5. The lower
    // limit depends on the purpose: 0 becomes 1 for VOI and XYZ but is kept for VTK.
    ds().nitcount_inv = 5;
    const struct {
        Iteration_Choice choice;
        const char* typed;
        int stored;
    } cases[] = {
        {Iteration_For_VOI, "9", 5}, {Iteration_For_VOI, "0", 1},  {Iteration_For_XYZ, "0", 1},
        {Iteration_For_VTK, "0", 0}, {Iteration_For_XYZC, "x", 2}, {Iteration_For_XYZ, "3", 3},
        {Iteration_For_XYZ, "2.5", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.choice) + " " + c.typed);
        // Both counters start at 2, so a refused entry shows as an unchanged 2. For 2.5 this could
        // also be a truncated number, and only the ending's refused flag tells the two apart.
        ds().iteration_voi = ds().nitcount = 2;
        Script(std::string("set 7274 ") + c.typed + "\npress OK\n");
        // What is not a whole number is refused and the dialog stays open, then is cancelled.
        const bool refused = c.typed == std::string("x") || c.typed == std::string("2.5");
        const Dialog_Ending ending = Select_Model_Iteration(ds(), main, c.choice);
        EXPECT_EQ(ending.result, refused ? 0 : 1);
        EXPECT_EQ(ending.refused, refused);
        // The VOI choice has its own counter, and the other choices change nitcount, the iteration
        // on display.
        EXPECT_EQ(c.choice == Iteration_For_VOI ? ds().iteration_voi : ds().nitcount, c.stored);
        Expect_Script_Done();
    }
    EXPECT_TRUE(Transcript_Has("[dialog] VOI calculation"));
    // Cancel keeps the iteration and the radio choice.
    ds().nitcount = 2;
    Script("set 7274 4\ncheck 7462\npress Cancel\n");
    const Dialog_Ending cancelled = Select_Model_Iteration(ds(), main, Iteration_For_VTK);
    EXPECT_EQ(cancelled.result, 0);
    EXPECT_FALSE(cancelled.refused);
    EXPECT_EQ(ds().nitcount, 2);
    EXPECT_EQ(ds().vtk_unused_electrodes, 0);
    Expect_Script_Done();
}

TEST_F(Results_Dialog_Test, ResistivityVoiFactorsAreClampedAndTheReferencesFollowTheTyping)
{
    LS_Method& ls = ds().LS_method;
    // The reference values are the factors times this average: 0.1 and 10 give the 10.00 and
    // 1000.0 shown on opening, and a typed 0.5 gives 50.00.
    ds().resav = 100;
    ds().Model_grid.scaledepth = 2;
    ls.wsdamp = 0.02f;
    Script("set 7473 0.5\nset 7474 30\npress OK\n");
    EXPECT_EQ(Set_Model_Resistivity_VOI(ds(), main).result, 1);
    Expect_Script_Done();
    EXPECT_FLOAT_EQ(ls.voi_factor_low, 0.5f);
    // The high factor is cut from 30 to 20 only when OK stores it. The text still shows 100 x 30 =
    // 3000.0, because it follows what is typed before any limit is applied.
    EXPECT_FLOAT_EQ(ls.voi_factor_high, 20);
    EXPECT_FLOAT_EQ(ds().Model_grid.scaledepth, 4);
    EXPECT_FLOAT_EQ(ls.wsdamp, 0.1f); // shown as 0.05, read back within 0.1..1
    // On opening and after each typed factor the reference values follow.
    EXPECT_TRUE(Transcript_Has("[dialog-text] 7472: Lower and upper reference resistivity values are 10.00 and 1000.0"));
    EXPECT_TRUE(Transcript_Has("[dialog-text] 7472: Lower and upper reference resistivity values are 50.00 and 1000.0"));
    EXPECT_TRUE(Transcript_Has("[dialog-text] 7472: Lower and upper reference resistivity values are 50.00 and 3000.0"));

    // Cancel leaves every setting as it was, the limits applied on opening included.
    ds().Model_grid.scaledepth = 2;
    ls.wsdamp = 0.02f;
    Script("set 7473 0.01\nset 1340 7\npress Cancel\n");
    EXPECT_EQ(Set_Model_Resistivity_VOI(ds(), main).result, 0);
    Expect_Script_Done();
    EXPECT_FLOAT_EQ(ls.voi_factor_low, 0.5f);
    EXPECT_FLOAT_EQ(ds().Model_grid.scaledepth, 2);
    EXPECT_FLOAT_EQ(ls.wsdamp, 0.02f);
}

TEST_F(Results_Dialog_Test, IpVoiOpensWithTheScaledLargestIpAndCancelRestoresAll)
{
    LS_Method& ls = ds().LS_method;
    const struct {
        float largest;
        float reference;
    } cases[] = {{30, 0.1f}, {300, 0.6f}, {120, 0.3f}};
    // The expected values fit 0.002 times the largest IP, rounded up to a tenth: 120 gives 0.24
    // and then 0.3, 30 gives 0.06 and then 0.1, and 300 gives 0.6 as it is.
    for (const auto& c : cases) {
        ds().Data_ip.ip_valid_max = c.largest;
        Script("press OK\n");
        EXPECT_EQ(Set_Model_IP_VOI(ds(), main).result, 1);
        Expect_Script_Done();
        EXPECT_FLOAT_EQ(ls.ip_ref_voi_high, c.reference) << c.largest;
    }
    // OK: the norm buttons set both norms, the limits hold, the IP limit makes room.
    ds().Data_ip.ip_valid_limit = 0.3f;
    ls.transip = 3;
    Script("set 7483 450\nset 7087 1\nset 7486 12\nset 7487 1\ncheck 7493\ncheck 7412\npress OK\n");
    EXPECT_EQ(Set_Model_IP_VOI(ds(), main).result, 1);
    Expect_Script_Done();
    EXPECT_FLOAT_EQ(ls.ip_ref_voi_high, 0.45f);
    EXPECT_FLOAT_EQ(ls.wsdampip, ls.wsdampip_max);
    // The typed 12 is cut to 8, and the typed 1 is raised to 2 in the next check.
    EXPECT_EQ(ls.nit, 8);
    EXPECT_EQ(ls.nit_ip, 2);
    EXPECT_EQ(ds().voi_norm, 1);
    EXPECT_EQ(ls.dataconstr, 1);
    EXPECT_EQ(ls.modelconstr, 1);
    EXPECT_EQ(ls.sequential_ip, 1);
    EXPECT_FLOAT_EQ(ds().Data_ip.ip_valid_limit, 0.5f);

    // Cancel: nothing the dialog touched changes, the opening limits included.
    ls.nit = 12, ls.nit_ip = 1, ls.wsdampip = 2, ls.dataconstr = 0, ls.modelconstr = 1, ls.ip_ref_voi_high = 0.05f;
    ds().Model_grid.scaledepth = 1;
    Script("check 7492\ncheck 7411\ncheck 6343\nset 7486 5\npress Cancel\n");
    EXPECT_EQ(Set_Model_IP_VOI(ds(), main).result, 0);
    Expect_Script_Done();
    EXPECT_EQ(ls.nit, 12);
    EXPECT_EQ(ls.nit_ip, 1);
    EXPECT_FLOAT_EQ(ls.wsdampip, 2);
    EXPECT_EQ(ls.dataconstr, 0);
    EXPECT_EQ(ls.modelconstr, 1);
    EXPECT_FLOAT_EQ(ls.ip_ref_voi_high, 0.05f);
    EXPECT_FLOAT_EQ(ds().Model_grid.scaledepth, 1);
    // These three keep what the accepted dialog above left, although the cancelled script checked
    // other buttons.
    EXPECT_EQ(ds().voi_norm, 1);
    EXPECT_EQ(ls.sequential_ip, 1);
    EXPECT_EQ(ls.transip, 3);
}

TEST_F(Results_Dialog_Test, LCurveCommandsClampMapAndTrim)
{
    Data_Set& d = ds();
    LCurve_Settings& lc = d.LCurve;
    d.inv_file_read = 1;
    std::snprintf(d.namefile_inv, sizeof d.namefile_inv, "%s/lc.inv", root.string().c_str());
    lc.npts = 8;
    // Fills eight points that fall from 10 to 3 in the first row while the second rises from 1 to
    // 50, a smooth curve for the fit to work on.
    for (int k = 0; k < 8; ++k) lc.points[0][k] = 10 - k, lc.points[1][k] = 1 + k * k, lc.points[2][k] = 0.1;
    // The two rows type values beyond opposite ends of each range, which shows the limits: 10 to
    // 150 iterations, 50 to 100 points and a convergence limit from 0.000001 to 0.001.
    const struct {
        const char *iterations, *points, *limit;
        int type_button;
        int num_iter, npts_analytic;
        double conv;
        int type_function;
    } cases[] = {
        {"200", "20", "0.01", 7396, 150, 50, 0.001, 10},
        {"5", "300", "1e-9", 7389, 10, 100, 0.000001, 3},
    };
    for (const auto& c : cases) {
        Script(std::string("set 7381 ") + c.iterations + "\nset 7382 " + c.points + "\nset 7398 " + c.limit +
               "\ncheck " + std::to_string(c.type_button) + "\ncheck 7385\npress OK\n");
        (void)Dispatch_Command(main, IDM_LCURVE_ANALYTICAL);
        Expect_Script_Done();
        EXPECT_EQ(shell.current_option, IDM_LCURVE_ANALYTICAL);
        EXPECT_EQ(lc.num_iter_LC, c.num_iter);
        EXPECT_EQ(lc.npts_analytic, c.npts_analytic);
        EXPECT_DOUBLE_EQ(lc.conv_limit_LC, c.conv);
        EXPECT_EQ(lc.type_function, c.type_function);
        EXPECT_EQ(lc.type_norm, 1);
    }
    // Cancel restores the radio choices and fits nothing.
    Clear_Message_Box_Transcript();
    Script("check 7386\ncheck 7384\npress Cancel\n");
    (void)Dispatch_Command(main, IDM_LCURVE_ANALYTICAL);
    Expect_Script_Done();
    EXPECT_EQ(lc.type_function, 3);
    EXPECT_EQ(lc.type_norm, 1);
    EXPECT_TRUE(Message_Box_Transcript().empty());

    // Without IP the curve choice is refused.
    d.Data_ip.typeip = 0;
    // Set to 0 so that the check below proves the refused command still records itself as the
    // current option. No script is loaded, as the refusal comes before any dialog.
    shell.current_option = 0;
    (void)Dispatch_Command(main, IDM_LCURVE_RES_IP);
    ASSERT_EQ(Message_Box_Transcript().size(), 1u);
    EXPECT_EQ(Message_Box_Transcript()[0].text, "The file does not have IP data!");
    EXPECT_EQ(shell.current_option, IDM_LCURVE_RES_IP);
    d.Data_ip.typeip = 1;
    Script("check 7400\npress OK\n");
    (void)Dispatch_Command(main, IDM_LCURVE_RES_IP);
    Expect_Script_Done();
    EXPECT_EQ(lc.type_curve, 1);

    // Cancel in the trimming dialog still trims, with the settings held before.
    lc.reject_first = 1;
    lc.reject_last = 1;
    Clear_Message_Box_Transcript();
    Script("check 7381\nset 7383 3\npress Cancel\n");
    (void)Dispatch_Command(main, IDM_LCURVE_REJECT);
    Expect_Script_Done();
    EXPECT_EQ(lc.npts, 6);
    EXPECT_EQ(lc.reject_first, 1);
    EXPECT_EQ(lc.reject_last, 1);
    EXPECT_EQ(shell.current_option, IDM_LCURVE_REJECT);
    // The size must be asserted before the first entry is read, since indexing an empty transcript
    // would be undefined.
    ASSERT_EQ(Message_Box_Transcript().size(), 1u);
    EXPECT_EQ(Message_Box_Transcript()[0].text,
              "Original number of L curve points is 8\nTrimmed number of L curve points is 6");
}
