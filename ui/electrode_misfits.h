// Misfits of an inverse model attributed to the point electrodes: every data point's misfit
// added to the electrodes it uses, the electrodes ranked by their largest and by their
// average misfit, and the histogram classes of both rankings.
#pragma once
#include "core/data_set.h"

#include <cstdint>

// The misfit of every data point (ln of observed / calculated when both are positive, else
// half their difference over their sum) into the points and their electrodes, then both
// rankings. A point whose observed and calculated values add up to 0 has no finite misfit:
// it is stored as 0 and left out of the electrodes' sums.
void Calculate_Inverse_Model_Misfits(Data_Set& ds);
void Check_Point_Electrode_Maximum_Misfit(const Data_Set& ds);
// 0, or 1 after a box when the work copy of the misfits cannot be had (the ranking of the
// last run stays).
int32_t Sort_Point_Electrodes_Maximum_Misfit(Data_Set& ds);
int32_t Sort_Point_Electrodes_Average_Misfit(Data_Set& ds);
// Class limits k x width (k = 0 .. classes, the last replaced by the largest value +
// 0.00001) and the count of each class of the `count` sorted values.
void Sort_Misfits_Point_Elecs(int32_t count, int32_t classes, float largest, float width, const float* sorted,
                              int32_t* counts, float* limits);
// Class of a misfit by the limits of the average ranking: the first k with limit k >= misfit
// gives k - 1; none gives 0.
int32_t Find_Misfit_Class(int32_t electrode, int32_t classes, float misfit, const float* limits);
