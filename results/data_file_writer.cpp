// The survey data-file writer.
//
// File_Save replaces the path's extension by ".dat" (inside the file name only), writes the
// three sections and the closing block into a new file and puts it in the path's place only
// when it is complete. A file that cannot be created is reported ("Cannot create the
// file\n%s") and gives 1; so does a write that fails on the way (a full disk), which leaves
// no file behind and an older file of that name as it was, since the caller would otherwise
// announce a file that is not complete. 0 is success.
//
// Layout choices that keep the round trip through the reader whole: the time-lapse block
// comes before the error block (the reader looks for them in that order), the time-lapse
// type is written as read, the arrangements of the general array are written with the file's
// numbers, vector IP values are chargeabilities in the file's unit, P3 is written like the
// other electrodes, a floating-electrode survey gets its section with the water-bottom list
// (and no sharp-boundary section for that bottom), and the global coordinates get their
// section.
#include "results/data_file_writer.h"

#include "core/file_names.h"
#include "core/number_text.h"
#include "data/survey_readers.h"

#include "platform/file_replacement.h"
#include "platform/message_box.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Marks an IP value as missing. print_ip_field compares with it exactly, so it must stay a float
// constant equal to the one stored in the data.
constexpr float Missing_Ip = 0.901f;

// Coordinates are held in units of spxx, relative to the origin. With spxx 5 and x_origin 100, an
// internal x of 2 is written as 110. Heights are scaled too but have no origin.
double file_x(const Data_Set& ds, double x) { return x * ds.spxx + ds.x_origin; }
double file_y(const Data_Set& ds, double y) { return y * ds.spxx + ds.y_origin; }
double file_z(const Data_Set& ds, double z) { return z * ds.spxx; }

// Internal arrangement codes of the general array and their numbers in the file.
int file_arrangement(int array2)
{
    // Swaps 2 with 4 and 3 with 5 and leaves other codes alone, so applying it twice gives the
    // first code back.
    switch (array2) {
    case 4: return 2;
    case 5: return 3;
    case 2: return 4;
    case 3: return 5;
    default: return array2;
    }
}

void print_grid_lines(FILE* f, const double* lines, int n, const Data_Set& ds, bool x_lines)
{
    for (int i = 0; i < n; ++i) {
        std::fprintf(f, " %12.*f", Grid_Line_Decimals, x_lines ? file_x(ds, lines[i]) : file_y(ds, lines[i]));
        // Ten values to a row, and the last row is closed too: 23 lines give rows of 10, 10 and 3,
        // while 20 lines give two rows and no empty one.
        if ((i + 1) % 10 == 0 || i == n - 1) std::fputc('\n', f);
    }
}

const char* ip_quantity_name(const Data_IP& ip)
{
    // A name held in the data set wins; the fixed names serve only when it is empty.
    if (ip.ip_quantity_text[0]) return ip.ip_quantity_text;
    switch (ip.typeip) {
    case 2: return "Metal factor";
    case 3: return "Percent Frequency Effect";
    case 4: return "Phase angle";
    default: return "Chargeability";
    }
}

bool vector_array(const Data_Set& ds) { return ds.array == 11 && ds.array2 == 16; }

// 1 when record r of a time series was missing in the file (a 0 the read filled in).
bool missing_value(const Data_Set& ds, int64_t r)
{
    // The flags are looked at only for a time series with missing values, and may be null. r
    // counts over all time sections, not within one.
    return ds.ntime >= 2 && ds.time_lapse_inv.num_missing_values > 0 && ds.value_valid_flag &&
           ds.value_valid_flag[r] == 0;
}

void print_ip_field(FILE* f, float value_in_file_units, float internal)
{
    // The test uses the internal value, since the conversion to file units could change the
    // marker. The star fills the same 13 characters as a number with up to 12, so columns stay
    // aligned.
    if (internal == Missing_Ip)
        std::fprintf(f, "%12s ", "*");
    else
        std::fprintf(f, "%12.3f ", value_in_file_units);
}

