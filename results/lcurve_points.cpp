// L-curve curvature, its file and point rejection; see lcurve_points.h.
#include "results/lcurve_points.h"
#include "results/model_exports.h"

#include "core/data_set.h"
#include "core/file_names.h"
#include "core/trace_file.h"

#include "platform/message_box.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {

const double not_a_value = std::numeric_limits<double>::quiet_NaN();

// Range fields of one curve.
struct Curve_Range {
    // These refer to fields of LCurve_Settings, so curve_curvature writes straight into the
    // caller's curve. The calls fill them by position and all six share one type, so reordering
    // them would swap values without a compile error.
    double& misfit_range;
    double& rough_range;
    double& misfit_max;
    double& rough_max;
    double& misfit_min;
    double& rough_min;
};

// Normalises columns `mx` and `my` of the points to 0..1 and stores the inner points'
// curvature; a zero range leaves every curvature of the curve out.
void curve_curvature(LCurve_Settings& lc, int mx, int my, Curve_Range r, double* curvature)
{
    const int n = lc.npts;
    const double* x = lc.points[mx];
    const double* y = lc.points[my];
    r.misfit_min = *std::min_element(x, x + n);
    r.misfit_max = *std::max_element(x, x + n);
    r.rough_min = *std::min_element(y, y + n);
    r.rough_max = *std::max_element(y, y + n);
    r.misfit_range = r.misfit_max - r.misfit_min;
    r.rough_range = r.rough_max - r.rough_min;
    // 128 is the upper limit Calculate_Numerical_Curvature tests before calling; its lower limit
    // of 1 keeps min_element from returning the end pointer.
    double xn[128], yn[128];
    for (int k = 0; k < n; ++k) {
        // Misfits 2, 4 and 10 become 0, 0.25 and 1, so the curvature does not depend on the units
        // of either axis. With a zero range 0/0 gives NaN, which Three_Point_Curvature returns as
        // not_a_value.
        xn[k] = (x[k] - r.misfit_min) / r.misfit_range;
        yn[k] = (y[k] - r.rough_min) / r.rough_range;
    }
    // The end points lack a neighbour: point k goes to slot k - 1, n points fill n - 2 slots, and
    // fewer than three points leave the array as it was.
    for (int k = 1; k < n - 1; ++k)
        curvature[k - 1] = Three_Point_Curvature(xn[k - 1], xn[k], xn[k + 1], yn[k - 1], yn[k], yn[k + 1]);
}

// One curve's table: "%3d %9.5f %9.5f" per point and the curvature of the inner points.
std::string curve_table(const LCurve_Settings& lc, int mx, int my, const double* curvature, double misfit_scale)
{
    std::string out;
    char line[128];
    for (int k = 0; k < lc.npts; ++k) {
        std::snprintf(line, sizeof line, "%3d %9.5f %9.5f", k + 1, lc.points[mx][k] * misfit_scale, lc.points[my][k]);
        out += line;
        if (k > 0 && k < lc.npts - 1 && std::isfinite(curvature[k - 1])) {
            std::snprintf(line, sizeof line, " %9.5f", curvature[k - 1]);
            out += line;
        }
        out += "\n";
    }
    return out;
}

} // namespace

double Three_Point_Curvature(double x0, double x1, double x2, double y0, double y1, double y2)
{
    const double s1 = (y1 - y0) / (x1 - x0);
    const double s2 = (y2 - y1) / (x2 - x1);
    const double s = (s1 + s2) / 2;
    const double q = s * s + 1;
    // Change of slope over the distance between the chord midpoints, divided by (1 + s^2)^1.5. For
    // (0, 1), (0.5, 0), (1, 0) the slopes are -2 and 0, s is -1 and q is 2, so c = 2 / 0.5 / 2.828
    // = 1.414.
    const double c = (s2 - s1) / ((x1 + x2) / 2 - (x0 + x1) / 2) / (q * std::sqrt(q));
    return std::isfinite(c) ? c : not_a_value;
}

