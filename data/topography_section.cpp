// The topography section of a survey data file and the elevations of the electrodes and
// grid nodes; the electrodes that data lines use but the point-electrode list lacks.
//
// All positions are normalised. Elevations come from an inverse-distance rule with weights
// 1 / d^4 (the nearest source's value when one coincides). At the end of the check every
// elevation is relative to Topography.average. The topography state of a previous read is
// cleared first, so nothing of an earlier file leaks into this one. Appending electrode
// points to the topography list, or missing electrodes to the point-electrode list, is
// refused when the arrays have no room.
#include "core/parallel_loops.h"
#include "core/progress.h"
#include "data/survey_cursor.h"
#include "data/survey_readers.h"
#include "data/survey_text.h"

#include "platform/memory.h"
#include "platform/message_box.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Inverse-distance elevation at (x, y) from n sources, in the precision T.
template <class T, class Source>
T idw(int64_t n, T x, T y, T tolerance, Source source)
{
    // Without sources the ground counts as flat at height 0; this also keeps the division at the
    // end from being reached with an empty sum.
    if (n < 1) return 0;
    T best = 0, num = 0, den = 0, best_z = 0;
    // The fourth powers are kept from the first pass, so the second pass asks the source again
    // only for its height.
    std::vector<T> d4(n);
    for (int64_t k = 0; k < n; ++k) {
        T xk, yk, zk;
        source(k, xk, yk, zk);
        const T dx = x - xk, dy = y - yk;
        // A source within the tolerance in both x and y counts as coinciding. Its distance becomes
        // exactly 0, so it wins as the nearest one below.
        const T d = (std::fabs(dx) <= tolerance && std::fabs(dy) <= tolerance) ? T(0) : std::sqrt(dx * dx + dy * dy);
        const T sq = d * d;
        d4[k] = sq * sq;
        // The strict comparison makes the first of several equally near sources win.
        if (k == 0 || d4[k] < best) {
            best = d4[k];
            best_z = zk;
        }
    }
    // The limit on d^4 corresponds to a distance of about 0.056. Nearer than that, the nearest
    // height is taken as it stands, which also avoids dividing by zero. Beyond it all sources are
    // averaged: heights 10 at distance 1 and 27 at distance 2 weigh 1 and 1/16, giving (10 +
    // 27/16) / (17/16) = 11.
    if (best > T(1e-5)) {
        for (int64_t k = 0; k < n; ++k) {
            T xk, yk, zk;
            source(k, xk, yk, zk);
            num += zk / d4[k];
            den += T(1) / d4[k];
        }
        return num / den;
    }
    return best_z;
}

// The number of points is passed in rather than taken from num_points, because
// Check_Topography_Data interpolates before it sets num_points and may use electrode points
// appended behind the file's own.
float from_list(const Topography_Record& t, int64_t n, float x, float y)
{
    return idw<float>(n, x, y, 1e-5f, [&t](int64_t k, float& xk, float& yk, float& zk) {
        xk = t.x[k];
        yk = t.y[k];
        zk = t.z[k];
    });
}

// Elevations of every grid node, one y line after another, from `estimate`.
template <class Estimate>
void grid_nodes(Data_Set& ds, const char* progress, float fraction_offset, Estimate estimate)
{
    Model_Grid& g = ds.Model_grid;
    for (int32_t j = 0; j < g.ngridy; ++j) {
        char text[128];
        std::snprintf(text, sizeof text, progress, j + 1, g.ngridy);
        Update_Progress(text, (j + fraction_offset) / g.ngridy);
#pragma omp parallel for schedule(static)
        // Threads share one y line and each writes its own nodes, so `estimate` may only read
        // shared data. Nodes are stored x fastest, at j * ngridx + i.
        for (int32_t i = 0; i < g.ngridx; ++i)
            g.Topography.topoelec[int64_t(j) * g.ngridx + i] = estimate(float(g.xgrid[i]), float(g.ygrid[j]));
    }
}

