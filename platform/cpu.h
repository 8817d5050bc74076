// The processor's identification and the instruction sets the operating system lets it use.
#pragma once
#include <cstdint>

struct Cpuid_Registers {
    uint32_t eax, ebx, ecx, edx;
};

// CPUID of a leaf and sub-leaf; all zero when the leaf is beyond the processor's maximum.
Cpuid_Registers Cpuid(uint32_t leaf, uint32_t subleaf);

// XCR0 says the operating system saves the AVX (YMM) state, and the AVX-512 (opmask, ZMM)
// state, on a context switch; without it the instructions fault even when CPUID lists them.
bool Os_Saves_Avx_State();
bool Os_Saves_Avx512_State();

// The processor runs AVX2 and FMA instructions and the operating system saves their state.
bool Processor_Has_Avx2_With_Fma();

// Tests cap what the probe reports: -1 no cap, else the highest instruction level allowed
// (the level numbering of the processor probe). Also read from KELVORA_CPU_LEVEL_CAP.
void Set_Cpu_Level_Cap(int level);
int Cpu_Level_Cap();
