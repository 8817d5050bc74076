// Key-phrase scanning of inversion-parameter text, shared by the file reader and the key
// readers that apply single settings of a parameter block embedded in another file.
//
// Every label line of the text belongs to at most one key: the longest key it begins with
// (after blanks), or, when it begins with none, the longest key it holds (keys that are the
// middle of the labels the program writes, "same reference"). A line that starts with a
// number is a value, never a label. A key's value is read from the first line it owns: the
// rest of that line is skipped and the next number read, across line ends, so a longer key
// that begins with a shorter key's text is never taken for the shorter one, and a key absent
// from the text is absent whatever other lines hold its words. A row with several values
// reads each further value from the line its own key owns; without one, from the line after
// the row's previous value, when no key owns the label line between them. Internal to the
// parameter readers.
#pragma once
#include "core/data_set.h"
#include "core/rounding.h"
#include "core/text_out_line.h"
#include "core/text_scanners.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

namespace parameter_keys {

// The position after the repeats of the caption line that holds `key_at` and ends at
// `line_end`: a caption given twice does not move the value that follows it.
inline int64_t Past_Repeated_Caption(const char* text, int64_t length, int64_t key_at, int64_t line_end)
{
    int64_t start = key_at;
    while (start > 0 && text[start - 1] != '\n' && text[start - 1] != '\r') --start;
    const std::string_view all(text, static_cast<size_t>(length));
    const std::string_view caption(text + start, static_cast<size_t>(line_end - start));
    for (;;) {
        int64_t p = line_end;
        while (p < length && static_cast<unsigned char>(text[p]) <= ' ' && text[p] != '\0') ++p;
        const int64_t end = p + static_cast<int64_t>(caption.size());
        if (all.compare(static_cast<size_t>(p), caption.size(), caption) != 0 ||
            (end < length && text[end] != '\n' && text[end] != '\r'))
            return line_end;
        line_end = end;
    }
}

// A key phrase, the kind of its value ('w' whole, 'd' decimal, 'T' a whole number whose
// label line, when it has none of its own, begins with "Ty": a group that older files end
// earlier) and its role in its row: 'f' the row's first value, 'a' the first value looked for
// only when the key before it is absent, 'n' a further value of the row.
struct Key_Values {
    const char* key;
    char kind;
    char role;
};

// Why a value of a parameter text was refused.
struct Value_Fault {
    const char* key = nullptr;
    int64_t position = 0; // byte offset of what stands where the value should be
    int64_t label = 0;    // byte offset of the key on its label line
    Number_Text_Reading reading = Number_Text_Number;
    bool missing = false;   // no value before the next label line or the end of the text
    bool too_large = false; // a number beyond the single-precision settings
    char seen[80] = {};
};

// The key that owns the line [start, end) of `text` among `keys`, with the offset of its
// text in `key_at`; nullptr when the line is no key's label.
const char* Line_Owner(const char* text, int64_t start, int64_t end, const std::vector<Key_Values>& keys,
                       int64_t& key_at);

// Where the value of `entry` is read: `cursor` past its label line (and the repeats of that
// caption), `label` the start of the key on it; `cursor` -1 when the value is absent.
// `previous_end` is where the row's previous value ended (-1 when it was absent, or for a
// first value); `line` receives the label line's rest.
struct Value_Place {
    int64_t cursor = -1;
    int64_t label = 0;
    int64_t again = -1; // the key on a later line it owns too (-1: none)
};
Value_Place Locate_Value(const char* text, int64_t length, const std::vector<Key_Values>& keys,
                         const Key_Values& entry, int64_t previous_end, char* line, int capacity);

struct Key_Scan;
// The report line of a key given on two label lines: both lines, and the two values.
void Note_Repeated_Label(Key_Scan& k, const Value_Place& place);

// Where a key search and its number reads stand, and where report lines go.
struct Key_Scan {
    const char* text;
    int64_t length;
    int line_length;
    int report;
    int* text_position;
    int line_height;
    Canvas* canvas;
    int64_t cursor = 0;
    char line[512] = {}; // rest of the key's line, or the line skipped last
    const char* key = nullptr; // the key found last
    std::vector<const char*> found; // every key found, in the order found
    // A first pass gathers the keys the rows look for, with the kinds of their values, finding
    // none, so that every value can be checked before any setting changes.
    bool gather = false;
    std::vector<Key_Values> keys;
    // The keys that compete for the label lines: those of every row of the reader. Without
    // them a key competes with itself only.
    const std::vector<Key_Values>* known = nullptr;
    bool row_found = false; // the row's previous value was read
    int32_t limited = 0; // values outside their range that were limited
    // A key whose label the text gives twice is read from its first one, which the report
    // says (the parameter-file reader's report only).
    bool say_repeats = false;

    Key_Scan(const char* text_, int64_t length_, int line_length_, int report_, int* position, int height,
             Canvas* canvas_)
        : text(text_), length(length_), line_length(line_length_), report(report_), text_position(position),
          line_height(height), canvas(canvas_)
    {
        if (line_length < 1 || line_length > static_cast<int>(sizeof line)) line_length = sizeof line;
    }

