// The data lines of an inverse-model file's header: the survey data, in the point-electrode
// layout, read back as the inversion wrote them.
//
// Unlike the survey data-file reader, these readers take the values as stored (no sign rules,
// no resistance conversion, the absolute value only for the further time series), compute the
// geometric factor k from the positions instead of reading it, and set the valid flags of
// every record they fill. Positions stay in file units. Each reader starts at the data set's
// cursor and collects what it read in the echo; a file that ends inside a line sets echo.cut.
//
// Read_Data_Point_Inverse_File reads one data point in the file's order and returns 0, or 1
// for a line that is refused (count, coincident electrodes) or cut off, for a point whose
// records lie outside data_point, and for an observed value no run writes (noted as the data
// set's text fault, for the inverse-model reader's box). The single readers do nothing for a
// point outside the records.
#include "core/geometric_factors.h"
#include "data/strict_list_reader.h"
#include "data/survey_cursor.h"
#include "data/survey_readers.h"
#include "data/survey_text.h"

#include "platform/message_box.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float Ip_Missing = 0.901f;

// Every series of data point `index` has a record, and the flag arrays are there.
bool records_present(const Data_Set& ds, int32_t index)
{
    return ds.data_point && ds.value_valid_flag && ds.ip_valid_flag && ds.ip_read_store && index >= 0 &&
           index < ds.mdata && ds.ntime >= 1 && int64_t(ds.ntime) * ds.mdata <= ds.data_point_capacity;
}

float read_float(Data_Set& ds, Data_Line_Echo& echo) { return float(Read_Data_Field(ds, echo)); }

// 1/r over the plane distance. Positions are still in file units, which may be map
// coordinates of six or seven digits: single precision would lose the spacing.
double plane_inverse(double xa, double ya, double xb, double yb)
{
    return 1.0 / std::sqrt((xa - xb) * (xa - xb) + (ya - yb) * (ya - yb));
}

// 1/r + 1/r' between a current and a potential electrode, r' to the image of the current
// electrode above the surface; z is the depth.
double mirror_inverse(double xc, double yc, double zc, double xp, double yp, double zp)
{
    const double plane = (xc - xp) * (xc - xp) + (yc - yp) * (yc - yp);
    return 1.0 / std::sqrt(plane + (zc - zp) * (zc - zp)) + 1.0 / std::sqrt(plane + (zc + zp) * (zc + zp));
}

// The observed values of data point `index` (its line at `line`) that no run writes: an
// apparent resistivity or resistance beyond any a survey holds, which the survey reader
// refuses, and an IP value beyond the range every run keeps (the missing mark included).
// Zero and negative values stay: a run inverts them directly, and a time-lapse series may
// lack one. True after the fault is noted for the read's refusal box.
bool Observed_Value_Not_Written(Data_Set& ds, const Data_Line_Echo& echo, int32_t index, int64_t line)
{
    const int64_t series = std::max(ds.ntime, 1);
    auto value = [&](int64_t t) { return ds.data_point[index + t * ds.mdata].value; };
    if (ds.array2 != 16)
        for (int64_t t = 0; t < series; ++t)
            if (!(std::fabs(value(t)) <= Largest_Resistivity_Value)) {
                Strict_Fault(ds, line, "an observed value of %g for data point %d", double(value(t)), index + 1);
                return true;
            }
    if (ds.Data_ip.typeip < 1) return false;
    // The IP values are the echo's numbers in the shortest form, one for each series in order.
    int64_t t = 0;
    for (int32_t k = 0; k < echo.count && t < series; ++k) {
        if (echo.form[k] == Echo_Missing) ++t;
        if (echo.form[k] != Echo_Shortest) continue;
        const float ip = float(echo.number[k]);
        if (IP_Beyond_Written_Range(ds.Data_ip, ip, value(t))) {
            Strict_Fault(ds, line, "an observed IP value of %g for data point %d", double(ip), index + 1);
            return true;
        }
        ++t;
    }
    return false;
}

} // namespace

void Initialise_Read_Buffer(Data_Set& ds)
{
    ds.cpoint = 0;
    ds.max_line_length = 260;
}

