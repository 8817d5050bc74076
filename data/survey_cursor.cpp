// The end-of-file, damaged-number and misplaced-caption checks of the survey readers.
#include "data/survey_cursor.h"

#include "data/survey_text.h"

#include "platform/message_box.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

int Number_Ahead(const Data_Set& ds)
{
    // The scanners read nothing once the cursor is on the last byte.
    if (!ds.file_buffer || ds.cpoint >= ds.maxs - 1) return 0;
    // The search runs over line ends to the end of the text, so a yes does not mean that the
    // number is on the current line.
    return Next_Number_Position(ds) < ds.maxs ? 1 : 0;
}

// The constant 1 serves as the caller's failure code, so a reader can end with "return
// Refuse_Truncated(...)". `what` must fit into the sentence "before the ... is complete".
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

// `end` is the position just after the number, normally the cursor once the scan has failed; the
// start is found by walking back from it.
void Describe_Too_Large_Number(const Data_Set& ds, int64_t end, char* text, size_t capacity)
{
    // A position past the text is pulled back to its end. Without a buffer both ends become 0, and
    // the message shows an empty number.
    if (!ds.file_buffer || end > ds.maxs) end = ds.file_buffer ? ds.maxs : 0;
    const int64_t start = ds.file_buffer ? number_token_start(ds.file_buffer, end) : 0;
    std::snprintf(text, capacity, "The number %.*s at line %lld is too large.", static_cast<int>(end - start),
                  ds.file_buffer ? ds.file_buffer + start : "", static_cast<long long>(Survey_Line_Number(ds, start)));
}

// `format` and its arguments say where the number belongs, and the second line quotes it: "Error
// in global coordinates point 2." is followed by "The number ... at line ... is too large."
// Returns 1 as the caller's failure code.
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

namespace {

// The run of characters that are no separator around the token ending at `end`, bounded so
// that a message can show it.
void Joined_Run(const Data_Set& ds, int64_t end, int64_t& first, int64_t& last)
{
    // Begins with the token the scanner took and widens it both ways to the nearest separators, so
    // for 12x34 with the scan stopped after 12 the whole 12x34 is shown. The limits of 60 and 80
    // characters stop the widening in a long run without separators.
    first = number_token_start(ds.file_buffer, end);
    last = end;
    while (first > 0 && end - first < 60 && !Separator(ds.file_buffer[first - 1])) --first;
    while (last < ds.maxs && last - first < 80 && !Separator(ds.file_buffer[last])) ++last;
}

} // namespace

// Without a buffer there is no token to judge, and it counts as whole.
bool Number_Token_Whole(const Data_Set& ds, int64_t end)
{
    return !ds.file_buffer || number_token_whole(ds.file_buffer, ds.maxs, end);
}

void Describe_Damaged_Number(const Data_Set& ds, int64_t end, char* text, size_t capacity)
{
    int64_t first = 0, last = 0;
    if (ds.file_buffer) Joined_Run(ds, std::min(end, ds.maxs), first, last);
    std::snprintf(text, capacity, "The number %.*s at line %lld is damaged.", static_cast<int>(last - first),
                  ds.file_buffer ? ds.file_buffer + first : "", static_cast<long long>(Survey_Line_Number(ds, first)));
}

// Finds a text line that a number scan from `from` to `to` has passed over, or gives -1. With
// `from` in "10 20", then a line "Depths", then `to` behind the 30 of "30 40", it returns the
// start of "Depths".
int64_t Caption_Line_Between(const Data_Set& ds, int64_t from, int64_t to)
{
    if (!ds.file_buffer) return -1;
    const char* b = ds.file_buffer;
    to = std::min(to, ds.maxs);
    int64_t i = from;
    while (i < to && b[i] != '\n' && b[i] != '\r') ++i; // the rest of the line of `from`
    while (i < to) {
        while (i < to && (b[i] == '\n' || b[i] == '\r')) ++i;
        const int64_t start = i;
        bool letter = false, digit = false;
        // Runs to the real end of the line, even beyond `to`, so that the test below can tell a
        // line lying wholly before `to` from the one `to` stands in.
        while (i < ds.maxs && b[i] != '\n' && b[i] != '\r') {
            letter = letter || std::isalpha(static_cast<unsigned char>(b[i]));
            digit = digit || Digit(b[i]);
            ++i;
        }
        // Only lines that end before `to` stand wholly where numbers were wanted.
        if (i >= to) break;
        // A letter alone is not enough, since "2E3 40" is data. A line with any digit is therefore
        // not reported, even a caption such as "Layer 2".
        if (letter && !digit) return start;
    }
    return -1;
}

void Describe_Caption_Line(const Data_Set& ds, int64_t start, char* text, size_t capacity)
{
    char line[200];
    Line_Text(ds, start, line, sizeof line);
    std::snprintf(text, capacity, "Line %lld holds text where numbers must stand:\n%s",
                  static_cast<long long>(Survey_Line_Number(ds, start)), line);
}

