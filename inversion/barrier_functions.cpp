// Barriers that keep the model where the user allows it: the model-limit barrier around a
// reference resistivity, and the asymmetric time-lapse constraint that lets a cell change in
// one direction only.
//
// The limit barrier is small inside the range and grows as a power of the ratio beyond
// either limit, capped at barrier_max_weight. The asymmetric weight rises steeply (a power or
// the complementary error function) when a cell moves the forbidden way; the resistivity solve
// takes it as a one-sided penalty on each later cell's log change (gradient on the right-hand
// side, stiffness on the diagonal), which vanishes on an allowed change. The stiffness is the
// penalty's slope over the change, the curvature of the quadratic through no change: its step
// takes a forbidden change back whole, where the steep power form's own curvature would take
// back about 1 / exponent of it a step. A step from no change meets a flat penalty, so a step
// that takes cells the forbidden way from there is solved again with those cells held.
#include "inversion/model_constraints.h"

#include "core/data_set.h"
#include "core/error_and_gamma_functions.h"
#include "core/trace_file.h"

#include "platform/memory.h"

#include <algorithm>
#include <cmath>

double LS_Method::Barrier_Weight_Function(float reference, float model) const
{
    const double k = barrier_exponent;
    const double upper = double(model) / (double(reference) * rangeup);
    const double lower = double(reference) * rangelow / double(model);
    return std::min(double(barrier_max_weight), std::pow(upper, k) + std::pow(lower, k));
}

float Asymmetric_Constraint_Weight(const Time_Lapse& tl, int32_t linear, float r, float v)
{
    const double s = tl.barrier_weight, p = tl.power_penalty_exponent, sigma = tl.error_function_sigma;
    const int32_t direction = tl.time_direction_type;
    const int32_t type = tl.type_asymmetric_constraint;
    const bool increase_penalised = direction == 1 || direction == 3;
    if (!increase_penalised && direction != 2 && direction != 4) return 0.0f;
    if (type == 1) {
        // IP values may be zero or negative: the ratio is taken between values of at least
        // 0.0001 (0.1 mV/V), so a zero never divides.
        const double floor = 1e-4;
        const double a = linear == 1 ? std::max(double(r), floor) : r;
        const double b = linear == 1 ? std::max(double(v), floor) : v;
        return float(s * std::pow(increase_penalised ? b / a : a / b, p));
    }
    if (type == 2) {
        double d = linear == 1 ? double(r) - v : std::log(double(r)) - std::log(double(v));
        if (!increase_penalised) d = -d;
        return float(s * error_function(float(d / sigma)));
    }
    return 0.0f;
}

Asymmetric_Penalty Asymmetric_Constraint_Penalty(const Time_Lapse& tl, float r, float v)
{
    Asymmetric_Penalty penalty;
    const int32_t direction = tl.time_direction_type;
    const bool increase_penalised = direction == 1 || direction == 3;
    if (!increase_penalised && direction != 2 && direction != 4) return penalty;
    if (!(r > 0.0f) || !(v > 0.0f)) return penalty;
    // u > 0 is the forbidden way; the gradient with respect to ln v carries the sign of du / d ln v.
    const double d = std::log(double(v)) - std::log(double(r));
    const double u = increase_penalised ? d : -d, sign = increase_penalised ? 1.0 : -1.0;
    const double s = tl.barrier_weight;
    if (!(u > 0.0) || !(s > 0.0)) return penalty;
    if (tl.type_asymmetric_constraint == 1) {
        // phi(u) = s (e^t - 1 - t - t^2 / 2), t = p u: the weight s e^t less its value at
        // no change is the curvature over p^2. Beyond t = 15 the curvature is held, so that a
        // far forbidden change meets a steep quadratic rather than an overflow.
        const double p = tl.power_penalty_exponent > 0.0f ? tl.power_penalty_exponent : 1.0;
        const double limit = 15.0, t = p * u;
        const double e = std::exp(std::min(t, limit));
        double slope = e - 1.0 - std::min(t, limit);
        if (t > limit) slope += (e - 1.0) * (t - limit);
        penalty.gradient = sign * s * p * slope;
        penalty.curvature = s * p * p * (e - 1.0);
        penalty.secant = s * p * slope / u;
    } else if (tl.type_asymmetric_constraint == 2) {
        // phi''(u) = (s / sigma^2) erf(u / sigma): the weight s erfc(-u / sigma) less s.
        const double sigma = tl.error_function_sigma > 0.0f ? tl.error_function_sigma : 0.01;
        const double t = u / sigma, erf_t = std::erf(t);
        penalty.gradient = sign * s / sigma * (t * erf_t + (std::exp(-t * t) - 1.0) / std::sqrt(M_PI));
        penalty.curvature = s / (sigma * sigma) * erf_t;
        penalty.secant = std::fabs(penalty.gradient) / u;
    }
    return penalty;
}

