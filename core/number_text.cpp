// Number formats of the program's text output.
#include "core/number_text.h"

#include "core/rounding.h"

#include <algorithm>
#include <cmath>

// Turns single values into text, either in a caller's buffer or straight into an open file. The
// buffer formatters write at most Value_Text_Capacity characters, terminating zero included, and
// return the pointer they were given, so a call can stand as an argument of another print. Where
// the format follows the magnitude, the absolute value picks it and the signed value is printed.
// Zero is tested ahead of the small values, which would otherwise give it an exponent.
char* format_value_text(char* text, float x)
{
    const float a = std::fabs(x);
    if (a == 0.0f) {
        std::snprintf(text, Value_Text_Capacity, "0.0");
    } else if (a > 1000000.0f) {
        std::snprintf(text, Value_Text_Capacity, "%11.3e", x);
    } else if (a >= 10000.0f) {
        std::snprintf(text, Value_Text_Capacity, "%d", round_float(x));
    } else if (a >= 100.0f) {
        std::snprintf(text, Value_Text_Capacity, "%.1f", x);
    } else if (a >= 10.0f) {
        std::snprintf(text, Value_Text_Capacity, "%.2f", x);
    } else if (a >= 1.0f) {
        std::snprintf(text, Value_Text_Capacity, "%.3f", x);
    } else if (a >= 0.1f) {
        std::snprintf(text, Value_Text_Capacity, "%.4f", x);
    } else if (a >= 0.01f) {
        std::snprintf(text, Value_Text_Capacity, "%.5f", x);
    } else if (a >= 0.001f) {
        std::snprintf(text, Value_Text_Capacity, "%.6f", x);
    } else {
        // The width of 11 pads with leading blanks: 0.0005 becomes "5.000e-04" with two blanks
        // before it.
        std::snprintf(text, Value_Text_Capacity, "%11.3e", x);
    }
    return text;
}

char* format_value_decimals(char* text, float x, int decimals)
{
    switch (decimals) {
    case 1: std::snprintf(text, Value_Text_Capacity, "%3.1f", x); break;
    case 2: std::snprintf(text, Value_Text_Capacity, "%4.2f", x); break;
    case 3: std::snprintf(text, Value_Text_Capacity, "%5.3f", x); break;
    case 4: std::snprintf(text, Value_Text_Capacity, "%6.4f", x); break;
    case 5: std::snprintf(text, Value_Text_Capacity, "%7.5f", x); break;
    default:
        if (decimals >= 6) {
            std::snprintf(text, Value_Text_Capacity, "%8.6f", x);
        } else {
            std::snprintf(text, Value_Text_Capacity, "%1d", round_float(x));
        }
        break;
    }
    return text;
}

void print_float_adaptive(FILE* file, float x)
{
    const float a = std::fabs(x);
    const char* format;
    if (a == 0.0f || (a >= 10.0f && a < 1000.0f)) {
        format = " %11.3f ";
    } else if (a >= 100000.0f || a < 0.0001f) {
        format = " %11.3e ";
    } else if (a >= 1000.0f) {
        format = " %11.1f ";
    } else if (a >= 1.0f && a < 10.0f) {
        format = " %11.4f ";
    } else if (a >= 0.1f && a < 1.0f) {
        format = " %11.5f ";
    } else {
        format = " %11.6f "; // also a value that is not a number
    }
    std::fprintf(file, format, x);
}

void print_float_e(FILE* file, float x)
{
    std::fprintf(file, " %11.3e ", x);
}

char* format_gigabytes(char* text, double gigabytes)
{
    int decimals = 1;
    const double size = std::fabs(gigabytes);
    // The floor of log10 is the power of ten of the first digit: 0.038 gives -2, so 3 decimals,
    // and 12.3 gives 1, so 0, raised to 1. Zero and infinity keep 1 decimal, because their
    // logarithm is no number an int can hold.
    if (size > 0 && std::isfinite(size)) decimals = std::clamp(1 - static_cast<int>(std::floor(std::log10(size))), 1, 9);
    std::snprintf(text, Value_Text_Capacity, "%.*f", decimals, gigabytes);
    return text;
}
