// Readers of the header sections of a survey data file: title, grid lines and the
// geometric-factor type, array type, tank model, user layer depths, data count, IP,
// time-lapse and error-estimate headers, and the checks between them.
//
// Each reader continues at the shared cursor. Label lines are recognised by their first
// letters only, ignoring case unless noted; numbers are read with the number scanners,
// which skip any text before a number. A reader that refuses its section returns 1 after
// its message; the parse stops there. A file that ends inside a section whose numbers are
// needed is refused as well, instead of being read as zeros.
#include "core/progress.h"
#include "data/survey_cursor.h"
#include "data/survey_readers.h"
#include "data/survey_text.h"

#include "platform/message_box.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// How many times its width a tank's bottom may lie below its surface.
constexpr double Deepest_Tank_Factor = 100.0;

int upper(char c) { return std::toupper(static_cast<unsigned char>(c)); }

// Reads `count` grid lines into `lines`, each larger than the one before, then checks the
// spacing ratio. Returns 1 after the message for a fault.
int read_grid_axis(Data_Set& ds, double* lines, int32_t count, char axis, const char* caption,
                   double& smallest, double& largest, double& sum)
{
    for (int32_t i = 0; i < count; ++i) {
        if (!Number_Ahead(ds)) return Refuse_Truncated(ds, axis == 'x' ? "x grid lines" : "y grid lines");
        lines[i] = Next_Float(ds);
        if (!Finite_Number(lines[i]))
            return Refuse_Too_Large_Number(ds, false, caption, ds.cpoint, "Error in %c-grid line %d.", axis, i + 1);
        if (i > 0 && lines[i] <= lines[i - 1]) {
            Survey_Box(ds, false, caption, Box_Ok, "Error in %c-grid lines %d and %d.\nValues are %.2f and %.2f.", axis,
                       i, i + 1, lines[i - 1], lines[i]);
            return 1;
        }
    }
    smallest = largest = lines[1] - lines[0];
    sum = 0;
    for (int32_t i = 1; i < count; ++i) {
        const double s = lines[i] - lines[i - 1];
        if (s < smallest) smallest = s;
        if (s > largest) largest = s;
        sum += s;
    }
    if (smallest < 0.02 * largest) {
        Survey_Box(ds, false, caption, Box_Ok,
                   "Error in %c-grid lines\nThe maximum spacing of %.2f is more than\n50 times the minimum spacing of "
                   "%.2f.",
                   axis, largest, smallest);
        return 1;
    }
    return 0;
}

} // namespace

void Get_Main_Title(Data_Set& ds)
{
    const int limit = ds.max_line_length < int(sizeof ds.main_title) ? ds.max_line_length : int(sizeof ds.main_title);
    read_next_line(ds.file_buffer, ds.main_title, ds.cpoint, ds.maxs, limit);
    Survey_Text_Line(ds, "%s", ds.main_title);
}

