// The "Trace inversion progress" dialog of "&Trace program execution".
#pragma once
#include "ui/command_outcome.h"

struct Window;
struct Settings_Dialog;

enum { IDC_TRACE_NO = 1241, IDC_TRACE_YES = 1242 };

// Built when it opens: OK creates the logs only when tracing was off then; `not_created`, when
// given, is set when they were asked for and could not be created.
Settings_Dialog TraceDiaBox(bool* not_created = nullptr);
Command_Outcome Call_Trace(Window* main_window);
