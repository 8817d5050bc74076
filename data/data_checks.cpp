// Checks and statistics over the whole data set after its data lines are read: coincident
// electrodes, pseudodepths and the array factor, electrode use, invalid IP and missing
// time-lapse values, value extremes, mid positions, the x-y range ratio, the average IP and
// the error floor of the data weights.
//
// Refusals are boxes unless nbatch is 1; the two time-lapse checks write their refusal as a
// report line in batch mode. Positions are normalised; report lines give file units.
#include "data/data_checks.h"

#include "core/array_helpers.h"
#include "core/depth_of_investigation.h"
#include "core/parallel_loops.h"
#include "core/progress.h"
#include "core/rounding.h"
#include "data/survey_text.h"

#include "platform/memory.h"
#include "platform/message_box.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Works through the data records, which lie series after series: data line i of series j is record
// i + j * mdata. Most steps read the first series alone, and Compute_Missing_Data_Points then
// copies its geometry, pseudodepths included, to the later ones, so the pseudodepths must be ready
// before it runs. Check_Invalid_IP sets the flags that Calculate_Average_IP reads, and
// Compute_Missing_Data_Points sets those that Compute_Missing_Data_Values reads. The checks that
// can refuse the data return 1 for a refusal and 0 otherwise.
constexpr float Missing_Ip = 0.901f;

bool same_place(double xa, double ya, double za, double xb, double yb, double zb)
{
    return xa == xb && ya == yb && za == zb;
}

double plane_distance(double xa, double ya, double xb, double yb) { return std::hypot(xa - xb, ya - yb); }

double space_distance(double xa, double ya, double za, double xb, double yb, double zb)
{
    const double dx = xa - xb, dy = ya - yb, dz = za - zb;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Series tables hold 400 entries; larger series counts are not accepted by the limits.
int32_t table_series(const Data_Set& ds) { return std::min(ds.ntime, 400); }

// The product is formed in 64 bits, and a series count of 0 stands for one series.
int64_t record_count(const Data_Set& ds) { return int64_t(ds.mdata) * std::max(ds.ntime, 1); }

// Takes the pseudodepth of a line from its current-to-potential distances in plan, leaving out the
// pairs it lacks. The solver's answer is then held between a tenth of the smallest distance and
// the largest: with distances 1, 2, 2 and 1 the result lies between 0.1 and 2.
float surface_pseudodepth(const Data_Point& d)
{
    constexpr double Absent = 10001;
    const double a = plane_distance(d.xc1, d.yc1, d.xp1, d.yp1);
    const double b = d.num_elec >= 3 ? plane_distance(d.xc1, d.yc1, d.xp2, d.yp2) : Absent;
    const double c = d.num_elec == 4 ? plane_distance(d.xc2, d.yc2, d.xp1, d.yp1) : Absent;
    const double e = d.num_elec == 4 ? plane_distance(d.xc2, d.yc2, d.xp2, d.yp2) : Absent;
    double smallest = a, largest = a;
    for (double v : {b, c, e})
        if (v != Absent) {
            smallest = std::min(smallest, v);
            largest = std::max(largest, v);
        }
    double z = pseudodepth_regula_falsi(a, b, c, e, d.num_elec);
    z = std::max(z, 0.1 * smallest);
    z = std::min(z, largest);
    return static_cast<float>(z);
}

// Looks only at the electrodes the line has, so a depth left in the fields of a remote electrode
// does not make the line a buried one.
bool has_depths(const Data_Point& d)
{
    return d.zc1 != 0 || d.zp1 != 0 || (d.num_elec >= 3 && d.zp2 != 0) || (d.num_elec == 4 && d.zc2 != 0);
}

// Mean depth of the electrodes the line has: two electrodes at depths 2 and 4 give 3. Remote
// electrodes are left out of both the sum and the divisor.
double buried_pseudodepth(const Data_Point& d)
{
    if (d.num_elec == 2) return (d.zc1 + d.zp1) / 2;
    if (d.num_elec == 3) return (d.zc1 + d.zp1 + d.zp2) / 3;
    return (d.zc1 + d.zc2 + d.zp1 + d.zp2) / 4;
}

} // namespace