int32_t Get_Grid_Lines(Data_Set& ds)
{
    Model_Grid& g = ds.Model_grid;
    if (!Number_Ahead(ds)) return Refuse_Truncated(ds, "grid size");
    g.ngridx = Next_Int(ds);
    g.ngridy = Next_Int(ds);
    const int32_t max_lines = ds.Data_lim_sys.ngrid_max, max_xy = ds.Data_lim_sys.max_grid_xy;
    const int64_t product = int64_t(g.ngridx) * g.ngridy;
    if (g.ngridx > max_lines || g.ngridy > max_lines || product > max_xy) {
        Survey_Box(ds, true, "Program grid size limit", Box_Ok,
                   "Horizontal model grid size is too large!\nThe model grid size is %d x %d = %lld.\nThe maximum x or "
                   "y grid size allowed is %d.\nThe maximum x-y grid size allowed is %d.\nYou will need to use a "
                   "computer with more RAM.",
                   g.ngridx, g.ngridy, static_cast<long long>(product), max_lines, max_xy);
        return 1;
    }
    // With fewer than two lines in a direction there is no cell and no unit length.
    if (g.ngridx < 2 || g.ngridy < 2) {
        Survey_Box(ds, true, "Model grid error", Box_Ok,
                   "The model grid size is %d x %d.\nThere must be at least 2 grid lines in the x and in the y "
                   "direction.",
                   g.ngridx, g.ngridy);
        return 1;
    }
    g.ngrid_nodes = static_cast<int32_t>(product);
    Survey_Text_Line(ds, "Layer model grid size is %d x %d = %d.\n", g.ngridx, g.ngridy, g.ngrid_nodes);

    char line[1024] = {};
    read_next_line(ds.file_buffer, line, ds.cpoint, ds.maxs, ds.max_line_length);
    bool nonuniform = false;
    for (int i = 0; i < 4 && line[i]; ++i) nonuniform = nonuniform || upper(line[i]) == 'N';
    if (!nonuniform) {
        Survey_Box(ds, true, "Model grid error", Box_Ok,
                   "The model grid lines must be specified using the nonunform grid format!");
        return 1;
    }
    ds.grid_format = 2;

    double smallest = 0, largest = 0, sum = 0;
    Skip_Line(ds);
    if (read_grid_axis(ds, g.xgrid, g.ngridx, 'x', "X-grid error", smallest, largest, sum)) return 1;
    ds.spxx = largest / smallest >= 5.0 ? sum / (g.ngridx - 1) : smallest;
    ds.x_origin = g.xgrid[0];
    ds.x_last = g.xgrid[g.ngridx - 1];

    Skip_Line(ds);
    if (read_grid_axis(ds, g.ygrid, g.ngridy, 'y', "Y-grid error", smallest, largest, sum)) return 1;
    ds.average_y_spacing = sum / (g.ngridy - 1);
    ds.spacing_ratio_yx = ds.average_y_spacing / ds.spxx;
    ds.y_origin = g.ygrid[0];
    ds.y_last = g.ygrid[g.ngridy - 1];
    Survey_Text_Line(ds, "Nonuniform grid used with average spacings of %.2f by %.2f", ds.spxx, ds.average_y_spacing);

    Peek_Line(ds, line);
    g.geofac_type = 0;
    if (line[0] == 'T' && line[1] == 'y') {
        Skip_Line(ds);
        g.geofac_type = Next_Int(ds);
        Survey_Text_Line(ds, "%s",
                         g.geofac_type == 0   ? "Horizontal distance geometric factor"
                         : g.geofac_type == 1 ? "Linear distance geometric factor"
                                              : "User defined geometric factor");
    }
    return 0;
}

