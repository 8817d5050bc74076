// Residuals and misfit of the calculated values (see data_misfit.h).
#include "forward/data_misfit.h"

#include "core/data_set.h"
#include "core/trace_file.h"

#include <cmath>

namespace {

// The residual of datum i before any error division.
float Residual(const Data_Set& ds, int64_t i, float o, float c)
{
    // The log ratio exists only for a positive calculated value; zero or below falls back to the
    // relative difference. With o = 100, c = 80 gives ln 1.25 = 0.223, while c = -20 gives 120 /
    // 100 = 1.2.
    if (ds.appres_inv == 0) return c > 0 ? std::log(o / c) : (o - c) / o;
    // Squaring removes the signs, so the result is 2 ln |o / c| and negative values are accepted.
    // The fallback for c = 0 carries the same factor 2 and comes out as 2.
    if (ds.appres_inv == 3) return std::fabs(c) > 0 ? std::log((o * o) / (c * c)) : 2 * (o - c) / o;
    // Every other mode takes the plain difference, scaled by the datum's own factor.
    return (o - c) * ds.ydiff_factor[i];
}

// Contribution of one residual to a sum under the data norm.
double Contribution(const Data_Set& ds, float d)
{
    // The conversion comes before the product, so the square is formed in double and a large float
    // residual cannot overflow it.
    return ds.LS_method.dataconstr != 0 ? std::fabs(double(d)) : double(d) * d;
}

// A misfit from a sum over `count` residuals: the mean (L1) or its root (L2); 0 without any.
float Norm(const Data_Set& ds, double sum, double count)
{
    // Written as a negated test so that a NaN count also returns 0 instead of reaching the
    // division.
    if (!(count > 0)) return 0.0f;
    const double mean = sum / count;
    // Residuals 3 and 4 give 7 / 2 = 3.5 under L1 and sqrt(25 / 2) = 3.54 under L2.
    return float(ds.LS_method.dataconstr != 0 ? mean : std::sqrt(mean));
}

// When this holds, the two whole-data-set functions below write a second block of mdata direction
// residuals behind the first, so their residual arrays need 2 mdata entries.
bool Has_Direction(const Data_Set& ds)
{
    return ds.array2 == 16 && ds.LS_method.vector_use_direction_component == 1;
}

// Whether record i takes part in the misfit: its value is present in its series and, with
// `used`, the datum is still used.
bool Included(const Data_Set& ds, int64_t i, bool used)
{
    // The order matters: with fewer than two time series value_valid_flag is not read at all, and
    // data_used_flag is read only on request.
    return (ds.ntime < 2 || ds.value_valid_flag[i] == 1) && (!used || ds.data_used_flag[i] == 1);
}

// The residual of record i divided by its error when the data carry errors.
float Weighted_Residual(const Data_Set& ds, int64_t i, float calculated, const float* errors, const Data_Point* records)
{
    const float d = Residual(ds, i, records[i].value, calculated);
    // `errors` is read only when the data carry errors; its entries must then be non-zero.
    return ds.data_error_present > 0 ? d / errors[i] : d;
}

// Resistivity residuals of the records first .. first + total - 1; `used` adds the
// data_used_flag test. Returns the sum S and the included count through the arguments.
void Resistivity_Residuals(Data_Set& ds, int64_t first, int64_t total, bool used, float* calculated,
                           float* residual, const float* errors, const Data_Point* records, double& sum,
                           int64_t& count)
{
    sum = 0;
    count = 0;
    for (int64_t i = first; i < first + total; ++i) {
        float d = 0;
        if (Included(ds, i, used)) {
            d = Weighted_Residual(ds, i, calculated[i], errors, records);
            sum += Contribution(ds, d);
            ++count;
        } else {
            // An excluded record takes its observed value as the calculated one and a zero
            // residual, so it looks like a perfect fit. The calculated value passed in is lost.
            calculated[i] = records[i].value;
        }
        residual[i] = d;
    }
}

} // namespace