// Tests the pairs in a fixed order and returns at the first coincidence, after one box. The
// comparison is exact and includes z, so electrodes one above the other in a hole pass.
int32_t Check_Array_Coincident_Electrodes(Data_Set& ds, int32_t index)
{
    const Data_Point& d = ds.data_point[index];
    const int n = index + 1;
    const unsigned style = Box_Ok | Box_Icon_Exclamation;
    if (same_place(d.xc1, d.yc1, d.zc1, d.xp1, d.yp1, d.zp1)) {
        Survey_Box(ds, false, "Data Error", style,
                   "The C1 and P1 electrodes for data point\nnumber %d are at the same location!\nPlease check your "
                   "data file.\nThe location of the electrodes are %.2f,%.2f  %.2f,%.2f",
                   n, d.xc1, d.yc1, d.xp1, d.yp1);
        return 1;
    }
    // The P2 pairs need three electrodes and the C2 pairs four; the fields of an electrode the
    // line lacks are not compared.
    if (d.num_elec >= 3) {
        if (same_place(d.xc1, d.yc1, d.zc1, d.xp2, d.yp2, d.zp2)) {
            Survey_Box(ds, false, "Data Error", style,
                       "The C1 and P2 electrodes for data point\nnumber %d are at the same location!\nPlease check "
                       "your data file.\n\nC1 coordinates %.1f %.1f\nP2 coordinates %.1f %.1f\n",
                       n, d.xc1, d.yc1, d.xp2, d.yp2);
            return 1;
        }
        if (same_place(d.xp1, d.yp1, d.zp1, d.xp2, d.yp2, d.zp2)) {
            Survey_Box(ds, false, "Data Error", style,
                       "The P1 and P2 electrodes for data point\nnumber %d are at the same location!\nPlease check "
                       "your data file.",
                       n);
            return 1;
        }
    }
    if (d.num_elec == 4) {
        if (same_place(d.xc2, d.yc2, d.zc2, d.xp1, d.yp1, d.zp1)) {
            Survey_Box(ds, false, "Data Error", style,
                       "The C2 and P1 electrodes for data point\nnumber %d are at the same location!\nPlease check "
                       "your data file.",
                       n);
            return 1;
        }
        if (same_place(d.xc2, d.yc2, d.zc2, d.xp2, d.yp2, d.zp2)) {
            Survey_Box(ds, false, "Data Error", style,
                       "C2 electrode is located at %8.2f %8.2f %8.2f\nP2 electrode is located at %8.2f %8.2f "
                       "%8.2f\n\nThe C2 and P2 electrodes for data point\nnumber %d are at the same location!\nPlease "
                       "check your data file.",
                       d.xc2, d.yc2, d.zc2, d.xp2, d.yp2, d.zp2, n);
            return 1;
        }
    }
    return 0;
}

// Fills the pseudodepth of the first series, stores its range in the grid, and returns what
// Calculate_Mean_Pseudodepth gives. With no data the stored range stays as it was.
float Calculate_Pseudodepths(Data_Set& ds)
{
    const int32_t m = ds.mdata;
    Data_Point* points = ds.data_point;
    // In a survey with buried electrodes the choice is made line by line: a line with any depth
    // other than zero takes the mean depth, and a line wholly at the surface still goes through
    // the distances.
    if (ds.num_subsurface_elecs > 0) {
        for (int32_t i = 0; i < m; ++i)
            points[i].pseudodepth = has_depths(points[i]) ? buried_pseudodepth(points[i])
                                                           : surface_pseudodepth(points[i]);
    } else {
#pragma omp parallel for schedule(static) if (m > Parallel_Loop_Minimum)
        // Each pass writes only its own point, so the loop can be shared between threads.
        for (int32_t i = 0; i < m; ++i) points[i].pseudodepth = surface_pseudodepth(points[i]);
    }
    if (m > 0) {
        double low = points[0].pseudodepth, high = low;
        for (int32_t i = 1; i < m; ++i) {
            low = std::min(low, points[i].pseudodepth);
            high = std::max(high, points[i].pseudodepth);
        }
        ds.Model_grid.psdepthmin = static_cast<float>(low);
        ds.Model_grid.psdepthmax = static_cast<float>(high);
    }
    return Calculate_Mean_Pseudodepth(ds);
}

