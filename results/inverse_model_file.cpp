// The inverse-model file: creation, header and iteration sections; see inverse_model_file.h.
//
// The header is what the survey-data readers parse back (Part of the reader's contract: the
// captions, their order and the number formats), followed by the model-grid sections and the
// starting misfit. A list of calculated values goes in rows of 10; a row of model blocks
// wraps after 21 values. The IP misfit of the header is a root-mean-square over every point
// and series whatever the data norm; that of an iteration follows the IP data norm and is
// divided by the number of data points even when only the valid IP values are listed.
#include "results/inverse_model_file.h"

#include "core/file_names.h"
#include "core/number_text.h"
#include "core/progress.h"
#include "core/system_config.h"
#include "data/survey_readers.h"
#include "forward/data_misfit.h"
#include "results/data_file_writer.h"
#include "results/inverse_model_work_file.h"

#include "platform/message_box.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Codes 4 and 5 share the file codes of 2 and 3, so a model file cannot tell 4 from 2 or 5 from 3
// when it is read back. The rest of the writer must therefore keep testing ds.array itself and
// never this result. print_header applies the same mapping to ds.array2.
int32_t written_array_code(int32_t code) { return code == 4 ? 2 : code == 5 ? 3 : code; }

// The test looks at array2 alone, while print_header writes that code and its measurement type
// only under array 11. A data set with array2 at 16 and another array would get the vector columns
// without the header lines that announce them.
bool vector_array(const Data_Set& ds) { return ds.array2 == 16; }

// Elements 17 and 18 of a calculated vector-array record: the apparent-resistivity ratio
// and the IP ratio.
float calculated_ratio(const Data_Set& ds, int32_t i) { return ds.vector_datum[i].ratio_calc; }
float calculated_ip_ratio(const Data_Set& ds, int32_t i) { return ds.vector_datum[i].ratio_ip_calc; }

// The direction misfit of vector data as it is, and the weight between it and the weighted
// figure of the misfit line (which falls to 0 when the weight does), kept by iteration (0 the
// starting model) for the summary: a line of its own inside a section would end the iteration
// sections there for the readers of the file's first layout.
void keep_unweighted_direction_misfit(Data_Set& ds, int32_t n)
{
    // An iteration number outside the history arrays is dropped without an error. The model file
    // still gets its section; only the summary loses these two figures.
    if (n < 0 || n >= Data_Set::Iteration_History_Capacity) return;
    ds.rms_direc_unweighted_iter[n] = ds.LS_method.rms_direc_unweighted;
    ds.rms_direc_weight_iter[n] = ds.LS_method.rms_direc_weight;
}

// Values in rows of 10: a line break after every tenth value and after a short last line.
class Rows_Of_Ten {
public:
    // The stream is borrowed: the class neither opens nor closes it. The caller prints a value,
    // then calls Next, and calls End once after the last one. For 23 values the breaks fall after
    // 10, 20 and 23.
    explicit Rows_Of_Ten(FILE* f) : f(f) {}
    void Next()
    {
        // The count is raised before the test, so it holds the number of values already printed
        // and the first break comes after the tenth value, not before it.
        if (++count % 10 == 0) std::fputc('\n', f);
    }
    void End()
    {
        // With 20 values the last break has already been written by Next, and with none there is
        // no line to close. In both cases the remainder is 0 and nothing is added, so no blank
        // line gets between a list and the caption after it.
        if (count % 10 != 0) std::fputc('\n', f);
    }

private:
    FILE* f;
    int64_t count = 0;
};

// Writes the caption, then the lines as file positions: scaled by the unit first and shifted by
// the origin afterwards. With a unit of 2 and an origin of 100, a stored 2.5 is written as
// 105.0000. The caller passes the origin of the axis concerned, since x and y have different ones.
void print_grid_lines(FILE* f, const char* caption, const double* lines, int32_t n, double unit, double origin)
{
    std::fputs(caption, f);
    Rows_Of_Ten rows(f);
    for (int32_t i = 0; i < n; ++i) {
        // The sum is formed in double and narrowed to float only for printing, so a large origin
        // leaves about seven significant digits in the text, whatever the four decimals suggest.
        std::fprintf(f, "%12.4f ", static_cast<float>(lines[i] * unit + origin));
        rows.Next();
    }
    rows.End();
}

// The captions decide how many columns follow: with buried electrodes a line has a depth as fourth
// coordinate, without them it ends at z. The caption and the format must therefore change
// together. Electrodes are numbered from 1 in the file and from 0 in point_elec.
void print_point_electrodes(const Data_Set& ds, FILE* f)
{
    const float average = ds.Model_grid.Topography.average;
    const bool buried = ds.num_subsurface_elecs > 0;
    std::fprintf(f, "Point Electrodes outside grid present\nNumber of point electrodes\n%d\n", ds.num_point_elecs);
    if (buried) {
        std::fprintf(f, "Subsurface point electrodes present\n");
        if (ds.borehole_converted == 1) std::fprintf(f, "Borehole format converted to subsurface point electrodes\n");
    }
    std::fprintf(f, "Compressed format used for point electrodes coordinates\n");
    for (int32_t k = 0; k < ds.num_point_elecs; ++k) {
        const Point_Electrode& e = ds.point_elec[k];
        const double x = Restore_X_Position(ds, e.xloc), y = Restore_Y_Position(ds, e.yloc);
        // Heights are held relative to the average topography and in grid units, so the average is
        // added back before scaling. With zloc 1.5, an average of 10 and spxx 2, z is written as
        // 23. print_topography_grid restores its heights in the same way.
        const double z = (double(e.zloc) + average) * ds.spxx;
        if (buried)
            std::fprintf(f, "%5d %13.4f,%13.4f,%13.4f,%13.4f\n", k + 1, x, y, z, Restore_Z_Distance(ds, e.dloc));
        else
            std::fprintf(f, "%5d %13.4f,%13.4f,%13.4f\n", k + 1, x, y, z);
    }
}

