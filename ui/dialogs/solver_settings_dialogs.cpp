// The solver, IP, Jacobian, resolution and dipole dialogs; see solver_settings_dialogs.h.
#include "ui/dialogs/solver_settings_dialogs.h"
#include "ui/command_ids.h"
#include "ui/dialogs/solver_buttons.h"
#include "ui/shell_state.h"

#include "core/data_set.h"

#include "platform/message_box.h"

namespace {
// Serves both as the option passed on opening and as the result of OK and Cancel alike, so
// current_option ends the same whichever button closes the dialog.
constexpr int model_resolution_result = 7150;
}

// Builds the dialog on fields inside ds, which must outlive it. Two rules tie the groups together:
// the direct method goes without compression, and compression brings in the conjugate-gradient
// method. Clicks apply them at once and OK applies the second again.
Settings_Dialog Type_LS_SolverDiaBox(Data_Set& ds)
{
    LS_Method& ls = ds.LS_method;
    Settings_Dialog s;
    s.form = With_OK_Cancel(
        "Type of method to solve least-squares equation",
        {Radio_Button_First(6162, "Direct Gauss-Newton method"),
         Radio_Button(6163, "Iterative linear conjugate-gradient method"),
         Radio_Button_First(6164, "No, do not use data compression."), Radio_Button(6165, "Yes, use wavelet compression."),
         Radio_Button_First(6138, "No, do not scale."), Radio_Button(6139, "Yes, use diagonal scaling."),
         Static_Text(-1, "Use C++ or Asm wavelet compression function :-"), Radio_Button_First(8010, "C++"),
         Radio_Button(8011, "Asm"), Static_Text(-1, "Enter wavelet compression cut-off value :-"), Edit_Box(6166),
         Static_Text(-1, "Convergence limit for the linear conjugate-gradient method :-"), Edit_Box(6167)});
    // The method is stored as 0 or 2, so the buttons are mapped instead of counted; a stored 1
    // matches neither.
    s.radios = {Mapped_Radio_Group(&ls.incomplete_solve, {{6162, 0}, {6163, 2}}),
                Radio_Group(&ls.data_compression, 6164, 2), Radio_Group(&ls.scale_cg, 6138, 2),
                Radio_Group(&ds.use_asm_sub_wave, 8010, 2)};
    s.edits = {Float_Edit(6166, &ls.cut_off, "%.4f", 0.001, 0.02), Float_Edit(6167, &ls.cg_convlim, "%.4f", 0.001, 0.015)};
    s.on_init = [&ls](Dialog* d) {
        // Any nonzero method is shown as conjugate-gradient, including a 1 that has no button of
        // its own. Only the display changes here, not the field.
        if (ls.incomplete_solve != 0) Check_Radio_Button(d, 6162, 6163, 6163);
        Set_Control_Focus(d, 6167);
    };
    // Compression needs the conjugate-gradient method; the direct method has none.
    s.on_click = [&ls](Dialog* d, int id) {
        // The group has already stored the method or the compression flag; the other field is set
        // to agree and its button redrawn. Both are radio fields, so Cancel undoes the pair.
        if (id == 6162) {
            ls.data_compression = 0;
            Check_Radio_Button(d, 6164, 6165, 6164);
        } else if (id == 6165) {
            ls.incomplete_solve = 2;
            Check_Radio_Button(d, 6162, 6163, 6163);
        }
    };
    s.on_ok = [&ls](Dialog*) {
        // The edits are stored before this runs, so the copy takes the limited value: 0.05 typed
        // gives 0.02 in both fields.
        ls.cut_off_copy = ls.cut_off;
        // Covers settings that held compression with the direct method on opening, where no click
        // has set them right.
        if (ls.data_compression == 1) ls.incomplete_solve = 2;
        return 1;
    };
    return s;
}

Settings_Dialog Set_Type_SolverDiaBox(Data_Set& ds)
{
    // The text is read while the dialog is being built, so Set_CPU_Support_Text has to run before
    // this function.
    std::vector<Control_Template> c = {Static_Text(-1, ds.System_config.cpu_support_text),
                                       Static_Text(-1, "CPU L3 Cache size for generic block solver (1000-5000 KB) :-"),
                                       Edit_Box(7326)};
    // Five widths give the buttons 4 to 64. The same count goes to Add_Solver_Buttons below, so
    // that the group and its controls cover the same ids.
    const std::vector<Control_Template> solver = Solver_Button_Controls("Use MKL", "AVX2/FMA", 5);
    c.insert(c.end(), solver.begin(), solver.end());
    Settings_Dialog s;
    s.form = With_OK_Cancel("Type of numerical solver for finite-element calculations", c);
    s.edits = {Int64_Edit(7326, &ds.Data_lim_sys.cachesz, 1000, 6000)};
    // Without processor gates every instruction button can be chosen here; the fit to the
    // processor waits until OK.
    const std::shared_ptr<int32_t> choice = Add_Solver_Buttons(s, ds, 5, false);
    s.on_ok = [&ds, choice](Dialog*) {
        // The choice is settled first, so that the limiting works on the final cpu_type_solver.
        // The captured pointer keeps the choice alive as long as this handler.
        Apply_Solver_Choice(ds, *choice);
        ds.Limit_Block_Solver_Settings();
        return 1;
    };
    return s;
}

