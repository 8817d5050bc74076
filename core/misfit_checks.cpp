// Misfit sums over residual vectors and the range check of calculated apparent resistivities.
#include "core/misfit_checks.h"

#include "platform/message_box.h"

#include <cmath>
#include <cstdio>

// Two independent numerical checks that share no state. The first reduces paired residual vectors
// to three misfits in one pass, keeping running sums in double so that squared float residuals
// neither overflow nor lose small terms. The second scans calculated values in order and stops at
// the first one out of range, so one call shows at most one message box.
void data_misfit_sums(int first_count, int second_count, float& combined, float& first,
                      float& second, int n, int l1, const float* first_residuals,
                      const float* second_residuals)
{
    // The two counts only decide whether to run; n sets the loop length and the divisor. On this
    // return the three outputs keep whatever the caller had in them.
    if (second_count < 1 || first_count < 2) return;
    double sum_first = 0.0;
    double sum_second = 0.0;
    for (int i = 0; i < n; ++i) {
        const double a = first_residuals[i];
        const double b = second_residuals[i];
        sum_first += l1 ? std::fabs(a) : a * a;
        sum_second += l1 ? std::fabs(b) : b * b;
    }
    // The divisor of all three means, so n must be positive.
    const double count = n;
    if (l1) {
        first = static_cast<float>(sum_first / count);
        second = static_cast<float>(sum_second / count);
        combined = static_cast<float>((sum_first + sum_second) / (2.0 * count));
    } else {
        first = static_cast<float>(std::sqrt(sum_first / count));
        second = static_cast<float>(std::sqrt(sum_second / count));
        // Pools the 2n squares before the root, so this is not the average of the two misfits:
        // with n = 2 and sums 8 and 18, first is 2, second is 3 and combined is sqrt(26 / 4),
        // about 2.55.
        combined = static_cast<float>(std::sqrt((sum_first + sum_second) / (2.0 * count)));
    }
}

int Check_Apparent_Resistivity_Range(int n, const float* values)
{
    char message[1024];
    for (int k = 0; k < n; ++k) {
        const float v = values[k];
        // A value that is not a number compares false with both bounds; it is as unusable
        // as one too small.
        if (v <= 0.000001f || std::isnan(v)) {
            // Eight decimals are printed, so a positive value below 0.000000005 appears as
            // 0.00000000.
            std::snprintf(message, sizeof message,
                          "Calculated apparent resistivity number %d too small! The value is "
                          "%10.8f.\nThis could be due to model resistivity values that are too "
                          "small or too large.\n\n If far remote electrodes are present,try "
                          "inverting the data set without the remote electrodes,i.e. treat it "
                          "as a normal pole-pole or pole-dipole data set and take a look at the "
                          "model resistivity\nvalues. You can aslo try to use a model with an "
                          "extra belt of blocks at the edges of the grid.\n",
                          k + 1, static_cast<double>(v));
            Message_Box(nullptr, message, "Too low apparent resistivity",
                        Box_Ok | Box_Icon_Exclamation);
            return Resistivity_Too_Small;
        }
        // Exactly 10000000 still passes. Not-a-number values have already returned above, so only
        // large finite values and positive infinity get in here.
        if (v > 10000000.0f) {
            std::snprintf(message, sizeof message,
                          "Calculated apparent resistivity number %d too large! The value is "
                          "%10.8f.\nThis could be due to model resistivity contrasts that are "
                          "too large.\n\n If far remote electrodes are present,try inverting the "
                          "data set without the remote electrodes,i.e. treat it as a normal "
                          "pole-pole or pole-dipole data set and take a look at the model "
                          "resistivity values.\n",
                          k + 1, static_cast<double>(v));
            Message_Box(nullptr, message, "Too high apparent resistivity",
                        Box_Ok | Box_Icon_Exclamation);
            return Resistivity_Too_Large;
        }
    }
    // Also reached without any check when n is zero or negative.
    return 0;
}
