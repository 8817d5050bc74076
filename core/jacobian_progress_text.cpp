// The progress line of the complex finite-element Jacobian.
#include "core/jacobian_progress_text.h"
#include "core/progress.h"

#include <cstdio>

// Formats one status line for the complex Jacobian calculation and passes it, with the completed
// fraction, to the progress display. The builder appends each part at the running length, and the
// reporting function supplies the buffer and forwards the result.
float Build_Progress_Text_Cmplx_Jacobian(char* text, size_t capacity, int segment,
                                         int n_segments, int nodes, int64_t count, int64_t done,
                                         int64_t total, int memory_flag, int electrodes)
{
    // A zero total gives 0 instead of a division by zero; 25 of 200 gives 0.125, shown as 12.50%.
    const double fraction = total != 0 ? static_cast<double>(done) / static_cast<double>(total)
                                       : 0.0;
    int used = std::snprintf(text, capacity, "Calculating FEM complex Jacobian %.2f%% nodes %d elecs %d%s%lld",
                             100.0 * fraction, nodes, electrodes, memory_flag ? " Mem" : " Drive",
                             static_cast<long long>(count));
    // snprintf returns the untruncated length, so used can reach capacity or more; appending then
    // would write outside text and wrap the remaining size.
    if (n_segments > 1 && used >= 0 && static_cast<size_t>(used) < capacity) {
        used += std::snprintf(text + used, capacity - used, " S%d/%d", segment, n_segments);
    }
    if (used >= 0 && static_cast<size_t>(used) < capacity) {
        std::snprintf(text + used, capacity - used, " ss");
    }
    return static_cast<float>(fraction);
}

void Progress_Text_Cmplx_Jacobian(int segment, int n_segments, int nodes, int64_t count, int64_t done,
                                  int64_t total, int memory_flag, int electrodes)
{
    char text[256];
    const float fraction = Build_Progress_Text_Cmplx_Jacobian(text, sizeof text, segment, n_segments, nodes, count,
                                                              done, total, memory_flag, electrodes);
    Update_Progress(text, fraction);
}
