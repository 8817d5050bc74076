// Geometric factors of the data points: k from the electrode positions (surface electrodes,
// buried electrodes with image terms, horizontal or linear distances), the relative
// sensitivity of k to the electrode positions, the range and ratio histogram of the factors,
// the data weights derived from both, and the water-layer correction of the observed values.
//
// The data set keeps gfac = 1 / k. Points without a factor (gfac 0) take no part in the
// ranges and statistics, which therefore start from the first point that has one.
#include "core/geometric_factors.h"
#include "core/trace_file.h"
#include "data/survey_readers.h"
#include "data/survey_text.h"

#include "platform/memory.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double Two_Pi = 6.2831853;
constexpr double Four_Pi = 12.5663706;

// A position in plan. Depth and elevation have no part in the sensitivities computed from it.
struct Electrode_Xy {
    double x, y;
};

// The electrodes of a data point in the order C1, C2, P1, P2, scaled for the sensitivity
// rules; `scale` 1 divides by the smallest electrode distance (in file units).
void scaled_positions(const Data_Set& ds, const Data_Point& d, int32_t scale, Electrode_Xy e[4])
{
    double s = 1;
    // If the smallest distance is not positive the positions stay unscaled. With a smallest
    // distance of 1 and spxx 5, electrodes 10 apart become 2 apart.
    if (scale == 1 && ds.min_elec_distance * ds.spxx > 0) s = 1.0 / (ds.min_elec_distance * ds.spxx);
    e[0] = {d.xc1 * s, d.yc1 * s};
    e[1] = {d.xc2 * s, d.yc2 * s};
    e[2] = {d.xp1 * s, d.yp1 * s};
    e[3] = {d.xp2 * s, d.yp2 * s};
}

} // namespace

// Returns k itself, not the 1 / k that the data set stores, and 0 when the point has no factor.
// Each current-potential pair gives a direct and an image distance, and the signed sum of their
// inverses gives k. Pairs of electrodes the array lacks are neither computed nor used.
double geofac_surface_point(const Data_Set& ds, int32_t index)
{
    const Data_Point& d = ds.data_point[index];
    const int32_t linear = ds.Model_grid.geofac_type == 1;
    const bool buried = ds.num_subsurface_elecs > 0;
    const int64_t entries = int64_t(ds.num_point_elecs) + int64_t(ds.num_grid_points);
    // Elevation of list entry n; an entry the numbering did not find has none.
    auto zloc = [&](int32_t n) { return (n >= 0 && n < entries) ? ds.point_elec[n].zloc : 0.0; };
    // Direct and image distance of one current-potential pair.
    auto pair = [&](double xc, double yc, double dc, int32_t nc, double xp, double yp, double dp, int32_t np,
                    double& r, double& r_image) {
        const double plane = (xc - xp) * (xc - xp) + (yc - yp) * (yc - yp);
        double direct = 0, image = 0;
        if (!buried) {
            // With all electrodes on the surface the image coincides with the electrode. The
            // elevation difference enters just for linear distances.
            direct = image = linear ? zloc(nc) - zloc(np) : 0.0;
        } else if (linear) {
            // The image lies as far above the ground as the electrode lies below it. On flat
            // ground, depths 2 and 3 give vertical distances of 1 direct and 5 image. The branch
            // below finds the same from the depths alone, without the elevations.
            direct = (zloc(nc) - dc) - (zloc(np) - dp);
            image = (zloc(nc) - dc) - (zloc(np) + dp);
        } else {
            direct = dc - dp;
            image = dc + dp;
        }
        r = std::sqrt(plane + direct * direct);
        r_image = std::sqrt(plane + image * image);
    };
    double r11, i11, r12 = 0, i12 = 0, r21 = 0, i21 = 0, r22 = 0, i22 = 0;
    pair(d.xc1, d.yc1, d.zc1, d.nc1, d.xp1, d.yp1, d.zp1, d.np1, r11, i11);
    if (d.num_elec >= 3) pair(d.xc1, d.yc1, d.zc1, d.nc1, d.xp2, d.yp2, d.zp2, d.np2, r12, i12);
    if (d.num_elec == 4) {
        pair(d.xc2, d.yc2, d.zc2, d.nc2, d.xp1, d.yp1, d.zp1, d.np1, r21, i21);
        pair(d.xc2, d.yc2, d.zc2, d.nc2, d.xp2, d.yp2, d.zp2, d.np2, r22, i22);
    }
    // A vanishing term would make k infinite, and electrodes at one place make it 0 (or a
    // NaN from infinite terms): such a point has no factor.
    double k;
    if (!buried) {
        if (d.num_elec == 2) {
            k = Two_Pi * r11;
        } else {
            // Coincident electrodes divide by zero here, which gives an infinite term and not a
            // stop; the test at the end sorts out the result.
            double g = 1 / r11 - 1 / r12;
            if (d.num_elec == 4) g += -1 / r21 + 1 / r22;
            if (g == 0) return 0.0;
            // Three electrodes keep the sign of k, four lose it. Four electrodes in line at
            // spacing 1, potentials inside, give g = 1 - 0.5 - 0.5 + 1 = 1 and k = 6.283. Three
            // with r11 = 2 and r12 = 1 give g = -0.5 and k = -12.57.
            k = d.num_elec == 3 ? Two_Pi / g : Two_Pi / std::fabs(g);
        }
    } else {
        // Each pair counts twice, direct and image, hence 4 pi in place of 2 pi. When the two
        // distances are equal s is twice g, and k agrees with the surface formula apart from the
        // sign that four electrodes drop there.
        double s = 1 / r11 + 1 / i11;
        if (d.num_elec >= 3) s -= 1 / r12 + 1 / i12;
        if (d.num_elec == 4) s += -(1 / r21 + 1 / i21) + (1 / r22 + 1 / i22);
        if (s == 0) return 0.0;
        k = Four_Pi / s;
    }
    return std::isfinite(k) && k != 0 ? k : 0.0;
}

