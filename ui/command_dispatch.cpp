// The command table of the main window; see command_dispatch.h.
#include "ui/command_dispatch.h"
#include "ui/command_ids.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/buffer_drive_dialog.h"
#include "ui/dialogs/damping_dialogs.h"
#include "ui/dialogs/data_file_dialogs.h"
#include "ui/dialogs/layer_depths_dialog.h"
#include "ui/dialogs/mesh_dialogs.h"
#include "ui/dialogs/model_settings_dialogs.h"
#include "ui/dialogs/solver_settings_dialogs.h"
#include "ui/dialogs/results_dialogs.h"
#include "ui/dialogs/display_settings_dialogs.h"
#include "ui/model_export_commands.h"
#include "ui/model_sections.h"
#include "ui/dialogs/trace_dialog.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/electrode_misfit_picture.h"
#include "ui/mesh_plot.h"
#include "ui/model_grid_window.h"
#include "ui/screen_image.h"
#include "ui/shell_state.h"

#include "core/data_set.h"
#include "core/inversion_parameters.h"
#include "core/program_instances.h"
#include "core/trace_file.h"
#include "core/window_drawing.h"
#include "data/survey_file_reading.h"
#include "inversion/inversion_driver.h"
#include "results/lcurve_plot.h"
#include "results/inverse_model_files.h"
#include "results/voi_commands.h"

#include "platform/message_box.h"
#include "platform/window.h"

#include <cstdio>
#include <iterator>

