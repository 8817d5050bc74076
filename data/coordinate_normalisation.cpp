// Normalisation of every position read from a survey data file, and the six conversions
// between file units and normalised units.
//
// Normalised positions are (x - x_origin) / spxx and (y - y_origin) / spxx; depths and
// elevations d / spxx. Scale_Positions converts the grid lines, tank walls, user depths,
// point electrodes and data-point electrodes in one pass, checks that the survey fits the
// model grid and the tank, and appends the grid-line crossings to the point-electrode list
// (refused when the list has no room for them). A failure leaves the data set partly
// converted; the read then leaves no data loaded.
#include "data/survey_readers.h"
#include "data/survey_text.h"

#include "platform/message_box.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

double Normalise_X_Position(const Data_Set& ds, double x) { return (x - ds.x_origin) / ds.spxx; }
double Normalise_Y_Position(const Data_Set& ds, double y) { return (y - ds.y_origin) / ds.spxx; }
double Normalise_Z_Distance(const Data_Set& ds, double d) { return d / ds.spxx; }
double Restore_X_Position(const Data_Set& ds, double x) { return x * ds.spxx + ds.x_origin; }
double Restore_Y_Position(const Data_Set& ds, double y) { return y * ds.spxx + ds.y_origin; }
double Restore_Z_Distance(const Data_Set& ds, double d) { return d * ds.spxx; }

namespace {

// A wall standing on an electrode, within rounding of the file's numbers.
bool On_Wall(double wall, double electrode)
{
    return std::fabs(wall - electrode) <= 1e-6 * std::max(1.0, std::fabs(wall));
}

} // namespace

// The tank must hold the whole survey: its walls at or beyond the outer grid lines and clear of
// every electrode, every electrode at or above its bottom, and every datum with its own four
// electrodes (the remote electrodes of pole arrays lie far outside the walls, where no current
// can flow). Positions are still in file units. 1 after the refusal.
int32_t Data_Set::Check_Tank_Walls(const Electrode_Extent& electrodes)
{
    const Tank_Model& tank = Model_grid.tank;
    char text[600] = {};
    const long long xl = static_cast<long long>(tank.x_line), yl = static_cast<long long>(tank.y_line),
                    zl = static_cast<long long>(tank.z_line);
    long long line = 0;
    if (tank.x_low > x_origin) {
        std::snprintf(text, sizeof text,
                      "Error in tank left x boundary %.3f\nMinimum x model grid position is %.4f.\nThe tank "
                      "boundary must be beyond the smallest x model grid position.",
                      tank.x_low, x_origin);
        line = xl;
    } else if (tank.x_high < x_last) {
        std::snprintf(text, sizeof text,
                      "Error in tank right x boundary %.4f\nMaximum x model grid position is %.4f.\nThe tank "
                      "boundary must be beyond the largest x model grid position.",
                      tank.x_high, x_last);
        line = xl;
    } else if (tank.y_low > y_origin) {
        std::snprintf(text, sizeof text,
                      "Error in tank lower y boundary %.3f\nMinimum y grid position is %.3f.\nThe tank boundary "
                      "must be beyond the smallest y model grid position.",
                      tank.y_low, y_origin);
        line = yl;
    } else if (tank.y_high < y_last) {
        std::snprintf(text, sizeof text,
                      "Error in tank upper y boundary %.3f\nMaximum y grid position is %.3f.\nThe tank boundary "
                      "must be beyond the largest y model grid position.",
                      tank.y_high, y_last);
        line = yl;
    }
    if (text[0]) {
        const size_t used = std::strlen(text);
        std::snprintf(text + used, sizeof text - used, "\nThe boundary is given at line %lld.", line);
        return Refuse_Tank(*this, text);
    }
    const struct {
        double wall, electrode;
        const char* side;
        const char* axis;
        long long line;
    } walls[4] = {{tank.x_low, electrodes.x_min, "left x", "x", xl},
                  {tank.x_high, electrodes.x_max, "right x", "x", xl},
                  {tank.y_low, electrodes.y_min, "lower y", "y", yl},
                  {tank.y_high, electrodes.y_max, "upper y", "y", yl}};
    for (const auto& w : walls)
        if (mdata > 0 && On_Wall(w.wall, w.electrode)) {
            std::snprintf(text, sizeof text,
                          "Error in tank %s boundary %.3f at line %lld.\nAn electrode stands on the wall (%s = "
                          "%.3f).\nThe tank boundary must be beyond every electrode.",
                          w.side, w.wall, w.line, w.axis, w.electrode);
            return Refuse_Tank(*this, text);
        }
    // Depths of the buried electrodes: the point-electrode list and the data lines.
    double deepest = 0;
    for (int32_t k = 0; k < num_point_elecs; ++k) deepest = std::max(deepest, point_elec[k].dloc);
    if (num_subsurface_elecs > 0)
        for (int32_t i = 0; i < mdata; ++i) {
            const Data_Point& d = data_point[i];
            deepest = std::max({deepest, d.zc1, d.zp1});
            if (d.num_elec >= 3) deepest = std::max(deepest, d.zp2);
            if (d.num_elec == 4) deepest = std::max(deepest, d.zc2);
        }
    const double below_bottom = tank.z_bottom + 1e-6 * std::max(1.0, tank.z_bottom);
    if (deepest > below_bottom) {
        std::snprintf(text, sizeof text,
                      "Error in tank z boundary %.3f at line %lld.\nAn electrode is %.3f deep, below the tank "
                      "bottom.\nEvery electrode must lie in the tank.",
                      tank.z_bottom, zl, deepest);
        return Refuse_Tank(*this, text);
    }
    // Elevations: no electrode stands above the tank's surface, so an electrode lies at least
    // as far below the surface as below the highest electrode (plus its own depth).
    if (num_point_elecs > 0) {
        double top = point_elec[0].zloc;
        for (int32_t k = 1; k < num_point_elecs; ++k) top = std::max(top, point_elec[k].zloc);
        for (int32_t k = 0; k < num_point_elecs; ++k) {
            const Point_Electrode& e = point_elec[k];
            if (top - e.zloc + e.dloc > below_bottom) {
                std::snprintf(text, sizeof text,
                              "Error in tank z boundary %.3f at line %lld.\nThe point electrode at (%.3f, %.3f) has an "
                              "elevation of %.3f, %.3f below the highest electrode, so it lies below the tank "
                              "bottom.\nEvery electrode must lie in the tank; elevations are heights, depths below "
                              "the surface are given after them.",
                              tank.z_bottom, zl, e.xloc, e.yloc, e.zloc, top - e.zloc + e.dloc);
                return Refuse_Tank(*this, text);
            }
        }
    }
    for (int32_t i = 0; i < mdata; ++i)
        if (data_point[i].num_elec < 4) {
            std::snprintf(text, sizeof text,
                          "Error in data point %d of the tank survey.\nIt has %d electrodes: the remote electrodes "
                          "of pole arrays lie far outside the tank walls, where no current flows.\nA tank survey "
                          "needs both current and both potential electrodes in the tank.",
                          i + 1, data_point[i].num_elec);
            return Refuse_Tank(*this, text);
        }
    return 0;
}