int32_t Get_Array_Type(Data_Set& ds)
{
    Update_Progress("Check array type", 0.0f);
    ds.resistance = ds.resistance_read = 0;
    if (!Number_Ahead(ds)) return Refuse_Truncated(ds, "array type");
    const int32_t number = Next_Int(ds);
    struct Numbered {
        int32_t number;
        const char* text;
        int32_t code;
    };
    static const Numbered numbered[] = {
        {1, "Wenner array", 1},
        {2, "Pole-Pole array", 4},
        {3, "Dipole-Dipole array", 5},
        {4, "Wenner Beta converted to Dipole-Dipole array", 5},
        {6, "Pole-dipole array", 6},
        {7, "Wenner-Schlumberger array", 7},
        {8, "Equatorial dipole-dipole array", 8},
    };
    bool known = false;
    for (const Numbered& n : numbered)
        if (n.number == number) {
            Survey_Text_Line(ds, "%s", n.text);
            ds.array = ds.array2 = n.code;
            known = true;
        }
    if (number == 12 || number == 13) {
        Survey_Text_Line(ds, "Borehole tomography survey");
        Survey_Text_Line(ds, "%s",
                         number == 13 ? "Measurements are given as resistance values."
                                      : "Measurements are given as resistivity values.");
        ds.array = ds.array2 = 12;
        Survey_Box(ds, true, "Array type error", Box_Ok,
                   "Borehole data format is not supported.\nReformat the data into the subsurface point electrodes "
                   "format.");
        return 1;
    }
    if (number == 5) {
        Survey_Box(ds, false, "Data array error", Box_Ok,
                   "Array number %d.\nSorry, the Wenner Gamma array is not directly supported!\nYou need to reformat "
                   "the data into the general array format.",
                   number);
        return 1;
    }
    if (number == 11) {
        Survey_Text_Line(ds, "General array");
        ds.array = 11;
        const int32_t arrangement = Next_Int(ds);
        struct Arrangement {
            int32_t number;
            const char* text;
            int32_t code;
        };
        static const Arrangement arrangements[] = {
            {1, "Wenner array arrangement", 1},
            {2, "Pole-pole array arrangement", 4},
            {3, "Dipole-dipole array arrangement", 5},
            {4, "Wenner Beta array arrangement", 2},
            {5, "Wenner Gamma array arrangement", 3},
            {6, "Pole-dipole array arrangement", 6},
            {7, "Wenner-Schlumberger array arrangement", 7},
            {8, "Equatorial dipole-dipole array arrangement", 8},
            {10, "Offset pole-dipole array", 10},
            {15, "Gradient array", 15},
            {16, "Vector array", 16},
        };
        const char* text = "General array with non specific electrode arrangement";
        ds.array2 = 0;
        for (const Arrangement& a : arrangements)
            if (a.number == arrangement) {
                text = a.text;
                ds.array2 = a.code;
            }
        Survey_Text_Line(ds, "%s", text);
        Skip_Line(ds);
        if (ds.array2 == 16) {
            const int64_t at = Next_Number_Position(ds);
            const int32_t type = Next_Int(ds);
            // The format knows three forms (0 two components, 1 amplitude and ratio, 2 both);
            // any other number would leave the data lines read in no defined form.
            if (type < 0 || type > 2) {
                Survey_Box(ds, false, "Vector array format error", Box_Ok | Box_Icon_Exclamation,
                           "The type of vector array measurements at line %lld is %d.\nIt must be 0 (two component "
                           "values) or 2 (two components plus amplitude and ratio).",
                           static_cast<long long>(Survey_Line_Number(ds, at)), type);
                return 1;
            }
            ds.Vector_para.vector_data_type = type;
            Survey_Text_Line(ds, "%s",
                             type == 1   ? "Measurements are given as amplitude and ratio."
                             : type == 2 ? "Measurements are given as two components plus amplitude and ratio."
                                         : "Measurements are given as two component values.");
        } else {
            ds.resistance = ds.resistance_read = Next_Int(ds);
            Survey_Text_Line(ds, "%s",
                             ds.resistance == 1 ? "Measurements are given as resistance values."
                                                : "Measurements are given as resistivity values.");
        }
        known = true;
    }
    if (!known) {
        Survey_Box(ds, false, "Data array error", Box_Ok, "Array number %d.\nSorry, this array is not supported!",
                   number);
        return 1;
    }
    if (ds.array != 11) ds.array2 = ds.array;
    if (ds.resistance == 1) {
        if (ds.Model_grid.geofac_type == 2) {
            Survey_Box(ds, false, "Data resistance error", Box_Ok,
                       "You cannot have a combination of resistance\ndata and user defined geometric factor!");
            return 1;
        }
        ds.Model_grid.geofac_type = 0;
    }
    return 0;
}

int32_t Check_Vector_Array_Format(Data_Set& ds)
{
    if (ds.array == 11 && ds.array2 == 16 && ds.Vector_para.vector_data_type == 1) {
        Survey_Box(ds, true, "Vector array format error", Box_Ok,
                   "Vector array in input data file must be given as component values.");
        return 1;
    }
    return 0;
}

int32_t Check_Remote_Electrodes(Data_Set& ds)
{
    char line[1024] = {};
    Peek_Line(ds, line);
    if (starts_near(line, 'F') || starts_near(line, 'R')) {
        Survey_Box(ds, true, "Remote electrodes error", Box_Ok,
                   "Remote electrodes not supported.\nYou need to include the remote electrodes as point electrodes "
                   "in the data file and extend the model grid so that it covers them.");
        return 1;
    }
    return 0;
}

