// Mesh levels of a survey with electrodes below the surface. A buried electrode off a node
// level is spread over the nodes of the levels above and below it, which smears the point
// source over a whole mesh interval: the potentials of nearby electrodes (in-hole arrays above
// all) come out far too high. So every electrode depth is a node level here, and the levels
// between adjacent electrode depths are `uniform_z_layer` equal intervals (with one such
// interval above the shallowest and below the deepest electrode). The layer boundaries stay
// node levels, since the model blocks are bounded by them, and no interval is coarser than the
// per-layer rule of `meshz` would make it there. Surveys without buried electrodes keep the
// per-layer rule untouched.
#include "core/model_grid.h"

#include "core/trace_file.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdio>
#include <cstdlib>

namespace {

// Two depths closer than this (relative to the depth) are one level.
bool Same_Level(double a, double b) { return std::fabs(a - b) <= 1e-4 * std::max(1.0, std::fabs(a)); }

} // namespace

void Model_Grid::Set_Borehole_Levels(std::vector<double> depths)
{
    borehole_levels.clear();
    borehole_layer_intervals.clear();
    deepest_electrode_level = 0;
    electrode_fine_depth = 0;
    depths.erase(std::remove_if(depths.begin(), depths.end(), [](double d) { return !(d > 0); }), depths.end());
    if (depths.empty() || nlayers < 1) return;
    std::sort(depths.begin(), depths.end());
    depths.erase(std::unique(depths.begin(), depths.end(), Same_Level), depths.end());

    const int32_t per_layer = std::clamp(meshz, 0, 3) + 1;
    // The setting counts the nodes between two electrodes: one interval more.
    const int32_t u = std::clamp(uniform_z_layer, 1, 16) + 1;
    const double inf = std::numeric_limits<double>::infinity();
    const double bottom_layer = zdepth[nlayers];
    // The interval of the per-layer rule at depth z (the first layer has at least two).
    auto layer_step = [&](double z) {
        int32_t l = 1;
        while (l < nlayers && z >= zdepth[l]) ++l;
        const double thickness = double(zdepth[l]) - zdepth[l - 1];
        return thickness / (l == 1 ? std::max(per_layer, 2) : per_layer);
    };
    // The interval between electrode depths at z, with one such interval beyond either end;
    // a single depth takes half the layer interval there.
    const size_t n = depths.size();
    const double first_step = n > 1 ? (depths[1] - depths[0]) / u : layer_step(depths[0]) / 2;
    const double last_step = n > 1 ? (depths[n - 1] - depths[n - 2]) / u : first_step;
    auto electrode_step = [&](double z) {
        if (z < depths[0]) return z >= depths[0] - first_step * 1.0001 ? first_step : inf;
        if (z > depths[n - 1]) return z <= depths[n - 1] + last_step * 1.0001 ? last_step : inf;
        const size_t i = size_t(std::upper_bound(depths.begin(), depths.end(), z) - depths.begin());
        return i >= n ? last_step : (depths[i] - depths[i - 1]) / u;
    };

    // The levels that must be there: layer boundaries, electrode depths and the ends of the
    // electrode zone.
    std::vector<double> fixed;
    for (int32_t l = 0; l <= nlayers; ++l) fixed.push_back(zdepth[l]);
    // A level closer to one already there than `snap` is that one: an electrode within a
    // fiftieth of the local interval of a layer boundary stays on the boundary (a thinner
    // element would only cost the single-precision solve its accuracy), and the zone's ends
    // go to a boundary within a third of an interval.
    auto add = [&](double z, double snap) {
        if (!(z > 0)) return;
        for (double f : fixed)
            if (Same_Level(f, z) || std::fabs(f - z) < snap) return;
        fixed.push_back(z);
    };
    // Within the electrode zone the electrodes' setting alone sets the spacing (a finer
    // vertical mesh than the horizontal one there only trades one error for another); above
    // and below it the per-layer rule.
    auto local_step = [&](double z) {
        const double e = electrode_step(z);
        return e < inf ? e : layer_step(z);
    };
    for (double d : depths) add(d, 0.02 * local_step(d));
    if (depths[0] - first_step > 0) add(depths[0] - first_step, first_step / 3);
    add(depths[n - 1] + last_step, last_step / 3);
    std::sort(fixed.begin(), fixed.end());

    // Every gap between them in equal intervals no wider than the finer of the two rules.
    std::vector<double> levels{fixed[0]};
    for (size_t g = 0; g + 1 < fixed.size(); ++g) {
        const double a = fixed[g], b = fixed[g + 1];
        double step = inf;
        for (int q = 0; q <= 8; ++q) {
            const double z = a + (b - a) * (0.001 + 0.998 * q / 8.0);
            step = std::min(step, local_step(z));
        }
        const int32_t m = std::max(1, int32_t(std::ceil((b - a) / step - 0.25)));
        for (int32_t k = 1; k < m; ++k) levels.push_back(a + (b - a) * k / m);
        levels.push_back(b);
    }

    borehole_levels.assign(levels.begin(), levels.end());
    borehole_layer_intervals.assign(size_t(nlayers) + 1, 0);
    size_t at = 0;
    for (int32_t l = 1; l <= nlayers; ++l) {
        const size_t top = at;
        while (at + 1 < levels.size() && !(levels[at] >= zdepth[l] || Same_Level(levels[at], zdepth[l]))) ++at;
        borehole_layer_intervals[size_t(l)] = int32_t(at - top);
    }
    borehole_layer_intervals[size_t(nlayers)] += int32_t(levels.size() - 1 - at);
    const double deepest = depths[n - 1];
    size_t nearest = 0;
    for (size_t k = 1; k < levels.size(); ++k)
        if (std::fabs(levels[k] - deepest) < std::fabs(levels[nearest] - deepest)) nearest = k;
    deepest_electrode_level = int32_t(nearest) + 1;
    // The fine horizontal spacing of the adaptive meshes reaches half the deepest depth again
    // below it: the current between two holes flows below their electrodes too.
    electrode_fine_depth = 1.5 * deepest;
    Trace_Line("Model_Grid::Set_Borehole_Levels electrode depths %zu levels %zu deepest electrode level %d "
               "bottom layer %.3f\n",
               n, levels.size(), deepest_electrode_level, bottom_layer);
}

int32_t Model_Grid::Layer_Mesh_Intervals(int32_t l) const
{
    if (!borehole_levels.empty() && l >= 1 && size_t(l) < borehole_layer_intervals.size())
        return borehole_layer_intervals[size_t(l)];
    const int32_t setting = std::clamp(meshz, 0, 3);
    return l == 1 ? std::max(setting + 1, 2) : setting + 1;
}

double Model_Grid::Borehole_Buffer_Step() const
{
    const size_t n = borehole_levels.size();
    const double last = n > 1 ? double(borehole_levels[n - 1]) - borehole_levels[n - 2] : 0.0;
    const double layer = nlayers > 0 ? (double(zdepth[nlayers]) - zdepth[nlayers - 1]) / (std::clamp(meshz, 0, 3) + 1)
                                     : last;
    return std::max(last, layer);
}