// Called for more than one time section. The first section is the reference and gets no interval,
// so ntime sections give ntime - 1 pairs of caption and value: four sections give the first,
// second and third captions.
void print_time_lapse_header(const Data_Set& ds, FILE* f)
{
    std::fprintf(f,
                 "Time lapse data\nType of time lapse data (0=static,1=dynamic)\n%d\nNumber of time sections\n%d\n"
                 "Time unit\n%s\n",
                 ds.time_lapse_type, ds.ntime, ds.time_unit_text);
    static const char* const first_three[] = {"First time section interval\n", "Second time section interval\n",
                                              "Third time section interval\n"};
    // Number of elements in time_series_time, taken from the array itself so that it follows a
    // change of its size.
    const int32_t room = static_cast<int32_t>(sizeof ds.time_series_time / sizeof ds.time_series_time[0]);
    for (int32_t j = 1; j < ds.ntime; ++j) {
        if (j <= 3)
            std::fputs(first_three[j - 1], f);
        else if (j <= 9)
            std::fprintf(f, "%1dth time section interval\n", j);
        else
            std::fprintf(f, "%2dth time section interval\n", j);
        // A section beyond the end of the time array gets 0.00 rather than no line, so the number
        // of intervals still agrees with the number of sections written above.
        std::fprintf(f, "%.2f\n", j < room ? ds.time_series_time[j] : 0.0f);
    }
}

// The electrode positions that open a data line.
void print_data_positions(const Data_Set& ds, FILE* f, const Data_Point& d)
{
    // One electrode in file units. All four are converted at the start, also those the layout
    // below leaves out; which of them count for this point is decided by num_elec or by the array
    // code.
    struct Xyz {
        double x, y, z;
    };
    const Xyz c1{Restore_X_Position(ds, d.xc1), Restore_Y_Position(ds, d.yc1), Restore_Z_Distance(ds, d.zc1)};
    const Xyz c2{Restore_X_Position(ds, d.xc2), Restore_Y_Position(ds, d.yc2), Restore_Z_Distance(ds, d.zc2)};
    const Xyz p1{Restore_X_Position(ds, d.xp1), Restore_Y_Position(ds, d.yp1), Restore_Z_Distance(ds, d.zp1)};
    const Xyz p2{Restore_X_Position(ds, d.xp2), Restore_Y_Position(ds, d.yp2), Restore_Z_Distance(ds, d.zp2)};
    const bool series = ds.ntime > 1;
    // This form takes precedence over the layouts by array code. It is used for any survey with
    // subsurface electrodes and also for a time series with array 12, even when
    // num_subsurface_elecs is 0.
    if (ds.num_subsurface_elecs > 0 || (series && ds.array == 12)) {
        // Buried electrodes: x, y and depth of each electrode in turn.
        const Xyz* e[4];
        // The electrode count opens the line because it tells how many triples follow: 2 gives C1
        // and P1, 3 gives C1, P1 and P2, and other counts give C1, C2, P1 and P2. The number of
        // triples is n, while the number printed is d.num_elec, so the two have to agree for the
        // line to be read back.
        int32_t n = 0;
        e[n++] = &c1;
        if (d.num_elec != 2 && d.num_elec != 3) e[n++] = &c2;
        e[n++] = &p1;
        if (d.num_elec != 2) e[n++] = &p2;
        std::fprintf(f, "%d", d.num_elec);
        for (int32_t k = 0; k < n; ++k) std::fprintf(f, " %13.4f,%13.4f,%13.4f", e[k]->x, e[k]->y, e[k]->z);
        if (!series) std::fputc(' ', f);
        return;
    }
    switch (ds.array) {
    // Three electrodes: the second current electrode is left out, and no count is written because
    // the array code in the header fixes the layout.
    case 6:
        std::fprintf(f, "%13.4f,%13.4f %13.4f,%13.4f %13.4f,%13.4f ", c1.x, c1.y, p1.x, p1.y, p2.x, p2.y);
        break;
    case 1:
    case 5:
    case 7:
    case 8:
        std::fprintf(f, "%13.4f,%13.4f %13.4f,%13.4f %13.4f,%13.4f %13.4f,%13.4f ", c1.x, c1.y, c2.x, c2.y, p1.x,
                     p1.y, p2.x, p2.y);
        break;
    // Under this code the number of electrodes may differ from point to point, so it is written
    // first. C2 appears only with 4 electrodes and P2 with more than 2, the same choice as in the
    // buried form but without depths.
    case 11:
        std::fprintf(f, "%d %13.4f,%13.4f ", d.num_elec, c1.x, c1.y);
        if (d.num_elec == 4) std::fprintf(f, "%13.4f,%13.4f ", c2.x, c2.y);
        std::fprintf(f, "%13.4f,%13.4f ", p1.x, p1.y);
        if (d.num_elec > 2) std::fprintf(f, "%13.4f,%13.4f ", p2.x, p2.y);
        break;
    // The remaining codes are written with one current and one potential electrode; C2 and P2 do
    // not reach the file. A new array with more electrodes needs its own case here.
    default:
        std::fprintf(f, "%13.4f,%13.4f %13.4f,%13.4f ", c1.x, c1.y, p1.x, p1.y);
        break;
    }
}

