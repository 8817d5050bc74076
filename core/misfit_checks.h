// Misfit sums over residual vectors and the range check of calculated apparent resistivities.
#pragma once

// Recomputes three misfits over n residuals of two kinds (resistivity and IP): with `l1`
// the mean absolute residual of each kind and of both together, otherwise the root mean
// square. Nothing is done when `second_count` is below 1 or `first_count` below 2.
void data_misfit_sums(int first_count, int second_count, float& combined, float& first,
                      float& second, int n, int l1, const float* first_residuals,
                      const float* second_residuals);

enum : int { Resistivity_Too_Small = 1, Resistivity_Too_Large = 2 };

// Checks calculated apparent resistivities in order. The first value of 0.000001 or less
// (or not a number) is reported in a box "Too low apparent resistivity" and gives
// Resistivity_Too_Small; the first above 10,000,000 (or infinite) a box "Too high apparent
// resistivity" and Resistivity_Too_Large. The box names the value by its 1-based number.
// 0 when all are in range.
int Check_Apparent_Resistivity_Range(int n, const float* values);
