// The mesh, segment, layer-depth, data-file, electrode-shift and trace dialogs through their
// commands: refusals, follow-ups and the solver buttons.
#include "settings_dialogs_fixture.h"

#include "ui/dialogs/data_file_dialogs.h"
#include "ui/dialogs/layer_depths_dialog.h"
#include "ui/dialogs/mesh_dialogs.h"

#include "core/trace_file.h"

#include "platform/transcript.h"

#include <omp.h>

#include <algorithm>
#include <vector>

namespace {
bool transcript_has(const std::string& line)
{
    const std::vector<std::string> lines = Transcript_Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}
} // namespace

TEST_F(Settings_Dialogs_Test, RefusalsWithoutDataOrWithASmallGrid)
{
    ds().Model_grid.nlayers = 1;
    ds().Model_grid.ngridx = 21, ds().Model_grid.ngridy = 51; // 20 x 50 = 1000 blocks: not more than 1000
    // Refusals, all three: the commands say they failed; their boxes only report.
    Run_Command(IDM_SET_LAYER_DEPTHS, "", Command_Failed);
    Run_Command(IDM_LARGE_GEOMETRIC_FACTORS, "", Command_Failed);
    Run_Command(IDM_SUBDIVIDE_MODEL, "", Command_Failed);
    const std::vector<Shown_Box> boxes = Message_Box_Transcript();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "You need to read in a data file!");
    EXPECT_EQ(boxes[0].caption, "Message");
    EXPECT_EQ(boxes[0].style, unsigned(Box_Ok | Box_Icon_Exclamation));
    EXPECT_EQ(boxes[1].text, "You need to first read in a data file!");
    EXPECT_EQ(boxes[1].caption, "Message");
    EXPECT_EQ(boxes[1].style, unsigned(Box_Ok));
    EXPECT_EQ(boxes[2].text, "The data model grid must have at least set must have at least 1000 blocks per layer. "
                             "The present model grid has 1000 model blocks per layer.");
    EXPECT_EQ(boxes[2].caption, "Error message");
    EXPECT_EQ(boxes[2].style, unsigned(Box_Ok | Box_Icon_Exclamation));
    EXPECT_EQ(ds().Model_grid.blocks_per_layer, 1000);
    // No dialog opened.
    for (const std::string& line : Transcript_Lines()) EXPECT_EQ(line.rfind("[dialog] ", 0), std::string::npos) << line;
}

TEST_F(Settings_Dialogs_Test, LayerDepthsAreTakenOnlyAsAWholeIncreasingSet)
{
    ASSERT_TRUE(Read_Survey({12, 10}));
    Model_Grid& g = ds().Model_grid;
    const int32_t layers = g.nlayers;
    const std::vector<float> depths(g.zdepth, g.zdepth + layers + 1);
    ASSERT_GE(layers, 3);

    // Not increasing, then fewer than two: layers and user depths stay as they were.
    for (const char* script : {"set 6800 1\nset 6801 3\nset 6802 2\npress 6170\n",
                               "set 6800 1\nset 6801 0\npress 6170\n"}) {
        SCOPED_TRACE(script);
        g.user_depths[0] = 7, g.user_depths[1] = 8, g.user_depths[2] = 9;
        Clear_Transcript_Lines();
        Run_Command(IDM_SET_LAYER_DEPTHS, script);
        EXPECT_EQ(g.nlayers, layers);
        EXPECT_EQ(g.user_defined_depths, 0);
        EXPECT_FLOAT_EQ(g.user_depths[0], 7);
        EXPECT_FLOAT_EQ(g.user_depths[1], 8);
        EXPECT_FLOAT_EQ(g.user_depths[2], 9);
        for (int i = 0; i <= layers; ++i) EXPECT_FLOAT_EQ(g.zdepth[i], depths[size_t(i)]) << i;
        EXPECT_TRUE(transcript_has("[text] Inversion Parameters")); // the summary is written again
    }

    // "1, 3, empty": two layers at 1 and 3 (survey units), laid out and summarised.
    Clear_Transcript_Lines();
    Run_Command(IDM_SET_LAYER_DEPTHS, "set 6800 1\nset 6801 3\nset 6802\npress 6170\n");
    EXPECT_EQ(g.nlayers, 2);
    EXPECT_EQ(g.user_defined_depths, 2);
    EXPECT_FLOAT_EQ(g.zdepth[1] * ds().spxx, 1);
    EXPECT_FLOAT_EQ(g.zdepth[2] * ds().spxx, 3);
    EXPECT_EQ(g.nmodel_blocks, (g.ngridx - 1) * (g.ngridy - 1) * 2);
    EXPECT_TRUE(transcript_has("[text] Inversion Parameters"));
    // The dialog shows them the next time.
    Settings_Dialog shown = Dly60DiaBox(ds());
    shown.form.live_edits = true;
    Clear_Transcript_Lines();
    EXPECT_EQ(Settings_Dialog_Box(main, shown).result, 0);
    EXPECT_TRUE(transcript_has("[dialog-text] 1800: 1.0000"));
    EXPECT_TRUE(transcript_has("[dialog-text] 1801: 3.0000"));
    EXPECT_FALSE(transcript_has("[dialog-text] 1802: None")); // unchanged from the template
    EXPECT_EQ(g.nlayers, 2);
}