// The data lines; returns the sum of the squared IP differences (observed less calculated,
// data units) over every point and series.
double print_data_lines(const Data_Set& ds, FILE* f)
{
    const bool errors = ds.data_error_present > 0;
    const bool ip = ds.Data_ip.typeip > 0;
    const Data_IP& q = ds.Data_ip;
    const float unit = static_cast<float>(ds.spxx);
    // Resistances are held multiplied by the grid unit, so the unit is divided out before writing:
    // a held 50 with spxx 2 is written as 25. Apparent resistivities are written as they are.
    // print_calculated_values does the same for the calculated side, which keeps the two
    // comparable.
    auto observed = [&](const Data_Point& d) { return ds.appres_inv == 1 ? d.value / unit : d.value; };
    double ip_sum = 0;
    for (int32_t j = 0; j < ds.mdata; ++j) {
        const Data_Point& d = ds.data_point[j];
        print_data_positions(ds, f, d);
        // A time-lapse line has the positions once, then the resistivity of every series, then the
        // IP of every series, each value followed by its error if there are errors. Two series
        // with both give r1 e1 r2 e2 ip1 e1 ip2 e2.
        if (ds.ntime > 1) {
            for (int32_t t = 0; t < ds.ntime; ++t) {
                // The series lie one after another in blocks of mdata points: with 100 points,
                // point 5 of series 2 (both from 0) is element 205. The 64-bit product keeps a
                // large survey with many series from overflowing.
                const Data_Point& s = ds.data_point[j + int64_t(t) * ds.mdata];
                print_float_adaptive(f, observed(s));
                if (errors) print_float_adaptive(f, s.value_err);
            }
            if (ip)
                for (int32_t t = 0; t < ds.ntime; ++t) {
                    const int64_t r = j + int64_t(t) * ds.mdata;
                    const Data_Point& s = ds.data_point[r];
                    const float o = convert_ip_to_data(q, s.ip, s.value);
                    std::fprintf(f, "  %8.3f", o);
                    if (errors) print_float_adaptive(f, convert_ip_to_data(q, s.ip_err, s.value));
                    // The observed IP is converted with the observed resistivity and the
                    // calculated IP with the calculated one, since the conversion takes the
                    // resistivity as an argument. Swapping them would mix the two sides in the
                    // misfit.
                    const double diff = double(o) - convert_ip_to_data(q, ds.ipm[r], ds.rm[r]);
                    ip_sum += diff * diff;
                }
            std::fputc('\n', f);
            // The vector columns below belong to single surveys; a time-lapse line ends here.
            continue;
        }
        const bool vector = vector_array(ds);
        if (vector) std::fprintf(f, "%13.4f,%13.4f ", Restore_X_Position(ds, d.xp3), Restore_Y_Position(ds, d.yp3));
        // Measurement type 2 adds the two components ahead of the amplitude and ratio columns, and
        // again ahead of the IP columns below. The type is written in the header, which is how a
        // reader knows that these columns exist.
        if (vector && ds.Vector_para.vector_data_type == 2) {
            print_float_adaptive(f, d.comp1 / unit);
            if (errors) print_float_adaptive(f, d.comp1_err / unit);
            print_float_adaptive(f, d.comp2 / unit);
            if (errors) print_float_adaptive(f, d.comp2_err / unit);
        }
        print_float_adaptive(f, observed(d));
        if (errors) print_float_adaptive(f, d.value_err);
        if (vector) {
            print_float_adaptive(f, d.ratio);
            if (errors) print_float_adaptive(f, d.ratio_err);
        }
        if (ip) {
            if (vector && ds.Vector_para.vector_data_type == 2) {
                // The component IP values do not go through convert_ip_to_data: they are
                // multiplied by 1000, so that 0.0125 is written as 12.500.
                std::fprintf(f, "%8.3f ", d.comp1_ip * 1000.0f);
                if (errors) std::fprintf(f, "%8.3f ", d.comp1_ip_err * 1000.0f);
                std::fprintf(f, "%8.3f ", d.comp2_ip * 1000.0f);
                if (errors) std::fprintf(f, "%8.3f ", d.comp2_ip_err * 1000.0f);
            }
            const float o = convert_ip_to_data(q, d.ip, d.value);
            std::fprintf(f, "  %8.3f", o);
            if (errors) print_float_adaptive(f, convert_ip_to_data(q, d.ip_err, d.value));
            if (vector) {
                std::fprintf(f, "  %8.5f", d.ratio_ip);
                if (errors) print_float_adaptive(f, convert_ip_to_data(q, d.ratio_ip_err, d.ratio_ip));
            }
            const double diff = double(o) - convert_ip_to_data(q, ds.ipm[j], ds.rm[j]);
            ip_sum += diff * diff;
        }
        std::fputc('\n', f);
    }
    return ip_sum;
}

// Writes one height for each grid node, row by row in y with x running fastest, which is the order
// of topoelec. Each y row begins on a new line.
void print_topography_grid(const Data_Set& ds, FILE* f)
{
    const Model_Grid& g = ds.Model_grid;
    std::fprintf(f, "Topography\n%d\n", g.Topography.type);
    for (int32_t j = 0; j < g.ngridy; ++j) {
        for (int32_t i = 0; i < g.ngridx; ++i) {
            const int64_t k = int64_t(j) * g.ngridx + i;
            const float v = static_cast<float>((double(g.Topography.topoelec[k]) + g.Topography.average) * ds.spxx);
            const float a = std::fabs(v);
            // The decimals shrink as the height grows, so that common heights keep to the
            // seven-character column: 5.25 is written as 5.2500, 12.5 as 12.50 and 250 as 250.0.
            // The choice uses the magnitude, so negative heights follow the same steps.
            std::fprintf(f, a >= 100.0f ? "%7.1f " : a >= 10.0f ? "%7.2f " : "%7.4f ", v);
            // Long rows wrap after 20 values. The last node of a row is exempt because the break
            // after the loop closes it: 40 nodes give two full lines and no blank one.
            if ((i + 1) % 20 == 0 && i != g.ngridx - 1) std::fputc('\n', f);
        }
        std::fputc('\n', f);
    }
}

