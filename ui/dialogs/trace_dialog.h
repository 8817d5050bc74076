// The "Trace inversion progress" dialog of "&Trace program execution".
#pragma once
#include "ui/command_outcome.h"

struct Window;
struct Settings_Dialog;

enum { IDC_TRACE_NO = 1241, IDC_TRACE_YES = 1242 };

// Built when it opens: OK creates the logs only when tracing was off then.
Settings_Dialog TraceDiaBox();
Command_Outcome Call_Trace(Window* main_window);
