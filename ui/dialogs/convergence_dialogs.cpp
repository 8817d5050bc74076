// The convergence prompts of the inversion; see convergence_dialogs.h.
#include "ui/dialogs/convergence_dialogs.h"
#include "ui/dialogs/settings_dialog.h"

#include "core/ls_method.h"

// Describes the two convergence prompts as Settings_Dialog data tied to an LS_Method, and runs
// them. The builders bind each edit to a setting by pointer and capture `ls` by reference in their
// handlers, so `ls` must outlive the dialog. The openers build a description, run it over `owner`
// and hand back the plain result, so the inversion can tell OK from Cancel.
Settings_Dialog IterDiaBox(LS_Method& ls, int32_t ip_present)
{
    Settings_Dialog s;
    s.form = With_OK_Cancel(ip_present ? "Add additional resistivity iterations" : "Add additional iterations",
                            {Static_Text(-1, "Enter the number of iterations :"), Edit_Box(IDC_EXTRA_ITERATIONS)});
    // The edit shows the default; OK makes the number entered both the extra iterations and
    // the next default, Cancel leaves no extra iterations.
    s.edits = {Int_Edit(IDC_EXTRA_ITERATIONS, &ls.default_extra_iterations, 0, 10)};
    s.on_init = [&ls](Dialog* d) {
        ls.gint = 0;
        Set_Control_Focus(d, IDC_EXTRA_ITERATIONS);
    };
    s.on_ok = [&ls](Dialog*) {
        // The edit has already stored its number in default_extra_iterations by now, so an entry
        // of 4 gives gint 4 and is offered again next time.
        ls.gint = ls.default_extra_iterations;
        return 1;
    };
    return s;
}

Settings_Dialog RmsDiaBox(LS_Method& ls)
{
    Settings_Dialog s;
    s.form = With_OK_Cancel("Enter New Convergence Limit",
                            {Static_Text(IDC_PRESENT_LIMIT, ""), Static_Text(-1, "Enter the new limit in percent :"),
                             Edit_Box(IDC_NEW_LIMIT)});
    Edit_Field limit = Float_Edit(IDC_NEW_LIMIT, &ls.rms_convergence_limit, "%.2f", 0.1, 20);
    limit.max_chars = 15;
    s.edits = {limit};
    s.on_init = [&ls](Dialog* d) {
        // Filled on opening, so the text keeps showing the old limit while a new one is typed
        // below it.
        Set_Dialog_Text(d, IDC_PRESENT_LIMIT, "Present convergence limit is %.2f percent.", ls.rms_convergence_limit);
        Set_Control_Focus(d, IDC_NEW_LIMIT);
    };
    return s;
}

int32_t Call_Extra_Iterations_Dialog(LS_Method& ls, int32_t ip_present, Window* owner)
{
    return Settings_Dialog_Box(owner, IterDiaBox(ls, ip_present)).result;
}

int32_t Call_Convergence_Limit_Dialog(LS_Method& ls, Window* owner)
{
    return Settings_Dialog_Box(owner, RmsDiaBox(ls)).result;
}
