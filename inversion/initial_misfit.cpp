// The starting model of a run and the one entry through which the inversion forward-models
// its present model.
//
// The starting model is a homogeneous half-space of the data's average apparent resistivity
// resav; its calculated values need no forward model: the apparent resistivity of a
// homogeneous half-space is its resistivity, and a resistance is that over the geometric
// factor of the electrodes (taken on the surface).
#include "inversion/inversion_driver.h"

#include "core/data_set.h"
#include "core/array_helpers.h"
#include "core/misfit_checks.h"
#include "core/trace_file.h"
#include "forward/data_misfit.h"
#include "forward/forward_model.h"

#include "platform/message_box.h"
#include "platform/window.h"

#include <cmath>
#include <cstdio>

namespace {

// The coordinates are subtracted in double and only the difference is narrowed to float, so large
// map coordinates do not swallow a small electrode spacing.
double Distance(double xa, double ya, double xb, double yb) { return std::hypot(float(xa - xb), float(ya - yb)); }

// The geometric term G of a record from the horizontal distances of its electrodes.
double Surface_Geometric_Term(const Data_Point& p)
{
    // The term sums the reciprocal distances, positive for C1-P1 and C2-P2 and negative for C1-P2
    // and C2-P1; a record with fewer electrodes drops the pairs it lacks. Four electrodes at C1 =
    // 0, P1 = 1, P2 = 2, C2 = 3 give 1 - 1/2 - 1/2 + 1 = 1.
    double g = 1.0 / Distance(p.xc1, p.yc1, p.xp1, p.yp1);
    if (p.num_elec >= 3) g -= 1.0 / Distance(p.xc1, p.yc1, p.xp2, p.yp2);
    if (p.num_elec >= 4)
        g += -1.0 / Distance(p.xc2, p.yc2, p.xp1, p.yp1) + 1.0 / Distance(p.xc2, p.yc2, p.xp2, p.yp2);
    return g;
}

// Mean absolute residual for L1, root mean square otherwise. Residuals 3 and 4 give 7 / 2 = 3.5 in
// the first case and sqrt(25 / 2) = 3.54 in the second. A count of zero gives 0 instead of a
// division by zero.
float Norm(double sum, double count, bool l1)
{
    if (!(count > 0)) return 0.0f;
    return float(l1 ? sum / count : std::sqrt(sum / count));
}

void Box(Window* window, const char* text, const char* caption)
{
    Trace_Line("%s\n", text);
    Message_Box(window, text, caption, Box_Ok | Box_Icon_Exclamation);
}

} // namespace

// Resets the model to resav, then fills the calculated data, the residuals and the misfits from
// it. The data and model arrays must be allocated and resav set, and positive, before the call.
int32_t Data_Set::Calculate_Initial_Data_Misfit(Window* window)
{
    (void)window;
    Model_Grid& g = Model_grid;
    LS_Method& ls = LS_method;
    if (g.tank.model != 0 && g.tank.place_walls == 1) g.tank.Set_Outside(resav);
    const int64_t P = int64_t(g.nmodel_blocks) * ntime;
    for (int64_t j = 0; j < P; ++j) {
        // The limit reference starts equal to the model, so both describe the same half-space.
        rt[j] = rt_limit_ref[j] = resav;
        dm[j] = 0;
    }
    const float log_resav = std::log(resav);
    const bool l1 = ls.dataconstr == 1;
    // With direction data the residual arrays hold two blocks of D entries: the values first, then
    // the direction components from D on.
    const bool direction = array2 == 16 && ls.vector_use_direction_component == 1;
    const bool errors = data_error_present > 0 && data_error_vector;
    const int64_t D = int64_t(mdata) * ntime;
    double sum = 0;
    for (int64_t k = 0; k < D; ++k) {
        Data_Point& p = data_point[k];
        // With a single time series every value counts as present and value_valid_flag is not
        // consulted.
        const bool present = ntime < 2 || value_valid_flag[k] == 1;
        float calculated = resav;
        if (appres_inv == 1) {
            // 6.2832 is 2 pi: the resistance of a half-space is resistivity x G / (2 pi). With G =
            // 1 and resav = 100 the calculated value is 15.9, scaled by sp.
            const float K = float(Surface_Geometric_Term(p) / 6.2832);
            calculated = float(double(K) * resav * sp);
        }
        rm[k] = calculated;
        float d = 0, e = 0;
        // A missing value keeps what the read gave it (the mean of its data point's present
        // values): it takes no part in any misfit, and the file's data lines show that value.
        if (present) {
            if (appres_inv == 0) {
                // Apparent resistivities are compared as natural logarithms, so the value must be
                // positive. A value of 200 over a resav of 100 gives ln 2 = 0.693.
                d = std::log(p.value) - log_resav;
                if (direction) e = p.ratio - 100.0f;
            } else {
                // ydiff_factor is close to 1 / |value|, which makes this a relative residual: 2
                // measured against 1.5 calculated gives about 0.25.
                d = (p.value - calculated) * ydiff_factor[k];
            }
        }
        // The error weight goes in before the residual is stored, so ydiff and the misfit sum see
        // the same weighted value. A missing value stays at 0.
        if (errors) d /= data_error_vector[k];
        ydiff[k] = d;
        if (direction) ydiff[D + k] = e;
        sum += l1 ? std::fabs(double(d)) + std::fabs(double(e)) : double(d) * d + double(e) * e;
    }
    const double divisor = double(D) * (direction ? 2.0 : 1.0);
    // rmslog_res holds the resistivity misfit by itself; rmslog is replaced further down by the
    // joint misfit when there are IP data.
    rmslog = rmslog_res = Norm(sum, divisor, l1);

    if (Data_ip.typeip > 0 && ipm && yip) {
        // Allocate_IP_Inversion_Arrays leaves the run's reference IP value in ipaverage, so it
        // must have run before this. Set_Initial_Settings_Data zeroes ipaverage and must not come
        // between the two.
        const float reference = ipaverage;
        float median_direction = 0;
        if (direction && ip_dir_observed) median_value(D, ip_dir_observed, ip_valid_flag, median_direction);
        double ip_sum = 0;
        int64_t valid = 0;
        for (int64_t k = 0; k < D; ++k) {
            ipm[k] = reference;
            // An invalid IP value is overwritten in the data with the reference, gets zero
            // residuals and is left out of both the sum and the count.
            if (ip_valid_flag[k] != 1) {
                data_point[k].ip = reference;
                yip[k] = 0;
                if (direction) yip[D + k] = 0;
                continue;
            }
            float d = data_point[k].ip - reference;
            // The errors of the IP data follow the D errors of the resistivity data in the same
            // array.
            if (errors) d /= data_error_vector[D + k];
            yip[k] = d;
            float e = 0;
            if (direction) yip[D + k] = e = data_point[k].ratio_ip - median_direction;
            ip_sum += l1 ? std::fabs(double(d)) + std::fabs(double(e)) : double(d) * d + double(e) * e;
            ++valid;
        }
        const double f = direction ? 2.0 : 1.0;
        const double present = double(time_lapse_inv.num_valid_values > 0 ? time_lapse_inv.num_valid_values : D);
        // No valid IP value: the IP misfit is 0 rather than 0 / 0.
        rmslogip = valid == 0 ? 0.0f : Norm(ip_sum, double(valid) * f, l1);
        // The joint misfit pools the residuals of both kinds before the root instead of averaging
        // two misfits. Sums of 4 over 2 values and 2 over 2 values give sqrt(6 / 4) = 1.22.
        rmslog = Norm(ip_sum + sum, (present + double(valid)) * f, l1);
        if (ntime > 1)
            data_misfit_sums(int(D), int(D), rmslog, rmslog_res, rmslogip, int(D), l1 ? 1 : 0, ydiff, yip);
    }
    Trace_Line("Calculate_Initial_Data_Misfit resav %.3f rmslog %.5f rmslogip %.5f\n", resav, rmslog, rmslogip);
    return 0;
}

