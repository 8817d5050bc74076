// The IP residuals and misfit of the present calculated IP values (see ip_misfit.h).
#include "inversion/ip_misfit.h"

#include "core/data_set.h"
#include "data/survey_readers.h"

#include <algorithm>

#include <cmath>

float Calculate_IP_Data_Misfit(Data_Set& ds)
{
    const bool l1 = ds.LS_method.dataconstrip == 1;
    // Error division needs both the flag and the vector. Each entry must then be non-zero, also
    // for a datum without valid IP, where 0 / 0 would put a NaN into yip.
    const bool errors = ds.data_error_present > 0 && ds.ip_error_vector;
    double sum = 0;
    int64_t valid = 0;
    for (int32_t i = 0; i < ds.mdata; ++i) {
        float r = 0;
        if (ds.ip_valid_flag[i] == 1) {
            r = ds.data_point[i].ip - ds.ipm[i];
            sum += l1 ? std::fabs(double(r)) : double(r) * r;
            ++valid;
        }
        ds.yip[i] = errors ? r / ds.ip_error_vector[i] : r;
    }
    float misfit = 0;
    // Residuals of 3 and -4 give 3.5 as the mean and 3.54 as the root mean square.
    if (valid > 0) misfit = float(l1 ? sum / double(valid) : std::sqrt(sum / double(valid)));
    ds.rmslogip = misfit;
    return misfit;
}

// Fills only the second half of yip, so yip needs room for 2 x mdata values; the first half stays
// as Calculate_IP_Data_Misfit left it. For other data it returns before changing anything.
float Calculate_IP_Direction_Misfit(Data_Set& ds)
{
    LS_Method& ls = ds.LS_method;
    if (ds.array2 != 16 || ls.vector_use_direction_component != 1 || !ds.ipm_dir || !ds.vector_datum) return 0.0f;
    const bool l1 = ls.dataconstrip == 1;
    const int64_t m = ds.mdata;
    double P = 0, Q = 0;
    int64_t valid = 0;
    for (int64_t i = 0; i < m; ++i) {
        float e = 0;
        if (ds.ip_valid_flag[i] == 1) {
            const float r = ds.data_point[i].ip - ds.ipm[i];
            P += l1 ? std::fabs(double(r)) : double(r) * r;
            e = (ds.data_point[i].ratio_ip - ds.ipm_dir[i]) * ds.vector_ip_direction_fac;
            Q += l1 ? std::fabs(double(e)) : double(e) * e;
            ++valid;
        } else {
            // Makes the calculated direction equal to the observed one, which agrees with the zero
            // residual stored below.
            ds.ipm_dir[i] = ds.data_point[i].ratio_ip;
        }
        ds.yip[m + i] = e;
    }
    auto norm = [&](double sum, double count) {
        return count > 0 ? float(l1 ? sum / count : std::sqrt(sum / count)) : 0.0f;
    };
    ls.rms_ip_ampl = norm(P, double(valid));
    ls.rms_ip_direc = norm(Q, double(valid));
    // Each valid datum brings two terms. With 2 valid data, P 8 and Q 24, the root mean squares
    // are 2, 3.46 and, for both, 2.83.
    ls.rms_ip_tot = norm(P + Q, 2.0 * double(valid));
    return ls.rms_ip_direc;
}

// Stores nothing itself; LS_Forward_Model_Call_IP keeps the value in ip_misfit_out.
float Cal_IP_Misfit_Complex(Data_Set& ds, int32_t l1, const float* rm, const float* ipm, const float* ipm_dir)
{
    // Covers the data of every series, with a series count below 1 taken as 1.
    const int64_t D = int64_t(ds.mdata) * std::max(ds.ntime, 1);
    const bool direction = ds.array2 == 16 && ds.LS_method.vector_use_direction_component == 1 && ipm_dir;
    double sum = 0;
    int64_t terms = 0;
    for (int64_t i = 0; i < D; ++i) {
        if (ds.ip_valid_flag[i] != 1) continue;
        const Data_Point& p = ds.data_point[i];
        const double d =
            double(convert_ip_to_data(ds.Data_ip, p.ip, p.value)) - convert_ip_to_data(ds.Data_ip, ipm[i], rm[i]);
        sum += l1 == 1 ? std::fabs(d) : d * d;
        ++terms;
        if (direction) {
            // Unlike the residuals in yip, this difference is not scaled by
            // vector_ip_direction_fac.
            const double e = double(p.ratio_ip) - ipm_dir[i];
            sum += l1 == 1 ? std::fabs(e) : e * e;
            ++terms;
        }
    }
    // No valid IP value: no misfit rather than 0 / 0.
    if (terms == 0) return 0.0f;
    return float(l1 == 1 ? sum / double(terms) : std::sqrt(sum / double(terms)));
}
