// The data lines of a survey data file: one data point per measurement with its electrodes,
// values, IP values and errors; the sign rules, the conversion of resistances into apparent
// resistivities, the removal of points without a usable geometric factor, and the report of
// the data set's statistics.
//
// Read_Data_Points reads `mdata` data points (every time series of each) from the cursor
// into data_point; positions stay in file units. It returns 0, or 1 after the first refused
// line (the rest is not read). A file that ends inside a data line is refused as cut off,
// never read as zeros; a damaged number, or a caption line crossed between the numbers of the
// data (a count larger than the lines given), is refused with its line, never read in part.
// Work arrays of mdata + 1 entries are released on every path.
#include "core/array_helpers.h"
#include "core/geometric_factors.h"
#include "core/progress.h"
#include "data/survey_cursor.h"
#include "data/data_checks.h"
#include "data/data_line_depths.h"
#include "data/survey_readers.h"
#include "data/survey_text.h"

#include "platform/memory.h"
#include "platform/message_box.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {

constexpr float Four_Pi_Float = 12.5663708f;

void swap_p1_p2(Data_Point& d)
{
    std::swap(d.xp1, d.xp2);
    std::swap(d.yp1, d.yp2);
    std::swap(d.zp1, d.zp2);
}

void swap_c1_c2(Data_Point& d)
{
    std::swap(d.xc1, d.xc2);
    std::swap(d.yc1, d.yc2);
    std::swap(d.zc1, d.zc2);
}

float plane_inverse(double xa, double ya, double xb, double yb)
{
    const float dx = float(xa - xb), dy = float(ya - yb);
    return 1.0f / std::sqrt(dx * dx + dy * dy);
}

// Surface term 1/C1P1 - 1/C1P2 - 1/C2P1 + 1/C2P2 over the pairs the point has.
float surface_term(const Data_Point& d)
{
    float t = plane_inverse(d.xc1, d.yc1, d.xp1, d.yp1);
    if (d.num_elec >= 3) t -= plane_inverse(d.xc1, d.yc1, d.xp2, d.yp2);
    if (d.num_elec == 4) {
        t -= plane_inverse(d.xc2, d.yc2, d.xp1, d.yp1);
        t += plane_inverse(d.xc2, d.yc2, d.xp2, d.yp2);
    }
    return t;
}

float mirror(double xa, double ya, double za, double xb, double yb, double zb)
{
    return inverse_distance_mirror(float(xa), float(ya), float(za), float(xb), float(yb), float(zb));
}

// The same sum with each pair's image term: sum of +-(1/r + 1/r').
float mirror_term(const Data_Point& d)
{
    float t = mirror(d.xc1, d.yc1, d.zc1, d.xp1, d.yp1, d.zp1);
    if (d.num_elec >= 3) t -= mirror(d.xc1, d.yc1, d.zc1, d.xp2, d.yp2, d.zp2);
    if (d.num_elec == 4) {
        t -= mirror(d.xc2, d.yc2, d.zc2, d.xp1, d.yp1, d.zp1);
        t += mirror(d.xc2, d.yc2, d.zc2, d.xp2, d.yp2, d.zp2);
    }
    return t;
}

// A geometric term that is no finite number (electrodes closer together than single precision
// tells apart, or so far apart that the distances overflow) gives no geometric factor: the
// point is refused like one whose term vanishes.
int32_t refuse_unusable_term(const Data_Set& ds, const Data_Point& d, int32_t index)
{
    char places[256];
    int n = std::snprintf(places, sizeof places, "C1  %g  %g\n", d.xc1, d.yc1);
    if (d.num_elec == 4) n += std::snprintf(places + n, sizeof places - n, "C2  %g  %g\n", d.xc2, d.yc2);
    n += std::snprintf(places + n, sizeof places - n, "P1  %g  %g\n", d.xp1, d.yp1);
    if (d.num_elec >= 3) std::snprintf(places + n, sizeof places - n, "P2  %g  %g\n", d.xp2, d.yp2);
    Survey_Box(ds, false, "Data locations error", Box_Ok | Box_Icon_Exclamation,
               "There appears to be an error in the\nlocations of the electrodes which\nwill result in a geometric "
               "factor\nthat cannot be calculated.\n\nPlease check the location of the\nelectrodes for point "
               "number %d.\n\nLocations of electrodes are\n%s",
               index + 1, places);
    return 1;
}

// The electrodes of every data point of an array other than the general one.
int32_t Fixed_Array_Electrodes(const Data_Set& ds) { return ds.array == 4 ? 2 : ds.array == 6 ? 3 : 4; }

// Electrode count of data point `index` from the array type (general arrays read it).
int32_t electrode_count(Data_Set& ds, Data_Line_Echo& echo, int32_t index)
{
    Data_Point& d = ds.data_point[index];
    if (ds.array == 11) {
        const double count = Read_Data_Field(ds, echo);
        if (echo.too_large_at) return Refuse_Too_Large_Data_Line(ds, echo, index);
        if (echo.Damaged()) return Refuse_Damaged_Data_Line(ds, echo, index);
        // A count far outside any electrode count is refused below as one.
        d.num_elec = std::fabs(count) < 1e9 ? int32_t(count) : 0;
        if (d.num_elec < 2 || d.num_elec > 4) {
            Survey_Box(ds, false, "Data Error", Box_Ok | Box_Icon_Exclamation,
                       "Error in data point %d!\nNumber of electrodes is %d.\nThere can only be 2 to 4 electrodes.",
                       index + 1, d.num_elec);
            return 1;
        }
        // Two potential dipoles need P1, P2 and P3: a count of 2 would leave P2 out and take
        // the value for P3's position.
        if (ds.array2 == 16 && d.num_elec < 3) {
            Survey_Box(ds, true, "Data Error", Box_Ok | Box_Icon_Exclamation,
                       "Error in data point %d! Number of electrodes is %d. A vector array must have at least 3 "
                       "electrodes with 2 potential electrodes.",
                       index + 1, d.num_elec);
            return 1;
        }
        return 0;
    }
    d.num_elec = Fixed_Array_Electrodes(ds);
    return 0;
}

void read_position(Data_Set& ds, Data_Line_Echo& echo, double& x, double& y, double& z)
{
    x = Read_Data_Field(ds, echo);
    y = Read_Data_Field(ds, echo);
    if (ds.elec_z_given) z = Read_Data_Field(ds, echo);
}

