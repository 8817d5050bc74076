// Mesh levels of a survey with electrodes below the surface. A buried electrode off a node
// level is spread over the nodes of the levels above and below it, which smears the point
// source over a mesh interval: the potentials of nearby electrodes (in-hole arrays above all)
// come out far too high. So every electrode depth is a node level here (but one so close
// under the surface that its level would make flat cells there), and along each hole
// equal intervals lie between adjacent electrodes: `uniform_z_layer` + 1 of them, or more where
// those would be coarse against the horizontal node spacing (`gap_intervals`).
//
// Users' depths are not those of a test: holes whose electrodes differ by millimetres, layer
// boundaries a few millimetres from an electrode. A level for each such depth would make
// intervals a thousandth of their neighbours (which the single-precision solve and the
// tetrahedral transition cells cannot bear) and many of them. So:
// - electrode depths closer than `Merge_Fraction` of the local interval are one level, at the
//   middle of their range (an electrode then sits at most half that fraction of an interval
//   off its level, spread over the two levels around it);
// - a layer boundary the program laid out within `Boundary_Reach` of an interval (or half the
//   horizontal node spacing) of an electrode level moves onto it (with its blocks), one
//   between two electrode levels onto the nearest level of their equal intervals; a user's
//   boundary within the merge fraction of an electrode level is meshed on that level;
// - the intervals of every gap between these levels are graded from both ends: each interval
//   is at most `Growth` times its neighbour, and no coarser than the electrodes' intervals (or
//   the per-layer rule of `meshz` away from the electrodes) make it there.
// The level count thus grows with the number of distinct depths, not with their offsets.
// Surveys without buried electrodes keep the per-layer rule untouched.
#include "core/model_grid.h"

#include "core/trace_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <utility>

namespace {

// Electrode depths (and a user's layer boundary and an electrode) closer than this fraction of
// the local interval share one level.
constexpr double Merge_Fraction = 0.2;
// The program's own layer boundary this close to an electrode level (in local intervals) goes
// onto it.
constexpr double Boundary_Reach = 0.3;
// The intervals beside a fixed level are at most this many times the gap on its other side,
// and grow by at most `Growth` an interval from there.
constexpr double Gap_Ratio = 2.0;
constexpr double Growth = 1.5;
// The fine horizontal division reaches this many of a hole's last electrode spacings below its
// deepest electrode.
constexpr double Fine_Below = 2.0;
// The vertical spacing between electrodes is at most this fraction of the horizontal node
// spacing, in at most `Most_Gap_Intervals` intervals a gap (the setting's count if more).
constexpr double Vertical_To_Horizontal = 2.0 / 3.0;
constexpr int32_t Most_Gap_Intervals = 6;
// The first interval under the surface is at least this fraction of the horizontal node
// spacing: a thinner one makes flat cells under the surface electrodes.
constexpr double Surface_Clearance = 0.5;

bool Same_Depth(double a, double b) { return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(a)); }

} // namespace

