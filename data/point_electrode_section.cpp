// The point-electrode section of a survey data file: reading, the integer position keys,
// sorting by key and the removal of repeated electrodes.
//
// Keys: every position is put on a grid of 1/1000 of a unit (cell = 1000 x value rounded
// halves away from zero) and the cells are combined into one 64-bit key growing with x,
// then y, then depth. The cells are computed from the double value in 64 bits, so map
// coordinates (northings in the millions) neither overflow nor lose the thousandths; a set
// of positions whose key range would not fit 64 bits is refused.
//
// Repeated electrodes are those closer than min_elec_separation in x-y and at the same
// depth, so the buried electrodes of one borehole are never taken for repeats.
#include "core/parallel_loops.h"
#include "core/progress.h"
#include "core/sorting.h"
#include "data/survey_cursor.h"
#include "data/survey_readers.h"
#include "data/survey_text.h"

#include "platform/memory.h"
#include "platform/message_box.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <omp.h>
#include <tuple>
#include <utility>
#include <vector>

int64_t Electrode_Cell(double value)
{
    const double scaled = 1000.0 * value;
    // Positions beyond a thousand billion units are no survey; keep them finite and apart.
    if (!(scaled == scaled)) return 0;
    const double bound = 4.0e15;
    return std::llround(std::clamp(scaled, -bound, bound));
}

int64_t Find_Grid_Index(const Data_Set& ds, int64_t ix, int64_t iy, int64_t iz)
{
    const int64_t k = (ix + 1) * ds.key_yrange + iy;
    return ds.key_zrange < 2 ? k : ds.key_zrange * k + iz;
}

int32_t Calculate_Electrode_Keys(Data_Set& ds, int32_t count)
{
    if (count < 1) return 0;
    const Point_Electrode* e = ds.point_elec;
    int64_t xmin = INT64_MAX, xmax = INT64_MIN, ymin = INT64_MAX, ymax = INT64_MIN, zmin = INT64_MAX,
            zmax = INT64_MIN;
    for (int32_t i = 0; i < count; ++i) {
        const int64_t cx = Electrode_Cell(e[i].xloc), cy = Electrode_Cell(e[i].yloc), cz = Electrode_Cell(e[i].dloc);
        xmin = std::min(xmin, cx);
        xmax = std::max(xmax, cx);
        ymin = std::min(ymin, cy);
        ymax = std::max(ymax, cy);
        zmin = std::min(zmin, cz);
        zmax = std::max(zmax, cz);
    }
    const __int128 xr = __int128(xmax) - xmin + 1, yr = __int128(ymax) - ymin + 1, zr = __int128(zmax) - zmin + 1;
    const __int128 product = (xr + 1) * yr * (zr < 2 ? 1 : zr);
    if (xr > INT32_MAX || yr > INT32_MAX || zr > INT32_MAX || product > INT64_MAX) {
        Survey_Box(ds, false, "Point electrodes error", Box_Ok | Box_Icon_Exclamation,
                   "The electrode positions span %.0f by %.0f units with depths over %.0f units.\nThis is too large a "
                   "range to tell electrodes 0.001 units apart.",
                   double(xmax - xmin) / 1000.0, double(ymax - ymin) / 1000.0, double(zmax - zmin) / 1000.0);
        return 1;
    }
    ds.key_xmin = xmin;
    ds.key_xmax = xmax;
    ds.key_ymin = ymin;
    ds.key_ymax = ymax;
    ds.key_zmin = zmin;
    ds.key_zmax = zmax;
    ds.key_xrange = static_cast<int64_t>(xr);
    ds.key_yrange = static_cast<int64_t>(yr);
    ds.key_zrange = static_cast<int64_t>(zr);
    for (int32_t i = 0; i < count; ++i) {
        ds.elec_cell_x[i] = static_cast<int32_t>(Electrode_Cell(e[i].xloc) - xmin);
        ds.elec_cell_y[i] = static_cast<int32_t>(Electrode_Cell(e[i].yloc) - ymin);
        ds.elec_cell_z[i] = static_cast<int32_t>(Electrode_Cell(e[i].dloc) - zmin);
        ds.elec_keys[i] = Find_Grid_Index(ds, ds.elec_cell_x[i], ds.elec_cell_y[i], ds.elec_cell_z[i]);
    }
    return 0;
}

