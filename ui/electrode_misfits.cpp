// Misfits at the electrodes; see electrode_misfits.h.
#include "ui/electrode_misfits.h"

#include "core/progress.h"
#include "core/sorting.h"
#include "core/trace_file.h"

#include "platform/memory.h"

#include <cmath>
#include <cstdio>

namespace {

// Turns the difference between observed and calculated values into a misfit for each data point,
// adds its size to the electrodes that point uses, and ranks the electrodes with a histogram.
// Calculate_Inverse_Model_Misfits runs the chain: clear the electrodes, add up, divide the sums
// into averages, trace the extremes, then rank by maximum and by average. Both rankings write the
// same sorted_elecs_misfit and misfit_smallest, so the one run last decides what these hold; the
// histograms and largest values are kept apart. Electrodes are indexed from 0 here but numbered
// from 1 in the trace.
void Add_To_Electrode(Data_Set& ds, int32_t electrode, float size)
{
    if (electrode < 0 || electrode >= ds.num_point_elecs) return;
    Point_Electrode& e = ds.point_elec[electrode];
    e.misfit_average += size;
    ++e.misfit_count;
    if (size > e.misfit_max) e.misfit_max = size;
}

// Ranks the electrodes by one misfit, builds its histogram and sets the largest value;
// 1 after a box when the copy of the misfits cannot be had (nothing is changed then).
int32_t Rank_Electrodes(Data_Set& ds, bool maximum, float* limits, int32_t* counts, float& largest_out)
{
    const int32_t n = ds.num_point_elecs;
    // With no electrodes, too many for the index array, or no index array, only the largest value
    // is set to 0. The order and histogram stay as they were, and the 0 returned lets callers
    // carry on.
    if (n < 1 || n >= Data_Set::Sorted_Elecs_Capacity || !ds.sorted_elecs_misfit) {
        largest_out = 0;
        return 0;
    }
    float* sorted = Allocate_Array<float>(static_cast<size_t>(n) + 1);
    if (!sorted) {
        Report_Allocation_Failure(maximum ? "Sort_Point_Electrodes_Maximum_Misfit" : "Sort_Point_Electrodes_Average_Misfit",
                                  "misfit copy of the electrodes");
        return 1;
    }
    // Sorting a copy leaves point_elec in its own order; the index array alone carries the
    // ranking.
    for (int32_t i = 0; i < n; ++i)
        sorted[i] = maximum ? ds.point_elec[i].misfit_max : ds.point_elec[i].misfit_average;
    sortfloat_qs_i(1, sorted, ds.sorted_elecs_misfit, n);
    // The order is ascending, so the largest misfit is the last entry and the smallest the first.
    const float largest = sorted[n - 1];
    ds.misfit_smallest = sorted[0];
    Sort_Misfits_Point_Elecs(n, ds.num_hist_classes, largest, ds.hist_spacing, sorted, counts, limits);
    Release_Array(sorted);
    largest_out = largest;
    return 0;
}

} // namespace

void Calculate_Inverse_Model_Misfits(Data_Set& ds)
{
    Update_Progress("Calculate inverse model misfits at electrodes", 0.0f);
    // Add_To_Electrode only adds and raises, so without this reset a second run would build on the
    // results of the first.
    for (int32_t e = 0; e < ds.num_point_elecs; ++e) {
        ds.point_elec[e].misfit_max = 0;
        ds.point_elec[e].misfit_average = 0;
        ds.point_elec[e].misfit_count = 0;
    }
    char text[120];
    for (int32_t i = 0; i < ds.mdata; ++i) {
        if (i % 1024 == 0) {
            std::snprintf(text, sizeof text, "Calculate inverse model misfits at electrodes %d/%d", i + 1, ds.mdata);
            Update_Progress(text, float(i) / ds.mdata);
        }
        Data_Point& d = ds.data_point[i];
        const float observed = d.value, calculated = d.calc_value;
        // Observed 110 against calculated 100 gives ln 1.1, about 0.095. Observed 10 against
        // calculated -8 has no logarithm and gives 0.5 * 18 / 2 = 4.5.
        if (observed > 0 && calculated > 0) {
            d.misfit = std::log(observed / calculated);
        } else if (observed + calculated != 0) {
            d.misfit = 0.5f * (observed - calculated) / (observed + calculated);
        } else {
            d.misfit = 0;
            continue;
        }
        // The data point keeps the sign of its misfit, while the electrodes get the size, so that
        // opposite signs do not cancel in the average.
        const float size = std::fabs(d.misfit);
        Add_To_Electrode(ds, d.nc1, size);
        Add_To_Electrode(ds, d.np1, size);
        // A num_elec of 3 adds np2 only; 4 adds both np2 and nc2.
        if (d.num_elec > 2) Add_To_Electrode(ds, d.np2, size);
        if (d.num_elec == 4) Add_To_Electrode(ds, d.nc2, size);
    }
    Update_Progress("Average_Point_Electrode_Maximum_Misfit", 0.0f);
    for (int32_t e = 0; e < ds.num_point_elecs; ++e) {
        Point_Electrode& p = ds.point_elec[e];
        // Until here misfit_average holds a sum: sizes 0.02, 0.04 and 0.09 add up to 0.15, which
        // becomes 0.05. A count of 1 needs no division, and a count of 0 must not be divided by.
        if (p.misfit_count > 1) p.misfit_average /= p.misfit_count;
    }
    Update_Progress("Check_Point_Electrode_Maximum_Misfit", 0.0f);
    Check_Point_Electrode_Maximum_Misfit(ds);
    Update_Progress("Sort_Point_Electrodes_Maximum_Misfit", 0.0f);
    // This ranking has to precede the average one, so that the shared electrode order ends up as
    // the average order the misfit picture draws by.
    Sort_Point_Electrodes_Maximum_Misfit(ds);
    Update_Progress("Sort_Point_Electrodes_Average_Misfit", 0.0f);
    Sort_Point_Electrodes_Average_Misfit(ds);
    Update_Progress("End of calculate inverse model misfits at electrodes", 0.0f);
}

