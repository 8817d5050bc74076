// L-curve values of a model: its data misfit and its model roughness, each in the norm the
// inversion uses (L1 sums of absolute values, L2 sums of squares), combined with the damping
// factor into the objective the line search compares; with an iteration number they also go
// into the per-iteration histories the inverse-model file's summary prints.
//
// The resistivity measures are logarithmic (ln of the resistivities and of the apparent
// resistivities), the IP measures linear. The roughness is taken over x, y and z neighbours
// (and the horizontal diagonals when that filter is on) with the per-cell damping weights,
// plus the reference term of every cell.
#pragma once
#include <cstdint>

class Data_Set;

// Objective data_misfit + damping x model_rough of rt and rm; iteration > 0 records the six
// resistivity histories at that index, 0 records nothing. `status` 0, or 1 when the per-cell
// weights could not be had (after a box naming the array; the objective is then 0).
float Calculate_Lcurve_Values_Resis_Iter(Data_Set& data_set, int32_t iteration, float damping, int32_t& status);
// The same for the IP model iptz and the calculated IP ipm, into the six IP histories.
float Calculate_Lcurve_Values_IP_Iter(Data_Set& data_set, int32_t iteration, float damping, int32_t& status);

// model_rough and model_rough_norm of the resistivities `model`; model_rough_ip and
// model_rough_norm_ip of the IP values `model`. 0, or 1 when the weights could not be had.
int32_t Calculate_Model_Roughness_Resis_Iter(Data_Set& data_set, const float* model);
int32_t Calculate_Model_Roughness_IP_Iter(Data_Set& data_set, const float* model);

// Per-cell damping weights (nmodel_blocks): the depth factor of each layer, the sensitivity
// damping when it is on, and the side-cell weight.
void Adjust_Damping_Cells(const Data_Set& data_set, float* damp_cell);