// The finer grid, 4 subdivisions per cell. Returns 1 when it was computed.
template <class Estimate>
int fine_grid(Data_Set& ds, const char* progress, Estimate estimate)
{
    Model_Grid& g = ds.Model_grid;
    Topography_Record& t = g.Topography;
    const int32_t f = 4;
    // Both borders are included: 3 grid lines make 2 cells and 4 * 2 + 1 = 9 fine lines.
    const int64_t width = int64_t(f) * (g.ngridx - 1) + 1, height = int64_t(f) * (g.ngridy - 1) + 1;
    // A missing or too small fine array is no error. The caller leaves topo_fine_set at 0 and the
    // ordinary grid heights stay in use.
    if (!t.topo_fine || width * height > t.topo_fine_capacity) return 0;
    for (int32_t j = 0; j + 1 < g.ngridy; ++j) {
        char text[128];
        std::snprintf(text, sizeof text, progress, j + 1, g.ngridy - 1);
        Update_Progress(text, float(j + 1) / g.ngridy);
        // A cell leaves its far edge to the next cell, and only the last one computes it too. With
        // 3 grid lines the rows are 4 + 5 = 9, which fills the height exactly without writing a
        // row twice.
        const int32_t rows = j == g.ngridy - 2 ? f + 1 : f;
#pragma omp parallel for schedule(static)
        for (int32_t r = 0; r < rows; ++r) {
            const double y = g.ygrid[j] + (g.ygrid[j + 1] - g.ygrid[j]) * r / f;
            for (int32_t i = 0; i + 1 < g.ngridx; ++i) {
                // The same rule in x: the last cell adds the closing column.
                const int32_t cols = i == g.ngridx - 2 ? f + 1 : f;
                for (int32_t c = 0; c < cols; ++c) {
                    const double x = g.xgrid[i] + (g.xgrid[i + 1] - g.xgrid[i]) * c / f;
                    // Fine row 4j + r and fine column 4i + c: cell row 1 with r = 2 is fine row 6.
                    t.topo_fine[(int64_t(f) * j + r) * width + int64_t(f) * i + c] = estimate(float(x), float(y));
                }
            }
        }
    }
    return 1;
}

// The interpolated heights must be numbers: a grid far wider than the topography data (or its
// spacing far beyond the data's) makes the inverse distances vanish in single precision, and
// such a topography is refused rather than loaded. Returns 1 after the message.
int32_t Refuse_Unusable_Heights(Data_Set& ds)
{
    Model_Grid& g = ds.Model_grid;
    Topography_Record& t = g.Topography;
    // Shared by the coarse and fine checks. Setting the type to 0 keeps a refused topography from
    // staying switched on.
    auto refuse = [&](int32_t i, int32_t j) {
        Survey_Box(ds, false, "Data Error", Box_Ok,
                   "Error in topography data point %d on y-line %d.\nIts elevation cannot be calculated from the "
                   "topography data.",
                   i + 1, j + 1);
        t.type = 0;
        return 1;
    };
    for (int32_t j = 0; j < g.ngridy; ++j)
        for (int32_t i = 0; i < g.ngridx; ++i)
            if (!std::isfinite(t.topoelec[int64_t(j) * g.ngridx + i])) return refuse(i, j);
    // The fine array is looked at only when this read filled it; otherwise its contents mean
    // nothing here.
    if (t.topo_fine_set == 1) {
        const int64_t width = 4 * int64_t(g.ngridx - 1) + 1, height = 4 * int64_t(g.ngridy - 1) + 1;
        for (int64_t k = 0; k < width * height; ++k)
            if (!std::isfinite(t.topo_fine[k])) return refuse(int32_t(k % width / 4), int32_t(k / width / 4));
    }
    // Electrode heights are checked as well, since they may have been interpolated from the
    // topography list.
    for (int32_t k = 0; k < ds.num_point_elecs; ++k)
        if (!std::isfinite(ds.point_elec[k].zloc)) {
            Survey_Box(ds, false, "Data Error", Box_Ok,
                       "Error in the elevation of point electrode %d.\nIt cannot be calculated from the topography "
                       "data.",
                       k + 1);
            t.type = 0;
            return 1;
        }
    return 0;
}

