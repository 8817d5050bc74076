// Mesh levels of a long tank without buried electrodes.
//
// Far along a long tank the data are carried by the slowest modes of its cross-section, and
// those decay as the cross-section's mesh lets them. The per-layer rule gives a layer one to
// four intervals, so the deeper layers of a tank are cut into intervals several times taller
// than the horizontal mesh spacing (and the bottom takes the level nearest to it, which can
// leave the last interval of water taller still); in such a cross-section the modes decay too
// slowly, and the long-offset data of a long narrow tank read high, up to twice their value.
// Intervals much thinner than the horizontal spacing did no better. So in the water the levels
// are laid out here: the surface, every layer boundary and the bottom are levels, and each gap
// between them is cut into equal intervals no thicker than the finest horizontal mesh spacing
// (the smallest grid interval over the mesh spacings per interval), two at least in the first
// layer. Below the bottom, outside the tank, each layer keeps one interval, and the bottom
// buffer grows from there as below buried electrodes. The levels are held where those of
// buried electrodes are, so the adaptive mesh keeps its fine horizontal division down to the
// bottom. Shorter tanks (Long_Tank) keep the per-layer rule.
#include "core/model_grid.h"

#include "core/trace_file.h"

#include <algorithm>
#include <cmath>
#include <vector>

void Model_Grid::Set_Tank_Levels()
{
    if (tank.model != 1 || tank.place_walls != 1 || nlayers < 1 || !borehole_levels.empty() || nenodes < 1) return;
    if (!Long_Tank()) return;
    double smallest = 0;
    for (const auto& [grid, n] : {std::pair<const double*, int32_t>{xgrid, ngridx}, {ygrid, ngridy}})
        for (int32_t i = 0; grid && i + 1 < n; ++i) {
            const double w = grid[i + 1] - grid[i];
            if (w > 0 && (smallest == 0 || w < smallest)) smallest = w;
        }
    const double step = smallest / nenodes, bottom = tank.z_bottom;
    if (!(step > 0) || !(bottom > 0)) return;

    // A layer boundary within a third of an interval of the bottom is meshed on the bottom.
    std::vector<double> fixed{0.0, bottom};
    for (int32_t l = 1; l <= nlayers; ++l)
        if (std::fabs(zdepth[l] - bottom) > step / 3) fixed.push_back(zdepth[l]);
    std::sort(fixed.begin(), fixed.end());
    std::vector<double> levels{0.0};
    for (size_t g = 0; g + 1 < fixed.size(); ++g) {
        const double a = fixed[g], b = fixed[g + 1];
        int32_t m = 1;
        if (b <= bottom) m = std::max(g == 0 ? 2 : 1, int32_t(std::ceil((b - a) / step - 0.25)));
        for (int32_t k = 1; k < m; ++k) levels.push_back(a + (b - a) * k / m);
        levels.push_back(b);
    }
    auto level_of = [&](double d) {
        size_t best = 0;
        for (size_t k = 1; k < levels.size(); ++k)
            if (std::fabs(levels[k] - d) < std::fabs(levels[best] - d)) best = k;
        return best;
    };
    borehole_levels.assign(levels.begin(), levels.end());
    // Every layer's intervals between the levels of its boundaries; the last layer takes the
    // levels below it.
    borehole_layer_intervals.assign(size_t(nlayers) + 1, 0);
    for (int32_t l = 1; l <= nlayers; ++l)
        borehole_layer_intervals[size_t(l)] = int32_t(level_of(zdepth[l]) - level_of(zdepth[l - 1]));
    borehole_layer_intervals[size_t(nlayers)] += int32_t(levels.size() - 1 - level_of(zdepth[nlayers]));
    deepest_electrode_level = 0;
    electrode_fine_depth = bottom;
    Trace_Line("Model_Grid::Set_Tank_Levels interval %.4f levels %zu bottom %.4f\n", step, levels.size(), bottom);
}
