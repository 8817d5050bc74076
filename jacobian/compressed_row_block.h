// A block of Jacobian rows on its way into the compressed files: the raw rows (nmodel values
// each), their transforms (n2 each) and the kept coefficients of the whole block, packed row
// after row (up to n2 per row: a padded row can keep more than nmodel).
#pragma once
#include <cstdint>

class Data_Set;
struct Wavelet_Record;

struct Compressed_Row_Block {
    int64_t capacity = 0;       // rows the buffers hold
    float* raw = nullptr;       // capacity x nmodel
    float* wave = nullptr;      // capacity x (n2 + 2)
    float* values = nullptr;    // capacity x n2 kept values
    int32_t* positions = nullptr;
    int64_t* counts = nullptr;  // kept per row
    float* maxima = nullptr;    // largest |coefficient| per row
    int64_t kept = 0;           // kept in the block

    // false when a buffer cannot be had (every buffer is then released).
    bool Allocate(int64_t rows, int32_t nmodel, int32_t n2, int32_t multiplier);
    void Release();
    // Transforms the first `count` rows of `rows` (stride nmodel; raw when null) in parallel,
    // with the vectorised forward step when `vectorised` is 1, and keeps in each the
    // coefficients c with |c| > cut_off x the row's largest, ascending by position.
    void Compress(const Data_Set& data_set, int64_t count, int32_t vectorised, const Wavelet_Record& forward,
                  const float* rows = nullptr);
};

// sens[j] += |row_i[j]| over `count` rows of nmodel values; each block summed by one thread in
// row order, so every row reaches every sum exactly once.
void Add_Absolute_Sums(const float* rows, int64_t count, int32_t nmodel, float* sens);
