// The point-electrode list: its reset at the start of every read, the numbering of the data
// points' electrodes from it, the use counts, the backup copy and the distance statistics of
// the arrays.
//
// Numbering: every electrode position of a data point (normalised) is put on the key grid of
// the list and searched in the sorted key array. A position between listed positions takes
// the nearest listed electrode, but only within a tenth of the unit length, so files that
// round positions differently still read; a position further away from every listed
// electrode is missing: its flag is set and it counts in the result, so the read takes the
// missing-electrode road (the positions are added to the list and the data saved again).
// Its index meanwhile is the nearest electrode, so no index ever points outside the list.
#include "core/array_helpers.h"
#include "core/parallel_loops.h"
#include "core/progress.h"
#include "core/sorting.h"
#include "data/survey_readers.h"
#include "data/survey_text.h"

#include "platform/memory.h"
#include "platform/message_box.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <omp.h>

namespace {

// Index of the electrode at (x, y, z), or -1 when the position is missing from the list.
int32_t electrode_number(const Data_Set& ds, double x, double y, double z, const int32_t* index)
{
    const int32_t k = Find_Electrode_Number_Key(ds, x, y, z, index);
    if (k >= 0) return k;
    return -1;
}

} // namespace

// Resets the live list and the backup to the same blank state. Neither loop runs past its own
// list's capacity, since the two may be allocated with different lengths, and entries beyond
// elec_max keep what they held.
void Initialise_Point_Electrodes(Data_Set& ds)
{
    Point_Electrode reset{};
    // The braces zero every field without a default of its own, then the first weight alone is set
    // to 1.
    reset.elec_int.weights[0] = 1.0f;
    const int64_t elec_max = ds.Data_lim_sys.elec_max;
    for (Point_Electrode* list : {ds.point_elec, ds.point_elec_backup}) {
        if (!list) continue;
        const int64_t capacity = list == ds.point_elec ? ds.point_elec_capacity : ds.point_elec_backup_capacity;
        const int64_t n = std::min(elec_max, capacity);
#pragma omp parallel for schedule(static) if (n > Parallel_Loop_Minimum)
        for (int64_t i = 0; i < n; ++i) list[i] = reset;
    }
}

// Scans the whole list by distance in x and y, ignoring depth. It returns 0 for an empty list too,
// so a caller must check the count before reading the entry.
int32_t Find_Electrode_Number_Nearest(const Data_Set& ds, double x, double y)
{
    if (ds.num_point_elecs < 2) return 0;
    int32_t best = 0;
    double best_d = 0;
    for (int32_t i = 0; i < ds.num_point_elecs; ++i) {
        const double d = std::sqrt((ds.point_elec[i].xloc - x) * (ds.point_elec[i].xloc - x) +
                                   (ds.point_elec[i].yloc - y) * (ds.point_elec[i].yloc - y));
        // Entry 0 seeds the search. The strict comparison then leaves a tie with the lowest index,
        // so the electrodes of one borehole all resolve to the first listed.
        if (i == 0 || d < best_d) {
            best = i;
            best_d = d;
        }
    }
    return best;
}