int32_t Refuse_Tank(Data_Set& ds, const char* text)
{
    if (ds.nbatch == 1)
        Survey_Text_Line(ds, "%s", text);
    else
        Message_Box(nullptr, text, "File format error", Box_Ok | Box_Icon_Exclamation);
    return 1;
}

int32_t Read_Tank_Model(Data_Set& ds)
{
    Tank_Model& tank = ds.Model_grid.tank;
    char line[1024] = {};
    Peek_Line(ds, line);
    if (!starts_near(line, 'T')) {
        tank.model = 0;
        Survey_Text_Line(ds, "Not tank data set.");
        return 0;
    }
    tank.outside_resistivity = tank.outside_conductivity = 0;
    for (int i = 0; i < 3; ++i) Skip_Line(ds);
    auto wall = [&ds](double& value, int64_t& at) {
        value = Next_Float(ds);
        at = Survey_Line_Number(ds, ds.cpoint);
        return Finite_Number(value) ? 0
                                    : Refuse_Too_Large_Number(ds, false, "File format error", ds.cpoint,
                                                              "Error in the tank boundaries.");
    };
    int64_t at = 0;
    if (wall(tank.x_low, at) || wall(tank.x_high, tank.x_line)) return 1;
    Skip_Line(ds);
    if (wall(tank.y_low, at) || wall(tank.y_high, tank.y_line)) return 1;
    Skip_Line(ds);
    if (wall(tank.z_bottom, tank.z_line)) return 1;
    char text[400] = {};
    // Each pair of walls is given low side first; the bottom is a depth below the surface.
    const struct {
        double low, high;
        int64_t line;
        const char* axis;
    } pairs[2] = {{tank.x_low, tank.x_high, tank.x_line, "x"}, {tank.y_low, tank.y_high, tank.y_line, "y"}};
    for (const auto& p : pairs)
        if (!(p.high > p.low)) {
            std::snprintf(text, sizeof text,
                          "Error in tank %s boundaries %.3f and %.3f at line %lld.\nThe low (-%s) boundary comes "
                          "first and must be smaller than the high (+%s) boundary.",
                          p.axis, p.low, p.high, static_cast<long long>(p.line), p.axis, p.axis);
            return Refuse_Tank(ds, text);
        }
    if (!(tank.z_bottom > 0)) {
        std::snprintf(text, sizeof text,
                      "Error in tank z boundary %.3f at line %lld.\nThe tank bottom is its depth below the surface "
                      "and must be larger than 0.",
                      tank.z_bottom, static_cast<long long>(tank.z_line));
        return Refuse_Tank(ds, text);
    }
    // A bottom far deeper than the tank is wide is no tank's: the mesh would stretch its last
    // cell down to it (a depth of 1e6 or 1e20 times the width leaves the solve singular). Such a
    // number comes from a typing slip, a wrong unit or a filler value such as 1e30, so it is
    // refused rather than meshed.
    const double width = std::max(tank.x_high - tank.x_low, tank.y_high - tank.y_low);
    if (tank.z_bottom > Deepest_Tank_Factor * width) {
        std::snprintf(text, sizeof text,
                      "Error in tank z boundary %.4g at line %lld.\nThe tank bottom is more than %.0f times as deep "
                      "as the tank is wide (%.3f): no tank is that deep.\nGive the depth of the bottom below the "
                      "surface, in the units of the walls.",
                      tank.z_bottom, static_cast<long long>(tank.z_line), Deepest_Tank_Factor, width);
        return Refuse_Tank(ds, text);
    }
    // A survey has one tank. What follows the block is the point-electrode section, the user
    // depths or the data count, none of which starts as a tank block does; a second block
    // would otherwise be read as the data count.
    Peek_Line(ds, line);
    if (starts_near(line, 'T')) {
        int64_t start = ds.cpoint;
        while (start < ds.maxs && static_cast<unsigned char>(ds.file_buffer[start]) < '!') ++start;
        std::snprintf(text, sizeof text,
                      "Error in the tank block at line %lld.\nThe tank block is given a second time; a survey has "
                      "one tank, given once.",
                      static_cast<long long>(Survey_Line_Number(ds, start)));
        return Refuse_Tank(ds, text);
    }
    Survey_Text_Line(ds, "Tank x-boundaries are %.3f and %.3f.", tank.x_low, tank.x_high);
    Survey_Text_Line(ds, "Tank y-boundaries are %.3f and %.3f.", tank.y_low, tank.y_high);
    Survey_Text_Line(ds, "Tank z-boundary is %.3f.", tank.z_bottom);
    tank.model = 1;
    return 0;
}