// What the dialogs' follow-ups refuse is what their commands did: a layout with too many model
// cells after the layer depths, a mesh its arrays cannot hold after the mesh and segment
// dialogs. The grid stays as it was.
TEST_F(Settings_Dialogs_Test, RefusedLayoutOrMeshAfterTheDialogIsTheCommandsFailure)
{
    ASSERT_TRUE(Read_Survey({12, 10}));
    Model_Grid& g = ds().Model_grid;
    const int32_t layers = g.nlayers;
    const int32_t most_cells = ds().Data_lim_sys.nmodel_max;
    ds().Data_lim_sys.nmodel_max = 99; // room for one layer of 11 x 9 blocks
    Clear_Message_Box_Transcript();
    Run_Command(IDM_SET_LAYER_DEPTHS, "set 6800 1\nset 6801 2\nset 6802 3\npress 6170\n", Command_Failed);
    EXPECT_EQ(g.nlayers, layers);
    const std::vector<Shown_Box> boxes = Message_Box_Transcript();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().caption, "Model Error"); // "Too many model parameters at ..."
    ds().Data_lim_sys.nmodel_max = most_cells;
    Run_Command(IDM_SET_LAYER_DEPTHS, "set 6800 1\nset 6801 2\nset 6802 3\npress 6170\n");
    EXPECT_EQ(g.nlayers, g.user_defined_depths);

    const int32_t capacity = g.mesh_xy_capacity;
    g.mesh_xy_capacity = 0;
    Run_Command(IDM_MESH_SETTINGS, "press OK\n", Command_Failed);
    Run_Command(IDM_SEGMENT_OPTIONS, "press OK\n", Command_Failed);
    g.mesh_xy_capacity = capacity;
    Run_Command(IDM_MESH_SETTINGS, "press OK\n");
}

TEST_F(Settings_Dialogs_Test, SegmentsFromTheMeshDialogGetTheirLimits)
{
    ASSERT_TRUE(Read_Survey({12, 10}));
    Model_Grid& g = ds().Model_grid;
    Clear_Transcript_Lines();
    Run_Command(IDM_MESH_SETTINGS, "set 6182 2\nset 6183 2\nset 6184 0\npress OK\n");
    EXPECT_EQ(g.num_splice, 4);
    // Four segments without overlap tiling the 11 x 9 blocks: segment 1 is the second in y,
    // segment 2 the second in x.
    EXPECT_EQ(g.segment_x1[0], 0);
    EXPECT_EQ(g.segment_y1[0], 0);
    EXPECT_GT(g.segment_x2[0], 0);
    EXPECT_LT(g.segment_x2[0], 11);
    EXPECT_EQ(g.segment_x1[2], g.segment_x2[0]);
    EXPECT_EQ(g.segment_x2[2], 11);
    EXPECT_GT(g.segment_y2[0], 0);
    EXPECT_EQ(g.segment_y1[1], g.segment_y2[0]);
    EXPECT_EQ(g.segment_y2[1], 9);

    // The grid as the dialog shows it (texts reach the transcript from dialogs that follow
    // their edits).
    Settings_Dialog shown = ForwardModelMeshTrimExtDiaBox(ds());
    shown.form.live_edits = true;
    Clear_Transcript_Lines();
    EXPECT_EQ(Settings_Dialog_Box(main, shown).result, 0);
    EXPECT_TRUE(transcript_has("[dialog-text] 6181: Present model grid is 12 by 10 with 99 blocks per layer. "
                               "Subdivision is only for more than 1000 blocks per layer."));
}

