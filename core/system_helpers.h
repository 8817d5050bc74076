// Small requests to the machine: free memory, an active wait, the asterisk sound.
#pragma once
#include <cstdint>

// Available physical memory in bytes; also as a count of 4-byte values and in GiB.
int64_t get_free_memory(int64_t& available_floats, float& available_gib);

// Waits actively until the tick count has moved by at least `milliseconds`.
void wait_ticks(int milliseconds);

// The system's asterisk sound.
void beep_asterisk();