// Scales the smallest and largest electrode distances by a factor for the array, stores the depth
// limits and returns the smallest distance times the factor. For distances from 1 to 3 and a
// factor of 0.2, it returns 0.2 and the upper limit is 0.6, or the deepest electrode if that is
// deeper.
float Calculate_Mean_Pseudodepth(Data_Set& ds)
{
    double smallest = 100000, largest = 0, deepest = 0;
    for (int32_t i = 0; i < ds.mdata; ++i) {
        const Data_Point& d = ds.data_point[i];
        auto take = [&](double r) {
            smallest = std::min(smallest, r);
            largest = std::max(largest, r);
        };
        take(space_distance(d.xc1, d.yc1, d.zc1, d.xp1, d.yp1, d.zp1));
        double z = std::max(d.zc1, d.zp1);
        if (d.num_elec >= 3) {
            take(space_distance(d.xc1, d.yc1, d.zc1, d.xp2, d.yp2, d.zp2));
            take(space_distance(d.xp1, d.yp1, d.zp1, d.xp2, d.yp2, d.zp2));
            z = std::max(z, d.zp2);
        }
        // Four electrodes also bring in the distance between C1 and C2, which often is the largest
        // and so sets the upper limit.
        if (d.num_elec == 4) {
            take(space_distance(d.xc2, d.yc2, d.zc2, d.xp1, d.yp1, d.zp1));
            take(space_distance(d.xc2, d.yc2, d.zc2, d.xp2, d.yp2, d.zp2));
            take(space_distance(d.xc1, d.yc1, d.zc1, d.xc2, d.yc2, d.zc2));
            z = std::max(z, d.zc2);
        }
        deepest = std::max(deepest, z);
    }
    float factor = 0.9f;
    static const struct {
        int32_t code;
        float factor;
    } factors[] = {{6, 0.4f}, {5, 0.3f}, {1, 0.2f}, {7, 0.25f}, {8, 0.4f}};
    // Either array code may match, and the first row that does wins: codes 1 and 8 together take
    // 0.2, because the row for 1 stands before the row for 8. Reordering the table can therefore
    // change results; codes not listed keep 0.9.
    for (const auto& f : factors)
        if (ds.array == f.code || ds.array2 == f.code) {
            factor = f.factor;
            break;
        }
    // The deepest electrode is a lower bound here, so the depth limit reaches at least as far down
    // as the electrodes.
    ds.spacing_depth_max = static_cast<float>(std::max(largest * factor, deepest));
    const float mean = static_cast<float>(smallest * factor);
    // Only the stored limit is raised to 0.1; the returned value is not. A smallest distance of
    // 0.4 with a factor of 0.2 returns 0.08 and stores 0.1.
    ds.spacing_depth_min = std::max(mean, 0.1f);
    return mean;
}

void Check_Pseudodepths(Data_Set& ds)
{
    Calculate_Pseudodepths(ds);
    // Multiplying by spxx turns the normalised depths back into file units for the report.
    if (ds.num_subsurface_elecs <= 0)
        Survey_Text_Line(ds, "Minimum and maximum pseudodepths are %.2f and %.2f",
                         ds.Model_grid.psdepthmin * ds.spxx, ds.Model_grid.psdepthmax * ds.spxx);
}

