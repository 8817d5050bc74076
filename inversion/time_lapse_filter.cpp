// The roughness between time slices of a time-lapse model, and its merge into the spatial
// roughness matrix.
//
// Slice t holds cells t n + 1 .. t n + n (n = nmodel_blocks, N = n ntime parameters). The time
// operator T differences every cell with the same cell of the next slice. The asymmetric
// constraint stays out of it: its weights on these rows would hold a cell back in either
// direction, so the solve takes that constraint as a one-sided penalty of its own.
// TᵀWT (W the L1 time weights, 1 under L2) is stored as upper-triangle rows in
// time_filter_rowptr / time_filter_col / time_filter_val, and then added, times the
// cross-time weight, to the spatial matrix in filter_rowptr / filter_col and the caller's
// values, so the solve sees one matrix.
//
// Rows of T only touch one cell's columns across the slices, so TᵀWT is, cell by cell, a small
// ntime x ntime matrix: the build costs n ntime^2 and never pairs columns of different cells.
// Both routines count their entries before they store them; an array that cannot be had is
// reported and returned as 1, and the filter is then left as it was.
#include "inversion/roughness_filters.h"

#include "core/data_set.h"
#include "core/progress.h"
#include "core/trace_file.h"

#include "platform/memory.h"
#include "platform/message_box.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// The rows of T that touch cell c (0-based), as coefficients over the slices: row s (slice
// s = 0 .. ntime - 2) of the cell is coefficient[s ntime + k] on slice k.
void Time_Rows_Of_Cell(int32_t T, std::vector<double>& coefficient)
{
    std::fill(coefficient.begin(), coefficient.end(), 0.0);
    for (int32_t s = 0; s + 1 < T; ++s) {
        coefficient[size_t(s) * T + s] = -1.0;
        coefficient[size_t(s) * T + s + 1] = 1.0;
    }
}

// The cell's block of TᵀWT: M[a T + k] for slices a, k (single-precision weighted copies of
// the values times the values, summed in double, as the spatial filter does).
void Cell_Block(int32_t T, const std::vector<double>& coefficient, const double* row_weight, std::vector<double>& M)
{
    std::fill(M.begin(), M.end(), 0.0);
    for (int32_t s = 0; s + 1 < T; ++s) {
        const double* row = &coefficient[size_t(s) * T];
        for (int32_t a = 0; a < T; ++a) {
            if (row[a] == 0) continue;
            const float va = float(row[a]);
            for (int32_t k = a; k < T; ++k)
                if (row[k] != 0) M[size_t(a) * T + k] += double(va) * double(float(float(row[k]) * row_weight[s]));
        }
    }
}

// Stored entries of row a of a cell block: the diagonal always (it keeps the layout of the
// rows), the columns above it when they are not zero.
int32_t Row_Entries(int32_t T, int32_t a, const std::vector<double>& M)
{
    int32_t count = 1;
    for (int32_t k = a + 1; k < T; ++k) count += float(M[size_t(a) * T + k]) != 0.0f;
    return count;
}

bool Write_Matrix_File(const char* path, int32_t rows, const int64_t* rowptr, const int32_t* col, const float* val)
{
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    const int64_t k = rowptr[rows];
    bool ok = std::fwrite(&rows, 4, 1, f) == 1;
    for (int32_t i = 0; ok && i <= rows; ++i) {
        const int32_t p = int32_t(rowptr[i]);
        ok = std::fwrite(&p, 4, 1, f) == 1;
    }
    ok = ok && std::fwrite(col, 4, size_t(k - 1), f) == size_t(k - 1);
    ok = ok && std::fwrite(val, 4, size_t(k - 1), f) == size_t(k - 1);
    return std::fclose(f) == 0 && ok;
}

} // namespace