void copy_values_to_series(Data_Set& ds, int32_t index, float factor)
{
    for (int32_t j = 1; j < ds.ntime; ++j) {
        Data_Point& r = ds.data_point[index + int64_t(j) * ds.mdata];
        r.value *= factor;
        r.value_err *= factor;
    }
}

} // namespace

void Echo_Number(Data_Line_Echo& echo, double value, Echo_Form form)
{
    if (echo.count >= Data_Line_Echo::Room) return;
    echo.number[echo.count] = value;
    echo.form[echo.count] = form;
    ++echo.count;
}

std::string Data_Line_Echo_Text(const Data_Line_Echo& echo)
{
    char text[1024] = {};
    int32_t length = 0;
    for (int32_t i = 0; i < echo.count && length < int32_t(sizeof text) - 24; ++i) {
        char* at = text + length;
        const size_t room = sizeof text - size_t(length);
        const int n = echo.form[i] == Echo_Missing    ? std::snprintf(at, room, " *")
                      : echo.form[i] == Echo_Shortest ? std::snprintf(at, room, " %g", echo.number[i])
                                                      : std::snprintf(at, room, " %.3f", echo.number[i]);
        if (n > 0) length += n;
    }
    return text;
}

void Watch_Data_Number(const Data_Set& ds, Data_Line_Echo& echo, int64_t from, int64_t end, bool missing)
{
    if (echo.cut || echo.Damaged()) return;
    if (!missing && !Number_Token_Whole(ds, end)) echo.damaged_at = end;
    // Before the first number of the file's first data point stand the header's captions.
    const int64_t since = echo.previous_end >= 0 ? echo.previous_end : echo.follows_data ? from : -1;
    if (since >= 0) echo.caption_at = Caption_Line_Between(ds, since, number_token_start(ds.file_buffer, end));
    echo.previous_end = end;
}

int32_t Refuse_Too_Large_Data_Line(const Data_Set& ds, const Data_Line_Echo& echo, int32_t index)
{
    return Refuse_Too_Large_Number(ds, false, "Data Error", echo.too_large_at, "Error in data point %d!", index + 1);
}

namespace {

// Before a value (or error) of time series `series` of a time-lapse line is read, the text
// from the cursor to it on the data line is looked at. Words are skipped, as on every data
// line; a token that holds no letter and does not start a number ("*", "?") is no number, and
// the scanners would skip it and take the next number in its place; the end of the line, when
// the file has its data one a line, means the value is missing (the next line's first number
// would stand in for it). The first such fault is noted in the echo: at the token, at the last
// word before the line's end, or at the line's end.
// Series 0 stands for the second component of a vector-array line, watched the same way.
void Watch_Series_Value(const Data_Set& ds, Data_Line_Echo& echo, int32_t series, bool error)
{
    if ((series > 0 && ds.ntime < 2) || echo.line < 0 || echo.cut || echo.too_large_at || echo.Damaged()) return;
    const char* b = ds.file_buffer;
    int64_t p = ds.cpoint, fault = -1, word = -1;
    while (fault < 0 && p < ds.maxs && !Line_End(b[p])) {
        if (Separator(b[p])) {
            ++p;
            continue;
        }
        if (Number_Start(b[p])) return;
        const int64_t token = p;
        bool letters = false;
        for (; p < ds.maxs && !Line_End(b[p]) && !Separator(b[p]); ++p)
            letters = letters || std::isalpha(static_cast<unsigned char>(b[p]));
        if (letters) word = token;
        else fault = token;
    }
    if (fault < 0) {
        if (p >= ds.maxs || !echo.one_a_line) return; // cut off, or data lines that run on
        fault = word >= 0 ? word : p;
    }
    echo.series_fault_at = fault;
    echo.series_fault = series;
    echo.series_fault_error = error;
}

double Read_Series_Value(Data_Set& ds, Data_Line_Echo& echo, int32_t series, bool error)
{
    Watch_Series_Value(ds, echo, series, error);
    return Read_Data_Field(ds, echo);
}

// "Line %lld holds "*" where the value of time series 3 must stand" or "Line %lld ends
// before the value of time series 3", with the line and the rule for missing values.
void Describe_Series_Fault(const Data_Set& ds, const Data_Line_Echo& echo, char* text, size_t capacity)
{
    char line[200], what[64];
    Line_Text(ds, echo.line, line, sizeof line);
    const bool component = echo.series_fault == 0;
    if (component) std::snprintf(what, sizeof what, "the second component");
    else
        std::snprintf(what, sizeof what, "the %s of time series %d", echo.series_fault_error ? "error" : "value",
                      echo.series_fault);
    const long long number = static_cast<long long>(Survey_Line_Number(ds, echo.line));
    const char* b = ds.file_buffer;
    int64_t end = echo.series_fault_at;
    while (end < ds.maxs && !Line_End(b[end]) && !Separator(b[end])) ++end;
    if (end == echo.series_fault_at)
        std::snprintf(text, capacity, "Line %lld ends before %s:\n%s\n%s", number, what, line,
                      component ? "A vector-array data line holds both components of its data point."
                                : "Every time series needs its value on the data line; a missing value is written 0.");
    else
        std::snprintf(text, capacity, "Line %lld holds \"%.*s\" where %s must stand:\n%s\n%s", number,
                      int(std::min<int64_t>(end - echo.series_fault_at, 40)), b + echo.series_fault_at, what, line,
                      component ? "The second component must be a number."
                                : "A missing value of a time series is written 0.");
}

} // namespace

int32_t Refuse_Damaged_Data_Line(const Data_Set& ds, const Data_Line_Echo& echo, int32_t index)
{
    char sentence[600];
    if (echo.damaged_at) Describe_Damaged_Number(ds, echo.damaged_at, sentence, sizeof sentence);
    else if (echo.caption_at >= 0) Describe_Caption_Line(ds, echo.caption_at, sentence, sizeof sentence);
    else Describe_Series_Fault(ds, echo, sentence, sizeof sentence);
    Survey_Box(ds, false, "Data Error", Box_Ok | Box_Icon_Exclamation, "Error in data point %d!\n%s", index + 1,
               sentence);
    return 1;
}

double Read_Data_Field(Data_Set& ds, Data_Line_Echo& echo)
{
    if (!Number_Ahead(ds)) echo.cut = 1;
    const int64_t from = ds.cpoint;
    const double v = Next_Float(ds);
    if (!echo.cut) Watch_Data_Number(ds, echo, from, ds.cpoint);
    if (!Finite_Number(v) && echo.too_large_at == 0) echo.too_large_at = ds.cpoint;
    Echo_Number(echo, v, Echo_Fixed);
    return v;
}