float Cal_App_Resis_Diff(Data_Set& ds, int32_t nt, float* calculated, const float* calculated_direction,
                         float* residual, const float* errors, const Data_Point* records)
{
    const int64_t m = ds.mdata;
    double S = 0;
    int64_t n = 0;
    Resistivity_Residuals(ds, 0, int64_t(nt) * m, false, calculated, residual, errors, records, S, n);
    // With no record included S is 0, but n still divides the direction sums below; falling back
    // to m keeps their misfit from being reported as 0.
    if (n == 0) n = m;
    LS_Method& ls = ds.LS_method;
    float misfit;
    if (!Has_Direction(ds)) {
        misfit = Norm(ds, S, double(n));
        Trace_Line("Cal_App_Resis_Diff real dataconstr %d rmslog %8.4f percent %8.4f\n", ls.dataconstr, misfit,
                   100 * misfit);
    } else {
        ls.rms_ampl = Norm(ds, S, double(n));
        // The complex IP model's direction rows carry its own direction factor: the residual
        // the next step reads must carry the same.
        const bool complex_ip = ds.Data_ip.typeip > 0 && ls.complex_forward_model == 1;
        const float weight = complex_ip ? ds.vector_res_direction_fac : ds.Vector_para.vector_res_ampl_ratio_fac;
        double D = 0, U = 0;
        // The weighted residual e enters the misfit and the residual array; the raw u is summed
        // only for the unweighted figure that is reported beside it.
        for (int64_t k = 0; k < m; ++k) {
            const float u = records[k].ratio - calculated_direction[k];
            const float e = u * weight;
            residual[m + k] = e;
            D += Contribution(ds, e);
            U += Contribution(ds, u);
        }
        // S must stay amplitude-only until rms_ampl has been taken; from here it holds both parts.
        S += D;
        ls.rms_direc = Norm(ds, D, double(n));
        ls.rms_direc_unweighted = Norm(ds, U, double(n));
        ls.rms_direc_weight = weight;
        // Each datum now supplies two residuals, hence 2 n. Under L2 with n = 100, an amplitude
        // sum of 4 and D = 1, rms_ampl is 0.2, rms_direc 0.1 and the total sqrt(5 / 200) = 0.158.
        misfit = ls.rms_tot = Norm(ds, S, 2.0 * n);
        Trace_Line("\nCal_App_Resis_Diff dataconstr %d rms_tot %10.6f rms_ampl %10.6f rms_direc %10.6f rmslog %10.6f\n",
                   ls.dataconstr, ls.rms_tot, ls.rms_ampl, ls.rms_direc, misfit);
    }
    ds.rmslog_res = misfit;
    return misfit;
}

// Works on one stretch of records: `first` indexes all the arrays alike, so they are passed whole,
// not offset to the series. Excluded records have their calculated values overwritten.
float Series_Residuals(Data_Set& ds, int64_t first, int64_t count, float* calculated, float* residual,
                       const float* errors, const Data_Point* records)
{
    double S = 0;
    int64_t n = 0;
    Resistivity_Residuals(ds, first, count, false, calculated, residual, errors, records, S, n);
    return Norm(ds, S, double(n > 0 ? n : count));
}

// Gives the misfit of the same stretch as Series_Residuals by the same residual rule, but changes
// no array, so calculated values survive the call.
float Series_Misfit(const Data_Set& ds, int64_t first, int64_t count, const float* calculated, const float* errors,
                    const Data_Point* records)
{
    double S = 0;
    int64_t n = 0;
    for (int64_t i = first; i < first + count; ++i) {
        if (!Included(ds, i, false)) continue;
        S += Contribution(ds, Weighted_Residual(ds, i, calculated[i], errors, records));
        ++n;
    }
    return Norm(ds, S, double(n));
}