int32_t Sort_Point_Electrodes(Data_Set& ds)
{
    const int32_t n = ds.num_point_elecs;
    if (n < 2) {
        ds.elec_list_sorted = 0;
        return 0;
    }
    if (Calculate_Electrode_Keys(ds, n)) return 1;
    int32_t* index = Allocate_Array<int32_t>(n);
    Point_Electrode* copy = Allocate_Array<Point_Electrode>(n);
    if (!index || !copy) {
        Release_Array(index);
        Release_Array(copy);
        Message_Box(nullptr, "Not enough memory to sort the point electrodes.", "Memory error", Box_Ok);
        return 1;
    }
    sortlonglong_qs_idx(1, ds.elec_keys, index, n);
    std::copy(ds.point_elec, ds.point_elec + n, copy);
    for (int32_t i = 0; i < n; ++i) ds.point_elec[i] = copy[index[i] - 1];
    ds.elec_list_sorted = 1;
    Release_Array(index);
    Release_Array(copy);
    return 0;
}

int32_t Check_Repeated_Point_Electrodes(Data_Set& ds)
{
    const int32_t n = ds.num_point_elecs;
    if (n < 2) return 0;
    uint8_t* flag = Allocate_Array<uint8_t>(n);
    if (!flag) return 0;
    const Point_Electrode* e = ds.point_elec;
    const double sep = ds.min_elec_separation;
    // The list is in key order (x cells first), so every electrode before a that is more than
    // one cell further back in x is further away than sep.
    const double reach = sep + 0.0011;
#pragma omp parallel for schedule(static) if (n > Parallel_Loop_Minimum)
    for (int32_t j = 1; j < n; ++j) {
        if (omp_get_thread_num() == 0 && (j - 1) % 1024 == 0) {
            char text[128];
            std::snprintf(text, sizeof text, "Check Repeated Point Electrode %d/%d", j, n);
            Update_Progress(text, float(j) / n);
        }
        for (int32_t a = j - 1; a >= 0; --a) {
            if (e[j].xloc - e[a].xloc > reach) break;
            const double d = std::hypot(e[j].xloc - e[a].xloc, e[j].yloc - e[a].yloc);
            if (d < sep && std::fabs(e[j].dloc - e[a].dloc) < sep) {
                flag[j] = 1;
                break;
            }
        }
    }
    int32_t removed = 0;
    if (ds.remove_repeated_elecs >= 1) {
        for (int32_t i = 0; i < n; ++i) removed += flag[i];
        if (removed > 0) {
            int32_t k = 0;
            for (int32_t i = 0; i < n; ++i)
                if (!flag[i]) ds.point_elec[k++] = ds.point_elec[i];
            ds.num_point_elecs = k;
        }
    }
    Release_Array(flag);
    return removed;
}

int32_t Remove_Repeated_Point_Electrodes(Data_Set& ds)
{
    if (Sort_Point_Electrodes(ds)) return 1;
    const int32_t removed = Check_Repeated_Point_Electrodes(ds);
    if (removed > 0) {
        if (!ds.inv_file_reading)
            Survey_Box(ds, false, "Repeated point electrode positions", Box_Ok,
                       "The data set has %d repeated point\nelectrodes that were removed!\nNumber of point electrodes is "
                       "now %d.",
                       removed, ds.num_point_elecs);
        if (ds.elec_list_sorted && Sort_Point_Electrodes(ds)) return 1;
    }
    return 0;
}

int32_t Check_Point_Electrode_Count(const Data_Set& ds, int32_t n)
{
    const int32_t elec_max = ds.Data_lim_sys.elec_max;
    if (n >= 2 && n <= elec_max && n <= ds.point_elec_capacity) return 0;
    Message_Beep(Beep_Asterisk);
    if (n < 2)
        Survey_Box(ds, false, "Point electrodes number error", Box_Ok,
                   "Number of point electrode given as %d is wrong.\nIt must be at least 2.\nAdd a dummy point "
                   "electrode to have at least 2.\n",
                   n);
    else
        Survey_Box(ds, false, "Point electrodes number error", Box_Ok,
                   "Number of point electrode given as %d is wrong.\nIt must be more than 1 and less than %d.", n,
                   elec_max);
    return 1;
}

