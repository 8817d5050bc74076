// The coincident-electrode test of one data line: two electrodes of a data point at exactly
// the same x, y and z give an infinite geometric factor, so the read stops there.
#include "data/survey_readers.h"
#include "data/survey_text.h"

#include "platform/message_box.h"

// Compares the electrodes of one data point pair by pair and stops at the first pair that
// coincides, so one box is shown even when several pairs do. The result is 1 after a box and 0
// when every tested pair is apart. `index` counts from 0, while the number in the box counts from
// 1.
int32_t Check_Array_Coincident_Electrodes(const Data_Set& ds, int32_t index)
{
    const Data_Point& d = ds.data_point[index];
    const int32_t n = index + 1;
    // Equality is exact, with no tolerance: electrodes at x = 2 and x = 2.001 pass, and so do two
    // at the same x and y with different z.
    auto same = [](double xa, double ya, double za, double xb, double yb, double zb) {
        return xa == xb && ya == yb && za == zb;
    };
    const unsigned style = Box_Ok | Box_Icon_Exclamation;
    if (same(d.xc1, d.yc1, d.zc1, d.xp1, d.yp1, d.zp1)) {
        Survey_Box(ds, false, "Data Error", style,
                   "The C1 and P1 electrodes for data point\nnumber %d are at the same location!\nPlease check your "
                   "data file.\nThe location of the electrodes are %.2f,%.2f  %.2f,%.2f",
                   n, d.xc1, d.yc1, d.xp1, d.yp1);
        return 1;
    }
    // P2 is compared only when the data point has at least three electrodes; with two, its
    // coordinates describe no electrode of the survey.
    if (d.num_elec >= 3) {
        if (same(d.xc1, d.yc1, d.zc1, d.xp2, d.yp2, d.zp2)) {
            Survey_Box(ds, false, "Data Error", style,
                       "The C1 and P2 electrodes for data point\nnumber %d are at the same location!\nPlease check your "
                       "data file.\n\nC1 coordinates %.1f %.1f\nP2 coordinates %.1f %.1f\n",
                       n, d.xc1, d.yc1, d.xp2, d.yp2);
            return 1;
        }
        if (same(d.xp1, d.yp1, d.zp1, d.xp2, d.yp2, d.zp2)) {
            Survey_Box(ds, false, "Data Error", style,
                       "The P1 and P2 electrodes for data point\nnumber %d are at the same location!\nPlease check your "
                       "data file.",
                       n);
            return 1;
        }
    }
    // C2 belongs to the survey only with four electrodes, so its two pairs come last.
    if (d.num_elec == 4) {
        if (same(d.xc2, d.yc2, d.zc2, d.xp1, d.yp1, d.zp1)) {
            Survey_Box(ds, false, "Data Error", style,
                       "The C2 and P1 electrodes for data point\nnumber %d are at the same location!\nPlease check your "
                       "data file.",
                       n);
            return 1;
        }
        if (same(d.xc2, d.yc2, d.zc2, d.xp2, d.yp2, d.zp2)) {
            Survey_Box(ds, false, "Data Error", style,
                       "C2 electrode is located at %8.2f %8.2f %8.2f\nP2 electrode is located at %8.2f %8.2f "
                       "%8.2f\n\nThe C2 and P2 electrodes for data point\nnumber %d are at the same location!\nPlease "
                       "check your data file.",
                       d.xc2, d.yc2, d.zc2, d.xp2, d.yp2, d.zp2, n);
            return 1;
        }
    }
    return 0;
}