// Resistivity comes first, then IP when the complex model is active, and both sums merge into the
// returned misfit. With direction data, `calculated` and `calculated_ip` hold the direction values
// from index mdata on, not in a separate array.
float Cal_App_Resis_Diff_cmplx(Data_Set& ds, float& rms_res, float& rms_ip, float* calculated, float* calculated_ip,
                               const float* errors, const float* ip_errors, float* residual, float* ip_residual,
                               const Data_Point* records)
{
    const int64_t m = ds.mdata;
    LS_Method& ls = ds.LS_method;
    const bool direction = Has_Direction(ds);
    double S = 0;
    int64_t n = 0;
    // Unlike the real-valued function, this also leaves out data whose data_used_flag is not 1.
    Resistivity_Residuals(ds, 0, m, true, calculated, residual, errors, records, S, n);
    if (n == 0) n = m;
    float res_misfit;
    if (direction) {
        ls.rms_ampl = Norm(ds, S, double(n));
        const float weight = ds.vector_res_direction_fac;
        double D = 0, U = 0;
        for (int64_t k = 0; k < m; ++k) {
            const float u = records[k].ratio - calculated[m + k];
            const float e = u * weight;
            residual[m + k] = e;
            D += Contribution(ds, e);
            U += Contribution(ds, u);
        }
        S += D;
        ls.rms_direc = Norm(ds, D, double(n));
        ls.rms_direc_unweighted = Norm(ds, U, double(n));
        ls.rms_direc_weight = weight;
        res_misfit = Norm(ds, S, 2.0 * n);
        Trace_Line("Cal_App_Resis_Diff_cmplx resistivity dataconstr %d rms_ampl %8.4f rms_direc %8.4f rmslog %8.4f\n",
                   ls.dataconstr, ls.rms_ampl, ls.rms_direc, res_misfit);
    } else {
        res_misfit = Norm(ds, S, double(n));
    }
    // The first figure traced is the raw sum S, including any direction part, not a misfit.
    Trace_Line("After resistivity calculation rmslog %10.5f rmslog_res %10.5f\n", S, res_misfit);
    rms_res = res_misfit;
    // On this return rms_ip is left untouched, so a caller must not read it unless it set it
    // beforehand.
    if (ds.Data_ip.typeip <= 0 || ls.complex_forward_model != 1) return res_misfit;

    // IP residuals of the data whose IP value is valid; the others take the observed value.
    const bool with_errors = ds.data_error_present > 0;
    double P = 0;
    int64_t k = 0;
    for (int64_t i = 0; i < m; ++i) {
        float d = 0;
        if (ds.ip_valid_flag[i] == 1) {
            d = records[i].ip - calculated_ip[i];
            ++k;
        } else {
            calculated_ip[i] = records[i].ip;
        }
        // The division also runs for invalid records, whose d is 0; their errors must be non-zero
        // too, since 0 / 0 would put a NaN into P.
        if (with_errors) d /= ip_errors[i];
        ip_residual[i] = d;
        P += Contribution(ds, d);
    }
    Trace_Line("After IP calculation rmslogip raw %10.5f\n", P);
    float combined;
    if (direction) {
        // Taken before the loop below adds the direction residuals to P.
        ls.rms_ip_ampl = Norm(ds, P, double(k));
        double Q = 0;
        for (int64_t j = 0; j < m; ++j) {
            float e = 0;
            if (ds.ip_valid_flag[j] == 1) e = records[j].ratio_ip - calculated_ip[m + j];
            else calculated_ip[m + j] = records[j].ratio_ip;
            e *= ds.vector_ip_direction_fac;
            ip_residual[m + j] = e;
            // P gathers amplitude and direction for the total, Q the direction alone for
            // rms_ip_direc.
            P += Contribution(ds, e);
            Q += Contribution(ds, e);
        }
        ls.rms_ip_direc = Norm(ds, Q, double(k));
        rms_ip = ls.rms_ip_tot = Norm(ds, P, 2.0 * k);
        // S already contains the resistivity direction part, so both counts are doubled: n = 100
        // and k = 80 divide by 360.
        combined = Norm(ds, S + P, 2.0 * double(k + n));
        Trace_Line("Cal_App_Resis_Diff_cmplx IP dataconstr %d rms_ip_ampl %.5f rms_ip_direc %.5f rmslog %8.5f\n",
                   ls.dataconstr, ls.rms_ip_ampl, ls.rms_ip_direc, combined);
    } else {
        // Without direction data the amplitude misfit is the whole IP misfit, so both results take
        // the same value.
        rms_ip = ls.rms_ip_ampl = Norm(ds, P, double(k));
        const int64_t with_values = ds.time_lapse_inv.num_valid_values;
        combined = Norm(ds, S + P, double(with_values + k));
        Trace_Line("Final combine rmslog %10.5f rmsip %10.5f mdata_time_total_miss %lld\n", combined, rms_ip,
                   static_cast<long long>(with_values));
    }
    Trace_Line("Cal_App_Resis_Diff_cmplx rmslog %10.5f rmslog_res %10.5f  rmslogip %10.5f k %lld\n\n", combined,
               res_misfit, rms_ip, static_cast<long long>(k));
    return combined;
}
