// The convergence prompts of the inversion; see convergence_dialogs.h.
//
// Numbers are read as the other settings dialogs read them: leading blanks skipped, the
// number ends at the first character that does not belong to it, text without digits is 0;
// the value is then limited to its range.
#include "ui/dialogs/convergence_dialogs.h"

#include "core/ls_method.h"

#include "platform/dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

int end_dialog(Dialog* dialog, int result)
{
    End_Dialog(dialog, result);
    return 1;
}

} // namespace

int IterDiaProc(Dialog* dialog, const Dialog_Event& event)
{
    LS_Method& ls = *static_cast<LS_Method*>(Dialog_Parameter(dialog));
    if (event.kind == Dialog_Init) {
        char text[32];
        std::snprintf(text, sizeof text, "%d", ls.default_extra_iterations);
        Set_Control_Text(dialog, IDC_EXTRA_ITERATIONS, text);
        Set_Control_Focus(dialog, IDC_EXTRA_ITERATIONS);
        ls.gint = 0;
        return 0;
    }
    if (event.id == 1) {
        char text[40] = {};
        Get_Control_Text(dialog, IDC_EXTRA_ITERATIONS, text, sizeof text);
        const int32_t n = std::clamp(std::atoi(text), 0, 10);
        ls.gint = n;
        ls.default_extra_iterations = n;
        return end_dialog(dialog, 1);
    }
    return event.id == 2 ? end_dialog(dialog, 0) : 0;
}

int RmsDiaProc(Dialog* dialog, const Dialog_Event& event)
{
    LS_Method& ls = *static_cast<LS_Method*>(Dialog_Parameter(dialog));
    if (event.kind == Dialog_Init) {
        char text[80];
        std::snprintf(text, sizeof text, "Present convergence limit is %.2f percent.", ls.rms_convergence_limit);
        Set_Control_Text(dialog, IDC_PRESENT_LIMIT, text);
        std::snprintf(text, sizeof text, "%.2f", ls.rms_convergence_limit);
        Set_Control_Text(dialog, IDC_NEW_LIMIT, text);
        Set_Control_Focus(dialog, IDC_NEW_LIMIT);
        return 0;
    }
    if (event.id == 1) {
        char text[16] = {};
        Get_Control_Text(dialog, IDC_NEW_LIMIT, text, sizeof text);
        ls.rms_convergence_limit = std::clamp(static_cast<float>(std::atof(text)), 0.1f, 20.0f);
        return end_dialog(dialog, 1);
    }
    return event.id == 2 ? end_dialog(dialog, 0) : 0;
}

int32_t Call_Extra_Iterations_Dialog(LS_Method& ls, int32_t ip_present, Window* owner)
{
    const Dialog_Template extra{ip_present ? "Add additional resistivity iterations" : "Add additional iterations",
                                {Static_Text(-1, "Enter the number of iterations :"), Edit_Box(IDC_EXTRA_ITERATIONS),
                                 Default_Push_Button(1, "OK"), Push_Button(2, "Cancel")}};
    return Dialog_Box(owner, extra, IterDiaProc, &ls);
}

int32_t Call_Convergence_Limit_Dialog(LS_Method& ls, Window* owner)
{
    const Dialog_Template limit{"Enter New Convergence Limit",
                                {Static_Text(IDC_PRESENT_LIMIT, ""), Static_Text(-1, "Enter the new limit in percent :"),
                                 Edit_Box(IDC_NEW_LIMIT), Default_Push_Button(1, "OK"), Push_Button(2, "Cancel")}};
    return Dialog_Box(owner, limit, RmsDiaProc, &ls);
}
