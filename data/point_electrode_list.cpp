// The point-electrode list: resetting its records.
#include "core/data_set.h"

void Initialise_Point_Electrodes(Data_Set& ds)
{
    if (!ds.point_elec) return;
    const int64_t n = ds.point_elec_capacity;
#pragma omp parallel for schedule(static)
    for (int64_t i = 0; i < n; ++i) ds.point_elec[i] = Point_Electrode{};
}
