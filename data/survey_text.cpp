// The survey readers' report lines and refusal boxes.
#include "data/survey_text.h"

#include "core/text_out_line.h"

#include "platform/message_box.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

std::mutex lines_mutex;
std::vector<std::string>& lines()
{
    static std::vector<std::string> kept;
    return kept;
}

void vline(Data_Set& ds, Survey_Text_Colour colour, const char* format, va_list args)
{
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    Display_Survey_Text(ds, text, colour);
}

} // namespace

void Display_Survey_Text(Data_Set& ds, const char* text, Survey_Text_Colour colour)
{
    std::fprintf(stderr, "[text%s] %s\n", colour == Text_Orange ? " orange" : colour == Text_Red ? " red" : "", text);
    {
        std::lock_guard<std::mutex> lock(lines_mutex);
        lines().emplace_back(text);
    }
    int y = ds.text_ypos;
    text_out_line(y, ds.text_line_height, text, nullptr);
    ds.text_ypos = y;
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
    std::lock_guard<std::mutex> lock(lines_mutex);
    return lines();
}

void Clear_Survey_Text_Lines()
{
    std::lock_guard<std::mutex> lock(lines_mutex);
    lines().clear();
}