void print_positions(const Data_Set& ds, FILE* f, const Data_Point& d)
{
    // One buried electrode anywhere in the survey gives every electrode position in the rows a z
    // column.
    const bool buried = ds.num_subsurface_elecs > 0;
    auto xy = [&](double x, double y, const char* gap) {
        std::fprintf(f, "%12.3f %12.3f%s", file_x(ds, x), file_y(ds, y), gap);
    };
    auto xyz = [&](double x, double y, double z, const char* gap) {
        std::fprintf(f, "%12.3f %12.3f %12.3f%s", file_x(ds, x), file_y(ds, y), file_z(ds, z), gap);
    };
    struct Electrode {
        double x, y, z;
    };
    Electrode e[4];
    int n = 0;
    e[n++] = {d.xc1, d.yc1, d.zc1};
    // With num_elec 2 the row holds c1 and p1, with 3 it holds c1, p1 and p2, and otherwise c1,
    // c2, p1 and p2. The order of these steps is the column order.
    if (d.num_elec != 2 && d.num_elec != 3) e[n++] = {d.xc2, d.yc2, d.zc2};
    e[n++] = {d.xp1, d.yp1, d.zp1};
    if (d.num_elec != 2) e[n++] = {d.xp2, d.yp2, d.zp2};
    for (int k = 0; k < n; ++k) {
        const char* gap = k == n - 1 ? " " : "  ";
        if (buried)
            xyz(e[k].x, e[k].y, e[k].z, gap);
        else
            xy(e[k].x, e[k].y, gap);
    }
    // This arrangement has one more position, written after the others whatever num_elec says.
    if (ds.array2 == 16) {
        if (buried)
            xyz(d.xp3, d.yp3, d.zp3, " ");
        else
            xy(d.xp3, d.yp3, " ");
    }
}

void print_values(const Data_Set& ds, FILE* f, int64_t r, float factor)
{
    const Data_Point& d = ds.data_point[r];
    const bool errors = ds.data_error_present > 0;
    // A value the read filled in goes back as 0, so the next read can meet it as missing again.
    const float value = missing_value(ds, r) ? 0.0f : d.value;
    if (vector_array(ds)) {
        // This type holds the two components alone, and they are scaled by factor like
        // resistances. The longer form below is written unscaled.
        if (ds.Vector_para.vector_data_type == 0) {
            print_float_adaptive(f, d.comp1 * factor);
            if (errors) print_float_adaptive(f, d.comp1_err * factor);
            print_float_adaptive(f, d.comp2 * factor);
            if (errors) print_float_adaptive(f, d.comp2_err * factor);
            return;
        }
        // Two components first, then amplitude and ratio, as the reader takes them.
        print_float_adaptive(f, d.comp1);
        if (errors) print_float_adaptive(f, d.comp1_err);
        print_float_adaptive(f, d.comp2);
        if (errors) print_float_adaptive(f, d.comp2_err);
        print_float_adaptive(f, value);
        if (errors) print_float_adaptive(f, d.value_err);
        print_float_adaptive(f, d.ratio);
        if (errors) print_float_adaptive(f, d.ratio_err);
        return;
    }
    if (ds.resistance == 1) {
        // Value and error take the same factor, so the error stays in proportion; apparent
        // resistivities below are written as held.
        print_float_e(f, value * factor);
        if (errors) print_float_e(f, d.value_err * factor);
        return;
    }
    print_float_adaptive(f, value);
    if (errors) print_float_adaptive(f, d.value_err);
}

// Writes the IP part of row i. With errors present, each value is followed by its own error, the
// same pattern print_values uses.
void print_ip(const Data_Set& ds, FILE* f, int32_t i)
{
    const bool errors = ds.data_error_present > 0;
    const Data_Point& d = ds.data_point[i];
    if (vector_array(ds)) {
        // Vector IP values are chargeabilities whatever the header names.
        if (ds.Vector_para.vector_data_type != 0) {
            // The factor of 1000 turns the internal value into the file's unit: 0.025 is written
            // as 25.000. Errors take the same factor.
            std::fprintf(f, "%12.3f ", d.comp1_ip * 1000.0f);
            if (errors) print_float_adaptive(f, d.comp1_ip_err * 1000.0f);
            std::fprintf(f, "%12.3f ", d.comp2_ip * 1000.0f);
            if (errors) print_float_adaptive(f, d.comp2_ip_err * 1000.0f);
            std::fprintf(f, "%12.3f ", d.ip * 1000.0f);
            if (errors) print_float_adaptive(f, d.ip_err * 1000.0f);
            std::fprintf(f, "%12.3f ", d.ratio_ip * 1000.0f);
            if (errors) print_float_adaptive(f, d.ratio_ip_err * 1000.0f);
        } else {
            std::fprintf(f, "%12.3f ", d.comp1_ip * 1000.0f);
            if (errors) print_float_adaptive(f, d.comp1_ip_err * 1000.0f);
            std::fprintf(f, "%12.3f ", d.comp2_ip * 1000.0f);
            if (errors) print_float_adaptive(f, d.comp2_ip_err * 1000.0f);
        }
        return;
    }
    const Data_IP& ip = ds.Data_ip;
    for (int64_t j = 0; j < std::max(ds.ntime, 1); ++j) {
        // Records lie one whole time section after another. With mdata 100, row 4 of the third
        // section (j = 2) is record 204.
        const Data_Point& s = ds.data_point[i + j * ds.mdata];
        // The conversion also gets the reading's own value, and both forms are passed on because
        // the missing test needs the unconverted one.
        print_ip_field(f, convert_ip_to_data(ip, s.ip, s.value), s.ip);
        if (errors) print_float_adaptive(f, convert_ip_to_data(ip, s.ip_err, s.value));
    }
}

} // namespace