void Data_Set::Check_Electrodes_Usage()
{
    // Covers the point electrodes and the grid-line crossings listed after them. Negative counts
    // are taken as zero, and the cap at the capacity keeps the loop below inside the list.
    const int64_t n = std::min<int64_t>(int64_t(std::max(num_point_elecs, 0)) + std::max(num_grid_points, 0),
                                        point_elec_capacity);
    // Both marks are cleared before the two Electrodes_Use calls, so nothing from an earlier data
    // set is carried into them.
    for (int64_t k = 0; k < n; ++k) point_elec[k].used_flag = point_elec[k].current_use = 0;
    nelec_current = Electrodes_Use(1);
    nelec_used = nelec_use = Electrodes_Use(0);
}

// Flags every record of every series, then, for time-lapse data only, decides whether too much is
// missing. With one series it reports the count and returns 0 however few values are valid;
// without IP data it returns at once and leaves the flags untouched.
int32_t Check_Invalid_IP(Data_Set& ds)
{
    Data_IP& ip = ds.Data_ip;
    if (ip.typeip < 1) return 0;
    ip.ip_missing_lines = ip.ip_missing_max = 0;
    ds.num_valid_ip = ds.mdata;
    const int32_t m = ds.mdata, nt = std::max(ds.ntime, 1);
    for (int32_t j = 0; j < nt; ++j) {
        int32_t valid = 0;
        for (int32_t i = 0; i < m; ++i) {
            const int64_t r = i + int64_t(j) * m;
            // A value whose size equals the limit already counts as missing.
            ds.ip_valid_flag[r] = std::fabs(ds.data_point[r].ip) < ip.ip_valid_limit ? 1 : 0;
            valid += ds.ip_valid_flag[r];
        }
        // The per-series table holds 400 entries; later series are still flagged but not counted
        // there.
        if (j < 400) ip.num_valid_ip_series[j] = valid;
        if (j == 0) ds.num_valid_ip = valid;
    }
    Survey_Text_Line(ds, "Total number of data points %d, number of valid I.P. data points %d.", m, ds.num_valid_ip);
    if (nt < 2) return 0;
    for (int32_t i = 0; i < m; ++i) {
        int32_t invalid = 0;
        for (int32_t j = 0; j < nt; ++j) invalid += ds.ip_valid_flag[i + int64_t(j) * m] == 0;
        if (invalid > 0) ++ip.ip_missing_lines;
        ip.ip_missing_max = std::max(ip.ip_missing_max, invalid);
    }
    // Both limits are whole-number divisions. With 100 lines and 5 series they are 10 and 2, so 11
    // incomplete lines, or one line lacking 3 values, are refused. Below 10 lines the first limit
    // is 0, and a single incomplete line is enough.
    if (ip.ip_missing_lines > m / 10 || ip.ip_missing_max > nt / 2) {
        if (ds.nbatch == 0)
            Survey_Box(ds, false, "Error Message", Box_Ok | Box_Icon_Exclamation,
                       "Number of data lines with missing IP data is %d.\nMaxmimum number of missing points in a data "
                       "line is %d.\nThere is too much missing data for a time lapse inversion!",
                       ip.ip_missing_lines, ip.ip_missing_max);
        else
            Survey_Text_Line(ds,
                             "Number of data lines with missing IP data is %d. Maxmimum number of missing points in "
                             "a data line is %d. Too much missing data for time lapse inversion!",
                             ip.ip_missing_lines, ip.ip_missing_max);
        return 1;
    }
    return 0;
}