int32_t Read_User_Depths(Data_Set& ds)
{
    Model_Grid& g = ds.Model_grid;
    char line[1024] = {};
    Peek_Line(ds, line);
    if (!contains_text(line, "User") && !contains_text(line, "user") && !contains_text(line, "USER")) {
        Survey_Text_Line(ds, "No user defined model depths.");
        // Depths a survey read before gave (or the layer dialog set for it) are not this
        // survey's: its layers are computed.
        g.user_defined_depths = 0;
        return 0;
    }
    Skip_Line(ds);
    Skip_Line(ds);
    const int32_t n = Next_Int(ds);
    if (n < 3 || n >= ds.Data_lim_sys.max_layers || n >= g.layer_capacity) {
        Survey_Text_Line(ds, "Error in defined model depths with %d layers.", n);
        g.user_defined_depths = 0;
        return 1;
    }
    g.user_defined_depths = n;
    Skip_Line(ds);
    Survey_Text_Line(ds, "User defined model depths with %d layers present.", n);
    int32_t result = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (!Number_Ahead(ds)) {
            result = Refuse_Truncated(ds, "list of layer depths");
            break;
        }
        Next_Int(ds);
        const double depth = Next_Float(ds);
        if (!Finite_Number(depth)) {
            char sentence[256];
            Describe_Too_Large_Number(ds, ds.cpoint, sentence, sizeof sentence);
            Survey_Text_Line(ds, "Error in layer %d. %s", i + 1, sentence);
            result = 1;
            break;
        }
        g.user_depths[i] = static_cast<float>(depth);
        if (g.user_depths[i] <= 0 || (i > 0 && g.user_depths[i] <= g.user_depths[i - 1])) {
            Survey_Text_Line(ds, "Error in layer %d with depth value %.2f.", i + 1, g.user_depths[i]);
            result = 1;
            break;
        }
    }
    g.nlayers = g.user_defined_depths;
    return result;
}

int32_t Get_Number_Data(Data_Set& ds)
{
    if (!Number_Ahead(ds)) return Refuse_Truncated(ds, "number of data points");
    ds.mdata = Next_Int(ds);
    Survey_Text_Line(ds, "Number of data points %d", ds.mdata);
    if (ds.mdata > ds.Data_lim_sys.max_data) {
        Message_Beep(Beep_Asterisk);
        Survey_Box(ds, false, "Data error", Box_Ok,
                   "Number of data points is %d.\nToo many data points. Maximum number is %d\n", ds.mdata,
                   ds.Data_lim_sys.max_data);
        return 1;
    }
    if (ds.mdata < 35) {
        Survey_Box(ds, false, "Data error", Box_Ok,
                   "Too few data points.\nYou only have %d data points.\nMinimum number is 35\n", ds.mdata);
        return 1;
    }
    return 0;
}

