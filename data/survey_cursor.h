// The shared read cursor of the survey readers: peeking, skipping and reading numbers.
//
// A section is looked at on a copy of the cursor (Peek_Line), so an absent optional section
// consumes nothing; a present section's label lines are skipped on the cursor itself. The
// number readers skip any text and line ends before a number. Number_Ahead tells a reader
// that the file has no number left, so that a cut-off file is refused instead of being
// read as zeros. Number_Token_Whole and Caption_Line_Between let a reader refuse numbers the
// scanners would take only in part, and captions standing where its numbers must.
#pragma once
#include "core/data_set.h"
#include "core/text_scanners.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdint>

// A byte between the numbers of a line: a blank, a control byte or a comma.
inline bool Separator(char c) { return static_cast<unsigned char>(c) <= ' ' || c == ','; }
inline bool Digit(char c) { return c >= '0' && c <= '9'; }
// A byte that ends a line of the file (CR LF and LF files alike).
inline bool Line_End(char c) { return c == '\n' || c == '\r'; }
// A byte a number can begin with.
inline bool Number_Start(char c) { return Digit(c) || c == '+' || c == '-' || c == '.'; }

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

// A number a survey reader takes must be finite in single precision, the precision most of
// the program computes in: a token beyond it (1e999, or -1e308 for a value kept as a float)
// is refused, never stored as an infinity.
inline bool Finite_Number(double value) { return std::isfinite(value) && std::fabs(value) <= FLT_MAX; }

// Reads the next number into `value`; false when it is too large to be taken.
inline bool Next_Finite(Data_Set& ds, double& value)
{
    value = Next_Float(ds);
    return Finite_Number(value);
}

// A number read whole: its token stands apart (blanks, control characters, a comma or the
// ends of the text on both sides) and is a decimal number throughout (sign, digits, one
// point, an "e" exponent with digits). "B0.851", "10s6", "93.937M11.94", "]0", "1e" or "1e+"
// are damaged numbers: the scanners would take a part of them and drop the rest. `end` is
// the byte after the token just read.
bool Number_Token_Whole(const Data_Set& ds, int64_t end);

// "The number %s at line %lld is damaged." for the damaged token that ends at byte `end`
// (with the characters joined to it).
void Describe_Damaged_Number(const Data_Set& ds, int64_t end, char* text, size_t capacity);

// The start of the first whole line after the line of byte `from` and before byte `to` that
// holds letters and no digit: a section's caption standing where numbers must stand (a count
// larger than the lines given). -1 when there is none. Text after the numbers on their own
// line is not looked at.
int64_t Caption_Line_Between(const Data_Set& ds, int64_t from, int64_t to);

// "Line %lld holds text where numbers must stand:\n%s" for the line that starts at `start`.
void Describe_Caption_Line(const Data_Set& ds, int64_t start, char* text, size_t capacity);

// "The number %s at line %lld is too large." for the number token that ends at byte `end`.
void Describe_Too_Large_Number(const Data_Set& ds, int64_t end, char* text, size_t capacity);

// Refuses that number in the reader's own box: the printf-style subject line, then the
// sentence above (caption as given; shown unless nbatch is 1, or always). Returns 1.
int Refuse_Too_Large_Number(const Data_Set& ds, bool always, const char* caption, int64_t end, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// Lines of numbers, for readers whose count of lines must match a count the file gives (data
// lines, point electrodes, topography points). A line of numbers begins, after blanks, with a
// number and holds at least `least` numbers; text after the numbers is allowed.
//
// The start of the next line after the line of byte `p` that holds anything (maxs when none).
int64_t Next_Line_Start(const Data_Set& ds, int64_t p);
// The position of the next byte that can start a number (maxs when none).
int64_t Next_Number_Position(const Data_Set& ds);
// The start of the line of byte `p`.
int64_t Line_Start(const Data_Set& ds, int64_t p);
// The number of numbers from `start` to the end of its line when, after blanks and commas, a
// number stands at `start`; else 0.
int32_t Numbers_On_Line(const Data_Set& ds, int64_t start);
// The lines of at least `least` numbers from the line of `start` on, one after another (lines
// holding nothing between them pass); `last` receives the start of the last one counted.
int32_t Count_Number_Lines(const Data_Set& ds, int64_t start, int32_t least, int64_t& last);
// True when no line end stands between bytes `start` and `end`: the numbers read between
// them stand on one line.
bool On_One_Line(const Data_Set& ds, int64_t start, int64_t end);
// The line that starts at `start`, cut at 120 characters, for a message.
void Line_Text(const Data_Set& ds, int64_t start, char* text, size_t capacity);
// 1 when the line that starts at `start` holds a digit, a comma and a digit in a row.
int Has_Decimal_Comma(const Data_Set& ds, int64_t start);
