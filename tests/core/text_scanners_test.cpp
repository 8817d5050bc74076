/*
 * Runs cursor-driven text scanners over small in-memory buffers and checks both the value a call
 * returns and where it leaves the cursor. A table of cases goes through one loop that picks the
 * scanner by an enum. A second test passes one cursor through a whole sequence of calls, so that a
 * read starts where the last one stopped. The substring and trimming helpers work on terminated
 * strings without a cursor and have their own test.
 */
#include "core/text_scanners.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum class Scan { Line, Int, Float, Flag };

struct Scanner_Case {
    const char* name;
    std::string text;
    Scan scan;
    int64_t start;
    // A limit of 10 keeps 9 characters, as the terminator takes the last place; the cursor still
    // runs on to the end of the line, 30 in that row.
    int limit;           // line scanner only
    // A double holds INT_MAX and INT_MIN exactly, so the integer rows lose nothing when the test
    // casts this back to int.
    double value;        // number scanners: the result; line scanner: the count kept
    int64_t cursor;      // cursor afterwards
    std::string line;    // line scanner: the text kept
    int missing;         // flag scanner: the flag
};

// Longer than the 80 characters a number token may have: a read from 0 takes 80 ones and stops
// there, and a read from 80 takes the other 20 as a new number. It must stay above the table,
// which copies it during start-up in order of definition.
const std::string hundred_digits(100, '1');