int get_next_number(const char* text, int64_t& cursor, int64_t length, float& out, float default_value)
{
    int missing = 0;
    out = float(read_next_number_flag(text, cursor, length, missing, default_value));
    return missing;
}

void Get_Resistivity_Time_Data(Data_Set& ds, Data_Line_Echo& echo, int32_t index)
{
    if (!records_present(ds, index)) return;
    const Data_Point& first = ds.data_point[index];
    for (int32_t j = 1; j < ds.ntime; ++j) {
        const int64_t r = index + int64_t(j) * ds.mdata;
        Data_Point& d = ds.data_point[r];
        d = first;
        d.value = std::fabs(read_float(ds, echo));
        if (ds.data_error_present) d.value_err = std::fabs(read_float(ds, echo));
        ds.value_valid_flag[r] = 1;
    }
}

float Get_Resistivity_Data_Array(Data_Set& ds, Data_Line_Echo& echo, int32_t index)
{
    if (!records_present(ds, index)) return 0.0f;
    Data_Point& d = ds.data_point[index];
    const bool errors = ds.data_error_present != 0;
    const bool vector = ds.array2 == 16;
    if (vector && ds.Vector_para.vector_data_type == 2) {
        // The components were written per unit length.
        const double unit = ds.spxx;
        d.comp1 = float(Read_Data_Field(ds, echo) * unit);
        if (errors) d.comp1_err = float(Read_Data_Field(ds, echo) * unit);
        d.comp2 = float(Read_Data_Field(ds, echo) * unit);
        if (errors) d.comp2_err = float(Read_Data_Field(ds, echo) * unit);
    }
    d.value = read_float(ds, echo);
    ds.value_valid_flag[index] = 1;
    if (errors) d.value_err = std::fabs(read_float(ds, echo));
    if (vector) {
        d.ratio = read_float(ds, echo);
        if (errors) d.ratio_err = std::fabs(read_float(ds, echo));
    }
    Get_Resistivity_Time_Data(ds, echo, index);
    return d.value;
}

float Get_IP_Data_Array(Data_Set& ds, Data_Line_Echo& echo, int32_t index)
{
    Data_IP& ip = ds.Data_ip;
    if (ip.typeip < 1 || !records_present(ds, index)) return 0.0f;
    Data_Point& d = ds.data_point[index];
    const bool vector = ds.array2 == 16;
    if (vector) {
        d.comp1_ip = read_float(ds, echo);
        if (ds.ip_error_present) d.comp1_ip_err = read_float(ds, echo);
        d.comp2_ip = read_float(ds, echo);
        if (ds.ip_error_present) d.comp2_ip_err = read_float(ds, echo);
    }

    int missing = 0;
    const float v = Read_IP_Field(ds, echo, missing);
    ds.ip_read_store[index] = v;
    d.ip = missing ? v : convert_ip_from_data(ip, v, d.value);
    if (d.ip <= -1.0f || d.ip >= 1.0f) d.ip = Ip_Missing;
    ds.ip_valid_flag[index] = 1;
    if (ds.ip_error_present) d.ip_err = std::fabs(convert_ip_from_data(ip, read_float(ds, echo), d.value));
    if (std::fabs(d.ip) < ip.ip_valid_limit) {
        if (v > ip.ip_valid_max) ip.ip_valid_max = v;
        if (v < ip.ip_valid_min) ip.ip_valid_min = v;
    }
    if (vector) {
        d.ratio_ip = read_float(ds, echo);
        if (ds.ip_error_present) d.ratio_ip_err = read_float(ds, echo);
    }
    d.ip_raw = v;

    // The further series are valid until their value says otherwise.
    for (int32_t j = 1; j < ds.ntime; ++j) ds.ip_valid_flag[index + int64_t(j) * ds.mdata] = 1;
    Get_Time_Series_IP_Data(ds, echo, index);
    return v;
}

