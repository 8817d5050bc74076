// The trace dialog: the radio buttons set the trace flag at once; OK creates the logs when
// tracing was off on opening and is on now; Cancel restores the flag found on opening. The
// command fails when the logs asked for could not be created.
#include "ui/dialogs/trace_dialog.h"
#include "ui/command_ids.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/shell_state.h"

#include "core/trace_file.h"

Settings_Dialog TraceDiaBox(bool* not_created)
{
    Settings_Dialog s;
    s.form = With_OK_Cancel("Trace inversion progress", {Static_Text(-1, "Create kvotracesx64.txt log file?"),
                                                         Radio_Button_First(IDC_TRACE_NO, "No"),
                                                         Radio_Button(IDC_TRACE_YES, "Yes")});
    s.radios = {Radio_Group(&trace_file.enabled, IDC_TRACE_NO, 2)};
    const int32_t on_opening = trace_file.enabled;
    s.on_ok = [on_opening, not_created](Dialog*) {
        if (trace_file.enabled == 1 && on_opening == 0) {
            trace_file.enabled = trace_file.Create_Files();
            if (trace_file.enabled != 1 && not_created) *not_created = true;
        }
        return 1;
    };
    return s;
}

Command_Outcome Call_Trace(Window* main_window)
{
    shell.current_option = IDM_TRACE;
    bool not_created = false;
    const Dialog_Ending ending = Settings_Dialog_Box(main_window, TraceDiaBox(&not_created));
    return Failed_If(ending.refused || not_created);
}
