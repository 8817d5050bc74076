// The IP residuals and misfit of the present calculated IP values (inversion/ip_misfit.cpp).
#pragma once

#include <cstdint>

class Data_Set;

// For every datum r = observed IP - calculated IP when its IP value is valid, else 0; yip
// receives r, divided by the datum's IP error when data errors are present. The misfit is the
// mean |r| (dataconstrip 1) or the root mean square r over the valid data, formed before the
// division; 0 when no datum has a valid IP value. Sets rmslogip and returns it.
float Calculate_IP_Data_Misfit(Data_Set& ds);

// Vector data with a direction component, after the apparent IP and `ipm_dir` (the calculated
// IP directions) are known: the IP direction residuals (observed IP ratio - calculated, times
// vector_ip_direction_fac) of the valid data go behind the amplitude residuals in yip, a datum
// without a valid IP takes its observed ratio as calculated, and the three vector IP misfits
// of LS_method (amplitude, direction, both) are set. Returns the direction misfit; 0 for
// other data.
float Calculate_IP_Direction_Misfit(Data_Set& ds);

// The IP misfit in the data file's own quantity (observed and calculated IP both converted
// with their apparent resistivities), with the IP direction values of vector data: the mean
// |difference| (l1 1) or the root mean square over the valid data; 0 when none is valid.
float Cal_IP_Misfit_Complex(Data_Set& ds, int32_t l1, const float* rm, const float* ipm, const float* ipm_dir);
