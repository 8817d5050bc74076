// The reference-model, resistivity-range, layer and data-form dialogs; see
// model_settings_dialogs.h.
#include "ui/dialogs/model_settings_dialogs.h"
#include "ui/command_ids.h"
#include "ui/shell_state.h"

#include "core/data_set.h"

#include <cfloat>
#include <cstdio>

// Most controls are bound directly to the inversion settings. The reference resistivity is the
// exception: it is stored as a multiple of the average apparent resistivity but typed as a
// resistivity, so on_init and on_ok convert it in opposite directions. on_ok also brings the
// linked I.P. settings into line.
Settings_Dialog UseReferenceModelDiaBox(Data_Set& ds)
{
    LS_Method& ls = ds.LS_method;
    Settings_Dialog s;
    s.form = With_OK_Cancel(
        "Use reference model",
        {Static_Text(-1, "Use this reference model constraint?"), Radio_Button_First(7081, "No"), Radio_Button(7082, "Yes"),
         Static_Text(-1, "Damping factor value (0.005 to 5.00) : "), Edit_Box(1907),
         Static_Text(-1, "Value of user defined reference resistivity : "), Edit_Box(1912),
         Static_Text(-1, "Use adaptive reference damping factor?"), Radio_Button_First(7083, "No"), Radio_Button(7084, "Yes"),
         Static_Text(-1, "Use same damping factor for I.P. model?"), Radio_Button_First(7085, "No"),
         Radio_Button(7086, "Yes"), Static_Text(-1, "I.P. damping factor value (0.005 to 5.00) : "), Edit_Box(7087),
         Static_Text(-1, "The median apparent I.P. value in mV/V is :-"), Static_Text(7088, ""),
         Radio_Button_First(7089, "Median apparent I.P."), Radio_Button(7090, "Zero reference I.P."),
         Radio_Button(7091, "User set I.P. value"), Static_Text(-1, "User set I.P. reference value :- "),
         Edit_Box(7092)});
    Edit_Field ip_reference = Float_Edit(7092, &ds.ip_user_set, "%.2f", 0, 900);
    // The stored I.P. value is a thousandth of the mV/V figure shown, the same ratio as for the
    // median below.
    ip_reference.scale = 1000;
    s.edits = {Float_Edit(1907, &ls.wsdamp, "%.4f", 0.001, 5), Checked_Edit(1912, false),
               Float_Edit(7087, &ls.wsdampip, "%.4f", 0.001, 5), ip_reference};
    s.radios = {Radio_Group(&ls.use_reference_model, 7081, 2), Radio_Group(&ls.reference_model_type, 7083, 2),
                Radio_Group(&ls.same_reference_damping_ip, 7085, 2), Radio_Group(&ls.set_reference_ip_to_zero, 7089, 3)};
    s.on_init = [&ds, &ls](Dialog* d) {
        // The inverse of the division in on_ok: with an average of 50 and a factor of 1.5 the edit
        // shows 75.000.
        Set_Dialog_Text(d, 1912, "%.3f", ds.resav * ls.reference_model_factor);
        // Shown in mV/V: a stored 0.0125 appears as 12.50.
        Set_Dialog_Text(d, 7088, "%.2f", ds.ipaverage * 1000.0);
        Set_Control_Focus(d, 1907);
    };
    s.on_ok = [&ds, &ls](Dialog* d) {
        // The reference resistivity as a multiple of the average apparent resistivity.
        const double factor = Edit_Number(d, 1912) / ds.resav;
        // With an average of 50, a typed 75 gives 1.5, while 10000 gives 200 and is cut to 100,
        // which means a resistivity of 5000.
        ls.reference_model_factor = float(Limit_Value(factor, 0.01, 100));
        // Compares in double, not with the stored float: rounding to float alone would make many
        // accepted values look changed and raise a false note.
        if (Limit_Value(factor, 0.01, 100) != factor) {
            // Said in the resistivity typed: 0.01 to 100 times the average.
            char why[96];
            std::snprintf(why, sizeof why, "is outside %g to %g", 0.01 * ds.resav, 100.0 * ds.resav);
            Settings_Dialog_Notes(d).note(d, 1912, why, ls.reference_model_factor * ds.resav);
        }
        // With the same damping chosen for I.P., this overrides whatever was typed in the I.P.
        // damping edit.
        if (ls.same_reference_damping_ip == 1) ls.wsdampip = ls.wsdamp;
        // The I.P. constraint has no button of its own and follows the resistivity choice.
        ls.use_reference_model_ip = ls.use_reference_model;
        // Choosing the zero I.P. reference also sets transip to 3. The other two choices leave
        // transip as it is.
        if (ls.set_reference_ip_to_zero == 1) ls.transip = 3;
        return 1;
    };
    return s;
}

