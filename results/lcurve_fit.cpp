// Analytic L-curve fitting; see lcurve_fit.h.
#include "results/lcurve_fit.h"
#include "results/lcurve_points.h"
#include "results/model_exports.h"

#include "core/data_set.h"
#include "core/file_names.h"

#include "platform/blas_lapack.h"
#include "platform/file_replacement.h"
#include "platform/message_box.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Indexed by family: p0 to p3, one coefficient for each power term after the first, and one more
// for a linear term. Family 6 has 3 power terms and a line, so 4 + 2 + 1 = 7. This table,
// power_terms and linear_parameter have to change together, because LCurve_Function_Value finds
// its coefficients by these positions.
const int parameter_count[12] = {7, 8, 9, 6, 5, 6, 7, 8, 9, 10, 5, 7};
const char* const name_part[12] = {"_4th",        "_5th",        "_6th",        "_3rd",
                                   "_2nd",        "_2nd_linear", "_3rd_linear", "_4th_linear",
                                   "_5th_linear", "_6th_linear", "_1st_linear", "_4th"};
// Each title ends in a newline because it is written to the report as a line of its own;
// Refuse_Too_Few_Points cuts that last character off to use the title inside a sentence.
const char* const title_line[12] = {
    "4th power function\n",          "5th power function\n",          "6th power function\n",
    "3rd power function\n",          "2nd power function\n",          "2nd power plus linear function\n",
    "3rd power plus linear function\n", "4th power plus linear function\n", "5th power plus linear function\n",
    "6th power plus linear function\n", "1st power plus linear function\n", "5th power function\n"};

// Number of power terms T1.. of each family and the parameter of its linear term (0: none).
const int power_terms[12] = {4, 5, 6, 3, 2, 2, 3, 4, 5, 6, 1, 4};
// The linear coefficient is the last parameter of its family. Index 0 can stand for "none" because
// p[0] belongs to the first power term.
const int linear_parameter[12] = {0, 0, 0, 0, 0, 5, 6, 7, 8, 9, 4, 0};

// The forward-difference increment that fit_step adds to one parameter at a time to form its
// derivatives.
const double step = 1e-5;

// The fit's working state: the points, the fitted values, residuals and weights.
struct Fit {
    // Held by reference: the fit reads its norm and sample count here, and Function_Fit_LC stores
    // the finished curve in the same settings.
    LCurve_Settings& lc;
    FILE* file;
    // Nonzero for the IP curve, whose sampled x values print_curve multiplies by 10.
    int ip;
    int type, count, n;
    const double* x;
    const double* y;
    std::vector<double> p, fitted, residual, weight;
    // The sampled curve. sample_curve writes npts_analytic entries, so that setting must not
    // exceed 128; entries past it stay 0.
    double xs[128] = {}, ys[128] = {}, curv[128] = {};
};

// Evaluates the curve at the data points with the current parameters, writes the table and returns
// the misfit. It also refreshes `fitted` and `residual`, which update_weights and the next
// fit_step read, so it has to run after every accepted change of the parameters.
double report_misfit(Fit& f, int iteration, double damping)
{
    std::fprintf(f.file, "\nResults for iteration %d with damping factor %11.8f.\nParameters ", iteration, damping);
    for (int k = 0; k < f.count; ++k) std::fprintf(f.file, " %12.8f", f.p[k]);
    std::fprintf(f.file, "\n   i      x[]       y[]       yc[]      d[]\n");
    double misfit = 0;
    for (int i = 0; i < f.n; ++i) {
        f.fitted[i] = LCurve_Function_Value(f.type, f.count, f.p.data(), f.x[i]);
        f.residual[i] = f.fitted[i] - f.y[i];
        std::fprintf(f.file, "%3d %10.6f %10.6f %10.6f %10.6f\n", i + 1, f.x[i], f.y[i], f.fitted[i], f.residual[i]);
        // Norm 0 sums squares, any other norm sums absolute values: residuals 3 and -4 give 25 or
        // 7.
        misfit += f.lc.type_norm == 0 ? f.residual[i] * f.residual[i] : std::fabs(f.residual[i]);
    }
    std::fprintf(f.file, "Misfit %14.6e\n", misfit);
    return misfit;
}

// Reweighting that lets a least-squares step lower the sum of absolute residuals: a weight of
// 1/|r| turns r squared into |r|. A residual of 0.5 weighs 2; the 1e-16 keeps a zero residual
// finite, at a weight of 1e8.
void update_weights(Fit& f)
{
    for (int i = 0; i < f.n; ++i)
        f.weight[i] = f.lc.type_norm == 0 ? 1.0 : 1.0 / std::sqrt(f.residual[i] * f.residual[i] + 1e-16);
}