int32_t Set_Filter_Time(Data_Set& ds, const float* model)
{
    LS_Method& ls = ds.LS_method;
    Time_Lapse& tl = ds.time_lapse_inv;
    const int32_t n = ds.Model_grid.nmodel_blocks, T = ds.ntime;
    const int64_t N = int64_t(n) * T;
    Trace_Line("Set_Filter_Time\n");
    Trace_Line("Set_Filter_Time barrier_used %d\n", tl.barrier_used);
    if (T < 2 || n < 1) return 0;
    char text[128];
    for (int32_t s = 1; s < T; ++s) {
        std::snprintf(text, sizeof text, "Time flatness filter %d", s);
        Update_Progress(text, float(s - 1) / float(T - 1));
    }

    // L1 time norm: rows weighted by their roughness, unless no cell changes between slices.
    bool l1 = false;
    if (ls.time_constraint_type == 2)
        for (int64_t g = 0; !l1 && g + n < N; ++g) l1 = std::fabs(model[g + n] - model[g]) > 0.001f;
    if (l1) Update_Progress("Flatness filter T direction L1 norm model", 0.0f);
    const double eps2 = double(ls.time_l1_epsilon) * ls.time_l1_epsilon;

    // The T x T block of cell c, with its L1 weights when the time norm is L1.
    auto cell_block = [&](int32_t c, std::vector<double>& coefficient, std::vector<double>& w, std::vector<double>& M) {
        Time_Rows_Of_Cell(T, coefficient);
        for (int32_t s = 0; s + 1 < T; ++s) {
            w[size_t(s)] = 1.0;
            if (!l1) continue;
            double r = 0;
            for (int32_t k = 0; k < T; ++k)
                r += float(coefficient[size_t(s) * T + k]) * double(model[int64_t(k) * n + c]);
            const float rf = float(r);
            w[size_t(s)] = float(1.0 / std::sqrt(double(rf) * rf + eps2));
        }
        Cell_Block(T, coefficient, w.data(), M);
    };
    // Count, cell by cell, then store at the prefix positions.
    std::vector<int32_t> count(size_t(N) + 1, 0);
#pragma omp parallel
    {
        std::vector<double> coefficient(size_t(T) * T), M(size_t(T) * T), w(size_t(T), 1.0);
#pragma omp for schedule(static)
        for (int32_t c = 0; c < n; ++c) {
            cell_block(c, coefficient, w, M);
            for (int32_t a = 0; a < T; ++a) count[size_t(int64_t(a) * n + c)] = Row_Entries(T, a, M);
        }
    }
    int64_t total = 0;
    for (int64_t r = 0; r < N; ++r) total += count[size_t(r)];
    if (ls.time_filter_capacity < total + 1) {
        Release_Array(ls.time_filter_col);
        Release_Array(ls.time_filter_val);
        ls.time_filter_col = Allocate_Array<int32_t>(size_t(total) + 1);
        ls.time_filter_val = Allocate_Array<float>(size_t(total) + 1);
        ls.time_filter_capacity = ls.time_filter_col && ls.time_filter_val ? total + 1 : 0;
    }
    if (!ls.time_filter_rowptr || ls.time_filter_capacity < total + 1) {
        Report_Allocation_Failure("the time-lapse roughness filter", "time filter matrix");
        return 1;
    }
    Update_Progress("Calculating Hessian Time Filter", 1.0f);
    int64_t position = 1;
    for (int64_t r = 0; r < N; ++r) {
        ls.time_filter_rowptr[r] = position;
        position += count[size_t(r)];
    }
    ls.time_filter_rowptr[N] = position;
#pragma omp parallel
    {
        std::vector<double> coefficient(size_t(T) * T), M(size_t(T) * T), w(size_t(T), 1.0);
#pragma omp for schedule(static)
        for (int32_t c = 0; c < n; ++c) {
            cell_block(c, coefficient, w, M);
            for (int32_t a = 0; a < T; ++a) {
                int64_t p = ls.time_filter_rowptr[int64_t(a) * n + c] - 1;
                for (int32_t k = a; k < T; ++k) {
                    const float v = float(M[size_t(a) * T + k]);
                    if (k > a && v == 0.0f) continue;
                    ls.time_filter_col[p] = int32_t(int64_t(k) * n + c + 1);
                    ls.time_filter_val[p] = v;
                    ++p;
                }
            }
        }
    }
    return 0;
}