Settings_Dialog IPOptionsDiaBox(Data_Set& ds)
{
    LS_Method& ls = ds.LS_method;
    Settings_Dialog s;
    s.form = With_OK_Cancel(
        "I.P. inversion settings",
        {Radio_Button_First(6342, "No limits"), Radio_Button(6343, "Square-root transform"),
         Radio_Button(6345, "Range-bound transform"), Static_Text(-1, "I.P. lower limit (0-10) :-"), Edit_Box(6346),
         Static_Text(-1, "I.P. upper limit (100-900) :-"), Edit_Box(6347),
         Static_Text(-1, "IP damping factor (0.001 to 1.0) :-"), Edit_Box(6348),
         Static_Text(-1, "Data misfit cutoff factor :-"), Edit_Box(6350),
         Static_Text(-1, "Model roughness cutoff factor :-"), Edit_Box(6351),
         Static_Text(-1, "Type of I.P. modelling method :-"), Radio_Button_First(6352, "Linear perturbation"),
         Radio_Button(6353, "Complex resistivity"), Radio_Button_First(6362, "Use real potentials."),
         Radio_Button(6363, "Use amplitude of potentials.")});
    Edit_Field low = Float_Edit(6346, &ls.mip_min, "%.1f", -1, 15), high = Float_Edit(6347, &ls.mip_max, "%.1f", 50, 900);
    // The limits apply to the number shown, and the field holds a thousandth of it: 0.005 appears
    // as 5.0, and 20 typed as the lower limit becomes 15, stored as 0.015. The scale has to be set
    // before the edits are copied into the list below.
    low.scale = high.scale = 1000;
    s.edits = {low, high, Float_Edit(6348, &ls.ip_damping_factor, "%.4f", 0.0001, 1),
               Float_Edit(6350, &ls.epsip, "%.4f", 0.0001, 2), Float_Edit(6351, &ls.epsmip, "%.4f", 0.0001, 2)};
    // The range-bound transform is stored as 3, not 2, so these values must be mapped one by one.
    s.radios = {Mapped_Radio_Group(&ls.transip, {{6342, 0}, {6343, 1}, {6345, 3}}),
                Radio_Group(&ls.complex_forward_model, 6352, 2),
                Radio_Group(&ls.complex_forward_model_type_method_cal_app_values, 6362, 2)};
    s.on_ok = [&ds](Dialog*) {
        // Runs on OK only, when the forward-model buttons already hold their final values.
        ds.Disable_Complex_Potentials();
        return 1;
    };
    return s;
}

Settings_Dialog IPInvSeqDiaBox(Data_Set& ds)
{
    LS_Method& ls = ds.LS_method;
    Settings_Dialog s;
    s.form = With_OK_Cancel("I.P. inversion sequence",
                            {Radio_Button_First(7411, "Invert I.P. data concurrently with resistivity"),
                             Radio_Button(7412, "Invert I.P. data after resistivity iterations"),
                             Static_Text(-1, "Number of iterations for I.P. inversion (1-16) :-"), Edit_Box(7413)});
    s.radios = {Radio_Group(&ls.sequential_ip, 7411, 2)};
    // The box shows nothing for 0, so it may be left empty.
    Edit_Field iterations = Checked_Edit(7413, true);
    // With no field given, the common OK only checks that the text is a whole number; storing it
    // is left to on_ok, so Cancel has nothing to put back.
    iterations.empty_allowed = true;
    s.edits = {iterations};
    // A precision of zero makes printf write no characters for the value 0, while 5 is still
    // written as "5".
    s.on_init = [&ls](Dialog* d) { Set_Dialog_Text(d, 7413, "%.d", ls.nit_ip); };
    // 1 .. 16 kept; any other number becomes 1.
    s.on_ok = [&ls](Dialog* d) {
        // The range is tested on the double, so a huge number is never converted to int32_t. 16 is
        // kept, 20 becomes 1, and an empty edit reads as 0 and becomes 1 too.
        const double n = Edit_Number(d, 7413);
        ls.nit_ip = n >= 1 && n <= 16 ? int32_t(n) : 1;
        // The stored count differs from the number read just when it was replaced, and then a line
        // is added to the box that follows OK.
        if (ls.nit_ip != n) Settings_Dialog_Notes(d).note(d, 7413, "is outside 1 to 16", 1);
        return 1;
    };
    return s;
}

Settings_Dialog JacobianCalculationOptionsDiaBox(Data_Set& ds)
{
    Settings_Dialog s;
    s.form = With_OK_Cancel("Jacobian calculation options", {Radio_Button_First(6331, "Read from disk file when needed"),
                                                             Radio_Button(6332, "Load all potentials into memory")});
    // The click stores the flag itself and there is nothing further to settle, so the default OK
    // and Cancel suffice.
    s.radios = {Radio_Group(&ds.Model_grid.always_load_potentials_Jacobian_ram, 6331, 2)};
    return s;
}

