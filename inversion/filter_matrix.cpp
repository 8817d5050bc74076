// The roughness matrix of the least-squares system: R = sum over x, y, z of C^T W C, with the
// reference-model and sensitivity terms on its diagonal, stored row by row as its upper
// triangle in the compressed-row filter matrix of LS_Method.
//
// C is never formed whole. Each operator is also turned into column form, and an entry
// R[c][j] is the dot product of columns c and j over the rows they share, one factor taken
// from the weighted copy (the values times the row's L1 weight) and one from the values. The
// columns j examined for row c are those that share a row of some operator with c, so every
// coupling of the operators is found, whatever diagonal or extended filter is on.
//
// The rows are computed in parallel into per-thread buffers and stored in order afterwards;
// small grids take one parallel loop, larger ones a loop per chunk of one row per thread, and
// both give the same matrix. The diagonal entry is always stored (first in its row); other
// entries that come out exactly zero are left out.
#include "inversion/roughness_filters.h"

#include "core/data_set.h"
#include "core/parallel_loops.h"
#include "core/progress.h"
#include "core/trace_file.h"

#include "platform/memory.h"
#include "platform/message_box.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// One direction operator of a slice in both forms, with its row weights.
struct Operator {
    int64_t capacity = 0;          // entries
    int32_t* rowptr = nullptr;     // row form (n + 1), 1-based positions
    int32_t* columns = nullptr;
    float* values = nullptr;
    int32_t* colptr = nullptr;     // column form (n + 1)
    int32_t* rows = nullptr;
    float* column_values = nullptr;
    float* weighted = nullptr;     // column_values x the weight of their row
    float* roughness = nullptr;    // per row, with the L1 model norm
    float* row_weight = nullptr;   // per row

    bool Allocate(int32_t n, int64_t cap)
    {
        capacity = cap;
        rowptr = Allocate_Array<int32_t>(size_t(n) + 1);
        colptr = Allocate_Array<int32_t>(size_t(n) + 1);
        columns = Allocate_Array<int32_t>(size_t(cap) + 1);
        rows = Allocate_Array<int32_t>(size_t(cap) + 1);
        values = Allocate_Array<float>(size_t(cap) + 1);
        column_values = Allocate_Array<float>(size_t(cap) + 1);
        weighted = Allocate_Array<float>(size_t(cap) + 1);
        roughness = Allocate_Array<float>(size_t(n) + 1);
        row_weight = Allocate_Array<float>(size_t(n) + 1);
        return rowptr && colptr && columns && rows && values && column_values && weighted && roughness &&
               row_weight;
    }
    void Release()
    {
        Release_Array(rowptr);
        Release_Array(colptr);
        Release_Array(columns);
        Release_Array(rows);
        Release_Array(values);
        Release_Array(column_values);
        Release_Array(weighted);
        Release_Array(roughness);
        Release_Array(row_weight);
    }
};

// What one slice's product step reads.
struct Hessian_Inputs {
    int32_t n = 0;
    const Operator* op[3] = {};    // x, y, z
    const float* g_ref = nullptr;
    int32_t use_reference = 0;
    int32_t adaptive_reference = 0;
    double reference_damping = 0;
    const float* damp_ac = nullptr; // with the sensitivity constraint, else null
};

// The stored entries of row c (1-based) of R: the diagonal first, then ascending columns.
void Row_Of_R(const Hessian_Inputs& in, int32_t c, std::vector<int32_t>& candidates, std::vector<int32_t>& cols,
              std::vector<float>& vals)
{
    candidates.clear();
    candidates.push_back(c);
    for (const Operator* d : in.op)
        for (int32_t p = d->colptr[c - 1]; p < d->colptr[c]; ++p) {
            const int32_t k = d->rows[p - 1];
            for (int32_t q = d->rowptr[k - 1]; q < d->rowptr[k]; ++q)
                if (d->columns[q - 1] > c) candidates.push_back(d->columns[q - 1]);
        }
    std::sort(candidates.begin() + 1, candidates.end());
    candidates.erase(std::unique(candidates.begin() + 1, candidates.end()), candidates.end());
    for (int32_t j : candidates) {
        double sum = 0;
        for (const Operator* d : in.op)
            Sparse_Row_Dot(sum, j, d->colptr[c - 1], int64_t(d->colptr[c]) - 1, d->colptr, d->rows, d->weighted,
                           d->column_values);
        if (j == c) {
            if (in.use_reference >= 1) {
                const double a = in.reference_damping * in.g_ref[c - 1];
                sum = in.adaptive_reference == 1 ? (a + 1.0) * sum + a : sum + a;
            }
            if (in.damp_ac) sum += double(in.damp_ac[c - 1]) - 1.0;
        }
        const float v = float(sum);
        if (v != 0.0f || j == c) {
            cols.push_back(j);
            vals.push_back(v);
        }
    }
}