int32_t Get_Number_Electrodes_Data_Point(Data_Set& ds, int32_t index)
{
    Data_Line_Echo echo;
    return electrode_count(ds, echo, index);
}

int32_t Get_Electrodes_Positions_Data_Point(Data_Set& ds, Data_Line_Echo& echo, int32_t index)
{
    Data_Point& d = ds.data_point[index];
    read_position(ds, echo, d.xc1, d.yc1, d.zc1);
    if (d.num_elec == 4) read_position(ds, echo, d.xc2, d.yc2, d.zc2);
    read_position(ds, echo, d.xp1, d.yp1, d.zp1);
    if (d.num_elec >= 3) read_position(ds, echo, d.xp2, d.yp2, d.zp2);
    if (ds.array2 == 16) read_position(ds, echo, d.xp3, d.yp3, d.zp3);
    if (echo.cut || echo.too_large_at || echo.Damaged()) return 0; // the caller refuses the line
    // The line and, for lines without depths, why two electrodes of a borehole meet.
    auto refuse_same = [&](const char* pair, double x, double y) {
        char where[400] = "";
        if (echo.line >= 0)
            std::snprintf(where, sizeof where, "\nLine %lld places both at %g, %g.%s",
                          static_cast<long long>(Survey_Line_Number(ds, echo.line)), x, y,
                          ds.elec_z_given ? ""
                                          : "\nSurface electrodes are placed by x and y alone: electrodes below one "
                                            "another in a borehole need their depths in the point electrode list.");
        Survey_Box(ds, true, "Data Error", Box_Ok | Box_Icon_Exclamation,
                   "Error in data point %d!\nThe %s electrodes have the same locations.%s", index + 1, pair, where);
        return 1;
    };
    if (d.num_elec == 4 && d.xc1 == d.xc2 && d.yc1 == d.yc2 && d.zc1 == d.zc2) return refuse_same("C1 and C2", d.xc1, d.yc1);
    if (d.num_elec >= 3 && d.xp1 == d.xp2 && d.yp1 == d.yp2 && d.zp1 == d.zp2) return refuse_same("P1 and P2", d.xp1, d.yp1);
    return 0;
}

// Refuses vector data point `index` (its line starting at `line`) when one of its two
// components is larger than any resistance or resistivity a survey holds. Returns 1 after
// the box.
// Whether the numbers read so far are all there and whole (the refusals of the rest wait).
static bool Whole(const Data_Line_Echo& echo) { return !echo.cut && !echo.too_large_at && !echo.Damaged(); }

static int32_t Refuse_Component_Beyond_Range(const Data_Set& ds, int32_t index, int64_t line)
{
    const Data_Point& d = ds.data_point[index];
    const float components[2] = {d.value, d.ratio};
    for (int32_t c = 0; c < 2; ++c) {
        if (std::fabs(components[c]) <= Largest_Resistivity_Value) continue;
        Survey_Box(ds, false, "Data Error", Box_Ok | Box_Icon_Exclamation,
                   "Data point number %d at line %lld has a %s component of %g.\nThis is more than %g and probably "
                   "an error!",
                   index + 1, static_cast<long long>(Survey_Line_Number(ds, line)), c == 0 ? "first" : "second",
                   double(components[c]), Largest_Resistivity_Value);
        return 1;
    }
    return 0;
}

// Refuses data point `index` (its line starting at `line`) when a value of any series is
// larger than any resistivity or resistance a survey holds. Returns 1 after the box.
static int32_t Refuse_Resistivity_Beyond_Range(const Data_Set& ds, int32_t index, int64_t line)
{
    for (int32_t j = 0; j < ds.ntime; ++j) {
        const float v = ds.data_point[index + int64_t(j) * ds.mdata].value;
        if (std::fabs(v) <= Largest_Resistivity_Value) continue;
        Survey_Box(ds, false, "Data Error", Box_Ok | Box_Icon_Exclamation,
                   "Data point number %d at line %lld has a value of %g.\nThis is more than %g and probably an error!",
                   index + 1, static_cast<long long>(Survey_Line_Number(ds, line)), double(v),
                   Largest_Resistivity_Value);
        return 1;
    }
    return 0;
}

float Get_Resistivity_Data_Point(Data_Set& ds, Data_Line_Echo& echo, int32_t index)
{
    Data_Point& d = ds.data_point[index];
    d.value = float(Read_Series_Value(ds, echo, 1, false));
    d.value_err = ds.data_error_present ? std::fabs(float(Read_Series_Value(ds, echo, 1, true))) : std::fabs(d.value);
    if (ds.array2 == 16) {
        Watch_Series_Value(ds, echo, 0, false);
        d.ratio = float(Read_Data_Field(ds, echo));
        d.ratio_err = ds.data_error_present ? std::fabs(float(Read_Data_Field(ds, echo))) : std::fabs(d.ratio);
    }
    for (int32_t j = 1; j < ds.ntime; ++j) {
        Data_Point& r = ds.data_point[index + int64_t(j) * ds.mdata];
        r = d;
        const float value = float(Read_Series_Value(ds, echo, j + 1, false));
        echo.negative_later += value < 0;
        r.value = std::fabs(value);
        if (ds.data_error_present) r.value_err = std::fabs(float(Read_Series_Value(ds, echo, j + 1, true)));
    }
    return d.value;
}

int32_t Take_Negative_First_Series_Magnitudes(Data_Set& ds)
{
    if (ds.appres_inv != 0 || ds.resistance != 0 || ds.array2 == 16) return 0;
    int32_t taken = 0;
    float first = 0;
    for (int32_t i = 0; i < ds.mdata; ++i) {
        Data_Point& d = ds.data_point[i];
        if (!(d.value < 0)) continue;
        if (taken++ == 0) first = d.value;
        d.value = -d.value;
    }
    if (taken == 0) return 0;
    if (ds.negative_first_series_point > 0)
        Survey_Warning_Line(ds,
                            "Warning! %d data points have a negative apparent resistivity in the first series after "
                            "their potential electrodes were swapped back (the first, %.3f, at data point %d, line "
                            "%lld). Their magnitudes are used, as for the later series.",
                            taken, double(first), ds.negative_first_series_point,
                            static_cast<long long>(ds.negative_first_series_line));
    else
        Survey_Warning_Line(ds,
                            "Warning! %d data points have a negative apparent resistivity in the first series (the "
                            "first %.3f). Their magnitudes are used, as for the later series.",
                            taken, double(first));
    return taken;
}

