// Keeps the tagged data points of every time series, in order, and tells the user how many
// are left; the value statistics and the average resistivity are recomputed over the
// points kept.
#include "core/text_out_line.h"
#include "data/survey_readers.h"
#include "data/survey_text.h"

#include "platform/message_box.h"

#include <cmath>

void Trim_Data_Tag(Data_Set& ds, const uint8_t* tag, int32_t apply)
{
    if (apply != 1 || ds.mdata < 1) return;
    const int32_t m = ds.mdata;
    int32_t kept = 0;
    for (int32_t i = 0; i < m; ++i)
        if (tag[i] == 1) ds.data_point[kept++] = ds.data_point[i];
    // Series j moves to j x kept; its source (j x m onward) always lies at or after it.
    for (int32_t j = 1; j < ds.ntime; ++j) {
        int64_t to = int64_t(j) * kept;
        for (int32_t i = 0; i < m; ++i)
            if (tag[i] == 1) ds.data_point[to++] = ds.data_point[int64_t(j) * m + i];
    }
    if (ds.nbatch == 1)
        Survey_Text_Line(ds, "Number of data points reduced from %d to %d.", m, kept);
    else
        Survey_Box(ds, true, "Data Change", Box_Ok | Box_Icon_Exclamation,
                   "Number of data points reduced from %d to %d.", m, kept);
    ds.mdata = kept;
    if (kept < 1) return;
    ds.value_max = ds.value_min = ds.data_point[0].value;
    double sum = 0;
    int32_t counted = 0;
    for (int32_t i = 0; i < kept; ++i) {
        const float v = ds.data_point[i].value;
        if (v > ds.value_max) ds.value_max = v;
        if (v < ds.value_min) ds.value_min = v;
        if (v > 1e-5f) {
            sum += std::log(v);
            ++counted;
        }
    }
    // The reader has already turned the sum into the mean behind resav: keep both meaning
    // that for the points kept (a plain sum here would make resav meaningless).
    if (ds.resistance != 1 && counted > 0) {
        ds.log_value_sum = float(sum / counted);
        ds.resav = std::exp(ds.log_value_sum);
    }
}
