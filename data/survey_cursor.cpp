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
    Survey_Box(ds, false, "File format error", Box_Ok | Box_Icon_Exclamation,
               "The data file ends at line %lld before the %s is complete.",
               static_cast<long long>(Survey_Line_Number(ds, ds.maxs)), what);
    return 1;
}