// Relative change of k for a unit shift of the electrodes, from exact derivatives; a large value
// marks a point whose factor suffers most from misplaced electrodes. 1000000 stands for a factor
// that cannot be formed. Cal_Geofac_Sens_3D_Surface_Scaled does the same by finite differences.
double Cal_Geofac_Sens_3D_Surface(const Data_Set& ds, int32_t index, int32_t scale)
{
    const Data_Point& d = ds.data_point[index];
    Electrode_Xy e[4];
    scaled_positions(ds, d, scale, e);
    auto dist = [](const Electrode_Xy& a, const Electrode_Xy& b) { return std::hypot(a.x - b.x, a.y - b.y); };
    if (d.num_elec == 2) {
        const double r = dist(e[0], e[2]);
        return r > 0 ? 1.0 / (6.283185307 * r) : 1000000.0;
    }
    // G as a sum of signed 1/r terms over the pairs; its gradient by coordinate of each
    // electrode. d(1/r)/dxa = -(xa - xb) / r^3, and the opposite for b.
    double G = 0;
    double grad[4][2] = {};
    // Adds one signed 1/r term to G and its derivatives to both electrodes of the pair, so an
    // electrode in two pairs collects both contributions.
    auto add = [&](int a, int b, double sign) {
        const double dx = e[a].x - e[b].x, dy = e[a].y - e[b].y;
        const double r = std::sqrt(dx * dx + dy * dy);
        G += sign / r;
        const double r3 = r * r * r;
        grad[a][0] += -sign * dx / r3;
        grad[a][1] += -sign * dy / r3;
        grad[b][0] += sign * dx / r3;
        grad[b][1] += sign * dy / r3;
    };
    add(0, 2, 1);
    add(0, 3, -1);
    if (d.num_elec == 4) {
        add(1, 2, -1);
        add(1, 3, 1);
    }
    // Written as a negated comparison so that a NaN, from opposite infinite terms, also ends here.
    if (!(std::fabs(G) > 1e-6)) return 1000000.0;
    // |grad k| / |k| with k = 2 pi / G is |grad G| / |G|.
    double sum = 0;
    // With three electrodes the row of C2 stays 0. For C1, P1, P2 at 0, 1, 2 on a line, G = 1 -
    // 0.5 = 0.5 and the x derivatives are 0.75, -1 and 0.25; their squares add up to 1.625, so the
    // result is 1.275 / 0.5 = 2.55.
    for (auto& g : grad) sum += g[0] * g[0] + g[1] * g[1];
    return std::sqrt(sum) / std::fabs(G);
}

