// The program-information dialog (template 103).
#pragma once

struct Window;
struct Dialog;
struct Dialog_Event;

int AboutDiaProc(Dialog* dialog, const Dialog_Event& event);
void Show_About_Dialog(Window* owner);