// Samples the current function at npts_analytic evenly spaced x values, both ends of the data
// included, then forms the curvature of those samples. The spacing divides by m - 1, so at least 2
// points are needed: 5 points over 2 to 10 lie at 2, 4, 6, 8 and 10.
void sample_curve(Fit& f)
{
    const int m = f.lc.npts_analytic;
    const double xmin = *std::min_element(f.x, f.x + f.n), xmax = *std::max_element(f.x, f.x + f.n);
    const double t = (xmax - xmin) / (m - 1);
    for (int j = 0; j < m; ++j) {
        f.xs[j] = xmin + j * t;
        f.ys[j] = LCurve_Function_Value(f.type, f.count, f.p.data(), f.xs[j]);
    }
    LCurve_Analytic_Curvature(m, f.xs, f.ys, f.curv);
}

// Writes the samples last made by sample_curve. The damping column comes from the settings, where
// Function_Fit_LC fills it before its first iteration.
void print_curve(const Fit& f)
{
    std::fprintf(f.file, "Analytic L-curve number of points %d\n i      xa[]       ya[]      curv[]     damp[]\n",
                 f.lc.npts_analytic);
    for (int j = 0; j < f.lc.npts_analytic; ++j) {
        std::fprintf(f.file, "%3d %10.6f %10.6f", j + 1, f.xs[j] * (f.ip ? 10 : 1), f.ys[j]);
        // A curvature that cannot be formed is left blank.
        if (std::isfinite(f.curv[j])) std::fprintf(f.file, " %10.6f", f.curv[j]);
        else std::fprintf(f.file, " %10s", "");
        std::fprintf(f.file, " %10.6f\n", f.lc.analytic_damp[j]);
    }
}

void error_box(Window* window, const char* text)
{
    Message_Box(window, text, "Error Message", Box_Ok | Box_Icon_Exclamation);
}

// One damped Gauss-Newton step; 0, or the LAPACK code of a failed factorisation or solve
// (after a box).
int fit_step(Fit& f, double damping, Window* window)
{
    // The step solves (J'WJ + damping I) d = -J'W r, with J the derivatives of the fitted values
    // and W the weights. `fitted`, `residual` and `weight` must belong to the current parameters,
    // as report_misfit and update_weights leave them.
    const int P = f.count, n = f.n;
    std::vector<double> J(size_t(P) * n), A(size_t(P) * P, 0.0), g(P, 0.0);
    for (int k = 0; k < P; ++k) {
        // The saved value is put back rather than the increment subtracted, so rounding cannot
        // shift the parameter.
        const double keep = f.p[k];
        f.p[k] += step;
        for (int i = 0; i < n; ++i)
            J[size_t(k) * n + i] = (LCurve_Function_Value(f.type, P, f.p.data(), f.x[i]) - f.fitted[i]) / step;
        f.p[k] = keep;
    }
    const bool l1 = f.lc.type_norm != 0;
    // The sign is negative because residuals are fitted minus observed: the step has to move
    // against them.
    for (int k = 0; k < P; ++k)
        for (int i = 0; i < n; ++i) g[k] -= J[size_t(k) * n + i] * (l1 ? f.residual[i] * f.weight[i] : f.residual[i]);
    // Only the triangle l <= k is filled. LAPACK stores matrices by column, so A[l * P + k] is row
    // k of column l, the lower triangle that "L" names in both calls below.
    for (int k = 0; k < P; ++k)
        for (int l = 0; l <= k; ++l) {
            double s = 0;
            for (int i = 0; i < n; ++i) s += (l1 ? f.weight[i] : 1.0) * J[size_t(k) * n + i] * J[size_t(l) * n + i];
            A[size_t(l) * P + k] = s;
        }
    // Damping on the diagonal shortens the step and helps keep the matrix positive definite, which
    // the Cholesky factorisation requires, when parameters have nearly the same effect on the
    // curve.
    for (int k = 0; k < P; ++k) A[size_t(k) * P + k] += damping;
    int info = 0, one = 1;
    char text[96];
    DPOTRF("L", &P, A.data(), &P, &info);
    // A pivot that is not a number fails the factorisation at that pivot, as the reference
    // routine has it (an optimised library may pass it through).
    for (int k = 0; k < P && info == 0; ++k)
        if (!std::isfinite(A[size_t(k) * P + k])) info = k + 1;
    if (info != 0) {
        std::snprintf(text, sizeof text, "Error %d in dpotrf routine", info);
        error_box(window, text);
        return info;
    }
    // Solves with the factor just made and overwrites g with the parameter step.
    DPOTRS("L", &P, &one, A.data(), &P, g.data(), &P, &info);
    if (info != 0) {
        std::snprintf(text, sizeof text, "Error %d in dpotrs routine", info);
        error_box(window, text);
        return info;
    }
    // Reached only when both LAPACK calls succeed, so a failed step leaves the parameters as they
    // were.
    for (int k = 0; k < P; ++k) f.p[k] += g[k];
    return 0;
}

