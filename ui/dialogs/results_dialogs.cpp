// The results dialogs; see results_dialogs.h.
#include "ui/dialogs/results_dialogs.h"
#include "ui/command_ids.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/shell_state.h"

#include "core/data_set.h"
#include "core/rounding.h"
#include "results/lcurve_fit.h"

#include "platform/message_box.h"

#include <algorithm>
#include <cstdio>

namespace {

// Builds each dialog as a Settings_Dialog value, runs it through Settings_Dialog_Box and turns the
// way it ended into the command's result. The edits and radio groups point straight into the data
// set: an accepted OK stores the typed numbers there, while a click on a radio button writes at
// once. Settings adjusted before a dialog opens are copied first, and on_cancel puts the copies
// back; radio fields are restored by the dialog code itself. The handlers refer to locals and to
// the data set, which works because Settings_Dialog_Box returns after the dialog has closed.
void set_text(Dialog* d, int id, const char* format, double a, double b = 0, double c = 0)
{
    char text[160];
    // The arguments arrive as doubles whatever their source type, so the format must use floating
    // conversions: the count nitcount_inv is written with %.0f. Arguments the format does not use
    // are ignored, which lets one signature serve texts with one, two or three numbers.
    std::snprintf(text, sizeof text, format, a, b, c);
    Set_Control_Text(d, id, text);
}

} // namespace

Dialog_Ending Select_Model_Iteration(Data_Set& ds, Window* owner, Iteration_Choice choice)
{
    // Indexed by the Iteration_Choice value, so the captions must stay in the order of that
    // enumeration: Iteration_For_VOI is 0 and takes the first one.
    static const char* const templates[4] = {"VOI calculation", "Export model or data values",
                                              "Export model or data values", "Export model or data values"};
    std::vector<Control_Template> controls = {Static_Text(7273, ""),
                                              Static_Text(-1, "Please select an iteration number :-"), Edit_Box(7274)};
    Settings_Dialog s;
    if (choice == Iteration_For_VTK) {
        controls.insert(controls.end(), {Static_Text(-1, "List unused electrodes :-"), Radio_Button_First(7461, "No"),
                                         Radio_Button(7462, "Yes")});
        s.radios = {Radio_Group(&ds.vtk_unused_electrodes, 7461, 2)};
    } else if (choice == Iteration_For_XYZC) {
        controls.insert(controls.end(), {Static_Text(-1, "Save Log10 of resistivity values? :-"),
                                         Radio_Button_First(6125, "Save values directly"),
                                         Radio_Button(6126, "Save Log10 of values")});
        s.radios = {Radio_Group(&ds.xyzc_log10, 6125, 2)};
    }
    // Built after the choice has added its controls, because With_OK_Cancel puts its two buttons
    // behind whatever the list holds by then.
    s.form = With_OK_Cancel(templates[choice], controls);
    int32_t* iteration = choice == Iteration_For_VOI ? &ds.iteration_voi : &ds.nitcount;
    // A number outside the range is moved to the nearest limit on OK, not refused. With
    // nitcount_inv 7, a typed 9 becomes 7; a typed 0 stays 0 for VTK and becomes 1 for the other
    // choices.
    s.edits = {Int_Edit(7274, iteration, choice == Iteration_For_VTK ? 0 : 1, ds.nitcount_inv)};
    s.on_init = [&ds](Dialog* d) { set_text(d, 7273, "The inversion file has %.0f iterations", ds.nitcount_inv); };
    return Settings_Dialog_Box(owner, s);
}

