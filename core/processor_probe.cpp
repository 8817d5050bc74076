// Processor probe; see processor_probe.h.
#include "core/processor_probe.h"
#include "core/data_set.h"

#include "platform/cpu.h"

#include <cstring>

// Turns the processor's CPUID answers into a level from 0 to 6 and a vendor text, then stores both
// in a data set. The first function only reads the processor and fills its arguments; the second
// only maps those results, so it runs after the first.
void Get_CPU_Instruction_Level(int32_t& level, char vendor[13])
{
    const Cpuid_Registers r0 = Cpuid(0, 0);
    // CPUID leaf 0 spreads the vendor text over EBX, EDX, ECX in that order: "Genu", "ineI",
    // "ntel".
    std::memcpy(vendor + 0, &r0.ebx, 4);
    std::memcpy(vendor + 4, &r0.edx, 4);
    std::memcpy(vendor + 8, &r0.ecx, 4);
    vendor[12] = '\0';

    const Cpuid_Registers r1 = Cpuid(1, 0);
    const Cpuid_Registers r7 = Cpuid(7, 0);
    const bool features[6] = {
        ((r1.ecx >> 25) & 1u) != 0,                                      // AES
        ((r1.ecx >> 26) & 1u) != 0,                                      // XSAVE
        ((r1.ecx >> 0) & 1u) != 0,                                       // SSE3
        ((r1.ecx >> 28) & 1u) != 0 && Os_Saves_Avx_State(),              // AVX
        Processor_Has_Avx2_With_Fma(),                                    // AVX2 with FMA
        ((r7.ebx >> 16) & 1u) != 0 && Os_Saves_Avx512_State(),           // AVX-512 foundation
    };
    // The level is a count, so the array order matters: without SSE3 it stays at 2 even if AVX is
    // present.
    level = 0;
    while (level < 6 && features[level]) ++level;
    // A negative cap means no limit; a cap can lower the level but never raise it.
    const int cap = Cpu_Level_Cap();
    if (cap >= 0 && level > cap) level = cap;
}

void Apply_CPU_Instruction_Level(Data_Set& ds, int32_t level, const char* vendor)
{
    ds.avx_present = 0;
    // Later tests overwrite earlier ones: level 5 ends as 2, and levels 0 to 3 stay 0.
    if (level >= 4) ds.avx_present = 1;
    if (level >= 5) ds.avx_present = 2;
    if (level >= 6) ds.avx_present = 3;
    const char* label = "Unknown";
    if (std::strstr(vendor, "Intel")) {
        ds.cpu_vendor = 0;
        label = "Intel";
    } else if (std::strstr(vendor, "AMD")) {
        ds.cpu_vendor = 1;
        label = "AMD";
    } else {
        ds.cpu_vendor = 2;
    }
    Copy_Text(ds.cpu_vendor_id, sizeof ds.cpu_vendor_id, vendor);
    Copy_Text(ds.cpu_vendor_label, sizeof ds.cpu_vendor_label, label);
    Copy_Text(ds.System_config.cpu_vendor_name, sizeof ds.System_config.cpu_vendor_name, label);
    ds.System_config.cpu_level = ds.avx_present;
    ds.System_config.cpu_vendor_code = ds.cpu_vendor;
}
