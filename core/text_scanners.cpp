// Cursor scanners over a text file held whole in memory, and small in-place text edits.
#include "core/text_scanners.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Reads numbers and lines from a text buffer by moving a caller's cursor, and judges whether a
// piece of text is a proper number. The number scanners skip to a possible start, copy a token
// into a local array and convert that, so conversion works on terminated text though the buffer
// need not be. They are lenient and take what they can, while the whole-number and token checks
// are strict and look at the same bytes again. The only state carried between calls is the cursor.
bool Is_Number_Start(char c)
{
    return c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9');
}

bool Is_Number_Char(char c)
{
    // Signs and points count anywhere in a token, not just at its start: "10-20" is taken as one
    // token, of which the conversions use the 10.
    return Is_Number_Start(c) || c == 'D' || c == 'E' || c == 'd' || c == 'e';
}

// Copies the number token at the cursor (at most Number_Token_Max characters) into `token`,
// zero-terminated, and advances the cursor past it. With `asterisks` the token also runs
// over "*" and `missing` reports whether one was met.
int Take_Token(const char* buffer, int64_t& cursor, int64_t len, char* token, bool asterisks,
               int* missing)
{
    int count = 0;
    // The count limit leaves room for the terminating zero, so the token array must hold
    // Number_Token_Max + 1 characters.
    while (cursor < len && count < Number_Token_Max) {
        const char c = buffer[cursor];
        // The missing pointer is written only when asterisks is set, which is why callers that
        // pass false may give a null pointer.
        if (asterisks && c == '*') {
            *missing = 1;
        } else if (!Is_Number_Char(c)) {
            break;
        }
        token[count++] = c;
        ++cursor;
    }
    token[count] = '\0';
    return count;
}

// Skips to the next byte that can start a number (or an asterisk); false at the end.
bool Skip_To_Number(const char* buffer, int64_t& cursor, int64_t len, bool asterisks)
{
    while (cursor < len) {
        const char c = buffer[cursor];
        // Letters do not start a number, not even "e", but a digit inside a word does: from
        // "B0.851" the scan stops at the 0.
        if (Is_Number_Start(c) || (asterisks && c == '*')) return true;
        ++cursor;
    }
    return false;
}

// When the decimal conversion finds the value beyond the double range, it tells overflow
// from underflow by the decimal order of magnitude of the token.
double Out_Of_Range_Value(const char* text, bool negative)
{
    const char* p = text;
    // Order is the place of the first non-zero digit relative to the point: "123" gives 3 and
    // "0.001" gives -2. The exponent is added to it, so "1e400" ends at 401 and becomes infinity,
    // while "1e-400" ends at -399 and becomes 0.
    int64_t order = 0;
    bool seen_nonzero = false;
    bool after_point = false;
    for (; (*p >= '0' && *p <= '9') || *p == '.'; ++p) {
        if (*p == '.') {
            after_point = true;
        } else if (!seen_nonzero) {
            if (*p != '0') {
                seen_nonzero = true;
                if (!after_point) order = 1;
            } else if (after_point) {
                --order;
            }
        } else if (!after_point) {
            ++order;
        }
    }
    if ((*p == 'e' || *p == 'E')) {
        ++p;
        bool exponent_negative = false;
        if (*p == '+' || *p == '-') exponent_negative = (*p++ == '-');
        int64_t exponent = 0;
        for (; *p >= '0' && *p <= '9'; ++p) {
            // Digits past this bound are read but no longer added, which keeps a long exponent
            // from overflowing the integer.
            if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
        }
        order += exponent_negative ? -exponent : exponent;
    }
    const double magnitude = order > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -magnitude : magnitude;
}

} // namespace