// Returns 0 on success or the first non-zero code. In a time-lapse run the series are modelled in
// order, and a failure ends the loop, leaving the later series without new calculated values.
int32_t Call_Forward_Model_LS(Data_Set& ds, Window* window)
{
    int32_t result = 0;
    char text[160];
    if (ds.ntime >= 2) {
        for (int32_t jt = 0; jt < ds.ntime; ++jt) {
            result = ds.LS_Forward_Model_Time_Lapse(jt, window);
            if (result != 0) {
                std::snprintf(text, sizeof text, "Error in forward modeling\ncalculations for time series %d", jt);
                Box(window, text, "Error Message");
                break;
            }
            // The Jacobian of a series is written before the next series is modelled: grrowt and
            // grrowtip are passed on without an offset for the series.
            if (ds.LS_method.jacob == 1) {
                result = ds.LS_Calculate_Jacobian_Time_Lapse(jt, window);
                if (result != 0) {
                    std::snprintf(text, sizeof text, "Error in saving Jacobian values\nfor time series %d", jt);
                    Box(window, text, "Error Message");
                    break;
                }
            }
        }
        // Reached after a failure too, so the series number set by LS_Forward_Model_Time_Lapse
        // does not outlive the loop.
        ds.forward_time_model = 0;
    } else {
        ds.forward_time_model = 0;
        result = Forward_Model_LS(ds, window);
    }
    return result;
}

int32_t Calculate_Initial_Jacobian_Forward_Model(Data_Set& ds, Window* window)
{
    return Call_Forward_Model_LS(ds, window);
}

int32_t Data_Set::LS_Forward_Model_Time_Lapse(int32_t jt, Window* window)
{
    // The series number is stored from 1 upwards, since 0 stands for no time series being
    // modelled.
    forward_time_model = jt + 1;
    if (Data_ip.typeip > 0 && LS_method.complex_forward_model > 0) {
        Box(window, "Time-lapse for I.P. data not supported at present", "Error Message");
        return 1;
    }
    const int32_t result = Forward_Model_Real_Time(*this, jt, rt, rm, &rmslog, ydiff, 0.0f, window);
    // This replaces the rmslog that the forward call was given, using the residuals over all ntime
    // series.
    rmslog = Cal_App_Resis_Diff(*this, ntime, rm, rm_dir, ydiff, data_error_vector, data_point);
    return result;
}

int32_t Data_Set::LS_Calculate_Jacobian_Time_Lapse(int32_t jt, Window* window)
{
    (void)window;
    return Create_Gradtime_File(jt, grrowt, grrowtip, gradtime, gradtime_ip);
}
