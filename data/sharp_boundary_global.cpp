// The sharp-boundary and global-coordinate sections of a survey data file, and the
// local-to-global coordinate transform.
//
// A bad sharp-boundary section turns the boundaries off (nregions 1) and the read goes on:
// the rest of the section is then skipped up to the next section header, so a following
// global-coordinate section is still found. A floating-electrode survey has already made the
// water bottom its sharp boundary; a file without a sharp-boundary section keeps it.
// Global reference points that repeat a place, whose triangles are degenerate or differ in
// area are rejected without failing the read (the survey goes on without its map tie, and
// the box says so); a bad type or count, or a point line that is not four numbers, fails it.
#include "core/plane_geometry.h"
#include "core/progress.h"
#include "data/survey_cursor.h"
#include "data/survey_readers.h"
#include "data/survey_text.h"

#include "platform/memory.h"
#include "platform/message_box.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The survey reader takes 3 to 6 reference points (its arrays have room for 8).
constexpr int32_t Max_Global_Reference_Points = 6;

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
double signed_area(const double* x, const double* y)
{
    return 0.5 * ((x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]));
}

double area(const double* x, const double* y) { return std::fabs(signed_area(x, y)); }

// The tokens of the line that starts at `start`, up to its end: how many there are, and
// whether every one is a decimal number throughout. A reference point's line must hold its
// four numbers and nothing else: the number scanners skip a word ("0 10 abc 6100010.0") and
// take the next line's first number in its place, and the map tie would then be built from
// the wrong values.
bool Only_Numbers_On_Line(const Data_Set& ds, int64_t start, int32_t& count)
{
    const char* b = ds.file_buffer;
    count = 0;
    int64_t i = start;
    while (i < ds.maxs && !Line_End(b[i])) {
        if (Separator(b[i])) {
            ++i;
            continue;
        }
        const int64_t token = i;
        while (i < ds.maxs && !Separator(b[i])) ++i;
        if (!decimal_number_text(b, token, i)) return false;
        ++count;
    }
    return true;
}

// The reference-point block shared by both readers: type, count and points. Returns 1 on a
// refused type, count or point line, 2 on a cut-off file, else 0 with the count in `n`.
int read_reference_points(Data_Set& ds, int32_t& n, bool inverse_file, int64_t* lines)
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
    // The inverse-model file holds the points of the survey it was made from, so it takes
    // every count the survey reader takes.
    if (n < 3 || n > Max_Global_Reference_Points) {
        Survey_Box(ds, false, "Error Message", Box_Ok | Box_Icon_Exclamation,
                   "Number of global coordinates points is %d.\nIt must be at least 3 and not more than 6.", n);
        return 1;
    }
    if (!inverse_file) Survey_Text_Line(ds, "Global coordinates present. Number of reference points is %d.", n);
    Skip_Line(ds);
    for (int32_t k = 0; k < n; ++k) {
        if (!Number_Ahead(ds)) return 2;
        const int64_t line = Line_Start(ds, Next_Number_Position(ds));
        lines[k] = line;
        double* target[4] = {&gc.local_x[k], &gc.local_y[k], &gc.global_x[k], &gc.global_y[k]};
        for (double* t : target) {
            if (!Number_Ahead(ds)) return 2;
            if (!Next_Finite(ds, *t))
                return Refuse_Too_Large_Number(ds, false, "Global coordinates error", ds.cpoint,
                                               "Error in global coordinates point %d.", k + 1);
        }
        int32_t count = 0;
        if (!Only_Numbers_On_Line(ds, line, count) || count != 4 || !On_One_Line(ds, line, ds.cpoint)) {
            char text[200];
            Line_Text(ds, line, text, sizeof text);
            Survey_Box(ds, false, "Global coordinates error", Box_Ok | Box_Icon_Exclamation,
                       "Error in global coordinates point %d.\nLine %lld does not hold the point's local x, local y, "
                       "global x and global y as four numbers:\n%s",
                       k + 1, static_cast<long long>(Survey_Line_Number(ds, line)), text);
            return 1;
        }
    }
    gc.npoints = n;
    return 0;
}

