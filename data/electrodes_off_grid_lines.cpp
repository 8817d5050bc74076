// How far the electrodes stand off the grid lines, said when the survey is read.
//
// The mesh has a node on every grid-line crossing (and on the quarter lines between); an
// electrode between grid lines is tied to the nodes around it by interpolation weights, and
// its data then read several per cent off where the same electrode on a line reads within a
// fraction of one. Unless the nudge is on, the read says how many of the electrodes in use
// stand off the lines, how far, and what to do.
#include "data/data_checks.h"
#include "data/survey_text.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Distance from `value` to the nearest of the n lines.
double Off_Nearest_Line(const double* lines, int32_t n, double value)
{
    double best = HUGE_VAL;
    for (int32_t i = 0; i < n; ++i) best = std::min(best, std::fabs(value - lines[i]));
    return best;
}

} // namespace

void Report_Electrodes_Off_Grid_Lines(Data_Set& ds)
{
    const Model_Grid& g = ds.Model_grid;
    if (ds.num_point_elecs < 1 || g.ngridx < 1 || g.ngridy < 1 || g.nudge_point_elec == 1) return;
    // Positions and lines are in smallest grid spacings; a thousandth of one counts as on the line.
    const double on_line = 0.001;
    std::vector<double> off;
    int32_t used = 0;
    for (int32_t e = 0; e < ds.num_point_elecs; ++e) {
        const Point_Electrode& p = ds.point_elec[e];
        if (p.used_flag < 1) continue;
        ++used;
        const double dx = Off_Nearest_Line(g.xgrid, g.ngridx, p.xloc);
        const double dy = Off_Nearest_Line(g.ygrid, g.ngridy, p.yloc);
        if (dx > on_line || dy > on_line) off.push_back(std::hypot(dx, dy) * ds.spxx);
    }
    if (off.empty()) return;
    std::sort(off.begin(), off.end());
    Survey_Warning_Line(ds,
                        "%zu of %d electrodes stand off the grid lines (median %.3f m, largest %.3f m): their data are "
                        "read less accurately.",
                        off.size(), used, off[off.size() / 2], off.back());
    if (ds.num_subsurface_elecs > 0)
        Survey_Warning_Line(ds, "Put a grid line through every electrode (README, Electrodes off the grid lines).");
    else
        Survey_Warning_Line(ds,
                            "Put a grid line through every electrode, or use the distorted grid (README, Electrodes "
                            "off the grid lines).");
}