double Cal_Geofac_Sens_3D_Surface_Scaled(const Data_Set& ds, int32_t index, int32_t scale, double& k)
{
    const Data_Point& d = ds.data_point[index];
    Electrode_Xy e[4];
    scaled_positions(ds, d, scale, e);
    auto factor = [&](const Electrode_Xy* p) {
        return geometric_factor_surface(d.num_elec, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y);
    };
    // k is set before any return, so the caller has it even with the 1000000 result. It belongs to
    // the scaled positions: with scale 1 it is in smallest electrode distances.
    k = factor(e);
    // The step follows the size of the array, a ten-thousandth of the C1-P1 distance: 0.0002 for
    // electrodes 2 apart. A zero distance leaves no step to divide by.
    const double h = 1e-4 * std::hypot(e[0].x - e[2].x, e[0].y - e[2].y);
    if (!(h > 0) || k == 0) return 1000000.0;
    double sum = 0;
    // C1 and P1 always, P2 with 3 or more electrodes, C2 with 4.
    const int order[4] = {0, 2, 3, 1};
    const int used = d.num_elec == 2 ? 2 : d.num_elec == 3 ? 3 : 4;
    for (int u = 0; u < used; ++u) {
        for (int c = 0; c < 2; ++c) {
            // A fresh copy each time, so that just one coordinate differs from the positions k was
            // computed for.
            Electrode_Xy moved[4] = {e[0], e[1], e[2], e[3]};
            (c == 0 ? moved[order[u]].x : moved[order[u]].y) += h;
            const double derivative = (factor(moved) - k) / h;
            sum += derivative * derivative;
        }
    }
    return std::sqrt(sum) / std::fabs(k);
}

// Fills geo_fac and gfac_rel_err of the first mdata points from gfac, which must be set by then.
// `unit` multiplies the factors kept in geo_fac, but not gfac itself.
void Calculate_Geometric_Factor_Relative_Error_Arrays(Data_Set& ds, float unit)
{
    const int32_t m = ds.mdata;
    for (int32_t i = 0; i < m; ++i) {
        Data_Point& d = ds.data_point[i];
        d.geo_fac = d.gfac != 0 ? unit / d.gfac : 0.0;
    }
    if (m < 1) return;
    if (ds.array2 == 16) {
        double lo = 0, hi = 0;
        float angle_lo = 0, angle_hi = 0;
        bool seen = false;
        for (int32_t i = 0; i < m; ++i) {
            Data_Point& d = ds.data_point[i];
            // Vector arrays get a constant error, so the weights later derived from it come out
            // equal.
            d.gfac_rel_err = 1;
            const float angle = std::fabs(d.vector_angle) * 57.2958f;
            angle_lo = i == 0 ? angle : std::min(angle_lo, angle);
            angle_hi = i == 0 ? angle : std::max(angle_hi, angle);
            // A point without a factor still counts for the range of angles, taken above, but not
            // for the range of factors.
            if (d.gfac == 0) continue;
            const double k = unit / d.gfac;
            lo = seen ? std::min(lo, k) : k;
            hi = seen ? std::max(hi, k) : k;
            seen = true;
        }
        if (seen && lo != 0 && hi != 0)
            Survey_Text_Line(ds,
                             "Minimum and maximum vector array geometric factors are %14.6e and %14.6e. Ratio is "
                             "%14.6e with cutoff value %12.4e.",
                             lo, hi, hi / lo, lo / hi);
        Survey_Text_Line(ds, "Minimum and maximum angles of vector arrays %6.2f and %6.2f.", angle_lo, angle_hi);
        return;
    }
    for (int32_t i = 0; i < m; ++i) {
        Data_Point& d = ds.data_point[i];
        // Scale 1 here expresses the error per smallest electrode distance;
        // Calculate_Geometric_Factors stores it with scale 0, per unit of the file. The later call
        // replaces the value of the earlier one.
        d.gfac_rel_err = float(Cal_Geofac_Sens_3D_Surface(ds, i, 1));
        ds.gfac_rel_err_min = i == 0 ? d.gfac_rel_err : std::min(ds.gfac_rel_err_min, d.gfac_rel_err);
        ds.gfac_rel_err_max = i == 0 ? d.gfac_rel_err : std::max(ds.gfac_rel_err_max, d.gfac_rel_err);
    }
    Survey_Text_Line(ds, "Minimum and maximum geometric factor relative errors are %.2f and %.2f.",
                     ds.gfac_rel_err_min, ds.gfac_rel_err_max);
}