bool Is_Water_Bottom_Boundary(const Data_Set& ds)
{
    const Model_Grid& g = ds.Model_grid;
    const Underwater_Record& w = g.Underwater;
    const Sharp_Boundary& s = ds.Sharp_boundary;
    const int64_t nodes = int64_t(g.ngridx) * g.ngridy;
    // A match needs exactly one boundary with a point at each grid node, the region above fixed,
    // the region below free, and the water layer's own weight and resistivity.
    if (s.nregions != 2 || s.npoints[0] != nodes || s.fix[0] != 1 || s.fix[1] != 0 ||
        s.group_weight[0] != w.damping_weight || s.resistivity[0] != w.resistivity)
        return false;
    // Boundary points are depths below the water surface: elevation 10 and bottom 4 must give z 6.
    // The comparison is exact, so one changed node makes it an ordinary boundary that has to be
    // written.
    for (int64_t k = 0; k < nodes; ++k)
        if (s.z[k] != double(w.elevation) - double(w.bottom_z[k])) return false;
    return true;
}

void Print_Water_Layer_Section(const Data_Set& ds, FILE* f, int width, int decimals)
{
    const Model_Grid& g = ds.Model_grid;
    const Underwater_Record& water = g.Underwater;
    // A mode of 0 or less means no water layer and no section. Mode 3 is the floating form, and
    // the other modes share the underwater form.
    if (water.mode <= 0) return;
    const bool floating = water.mode == 3;
    std::fprintf(f, "%s survey parameters\nResistivity of water layer\n%.5f\n",
                 floating ? "Floating electrodes" : "Underwater", water.resistivity);
    // The stars take width and decimals from the arguments, so callers can choose the precision;
    // Print_Topography_Sections asks for 12 and 3.
    std::fprintf(f, "Rectangular limits of water layer\n%*.*f,%*.*f,%*.*f,%*.*f\n", width, decimals,
                 file_x(ds, water.x1), width, decimals, file_y(ds, water.y1), width, decimals, file_x(ds, water.x2),
                 width, decimals, file_y(ds, water.y2));
    // Only the underwater forms keep the surface relative to the average elevation.
    std::fprintf(f, "Elevation of water surface\n%*.*f\n", width, decimals,
                 file_z(ds, double(water.elevation) + (floating ? 0.0 : double(g.Topography.average))));
    if (floating) {
        std::fprintf(f, "Water layer damping weight\n%.2f\nWater bottom elevation (x,y,z) at grid nodes\n",
                     water.damping_weight);
        // One line for each grid node, the same number that Is_Water_Bottom_Boundary expects. The
        // product is formed in 64 bits.
        for (int64_t k = 0; k < int64_t(g.ngridx) * g.ngridy; ++k)
            std::fprintf(f, "%*.*f %*.*f %*.*f\n", width, decimals, file_x(ds, water.bottom_x[k]), width, decimals,
                         file_y(ds, water.bottom_y[k]), width, decimals, file_z(ds, water.bottom_z[k]));
    } else {
        // Mode 2 writes 0 for exact; the other underwater modes write 1 for surface.
        std::fprintf(f, "Type of geometric factor (1=surface,0=exact)\n%d\n", water.mode == 2 ? 0 : 1);
    }
}

