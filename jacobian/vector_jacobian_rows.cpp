// The amplitude and direction rows of vector-array data from the rows of their two
// potential-difference components (see finite_element_jacobian.h).
//
// With V = volt_a, W = volt_b, c = cos_angle and the amplitude A = sqrt(V^2 + W^2 + 2 c V W),
// the derivative of A with respect to a block resistivity is
// t = w (V c + W) / A + a (c W + V) / A for the component derivatives a and w; the amplitude
// row is t / (rm g) rho (the calculated value is A / g) and the direction row
// (a / A - t V / A^2) rho, both derivatives with respect to ln rho.
#include "jacobian/finite_element_jacobian.h"

#include "core/survey_records.h"

void Convert_Vector_Jacobian_Rows(const Vector_Datum* records, int32_t rows, int32_t nmodel, int32_t first,
                                  int32_t data_error_present, const float* rt, const float* rm,
                                  const float* data_error_vector, float* a_rows, float* b_rows)
{
#pragma omp parallel for schedule(static) if (rows > 1 && nmodel > 4096)
    for (int32_t k = 0; k < rows; ++k) {
        const int32_t i = first + k;
        const Vector_Datum& r = records[i];
        const double V = r.volt_a, W = r.volt_b, A = r.volt_ab, c = r.cos_angle;
        double f = 1.0 / (double(rm[i]) * double(r.gfacm));
        if (data_error_present > 0) f /= double(data_error_vector[i]);
        float* a_row = a_rows + int64_t(k) * nmodel;
        float* b_row = b_rows + int64_t(k) * nmodel;
        for (int32_t j = 0; j < nmodel; ++j) {
            const double a = a_row[j], w = b_row[j];
            const double t = w * (V * c + W) / A + a * (c * W + V) / A;
            a_row[j] = float(t * f * rt[j]);
            b_row[j] = float((a / A - t * V / (A * A)) * rt[j]);
        }
    }
}
