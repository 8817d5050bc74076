// Data errors as residual weights, and the L1 data weights of the robust data norm.
//
// The errors of the data file become a vector by which the misfit routines divide each
// residual: made relative for logarithmic data, raised by a floor, then scaled so that the
// weights 1 / e average 1 (or the largest is 1). An error that is still zero after its floor
// would make an infinite weight; it takes the smallest positive error of its set, and a set
// with no positive error at all is used as if the data had none (every entry 1).
#include "inversion/data_weights.h"

#include "core/data_set.h"
#include "core/progress.h"
#include "core/trace_file.h"

#include "platform/memory.h"

#include <algorithm>
#include <cmath>

namespace {

// Zero entries take the smallest positive entry; with none, every entry becomes 1.
void Replace_Zero_Errors(int64_t n, float* e)
{
    float smallest = 0;
    for (int64_t i = 0; i < n; ++i)
        if (e[i] > 0 && (smallest == 0 || e[i] < smallest)) smallest = e[i];
    for (int64_t i = 0; i < n; ++i)
        if (!(e[i] > 0)) e[i] = smallest > 0 ? smallest : 1.0f;
}

// Multiplies the n errors by s, the mean (type 0) or largest (type 1) of the weights 1 / e.
void Scale_Errors(int32_t scaling_type, int64_t n, float* e)
{
    if (n < 1) return;
    float s = 0;
    if (scaling_type == 1) {
        for (int64_t i = 0; i < n; ++i) s = std::max(s, float(1.0 / double(e[i])));
    } else {
        for (int64_t i = 0; i < n; ++i) s += float(1.0 / double(e[i]));
        s /= float(n);
    }
    for (int64_t i = 0; i < n; ++i) e[i] *= s;
}

} // namespace

void L1_Data_Weights(int32_t norm_flag, int64_t count, float eps, const float* residuals, float* weights)
{
    if (norm_flag != 1) {
        std::fill(weights, weights + std::max<int64_t>(count, 0), 1.0f);
        return;
    }
    const float eps2 = eps * eps;
    for (int64_t i = 0; i < count; ++i) {
        const float root = std::sqrt(residuals[i] * residuals[i] + eps2);
        weights[i] = float(1.0 / double(root));
    }
}

void Calculate_L1_Data_Weights(int32_t norm_flag, int64_t count, float eps, const float* residuals,
                               float* weights)
{
    Update_Progress("Calcuting L1-norm for data misfits", 0.0f);
    L1_Data_Weights(norm_flag, count, eps, residuals, weights);
}

void L1_Data_Weights_Double(int32_t norm_flag, int64_t count, float eps, const double* residuals, float* weights)
{
    for (int64_t i = 0; i < count; ++i)
        weights[i] = norm_flag == 1 ? float(1.0 / std::sqrt(residuals[i] * residuals[i] + double(eps) * eps)) : 1.0f;
}

void Normalise_Data_Errors(const Data_Set& ds, float* errors)
{
    const int64_t m = ds.mdata_time_total;
    Scale_Errors(ds.error_scaling_type, m, errors);
    if (ds.Data_ip.typeip > 0) Scale_Errors(ds.error_scaling_type, m, errors + m);
}

float Data_Set::Set_Error_Vector(float* errors, float* ip_errors)
{
    Trace_Line("Data_Set::Set_Error_Vector() appres_inv %d\n", appres_inv);
    const int64_t m = mdata_time_total;
    const bool ip = Data_ip.typeip > 0;
    for (int64_t i = 0; i < m; ++i) {
        const Data_Point& d = data_point[i];
        errors[i] = std::fabs(d.value_err);
        if (ip) errors[m + i] = std::fabs(d.ip_err);
        if (ip_errors) ip_errors[i] = std::fabs(d.ip_err);
        if (appres_inv == 0 && d.value > 0) errors[i] /= d.value;
        if (appres_inv == 3 && d.value != 0) errors[i] /= d.value * d.value;
    }
    const float floor = Add_Data_Error_Floor(m, errors);
    Replace_Zero_Errors(m, errors);
    if (ip) Replace_Zero_Errors(m, errors + m);
    Normalise_Data_Errors(*this, errors);

    // The IP misfit divides by its own vector: the IP errors with a floor of their own.
    if (ip_errors) {
        error_floor_fraction = std::clamp(error_floor_fraction, 0.1f, 0.9f);
        Add_Data_Error_Floor(m, ip_errors);
        Replace_Zero_Errors(m, ip_errors);
        Scale_Errors(error_scaling_type, m, ip_errors);
    }
    return floor;
}

float Set_Data_Error_Weights(Data_Set& ds)
{
    const int64_t m = ds.mdata_time_total;
    const int64_t rows = int64_t(ds.LS_method.vector_data_fac) * m;
    Release_Array(ds.data_error_vector);
    Release_Array(ds.ip_error_vector);
    ds.data_error_vector = Allocate_Array<float>(size_t(2 * rows + 1));
    if (!ds.data_error_vector) {
        Report_Allocation_Failure("data error weights", "data_error_vector");
        ds.data_error_present = 0;
        return 1;
    }
    std::fill(ds.data_error_vector, ds.data_error_vector + 2 * rows + 1, 1.0f);
    if (ds.data_error_present < 1) return 1;
    if (ds.Data_ip.typeip > 0) {
        ds.ip_error_vector = Allocate_Array<float>(size_t(rows + 1));
        if (!ds.ip_error_vector) {
            Report_Allocation_Failure("data error weights", "ip_error_vector");
            ds.data_error_present = 0;
            return 1;
        }
        std::fill(ds.ip_error_vector, ds.ip_error_vector + rows + 1, 1.0f);
    }
    return ds.Set_Error_Vector(ds.data_error_vector, ds.ip_error_vector);
}