void Print_User_Depths(Data_Set& ds)
{
    const Model_Grid& g = ds.Model_grid;
    // Fewer than three depths count as none, and the section is left out altogether.
    if (g.user_defined_depths < 3) return;
    FILE* f = ds.output_stream;
    std::fprintf(f, "User defined depths to layers present\nNumber of layers\n%d\nDepth of layers\n",
                 g.user_defined_depths);
    for (int32_t i = 0; i < g.user_defined_depths; ++i)
        std::fprintf(f, "%3d %12.4f\n", i + 1, file_z(ds, g.user_depths[i]));
}

// Writes all that comes before the readings. output_stream must be open, as File_Save arranges.
// Optional parts appear only when their flag is set, so the order of the steps is the order of the
// file.
void Print_Grid_Header(Data_Set& ds)
{
    FILE* f = ds.output_stream;
    const Model_Grid& g = ds.Model_grid;
    std::fprintf(f, "%s\n", ds.main_title);
    // Begins_As_Grid_Header recognises a file by the title, this size line and the grid line. A
    // change to these texts must be made there and in the grid line File_Save passes.
    std::fprintf(f, "%d,%d\nNonuniform Grid\nX-location of grid lines\n", g.ngridx, g.ngridy);
    print_grid_lines(f, g.xgrid, g.ngridx, ds, true);
    std::fprintf(f, "Y-location of grid lines\n");
    print_grid_lines(f, g.ygrid, g.ngridy, ds, false);
    if (g.geofac_type > 0) std::fprintf(f, "Type of geometric factor\n%d\n", g.geofac_type);

    // Arrays 12 and 13 share one form, and resistance data are written as 13. Array 11 adds its
    // arrangement and data type, and vector data their own type line. Among the rest, 4 becomes 2
    // and 5 becomes 3, as in file_arrangement.
    if (ds.array == 12 || ds.array == 13)
        std::fprintf(f, "%d\n", ds.resistance == 1 ? 13 : ds.array);
    else if (vector_array(ds))
        std::fprintf(f, "11\n16\nType of measurements (Two component values=0, Apparent resistivity amplitude and "
                        "resistance ratio=1)\n%d\n",
                     ds.Vector_para.vector_data_type);
    else if (ds.array == 11)
        std::fprintf(f, "11\n%d\nType of data (0=Apparent Resistivity,1=Resistance)\n%d\n", file_arrangement(ds.array2),
                     ds.resistance);
    else
        std::fprintf(f, "%d\n", ds.array == 4 ? 2 : ds.array == 5 ? 3 : ds.array);

    if (g.tank.model == 1)
        std::fprintf(f,
                     "Tank Model\nBoundary positions\nx boundary positions (-x,+x)\n%.3f,%.3f\ny boundary positions "
                     "(-y,+y)\n%.3f,%.3f\nz boundary position\n%.3f\n",
                     file_x(ds, g.tank.x_low), file_x(ds, g.tank.x_high), file_y(ds, g.tank.y_low),
                     file_y(ds, g.tank.y_high), file_z(ds, g.tank.z_bottom));

    if (ds.num_point_elecs > 0) {
        std::fprintf(f, "Point Electrodes outside grid present\nNumber of point electrodes\n%d\n", ds.num_point_elecs);
        // The same test as in print_positions, so this section and the data rows agree on whether
        // z belongs to a buried survey.
        const bool buried = ds.num_subsurface_elecs > 0;
        if (buried) {
            std::fprintf(f, "Subsurface point electrodes present\n");
            if (ds.borehole_converted == 1)
                std::fprintf(f, "Borehole format converted to subsurface point electrodes\n");
        }
        std::fprintf(f, "Compressed format used for point electrodes coordinates\n");
        const float average = g.Topography.average;
        for (int32_t k = 0; k < ds.num_point_elecs; ++k) {
            const Point_Electrode& e = ds.point_elec[k];
            // Electrode heights are held relative to the average elevation, which is added before
            // scaling: zloc 1.5, average 10 and spxx 2 give 23.
            const double x = file_x(ds, e.xloc), y = file_y(ds, e.yloc), z = file_z(ds, e.zloc + average);
            const int d = Electrode_Decimals;
            // Buried electrodes get a fourth number, dloc, which is scaled but takes no average.
            if (buried)
                std::fprintf(f, "%4d %13.*f,%13.*f,%13.*f,%13.*f\n", k + 1, d, x, d, y, d, z, d, file_z(ds, e.dloc));
            else
                std::fprintf(f, "%4d %13.*f,%13.*f,%13.*f\n", k + 1, d, x, d, y, d, z);
        }
    }
    Print_User_Depths(ds);
    // The number of data rows. Time sections do not multiply it, because Print_Data puts all
    // sections of a reading into one row.
    std::fprintf(f, "%d\n", ds.mdata);

    const Data_IP& ip = ds.Data_ip;
    // An empty unit text is written as "-", so its line is not blank; the time unit below is
    // treated alike.
    if (ip.typeip > 0)
        std::fprintf(f, "IP present\n%s\n%s\n%9.4f,%9.4f\n", ip_quantity_name(ip),
                     ip.ip_unit_text[0] ? ip.ip_unit_text : "-", ip.ip_setting1, ip.ip_setting2);
    if (ds.ntime > 1) {
        std::fprintf(f,
                     "Time lapse data\nType of time lapse data (0=static,1=dynamic)\n%d\nNumber of time "
                     "sections\n%d\nTime unit\n%s\n",
                     ds.time_lapse_type, ds.ntime, ds.time_unit_text[0] ? ds.time_unit_text : "-");
        // Number of entries in the fixed time array. A section beyond it is written with time 0.00
        // instead of reading past the end.
        const int32_t room = static_cast<int32_t>(sizeof ds.time_series_time / sizeof ds.time_series_time[0]);
        // The first section gets no time line. Section 2 is entry 1 of the array.
        for (int32_t j = 2; j <= ds.ntime; ++j)
            std::fprintf(f, "Time series %d\n%.2f\n", j, j - 1 < room ? ds.time_series_time[j - 1] : 0.0f);
    }
    if (ds.data_error_present > 0)
        std::fprintf(f, "Error estimate for data present\nType of error estimate (0=same unit as data)\n%d\n",
                     ds.data_error_type);
}