double Convert_Decimal(const char* token)
{
    const char* p = token;
    // std::from_chars does not accept a leading plus, so it is stepped over here. Without the test
    // for a second sign, "+-5" would then read as -5.
    if (*p == '+') {
        ++p;
        if (*p == '+' || *p == '-') return 0.0; // a second sign is not a number
    }
    const char* end = p + std::strlen(p);
    double value = 0.0;
    const auto result = std::from_chars(p, end, value, std::chars_format::general);
    // std::from_chars leaves value unchanged in this case and does not say in which direction the
    // range was left, so the text is examined again without its minus sign.
    if (result.ec == std::errc::result_out_of_range) {
        const bool negative = (*p == '-');
        return Out_Of_Range_Value(negative ? p + 1 : p, negative);
    }
    if (result.ec != std::errc()) return 0.0;
    return value;
}

namespace {

// The standard decimal integer conversion: optional sign, then digits; clamped to int32.
int Convert_Integer(const char* token)
{
    const char* p = token;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    int64_t value = 0;
    // The negative side reaches one further, 2147483648 against 2147483647. Testing after each
    // digit keeps the 64-bit value small: "-3000000000" passes the limit at its last digit and
    // gives -2147483648.
    const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int>::min())
                                   : std::numeric_limits<int>::max();
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > limit) { // an over-long digit run stays at the bound
            value = limit;
            break;
        }
    }
    return static_cast<int>(negative ? -value : value);
}

} // namespace

int read_next_line(const char* buffer, char* text, int64_t& cursor, int64_t len, int limit)
{
    if (limit >= 1) text[0] = '\0';
    if (cursor >= len - 1) return 0;
    // Bytes of 128 and above count as control bytes here (signed char): a leading
    // Latin-1 letter is dropped with the blanks.
    while (cursor < len && static_cast<signed char>(buffer[cursor]) <= 32) ++cursor;
    int kept = 0;
    // Stops on the line end without taking it. The skip at the start of the next call passes it
    // together with any blank lines, so a blank line between two others is not reported.
    while (cursor < len && buffer[cursor] != '\n' && buffer[cursor] != '\r') {
        if (kept < limit - 1) text[kept++] = buffer[cursor];
        ++cursor;
    }
    if (limit >= 1) text[kept] = '\0';
    return kept;
}

int read_next_int(const char* buffer, int64_t& cursor, int64_t len)
{
    if (cursor >= len - 1) return 0;
    if (!Skip_To_Number(buffer, cursor, len, false)) return 0;
    char token[Number_Token_Max + 1];
    // Takes the whole token even though the conversion may stop early: after "12.7" gives 12, the
    // ".7" is not met as the next number.
    Take_Token(buffer, cursor, len, token, false, nullptr);
    return Convert_Integer(token);
}

double read_next_float(const char* buffer, int64_t& cursor, int64_t len)
{
    if (cursor >= len - 1) return 0.0;
    if (!Skip_To_Number(buffer, cursor, len, false)) return 0.0;
    char token[Number_Token_Max + 1];
    Take_Token(buffer, cursor, len, token, false, nullptr);
    return Convert_Decimal(token);
}

double read_next_number_flag(const char* buffer, int64_t& cursor, int64_t len, int& missing,
                             double default_value)
{
    // Cleared before the early returns, so at the end of the buffer the caller gets 0.0 with
    // missing at 0, not the default value.
    missing = 0;
    if (cursor >= len - 1) return 0.0;
    if (!Skip_To_Number(buffer, cursor, len, true)) return 0.0;
    char token[Number_Token_Max + 1];
    Take_Token(buffer, cursor, len, token, true, &missing);
    // One asterisk anywhere voids the token: "5*" gives the default value and the 5 is dropped,
    // with the cursor already past both.
    if (missing) return default_value;
    return Convert_Decimal(token);
}

int64_t number_token_start(const char* buffer, int64_t end)
{
    int64_t start = end;
    // Walks back over the characters a scanner could have taken, asterisks included. In "x=1.5"
    // with end at 5 it stops at the "=" and returns 2.
    while (start > 0 && end - start < Number_Token_Max && (Is_Number_Char(buffer[start - 1]) || buffer[start - 1] == '*'))
        --start;
    return start;
}