// The optional sections come first, each opened by its own caption, and the layer count and depths
// close the list without a caption. A reader finds those last numbers by their place, so a new
// section has to go before them.
void print_model_grid_sections(const Data_Set& ds, FILE* f)
{
    const Model_Grid& g = ds.Model_grid;
    const Fix_Regions& fix = ds.Fix_regions;
    if (fix.nfix > 0) {
        std::fprintf(f, "FIXED REGIONS\n%d\n", fix.nfix);
        for (int32_t r = 0; r < fix.nfix; ++r) {
            std::fprintf(f, "R\n");
            // The two opposite corners of region r sit at 2r and 2r + 1 in the coordinate arrays,
            // so region 1 uses elements 2 and 3.
            for (int32_t c = 0; c < 2; ++c)
                std::fprintf(f, "%14.4f  %14.4f  %14.4f\n", Restore_X_Position(ds, fix.x[2 * r + c]), Restore_Y_Position(ds, fix.y[2 * r + c]),
                             Restore_Z_Distance(ds, fix.z[2 * r + c]));
            // The IP line exists only when the data set has IP. A region thus takes two or three
            // lines after its corners, and a reader depends on the IP section of the header to
            // know which.
            if (ds.Data_ip.typeip != 0)
                std::fprintf(f, "%.3f\n%.1f\n%.1f\n", fix.resistivity[r], fix.ip[r] * 1000.0f, fix.weight[r]);
            else
                std::fprintf(f, "%.3f\n%.1f\n", fix.resistivity[r], fix.weight[r]);
        }
    }

    // A floating survey keeps its own section (an underwater one would be refused without
    // topography when the file is read back), and its water bottom is not a boundary too.
    Print_Water_Layer_Section(ds, f, 14, 4);

    // nregions counts the regions between boundaries, so there is one boundary fewer: 3 regions
    // give 2 boundaries, and 1 region gives no section at all.
    const Sharp_Boundary& s = ds.Sharp_boundary;
    if (s.nregions > 1 && !(g.Underwater.mode == 3 && Is_Water_Bottom_Boundary(ds))) {
        std::fprintf(f, "Sharp layers present\nNumber of boundaries\n%d\n", s.nregions - 1);
        // The points of all boundaries are stored end to end, so the offset is not reset between
        // them. With 10 and 12 points, the second boundary reads elements 10 to 21.
        int64_t offset = 0;
        for (int32_t k = 0; k < s.nregions - 1; ++k) {
            std::fprintf(f, "Boundary %d parameters\nBoundary type\nLayer\nGroup weight\n%.1f\n", k + 1,
                         s.group_weight[k]);
            if (s.group_fix > 0)
                std::fprintf(f, "Fix resistivity of model cells above boundary (0=No.1=Yes)\n%d\nResistivity value\n%.3f\n",
                             s.fix[k], s.resistivity[k]);
            std::fprintf(f, "Number of points on boundary\n%d\nx and y and z coordinates of points\n", s.npoints[k]);
            for (int32_t p = 0; p < s.npoints[k]; ++p, ++offset)
                std::fprintf(f, "%14.4f,%14.4f,%14.4f\n", Restore_X_Position(ds, s.x[offset]), Restore_Y_Position(ds, s.y[offset]),
                             Restore_Z_Distance(ds, s.z[offset]));
        }
    }

    const Global_Coordinates& gc = ds.Global_coordinates;
    // Both the local and the global coordinates are written as stored, without the Restore
    // functions used elsewhere. With a type other than 0 just the type is written and no point
    // list follows.
    if (gc.present == 1) {
        std::fprintf(f, "Global coordinates information present\n");
        std::fprintf(f, "Type of global coordinates information (0=point-to-point)\n%d\n", gc.type);
        if (gc.type == 0) {
            std::fprintf(f, "Number of points\n%d\n              Local x-y                     Global x-y\n",
                         gc.npoints);
            for (int32_t k = 0; k < gc.npoints; ++k)
                std::fprintf(f, "%14.4f,%14.4f   %14.4f,%14.4f\n", gc.local_x[k], gc.local_y[k], gc.global_x[k],
                             gc.global_y[k]);
        }
    }

    std::fprintf(f, "%d\n", g.nlayers);
    // There is one depth more than there are layers, from the top of the first layer to the bottom
    // of the last. The extra pass of the loop writes that bottom depth and ends the line, so
    // zdepth needs nlayers + 1 elements.
    for (int32_t l = 0; l <= g.nlayers; ++l)
        std::fprintf(f, l < g.nlayers ? "%14.6f " : "%14.6f\n", Restore_Z_Distance(ds, g.zdepth[l]));
}

