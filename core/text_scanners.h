// Cursor scanners over a text file held whole in memory, and small in-place text edits.
//
// A reader keeps the buffer, its length and a 64-bit cursor; each scanner starts at the
// cursor and leaves it just after what it consumed. The buffer need not be zero-terminated.
// The scanners never fail: at the end of the buffer they return 0 (or the empty line) and
// the caller recognises the end by the cursor. Text that is not a number is skipped
// silently, across line ends, so a number scanner takes the first number it meets.
//
// Number tokens start with "+", "-", "." or a digit and run over those characters and the
// letters D, E, d, e, at most 80 characters; a longer run is taken up by the next call.
// Line ends may be LF or CR LF: both CR and LF end a line, and the line scanner skips any
// line-end bytes before the next line.
#pragma once
#include <cstdint>

// Longest number token a scanner takes in one call.
constexpr int Number_Token_Max = 80;

// Skips blanks, control characters and bytes of 128 and above, then copies the line up to
// CR, LF or the end of the buffer into `text`, keeping at most `limit` - 1 characters (the
// rest of a longer line is consumed) and zero-terminating it. The cursor is left on the line
// end. Returns the number of characters kept; 0 and the cursor unmoved when the cursor is at
// or beyond `len` - 1. A `limit` below 1 keeps nothing and writes nothing.
int read_next_line(const char* buffer, char* text, int64_t& cursor, int64_t len, int limit);

// Next number token converted as a decimal integer: the digits after an optional sign, up to
// the first other character ("12.7" gives 12, "1.5e3" gives 1). A digit run beyond the int32
// range is clamped to it. 0 when no number is left.
int read_next_int(const char* buffer, int64_t& cursor, int64_t len);

// Next number token converted as a decimal floating-point value, independent of the process
// locale ("1.5D3" gives 1.5: the D exponent is not a decimal exponent). 0 when none is left.
double read_next_float(const char* buffer, int64_t& cursor, int64_t len);

// As read_next_float, but an asterisk before or inside the token marks a missing value: the
// token then runs over number characters and asterisks, `missing` is set to 1 and the
// result is `default_value`. `missing` is 0 otherwise.
double read_next_number_flag(const char* buffer, int64_t& cursor, int64_t len, int& missing,
                             double default_value);

// The standard decimal conversion of a number token ("1.5", "-2e-3"), whatever the process
// locale says (a desktop may switch LC_NUMERIC, which would make the C conversion expect a
// comma): 0 for what is not a number, 0 below the double range and infinity above it.
double Convert_Decimal(const char* token);

// Start of the number token that ends at `end` (the characters a number scanner takes, back
// to at most Number_Token_Max of them): for naming a number just read.
int64_t number_token_start(const char* buffer, int64_t end);

// True when the bytes [start, end) are a decimal number throughout: sign, digits, one point,
// an "e" exponent with digits.
bool decimal_number_text(const char* buffer, int64_t start, int64_t end);

// How a value written or typed as text reads when it must be one number throughout.
enum Number_Text_Reading {
    Number_Text_Number,        // a decimal number, whole when a whole number is asked for
    Number_Text_Not_A_Number,  // empty, a word, trailing text, "nan", "1.5D3" ...
    Number_Text_Decimal_Comma, // "0,25": a number once its comma is a point
    Number_Text_Not_Whole,     // "2.7" (or "1e1") where a whole number is asked for
};

// Reads the bytes [start, end), blanks around them allowed, as one decimal number with the
// standard conversion (Convert_Decimal). A whole number is a sign and digits, with at most a
// point and zeros after them ("3.0"). `value` gets the number when it reads as one.
Number_Text_Reading read_number_text(const char* text, int64_t start, int64_t end, bool whole, double& value);

// True when the number token that ends at `end` stands apart (blanks, control characters, a
// comma or the ends of the text on both sides) and is a decimal number throughout: sign,
// digits, one point, an "e" exponent with digits. "B0.851", "10s6", "1.5D3", "1e" or "1e+"
// are damaged numbers, of which a scanner would take a part and drop the rest.
bool number_token_whole(const char* buffer, int64_t len, int64_t end);

// 1 when `key` occurs anywhere in `text`, else 0.
int contains_text(const char* text, const char* key);

// Remove leading, resp. trailing, spaces (not tabs) in place; return the new length.
int trim_leading_blanks(char* text);
int trim_trailing_blanks(char* text);
