// The instruction level the processor allows the block solver's kernels, probed once.
//
// The settings may ask for any level (a parameter file written on another machine, a
// dialog); every dispatcher lowers the request to this level, so no kernel ever runs an
// instruction set the processor or the operating system lacks. The platform's level cap
// (tests, KELVORA_CPU_LEVEL_CAP) applies through the processor probe.
#include "forward/block_solver.h"

#include "core/processor_probe.h"

#include "platform/cpu.h"

#include <algorithm>

int32_t Block_Solver_Processor_Level()
{
    static const int32_t level = [] {
        int32_t count = 0;
        char vendor[13];
        Get_CPU_Instruction_Level(count, vendor);
        int32_t solver = 1;             // SSE is part of every 64-bit processor
        if (count >= 4) solver = 2;     // AVX
        if (count >= 5) solver = 3;     // AVX2 with FMA
        // The AVX-512 kernels are built for the foundation and doubleword/quadword sets.
        if (count >= 6 && ((Cpuid(7, 0).ebx >> 17) & 1u) != 0) solver = 4;
        return solver;
    }();
    return level;
}

int32_t Block_Solver_Level(int32_t level) { return std::clamp(level, 0, Block_Solver_Processor_Level()); }
