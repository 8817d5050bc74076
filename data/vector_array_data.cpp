// Vector-array data: one current pair and two potential dipoles sharing P1 (P1-P2 and
// P1-P3). The two component voltages become an amplitude and a direction ratio; the ranges of
// both weigh amplitude rows against ratio rows; a component whose sign is reversed in most
// data points is flipped; the distinct potential triplets are listed.
//
// All routines except Data_Set::Force_Log_Vector_Array act only on vector-array data
// (array2 16). Amplitudes and ratios of a vanishing amplitude are 0, never infinite.
#include "core/array_helpers.h"
#include "core/geometric_factors.h"
#include "core/plane_geometry.h"
#include "core/trace_file.h"
#include "data/survey_readers.h"
#include "data/survey_text.h"

#include "platform/memory.h"
#include "platform/message_box.h"

#include <cmath>

namespace {

// The geometric amplitude of data point d: the two inverse factors L (P1-P2) and M (P1-P3)
// combined over the angle between the dipoles. Sets the angle fields.
double geometric_amplitude(Data_Point& d)
{
    const double L = geometric_factor_buried(d.num_elec, float(d.xc1), float(d.yc1), float(d.zc1), float(d.xc2),
                                             float(d.yc2), float(d.zc2), float(d.xp1), float(d.yp1), float(d.zp1),
                                             float(d.xp2), float(d.yp2), float(d.zp2));
    const double M = geometric_factor_buried(d.num_elec, float(d.xc1), float(d.yc1), float(d.zc1), float(d.xc2),
                                             float(d.yc2), float(d.zc2), float(d.xp1), float(d.yp1), float(d.zp1),
                                             float(d.xp3), float(d.yp3), float(d.zp3));
    const float theta =
        angle_law_of_cosines(float(d.xp1), float(d.yp1), float(d.xp2), float(d.yp2), float(d.xp3), float(d.yp3));
    d.dipole_angle = theta;
    d.dipole_angle_cos = std::cos(theta);
    d.vector_angle = theta;
    const double sq = L * L + M * M + 2.0 * L * M * d.dipole_angle_cos;
    return sq > 0 ? std::sqrt(sq) : 0.0;
}

float amplitude(float a, float b, float cosine)
{
    const float sq = a * a + b * b + 2.0f * a * b * cosine;
    return sq > 0 ? std::sqrt(sq) : 0.0f;
}

} // namespace

void Vector_Array_Ratio(Data_Set& ds, int32_t index, int32_t ip, double unit)
{
    Data_Point& d = ds.data_point[index];
    const double G = geometric_amplitude(d);
    d.volt_ab = amplitude(d.comp1, d.comp2, d.dipole_angle_cos);
    d.value = G != 0 ? float(d.volt_ab / G) : 0.0f;
    d.ratio = d.volt_ab != 0 ? d.comp1 / d.volt_ab : 0.0f;
    d.gfac = unit * G;
    if (ip) {
        d.ip_volt_ab = amplitude(d.comp1_ip_volt, d.comp2_ip_volt, d.dipole_angle_cos);
        d.ip_comp_ratio = d.ip_volt_ab != 0 ? d.comp1_ip_volt / d.ip_volt_ab : 0.0f;
        d.ip_ampl_ratio = d.volt_ab != 0 ? d.ip_volt_ab / d.volt_ab : 0.0f;
        d.ip = d.ip_ampl_ratio;
        d.ratio_ip = d.ip_comp_ratio;
    }
    if (trace_file.enabled && std::fabs(d.ratio) > 1.0001f)
        Trace_Line("Vector_Array_Ratio point %d ratio %g comp1 %g comp2 %g\n", index + 1, d.ratio, d.comp1, d.comp2);
}

double Vector_Array_Ratio_Inv(Data_Set& ds, int32_t index)
{
    Data_Point& d = ds.data_point[index];
    const double G = geometric_amplitude(d);
    d.gfac = G;
    return G;
}

void Range_Vector_Array_Data(Data_Set& ds)
{
    Vector_Para& v = ds.Vector_para;
    if (ds.array2 != 16 || v.vector_data_type != 0 || ds.mdata < 1) {
        v.vector_res_ampl_ratio_fac = 1.0f;
        v.vector_ip_ampl_ratio_fac = 0.01f;
        return;
    }
    const int32_t m = ds.mdata;
    float* a = Allocate_Array<float>(size_t(m));
    float* b = Allocate_Array<float>(size_t(m));
    if (!a || !b) {
        Release_Array(a);
        Release_Array(b);
        v.vector_res_ampl_ratio_fac = 1.0f;
        v.vector_ip_ampl_ratio_fac = 0.01f;
        return;
    }
    // The factor of two ranges, at least 0.001; `fallback` when the ratios do not vary (or
    // the amplitude range has no value), since the quotient then has none either.
    auto factor = [](float ampl, float ratio, float fallback) {
        if (!(ratio > 0) || !std::isfinite(ampl)) return fallback;
        const float f = ampl / ratio;
        return f < 0.001f ? 0.001f : f;
    };
    for (int32_t i = 0; i < m; ++i) {
        a[i] = ds.data_point[i].value;
        b[i] = ds.data_point[i].ratio;
    }
    float largest = 0;
    const float smallest = find_min_max_float(m, a, largest);
    v.range_vector_res_ampl = smallest > 0 ? std::log(largest / smallest) : 0.0f;
    const float ratio_min = find_min_max_float(m, b, largest);
    v.range_vector_res_ratio = largest - ratio_min;
    v.vector_res_ampl_ratio_fac = factor(v.range_vector_res_ampl, v.range_vector_res_ratio, 1.0f);
    if (ds.Data_ip.typeip > 0) {
        for (int32_t i = 0; i < m; ++i) {
            a[i] = ds.data_point[i].ip;
            b[i] = ds.data_point[i].ratio_ip;
        }
        const float ip_min = find_min_max_float(m, a, largest);
        v.range_vector_ip_ampl = largest - ip_min;
        const float ip_ratio_min = find_min_max_float(m, b, largest);
        v.range_vector_ip_ratio = largest - ip_ratio_min;
        v.vector_ip_ampl_ratio_fac = factor(v.range_vector_ip_ampl, v.range_vector_ip_ratio, 0.01f);
    }
    Release_Array(a);
    Release_Array(b);
}