// Binds the barrier settings directly, except for the exponent: it may be 2, 4 or 6, which a
// lowest and highest limit cannot express, so it is written in on_init and checked in on_ok.
Settings_Dialog RangeResistivityDiaBox(Data_Set& ds)
{
    LS_Method& ls = ds.LS_method;
    Settings_Dialog s;
    s.form = With_OK_Cancel(
        "Use barrier function method to limit range of model resistivity values",
        {Radio_Button_First(6211, "No, do not use"), Radio_Button(6212, "Yes, use barrier function"),
         Static_Text(-1, "Enter upper limit ratio  : "), Edit_Box(6213),
         Static_Text(-1, "Enter lower limit ratio  : "), Edit_Box(6214),
         Static_Text(-1, "Exponent for polynomial barrier function (2,4,6) :- "), Edit_Box(6217),
         Static_Text(-1, "Maximum weight for barrier function (10.0-100.0) :- "), Edit_Box(6218),
         Static_Text(-1, "Apply barrier weight to roughness filter?"), Radio_Button_First(6219, "No"),
         Radio_Button(6220, "Yes"), Static_Text(-1, "Select type of reference resistivity model."),
         Radio_Button_First(6215, "Use average resistivity"), Radio_Button(6216, "Use first iteration resistivity")});
    // The ratios are limited on one side each: the upper is at least 3 and the lower at most
    // 0.3333. The two ranges cannot meet, so the upper ratio stays above the lower.
    s.edits = {Float_Edit(6213, &ls.rangeup, "%.1f", 3, FLT_MAX), Float_Edit(6214, &ls.rangelow, "%.3f", -FLT_MAX, 0.3333),
               Checked_Edit(6217, true), Float_Edit(6218, &ls.barrier_max_weight, "%.1f", 10, 100)};
    // Cancel puts the reference choice back with the other buttons: a cancelled dialog must
    // not change the next inversion.
    s.radios = {Radio_Group(&ls.limit_resistivity, 6211, 2), Radio_Group(&ls.barrier_on_roughness, 6219, 2),
                Radio_Group(&ls.reference_resistivity_type, 6215, 2)};
    s.on_init = [&ls](Dialog* d) { Set_Dialog_Text(d, 6217, "%d", ls.barrier_exponent); };
    s.on_ok = [&ls](Dialog* d) {
        const double k = Edit_Number(d, 6217);
        // The comparison is made on the unrounded number, so 2.5 becomes 4 and not 2, as do 3, 5
        // and 8.
        ls.barrier_exponent = k == 2 || k == 4 || k == 6 ? int(k) : 4;
        // Silent when 4 was typed, since nothing was replaced then.
        if (k != ls.barrier_exponent) Settings_Dialog_Notes(d).note(d, 6217, "is not one of 2, 4 and 6", 4);
        return 1;
    };
    return s;
}

// The first-layer ratio is kept apart from the bound edits because a line of text has to follow it
// while it is typed. first_layer writes that line and serves both the edit and the paint callback.
Settings_Dialog ModelSettingsDiaBox(Data_Set& ds)
{
    Model_Grid& g = ds.Model_grid;
    Settings_Dialog s;
    s.form = With_OK_Cancel(
        "Change model discretization parameters",
        {Static_Text(-1, "Ratio of thickness of first layer to minimum model grid spacing  :"), Edit_Box(6101),
         Static_Text(719, ""), Static_Text(-1, "Factor to increase layer thickness with each deeper layer  :"),
         Edit_Box(6102), Static_Text(-1, "Model depth range setting. This gives the ratio of the depth to the deepest model"),
         Edit_Box(1340)});
    s.edits = {Checked_Edit(6101, false), Float_Edit(6102, &g.thickinc, "%.4f", 1, 2),
               Float_Edit(1340, &g.scaledepth, "%.3f", 0.1, 8)};
    // The first-layer text follows the ratio as it is typed.
    auto first_layer = [&ds](Dialog* d) {
        // Uses the number in the edit, not thick1, so it shows the thickness before any limit is
        // applied: a ratio of 0.5 with a spacing of 2 gives 1.000.
        Set_Dialog_Text(d, 719, "Minimum model grid spacing is %.3f. Thickness of first layer is %.3f", ds.spxx,
                        Edit_Number(d, 6101) * ds.spxx);
    };
    s.on_init = [&g](Dialog* d) { Set_Dialog_Text(d, 6101, "%.3f", g.thick1); };
    // Other edits do not enter the text, so their changes are ignored.
    s.on_edit_change = [first_layer](Dialog* d, int id) {
        if (id == 6101) first_layer(d);
    };
    // Painting writes the text as well, so it does not depend on a first change to the ratio.
    s.on_paint = first_layer;
    s.on_ok = [&g](Dialog* d) {
        const double ratio = Edit_Number(d, 6101);
        // The upper test has a little slack: 10.005 is kept as typed, 12 becomes 10 and 0.01
        // becomes 0.05. The test for the note below must use the same two bounds, or a value could
        // be replaced without a word.
        g.thick1 = float(ratio < 0.05 ? 0.05 : ratio > 10.01 ? 10 : ratio);
        if (ratio < 0.05 || ratio > 10.01) Settings_Dialog_Notes(d).note(d, 6101, "is outside 0.05 to 10", g.thick1);
        return 1;
    };
    return s;
}