// Works in a fixed order: factors of the first time, their copies for the later times, then the
// water correction and the log mean of the values. The correction and the mean cover just the
// first mdata points. Vector arrays are left alone.
void Calculate_Geometric_Factors(Data_Set& ds)
{
    if (ds.array2 == 16 || ds.mdata < 1) return;
    const int32_t m = ds.mdata;
    // Factors count as given when either of the first two points has one, as a single point may
    // lack a factor. Given ones are kept, and their relative errors are not computed here.
    const bool given = ds.data_point[0].gfac != 0 || (m > 1 && ds.data_point[1].gfac != 0);
    if (!given) {
        for (int32_t i = 0; i < m; ++i) {
            Data_Point& d = ds.data_point[i];
            const double k = geofac_surface_point(ds, i);
            d.gfac_rel_err = float(Cal_Geofac_Sens_3D_Surface(ds, i, 0));
            d.gfac = k != 0 ? 1.0 / k : 0.0;
            ds.gfac_rel_err_min = i == 0 ? d.gfac_rel_err : std::min(ds.gfac_rel_err_min, d.gfac_rel_err);
            ds.gfac_rel_err_max = i == 0 ? d.gfac_rel_err : std::max(ds.gfac_rel_err_max, d.gfac_rel_err);
        }
    }
    for (int32_t j = 1; j < ds.ntime; ++j)
        for (int32_t i = 0; i < m; ++i) {
            // Point i of time j sits at i + j * m: with m = 100, point 5 of time 2 is entry 205.
            // The electrodes do not change with time, so the factors are copied.
            Data_Point& r = ds.data_point[i + int64_t(j) * m];
            r.gfac = ds.data_point[i].gfac;
            r.gfac_rel_err = ds.data_point[i].gfac_rel_err;
        }

    Underwater_Record& water = ds.Model_grid.Underwater;
    if (water.mode == 1 || water.mode == 2) {
        // Water thickness at every entry of the point-electrode list: the listed electrodes,
        // then the grid-line crossings (and the two far electrodes of short arrays).
        const int64_t grid = int64_t(ds.Model_grid.ngridx) * ds.Model_grid.ngridy;
        const int64_t entries = int64_t(ds.num_point_elecs) + grid + 3;
        float* thickness = Allocate_Array<float>(size_t(entries));
        if (!thickness) return;
        for (int64_t e = 0; e < entries; ++e) {
            double z = 0;
            if (e < ds.num_point_elecs)
                z = ds.point_elec[e].zloc;
            else if (e - ds.num_point_elecs < grid)
                z = ds.Model_grid.Topography.topoelec[e - ds.num_point_elecs];
            const double t = water.elevation - z;
            // An electrode above the water gets thickness 0, not a negative one.
            thickness[e] = t > 0 ? float(t) : 0.0f;
        }
        // An index outside the list goes to the last entry, one beyond the two far electrodes,
        // whose thickness is taken from elevation 0.
        auto index_of = [entries](int32_t n) { return (n >= 0 && n < entries) ? n : int32_t(entries - 1); };
        double sum = 0;
        int32_t counted = 0;
        for (int32_t i = 0; i < m; ++i) {
            Data_Point& d = ds.data_point[i];
            const float ks =
                geofacsurf_distances(d.num_elec, 0, 0, thickness, d.xc1, d.yc1, index_of(d.nc1), d.xc2, d.yc2,
                                     index_of(d.nc2), d.xp1, d.yp1, index_of(d.np1), d.xp2, d.yp2, index_of(d.np2));
            const float kw =
                geofacsurf_distances(d.num_elec, 1, 1, thickness, d.xc1, d.yc1, index_of(d.nc1), d.xc2, d.yc2,
                                     index_of(d.nc2), d.xp1, d.yp1, index_of(d.np1), d.xp2, d.yp2, index_of(d.np2));
            // Without a usable ratio the value stays uncorrected and is left out of the mean.
            if (ks == 0 || !std::isfinite(kw / ks) || kw == 0) continue;
            const float g = kw / ks;
            if (water.mode == 2) {
                if (d.value != 0) {
                    // Taken before the division on purpose: the mean is of g times the stored
                    // value in both modes. An observed 20 with g = 2 is stored as 10 and enters as
                    // 20; in mode 1 a stored 10 also enters as 20.
                    sum += std::log(std::fabs(d.value));
                    ++counted;
                }
                d.value /= g;
                // The error is in the unit of the value and follows it.
                d.value_err = std::fabs(d.value_err / g);
            } else if (d.value != 0) {
                sum += std::log(std::fabs(g * d.value));
                ++counted;
            }
        }
        Release_Array(thickness);
        // resav is the geometric mean: values 10 and 1000 give 100. With nothing counted the
        // earlier mean stays.
        if (counted > 0) {
            ds.log_value_sum = float(sum / counted);
            ds.resav = std::exp(ds.log_value_sum);
        }
        // The values now carry the correction, so a second call must not divide them again.
        water.mode = 1;
    } else if (water.mode == 3) {
        double sum = 0;
        int32_t counted = 0;
        for (int32_t i = 0; i < m; ++i)
            if (ds.data_point[i].value != 0) {
                sum += std::log(std::fabs(ds.data_point[i].value));
                ++counted;
            }
        if (counted > 0) {
            ds.log_value_sum = float(sum / counted);
            ds.resav = std::exp(ds.log_value_sum);
        }
    }
}

