// The mesh, segment and electrode-shift dialogs; see mesh_dialogs.h.
#include "ui/dialogs/mesh_dialogs.h"
#include "ui/command_ids.h"
#include "ui/dialogs/solver_buttons.h"
#include "ui/shell_state.h"

#include "core/data_set.h"
#include "core/rounding.h"
#include "core/trace_file.h"

#include "platform/message_box.h"

#include <cstdlib>

namespace {

// The subdivision group the mesh dialog and the subdivision dialog share.
std::vector<Control_Template> segment_controls()
{
    // These ids are bound to fields in add_segment_fields, so the two lists must change together.
    // Text 6181 starts empty because the two dialogs word it differently and fill it in their own
    // on_init.
    return {Static_Text(6181, ""),
            Static_Text(-1, "Number of subdivisions in x-direction (1 to 6) :-"), Edit_Box(6182),
            Static_Text(-1, "Number of subdivisions in y-direction (1 to 6) :-"), Edit_Box(6183),
            Static_Text(-1, "Number of model blocks to extend edges of subdivided mesh segments (1 to 6) :-"),
            Edit_Box(6184),
            Radio_Button_First(6185, "Truncate Jacobian values outside segments to zero."),
            Radio_Button(6186, "Use analytical values for a homogeneous half space."),
            Radio_Button_First(6187, "Use same segments boundaries for all iterations."),
            Radio_Button(6188, "Allow boundaries to change slightly after each iteration.")};
}

// Binds the controls of segment_controls to the grid by appending to the edits and radios already
// in the dialog. The caller chooses the lowest overlap: the mesh dialog passes 0 and the
// subdivision dialog 3. The total num_splice is not touched here, so the on_ok of either dialog
// has to form it from the two counts.
void add_segment_fields(Settings_Dialog& s, Model_Grid& g, int lowest_overlap)
{
    Edit_Field x = Int_Edit(6182, &g.num_splice_x, 1, g.max_splice), y = Int_Edit(6183, &g.num_splice_y, 1, g.max_splice);
    x.max_chars = y.max_chars = 20;
    Edit_Field overlap = Int_Edit(6184, &g.segment_overlap, lowest_overlap, g.max_segment_overlap);
    overlap.max_chars = 20;
    s.edits.insert(s.edits.end(), {x, y, overlap});
    s.radios.push_back(Radio_Group(&g.outside_segment_approx, 6185, 2));
    s.radios.push_back(Radio_Group(&g.shift_segments, 6187, 2));
}

// nmeshz4 + 3 up to 6 levels, + 4 up to 12, + 5 above.
int32_t fine_levels(int32_t nmeshz4) { return nmeshz4 + (nmeshz4 <= 6 ? 3 : nmeshz4 <= 12 ? 4 : 5); }

// The extra grid lines of the first segment: -30 .. 30 kept, anything else 0.
int32_t extra_lines(Dialog* d, int id)
{
    const double v = Edit_Number(d, id, 20);
    // The cast drops the fraction, so 12.7 becomes 12 and -3.9 becomes -3. A value out of range is
    // not moved to the nearer limit: 31 gives 0, not 30.
    if (v >= -30 && v <= 30) return int32_t(v);
    Settings_Dialog_Notes(d).note(d, id, "is outside -30 to 30", 0, 20);
    return 0;
}

// Non-zero when the mesh could not be built again (more nodes than its arrays hold).
[[nodiscard]] int32_t mesh_follow_up(Data_Set& ds)
{
    // Stays 0 when no data are read, so a skipped mesh does not count as a failure.
    int32_t result = 0;
    if (ds.mdata > 0) {
        result = ds.Set_Model_Mesh_XYZ();
        ds.Check_Model_Cell_Electrodes();
    }
    // Outside the test on mdata because the segment counts can change in a dialog before data are
    // read.
    Update_Segments(ds);
    return result;
}

} // namespace

