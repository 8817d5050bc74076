// Small requests to the machine: free memory, an active wait, the asterisk sound.
#include "core/system_helpers.h"

#include "platform/message_box.h"
#include "platform/system_info.h"

int64_t get_free_memory(int64_t& available_floats, float& available_gib)
{
    const int64_t bytes = Available_Physical_Memory();
    available_floats = bytes / 4;
    available_gib = static_cast<float>(static_cast<double>(bytes) / 1073741824.0);
    return bytes;
}

void wait_ticks(int milliseconds)
{
    if (milliseconds <= 0) return;
    const uint64_t start = Tick_Count();
    while (Tick_Count() - start < static_cast<uint64_t>(milliseconds)) {
    }
}

void beep_asterisk()
{
    Message_Beep(Beep_Asterisk);
}
