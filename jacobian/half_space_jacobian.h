// How strongly each model cell is seen by the data: the closed-form Jacobian of a homogeneous
// half-space (jacobian/half_space_jacobian.cpp), and the sensitivity sums of a finite-element
// Jacobian with the checks the inversion makes on the Jacobian (jacobian/sensitivity_sums.cpp).
//
// The half-space rows need no mesh, no solve and no file. Every electrode is taken at the
// surface; cells are the model blocks' centres and volumes (Model_grid.blkc: x, y, depth,
// volume, spare per block, normalised units).
#pragma once
#include <cstdint>

class Data_Set;
class Model_Grid;
struct Window;

// The sensitivity kernel of surface electrodes A and B at the cell point (x, y, z):
// K = (r_A . r_B) / (c |r_A|^3 |r_B|^3) with c = 39.47841877 (close to 4 pi^2), the electrode
// separation rounded to single precision; in double precision. Over the half-space K
// integrates to 1 / (2 pi a) for electrodes a apart, so a pole-pole row (K x 2 pi a) sums to 1.
double Half_Space_Sensitivity_Kernel(float x, float y, float z, double xa, double ya, double xb, double yb);

// The cell's half-space sensitivity without the datum factor: volume x (K(C1,P1) - K(C1,P2)
// - K(C2,P1) + K(C2,P2)), the terms of the electrodes the datum has (2: C1 P1; 3: C1 P1 P2).
float Homogeneous_Point_Sensitivity(const Model_Grid& grid, int32_t electrodes, int32_t cell, double xc1, double yc1,
                                    double xc2, double yc2, double xp1, double yp1, double xp2, double yp2);

// The half-space row of datum i over all cells: J(i, j) = float(volume_j S_ij) / gfacm_i.
void Jacobian_Row_Half_Space(const Data_Set& ds, int32_t i, float* row);

// Fills only the entries of the row that are exactly 0 with the half-space value, leaving
// every other entry (a NaN too) as it is: the cells outside a segment.
void Jacobian_Homogeneous_Seq(const Data_Set& ds, int32_t i, float* row);

// Half-space rows of all data into sens_reso (sum of |J|) and approx_reso (s / (s + 0.001),
// s the sum of J^2), then their mean, normalisation and extremes, and the sensitivity damping
// weights from them; no file. 0 (also when there are no data or blocks); 1 after a box when
// the work vectors cannot be had.
int32_t Calculated_Jacobian_Half_Space(Data_Set& ds);

// The mean of sens_reso over the cells (stored behind them at index nmodel + 1), the
// division by it when sens_normalise is 1, and sens_min, sens_max, sens_aver.
void Mean_Sensitivity_Values(Data_Set& ds);

// Trace lines "%5d %8.5f %8.5f" of sens_reso and approx_reso for the cells 1-5, the last 5,
// 21, 31, 41 and the middle one (1-based).
void Trace_Sensitivity_Cells(const float* sens, const float* reso, int32_t nmodel);

// Switches the run to the compressed Jacobian and the iterative solve (data_compression 1,
// incomplete_solve 2) when a dense Jacobian of nmodel x IP factor x mdata values (divided by
// segments - 1 with more than two segments) cannot be allocated; the box is left out in batch
// mode. Nothing happens when compression is already on.
void Check_Memory_Jacobian(Data_Set& ds, Window* window);

// The sum of the squares of all entries of the first mdata rows of a Jacobian file. 0 after a
// box when the file cannot be opened or holds fewer values.
double Calculate_Jacobian_Sum_Squares(Data_Set& ds, const char* file_name);
