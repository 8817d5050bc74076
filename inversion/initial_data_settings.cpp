// The data settings every inversion run starts from, and the weights of data used directly.
#include "core/data_set.h"

#include <algorithm>
#include <cmath>

void Set_Initial_Settings_Data(Data_Set& ds)
{
    ds.sp = 1.0;
    ds.Sens_reso.sens_reso_pre_cal = 0;
    ds.mdata_time_total = ds.mdata * ds.ntime;
    if (ds.ntime < 2) ds.time_lapse_inv.series_count[0] = ds.mdata;
    for (int64_t i = 0; i < ds.mdata_time_total; ++i) {
        ds.data_point[i].gfacm = ds.data_point[i].gfac;
        ds.data_used_flag[i] = 1;
    }
    ds.ipaverage = 0;
}

void Data_Set::Set_Direct_Data_Weights()
{
    if ((appres_inv != 1 && appres_inv != 2) || !ydiff_factor) return;
    const int64_t records = int64_t(mdata) * ntime;
    if (records < 1) return;
    double sum = 0;
    float smallest = std::fabs(data_point[0].value);
    for (int64_t i = 0; i < records; ++i) {
        const float v = std::fabs(data_point[i].value);
        sum += v;
        smallest = std::min(smallest, v);
    }
    // A floor keeps the weight of a value near zero finite.
    const float floor = smallest > 0.001f ? smallest * 0.01f : float(sum / double(records)) * 0.001f;
    for (int64_t i = 0; i < records; ++i) ydiff_factor[i] = 1.0f / (std::fabs(data_point[i].value) + floor);
}
