// Grouping of the data by current source for the finite-element Jacobian, its progress texts
// and the fixed-cell test that limits the grouping (see finite_element_jacobian.h).
#include "jacobian/finite_element_jacobian.h"

#include "core/data_set.h"
#include "core/progress.h"
#include "core/trace_file.h"

#include <cstdio>

namespace {

// The second current electrode is compared only for four-electrode data; for the others nc2 plays
// no part in the grouping.
bool Same_Source(const Data_Point& a, const Data_Point& b)
{
    if (a.num_elec != b.num_elec || a.nc1 != b.nc1) return false;
    return a.num_elec != 4 || a.nc2 == b.nc2;
}

} // namespace

// Class 0 is a datum whose neighbours have other sources, 1 the first of a run, 2 the last, 3 one
// inside, and 4 one inside with at least three more of the run after it. Five data with one source
// get 1, 4, 3, 3, 2, and the return value, the number in class 4, is 1. Only adjacent records are
// compared, so the order of the data decides the runs.
int32_t Check_Data_Electrode_Hits(const Data_Set& ds, const Data_Point* records, int32_t* classes)
{
    const int32_t mdata = ds.mdata;
    int32_t counts[5] = {};
    for (int32_t i = 0; i < mdata; ++i) {
        const bool prev = i > 0 && Same_Source(records[i - 1], records[i]);
        const bool next = i < mdata - 1 && Same_Source(records[i + 1], records[i]);
        int32_t c;
        if (next && !prev)
            c = 1;
        else if (!next)
            c = prev ? 2 : 0;
        else
            c = (i < mdata - 3 && Same_Source(records[i + 2], records[i]) && Same_Source(records[i + 3], records[i]))
                    ? 4
                    : 3;
        // For this array type a datum on its own is treated like the first of a run, so class 0
        // does not occur.
        if (ds.array2 == 16 && c == 0) c = 1;
        classes[i] = c;
        ++counts[c];
    }
    Trace_Line("\nData calculation Jacobian analysis num data %d, hit0 %d hit1 %d hit2 %d hit3 %d hit4 %d all check "
               "%d\n",
               mdata, counts[0], counts[1], counts[2], counts[3], counts[4],
               counts[0] + counts[1] + counts[2] + counts[3] + counts[4]);
    return counts[4];
}

// Each result is one less than a power of two, so a counter combined with it by a bitwise AND is 0
// once in 64 steps for small meshes and once in 2 for the largest.
int32_t Progress_Mask_By_Nodes(int64_t nodes)
{
    if (nodes < 500000) return 63;
    if (nodes < 1000000) return 31;
    if (nodes < 2000000) return 15;
    if (nodes < 4000000) return 7;
    if (nodes < 8000000) return 3;
    return 1;
}

void Display_FEM_Jacobian_Progress(Data_Set& ds, int32_t datum, int32_t count, int32_t hit_class,
                                   int32_t memory_mode, int64_t nodes)
{
    const double percent = count > 0 ? 100.0 * double(datum) / double(count) : 0.0;
    char text[300];
    int used;
    if (ds.forward_time_model > 0)
        used = std::snprintf(text, sizeof text, "Calculating FEM partial derivatives T%d %.2f%% %d n %d",
                             ds.forward_time_model, percent, hit_class, int32_t(nodes));
    else
        used = std::snprintf(text, sizeof text, "Calculating FEM partial derivatives %.2f%% %d n %d", percent,
                             hit_class, int32_t(nodes));
    // used holds the length so far, so each further part is written over the terminating zero of
    // the one before.
    if (!memory_mode) used += std::snprintf(text + used, sizeof text - used, " D");
    Model_Grid& g = ds.Model_grid;
    // The product is stored in the grid, not just shown, so this display routine also changes the
    // model grid.
    g.num_splice = g.num_splice_x * g.num_splice_y;
    if (g.num_splice > 1) std::snprintf(text + used, sizeof text - used, " S %d/%d ", g.segment_number, g.num_splice);
    Update_Progress(text, count > 0 ? float(datum) / float(count) : 0.0f);
}

void Model_Grid::Check_Zero_Cell_Flags()
{
    grad_fix = 0;
    if (!cell_flag) return;
    // There is one cell fewer than nodes in each direction: 11 x 6 x 5 nodes have 10 x 5 x 4 = 200
    // cells. The first factor is widened so that the product is formed in 64 bits.
    const int64_t cells = int64_t(lx - 1) * (ly - 1) * (lz - 1);
    for (int64_t c = 0; c < cells; ++c)
        if (cell_flag[c] == 0) {
            // One zero flag settles the answer, so the scan stops there. Without a flag array
            // grad_fix stays 0.
            grad_fix = 1;
            return;
        }
}