Dialog_Ending Set_Model_Resistivity_VOI(Data_Set& ds, Window* owner)
{
    LS_Method& ls = ds.LS_method;
    float& scaledepth = ds.Model_grid.scaledepth;
    // Both values may change below, before the dialog opens, so on_cancel needs them as they were.
    // The two multiplication factors need no copy, since their edits write them on OK alone.
    const float kept_scaledepth = scaledepth, kept_wsdamp = ls.wsdamp;
    // Brings the scale within the limits of its edit before it is shown: 2 opens as 4.0 and 12 as
    // 10.0.
    scaledepth = float(Limit_Value(scaledepth, 4, 10));
    ls.wsdamp = float(Limit_Value(ls.wsdamp, 0.05, 1));
    Settings_Dialog s;
    s.form = With_OK_Cancel(
        "Resistivity VOI Inversion",
        {Static_Text(7471, ""), Static_Text(7472, ""),
         Static_Text(-1, "Lower reference model resistivity multiplication factor (0.02-1.0) :-"), Edit_Box(7473),
         Static_Text(-1, "Upper reference model resistivity multiplication factor (5.0-20.0) :-"), Edit_Box(7474),
         Static_Text(-1, "Model depth scaling factor :-"), Edit_Box(1340),
         Static_Text(-1, "Reference model damping factor :-"), Edit_Box(1907)});
    s.edits = {Float_Edit(7473, &ls.voi_factor_low, "%.2f", 0.02, 1), Float_Edit(7474, &ls.voi_factor_high, "%.1f", 5, 20),
               Float_Edit(1340, &scaledepth, "%.1f", 4, 10), Float_Edit(1907, &ls.wsdamp, "%.2f", 0.1, 1)};
    // The two reference resistivities follow the factors as they are typed.
    auto references = [&ds](Dialog* d) {
        // Takes the texts as they stand, before OK has checked or limited them. With an average of
        // 50, a typed 0.5 gives 25.00, and a box without a readable number gives 0.
        set_text(d, 7472, "Lower and upper reference resistivity values are %.2f and %.1f",
                 Edit_Number(d, 7473) * ds.resav, Edit_Number(d, 7474) * ds.resav);
    };
    s.on_init = [&ds](Dialog* d) { set_text(d, 7471, "The average apparent resistivity value is %.2f", ds.resav); };
    s.on_edit_change = [references](Dialog* d, int id) {
        if (id == 7473 || id == 7474) references(d);
    };
    // Painting runs it too, so the line is filled before anything is typed; on_init writes 7471
    // and leaves 7472 empty.
    s.on_paint = references;
    s.on_cancel = [&, kept_scaledepth, kept_wsdamp](Dialog*) {
        scaledepth = kept_scaledepth;
        ls.wsdamp = kept_wsdamp;
    };
    return Settings_Dialog_Box(owner, s);
}