// Gives maxs when no number follows, which Number_Ahead relies on. The cursor itself does not
// move.
int64_t Next_Number_Position(const Data_Set& ds)
{
    int64_t p = ds.cpoint;
    while (ds.file_buffer && p < ds.maxs && !Number_Start(ds.file_buffer[p])) ++p;
    return std::min(p, ds.maxs);
}

// A position on a line end belongs to the line it closes. Pulling p back to maxs first keeps the
// look at p - 1 inside the text.
int64_t Line_Start(const Data_Set& ds, int64_t p)
{
    p = std::min(p, ds.maxs);
    while (p > 0 && !Line_End(ds.file_buffer[p - 1])) --p;
    return p;
}

// Passes over empty lines and lines of blanks only, and gives maxs when nothing else follows. For
// "5\n  \n  7" from 0 it returns 5, the start of the third line with its indent, not the 7 itself.
int64_t Next_Line_Start(const Data_Set& ds, int64_t p)
{
    if (!ds.file_buffer) return ds.maxs;
    const char* b = ds.file_buffer;
    while (p < ds.maxs && !Line_End(b[p])) ++p;
    while (p < ds.maxs) {
        while (p < ds.maxs && Line_End(b[p])) ++p;
        // q looks past the indent while p keeps the line's start. If q meets the line end, the
        // line is blank and the search goes on from there.
        int64_t q = p;
        while (q < ds.maxs && !Line_End(b[q]) && static_cast<unsigned char>(b[q]) <= ' ') ++q;
        if (q < ds.maxs && !Line_End(b[q])) return p;
        p = q;
    }
    return ds.maxs;
}

int32_t Numbers_On_Line(const Data_Set& ds, int64_t start)
{
    if (!ds.file_buffer) return 0;
    const char* b = ds.file_buffer;
    int64_t i = start;
    while (i < ds.maxs && !Line_End(b[i]) && (static_cast<unsigned char>(b[i]) <= ' ' || b[i] == ',')) ++i;
    // A line that opens with a word counts as having no numbers, whatever follows the word.
    if (i >= ds.maxs || !Number_Start(b[i])) return 0;
    int32_t count = 0;
    while (i < ds.maxs && !Line_End(b[i])) {
        if (!Number_Start(b[i])) {
            ++i;
            continue;
        }
        // An exponent letter continues a run but cannot begin one, so "2E3, 40 end" gives 2. A run
        // without a digit, such as a lone sign, adds nothing.
        bool digit = false;
        while (i < ds.maxs && (Number_Start(b[i]) || b[i] == 'e' || b[i] == 'E' || b[i] == 'd' || b[i] == 'D')) {
            digit = digit || Digit(b[i]);
            ++i;
        }
        count += digit;
    }
    return count;
}

// Counting stops at the first line with fewer than `least` numbers, but blank lines do not stop
// it, as Next_Line_Start passes over them. With `least` 2, the lines "1 2", blank, "3 4", "End"
// give 2 and `last` at "3 4". When the count is 0, `last` is merely `start`.
int32_t Count_Number_Lines(const Data_Set& ds, int64_t start, int32_t least, int64_t& last)
{
    int32_t count = 0;
    last = start;
    for (int64_t p = Line_Start(ds, start); p < ds.maxs && Numbers_On_Line(ds, p) >= least; p = Next_Line_Start(ds, p)) {
        ++count;
        last = p;
    }
    return count;
}

// `end` is excluded, so a cursor resting on the line end still counts as on the line. The buffer
// must exist and hold the whole range. read_reference_points uses this to notice a number taken
// from the next line.
bool On_One_Line(const Data_Set& ds, int64_t start, int64_t end)
{
    const size_t n = end > start ? size_t(end - start) : 0;
    return !std::memchr(ds.file_buffer + start, '\n', n) && !std::memchr(ds.file_buffer + start, '\r', n);
}

// Copies from `start`, which may be in mid-line, up to the line end, 120 characters or capacity -
// 1, whichever comes first.
void Line_Text(const Data_Set& ds, int64_t start, char* text, size_t capacity)
{
    int64_t end = start;
    while (ds.file_buffer && end < ds.maxs && end - start < 120 && !Line_End(ds.file_buffer[end])) ++end;
    std::snprintf(text, capacity, "%.*s", static_cast<int>(end - start), ds.file_buffer ? ds.file_buffer + start : "");
}

// A digit must touch the comma on both sides: "1,5" is reported, "1, 5" is not, and a list packed
// as "10,20" is reported as well. The loop begins at start + 1 because it looks one character
// back.
int Has_Decimal_Comma(const Data_Set& ds, int64_t start)
{
    for (int64_t i = start + 1; ds.file_buffer && i + 1 < ds.maxs && !Line_End(ds.file_buffer[i]); ++i)
        if (ds.file_buffer[i] == ',' && Digit(ds.file_buffer[i - 1]) && Digit(ds.file_buffer[i + 1])) return 1;
    return 0;
}
