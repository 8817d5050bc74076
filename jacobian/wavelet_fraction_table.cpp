// The edges of the wavelet-coefficient histogram: 0, 1/n, 2/n, ... built by adding the
// single-precision step, so the edges carry the same rounding as the counts that use them.
#include "core/data_set.h"

void Set_Wavelet_Fraction_Table(Data_Set& ds)
{
    if (ds.wave_hist_on != 1 || !ds.wave_hist_edges || ds.wave_hist_bins <= 0) return;
    const float step = 1.0f / static_cast<float>(ds.wave_hist_bins);
    float edge = 0.0f;
    for (int i = 0; i <= ds.wave_hist_bins; ++i) {
        ds.wave_hist_edges[i] = edge;
        edge += step;
    }
}