// Builds the largest of the mesh dialogs from three sets of controls: its own, the shared segment
// group and the solver buttons. The radio groups and edits are bound straight to the settings of
// ds, while on_ok derives the values that depend on them. The mesh itself is not rebuilt here;
// Call_Mesh_Settings does that once the dialog has ended. The callbacks refer to ds and its grid,
// so ds must outlive the returned dialog.
Settings_Dialog ForwardModelMeshTrimExtDiaBox(Data_Set& ds)
{
    Model_Grid& g = ds.Model_grid;
    SemiStructured& ss = ds.Semistructured;
    Limits_Record& lim = ds.Data_lim_sys;
    std::vector<Control_Template> c = {
        Static_Text(-1, "Mesh size :-"), Radio_Button_First(6111, "Default mesh"), Radio_Button(6112, "Finer mesh"),
        Radio_Button(6113, "Finest mesh"), Radio_Button(6114, "Ultra-fine mesh"),
        Static_Text(-1, "Number of buffer nodes in z direction (6 to 16) :-"), Edit_Box(6115),
        Static_Text(-1, "Number of buffer nodes in x and y directions (10 to 22) :-"), Edit_Box(6116),
        Static_Text(-1, "Rate to increase mesh spacing for buffer nodes (1.10 to 1.50) :-"), Edit_Box(6117),
        Radio_Button_First(6118, "Load all electrode-electrode potentials to memory"),
        Radio_Button(6119, "Load only selected electrode-electrode potentials"),
        Static_Text(-1, "Type of mesh :-"), Radio_Button_First(6121, "Adaptive Semi-structured"),
        Radio_Button(6122, "Rectangular"),
        Static_Text(-1, "Number of fine mesh levels (5 to 18) :-"), Edit_Box(6120),
        Static_Text(-1, "Distance of nearest electrode for adaptive method (1 to 3) :-"), Edit_Box(6128),
        Static_Text(-1, "Distance for second transition zone (1 to 3) :-"), Edit_Box(6129),
        Static_Text(-1, "Type of transition zones :-"), Radio_Button_First(6154, "Level based"),
        Radio_Button(6155, "Distance based"),
        Static_Text(-1, "Calculate potentials for :-"), Radio_Button_First(7131, "Individual electrodes"),
        Radio_Button(7132, "Dipole pairs"),
        Static_Text(-1, "SSD cache in GB (1 to 16) :-"), Edit_Box(6151),
        Static_Text(-1, "Nudge mesh node to electrode position? :-"), Radio_Button_First(7310, "No"),
        Radio_Button(7311, "Yes")};
    const std::vector<Control_Template> segments = segment_controls();
    c.insert(c.end(), segments.begin(), segments.end());
    c.insert(c.end(), {Static_Text(-1, "Use assembly language functions? :-"), Radio_Button_First(7322, "No"),
                       Radio_Button(7323, "Yes"),
                       Static_Text(-1, "CPU L3 Cache size for generic block solver (1000-6000 KB) :-"),
                       Edit_Box(7326)});
    const std::vector<Control_Template> solver = Solver_Button_Controls("None", "AVX2", 4);
    c.insert(c.end(), solver.begin(), solver.end());

    Settings_Dialog s;
    s.form = With_OK_Cancel("Finite-element mesh settings", c);
    // A plain group names its field, its first button id and the number of consecutive buttons, so
    // the ids in the form must stay without gaps: meshz owns 6111 to 6114. The mapped group spells
    // out the value of its buttons instead.
    s.radios = {Radio_Group(&g.meshz, 6111, 4),
                Mapped_Radio_Group(&g.Potential_pairs.use_file, {{6118, 0}, {6119, 1}}),
                Radio_Group(&ss.use_dense_rect_mesh, 6121, 2),
                Radio_Group(&g.use_dist_electrodes_ss, 6154, 2),
                Radio_Group(&ds.use_dipoles_fem, 7131, 2),
                Radio_Group(&g.nudge_point_elec, 7310, 2),
                Radio_Group(&ds.use_asm_amd, 7322, 2)};
    // Several of these edits fill a base or normal field, not the one derived from it:
    // nbot_buf_base, ixfirst_normal and nmeshz4 are carried on to nbot_buf, ixfirst and
    // nmeshz_levels in on_ok.
    s.edits = {Int_Edit(6120, &ss.nmeshz4, 5, 18),
               Float_Edit(6128, &g.dist_dense1f, "%.2f", 1, 3),
               Float_Edit(6129, &g.dist_dense2f, "%.2f", 1, 3),
               Int_Edit(6115, &g.nbot_buf_base, 6, 16),
               Int_Edit(6116, &g.ixfirst_normal, 10, 22),
               Float_Edit(6117, &g.buffer_factor_normal, "%.3f", 1.1, 1.5),
               Double_Edit(6151, &lim.ssd_cache, "%.1f", 1, 16)};
    // This appends, so it must stay below the assignments to s.radios and s.edits, which would
    // otherwise throw the segment fields away.
    add_segment_fields(s, g, 0);
    s.edits.push_back(Int64_Edit(7326, &lim.cachesz, 1000, 6000));
    // The counts are read when the dialog opens, so blocks_per_layer has to be up to date by then;
    // Call_Mesh_Settings sees to it before it builds the dialog.
    s.on_init = [&g](Dialog* d) {
        Set_Dialog_Text(d, 6181,
                        "Present model grid is %d by %d with %d blocks per layer. Subdivision is only for more than "
                        "1000 blocks per layer.",
                        g.ngridx, g.ngridy, g.blocks_per_layer);
    };
    // The choice lives in shared storage because on_ok needs it after this function has returned.
    // The lambda keeps its own copy of the pointer.
    const std::shared_ptr<int32_t> choice = Add_Solver_Buttons(s, ds, 4, true);
    // Every step here starts from fields that the edits and buttons are bound to, so it relies on
    // them holding the new values already. A new setting with a derived counterpart needs its line
    // here, or the old derived value stays in use.
    s.on_ok = [&ds, choice](Dialog*) {
        Model_Grid& g = ds.Model_grid;
        // For example, 6 levels give 9, 7 give 11, 12 give 16 and 13 give 18.
        ds.Semistructured.nmeshz_levels = fine_levels(ds.Semistructured.nmeshz4);
        // The distances are typed with decimals but also kept as whole numbers, and both forms
        // have to agree.
        g.dist_dense1i = round_float(g.dist_dense1f);
        g.dist_dense2i = round_float(g.dist_dense2f);
        g.nbot_buf = g.nbot_buf_base;
        // One edit serves x and y, so the y value is copied from x. This is done before
        // Side_Buffer_First is called for the two sides.
        g.jyfirst_normal = g.ixfirst_normal;
        g.ixfirst = g.Side_Buffer_First(0);
        g.jyfirst = g.Side_Buffer_First(1);
        // Update_Segments tests this product to decide whether limits are needed: 2 by 3 gives 6
        // segments, 1 by 1 means an undivided grid.
        g.num_splice = g.num_splice_x * g.num_splice_y;
        // Carries the edited ssd_cache and cachesz, with the other limits, into the system
        // configuration.
        ds.System_config.limits = ds.Data_lim_sys;
        ds.Set_Adaptive_Mesh_Type();
        Apply_Solver_Choice(ds, *choice);
        ds.Limit_Block_Solver_Settings();
        return 1;
    };
    return s;
}