// Appends rows [first, first + counts.size()) held in cols/vals to the filter matrix of slice
// t; false when the matrix arrays have no room (they are sized for every filter option).
bool Store_Rows(LS_Method& ls, int64_t row_offset, int32_t first, const std::vector<int32_t>& counts,
                const std::vector<int32_t>& cols, const std::vector<float>& vals, float* values, int64_t& position)
{
    size_t e = 0;
    for (size_t r = 0; r < counts.size(); ++r) {
        if (position - 1 + counts[r] > ls.filter_entry_capacity) return false;
        ls.filter_rowptr[row_offset + first - 1 + int64_t(r)] = position;
        for (int32_t k = 0; k < counts[r]; ++k, ++e) {
            ls.filter_col[position - 1] = int32_t(row_offset + cols[e]);
            values[position - 1] = vals[e];
            ++position;
        }
    }
    return true;
}

// The product and storage step of one slice (rows of R, then their storage).
bool Filter_XYZ_Hessian(LS_Method& ls, const Hessian_Inputs& in, int64_t row_offset, float* values,
                        int64_t& position)
{
    const int32_t n = in.n;
    const int threads = std::max(1, omp_get_max_threads());
    char text[128];
    if (n <= 999) {
        std::vector<std::vector<int32_t>> counts(static_cast<size_t>(threads)), cols(counts);
        std::vector<std::vector<float>> vals(static_cast<size_t>(threads));
        std::vector<int32_t> first(static_cast<size_t>(threads) + 1, n + 1);
        int team = 1;
        // Small grids are not worth a team of threads (the rows carry some hundred products each).
#pragma omp parallel num_threads(threads) if (int64_t(n) * 100 >= Parallel_Loop_Minimum)
        {
            const int t = omp_get_thread_num();
#pragma omp single
            team = omp_get_num_threads();
            // Each thread takes one contiguous range of rows, so the buffers join in row order.
            const int32_t begin = int32_t(int64_t(n) * t / team) + 1, end = int32_t(int64_t(n) * (t + 1) / team) + 1;
            first[size_t(t)] = begin;
            std::vector<int32_t> candidates;
            for (int32_t c = begin; c < end; ++c) {
                if (t == 0 && (c - 1) % 128 == 0) {
                    std::snprintf(text, sizeof text, "Roughness filter %d/%d Cf (%.2f%%)", c, n, 100.0 * c / n);
                    Update_Progress(text, float(c) / float(n));
                }
                const size_t before = cols[size_t(t)].size();
                Row_Of_R(in, c, candidates, cols[size_t(t)], vals[size_t(t)]);
                counts[size_t(t)].push_back(int32_t(cols[size_t(t)].size() - before));
            }
        }
        for (int t = 0; t < team; ++t)
            if (!Store_Rows(ls, row_offset, first[size_t(t)], counts[size_t(t)], cols[size_t(t)], vals[size_t(t)],
                            values, position))
                return false;
        return true;
    }
    // Larger grids: chunks of 64 rows per thread, each chunk one parallel loop with a
    // progress text before it. (A loop per single row per thread spends more time starting
    // and joining the team than on the rows once the machine is busy.)
    const int32_t chunk_rows = 64 * threads;
    std::vector<std::vector<int32_t>> cols(static_cast<size_t>(chunk_rows)), candidates(static_cast<size_t>(threads));
    std::vector<std::vector<float>> vals(static_cast<size_t>(chunk_rows));
    std::vector<int32_t> counts(1);
    for (int32_t start = 1; start <= n; start += chunk_rows) {
        std::snprintf(text, sizeof text, "Roughness filter %d/%d Cp (%.2f%%)", start, n, 100.0 * start / n);
        Update_Progress(text, float(start) / float(n));
        const int32_t rows = std::min(chunk_rows, n - start + 1);
#pragma omp parallel for schedule(static) num_threads(threads)
        for (int32_t r = 0; r < rows; ++r) {
            cols[size_t(r)].clear();
            vals[size_t(r)].clear();
            Row_Of_R(in, start + r, candidates[size_t(omp_get_thread_num())], cols[size_t(r)], vals[size_t(r)]);
        }
        for (int32_t r = 0; r < rows; ++r) {
            counts[0] = int32_t(cols[size_t(r)].size());
            if (!Store_Rows(ls, row_offset, start + r, counts, cols[size_t(r)], vals[size_t(r)], values, position))
                return false;
        }
    }
    return true;
}

