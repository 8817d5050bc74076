// The inversion-settings dialogs through their commands: the texts that follow the typing and
// the counts, the couplings of their buttons, the refusal without data and the settings that
// go through an inversion-parameter file.
#include "settings_dialogs_fixture.h"

#include "ui/dialogs/model_settings_dialogs.h"
#include "ui/dialogs/solver_settings_dialogs.h"

#include "platform/transcript.h"

#include <algorithm>
#include <vector>

namespace {
bool transcript_has(const std::string& line)
{
    const std::vector<std::string> lines = Transcript_Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}
} // namespace

TEST_F(Settings_Dialogs_Test, FirstLayerTextFollowsTheTypedRatio)
{
    ASSERT_TRUE(Read_Survey({}));
    const double spxx = ds().spxx;
    Clear_Transcript_Lines();
    Run_Command(IDM_MODIFY_LAYER_THICKNESS, "set 6101 0.8\npress OK\n");
    char line[160];
    std::snprintf(line, sizeof line,
                  "[dialog-text] 719: Minimum model grid spacing is %.3f. Thickness of first layer is %.3f", spxx,
                  0.5 * spxx);
    EXPECT_TRUE(transcript_has(line)); // as opened
    std::snprintf(line, sizeof line,
                  "[dialog-text] 719: Minimum model grid spacing is %.3f. Thickness of first layer is %.3f", spxx,
                  0.8 * spxx);
    EXPECT_TRUE(transcript_has(line)); // as typed
    EXPECT_FLOAT_EQ(ds().Model_grid.thick1, 0.8f);
    // The layers are laid out again with the new first layer and the summary rewritten.
    EXPECT_NEAR(ds().Model_grid.zdepth[1], 0.8f, 0.8f * 1e-5f);
    EXPECT_TRUE(transcript_has("[text] Inversion Parameters"));
}

// Cancel puts the reference choice back with the other buttons.
TEST_F(Settings_Dialogs_Test, CancelledRangeDialogKeepsTheReferenceChoice)
{
    LS_Method& ls = ds().LS_method;
    ls.reference_resistivity_type = 0;
    Run_Command(IDM_RESISTIVITY_RANGE, "check 6216\ncheck 6212\npress Cancel\n");
    EXPECT_EQ(ls.reference_resistivity_type, 0);
    EXPECT_EQ(ls.limit_resistivity, 0);
    EXPECT_EQ(shell.current_option, 403);
    Run_Command(IDM_RESISTIVITY_RANGE, "check 6216\npress OK\n");
    EXPECT_EQ(ls.reference_resistivity_type, 1);
}

TEST_F(Settings_Dialogs_Test, ButtonCouplingsAndOpeningStates)
{
    LS_Method& ls = ds().LS_method;
    // Compression needs the conjugate-gradient method; the direct method switches it off.
    ls.incomplete_solve = 0, ls.data_compression = 0;
    Run_Command(IDM_LEAST_SQUARES_SOLVER, "check 6165\npress OK\n");
    EXPECT_EQ(ls.incomplete_solve, 2);
    EXPECT_EQ(ls.data_compression, 1);
    Run_Command(IDM_LEAST_SQUARES_SOLVER, "check 6162\npress OK\n");
    EXPECT_EQ(ls.incomplete_solve, 0);
    EXPECT_EQ(ls.data_compression, 0);
    // Resolution with the conjugate-gradient method: the direct method, no compression.
    ls.incomplete_solve = 2, ls.data_compression = 1;
    Run_Command(IDM_MODEL_RESOLUTION, "check 7152\npress OK\n");
    EXPECT_EQ(ls.incomplete_solve, 0);
    EXPECT_EQ(ls.data_compression, 0);
    EXPECT_EQ(shell.current_option, 7150);
    // A zero IP reference switches to the range-bound IP transform.
    ls.transip = 1;
    Run_Command(IDM_REFERENCE_MODEL, "check 7090\npress OK\n");
    EXPECT_EQ(ls.transip, 3);
    // An L1 model norm always takes the present model's roughness.
    ls.olden = 0;
    Run_Command(IDM_NORMS, "check 6245\npress OK\n");
    EXPECT_EQ(ls.olden, 1);
    // A side-block setting without a button becomes "None" when the norm dialog opens.
    ls.reduceside = 4;
    Run_Command(IDM_NORMS, "press Cancel\n");
    EXPECT_EQ(ls.reduceside, 0);
    // Reopening the data-form dialog shows the choice made; resistances kept show as the
    // logarithm, and Cancel keeps them.
    Run_Command(IDM_LOG_APPARENT_RESISTIVITY, "check 1482\npress OK\n");
    EXPECT_EQ(ds().appres_inv, 2);
    Settings_Dialog shown = AppRes_InvDiaBox(ds());
    ASSERT_EQ(Load_Script_Text("press OK\n", ""), 0);
    EXPECT_EQ(Settings_Dialog_Box(main, shown).result, 1);
    Unload_Script();
    EXPECT_EQ(ds().appres_inv, 2);
    ds().appres_inv = 1;
    Run_Command(IDM_LOG_APPARENT_RESISTIVITY, "press OK\n");
    EXPECT_EQ(ds().appres_inv, 0);
    ds().appres_inv = 1;
    Run_Command(IDM_LOG_APPARENT_RESISTIVITY, "press Cancel\n");
    EXPECT_EQ(ds().appres_inv, 1);
    Run_Command(IDM_GEOMETRIC_FACTOR_WEIGHTS, "check 7542\npress Cancel\n");
    EXPECT_EQ(ds().use_geofac_weights, 0);
    EXPECT_EQ(shell.current_option, IDM_GEOMETRIC_FACTOR_WEIGHTS);
}

TEST_F(Settings_Dialogs_Test, DipoleDialogNeedsDataAndShowsTheCounts)
{
    Run_Command(IDM_DIPOLE_FEM, "", Command_Failed); // a refusal
    const std::vector<Shown_Box> boxes = Message_Box_Transcript();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "You need to first read in a data file!");
    EXPECT_EQ(boxes[0].caption, "Message");
    EXPECT_EQ(boxes[0].style, unsigned(Box_Ok));

    ASSERT_TRUE(Read_Survey({}));
    Run_Command(IDM_DIPOLE_FEM, "check 7132\npress OK\n");
    EXPECT_EQ(ds().use_dipoles_fem, 1);
    EXPECT_EQ(shell.current_option, IDM_DIPOLE_FEM);
    Settings_Dialog shown = UseDipoleFemDiaBox(ds());
    shown.form.live_edits = true;
    Clear_Transcript_Lines();
    EXPECT_EQ(Settings_Dialog_Box(main, shown).result, 0);
    char line[120];
    std::snprintf(line, sizeof line, "[dialog-text] 7133: Number electrodes used is %d.  Number dipole pairs is %d.",
                  ds().nelec_use, ds().num_cp_dipoles);
    EXPECT_TRUE(transcript_has(line));
    EXPECT_GT(ds().nelec_use, 0);
}