Dialog_Ending Set_Model_IP_VOI(Data_Set& ds, Window* owner)
{
    LS_Method& ls = ds.LS_method;
    float& scaledepth = ds.Model_grid.scaledepth;
    struct Kept {
        float ip_ref_voi_high, scaledepth, wsdampip;
        int32_t nit, nit_ip, dataconstr, modelconstr;
    } const kept{ls.ip_ref_voi_high, scaledepth, ls.wsdampip, ls.nit, ls.nit_ip, ls.dataconstr, ls.modelconstr};
    // The upper reference: 2.5 times the largest valid apparent IP, in whole mV/V, at most 600.
    const double largest = ds.Data_ip.ip_valid_max;
    // The field holds a fraction while the largest value is in mV/V, hence the division. A largest
    // value of 120 gives 300, stored as 0.3; 300 gives 750, cut to 600 and stored as 0.6.
    ls.ip_ref_voi_high = float(std::min(round_double(2.5 * largest), 600) / 1000.0);
    // Adds the lower limit of 100 mV/V: a largest value of 30 gives 75 above and is raised to 100,
    // stored as 0.1.
    ls.ip_ref_voi_high = float(Limit_Value(ls.ip_ref_voi_high * 1000.0, 100, 600) / 1000.0);
    scaledepth = float(Limit_Value(scaledepth, 4, 10));
    ls.wsdampip = float(Limit_Value(ls.wsdampip, 0.005, 0.1));
    ls.nit = std::clamp(ls.nit, 2, 8);
    ls.nit_ip = std::clamp(ls.nit_ip, 2, 8);
    // The norms of the runs follow the norm the dialog shows.
    ls.dataconstr = ls.modelconstr = ds.voi_norm;

    Settings_Dialog s;
    s.form = With_OK_Cancel(
        "IP VOI Inversion",
        {Static_Text(7481, ""), Static_Text(7482, ""),
         Static_Text(-1, "Set upper reference model IP value (100 to 500 mV/V) :-"), Edit_Box(7483),
         Static_Text(-1, "Model depth scaling factor :-"), Edit_Box(1340),
         Static_Text(-1, "I.P. reference model damping factor :-"), Edit_Box(7087),
         Radio_Button_First(7411, "Concurrent"), Radio_Button(7412, "Sequential"), Static_Text(7484, ""),
         Static_Text(7485, ""), Static_Text(-1, "Resistivity iterations :-"), Edit_Box(7486),
         Static_Text(-1, "I.P. iterations :-"), Edit_Box(7487), Radio_Button_First(6343, "Square-root transform"),
         Radio_Button(6345, "Range-bound transform"),
         Static_Text(-1, "Automatically calculate I.P. damping factor value? :-"), Radio_Button_First(7490, "No"),
         Radio_Button(7491, "Yes"), Static_Text(-1, "Norm :-"), Radio_Button_First(7492, "L2 norm"),
         Radio_Button(7493, "L1 norm")});
    Edit_Field reference = Float_Edit(7483, &ls.ip_ref_voi_high, "%.1f", 100, 600);
    // The edit works in mV/V and the field in a fraction. The limits 100 to 600 apply to the typed
    // number, before the division by the scale: 250 is stored as 0.25.
    reference.scale = 1000;
    s.edits = {reference, Float_Edit(1340, &scaledepth, "%.1f", 4, 10),
               Float_Edit(7087, &ls.wsdampip, "%.4f", ls.wsdampip_min, ls.wsdampip_max),
               Int_Edit(7486, &ls.nit, 2, 8), Int_Edit(7487, &ls.nit_ip, 2, 8)};
    // transip takes 1 or 3 here, not the positions 0 and 1, so its buttons are mapped. Any other
    // value matches neither button and stays until one is clicked.
    s.radios = {Radio_Group(&ls.sequential_ip, 7411, 2), Mapped_Radio_Group(&ls.transip, {{6343, 1}, {6345, 3}}),
                Radio_Group(&ls.auto_ip_damping_voi, 7490, 2), Radio_Group(&ds.voi_norm, 7492, 2)};
    s.on_init = [&ds](Dialog* d) {
        set_text(d, 7481, "Apparent I.P. values  :-   Average %.1f   Minimum %.1f   Maximum %.1f", ds.ipaverage * 1000.0,
                 ds.Data_ip.ip_valid_min, ds.Data_ip.ip_valid_max);
        Set_Control_Text(d, 7482, "The lower I.P. reference value is always set at 0.0 mV/V.");
        Set_Control_Text(d, 7484, "Settings for sequential I.P. inversion.");
        Set_Control_Text(d, 7485, "Enter the number of iterations for the resistivity and I.P. inversions.");
    };
    s.on_click = [&ls](Dialog*, int id) {
        // voi_norm itself has already been written by the radio group when this runs. The two
        // constraints follow it: 7492 gives 0 and 7493 gives 1.
        if (id == 7492 || id == 7493) ls.dataconstr = ls.modelconstr = id - 7492;
    };
    s.on_ok = [&ds, &ls](Dialog*) {
        ls.ip_ref_voi_low = 0;
        // The edits are stored before on_ok runs, so this sees the accepted reference. With the
        // range-bound transform the valid limit must lie at least 0.05 above it: a reference of
        // 0.4 raises a limit of 0.42 to 0.45. A limit that is already high enough is left alone.
        if (ls.transip == 3 && ls.ip_ref_voi_high + 0.05f > ds.Data_ip.ip_valid_limit)
            ds.Data_ip.ip_valid_limit = std::min(ls.ip_ref_voi_high + 0.05f, 0.95f);
        return 1;
    };
    // Covers the fields changed before the opening or by on_click. The radio fields, voi_norm
    // among them, have been restored by the dialog code just before this is called.
    s.on_cancel = [&, kept](Dialog*) {
        ls.ip_ref_voi_high = kept.ip_ref_voi_high;
        scaledepth = kept.scaledepth;
        ls.wsdampip = kept.wsdampip;
        ls.nit = kept.nit;
        ls.nit_ip = kept.nit_ip;
        ls.dataconstr = kept.dataconstr;
        ls.modelconstr = kept.modelconstr;
    };
    return Settings_Dialog_Box(owner, s);
}

Command_Outcome Select_LCurve_Type(Data_Set& ds, Window* main_window)
{
    // Stored ahead of the check, so current_option names this command even when the file has no IP
    // data and no dialog opens.
    shell.current_option = IDM_LCURVE_RES_IP;
    if (ds.Data_ip.typeip < 1) {
        Message_Box(main_window, "The file does not have IP data!", "Message", Box_Ok | Box_Icon_Exclamation);
        return Command_Failed;
    }
    Settings_Dialog s;
    s.form = With_OK_Cancel("Resistivity or IP L-curve", {Radio_Button_First(7399, "Resistivity and IP"),
                                                         Radio_Button(7400, "IP only"),
                                                         Radio_Button(7401, "Resistivity only")});
    // The stored value is the button's position: 0 for both, 1 for IP only, 2 for resistivity
    // only.
    s.radios = {Radio_Group(&ds.LCurve.type_curve, 7399, 3)};
    s.on_ok = [&ds](Dialog*) {
        if (ds.Data_ip.typeip == 0) ds.LCurve.type_curve = 2;
        return 1;
    };
    return Settings_Dialog_Box(main_window, s).outcome();
}