// The L1 weights of one operator's rows, and its weighted column values.
void Weight_Operator(const LS_Method& ls, Operator& d, int32_t n, int32_t l1_norm, float epsm)
{
    const double eps2 = double(epsm) * epsm;
    const float mean = l1_norm == 1 && ls.epsm_auto ? Mean_Absolute_Value(n, d.roughness) : 0.0f;
    for (int32_t k = 0; k < n; ++k) {
        if (l1_norm != 1) {
            d.row_weight[k] = 1.0f;
            continue;
        }
        // Rougher rows than three times the mean take a smaller cut-off, smoother ones a larger.
        const double e2 = ls.epsm_auto ? Filter_Ratio_Weight(d.roughness[k], float(eps2), mean) : eps2;
        d.row_weight[k] = float(1.0 / std::sqrt(double(d.roughness[k]) * d.roughness[k] + e2));
    }
    const bool sens = ls.sens_constraint == 1 && ls.sens_damp_on_filter == 1;
    for (int64_t p = 0; p < int64_t(d.colptr[n]) - 1; ++p) {
        const int32_t k = d.rows[p] - 1;
        float w = d.column_values[p] * d.row_weight[k];
        if (sens) w *= std::sqrt(ls.damp_ac[k]);
        d.weighted[p] = w;
    }
}

// The matrix file of the resistivity roughness for the model resolution (never read back).
void Write_Filter_File(const Data_Set& ds, int32_t n, const float* values)
{
    FILE* f = std::fopen(ds.space_filter_file, "wb");
    if (!f) {
        Trace_Line("Cannot create filter file %s\n", ds.space_filter_file);
        return;
    }
    const LS_Method& ls = ds.LS_method;
    const int64_t k = ls.filter_rowptr[n];
    std::vector<int32_t> rowptr(size_t(n) + 1);
    for (int32_t i = 0; i <= n; ++i) rowptr[size_t(i)] = int32_t(ls.filter_rowptr[i]);
    const int32_t zero = 0;
    const float zero_value = 0;
    bool ok = std::fwrite(&n, 4, 1, f) == 1 && std::fwrite(rowptr.data(), 4, rowptr.size(), f) == rowptr.size();
    ok = ok && std::fwrite(ls.filter_col, 4, size_t(k - 1), f) == size_t(k - 1) && std::fwrite(&zero, 4, 1, f) == 1;
    ok = ok && std::fwrite(values, 4, size_t(k - 1), f) == size_t(k - 1) && std::fwrite(&zero_value, 4, 1, f) == 1;
    if (std::fclose(f) != 0 || !ok) Trace_Line("Error in writing filter file %s\n", ds.space_filter_file);
}

} // namespace

float Filter_Ratio_Weight(float r, float b, float mean)
{
    const float ratio = mean > 0 ? std::fabs(r) / mean : 1.0f;
    return b / std::min(3.0f, std::max(0.33f, ratio));
}

float Mean_Absolute_Value(int64_t count, const float* values)
{
    double sum = 0;
    for (int64_t i = 0; i < count; ++i) sum += std::fabs(values[i]);
    return count > 0 ? float(sum / double(count)) : 0.0f;
}

