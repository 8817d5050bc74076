// Whether the electrodes down a hole lie closer together than the grid lines round it, said
// when the survey is read.
//
// The horizontal mesh spacing is a quarter of the grid-line interval whatever the electrodes'
// depths, and the elements round a buried electrode are as wide as that. Where the electrodes
// of a hole lie closer together than the grid lines beside it, the shortest in-hole and
// surface-to-hole data read several per cent high, and no number of levels between the
// electrodes mends it (finer levels only make flatter elements). The read says how many holes
// and how closely, and what to do.
#include "data/data_checks.h"
#include "data/survey_text.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace {

// The widest grid interval that touches `value`: both intervals beside a line it stands on,
// the one it stands in, or the outer one beyond the grid.
double Interval_At(const double* lines, int32_t n, double value)
{
    if (n < 2) return 0;
    double widest = 0;
    for (int32_t i = 0; i + 1 < n; ++i) {
        const double lo = lines[i], hi = lines[i + 1], tolerance = 1e-3 * (hi - lo);
        const bool first = i == 0 && value <= lo + tolerance, last = i + 2 == n && value >= hi - tolerance;
        if (first || last || (value >= lo - tolerance && value <= hi + tolerance)) widest = std::max(widest, hi - lo);
    }
    return widest;
}

} // namespace

void Report_Buried_Electrodes_Closer_Than_Grid(Data_Set& ds)
{
    const Model_Grid& g = ds.Model_grid;
    if (ds.num_subsurface_elecs < 1 || g.ngridx < 2 || g.ngridy < 2) return;
    // The holes: the buried electrodes in use at one place (to a thousandth of a grid spacing).
    std::map<std::pair<long long, long long>, std::vector<double>> holes;
    for (int32_t e = 0; e < ds.num_point_elecs; ++e) {
        const Point_Electrode& p = ds.point_elec[e];
        if (p.used_flag < 1 || p.dloc <= 0) continue;
        holes[{std::llround(p.xloc * 1000), std::llround(p.yloc * 1000)}].push_back(p.dloc);
    }
    int32_t close = 0;
    double closest = HUGE_VAL, widest = 0;
    for (auto& [place, depths] : holes) {
        std::sort(depths.begin(), depths.end());
        double spacing = HUGE_VAL;
        for (size_t k = 1; k < depths.size(); ++k)
            if (depths[k] - depths[k - 1] > 1e-6) spacing = std::min(spacing, depths[k] - depths[k - 1]);
        if (spacing == HUGE_VAL) continue;
        const double x = place.first / 1000.0, y = place.second / 1000.0;
        const double interval =
            std::max(Interval_At(g.xgrid, g.ngridx, x), Interval_At(g.ygrid, g.ngridy, y));
        if (spacing >= interval * (1 - 1e-3)) continue;
        ++close;
        if (spacing < closest) closest = spacing, widest = interval;
    }
    if (close == 0) return;
    Survey_Warning_Line(ds,
                        "%d of %zu holes have electrodes closer together (%.3f m) than the grid lines beside them "
                        "(%.3f m apart): their shortest data are read less accurately.",
                        close, holes.size(), closest * ds.spxx, widest * ds.spxx);
    Survey_Warning_Line(ds, "Lay grid lines no wider than the electrode spacing in the holes (README, Electrodes below "
                            "the surface).");
}
