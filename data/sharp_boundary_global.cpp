// The sharp-boundary and global-coordinate sections of a survey data file, and the
// local-to-global coordinate transform.
//
// A bad sharp-boundary section turns the boundaries off (nregions 1) and the read goes on:
// the rest of the section is then skipped up to the next section header, so a following
// global-coordinate section is still found. A floating-electrode survey has already made the
// water bottom its sharp boundary; a file without a sharp-boundary section keeps it.
// Global reference points whose triangles are degenerate or differ in area are rejected
// without failing the read; a bad type or count fails it.
#include "core/plane_geometry.h"
#include "core/progress.h"
#include "data/survey_cursor.h"
#include "data/survey_readers.h"
#include "data/survey_text.h"

#include "platform/memory.h"
#include "platform/message_box.h"

#include <cmath>
#include <cstdio>

namespace {

float clampf(float v, float low, float high) { return v < low ? low : v > high ? high : v; }

bool begins_with_f(const Data_Set& ds)
{
    char line[1024] = {};
    Peek_Line(ds, line);
    return line[0] == 'F' || line[0] == 'f';
}

// Skips the rest of a section: every line up to the global-coordinate header or the end.
void skip_to_next_section(Data_Set& ds)
{
    char line[1024] = {};
    while (Peek_Line(ds, line) > 0) {
        if (line[0] == 'G' && line[1] == 'l') return;
        Skip_Line(ds);
    }
}

void red_line(Data_Set& ds, const char* text)
{
    Message_Beep(Beep_Asterisk);
    Display_Survey_Text(ds, text, Text_Red);
}

// The next number of the sharp-boundary section; false after a red line when it is too large.
bool boundary_number(Data_Set& ds, double& value)
{
    if (Next_Finite(ds, value)) return true;
    char sentence[256];
    Describe_Too_Large_Number(ds, ds.cpoint, sentence, sizeof sentence);
    red_line(ds, sentence);
    return false;
}

// Area of a triangle by the cross product, in double: map coordinates are too large for
// single-precision side lengths.
double area(const double* x, const double* y)
{
    return 0.5 * std::fabs((x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]));
}

// The reference-point block shared by both readers: type, count and points. Returns 1 on a
// refused type or count, 2 on a cut-off file, else 0 with the count in `n`.
int read_reference_points(Data_Set& ds, int32_t& n, bool exactly_three)
{
    Global_Coordinates& gc = ds.Global_coordinates;
    Skip_Line(ds);
    Skip_Line(ds);
    if (!Number_Ahead(ds)) return 2;
    gc.type = Next_Int(ds);
    if (gc.type != 0) {
        Survey_Box(ds, false, "Error Message", Box_Ok | Box_Icon_Exclamation, "Type of global coordinates must be 0!");
        return 1;
    }
    Skip_Line(ds);
    if (!Number_Ahead(ds)) return 2;
    n = Next_Int(ds);
    if (exactly_three ? n != 3 : (n < 3 || n > 6)) {
        if (exactly_three)
            Survey_Box(ds, false, "Error Message", Box_Ok | Box_Icon_Exclamation,
                       "Number of global coordinates points is %d.\nIt must be exactly 3.", n);
        else
            Survey_Box(ds, false, "Error Message", Box_Ok | Box_Icon_Exclamation,
                       "Number of global coordinates points is %d.\nIt must be at least 3 and not more than 6.", n);
        return 1;
    }
    if (!exactly_three) Survey_Text_Line(ds, "Global coordinates present. Number of reference points is %d.", n);
    Skip_Line(ds);
    for (int32_t k = 0; k < n; ++k) {
        double* target[4] = {&gc.local_x[k], &gc.local_y[k], &gc.global_x[k], &gc.global_y[k]};
        for (double* t : target) {
            if (!Number_Ahead(ds)) return 2;
            if (!Next_Finite(ds, *t))
                return Refuse_Too_Large_Number(ds, false, "Global coordinates error", ds.cpoint,
                                               "Error in global coordinates point %d.", k + 1);
        }
    }
    gc.npoints = n;
    return 0;
}

} // namespace