// Writes everything that comes before the first iteration. f must be the same stream as
// ds.output_stream, because Print_User_Depths and Print_Blocks_Coordinates write to the latter in
// between; Print_Model sets it before the call. *ip_misfit is changed only when the data set has
// IP.
void print_header(Data_Set& ds, FILE* f, float rmslog, float* ip_misfit)
{
    const Model_Grid& g = ds.Model_grid;
    const Data_IP& ip = ds.Data_ip;
    const LS_Method& ls = ds.LS_method;
    std::fprintf(f, "%s\n", ds.main_title);
    std::fprintf(f, "%d,%d\nNonuniform grid\n", g.ngridx, g.ngridy);
    print_grid_lines(f, "X location of grid-lines\n", g.xgrid, g.ngridx, ds.spxx, ds.x_origin);
    print_grid_lines(f, "Y location of grid-lines\n", g.ygrid, g.ngridy, ds.spxx, ds.y_origin);
    std::fprintf(f, "%d\n", written_array_code(ds.array));
    // Array 11 needs a second code to say what the data are. For 16 the measurement type follows
    // it; for other codes the line tells whether the values are apparent resistivities or
    // resistances, and this has to match the division by the unit in print_data_lines.
    if (ds.array == 11) {
        if (ds.array2 == 16) {
            std::fprintf(f, "%d\n", 16);
            std::fprintf(f,
                         "Type of measurement (Two component=0,Amplitude and ratio=1,Two component plus Amplitude "
                         "and ratio=2)\n%d\n",
                         ds.Vector_para.vector_data_type);
        } else {
            std::fprintf(f, "%d\n", written_array_code(ds.array2));
            std::fprintf(f, "Type of data (0=apparent resistivity,1=resistance)\n");
            std::fprintf(f, ds.appres_inv == 1 ? "1\n" : "0\n");
        }
    }
    if (g.tank.model == 1)
        std::fprintf(f,
                     "Tank Model\nBoundary positions\nx boundary positions (-x,+x)\n%.3f,%.3f\ny boundary positions "
                     "(-y,+y)\n%.3f,%.3f\nz boundary position\n%.3f\n",
                     Restore_X_Position(ds, g.tank.x_low), Restore_X_Position(ds, g.tank.x_high),
                     Restore_Y_Position(ds, g.tank.y_low), Restore_Y_Position(ds, g.tank.y_high),
                     Restore_Z_Distance(ds, g.tank.z_bottom));
    if (ds.num_point_elecs > 0) print_point_electrodes(ds, f);
    Print_User_Depths(ds);
    std::fprintf(f, "%d\n", ds.mdata);
    if (ip.typeip > 0) {
        std::fprintf(f, "IP present\n");
        // Chargeability is the fallback: type 1 and any positive type not named here are written
        // under that caption.
        std::fputs(ip.typeip == 3   ? "Percent Frequency Effect\n"
                   : ip.typeip == 2 ? "Metal factor\n"
                   : ip.typeip == 4 ? "Phase angle\n"
                                    : "Chargeability\n",
                   f);
        std::fprintf(f, "%s\n", ip.ip_unit_text);
        std::fprintf(f, "%.4f  %.4f\n", ip.ip_setting1, ip.ip_setting2);
    }
    if (ds.ntime > 1) print_time_lapse_header(ds, f);
    if (ds.data_error_present > 0)
        std::fprintf(f, "Error estimate for data present\nType of error estimate (0=same unit as data)\n%d\n",
                     ds.data_error_type);
    const double ip_sum = print_data_lines(ds, f);
    if (g.Topography.type > 0) print_topography_grid(ds, f);
    print_model_grid_sections(ds, f);
    Print_Blocks_Coordinates(ds);

    float misfit = 0;
    if (ip.typeip > 0) {
        // All series are counted, and a single survey with ntime 0 counts as one. With 100 points,
        // 2 series and a sum of 800, the misfit is sqrt(800 / 200) = 2. The product is formed in
        // double, and an empty data set gives 0 instead of a division by zero.
        const double count = double(std::max(ds.ntime, 1)) * ds.mdata;
        misfit = count > 0 ? static_cast<float>(std::sqrt(ip_sum / count)) : 0.0f;
    }
    // The caption warns a reader that each misfit line now holds three figures: total, amplitude
    // and direction. These are written unscaled, while the single figure of the other branches is
    // a percentage: an rmslog of 0.05 is written there as 5.000.
    if (ls.vector_use_direction_component == 1) {
        std::fprintf(f, "Direction component used in vector array inversion\n");
        if (ip.typeip > 0) {
            std::fprintf(f, "%8.5f,%8.5f,%8.5f\n", ls.rms_tot, ls.rms_ampl, ls.rms_direc);
            std::fprintf(f, "%8.5f,%8.5f,%8.5f\n", ls.rms_ip_tot, ls.rms_ip_ampl, ls.rms_ip_direc);
        } else {
            std::fprintf(f, "%8.5f,%8.5f,%8.5f\n", rmslog, ls.rms_ampl, ls.rms_direc);
        }
        // The header stands for the starting model, hence iteration 0; print_iteration passes the
        // current iteration number.
        keep_unweighted_direction_misfit(ds, 0);
    } else if (ip.typeip > 0) {
        std::fprintf(f, "%8.3f\n%8.3f\n", rmslog * 100.0f, misfit);
    } else {
        std::fprintf(f, "%8.3f\n", rmslog * 100.0f);
    }
    if (ip.typeip > 0 && ds.num_valid_ip != ds.mdata)
        std::fprintf(f, "Invalid IP data points present\nNumber of valid IP data points\n%d\n", ds.num_valid_ip);
    if (ip.typeip > 0) *ip_misfit = misfit;
}

// One layer-by-layer model of nmodel_blocks cells from `first` on; `value` gives the text of
// a block. A row of blocks wraps after every 21 values.
template <class Print_Block>
void print_model_layers(const Data_Set& ds, FILE* f, int64_t first, bool wrap, Print_Block print_block)
{
    const Model_Grid& g = ds.Model_grid;
    // One running index serves all layers, because layers may have different numbers of blocks in
    // x and y. It is an index into the whole model array, not into the layer, so the printing
    // function gets the right cell of a later time section without further offset.
    int64_t b = first;
    for (int32_t l = 0; l < g.nlayers; ++l) {
        std::fprintf(f, "LAYER %d\n", l + 1);
        for (int32_t r = 0; r < g.nblocky_layer[l]; ++r) {
            int32_t counter = 0;
            for (int32_t c = 0; c < g.nblockx_layer[l]; ++c, ++b) {
                print_block(b);
                if (!wrap) continue;
                // The test comes after the value is printed: the first 20 values raise the counter
                // to 20 and the 21st finds it there and breaks the line. A row of 25 blocks
                // becomes lines of 21 and 4.
                if (counter == 20) {
                    std::fputc('\n', f);
                    counter = 0;
                } else {
                    ++counter;
                }
            }
            // After exactly 21 or 42 blocks the counter is back at 0 and the line is already
            // closed, so no blank line is added. Without wrapping the break is always due.
            if (!wrap || counter != 0) std::fputc('\n', f);
        }
    }
}

void print_ip_block(const Data_Set& ds, FILE* f, int64_t b)
{
    const float v = convert_ip_to_data(ds.Data_ip, ds.ip_model[b], ds.rt[b]);
    // The comparison is signed, so a negative value keeps five decimals whatever its size: 25 is
    // written as 25.00 and -25 as -25.00000.
    std::fprintf(f, v >= 10.0f ? "%10.2f " : "%10.5f ", v);
}

