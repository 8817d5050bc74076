// IP quantities: the conversions between the file's unit and the internal unit, and the IP
// fields of a survey data line.
//
// Every IP value is held in one internal unit close to a dimensionless chargeability:
// chargeability and phase angle / 1000, metal factor x resistivity / 100,000, and percent
// frequency effect through the logarithm of the frequency ratio. 0.901 marks a missing or
// invalid value; it lies above the validity limit (0.8), so every validity test rejects it.
// The conversions never return an infinite value: a vanishing divisor gives the invalid mark
// (from the file) or 0 (back to the file).
#include "data/survey_cursor.h"
#include "data/survey_readers.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

constexpr float Ip_Missing = 0.901f;

// 1 when an IP token (a number or a "*") starts somewhere after the cursor.
int ip_token_ahead(const Data_Set& ds)
{
    if (!ds.file_buffer || ds.cpoint >= ds.maxs - 1) return 0;
    for (int64_t i = ds.cpoint; i < ds.maxs; ++i) {
        const char c = ds.file_buffer[i];
        if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == '*') return 1;
    }
    return 0;
}

// An internal IP value outside (-1, 1) is no IP value.
float within_unit(float ip) { return (ip <= -1.0f || ip >= 1.0f) ? Ip_Missing : ip; }

// An IP value the conversion puts outside (-1, 1): the datum leaves the IP inversion, which
// the reader tells the user of.
void Note_Outside(Data_Line_Echo& echo, float written)
{
    if (echo.ip_outside++ == 0) echo.ip_outside_value = written;
}

} // namespace

float Read_IP_Field(Data_Set& ds, Data_Line_Echo& echo, int& missing)
{
    if (!ip_token_ahead(ds)) echo.cut = 1;
    const int64_t from = ds.cpoint;
    const double read = read_next_number_flag(ds.file_buffer, ds.cpoint, ds.maxs, missing, Ip_Missing);
    if (!echo.cut) Watch_Data_Number(ds, echo, from, ds.cpoint, missing != 0);
    if (!Finite_Number(read) && echo.too_large_at == 0) echo.too_large_at = ds.cpoint;
    const float v = Finite_Number(read) ? float(read) : Ip_Missing;
    Echo_Number(echo, v, missing ? Echo_Missing : Echo_Shortest);
    return v;
}

float convert_ip_from_data(const Data_IP& ip, float value, float resistivity)
{
    switch (ip.typeip) {
    case 1:
    case 4:
        return value / 1000.0f;
    case 2:
        return (value * resistivity) / 100000.0f;
    case 3: {
        const float e = value * 0.01f;
        const float f1 = ip.ip_setting1, f2 = ip.ip_setting2;
        if (f1 > 0.0f && f2 > f1 && 1.0f + e > 0.0f) return 1.32f * std::log(1.0f + e) / std::log(f2 / f1);
        // A frequency effect of -100 percent has no chargeability.
        if (e + 1.0f == 0.0f) return Ip_Missing;
        return e / (e + 1.0f);
    }
    default:
        return value;
    }
}

float convert_ip_to_data(const Data_IP& ip, float value, float resistivity)
{
    switch (ip.typeip) {
    case 1:
    case 4:
        return value * 1000.0f;
    case 2:
        // No metal factor without a resistivity.
        if (resistivity == 0.0f) return 0.0f;
        return value * 100000.0f / resistivity;
    case 3: {
        if (value >= 0.9f) return 1000.0f;
        const float f1 = ip.ip_setting1, f2 = ip.ip_setting2;
        if (f1 > 0.0f && f2 > f1) {
            const float q = value / 1.32f;
            if (q < 10.0f && f2 / f1 < 200.0f) return (std::pow(f2 / f1, q) - 1.0f) * 100.0f;
        }
        return value / (1.0f - value) * 100.0f;
    }
    default:
        return value;
    }
}