int32_t Get_IP_Parameters(Data_Set& ds)
{
    Data_IP& ip = ds.Data_ip;
    ip.ip_quantity_text[0] = '\0';
    char line[1024] = {};
    Peek_Line(ds, line);
    if (upper(line[0]) != 'I') {
        ip.typeip = 0;
        return 0;
    }
    Skip_Line(ds);
    int64_t quantity_at = ds.cpoint;
    while (quantity_at < ds.maxs && std::isspace(static_cast<unsigned char>(ds.file_buffer[quantity_at]))) ++quantity_at;
    read_next_line(ds.file_buffer, ip.ip_quantity_text, ds.cpoint, ds.maxs, sizeof ip.ip_quantity_text);
    // The header given twice puts its own line where the quantity belongs, whose letters would
    // read as another quantity (percent frequency effect for "IP present").
    if (strcasecmp(ip.ip_quantity_text, line) == 0 || strcasestr(ip.ip_quantity_text, "present")) {
        Survey_Box(ds, false, "Data Error", Box_Ok,
                   "The IP header is given twice:\nline %lld holds \"%s\" where the IP quantity should be.",
                   static_cast<long long>(Survey_Line_Number(ds, quantity_at)), ip.ip_quantity_text);
        return 1;
    }
    read_next_line(ds.file_buffer, ip.ip_unit_text, ds.cpoint, ds.maxs, sizeof ip.ip_unit_text);
    if (!Number_Ahead(ds)) return Refuse_Truncated(ds, "IP header");
    const double first = Next_Float(ds);
    if (!Finite_Number(first))
        return Refuse_Too_Large_Number(ds, false, "Data Error", ds.cpoint,
                                       "There is an error in the value for first IP parameter!");
    ip.ip_setting1 = static_cast<float>(first);
    if (ip.ip_setting1 < 0) {
        Survey_Box(ds, false, "Data Error", Box_Ok, "There is an error in the value for first IP parameter!");
        return 1;
    }
    const double second = Next_Float(ds);
    if (!Finite_Number(second))
        return Refuse_Too_Large_Number(ds, false, "Data Error", ds.cpoint,
                                       "There is an error in the value for second IP parameter!");
    ip.ip_setting2 = static_cast<float>(second);
    Survey_Text_Line(ds, "IP data present as %s in %s with settings %.2f and %.2f", ip.ip_quantity_text,
                     ip.ip_unit_text, ip.ip_setting1, ip.ip_setting2);

    const char* q = ip.ip_quantity_text;
    auto among = [q](char letter, int first, int last) {
        for (int i = 0; i <= last; ++i) {
            if (!q[i]) return false;
            if (i >= first && upper(q[i]) == letter) return true;
        }
        return false;
    };
    const char* text;
    if (among('M', 0, 2)) {
        ip.typeip = 2;
        text = "IP values given in terms of metal factor";
    } else if (!among('P', 0, 2)) {
        ip.typeip = 1;
        text = "IP values given in terms of chargeability";
    } else if (among('H', 1, 3)) {
        ip.typeip = 4;
        text = "IP values given in terms of Phase Angle";
    } else {
        ip.typeip = 3;
        text = "IP values given in terms of Percent Frequency Effect";
        if (ip.ip_setting1 <= 0 || ip.ip_setting1 >= ip.ip_setting2)
            Survey_Box(ds, false, "IP Data Error", Box_Ok, "There is an error in IP measurement frequency values!");
    }
    Survey_Text_Line(ds, "%s", text);
    return 0;
}

namespace {

// The text the next Skip_Line consumes: where it starts and whether it is numbers only (no
// letter but an exponent's), as a value or a data line is and a label never is.
bool Numbers_Next(const Data_Set& ds, int64_t from, int64_t& start)
{
    const char* b = ds.file_buffer;
    start = from;
    while (start < ds.maxs && static_cast<unsigned char>(b[start]) <= ' ') ++start;
    if (start >= ds.maxs || Numbers_On_Line(ds, start) == 0) return false;
    for (int64_t p = start; p < ds.maxs && b[p] != '\n' && b[p] != '\r'; ++p)
        if (std::isalpha(static_cast<unsigned char>(b[p])) && std::strchr("eEdD", b[p]) == nullptr) return false;
    return true;
}

// Skips a label line of the time-lapse header. A label left out puts its value (or, further
// down, a data line) where the label belongs, and every number after it would be read one
// place off: such a line is refused with the label the header wanted there. Returns 1 then.
int32_t Skip_Time_Lapse_Label(Data_Set& ds, const char* label)
{
    int64_t start = 0;
    if (Numbers_Next(ds, ds.cpoint, start)) {
        char text[200];
        Line_Text(ds, start, text, sizeof text);
        Survey_Box(ds, false, "Time lapse data Error", Box_Ok,
                   "The time lapse header is not complete:\nline %lld holds \"%s\" where the label %s should be.",
                   static_cast<long long>(Survey_Line_Number(ds, start)), text, label);
        return 1;
    }
    Skip_Line(ds);
    return 0;
}

} // namespace