// Writes one row per reading: electrode count where the array needs it, positions, the values of
// all time sections, then IP and geometric factor if present. The header has already announced
// which of these columns exist.
void Print_Data(Data_Set& ds)
{
    FILE* f = ds.output_stream;
    const bool vector0 = vector_array(ds) && ds.Vector_para.vector_data_type == 0;
    // Resistances and two-component vector values are divided by spxx to come back to file scale:
    // with spxx 5, a held 50 is written as 10. Other data keep factor 1.
    const float factor = (ds.resistance == 1 || vector0) ? static_cast<float>(1.0 / ds.spxx) : 1.0f;
    const bool count_first = ds.array == 11 || ds.array == 12 || ds.array == 13;
    for (int32_t i = 0; i < ds.mdata; ++i) {
        const Data_Point& d = ds.data_point[i];
        if (count_first) std::fprintf(f, "%1d ", d.num_elec);
        print_positions(ds, f, d);
        // An ntime of 0 still means one set of values, so the loop runs at least once.
        for (int64_t j = 0; j < std::max(ds.ntime, 1); ++j) print_values(ds, f, i + j * ds.mdata, factor);
        if (ds.Data_ip.typeip > 0) print_ip(ds, f, i);
        // This column belongs to geometric factor type 2 only. With spxx 5 and gfac 0.5 it holds
        // 10.000; a gfac of 0 is written as 0 to avoid the division.
        if (ds.Model_grid.geofac_type == 2) std::fprintf(f, "%12.3f ", d.gfac != 0 ? ds.spxx / d.gfac : 0.0);
        std::fputc('\n', f);
    }
}

