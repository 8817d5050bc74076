// The survey readers' running report and their refusals.
//
// Report lines go into the main window at x = 10 and the data set's text_ypos, which then
// moves down by text_line_height. Display_Survey_Text draws each line on the main window
// (when there is one) and keeps it for the tests.
//
// Refusals are message boxes shown only while the data set's nbatch is 0, except the few
// marked "always"; the reader returns its code either way.
#pragma once
#include "core/data_set.h"

#include <cstdint>
#include <string>
#include <vector>

// Colours of report lines.
enum Survey_Text_Colour : int32_t { Text_Black = 0, Text_Orange = 1, Text_Red = 2 };

// Draws one report line (no formatting) and moves text_ypos on.
void Display_Survey_Text(Data_Set& ds, const char* text, Survey_Text_Colour colour);
// printf-style report line in black.
void Survey_Text_Line(Data_Set& ds, const char* format, ...) __attribute__((format(printf, 2, 3)));
// printf-style warning line in orange; the colour goes back to black afterwards.
void Survey_Warning_Line(Data_Set& ds, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Shows a printf-style box unless nbatch is 1 (or always when `always` is set).
void Survey_Box(const Data_Set& ds, bool always, const char* caption, unsigned style, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// 1-based line number of a byte position of the file buffer (for messages).
int64_t Survey_Line_Number(const Data_Set& ds, int64_t position);

// The report lines written so far in this process (tests read and clear them).
std::vector<std::string> Survey_Text_Lines();
void Clear_Survey_Text_Lines();
