// Helpers of the conversion of the slot store to compressed rows
// (forward/compressed_row_matrix.cpp, forward/compressed_row_file.cpp).
#pragma once
#include <cstdint>

class CooMatrix64;

// Reorder one row of `count` entries by the 1-based permutation P: entry k becomes the old
// entry P[k] - 1 (through `scratch`, which holds count entries or count pairs).
void Permute_Columns(int64_t* columns, int64_t* scratch, const int64_t* permutation, int64_t count);
void Permute_Values(double* values, double* scratch, const int64_t* permutation, int64_t count);
void Permute_Complex_Values(double* values, double* scratch, const int64_t* permutation, int64_t count);

// Writes "tempfile.bin" (csr_file_name) from the packed store: n as int32, count as int64,
// the n + 1 row starts `ia`, the count columns (the store's first slots) and the count values
// as floats (or float pairs), which the caller has already rounded into the front of the
// store's value array. 0, or 1 after a box naming the file and the step.
int32_t Write_CSR_File(CooMatrix64& m, const int64_t* ia);
