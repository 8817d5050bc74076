// The IP residuals and misfit of the present calculated IP values (see ip_misfit.h).
#include "inversion/ip_misfit.h"

#include "core/data_set.h"

#include <cmath>

float Calculate_IP_Data_Misfit(Data_Set& ds)
{
    const bool l1 = ds.LS_method.dataconstrip == 1;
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
    if (valid > 0) misfit = float(l1 ? sum / double(valid) : std::sqrt(sum / double(valid)));
    ds.rmslogip = misfit;
    return misfit;
}
