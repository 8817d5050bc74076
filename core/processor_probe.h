// The processor probe: instruction-set level and vendor, read once when the main window is
// created and never changed after.
#pragma once
#include <cstdint>

class Data_Set;

// Counts AES, XSAVE, SSE3, AVX, AVX2 (with FMA), AVX-512F in that order, stopping at the
// first missing one; AVX and AVX-512 also need the operating system to save their state.
// Writes the count (0..6) and the 12-character vendor text with a terminating zero.
void Get_CPU_Instruction_Level(int32_t& level, char vendor[13]);

// Maps a level and vendor text onto the data set's processor fields and its System_config.
void Apply_CPU_Instruction_Level(Data_Set& data_set, int32_t level, const char* vendor);