void Read_Sharp_Boundary(Data_Set& ds)
{
    Sharp_Boundary& s = ds.Sharp_boundary;
    Model_Grid& g = ds.Model_grid;
    char line[1024] = {};
    Peek_Line(ds, line);
    const bool present = (line[0] == 'S' || line[0] == 's' || line[0] == 'V' || line[0] == 'v') && line[1] != 'E' &&
                         line[1] != 'e';
    if (!present) {
        // The water bottom of a floating-electrode survey is a boundary of its own.
        if (g.Underwater.mode != 3) s.nregions = 1;
        Update_Progress("No sharp boundary", 0.0f);
        return;
    }
    Update_Progress("Reading sharp boundary parameters", 0.0f);
    s.variable_boundary = (line[0] == 'V' || line[0] == 'v') ? 1 : 0;
    Skip_Line(ds);
    Skip_Line(ds);
    int32_t b = Next_Int(ds);
    auto turn_off = [&]() {
        s.nregions = 1;
        s.total_points = 0;
        skip_to_next_section(ds);
        Update_Progress("End sharp boundary", 1.0f);
    };
    if (b > 3) {
        Survey_Box(ds, false, "Error Message", Box_Ok | Box_Icon_Exclamation,
                   "Number of sharp boundaries is %d.\nThe present version is limited to 3 sharp boundaries.", b);
        turn_off();
        return;
    }
    if (b < 0) b = 0;
    Survey_Text_Line(ds, "Number of sharp boundaries is %d.", b);
    s.nregions = b + 1;
    s.total_points = 0;
    s.group_fix = 0;
    for (int32_t r = 0; r <= b; ++r) {
        s.fix[r] = 0;
        s.group_weight[r] = 1.0f;
        s.resistivity[r] = 100.0f;
    }

    const int64_t nodes = int64_t(g.ngridx) * g.ngridy;
    const int64_t max_points = 4 * int64_t(ds.Data_lim_sys.max_grid_xy);
    const int64_t room = 4 * int64_t(ds.Data_lim_sys.nmodel_max);
    for (int32_t k = 0; k < b; ++k) {
        for (int l = 0; l < 4; ++l) Skip_Line(ds);
        if (!Number_Ahead(ds)) {
            Refuse_Truncated(ds, "sharp boundary section");
            return turn_off();
        }
        double weight = 0;
        if (!boundary_number(ds, weight)) return turn_off();
        s.group_weight[k] = clampf(float(weight), 0.2f, 10.0f);
        if (begins_with_f(ds)) {
            Skip_Line(ds);
            const int32_t flag = Next_Int(ds);
            s.fix[k] = flag == 1 ? 1 : 0;
            if (flag == 1) s.group_fix = 1;
            Skip_Line(ds);
            double resistivity = 0;
            if (!boundary_number(ds, resistivity)) return turn_off();
            s.resistivity[k] = clampf(float(resistivity), 0.1f, 100000.0f);
            Survey_Text_Line(ds, "Resistivity of region %d set at %.2f.", k + 1, s.resistivity[k]);
        }
        Skip_Line(ds);
        const int32_t p = Next_Int(ds);
        if (p <= 3) {
            red_line(ds, "The boundary must have at least 4 points.");
            return turn_off();
        }
        // The resampled boundaries must also fit the boundary arrays.
        if (p > max_points || s.total_points + nodes > room) {
            char text[128];
            std::snprintf(text, sizeof text, "The boundary cannot have more than %lld points.",
                          static_cast<long long>(max_points));
            red_line(ds, text);
            return turn_off();
        }
        Skip_Line(ds);
        char progress[96];
        std::snprintf(progress, sizeof progress, "Reading depths at boundary %d.", k + 1);
        Update_Progress(progress, 0.0f);
        float* px = Allocate_Array<float>(size_t(p));
        float* py = Allocate_Array<float>(size_t(p));
        float* pz = Allocate_Array<float>(size_t(p));
        auto release = [&]() {
            Release_Array(px);
            Release_Array(py);
            Release_Array(pz);
        };
        if (!px || !py || !pz) {
            release();
            Report_Allocation_Failure("reading a sharp boundary", "boundary points");
            return turn_off();
        }
        for (int32_t q = 0; q < p; ++q) {
            double v[3];
            for (double& x : v) {
                if (!Number_Ahead(ds)) {
                    release();
                    Refuse_Truncated(ds, "sharp boundary section");
                    return turn_off();
                }
                if (!boundary_number(ds, x)) {
                    release();
                    return turn_off();
                }
            }
            px[q] = float(Normalise_X_Position(ds, v[0]));
            py[q] = float(Normalise_Y_Position(ds, v[1]));
            pz[q] = float(Normalise_Z_Distance(ds, v[2]));
        }
        s.npoints[k] = int32_t(nodes);
        std::snprintf(progress, sizeof progress, "Calculating depths at boundary %d with %d points.", k + 1,
                      s.npoints[k]);
        Update_Progress(progress, 0.0f);
        const int64_t base = s.total_points;
        double depth_sum = 0;
#pragma omp parallel for schedule(static) reduction(+ : depth_sum)
        for (int32_t j = 0; j < g.ngridy; ++j)
            for (int32_t i = 0; i < g.ngridx; ++i) {
                const int64_t node = base + int64_t(j) * g.ngridx + i;
                const float depth = nearest_point_spacing(1, p, px, py, pz, float(g.xgrid[i]), float(g.ygrid[j]));
                s.x[node] = g.xgrid[i];
                s.y[node] = g.ygrid[j];
                s.z[node] = depth;
                depth_sum += depth;
            }
        release();
        Survey_Text_Line(ds, "Boundary %d has %d points with average depth %.3f.", k + 1, p,
                         nodes > 0 ? depth_sum / double(nodes) * ds.spxx : 0.0);
        s.total_points += s.npoints[k];
    }

    Update_Progress("Check fixed resistivity above sharp boundary", 0.0f);
    if (begins_with_f(ds)) {
        const int32_t last = s.nregions - 1;
        Skip_Line(ds);
        const int32_t flag = Next_Int(ds);
        s.fix[last] = flag == 1 ? 1 : 0;
        if (flag == 1) s.group_fix = 1;
        Skip_Line(ds);
        double weight = 0, resistivity = 0;
        if (!boundary_number(ds, weight)) return turn_off();
        s.group_weight[last] = weight == 0 ? 1.0f : clampf(float(weight), 0.2f, 20.0f);
        Skip_Line(ds);
        if (!boundary_number(ds, resistivity)) return turn_off();
        s.resistivity[last] = clampf(float(resistivity), 0.1f, 100000.0f);
        Survey_Text_Line(ds, "Resistivity of last region set at %.2f.", s.resistivity[last]);
    }
    if (s.nregions > 2 && s.variable_boundary == 1) {
        Survey_Box(ds, false, "Error Message", Box_Ok | Box_Icon_Exclamation,
                   "You can only have one boundary for the Variable Boundary option.");
        s.nregions = 2;
        s.total_points = s.npoints[0];
    }
    Update_Progress("End sharp boundary", 1.0f);
}