// Tries an exact match of the key cell first and falls back on the nearest electrode within reach.
// The key ranges must come from Calculate_Electrode_Keys for this same list, with the keys sorted
// afterwards. Here z is a depth, compared with dloc, not an elevation.
int32_t Find_Electrode_Number_Key(const Data_Set& ds, double x, double y, double z, const int32_t* index)
{
    // Cells are counted from the lowest listed cell. With the lowest x at 10.0 (cell 10000), x =
    // 12.5 is cell 12500 and ix is 2500.
    const int64_t ix = Electrode_Cell(x) - ds.key_xmin, iy = Electrode_Cell(y) - ds.key_ymin,
                  iz = Electrode_Cell(z) - ds.key_zmin;
    // A cell outside the list's range cannot match, and its key would alias another cell.
    const bool inside = ix >= 0 && ix < ds.key_xrange && iy >= 0 && iy < ds.key_yrange && iz >= 0 &&
                        (iz < ds.key_zrange || (ds.key_zrange < 2 && iz == 0));
    // Example of an alias: with key_yrange 5 and one depth, ix 0 with iy 5 gives (0 + 1) * 5 + 5 =
    // 10, and so does ix 1 with iy 0 as 2 * 5 + 0.
    if (inside) {
        const int64_t at = binary_search_longlong(ds.elec_keys, 0, ds.num_point_elecs - 1, Find_Grid_Index(ds, ix, iy, iz));
        // The sort numbers the entries from 1, as Sort_Point_Electrodes also expects, so 1 is
        // taken off to get a list index.
        if (at >= 0) return index[at] - 1;
    }
    int32_t nearest = Find_Electrode_Number_Nearest(ds, x, y);
    if (ds.num_point_elecs < 1) return -1;
    const double h = std::hypot(ds.point_elec[nearest].xloc - x, ds.point_elec[nearest].yloc - y);
    // The reach is tested in x and y alone. A position at a listed place but at another depth
    // therefore still gets an electrode.
    if (h > Nearest_Electrode_Reach) return -1;
    // The electrodes of a borehole share x and y: of those at the nearest place (to half a
    // key cell) the one at the depth, else a datum would be tied to the hole's first.
    if (ds.num_subsurface_elecs > 0) {
        // The margin is half of the 0.001 cell, so rounding in the distances does not part
        // electrodes of one hole.
        const double same_place = h + 0.0005;
        double best_h = h, best_dz = std::fabs(ds.point_elec[nearest].dloc - z);
        for (int32_t i = 0; i < ds.num_point_elecs; ++i) {
            const Point_Electrode& e = ds.point_elec[i];
            const double hi = std::hypot(e.xloc - x, e.yloc - y), dz = std::fabs(e.dloc - z);
            // Depth decides first, then the distance in x and y. For a hole at (10, 0) with
            // electrodes at depths 1, 2 and 3, the position (10.02, 0) at depth 2.1 starts with
            // the first (0.02 away, depth off by 1.1), moves to the second (off by 0.1) and stays
            // there, as the third is off by 0.9.
            if (hi <= same_place && (dz < best_dz || (dz == best_dz && hi < best_h))) {
                nearest = i;
                best_h = hi;
                best_dz = dz;
            }
        }
    }
    return nearest;
}