// The first two reference points of the n that stand on one place, locally or on the map
// (within 0.001 of a unit); false when every point has a place of its own.
bool repeated_points(const Global_Coordinates& gc, int32_t n, int32_t& a, int32_t& b, bool& local)
{
    for (a = 0; a < n; ++a)
        for (b = a + 1; b < n; ++b) {
            local = std::hypot(gc.local_x[a] - gc.local_x[b], gc.local_y[a] - gc.local_y[b]) < 0.001;
            if (local || std::hypot(gc.global_x[a] - gc.global_x[b], gc.global_y[a] - gc.global_y[b]) < 0.001)
                return true;
        }
    return false;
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

// What a rejected tie leaves: the read goes on, and the user is told it goes on without it.
const char* without_tie(bool inverse_file)
{
    return inverse_file ? "\nThe model is read without its tie to the map grid."
                        : "\nThe survey is read without its tie to the map grid.";
}

// The tie comes from the first three points; every further point must lie on it. One off
// it by more than 1 % of the survey's extent (the grid and electrodes, or the local points
// when they span more) is said with its line; the tie of the first three is kept.
void Report_Points_Off_The_Tie(Data_Set& ds, int32_t n, const int64_t* lines)
{
    Global_Coordinates& gc = ds.Global_coordinates;
    double extent = std::max(ds.x_last - ds.x_origin, ds.y_last - ds.y_origin);
    for (int32_t k = 0; k < n; ++k)
        for (int32_t j = 0; j < k; ++j)
            extent = std::max(extent, std::hypot(gc.local_x[k] - gc.local_x[j], gc.local_y[k] - gc.local_y[j]));
    for (int32_t k = 3; k < n; ++k) {
        const double x = gc.coef_xx() * gc.local_x[k] + gc.coef_xy() * gc.local_y[k] + gc.offset_x();
        const double y = gc.coef_yx() * gc.local_x[k] + gc.coef_yy() * gc.local_y[k] + gc.offset_y();
        const double off = std::hypot(gc.global_x[k] - x, gc.global_y[k] - y);
        if (!(off > 0.01 * extent)) continue;
        Survey_Box(ds, false, "Error Message", Box_Ok | Box_Icon_Exclamation,
                   "Reference point %d at line %lld lies %.2f from the map position the first three points give "
                   "it (%.2f,%.2f against %.2f,%.2f given).\nThe survey is %.2f across; check the point's local and "
                   "global coordinates. The tie of the first three points is used.",
                   k + 1, static_cast<long long>(Survey_Line_Number(ds, lines[k])), off, x, y, gc.global_x[k],
                   gc.global_y[k], extent);
    }
}

// Reads the section and sets up the transform from its first three points; the inverse-model
// file names its refusals in its own words. Rejected points (repeated, collinear, or a map
// triangle of another size than the local one: a scaled tie) leave the survey without its
// map tie, and every such box says so.
int32_t read_global_section(Data_Set& ds, bool inverse_file)
{
    Global_Coordinates& gc = ds.Global_coordinates;
    gc.present = 0;
    gc.npoints = 0;
    char line[1024] = {};
    Peek_Line(ds, line);
    if (!(line[0] == 'G' && line[1] == 'l')) return 0;
    int32_t n = 0;
    int64_t lines[Max_Global_Reference_Points] = {};
    const int r = read_reference_points(ds, n, inverse_file, lines);
    if (r == 2) return Refuse_Truncated(ds, "global coordinates section");
    if (r) return 1;
    const double la = area(gc.local_x, gc.local_y), ga = area(gc.global_x, gc.global_y);
    const unsigned style = Box_Ok | Box_Icon_Exclamation;
    const double* lx = gc.local_x;
    const double* ly = gc.local_y;
    const double* gx = gc.global_x;
    const double* gy = gc.global_y;
    const char* tail = without_tie(inverse_file);
    int32_t a = 0, b = 0;
    bool local = false;
    // A repeated point makes a degenerate triangle too, but it is a slip of its own: a
    // point given twice, not three points on a line.
    if (repeated_points(gc, n, a, b, local)) {
        Survey_Box(ds, false, inverse_file ? (local ? "Local coordinates error" : "Global coordinates error")
                                           : "Error Message",
                   style,
                   "Reference points %d and %d are the same %s point: %12.2f,%12.2f.\nEvery reference point must "
                   "stand on a place of its own.%s",
                   a + 1, b + 1, local ? "local" : "global", local ? lx[a] : gx[a], local ? ly[a] : gy[a], tail);
    } else if (la < 0.001) {
        if (inverse_file)
            Survey_Box(ds, false, "Local coordinates error", style,
                       "Coordinates of local points are %12.2f,%12.2f and  %12.2f,%12.2f and %12.2f,%12.2f.\n"
                       "Coordinates of the three local points must not be colinear!%s",
                       lx[0], ly[0], lx[1], ly[1], lx[2], ly[2], tail);
        else
            Survey_Box(ds, false, "Error Message", style,
                       "Coordinates of first local point is %12.2f,%12.2f.\nCoordinates of second local point is "
                       "%12.2f,%12.2f.\nCoordinates of third local point is %12.2f,%12.2f.\nThe 3 points must not be "
                       "colinear!%s",
                       lx[0], ly[0], lx[1], ly[1], lx[2], ly[2], tail);
    } else if (ga < 0.001) {
        if (inverse_file)
            Survey_Box(ds, false, "Global coordinates error", style,
                       "Coordinates of global points are %12.2f,%12.2f and %12.2f,%12.2f and %12.2f,%12.2f.\n"
                       "Coordinates of the three global points must not be colinear!%s",
                       gx[0], gy[0], gx[1], gy[1], gx[2], gy[2], tail);
        else
            Survey_Box(ds, false, "Error Message", style,
                       "Coordinates of first global point is %12.2f,%12.2f.\nCoordinates of second global point is "
                       "%12.2f,%12.2f.\nCoordinates of third global point is %12.2f,%12.2f.\nThe 3 points must not be "
                       "colinear!%s",
                       gx[0], gy[0], gx[1], gy[1], gx[2], gy[2], tail);
    } else if (std::fabs(la - ga) > 0.002 * la) {
        // The tie is a rotation and a shift: map points that span another area are scaled
        // (another unit, or a mistyped point).
        if (inverse_file)
            Survey_Box(ds, false, "Inconsistent coodinates area", style,
                       "Area of triangle formed by local points of %12.2f is different from %12.2f for global "
                       "points.\nThe difference in areas is %.3f%% is too large!\nThe global points are scaled "
                       "against the local ones.%s",
                       la, ga, (la - ga) * 100.0 / la, tail);
        else
            Survey_Box(ds, false, "Error Message", style,
                       "Area of triangle formed by first 3 local points is %12.2f.\nArea of triangle formed by first 3 "
                       "global points is %12.2f.\nDifference in areas is %.2f percent.\nThe two areas must be the "
                       "same!\nThe global points are scaled against the local ones.%s",
                       la, ga, (la - ga) * 100.0 / la, tail);
    } else if ((signed_area(lx, ly) < 0) != (signed_area(gx, gy) < 0)) {
        // A rotation and a shift keep the turn of the three points; a mirrored set (x and y
        // swapped, or one axis reversed) would mirror the model on the map.
        Survey_Box(ds, false, inverse_file ? "Global coordinates error" : "Error Message", style,
                   "The global points of lines %lld to %lld are a mirror image of the local points: the three "
                   "points turn the other way on the map.\nThe tie to the map is a rotation and a shift; check "
                   "whether the global x and y are swapped or an axis is reversed.%s",
                   static_cast<long long>(Survey_Line_Number(ds, lines[0])),
                   static_cast<long long>(Survey_Line_Number(ds, lines[2])), tail);
    } else {
        Transform_Global_Coordinates(ds);
        if (!inverse_file) Report_Points_Off_The_Tie(ds, n, lines);
        return 0;
    }
    gc.npoints = 0;
    return 0;
}

} // namespace

int32_t Read_Global_Coordinates(Data_Set& ds) { return read_global_section(ds, false); }

int32_t Read_Global_Coordinates_Inv(Data_Set& ds) { return read_global_section(ds, true); }
