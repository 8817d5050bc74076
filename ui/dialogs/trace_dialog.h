// The "Trace inversion progress" dialog of "&Trace program execution".
#pragma once

struct Window;
struct Dialog;
struct Dialog_Event;

enum { IDC_TRACE_NO = 1241, IDC_TRACE_YES = 1242 };

int TraceDiaProc(Dialog* dialog, const Dialog_Event& event);
void Call_Trace(Window* main_window);