int32_t Analytic_LCurve_Command(Data_Set& ds, Window* main_window)
{
    LCurve_Settings& lc = ds.LCurve;
    const int32_t kept_type_curve = lc.type_curve, kept_function = lc.type_function;
    // The dialog offers a family the points of the file allow.
    lc.type_function = LCurve_Family_For_Points(lc.type_function, lc.npts);
    Settings_Dialog s;
    s.form = With_OK_Cancel(
        "Analytic function fitting to L curve",
        {Static_Text(-1, "Number of iterations for curve fitting (50-150) :-"), Edit_Box(7381),
         Static_Text(-1, "Number of points to calculate for L curve (50 to 100) :-"), Edit_Box(7382),
         Static_Text(-1, "Type of curve fitting norm :-"), Radio_Button_First(7384, "L2"), Radio_Button(7385, "L1"),
         Static_Text(-1, "Curve function power series number of terms"), Radio_Button_First(7386, "4th"),
         Radio_Button(7387, "5th"), Radio_Button(7388, "6th"), Radio_Button(7389, "3rd"), Radio_Button(7390, "2nd"),
         Radio_Button(7391, "2nd linear"), Radio_Button(7392, "3rd linear"), Radio_Button(7393, "4th linear"),
         Radio_Button(7394, "5th linear"), Radio_Button(7395, "6th linear"), Radio_Button(7396, "1st linear"),
         Static_Text(-1, "Convergence limit for curve fitting (0.000001 to 0.001) :-"), Edit_Box(7398)});
    s.edits = {Int_Edit(7381, &lc.num_iter_LC, 10, 150), Int_Edit(7382, &lc.npts_analytic, 50, 100),
               Double_Edit(7398, &lc.conv_limit_LC, "%8.6f", 0.000001, 0.001)};
    // type_function is stored as the position in this list, from 0 for "4th" through 3 for "3rd"
    // to 10 for "1st linear". Sorting the buttons by power would change what a stored value means.
    s.radios = {Radio_Group(&lc.type_norm, 7384, 2), Radio_Group(&lc.type_function, 7386, 11)};
    s.on_ok = [&ds](Dialog*) {
        if (ds.Data_ip.typeip < 1) ds.LCurve.type_curve = 0;
        return 1;
    };
    // Runs after the dialog code has restored its radio groups. That restore brings back the
    // adjusted family read at the opening, so the family from before the adjustment has to be
    // written last.
    s.on_cancel = [&lc, kept_type_curve, kept_function](Dialog*) {
        lc.type_curve = kept_type_curve;
        lc.type_function = kept_function;
    };
    const Dialog_Ending ending = Settings_Dialog_Box(main_window, s);
    // Tested before the result, because a dialog that ended on a refused number must give 1 and
    // not pass for a plain Cancel, which gives 0 without fitting.
    if (ending.refused) return 1;
    return ending.result != 0 ? Fit_LCurve_Model(ds, main_window) : 0;
}

Command_Outcome Reject_LCurve_Points_Command(Data_Set& ds, Window* main_window)
{
    LCurve_Settings& lc = ds.LCurve;
    Settings_Dialog s;
    s.form = With_OK_Cancel("L curve points trim", {Static_Text(-1, "Reject first point of L-curve? :-"),
                                                  Radio_Button_First(7381, "No"), Radio_Button(7382, "Yes"),
                                                  Static_Text(-1, "Number of end points to reject (0-3) :-"),
                                                  Edit_Box(7383)});
    s.radios = {Radio_Group(&lc.reject_first, 7381, 2)};
    s.edits = {Int_Edit(7383, &lc.reject_last, 0, 3)};
    // Both buttons end with the same result, so current_option receives this command either way.
    s.ok_result = s.cancel_result = IDM_LCURVE_REJECT;
    const Dialog_Ending ending = Settings_Dialog_Box(main_window, s);
    shell.current_option = ending.result;
    // Called after either button. After Cancel it works with the settings as they were, since
    // reject_first has been restored and reject_last was not written.
    lc.Reject_Points(main_window);
    return ending.outcome();
}
