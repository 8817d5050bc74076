// CPUID and XGETBV; see cpu.h.
#include "platform/cpu.h"

#include <atomic>
#include <cpuid.h>
#include <cstdlib>

namespace {
// Reads processor features with CPUID and checks in XCR0 that the operating system saves the wide
// registers. The OSXSAVE bit is tested before XCR0 is read, because xgetbv faults without it.
// Apart from that, a level cap is kept in an atomic, set by a call or read from the environment on
// first use.
std::atomic<int> level_cap{-2}; // -2: not yet read from the environment

uint64_t read_xcr0()
{
    uint32_t eax = 0, edx = 0;
    __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
    return (static_cast<uint64_t>(edx) << 32) | eax;
}

bool osxsave()
{
    const Cpuid_Registers r = Cpuid(1, 0);
    return (r.ecx >> 27) & 1u;
}
} // namespace

Cpuid_Registers Cpuid(uint32_t leaf, uint32_t subleaf)
{
    Cpuid_Registers r{0, 0, 0, 0};
    // Basic and extended leaves have separate maxima; the top bit picks the range, so 0x80000001
    // is checked against the extended one.
    const uint32_t max_leaf = __get_cpuid_max(leaf & 0x80000000u, nullptr);
    if (max_leaf == 0 || leaf > max_leaf) return r;
    __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
    return r;
}

bool Os_Saves_Avx_State()
{
    if (!osxsave()) return false;
    return (read_xcr0() & 0x6u) == 0x6u; // SSE and YMM state
}

bool Os_Saves_Avx512_State()
{
    if (!osxsave()) return false;
    return (read_xcr0() & 0xE6u) == 0xE6u; // plus opmask, ZMM_Hi256, Hi16_ZMM
}

bool Processor_Has_Avx2_With_Fma()
{
    const Cpuid_Registers r1 = Cpuid(1, 0);
    const Cpuid_Registers r7 = Cpuid(7, 0);
    const bool fma = (r1.ecx >> 12) & 1u, avx = (r1.ecx >> 28) & 1u, avx2 = (r7.ebx >> 5) & 1u;
    return fma && avx && avx2 && Os_Saves_Avx_State();
}

// Negative levels are stored as -1, so a caller cannot bring back the unread state -2.
void Set_Cpu_Level_Cap(int level) { level_cap.store(level < 0 ? -1 : level); }

int Cpu_Level_Cap()
{
    int cap = level_cap.load();
    if (cap == -2) {
        const char* env = std::getenv("KELVORA_CPU_LEVEL_CAP");
        // Text that is not a number gives 0, which is a cap, not the absence of one.
        cap = (env && *env) ? std::atoi(env) : -1;
        level_cap.store(cap);
    }
    return cap;
}
