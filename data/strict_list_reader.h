// Strict reading of captioned lists of numbers at the shared read cursor, for the sections a
// program writes and reads back exactly (the model part and the summary tables of an
// inverse-model file).
//
// Every caption must be the one the writer puts there (with its number when it carries one),
// a list may hold nothing but blanks, commas and line ends between its numbers, and every
// number must be a whole decimal number, finite in single precision. A file cut short, with a
// line lost or repeated, or with sections out of order, therefore meets a caption where a
// number belongs (or the reverse) and is stopped at that line, instead of being read as
// zeros or as the next section's values.
//
// The first fault met is kept in the data set's text_fault; every reader after it fails at
// once, so a caller tests the fault once at the end of a section. Numbers are converted by
// the locale-proof scanner of core/text_scanners.h.
#pragma once
#include "core/data_set.h"

#include <cstdint>

// Forgets the fault of an earlier read.
void Reset_Strict_Fault(Data_Set& ds);

// Notes a fault at byte `position` unless one is noted already; always false.
bool Strict_Fault(Data_Set& ds, int64_t position, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The position of the next byte from `p` that is not blank (maxs at the end of the text).
int64_t Strict_Next_Text(const Data_Set& ds, int64_t p);

// The next number of a list into `value`; `what` names the list in a fault.
bool Strict_Number(Data_Set& ds, double& value, const char* what);
bool Strict_Float(Data_Set& ds, float& value, const char* what);
// A count: a whole number from `low` to `high`.
bool Strict_Count(Data_Set& ds, int32_t& value, int32_t low, int32_t high, const char* what);

// Consumes the next non-empty line, which must begin with `caption` and, when `number` is not
// negative, carry that number after it.
bool Strict_Caption(Data_Set& ds, const char* caption, int64_t number = -1);

// True when the next non-empty line begins with `text` (nothing consumed).
bool Strict_Line_Is(const Data_Set& ds, const char* text);
// The same for a caption that must stand there (the one after a table's last row): a fault
// when it does not.
bool Strict_Caption_Follows(Data_Set& ds, const char* caption);