TEST_F(Settings_Dialogs_Test, ElectrodeShiftDialogStoresItsCommandAsTheResult)
{
    Run_Command(IDM_SHIFT_POINT_ELECTRODES, "check 7182\nset 7183 2.5\npress OK\n");
    EXPECT_EQ(ds().Model_grid.shift_point_elec_diff, 1);
    EXPECT_FLOAT_EQ(ds().LS_method.elec_shift_damp, 2.5f);
    EXPECT_EQ(shell.current_option, IDM_SHIFT_POINT_ELECTRODES);
    Run_Command(IDM_SHIFT_POINT_ELECTRODES, "check 7181\nset 7183 5\npress Cancel\n");
    EXPECT_EQ(ds().Model_grid.shift_point_elec_diff, 1);
    EXPECT_FLOAT_EQ(ds().LS_method.elec_shift_damp, 2.5f);
    EXPECT_EQ(shell.current_option, IDM_SHIFT_POINT_ELECTRODES);
}

TEST_F(Settings_Dialogs_Test, TraceDialogCreatesTheLogsOnlyWhenSwitchedOn)
{
    Run_Command(IDM_TRACE, "check 1242\npress Cancel\n");
    EXPECT_EQ(trace_file.enabled, 0);
    Run_Command(IDM_TRACE, "check 1242\npress OK\nbox Ok\n");
    EXPECT_EQ(trace_file.enabled, 1);
    ASSERT_EQ(Message_Box_Transcript().size(), 1u);
    // Already on: "Yes" again creates nothing; "No" switches off at once.
    Run_Command(IDM_TRACE, "check 1242\npress OK\n");
    EXPECT_EQ(Message_Box_Transcript().size(), 1u);
    Run_Command(IDM_TRACE, "check 1241\npress OK\n");
    EXPECT_EQ(trace_file.enabled, 0);
}

// The solver buttons at each processor level (set here; the dialog runs no kernel), ending
// with what the processor and 8 threads allow.
TEST_F(Settings_Dialogs_Test, SolverButtonsFollowTheProcessor)
{
    const int threads = omp_get_max_threads();
    omp_set_num_threads(8);
    Limits_Record& lim = ds().Data_lim_sys;
    ds().System_config.limits.num_threads = lim.num_threads = 8; // OK copies the record
    const struct {
        int command, level, cpu, width;
        const char* clicks;
        int cpu_after, width_after;
    } cases[] = {
        // The mesh dialog: the instruction buttons follow the processor.
        {IDM_MESH_SETTINGS, 3, 0, 1, "check 7154\n", 3, 1},             // AVX2 chooses the generic solver
        {IDM_MESH_SETTINGS, 1, 0, 1, "check 7154\n", 0, 1},             // no AVX2: nothing changes
        {IDM_MESH_SETTINGS, 1, 0, 1, "check 7153\n", 2, 1},
        {IDM_MESH_SETTINGS, 0, 3, 2, "check 7153\n", 1, 1},             // SSE on opening; SSE solves 8 at once
        {IDM_MESH_SETTINGS, 2, 0, 4, "check 7152\n", 1, 3},             // SSE lowers 64 solves to 32
        {IDM_MESH_SETTINGS, 2, 2, 2, "check 7324\n", 0, 2},             // the MKL solver
        {IDM_MESH_SETTINGS, 2, 0, 0, "check 7325\n", 1, 0},             // the generic solver: at least SSE
        {IDM_MESH_SETTINGS, 3, 0, 0, "check 7161\ncheck 7325\n", 1, 1},
        {IDM_MESH_SETTINGS, 3, 3, 3, "check 7151\n", 0, 3},             // "None": the MKL solver
        {IDM_MESH_SETTINGS, 2, 0, 4, "check 7154\ncheck 7324\n", 0, 4}, // back to MKL: the width stays
        // The solver dialog takes any button; OK fits the choice to the processor.
        {IDM_FEM_SOLVER, 1, 0, 1, "check 7154\n", 2, 1},
        {IDM_FEM_SOLVER, 0, 0, 1, "check 7153\n", 1, 1},
        {IDM_FEM_SOLVER, 2, 0, 4, "check 7152\n", 1, 3},
        {IDM_FEM_SOLVER, 3, 0, 1, "check 7164\n", 0, 4},                // 64 solves kept for later
        {IDM_FEM_SOLVER, 3, 0, 1, "check 7325\ncheck 7164\n", 1, 4},
        {IDM_FEM_SOLVER, 3, 2, 1, "check 7151\n", 0, 1},                // "Use MKL"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.command) + " " + std::to_string(c.level) + " " + c.clicks);
        ds().avx_present = c.level;
        lim.cpu_type_solver = c.cpu;
        lim.nrhs_blk_type = c.width;
        Run_Command(c.command, std::string(c.clicks) + "press OK\n");
        EXPECT_EQ(lim.cpu_type_solver, c.cpu_after);
        EXPECT_EQ(lim.nrhs_blk_type, c.width_after);
        // Cancel puts back the opening choice.
        lim.cpu_type_solver = c.cpu_after;
        Run_Command(c.command, std::string(c.clicks) + "check 7162\npress Cancel\n");
        EXPECT_EQ(lim.cpu_type_solver, c.cpu_after);
        EXPECT_EQ(lim.nrhs_blk_type, c.width_after);
    }
    // The text follows the width: threads x solves.
    ds().avx_present = 2;
    lim.cpu_type_solver = 0;
    lim.nrhs_blk_type = 4;
    Settings_Dialog shown = ForwardModelMeshTrimExtDiaBox(ds());
    shown.form.live_edits = true;
    Clear_Transcript_Lines();
    ASSERT_EQ(Load_Script_Text("check 7152\ncheck 7160\npress Cancel\n", ""), 0);
    EXPECT_EQ(Settings_Dialog_Box(main, shown).result, 0);
    Unload_Script();
    const char* head = "[dialog-text] 7166: Number of simultaneous solves on this PC using generic block solver :- ";
    EXPECT_TRUE(transcript_has(std::string(head) + "8x64 = 512"));
    EXPECT_TRUE(transcript_has(std::string(head) + "8x32 = 256"));
    EXPECT_TRUE(transcript_has(std::string(head) + "8x4 = 32"));
    omp_set_num_threads(threads);
}