void Read_Geometric_Factor_Data_Point(Data_Set& ds, Data_Line_Echo& echo, int32_t index)
{
    if (ds.Model_grid.geofac_type != 2) return;
    const double k = Read_Data_Field(ds, echo);
    // A factor of 0 is no factor: the point is then treated as one without a factor.
    ds.data_point[index].gfac = k != 0 ? ds.spxx / k : 0;
}

float Get_Array_Component_Value(const Data_Set& ds, int32_t index, float& second)
{
    const Data_Point& d = ds.data_point[index];
    const bool surface = d.zc1 == 0 && d.zc2 == 0 && d.zp1 == 0 && d.zp2 == 0 && d.zp3 == 0;
    // One current pair against one potential pair, P2 given.
    auto term = [&](double xp2, double yp2, double zp2, int with_p2) {
        if (surface) {
            float t = plane_inverse(d.xc1, d.yc1, d.xp1, d.yp1);
            if (with_p2) t -= plane_inverse(d.xc1, d.yc1, xp2, yp2);
            if (d.num_elec == 4) {
                t -= plane_inverse(d.xc2, d.yc2, d.xp1, d.yp1);
                if (with_p2) t += plane_inverse(d.xc2, d.yc2, xp2, yp2);
            }
            return t;
        }
        float t = mirror(d.xc1, d.yc1, d.zc1, d.xp1, d.yp1, d.zp1);
        if (with_p2) t -= mirror(d.xc1, d.yc1, d.zc1, xp2, yp2, zp2);
        if (d.num_elec == 4) {
            t -= mirror(d.xc2, d.yc2, d.zc2, d.xp1, d.yp1, d.zp1);
            if (with_p2) t += mirror(d.xc2, d.yc2, d.zc2, xp2, yp2, zp2);
        }
        return 0.5f * t;
    };
    const float two_pi = 6.2831853f;
    second = 0;
    if (ds.array2 == 16) {
        const float g3 = term(d.xp3, d.yp3, d.zp3, 1);
        second = g3 != 0 ? two_pi / g3 : 0.0f;
    }
    const float g = term(d.xp2, d.yp2, d.zp2, d.num_elec >= 3);
    return g != 0 ? two_pi / g : 0.0f;
}

void Estimate_Data_Errors(Data_Set& ds)
{
    if (ds.estimate_default_errors != 1 || ds.array2 == 16 || ds.num_subsurface_elecs > 0 || ds.data_error_present)
        return;
    for (int32_t i = 0; i < ds.mdata; ++i) {
        Data_Point& d = ds.data_point[i];
        double k = 0;
        const double s1 = Cal_Geofac_Sens_3D_Surface_Scaled(ds, i, 1, k);
        d.value_err = std::fabs(ds.default_relative_error * float(s1) * d.value) +
                      std::fabs(ds.default_absolute_error * float(k));
        if (ds.Data_ip.typeip > 0) {
            // A value of 0 has no relative error: take the relative part of the rule.
            const float relative = d.value != 0 ? std::fabs(d.value_err / d.value)
                                                : std::fabs(ds.default_relative_error * float(s1));
            d.ip_err = relative * std::fabs(d.ip);
        }
    }
    ds.data_error_present = 1;
}

namespace {

// The numbers a data line of `ne` electrodes holds (not for the vector array).
int32_t Data_Line_Numbers(const Data_Set& ds, int32_t ne)
{
    const int32_t per_value = 1 + (ds.data_error_present ? 1 : 0);
    int32_t n = (ds.array == 11 ? 1 : 0) + ne * (2 + (ds.elec_z_given ? 1 : 0)) + ds.ntime * per_value;
    if (ds.Data_ip.typeip > 0) n += 1 + (ds.ip_error_present ? 1 : 0) + (ds.ntime - 1) * per_value;
    if (ds.Model_grid.geofac_type == 2) ++n;
    return n;
}

// Electrodes of the data line that starts at `line`: its first number for the general array.
int32_t Data_Line_Electrodes(const Data_Set& ds, int64_t line)
{
    if (ds.array != 11) return Fixed_Array_Electrodes(ds);
    int64_t at = line;
    return read_next_int(ds.file_buffer, at, ds.maxs);
}

// A data line written with decimal commas holds more numbers than a data point takes, each
// comma splitting one: refused before its pieces are read as coordinates and values. `line`
// is the start of the data line.
int32_t Refuse_Decimal_Commas(const Data_Set& ds, int32_t index, int64_t line)
{
    if (ds.array2 == 16) return 0;
    if (!Has_Decimal_Comma(ds, line)) return 0;
    const int32_t ne = Data_Line_Electrodes(ds, line);
    if (ne < 2 || ne > 4 || Numbers_On_Line(ds, line) <= Data_Line_Numbers(ds, ne)) return 0;
    char text[200];
    Line_Text(ds, line, text, sizeof text);
    Survey_Box(ds, false, "Data Error", Box_Ok | Box_Icon_Exclamation,
               "Error in data point %d!\nLine %lld is written with decimal commas:\n%s\nNumbers must be written "
               "with a decimal point.",
               index + 1, static_cast<long long>(Survey_Line_Number(ds, line)), text);
    return 1;
}

// The data count against the data lines: `lines` lines of numbers from `first` to `last`.
void Refuse_Data_Count(const Data_Set& ds, int32_t lines, int64_t first, int64_t last, int64_t other)
{
    char text[200];
    Line_Text(ds, other, text, sizeof text);
    if (lines < ds.mdata)
        Survey_Box(ds, false, "Data Error", Box_Ok | Box_Icon_Exclamation,
                   "The file gives %d data points, but holds only %d data lines (lines %lld to %lld).\nLine %lld "
                   "holds:\n%s",
                   ds.mdata, lines, static_cast<long long>(Survey_Line_Number(ds, first)),
                   static_cast<long long>(Survey_Line_Number(ds, last)),
                   static_cast<long long>(Survey_Line_Number(ds, other)), text);
    else if (lines > ds.mdata)
        Survey_Box(ds, false, "Data Error", Box_Ok | Box_Icon_Exclamation,
                   "The file gives %d data points, but holds %d data lines (lines %lld to %lld).", ds.mdata, lines,
                   static_cast<long long>(Survey_Line_Number(ds, first)),
                   static_cast<long long>(Survey_Line_Number(ds, last)));
    else
        Survey_Box(ds, false, "Data Error", Box_Ok | Box_Icon_Exclamation,
                   "The file gives %d data points, but line %lld after them holds a further data line:\n%s",
                   ds.mdata, static_cast<long long>(Survey_Line_Number(ds, other)), text);
}

} // namespace