Settings_Dialog ReduceSide2DiaBox(Data_Set& ds)
{
    // This names the field inside ds, so the on_init below can use it after the function has
    // returned, as long as ds exists.
    int32_t& reduceside = ds.LS_method.reduceside;
    Settings_Dialog s;
    s.form = With_OK_Cancel("Reduce effect of side blocks",
                            {Radio_Button_First(6251, "None"), Radio_Button(6252, "Slight"),
                             Radio_Button(6253, "Moderate"), Radio_Button(6254, "Severe"),
                             Radio_Button(6255, "Truncate")});
    // Mapped because "Truncate" stores 5, not the 4 that would follow "Severe". A plain run of
    // buttons could not express the gap.
    s.radios = {Mapped_Radio_Group(&reduceside, {{6251, 0}, {6252, 1}, {6253, 2}, {6254, 3}, {6255, 5}})};
    s.on_init = [&reduceside](Dialog* d) {
        // No button stands for 4 or for values above 5, so "None" is marked to avoid an empty
        // group. This line changes the display and leaves reduceside alone.
        if (reduceside == 4 || reduceside > 5) Check_Radio_Button(d, 6251, 6255, 6251);
    };
    return s;
}

// The two line counts are not bound to their fields, because a number out of range must become 0
// and not the nearest limit. on_init therefore writes them as text and on_ok reads them through
// extra_lines.
Settings_Dialog SegmentOptionsDiaBox(Data_Set& ds)
{
    Model_Grid& g = ds.Model_grid;
    Settings_Dialog s;
    s.form = With_OK_Cancel("Set extra options for segments",
                            {Static_Text(-1, "Extra x model lines for first segment (-30 to 30) :-"), Edit_Box(7301),
                             Static_Text(-1, "Extra y model lines for first segment (-30 to 30) :-"), Edit_Box(7302),
                             Static_Text(-1, "Shift segment lines in display? :-"), Radio_Button_First(7303, "No"),
                             Radio_Button(7304, "Yes")});
    s.radios = {Radio_Group(&g.shift_segment_lines, 7303, 2)};
    s.edits = {Checked_Edit(7301, true, 20), Checked_Edit(7302, true, 20)};
    s.on_init = [&g](Dialog* d) {
        Set_Dialog_Text(d, 7301, "%d", g.extra_first_xgrid);
        Set_Dialog_Text(d, 7302, "%d", g.extra_first_ygrid);
    };
    // A refused number does not keep the dialog open: extra_lines leaves a note, stores 0 and the
    // OK goes through.
    s.on_ok = [&g](Dialog* d) {
        g.extra_first_xgrid = extra_lines(d, 7301);
        g.extra_first_ygrid = extra_lines(d, 7302);
        return 1;
    };
    return s;
}