int32_t Check_Vector_Array_Components(Data_Set& ds, double unit)
{
    if (ds.array2 != 16 || ds.mdata < 1) return 0;
    const int32_t m = ds.mdata;
    int32_t negative1 = 0, negative2 = 0;
    for (int32_t i = 0; i < m; ++i) {
        const Data_Point& d = ds.data_point[i];
        float second = 0;
        const float first = Get_Array_Component_Value(ds, i, second);
        negative1 += first * d.comp1 < 0;
        negative2 += second * d.comp2 < 0;
    }
    const char* advice = "There might be an error in the sign of the input resistance value, or the positions of the "
                         "current or potentials pairs were swapped.\n";
    const bool flip1 = negative1 > m / 2, flip2 = negative2 > m / 2;
    if (flip1) {
        Survey_Box(ds, true, "Vector Array Data Check 1", Box_Ok | Box_Icon_Exclamation,
                   "The first component of the vector array data set has %d negative apparent resistivity values. "
                   "The total number of data points is %d.\n%s",
                   negative1, m, advice);
        for (int32_t i = 0; i < m; ++i) ds.data_point[i].comp1 = -ds.data_point[i].comp1;
    }
    if (flip2) {
        Survey_Box(ds, true, "Vector Array Data Check 2", Box_Ok | Box_Icon_Exclamation,
                   "The second component of the vector array data set has %d negative apparent resistivity values. "
                   "The total number of data points is %d.\n%s",
                   negative2, m, advice);
        for (int32_t i = 0; i < m; ++i) ds.data_point[i].comp2 = -ds.data_point[i].comp2;
    }
    if (!flip1 && !flip2) return 0;

    // The amplitude, ratio and angle fields and the ranges were derived from the unflipped
    // components: derive them again. The stored components are in normalised units (times
    // `unit`), the derivation wants them as read.
    const bool ip = ds.Data_ip.typeip > 0;
    if (unit != 0) {
        const float u = float(unit);
        for (int32_t i = 0; i < m; ++i) {
            Data_Point& d = ds.data_point[i];
            if (flip1 && ip) d.comp1_ip_volt = -d.comp1_ip_volt;
            if (flip2 && ip) d.comp2_ip_volt = -d.comp2_ip_volt;
            d.comp1 /= u;
            d.comp2 /= u;
            d.comp1_ip_volt /= u;
            d.comp2_ip_volt /= u;
            Vector_Array_Ratio(ds, i, ip, unit);
            d.comp1 *= u;
            d.comp2 *= u;
            d.volt_ab *= u;
            d.comp1_ip_volt *= u;
            d.comp2_ip_volt *= u;
            d.ip_volt_ab *= u;
        }
    }
    Range_Vector_Array_Data(ds);
    return int32_t(flip1) + int32_t(flip2);
}

void Check_Vector_Array_Triplets(Data_Set& ds)
{
    ds.num_vector_triplets = 0;
    if (ds.array2 != 16 || ds.mdata < 1 || !ds.vector_triplets) return;
    // The table has room for elec_max + 4 triplets; a data set with more distinct triplets
    // keeps the first ones and a warning line says so.
    const int64_t room = int64_t(ds.Data_lim_sys.elec_max) + 4;
    int32_t* t = ds.vector_triplets;
    int64_t count = 0;
    bool full = false;
    for (int32_t i = 0; i < ds.mdata; ++i) {
        const Data_Point& d = ds.data_point[i];
        bool found = false;
        for (int64_t k = 0; k < count && !found; ++k)
            found = t[3 * k] == d.np1 && t[3 * k + 1] == d.np2 && t[3 * k + 2] == d.np3;
        if (found) continue;
        if (count >= room) {
            full = true;
            continue;
        }
        t[3 * count] = d.np1;
        t[3 * count + 1] = d.np2;
        t[3 * count + 2] = d.np3;
        ++count;
    }
    ds.num_vector_triplets = int32_t(count);
    Survey_Text_Line(ds, "Number of vector array triplets is  %d.", ds.num_vector_triplets);
    if (full) Survey_Warning_Line(ds, "Vector array triplets beyond %lld were not listed.", static_cast<long long>(room));
}

void Data_Set::Force_Log_Vector_Array()
{
    if (array2 == 16) appres_inv = 0;
}
