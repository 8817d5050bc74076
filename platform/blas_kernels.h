// The dense BLAS and LAPACK library's kernels for this processor.
//
// The library picks its kernels from the processor's family and model when it is loaded. A
// build older than the processor does not know the model and falls back to its oldest x86-64
// kernels (SSE3): on a processor with AVX2 and FMA the sparse solver's dense steps then ran
// about twice as slow (one forward model of a 32 x 32 electrode grid, 1,023 sources: 20.9 s
// against 11.5 s with the AVX2 kernels). The library reads its kernel choice from the
// environment only when it is loaded, so the program starts itself again with the choice set.
#pragma once

// The kernel family to ask the library for, or null when its own choice stands: a choice the
// user (or the machine) set in OPENBLAS_CORETYPE always stands, and so does every kernel
// family made for AVX2 or later, or for a processor without AVX2 and FMA.
const char* Dense_Kernels_To_Ask(const char* library_kernels, bool avx2_with_fma, const char* user_choice);

// The library's kernel family ("Haswell", "Prescott", ...), or null when it cannot say.
const char* Dense_Library_Kernels();

// At the program's start, before anything else: when the library fell back to older kernels
// than the processor runs, starts the program again with the library's AVX2 kernels chosen.
// Runs on as it is when the program cannot be started again.
void Restart_With_Processor_Dense_Kernels(char** argv);
