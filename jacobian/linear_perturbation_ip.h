// IP by linear perturbation (jacobian/linear_perturbation_ip.cpp).
//
// The perturbed model has the resistivity rho / (1 - m) in every cell; one more real forward
// model of it gives rho_a,lp, and a datum's apparent IP is 1 - rm / rho_a,lp (both in the
// data's own quantity: apparent resistivities, or resistances for appres_inv 1). The IP
// Jacobian is the resistivity Jacobian "grrowt" with every row scaled by a datum factor d_i and
// every column by the chain factor c_j = dm/dt of the block's transformed parameter:
//   d_i = a^2 / b^2 (appres_inv 0), a^2 / (2 b^2) (3), a / (b w b) otherwise,
// a = rm_i, b = rho_a,lp,i, w the datum's direct-data weight; rows of data without a valid IP
// value hold 1e-10.
#pragma once
#include <cstdint>

class Data_Set;
struct Window;

// The apparent IP, IP residuals and IP misfit of the present model and, with jacob, the IP
// Jacobian "grrowtip". "grrowt" and jacob are as they were on every exit. 0; the code of the
// perturbed forward model when it fails (after its box and "Message IP 3"; the IP values are
// then untouched); or the code of the IP Jacobian step.
int32_t Forward_Model_LS_IP_Linear_perturbation(Data_Set& ds, const float* rd_temp, Window* window);
// Room in rt_lp and rm_lp for the perturbed model and its calculated values (data rows of
// vector data included); false when they cannot be had.
bool Ensure_Perturbation_Arrays(Data_Set& ds);
// rt_lp_j = 1 / ((1 - m_j) (1 / rho_j)), the inverse rounded to single precision first.
void Calculate_Linear_Perturbation_Model_Resistivity(const Data_Set& ds, float* rt_lp);
// c_j = dm/dt at the block's transformed parameter (iptz, or the transform of ipt).
void Calculate_Jacobian_IP_Init_Model(const Data_Set& ds, float* lp_cell_factor);
// d_i of every datum from the perturbed calculated values.
void Calculate_IP_Weights(const Data_Set& ds, const float* perturbed, float* lp_datum_factor);
// Scales `rows` rows of the resistivity Jacobian from datum `first` on, in place.
void Calculate_IP_Jacobian_Block(const Data_Set& ds, int32_t rows, int32_t first, float* block,
                                 const float* lp_cell_factor, const float* lp_datum_factor);