// Warns of the first electrode number given on two lines (and how many numbers are), by
// their lines.
static void Report_Repeated_Electrode_Numbers(Data_Set& ds, std::vector<std::pair<int32_t, int64_t>>& numbers)
{
    std::stable_sort(numbers.begin(), numbers.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    int32_t repeated = 0;
    const std::pair<int32_t, int64_t>*first = nullptr, *second = nullptr;
    for (size_t k = 1; k < numbers.size(); ++k)
        if (numbers[k].first == numbers[k - 1].first) {
            ++repeated;
            if (!first || numbers[k].second < second->second) first = &numbers[k - 1], second = &numbers[k];
        }
    if (!first) return;
    Survey_Warning_Line(ds, "Warning! Point electrode number %d is given at lines %lld and %lld (%d numbers given twice).",
                        first->first, static_cast<long long>(Survey_Line_Number(ds, first->second)),
                        static_cast<long long>(Survey_Line_Number(ds, second->second)), repeated);
}

// Warns of the first two electrodes of the list that stand at one place (the same x, y and
// depth: the mesh and the data lines cannot tell them apart), by their lines, and of how many
// electrodes share a place with another.
static void Report_Electrodes_At_One_Place(Data_Set& ds, int32_t n, const std::vector<std::pair<int32_t, int64_t>>& numbers)
{
    std::vector<int32_t> order(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) order[size_t(i)] = i;
    const Point_Electrode* e = ds.point_elec;
    auto place = [e](int32_t i) { return std::make_tuple(e[i].xloc, e[i].yloc, e[i].dloc); };
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return place(a) < place(b); });
    int32_t shared = 0;
    int32_t first = -1, second = -1;
    for (int32_t k = 1; k < n; ++k) {
        const int32_t a = order[size_t(k - 1)], b = order[size_t(k)];
        if (place(a) != place(b)) continue;
        ++shared;
        const int32_t low = std::min(a, b), high = std::max(a, b);
        if (first < 0 || high < second || (high == second && low < first)) first = low, second = high;
    }
    if (first < 0) return;
    Survey_Warning_Line(ds,
                        "Warning! Point electrodes %d and %d at lines %lld and %lld stand at one place (%g, %g%s) "
                        "(%d electrodes share a place with another). Surface electrodes are placed by x and y; "
                        "electrodes below one another in a borehole need their depths.",
                        numbers[size_t(first)].first, numbers[size_t(second)].first,
                        static_cast<long long>(Survey_Line_Number(ds, numbers[size_t(first)].second)),
                        static_cast<long long>(Survey_Line_Number(ds, numbers[size_t(second)].second)),
                        e[first].xloc, e[first].yloc, e[first].dloc != 0 ? ", at the same depth" : "", shared);
}

int32_t Check_Electrode_Elevation(const Data_Set& ds, int32_t number, double z)
{
    if (z <= Highest_Elevation && z >= Lowest_Elevation) return 0;
    Survey_Box(ds, false, "Error in elevation", Box_Ok,
               "Point electrode number %d has\nan elevation of %.1f meters!\nThis is more than 10000 m.\nThis is "
               "probably an error!",
               number, z);
    return 1;
}

int32_t Check_Elevation_Range(const Data_Set& ds, double low, double high)
{
    if (high - low <= Widest_Elevation_Range) return 0;
    Survey_Box(ds, false, "Error in elevation", Box_Ok,
               "Minimum elevation is %.1f meters.\nMaximum elevation is %.1f meters.\nThe difference is %.1f "
               "meters!\nThis is probably an error!",
               low, high, high - low);
    return 1;
}

int32_t Check_Electrode_In_Grid(const Data_Set& ds, int32_t number, double x, double y, double x0, double x1,
                                double y0, double y1)
{
    if (x < x0 || x > x1) {
        Survey_Box(ds, false, "Error in electrode x-position", Box_Ok,
                   "Error in x-position of point electrode %d.\nThe x position is %.3f.\nThis is outside the x limits "
                   "of %.3f to %.3f of the model grid.",
                   number, x, x0, x1);
        return 1;
    }
    if (y < y0 || y > y1) {
        Survey_Box(ds, false, "Error in electrode y-position", Box_Ok,
                   "Error in y-position of point electrode %d.\nThe y position is %.3f.\nThis is outside the y limits "
                   "of %.3f to %.3f  of the model grid.",
                   number, y, y0, y1);
        return 1;
    }
    return 0;
}