int32_t Get_Time_Lapse_Data(Data_Set& ds)
{
    char line[1024] = {};
    Peek_Line(ds, line);
    if (upper(line[0]) != 'T') {
        ds.ntime = 1;
        Survey_Text_Line(ds, "No time lapse data");
        return 0;
    }
    Skip_Line(ds);
    if (Skip_Time_Lapse_Label(ds, "\"Type of time lapse data (0=static,1=dynamic)\"")) return 1;
    const int64_t type_at = Next_Number_Position(ds);
    ds.time_lapse_type = Next_Int(ds);
    // The type changes nothing the program computes: another value is said, and kept, so
    // that every file written with one still reads.
    if (ds.time_lapse_type != 0 && ds.time_lapse_type != 1)
        Survey_Warning_Line(ds, "Warning! Line %lld gives the time lapse data type %d; the types are 0 (static) and 1 "
                                "(dynamic).",
                            static_cast<long long>(Survey_Line_Number(ds, type_at)), ds.time_lapse_type);
    if (Skip_Time_Lapse_Label(ds, "\"Number of time sections\"")) return 1;
    if (!Number_Ahead(ds)) return Refuse_Truncated(ds, "time-lapse header");
    // A count is a whole number: "3.5" is no count of series, and taking 3 of it would read
    // the data lines with the wrong number of values.
    const int64_t count_at = Next_Number_Position(ds);
    const double count = Next_Float(ds);
    if (std::isfinite(count) && count != std::floor(count)) {
        char text[200];
        Line_Text(ds, Line_Start(ds, count_at), text, sizeof text);
        Survey_Box(ds, false, "Time lapse data Error", Box_Ok,
                   "The number of time series at line %lld is \"%s\".\nIt must be a whole number.",
                   static_cast<long long>(Survey_Line_Number(ds, count_at)), text);
        return 1;
    }
    ds.ntime = std::isfinite(count) && std::fabs(count) < 1e9 ? static_cast<int32_t>(count) : -1;
    const int32_t most = ds.Data_lim_sys.max_time_series;
    const int32_t room = static_cast<int32_t>(sizeof ds.time_series_time / sizeof ds.time_series_time[0]);
    if (ds.ntime < 2 || ds.ntime > most || ds.ntime > room) {
        Survey_Box(ds, false, "Time lapse data Error", Box_Ok, "Number of time series is %d!\nIt must be between 2 and %d.",
                   ds.ntime, most < room ? most : room);
        return 1;
    }
    if (Skip_Time_Lapse_Label(ds, "\"Time unit\"")) return 1;
    read_next_line(ds.file_buffer, ds.time_unit_text, ds.cpoint, ds.maxs,
                   ds.max_line_length < int(sizeof ds.time_unit_text) ? ds.max_line_length
                                                                      : int(sizeof ds.time_unit_text));
    ds.time_series_time[0] = 0;
    int64_t odd_time_line = 0;
    int32_t odd_time_series = 0;
    char label_text[1024] = {};
    for (int32_t j = 1; j < ds.ntime; ++j) {
        Peek_Line(ds, label_text);
        char label[64];
        std::snprintf(label, sizeof label, "of the time of series %d (such as \"Time series %d\")", j + 1, j + 1);
        if (Skip_Time_Lapse_Label(ds, label)) return 1;
        if (!Number_Ahead(ds)) return Refuse_Truncated(ds, "time-lapse header");
        const int64_t time_at = Next_Number_Position(ds);
        const double time = Next_Float(ds);
        if (!Finite_Number(time))
            return Refuse_Too_Large_Number(ds, false, "Time lapse data Error", ds.cpoint,
                                           "Error in the time of time series %d.", j + 1);
        ds.time_series_time[j] = static_cast<float>(time);
        // The times order nothing the program computes: times that do not follow the first
        // series' 0 upwards are said (the first of them) and kept as given.
        if (!(ds.time_series_time[j] > ds.time_series_time[j - 1]) && odd_time_line == 0) {
            odd_time_line = Survey_Line_Number(ds, time_at);
            odd_time_series = j + 1;
        }
    }
    if (odd_time_line > 0)
        Survey_Warning_Line(ds,
                            "Warning! The time of time series %d at line %lld is %.2f, not after the time of series "
                            "%d (%.2f): the times of the series should rise from 0.",
                            odd_time_series, static_cast<long long>(odd_time_line),
                            double(ds.time_series_time[odd_time_series - 1]), odd_time_series - 1,
                            double(ds.time_series_time[odd_time_series - 2]));
    // One label and time more, written as the times' labels are: the first series (time 0)
    // given a line of its own, so that every number after it would be read one place off.
    char next[1024] = {};
    Peek_Line(ds, next);
    int64_t start = 0, value = 0;
    if (next[0] && upper(next[0]) == upper(label_text[0]) && !Numbers_Next(ds, ds.cpoint, start) &&
        Numbers_Next(ds, Next_Line_Start(ds, start), value)) {
        Survey_Box(ds, false, "Time lapse data Error", Box_Ok,
                   "The time lapse header gives more times than its %d time series:\nline %lld holds \"%s\" after "
                   "the time of series %d.\nThe first series is at time 0 and has no line; the header gives the "
                   "times of series 2 to %d.",
                   ds.ntime, static_cast<long long>(Survey_Line_Number(ds, start)), next, ds.ntime, ds.ntime);
        return 1;
    }
    Survey_Text_Line(ds, "Number of time series is %d. Last time series interval is %.1f.", ds.ntime,
                     ds.time_series_time[ds.ntime - 1]);
    return 0;
}