// Counts the zero values, which stand for missing data, by line and in total. A data set with
// fewer than two series returns 0 with its stored counts unchanged.
int32_t Check_Invalid_Res_Time_Data(Data_Set& ds)
{
    const int32_t m = ds.mdata, nt = ds.ntime;
    if (nt < 2) return 0;
    ds.missing_lines = ds.missing_max = 0;
    int64_t missing = 0;
    int32_t no_value = 0, fewer_than_two = 0;
    for (int32_t i = 0; i < m; ++i) {
        int32_t absent = 0;
        for (int32_t j = 0; j < nt; ++j) absent += ds.data_point[i + int64_t(j) * m].value == 0;
        missing += absent;
        if (absent > 0) ++ds.missing_lines;
        ds.missing_max = std::max(ds.missing_max, absent);
        if (absent == nt) ++no_value;
        // Applied only with more than two series; with two, a line that lacks one value is not
        // counted.
        if (nt > 2 && nt - absent < 2) ++fewer_than_two;
    }
    const int64_t total = int64_t(m) * nt;
    // One line without any value refuses the data, and so does a total above a fifth: with 100
    // lines and 5 series, 100 missing values pass and 101 do not.
    if (no_value > 0 || missing > total / 5) {
        const unsigned style = Box_Ok | Box_Icon_Exclamation;
        // When both reasons hold, only the total is reported.
        if (missing > total / 5) {
            if (ds.nbatch == 0)
                Survey_Box(ds, false, "Error Message", style,
                           "Number of missing data points is %lld.\nThis is more than 20%% of the total data set of "
                           "%lld points.\nThere is too much missing data for a time lapse inversion!",
                           static_cast<long long>(missing), static_cast<long long>(total));
            else
                Survey_Text_Line(ds,
                                 "Number of missing data points is %lld which is more than 20%% of the total data "
                                 "set. Too much missing data for a time lapse inversion!",
                                 static_cast<long long>(missing));
        } else {
            const char* text = "There are %d data lines with less than one valid data points. There must be at "
                               "least one valid data points for all data lines!";
            if (ds.nbatch == 0)
                Survey_Box(ds, false, "Error Message", style, text, no_value);
            else
                Survey_Text_Line(ds, text, no_value);
        }
        return 1;
    }
    // Above one per cent the data are kept with a warning: 6 missing out of 500 give 1.20 percent,
    // while 5 give none.
    if (missing > total / 100)
        Survey_Warning_Line(ds, "Warning! The data set has %.2f percent missing data points.",
                            100.0 * double(missing) / double(total));
    if (fewer_than_two > 0)
        Survey_Warning_Line(ds, "Warning! There are %d data lines with less than two valid data points.",
                            fewer_than_two);
    return 0;
}

// Finds the smallest and largest value of the first series; an empty data set keeps its earlier
// figures.
void Check_Apparent_Resistivity_Median(Data_Set& ds)
{
    if (ds.mdata < 1) return;
    float low = ds.data_point[0].value, high = low;
    for (int32_t i = 1; i < ds.mdata; ++i) {
        low = std::min(low, ds.data_point[i].value);
        high = std::max(high, ds.data_point[i].value);
    }
    ds.value_abs_min = std::fabs(low);
    ds.value_abs_max = std::fabs(high);
    // A smallest value near zero would blow up the quotient, so 100000 takes its place; values
    // from 10 to 200 give 20.
    ds.value_abs_ratio = ds.value_abs_min > 1e-5f ? ds.value_abs_max / ds.value_abs_min : 100000.0f;
}

// Averages the electrodes each line has. The remote electrodes of pole arrays are left out, since
// their far positions would pull the centre out of the survey.
void Calculate_Array_Mid_Positions(Data_Set& ds)
{
#pragma omp parallel for schedule(static) if (ds.mdata > Parallel_Loop_Minimum)
    for (int32_t i = 0; i < ds.mdata; ++i) {
        Data_Point& d = ds.data_point[i];
        if (d.num_elec == 2) {
            d.x_centre = (d.xc1 + d.xp1) / 2;
            d.y_centre = (d.yc1 + d.yp1) / 2;
            d.z_centre = (d.zc1 + d.zp1) / 2;
        } else if (d.num_elec == 3) {
            d.x_centre = (d.xc1 + d.xp1 + d.xp2) / 3;
            d.y_centre = (d.yc1 + d.yp1 + d.yp2) / 3;
            d.z_centre = (d.zc1 + d.zp1 + d.zp2) / 3;
        } else {
            d.x_centre = (d.xc1 + d.xc2 + d.xp1 + d.xp2) / 4;
            d.y_centre = (d.yc1 + d.yc2 + d.yp1 + d.yp2) / 4;
            d.z_centre = (d.zc1 + d.zc2 + d.zp1 + d.zp2) / 4;
        }
    }
}

