// One report line in the main window: the readers' and checks' running summary.
//
// Lines go at x = 10 and the caller's y, which then moves down by the line step. Drawing
// belongs to the desktop, which installs its routine here once at start; until then (and in
// tests) a line only moves y on. The desktop also copies each line to its transcript.
#pragma once

struct Canvas; // the desktop's drawing surface, opaque here

// The desktop's line drawer: text at (x, y) on the canvas.
using Text_Out_Routine = void (*)(Canvas* canvas, int x, int y, const char* text);
void Set_Text_Out_Routine(Text_Out_Routine routine);

// Draws `text` at x = 10 and `y`, then adds `step` to `y`.
void text_out_line(int& y, int step, const char* text, Canvas* canvas);