// Sets geo_fac to k for each point, finds the range, then each point's ratio to the smallest
// factor and a histogram of these ratios.
void Data_Set::Calculate_Range_Geometric_Factor_Arrays()
{
    bool seen = false;
    min_geo_fac = max_geo_fac = 0;
    for (int32_t i = 0; i < mdata; ++i) {
        Data_Point& d = data_point[i];
        if (d.gfac == 0) {
            d.geo_fac = 0;
            continue;
        }
        d.geo_fac = 1.0 / d.gfac;
        min_geo_fac = seen ? std::min(min_geo_fac, d.geo_fac) : d.geo_fac;
        max_geo_fac = seen ? std::max(max_geo_fac, d.geo_fac) : d.geo_fac;
        seen = true;
    }
    geometric_factor_ratio_max = float(min_geo_fac != 0 ? max_geo_fac / min_geo_fac : 1.0);
    const int32_t bins = geo_fac_bins > 0 ? geo_fac_bins : 1;
    // The counts are not cleared here, so the histogram relies on zeroed memory from
    // Allocate_Array.
    int64_t* counts = Allocate_Array<int64_t>(size_t(bins));
    for (int32_t i = 0; i < mdata; ++i) {
        Data_Point& d = data_point[i];
        d.geo_fac_ratio = (d.gfac != 0 && min_geo_fac != 0) ? d.geo_fac / min_geo_fac : 0.0;
        // Needed when factors are negative: for -10 and -2, largest over smallest is 0.2, but the
        // point with -10 has ratio 1, which becomes the maximum.
        if (float(d.geo_fac_ratio) > geometric_factor_ratio_max) geometric_factor_ratio_max = float(d.geo_fac_ratio);
        if (!counts) continue;
        // Bins include their upper edge, and the last takes all that lies beyond. With width 2,
        // ratio 4 falls in bin 1 and ratio 5 in bin 2, counted from 0.
        int32_t b = 0;
        while (b < bins - 1 && geo_fac_bin_width * float(b + 1) < d.geo_fac_ratio) ++b;
        ++counts[b];
    }
    if (counts && trace_file.enabled) {
        Trace_Line("Geometric factor ratio histogram, %d bins of width %g\n", bins, geo_fac_bin_width);
        for (int32_t b = 0; b < bins; ++b)
            Trace_Line("%4d %10.1f %lld\n", b + 1, geo_fac_bin_width * float(b + 1), static_cast<long long>(counts[b]));
        for (int32_t i = 0; i < mdata; ++i)
            Trace_Line("%6d %14.6e %12.4f\n", i + 1, data_point[i].geo_fac, data_point[i].geo_fac_ratio);
    }
    Release_Array(counts);
    geofac_ratio = min_geo_fac > 0 ? max_geo_fac / min_geo_fac : 1.0;
    // Scaled last, since the ratios above compare the range with the unscaled geo_fac. The points
    // keep their unscaled factors.
    min_geo_fac *= spxx;
    max_geo_fac *= spxx;
}