namespace {

// An electrode is one line of its number and its position, all numbers read whole: a number
// with stray bytes, a line whose numbers run on into the next, or a line holding a further
// electrode would take the positions of the wrong electrodes.
int32_t Refuse_Electrode_Line(const Data_Set& ds, int32_t number, int64_t start, bool whole, bool subsurface)
{
    if (whole && On_One_Line(ds, start, ds.cpoint) && Numbers_On_Line(ds, ds.cpoint) == 0) return 0;
    char text[200];
    Line_Text(ds, start, text, sizeof text);
    Survey_Box(ds, false, "Point electrodes error", Box_Ok | Box_Icon_Exclamation,
               "Error in point electrode %d.\nLine %lld does not hold the electrode's number, x, y and %s as "
               "numbers:\n%s",
               number, static_cast<long long>(Survey_Line_Number(ds, start)),
               subsurface ? "elevation and depth" : "elevation", text);
    return 1;
}

} // namespace

int32_t Read_Point_Electrodes_List(Data_Set& ds)
{
    Update_Progress("Check point electrodes", 0.0f);
    ds.point_elec_topography = ds.num_point_elecs = ds.num_subsurface_elecs = 0;
    ds.min_elec_depth = ds.max_elec_depth = 0;
    ds.elecs_in_list = 0;

    char line[1024] = {};
    Peek_Line(ds, line);
    if (!starts_near(line, 'P')) {
        ds.num_point_elecs_read = 0;
        return Read_User_Depths(ds);
    }
    Skip_Line(ds);
    Skip_Line(ds);
    if (!Number_Ahead(ds)) return Refuse_Truncated(ds, "point electrode section");
    const int32_t n = Next_Int(ds);
    if (Check_Point_Electrode_Count(ds, n)) return 1;
    ds.num_point_elecs = n;
    ds.elecs_in_list = 1;

    Peek_Line(ds, line);
    const bool subsurface = line[0] == 'S' || line[0] == 's' || line[0] == '1' || (line[0] && line[1] == 's');
    ds.borehole_converted = 0;
    if (subsurface) {
        Skip_Line(ds);
        Peek_Line(ds, line);
        if (std::toupper(static_cast<unsigned char>(line[0])) == 'B') {
            Skip_Line(ds);
            ds.borehole_converted = 1;
            Survey_Text_Line(ds, "Subsurface point electrodes present converted from borehole electrodes.");
        } else {
            Survey_Text_Line(ds, "Subsurface point electrodes present.");
        }
    }

    Peek_Line(ds, line);
    if (!starts_near(line, 'C')) {
        Survey_Box(ds, false, "Error in elevation", Box_Ok, "You must use compressed format for point electrodes.");
        return 1;
    }
    Skip_Line(ds);
    Survey_Text_Line(ds, "Number of point electrodes is %d.", n);

    double zlow = 0, zhigh = 0;
    bool first_depth = true;
    // The number each line gives, with the line's position: the numbers are labels only (an
    // electrode is known by its position), but one given twice is a slip the user is told of.
    std::vector<std::pair<int32_t, int64_t>> numbers;
    numbers.reserve(size_t(n));
    // Each electrode keeps its number and line, for the refusals that come after the read
    // (a data line's depth, the deepest electrode); lines are counted on from the last one.
    int64_t counted_to = 0, counted_line = 1;
    auto line_of = [&ds, &counted_to, &counted_line](int64_t position) {
        for (; ds.file_buffer && counted_to < position && counted_to < ds.maxs; ++counted_to)
            counted_line += ds.file_buffer[counted_to] == '\n';
        return counted_line;
    };
    for (int32_t i = 1; i <= n; ++i) {
        if ((i - 1) % 4096 == 0) {
            char text[128];
            std::snprintf(text, sizeof text, "Read point electrode %d/%d", i, n);
            Update_Progress(text, float(i) / n);
        }
        if (!Number_Ahead(ds)) return Refuse_Truncated(ds, "point electrode section");
        Point_Electrode& e = ds.point_elec[i - 1];
        const int32_t number = Next_Int(ds);
        const int64_t line_start = number_token_start(ds.file_buffer, ds.cpoint);
        numbers.emplace_back(number, line_start);
        bool whole = Number_Token_Whole(ds, ds.cpoint);
        // Each number in turn, so that a refusal names the one that is too large.
        auto take = [&ds, i, &whole](double& value, const char* caption, const char* what) {
            value = Next_Float(ds);
            whole = whole && Number_Token_Whole(ds, ds.cpoint);
            return Finite_Number(value) ? 0
                                        : Refuse_Too_Large_Number(ds, false, caption, ds.cpoint,
                                                                  "Error in %s of point electrode %d.", what, i);
        };
        if (take(e.xloc, "Error in electrode x-position", "x-position") ||
            take(e.yloc, "Error in electrode y-position", "y-position") ||
            take(e.zloc, "Error in elevation", "elevation"))
            return 1;
        if (subsurface && take(e.dloc, "Error in elevation", "depth")) return 1;
        if (Refuse_Electrode_Line(ds, i, line_start, whole, subsurface)) return 1;
        // A depth is measured down from the ground: a negative one (a height written as a
        // depth) would put the electrode above the ground, where the mesh has no nodes.
        if (subsurface && e.dloc < 0) {
            Survey_Box(ds, false, "Error in electrode depth", Box_Ok | Box_Icon_Exclamation,
                       "Point electrode %d on line %lld has a depth of %.3f.\nDepths are measured down from the "
                       "ground surface, so this electrode would be above the ground.\nGive the depth below the "
                       "surface as a positive number (0 for an electrode on the surface).",
                       i, static_cast<long long>(Survey_Line_Number(ds, line_start)), e.dloc);
            return 1;
        }
        e.flag = 0;
        e.file_number = number;
        e.file_line = line_of(line_start);
        if (e.zloc != 0) ds.point_elec_topography = 1;
        if (Check_Electrode_Elevation(ds, i, e.zloc)) return 1;
        zlow = i == 1 ? e.zloc : std::min(zlow, e.zloc);
        zhigh = i == 1 ? e.zloc : std::max(zhigh, e.zloc);
        if (!subsurface) e.dloc = 0;
        if (subsurface) {
            if (e.dloc > 0) {
                ++ds.num_subsurface_elecs;
                if (first_depth) ds.min_elec_depth = ds.max_elec_depth = e.dloc;
                first_depth = false;
                ds.min_elec_depth = std::min(ds.min_elec_depth, e.dloc);
                ds.max_elec_depth = std::max(ds.max_elec_depth, e.dloc);
            }
        }
    }
    if (zlow != 0 && zhigh != 0)
        Survey_Text_Line(ds, "Minimum elevation %.2f  Maximum elevation %.2f  Elevation range %.2f", zlow, zhigh,
                         zhigh - zlow);
    if (ds.num_subsurface_elecs == 0)
        Survey_Text_Line(ds, "%d surface point electrodes. Topography present flag %d.", n, ds.point_elec_topography);
    else
        Survey_Text_Line(ds, "Minimum and maximum depths of point electrodes are %.3f and %.3f", ds.min_elec_depth,
                         ds.max_elec_depth);
    if (Check_Elevation_Range(ds, zlow, zhigh)) return 1;
    if (subsurface && ds.num_subsurface_elecs == 0) ds.num_subsurface_elecs = 1;
    Report_Repeated_Electrode_Numbers(ds, numbers);
    Report_Electrodes_At_One_Place(ds, n, numbers);

    for (int32_t i = 0; i < n; ++i) {
        const Point_Electrode& e = ds.point_elec[i];
        if (Check_Electrode_In_Grid(ds, i + 1, e.xloc, e.yloc, ds.x_origin, ds.x_last, ds.y_origin, ds.y_last))
            return 1;
    }
    if (Remove_Repeated_Point_Electrodes(ds)) return 1;
    ds.num_point_elecs_read = ds.num_point_elecs;
    return Read_User_Depths(ds);
}