int32_t Data_Set::Calculate_Numerical_Curvature(const char* inverse_model_file)
{
    LCurve_Settings& lc = LCurve;
    char text[2 * Path_Capacity + 256];
    if (lc.npts < 1 || lc.npts > 128) {
        std::snprintf(text, sizeof text, "Error in calculating numerical curvature.\nNumber of points is %d", lc.npts);
        Message_Box(nullptr, text, "Message", Box_Ok | Box_Icon_Exclamation);
        return 1;
    }
    // Without IP points the resistivity curve is the one left to draw up. The choice is stored in
    // the settings and outlasts this call; with IP points, type 0 takes both curves, 1 the IP
    // curve and 2 the resistivity curve.
    if (lc.ip_lcurve == 0) lc.type_curve = 2;
    const bool resistivity = lc.type_curve == 0 || lc.type_curve == 2;
    const bool ip = lc.ip_lcurve > 0 && lc.type_curve < 2;
    if (resistivity)
        curve_curvature(lc, 0, 1,
                        {lc.misfit_range, lc.rough_range, lc.misfit_max, lc.rough_max, lc.misfit_min, lc.rough_min},
                        lc.curvature);
    if (ip)
        curve_curvature(lc, 3, 4,
                        {lc.misfit_ip_range, lc.rough_ip_range, lc.misfit_ip_max, lc.rough_ip_max, lc.misfit_ip_min,
                         lc.rough_ip_min},
                        lc.curvature_ip);

    // The opening of this text is repeated in the Begins_With_Any check below, so the two must be
    // changed together.
    std::snprintf(text, sizeof text, "\nData_Set::Calculate_LCurve_Values npts %d\niter misfit rough curve\n", lc.npts);
    // File and trace get separate texts because the IP misfit is scaled by 10 in the file alone:
    // 0.123 is written there as 1.23000 and traced as 0.12300.
    std::string body = text, traced = text;
    if (resistivity) {
        const std::string table = "niter misfit-Res rough-Res curve-Res\n" + curve_table(lc, 0, 1, lc.curvature, 1);
        body += table;
        traced += table;
    }
    if (ip) {
        body += "iter misfit-IP rough-IP curve-IP\n" + curve_table(lc, 3, 4, lc.curvature_ip, 10);
        traced += "iter misfit-IP rough-IP curve-IP\n" + curve_table(lc, 3, 4, lc.curvature_ip, 1);
    }
    const char* suffix = lc.type_curve == 0 && lc.ip_lcurve > 0 ? "_ResIP_LCurve_num.txt"
                         : lc.type_curve == 2                   ? "_Res_LCurve_num.txt"
                                                                : "_IP_LCurve_num.txt";
    char name[Path_Capacity] = {};
    const bool named = Add_File_Suffix(name, inverse_model_file, suffix) == 0;
    const Replace_Result result =
            named ? Replace_File(name, [&body](FILE* file) { return std::fputs(body.c_str(), file) >= 0; },
                                 Begins_With_Any({"\nData_Set::Calculate_LCurve_Values npts "}))
                  : Replace_Result::Not_Created;
    // Taken before a later call can change errno. A name that could not be built never reached
    // Replace_File, so its error is set by hand.
    const int error = named ? errno : ENAMETOOLONG;
    const bool written = result == Replace_Result::Replaced;
    if (written) {
        std::snprintf(text, sizeof text, "L curve output file : %s\nNumber of points %d\n", name, lc.npts);
    } else {
        std::snprintf(text, sizeof text, "Error in creating L curve output file.\nInput file : %sOutput file : %s\n%s",
                      inverse_model_file, name, Not_Saved_Reason(name, error).c_str());
    }
    Message_Box(nullptr, text, "Message", Box_Ok | Box_Icon_Exclamation);
    Trace_Line("%s", traced.c_str());
    return written ? 0 : 1;
}

int32_t Data_Set::LCurve_Analysis(Window* window)
{
    const int32_t result = Calculate_Numerical_Curvature(namefile_inv);
    char text[64];
    std::snprintf(text, sizeof text, "LCurve_Analysis npts %d", LCurve.npts);
    Message_Box(window, text, "Message", Box_Ok | Box_Icon_Exclamation);
    return result;
}

void LCurve_Settings::Reject_Points(Window* main_window)
{
    const int before = npts;
    // The last points go before the first: 10 points with reject_last 3 and reject_first 1 become
    // 7, then 6, the old points 2 to 7. The curvature arrays are not touched and belong to the old
    // set until the curvature is calculated again.
    if (reject_last > 0) npts -= reject_last;
    if (npts < 0) npts = 0; // more points rejected than held: none are left
    if (reject_first == 1 && npts > 0) {
        const int columns = ip_lcurve > 0 ? 6 : 3;
        // The columns shift together so that a row still describes one point; going upwards reads
        // a value before it is overwritten.
        for (int c = 0; c < columns; ++c)
            for (int k = 0; k < npts - 1; ++k) points[c][k] = points[c][k + 1];
        npts -= 1;
    }
    char text[128];
    std::snprintf(text, sizeof text, "Original number of L curve points is %d\nTrimmed number of L curve points is %d",
                  before, npts);
    Message_Box(main_window, text, "Message", Box_Ok | Box_Icon_Exclamation);
}