// Weights are 1 / k and 1 / relative error, each divided by its mean so that they average 1. gfac
// of 0.1 and 0.3 has mean 0.2 and gives 0.5 and 1.5. Points without a factor get weight 0 but
// still count in the mean.
void Data_Set::Use_Geometric_Factor_Relative_Error_Data_Weight()
{
    if (mdata < 1) return;
    double gsum = 0, rsum = 0;
    for (int32_t i = 0; i < mdata; ++i) {
        Data_Point& d = data_point[i];
        d.gfac_weight = float(d.gfac);
        d.rel_err_weight = d.gfac_rel_err != 0 ? 1.0f / d.gfac_rel_err : 0.0f;
        gsum += d.gfac_weight;
        rsum += d.rel_err_weight;
    }
    const double gmean = gsum / mdata, rmean = rsum / mdata;
    for (int32_t i = 0; i < mdata; ++i) {
        Data_Point& d = data_point[i];
        // A zero mean leaves the weights undivided.
        if (gmean != 0) d.gfac_weight = float(d.gfac_weight / gmean);
        if (rmean != 0) d.rel_err_weight = float(d.rel_err_weight / rmean);
    }
    if (trace_file.enabled) {
        auto row = [this](int32_t i) {
            Trace_Line("%6d gfac %14.6e weight %10.4f rel_err %10.4f weight %10.4f\n", i + 1, data_point[i].gfac,
                       data_point[i].gfac_weight, data_point[i].gfac_rel_err, data_point[i].rel_err_weight);
        };
        // The first five rows, the middle one and the last five; the limits keep the index in
        // range, and a short list repeats rows.
        for (int32_t i = 0; i < std::min(5, mdata); ++i) row(i);
        row(mdata / 2);
        for (int32_t i = std::max(0, mdata - 5); i < mdata; ++i) row(i);
    }
}