// Calculated IP in data units of the listed points in [first, first + count), in rows of
// 10; returns the misfit sum (squares under the L2 IP norm, absolute values under L1).
double print_calculated_ip(const Data_Set& ds, FILE* f, int64_t first, int64_t count, bool only_valid,
                           bool adaptive)
{
    const Data_IP& q = ds.Data_ip;
    // The norm is chosen here and again in ip_misfit_of, which turns this sum into a figure. Both
    // must read the same flag, or a sum of absolute values would get a square root.
    const bool l2 = ds.LS_method.dataconstrip == 0;
    Rows_Of_Ten rows(f);
    double sum = 0;
    for (int64_t i = first; i < first + count; ++i) {
        // A skipped point adds nothing to the list, the row count or the sum, so the list gets
        // shorter and its rows stay full. The flags are read only when only_valid is set.
        if (only_valid && !ds.ip_valid_flag[i]) continue;
        const float calculated = convert_ip_to_data(q, ds.ipm[i], ds.rm[i]);
        if (adaptive)
            print_float_adaptive(f, calculated);
        else
            std::fprintf(f, std::fabs(calculated) > 10.0f ? "%10.2f " : "%10.5f ", calculated);
        rows.Next();
        const Data_Point& d = ds.data_point[i];
        const double diff = double(convert_ip_to_data(q, d.ip, d.value)) - calculated;
        sum += l2 ? diff * diff : std::fabs(diff);
    }
    rows.End();
    return sum;
}

// The mean under L1 and its square root under L2. Differences of 3 and 4 give a sum of 25 and
// sqrt(12.5) = 3.54 under L2, and 7 / 2 = 3.5 under L1. A count of 0 gives 0.
float ip_misfit_of(const Data_Set& ds, double sum, int64_t count)
{
    const double m = count > 0 ? sum / double(count) : 0.0;
    return static_cast<float>(ds.LS_method.dataconstrip == 0 ? std::sqrt(m) : m);
}

void print_calculated_values(const Data_Set& ds, FILE* f, int64_t first, int64_t count)
{
    const float unit = static_cast<float>(ds.spxx);
    Rows_Of_Ten rows(f);
    for (int64_t i = first; i < first + count; ++i) {
        print_float_adaptive(f, ds.appres_inv == 1 ? ds.rm[i] / unit : ds.rm[i]);
        rows.Next();
    }
    rows.End();
}

// Chosen by the same flag that makes print_calculated_values divide by the unit, so the caption
// names the quantity actually listed.
const char* calculated_caption(const Data_Set& ds)
{
    return ds.appres_inv == 1 ? "CALCULATED RESISTANCE\n" : "CALCULATED APPARENT RESISTIVITY\n";
}

// Appends the section of the current iteration: first the model, then the calculated values with
// their misfit. Time-lapse data take a branch of their own that returns early, so the vector
// ratios and direction figures occur for single surveys only. Without IP, *ip_misfit keeps the
// value it came with.
void print_iteration(Data_Set& ds, FILE* f, float rmslog, float* ip_misfit)
{
    const Model_Grid& g = ds.Model_grid;
    const LS_Method& ls = ds.LS_method;
    const bool ip = ds.Data_ip.typeip > 0;
    auto resistivity = [&](int64_t b) { print_float_adaptive(f, ds.rt[b]); };
    std::fprintf(f, "MODEL iteration %d\n", ds.nitcount);

    if (ds.ntime > 1) {
        for (int32_t t = 0; t < ds.ntime; ++t) {
            // The models of the time sections follow one another in rt and ip_model: with 500
            // blocks, the third section starts at cell 1000.
            const int64_t first = int64_t(t) * g.nmodel_blocks;
            std::fprintf(f, "MODEL TIME %d\n", t + 1);
            print_model_layers(ds, f, first, true, resistivity);
            if (ip) {
                std::fprintf(f, "IP MODEL\n");
                // The IP rows of a time section are not wrapped: each row of blocks is one line,
                // however long. The resistivity rows above and both models of a single survey
                // break after 21 values.
                print_model_layers(ds, f, first, false, [&](int64_t b) {
                    print_float_adaptive(f, convert_ip_to_data(ds.Data_ip, ds.ip_model[b], ds.rt[b]));
                });
            }
        }
        // The start of a series is the running sum of the counts before it, not a multiple of
        // mdata. With counts of 95 and 100, the second series covers elements 95 to 194.
        int64_t first = 0;
        for (int32_t t = 0; t < ds.ntime; ++t) {
            const int64_t count = ds.time_lapse_inv.series_count[t];
            std::fputs(calculated_caption(ds), f);
            std::fprintf(f, "TIME DATA SERIES %d\n", t + 1);
            print_calculated_values(ds, f, first, count);
            // Each series' own misfit: one series the others fit well cannot hide in the
            // figure of all of them.
            const float misfit = Series_Misfit(ds, first, count, ds.rm, ds.data_error_vector, ds.data_point);
            std::fprintf(f, "%8.3f\n", misfit * 100.0f);
            if (ip) {
                // This many consecutive points are listed from the start of the series, without
                // looking at the valid flags; the same count divides the sum.
                const int64_t ip_count = ds.Data_ip.num_valid_ip_series[t];
                std::fprintf(f, "CALCULATED APPARENT IP\n");
                const double sum = print_calculated_ip(ds, f, first, ip_count, false, true);
                *ip_misfit = ip_misfit_of(ds, sum, ip_count);
                std::fprintf(f, "%10.5f\n", *ip_misfit);
            }
            first += count;
        }
        return;
    }

    print_model_layers(ds, f, 0, true, resistivity);
    if (ip) {
        std::fprintf(f, "IP MODEL\n");
        print_model_layers(ds, f, 0, true, [&](int64_t b) { print_ip_block(ds, f, b); });
    }
    std::fputs(calculated_caption(ds), f);
    print_calculated_values(ds, f, 0, ds.mdata);
    if (vector_array(ds)) {
        std::fprintf(f, "CALCULATED APPARENT RESISTIVITY RATIO\n");
        Rows_Of_Ten rows(f);
        for (int32_t i = 0; i < ds.mdata; ++i) {
            print_float_adaptive(f, calculated_ratio(ds, i));
            rows.Next();
        }
        rows.End();
    }
    const bool direction = ls.vector_use_direction_component == 1;
    if (direction) {
        // The three figures replace the single percentage when the direction component is used, as
        // announced by the caption in the header. rmslog stands in the place of the total here and
        // is not multiplied by 100.
        std::fprintf(f, "%8.5f,%8.5f,%8.5f\n", rmslog, ls.rms_ampl, ls.rms_direc);
        keep_unweighted_direction_misfit(ds, ds.nitcount);
    } else
        std::fprintf(f, "%8.3f\n", rmslog * 100.0f);
    if (!ip) return;

    std::fprintf(f, "CALCULATED APPARENT IP\n");
    // Invalid points are left out of the list only if there are some. The header has then
    // announced the number of valid points, which is the length a reader must expect here.
    const bool only_valid = ds.num_valid_ip < ds.mdata;
    const double sum = print_calculated_ip(ds, f, 0, ds.mdata, only_valid, false);
    if (vector_array(ds)) {
        std::fprintf(f, "CALCULATED APPARENT IP RATIO\n");
        Rows_Of_Ten rows(f);
        for (int32_t i = 0; i < ds.num_valid_ip; ++i) {
            std::fprintf(f, "%10.5f ", calculated_ip_ratio(ds, i));
            rows.Next();
        }
        rows.End();
    }
    if (direction) {
        std::fprintf(f, "%8.5f,%8.5f,%8.5f\n", ls.rms_ip_tot, ls.rms_ip_ampl, ls.rms_ip_direc);
        *ip_misfit = static_cast<float>(sum);
    } else {
        *ip_misfit = ip_misfit_of(ds, sum, ds.mdata);
        std::fprintf(f, "%10.5f\n", *ip_misfit);
    }
}

} // namespace