// One dense table of the cursor rules every reader depends on: what is skipped, what a
// number token runs over, where the cursor stops, and the end of the buffer.
const std::vector<Scanner_Case> scanner_cases = {
    {"float skips blanks, stops on comma", "  12.5E-3, 7", Scan::Float, 0, 0, 0.0125, 9, "", 0},
    {"float continues after comma", "  12.5E-3, 7", Scan::Float, 9, 0, 7.0, 12, "", 0},
    {"float skips words and CR LF", "abc\r\n-4.25e+2\r\nx", Scan::Float, 0, 0, -425.0, 13, "", 0},
    {"float D exponent stays in token", "1.5D3 x", Scan::Float, 0, 0, 1.5, 5, "", 0},
    {"float sign run is one token", "3-4 x", Scan::Float, 0, 0, 3.0, 3, "", 0},
    {"float second point ends value", "1.2.3 x", Scan::Float, 0, 0, 1.2, 5, "", 0},
    {"float leading plus", "+5 x", Scan::Float, 0, 0, 5.0, 2, "", 0},
    {"float plus minus is no number", "+-5 x", Scan::Float, 0, 0, 0.0, 3, "", 0},
    {"float leading point", "-.5 x", Scan::Float, 0, 0, -0.5, 3, "", 0},
    {"float lone point", ". 3", Scan::Float, 0, 0, 0.0, 1, "", 0},
    {"float overflow is infinite", "1e999 x", Scan::Float, 0, 0, HUGE_VAL, 5, "", 0},
    {"float negative overflow", "-1e999 x", Scan::Float, 0, 0, -HUGE_VAL, 6, "", 0},
    {"float underflow is zero", "1e-999 x", Scan::Float, 0, 0, 0.0, 6, "", 0},
    {"float small mantissa overflows", "0.01e311 x", Scan::Float, 0, 0, HUGE_VAL, 8, "", 0},
    {"float large mantissa overflows", "1000e306 x", Scan::Float, 0, 0, HUGE_VAL, 8, "", 0},
    {"float large mantissa underflows", "100e-330 x", Scan::Float, 0, 0, 0.0, 8, "", 0},
    {"float near the top of the range", "0.0001e312 x", Scan::Float, 0, 0, 1e308, 10, "", 0},
    {"float no number before end", "abc xyz", Scan::Float, 0, 0, 0.0, 7, "", 0},
    {"float cursor on last byte", "12", Scan::Float, 1, 0, 0.0, 1, "", 0},
    {"float cursor past end", "12", Scan::Float, 5, 0, 0.0, 5, "", 0},
    {"float token capped at 80", hundred_digits, Scan::Float, 0, 0, 1.1111111111111111e79, 80, "", 0},
    {"float rest of long token", hundred_digits + " ", Scan::Float, 80, 0, 11111111111111111111.0, 100, "", 0},
    {"int stops at point", "12.7 x", Scan::Int, 0, 0, 12, 4, "", 0},
    {"int stops at exponent", "1.5e3 x", Scan::Int, 0, 0, 1, 5, "", 0},
    {"int negative before comma", "a -42,", Scan::Int, 0, 0, -42, 5, "", 0},
    {"int leading point is zero", ".5 x", Scan::Int, 0, 0, 0, 2, "", 0},
    {"int largest", "2147483647 x", Scan::Int, 0, 0, INT_MAX, 10, "", 0},
    {"int smallest", "-2147483648 x", Scan::Int, 0, 0, INT_MIN, 11, "", 0},
    {"int overlong run clamps high", "99999999999999999999 x", Scan::Int, 0, 0, INT_MAX, 20, "", 0},
    {"int overlong run clamps low", "-99999999999 x", Scan::Int, 0, 0, INT_MIN, 12, "", 0},
    {"int across LF lines", "n\nm\n 8\n", Scan::Int, 0, 0, 8, 6, "", 0},
    {"flag lone asterisk", "* 3.0", Scan::Flag, 0, 0, 0.901, 1, "", 1},
    {"flag value after asterisk", "* 3.0", Scan::Flag, 1, 0, 3.0, 5, "", 0},
    {"flag asterisk inside token", "3.0* 2", Scan::Flag, 0, 0, 0.901, 4, "", 1},
    {"flag plain value", "ab 2.5\r\n", Scan::Flag, 0, 0, 2.5, 6, "", 0},
    {"flag no number", "abc", Scan::Flag, 0, 0, 0.0, 3, "", 0},
    {"line skips CR LF and blanks", "\r\n\r\n  Title line\r\nnext", Scan::Line, 0, 260, 10, 16, "Title line", 0},
    {"line after CR LF", "Title\r\nnext line\r\n", Scan::Line, 5, 260, 9, 16, "next line", 0},
    {"line LF only", "a b\nc", Scan::Line, 0, 260, 3, 3, "a b", 0},
    {"line keeps tabs inside", "a\tb\n", Scan::Line, 0, 260, 3, 3, "a\tb", 0},
    {"line cut at limit", "123456789012345678901234567890\nx", Scan::Line, 0, 10, 9, 30, "123456789", 0},
    {"line drops leading high byte", "\xE9t\xE9 x\n", Scan::Line, 0, 260, 4, 5, "t\xE9 x", 0},
    {"line of blanks to the end", " \t  ", Scan::Line, 0, 260, 0, 4, "", 0},
    {"line cursor on last byte", "ab", Scan::Line, 1, 260, 0, 1, "", 0},
    {"line without end", "  last", Scan::Line, 0, 260, 4, 6, "last", 0},
};

} // namespace

TEST(TextScanners, CursorRulesTable)
{
    for (const Scanner_Case& c : scanner_cases) {
        SCOPED_TRACE(c.name);
        const int64_t len = static_cast<int64_t>(c.text.size());
        int64_t cursor = c.start;
        switch (c.scan) {
        case Scan::Line: {
            char line[300];
            // Rows that expect an empty line pass only if the scanner writes the terminator
            // itself, which a buffer empty from the start would hide.
            strcpy(line, "garbage");
            const int kept = read_next_line(c.text.data(), line, cursor, len, c.limit);
            EXPECT_EQ(kept, static_cast<int>(c.value));
            EXPECT_EQ(std::string(line), c.line);
            break;
        }
        case Scan::Int:
            EXPECT_EQ(read_next_int(c.text.data(), cursor, len), static_cast<int>(c.value));
            break;
        case Scan::Float: {
            const double v = read_next_float(c.text.data(), cursor, len);
            // The difference of two infinities is NaN, so a tolerance cannot judge the overflow
            // rows; they must match exactly, sign included.
            if (std::isinf(c.value)) {
                EXPECT_EQ(v, c.value);
            } else {
                // The tolerance scales with the expected value and is a few units in the last
                // place. For an expected 0 it is 0, so a token without a number must give exactly
                // zero.
                EXPECT_NEAR(v, c.value, std::fabs(c.value) * 1e-15);
            }
            break;
        }
        case Scan::Flag: {
            // Neither 0 nor 1, so a row that expects 0 shows that the scanner clears the flag as
            // well as sets it.
            int missing = 7;
            // The last argument is returned in place of a number when the token holds an asterisk,
            // even after digits: "3.0* 2" gives 0.901 and leaves the cursor at 4.
            EXPECT_DOUBLE_EQ(read_next_number_flag(c.text.data(), cursor, len, missing, 0.901),
                             c.value);
            EXPECT_EQ(missing, c.missing);
            break;
        }
        }
        EXPECT_EQ(cursor, c.cursor);
    }
}

