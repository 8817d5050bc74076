// The iteration, damping, filter and norm dialogs; see damping_dialogs.h.
#include "ui/dialogs/damping_dialogs.h"
#include "ui/command_ids.h"

#include "core/data_set.h"

#include <cfloat>



// Builds five inversion-settings dialogs as data and opens them over the main window. A builder
// ties edits and radio groups to fields of ds.LS_method by control id, so an id in the form must
// match the one in the edits or radios list, and `ds` must outlive the dialog. Handlers add what
// plain binding cannot do, such as setting a dependent flag on OK. Three openers go straight
// through Open_Settings_Dialog; the diagonal-filter and norm openers prepare first, correct some
// settings, and only then build the dialog from them.
Settings_Dialog IterationDiaBox(Data_Set& ds)
{
    LS_Method& ls = ds.LS_method;
    Settings_Dialog s;
    s.form = With_OK_Cancel(
        "Number of iterations and convergence settings",
        {Static_Text(-1, "Number of iterations set (1 to 10) :-"), Edit_Box(6281),
         Static_Text(-1, "Additional iterations when limit reached (1 to 5) :-"), Edit_Box(6282),
         Static_Text(-1, "Minimum change in data misfit for convergence (1 to 10) :-"), Edit_Box(6283),
         Static_Text(-1, "Minimum % data misfit change for line search :-"), Edit_Box(705),
         Static_Text(-1, "Continue automatically for large meshes?"),
         Radio_Button_First(6284, "No - stop and prompt to add more iterations"),
         Radio_Button(6285, "Yes - continue if not reached convergence limit")});
    s.edits = {Int_Edit(6281, &ls.nit, 1, 25), Int_Edit(6282, &ls.default_extra_iterations, 0, 10),
               Float_Edit(6283, &ls.rms_convergence_limit, "%.3f", 1, 10),
               Float_Edit(705, &ls.min_rms_delta, "%.3f", 0.1, 10)};
    // A radio group is named by its field, first button and button count, and the field holds the
    // button's place from 0: 6284 stands for 0 and 6285 for 1.
    s.radios = {Radio_Group(&ls.auto_continue_large, 6284, 2)};
    // With 0 here the result cannot tell OK from Cancel, so no caller should hang further work on
    // it.
    s.ok_result = 0;
    return s;
}

// Ties nine decimal edits and five Yes/No pairs to the damping and filter settings. No handler
// runs on OK, so the values are stored just as entered within their limits, with nothing derived
// from them here.
Settings_Dialog DampFactorDiaBox(Data_Set& ds)
{
    LS_Method& ls = ds.LS_method;
    Settings_Dialog s;
    s.form = With_OK_Cancel(
        "Set roughness filters and damping factors",
        {Static_Text(-1, "Initial Damping Factor :-"), Edit_Box(6261),
         Static_Text(-1, "Minimum Damping Factor :"), Edit_Box(6262),
         Static_Text(-1, "Use higher damping for first layer?"), Radio_Button_First(6263, "No"), Radio_Button(6264, "Yes"),
         Static_Text(-1, "Damping factor increase for first layer (2 to 20) :"), Edit_Box(718),
         Static_Text(-1, "Enter the ratio of vertical to horizontal filter weight :-"), Edit_Box(2052),
         Static_Text(-1, "X filter weight :-"), Edit_Box(6266), Static_Text(-1, "Y filter weight :-"), Edit_Box(6267),
         Static_Text(-1, "Weight for model cells at sides (1.0 to 1.3) :-"), Edit_Box(6278),
         Static_Text(-1, "Use same filter weights for all layers?"),
         Radio_Button_First(6268, "No - adjust weights"), Radio_Button(6269, "Yes - use same weights"),
         Static_Text(-1, "Select the rate to reduce damping factor with each iteration (0.5 to 0.9) :-"), Edit_Box(6270),
         Static_Text(-1, "Use staggered reduction of the damping factor?"),
         Radio_Button_First(6272, "No, reduce at a constant rate"), Radio_Button(6273, "Yes, use slower rate at start"),
         Static_Text(-1, "Apply extra reducton in damping factor after iteration if data misfit reduced?"),
         Radio_Button_First(6276, "No"), Radio_Button(6277, "Yes"),
         Static_Text(-1, "Enter the value to increase the damping factor with depth :-"), Edit_Box(6271),
         Static_Text(-1, "Stop at the minimum damping factor?"),
         Radio_Button_First(6274, "No, continue until convergence"), Radio_Button(6275, "Yes, stop at min. damping factor")});
    s.edits = {Float_Edit(6261, &ls.fmarq1, "%.4f", 0.03, 10),
               Float_Edit(6262, &ls.fmarqm, "%.4f", 0.00001, 0.1),
               Float_Edit(718, &ls.first_layer_damping_factor, "%.3f", 1, 100),
               // A filter weight has no upper bound; a negative one would turn the smoothing round.
               Float_Edit(2052, &ls.flatness_filter_ratio_z, "%.2f", 0, FLT_MAX),
               Float_Edit(6266, &ls.flatness_filter_weight_x, "%.2f", 0, FLT_MAX),
               Float_Edit(6267, &ls.flatness_filter_weight_y, "%.2f", 0, FLT_MAX),
               Float_Edit(6278, &ls.side_filter_weight, "%.2f", 1, 1.35),
               Float_Edit(6270, &ls.reduce_damping_factor, "%.3f", 0.3, 0.95),
               Float_Edit(6271, &ls.al_inc, "%.3f", 1, 1.25)};
    // The two ids of a pair must be consecutive, because the group gives only the first id and the
    // count: 6272 with 2 covers 6272 and 6273, and "Yes" stores 1. Putting "Yes" first in a form
    // would turn the stored meaning round.
    s.radios = {Radio_Group(&ls.first_layer_damping, 6263, 2), Radio_Group(&ls.uniform_filter_weights, 6268, 2),
                Radio_Group(&ls.staggered_reduction, 6272, 2), Radio_Group(&ls.extra_reduce_damp_L2_L1, 6276, 2),
                Radio_Group(&ls.exit_at_min_damping, 6274, 2)};
    // The cursor starts in the vertical to horizontal filter ratio, not in the first edit of the
    // form.
    s.on_init = [](Dialog* d) { Set_Control_Focus(d, 2052); };
    return s;
}

