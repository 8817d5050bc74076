// Small requests to the machine: free memory, a wait, the asterisk sound.
#include "core/system_helpers.h"

#include "platform/message_box.h"
#include "platform/message_loop.h"
#include "platform/system_info.h"

#include <algorithm>
#include <chrono>
#include <thread>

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
    // Short sleeps between serving the window's events: painting and the stop toggle stay
    // live, and no processor is kept busy for the length of the wait.
    constexpr uint64_t slice = 10;
    const uint64_t start = Tick_Count();
    const uint64_t length = static_cast<uint64_t>(milliseconds);
    for (uint64_t elapsed = 0; elapsed < length; elapsed = Tick_Count() - start) {
        Pump_Messages();
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(slice, length - elapsed)));
    }
}

void beep_asterisk()
{
    Message_Beep(Beep_Asterisk);
}
