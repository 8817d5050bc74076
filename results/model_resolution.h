// Model resolution and spread from the normal-equation matrices the direct solve leaves in
// the Hessian files: R = (J'WJ + damping)^-1 J'WJ of the last iteration, the square roots of
// the diagonal of the inverse damped matrix (standard deviations) and a spread value per cell.
//
// The Hessian files hold packed lower triangles by columns (A(i,i), A(i+1,i), ..., A(n-1,i)
// for i = 0 .. n-1) of little-endian doubles, no header.
#pragma once
#include <cstdint>

class Data_Set;

// Pass 0 resistivity ("hess_file_damp.bin", "hess_file.bin") into sens_reso and
// model_std_dev; pass 1 IP ("..._ip.bin") into ip_reso and model_std_dev_ip. The output holds
// R_ii in entry i and, with psf_output, the spread value in entry n + i. 0, or 1 when the
// work matrix cannot be had or a file cannot be read (after a box), or the LAPACK code of a
// failed factorisation or inversion. The data count, weights and norm are not used.
int32_t Calculate_Model_Resolution_Double(Data_Set& data_set, int32_t pass, int32_t data_count,
                                          const float* data_weights, int32_t data_norm);

// From the inverse C and Hessian H (single, full n x n): the diagonal of R = C H into
// `resolution` (absolute values) and, with psf_output, the spread values. 0.
int32_t Calculate_Model_Resolution_Single(Data_Set& data_set, int32_t n, const float* C, const float* H,
                                          float* resolution, float* spread);
void Resolution_Matrix_Diagonal(float* resolution, const float* C, const float* H, int32_t n);
// spread[j] = sqrt(sum_k w_k / (0.0001 + sum_k R(j,k)^2)), the weights growing with the
// distance between the cell centres.
void Calculate_Spread_Function(Data_Set& data_set, const float* R, float* spread);

// Readers of one Hessian file into a full n x n matrix. Both return 1 when the file cannot be
// opened or its size is not n(n+1)/2 doubles (another run's or a cut file); the damped
// reader also when a diagonal value is not positive, the other puts 1e-8 there.
int32_t Read_Damped_Hessian_Double(const char* path, int32_t n, double* A);
int32_t Read_Hessian_Single(const char* path, int32_t n, float* H);

// Reads the Jacobian file "grrowt" through: 0, or 1 when it cannot be opened (after a box).
int32_t Print_Sensitivity_Jacobian(Data_Set& data_set);