// The family fitted: the chosen one, or the 3rd power function for a choice outside them.
int Fitted_Family(const LCurve_Settings& lc)
{
    return lc.type_function >= 0 && lc.type_function < 12 ? lc.type_function : 3;
}

// Refuses a fit of `n` points with family `type` when it has more parameters than points, and
// names the family of the same kind the points allow. True when refused (after the box).
bool Refuse_Too_Few_Points(int type, int n, Window* window)
{
    // As many points as parameters is enough; only fewer are refused.
    if (n >= parameter_count[type]) return false;
    char text[512];
    // Gives `type` back when no family of the kind fits, which selects the second message below.
    // With 7 points, family 2 (9 parameters) leads to family 0 (7 parameters).
    const int lower = LCurve_Family_For_Points(type, n);
    const int length = std::snprintf(text, sizeof text,
                                     "Number of parameters %d\nNumber of curve data points %d\nToo many parameters.\n"
                                     "Select a lower order function!",
                                     parameter_count[type], n);
    if (length > 0 && lower != type)
        std::snprintf(text + length, sizeof text - size_t(length),
                      "\nThe %.*s (%d parameters) is the highest order the points allow.",
                      static_cast<int>(std::strlen(title_line[lower])) - 1, title_line[lower], parameter_count[lower]);
    else if (length > 0)
        std::snprintf(text + length, sizeof text - size_t(length),
                      "\nEvery function needs at least 5 points: invert the data with more iterations.");
    error_box(window, text);
    return true;
}

} // namespace

int LCurve_Parameter_Count(int type) { return type >= 0 && type < 12 ? parameter_count[type] : 0; }

// The lists run from fewest parameters to most, so the last family that fits is the largest
// allowed. Family 9 with 8 points passes 10, 5 and 6 and ends at 7, which has 8 parameters. A type
// outside 0 to 11 is returned unchanged.
int LCurve_Family_For_Points(int type, int points)
{
    if (type < 0 || type > 11 || parameter_count[type] <= points) return type;
    // Each kind from its fewest parameters up.
    static const std::vector<int> power = {4, 3, 0, 1, 2}, linear = {10, 5, 6, 7, 8, 9};
    int best = type;
    for (int t : type >= 5 && type <= 10 ? linear : power)
        if (parameter_count[t] <= points) best = t;
    return best;
}

const char* LCurve_Function_Name(int type) { return type >= 0 && type < 12 ? name_part[type] : ""; }

// With L = p1/x and e = p2, the value is p0 L^e + p3, plus p4 L^(e/2), p5 L^(e/3) and so on, plus
// the linear term if the family has one. Family 4 with p = 1, 8, 1, 2, 3 at x = 2 has L = 4 and
// gives 4 + 2 + 3 x 2 = 12.
double LCurve_Function_Value(int type, int count, const double* p, double x)
{
    // An unknown family, or fewer parameters than it needs, gives 0 before any element of p is
    // read.
    if (type < 0 || type > 11 || count < parameter_count[type]) return 0;
    const double L = p[1] / x, e = p[2];
    // Coefficients of T1..T6: p0, then p4, p5, ...
    double value = p[0] * std::pow(L, e) + p[3];
    for (int k = 2; k <= power_terms[type]; ++k) value += p[k + 2] * std::pow(L, e / k);
    if (linear_parameter[type] > 0) value += p[linear_parameter[type]] * x;
    return value;
}