// Returns the number of missing electrode positions, not of data points, so one point can add
// several. Builds and sorts the keys, then looks up each point in parallel.
int32_t Find_Electrode_Numbers_Points_Only(Data_Set& ds)
{
    // The count goes back to that of the read, so entries beyond it take no part in the keys or
    // the searches.
    ds.num_point_elecs = ds.num_point_elecs_read;
    char text[160];
    std::snprintf(text, sizeof text, "Finding Electrode Numbers for Data Points %d  ", ds.mdata);
    Update_Progress(text, 0.0f);
    const int32_t n = ds.num_point_elecs;
    // Without a list, or without keys on the next line, the data points are left untouched and the
    // result stands for all of them missing. A failure of the keys gives at least 1, so it is
    // never mistaken for success.
    if (n < 1) return ds.mdata > 0 ? ds.mdata : 0;
    if (Calculate_Electrode_Keys(ds, n)) return ds.mdata > 0 ? ds.mdata : 1;
    // Only the keys are put in order, not the list itself. The index array leads from a sorted key
    // back to its list entry, so the numbers stored in the data points follow the list's own
    // order.
    sortlonglong_qs_idx(1, ds.elec_keys, ds.elec_key_index, n);
    const int32_t* index = ds.elec_key_index;
    const int32_t no_electrode = ds.Model_grid.ngridx * ds.Model_grid.ngridy;
    const bool vector = ds.array2 == 16;
    int32_t missing = 0;
    const int32_t mdata = ds.mdata;
#pragma omp parallel for schedule(static) reduction(+ : missing) if (mdata > Parallel_Loop_Minimum)
    // The threads share the list and the keys for reading only, and each writes to its own data
    // points, so no locking is needed.
    for (int32_t i = 0; i < mdata; ++i) {
        // Only thread 0 reports, and it scales its own place by the number of threads. With 4
        // threads and 40000 points, i = 1280 is shown as 5120.
        if (mdata > 10000 && omp_get_thread_num() == 0 && i % 128 == 0) {
            char line[160];
            const int32_t done = i * omp_get_num_threads();
            std::snprintf(line, sizeof line, "Finding Electrode Numbers for Data Point %d/%d  ", done, mdata);
            Update_Progress(line, float(done) / mdata);
        }
        Data_Point& d = ds.data_point[i];
        d.missing_c1 = d.missing_c2 = d.missing_p1 = d.missing_p2 = d.missing_p3 = 0;
        // A missing electrode keeps the nearest index until the list gains its position.
        auto number = [&](double x, double y, double z, int32_t& flag) {
            const int32_t k = electrode_number(ds, x, y, z, index);
            if (k >= 0) return k;
            flag = 1;
            // The lambda is made inside the loop, so this is the thread's own reduction copy. Made
            // before the loop, it would capture the shared counter and the threads would race on
            // it.
            ++missing;
            // The early return for an empty list guarantees that entry 0 exists here, so this
            // index is valid even for a list of one.
            return Find_Electrode_Number_Nearest(ds, x, y);
        };
        d.nc1 = number(d.xc1, d.yc1, d.zc1, d.missing_c1);
        d.np1 = number(d.xp1, d.yp1, d.zp1, d.missing_p1);
        if (d.num_elec >= 3) d.np2 = number(d.xp2, d.yp2, d.zp2, d.missing_p2);
        if (d.num_elec == 4) d.nc2 = number(d.xc2, d.yc2, d.zc2, d.missing_c2);
        if (vector) d.np3 = number(d.xp3, d.yp3, d.zp3, d.missing_p3);
        // Electrodes the array lacks get numbers above those of the grid nodes. On a 20 by 10 grid
        // a two-electrode point gets nc2 = 201 and np2 = 202, so check num_elec before using
        // either as an index.
        if (d.num_elec < 4) d.nc2 = no_electrode + 1;
        if (d.num_elec == 2) d.np2 = no_electrode + 2;
    }
    return missing;
}

// Returns 0 in both cases: missing electrodes are no read error. The outcome is passed on in
// elecs_in_list and flag_save_in_new_format, which are set opposite to each other.
int32_t Find_Electrode_Numbers_Points(Data_Set& ds)
{
    ds.flag_save_in_new_format = 0;
    const int32_t result = ds.num_point_elecs_read < 1 ? 1 : Find_Electrode_Numbers_Points_Only(ds);
    if (result != 0) {
        Survey_Box(ds, false, "Old data format warning", Box_Ok | Box_Icon_Exclamation,
                   "Some electrodes not in arbitrary electrodes list.\nYou need to save the data in the new arbitrary "
                   "electrode format, and read the new file to carry out the inversion.\nThe program will save the "
                   "data in the new file format after reading in this file.");
        ds.flag_save_in_new_format = 1;
        ds.elecs_in_list = 0;
    } else {
        ds.elecs_in_list = 1;
    }
    return 0;
}

// Adds to the counters without clearing them, so a second call without a reset counts each use
// twice. The result is the number of listed electrodes used at least once, not the sum of uses.
int32_t Data_Set::Electrodes_Use(int32_t current_only)
{
    const int64_t n_list = point_elec_capacity;
    auto count = [&](int32_t k, int32_t Point_Electrode::*field) {
        // The bounds check matters because nc2 and np2 can hold numbers that are not list entries.
        if (k >= 0 && k < n_list) ++(point_elec[k].*field);
    };
    for (int32_t i = 0; i < mdata; ++i) {
        const Data_Point& d = data_point[i];
        // A negative number ends the whole count, so the points after it are not counted either.
        if (d.nc1 < 0 || d.np1 < 0) break;
        if (current_only == 1) {
            count(d.nc1, &Point_Electrode::current_use);
            if (d.num_elec == 4) count(d.nc2, &Point_Electrode::current_use);
        } else {
            count(d.nc1, &Point_Electrode::used_flag);
            count(d.np1, &Point_Electrode::used_flag);
            if (d.num_elec >= 3) {
                count(d.np2, &Point_Electrode::used_flag);
                if (array2 == 16) count(d.np3, &Point_Electrode::used_flag);
            }
            if (d.num_elec == 4) count(d.nc2, &Point_Electrode::used_flag);
        }
    }
    int32_t used = 0;
    for (int32_t k = 0; k < num_point_elecs; ++k)
        used += (current_only == 1 ? point_elec[k].current_use : point_elec[k].used_flag) > 0;
    return used;
}