// Proposes a name, asks the user and starts the new output. Returns -1 when no file was chosen,
// with the current output left untouched, and otherwise the result of Begin_Inverse_Model_Output.
int32_t Set_Output_Inversion_File(Data_Set& ds, Window* owner)
{
    char file[Path_Capacity] = {};
    const char* suffix = ".inv";
    if (ds.voi_pass == 1) suffix = ds.Data_ip.typeip != 0 ? "_IP_VOI1.inv" : "_Res_VOI1.inv";
    if (ds.voi_pass == 2) suffix = ds.Data_ip.typeip != 0 ? "_IP_VOI2.inv" : "_Res_VOI2.inv";
    // When no name can be made from the data file, an ordinary run proposes a pattern instead; the
    // two VOI passes go to the dialog with an empty name.
    if (change_extension_copy(file, ds.data_file_name, suffix) != 0) file[0] = '\0';
    if (ds.voi_pass == 0 && file[0] == '\0') Copy_Text(file, sizeof file, "*.inv");
    char title[Path_Capacity] = "Output inversion file";
    if (!Choose_Save_File(owner, ds.open_file_name, file, title, ds.System_config.output_folder,
                          Filter_Inversion_Files))
        return -1;
    // The previous output is ended while ds still holds its name; once inv_file_name is
    // overwritten below, that name is gone.
    End_Inverse_Model_Output(ds);
    Copy_Text(ds.inv_file_name, sizeof ds.inv_file_name, file);
    // Another extension typed in the dialog is replaced, so the stored name ends in .inv.
    replace_extension(ds.inv_file_name, ".inv", sizeof ds.inv_file_name);
    return Begin_Inverse_Model_Output(ds, owner);
}

void Report_Inverse_Model_Write_Error(const char* path)
{
    // The extra 80 characters hold the fixed words around the path, which take fewer than 50; a
    // longer text would be cut by snprintf rather than overrun the buffer.
    char text[Path_Capacity + 80];
    std::snprintf(text, sizeof text, "Error in writing file %s", path);
    Update_Progress(text, 0);
    std::snprintf(text, sizeof text, "Error in writing file\n%s.\nThe disk may be full.", path);
    Message_Box(nullptr, text, "File write error", Box_Ok | Box_Icon_Exclamation);
}

// Appends one section and closes the file again, so that between iterations no stream stays open.
// Iteration 0 writes the header and must come first; other numbers add an iteration section.
// Returns 0 on success and 1 when opening or writing failed, after telling the user.
int32_t Print_Model(Data_Set& ds, float* ip_misfit, int32_t iteration, float rmslog)
{
    Update_Progress("Saving inverse model..", 0);
    // Writing goes to the path given by Inverse_Model_Output_Path, while the messages name
    // inv_file_name, the file the user chose.
    FILE* f = std::fopen(Inverse_Model_Output_Path(ds), "a");
    if (!f) {
        char text[Path_Capacity + 40];
        std::snprintf(text, sizeof text, "Error in opening file %s", ds.inv_file_name);
        Update_Progress(text, 0);
        std::snprintf(text, sizeof text, "Error in opening file\n%s.", ds.inv_file_name);
        Message_Box(nullptr, text, "File open error", Box_Ok | Box_Icon_Exclamation);
        return 1;
    }
    // Shared with the section writers that take only the data set. It is cleared after closing on
    // both the good and the failed path, so it never points to a closed stream.
    ds.output_stream = f;
    // The writers work on a copy, so a failed write leaves the caller's misfit as it was.
    float misfit = *ip_misfit;
    if (iteration == 0)
        print_header(ds, f, rmslog, &misfit);
    else
        print_iteration(ds, f, rmslog, &misfit);
    // The stream's error flag stays set once any write failed.
    bool written = std::fflush(f) == 0 && std::ferror(f) == 0;
    // fclose stands first in the expression so that it runs even after an earlier failure; the
    // other way round the short-circuit would leave the file open. Its own result counts too,
    // since closing can fail.
    written = std::fclose(f) == 0 && written;
    ds.output_stream = nullptr;
    if (!written) {
        Report_Inverse_Model_Write_Error(ds.inv_file_name);
        return 1;
    }
    *ip_misfit = misfit;
    Update_Progress("End saving model data", 0);
    return 0;
}

