// Every edit of the settings dialogs through its command: the typed text, the value stored,
// below and above the range and text that is no number.
#include "settings_dialogs_fixture.h"

#include <cmath>
#include <functional>

namespace {
using Value = std::function<double(Data_Set&)>;

// One row is one run of a dialog: the loop below runs `command`, types `typed` into the control
// `edit`, presses OK and reads one field back through `value`. An edit that feeds several fields
// has a row for each field checked, as 6120 does: typing 4 is checked once as 5 in nmeshz4 and
// once as 8 in nmeshz_levels.
struct Edit_Case {
    int command;
    // The id has a meaning only together with its command, since dialogs share ids: 7326 is typed
    // under both IDM_MESH_SETTINGS and IDM_FEM_SOLVER.
    int edit;
    // Goes into the script as it stands, between "set", the id and a line break, so it must not
    // contain a line break itself.
    const char* typed;
    // Called after the command has ended, on the live data set. It may combine fields: the row for
    // 7087 returns wsdampip - wsdamp, which must be 0 whatever wsdamp holds by then.
    Value value;
    // Given in the unit of the field, which may differ from that of the edit. With resav at 100,
    // typing 5 in 1912 stores 0.05; 0.5 is first raised to 1 and stores 0.01; 1e6 is first lowered
    // to 10000 and stores 100.
    double stored;
};

// The field behind each edit.
const Value nmeshz4 = [](Data_Set& d) { return d.Semistructured.nmeshz4; };
// Not typed but derived from nmeshz4 after that has been limited: 5, 7 and 13 give 8, 11 and 18
// levels. Typing 4 therefore gives 8, because the 4 becomes 5 first.
const Value levels = [](Data_Set& d) { return d.Semistructured.nmeshz_levels; };
const Value bottom_buffer = [](Data_Set& d) { return d.Model_grid.nbot_buf_base; };
// Edit 6115 sets both this and the base value above. The rows split the range between them: 3 is
// raised to 6 in the base value, 20 is lowered to 16 in this one.
const Value bottom_buffer_now = [](Data_Set& d) { return d.Model_grid.nbot_buf; };
const Value side_buffer = [](Data_Set& d) { return d.Model_grid.ixfirst_normal; };
// Edit 6116 serves both directions. Its low limit is checked in x, where 5 becomes 10, and its
// high limit in y, where 30 becomes 22, so two rows cover both ends and both directions.
const Value side_buffer_y = [](Data_Set& d) { return d.Model_grid.jyfirst; };
const Value buffer_rate = [](Data_Set& d) { return d.Model_grid.buffer_factor_normal; };
const Value distance1 = [](Data_Set& d) { return d.Model_grid.dist_dense1f; };
// The distance as a whole number, kept beside the typed one and rounded to the nearest: 2.5 gives
// 3 here, and 1.49 gives 1 in the second distance.
const Value distance1_cells = [](Data_Set& d) { return d.Model_grid.dist_dense1i; };
const Value distance2 = [](Data_Set& d) { return d.Model_grid.dist_dense2f; };
const Value distance2_cells = [](Data_Set& d) { return d.Model_grid.dist_dense2i; };
const Value ssd_cache = [](Data_Set& d) { return d.Data_lim_sys.ssd_cache; };
// A second copy of the same setting. Edit 6151 has to reach both, so the upper limit is checked on
// the copy above (40 becomes 16) and the lower one here (0 becomes 1).
const Value ssd_cache_system = [](Data_Set& d) { return d.System_config.limits.ssd_cache; };
const Value splice_x = [](Data_Set& d) { return d.Model_grid.num_splice_x; };
// A direction keeps at least one segment: -1 typed for y is stored as 1, as is 0 typed for x.
const Value splice_y = [](Data_Set& d) { return d.Model_grid.num_splice_y; };
// The product the dialog stores: the segment layout afterwards takes at most 5 per direction.
const Value segments = [](Data_Set& d) { return d.Model_grid.num_splice; };
// The limits depend on the dialog that is open. The mesh settings take 0 to 6, so -2 becomes 0 and
// 9 becomes 6, while the subdivision dialog raises 1 to 3. A new row must use the limits of its
// own command.
const Value overlap = [](Data_Set& d) { return d.Model_grid.segment_overlap; };
// Edited by both the mesh and the FEM solver dialogs, with the same results in both: 500 becomes
// 1000 and 8000 becomes 6000. If the range changes, both groups of rows need the new limits.
const Value cache_kb = [](Data_Set& d) { return double(d.Data_lim_sys.cachesz); };
// A number outside the range is not moved to the nearest end: 45 is stored as 0, not as 30.
const Value extra_x = [](Data_Set& d) { return d.Model_grid.extra_first_xgrid; };
const Value extra_y = [](Data_Set& d) { return d.Model_grid.extra_first_ygrid; };
const Value shift_damping = [](Data_Set& d) { return d.LS_method.elec_shift_damp; };

// The rows run in this order on one data set, so a row starts from what the earlier ones stored.
// The expected value is not always the nearest limit: 8 in 6217 gives 4 rather than 6, and 17 in
// 7413 gives 1 rather than 16. The limit of 6101 has a small margin: 10.005 is kept as typed,
// while 10.02 becomes 10.
const Edit_Case cases[] = {
    // Mesh settings.
    {IDM_MESH_SETTINGS, 6120, "4", nmeshz4, 5},
    {IDM_MESH_SETTINGS, 6120, "4", levels, 8},
    {IDM_MESH_SETTINGS, 6120, "7", levels, 11},
    {IDM_MESH_SETTINGS, 6120, "13", levels, 18},
    {IDM_MESH_SETTINGS, 6120, "40", nmeshz4, 18},
    {IDM_MESH_SETTINGS, 6115, "3", bottom_buffer, 6},
    {IDM_MESH_SETTINGS, 6115, "20", bottom_buffer_now, 16},
    {IDM_MESH_SETTINGS, 6115, "9", bottom_buffer_now, 9},
    {IDM_MESH_SETTINGS, 6116, "5", side_buffer, 10},
    {IDM_MESH_SETTINGS, 6116, "30", side_buffer_y, 22},
    {IDM_MESH_SETTINGS, 6117, "2", buffer_rate, 1.5},
    {IDM_MESH_SETTINGS, 6117, "1.25", buffer_rate, 1.25},
    {IDM_MESH_SETTINGS, 6128, "0.5", distance1, 1},
    {IDM_MESH_SETTINGS, 6128, "2.5", distance1_cells, 3},
    {IDM_MESH_SETTINGS, 6129, "9", distance2, 3},
    {IDM_MESH_SETTINGS, 6129, "1.49", distance2_cells, 1},
    {IDM_MESH_SETTINGS, 6151, "40", ssd_cache, 16},
    {IDM_MESH_SETTINGS, 6151, "0", ssd_cache_system, 1},
    {IDM_MESH_SETTINGS, 6151, "3.5", ssd_cache_system, 3.5},
    {IDM_MESH_SETTINGS, 6182, "0", splice_x, 1},
    {IDM_MESH_SETTINGS, 6183, "9", segments, 6},
    {IDM_MESH_SETTINGS, 6184, "9", overlap, 6},
    {IDM_MESH_SETTINGS, 6184, "-2", overlap, 0},
    {IDM_MESH_SETTINGS, 7326, "500", cache_kb, 1000},
    {IDM_MESH_SETTINGS, 7326, "8000", cache_kb, 6000},
    {IDM_MESH_SETTINGS, 7326, "4096", cache_kb, 4096},
    // Segment subdivision (a grid of more than 1000 blocks per layer).
    {IDM_SUBDIVIDE_MODEL, 6184, "1", overlap, 3},
    {IDM_SUBDIVIDE_MODEL, 6182, "9", segments, 6},
    {IDM_SUBDIVIDE_MODEL, 6182, "2", splice_x, 2},
    {IDM_SUBDIVIDE_MODEL, 6183, "-1", splice_y, 1},
    // Extra options for segments: -30 .. 30 kept, anything else 0.
    {IDM_SEGMENT_OPTIONS, 7301, "45", extra_x, 0},
    {IDM_SEGMENT_OPTIONS, 7301, "-12", extra_x, -12},
    {IDM_SEGMENT_OPTIONS, 7302, "30", extra_y, 30},
    // Electrode shifts.
    {IDM_SHIFT_POINT_ELECTRODES, 7183, "0.01", shift_damping, 0.1},
    {IDM_SHIFT_POINT_ELECTRODES, 7183, "20", shift_damping, 10},
    {IDM_SHIFT_POINT_ELECTRODES, 7183, "2.5", shift_damping, 2.5},
    // Iterations and convergence.
    {IDM_ITERATIONS, 6281, "40", [](Data_Set& d) { return d.LS_method.nit; }, 25},
    {IDM_ITERATIONS, 6281, "0", [](Data_Set& d) { return d.LS_method.nit; }, 1},
    {IDM_ITERATIONS, 6282, "12", [](Data_Set& d) { return d.LS_method.default_extra_iterations; }, 10},
    {IDM_ITERATIONS, 6283, "0.5", [](Data_Set& d) { return d.LS_method.rms_convergence_limit; }, 1},
    {IDM_ITERATIONS, 705, "20", [](Data_Set& d) { return d.LS_method.min_rms_delta; }, 10},
    // Damping factors and roughness filters.
    {IDM_DAMPING_FACTORS, 6261, "0.01", [](Data_Set& d) { return d.LS_method.fmarq1; }, 0.03},
    {IDM_DAMPING_FACTORS, 6262, "0.5", [](Data_Set& d) { return d.LS_method.fmarqm; }, 0.1},
    {IDM_DAMPING_FACTORS, 718, "200", [](Data_Set& d) { return d.LS_method.first_layer_damping_factor; }, 100},
    // A negative filter weight is no weight: it is limited to 0.
    {IDM_DAMPING_FACTORS, 2052, "-3", [](Data_Set& d) { return d.LS_method.flatness_filter_ratio_z; }, 0},
    {IDM_DAMPING_FACTORS, 6266, "7.5", [](Data_Set& d) { return d.LS_method.flatness_filter_weight_x; }, 7.5},
    {IDM_DAMPING_FACTORS, 6278, "2", [](Data_Set& d) { return d.LS_method.side_filter_weight; }, 1.35},
    {IDM_DAMPING_FACTORS, 6270, "0.1", [](Data_Set& d) { return d.LS_method.reduce_damping_factor; }, 0.3},
    {IDM_DAMPING_FACTORS, 6271, "2", [](Data_Set& d) { return d.LS_method.al_inc; }, 1.25},
    // Sensitivity damping: limited after reading.
    {IDM_SENSITIVITY_DAMPING, 6144, "20", [](Data_Set& d) { return d.LS_method.bore_damp_fac; }, 10},
    {IDM_SENSITIVITY_DAMPING, 6144, "1", [](Data_Set& d) { return d.LS_method.bore_damp_fac; }, 1.5},
    {IDM_DIAGONAL_FILTER, 7067, "9", [](Data_Set& d) { return d.LS_method.diagonal_filter_weight; }, 5},
    {IDM_DIAGONAL_FILTER, 7067, "0.1", [](Data_Set& d) { return d.LS_method.diagonal_filter_weight; }, 0.2},
    {IDM_NORMS, 6243, "50", [](Data_Set& d) { return d.LS_method.eps; }, 10},
    // Reference model (resav 100).
    {IDM_REFERENCE_MODEL, 1907, "9", [](Data_Set& d) { return d.LS_method.wsdamp; }, 5},
    {IDM_REFERENCE_MODEL, 1912, "5", [](Data_Set& d) { return d.LS_method.reference_model_factor; }, 0.05},
    {IDM_REFERENCE_MODEL, 1912, "0.5", [](Data_Set& d) { return d.LS_method.reference_model_factor; }, 0.01},
    {IDM_REFERENCE_MODEL, 1912, "1e6", [](Data_Set& d) { return d.LS_method.reference_model_factor; }, 100},
    // The same IP damping: the typed value is ignored.
    {IDM_REFERENCE_MODEL, 7087, "0.3", [](Data_Set& d) { return d.LS_method.wsdampip - d.LS_method.wsdamp; }, 0},
    {IDM_REFERENCE_MODEL, 7092, "1000", [](Data_Set& d) { return d.ip_user_set; }, 0.9},
    {IDM_REFERENCE_MODEL, 7092, "-5", [](Data_Set& d) { return d.ip_user_set; }, 0},
    // Range of resistivities.
    {IDM_RESISTIVITY_RANGE, 6213, "2", [](Data_Set& d) { return d.LS_method.rangeup; }, 3},
    {IDM_RESISTIVITY_RANGE, 6213, "80", [](Data_Set& d) { return d.LS_method.rangeup; }, 80},
    {IDM_RESISTIVITY_RANGE, 6214, "0.5", [](Data_Set& d) { return d.LS_method.rangelow; }, 0.3333},
    {IDM_RESISTIVITY_RANGE, 6217, "3", [](Data_Set& d) { return d.LS_method.barrier_exponent; }, 4},
    {IDM_RESISTIVITY_RANGE, 6217, "8", [](Data_Set& d) { return d.LS_method.barrier_exponent; }, 4},
    {IDM_RESISTIVITY_RANGE, 6217, "6", [](Data_Set& d) { return d.LS_method.barrier_exponent; }, 6},
    {IDM_RESISTIVITY_RANGE, 6217, "-2", [](Data_Set& d) { return d.LS_method.barrier_exponent; }, 4},
    {IDM_RESISTIVITY_RANGE, 6218, "5", [](Data_Set& d) { return d.LS_method.barrier_max_weight; }, 10},
    // Model layers.
    {IDM_MODIFY_LAYER_THICKNESS, 6101, "0.01", [](Data_Set& d) { return d.Model_grid.thick1; }, 0.05},
    {IDM_MODIFY_LAYER_THICKNESS, 6101, "10.005", [](Data_Set& d) { return d.Model_grid.thick1; }, 10.005},
    {IDM_MODIFY_LAYER_THICKNESS, 6101, "10.02", [](Data_Set& d) { return d.Model_grid.thick1; }, 10},
    {IDM_MODIFY_LAYER_THICKNESS, 6102, "3", [](Data_Set& d) { return d.Model_grid.thickinc; }, 2},
    {IDM_MODIFY_LAYER_THICKNESS, 1340, "0", [](Data_Set& d) { return d.Model_grid.scaledepth; }, 0.1},
    // Least-squares method.
    {IDM_LEAST_SQUARES_SOLVER, 6166, "0.05", [](Data_Set& d) { return d.LS_method.cut_off; }, 0.02},
    {IDM_LEAST_SQUARES_SOLVER, 6166, "0.0001", [](Data_Set& d) { return d.LS_method.cut_off_copy; }, 0.001},
    {IDM_LEAST_SQUARES_SOLVER, 6167, "1", [](Data_Set& d) { return d.LS_method.cg_convlim; }, 0.015},
    {IDM_FEM_SOLVER, 7326, "500", [](Data_Set& d) { return double(d.Data_lim_sys.cachesz); }, 1000},
    {IDM_FEM_SOLVER, 7326, "8000", [](Data_Set& d) { return double(d.Data_lim_sys.cachesz); }, 6000},
    // IP settings (mV/V in the edits).
    {IDM_IP_OPTIONS, 6346, "20", [](Data_Set& d) { return d.LS_method.mip_min; }, 0.015},
    {IDM_IP_OPTIONS, 6346, "-5", [](Data_Set& d) { return d.LS_method.mip_min; }, -0.001},
    {IDM_IP_OPTIONS, 6347, "10", [](Data_Set& d) { return d.LS_method.mip_max; }, 0.05},
    {IDM_IP_OPTIONS, 6347, "1000", [](Data_Set& d) { return d.LS_method.mip_max; }, 0.9},
    {IDM_IP_OPTIONS, 6348, "5", [](Data_Set& d) { return d.LS_method.ip_damping_factor; }, 1},
    {IDM_IP_OPTIONS, 6350, "9", [](Data_Set& d) { return d.LS_method.epsip; }, 2},
    {IDM_IP_OPTIONS, 6351, "0", [](Data_Set& d) { return d.LS_method.epsmip; }, 0.0001},
    {IDM_IP_SEQUENCE, 7413, "17", [](Data_Set& d) { return d.LS_method.nit_ip; }, 1},
    {IDM_IP_SEQUENCE, 7413, "16", [](Data_Set& d) { return d.LS_method.nit_ip; }, 16},
    {IDM_IP_SEQUENCE, 7413, "0", [](Data_Set& d) { return d.LS_method.nit_ip; }, 1},
};
} // namespace