int32_t Data_Set::Scale_Positions()
{
    Model_Grid& g = Model_grid;
    const int32_t nx = g.ngridx, ny = g.ngridy;
    // The extent of the data points' electrodes, taken from the data points themselves: the
    // data-file road has it in x_origin .. y_last before the grid lines widen them, but the
    // inverse-model road starts those from the grid lines, and a tank whose walls stand on the
    // outer grid lines would then read as walls on electrodes.
    Electrode_Extent electrodes{x_origin, x_last, y_origin, y_last};
    if (g.tank.model == 1) {
        double zmin = 0, zmax = 0;
        Calculate_Min_Max_Electrode_Coordinates(*this, electrodes.x_min, electrodes.x_max, electrodes.y_min,
                                                electrodes.y_max, zmin, zmax);
    }
    x_origin = std::min(x_origin, g.xgrid[0]);
    y_origin = std::min(y_origin, g.ygrid[0]);
    x_last = std::max(x_last, g.xgrid[nx - 1]);
    y_last = std::max(y_last, g.ygrid[ny - 1]);
    const double x0 = g.xgrid[0], x1 = g.xgrid[nx - 1], y0 = g.ygrid[0], y1 = g.ygrid[ny - 1];

    const int64_t needed = int64_t(std::max(num_point_elecs, 0)) + int64_t(nx) * ny;
    if (needed > point_elec_capacity) {
        Survey_Box(*this, false, "Point Electrodes Data Error", Box_Ok | Box_Icon_Exclamation,
                   "The point electrode list has room for %lld entries.\n%d point electrodes and %d grid line "
                   "crossings do not fit.",
                   static_cast<long long>(point_elec_capacity), num_point_elecs, nx * ny);
        return 1;
    }

    for (int32_t i = 0; i < nx; ++i) g.xgrid[i] = Normalise_X_Position(*this, g.xgrid[i]);
    for (int32_t j = 0; j < ny; ++j) g.ygrid[j] = Normalise_Y_Position(*this, g.ygrid[j]);
    for (int32_t j = 0; j < ny; ++j)
        for (int32_t i = 0; i < nx; ++i) {
            Point_Electrode& e = point_elec[std::max(num_point_elecs, 0) + j * nx + i];
            e.xloc = g.xgrid[i];
            e.yloc = g.ygrid[j];
            e.zloc = 0;
            e.dloc = 0;
        }
    num_grid_points = nx * ny;
    Survey_Text_Line(*this, "Maximum model grid extent is %.2f.", std::hypot(x1 - x0, y1 - y0));

    Tank_Model& tank = g.tank;
    if (tank.model == 1 && Check_Tank_Walls(electrodes)) return 1;
    if (tank.model == 1) {
        tank.x_low = Normalise_X_Position(*this, tank.x_low);
        tank.x_high = Normalise_X_Position(*this, tank.x_high);
        tank.y_low = Normalise_Y_Position(*this, tank.y_low);
        tank.y_high = Normalise_Y_Position(*this, tank.y_high);
        tank.z_bottom = Normalise_Z_Distance(*this, tank.z_bottom);
        tank.wall_x_low = std::fabs(tank.x_low);
        tank.wall_x_high = tank.x_high - g.xgrid[nx - 1];
        tank.wall_y_low = std::fabs(tank.y_low);
        tank.wall_y_high = tank.y_high - g.ygrid[ny - 1];
    }

    if (num_point_elecs >= 1) {
        double exmin = point_elec[0].xloc, exmax = exmin, eymin = point_elec[0].yloc, eymax = eymin;
        for (int32_t k = 1; k < num_point_elecs; ++k) {
            exmin = std::min(exmin, point_elec[k].xloc);
            exmax = std::max(exmax, point_elec[k].xloc);
            eymin = std::min(eymin, point_elec[k].yloc);
            eymax = std::max(eymax, point_elec[k].yloc);
        }
        const double X0 = Restore_X_Position(*this, g.xgrid[0]), X1 = Restore_X_Position(*this, g.xgrid[nx - 1]);
        const double Y0 = Restore_Y_Position(*this, g.ygrid[0]), Y1 = Restore_Y_Position(*this, g.ygrid[ny - 1]);
        if (X0 - exmin > 1e-5 || exmax - X1 > 1e-4 || Y0 - eymin > 1e-5 || eymax - Y1 > 1e-5) {
            Survey_Box(*this, false, "Point Electrodes Model Grid Error", Box_Ok | Box_Icon_Exclamation,
                       "Minimum and maximum x-locations for point electrodes\nare %.2f and %.2f.\nMinimum and maximum "
                       "y-locations for point electrodes\nare %.2f and %.2f.\nThe model grid x limits are %.2f and "
                       "%.2f.\nThe model grid y limits are %.2f and %.2f.\nOne or more of the point electrodes fall "
                       "outside the model grid.\nYou will need to extend the model grid!",
                       exmin, exmax, eymin, eymax, X0, X1, Y0, Y1);
            return 1;
        }
        for (int32_t k = 0; k < num_point_elecs; ++k) {
            Point_Electrode& e = point_elec[k];
            if (x_origin - e.xloc > 1e-5 || e.xloc - x_last > 1e-5) {
                Survey_Box(*this, false, "Point Electrodes Data Error", Box_Ok | Box_Icon_Exclamation,
                           "There is an error in x-position of point electrode number %d\nwith a value of %.2f as it "
                           "falls outside the survey grid.",
                           k + 1, e.xloc);
                return 1;
            }
            if (y_origin - e.yloc > 1e-5 || e.yloc - y_last > 1e-5) {
                Survey_Box(*this, false, "Point Electrodes Data Error", Box_Ok | Box_Icon_Exclamation,
                           "There is an error in y-position of point electrode number %d\nwith a value of %.2f as it "
                           "falls outside the survey grid.",
                           k + 1, e.yloc);
                return 1;
            }
            e.xloc = Normalise_X_Position(*this, e.xloc);
            e.yloc = Normalise_Y_Position(*this, e.yloc);
            e.zloc = Normalise_Z_Distance(*this, e.zloc);
            e.dloc = Normalise_Z_Distance(*this, e.dloc);
        }
    }

    for (int32_t i = 0; i < g.user_defined_depths; ++i)
        g.user_depths[i] = static_cast<float>(g.user_depths[i] / spxx);

    const bool vector = array2 == 16;
    const bool buried = num_subsurface_elecs > 0;
    const double wx = 20.0 * (x_last - x_origin), wy = 20.0 * (y_last - y_origin);
    for (int32_t i = 0; i < mdata; ++i) {
        Data_Point& d = data_point[i];
        auto xy = [this](double& x, double& y) {
            x = Normalise_X_Position(*this, x);
            y = Normalise_Y_Position(*this, y);
        };
        xy(d.xc1, d.yc1);
        xy(d.xp1, d.yp1);
        if (d.num_elec >= 3) xy(d.xp2, d.yp2);
        if (d.num_elec == 4) xy(d.xc2, d.yc2);
        if (vector) xy(d.xp3, d.yp3);
        if (buried) {
            for (double* z : {&d.zc1, &d.zp1, &d.zc2, &d.zp2}) *z = Normalise_Z_Distance(*this, *z);
            if (vector) d.zp3 = Normalise_Z_Distance(*this, d.zp3);
        }
        // Remote electrodes of arrays with fewer than four electrodes lie far outside the survey.
        if (d.num_elec < 4) {
            d.xc2 = Normalise_X_Position(*this, x_last + wx);
            d.yc2 = Normalise_Y_Position(*this, y_last + wy);
            if (d.num_elec == 2) {
                d.xp2 = Normalise_X_Position(*this, x_origin - wx);
                d.yp2 = Normalise_Y_Position(*this, y_origin - wy);
            }
        }
    }
    return 0;
}