void Compute_Missing_Data_Points(Data_Set& ds)
{
    // Must come before the copying below, which hands these centres on to the later series.
    Calculate_Array_Mid_Positions(ds);
    const int32_t m = ds.mdata, nt = std::max(ds.ntime, 1);
    int32_t missing = 0;
    if (nt >= 2) {
        for (int64_t r = 0; r < record_count(ds); ++r) {
            // Flags are set before any gap is filled, because a filled value is no longer zero.
            // They are not changed by the filling, so they go on telling measured values from
            // filled ones.
            ds.value_valid_flag[r] = ds.data_point[r].value != 0 ? 1 : 0;
            missing += ds.value_valid_flag[r] == 0;
        }
        const bool vector = ds.array2 == 16;
        for (int32_t j = 1; j < nt; ++j)
            for (int32_t k = 0; k < m; ++k) {
                const Data_Point& s = ds.data_point[k];
                Data_Point& t = ds.data_point[k + int64_t(j) * m];
                // Later series take the whole geometry of the same line in the first series; their
                // measured values stay their own.
                t.num_elec = s.num_elec;
                t.nc1 = s.nc1;
                t.nc2 = s.nc2;
                t.np1 = s.np1;
                t.np2 = s.np2;
                t.gfac = s.gfac;
                t.xc1 = s.xc1, t.yc1 = s.yc1, t.zc1 = s.zc1;
                t.xc2 = s.xc2, t.yc2 = s.yc2, t.zc2 = s.zc2;
                t.xp1 = s.xp1, t.yp1 = s.yp1, t.zp1 = s.zp1;
                t.xp2 = s.xp2, t.yp2 = s.yp2, t.zp2 = s.zp2;
                t.x_centre = s.x_centre, t.y_centre = s.y_centre, t.z_centre = s.z_centre;
                t.pseudodepth = s.pseudodepth;
                t.gfac_rel_err = s.gfac_rel_err;
                if (vector) {
                    t.xp3 = s.xp3, t.yp3 = s.yp3, t.zp3 = s.zp3;
                    t.dipole_angle = s.dipole_angle;
                    t.np3 = s.np3;
                }
            }
        Time_Lapse& tl = ds.time_lapse_inv;
        int32_t offset = 0;
        for (int32_t j = 0; j < table_series(ds); ++j) {
            int32_t count = 0;
            for (int32_t k = 0; k < m; ++k) count += ds.value_valid_flag[k + int64_t(j) * m];
            // Two sets of offsets are kept, one counting valid values and one counting all
            // records. With 100 lines and 98, 100 and 95 valid values, the valid offsets are 0, 98
            // and 198, and the plain ones 0, 100 and 200.
            tl.series_valid_count[j] = count;
            tl.series_valid_offset[j] = offset;
            offset += count;
            tl.series_count[j] = m;
            tl.series_offset[j] = j * m;
        }
        tl.series_total = m * nt;
        if (missing > 0) {
            Compute_Missing_Data_Values(ds, missing);
            Survey_Text_Line(ds, "Number of missing data points is %d out of %d.", missing, m * nt);
        }
    }
    // With a single series no value is tested, so the missing count is 0 and every line counts as
    // valid.
    ds.time_lapse_inv.num_missing_values = missing;
    ds.time_lapse_inv.num_valid_values = m * nt - missing;
}