void Check_Data_Error_Estimate(Data_Set& ds)
{
    char line[1024] = {};
    Peek_Line(ds, line);
    if (starts_near(line, 'E')) {
        Skip_Line(ds);
        Skip_Line(ds);
        const int32_t type = Next_Int(ds);
        ds.data_error_present = ds.ip_error_present = 1;
        ds.data_error_type = (type == 0 || type == 1) ? type : 0;
        Survey_Text_Line(ds, "Data error estimate present type %d", ds.data_error_type);
        // Type 1 names an error kind the program has no other rule for: its errors are taken
        // as type 0 errors, and the read says so rather than let the type suggest otherwise.
        if (ds.data_error_type == 1)
            Survey_Text_Line(ds, "Errors of type 1 are taken as type 0: each error in the unit of its value "
                                 "(ohm-m, or ohm for resistances; IP errors in the IP unit).");
        else if (type != 0)
            Survey_Text_Line(ds, "Error estimate type %d is not a type: the errors are taken as type 0, each in the "
                                 "unit of its value.",
                             type);
    } else {
        ds.data_error_present = ds.ip_error_present = ds.data_error_type = 0;
        Survey_Text_Line(ds, "No data error estimate");
    }
}

int32_t Check_Data_Size_Limit(Data_Set& ds)
{
    const int64_t total = int64_t(ds.ntime) * ds.mdata;
    if (total > ds.Data_lim_sys.max_data) {
        Survey_Box(ds, false, "File Error", Box_Ok,
                   "Number of time series is %d and data points is %d.\nTotal number is %lld that exceeds the limit of "
                   "%d.",
                   ds.ntime, ds.mdata, static_cast<long long>(total), ds.Data_lim_sys.max_data);
        return 1;
    }
    return 0;
}
