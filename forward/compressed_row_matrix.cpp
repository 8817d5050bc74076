// The capacitance matrix in compressed sparse rows for the solvers: the slot rows are sorted
// by column and packed in place, written to "tempfile.bin", the slots released, and the
// compact arrays allocated and read back from the file, so the 37 n-slot store and the compact
// arrays never exist at the same time.
//
// Packing in place is safe: the output position never passes the start of the row being
// read. Every row must hold at least its diagonal; a node in no element leaves an empty row
// and a singular matrix, which is reported instead of packed.
#include "forward/compressed_row_matrix.h"

#include "core/progress.h"
#include "core/semi_structured.h"
#include "core/trace_file.h"
#include "mesh/model_block_services.h"

#include "platform/memory.h"
#include "platform/message_box.h"

#include <cstdio>
#include <cstring>

namespace {

void Memory_Box(const char* what, long long entries)
{
    char text[256];
    std::snprintf(text, sizeof text, "Cannot allocate memory for the compressed-row matrix:\n%s, %lld entries.",
                  what, entries);
    Trace_Line("%s\n", text);
    Message_Box(nullptr, text, "Memory error", Box_Ok | Box_Icon_Exclamation);
}

// Rounds the first `count` doubles of `values` to floats stored at the front of the same
// array. Float t lies at byte 4t, before double t at byte 8t, so no double is overwritten
// before it is read; the stores go through memcpy, which may alias the doubles.
void Round_In_Place(double* values, int64_t count)
{
    char* bytes = reinterpret_cast<char*>(values);
    for (int64_t t = 0; t < count; ++t) {
        const float v = float(values[t]);
        std::memcpy(bytes + 4 * t, &v, sizeof v);
    }
}

} // namespace

void Permute_Columns(int64_t* columns, int64_t* scratch, const int64_t* permutation, int64_t count)
{
    std::memcpy(scratch, columns, sizeof(int64_t) * size_t(count));
    for (int64_t k = 0; k < count; ++k) columns[k] = scratch[permutation[k] - 1];
}

void Permute_Values(double* values, double* scratch, const int64_t* permutation, int64_t count)
{
    std::memcpy(scratch, values, sizeof(double) * size_t(count));
    for (int64_t k = 0; k < count; ++k) values[k] = scratch[permutation[k] - 1];
}

void Permute_Complex_Values(double* values, double* scratch, const int64_t* permutation, int64_t count)
{
    std::memcpy(scratch, values, 2 * sizeof(double) * size_t(count));
    for (int64_t k = 0; k < count; ++k) {
        values[2 * k] = scratch[2 * (permutation[k] - 1)];
        values[2 * k + 1] = scratch[2 * (permutation[k] - 1) + 1];
    }
}

