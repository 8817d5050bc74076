// The Daubechies-4 transform with periodic wrap-around: the plain steps in double precision
// (the reference every variant is measured against) and the choice of the vectorised steps.
#include "jacobian/wavelet_compression.h"

#include "core/parallel_loops.h"
#include "core/processor_probe.h"

#include "platform/cpu.h"

#include <algorithm>
#include <vector>

Wavelet_Record Wavelet_Forward_Record()
{
    const float c0 = float(Wavelet_C0), c1 = float(Wavelet_C1), c2 = float(Wavelet_C2), c3 = float(Wavelet_C3);
    return {{c0, c1, c2, c3, c3, -c2, c1, -c0}};
}

Wavelet_Record Wavelet_Inverse_Record()
{
    const float c0 = float(Wavelet_C0), c1 = float(Wavelet_C1), c2 = float(Wavelet_C2), c3 = float(Wavelet_C3);
    return {{c2, c0, c1, c3, c3, c1, -c0, -c2}};
}

void Wavelet_D4_Forward_Step(float* a, int32_t n, float* work)
{
    if (n < 4) return;
    const int32_t h = n / 2;
#pragma omp parallel for schedule(static) if (n >= Parallel_Loop_Minimum)
    for (int32_t i = 0; i < h; ++i) {
        const int32_t k = 2 * i;
        const double x0 = a[k], x1 = a[k + 1];
        const double x2 = i < h - 1 ? a[k + 2] : a[0], x3 = i < h - 1 ? a[k + 3] : a[1];
        work[i] = float(Wavelet_C0 * x0 + Wavelet_C1 * x1 + Wavelet_C2 * x2 + Wavelet_C3 * x3);
        work[h + i] = float(Wavelet_C3 * x0 - Wavelet_C2 * x1 + Wavelet_C1 * x2 - Wavelet_C0 * x3);
    }
    std::copy(work, work + n, a);
}

void Wavelet_D4_Inverse_Step(float* a, int32_t n, float* work)
{
    if (n < 4) return;
    const int32_t h = n / 2;
    const float* s = a;
    const float* d = a + h;
    work[0] = float(Wavelet_C2 * s[h - 1] + Wavelet_C1 * d[h - 1] + Wavelet_C0 * s[0] + Wavelet_C3 * d[0]);
    work[1] = float(Wavelet_C3 * s[h - 1] - Wavelet_C0 * d[h - 1] + Wavelet_C1 * s[0] - Wavelet_C2 * d[0]);
#pragma omp parallel for schedule(static) if (n >= Parallel_Loop_Minimum)
    for (int32_t i = 0; i < h - 1; ++i) {
        work[2 * i + 2] = float(Wavelet_C2 * s[i] + Wavelet_C1 * d[i] + Wavelet_C0 * s[i + 1] + Wavelet_C3 * d[i + 1]);
        work[2 * i + 3] = float(Wavelet_C3 * s[i] - Wavelet_C0 * d[i] + Wavelet_C1 * s[i + 1] - Wavelet_C2 * d[i + 1]);
    }
    std::copy(work, work + n, a);
}

void Wavelet_Transform_D4(float* a, int32_t n, int32_t direction)
{
    if (n < 4) return;
    std::vector<float> work(static_cast<size_t>(n));
    if (direction == 0) {
        for (int32_t l = n; l >= 4; l /= 2) Wavelet_D4_Forward_Step(a, l, work.data());
    } else {
        for (int32_t l = 4; l <= n; l *= 2) Wavelet_D4_Inverse_Step(a, l, work.data());
    }
}

namespace {

// The processor's own level, probed once: CPUID is slow where it traps to a hypervisor, and
// the transform of every row asks. The level cap of the tests still applies at every call.
int32_t Probed_Level()
{
    static const int32_t uncapped = [] {
        const int cap = Cpu_Level_Cap();
        Set_Cpu_Level_Cap(-1);
        int32_t level = 0;
        char vendor[13];
        Get_CPU_Instruction_Level(level, vendor);
        Set_Cpu_Level_Cap(cap);
        return level;
    }();
    const int cap = Cpu_Level_Cap();
    return cap >= 0 ? std::min<int32_t>(uncapped, cap) : uncapped;
}

} // namespace

bool Wavelet_Forward_Simd_Available()
{
    // The SSE file is built for SSE4.2; the probe's level 3 (SSE3) with the processor's own
    // SSE4.2 flag covers it.
    return Probed_Level() >= 3 && __builtin_cpu_supports("sse4.2");
}

bool Wavelet_Inverse_Simd_Available()
{
    return Probed_Level() >= 5; // AVX2 with FMA, the state saved by the operating system
}

void Wavelet_Transform_Row(int32_t vectorised, float* row, int32_t n, const Wavelet_Record& forward)
{
    if (n < 4) return;
    thread_local std::vector<float> work;
    if (work.size() < size_t(n)) work.resize(size_t(n));
    const bool use_simd = vectorised == 1 && Wavelet_Forward_Simd_Available();
    for (int32_t l = n; l >= 4; l /= 2) {
        if (use_simd) wave_d4_step_simd(row, l, work.data(), forward.r);
        else Wavelet_D4_Forward_Step(row, l, work.data());
    }
}

void Wavelet_Inverse_Row(int32_t vectorised, float* row, int32_t n)
{
    if (n < 4) return;
    if (vectorised == 1 && Wavelet_Inverse_Simd_Available()) {
        thread_local std::vector<float> work;
        if (work.size() < size_t(n)) work.resize(size_t(n));
        static const Wavelet_Record inverse = Wavelet_Inverse_Record();
        wave_d4_inverse_simd(inverse.r, row, n, work.data());
    } else {
        Wavelet_Transform_D4(row, n, 1);
    }
}