namespace {

// The largest IP value (the data's unit) that a run writes for a cell or a datum of
// resistivity `rho`. Every IP update keeps the model at or below 0.9 in internal units,
// whatever the transform and the range set, and no IP value the program holds reaches 1 (the
// readers' mark of no value): the bound is taken below 1. The frequency effect is written as
// 1000 percent from 0.9 on, so the value just below 0.9 may be the larger one.
double Largest_Written_IP(const Data_IP& ip, float rho)
{
    const float below_limit = std::nextafter(1.0f, 0.0f), below_cap = std::nextafter(0.9f, 0.0f);
    return std::max(std::fabs(convert_ip_to_data(ip, below_limit, rho)),
                    std::fabs(convert_ip_to_data(ip, below_cap, rho)));
}

} // namespace

bool IP_Beyond_Written_Range(const Data_IP& ip, float value, float rho)
{
    return !(std::fabs(value) <= Largest_Written_IP(ip, rho) * 1.001 + 0.01);
}

void Get_Time_Series_IP_Data(Data_Set& ds, Data_Line_Echo& echo, int32_t index)
{
    for (int32_t j = 1; j < ds.ntime; ++j) {
        const int64_t r = index + int64_t(j) * ds.mdata;
        Data_Point& d = ds.data_point[r];
        int missing = 0;
        const float v = Read_IP_Field(ds, echo, missing);
        d.ip = missing ? Ip_Missing : convert_ip_from_data(ds.Data_ip, v, d.value);
        if (d.ip <= -1.0f || d.ip >= 1.0f) {
            if (!missing) Note_Outside(echo, v);
            d.ip = Ip_Missing;
            ds.ip_valid_flag[r] = 0;
        }
        // The further series carry IP errors when the file has an error block, which sets
        // both error flags together.
        if (ds.ip_error_present) {
            const float e = float(Read_Data_Field(ds, echo));
            d.ip_err = std::fabs(convert_ip_from_data(ds.Data_ip, e, d.value));
        }
    }
}

void Get_IP_Data_Point(Data_Set& ds, Data_Line_Echo& echo, int32_t index)
{
    Data_IP& ip = ds.Data_ip;
    if (ip.typeip < 1) return;
    Data_Point& d = ds.data_point[index];

    if (ds.array2 == 16) {
        // Vector arrays give both IP components as chargeabilities, without a missing mark.
        float a = float(Read_Data_Field(ds, echo));
        if (ds.ip_error_present) d.ip_err = float(Read_Data_Field(ds, echo)) * 0.001f;
        float b = float(Read_Data_Field(ds, echo));
        if (ds.ip_error_present) d.ratio_ip_err = float(Read_Data_Field(ds, echo)) * 0.001f;
        if (std::fabs(a) >= 800.0f) a = 0.011f;
        if (std::fabs(b) >= 800.0f) b = 0.011f;
        d.ip = a * 0.001f;
        d.ratio_ip = b * 0.001f;
        for (float v : {d.ip, d.ratio_ip}) {
            if (std::fabs(v) < 0.8f) {
                if (v > ip.ip_valid_max) ip.ip_valid_max = v;
                if (v < ip.ip_valid_min) ip.ip_valid_min = v;
            }
        }
        d.ip_raw = a;
        d.ip_raw2 = b;
        return;
    }

    int missing = 0;
    const float v = Read_IP_Field(ds, echo, missing);
    d.ip_raw = v;
    const float converted = missing ? Ip_Missing : convert_ip_from_data(ip, v, d.value);
    d.ip = within_unit(converted);
    if (d.ip != converted) Note_Outside(echo, v);
    if (ds.auto_replace_invalid_ip == 1 && std::fabs(d.ip) > ds.invalid_ip_limit * 0.001f) d.ip = Ip_Missing;
    if (ds.ip_error_present) {
        const float e = float(Read_Data_Field(ds, echo));
        d.ip_err = std::fabs(convert_ip_from_data(ip, e, d.value));
    }
    if (std::fabs(d.ip) < ip.ip_valid_limit) {
        if (v > ip.ip_valid_max) ip.ip_valid_max = v;
        if (v < ip.ip_valid_min) ip.ip_valid_min = v;
    }
    Get_Time_Series_IP_Data(ds, echo, index);
}