double slope_angle(double dz, double spacing)
{
    // Two lines at the same place would divide by zero; the height difference itself then serves
    // as the slope.
    const double s = spacing != 0 ? std::fabs(dz) / std::fabs(spacing) : std::fabs(dz);
    // 57.3 is the rounded number of degrees in a radian. A rise of 2 over a spacing of 1 gives
    // atan(2) = 1.107, or about 63.4 degrees.
    return std::fabs(std::atan(s)) * 57.3;
}

// The section's numbers each stand on the line after their caption: a caption lost or two
// captions run together would make the reader take a caption's line as the number's, and
// the next numbers for the wrong values.
int32_t Refuse_Topography_Line(const Data_Set& ds, const char* what)
{
    // The data set is const, so the cursor stays where it is and the caller reads the number
    // itself after a result of 0.
    const int64_t line = Next_Line_Start(ds, ds.cpoint);
    // Reaching the end of the buffer is refused in the same way as a line without numbers.
    if (line < ds.maxs && Numbers_On_Line(ds, line) > 0) return 0;
    char text[200];
    Line_Text(ds, line, text, sizeof text);
    Survey_Box(ds, false, "Data Error", Box_Ok | Box_Icon_Exclamation,
               "The topography section is damaged at line %lld:\n%s\n%s must stand on this line.",
               static_cast<long long>(Survey_Line_Number(ds, line)), text, what);
    return 1;
}

} // namespace

// Uses the file's own list points. Once Check_Topography_Data has finished, their heights, and so
// the result, are relative to Topography.average; an empty list gives 0.
float Estimate_Elevation_From_Topography(const Data_Set& ds, float x, float y)
{
    const Topography_Record& t = ds.Model_grid.Topography;
    return from_list(t, t.num_points, x, y);
}

// Interpolates between the point electrodes in single precision. Check_Topography_Data uses it for
// the grid nodes when the file has no topography section.
float Estimate_Elevation_Point_Electrodes(const Data_Set& ds, float x, float y)
{
    return idw<float>(ds.num_point_elecs, x, y, 1e-4f, [&ds](int64_t k, float& xk, float& yk, float& zk) {
        xk = float(ds.point_elec[k].xloc);
        yk = float(ds.point_elec[k].yloc);
        zk = float(ds.point_elec[k].zloc);
    });
}

// The double-precision form, used for electrodes being added to the list, so that their positions
// are not rounded to float before the distances are taken.
double Estimate_Elevation_Point_Electrodes_Dbl(const Data_Set& ds, double x, double y)
{
    return idw<double>(ds.num_point_elecs, x, y, 1e-4, [&ds](int64_t k, double& xk, double& yk, double& zk) {
        xk = ds.point_elec[k].xloc;
        yk = ds.point_elec[k].yloc;
        zk = ds.point_elec[k].zloc;
    });
}