Settings_Dialog Cal_Model_Resolution_DiaBox(Data_Set& ds)
{
    Sens_Reso& sr = ds.Sens_reso;
    Settings_Dialog s;
    s.form = With_OK_Cancel(
        "Model resolution calculation",
        {Static_Text(7155, ""), Static_Text(-1, "Calculate model resolution? :-"), Radio_Button_First(7151, "No"),
         Radio_Button(7152, "Yes"), Static_Text(-1, "Calculate Point Spread Function? :-"), Radio_Button_First(7153, "No"),
         Radio_Button(7154, "Yes"), Static_Text(-1, "Calculate approximate resolution? :-"),
         Radio_Button_First(7156, "No"), Radio_Button(7157, "Yes")});
    s.radios = {Radio_Group(&sr.Cal_Model_Resolution, 7151, 2), Radio_Group(&sr.psf_output(), 7153, 2),
                Radio_Group(&sr.approx_reso_output, 7156, 2)};
    s.on_init = [&ds](Dialog* d) {
        Set_Dialog_Text(d, 7155, "For model with less than %d model cells, you can calculate the",
                        ds.Data_lim_sys.nmodel_max_model_res);
    };
    // The resolution needs the matrices of the direct Gauss-Newton method.
    s.on_ok = [&ds](Dialog*) {
        // Only a Yes to the first question switches the method and compression off; the other two
        // answers leave them alone. These fields are not radio fields of this dialog, so they are
        // changed on OK and not on a click, which Cancel could not undo.
        if (ds.Sens_reso.Cal_Model_Resolution == 1) ds.LS_method.incomplete_solve = ds.LS_method.data_compression = 0;
        return model_resolution_result;
    };
    s.cancel_result = model_resolution_result;
    return s;
}

Settings_Dialog UseDipoleFemDiaBox(Data_Set& ds)
{
    Settings_Dialog s;
    s.form = With_OK_Cancel("Calcuate potentials using dipoles in FEM mesh",
                            {Static_Text(7133, ""), Radio_Button_First(7131, "Calculate potentials for individual electrodes"),
                             Radio_Button(7132, "Calculate potentials for dipole pairs")});
    s.radios = {Radio_Group(&ds.use_dipoles_fem, 7131, 2)};
    // The counts are read when the dialog opens, not when it is built.
    s.on_init = [&ds](Dialog* d) {
        Set_Dialog_Text(d, 7133, "Number electrodes used is %d.  Number dipole pairs is %d.", ds.nelec_use,
                        ds.num_cp_dipoles);
    };
    return s;
}

Command_Outcome Call_Type_LS_Solver(Data_Set& ds, Window* main_window)
{
    return Open_Settings_Dialog(main_window, IDM_LEAST_SQUARES_SOLVER, Type_LS_SolverDiaBox(ds)).outcome();
}

Command_Outcome Call_Set_Type_Solver(Data_Set& ds, Window* main_window)
{
    // The steps are taken apart here because the processor text must be set before
    // Set_Type_SolverDiaBox copies it into the form.
    Prepare_Settings_Dialog(main_window, IDM_FEM_SOLVER);
    ds.System_config.Set_CPU_Support_Text();
    return Settings_Dialog_Box(main_window, Set_Type_SolverDiaBox(ds)).outcome();
}

Command_Outcome Call_IP_Options(Data_Set& ds, Window* main_window)
{
    return Open_Settings_Dialog(main_window, IDM_IP_OPTIONS, IPOptionsDiaBox(ds)).outcome();
}

Command_Outcome Call_IP_Inversion_Sequence(Data_Set& ds, Window* main_window)
{
    return Open_Settings_Dialog(main_window, IDM_IP_SEQUENCE, IPInvSeqDiaBox(ds)).outcome();
}

Command_Outcome Call_Jacobian_Options(Data_Set& ds, Window* main_window)
{
    return Open_Settings_Dialog(main_window, IDM_JACOBIAN_OPTIONS, JacobianCalculationOptionsDiaBox(ds)).outcome();
}

Command_Outcome Call_Model_Resolution(Data_Set& ds, Window* main_window)
{
    const Dialog_Ending ending = Open_Settings_Dialog(main_window, model_resolution_result, Cal_Model_Resolution_DiaBox(ds));
    // Written after the dialog has closed, replacing whatever option was current while it was
    // open.
    shell.current_option = ending.result;
    return ending.outcome();
}

Command_Outcome Call_Use_Dipole_Fem(Data_Set& ds, Window* main_window)
{
    // Passing the present option back redraws the window without naming a new command. The dipole
    // option is stored only once data is known to be there, so a refusal leaves current_option as
    // it was.
    Prepare_Settings_Dialog(main_window, shell.current_option);
    if (ds.mdata < 1) {
        Message_Box(main_window, "You need to first read in a data file!", "Message", Box_Ok);
        return Command_Failed;
    }
    shell.current_option = IDM_DIPOLE_FEM;
    return Settings_Dialog_Box(main_window, UseDipoleFemDiaBox(ds)).outcome();
}