// Distances are in x and y only, without depth. With no data, or if an array cannot be allocated,
// the results keep their earlier values.
void Data_Set::Find_Distance_Array_Electrodes()
{
    if (mdata < 1) return;
    float* cp_min = Allocate_Array<float>(mdata);
    float* cp_max = Allocate_Array<float>(mdata);
    float* all_min = Allocate_Array<float>(mdata);
    float* all_max = Allocate_Array<float>(mdata);
    if (cp_min && cp_max && all_min && all_max) {
#pragma omp parallel for schedule(static) if (mdata > Parallel_Loop_Minimum)
        for (int32_t i = 0; i < mdata; ++i) {
            const Data_Point& d = data_point[i];
            auto dist = [](double xa, double ya, double xb, double yb) {
                // The subtraction is done in double before narrowing. Northings 6500000.25 and
                // 6500001.75 differ by 1.5, but narrowed first they would become 6500000 and
                // 6500002 and give 2.
                const float dx = float(xa - xb), dy = float(ya - yb);
                return std::sqrt(dx * dx + dy * dy);
            };
            float cmin = dist(d.xc1, d.yc1, d.xp1, d.yp1), cmax = cmin, amin = cmin, amax = cmin;
            // Each distance enters the range over all pairs, and those between a current and a
            // potential electrode also enter the narrower range. For C1, P1, P2, C2 at x = 0, 1,
            // 2, 3 the ranges are 1 to 3 and 1 to 2.
            auto add = [&](float v, bool current_potential) {
                if (current_potential) {
                    cmin = std::min(cmin, v);
                    cmax = std::max(cmax, v);
                }
                amin = std::min(amin, v);
                amax = std::max(amax, v);
            };
            if (d.num_elec >= 3) {
                add(dist(d.xc1, d.yc1, d.xp2, d.yp2), true);
                add(dist(d.xp1, d.yp1, d.xp2, d.yp2), false);
            }
            if (d.num_elec == 4) {
                add(dist(d.xc2, d.yc2, d.xp1, d.yp1), true);
                add(dist(d.xc2, d.yc2, d.xp2, d.yp2), true);
                add(dist(d.xc1, d.yc1, d.xc2, d.yc2), false);
            }
            cp_min[i] = cmin;
            cp_max[i] = cmax;
            all_min[i] = amin;
            all_max[i] = amax;
        }
        dist_cur_pot_min = cp_min[0];
        dist_cur_pot_max = cp_max[0];
        dist_two_electrodes_min = all_min[0];
        dist_two_electrodes_max = all_max[0];
        // Data points are numbered from 1 here. The strict test below keeps the first of several
        // points with the same greatest length.
        data_in_max_array_length = 1;
        for (int32_t i = 1; i < mdata; ++i) {
            dist_cur_pot_min = std::min<double>(dist_cur_pot_min, cp_min[i]);
            dist_cur_pot_max = std::max<double>(dist_cur_pot_max, cp_max[i]);
            dist_two_electrodes_min = std::min<double>(dist_two_electrodes_min, all_min[i]);
            if (all_max[i] > dist_two_electrodes_max) {
                dist_two_electrodes_max = all_max[i];
                data_in_max_array_length = i + 1;
            }
        }
    }
    Release_Array(cp_min);
    Release_Array(cp_max);
    Release_Array(all_min);
    Release_Array(all_max);
}

