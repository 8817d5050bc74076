// The shared read cursor of the survey readers: peeking, skipping and reading numbers.
//
// A section is looked at on a copy of the cursor (Peek_Line), so an absent optional section
// consumes nothing; a present section's label lines are skipped on the cursor itself. The
// number readers skip any text and line ends before a number. Number_Ahead tells a reader
// that the file has no number left, so that a cut-off file is refused instead of being
// read as zeros.
#pragma once
#include "core/data_set.h"
#include "core/text_scanners.h"

#include <cctype>
#include <cstdint>

// The next non-empty line, without moving the cursor; `text` has room for 260 characters.
inline int Peek_Line(const Data_Set& ds, char* text)
{
    int64_t copy = ds.cpoint;
    return read_next_line(ds.file_buffer, text, copy, ds.maxs, ds.max_line_length);
}

// Consumes the next non-empty line (or the rest of the present one).
inline void Skip_Line(Data_Set& ds)
{
    char text[1024];
    read_next_line(ds.file_buffer, text, ds.cpoint, ds.maxs, ds.max_line_length < 1024 ? ds.max_line_length : 1024);
}

// 1 when the first or second character of a label line is the letter (either case).
inline int starts_near(const char* text, char letter)
{
    auto upper = [](char c) { return std::toupper(static_cast<unsigned char>(c)); };
    return upper(text[0]) == letter || (text[0] && upper(text[1]) == letter);
}

inline int Next_Int(Data_Set& ds) { return read_next_int(ds.file_buffer, ds.cpoint, ds.maxs); }
inline double Next_Float(Data_Set& ds) { return read_next_float(ds.file_buffer, ds.cpoint, ds.maxs); }

// 1 when a number starts somewhere after the cursor.
int Number_Ahead(const Data_Set& ds);

// Refuses a section that the file ends in: "The data file ends at line %d before the %s is
// complete." (caption "File format error"), shown unless nbatch is 1. Returns 1.
int Refuse_Truncated(const Data_Set& ds, const char* what);