// Three cases share this function: no section, where heights come from the point electrodes; a
// section with a point list, which is interpolated onto the grid; and a section without a list,
// where the nodes keep height 0. Returns 1 when the section is refused. A slope that is too steep
// is no refusal: it sets the type to 0 and the result is still 0.
int32_t Check_Topography_Data(Data_Set& ds)
{
    Model_Grid& g = ds.Model_grid;
    Topography_Record& t = g.Topography;
    const int64_t nodes = int64_t(g.ngridx) * g.ngridy;
    const int32_t ne = ds.num_point_elecs;
    // Nothing of an earlier read carries over.
    t.type = 0;
    t.num_points = 0;
    t.average = 0;
    t.topoelec_file_units = 0;
    t.topo_fine_set = 0;
    // The array must hold ngridx * ngridy values. These zeros are the final heights when neither a
    // list nor electrode elevations supply others.
    std::fill(t.topoelec, t.topoelec + nodes, 0.0f);

    char line[1024] = {};
    Peek_Line(ds, line);
    // The caption may start in the first or second column, so "Topography" and " topography" both
    // match.
    const bool t_near = line[0] == 'T' || line[0] == 't' || (line[0] && (line[1] == 'T' || line[1] == 't'));
    // An E in second place rules the line out, so one starting with "Te" is not taken for this
    // section.
    const bool present = t_near && !(line[0] && (line[1] == 'E' || line[1] == 'e'));

    if (!present) {
        // No section and no electrodes: flat ground, with type and average left at 0.
        if (ne < 1) return 0;
        double sum = 0, zmin = ds.point_elec[0].zloc, zmax = zmin;
        bool any = false;
        for (int32_t k = 0; k < ne; ++k) {
            const double z = ds.point_elec[k].zloc;
            sum += z;
            zmin = std::min(zmin, z);
            zmax = std::max(zmax, z);
            any = any || z != 0;
        }
        t.average = static_cast<float>(sum / ne);
        // Electrodes that all lie at height 0 describe flat ground, so topography stays switched
        // off and no interpolation is done.
        if (!any) return 0;
        // The average comes off before the grid is interpolated, so the node heights come out
        // relative already. The list case below works the other way round and subtracts at its
        // end. zmin and zmax keep the absolute heights for the report line.
        for (int32_t k = 0; k < ne; ++k) ds.point_elec[k].zloc -= t.average;
        Update_Progress("Calculating topography", 0.0f);
        t.type = 1;
        grid_nodes(ds, "Estimate topography for grid y line %d/%d", 1.0f,
                   [&ds](float x, float y) { return Estimate_Elevation_Point_Electrodes(ds, x, y); });
        Survey_Text_Line(ds,
                         "Topography for point electrodes with average height %.2f, minimum height %.2f and maximum "
                         "height %.2f.",
                         t.average * ds.spxx, zmin * ds.spxx, zmax * ds.spxx);
        if (t.refine_topography == 1 &&
            fine_grid(ds, "Refine topography for grid y line %d/%d",
                      [&ds](float x, float y) { return Estimate_Elevation_Point_Electrodes(ds, x, y); }))
            t.topo_fine_set = 1;
        return Refuse_Unusable_Heights(ds);
    }

    Update_Progress("Read topography data", 0.0f);
    Skip_Line(ds);
    if (!Number_Ahead(ds)) return Refuse_Truncated(ds, "topography section");
    if (Refuse_Topography_Line(ds, "The topography type")) return 1;
    t.type = Next_Int(ds);
    // With point electrodes in the file the type is 1, whatever number the section gives.
    if (ne > 0) t.type = 1;
    t.topo_fine_set = 0;

    float zmin = 0, zmax = 0;
    bool fine_done = false;
    Peek_Line(ds, line);
    // The list is optional. Without its caption the reading and interpolation are skipped and the
    // checks below run on the zeroed nodes.
    const bool list = line[0] == 'T' || line[0] == 't' || (line[0] && (line[1] == 'T' || line[1] == 't'));
    if (list) {
        Skip_Line(ds);
        Skip_Line(ds);
        if (!Number_Ahead(ds)) return Refuse_Truncated(ds, "topography list");
        if (Refuse_Topography_Line(ds, "The number of topography points")) {
            // The type has already been read by now, so this and the later refusals put it back to
            // 0 before they return.
            t.type = 0;
            return 1;
        }
        const int32_t n = Next_Int(ds);
        Skip_Line(ds);
        Survey_Text_Line(ds, "Topography in separate list with %d points.", n);
        const int32_t elec_max = ds.Data_lim_sys.elec_max;
        // Fewer than 3 points are accepted when there are point electrodes. The capacity test must
        // come before the loop that writes x, y and z.
        if ((n < 3 && ne < 1) || n > elec_max || n > t.capacity || n < 0) {
            if (n < 3)
                Survey_Box(ds, false, "Data Error", Box_Ok,
                           "Number of topography data points is %d.\nToo few topography data points.\nMinimum "
                           "required is 3.",
                           n);
            else
                Survey_Box(ds, false, "Data Error", Box_Ok,
                           "Number of topography data points is %d.\nToo many. Maximum allowed is %d.", n, elec_max);
            t.type = 0;
            return 1;
        }
        Update_Progress("Reading topography in unstructured list", 0.0f);
        for (int32_t k = 0; k < n; ++k) {
            if (!Number_Ahead(ds)) {
                t.type = 0;
                return Refuse_Truncated(ds, "topography list");
            }
            // The point's own number is read only to step over it. Points are stored, and named in
            // messages, by their place in the list.
            Next_Int(ds);
            // Taken right after the point's number, so the one-line test below covers the whole
            // point and not just its coordinates.
            const int64_t point_start = number_token_start(ds.file_buffer, ds.cpoint);
            bool whole = Number_Token_Whole(ds, ds.cpoint);
            // A number that is too large as read, or once in normalised units, is refused.
            double v[3];
            for (double& x : v) {
                if (!Next_Finite(ds, x) || !Finite_Number(x / ds.spxx)) {
                    t.type = 0;
                    return Refuse_Too_Large_Number(ds, false, "Data Error", ds.cpoint,
                                                   "Error in topography data point %d.", k + 1);
                }
                whole = whole && Number_Token_Whole(ds, ds.cpoint);
            }
            // A point is one line of its number, x, y and elevation: numbers gathered from
            // further lines mean the count is larger than the points given.
            if (!whole || !On_One_Line(ds, point_start, ds.cpoint)) {
                t.type = 0;
                char text[200];
                Line_Text(ds, point_start, text, sizeof text);
                Survey_Box(ds, false, "Data Error", Box_Ok | Box_Icon_Exclamation,
                           "Error in topography data point %d.\nLine %lld does not hold the point's number, x, y "
                           "and elevation as numbers:\n%s",
                           k + 1, static_cast<long long>(Survey_Line_Number(ds, point_start)), text);
                return 1;
            }
            // Everything after this works in normalised units, the same as the grid lines and the
            // electrode positions it is compared with.
            t.x[k] = static_cast<float>(Normalise_X_Position(ds, v[0]));
            t.y[k] = static_cast<float>(Normalise_Y_Position(ds, v[1]));
            t.z[k] = static_cast<float>(Normalise_Z_Distance(ds, v[2]));
        }
        {
            // A point line after the last point: the count is lower than the points given.
            const int64_t after = Next_Line_Start(ds, ds.cpoint);
            // Four numbers are the mark of a further point. A line with fewer is left for whatever
            // follows the list.
            if (n > 0 && after < ds.maxs && Numbers_On_Line(ds, after) >= 4) {
                char text[200];
                Line_Text(ds, after, text, sizeof text);
                Survey_Box(ds, false, "Data Error", Box_Ok | Box_Icon_Exclamation,
                           "The topography list gives %d points, but line %lld after them holds a further "
                           "point:\n%s",
                           n, static_cast<long long>(Survey_Line_Number(ds, after)), text);
                t.type = 0;
                return 1;
            }
        }
        Update_Progress("Topography in unstructured list read", 1.0f);
        // A type of 2 survives only without point electrodes, since their presence has already
        // forced it to 1.
        if (n > 0 && t.type != 2) t.type = 1;

        // `count` is the number of sources to interpolate from, while n stays the number of points
        // in the file. Electrodes added behind the first n serve only the interpolation in this
        // call, because num_points is set to n.
        int64_t count = n;
        if (ne > 0 && n > 0) {
            // With the setting at 1 the electrodes keep their own heights and add them to the
            // list. Otherwise the list decides, and the electrodes' heights are overwritten by
            // interpolated ones.
            if (ds.point_elec_topography == 1) {
                Update_Progress("Adding to topography info from point electrodes", 0.0f);
                // One byte per electrode lets the threads write their results independently, which
                // the packed bits of a vector<bool> would not. The appending is left to the serial
                // loop below, so the order of the list does not depend on the threads.
                std::vector<uint8_t> far(ne);
#pragma omp parallel for schedule(static) if (int64_t(ne) * n > Parallel_Loop_Minimum)
                for (int32_t k = 0; k < ne; ++k) {
                    double nearest = -1;
                    for (int32_t p = 0; p < n; ++p) {
                        const double d = std::hypot(ds.point_elec[k].xloc - t.x[p], ds.point_elec[k].yloc - t.y[p]);
                        if (nearest < 0 || d < nearest) nearest = d;
                    }
                    // An electrode no further than the smallest electrode separation from a listed
                    // point is left out, so the listed height counts there. The comparison is with
                    // the file's points, not with other electrodes.
                    far[k] = nearest > ds.min_elec_separation;
                }
                for (int32_t k = 0; k < ne; ++k) {
                    if (!far[k]) continue;
                    // Tested before each write, as the number of electrodes to be added is not
                    // known beforehand.
                    if (count >= t.capacity) {
                        Survey_Box(ds, false, "Data Error", Box_Ok,
                                   "The topography list has room for %lld points.\nThe point electrodes cannot all "
                                   "be added to it.",
                                   static_cast<long long>(t.capacity));
                        t.type = 0;
                        return 1;
                    }
                    t.x[count] = float(ds.point_elec[k].xloc);
                    t.y[count] = float(ds.point_elec[k].yloc);
                    t.z[count] = float(ds.point_elec[k].zloc);
                    ++count;
                }
            } else {
                Update_Progress("Estimate topography at point electrodes", 0.0f);
#pragma omp parallel for schedule(static) if (int64_t(ne) * n > Parallel_Loop_Minimum)
                for (int32_t k = 0; k < ne; ++k)
                    ds.point_elec[k].zloc = from_list(t, n, float(ds.point_elec[k].xloc), float(ds.point_elec[k].yloc));
            }
        }
        grid_nodes(ds, "Interpolating topography for grid y line %d/%d", 1.1f,
                   [&t, count](float x, float y) { return from_list(t, count, x, y); });
        double sum = 0;
        // The average is taken over the grid nodes, not over the listed points, so crowded points
        // do not pull it their way. Nodes at 10, 12, 14 and 16 give 13 and end up as -3, -1, 1 and
        // 3.
        zmin = zmax = t.topoelec[0];
        for (int64_t k = 0; k < nodes; ++k) {
            sum += t.topoelec[k];
            zmin = std::min(zmin, t.topoelec[k]);
            zmax = std::max(zmax, t.topoelec[k]);
        }
        t.average = static_cast<float>(sum / nodes);
        if (ne > 0 && t.refine_topography == 1 &&
            fine_grid(ds, "Interpolating finer topography y grid line %d/%d",
                      [&t, count](float x, float y) { return from_list(t, count, x, y); })) {
            // These fine heights are still absolute. fine_done makes sure that the average is
            // taken off them at the end, together with the others.
            t.topo_fine_set = 1;
            fine_done = true;
        }
        t.num_points = n;
    }

    // This has to come before the slope tests: a height that is not a number gives an angle that
    // compares false with both limits and would pass unnoticed.
    if (Refuse_Unusable_Heights(ds)) return 1;

    // Slopes between neighbouring grid nodes.
    Update_Progress("Checking for steep topography x direction", 0.0f);
    // `steep` ends the checking in both directions, while `warned` limits the milder message to
    // one box per direction.
    bool steep = false, warned = false;
    for (int32_t j = 0; j < g.ngridy && !steep; ++j)
        for (int32_t i = 0; i + 1 < g.ngridx; ++i) {
            const float* z = t.topoelec + int64_t(j) * g.ngridx;
            // The height difference is set against the spacing of the same two grid lines. With a
            // spacing of 1, a step of 2 gives 63.4 degrees and a warning, and a step of 12 gives
            // 85.2 degrees and switches the topography off.
            const double angle = slope_angle(z[i + 1] - z[i], g.xgrid[i + 1] - g.xgrid[i]);
            if (angle > 85) {
                Survey_Box(ds, false, "Data Error?", Box_Ok,
                           "Error in topography data point %d on y-line %d.\nThe slope of the ground in the "
                           "x-direction is\n%.1f degrees!",
                           i + 1, j + 1, angle);
                // Only the type changes. The function carries on to the report and the subtraction
                // of the average, so the data still load, without topography.
                t.type = 0;
                steep = true;
                break;
            }
            if (angle > 60 && !warned) {
                warned = true;
                Survey_Box(ds, false, "Data Error?", Box_Ok,
                           "Possible error in topography data point %d on y-line %d.\nThe slope of the ground in the "
                           "x-direction is\ngreater than 60 degrees!",
                           i + 1, j + 1);
            }
        }
    // Once the x direction has switched the topography off, a second box about y would add
    // nothing.
    if (!steep) {
        Update_Progress("Checking for steep topography y direction", 0.0f);
        warned = false;
        for (int32_t j = 0; j + 1 < g.ngridy && !steep; ++j)
            for (int32_t i = 0; i < g.ngridx; ++i) {
                const double dz = t.topoelec[int64_t(j + 1) * g.ngridx + i] - t.topoelec[int64_t(j) * g.ngridx + i];
                const double angle = slope_angle(dz, g.ygrid[j + 1] - g.ygrid[j]);
                if (angle > 85) {
                    Survey_Box(ds, false, "Data Error", Box_Ok,
                               "Possible error in topography data point %d on y-line %d.\nThe slope of the ground in "
                               "the y-direction is\n%.2f degrees! The data will be inverted without the topography",
                               i + 1, j + 1, angle);
                    t.type = 0;
                    steep = true;
                    break;
                }
                if (angle > 60 && !warned) {
                    warned = true;
                    Survey_Box(ds, false, "Data Error?", Box_Ok,
                               "Possible error in topography data point %d on y-line %d.\nThe slope of the ground in "
                               "the y-direction is\n%.2f that is greater than 60 degrees!",
                               i + 1, j + 1, angle);
                }
            }
    }
    Survey_Text_Line(ds,
                     "Rectangular grid topography with average height %.2f, minimum height %.2f and maximum height "
                     "%.2f.",
                     t.average * ds.spxx, zmin * ds.spxx, zmax * ds.spxx);
    // Nodes, electrodes, list points and fine nodes all lose the same average, so they stay
    // comparable with one another. The report line above needed the absolute heights and therefore
    // comes first.
    for (int64_t k = 0; k < nodes; ++k) t.topoelec[k] -= t.average;
    for (int32_t k = 0; k < ne; ++k) ds.point_elec[k].zloc -= t.average;
    for (int32_t k = 0; k < t.num_points; ++k) t.z[k] -= t.average;
    // Set only in the list case. Fine heights made from electrodes alone were relative from the
    // start, and that case has already returned.
    if (fine_done) {
        // The same size as in fine_grid: a grid of 3 by 3 lines has 9 * 9 = 81 fine nodes.
        const int64_t fine = (4 * int64_t(g.ngridx - 1) + 1) * (4 * int64_t(g.ngridy - 1) + 1);
        for (int64_t k = 0; k < fine; ++k) t.topo_fine[k] -= t.average;
    }
    Update_Progress("Checking topography completed", 1.0f);
    return 0;
}

