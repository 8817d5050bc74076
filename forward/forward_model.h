// The forward-model drivers (forward/forward_model_drivers.cpp) and the free routines of the
// PARDISO solve path (forward/pardiso_solve_path.cpp).
//
// Every driver returns 0 on success or the code of the step that failed, after that step's
// box. The arrays passed are those of the present model and data (the slices of one time
// series where a driver says so); `rm_b` receives the direction components of vector data and
// may be null otherwise.
#pragma once
#include <cstdint>

class Data_Set;
struct Window;

// The inversion's forward model of the present model rt: calculated values rm, residuals
// ydiff and the misfits rmslog and rmslog_res of the data set.
int32_t Forward_Model_LS(Data_Set& ds, Window* window);
// The kind of forward model for the data: the real model (resistivity data, or IP data
// without the complex model; its misfit goes to *rmslog and *rmslog_res), or the complex
// model of IP data.
int32_t Select_Forward_Model(Data_Set& ds, int32_t dataconstr, float* rt, float* rm, float* rm_b, float* ipt,
                             float* ipm, float* rmslog, float* ydiff, float* yip, float* rmslog_res, float* rmsip,
                             Window* window);
// The complex-conductivity model of IP data on one mesh: calculated apparent resistivities rm
// and IP values ipm (vector data: the direction components behind the first mdata), the
// resistivity and IP residuals, the misfits (*rmslog combined, *rmslog_res, *rmsip) and, with
// jacob, the resistivity and IP Jacobians "grrowt" and "grrowtip". Every failing step ends
// the model with its code; the mesh arrays and the work files go on every path.
int32_t Forward_Model_Cmplx(Data_Set& ds, float* rt, float* rm, float* ipt, float* ipm, float* rmslog, float* ydiff,
                            float* yip, float* rmslog_res, float* rmsip, Window* window);
// The real model: mesh coordinates, the model's conductivities, then the one-mesh model.
int32_t Forward_Model_Real(Data_Set& ds, int32_t dataconstr, float* rt, float* rm, float* rm_b, float* misfit,
                           float* ydiff, Window* window);
int32_t Forward_Model_Real_Single(Data_Set& ds, int32_t dataconstr, float* rt, float* rm, float* rm_b,
                                  float* misfit, float* ydiff, Window* window);
// Time series jt of a time-lapse set, on the whole arrays (model from jt x nmodel_blocks, data
// from jt x mdata x vector_data_fac on).
int32_t Forward_Model_Real_Time(Data_Set& ds, int32_t jt, float* rt, float* rm, float* misfit, float* ydiff,
                                float unused, Window* window);
// The real model of a grid in segments, in the program's segment work copy Data_sub.
int32_t Forward_Model_Real_Splice(Data_Set& ds, float* rt, float* rm, float* rm_b, float* misfit, float* ydiff,
                                  Window* window);
// The IP side of a segment model with IP data (all null for real data): the IP model, the
// calculated IP values and IP residuals it fills, and the resistivity and IP misfits.
struct Segment_IP_Values {
    float* ipt = nullptr;
    float* ipm = nullptr;
    float* yip = nullptr;
    float* rms_res = nullptr;
    float* rms_ip = nullptr;
};
// The same in the work copy `sub` (forward/segment_forward_model.cpp): calculated values rm
// (rm_b may be null), residuals ydiff and misfit of all data, and with jacob the compressed
// Jacobian of the full rows. With IP data (complex potentials) the complex model runs in
// every segment and fills the IP values too; the compressed IP rows go to "gradcomp_ip.bin"
// and "gradcomp_ip_i.bin". 0; 1 after the failing step's box (everything released).
int32_t Forward_Model_Subdivide(Data_Set& ds, Data_Set& sub, float* rt, float* rm, float* rm_b,
                                const Segment_IP_Values& ip_values, float* misfit, float* ydiff, Window* window);
// The settings the segment model relies on, from the main data set into the work copy.
void Copy_Inversion_Settings_Main_to_Segment(const Data_Set& main, Data_Set& segment);
// Creates "grrowt" and "grrowtip" empty and deletes them.
void Delete_Jacobian_Files(const Data_Set& ds);
// The solve of the present mesh and conductivities.
int32_t Call_Forward_Model_Calculation(Data_Set& ds, Window* window);

// Blocks of m right-hand sides for S sources: their number, and the size of the last partial
// block (0 when S is a multiple of m).
void Count_Electrode_Blocks(int64_t& last, int64_t& blocks, int64_t m, int64_t S);
// The right-hand sides of the m sources list[p - 1 ...] (1-based position p) into b, or the
// complex b_cmplx, and their numbers into block_sources. 0, or 1 after a box when a source's
// node lies outside the mesh.
int32_t set_elec_numbers_mkl_ss(Data_Set& ds, int32_t m, int32_t* block_sources, const int32_t* list, float* b,
                                float* b_cmplx, int64_t p);
// Adds dipole `dipole`'s (0-based) weights into one vector of n entries (real, or the real
// parts of a complex one); 0, or 1 after a box at the first node outside 1 ... n.
int32_t Set_Dipole_Current_RHS(Data_Set& ds, int64_t n, int32_t dipole, float* real, float* complex);