// Three radio pairs and one factor make up the sensitivity constraint. The pairs are not
// independent: the click handler makes the resolution choice switch the constraint on, and OK
// passes the result through two LS_Method calls.
Settings_Dialog DampingSensitivityDiaBox(Data_Set& ds)
{
    LS_Method& ls = ds.LS_method;
    Settings_Dialog s;
    s.form = With_OK_Cancel(
        "Reduce resistivity changes near electrodes using sensitivity values",
        {Radio_Button_First(6141, "No - do not use sensitivity values"), Radio_Button(6142, "Yes - use sensitivity values"),
         Static_Text(-1, "Damping factor increase to near the electrodes (1.5 to 10.0) :-"), Edit_Box(6144),
         Radio_Button_First(6146, "Yes - Adjust use damping for I.P. model"),
         Radio_Button(6147, "No - use same damping for I.P. model"),
         Radio_Button_First(6150, "No - use sensitivity values driectly"),
         Radio_Button(6151, "Yes - use aprroximate resolution values")});
    s.radios = {Radio_Group(&ls.sens_constraint, 6141, 2), Radio_Group(&ls.sens_constraint_ip, 6146, 2),
                Radio_Group(&ls.use_sensitivity_damp_reso, 6150, 2)};
    // The limits Set_Sensitivity_Constraints_Limits gives it, applied here so that they are said.
    s.edits = {Float_Edit(6144, &ls.bore_damp_fac, "%.3f", 1.5, 10)};
    // Choosing approximate resolution values (6151) also answers "Yes" to using sensitivity
    // values. It works one way: going back to 6150 leaves the constraint on.
    s.on_click = [&ls](Dialog* d, int id) {
        if (id != 6151) return;
        // Field and buttons are set together, so that the dialog shows what is stored: 1 is the
        // second button of the pair, 6142.
        ls.sens_constraint = 1;
        Check_Radio_Button(d, 6141, 6142, 6142);
    };
    s.on_ok = [&ls](Dialog*) {
        // Both calls belong to OK, since they work on the choices and the factor once these are
        // taken from the dialog.
        ls.Set_Sensitivity_Constraint_Flag();
        ls.Set_Sensitivity_Constraints_Limits();
        return 1;
    };
    return s;
}

// Offers just the xy filter and the common weight. The vertical and cross-diagonal filters have no
// control here, and Call_Diagonal_Filter has set both to 0 before this is built.
Settings_Dialog DiagonalFilterXYZExtDiaBox(Data_Set& ds)
{
    LS_Method& ls = ds.LS_method;
    Settings_Dialog s;
    s.form = With_OK_Cancel("Diagonal filters options",
                            {Static_Text(-1, "Do you want to use the xy horizontal diagonal roghness filter?"),
                             Radio_Button_First(7061, "No"), Radio_Button(7062, "Yes"),
                             Static_Text(-1, "Weight for diagonal components (0.5 to 2.0) : "), Edit_Box(7067)});
    s.radios = {Radio_Group(&ls.diagonal_filter_xy, 7061, 2)};
    s.edits = {Float_Edit(7067, &ls.diagonal_filter_weight, "%.2f", 0.2, 5)};
    s.on_ok = [&ls](Dialog*) {
        // Called on OK because the xy choice may have changed; the vertical and cross flags are
        // still 0 from the opener at this point.
        ls.Set_number_diagonal_filters();
        return 1;
    };
    return s;
}