// Looks at the stored values alone; the boxes that announce a limit or a refusal are checked in
// the next test.
TEST_F(Settings_Dialogs_Test, EveryEditIsReadAndLimited)
{
    Model_Grid& g = ds().Model_grid;
    // There is one block fewer than grid lines in each direction, so 41 and 31 lines make 40 x 30
    // = 1200 blocks, above the 1000 that the subdivision rows need.
    g.ngridx = 41, g.ngridy = 31; // 1200 blocks per layer: the grid may be divided
    // The reference resistivity typed in 1912 is stored as a ratio to this value, so the expected
    // 0.05, 0.01 and 100 hold only while it is 100.
    ds().resav = 100;
    for (const Edit_Case& c : cases) {
        // Adds the command, the edit and the typed text to a failure message, without which a
        // failure in the loop would not tell which row it came from.
        SCOPED_TRACE(std::to_string(c.command) + " " + std::to_string(c.edit) + " \"" + c.typed + "\"");
        // The reset must come before each row, because num_splice is a product: with x at 1,
        // typing 9 for y is limited to 6 and gives 1 x 6 = 6. A count left by an earlier row would
        // multiply into it.
        g.num_splice_x = g.num_splice_y = 1; // one segment: no segment layout without data
        // For the first row the script is "set 6120 4", then "press OK", each on its own line.
        Run_Command(c.command, "set " + std::to_string(c.edit) + " " + c.typed + "\npress OK\n");
        // The tolerance is absolute and tight enough to tell the stored 0.3333 of edit 6214 from
        // an exact third, which differs by about 0.00003.
        EXPECT_NEAR(c.value(ds()), c.stored, 1e-6);
    }
}