void L1_Roughness_Filter(int32_t direction, int32_t n, const int32_t* rowptr, const float* values,
                         const int32_t* columns, const float* model, float* roughness)
{
    char text[64];
    for (int32_t c = 1; c <= n; ++c) {
        if (direction == 3 && (c - 1) % 1024 == 0) {
            std::snprintf(text, sizeof text, "L1 roughness filter %d/%d", c, n);
            Update_Progress(text, float(c) / float(n));
        }
        double sum = 0;
        for (int32_t p = rowptr[c - 1]; p < rowptr[c]; ++p) sum += double(values[p - 1]) * model[columns[p - 1] - 1];
        roughness[c - 1] = float(sum);
    }
}

void Convert_Filter_Row_to_Col_Fast(int32_t, int32_t n, const int32_t* rowptr, const float* values,
                                    const int32_t* columns, int32_t* colptr, int32_t* rows, float* column_values)
{
    // A counting pass sizes every column exactly; rows are then visited in ascending order,
    // so each column's entries come out sorted by row.
    std::fill(colptr, colptr + n + 1, 0);
    for (int32_t p = 1; p < rowptr[n]; ++p) ++colptr[columns[p - 1]];
    int32_t position = 1;
    for (int32_t c = 0; c <= n; ++c) {
        const int32_t count = c < n ? colptr[c + 1] : 0;
        colptr[c] = position;
        position += count;
    }
    std::vector<int32_t> next(colptr, colptr + n);
    for (int32_t r = 1; r <= n; ++r)
        for (int32_t p = rowptr[r - 1]; p < rowptr[r]; ++p) {
            const int32_t slot = next[size_t(columns[p - 1] - 1)]++;
            rows[slot - 1] = r;
            column_values[slot - 1] = values[p - 1];
        }
}

void Sparse_Row_Dot(double& sum, int32_t j, int64_t first_i, int64_t last_i, const int32_t* colptr,
                    const int32_t* rows, const float* first, const float* second)
{
    int64_t p = first_i, q = colptr[j - 1];
    const int64_t last_j = int64_t(colptr[j]) - 1;
    while (p <= last_i && q <= last_j) {
        const int32_t a = rows[p - 1], b = rows[q - 1];
        if (a == b) {
            sum += double(first[p - 1]) * second[q - 1];
            ++p;
            ++q;
        } else if (a < b) {
            ++p;
        } else {
            ++q;
        }
    }
}