// Writes the optional sections that follow the data rows: topography, fixed regions, water layer,
// sharp boundaries and global coordinates. Absent ones leave no trace in the file.
void Print_Topography_Sections(Data_Set& ds)
{
    FILE* f = ds.output_stream;
    const Model_Grid& g = ds.Model_grid;
    const Topography_Record& topo = g.Topography;
    if (topo.type > 0 && topo.num_points > 0) {
        std::fprintf(f,
                     "Topography present\n%d\nTopography in unstructured list\nNumber of topography data "
                     "points\n%d\nTopography data points (index,x,y,z)\n",
                     topo.type, topo.num_points);
        // Points are numbered from 1, and the average taken out of the heights is added back
        // before scaling.
        for (int32_t k = 0; k < topo.num_points; ++k)
            std::fprintf(f, "%4d %12.3f %12.3f %12.3f\n", k + 1, file_x(ds, topo.x[k]), file_y(ds, topo.y[k]),
                         file_z(ds, topo.z[k] + topo.average));
    }

    const Fix_Regions& fix = ds.Fix_regions;
    if (fix.nfix > 0) {
        std::fprintf(f, "FIXED REGIONS\n%d\n", fix.nfix);
        for (int32_t r = 0; r < fix.nfix; ++r) {
            std::fprintf(f, "R\n");
            // Each region is stored as two corner points in a row: region r uses entries 2r and 2r
            // + 1, so the third region has 4 and 5.
            for (int c = 0; c < 2; ++c)
                std::fprintf(f, "%12.3f  %12.3f  %12.3f\n", file_x(ds, fix.x[2 * r + c]), file_y(ds, fix.y[2 * r + c]),
                             file_z(ds, fix.z[2 * r + c]));
            // The IP line exists only in a survey with IP data, so the number of lines per region
            // depends on the header written earlier.
            if (ds.Data_ip.typeip > 0)
                std::fprintf(f, "%.3f\n%.1f\n%.1f\n", fix.resistivity[r], fix.ip[r] * 1000.0f, fix.weight[r]);
            else
                std::fprintf(f, "%.3f\n%.1f\n", fix.resistivity[r], fix.weight[r]);
        }
    }

    const bool floating = g.Underwater.mode == 3;
    Print_Water_Layer_Section(ds, f, 12, 3);

    // The water bottom of a floating survey comes back from its own section; written as a
    // sharp boundary as well it would be read as one, with the group weight limited.
    const Sharp_Boundary& sharp = ds.Sharp_boundary;
    // One region has no boundary to write. A floating survey's boundary is left out only while it
    // still equals the water bottom; an edited one is written.
    if (sharp.nregions > 1 && !(floating && Is_Water_Bottom_Boundary(ds))) {
        std::fprintf(f, "%s\nNumber of boundaries\n%d\n",
                     sharp.variable_boundary == 1 ? "Variable sharp boundary present" : "Sharp layers present",
                     sharp.nregions - 1);
        // The points of all boundaries lie one after another, so this index runs on and is not
        // reset. With 5 and 7 points, the second boundary uses entries 5 to 11.
        int64_t offset = 0;
        for (int32_t k = 0; k < sharp.nregions - 1; ++k) {
            std::fprintf(f, "Boundary %d parameters\nBoundary type\nLayer\nGroup weight\n%.1f\n", k + 1,
                         sharp.group_weight[k]);
            // The fix flag and resistivity belong to the region above boundary k, so the last
            // region, which has no boundary below it, is handled after the loop.
            if (sharp.group_fix > 0)
                std::fprintf(f, "Fix resistivity of model cells above boundary (0=No.1=Yes)\n%d\nResistivity value\n%.3f\n",
                             sharp.fix[k], sharp.resistivity[k]);
            std::fprintf(f, "Number of points on boundary\n%d\nx and y and z coordinates of points\n", sharp.npoints[k]);
            for (int32_t p = 0; p < sharp.npoints[k]; ++p, ++offset)
                std::fprintf(f, "%12.3f,%12.3f,%12.3f\n", file_x(ds, sharp.x[offset]), file_y(ds, sharp.y[offset]),
                             file_z(ds, sharp.z[offset]));
        }
        const int32_t last = sharp.nregions - 1;
        // The last region gets its lines only when it is fixed; a free one is simply not
        // mentioned.
        if (sharp.fix[last] == 1)
            std::fprintf(f, "Fix resistivity of last region (0 or 1)\n%d\nGroup weight\n%.2f\nResistivity of region\n%.2f\n",
                         1, sharp.group_weight[last], sharp.resistivity[last]);
    }

    const Global_Coordinates& global = ds.Global_coordinates;
    if (global.present == 1 && global.npoints > 0) {
        std::fprintf(f,
                     "Global coordinates information present\nType of global coordinates information "
                     "(0=point-to-point)\n%d\n",
                     global.type);
        if (global.type == 0) {
            // These pairs are written as stored, without the scale and origin that file_x and
            // file_y apply.
            std::fprintf(f, "Number of points\n%d\n              Local x-y                     Global x-y\n",
                         global.npoints);
            for (int32_t k = 0; k < global.npoints && k < 8; ++k)
                std::fprintf(f, "%14.4f,%14.4f   %14.4f,%14.4f\n", global.local_x[k], global.local_y[k],
                             global.global_x[k], global.global_y[k]);
        }
    }
}

