// The Jacobians of a complex-conductivity forward model (jacobian/complex_jacobian.cpp) and
// the IP Jacobian from a complex Jacobian file (jacobian/complex_jacobian_to_ip.cpp).
//
// After a complex solve with the Jacobian wanted, "jacobfx.tmp" holds the element
// coefficients and "potentials_nodes.bin" / "potentials_nodes_i.bin" the real and imaginary
// node potentials of every source. The element kernel gives, for every datum i and model
// block j, the derivative D = R + iI of the datum's complex potential with respect to the
// block's complex conductivity sigma = 1 / (rho (1 + i t)). From it, with u = (1 + t^2) rho^2,
// v = rho (1 + t^2)^2, alpha = -2t / v and beta = -(1 - t^2) / v:
//   d Re V / d rho = -(R + t I) / u,   d V / d t = (R alpha - I beta) + i (R beta + I alpha),
// and the rows written are
//   "grrowt":   F k d Re V / d rho  (F from Potential_To_Data_Factor, k = 1 / gfacm; for
//               logarithmic data the derivative of ln rho_a with respect to ln rho_j),
//   "grrowtip": m'(t_j) (Vr Im_t - Vi Re_t) / (Vr^2 E) x ip_jacobian_scale, the derivative of
//               Vi / Vr with respect to the block's transformed IP parameter,
// and for vector arrays the amplitude rows and, with a direction component, the direction rows
// behind them. The raw R and I enter the diagonals diag_hessian_res and diag_hessian_ip.
#pragma once
#include <cstdint>

class Data_Set;
struct Data_Point;
struct Window;

// b = w c; type 1: b f; type 2: b; type 3: 2c / d; otherwise c / d; divided by e when the
// error flag is at least 1.
float Potential_To_Data_Factor(int32_t type, int32_t error_flag, float w, float c, float d, float e, float f);

// The resistivity and IP Jacobians of the data set's data for the model rt, ipt and the
// calculated values rm. `unused` is not read. 0, or 1 after a box naming the failure.
int32_t Finite_Element_Jacobian_Cmplx_data(Data_Set& ds, const float* rt, const float* ipt, const float* rm,
                                           const int32_t* unused, const float* data_error_vector,
                                           const float* ip_error_vector, const Data_Point* records,
                                           Window* window);

// Converts one block of `rows` complex rows (R, I; vector data also R2, I2 of the second
// component), whose first row is datum `rows_before`, and writes them. block_flag -1 opens the
// files (first block), 1 closes them and appends the direction rows (last block); ngr is the
// block capacity the output buffer is sized from. 0, or 1 after a box.
int32_t Jacobian_Complex_Modify(Data_Set& ds, int32_t block_flag, int32_t ngr, int32_t rows, int32_t rows_before,
                                const float* R, const float* I, const float* R2, const float* I2, int32_t nmodel,
                                const float* rt, const float* ipt, const float* data_value_weight, const float* rm,
                                const float* data_error_vector, const int32_t* unused,
                                const float* ip_error_vector);

// One vector datum's resistivity (and IP) amplitude and direction rows, from the rows at
// `row_offset` of R, I, R2, I2; the offset advances by nmodel.
void Jacobian_Complex_Vector_Res_Rows(const Data_Set& ds, const float* rt, const float* ipt,
                                      const float* data_value_weight, const float* rm,
                                      const float* data_error_vector, const float* geometric_factor, float sp,
                                      int32_t datum, int64_t& row_offset, int32_t nmodel, float* amplitude,
                                      float* direction, const float* R, const float* I, const float* R2,
                                      const float* I2);
void Jacobian_Complex_Vector_IP_Rows(const Data_Set& ds, const float* rt, const float* ipt, const int32_t* unused,
                                     int32_t datum, int64_t& row_offset, int32_t nmodel, float* amplitude,
                                     float* direction, const float* R, const float* I, const float* R2,
                                     const float* I2);

// The IP Jacobian "grrowtip" from a complex Jacobian file of 2 mdata rows of 2 nmodel values
// (the IP entry (i, j) at row mdata + i, column nmodel + j); nothing to do when the last
// complex Jacobian already wrote it. With several time series the file is the IP Jacobian of
// the series and is copied to "grrowtip". 0, or non-zero after a box.
int32_t Jacobian_Cmplx_to_IP(Data_Set& ds, int32_t nmodel, const char* complex_file);