// As a person on a desktop that writes decimal commas would type them: each edit is refused or
// its limit said in a box, never changed in silence.
TEST_F(Settings_Dialogs_Test, TypedNumbersAreRefusedOrTheirLimitsSaid)
{
    // Here the box and the field differ in unit: for 1e6 the box says 10000 is used, and the field
    // holds 10000 / 100 = 100.
    ds().resav = 100;
    const Value fmarq1 = [](Data_Set& d) { return d.LS_method.fmarq1; };
    const Value nit = [](Data_Set& d) { return d.LS_method.nit; };
    const Value weight_x = [](Data_Set& d) { return d.LS_method.flatness_filter_weight_x; };
    // This local table hides the one of the same name above for the rest of the test.
    const struct {
        int command, edit;
        // The box must quote this text exactly as typed, so 1e6 is expected in the message as
        // "1e6" and not written out as a number.
        const char* typed;
        Value value;
        // NAN equals nothing, itself included, so it has to be recognised with std::isnan and must
        // not reach the comparison of values.
        double stored; // NAN: refused, the value stays as it was
        // Tells the two outcomes apart: "Error Message" goes with a refusal, "Message" with a
        // value that was limited and stored.
        const char* caption;
        // The whole text is compared, label and line breaks included, so rewording a label in a
        // dialog breaks its row here. The reason depends on both text and edit: for whole-number
        // edits 2.7 is "not a whole number" but 2x is "not a number", and a decimal comma brings a
        // corrected example, 0.25 for 0,25.
        const char* box;
    } cases[] = {
        {IDM_DAMPING_FACTORS, 6261, "0,25", fmarq1, NAN, "Error Message",
         "The value typed for \"Initial Damping Factor\" has a decimal comma:\n0,25\n\nNumbers are typed with a "
         "decimal point, as 0.25. The setting keeps its value; type the number again or press Cancel."},
        {IDM_DAMPING_FACTORS, 6261, "0.3x", fmarq1, NAN, "Error Message",
         "The value typed for \"Initial Damping Factor\" is not a number:\n0.3x\n\nThe setting keeps its value; type "
         "a number or press Cancel."},
        {IDM_ITERATIONS, 6281, "2.7", nit, NAN, "Error Message",
         "The value typed for \"Number of iterations set (1 to 10)\" is not a whole number:\n2.7\n\nThe setting "
         "keeps its value; type a whole number or press Cancel."},
        {IDM_DAMPING_FACTORS, 6266, "-2147483648", weight_x, 0, "Message",
         "A value was outside its range and was limited:\n\nX filter weight: -2147483648 is below 0; 0 is used."},
        {IDM_DAMPING_FACTORS, 6261, "0.01", fmarq1, 0.03, "Message",
         "A value was outside its range and was limited:\n\nInitial Damping Factor: 0.01 is outside 0.03 to 10; 0.03 "
         "is used."},
        {IDM_ITERATIONS, 6281, "40", nit, 25, "Message",
         "A value was outside its range and was limited:\n\nNumber of iterations set (1 to 10): 40 is outside 1 to "
         "25; 25 is used."},
        {IDM_REFERENCE_MODEL, 1912, "1e6", [](Data_Set& d) { return d.LS_method.reference_model_factor; }, 100,
         "Message",
         "A value was outside its range and was limited:\n\nValue of user defined reference resistivity: 1e6 is "
         "outside 1 to 10000; 10000 is used."},
        {IDM_RESISTIVITY_RANGE, 6217, "-2", [](Data_Set& d) { return d.LS_method.barrier_exponent; }, 4, "Message",
         "A value was outside its range and was limited:\n\nExponent for polynomial barrier function (2,4,6): -2 is "
         "not one of 2, 4 and 6; 4 is used."},
        {IDM_RESISTIVITY_RANGE, 6217, "2x", [](Data_Set& d) { return d.LS_method.barrier_exponent; }, NAN,
         "Error Message",
         "The value typed for \"Exponent for polynomial barrier function (2,4,6)\" is not a number:\n2x\n\nThe "
         "setting keeps its value; type a whole number or press Cancel."},
        {IDM_IP_SEQUENCE, 7413, "17", [](Data_Set& d) { return d.LS_method.nit_ip; }, 1, "Message",
         "A value was outside its range and was limited:\n\nNumber of iterations for I.P. inversion (1-16): 17 is "
         "outside 1 to 16; 1 is used."},
        {IDM_SEGMENT_OPTIONS, 7302, "abc", [](Data_Set& d) { return d.Model_grid.extra_first_ygrid; }, NAN,
         "Error Message",
         "The value typed for \"Extra y model lines for first segment (-30 to 30)\" is not a number:\nabc\n\nThe "
         "setting keeps its value; type a whole number or press Cancel."},
        {IDM_MESH_SETTINGS, 6117, "1,25", [](Data_Set& d) { return d.Model_grid.buffer_factor_normal; }, NAN,
         "Error Message",
         "The value typed for \"Rate to increase mesh spacing for buffer nodes (1.10 to 1.50)\" has a decimal "
         "comma:\n1,25\n\nNumbers are typed with a decimal point, as 1.25. The setting keeps its value; type the "
         "number again or press Cancel."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.command) + " " + std::to_string(c.edit) + " \"" + c.typed + "\"");
        // Without this the boxes of earlier rows would still be counted, and the check for exactly
        // one box would fail from the second row on.
        Clear_Message_Box_Transcript();
        // Read just before the command, because a refused row must keep whatever the rows before
        // it left: -2 in 6217 stores 4, and the 2x that follows must leave that 4 in place.
        const double before = c.value(ds());
        // A refusal the script leaves uncorrected ends the dialog refused: the command failed.
        const bool refused = std::isnan(c.stored);
        // The last script line answers the single box that both outcomes bring up. After a limit
        // the dialog has then finished; after a refusal it is still waiting for a better number
        // when the script runs out.
        Run_Command(c.command, "set " + std::to_string(c.edit) + " " + c.typed + "\npress OK\nbox Ok\n",
                    refused ? Command_Failed : Command_Done);
        // A refused row is compared with the earlier value, so the NAN in its table entry is never
        // used as a number.
        EXPECT_NEAR(c.value(ds()), refused ? before : c.stored, 1e-6);
        const auto boxes = Message_Box_Transcript();
        // Has to be an ASSERT: boxes[0] is read next and does not exist when no box came up. More
        // than one box fails as well, so a limit may not be announced twice.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, c.caption);
        EXPECT_EQ(boxes[0].text, c.box);
    }
}