bool decimal_number_text(const char* b, int64_t start, int64_t end)
{
    // The bound is tested before the byte is read, so nothing at or beyond end is touched.
    auto digit = [&](int64_t i) { return i < end && b[i] >= '0' && b[i] <= '9'; };
    int64_t i = start;
    if (i < end && (b[i] == '+' || b[i] == '-')) ++i;
    // Digits before and after the point share one count, so "5." and ".5" pass and a lone "."
    // fails.
    int digits = 0;
    while (digit(i)) ++i, ++digits;
    if (i < end && b[i] == '.') {
        ++i;
        while (digit(i)) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < end && (b[i] == 'e' || b[i] == 'E')) {
        ++i;
        if (i < end && (b[i] == '+' || b[i] == '-')) ++i;
        int exponent = 0;
        while (digit(i)) ++i, ++exponent;
        if (exponent == 0) return false;
    }
    return i == end;
}

Number_Text_Reading read_number_text(const char* b, int64_t start, int64_t end, bool whole, double& value)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (start < end && blank(b[start])) ++start;
    while (end > start && blank(b[end - 1])) --end;
    if (!decimal_number_text(b, start, end)) {
        // One comma standing where the point would be, with digits on both sides of it.
        const char* comma = static_cast<const char*>(std::memchr(b + start, ',', static_cast<size_t>(end - start)));
        if (!comma || std::memchr(b + start, '.', static_cast<size_t>(end - start))) return Number_Text_Not_A_Number;
        const int64_t at = comma - b;
        const bool digits_around = at > start && b[at - 1] >= '0' && b[at - 1] <= '9' && at + 1 < end &&
                                   b[at + 1] >= '0' && b[at + 1] <= '9';
        // The comma is replaced in a copy, and the caller's text and value stay as they were.
        // "0,25" passes as "0.25"; in "1,234,5" the second comma remains and the text is refused.
        std::string pointed(b + start, static_cast<size_t>(end - start));
        pointed[static_cast<size_t>(at - start)] = '.';
        return digits_around && decimal_number_text(pointed.data(), 0, static_cast<int64_t>(pointed.size()))
                   ? Number_Text_Decimal_Comma
                   : Number_Text_Not_A_Number;
    }
    const std::string token(b + start, static_cast<size_t>(end - start));
    // Set before the whole-number test, so "2.7" with whole asked for returns
    // Number_Text_Not_Whole and still leaves 2.7 in value.
    value = Convert_Decimal(token.c_str());
    if (!whole) return Number_Text_Number;
    size_t i = token[0] == '+' || token[0] == '-' ? 1 : 0;
    while (i < token.size() && token[i] >= '0' && token[i] <= '9') ++i;
    if (i < token.size() && token[i] == '.') {
        ++i;
        while (i < token.size() && token[i] == '0') ++i;
    }
    return i == token.size() ? Number_Text_Number : Number_Text_Not_Whole;
}

bool number_token_whole(const char* b, int64_t len, int64_t end)
{
    // With no buffer, or an end outside it, there is no token to judge, and the answer is true.
    if (!b || end <= 0 || end > len) return true;
    auto separator = [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == ','; };
    const int64_t start = number_token_start(b, end);
    // A run longer than Number_Token_Max also fails here, because the byte before the found start
    // is then still a number character.
    if (start > 0 && !separator(b[start - 1])) return false;
    if (end < len && !separator(b[end])) return false;
    return decimal_number_text(b, start, end);
}

int contains_text(const char* text, const char* key)
{
    return std::strstr(text, key) != nullptr ? 1 : 0;
}

int trim_leading_blanks(char* text)
{
    size_t first = 0;
    while (text[first] == ' ') ++first;
    const size_t length = std::strlen(text + first);
    // The extra byte moves the terminating zero too, and memmove is needed because the two ranges
    // can overlap. Text of spaces alone becomes empty and gives 0.
    if (first > 0) std::memmove(text, text + first, length + 1);
    return static_cast<int>(length);
}

int trim_trailing_blanks(char* text)
{
    size_t length = std::strlen(text);
    while (length > 0 && text[length - 1] == ' ') --length;
    text[length] = '\0';
    return static_cast<int>(length);
}
