// The trace dialog: the radio buttons set the trace flag at once; OK creates the logs when
// tracing was off on opening and is on now; Cancel restores the flag found on opening.
#include "ui/dialogs/trace_dialog.h"

#include "core/trace_file.h"

#include "platform/dialog.h"

namespace {
int flag_on_opening = 0;
}

int TraceDiaProc(Dialog* dialog, const Dialog_Event& event)
{
    if (event.kind == Dialog_Init) {
        flag_on_opening = trace_file.enabled;
        Check_Radio_Button(dialog, IDC_TRACE_NO, IDC_TRACE_YES, trace_file.enabled == 1 ? IDC_TRACE_YES : IDC_TRACE_NO);
        return 0;
    }
    switch (event.id) {
    case IDC_TRACE_NO: trace_file.enabled = 0; return 1;
    case IDC_TRACE_YES: trace_file.enabled = 1; return 1;
    case 1:
        if (trace_file.enabled == 1 && flag_on_opening == 0) trace_file.enabled = trace_file.Create_Files();
        End_Dialog(dialog, 1);
        return 1;
    case 2:
        trace_file.enabled = flag_on_opening;
        End_Dialog(dialog, 0);
        return 1;
    default: return 0;
    }
}

void Call_Trace(Window* main_window)
{
    const Dialog_Template trace{"Trace inversion progress",
                                {Static_Text(-1, "Create kvotracesx64.txt log file?"),
                                 Radio_Button_First(IDC_TRACE_NO, "No"), Radio_Button(IDC_TRACE_YES, "Yes"),
                                 Default_Push_Button(1, "OK"), Push_Button(2, "Cancel")}};
    Dialog_Box(main_window, trace, TraceDiaProc, nullptr);
}