double As_Written(double value, int decimals)
{
    // The largest double has 309 digits before the point, so about 200 decimals still fit.
    char text[512];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return std::strtod(text, nullptr);
}

// Tells whether a file starts like one written by Print_Grid_Header, or is a cut-off beginning of
// one. File_Save hands it to Replace_File as the test for leftovers. A file that cannot be opened
// gives false.
bool Begins_As_Grid_Header(const char* path, const char* grid_line)
{
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    // The title, the grid size and the grid line: a file cut anywhere holds a beginning of them.
    const size_t title_room = 4 * Path_Capacity;
    // Room for the longest title expected, the size line and the grid line; the string then
    // shrinks to what was really read.
    std::string start(title_room + 64 + std::strlen(grid_line), '\0');
    start.resize(std::fread(start.data(), 1, start.size(), f));
    std::fclose(f);
    const size_t title_end = start.find('\n');
    // Without a line end the text can only be a cut title, so it must be shorter than the title
    // room. An empty file passes as well.
    if (title_end == std::string::npos) return start.size() < title_room; // the title, cut
    const size_t size_at = title_end + 1;
    const size_t size_end = start.find('\n', size_at);
    const std::string size = start.substr(size_at, size_end == std::string::npos ? std::string::npos : size_end - size_at);
    // "%d,%d", or a beginning of it when the file ends inside it.
    const size_t comma = size.find(',');
    // Accepts digits with an optional minus sign. When whole is set at least one digit is needed;
    // otherwise an empty text or a lone minus passes, as a number cut short.
    auto number = [](const std::string& text, bool whole) {
        const size_t digits_at = !text.empty() && text[0] == '-' ? 1 : 0;
        return (text.size() > digits_at || !whole) &&
               text.find_first_not_of("0123456789", digits_at) == std::string::npos;
    };
    const bool cut = size_end == std::string::npos;
    // "21,15" passes with or without a line end. "21" and "21," pass only where the file stops
    // there; followed by a line end they are refused.
    const bool size_ok = comma == std::string::npos ? cut && number(size, false)
                                                    : number(size.substr(0, comma), true) &&
                                                              number(size.substr(comma + 1), !cut);
    if (!size_ok) return false;
    // The file ends inside the size line and has matched so far, so there is no grid line to
    // check.
    if (cut) return true;
    const std::string rest = start.substr(size_end + 1);
    // Compares only as much of the grid line as the file holds, so a file ending in "Nonuni", or
    // right after the size line, still passes.
    const size_t n = std::min(rest.size(), std::strlen(grid_line));
    return rest.compare(0, n, grid_line, n) == 0;
}

// Runs the print functions inside the callback that Replace_File calls with the open stream, and
// turns its result into a message and a return code.
int32_t Data_Set::File_Save(char* path, Window* owner, bool replace_link)
{
    // Changes the caller's own buffer, so after the call path names the file actually written.
    change_extension(path, ".dat");
    const Link_Handling links = replace_link ? Link_Handling::Replace_Link : Link_Handling::Follow_Link;
    const Replace_Result result = Replace_File(path, [this](FILE* f) {
        // The print methods take their stream from this member, so it must be set before the first
        // of them runs.
        output_stream = f;
        Print_Grid_Header(*this);
        Print_Data(*this);
        Print_Topography_Sections(*this);
        // The closing block must come after the optional sections.
        std::fprintf(f, "0\n0\n0\n0\n0\n\n\n");
        // The callback reports no error of its own; a write that failed shows up as Not_Written.
        return true;
    }, [](const char* leftover) { return Begins_As_Grid_Header(leftover, "Nonuniform Grid\n"); }, links);
    // The stream belonged to Replace_File, so the member is cleared on success and failure alike
    // and no later print can use it.
    output_stream = nullptr;
    if (result == Replace_Result::Not_Created) {
        char text[Path_Capacity + 40];
        std::snprintf(text, sizeof text, "Cannot create the file\n%s", path);
        Message_Box(owner, text, "Message", Box_Ok);
        return 1;
    }
    if (result == Replace_Result::Not_Written) {
        // The fixed words take 50 characters, so the extra 60 leave room for them and the
        // terminating zero beside a full-length path.
        char text[Path_Capacity + 60];
        std::snprintf(text, sizeof text, "Error in writing the file\n%s\nThe file was not saved.", path);
        Message_Box(owner, text, "Message", Box_Ok);
        return 1;
    }
    return 0;
}
