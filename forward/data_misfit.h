// Residuals and misfit of the calculated values (forward/data_misfit.cpp).
//
// A resistivity datum with observed value o and calculated value c has the residual
//   appres_inv 0: ln(o / c), or (o - c) / o when c is not positive;
//   appres_inv 3: ln(o^2 / c^2), or 2 (o - c) / o when c is 0;
//   otherwise:    (o - c) x ydiff_factor[i];
// divided by its error when data_error_present > 0. The misfit is the mean absolute residual
// (L1, dataconstr non-zero) or the root mean square (L2), as a fraction. Vector arrays with a
// direction component (array2 16, vector_use_direction_component 1) add one direction
// residual per datum, never divided by an error, and the misfit then spans both halves.
#pragma once
#include <cstdint>

class Data_Set;
struct Data_Point;

// The residuals of nt time series of mdata data into `residual` (a datum missing from its
// series takes the observed value as calculated and residual 0); sets rmslog_res and returns
// the misfit.
float Cal_App_Resis_Diff(Data_Set& ds, int32_t nt, float* calculated, const float* calculated_direction,
                         float* residual, const float* errors, const Data_Point* records);

// The residuals of the records [first, first + count) alone (one time series of a
// time-lapse set) into `residual`, indexed as the records are, and their misfit; a datum
// missing from its series takes the observed value as calculated and residual 0, as in
// Cal_App_Resis_Diff. Vector data with a direction component are not taken here.
float Series_Residuals(Data_Set& ds, int64_t first, int64_t count, float* calculated, float* residual,
                       const float* errors, const Data_Point* records);

// The misfit of the records [first, first + count) alone (one time series), formed as
// Cal_App_Resis_Diff forms the misfit of all: the same residuals, errors, norm and rule for
// missing values; 0 when none of them takes part. Nothing is written.
float Series_Misfit(const Data_Set& ds, int64_t first, int64_t count, const float* calculated, const float* errors,
                    const Data_Point* records);

// The complex model's residuals of one survey: resistivity as above over the data still used,
// and, with IP data and the complex model, IP residuals (observed minus calculated IP of the
// data with a valid IP value) and the IP misfit. Returns the combined misfit; without the IP
// part, the resistivity misfit. A data set without a valid IP value has IP misfit 0.
float Cal_App_Resis_Diff_cmplx(Data_Set& ds, float& rms_res, float& rms_ip, float* calculated, float* calculated_ip,
                               const float* errors, const float* ip_errors, float* residual, float* ip_residual,
                               const Data_Point* records);