// Replaces each missing value by the mean of the values the same line has in the other series: 10,
// missing and 14 become 10, 12 and 14. It relies on value_valid_flag being set, not on the values
// themselves.
void Compute_Missing_Data_Values(Data_Set& ds, int32_t number_missing)
{
    const int32_t m = ds.mdata, nt = ds.ntime;
    if (nt < 2 || number_missing < 1) return;
    const bool vector = ds.array2 == 16;
    for (int32_t k = 0; k < m; ++k) {
        int32_t present = 0;
        float sum = 0, ratio_sum = 0;
        for (int32_t j = 0; j < nt; ++j) {
            const int64_t r = k + int64_t(j) * m;
            if (!ds.value_valid_flag[r]) continue;
            ++present;
            sum += ds.data_point[r].value;
            ratio_sum += ds.data_point[r].ratio;
        }
        // A line without any value has no mean and stays at zero; a complete line has nothing to
        // fill.
        if (present == 0 || present == nt) continue;
        for (int32_t j = 0; j < nt; ++j) {
            const int64_t r = k + int64_t(j) * m;
            if (ds.value_valid_flag[r]) continue;
            ds.data_point[r].value = sum / present;
            if (vector) ds.data_point[r].ratio = ratio_sum / present;
        }
    }
}

// Stores and returns the x extent over the y extent, 2 for 100 by 50. When either extent is zero
// the ratio is 1, which avoids the division. Both axes share one scale, so normalised and file
// units give the same ratio.
double Calculate_XY_Range_Ratio(Data_Set& ds)
{
    const double dx = ds.x_last - ds.x_origin, dy = ds.y_last - ds.y_origin;
    ds.xy_range_ratio = (dx > 0 && dy > 0) ? dx / dy : 1.0;
    return ds.xy_range_ratio;
}

// Averages the absolute IP values of the first series over its valid records, and has the median
// found from the same values and flags. Check_Invalid_IP must have set the flags before.
void Calculate_Average_IP(Data_Set& ds)
{
    if (ds.Data_ip.typeip < 1 || ds.mdata < 1) {
        ds.ipaverage = 0;
        return;
    }
    std::vector<float> ip(static_cast<size_t>(ds.mdata));
    double sum = 0;
    int32_t valid = 0;
    for (int32_t i = 0; i < ds.mdata; ++i) {
        // The values are gathered into a plain array because median_value takes one, while the IP
        // values lie spread through the records.
        ip[i] = ds.data_point[i].ip;
        if (ds.ip_valid_flag[i] == 1) {
            sum += std::fabs(ip[i]);
            ++valid;
        }
    }
    median_value(ds.mdata, ip.data(), ds.ip_valid_flag, ds.ipmedian);
    ds.ipaverage = valid > 0 ? static_cast<float>(sum / valid) : 0.0f;
}

// Adds to every error a floor of one tenth of the mean of the smallest errors, and returns that
// floor. With 10 errors, a fraction of 0.2 and smallest errors 1 and 3, the mean is 2 and the
// floor 0.2. The array is changed in place, so a second call would add a further floor.
float Data_Set::Add_Data_Error_Floor(int64_t n, float* errors)
{
    if (n < 1) return 0;
    std::vector<float> sorted(static_cast<size_t>(n));
    // Sorting is done on a copy, so `errors` keeps its order and still matches the data.
    for (int64_t i = 0; i < n; ++i) sorted[i] = std::fabs(errors[i]);
    std::sort(sorted.begin(), sorted.end());
    int64_t m = round_float(float(n) * error_floor_fraction);
    // At least one error is used, so the mean never divides by zero, and at most n, so the sum
    // stays inside the sorted copy.
    m = std::clamp<int64_t>(m, 1, n);
    double sum = 0;
    for (int64_t i = 0; i < m; ++i) sum += sorted[i];
    const float floor = static_cast<float>(0.1 * sum / double(m));
    for (int64_t i = 0; i < n; ++i) errors[i] = std::fabs(errors[i]) + floor;
    return floor;
}
