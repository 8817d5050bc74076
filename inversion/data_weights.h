// Weights of the data residuals: the data errors as a weight vector, and the L1 (robust)
// reweighting of the residuals at every right-hand side.
#pragma once
#include <cstdint>

class Data_Set;

// Creates data_error_vector (2 x vector_data_fac x mdata_time_total entries, all 1). Without
// data errors that is all and the result is 1; otherwise ip_error_vector is created too when
// the data carry IP, both are filled by Data_Set::Set_Error_Vector and its floor is returned.
// A vector that cannot be had is reported and the data are then used without errors.
float Set_Data_Error_Weights(Data_Set& data_set);

// Rescales the resistivity errors (first mdata_time_total entries) and, with IP data, the IP
// errors after them, each half by its own s from the weights 1 / e: the mean weight
// (error_scaling_type 0, the weights then average 1) or the largest (type 1).
void Normalise_Data_Errors(const Data_Set& data_set, float* errors);

// L1 weights of residuals: with norm_flag 1, w = 1 / sqrt(r^2 + eps^2), else 1. The float
// forms take the square root in single precision and the reciprocal in double; the first also
// shows a progress text.
void Calculate_L1_Data_Weights(int32_t norm_flag, int64_t count, float eps, const float* residuals,
                               float* weights);
void L1_Data_Weights(int32_t norm_flag, int64_t count, float eps, const float* residuals, float* weights);
void L1_Data_Weights_Double(int32_t norm_flag, int64_t count, float eps, const double* residuals, float* weights);