// Chooses the norm of the data misfit and of the model roughness separately, each with its own
// cutoff factor. In both pairs 0 is the L2-norm and 1 the L1-norm.
Settings_Dialog LNormSelectDiaBox(Data_Set& ds)
{
    LS_Method& ls = ds.LS_method;
    Settings_Dialog s;
    s.form = With_OK_Cancel(
        "Select type of L-norm",
        {Radio_Button_First(6241, "L2-norm data misfit constraint"), Radio_Button(6242, "L!-norm data misfit constraint"),
         Static_Text(-1, "Enter data misfit L1-norm cutoff factor :-"), Edit_Box(6243),
         Radio_Button_First(6244, "L2-norm model roughness constraint"),
         Radio_Button(6245, "L1-norm model roughness constraint"),
         Static_Text(-1, "Enter model roughness L1-norm cutoff factor :-"), Edit_Box(6246),
         Static_Text(-1, "Use adaptive automatic model L1-norm cutoff factor?"), Radio_Button_First(6249, "No"),
         Radio_Button(6250, "Yes"), Static_Text(-1, "Reduce effect of side blocks :-"),
         Radio_Button_First(6251, "None"), Radio_Button(6252, "Slight"), Radio_Button(6253, "Moderate"),
         Radio_Button(6254, "Severe"), Radio_Button(6255, "Truncate")});
    // The side-block group needs a map because its stored values skip 4: "Truncate" (6255) is the
    // fifth button and stores 5, where a plain Radio_Group would store 4. The other groups run
    // from 0 without a gap.
    s.radios = {Radio_Group(&ls.dataconstr, 6241, 2), Radio_Group(&ls.modelconstr, 6244, 2),
                Radio_Group(&ls.epsm_auto, 6249, 2),
                Mapped_Radio_Group(&ls.reduceside, {{6251, 0}, {6252, 1}, {6253, 2}, {6254, 3}, {6255, 5}})};
    s.edits = {Float_Edit(6243, &ls.eps, "%.4f", 0.0001, 10), Float_Edit(6246, &ls.epsm, "%.4f", 0.0001, 10)};
    s.on_ok = [&ls](Dialog*) {
        // Choosing the L1-norm for model roughness (6245, stored as 1) also sets olden. Choosing
        // the L2-norm leaves olden as it was.
        if (ls.modelconstr == 1) ls.olden = 1;
        return 1;
    };
    return s;
}

Command_Outcome Call_Iteration_Settings(Data_Set& ds, Window* main_window)
{
    return Open_Settings_Dialog(main_window, IDM_ITERATIONS, IterationDiaBox(ds)).outcome();
}

Command_Outcome Call_Damping_Factors(Data_Set& ds, Window* main_window)
{
    return Open_Settings_Dialog(main_window, IDM_DAMPING_FACTORS, DampFactorDiaBox(ds)).outcome();
}

Command_Outcome Call_Damping_Sensitivity(Data_Set& ds, Window* main_window)
{
    return Open_Settings_Dialog(main_window, 5590, DampingSensitivityDiaBox(ds)).outcome();
}

// Prepares and runs the dialog in two steps instead of through Open_Settings_Dialog, so that the
// settings can be changed between them.
Command_Outcome Call_Diagonal_Filter(Data_Set& ds, Window* main_window)
{
    Prepare_Settings_Dialog(main_window, IDM_DIAGONAL_FILTER);
    // Written straight to the settings and not saved anywhere, so neither closing button brings
    // the old values back.
    ds.LS_method.diagonal_filter_vertical = ds.LS_method.diagonal_filter_cross = 0;
    return Settings_Dialog_Box(main_window, DiagonalFilterXYZExtDiaBox(ds)).outcome();
}

// Corrects the side-block setting before the dialog is built, because the mapped radio group has
// buttons for 0, 1, 2, 3 and 5 only.
Command_Outcome Call_LNorm_Select(Data_Set& ds, Window* main_window)
{
    Prepare_Settings_Dialog(main_window, IDM_NORMS);
    int32_t& reduceside = ds.LS_method.reduceside;
    // `reduceside` is a reference, so the correction goes into the settings themselves: 4 or 7
    // becomes 0 and shows "None", while 5 is kept and shows "Truncate".
    if (reduceside == 4 || reduceside > 5) reduceside = 0;
    return Settings_Dialog_Box(main_window, LNormSelectDiaBox(ds)).outcome();
}