// Offers the segment group of the mesh dialog on its own, with a lowest overlap of 3. It assumes
// that blocks_per_layer was counted before opening, which Call_Subdivide_Grid does.
Settings_Dialog SubdivideModelDiaBox(Data_Set& ds)
{
    Model_Grid& g = ds.Model_grid;
    Settings_Dialog s;
    s.form = With_OK_Cancel("Subdivide model grid into segments", segment_controls());
    add_segment_fields(s, g, 3);
    s.on_init = [&g](Dialog* d) {
        Set_Dialog_Text(d, 6181, "Present model grid is %d by %d with %d blocks per layer.", g.ngridx, g.ngridy,
                        g.blocks_per_layer);
    };
    s.on_ok = [&g](Dialog*) {
        // The edits change the x and y counts alone, so the total is formed again here for the
        // Update_Segments call that follows the dialog.
        g.num_splice = g.num_splice_x * g.num_splice_y;
        return 1;
    };
    return s;
}

Settings_Dialog ShiftPointElecsDiaBox(Data_Set& ds)
{
    Settings_Dialog s;
    s.form = With_OK_Cancel("Allow electrodes to shift",
                            {Radio_Button_First(7181, "Electrodes positions are fixed"),
                             Radio_Button(7182, "Electrodes positions can shift"),
                             Static_Text(-1, "Electrodes shift damping factor :-"), Edit_Box(7183)});
    s.radios = {Radio_Group(&ds.Model_grid.shift_point_elec_diff, 7181, 2)};
    // The damping factor is limited to 0.1 to 10 and shown with three decimals.
    Edit_Field damping = Float_Edit(7183, &ds.LS_method.elec_shift_damp, "%.3f", 0.1, 10);
    damping.max_chars = 30;
    s.edits = {damping};
    // OK and Cancel give the same result, so the result cannot tell them apart.
    // Call_Shift_Point_Elecs relies on this to store the command id in current_option either way.
    s.ok_result = s.cancel_result = IDM_SHIFT_POINT_ELECTRODES;
    return s;
}

