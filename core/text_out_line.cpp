// One report line in the main window: the readers' and checks' running summary.
#include "core/text_out_line.h"

namespace {

Text_Out_Routine installed_routine = nullptr;

} // namespace

void Set_Text_Out_Routine(Text_Out_Routine routine)
{
    installed_routine = routine;
}

void text_out_line(int& y, int step, const char* text, Canvas* canvas)
{
    if (installed_routine) installed_routine(canvas, 10, y, text);
    y += step;
}

void Display_Text_Line(int& y, int line_height, const char* text, Canvas* canvas)
{
    if (installed_routine) installed_routine(canvas, line_height + 1, y, text);
    y += line_height + 1;
}

void Display_Text_If(int flag, int& y, int line_height, const char* text, Canvas* canvas)
{
    if (flag) Display_Text_Line(y, line_height, text, canvas);
}