// Both axes are scaled to 0..1 first, so the curvature does not depend on their units. Three
// neighbouring samples give each inner value.
void LCurve_Analytic_Curvature(int n, const double* x, const double* y, double* curvature)
{
    // Each end is extrapolated from two inner values, and fewer than 4 samples do not have two;
    // all values are then NaN.
    if (n < 4) {
        for (int j = 0; j < n; ++j) curvature[j] = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    const double x0 = *std::min_element(x, x + n), x1 = *std::max_element(x, x + n);
    const double y0 = *std::min_element(y, y + n), y1 = *std::max_element(y, y + n);
    // Equal x or equal y values make this 0/0, and the NaN carries through to the curvature.
    auto nx = [&](int j) { return (x[j] - x0) / (x1 - x0); };
    auto ny = [&](int j) { return (y[j] - y0) / (y1 - y0); };
    for (int j = 1; j < n - 1; ++j)
        curvature[j] = Three_Point_Curvature(nx(j - 1), nx(j), nx(j + 1), ny(j - 1), ny(j), ny(j + 1));
    // Continues the straight line through the two nearest inner values: 0.4 and 0.6 at samples 1
    // and 2 give 0.2 at sample 0.
    curvature[0] = curvature[1] - (curvature[2] - curvature[1]);
    curvature[n - 1] = curvature[n - 2] + (curvature[n - 2] - curvature[n - 3]);
}

// Starts from a nearly level or straight curve and refines it with fit_step while the damping
// falls, reporting every completed iteration. The analytic curve in the settings is replaced only
// when no step fails and the first three parameters stay positive.
bool Function_Fit_LC(LCurve_Settings& lc, FILE* file, int ip, const double* x, const double* y, int n, Window* window)
{
    // Stored back, so a choice outside the families becomes 3 in the settings too.
    lc.type_function = Fitted_Family(lc);
    const int type = lc.type_function, P = parameter_count[type];
    char text[256];
    if (Refuse_Too_Few_Points(type, n, window)) return false;
    Fit f{lc, file, ip, type, P, n, x, y, std::vector<double>(10, 0.0), std::vector<double>(n), std::vector<double>(n),
          std::vector<double>(n, 1.0)};
    std::fprintf(file, ip ? "IP inversion L-curve.\n" : "Resistivity inversion L-curve.\n");
    std::fprintf(file, "Number of iterations for curve fitting %d\nInput curve data number of pts %d\nType function %d\n"
                       "Misfit norm %d\n k    x[]    y[]\n",
                 lc.num_iter_LC, n, type, lc.type_norm);
    for (int i = 0; i < n; ++i) std::fprintf(file, "%2d %10.6f %10.6f\n", i + 1, x[i], y[i]);
    std::fprintf(file, "Convergence limit for curve fitting %.6f\nNumber of points on analytic curve %d\n",
                 lc.conv_limit_LC, lc.npts_analytic);
    std::fprintf(file, "xmin %10.6f xmax %10.6f\n", *std::min_element(x, x + n), *std::max_element(x, x + n));
    std::fprintf(file, "ymin %10.6f ymax %10.6f\n", *std::min_element(y, y + n), *std::max_element(y, y + n));
    // Equal misfits at the first two points give no slope to start from: start level.
    double slope = (y[1] - y[0]) / (x[1] - x[0]);
    if (!std::isfinite(slope)) slope = 0;
    const double intercept = y[0] - slope * x[0];
    std::fprintf(file, "slope %10.6f intercept %10.6f\n", slope, intercept);
    std::fputs(title_line[type], file);

    double mean = 0;
    for (int i = 0; i < n; ++i) mean += y[i];
    mean /= n;
    // The power terms start almost at nothing: p1 is tiny and the coefficients from p4 on are 0.
    // The first curve is therefore close to p3, plus the straight line where one is used. p0 to p2
    // must start above the 1e-8 limit tested in the loop.
    f.p[0] = 1;
    f.p[1] = 1e-7;
    f.p[2] = 1;
    // Family 9 has a linear term too, but it starts from the mean with that coefficient at 0.
    const bool linear_start = type >= 5 && type <= 10 && type != 9;
    f.p[3] = linear_start ? intercept : mean;
    if (linear_start) f.p[linear_parameter[type]] = slope;
    std::fprintf(file, "Number of curve parameters %d. Values :- ", P);
    for (int k = 0; k < P; ++k) std::fprintf(file, " %11.8f", f.p[k]);
    std::fprintf(file, "\n");

    const int m = lc.npts_analytic;
    // Row 2 of the points holds the damping factors. They are spread evenly over the samples from
    // smallest to largest, so 0.01 to 0.05 over 5 samples gives 0.01, 0.02, 0.03, 0.04 and 0.05.
    double dmin = lc.points[2][0], dmax = lc.points[2][0];
    for (int i = 1; i < n; ++i) dmin = std::min(dmin, lc.points[2][i]), dmax = std::max(dmax, lc.points[2][i]);
    for (int j = 0; j < m; ++j) lc.analytic_damp[j] = dmin + j * (dmax - dmin) / (m - 1);

    // Iteration 0 is the starting curve. It supplies the fitted values and residuals that the
    // first fit_step needs.
    const double initial = report_misfit(f, 0, 1.0);
    update_weights(f);
    sample_curve(f);
    std::fprintf(file, "\nAnalytic curve fitting function loop number iterations %d\n", lc.num_iter_LC);

    // The factor that takes the damping from 1 to 1e-5 over the iterations: with 6 of them r =
    // 0.1, giving 1, 0.1, 0.01, 0.001, 0.0001 and 0.00001.
    const double r = std::exp(std::log(1e-5) / (lc.num_iter_LC - 1));
    double damping = 1.0, smallest = initial, misfit = initial;
    int smallest_at = 1, it = 0;
    bool stopped = false;
    for (it = 1; it <= lc.num_iter_LC; ++it) {
        const double before = misfit;
        if (fit_step(f, damping, window) != 0) {
            stopped = true;
            break;
        }
        // p1/x is raised to fractional powers, which have no real value for a negative base, so
        // the fit ends once one of these three falls to 1e-8 or below.
        if (f.p[0] <= 1e-8 || f.p[1] <= 1e-8 || f.p[2] <= 1e-8) {
            std::snprintf(text, sizeof text, "Negative parameters at damping factor %.6f!", damping);
            error_box(window, text);
            stopped = true;
            break;
        }
        // The order matters: the residuals are renewed first, then the weights made from them for
        // the next step.
        misfit = report_misfit(f, it, damping);
        update_weights(f);
        sample_curve(f);
        if (misfit < smallest) smallest = misfit, smallest_at = it;
        if (misfit < lc.conv_limit_LC) {
            std::fprintf(file, "Converged misfit parameters\n");
            print_curve(f);
            std::fflush(file);
            break;
        }
        if (misfit <= before) std::fprintf(file, "Misfit decreased. Misfit parameters for iteration %d\n", it);
        else std::fprintf(file, "Misfit increased for iteration %d\n", it);
        print_curve(f);
        std::fflush(file);
        damping = std::max(damping * r, 1e-5);
    }
    // A loop that runs to its end leaves the counter one past the last iteration.
    if (it > lc.num_iter_LC) it = lc.num_iter_LC;
    if (!stopped) {
        std::fprintf(file, "\nIteration %2d with minimum misfit %14.10f. Initial misfit %14.10f.\n", smallest_at,
                     smallest, initial);
        std::fprintf(file, "Minimum misfit at iter %d value %12.6e\n", smallest_at, smallest);
        // The curve kept is the one sampled after the last iteration, while smallest_at is only
        // reported. All 128 entries are copied, so the arrays in the settings must hold that many.
        lc.analytic_done = 1;
        std::memcpy(lc.analytic_x, f.xs, sizeof f.xs);
        std::memcpy(lc.analytic_y, f.ys, sizeof f.ys);
        std::memcpy(lc.analytic_curv, f.curv, sizeof f.curv);
    }
    std::snprintf(text, sizeof text, "Analytic function completed number iterations %d\nMisfits Initial %12.4e Final %12.4e\n",
                  it, initial, misfit);
    Message_Box(nullptr, text, "Message", Box_Ok | Box_Icon_Exclamation);
    return !stopped;
}

// Family 3 with the L2 norm, 10 iterations and no rejected points gives
// "_3rd_L2_10iter_All_Analytic.LC" and, for IP, "_3rd_10iter_L2_Analytic_IP.LC". Rejected last
// points take the place of the iteration count in the IP name.
void LCurve_Fit_File_Names(const LCurve_Settings& lc, const char* inverse_model_file, char* resistivity, char* ip,
                           size_t capacity)
{
    const int type = Fitted_Family(lc);
    const char* norm = lc.type_norm == 0 ? "_L2" : "_L1";
    char part[64];
    std::string res = name_part[type];
    res += norm;
    std::snprintf(part, sizeof part, "_%diter", lc.num_iter_LC);
    res += part;
    if (lc.reject_first == 1) res += "_Rfirst";
    if (lc.reject_last > 0) {
        std::snprintf(part, sizeof part, "_Rlast%d", lc.reject_last);
        res += part;
    }
    if (lc.reject_first == 0 && lc.reject_last == 0) res += "_All";
    res += "_Analytic.LC";
    std::string ipn = name_part[type];
    if (lc.reject_last > 0) std::snprintf(part, sizeof part, "_Rlast%d", lc.reject_last);
    else std::snprintf(part, sizeof part, "_%diter", lc.num_iter_LC);
    ipn += part;
    ipn += norm;
    ipn += "_Analytic_IP.LC";
    // An empty name marks one that could not be formed; Fit_LCurve_Model treats it as a file that
    // cannot be created.
    if (Add_File_Suffix(resistivity, inverse_model_file, res.c_str(), capacity) != 0) resistivity[0] = '\0';
    if (Add_File_Suffix(ip, inverse_model_file, ipn.c_str(), capacity) != 0) ip[0] = '\0';
}

int32_t Fit_LCurve_Model(Data_Set& ds, Window* window)
{
    LCurve_Settings& lc = ds.LCurve;
    char res_name[Path_Capacity], ip_name[Path_Capacity], text[Path_Capacity + 256];
    LCurve_Fit_File_Names(lc, ds.namefile_inv, res_name, ip_name, sizeof res_name);
    // Keeps the count within the 128 entries of x and y below.
    const int n = std::clamp(lc.npts, 0, 100);
    // Too few points for the family: nothing is fitted, so no report is made or announced.
    if (Refuse_Too_Few_Points(Fitted_Family(lc), n, window)) return 1;
    double x[128], y[128];
    bool fitted = true;
    // The report of one curve into the file `name`, which it replaces once written whole.
    const Leftover_Test leftover = Begins_With_Any({"Resistivity inversion L-curve.\n", "IP inversion L-curve.\n"});
    auto fit = [&](const char* name, int ip) {
        if (!name[0]) return errno = ENAMETOOLONG, Replace_Result::Not_Created; // no name fits
        // The writer returns true even when the fit stops, so the report up to that point is still
        // saved; `fitted` carries the failure to the return value.
        return Replace_File(name, [&](FILE* file) {
            // Rows 0 and 1 hold x and y of the resistivity curve, rows 3 and 4 those of the IP
            // curve.
            for (int i = 0; i < n; ++i) x[i] = lc.points[ip ? 3 : 0][i], y[i] = lc.points[ip ? 4 : 1][i];
            if (!Function_Fit_LC(lc, file, ip, x, y, n, window)) fitted = false;
            return true;
        }, leftover);
    };
    // 0 once the report is saved; 1 (after its box) when it is not.
    auto reported = [&](Replace_Result result, const char* name) {
        // Taken before anything else, since later library calls may change errno.
        const int error = errno;
        if (result == Replace_Result::Replaced)
            std::snprintf(text, sizeof text, "Lcurve function values saved in file\n%s\n", name);
        else
            std::snprintf(text, sizeof text, "Error in creating file\n%s\n%s", name,
                          Not_Saved_Reason(name, error).c_str());
        Message_Box(window, text, "Message", Box_Ok | Box_Icon_Exclamation);
        return result == Replace_Result::Replaced ? 0 : 1;
    };
    // Curve type 1 leaves out the resistivity fit and type 2 the IP fit; other values ask for
    // both, the IP one only where there are IP data.
    if (lc.type_curve != 1) {
        Replace_Result result = fit(res_name, 0);
        if (result == Replace_Result::Not_Created) {
            // A shorter fixed name when the long one cannot be made.
            static const char* const fixed[12] = {"_4th_lin.LC", ".LC",         "_6th.LC",     "_3rd.LC",
                                                  "_2nd.LC",     "_2nd_lin.LC", "_3rd_lin.LC", "_4th_lin.LC",
                                                  "_5th_lin.LC", "_6th_lin.LC", "_1st_lin.LC", ".LC"};
            const int type = lc.type_function >= 0 && lc.type_function < 12 ? lc.type_function : 1;
            if (Add_File_Suffix(res_name, ds.namefile_inv, fixed[type]) == 0) result = fit(res_name, 0);
        }
        // A resistivity report that is not saved ends the command before the IP curve is tried.
        if (reported(result, res_name) != 0) return 1;
    }
    if (ds.Data_ip.typeip >= 1 && lc.type_curve != 2) {
        if (reported(fit(ip_name, 1), ip_name) != 0) return 1;
    }
    return fitted ? 0 : 1;
}
