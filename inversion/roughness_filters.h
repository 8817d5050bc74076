// Roughness filters: the difference operators in x, y and z of one model slice and the
// roughness matrix R = sum of C_d^T W_d C_d with its diagonal terms, which the least-squares
// solve damps the model with.
//
// Cells are numbered from 1, x fastest, then y, then layer. An operator is stored in
// compressed rows with 1-based positions: row c owns rowptr[c - 1] .. rowptr[c] - 1; a row
// holds the cell itself first (minus the sum of the others, so every row sums to zero), then
// its neighbours in ascending cell order. The matrix R is stored by Data_Set::
// Calculate_Roughness_Filters in LS_Method (filter_rowptr, filter_col, filter_val or
// filter_val_ip): row i holds its diagonal first, then the columns above i in ascending order,
// exact zeros left out.
#pragma once
#include <cstdint>

class Data_Set;
class LS_Method;

// Entries per row an operator can hold: x, y and z.
constexpr int32_t Filter_Row_Capacity_X = 3;
constexpr int32_t Filter_Row_Capacity_Y = 5;
constexpr int32_t Filter_Row_Capacity_Z = 10;

// Per-cell weights and direction weights of one slice. With uniform_filter_weights 1 the four
// per-cell weights are 1; otherwise they come from the cell geometry. a_z and a_x = a_y = h
// from flatness_filter_ratio_z (x and y weights apply only when they differ); sigma, the
// side factor, is al_inc when al_inc is below 1.05, else side_filter_weight. Each array has
// nmodel_blocks entries; g_ref_copy receives g_ref as well.
void Adjust_Filter_Weights(Data_Set& data_set, float& sigma, float* g_ref, float* g_x, float* g_y, float* g_z,
                           float& a_x, float& a_y, float& a_z, float* g_ref_copy);
// The geometric per-cell weights, each clamped to [0.5, 2].
void Calculate_Roughness_Weights(const Data_Set& data_set, float* g_ref, float* g_x, float* g_y, float* g_z);
// Thickness of each layer (1-based, t[nz + 1] repeats the last) and the distance between the
// centres of layer k and k + 1; both arrays hold nz + 2 entries.
void Set_thickness_layers(int32_t nz, const float* zdepth, float* thickness, float* centre_distance);
// Widths dx, dy of every cell (from its corners) and the centre distances dxc, dyc to its +x
// and +y neighbours (the last cell of a row or column repeats the one before).
void Set_Model_Cell_Distances(const Data_Set& data_set, float* dx, float* dy, float* dxc, float* dyc);
float Clamp_Half_To_Two(float weight);
// `weight` times sigma for each of y = 1, y = ny, x = 1, x = nx that holds, and once more at a
// corner of the layer.
float Side_Block_Filter_Weight(int32_t y, int32_t ny, int32_t x, int32_t nx, float weight, float sigma);

// L1 model norm: r[c] = sum of value x model[column - 1] over row c (in double).
void L1_Roughness_Filter(int32_t direction, int32_t n, const int32_t* rowptr, const float* values,
                         const int32_t* columns, const float* model, float* roughness);
// Column form of a row-form operator of n cells: colptr (n + 1, 1-based), the row of every
// entry (ascending within each column) and its value.
void Convert_Filter_Row_to_Col_Fast(int32_t direction, int32_t n, const int32_t* rowptr, const float* values,
                                    const int32_t* columns, int32_t* colptr, int32_t* rows, float* column_values);
// sum += the products first[p] x second[q] over the rows that column i (entries first_i ..
// last_i) and column j share; both row lists ascending, positions 1-based.
void Sparse_Row_Dot(double& sum, int32_t j, int64_t first_i, int64_t last_i, const int32_t* colptr,
                    const int32_t* rows, const float* first, const float* second);
// b / min(3, max(0.33, |r| / mean)), the ratio taken as 1 when mean <= 0.
float Filter_Ratio_Weight(float r, float b, float mean);
float Mean_Absolute_Value(int64_t count, const float* values);

// The run's filter arrays (ndia_filter, the per-cell weights at 1, the diagonals of the solve)
// for nmodel_blocks x ntime parameters; 0, or 1 after a box naming the arrays not had.
int32_t Set_Filter_Arrays(Data_Set& data_set);
// The set-up call: the barrier-damping adjustment, then the roughness matrix of resistivity
// and, with IP data, of IP (fmarqip = ip_damping_factor x fmarq first). 0, or 1 when a
// matrix could not be built.
int32_t Set_Roughness_Filters(Data_Set& data_set);

// ---- Time-lapse roughness ----
// The time operator of all ntime slices of `model` (log values), with the L1 time weights when
// time_constraint_type is 2 and the slices differ: TᵀWT into time_filter_rowptr /
// time_filter_col / time_filter_val (upper-triangle rows, diagonal first). 0, or 1 after a box
// when its arrays cannot be had.
int32_t Set_Filter_Time(Data_Set& data_set, const float* model);
// Adds `weight` x the time filter to the spatial matrix in filter_rowptr / filter_col and
// `values` (the arrays grow when the merge needs more room). 0, or 1 after the "Time-lapse
// roughness filter error" box when that room cannot be had (the spatial matrix then stays).
int32_t Merge_Time_Lapse_Filters(Data_Set& data_set, float* values, float weight);