// The same small file read by the same sequence of calls gives the same values whether its
// lines end in CR LF or LF.
TEST(TextScanners, CrLfAndLfFilesReadAlike)
{
    const std::string lf = "Survey title\n\n2.5\n  Type of measurement\n0\n3\n1 10.5 *\n";
    std::string crlf;
    for (char c : lf) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    auto read = [](const std::string& text) {
        std::vector<std::string> out;
        int64_t cursor = 0;
        const int64_t len = static_cast<int64_t>(text.size());
        char line[260];
        read_next_line(text.data(), line, cursor, len, 260);
        out.push_back(line);
        out.push_back(std::to_string(read_next_float(text.data(), cursor, len)));
        // Reads ahead on a copy of the cursor: the caption is seen here and read again below from
        // the same place, as the real cursor has not moved.
        int64_t peek = cursor;
        read_next_line(text.data(), line, peek, len, 260);
        out.push_back(line);
        read_next_line(text.data(), line, cursor, len, 260);
        out.push_back(std::to_string(read_next_int(text.data(), cursor, len)));
        out.push_back(std::to_string(read_next_int(text.data(), cursor, len)));
        // The last line is "1 10.5 *": this takes the 1, the next call 10.5, and the one after it
        // the asterisk, which gives the substitute 9 and sets the flag.
        out.push_back(std::to_string(read_next_float(text.data(), cursor, len)));
        int missing = 0;
        out.push_back(std::to_string(read_next_number_flag(text.data(), cursor, len, missing, 9)));
        out.push_back(std::to_string(read_next_number_flag(text.data(), cursor, len, missing, 9)));
        out.push_back(std::to_string(missing));
        out.push_back(std::to_string(read_next_line(text.data(), line, cursor, len, 260)));
        return out;
    };
    const std::vector<std::string> expected = {
        "Survey title", "2.500000", "Type of measurement", "0", "3", "1.000000",
        "10.500000", "9.000000", "1", "0"};
    EXPECT_EQ(read(lf), expected);
    EXPECT_EQ(read(crlf), expected);
}

TEST(TextScanners, ContainsAndTrim)
{
    EXPECT_EQ(contains_text("Inversion settings", "Inversion"), 1);
    EXPECT_EQ(contains_text("inversion settings", "Inversion"), 0);

    struct Trim_Case {
        const char* in;
        const char* leading;
        const char* trailing;
    };
    // The leading trim removes spaces but stops at a tab, so "\tab " comes through it unchanged. A
    // string of spaces alone becomes empty from either side.
    const Trim_Case cases[] = {
        {"  ab c  ", "ab c  ", "  ab c"},
        {"\tab ", "\tab ", "\tab"},
        {"    ", "", ""},
        {"", "", ""},
    };
    for (const Trim_Case& c : cases) {
        SCOPED_TRACE(c.in);
        // Both functions change the string in place, so each gets its own copy; a new case must
        // fit in 32 bytes with its terminator.
        char a[32], b[32];
        strcpy(a, c.in);
        strcpy(b, c.in);
        EXPECT_EQ(trim_leading_blanks(a), static_cast<int>(strlen(c.leading)));
        EXPECT_STREQ(a, c.leading);
        EXPECT_EQ(trim_trailing_blanks(b), static_cast<int>(strlen(c.trailing)));
        EXPECT_STREQ(b, c.trailing);
    }
}
