// The end-of-file check of the survey readers.
#include "data/survey_cursor.h"

#include "data/survey_text.h"

#include "platform/message_box.h"

#include <cstdarg>
#include <cstdio>

int Number_Ahead(const Data_Set& ds)
{
    // The scanners read nothing once the cursor is on the last byte.
    if (!ds.file_buffer || ds.cpoint >= ds.maxs - 1) return 0;
    for (int64_t i = ds.cpoint; i < ds.maxs; ++i) {
        const char c = ds.file_buffer[i];
        if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') return 1;
    }
    return 0;
}

int Refuse_Truncated(const Data_Set& ds, const char* what)
{
    // The last line that holds anything.
    int64_t end = ds.maxs;
    while (end > 0 && ds.file_buffer && (ds.file_buffer[end - 1] == '\n' || ds.file_buffer[end - 1] == '\r')) --end;
    Survey_Box(ds, false, "File format error", Box_Ok | Box_Icon_Exclamation,
               "The data file ends at line %lld before the %s is complete.",
               static_cast<long long>(Survey_Line_Number(ds, end)), what);
    return 1;
}

void Describe_Too_Large_Number(const Data_Set& ds, int64_t end, char* text, size_t capacity)
{
    if (!ds.file_buffer || end > ds.maxs) end = ds.file_buffer ? ds.maxs : 0;
    const int64_t start = ds.file_buffer ? number_token_start(ds.file_buffer, end) : 0;
    std::snprintf(text, capacity, "The number %.*s at line %lld is too large.", static_cast<int>(end - start),
                  ds.file_buffer ? ds.file_buffer + start : "", static_cast<long long>(Survey_Line_Number(ds, start)));
}

int Refuse_Too_Large_Number(const Data_Set& ds, bool always, const char* caption, int64_t end, const char* format, ...)
{
    char subject[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(subject, sizeof subject, format, args);
    va_end(args);
    char sentence[256];
    Describe_Too_Large_Number(ds, end, sentence, sizeof sentence);
    Survey_Box(ds, always, caption, Box_Ok | Box_Icon_Exclamation, "%s\n%s", subject, sentence);
    return 1;
}