namespace {

// The null test comes first, so the flag is read only when a data set exists; any value of the
// flag other than 1 counts as no model read.
bool inverse_model_read() { return Data_set && Data_set->inv_file_read == 1; }

Command_Outcome program_info(Window* w)
{
    Show_About_Dialog(w);
    return Command_Done;
}

Command_Outcome exit_program(Window* w)
{
    // The trace line is written while the main window still exists; destroying the window is the
    // last step.
    Trace_Line("IDM_EXIT\n");
    Destroy_Window(w);
    return Command_Done;
}

// The window is restored on both sides of the dialog, so the page is repainted after a cancel or a
// refusal too. Change_Buffer_Drive gives 0 for a cancel, so here a non-zero result is a real
// failure, unlike the commands where a negative result means cancelled.
Command_Outcome buffer_drive(Window* w)
{
    shell.current_option = IDM_BUFFER_DRIVE;
    Restore_Main_Window(w);
    const int32_t result = Change_Buffer_Drive(*Data_set, w);
    Restore_Main_Window(w);
    return Failed_If(result != 0);
}

Command_Outcome read_data_file(Window* w)
{
    Restore_Main_Window(w);
    Data_Set& ds = *Data_set;
    // The outcome is held back because the title and the contour flag below are updated whatever
    // the reading returned.
    const Command_Outcome outcome = Failed_If(Read_Data_File_Menu(ds, shell.current_option, w) != 0);
    // The title changes only when the set holds more than 10 data: with mdata = 10 the old title
    // stays, with 11 the file name is shown.
    if (ds.mdata > 10) {
        // Room for both full fields, the three characters of " - " and the end mark; each sizeof
        // already counts one end mark, so the joined title is not cut.
        char title[sizeof ds.System_config.program_title + sizeof ds.data_file_name + 4];
        std::snprintf(title, sizeof title, "%s - %s", ds.System_config.program_title, ds.data_file_name);
        Set_Window_Title(w, title);
    }
    // Cleared even after a failed or cancelled reading, so contour values set for the earlier data
    // are not taken as still set.
    ds.System_config.Display_window.contours_set = 0;
    return outcome;
}

Command_Outcome restore_only(Window* w)
{
    Restore_Main_Window(w);
    return Command_Done;
}

Command_Outcome trace(Window* w) { return Call_Trace(w); }

// "&Read file with inverse model": the file read whole, then the page laid out (not drawn).
// A negative result is a cancelled chooser, no failure.
Command_Outcome read_inverse_model(Window* w)
{
    // The mode is stored before the repaint is asked for, and it stays 2 until another command
    // changes it, for instance through Restore_Main_Window.
    shell.grid_display_mode = 2;
    repaint_window(w);
    Data_Set& ds = *Data_set;
    Display_Window& display = ds.System_config.Display_window;
    shell.command_ierr = ds.Call_Read_Inversion_File(shell.current_option, display, w);
    // Any non-zero result stops here with the title and the page untouched: -1 ends as
    // Command_Done, 1 as Command_Failed.
    if (shell.command_ierr != 0) return Failed_If(shell.command_ierr > 0);
    char title[sizeof ds.System_config.program_title + sizeof ds.namefile_inv + 4];
    std::snprintf(title, sizeof title, "%s - %s", ds.System_config.program_title, ds.namefile_inv);
    Set_Window_Title(w, title);
    ds.Display_Sections(0, 0, display, w);
    return Command_Done;
}

Command_Outcome display_model(Window* w)
{
    // A refusal leaves current_option as it was, since the option is stored only after the display
    // call.
    if (!inverse_model_read()) return Refuse_Without_Inverse_Model();
    // The outcome is kept so that the option can be stored after the call, whether the display
    // worked or not.
    const Command_Outcome outcome =
        Display_Resistivity_Model_Inv_Select(*Data_set, 1, Data_set->System_config.Display_window, w);
    shell.current_option = IDM_DISPLAY_MODEL;
    return outcome;
}

Command_Outcome set_display(Window* w) { return Call_Set_Display(*Data_set, shell.current_option, w); }

// A negative result is a cancelled output chooser, no failure.
Command_Outcome data_set_inversion(Window* w)
{
    shell.current_option = IDM_DATA_SET_INVERSION;
    // The status is saved before the settings are given back, so the return below reports the run
    // itself. End_Run_Settings is reached after a finished, a cancelled and a failed run alike; an
    // early return put in between would leave the run's own settings in force.
    shell.command_ierr = Data_Inversion(*Data_set, w);
    // The settings the run imposed for itself are the user's again: a settings file saved now,
    // and the next run, get what the user gave.
    Data_set->End_Run_Settings();
    return Failed_If(shell.command_ierr > 0);
}

Command_Outcome voi_resistivity(Window* w)
{
    Restore_Main_Window(w);
    shell.current_option = IDM_VOI_RESISTIVITY;
    // Only a positive result fails the command; zero and negative results both end as done. The
    // result is not stored in command_ierr.
    return Failed_If(Inversion_VOI_Resistivity(*Data_set, w) > 0);
}

Command_Outcome voi_ip(Window* w)
{
    Restore_Main_Window(w);
    // The same reading of the result as in voi_resistivity, but current_option keeps its earlier
    // value.
    return Failed_If(Inversion_VOI_IP(*Data_set, w) > 0);
}

// The index is calculated only from a clean file step: after a failed read or copy, or two
// files that do not match, the caches hold another run's models or none. A negative result
// of the file step is a cancelled chooser, no failure.
Command_Outcome voi_from_files(Window* w)
{
    shell.current_option = IDM_VOI_FROM_FILES;
    const int32_t files = Read_VOI_Inv_Files(*Data_set, w);
    // With files = -1 the command ends as done and with 2 as failed; in both cases the calculation
    // below is skipped and command_ierr keeps its old value.
    if (files != 0) return Failed_If(files > 0);
    shell.command_ierr = Calculate_Iteration_VOI(*Data_set, w);
    return Failed_If(shell.command_ierr != 0);
}

// A negative result is a cancelled chooser, no failure.
Command_Outcome save_inversion_parameters(Window* w)
{
    // Only the mode is reset here; no repaint is asked for, unlike Restore_Main_Window.
    shell.grid_display_mode = 0;
    return Failed_If(Call_Save_Inversion_Parameters(*Data_set, shell.current_option, w) > 0);
}

Command_Outcome read_inversion_parameters(Window* w)
{
    shell.grid_display_mode = 0;
    Data_Set& ds = *Data_set;
    // A negative result is a cancelled chooser, no failure.
    const int read = Call_Read_Inversion_Parameters(ds, shell.current_option, w);
    // The file may change the memory setting and the layer settings: lay the grid out again.
    ds.System_config.limits.ssd_cache = ds.Data_lim_sys.ssd_cache;
    // This runs after a cancelled or failed reading as well, and command_ierr holds the result of
    // the layout, not of the reading.
    shell.command_ierr = ds.Set_Model_Layers_And_Mesh();
    if (shell.command_ierr == 0) Show_Data_Summary(ds, w);
    // Either step can fail the command: read = -1 with a layout status of 0 is done, while read =
    // 1 fails even if the layout worked. For the layout any non-zero status is a failure, negative
    // ones included.
    return Failed_If(read > 0 || shell.command_ierr != 0);
}

Command_Outcome set_layer_depths(Window* w)
{
    // The outcome is held so that the summary is shown again whatever the dialog returned.
    const Command_Outcome outcome = Call_Set_Layer_Depths(*Data_set, w);
    Show_Data_Summary(*Data_set, w);
    return outcome;
}

// These one-line routines give calls that need the data set the single-window form Command_Routine
// requires. They pass the outcome on unchanged and store nothing in the shell state themselves.
Command_Outcome mesh_settings(Window* w) { return Call_Mesh_Settings(*Data_set, w); }
Command_Outcome reduce_side_blocks(Window* w) { return Call_ReduceSide(*Data_set, w); }
Command_Outcome segment_options(Window* w) { return Call_Segment_Options(*Data_set, w); }
Command_Outcome subdivide_model(Window* w) { return Call_Subdivide_Grid(*Data_set, w); }
Command_Outcome shift_point_electrodes(Window* w) { return Call_Shift_Point_Elecs(*Data_set, w); }
Command_Outcome large_geometric_factors(Window* w) { return Call_Filter_Data_File(*Data_set, w); }
Command_Outcome save_data_after_reading(Window* w) { return Call_Save_Sorted_Data_File(*Data_set, w); }

Command_Outcome modify_layer_thickness(Window* w)
{
    shell.grid_display_mode = 0;
    // Any non-zero status fails the command, a negative one too, and the summary is then not
    // redrawn.
    shell.command_ierr = Call_Model_Settings(*Data_set, w);
    if (shell.command_ierr == 0) Show_Data_Summary(*Data_set, w);
    return Failed_If(shell.command_ierr != 0);
}

// The same kind of adapter for the inversion settings: the data set is added and the outcome
// handed through.
Command_Outcome iterations(Window* w) { return Call_Iteration_Settings(*Data_set, w); }
Command_Outcome damping_factors(Window* w) { return Call_Damping_Factors(*Data_set, w); }
Command_Outcome sensitivity_damping(Window* w) { return Call_Damping_Sensitivity(*Data_set, w); }
Command_Outcome diagonal_filter(Window* w) { return Call_Diagonal_Filter(*Data_set, w); }
Command_Outcome norms(Window* w) { return Call_LNorm_Select(*Data_set, w); }
Command_Outcome reference_model(Window* w) { return Call_Reference_Model(*Data_set, w); }
Command_Outcome resistivity_range(Window* w) { return Call_Resistivity_Range(*Data_set, w); }
Command_Outcome log_apparent_resistivity(Window* w) { return Call_AppRes_Inv(*Data_set, w); }
Command_Outcome geometric_factor_weights(Window* w) { return Call_Geometric_Factor_Weights(*Data_set, w); }
Command_Outcome least_squares_solver(Window* w) { return Call_Type_LS_Solver(*Data_set, w); }
Command_Outcome fem_solver(Window* w) { return Call_Set_Type_Solver(*Data_set, w); }
Command_Outcome ip_options(Window* w) { return Call_IP_Options(*Data_set, w); }
Command_Outcome ip_sequence(Window* w) { return Call_IP_Inversion_Sequence(*Data_set, w); }
Command_Outcome jacobian_options(Window* w) { return Call_Jacobian_Options(*Data_set, w); }
Command_Outcome model_resolution(Window* w) { return Call_Model_Resolution(*Data_set, w); }
Command_Outcome dipole_fem(Window* w) { return Call_Use_Dipole_Fem(*Data_set, w); }

Command_Outcome save_screen_image(Window* w)
{
    // Saving comes first and the option is stored afterwards, even when saving failed, so the
    // outcome has to be kept in between.
    const Command_Outcome outcome = Save_Image_Png(*Data_set, w);
    shell.current_option = IDM_SAVE_SCREEN_IMAGE;
    return outcome;
}

// Result commands whose routines come with their files: refused until an inverse-model
// file has been read; until then an accepted command does nothing more.
Command_Outcome result_command_storing_option(Window*)
{
    // Dispatch_Command stores the chosen id in last_command before it calls the routine, so this
    // routine needs no id of its own and could serve several rows of the table. The option is
    // stored even when the command is then refused.
    shell.current_option = shell.last_command;
    return inverse_model_read() ? Command_Done : Refuse_Without_Inverse_Model();
}

// The L-curve commands work on the points of the inverse-model file read.
bool lcurve_command(Window* w, bool store_option)
{
    // True tells the caller to go on; false means the refusal box was already shown and the caller
    // has only to return Command_Failed. The option is stored and the window restored before the
    // check, so both also happen for a refused command.
    if (store_option) shell.current_option = shell.last_command;
    Restore_Main_Window(w);
    if (inverse_model_read()) return true;
    (void)Refuse_Without_Inverse_Model(); // the caller returns the refusal
    return false;
}

// A file without L-curve values (a run still going on or killed) has no points: the
// computations refuse it, and the refusal is the command's result.
Command_Outcome lcurve_numerical(Window* w)
{
    if (!lcurve_command(w, true)) return Command_Failed;
    // Any non-zero status is a failure here; there is no cancelled case to tell apart.
    shell.command_ierr = Data_set->LCurve_Analysis(w);
    return Failed_If(shell.command_ierr != 0);
}

Command_Outcome lcurve_plot(Window* w)
{
    if (!lcurve_command(w, true)) return Command_Failed;
    shell.command_ierr = Data_set->LCurve_Analysis(w);
    // The plot uses the points of the analysis just made, so it is drawn only after status 0.
    // Drawing does not change the outcome.
    if (shell.command_ierr == 0) Draw_LCurve_Plot(*Data_set, Data_set->System_config.Display_window, w);
    return Failed_If(shell.command_ierr != 0);
}

Command_Outcome lcurve_analytical(Window* w)
{
    if (!lcurve_command(w, true)) return Command_Failed;
    shell.command_ierr = Analytic_LCurve_Command(*Data_set, w);
    return Failed_If(shell.command_ierr != 0);
}

Command_Outcome lcurve_type(Window* w)
{
    // With false the present option is kept; the same holds for lcurve_reject.
    if (!lcurve_command(w, false)) return Command_Failed;
    return Select_LCurve_Type(*Data_set, w);
}

Command_Outcome lcurve_reject(Window* w)
{
    if (!lcurve_command(w, false)) return Command_Failed;
    return Reject_LCurve_Points_Command(*Data_set, w);
}

// The exports of the inverse model read: refused until a file has been read; the listing
// stores its command first. Each export ends as the shell's present command.
Command_Outcome export_command(Window* w, int option, Command_Outcome (*command)(Data_Set&, Window*))
{
    // The model is checked before anything else, so a refused export neither repaints nor changes
    // current_option. After an export the option is stored even when the export failed.
    if (!inverse_model_read()) return Refuse_Without_Inverse_Model();
    Restore_Main_Window(w);
    const Command_Outcome outcome = command(*Data_set, w);
    shell.current_option = option;
    return outcome;
}

// The three model exports differ only in the id and the function passed on; export_command does
// the checking and the order of steps.
Command_Outcome save_model_xyz(Window* w) { return export_command(w, IDM_SAVE_MODEL_XYZ, Dump_Model_XYZ_Iteration); }
Command_Outcome save_model_xyzc(Window* w)
{
    return export_command(w, IDM_SAVE_MODEL_XYZC, Dump_Model_Voxler_Iteration);
}
Command_Outcome save_model_vtk(Window* w) { return export_command(w, IDM_SAVE_MODEL_VTK, Export_Model_VTK_Iteration); }

Command_Outcome data_misfits(Window* w)
{
    // Stored here as well as at the end of export_command, so the option is set while the listing
    // runs and also when it is refused.
    shell.current_option = IDM_DATA_MISFITS;
    // The listing takes an extra argument, so a lambda fixes it at 0. The lambda must capture
    // nothing, or it would not convert to the plain function pointer export_command expects.
    return export_command(w, IDM_DATA_MISFITS,
                          [](Data_Set& ds, Window* window) { return Dump_Data_Misfits_Txt(ds, 0, window); });
}

Command_Outcome model_grid_and_electrodes(Window* w)
{
    // Stored before the check, so grid_command names this command even after a refusal.
    shell.grid_command = IDM_MODEL_GRID_ELECTRODES;
    if (!inverse_model_read()) return Refuse_Without_Inverse_Model();
    return Display_Model_Grid_Electrodes(*Data_set, shell.grid_done, shell.grid_command, w);
}

Command_Outcome display_model_grid(Window* w)
{
    // Mode 1 has to be in place before the repaint and the grid window, and it is left set on
    // return.
    shell.grid_display_mode = 1;
    repaint_window(w);
    return Call_Model_Grid_Window(shell.current_option, w);
}

Command_Outcome mesh_display_type(Window* w)
{
    shell.current_option = IDM_MESH_DISPLAY_TYPE;
    Restore_Main_Window(w);
    // No result is taken from this call, so the command ends as done in every case.
    Call_Select_Mesh_Display(*Data_set, w);
    return Command_Done;
}

// Commands that read survey data or run an inversion need the start-up arrays.
bool needs_data_arrays(int id)
{
    // The default lets an id through, so a new command that needs the arrays must be added to this
    // list; otherwise Dispatch_Command runs it without the check.
    switch (id) {
    case IDM_READ_DATA_FILE:
    case IDM_DATA_SET_INVERSION:
    case IDM_VOI_RESISTIVITY:
    case IDM_VOI_IP:
    case IDM_READ_INVERSE_MODEL:
    case IDM_MODIFY_LAYER_THICKNESS:
    case IDM_SET_LAYER_DEPTHS:
    case IDM_READ_INVERSION_PARAMETERS: return true;
    default: return false;
    }
}

// Find_Command takes the first row with a matching id, so an id must appear once only; the order
// of the rows does not matter. Several ids may share a routine, as the two restore_only rows do.
const Command_Entry table[] = {
    {IDM_READ_DATA_FILE, read_data_file},
    {IDM_SAVE_DATA_AFTER_READING, save_data_after_reading},
    {IDM_BUFFER_DRIVE, buffer_drive},
    {IDM_LARGE_GEOMETRIC_FACTORS, large_geometric_factors},
    {IDM_FILTER_GEOFAC_ERRORS, restore_only},
    {IDM_TRACE, trace},
    {IDM_EXIT, exit_program},
    {IDM_MODIFY_LAYER_THICKNESS, modify_layer_thickness},
    {IDM_REDUCE_SIDE_BLOCKS, reduce_side_blocks},
    {IDM_SET_LAYER_DEPTHS, set_layer_depths},
    {IDM_DISPLAY_MODEL_GRID, display_model_grid},
    {IDM_DAMPING_FACTORS, damping_factors},
    {IDM_DIAGONAL_FILTER, diagonal_filter},
    {IDM_SENSITIVITY_DAMPING, sensitivity_damping},
    {IDM_RESISTIVITY_RANGE, resistivity_range},
    {IDM_REFERENCE_MODEL, reference_model},
    {IDM_GEOMETRIC_FACTOR_WEIGHTS, geometric_factor_weights},
    {IDM_ITERATIONS, iterations},
    {IDM_NORMS, norms},
    {IDM_LEAST_SQUARES_SOLVER, least_squares_solver},
    {IDM_MODEL_RESOLUTION, model_resolution},
    {IDM_LOG_APPARENT_RESISTIVITY, log_apparent_resistivity},
    {IDM_MESH_SETTINGS, mesh_settings},
    {IDM_FEM_SOLVER, fem_solver},
    {IDM_SEGMENT_OPTIONS, segment_options},
    {IDM_JACOBIAN_OPTIONS, jacobian_options},
    {IDM_IP_OPTIONS, ip_options},
    {IDM_IP_SEQUENCE, ip_sequence},
    {IDM_DATA_SET_INVERSION, data_set_inversion},
    {IDM_VOI_RESISTIVITY, voi_resistivity},
    {IDM_VOI_IP, voi_ip},
    {IDM_SAVE_INVERSION_PARAMETERS, save_inversion_parameters},
    {IDM_READ_INVERSION_PARAMETERS, read_inversion_parameters},
    {IDM_TEST_WAVELETS, restore_only},
    {IDM_READ_INVERSE_MODEL, read_inverse_model},
    {IDM_DISPLAY_MODEL, display_model},
    {IDM_MODEL_GRID_ELECTRODES, model_grid_and_electrodes},
    {IDM_SAVE_MODEL_XYZ, save_model_xyz},
    {IDM_SAVE_MODEL_XYZC, save_model_xyzc},
    {IDM_SAVE_MODEL_VTK, save_model_vtk},
    {IDM_DATA_MISFITS, data_misfits},
    {IDM_VOI_FROM_FILES, voi_from_files},
    {IDM_LCURVE_NUMERICAL, lcurve_numerical},
    {IDM_LCURVE_ANALYTICAL, lcurve_analytical},
    {IDM_LCURVE_REJECT, lcurve_reject},
    {IDM_LCURVE_PLOT, lcurve_plot},
    {IDM_LCURVE_RES_IP, lcurve_type},
    {IDM_SAVE_SCREEN_IMAGE, save_screen_image},
    {IDM_PROGRAM_INFO, program_info},
    {IDM_SUBDIVIDE_MODEL, subdivide_model},
    {IDM_SET_DISPLAY, set_display},
    {IDM_DIPOLE_FEM, dipole_fem},
    {IDM_MESH_DISPLAY_TYPE, mesh_display_type},
    {IDM_SHIFT_POINT_ELECTRODES, shift_point_electrodes},
    {IDM_RESULT_CHECK, result_command_storing_option},
};

// Called in place of the routine, so a refused command changes nothing beyond the last_command
// already stored.
Command_Outcome refuse_without_data_arrays()
{
    Message_Box(nullptr,
                "The data arrays could not be allocated when the program started, so this command "
                "cannot run.\nClose other programs and start this program again.",
                "Memory error", Box_Ok | Box_Icon_Exclamation);
    return Command_Failed;
}

} // namespace