int32_t Data_Set::Calculate_Roughness_Filters(const float* model, float epsm, int32_t l1_norm, float* values,
                                              int32_t use_reference, float reference_value,
                                              float reference_damping, float damping, float cross_time_weight,
                                              int32_t type, const float* reference_model)
{
    LS_Method& ls = LS_method;
    const Model_Grid& g = Model_grid;
    const int32_t n = g.nblockx * g.nblocky * g.nlayers;
    Update_Progress("Calculate Roughness Filters", 0.0f);
    ls.Set_number_diagonal_filters();
    Trace_Line("Data_Set::Calculate_Roughness_Filters type %d n %d modelconstr %d epsm %.4f\n", type, n, l1_norm,
               epsm);
    if (!ls.filter_rowptr || !ls.filter_col || !values || (ls.sens_constraint > 0 && !ls.damp_ac)) {
        Message_Box(nullptr, "The roughness filter arrays were not created before the filter was calculated.",
                    "Memory error", Box_Ok | Box_Icon_Exclamation);
        return 1;
    }

    Operator op[3];
    float* g_ref = Allocate_Array<float>(size_t(n) + 1);
    float* g_x = Allocate_Array<float>(size_t(n) + 1);
    float* g_y = Allocate_Array<float>(size_t(n) + 1);
    float* g_z = Allocate_Array<float>(size_t(n) + 1);
    float* g_ref_copy = Allocate_Array<float>(size_t(n) + 1);
    const int64_t caps[3] = {int64_t(Filter_Row_Capacity_X) * n, int64_t(Filter_Row_Capacity_Y) * n,
                             int64_t(Filter_Row_Capacity_Z) * n};
    bool ok = g_ref && g_x && g_y && g_z && g_ref_copy;
    for (int d = 0; d < 3; ++d) ok = op[d].Allocate(n, caps[d]) && ok;
    int32_t result = 0;
    if (!ok) {
        Report_Allocation_Failure("the roughness filter", "per-cell filter weights\ndirection operators");
        result = 1;
    }

    const float* fix = cell_fix_weight;
    std::vector<float> ones;
    if (!fix) {
        ones.assign(size_t(n) * size_t(std::max(1, ntime)), 1.0f);
        fix = ones.data();
    }
    int64_t position = 1;
    for (int32_t t = 0; result == 0 && t < std::max(1, ntime); ++t) {
        const float* m = model + int64_t(t) * n;
        float sigma = 1, a_x = 1, a_y = 1, a_z = 1;
        Adjust_Filter_Weights(*this, sigma, g_ref, g_x, g_y, g_z, a_x, a_y, a_z, g_ref_copy);
        const float* fix_t = fix + int64_t(t) * n;
        // z, then y, then x, each converted to column form.
        Set_Filter_Z(a_z, sigma, g_z, op[2].rowptr, op[2].values, op[2].columns, fix_t);
        Set_Filter_Y(a_y, sigma, g_y, op[1].rowptr, op[1].values, op[1].columns, fix_t);
        Set_Filter_X(a_x, sigma, g_x, op[0].rowptr, op[0].values, op[0].columns, fix_t);
        for (int d = 2; d >= 0; --d) {
            if (l1_norm == 1)
                L1_Roughness_Filter(d + 1, n, op[d].rowptr, op[d].values, op[d].columns, m, op[d].roughness);
            Convert_Filter_Row_to_Col_Fast(d + 1, n, op[d].rowptr, op[d].values, op[d].columns, op[d].colptr,
                                           op[d].rows, op[d].column_values);
            Weight_Operator(ls, op[d], n, l1_norm, epsm);
        }
        if (l1_norm == 1) {
            // The reference term is reweighted by the model's distance from its reference.
            const bool previous = time_lapse_inv.previous_model_as_reference == 1 && reference_model;
            const double eps2 = double(epsm) * epsm;
            for (int32_t c = 0; c < n; ++c) {
                const double ref = previous ? reference_model[int64_t(t) * n + c] : reference_value;
                const double dist = std::max(std::fabs(double(m[c]) - ref), 0.0001);
                g_ref[c] = float(g_ref[c] / std::sqrt(dist * dist + eps2));
            }
        } else {
            Trace_Line("modelconstr zero Set xdx,xdy,xdz\n");
        }
        Update_Progress("Roughness filter XYZ", 0.0f);
        Trace_Line("Filter Hessian multiplication\n");
        Hessian_Inputs in;
        in.n = n;
        for (int d = 0; d < 3; ++d) in.op[d] = &op[d];
        in.g_ref = g_ref;
        in.use_reference = use_reference;
        in.adaptive_reference = ls.reference_model_type;
        in.reference_damping = reference_damping;
        in.damp_ac = ls.sens_constraint > 0 ? ls.damp_ac : nullptr;
        if (!Filter_XYZ_Hessian(ls, in, int64_t(t) * n, values, position)) {
            Message_Box(nullptr, "The roughness matrix needs more entries than its arrays hold.", "Error Message",
                        Box_Ok | Box_Icon_Exclamation);
            result = 1;
        }
    }
    if (result == 0) {
        ls.filter_rowptr[int64_t(std::max(1, ntime)) * n] = position;
        if (ntime > 1 && ls.time_constraint_type > 0) {
            Update_Progress("Flatness filter T direction", 0.0f);
            result = Set_Filter_Time(*this, model);
            Update_Progress("Calculating combined flatness filter", 0.0f);
            // Held constant, the time term keeps its size while the damping factor falls.
            const float weight = time_lapse_inv.reduce_time_damping == 1 ? cross_time_weight : cross_time_weight / damping;
            if (result == 0) result = Merge_Time_Lapse_Filters(*this, values, weight);
        } else if (Sens_reso.Cal_Model_Resolution == 1 && l1_norm != 1) {
            Write_Filter_File(*this, n, values);
        }
    }

    for (Operator& d : op) d.Release();
    for (float** a : {&g_ref, &g_x, &g_y, &g_z, &g_ref_copy}) Release_Array(*a);
    return result;
}
