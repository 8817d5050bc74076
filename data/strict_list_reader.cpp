// Strict reading of captioned lists of numbers; see strict_list_reader.h.
#include "data/strict_list_reader.h"

#include "data/survey_cursor.h"

#include "core/text_scanners.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Line ends count as blank, so a list may run over several lines. The comma does not:
// Strict_Number steps over it itself, and one left standing before a caption makes the caption
// fail.
bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Room for the first 30 characters of the line from a fault's position (Line_Text).
constexpr size_t Seen_Capacity = 31;

} // namespace

void Reset_Strict_Fault(Data_Set& ds) { ds.text_fault = Data_Set::Text_Fault{}; }

// Keeps the first fault because later ones mostly follow from it. The constant false lets a reader
// end with "return Strict_Fault(...)".
bool Strict_Fault(Data_Set& ds, int64_t position, const char* format, ...)
{
    Data_Set::Text_Fault& fault = ds.text_fault;
    if (fault.found) return false;
    fault.found = true;
    fault.position = position;
    va_list args;
    va_start(args, format);
    std::vsnprintf(fault.what, sizeof fault.what, format, args);
    va_end(args);
    return false;
}

int64_t Strict_Next_Text(const Data_Set& ds, int64_t p)
{
    while (p < ds.maxs && Blank(ds.file_buffer[p])) ++p;
    return p;
}

bool Strict_Number(Data_Set& ds, double& value, const char* what)
{
    if (ds.text_fault.found) return false;
    int64_t p = ds.cpoint;
    while (p < ds.maxs && (Blank(ds.file_buffer[p]) || ds.file_buffer[p] == ',')) ++p;
    if (p >= ds.maxs) return Strict_Fault(ds, p, "the file ends before the %s", what);
    const char first = ds.file_buffer[p];
    // The token must open like a number at this very place; otherwise the scanner is not called,
    // so it cannot pass over a caption and take a number beyond it.
    const bool starts = (first >= '0' && first <= '9') || first == '-' || first == '+' || first == '.';
    // The scan moves a copy of the cursor, and ds.cpoint follows only after every check has
    // passed. `value`, however, may already be overwritten when false is returned.
    int64_t end = p;
    value = starts ? read_next_float(ds.file_buffer, end, ds.maxs) : 0.0;
    if (!starts || !number_token_whole(ds.file_buffer, ds.maxs, end)) {
        char seen[Seen_Capacity];
        Line_Text(ds, p, seen, sizeof seen);
        return Strict_Fault(ds, p, "\"%s\" where the %s should be", seen, what);
    }
    if (!Finite_Number(value)) return Strict_Fault(ds, p, "a number that is not finite in the %s", what);
    ds.cpoint = end;
    return true;
}

bool Strict_Float(Data_Set& ds, float& value, const char* what)
{
    // The local double leaves the caller's value untouched on failure.
    double v = 0;
    if (!Strict_Number(ds, v, what)) return false;
    value = static_cast<float>(v);
    return true;
}

bool Strict_Count(Data_Set& ds, int32_t& value, int32_t low, int32_t high, const char* what)
{
    // Taken before the read, since Strict_Number moves the cursor past the number and a range
    // fault should point in front of it.
    const int64_t at = Strict_Next_Text(ds, ds.cpoint);
    double v = 0;
    if (!Strict_Number(ds, v, what)) return false;
    // "3.0" is accepted as 3 and 2.5 is refused. Testing the range before the cast keeps the
    // conversion to int32_t defined.
    if (v != std::floor(v) || v < low || v > high) return Strict_Fault(ds, at, "the %s %g is out of range", what, v);
    value = static_cast<int32_t>(v);
    return true;
}

// Only the beginning of the line is compared and the rest is passed over. The cursor stops on the
// line end, which the next reader skips as blank.
bool Strict_Caption(Data_Set& ds, const char* caption, int64_t number)
{
    if (ds.text_fault.found) return false;
    const int64_t start = Strict_Next_Text(ds, ds.cpoint);
    if (start >= ds.maxs) return Strict_Fault(ds, start, "the file ends before \"%s\"", caption);
    int64_t end = start;
    while (end < ds.maxs && ds.file_buffer[end] != '\n' && ds.file_buffer[end] != '\r') ++end;
    const size_t length = std::strlen(caption);
    bool good = size_t(end - start) >= length && std::strncmp(ds.file_buffer + start, caption, length) == 0;
    if (good && number >= 0) {
        int64_t at = start + static_cast<int64_t>(length);
        while (at < end && ds.file_buffer[at] == ' ') ++at;
        long long n = 0;
        int64_t after = at;
        // Eighteen digits at most keep n within long long. All digits up to there are read, so for
        // caption number 2 a line numbered 21 is refused.
        while (after < end && after - at < 18 && ds.file_buffer[after] >= '0' && ds.file_buffer[after] <= '9')
            n = n * 10 + (ds.file_buffer[after++] - '0');
        // Without `after > at`, a caption lacking its number would leave n at 0 and pass for
        // number 0.
        good = after > at && n == number;
    }
    if (!good) {
        char expected[120];
        if (number >= 0)
            std::snprintf(expected, sizeof expected, "%s %lld", caption, static_cast<long long>(number));
        else
            std::snprintf(expected, sizeof expected, "%s", caption);
        const int shown = static_cast<int>(std::min<int64_t>(end - start, 40));
        return Strict_Fault(ds, start, "\"%.*s\" where \"%s\" should be", shown, ds.file_buffer + start, expected);
    }
    ds.cpoint = end;
    return true;
}

// Ignores a noted fault. The readers stop moving the cursor after one, so a loop that waits for
// this to turn true must also test their results.
bool Strict_Line_Is(const Data_Set& ds, const char* text)
{
    const int64_t start = Strict_Next_Text(ds, ds.cpoint);
    const size_t length = std::strlen(text);
    return start + int64_t(length) <= ds.maxs && std::strncmp(ds.file_buffer + start, text, length) == 0;
}

// Leaves the caption for Strict_Caption to consume. A table with one row too many is caught here,
// because the extra row stands where the caption should.
bool Strict_Caption_Follows(Data_Set& ds, const char* caption)
{
    if (ds.text_fault.found) return false;
    if (Strict_Line_Is(ds, caption)) return true;
    const int64_t at = Strict_Next_Text(ds, ds.cpoint);
    char seen[Seen_Capacity];
    Line_Text(ds, at, seen, sizeof seen);
    return Strict_Fault(ds, at, "\"%s\" where \"%s\" should be", seen, caption);
}
