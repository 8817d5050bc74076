// The end-of-file check of the survey readers.
#include "data/survey_cursor.h"

#include "data/survey_text.h"

#include "platform/message_box.h"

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