TEST_F(Settings_Dialogs_Test, DataFileDialogsShowTheFactorsAndKeepTheClickedChoices)
{
    ASSERT_TRUE(Read_Survey({}));
    ds().gf_filter_choice = 2;
    Run_Command(IDM_LARGE_GEOMETRIC_FACTORS, "check 7102\ncheck 7108\npress OK\n");
    EXPECT_EQ(ds().gf_filter_choice, 1);
    EXPECT_EQ(ds().auto_remove_negative_data, 1);
    Run_Command(IDM_LARGE_GEOMETRIC_FACTORS, "check 7101\ncheck 7107\npress Cancel\n");
    EXPECT_EQ(ds().gf_filter_choice, 1);
    EXPECT_EQ(ds().auto_remove_negative_data, 1);
    Settings_Dialog shown = FilterDataFileDiaBox(ds());
    shown.form.live_edits = true;
    Clear_Transcript_Lines();
    EXPECT_EQ(Settings_Dialog_Box(main, shown).result, 0);
    EXPECT_TRUE(transcript_has("[dialog-text] 7105: Maximum geometric factor allowed 1000.0."));
    char line[120];
    std::snprintf(line, sizeof line, "[dialog-text] 7106: Data set maximum geometric factor %.1f", ds().max_geo_fac);
    EXPECT_TRUE(transcript_has(line));

    Run_Command(IDM_SAVE_DATA_AFTER_READING, "check 5412\ncheck 5414\ncheck 5416\npress OK\n");
    EXPECT_EQ(ds().save_sorted_copy, 1);
    EXPECT_EQ(ds().save_positive_only, 1);
    EXPECT_EQ(ds().remove_unused_elecs, 1);
    Run_Command(IDM_SAVE_DATA_AFTER_READING, "check 5411\ncheck 5413\ncheck 5415\npress Cancel\n");
    EXPECT_EQ(ds().save_sorted_copy, 1);
    EXPECT_EQ(ds().save_positive_only, 1);
    EXPECT_EQ(ds().remove_unused_elecs, 1);
}

// Reduce effect of side blocks: 5 is "Truncate"; 4 and values above 5 show "None" and are kept
// unless a button is clicked.
TEST_F(Settings_Dialogs_Test, SideBlockButtonsMapTheirValues)
{
    int32_t& reduceside = ds().LS_method.reduceside;
    reduceside = 4;
    Run_Command(IDM_REDUCE_SIDE_BLOCKS, "press OK\n");
    EXPECT_EQ(reduceside, 4);
    Run_Command(IDM_REDUCE_SIDE_BLOCKS, "check 6255\npress OK\n");
    EXPECT_EQ(reduceside, 5);
    Run_Command(IDM_REDUCE_SIDE_BLOCKS, "check 6252\npress Cancel\n");
    EXPECT_EQ(reduceside, 5);
    EXPECT_EQ(shell.current_option, IDM_REDUCE_SIDE_BLOCKS);
}