int32_t Merge_Time_Lapse_Filters(Data_Set& ds, float* values, float weight)
{
    LS_Method& ls = ds.LS_method;
    const int32_t n = ds.Model_grid.nmodel_blocks;
    const int64_t N = int64_t(n) * ds.ntime;
    int64_t* rowptr = ls.filter_rowptr;
    const int64_t* time_rowptr = ls.time_filter_rowptr;
    if (ds.Sens_reso.Cal_Model_Resolution == 1) {
        Update_Progress("Saving Filters", 0.0f);
        if (!Write_Matrix_File(ds.space_filter_file, int32_t(N), rowptr, ls.filter_col, values) ||
            !Write_Matrix_File(ds.tmfilfl, int32_t(N), time_rowptr, ls.time_filter_col, ls.time_filter_val))
            Trace_Line("Error in writing the filter files\n");
    }
    Update_Progress("Merging Filters", 0.0f);
    // Each row gains the time row's entries after its diagonal; they lie in later slices, so
    // they follow the spatial row's columns in ascending order.
    const int64_t merged = rowptr[N] - 1 + (time_rowptr[N] - 1) - N;
    if (merged > ls.filter_entry_capacity) {
        // The other value array shares the columns: it grows with them and keeps its values.
        float* other = values == ls.filter_val ? ls.filter_val_ip : ls.filter_val;
        int32_t* col = Allocate_Array<int32_t>(size_t(merged) + 1);
        float* val = Allocate_Array<float>(size_t(merged) + 1);
        float* val_other = Allocate_Array<float>(size_t(merged) + 1);
        if (!col || !val || !val_other) {
            Release_Array(col);
            Release_Array(val);
            Release_Array(val_other);
            char text[320];
            std::snprintf(text, sizeof text,
                          "Insufficient memory space for 4-D roughess filter.\n Number of model parameters processed "
                          "is %d out of %d.\nArray size allocated is %d.\n",
                          0, int32_t(N), int32_t(std::min<int64_t>(ls.filter_entry_capacity, INT32_MAX)));
            Message_Box(nullptr, text, "Time-lapse roughness filter error", Box_Yes_No | Box_Icon_Question);
            return 1;
        }
        const int64_t used = rowptr[N] - 1;
        std::copy(ls.filter_col, ls.filter_col + used, col);
        std::copy(values, values + used, val);
        std::copy(other, other + std::min(used, ls.filter_entry_capacity), val_other);
        const bool resistivity = values == ls.filter_val;
        Release_Array(ls.filter_col);
        Release_Array(ls.filter_val);
        Release_Array(ls.filter_val_ip);
        ls.filter_col = col;
        ls.filter_val = resistivity ? val : val_other;
        ls.filter_val_ip = resistivity ? val_other : val;
        ls.filter_entry_capacity = merged + 1;
        values = val;
    }
    // In place from the last row down: every row moves to a position at or after its old one.
    int64_t end = merged + 1; // 1-based position after the last merged entry
    for (int64_t r = N - 1; r >= 0; --r) {
        const int64_t first = rowptr[r], last = rowptr[r + 1]; // spatial row, 1-based [first, last)
        const int64_t t_first = time_rowptr[r], t_last = time_rowptr[r + 1];
        const int64_t length = (last - first) + (t_last - t_first - 1);
        const int64_t start = end - length;
        // Time off-diagonals to the tail, then the spatial row moved up behind the new start.
        int64_t p = end - 1;
        for (int64_t q = t_last - 1; q > t_first; --q, --p) {
            ls.filter_col[p - 1] = ls.time_filter_col[q - 1];
            values[p - 1] = weight * ls.time_filter_val[q - 1];
        }
        for (int64_t q = last - 1; q >= first; --q, --p) {
            ls.filter_col[p - 1] = ls.filter_col[q - 1];
            values[p - 1] = values[q - 1];
        }
        values[start - 1] += weight * ls.time_filter_val[t_first - 1];
        rowptr[r + 1] = end;
        end = start;
    }
    rowptr[0] = 1;
    return 0;
}
