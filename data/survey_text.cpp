// The survey readers' report lines and refusal boxes.
#include "data/survey_text.h"

#include "core/text_out_line.h"

#include "platform/canvas.h"
#include "platform/message_box.h"
#include "platform/window.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

// Guards the list behind lines(). That function does not lock by itself, so a caller holds this
// mutex for as long as it uses the returned reference.
std::mutex lines_mutex;
std::vector<std::string>& lines()
{
    static std::vector<std::string> kept;
    return kept;
}

void vline(Data_Set& ds, Survey_Text_Colour colour, const char* format, va_list args)
{
    // A longer line is cut at 1,023 characters; vsnprintf still closes it with a zero byte.
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    Display_Survey_Text(ds, text, colour);
}

} // namespace

void Display_Survey_Text(Data_Set& ds, const char* text, Survey_Text_Colour colour)
{
    {
        // The inner block ends the lock before any drawing starts, so the window work below does
        // not hold up other users of the list.
        std::lock_guard<std::mutex> lock(lines_mutex);
        lines().emplace_back(text);
    }
    // Straight onto the main window's face (the desktop copies it to its transcript); the
    // colour goes back to black after a warning or a refusal.
    Window* window = Main_Window();
    // Without a window or canvas the line has still been kept, and text_out_line is still called,
    // with a null canvas.
    Canvas* canvas = window ? Get_Window_Canvas(window) : nullptr;
    if (canvas) {
        canvas->Set_Text_Colour(colour == Text_Orange ? Make_Colour(255, 128, 0)
                                : colour == Text_Red  ? Make_Colour(255, 0, 0)
                                                      : Colour_Black);
    }
    int y = ds.text_ypos;
    text_out_line(y, ds.text_line_height, text, canvas);
    ds.text_ypos = y;
    if (canvas) {
        canvas->Set_Text_Colour(Colour_Black);
        Release_Window_Canvas(window);
    }
}

void Survey_Text_Line(Data_Set& ds, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vline(ds, Text_Black, format, args);
    va_end(args);
}

void Survey_Warning_Line(Data_Set& ds, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vline(ds, Text_Orange, format, args);
    va_end(args);
}

void Survey_Box(const Data_Set& ds, bool always, const char* caption, unsigned style, const char* format, ...)
{
    // Any nbatch other than 0 silences a box not marked `always`, before its text is formatted.
    if (!always && ds.nbatch != 0) return;
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Message_Box(nullptr, text, caption, style);
}

int64_t Survey_Line_Number(const Data_Set& ds, int64_t position)
{
    int64_t line = 1;
    if (!ds.file_buffer) return line;
    const int64_t end = position < ds.maxs ? position : ds.maxs;
    for (int64_t i = 0; i < end; ++i) line += ds.file_buffer[i] == '\n';
    return line;
}

std::vector<std::string> Survey_Text_Lines()
{
    // The result is a copy made under the lock, so later report lines do not disturb it.
    std::lock_guard<std::mutex> lock(lines_mutex);
    return lines();
}

void Clear_Survey_Text_Lines()
{
    std::lock_guard<std::mutex> lock(lines_mutex);
    lines().clear();
}