Settings_Dialog AppRes_InvDiaBox(Data_Set& ds)
{
    Settings_Dialog s;
    s.form = With_OK_Cancel("Use logarithm of apparent resistivity",
                            {Radio_Button_First(1481, "Use logarithm of apparent resistivity"),
                             Radio_Button(1482, "Use apparent resistivity"),
                             Radio_Button(1483, "Use log for negative apparent resistivity"),
                             Static_Text(-1, "Automatically remove negative apparent resistivity?"),
                             Radio_Button_First(7291, "No, do not automatically remove"),
                             Radio_Button(7292, "Yes, automatically remove")});
    // Mapped because the stored values 0, 2 and 3 skip 1, which on_init turns into 0.
    s.radios = {Mapped_Radio_Group(&ds.appres_inv, {{1481, 0}, {1482, 2}, {1483, 3}}),
                Radio_Group(&ds.remove_negative_calculated, 7291, 2)};
    // Resistances kept (1) show as the logarithm and become it; other values show the third
    // button. Cancel restores the value found before.
    s.on_init = [&ds](Dialog* d) {
        if (ds.appres_inv == 1) ds.appres_inv = 0;
        // A value such as 5 marks the third button for display; the field is not changed by this
        // line.
        if (ds.appres_inv != 0 && ds.appres_inv != 2) Check_Radio_Button(d, 1481, 1483, 1483);
        else Check_Radio_Button(d, 1481, 1483, ds.appres_inv == 0 ? 1481 : 1482);
    };
    return s;
}

Settings_Dialog UseGeom_Factor_WeightDiaBox(Data_Set& ds)
{
    Settings_Dialog s;
    s.form = With_OK_Cancel("Use geometric factor for data weighting vector",
                            {Static_Text(-1, "Use geometric factor for data weighting vector? :-"),
                             Radio_Button_First(7541, "No"), Radio_Button(7542, "Yes")});
    s.radios = {Radio_Group(&ds.use_geofac_weights, 7541, 2)};
    // The same result for OK and Cancel lets the opener store it as the current command without
    // asking how the dialog ended.
    s.ok_result = s.cancel_result = IDM_GEOMETRIC_FACTOR_WEIGHTS;
    return s;
}

Command_Outcome Call_Reference_Model(Data_Set& ds, Window* main_window)
{
    return Open_Settings_Dialog(main_window, IDM_REFERENCE_MODEL, UseReferenceModelDiaBox(ds)).outcome();
}

Command_Outcome Call_Resistivity_Range(Data_Set& ds, Window* main_window)
{
    return Open_Settings_Dialog(main_window, 403, RangeResistivityDiaBox(ds)).outcome();
}

int32_t Call_Model_Settings(Data_Set& ds, Window* main_window)
{
    const Dialog_Ending ending = Open_Settings_Dialog(main_window, IDM_MODIFY_LAYER_THICKNESS, ModelSettingsDiaBox(ds));
    // Runs however the dialog ended. The thickness factors take effect through this call, so it
    // has to follow the dialog.
    const int32_t layout = ds.Set_Model_Layers_And_Mesh();
    // Zero means success. A refused dialog gives 1 whatever the layout returned; otherwise the
    // layout's own code is passed on.
    return ending.refused ? 1 : layout;
}

Command_Outcome Call_AppRes_Inv(Data_Set& ds, Window* main_window)
{
    // Stored directly, without the shared opener that the reference-model and range dialogs go
    // through.
    shell.current_option = IDM_LOG_APPARENT_RESISTIVITY;
    return Settings_Dialog_Box(main_window, AppRes_InvDiaBox(ds)).outcome();
}

Command_Outcome Call_Geometric_Factor_Weights(Data_Set& ds, Window* main_window)
{
    const Dialog_Ending ending = Settings_Dialog_Box(main_window, UseGeom_Factor_WeightDiaBox(ds));
    // Here the command id is stored after the dialog, taken from its result, which is the same for
    // both buttons.
    shell.current_option = ending.result;
    return ending.outcome();
}