int32_t Data_Set::Impose_Barrier_Functions(const float* model, int32_t ip_flag)
{
    Time_Lapse& tl = time_lapse_inv;
    const int64_t n = Model_grid.nmodel_blocks;
    const int32_t nt = std::max(1, ntime);
    const int64_t size = n * nt + 1;
    if (tl.asymmetric_weight_capacity < size) {
        Release_Array(tl.asymmetric_weight);
        Release_Array(tl.asymmetric_gradient);
        Release_Array(tl.asymmetric_curvature);
        tl.asymmetric_weight = Allocate_Array<float>(size_t(size));
        tl.asymmetric_gradient = Allocate_Array<double>(size_t(size));
        tl.asymmetric_curvature = Allocate_Array<double>(size_t(size));
        const bool held = tl.asymmetric_weight && tl.asymmetric_gradient && tl.asymmetric_curvature;
        tl.asymmetric_weight_capacity = held ? size : 0;
        if (!held) {
            Release_Array(tl.asymmetric_weight);
            Release_Array(tl.asymmetric_gradient);
            Release_Array(tl.asymmetric_curvature);
            Report_Allocation_Failure("the time-lapse barrier", "asymmetric_weight");
            return 1;
        }
    }
    float* w = tl.asymmetric_weight;
    double* gradient = tl.asymmetric_gradient;
    double* curvature = tl.asymmetric_curvature;
    std::fill(w, w + size, 1.0f);
    std::fill(gradient, gradient + size, 0.0);
    std::fill(curvature, curvature + size, 0.0);
    if (tl.barrier_used != 1) return 0;
    const int32_t linear = ip_flag == 1 ? 1 : 0;
    const int32_t direction = tl.time_direction_type;
    // The allowed direction is one of resistivity: the IP solve takes no penalty. The
    // reference value is held for the step, so the penalty moves the later slice alone and
    // never drags the baseline towards a forbidden change.
    const double factor = adjust_barrier_damping;
    auto cell = [&](int64_t reference, int64_t i) {
        w[i] = Asymmetric_Constraint_Weight(tl, linear, model[reference], model[i]);
        if (linear == 1 || i < n) return;
        const Asymmetric_Penalty penalty = Asymmetric_Constraint_Penalty(tl, model[reference], model[i]);
        gradient[i] = factor * penalty.gradient;
        curvature[i] = factor * penalty.secant;
    };
    if (direction == 1 || direction == 2) {
        for (int32_t j = 0; j < nt; ++j)
            for (int64_t k = 0; k < n; ++k) cell(k, j * n + k);
    } else if (direction == 3 || direction == 4) {
        for (int32_t j = 1; j < nt; ++j)
            for (int64_t k = 0; k < n; ++k) cell((j - 1) * n + k, j * n + k);
    }
    if (trace_file.enabled) {
        for (int64_t i = 0; i < n * nt; ++i)
            if (i < 200 || i >= n * nt - 2) Trace_Line("%6lld %12.4e %12.4e\n", (long long)i, model[i], w[i]);
    }
    return 0;
}

int32_t Impose_Barrier_Functions(Data_Set& ds) { return ds.Impose_Barrier_Functions(ds.rt, 0); }

int32_t Data_Set::Hold_Asymmetric_Crossings(const float* model, const double* step)
{
    Time_Lapse& tl = time_lapse_inv;
    const int64_t n = Model_grid.nmodel_blocks;
    const int32_t nt = std::max(1, ntime), direction = tl.time_direction_type;
    if (tl.barrier_used != 1 || nt < 2 || tl.asymmetric_weight_capacity < n * nt + 1 ||
        (tl.type_asymmetric_constraint != 1 && tl.type_asymmetric_constraint != 2))
        return 0;
    const bool increase_penalised = direction == 1 || direction == 3;
    if (!increase_penalised && direction != 2 && direction != 4) return 0;
    const double sign = increase_penalised ? 1.0 : -1.0, factor = adjust_barrier_damping;
    int32_t held = 0;
    for (int32_t j = 1; j < nt; ++j)
        for (int64_t k = 0; k < n; ++k) {
            const int64_t i = j * n + k, reference = direction <= 2 ? k : i - n;
            if (tl.asymmetric_gradient[i] != 0.0 || !(model[reference] > 0.0f) || !(model[i] > 0.0f)) continue;
            // The reference is held for the step, as in the penalty itself.
            const float trial = float(double(model[i]) * std::exp(step[i]));
            const Asymmetric_Penalty at = Asymmetric_Constraint_Penalty(tl, model[reference], trial);
            if (!(at.secant > 0.0)) continue;
            // kappa / 2 u^2 about no change, with kappa the penalty's secant where the step
            // would take the cell: it ends the step at no change rather than beyond.
            // A cell held before keeps the stiffer of the two.
            const double kappa = std::max(factor * at.secant, tl.asymmetric_curvature[i]);
            const double u = sign * (std::log(double(model[i])) - std::log(double(model[reference])));
            tl.asymmetric_gradient[i] = kappa * u * sign;
            tl.asymmetric_curvature[i] = kappa;
            ++held;
        }
    Trace_Line("Hold_Asymmetric_Crossings: %d cells the step took the forbidden way\n", held);
    return held;
}

void Fix_Barrier_Damping(Data_Set& ds)
{
    const Time_Lapse& tl = ds.time_lapse_inv;
    const LS_Method& ls = ds.LS_method;
    Trace_Line("Start Fix_Barrier_Damping type_asymmetric_constraint %d fix_barrier_damping %d\n",
               tl.type_asymmetric_constraint, tl.adjust_barrier_weight);
    if (tl.type_asymmetric_constraint == 1 || tl.type_asymmetric_constraint == 2) {
        ds.adjust_barrier_damping = 1.0f;
        if (tl.adjust_barrier_weight == 1)
            ds.adjust_barrier_damping = std::max(1.0f, std::min(tl.barrier_max_factor, ls.fmarq1 / ls.fmarq));
        else if (tl.barrier_weight < 2.0f)
            ds.adjust_barrier_damping = 2.0f / tl.barrier_weight;
        Trace_Line("adjust_barrier_damping %6.2f\n", ds.adjust_barrier_damping);
    }
    Trace_Line("End Fix_Barrier_Damping adjust_barrier_damping %.2f\n", ds.adjust_barrier_damping);
}