int32_t Read_Data_Points(Data_Set& ds)
{
    const int32_t m = ds.mdata;
    const int64_t records = int64_t(ds.ntime) * m;
    if (m < 1 || records + 1 > ds.data_point_capacity) return 1;

    uint8_t* keep = Allocate_Array<uint8_t>(size_t(m) + 1);
    uint8_t* zero_term = Allocate_Array<uint8_t>(size_t(m) + 1);
    float* term = Allocate_Array<float>(size_t(m) + 1);
    auto release = [&]() {
        Release_Array(keep);
        Release_Array(zero_term);
        Release_Array(term);
    };
    if (!keep || !zero_term || !term) {
        Report_Allocation_Failure("reading the data points", "keep flags\nzero-term flags\ngeometric terms");
        release();
        return 1;
    }
    for (int32_t i = 0; i <= m; ++i) keep[i] = 1;
    Survey_Text_Line(ds, "Reading data points");

    for (int64_t r = 0; r <= records; ++r) ds.data_point[r] = Data_Point{};
    ds.elec_z_given = ds.num_subsurface_elecs > 0 ? 1 : 0;
    ds.log_value_sum = 0;
    ds.value_max = ds.value_min = 0;
    Data_IP& ip = ds.Data_ip;
    ip.ip_valid_max = -1e7f;
    ip.ip_valid_min = 1e7f;
    const Data_Filter& filter = ds.Data_filter;
    const float g_small = 0.5f / (float(ds.spxx) * 628.4f * filter.gfcut_ratio);
    const bool vector = ds.array2 == 16;
    const bool has_ip = ip.typeip > 0;

    double log_sum = 0;
    int32_t counted = 0;
    bool value_seen = false;
    float term_min = 0, term_max = 0;
    bool term_seen = false;
    int32_t zero_terms = 0;
    auto add_log = [&](float v) {
        log_sum += std::log(std::fabs(v));
        ++counted;
    };
    auto value_statistics = [&](float v) {
        if (v == 0) return;
        if (!value_seen) {
            ds.value_max = ds.value_min = v;
            value_seen = true;
            return;
        }
        if (v > ds.value_max) ds.value_max = v;
        if (v < ds.value_min) ds.value_min = v;
    };
    auto refuse = [&]() {
        release();
        return 1;
    };

    // IP values the conversion puts outside what the program holds: the first and their count.
    int32_t ip_outside = 0;
    int64_t ip_outside_line = 0;
    double ip_outside_value = 0;
    // Negative values of later series (taken as magnitudes): their count and the first's line
    // and data point.
    int32_t negative_later = 0, negative_later_point = 0;
    int64_t negative_later_line = 0;
    ds.negative_first_series_point = 0;
    ds.negative_first_series_line = 0;

    // The electrodes a data line's depths must name.
    const Listed_Electrode_Places places(ds);

    // The data lines, one a line: a count that does not match them is refused with both.
    const int64_t first_line = Line_Start(ds, Next_Number_Position(ds));
    auto count_lines = [&](int64_t& last) { return Count_Number_Lines(ds, first_line, 2, last); };
    // A time-lapse file with one data line a data point: a series' value missing from its
    // line is refused as missing, never taken from the next line.
    int64_t last_line = 0;
    const bool one_a_line = (ds.ntime > 1 || vector) && count_lines(last_line) == m;
    for (int32_t i = 0; i < m; ++i) {
        if (i % 128 == 0) {
            char text[96];
            std::snprintf(text, sizeof text, "Reading data point %d/%d", i + 1, m);
            Update_Progress(text, float(i + 1) / m);
        }
        Data_Point& d = ds.data_point[i];
        Data_Line_Echo echo;
        echo.follows_data = i > 0 ? 1 : 0;
        const int64_t line = i == 0 ? first_line : Line_Start(ds, Next_Number_Position(ds));
        echo.line = line;
        echo.one_a_line = one_a_line;
        if (i > 0) {
            // A file cut inside its last line is refused as cut, below.
            int64_t last = 0;
            if (Numbers_On_Line(ds, line) < 2 && Next_Line_Start(ds, line) < ds.maxs && count_lines(last) == i) {
                Refuse_Data_Count(ds, i, first_line, last, Next_Line_Start(ds, last));
                return refuse();
            }
        }
        if (!Number_Ahead(ds)) {
            Refuse_Truncated(ds, "data line");
            return refuse();
        }
        if (Refuse_Decimal_Commas(ds, i, line)) return refuse();
        if (electrode_count(ds, echo, i)) return refuse();
        if (Get_Electrodes_Positions_Data_Point(ds, echo, i)) return refuse();
        if (Whole(echo) && (Check_Array_Coincident_Electrodes(ds, i) || places.Check_Data_Point(ds, i, line)))
            return refuse();

        if (vector) {
            if (ds.Vector_para.vector_data_type == 2) {
                Get_Resistivity_Data_Point(ds, echo, i);
                if (Whole(echo) && Refuse_Component_Beyond_Range(ds, i, line)) return refuse();
                d.comp1 = d.value;
                d.comp2 = d.ratio;
                Get_Resistivity_Data_Point(ds, echo, i);
                Get_IP_Data_Point(ds, echo, i);
                d.comp1_ip = d.ip;
                d.comp2_ip = d.ratio_ip;
                Get_IP_Data_Point(ds, echo, i);
                // The amplitude and ratio are given; the geometry still gives the factor, so
                // that no data point is left without one.
                Vector_Array_Ratio_Inv(ds, i);
                d.gfac *= ds.spxx;
            } else {
                Get_Resistivity_Data_Point(ds, echo, i);
                Get_IP_Data_Point(ds, echo, i);
                Read_Geometric_Factor_Data_Point(ds, echo, i);
                if (Whole(echo) && Refuse_Component_Beyond_Range(ds, i, line)) return refuse();
                d.comp1 = d.value;
                d.comp2 = d.ratio;
                if (has_ip) {
                    d.comp1_ip = d.ip;
                    d.comp2_ip = d.ratio_ip;
                    d.comp1_ip_err = d.ip_err;
                    d.comp2_ip_err = d.ratio_ip_err;
                    d.comp1_ip_volt = d.comp1_ip * d.comp1;
                    d.comp2_ip_volt = d.comp2_ip * d.comp2;
                }
                Vector_Array_Ratio(ds, i, has_ip, ds.spxx);
                const float unit = float(ds.spxx);
                d.comp1 *= unit;
                d.comp2 *= unit;
                d.volt_ab *= unit;
                if (has_ip) {
                    d.comp1_ip_volt *= unit;
                    d.comp2_ip_volt *= unit;
                    d.ip_volt_ab *= unit;
                }
            }
            if (echo.series_fault_at < 0 && echo.cut) {
                Refuse_Truncated(ds, "data line");
                return refuse();
            }
            if (echo.too_large_at) {
                Refuse_Too_Large_Data_Line(ds, echo, i);
                return refuse();
            }
            if (echo.Damaged()) {
                Refuse_Damaged_Data_Line(ds, echo, i);
                return refuse();
            }
            if (!std::isfinite(d.gfac)) {
                refuse_unusable_term(ds, d, i);
                return refuse();
            }
            term[i] = float(d.gfac);
            value_statistics(d.value);
            if (std::fabs(d.value) > 1e-7f) add_log(d.value);
            continue;
        }

        Get_Resistivity_Data_Point(ds, echo, i);
        Get_IP_Data_Point(ds, echo, i);
        Read_Geometric_Factor_Data_Point(ds, echo, i);
        // A value of a series that is no number or is missing is the line's fault, also when
        // the file ends after it.
        if (echo.series_fault_at < 0 && echo.cut) {
            Refuse_Truncated(ds, "data line");
            return refuse();
        }
        if (echo.too_large_at) {
            Refuse_Too_Large_Data_Line(ds, echo, i);
            return refuse();
        }
        if (echo.Damaged()) {
            Refuse_Damaged_Data_Line(ds, echo, i);
            return refuse();
        }
        if (Refuse_Resistivity_Beyond_Range(ds, i, line)) return refuse();
        if (echo.ip_outside > 0) {
            if (ip_outside == 0) ip_outside_line = line, ip_outside_value = echo.ip_outside_value;
            ip_outside += echo.ip_outside;
        }
        if (echo.negative_later > 0) {
            if (negative_later == 0) negative_later_line = line, negative_later_point = i + 1;
            negative_later += echo.negative_later;
        }

        // Sign rules of apparent resistivities.
        if (ds.resistance != 1 && ds.appres_inv == 0 && d.value <= 0 && (d.value < 0 || ds.ntime == 1)) {
            if (d.num_elec == 2) {
                Message_Beep(Beep_Asterisk);
                Survey_Box(ds, false, "Negative apparent resistivity", Box_Ok | Box_Icon_Exclamation,
                           "Data point number %d has a zero or\nnegative apparent resistivity value!\nThe value is "
                           "%.4f.\n",
                           i + 1, d.value);
                return refuse();
            }
            const float t = surface_term(d);
            term[i] = std::fabs(t);
            if (t < 0) {
                swap_p1_p2(d);
                if (d.value < 0 && filter.force_positive_appres != 1 && ds.negative_first_series_point == 0) {
                    ds.negative_first_series_point = i + 1;
                    ds.negative_first_series_line = Survey_Line_Number(ds, line);
                }
            } else {
                Message_Beep(Beep_Asterisk);
                ds.appres_inv = 2;
                Survey_Box(ds, false, "Data negative error", Box_Ok | Box_Icon_Exclamation,
                           "Zero or negative apparent resistivity value\nof %.2f detected at data point number "
                           "%d!\nProgram will use apparent resistivity\nvalues directly in the inversion",
                           d.value, i + 1);
            }
            if (filter.force_positive_appres == 1 && d.value < 0) d.value = std::fabs(d.value);
        }

        value_statistics(d.value);

        if (ds.resistance == 1) {
            float L = mirror(d.xc1, d.yc1, d.zc1, d.xp1, d.yp1, d.zp1);
            if (d.num_elec >= 3) L -= mirror(d.xc1, d.yc1, d.zc1, d.xp2, d.yp2, d.zp2);
            if (d.num_elec == 4) {
                L -= mirror(d.xc2, d.yc2, d.zc2, d.xp1, d.yp1, d.zp1);
                L += mirror(d.xc2, d.yc2, d.zc2, d.xp2, d.yp2, d.zp2);
            }
            if (!std::isfinite(L)) {
                refuse_unusable_term(ds, d, i);
                return refuse();
            }
            if (L == 0) {
                zero_term[i] = 1;
                ++zero_terms;
                continue;
            }
            const float value = d.value;
            if (value != 0 && std::fabs(value) <= 1e-7f) {
                Message_Beep(Beep_Asterisk);
                Survey_Box(ds, false, "Data zero resistance error", Box_Ok | Box_Icon_Exclamation,
                           "Data point number %d has a\nzero apparent resistivity value!\nThe value is %.4f %.4f.\n",
                           i + 1, value, L / Four_Pi_Float);
                return refuse();
            }
            L /= Four_Pi_Float;
            // The average is one of resistivities: R / L is the apparent resistivity, and a
            // resistance of exactly 0 stands in as 1e-7.
            if (std::fabs(L) > g_small) add_log((value != 0 ? value : 1.0e-7f) / L);
            if (ds.appres_inv == 1) {
                const float unit = float(ds.spxx);
                d.value *= unit;
                d.value_err *= unit;
                copy_values_to_series(ds, i, unit);
                term[i] = std::fabs(L);
            } else {
                d.value /= L;
                d.value_err = std::fabs(d.value_err / L);
                for (int32_t j = 1; j < ds.ntime; ++j) {
                    Data_Point& r = ds.data_point[i + int64_t(j) * m];
                    r.value /= L;
                    r.value_err = std::fabs(r.value_err / L);
                }
                if (filter.force_positive_appres == 1 && d.value < 0) d.value = -d.value;
                if (L < 0) {
                    // The swapped electrodes give the same apparent resistivity with a
                    // positive factor.
                    if (d.num_elec == 3)
                        swap_p1_p2(d);
                    else
                        swap_c1_c2(d);
                    L = -L;
                    for (int32_t j = 1; j < ds.ntime; ++j) {
                        Data_Point& r = ds.data_point[i + int64_t(j) * m];
                        r.value = std::fabs(r.value);
                    }
                }
                d.gfac = double(L) * ds.spxx;
                term[i] = L;
            }
            continue;
        }

        // Apparent resistivities.
        if (std::fabs(d.value) > 1e-7f) {
            add_log(d.value);
        } else if (ds.ntime == 1 && ds.appres_inv != 2 && ds.appres_inv != 3) {
            Message_Beep(Beep_Asterisk);
            Survey_Box(ds, false, "Data zero error", Box_Ok | Box_Icon_Exclamation,
                       "Data point number %d has a zero\napparent resistivity value!\nThe value is %.4f.\n", i + 1,
                       d.value);
            return refuse();
        }
        for (int32_t j = 1; j < ds.ntime; ++j) {
            const float v = ds.data_point[i + int64_t(j) * m].value;
            if (std::fabs(v) > 1e-7f) add_log(v);
        }

        // Geometric term: infinite and very large factors.
        float t;
        if (ds.array == 4) {
            t = plane_inverse(d.xc1, d.yc1, d.xp1, d.yp1);
            if (!std::isfinite(t)) {
                refuse_unusable_term(ds, d, i);
                return refuse();
            }
        } else {
            const bool buried = d.zc1 != 0 || d.zc2 != 0 || d.zp1 != 0 || d.zp2 != 0;
            t = buried ? 0.5f * mirror_term(d) : surface_term(d);
            if (!std::isfinite(t)) {
                refuse_unusable_term(ds, d, i);
                return refuse();
            }
            if (t < 0) {
                if (filter.auto_switch_electrodes == 1) {
                    swap_p1_p2(d);
                    t = -t;
                } else {
                    if (d.num_elec == 4)
                        Survey_Box(ds, false, "Data locations error", Box_Ok | Box_Icon_Exclamation,
                                   "There appears to be an error in the\nlocations of the electrodes which\nwill "
                                   "result in a negative geometric\nfactor value.\n\nPlease check the location of "
                                   "the\nelectrodes for point number %d.\n\nLocations of electrodes are\nC1  %10.2f  "
                                   "%10.2f\nC2  %10.2f  %10.2f\nP1  %10.2f  %10.2f\nP2  %10.2f  %10.2f\n\nYou can "
                                   "use the option to 'Automatically\nswitch electrodes' to avoid this error\nmessage.",
                                   i + 1, d.xc1, d.yc1, d.xc2, d.yc2, d.xp1, d.yp1, d.xp2, d.yp2);
                    else
                        Survey_Box(ds, false, "Data locations error", Box_Ok | Box_Icon_Exclamation,
                                   "There appears to be an error in the\nlocations of the electrodes which\nwill "
                                   "result in a negative geometric\nfactor value.\n\nPlease check the location of "
                                   "the\nelectrodes for point number %d.\n\nLocations of electrodes are\nC1  %10.2f  "
                                   "%10.2f\nP1  %10.2f  %10.2f\nP2  %10.2f  %10.2f\n\nYou can use the option to "
                                   "'Automatically\nswitch electrodes' to avoid this error\nmessage.",
                                   i + 1, d.xc1, d.yc1, d.xp1, d.yp1, d.xp2, d.yp2);
                    return refuse();
                }
            }
            if (t == 0) {
                if (d.num_elec == 4)
                    Survey_Box(ds, false, "Data locations error", Box_Ok | Box_Icon_Exclamation,
                               "There appears to be an error in the\nlocations of the electrodes which\nwill result "
                               "in an infinite geometric\nfactor value.\n\nPlease check the location of "
                               "the\nelectrodes for point number %d.\n\nLocations of electrodes are\nC1  %10.2f  "
                               "%10.2f\nC2  %10.2f  %10.2f\nP1  %10.2f  %10.2f\nP2  %10.2f  %10.2f\n",
                               i + 1, d.xc1, d.yc1, d.xc2, d.yc2, d.xp1, d.yp1, d.xp2, d.yp2);
                else
                    Survey_Box(ds, false, "Data locations error", Box_Ok | Box_Icon_Exclamation,
                               "There appears to be an error in the\nlocations of the electrodes which\nwill result "
                               "in a infinite geometric\nfactor value.\n\nPlease check the location of "
                               "the\nelectrodes for point number %d.\n\nLocations of electrodes are\nC1  %10.2f  "
                               "%10.2f\nP1  %10.2f  %10.2f\nP2  %10.2f  %10.2f\n",
                               i + 1, d.xc1, d.yc1, d.xp1, d.yp1, d.xp2, d.yp2);
                return refuse();
            }
            if (t <= g_small) {
                keep[i] = 0;
                ds.gf_filter_choice = 1;
            }
        }
        term[i] = t;
        if (!term_seen || t < term_min) term_min = t;
        if (!term_seen || t > term_max) term_max = t;
        term_seen = true;
    }
    {
        // A line of numbers after the last data point: the count is lower than the lines.
        const int64_t after = Next_Line_Start(ds, ds.cpoint);
        if (after < ds.maxs && Numbers_On_Line(ds, after) >= 2) {
            int64_t last = 0;
            const int32_t lines = count_lines(last);
            Refuse_Data_Count(ds, lines, first_line, last, after);
            return refuse();
        }
    }

    // After the lines.
    Range_Vector_Array_Data(ds);
    if (vector) {
        int32_t collinear = 0;
        for (int32_t i = 0; i < m; ++i) {
            const float degrees = std::fabs(ds.data_point[i].vector_angle) * 57.29577951f;
            collinear += degrees < 5.0f || degrees > 175.0f;
        }
        ds.Vector_para.num_collinear = collinear;
        if (collinear > 0)
            Survey_Box(ds, false, "Collinear potential dipoles in vector array", Box_Ok | Box_Icon_Exclamation,
                       "There were %d data points out of %d where the angle between the potential dipoles is less "
                       "than 5 degrees. Such data points might be potentially unstable.\nIt is recommended you "
                       "enable the option to automatically remove negative calculated apparent resistivity values "
                       "before carrying out the inversion.",
                       collinear, m);
        if (Check_Vector_Array_Components(ds, ds.spxx) > 0) {
            // The amplitudes changed with the flipped sign: so did their statistics.
            log_sum = 0;
            counted = 0;
            value_seen = false;
            for (int32_t i = 0; i < m; ++i) {
                const float v = ds.data_point[i].value;
                value_statistics(v);
                if (std::fabs(v) > 1e-7f) add_log(v);
                term[i] = float(ds.data_point[i].gfac);
            }
        }
    }

    if (zero_terms > 0) {
        int32_t kept = 0;
        for (int32_t i = 0; i < m; ++i) {
            if (zero_term[i]) continue;
            term[kept] = term[i];
            keep[kept] = keep[i];
            ds.data_point[kept++] = ds.data_point[i];
        }
        for (int32_t j = 1; j < ds.ntime; ++j) {
            int64_t to = int64_t(j) * kept;
            for (int32_t i = 0; i < m; ++i)
                if (!zero_term[i]) ds.data_point[to++] = ds.data_point[int64_t(j) * m + i];
        }
        Survey_Box(ds, true, "Infinite geometric factor", Box_Ok | Box_Icon_Exclamation,
                   "There were %d data points with infinite geometric factors which were removed. It is recommended "
                   "that you save the data to a new file, and read the file.",
                   m - kept);
        ds.mdata = kept;
        ds.sorted_copy_needed = 1;
    }
    const int32_t n = ds.mdata;

    if (vector && ds.data_error_present) {
        Survey_Box(ds, true, "Data Message", Box_Ok | Box_Icon_Exclamation,
                   "The combination of vector array and data error estimates is not yet supported in this version. "
                   "The data set will be inverted without the data values.");
        ds.data_error_present = 0;
    }

    double zmin = 0, zmax = 0;
    Calculate_Min_Max_Electrode_Coordinates(ds, ds.x_origin, ds.x_last, ds.y_origin, ds.y_last, zmin, zmax);

    // Average resistivity: the geometric mean of the counted values, or 100 ohm-m when no
    // value could be counted (there is no mean of an empty set).
    if (counted > 0) {
        ds.log_value_sum = float(log_sum / counted);
        ds.resav = std::exp(ds.log_value_sum);
    } else {
        ds.resav = 100.0f;
        ds.log_value_sum = std::log(100.0f);
    }

    Find_Minimum_Electrode_Distance(ds, float(ds.spxx));
    Calculate_Geometric_Factor_Relative_Error_Arrays(ds, float(ds.spxx));
    Estimate_Data_Errors(ds);

    if (ds.data_error_present) {
        double noise = 0;
        int32_t noisy = 0;
        for (int32_t i = 0; i < n; ++i) {
            const Data_Point& d = ds.data_point[i];
            if (std::fabs(d.value) > 0.01f * std::fabs(d.value_err)) {
                noise += std::fabs(d.value_err / d.value);
                ++noisy;
            }
        }
        if (noisy > 0) Survey_Text_Line(ds, "Average data noise level is %.3f percent", 100.0 * noise / noisy);
    }

    ds.Find_Distance_Array_Electrodes();
    Survey_Text_Line(ds,
                     "Minimum and maximum distance between current and potential electrode in same array are %.2f "
                     "and %.2f.",
                     ds.dist_cur_pot_min, ds.dist_cur_pot_max);
    Survey_Text_Line(ds, "Minimum and maximum distance between any two electrodes in same array are %.2f and %.2f.",
                     ds.dist_two_electrodes_min, ds.dist_two_electrodes_max);
    ds.dist_cur_pot_min /= ds.spxx;
    ds.dist_cur_pot_max /= ds.spxx;
    ds.dist_two_electrodes_min /= ds.spxx;
    ds.dist_two_electrodes_max /= ds.spxx;

    if (ds.resistance == 1 && ds.appres_inv != 1) {
        ds.resistance = 0;
        if (ds.appres_inv != 3)
            for (int32_t i = 0; i < n; ++i)
                if (ds.data_point[i].value <= 0) {
                    ds.appres_inv = 2;
                    break;
                }
    }

    bool any_small = false;
    for (int32_t i = 0; i < n; ++i) any_small = any_small || keep[i] == 0;
    Trim_Data_Tag(ds, keep, any_small ? 1 : 0);

    if (!vector && term_seen && term_min > 0) {
        const double k_min = 6.283189 / term_max, k_max = 6.283189 / term_min;
        Survey_Text_Line(ds, "Minimum and maximum geometric factors are %.2f to %.2f.", k_min, k_max);
        Survey_Text_Line(ds, "Ratio is %.2f. Cutoff value set is %.2f.", k_max / k_min, filter.gfcut_ratio);
    }
    Survey_Text_Line(ds,
                     "Minimum and maximum x-locations are %.3f and %.3f. Minimum and maximum y-locations are %.3f "
                     "and %.3f.",
                     ds.x_origin, ds.x_last, ds.y_origin, ds.y_last);
    // The extremes are of the first series; the average (the starting model) is the geometric
    // mean of the values of every series, which may lie below the first series' minimum.
    if (ds.ntime > 1)
        Survey_Text_Line(ds,
                         "Minimum and maximum resistivity values of the first series are %.3f and %.3f. Average of "
                         "all %d series (geometric mean of the %d values present) is %.3f.",
                         ds.value_min, ds.value_max, ds.ntime, counted, ds.resav);
    else
        Survey_Text_Line(ds, "Minimum, maximum and average resistiity values are %.3f,%.3f and %.3f.", ds.value_min,
                         ds.value_max, ds.resav);
    if (has_ip)
        Survey_Text_Line(ds, "Range of valid apparent I.P. values is %.3f to %.3f.", ip.ip_valid_min,
                         ip.ip_valid_max);
    if (ip_outside > 0)
        Survey_Warning_Line(ds,
                            "Warning! %d IP values lie outside the range the program holds and are taken as missing "
                            "(the first, %g %s, at line %lld).",
                            ip_outside, ip_outside_value, ip.ip_unit_text,
                            static_cast<long long>(Survey_Line_Number(ds, ip_outside_line)));
    if (negative_later > 0)
        Survey_Warning_Line(ds,
                            "Warning! %d values of the later time series are negative and are taken as their "
                            "magnitudes (the first at data point %d, line %lld).",
                            negative_later, negative_later_point,
                            static_cast<long long>(Survey_Line_Number(ds, negative_later_line)));
    if (ds.resistance == 1 && ds.mdata > 0) {
        float* values = Allocate_Array<float>(size_t(ds.mdata));
        if (values) {
            for (int32_t i = 0; i < ds.mdata; ++i) values[i] = ds.data_point[i].value;
            float largest = 0;
            const float lowest = find_min_max_abs_float(ds.mdata, values, largest);
            Survey_Text_Line(ds,
                             "Minimum and maximum resistance values are %12.4e and %12.4e. Lowest absolute value is "
                             "%12.4e.",
                             ds.value_min, ds.value_max, lowest);
            Release_Array(values);
        }
    }
    release();
    return 0;
}
