// The potential vectors of one group of data for the finite-element Jacobian (see
// element_sensitivity.h): source, receivers and second receivers from the stored node
// potentials, real or complex.
//
// Every row is found through offset_pot only, whichever solver road wrote the file and in
// whatever order it solved the sources. In disk mode each row needed is read into its own
// row of the work area, so a difference never reads a row that a later read overwrote.
#include "jacobian/element_sensitivity.h"

#include "core/chunked_file_io.h"
#include "core/data_set.h"
#include "core/parallel_loops.h"

namespace {

// Rows of the store, each read at most once per group.
class Row_Reader {
public:
    explicit Row_Reader(const Node_Potential_Store& store) : s(store) {}

    // The row of source x (0-based), or null when it lies outside the store or the read
    // was short.
    const float* operator()(int32_t x)
    {
        if (x < 0 || x >= s.offset_count || !s.offset_pot) return nullptr;
        const int64_t offset = s.offset_pot[x];
        if (offset < 0) return nullptr;
        if (s.memory_mode) return s.values && offset + s.n <= s.value_count ? s.values + offset : nullptr;
        if (next_slot >= s.work_rows || !s.work) return nullptr;
        float* row = s.work + int64_t(next_slot++) * s.n;
        File_Handle file = s.file;
        return Seek_Read_Floats(file, s.n, offset, 0, row) == 4 * s.n ? row : nullptr;
    }

private:
    const Node_Potential_Store& s;
    int32_t next_slot = 0;
};

// out[p x m + k] = a[k][p] - b[k][p] (b[k] null: a[k][p]) for the n nodes and k < m, in one
// pass: a pass per k wrote every m-th value and so moved the whole interleaved vector m
// times, which made filling the vectors a tenth of the Jacobian's time.
void Interleave_Differences(int64_t n, int32_t m, const float* const* a, const float* const* b, float* out)
{
    const bool parallel = n > Parallel_Loop_Minimum;
    if (m == 1) {
        const float* a0 = a[0];
        const float* b0 = b[0];
        if (b0) {
#pragma omp parallel for schedule(static) if (parallel)
            for (int64_t p = 0; p < n; ++p) out[p] = a0[p] - b0[p];
        } else {
#pragma omp parallel for schedule(static) if (parallel)
            for (int64_t p = 0; p < n; ++p) out[p] = a0[p];
        }
        return;
    }
#pragma omp parallel for schedule(static) if (parallel)
    for (int64_t p = 0; p < n; ++p)
        for (int32_t k = 0; k < m; ++k) out[p * m + k] = b[k] ? a[k][p] - b[k][p] : a[k][p];
}

// The vectors of one part (real, or the imaginary part of a complex system) of the group.
int32_t Fill_Part(const Data_Set& ds, const Data_Point* records, int32_t hit_class, int32_t first,
                  const Node_Potential_Store& store, float* source, float* receivers, float* receivers_b)
{
    const int32_t m = hit_class == 4 ? 4 : hit_class == 3 ? 2 : 1;
    const int64_t n = store.n;
    const Data_Point& lead = records[first];
    Row_Reader row(store);
    const float* a[4] = {};
    const float* b[4] = {};
    const float* c[4] = {};

    if (ds.use_dipoles_fem > 0) {
        if (hit_class <= 1) {
            a[0] = row(lead.current_dipole);
            if (!a[0]) return 1;
            Interleave_Differences(n, 1, a, b, source);
        }
        for (int32_t k = 0; k < m; ++k) {
            a[k] = row(records[first + k].potential_dipole);
            if (!a[k]) return 1;
        }
        Interleave_Differences(n, m, a, b, receivers);
        return 0;
    }

    const int32_t electrodes = lead.num_elec;
    if (hit_class <= 1) {
        a[0] = row(lead.nc1);
        b[0] = electrodes == 4 ? row(lead.nc2) : nullptr;
        if (!a[0] || (electrodes == 4 && !b[0])) return 1;
        Interleave_Differences(n, 1, a, b, source);
    }
    const bool second = ds.array2 == 16 && electrodes >= 3 && receivers_b;
    for (int32_t k = 0; k < m; ++k) {
        const Data_Point& d = records[first + k];
        a[k] = row(d.np1);
        b[k] = electrodes >= 3 ? row(d.np2) : nullptr;
        if (!a[k] || (electrodes >= 3 && !b[k])) return 1;
        if (second) {
            c[k] = row(d.np3);
            if (!c[k]) return 1;
        }
    }
    Interleave_Differences(n, m, a, b, receivers);
    if (second) Interleave_Differences(n, m, a, c, receivers_b);
    return 0;
}

} // namespace

int32_t Set_Potentials_Second_Electrode(const Data_Set& ds, const Data_Point* records, int32_t hit_class,
                                        int32_t first, const Node_Potential_Store& store, float* source,
                                        float* receivers, float* receivers_b)
{
    return Fill_Part(ds, records, hit_class, first, store, source, receivers, receivers_b);
}

int32_t Set_Potentials_Second_Electrode_Cmplx(const Data_Set& ds, const Data_Point* records, int32_t hit_class,
                                              int32_t first, const Node_Potential_Store& real,
                                              const Node_Potential_Store& imag, float* source, float* source_i,
                                              float* receivers, float* receivers_i, float* receivers_b,
                                              float* receivers_b_i)
{
    if (Fill_Part(ds, records, hit_class, first, real, source, receivers, receivers_b) != 0) return 1;
    return Fill_Part(ds, records, hit_class, first, imag, source_i, receivers_i, receivers_b_i);
}
