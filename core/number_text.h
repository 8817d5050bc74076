// Number formats of the program's text output: values in the main window and in the
// columns of the text files it writes.
//
// The formats adapt the decimals to the magnitude so that a column of very different values
// stays readable. Output uses the C conversions, so the process must keep LC_NUMERIC at "C"
// for the decimal point to be a point.
#pragma once
#include <cstdio>

// Room the text formatters need, terminating zero included.
constexpr int Value_Text_Capacity = 64;

// The value with decimals chosen by its magnitude ("0.0", "%d" of the rounded value from
// 10,000, "%.1f" ... "%.6f" down to 0.001, "%11.3e" beyond 1,000,000, below 0.001 or for a
// value that is not a number). `text` has room for Value_Text_Capacity characters.
char* format_value_text(char* text, float x);

// The value with a fixed number of decimals: 1 to 5 decimals in "%3.1f" ... "%7.5f", 6 or
// more in "%8.6f", 0 or less as "%1d" of the rounded value.
char* format_value_decimals(char* text, float x, int decimals);

// A size in GB with the decimals that show at least two of its digits ("12.3", "0.038",
// "0.00038"; "0.0" for nothing), so that a small size is never shown as 0.0. `text` has room
// for Value_Text_Capacity characters.
char* format_gigabytes(char* text, double gigabytes);

// One value into a text file, with one blank on each side of an 11-character field whose
// decimals follow the magnitude.
void print_float_adaptive(FILE* file, float x);

// One value into a text file as " %11.3e ".
void print_float_e(FILE* file, float x);