// Unlike the array distances above, these include z, and the result is in units of length, which
// must not be zero. The starting 10000 remains when there are no data.
void Find_Minimum_Electrode_Distance(Data_Set& ds, float length)
{
    ds.min_elec_distance = 10000;
    if (ds.mdata < 1) return;
    const bool vector = ds.array2 == 16;
    for (int32_t i = 0; i < ds.mdata; ++i) {
        const Data_Point& d = ds.data_point[i];
        auto sq = [](double xa, double ya, double za, double xb, double yb, double zb) {
            return (xa - xb) * (xa - xb) + (ya - yb) * (ya - yb) + (za - zb) * (za - zb);
        };
        double r = sq(d.xc1, d.yc1, d.zc1, d.xp1, d.yp1, d.zp1);
        auto add = [&r](double v) {
            if (v > 0 && v < r) r = v;
        };
        if (d.num_elec >= 3) {
            add(sq(d.xc1, d.yc1, d.zc1, d.xp2, d.yp2, d.zp2));
            add(sq(d.xp1, d.yp1, d.zp1, d.xp2, d.yp2, d.zp2));
            if (vector) {
                add(sq(d.xc1, d.yc1, d.zc1, d.xp3, d.yp3, d.zp3));
                add(sq(d.xp1, d.yp1, d.zp1, d.xp3, d.yp3, d.zp3));
            }
        }
        if (d.num_elec == 4) {
            add(sq(d.xc2, d.yc2, d.zc2, d.xp1, d.yp1, d.zp1));
            add(sq(d.xc2, d.yc2, d.zc2, d.xp2, d.yp2, d.zp2));
            add(sq(d.xc1, d.yc1, d.zc1, d.xc2, d.yc2, d.zc2));
            if (vector) add(sq(d.xc2, d.yc2, d.zc2, d.xp3, d.yp3, d.zp3));
        }
        if (r > 0) {
            // The comparisons use squares, so one root per point is enough. A smallest square of
            // 6.25 with length 5 gives 2.5 / 5 = 0.5.
            const double v = std::sqrt(r) / length;
            if (v < ds.min_elec_distance) ds.min_elec_distance = v;
        }
    }
}

// Covers the positions of the data points, not those of the list. With no data all six limits are
// 0.
void Calculate_Min_Max_Electrode_Coordinates(const Data_Set& ds, double& xmin, double& xmax, double& ymin,
                                             double& ymax, double& zmin, double& zmax)
{
    xmin = xmax = ymin = ymax = zmin = zmax = 0;
    if (ds.mdata < 1) return;
    const bool vector = ds.array2 == 16;
    bool first = true;
    auto take = [&](double x, double y, double z) {
        // The first position replaces the starting zeros. Otherwise a survey from x = 100 to 200
        // would report a minimum of 0.
        if (first) {
            xmin = xmax = x;
            ymin = ymax = y;
            zmin = zmax = z;
            first = false;
            return;
        }
        xmin = std::min(xmin, x);
        xmax = std::max(xmax, x);
        ymin = std::min(ymin, y);
        ymax = std::max(ymax, y);
        zmin = std::min(zmin, z);
        zmax = std::max(zmax, z);
    };
    for (int32_t i = 0; i < ds.mdata; ++i) {
        const Data_Point& d = ds.data_point[i];
        take(d.xc1, d.yc1, d.zc1);
        take(d.xp1, d.yp1, d.zp1);
        // Positions of electrodes the array lacks are passed over, so whatever those fields hold
        // cannot widen the limits.
        if (d.num_elec >= 3) {
            take(d.xp2, d.yp2, d.zp2);
            if (vector) take(d.xp3, d.yp3, d.zp3);
        }
        if (d.num_elec == 4) take(d.xc2, d.yc2, d.zc2);
    }
}

// Copies no more than the backup can hold. Backup entries beyond the copied ones keep their
// earlier contents, and the number copied is not reported.
void Copy_Point_Electrodes(Data_Set& ds)
{
    const int64_t n = std::min<int64_t>(ds.num_point_elecs, ds.point_elec_backup_capacity);
    if (n > 0) std::copy(ds.point_elec, ds.point_elec + n, ds.point_elec_backup);
}

int32_t Set_Has_Subsurface_Electrodes(const Data_Set& ds)
{
    // Read_Point_Electrodes_List sets this count to 1 when a section marked as subsurface has only
    // zero depths, so a result of 1 does not prove that an electrode is buried.
    return ds.num_subsurface_elecs > 0 ? 1 : 0;
}
