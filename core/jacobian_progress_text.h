// The progress line of the complex finite-element Jacobian.
#pragma once
#include <cstddef>
#include <cstdint>

// Writes "Calculating FEM complex Jacobian %.2f%% nodes %d elecs %d", then " Mem" (memory
// flag set) or " Drive", the count, " S%d/%d" of the segment when there is more than one,
// and " ss", into `text` (room `capacity`). Returns the fraction done / total for the
// progress strip.
float Build_Progress_Text_Cmplx_Jacobian(char* text, size_t capacity, int segment,
                                         int n_segments, int nodes, int64_t count, int64_t done,
                                         int64_t total, int memory_flag, int electrodes);

// Builds the line and reports it on the progress strip with the fraction done / total.
void Progress_Text_Cmplx_Jacobian(int segment, int n_segments, int nodes, int64_t count, int64_t done,
                                  int64_t total, int memory_flag, int electrodes);