void Transform_Global_Coordinates(Data_Set& ds)
{
    Global_Coordinates& gc = ds.Global_coordinates;
    const double* x = gc.local_x;
    const double* y = gc.local_y;
    const double dx1 = x[1] - x[0], dx2 = x[2] - x[0], dy1 = y[1] - y[0], dy2 = y[2] - y[0];
    const double D = dy2 * dx1 - dy1 * dx2;
    // One global axis from its three values: G = a x + b y + c.
    auto solve = [&](const double* G, double& a, double& b, double& c) {
        b = ((G[2] - G[0]) * dx1 - (G[1] - G[0]) * dx2) / D;
        a = std::fabs(dx1) > std::fabs(dx2) ? (G[1] - G[0] - b * dy1) / dx1 : (G[2] - G[0] - b * dy2) / dx2;
        c = G[0] - a * x[0] - b * y[0];
    };
    solve(gc.global_x, gc.coef_xx(), gc.coef_xy(), gc.offset_x());
    solve(gc.global_y, gc.coef_yx(), gc.coef_yy(), gc.offset_y());
    gc.present = 1;
}

namespace {

// Reads the section and sets up the transform from its first three points; the inverse-model
// file wants exactly three points and names its refusals in its own words.
int32_t read_global_section(Data_Set& ds, bool inverse_file)
{
    Global_Coordinates& gc = ds.Global_coordinates;
    gc.present = 0;
    char line[1024] = {};
    Peek_Line(ds, line);
    if (!(line[0] == 'G' && line[1] == 'l')) return 0;
    int32_t n = 0;
    const int r = read_reference_points(ds, n, inverse_file);
    if (r == 2) return Refuse_Truncated(ds, "global coordinates section");
    if (r) return 1;
    const double la = area(gc.local_x, gc.local_y), ga = area(gc.global_x, gc.global_y);
    const unsigned style = Box_Ok | Box_Icon_Exclamation;
    const double* lx = gc.local_x;
    const double* ly = gc.local_y;
    const double* gx = gc.global_x;
    const double* gy = gc.global_y;
    if (la < 0.001) {
        if (inverse_file)
            Survey_Box(ds, false, "Local coordinates error", style,
                       "Coordinates of local points are %12.2f,%12.2f and  %12.2f,%12.2f and %12.2f,%12.2f.\n"
                       "Coordinates of the three local points must not be colinear!",
                       lx[0], ly[0], lx[1], ly[1], lx[2], ly[2]);
        else
            Survey_Box(ds, false, "Error Message", style,
                       "Coordinates of first local point is %12.2f,%12.2f.\nCoordinates of second local point is "
                       "%12.2f,%12.2f.\nCoordinates of third local point is %12.2f,%12.2f.\nThe 3 points must not be "
                       "colinear!",
                       lx[0], ly[0], lx[1], ly[1], lx[2], ly[2]);
    } else if (ga < 0.001) {
        if (inverse_file)
            Survey_Box(ds, false, "Global coordinates error", style,
                       "Coordinates of global points are %12.2f,%12.2f and %12.2f,%12.2f and %12.2f,%12.2f.\n"
                       "Coordinates of the three global points must not be colinear!",
                       gx[0], gy[0], gx[1], gy[1], gx[2], gy[2]);
        else
            Survey_Box(ds, false, "Error Message", style,
                       "Coordinates of first global point is %12.2f,%12.2f.\nCoordinates of second global point is "
                       "%12.2f,%12.2f.\nCoordinates of third global point is %12.2f,%12.2f.\nThe 3 points must not be "
                       "colinear!",
                       gx[0], gy[0], gx[1], gy[1], gx[2], gy[2]);
    } else if (std::fabs(la - ga) > 0.002 * la) {
        if (inverse_file)
            Survey_Box(ds, false, "Inconsistent coodinates area", style,
                       "Area of triangle formed by local points of %12.2f is different from %12.2f for global "
                       "points.\nThe difference in areas is %.3f%% is too large!\n",
                       la, ga, (la - ga) * 100.0 / la);
        else
            Survey_Box(ds, false, "Error Message", style,
                       "Area of triangle formed by first 3 local points is %12.2f.\nArea of triangle formed by first 3 "
                       "global points is %12.2f.\nDifference in areas is %.2f percent.\nThe two areas must be the "
                       "same!\n",
                       la, ga, (la - ga) * 100.0 / la);
    } else {
        Transform_Global_Coordinates(ds);
        return 0;
    }
    gc.npoints = 0;
    return 0;
}

} // namespace

int32_t Read_Global_Coordinates(Data_Set& ds) { return read_global_section(ds, false); }

int32_t Read_Global_Coordinates_Inv(Data_Set& ds) { return read_global_section(ds, true); }
