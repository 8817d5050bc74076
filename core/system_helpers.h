// Small requests to the machine: free memory, a wait, the asterisk sound.
#pragma once
#include <cstdint>

// Available physical memory in bytes; also as a count of 4-byte values and in GiB.
int64_t get_free_memory(int64_t& available_floats, float& available_gib);

// Waits until the tick count has moved by at least `milliseconds`, serving the window's
// events meanwhile (painting, the stop toggle) and sleeping between them.
void wait_ticks(int milliseconds);

// The system's asterisk sound.
void beep_asterisk();
