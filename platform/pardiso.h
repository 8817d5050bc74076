// The sparse direct solver behind the one call the forward model makes: the 64-bit integer
// form of `pardiso`, with its phases, matrix types, parameters and error codes.
//
// The default build calls Intel MKL's PARDISO itself (`pardiso_64`, pardiso_mkl.cpp), on
// iparm[2] threads; what MKL does beyond the calls below (its ordering, threads, memory and
// messages) is its own. The fallback build (CMake option KELVORA_MKL=OFF, where MKL cannot be
// had) carries the call out with sequential single-precision MUMPS (pardiso_mumps.cpp) as
// described below; both builds meet everything this page says the caller may rely on.
//
// The matrix comes as the upper triangle of a symmetric matrix in 1-based compressed rows
// (`ia` n + 1 row starts, `ja` columns, values `a`); every diagonal entry must be present.
// Three matrix types are served:
//   mtype 2  real symmetric positive definite, float values (MUMPS smumps, SPD mode);
//   mtype -2 real symmetric indefinite, float values (MKL perturbs a pivot that rounds to
//            zero; MUMPS smumps, sym=2, pivots);
//   mtype 6  complex symmetric (not Hermitian), float pairs real, imaginary (cmumps, sym=2).
// The fill-reducing ordering is nested dissection (MKL's own under iparm[1] = 3; METIS in the
// fallback); `perm` is not read.
//
// Phases (the digits say which steps run): 11 analysis, 12 analysis and factorisation, 13
// all three, 22 factorisation, 23 factorisation and solve, 33 solve, 0 release of the factor
// and -1 release of everything. The solver state lives behind pt[0]: `pt` must be zeroed
// before the first call, and phase -1 gives the state back and zeroes pt[0] again, after
// which a new analysis may start on the same handle. A new analysis on a live handle
// replaces the old state.
//
// Solve: `b` and `x` hold `nrhs` column vectors of n entries one after another (column j at
// entry j x n); `b` is not changed. Only phase 33 (or 13, 23) reads them.
//
// Parameters read: iparm[0] (0 = defaults), iparm[2] at the analysis (the processes the
// ordering of a large matrix and its solves may use side by side; the OpenMP maximum when 0
// or under the defaults),
// iparm[27] (must be 1: single-precision values).
// Written: iparm[14] peak memory of the factorisation (KB), iparm[15] memory of the analysis
// structures (KB), iparm[16] total memory of factorisation and solve (KB), iparm[17] entries
// of the factor (estimated by the analysis, counted by the factorisation), iparm[21] and
// iparm[22] positive and negative pivots after a factorisation.
//
// `error` on return: 0 success; -1 inconsistent input (unknown phase or type, a phase out of
// order, maxfct or mnum not 1, bad sizes, values not single precision); -2 not enough memory;
// -3 the ordering failed; -4 a zero pivot, or under mtype 2 a negative pivot (the matrix is
// not positive definite); -5 any other solver failure; -8 an order beyond 32-bit integers.
// A failed analysis or factorisation leaves no factor: the next solve gives -1.
#pragma once
#include <cstdint>

void pardiso(void* pt[64], const int64_t* maxfct, const int64_t* mnum, const int64_t* mtype, const int64_t* phase,
             const int64_t* n, const void* a, const int64_t* ia, const int64_t* ja, int64_t* perm,
             const int64_t* nrhs, int64_t* iparm, const int64_t* msglvl, void* b, void* x, int64_t* error);
