// Key-phrase scanning of inversion-parameter text, shared by the file reader and the key
// readers that apply single settings of a parameter block embedded in another file.
//
// A key is searched for from the start of the text (case-sensitive, first occurrence); the
// rest of its line is skipped and the next number read, across line ends. A row with several
// values skips one more line before each further value. Internal to the parameter readers.
#pragma once
#include "core/data_set.h"
#include "core/rounding.h"
#include "core/text_out_line.h"
#include "core/text_scanners.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace parameter_keys {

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

    Key_Scan(const char* text_, int64_t length_, int line_length_, int report_, int* position, int height,
             Canvas* canvas_)
        : text(text_), length(length_), line_length(line_length_), report(report_), text_position(position),
          line_height(height), canvas(canvas_)
    {
        if (line_length < 1 || line_length > static_cast<int>(sizeof line)) line_length = sizeof line;
    }

    // Finds the key and skips the rest of its line; false when the key is absent.
    bool find(const char* key)
    {
        const size_t at = std::string_view(text, static_cast<size_t>(length)).find(key);
        if (at == std::string_view::npos) return false;
        cursor = static_cast<int64_t>(at);
        read_next_line(text, line, cursor, length, line_length);
        return true;
    }

    int next_int() { return read_next_int(text, cursor, length); }
    double next_float() { return read_next_float(text, cursor, length); }

    // Before a further value of the same row: skip the label line between the values.
    void skip_line()
    {
        line[0] = '\0';
        read_next_line(text, line, cursor, length, line_length);
    }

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

// Rows shared with the key readers; each changes nothing when its key is absent.
void row_damping_increase_depth(LS_Method& ls, Key_Scan& k);
void row_robust_data_constrain(LS_Method& ls, Key_Scan& k);
void row_robust_model_constrain(LS_Method& ls, Key_Scan& k);
void row_use_reference_model(LS_Method& ls, Key_Scan& k);
void row_reference_model_damping(LS_Method& ls, Key_Scan& k);
void row_same_reference_damping(LS_Method& ls, Key_Scan& k);
void row_zero_reference_ip(LS_Method& ls, Key_Scan& k);
void row_sequential_ip(Data_Set& ds, Key_Scan& k);
void row_user_reference_ip(Data_Set& ds, Key_Scan& k);

} // namespace parameter_keys