void Model_Grid::Set_Borehole_Levels(const std::vector<Buried_Electrode>& electrodes)
{
    borehole_levels.clear();
    borehole_layer_intervals.clear();
    borehole_places.clear();
    deepest_electrode_level = 0;
    electrode_fine_depth = 0;
    if (nlayers < 1) return;
    // The holes: electrodes at one place (to the millimetre), each hole's depths in order.
    std::map<std::pair<long long, long long>, std::vector<double>> by_place;
    for (const Buried_Electrode& e : electrodes)
        if (e.depth > 0) by_place[{std::llround(e.x * 1000), std::llround(e.y * 1000)}].push_back(e.depth);
    if (by_place.empty()) return;
    std::vector<std::vector<double>> holes;
    std::vector<double> depths;
    for (auto& [place, d] : by_place) {
        std::sort(d.begin(), d.end());
        d.erase(std::unique(d.begin(), d.end(), Same_Depth), d.end());
        holes.push_back(d);
        depths.insert(depths.end(), d.begin(), d.end());
    }
    std::sort(depths.begin(), depths.end());

    const int32_t per_layer = std::clamp(meshz, 0, 3) + 1;
    // The setting counts the nodes between two electrodes: one interval more.
    const int32_t u = std::clamp(uniform_z_layer, 1, 16) + 1;
    const double inf = std::numeric_limits<double>::infinity();
    // The intervals between two electrodes `gap` apart: the setting's, or more where that
    // leaves the vertical spacing coarser than `Vertical_To_Horizontal` of the horizontal node
    // spacing (up to `Most_Gap_Intervals`). The potential of a neighbouring electrode is then
    // as true in depth as across; an interval much thinner than the horizontal spacing makes
    // flat elements, which read worse again.
    const double across = Model_Cell_Node_Spacing();
    auto gap_intervals = [&](double gap) {
        if (!(across > 0)) return u;
        const int32_t wanted = int32_t(std::ceil(gap / (Vertical_To_Horizontal * across) - 0.25));
        return std::max(u, std::min(Most_Gap_Intervals, wanted));
    };
    // The interval of the per-layer rule at depth z (the first layer has at least two).
    auto layer_step = [&](double z) {
        int32_t l = 1;
        while (l < nlayers && z >= zdepth[l]) ++l;
        const double thickness = double(zdepth[l]) - zdepth[l - 1];
        return thickness / (l == 1 ? std::max(per_layer, 2) : per_layer);
    };
    // The interval the electrodes' setting asks for at z: the finest of the holes whose
    // electrodes z lies between, within one such interval above or one spacing below; a hole
    // of one electrode takes half the layer interval there.
    auto electrode_step = [&](double z) {
        double step = inf;
        for (const std::vector<double>& d : holes) {
            const size_t n = d.size();
            const double first = n > 1 ? (d[1] - d[0]) / gap_intervals(d[1] - d[0]) : layer_step(d[0]) / 2;
            const double last = n > 1 ? (d[n - 1] - d[n - 2]) / gap_intervals(d[n - 1] - d[n - 2]) : first;
            if (z < d[0]) {
                if (z >= d[0] - first * 1.0001) step = std::min(step, first);
            } else if (z > d[n - 1]) {
                if (z <= d[n - 1] + (n > 1 ? d[n - 1] - d[n - 2] : last) * 1.0001) step = std::min(step, last);
            } else {
                for (size_t i = 0; i + 1 < n; ++i)
                    if (z >= d[i] && z <= d[i + 1])
                        step = std::min(step, (d[i + 1] - d[i]) / gap_intervals(d[i + 1] - d[i]));
                if (n == 1) step = std::min(step, first);
            }
        }
        return step;
    };
    // Within the electrode zone the electrodes' intervals alone set the spacing; above and below
    // it the per-layer rule.
    auto local_step = [&](double z) {
        const double e = electrode_step(z);
        return e < inf ? e : layer_step(z);
    };

    // Electrode levels: depths within a fraction of the interval of the shallowest of them.
    std::vector<double> electrode_levels;
    for (size_t i = 0; i < depths.size();) {
        const double reach = Merge_Fraction * local_step(depths[i]);
        size_t j = i;
        while (j + 1 < depths.size() && depths[j + 1] - depths[i] <= reach) ++j;
        electrode_levels.push_back(0.5 * (depths[i] + depths[j]));
        i = j + 1;
    }
    // No level for an electrode closer under the surface than half the horizontal node
    // spacing: that level would leave flat cells under every surface electrode of the mesh, and
    // the surface data would read far too high (dipole-dipole n = 1 of 1 m electrodes on 1 m
    // grid lines +28 % with an electrode at 0.05 m, +52 % at 0.03 m). Such an electrode is
    // spread over the surface node and the one below it, which costs its own data far less.
    if (across > 0)
        electrode_levels.erase(std::remove_if(electrode_levels.begin(), electrode_levels.end(),
                                              [&](double c) { return c < Surface_Clearance * across; }),
                               electrode_levels.end());
    if (electrode_levels.empty()) {
        // Every electrode lies that close under the surface: the levels of a surface survey.
        Trace_Line("Model_Grid::Set_Borehole_Levels electrode depths %zu all within %.4f of the surface\n",
                   depths.size(), Surface_Clearance * across);
        return;
    }

    // The fixed levels: the surface, the electrode levels, the ends of the electrode zone (one
    // interval above the shallowest and below the deepest electrode) and the layer boundaries that must stay where they
    // are, or where they move to.
    const double deepest = electrode_levels.back();
    const double end_step = local_step(deepest);
    // The zone reaches one electrode spacing below the deepest electrode: half the current of
    // that electrode flows down, and coarse levels close below it read its neighbours' data
    // low.
    double deepest_spacing = end_step;
    for (const std::vector<double>& d : holes)
        if (d.size() > 1 && d.back() >= deepest - Merge_Fraction * end_step)
            deepest_spacing = std::max(deepest_spacing, d[d.size() - 1] - d[d.size() - 2]);
    const double zone_end = deepest + deepest_spacing;
    std::vector<double> boundary(size_t(nlayers) + 1);
    for (int32_t l = 0; l <= nlayers; ++l) boundary[size_t(l)] = zdepth[l];
    const bool own_layers = user_defined_depths <= 0;
    auto nearest_electrode = [&](double b) {
        return *std::min_element(electrode_levels.begin(), electrode_levels.end(),
                                 [&](double x, double y) { return std::fabs(x - b) < std::fabs(y - b); });
    };
    // The program's own boundary within `Boundary_Reach` of the local interval of an electrode
    // level, or closer to it than `Surface_Clearance` of the horizontal node spacing (a thinner
    // interval beside the electrode makes flat cells round it), moves onto that level.
    auto snapped = [&](int32_t l) {
        const double b = boundary[size_t(l)], c = nearest_electrode(b);
        const double reach = std::max(Boundary_Reach * local_step(c), across > 0 ? Surface_Clearance * across : 0.0);
        return own_layers && std::fabs(b - c) <= reach && c > boundary[size_t(l) - 1] &&
               (l == nlayers || c < boundary[size_t(l) + 1]);
    };
    std::vector<double> fixed{0.0};
    for (double c : electrode_levels) fixed.push_back(c);
    bool moved = false;
    for (int32_t l = 1; l <= nlayers; ++l) {
        double& b = boundary[size_t(l)];
        const double c = nearest_electrode(b);
        if (snapped(l)) {
            b = c;
            if (std::fabs(zdepth[l] - static_cast<float>(c)) > 0) moved = true;
            zdepth[l] = static_cast<float>(c);
            continue;
        }
        if (std::fabs(b - c) <= Merge_Fraction * local_step(c)) b = c;
        // The program's own boundary between two electrode levels moves onto the nearest level
        // of that gap's equal intervals: left where it is it cuts the gap into uneven pieces, and
        // the potentials along the hole come out as uneven as the intervals.
        const auto above = std::upper_bound(electrode_levels.begin(), electrode_levels.end(), b);
        if (own_layers && above != electrode_levels.begin() && above != electrode_levels.end()) {
            const double top = *(above - 1), gap = *above - top;
            const double step = gap / std::max(1.0, std::round(gap / local_step(top + 0.5 * gap)));
            const double on = top + step * std::round((b - top) / step);
            if (on > boundary[size_t(l) - 1] + 1e-6 && (l == nlayers || on < boundary[size_t(l) + 1] - 1e-6)) {
                b = on;
                if (std::fabs(zdepth[l] - static_cast<float>(on)) > 0) moved = true;
                zdepth[l] = static_cast<float>(on);
                if (Same_Depth(on, top) || Same_Depth(on, *above)) continue;
            }
        }
        fixed.push_back(b);
    }
    // The zone's ends, one interval beyond the shallowest and the deepest electrode, unless a
    // fixed level is within a third of an interval of them.
    auto add_end = [&](double at, double step) {
        if (at > 0 && std::none_of(fixed.begin(), fixed.end(), [&](double f) { return std::fabs(f - at) < step / 3; }))
            fixed.push_back(at);
    };
    add_end(zone_end, end_step);
    // The top end only where it leaves the first interval under the surface at least
    // `Surface_Clearance` of the horizontal node spacing thick (a level 0.0375 m down, one
    // interval above an electrode at 0.13 m, made the surface dipole-dipole data of 1 m
    // electrodes on 1 m grid lines read 40 % high); no graded level lies that close either
    // (below).
    const double shallowest = electrode_levels.front(), top_step = local_step(shallowest);
    if (!(across > 0) || shallowest - top_step >= Surface_Clearance * across) add_end(shallowest - top_step, top_step);
    std::sort(fixed.begin(), fixed.end());
    fixed.erase(std::unique(fixed.begin(), fixed.end(), Same_Depth), fixed.end());

    // The interval wanted along the whole depth, sampled in every gap: the rule's step, but at
    // a fixed level no more than `Gap_Ratio` times the gaps beside it, and from there growing
    // by at most `Growth` an interval (a Lipschitz bound of Growth - 1, swept both ways).
    constexpr int samples = 64;
    std::vector<double> z{fixed[0]};
    for (size_t g = 0; g + 1 < fixed.size(); ++g)
        for (int q = 1; q <= samples; ++q) z.push_back(fixed[g] + (fixed[g + 1] - fixed[g]) * q / samples);
    // The bound a thin gap sets spreads from its ends; the rules' own steps are left as they
    // are elsewhere.
    std::vector<double> bound(z.size(), inf), h(z.size());
    for (size_t g = 0; g < fixed.size(); ++g) {
        double& at = bound[g * samples];
        if (g > 0) at = std::min(at, Gap_Ratio * (fixed[g] - fixed[g - 1]));
        if (g + 1 < fixed.size()) at = std::min(at, Gap_Ratio * (fixed[g + 1] - fixed[g]));
    }
    // Below the zone's end the intervals grow from the electrodes' own.
    for (size_t g = 0; g < fixed.size(); ++g)
        if (Same_Depth(fixed[g], zone_end)) bound[g * samples] = std::min(bound[g * samples], Growth * end_step);
    for (size_t k = 1; k < z.size(); ++k)
        bound[k] = std::min(bound[k], bound[k - 1] + (Growth - 1) * (z[k] - z[k - 1]));
    for (size_t k = z.size() - 1; k-- > 0;)
        bound[k] = std::min(bound[k], bound[k + 1] + (Growth - 1) * (z[k + 1] - z[k]));
    for (size_t k = 0; k < z.size(); ++k) h[k] = std::min(local_step(z[k]), bound[k]);

    // Every gap in intervals that follow the field. Where the grading does not reach into it,
    // a gap takes equal intervals no wider than the finest the field asks for in it; else the
    // count is the integral of 1 / h and the levels divide that integral equally.
    std::vector<double> levels{fixed[0]};
    for (size_t g = 0; g + 1 < fixed.size(); ++g) {
        const size_t k0 = g * samples;
        bool graded = false;
        double finest = inf;
        for (int q = 0; q <= samples; ++q) {
            const size_t k = k0 + size_t(q);
            graded = graded || h[k] < (1 - 1e-9) * local_step(z[k]);
            if (q > 0 && q < samples) finest = std::min(finest, h[k]);
        }
        if (!graded) {
            const double a = fixed[g], b = fixed[g + 1];
            const int32_t m = std::max(1, int32_t(std::ceil((b - a) / finest - 0.25)));
            for (int32_t k = 1; k < m; ++k) levels.push_back(a + (b - a) * k / m);
            levels.push_back(b);
            continue;
        }
        std::vector<double> phi(samples + 1, 0.0);
        for (int q = 1; q <= samples; ++q) {
            const size_t k = k0 + size_t(q);
            phi[size_t(q)] = phi[size_t(q) - 1] + 0.5 * (1 / h[k] + 1 / h[k - 1]) * (z[k] - z[k - 1]);
        }
        const int32_t m = std::max(1, int32_t(std::ceil(phi[samples] - 0.25)));
        int q = 0;
        for (int32_t k = 1; k < m; ++k) {
            const double target = phi[samples] * k / m;
            while (q < samples - 1 && phi[size_t(q) + 1] < target) ++q;
            const double f = (target - phi[size_t(q)]) / (phi[size_t(q) + 1] - phi[size_t(q)]);
            levels.push_back(z[k0 + size_t(q)] + f * (z[k0 + size_t(q) + 1] - z[k0 + size_t(q)]));
        }
        levels.push_back(fixed[g + 1]);
    }

    // No level but a layer boundary lies closer under the surface than `Surface_Clearance` of
    // the horizontal node spacing: the grading of the first gap leaves none there.
    if (across > 0)
        levels.erase(std::remove_if(levels.begin() + 1, levels.end(),
                                    [&](double z) {
                                        return z < Surface_Clearance * across &&
                                               std::none_of(fixed.begin(), fixed.end(),
                                                            [&](double f) { return Same_Depth(f, z); });
                                    }),
                     levels.end());
    auto level_of = [&](double d) {
        size_t best = 0;
        for (size_t k = 1; k < levels.size(); ++k)
            if (std::fabs(levels[k] - d) < std::fabs(levels[best] - d)) best = k;
        return best;
    };
    // A moved boundary moves the blocks it bounds.
    if (moved && blocks && blocks_topo) {
        const int32_t per = nblockx * nblocky;
        for (int32_t l = 0; l < nlayers; ++l)
            for (int32_t n = l * per; n < (l + 1) * per && n < block_capacity; ++n)
                for (Model_Block* q : {&blocks[n], &blocks_topo[n]})
                    for (int c = 0; c < 4; ++c) {
                        q->z[c] = zdepth[l];
                        q->z[c + 4] = zdepth[l + 1];
                    }
    }

    borehole_levels.assign(levels.begin(), levels.end());
    // The intervals of every layer, between the levels of its boundaries; the last layer takes
    // the levels below it.
    borehole_layer_intervals.assign(size_t(nlayers) + 1, 0);
    for (int32_t l = 1; l <= nlayers; ++l)
        borehole_layer_intervals[size_t(l)] =
            int32_t(level_of(boundary[size_t(l)]) - level_of(boundary[size_t(l) - 1]));
    borehole_layer_intervals[size_t(nlayers)] += int32_t(levels.size() - 1 - level_of(boundary.back()));
    deepest_electrode_level = int32_t(level_of(depths.back())) + 1;
    // Where the holes stand and how closely their electrodes lie: the adaptive mesh is fine
    // around them (mesh/borehole_cells.cpp), down to `Fine_Below` of the last spacing of each
    // hole below its deepest electrode, where the field of that electrode still varies on the
    // scale of its spacing.
    for (const auto& [place, hole] : by_place) {
        double spacing = hole.size() > 1 ? inf : layer_step(hole[0]) / 2;
        for (size_t i = 1; i < hole.size(); ++i) spacing = std::min(spacing, hole[i] - hole[i - 1]);
        borehole_places.push_back({place.first / 1000.0, place.second / 1000.0, spacing});
        const double last = hole.size() > 1 ? hole.back() - hole[hole.size() - 2] : spacing;
        electrode_fine_depth = std::max(electrode_fine_depth, hole.back() + Fine_Below * last);
    }
    Trace_Line("Model_Grid::Set_Borehole_Levels electrode depths %zu electrode levels %zu levels %zu deepest "
               "electrode level %d bottom layer %.3f\n",
               depths.size(), electrode_levels.size(), levels.size(), deepest_electrode_level, zdepth[nlayers]);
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