int32_t CooMatrix64::COO_to_CSR_Fix(const char* folder)
{
    std::snprintf(csr_file_name, sizeof csr_file_name, "%stempfile.bin", folder);
    if (!columns || !row_count || (!values && !values_cmplx)) {
        Message_Box(nullptr, "The capacitance matrix has not been assembled.", "Error Message",
                    Box_Ok | Box_Icon_Exclamation);
        return 1;
    }
    const size_t entries = size_t(n) + 1;
    int64_t* keys = Allocate_Array<int64_t>(entries);
    int64_t* permutation = Allocate_Array<int64_t>(entries);
    int64_t* column_scratch = Allocate_Array<int64_t>(entries);
    double* value_scratch = Allocate_Array<double>(cmplx ? 2 * entries : entries);
    int64_t* row_starts = Allocate_Array<int64_t>(entries);
    auto release = [&] {
        Release_Array(keys);
        Release_Array(permutation);
        Release_Array(column_scratch);
        Release_Array(value_scratch);
        Release_Array(row_starts);
    };
    if (!keys || !permutation || !column_scratch || !value_scratch || !row_starts) {
        release();
        Memory_Box("conversion work arrays", static_cast<long long>(entries));
        return 1;
    }

    Update_Progress("Convert COO to CSR..", 0.0f);
    int64_t p = 0; // packed entries so far
    for (int64_t r = 1; r <= n; ++r) {
        const int64_t k = row_count[r - 1];
        const int64_t first = int64_t(num_diags) * (r - 1);
        if (k < 1) {
            release();
            char text[256];
            std::snprintf(text, sizeof text,
                          "Row %lld of the capacitance matrix has no entry:\nnode %lld belongs to no element.",
                          static_cast<long long>(r), static_cast<long long>(r));
            Trace_Line("%s\n", text);
            Message_Box(nullptr, text, "Error Message", Box_Ok | Box_Icon_Exclamation);
            return 1;
        }
        if (k >= 2) {
            std::memcpy(keys, columns + first, sizeof(int64_t) * size_t(k));
            Sort_Long_Array_Index(1, keys, permutation, k);
            Permute_Columns(columns + first, column_scratch, permutation, k);
            if (cmplx)
                Permute_Complex_Values(values_cmplx + 2 * first, value_scratch, permutation, k);
            else
                Permute_Values(values + first, value_scratch, permutation, k);
        }
        // Move the sorted row to position p; a repeated column (never made by Add_Entry)
        // is summed into the entry kept before it.
        int64_t kept = 0;
        for (int64_t s = 0; s < k; ++s) {
            const int64_t from = first + s;
            if (kept > 0 && columns[from] == columns[p - 1]) {
                if (cmplx) {
                    values_cmplx[2 * (p - 1)] += values_cmplx[2 * from];
                    values_cmplx[2 * (p - 1) + 1] += values_cmplx[2 * from + 1];
                } else {
                    values[p - 1] += values[from];
                }
                continue;
            }
            columns[p] = columns[from];
            if (cmplx) {
                values_cmplx[2 * p] = values_cmplx[2 * from];
                values_cmplx[2 * p + 1] = values_cmplx[2 * from + 1];
            } else {
                values[p] = values[from];
            }
            ++p;
            ++kept;
        }
        row_count[r - 1] = kept;
    }
    Update_Progress("End COO to CSR..", 0.0f);
    count = p;

    row_starts[0] = 1;
    for (int64_t r = 1; r <= n; ++r) row_starts[r] = row_starts[r - 1] + row_count[r - 1];
    if (cmplx)
        Round_In_Place(values_cmplx, 2 * count);
    else
        Round_In_Place(values, count);

    Update_Progress("Save CSR..", 0.0f);
    const int32_t result = Write_CSR_File(*this, row_starts);
    release();
    return result;
}

int32_t CooMatrix64::Allocate_CSR_Arrays()
{
    Release_CSR_Arrays();
    perm = Allocate_Array<int64_t>(size_t(n) + 1);
    ia = Allocate_Array<int64_t>(size_t(n) + 1);
    ja = Allocate_Array<int64_t>(size_t(count) + 1);
    if (cmplx)
        a_cmplx = Allocate_Array<float>(2 * (size_t(count) + 1));
    else
        a = Allocate_Array<float>(size_t(count) + 1);
    const bool rows_held = perm && ia, entries_held = ja && (cmplx ? a_cmplx != nullptr : a != nullptr);
    if (!rows_held || !entries_held) {
        Release_CSR_Arrays();
        if (!rows_held)
            Memory_Box("row starts", static_cast<long long>(n + 1));
        else
            Memory_Box("columns and values", static_cast<long long>(count + 1));
        return 1;
    }
    for (int64_t r = 0; r < n; ++r) perm[r] = r + 1;
    return 0;
}

int64_t SemiStructured::Set_Up_CSR_Matrix_MKL(const char* folder)
{
    CooMatrix64& m = coomatrix64;
    Update_Progress("Setting up CSR matrix..", 0.0f);
    const int32_t converted = m.COO_to_CSR_Fix(folder);
    Update_Progress("Release arrays MKL..", 0.0f);
    m.Release_Slots();
    if (converted != 0) return -1;
    Update_Progress("Setting up ss mesh matrix memory..", 0.0f);
    if (m.Allocate_CSR_Arrays() != 0) return -1;
    const int64_t result = m.Get_CSR();
    if (result < 1) m.Release_CSR_Arrays();
    return result;
}