void Estimate_Topography_Point_Electrodes(Data_Set& ds)
{
    // Every electrode of the data is in the list already, so there is nothing to add and no box to
    // show.
    if (ds.elecs_in_list == 1) {
        ds.missing_elec_count = 0;
        return;
    }
    using Position = std::array<double, 3>;
    std::vector<Position> positions;
    positions.reserve(4 * static_cast<size_t>(std::max(ds.mdata, 0)));
    // Without a list, each electrode the data use counts as missing and the whole list is built
    // from the data lines.
    const bool all = ds.num_point_elecs < 1;
    for (int32_t i = 0; i < ds.mdata; ++i) {
        const Data_Point& d = ds.data_point[i];
        auto take = [&](double x, double y, double z, int32_t missing) {
            if (all || missing == 1) positions.push_back({x, y, z});
        };
        take(d.xc1, d.yc1, d.zc1, d.missing_c1);
        take(d.xp1, d.yp1, d.zp1, d.missing_p1);
        // Unused electrodes must not be collected: the second potential electrode exists from
        // three electrodes on, the second current electrode from four.
        if (d.num_elec > 2) take(d.xp2, d.yp2, d.zp2, d.missing_p2);
        if (d.num_elec > 3) take(d.xc2, d.yc2, d.zc2, d.missing_c2);
        if (ds.array2 == 16) take(d.xp3, d.yp3, d.zp3, d.missing_p3);
    }
    // Sorted by x, then y, then depth, so equal positions are neighbours.
    std::sort(positions.begin(), positions.end());
    // Equality is exact: two positions that differ in the last digit become two electrodes. The
    // search further down relies on the same order and the same exactness.
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    const int32_t before = std::max(ds.num_point_elecs, 0);
    const int32_t m = static_cast<int32_t>(positions.size());
    // Grid-line crossings share the array and sit right behind the electrodes, so they need room
    // as well. With 10 electrodes, 3 crossings and 2 new electrodes, entries 10 to 12 move to 12
    // to 14, the last one first because the ranges overlap.
    const int64_t grid = ds.num_grid_points;
    // Tested before anything is moved, so a refusal leaves the list and the data points' electrode
    // numbers as they were.
    if (before + int64_t(m) + grid > ds.point_elec_capacity) {
        Survey_Box(ds, true, "Missing electrodes", Box_Ok,
                   "Number of point electrodes %d\nNumber of missing electrodes %d\nThe point electrode list has room "
                   "for %lld entries only; the missing electrodes cannot be added.",
                   before, m, static_cast<long long>(ds.point_elec_capacity));
        ds.missing_elec_count = m;
        return;
    }
    // The grid-line crossings follow the electrodes: move them behind the new ones.
    if (grid > 0) std::copy_backward(ds.point_elec + before, ds.point_elec + before + grid, ds.point_elec + before + m + grid);
    for (int32_t k = 0; k < m; ++k) {
        Point_Electrode& e = ds.point_elec[before + k];
        // num_point_elecs is raised only at the end, so each new height comes from the electrodes
        // listed before and not from ones just added. Without any, the height is 0.
        const double z = Estimate_Elevation_Point_Electrodes_Dbl(ds, positions[k][0], positions[k][1]);
        // Clears whatever the slot held before, such as a crossing that has been moved.
        e = Point_Electrode{};
        e.elec_int.weights[0] = 1.0f;
        e.xloc = positions[k][0];
        e.yloc = positions[k][1];
        e.dloc = positions[k][2];
        e.zloc = static_cast<float>(z);
        e.used_flag = 1;
    }
    // The missing electrodes of the data points now have their own entries.
    auto number = [&](double x, double y, double z, int32_t& index) {
        // The place in the sorted positions gives the 0-based list index: with 10 electrodes
        // before, the third new position becomes 12. A position that is not found leaves the index
        // unchanged.
        const auto at = std::lower_bound(positions.begin(), positions.end(), Position{x, y, z});
        if (at != positions.end() && *at == Position{x, y, z}) index = before + int32_t(at - positions.begin());
    };
    for (int32_t i = 0; i < ds.mdata; ++i) {
        Data_Point& d = ds.data_point[i];
        if (all || d.missing_c1) number(d.xc1, d.yc1, d.zc1, d.nc1);
        if (all || d.missing_p1) number(d.xp1, d.yp1, d.zp1, d.np1);
        if (d.num_elec > 2 && (all || d.missing_p2)) number(d.xp2, d.yp2, d.zp2, d.np2);
        if (d.num_elec > 3 && (all || d.missing_c2)) number(d.xc2, d.yc2, d.zc2, d.nc2);
        if (ds.array2 == 16 && (all || d.missing_p3)) number(d.xp3, d.yp3, d.zp3, d.np3);
        // A file without a list was never numbered: the absent electrodes get the marks the
        // numbering gives them, as a read of the saved list would.
        if (all) {
            // These marks lie above the number of grid nodes, so they cannot be mistaken for a
            // node: a grid of 50 by 40 gives 2001 for an absent second current electrode and 2002
            // for an absent second potential electrode.
            const int32_t no_electrode = ds.Model_grid.ngridx * ds.Model_grid.ngridy;
            if (d.num_elec < 4) d.nc2 = no_electrode + 1;
            if (d.num_elec == 2) d.np2 = no_electrode + 2;
        }
    }
    Survey_Box(ds, true, "Missing electrodes", Box_Ok, "Number of point electrodes %d\nNumber of missing electrodes %d",
               before, m);
    // Raised last, when the new entries are complete and the data points refer to them.
    ds.num_point_elecs = before + m;
    ds.missing_elec_count = m;
    ds.sorted_copy_needed = 1;
}