// Strict comparisons keep the first electrode among equals. An electrode that no data point uses
// takes part with its 0 and can therefore be the reported minimum.
void Check_Point_Electrode_Maximum_Misfit(const Data_Set& ds)
{
    if (ds.num_point_elecs < 1) return;
    int32_t low = 0, high = 0, low_a = 0, high_a = 0;
    for (int32_t e = 1; e < ds.num_point_elecs; ++e) {
        const Point_Electrode& p = ds.point_elec[e];
        if (p.misfit_max < ds.point_elec[low].misfit_max) low = e;
        if (p.misfit_max > ds.point_elec[high].misfit_max) high = e;
        if (p.misfit_average < ds.point_elec[low_a].misfit_average) low_a = e;
        if (p.misfit_average > ds.point_elec[high_a].misfit_average) high_a = e;
    }
    Trace_Line("Electrode %d has minimum misfit of %8.5f\n", low + 1, ds.point_elec[low].misfit_max);
    Trace_Line("Electrode %d has maximum misfit of %8.5f\n", high + 1, ds.point_elec[high].misfit_max);
    Trace_Line("Electrode %d has minimum average misfit of %8.5f\n", low_a + 1, ds.point_elec[low_a].misfit_average);
    Trace_Line("Electrode %d has maximum average misfit of %8.5f\n", high_a + 1, ds.point_elec[high_a].misfit_average);
}

int32_t Sort_Point_Electrodes_Maximum_Misfit(Data_Set& ds)
{
    return Rank_Electrodes(ds, true, ds.hist_value_max, ds.hist_count_max, ds.misfit_max_largest);
}

int32_t Sort_Point_Electrodes_Average_Misfit(Data_Set& ds)
{
    return Rank_Electrodes(ds, false, ds.hist_value_aver, ds.hist_count_aver, ds.misfit_aver_largest);
}

// limits needs room for one value more than there are classes, at most 33. Each value is searched
// for by itself, so the counts do not depend on the order of sorted.
void Sort_Misfits_Point_Elecs(int32_t count, int32_t classes, float largest, float width, const float* sorted,
                              int32_t* counts, float* limits)
{
    if (classes > 32) classes = 32;
    for (int32_t k = 0; k <= classes; ++k) limits[k] = k * width;
    // Lifting the last limit just above the largest value gives that value a class. With 4 classes
    // of width 0.05 and a largest misfit of 0.40 the limits are 0, 0.05, 0.10, 0.15 and 0.40001,
    // and 0.30 falls in class 3.
    limits[classes] = largest + 0.00001f;
    for (int32_t k = 0; k < classes; ++k) counts[k] = 0;
    for (int32_t i = 0; i < count; ++i) {
        int32_t c = 0;
        for (int32_t k = 1; k <= classes; ++k)
            if (limits[k] >= sorted[i]) {
                c = k - 1;
                break;
            }
        ++counts[c];
    }
    int32_t total = 0;
    for (int32_t k = 0; k < classes; ++k) {
        Trace_Line("Class %d  %8.5f to %8.5f  count %d\n", k, limits[k], limits[k + 1], counts[k]);
        total += counts[k];
    }
    Trace_Line("Total count %d\n", total);
}

// Searches as the histogram does, so with the same limits and class count an electrode gets the
// colour of the class it was counted in. A misfit of 0.12 against limits 0, 0.05, 0.10, 0.15 stops
// at k = 3 and gives class 2. The first argument is not used.
int32_t Find_Misfit_Class(int32_t, int32_t classes, float misfit, const float* limits)
{
    for (int32_t k = 1; k <= classes; ++k)
        if (limits[k] >= misfit) return k - 1;
    return 0;
}
