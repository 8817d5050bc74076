// The benchmark programs' entry: the dense library runs the kernels the program would give it
// (see platform/blas_kernels.h), then the benchmarks run as usual.
#include "platform/blas_kernels.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    Restart_With_Processor_Dense_Kernels(argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
