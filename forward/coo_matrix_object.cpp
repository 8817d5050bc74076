// The capacitance-matrix object: its defaults, the PARDISO state and its release.
#include "core/semi_structured.h"

#include "platform/files.h"
#include "platform/memory.h"

#include <omp.h>

#include <cstring>

CooMatrix64::CooMatrix64()
{
    count = capacity = 0;
    num_diags = overflow = cmplx = 0;
    nrhs = 64;
    csr_file_name[0] = '\0';
    Init_Pardiso();
}

int32_t CooMatrix64::Init_Pardiso()
{
    const int32_t threads = omp_get_max_threads();
    mtype = 2;
    error = 0;
    msglvl = 0;
    nrhs = 8;
    maxfct = 1;
    mnum = 1;
    for (int64_t& p : iparm) p = 0;
    iparm[0] = 1;   // parameters given, not defaults
    iparm[1] = 3;   // nested-dissection ordering
    iparm[2] = threads;
    iparm[9] = 13;  // pivot perturbation 1e-13
    iparm[10] = 1;  // scaling
    iparm[17] = -1; // report the non-zeros of the factor
    iparm[23] = 1;  // parallel factorisation
    iparm[24] = 1;  // parallel solve
    iparm[27] = 1;  // single precision
    for (void*& p : pt) p = nullptr;
    return threads;
}

CooMatrix64::~CooMatrix64()
{
    // Only a real name is deleted: an empty or one-character buffer names no work file.
    // Delete_File removes a file, never a folder.
    if (std::strlen(csr_file_name) > 1) Delete_File(csr_file_name);
    if (csr_file) std::fclose(csr_file);
    // Every array still held is released, whatever the complex-values flag says now.
    Release_CSR_Arrays();
    Release_Array(b);
    Release_Array(x);
    Release_Array(b_cmplx);
    Release_Array(x_cmplx);
    Release_Slots();
}

void CooMatrix64::Release_CSR_Arrays()
{
    Release_Array(perm);
    Release_Array(ia);
    Release_Array(ja);
    Release_Array(a);
    Release_Array(a_cmplx);
}