const Command_Entry* Find_Command(int id)
{
    // A linear search; the pointer returned leads into the constant table and stays valid for the
    // whole run.
    for (const Command_Entry& e : table)
        if (e.id == id) return &e;
    return nullptr;
}

const Command_Entry* Command_Table(int& count)
{
    // The count comes from the array itself, so a new row needs no second change.
    count = static_cast<int>(std::size(table));
    return table;
}

Command_Outcome Dispatch_Command(Window* main_window, int id)
{
    const Command_Entry* entry = Find_Command(id);
    if (!entry) return Command_Done;
    // This must come before the routine is called, because result_command_storing_option and
    // lcurve_command read it. An unknown id has already returned and leaves the earlier value in
    // place.
    shell.last_command = id;
    if (!entry->routine) return Command_Done;
    // The arrays are asked about only for ids listed in needs_data_arrays, and the null test
    // guards the call to Arrays_Ready. A missing data set is therefore refused with the same box
    // as arrays that were not allocated.
    return needs_data_arrays(id) && !(Data_set && Data_set->Arrays_Ready()) ? refuse_without_data_arrays()
                                                                             : entry->routine(main_window);
}

Command_Outcome Refuse_Without_Inverse_Model()
{
    // The caller returns this function's result as its own, so the box and the failed outcome stay
    // together.
    Message_Box(nullptr, "You need to first read in a file with the inversion results.", "Message",
                Box_Ok | Box_Icon_Exclamation);
    return Command_Failed;
}

void Restore_Main_Window(Window* main_window)
{
    // The mode is set first so that the repaint asked for next already finds mode 0.
    shell.grid_display_mode = 0;
    repaint_window(main_window);
}
