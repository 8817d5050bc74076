// The depths a data line gives its electrodes, against the point-electrode list.
//
// An electrode of a data line is known by its position: the numbering looks it up on a grid
// of a thousandth of a unit and, failing that, takes the listed electrode nearest in x and y.
// In a borehole all electrodes share x and y, so a depth that is no listed electrode's (a
// slip on the data line, or a listed electrode moved by a slip on its own line) would be tied
// to some other electrode of the hole without a word. So here every depth a data line gives
// must be that of an electrode listed at that place (the listed x-y nearest to the electrode,
// within the numbering's reach), on the numbering's own grid; and no depth may be negative.
// A position with no listed electrode within reach is left to the numbering, which takes it
// as a missing electrode.
#include "data/data_line_depths.h"

#include "data/survey_readers.h"
#include "data/survey_text.h"

#include "platform/message_box.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

namespace {

const char* const Caption = "Error in electrode depth";

// The search cell of a coordinate, kept finite (and apart) for values no survey has.
int64_t search_cell(double value, double size)
{
    const double cell = std::floor(value / size), bound = 4.0e15;
    return cell == cell ? int64_t(std::clamp(cell, -bound, bound)) : 0;
}

} // namespace

Listed_Electrode_Places::Listed_Electrode_Places(const Data_Set& ds)
{
    if (ds.num_subsurface_elecs <= 0 || ds.num_point_elecs < 1 || !ds.point_elec) return;
    unit = ds.spxx > 0 ? ds.spxx : 1.0;
    reach = Nearest_Electrode_Reach * unit;
    cells.reserve(size_t(ds.num_point_elecs));
    for (int32_t i = 0; i < ds.num_point_elecs; ++i) {
        const Point_Electrode& e = ds.point_elec[i];
        cells.push_back({{search_cell(e.xloc, reach), search_cell(e.yloc, reach)}, i});
    }
    std::sort(cells.begin(), cells.end());
}

int32_t Listed_Electrode_Places::Check_Data_Point(const Data_Set& ds, int32_t index, int64_t line) const
{
    if (ds.elec_z_given != 1) return 0;
    const Data_Point& d = ds.data_point[index];
    if (Check_Electrode(ds, index, line, "C1", d.xc1, d.yc1, d.zc1)) return 1;
    if (d.num_elec == 4 && Check_Electrode(ds, index, line, "C2", d.xc2, d.yc2, d.zc2)) return 1;
    if (Check_Electrode(ds, index, line, "P1", d.xp1, d.yp1, d.zp1)) return 1;
    if (d.num_elec >= 3 && Check_Electrode(ds, index, line, "P2", d.xp2, d.yp2, d.zp2)) return 1;
    if (ds.array2 == 16 && Check_Electrode(ds, index, line, "P3", d.xp3, d.yp3, d.zp3)) return 1;
    return 0;
}

int32_t Listed_Electrode_Places::Check_Electrode(const Data_Set& ds, int32_t index, int64_t line, const char* role,
                                                 double x, double y, double depth) const
{
    auto line_number = [&ds, line]() { return static_cast<long long>(Survey_Line_Number(ds, line)); };
    if (depth < 0) {
        Survey_Box(ds, false, Caption, Box_Ok | Box_Icon_Exclamation,
                   "Error in data point %d on line %lld!\nIts %s electrode has a depth of %.3f.\nDepths are measured "
                   "down from the ground surface, so this electrode would be above the ground.\nGive the depth below "
                   "the surface as a positive number (0 for an electrode on the surface).",
                   index + 1, line_number(), role, depth);
        return 1;
    }
    if (cells.empty() || !std::isfinite(x) || !std::isfinite(y)) return 0;

    // The listed electrodes within reach in x and y, in the search cell and its neighbours.
    const int64_t cx = search_cell(x, reach), cy = search_cell(y, reach);
    auto each_near = [&](auto&& take) {
        for (int64_t i = cx - 1; i <= cx + 1; ++i)
            for (int64_t j = cy - 1; j <= cy + 1; ++j) {
                const auto place = std::make_pair(i, j);
                auto at = std::lower_bound(cells.begin(), cells.end(), std::make_pair(place, int32_t(-1)));
                for (; at != cells.end() && at->first == place; ++at) {
                    const Point_Electrode& e = ds.point_elec[at->second];
                    const double h = std::hypot(e.xloc - x, e.yloc - y);
                    if (h <= reach) take(at->second, e, h);
                }
            }
    };
    double nearest = std::numeric_limits<double>::infinity();
    each_near([&](int32_t, const Point_Electrode&, double h) { nearest = std::min(nearest, h); });
    if (!(nearest <= reach)) return 0;

    // The place is the nearest listed x-y (to half a cell of the numbering's grid); its depths.
    const double same_place = nearest + 0.0005 * unit;
    const int64_t cell = Electrode_Cell(depth / unit);
    int32_t above = -1, below = -1;
    bool listed_depth = false;
    each_near([&](int32_t k, const Point_Electrode& e, double h) {
        if (h > same_place) return;
        if (Electrode_Cell(e.dloc / unit) == cell) listed_depth = true;
        if (e.dloc < depth && (above < 0 || e.dloc > ds.point_elec[above].dloc)) above = k;
        if (e.dloc > depth && (below < 0 || e.dloc < ds.point_elec[below].dloc)) below = k;
    });
    if (listed_depth) return 0;

    // Name the listed electrodes nearest in depth there, so that a slip on either line is found.
    char listed[400];
    auto name = [&ds](int32_t k, char* out, size_t size) {
        const Point_Electrode& e = ds.point_elec[k];
        std::snprintf(out, size, "point electrode %d (line %lld) at %.3f", e.file_number,
                      static_cast<long long>(e.file_line), e.dloc);
    };
    char a[160] = "", b[160] = "";
    if (above >= 0) name(above, a, sizeof a);
    if (below >= 0) name(below, b, sizeof b);
    if (above >= 0 && below >= 0)
        std::snprintf(listed, sizeof listed, "The electrodes listed there nearest to that depth are %s and %s.", a, b);
    else
        std::snprintf(listed, sizeof listed, "The electrode listed there nearest to that depth is %s.",
                      above >= 0 ? a : b);
    Survey_Box(ds, false, Caption, Box_Ok | Box_Icon_Exclamation,
               "Error in data point %d on line %lld!\nIts %s electrode at x %.3f, y %.3f has a depth of %.3f, but no "
               "point electrode is listed at that place and depth.\n%s\nGive the depth of a listed electrode on the "
               "data line, or correct the electrode's line in the point-electrode list.",
               index + 1, line_number(), role, x, y, depth, listed);
    return 1;
}