    // Finds the first value of a row and skips its label line; false when the key owns no line.
    bool find(const char* key_phrase, char kind = 'd') { return locate(key_phrase, kind, 'f'); }
    // The same for a key tried when the one before it was absent.
    bool find_else(const char* key_phrase, char kind = 'd') { return locate(key_phrase, kind, 'a'); }
    // A further value of the row: from its own label line, or the line after the previous value.
    bool find_next(const char* key_phrase, char kind = 'd') { return locate(key_phrase, kind, 'n'); }

    bool locate(const char* key_phrase, char kind, char role)
    {
        if (gather) {
            keys.push_back({key_phrase, kind, role});
            return false;
        }
        const Key_Values entry{key_phrase, kind, role};
        const std::vector<Key_Values> alone{entry};
        const Value_Place place = Locate_Value(text, length, known ? *known : alone, entry,
                                               role == 'n' && row_found ? cursor : -1, line, line_length);
        row_found = place.cursor >= 0;
        if (!row_found) return false;
        key = key_phrase;
        found.push_back(key_phrase);
        cursor = place.cursor;
        if (say_repeats && place.again >= 0) Note_Repeated_Label(*this, place);
        return true;
    }

    int next_int() { return read_next_int(text, cursor, length); }
    double next_float() { return read_next_float(text, cursor, length); }
    // The number token read last, as the file gives it.
    std::string_view last_token() const
    {
        const int64_t start = number_token_start(text, cursor);
        return std::string_view(text + start, static_cast<size_t>(cursor - start));
    }

    float limit(double value, double low, double high);
    int limit(int value, int low, int high);
    int flag(int value);
    // A value with a lower bound only.
    float at_least(double value, double low);
    // A value of a row that maps the numbers it does not take to one it does.
    int changed(int value, int used);
    void note_limited(double value, double used, double low, double high);
    void note(const char* what, double value, double used);

    void say(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        if (!report) return;
        char message[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(message, sizeof message, format, args);
        va_end(args);
        int dummy = 0;
        Display_Text_If(report, text_position ? *text_position : dummy, line_height, message, canvas);
    }
};

inline int flag01(int value)
{
    clamp_flag01(value);
    return value;
}

inline float range(double value, double low, double high)
{
    return static_cast<float>(clamp_double(value, high, low));
}

inline int range(int value, int low, int high)
{
    Set_Allowed_Range(value, low, high);
    return value;
}

// The clamps of the rows that read a value from the file: a value outside its range is limited
// to it and said in the read report, with the key, never changed in silence.
inline void Key_Scan::note(const char* what, double value, double used)
{
    ++limited;
    const std::string_view token = last_token();
    char as_read[Number_Token_Max + 1];
    if (token.empty()) std::snprintf(as_read, sizeof as_read, "%g", value);
    else std::snprintf(as_read, sizeof as_read, "%.*s", static_cast<int>(token.size()), token.data());
    say("%s: %s in the file %s; %g is used.", key ? key : "", as_read, what, used);
}

inline void Key_Scan::note_limited(double value, double used, double low, double high)
{
    char what[96];
    std::snprintf(what, sizeof what, "is outside %g to %g", low, high);
    note(what, value, used);
}

inline float Key_Scan::at_least(double value, double low)
{
    const float used = static_cast<float>(value < low ? low : value);
    if (value < low) {
        char what[64];
        std::snprintf(what, sizeof what, "is below %g", low);
        note(what, value, used);
    }
    return used;
}

inline int Key_Scan::changed(int value, int used)
{
    if (used != value) note("is not one of its values", value, used);
    return used;
}

inline float Key_Scan::limit(double value, double low, double high)
{
    const float used = range(value, low, high);
    if (double(used) != value && static_cast<float>(value) != used) note_limited(value, used, low, high);
    return used;
}

inline int Key_Scan::limit(int value, int low, int high)
{
    const int used = range(value, low, high);
    if (used != value) note_limited(value, used, low, high);
    return used;
}

inline int Key_Scan::flag(int value)
{
    const int used = flag01(value);
    if (used != value) note_limited(value, used, 0, 1);
    return used;
}

// The first value of `keys` that is not one number where the rows read it: missing (the
// next label line or the end of the text stands there), a word, "nan", text joined to the
// number ("0.3x", "0.15,"), a decimal comma ("0,15"), a fraction where the key takes a whole
// number, or a number beyond the single-precision settings. Text apart from the value after
// a blank (a note, further fields) is allowed. False when every value reads; `fault` says
// which, where and why.
bool First_Value_Fault(const char* text, int64_t length, const std::vector<Key_Values>& keys, Value_Fault& fault);

// The sentence of the format-error box for `fault`, whose value stands at line `line` and
// whose key at line `label_line`.
void Describe_Value_Fault(const Value_Fault& fault, int64_t line, int64_t label_line, char* out, size_t capacity);

// Rows shared with the key readers; each changes nothing when its key is absent.
void row_damping_increase_depth(LS_Method& ls, Key_Scan& k);
void row_robust_data_constrain(LS_Method& ls, Key_Scan& k);
void row_robust_model_constrain(LS_Method& ls, Key_Scan& k);
void row_use_reference_model(LS_Method& ls, Key_Scan& k);
void row_reference_model_damping(LS_Method& ls, Key_Scan& k);
void row_same_reference_damping(LS_Method& ls, Key_Scan& k);
void row_zero_reference_ip(LS_Method& ls, Key_Scan& k);
void row_sequential_ip(LS_Method& ls, Key_Scan& k);
void row_user_reference_ip(float& ip_user_set, Key_Scan& k);

} // namespace parameter_keys
