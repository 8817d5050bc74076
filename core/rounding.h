// Rounding to integers, clamping, and the power-of-two size rule.
//
// Grid and mesh positions are compared as integer thousandths of their single-precision
// normalised values (round_thousand): equal thousandths mean the same line or node.
#pragma once
#include <cstdint>

// Nearest integer, halves away from zero (2.5 gives 3, -2.5 gives -3). A value that is not
// a number gives 0; one beyond the int32 range gives the nearest bound.
int round_float(float x);
int round_double(double x);

// Nearest integer of 1000 x, the product taken in single precision.
int round_thousand(float x);

// The smallest power of two not below n, at least 2; n itself when no int32 power of two
// is large enough.
int next_power_of_two(int n);

// The value raised to `low`, then lowered to `high` (so a low bound above the high bound
// yields the high bound).
double clamp_double(double value, double high, double low);
int clamp_int(int value, int high, int low);

// A 0/1 flag read from outside: negative values become 0, values above 1 become 1.
void clamp_flag01(int& flag);

// Clamps an integer setting in place: first to at least `low`, then to at most `high`.
void Set_Allowed_Range(int32_t& setting, int32_t low, int32_t high);

// Stores `value` and clears `other`.
void set_value_zero_other(float& output, float value, float& other);