// Records the misfits of the iteration, writes its section and then publishes the file. The first
// error ends the call with its code, so a section that was not fully written is not published.
int32_t Save_Model(Data_Set& ds)
{
    const int32_t n = ds.nitcount;
    const LS_Method& ls = ds.LS_method;
    // Iterations beyond the history capacity are still written to the file; just their place in
    // the history arrays is missing.
    if (n >= 0 && n < Data_Set::Iteration_History_Capacity) {
        if (ls.vector_use_direction_component == 1) {
            // The history has two scales: with the direction component the amplitude misfit is
            // kept unscaled, otherwise the total is kept as a percentage.
            ds.rmsl[n] = ls.rms_ampl;
            ds.rms_tot_iter[n] = ls.rms_tot;
            ds.rms_direc_iter[n] = ls.rms_direc;
            if (ds.Data_ip.typeip > 0) {
                ds.rms_ip_ampl_iter[n] = ls.rms_ip_ampl;
                ds.rms_ip_tot_iter[n] = ls.rms_ip_tot;
                ds.rms_ip_direc_iter[n] = ls.rms_ip_direc;
            }
        } else {
            ds.rmsl[n] = ds.rmslog_res * 100.0f;
        }
        if (ds.ntime > 1) ds.rms_all_series_iter[n] = ds.rmslog_res * 100.0f;
    }
    ds.nitcount_res = n;
    // The file's IP model is the run's present one.
    if (ds.Data_ip.typeip > 0 && ds.ipt && ds.ip_model) {
        // One model for each time section, and one for a single survey whose ntime is below 1. The
        // copy has to come before Print_Model, which reads ip_model for the IP blocks.
        const int64_t cells = int64_t(ds.Model_grid.nmodel_blocks) * std::max(ds.ntime, 1);
        std::copy(ds.ipt, ds.ipt + cells, ds.ip_model);
    }
    const int32_t result = Print_Model(ds, &ds.ip_misfit_out, n, ds.rmslog);
    if (result != 0) return result;
    // Recorded after the write because print_header and print_iteration compute this figure while
    // they list the values.
    if (n >= 0 && n < Data_Set::Iteration_History_Capacity) ds.rmsip[n] = ds.ip_misfit_out;
    return Publish_Inverse_Model_File(ds);
}

// Needs ds.output_stream open, which Print_Model arranges. Each block is written as one line with
// its eight corners in stored order, x, y and z for each.
void Print_Blocks_Coordinates(Data_Set& ds)
{
    FILE* f = ds.output_stream;
    const Model_Grid& g = ds.Model_grid;
    const char* format;
    // A larger grid unit gets fewer decimals: two from 100 on, three from 10 on and four below.
    // Each format has 24 conversions to match the array v; a change to one has to be made in all
    // three.
    if (ds.spxx >= 100.0)
        format = "%11.2f %11.2f %8.2f  %11.2f %11.2f %8.2f  %11.2f %11.2f %8.2f  %11.2f %11.2f %8.2f  "
                 "%11.2f %11.2f %8.2f  %11.2f %11.2f %8.2f  %11.2f %11.2f %8.2f  %11.2f %11.2f %8.2f\n";
    else if (ds.spxx >= 10.0)
        format = "%11.3f %11.3f %8.3f  %11.3f %11.3f %8.3f  %11.3f %11.3f %8.3f  %11.3f %11.3f %8.3f  "
                 "%11.3f %11.3f %8.3f  %11.3f %11.3f %8.3f  %11.3f %11.3f %8.3f  %11.3f %11.3f %8.3f\n";
    else
        format = "%11.4f %11.4f %8.4f  %11.4f %11.4f %8.4f  %11.4f %11.4f %8.4f  %11.4f %11.4f %8.4f  "
                 "%11.4f %11.4f %8.4f  %11.4f %11.4f %8.4f  %11.4f %11.4f %8.4f  %11.4f %11.4f %8.4f\n";
    std::fprintf(f, "Coordinates of blocks\n");
    int64_t b = 0;
    for (int32_t l = 0; l < g.nlayers; ++l) {
        std::fprintf(f, "Layer %d\n", l + 1);
        std::fprintf(f, "%d  %d\n", g.nblockx_layer[l], g.nblocky_layer[l]);
        const int32_t count = g.nblockx_layer[l] * g.nblocky_layer[l];
        // k numbers the blocks within a layer and restarts at 1 in the file, while b runs on
        // through the whole model. With 200 blocks in the first layer, Block 1 of Layer 2 is
        // blocks[200].
        for (int32_t k = 0; k < count; ++k, ++b) {
            const Model_Block& m = g.blocks[b];
            std::fprintf(f, "Block %d\n", k + 1);
            double v[24];
            for (int c = 0; c < 8; ++c) {
                // Corner c fills elements 3c to 3c + 2, so corner 2 goes to v[6], v[7] and v[8].
                v[3 * c] = Restore_X_Position(ds, m.x[c]);
                v[3 * c + 1] = Restore_Y_Position(ds, m.y[c]);
                v[3 * c + 2] = Restore_Z_Distance(ds, m.z[c]);
            }
            std::fprintf(f, format, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12],
                         v[13], v[14], v[15], v[16], v[17], v[18], v[19], v[20], v[21], v[22], v[23]);
        }
    }
}
