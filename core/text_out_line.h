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

// A line of the data summary and the settings readers: draws `text` at x = line_height + 1
// and `y`, then adds line_height + 1 to `y`.
void Display_Text_Line(int& y, int line_height, const char* text, Canvas* canvas);

// A report line of the settings readers: when `flag` is non-zero draws `text` at
// x = line_height + 1 and `y`, then adds line_height + 1 to `y`; does nothing when it is 0.
void Display_Text_If(int flag, int& y, int line_height, const char* text, Canvas* canvas);