void Update_Segments(Data_Set& ds)
{
    // Sets the segment count; with one segment the user's own settings come back.
    ds.Reset_Segment_Parameters();
    // Comes after the reset because that call sets the segment count tested here. An undivided
    // grid needs no limits.
    if (ds.Model_grid.num_splice > 1) ds.Model_grid.Calculate_Segment_Limits();
}

Command_Outcome Call_Mesh_Settings(Data_Set& ds, Window* main_window)
{
    Prepare_Settings_Dialog(main_window, IDM_MESH_SETTINGS);
    // Counted before the dialog is built, since its opening text shows the blocks per layer.
    ds.Model_grid.Set_Number_Surface_Blocks();
    // Without AVX a stored solver type above 1 is lowered to 1. This must come before the dialog
    // is built, so that the solver buttons start from a type the machine can run.
    if (ds.avx_present == 0 && ds.Data_lim_sys.cpu_type_solver > 1) ds.Data_lim_sys.cpu_type_solver = 1;
    const Dialog_Ending ending = Settings_Dialog_Box(main_window, ForwardModelMeshTrimExtDiaBox(ds));
    // Runs after Cancel as well as OK. The command fails when the dialog was refused or when the
    // mesh could not be rebuilt, even if the settings themselves were accepted.
    const int32_t mesh = mesh_follow_up(ds);
    return Failed_If(ending.refused || mesh != 0);
}

Command_Outcome Call_ReduceSide(Data_Set& ds, Window* main_window)
{
    const Dialog_Ending ending = Open_Settings_Dialog(main_window, IDM_REDUCE_SIDE_BLOCKS, ReduceSide2DiaBox(ds));
    // Written after Cancel too, where it shows the value that stayed in force. No mesh or segment
    // update follows this dialog.
    Trace_Line("Call_ReduceSide reduceside %d\n", ds.LS_method.reduceside);
    return ending.outcome();
}

Command_Outcome Call_Segment_Options(Data_Set& ds, Window* main_window)
{
    // Set directly instead of through Prepare_Settings_Dialog, because the main window is not to
    // be redrawn before this dialog.
    shell.current_option = IDM_SEGMENT_OPTIONS;
    const Dialog_Ending ending = Settings_Dialog_Box(main_window, SegmentOptionsDiaBox(ds));
    const int32_t mesh = mesh_follow_up(ds);
    return Failed_If(ending.refused || mesh != 0);
}

Command_Outcome Call_Subdivide_Grid(Data_Set& ds, Window* main_window)
{
    Prepare_Settings_Dialog(main_window, IDM_SUBDIVIDE_MODEL);
    Model_Grid& g = ds.Model_grid;
    // The fresh count serves both the test below and the text of the dialog. On refusal the
    // function returns before the dialog opens, and the segments stay as they were.
    const int32_t blocks = g.Set_Number_Surface_Blocks();
    if (blocks <= g.min_blocks_subdivide) {
        std::snprintf(ds.message_text, sizeof ds.message_text,
                      "The data model grid must have at least set must have at least %d blocks per layer. The present "
                      "model grid has %d model blocks per layer.",
                      g.min_blocks_subdivide, blocks);
        Message_Box(main_window, ds.message_text, "Error message", Box_Ok | Box_Icon_Exclamation);
        return Command_Failed;
    }
    const Dialog_Ending ending = Settings_Dialog_Box(main_window, SubdivideModelDiaBox(ds));
    // Dividing the grid changes the segments but not the mesh, so this takes the place of the full
    // mesh_follow_up used by the mesh dialog.
    Update_Segments(ds);
    return ending.outcome();
}

Command_Outcome Call_Shift_Point_Elecs(Data_Set& ds, Window* main_window)
{
    const Dialog_Ending ending = Open_Settings_Dialog(main_window, IDM_SHIFT_POINT_ELECTRODES, ShiftPointElecsDiaBox(ds));
    // Both buttons return the command id, so current_option ends up the same after OK and Cancel.
    shell.current_option = ending.result;
    return ending.outcome();
}