int32_t Calculate_Geometric_Factor_Image(Data_Set& ds, int32_t index, int32_t buried)
{
    if (!ds.data_point || index < 0 || index >= ds.data_point_capacity) return 1;
    Data_Point& d = ds.data_point[index];
    if (ds.array2 == 16) {
        const double amplitude = Vector_Array_Ratio_Inv(ds, index);
        // Coinciding electrodes give no amplitude: no factor rather than an infinite one.
        d.gfac = (amplitude != 0 && std::isfinite(amplitude)) ? 1.0 / amplitude : 0.0;
        return d.gfac != 0 ? 0 : 1;
    }
    double k;
    if (ds.num_subsurface_elecs != 0 || buried) {
        double t = mirror_inverse(d.xc1, d.yc1, d.zc1, d.xp1, d.yp1, d.zp1);
        if (d.num_elec >= 3) t -= mirror_inverse(d.xc1, d.yc1, d.zc1, d.xp2, d.yp2, d.zp2);
        if (d.num_elec == 4) {
            t -= mirror_inverse(d.xc2, d.yc2, d.zc2, d.xp1, d.yp1, d.zp1);
            t += mirror_inverse(d.xc2, d.yc2, d.zc2, d.xp2, d.yp2, d.zp2);
        }
        k = 12.5663706 / t;
    } else {
        double s = plane_inverse(d.xc1, d.yc1, d.xp1, d.yp1);
        if (d.num_elec >= 3) s -= plane_inverse(d.xc1, d.yc1, d.xp2, d.yp2);
        if (d.num_elec == 4) {
            s -= plane_inverse(d.xc2, d.yc2, d.xp1, d.yp1);
            s += plane_inverse(d.xc2, d.yc2, d.xp2, d.yp2);
        }
        k = 6.2831853 / s;
    }
    // A current and a potential electrode at one place, or terms that cancel, leave no
    // finite factor; 0 marks it instead of an infinity or a NaN that later sums would spread.
    if (!std::isfinite(k) || k == 0) {
        d.gfac = 0;
        return 1;
    }
    d.gfac = k;
    return 0;
}

int32_t Read_Data_Point_Inverse_File(Data_Set& ds, int32_t index, int32_t buried)
{
    if (!records_present(ds, index)) {
        Survey_Box(ds, false, "Data Error", Box_Ok | Box_Icon_Exclamation,
                   "Error in data point %d!\nThe data set has room for %lld data records; the file needs %lld.",
                   index + 1, static_cast<long long>(ds.data_point_capacity),
                   static_cast<long long>(int64_t(ds.ntime) * ds.mdata));
        return 1;
    }
    // The header's buried electrodes tell whether the lines carry depths.
    ds.elec_z_given = ds.num_subsurface_elecs > 0 ? 1 : 0;
    // Nothing of an earlier file may survive in a field this line does not give.
    for (int32_t j = 0; j < ds.ntime; ++j) ds.data_point[index + int64_t(j) * ds.mdata] = Data_Point{};

    if (!Number_Ahead(ds)) return Refuse_Truncated(ds, "data line");
    const int64_t line = Line_Start(ds, Next_Number_Position(ds));
    if (Get_Number_Electrodes_Data_Point(ds, index)) return 1;
    Data_Line_Echo echo;
    if (Get_Electrodes_Positions_Data_Point(ds, echo, index)) return 1;
    Get_Resistivity_Data_Array(ds, echo, index);
    Get_IP_Data_Array(ds, echo, index);
    if (ds.Model_grid.geofac_type == 2)
        Read_Geometric_Factor_Data_Point(ds, echo, index);
    // The numbers are read as strictly as a survey file's: a file cut inside the line, a
    // number too large to take or a damaged one refuses the line, never a value read in part.
    if (echo.cut) return Refuse_Truncated(ds, "data line");
    if (echo.too_large_at) return Refuse_Too_Large_Data_Line(ds, echo, index);
    if (echo.Damaged()) return Refuse_Damaged_Data_Line(ds, echo, index);
    if (Observed_Value_Not_Written(ds, echo, index, line)) return 1;
    if (ds.Model_grid.geofac_type != 2) Calculate_Geometric_Factor_Image(ds, index, buried);
    return 0;
}
