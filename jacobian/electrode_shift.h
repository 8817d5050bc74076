// Refinement of electrode positions (jacobian/electrode_shift_derivatives.cpp and
// jacobian/electrode_shift_solve.cpp).
//
// After the starting model's forward model, every electrode in use is moved by a small step
// in x and then in y, the forward problem is solved for that one moved source (one
// factorisation serves every move), and the change of ln of every datum that uses the
// electrode gives one column of a sparse Jacobian J of the data with respect to the electrode
// coordinates. The damped normal equations (J^T J + lambda I) s = J^T ydiff - lambda (present -
// saved position) are then solved for the shifts s by preconditioned conjugate gradients and
// reported in the trace file and in the main window; the electrode positions of the data set
// are not changed.
//
// Electrode t (1-based number in point_elec) at position j (1-based) of the list of refined
// electrodes owns parameters 2j - 1 (x) and 2j (y), held at entries 2j - 2 and 2j - 1 of
// ca_shift, shift_diag and elec_shift. Rows of J are the data, in compressed rows with 1-based
// starts jac_shift_row and 1-based parameter numbers jac_shift_col.
#pragma once
#include <cstdint>

class Data_Set;
class CooMatrix64;
struct Window;

// The shift step in normalised units, as the coordinates receive it (the single-precision 0.08
// widened) and as the derivative divides by it.
constexpr double Electrode_Shift_Step = double(0.08f);
constexpr float Electrode_Shift_Step_Float = 0.08f;

// The shifted forward models of the present model rt on the built mesh: the shift Jacobian,
// shift_diag and ca_shift. 0; else the code of the step that failed after its box (1 also for
// dipole sources, which the refinement does not handle). The solver choice, every electrode
// record and "jacobfx.tmp" / "v_file.tmp" (deleted) are as before on every path.
int32_t Forward_Model_Real_Shift(Data_Set& ds, Window* window);
// Assembly, compressed rows and the shifted solves on the PARDISO road.
int32_t Forward_Model_FEM_MKL_ll_shift(Data_Set& ds, Window* window);
// Analysis, one factorisation, the loop of shifted solves and the solver's release.
int32_t Use_MKL_Solver_Shift(Data_Set& ds, Window* window);
// The loop over the refined electrodes on a factorised matrix; 0, or the code of the first
// failure (1 for a failed solve or an electrode that cannot be tied to the mesh, the count of
// bad node numbers) with the moved electrode's records restored.
int32_t Solve_mkl_ll_ss_shift(Data_Set& ds, Window* window);
// Progress text of the move of list position j of E along `axis` (0 x, 1 y); matrix order n.
void Print_FEM_Progress_Shift(const Data_Set& ds, int32_t axis, int32_t j, int32_t E, int64_t n);
// The unit source at electrode t (1-based) into the real right-hand side of the matrix order
// (which it zeroes); ipcmplx of the mesh is cleared. 0, or 1 when a node lies outside the mesh.
int32_t set_elec_numbers_mkl_ss_shift(Data_Set& ds, int32_t t, float* rhs, float* rhs_cmplx);
// U[k - 1] = potential at used electrode k (not t) from the node potentials `solution` of
// order n, over `count` electrodes; U[t - 1] = 0. Returns the number of node numbers outside
// 1 ... n (skipped, after one box).
int32_t seq_save_vpot_fem_mkl_ss_real_shift(Data_Set& ds, int32_t t, int64_t n, float* U, const float* solution,
                                            int32_t count);
// Column 2j + axis - 1 of the shift Jacobian from the potentials U of electrode t moved by
// `step`: one entry per datum that uses t, appended to the datum's slot of jac_shift (8
// entries per datum while the loop runs); shift_diag and ca_shift of the column. A datum
// whose ln is not defined before or after the move gets no entry.
void Calculate_Electrode_Shift_Derivatives(Data_Set& ds, int32_t axis, int32_t j, int32_t t, int32_t mdata,
                                           float step, const float* U);
// ca_shift -= lambda (present - saved position) for the E electrodes of `list`.
void Subtract_Position_Damping_Shift(Data_Set& ds, int32_t E, const int32_t* list);
// The right-hand-side and solution vectors of the shifted solves.
void Reset_Shift_Arrays(CooMatrix64& matrix);
// The refinement's Jacobian, right-hand side, column sums and shifts (with the inversion's
// arrays at the end of a run).
void Release_Shift_Arrays(Data_Set& ds);

// The least-squares solve and its report in the trace file; 0 solved, 1 failed.
int32_t Start_Solve_Linear_Conjugate_Gradient_Shift(Data_Set& ds);
// The solved shifts for the user (jacobian/electrode_shift_report.cpp): the table of shifted
// positions in the main window, tracing or not, and a box saying that no inverse model was
// written (the run's inverse-model file, still empty, is removed).
void Show_Electrode_Shifts(Data_Set& ds, Window* window);
// The solve of the 2 nelec_use shifts into x with data weights rd when weights is 1.
int32_t Solve_Linear_CG_Dense_Mem_Shift(Data_Set& ds, int32_t weights, const float* rd, float* x);
// M = 1 / (d + lambda) with scale_cg 1, else 1.
void Set_Precondition_Matrix_Shift(int32_t scale_cg, int32_t n, float lambda, float* M, const float* d);
// Iterations the shift solve allows for n parameters: n / 5 within 100 ... 10000.
int32_t Shift_CG_Iteration_Limit(int32_t n);
// Preconditioned conjugate gradients from x = 0: 0 (the best iterate in x), or 1 after a box
// when the starting residual vanishes (x stays 0).
int32_t Linear_Conjugate_Gradient_shift(Data_Set& ds, int32_t weights, int32_t mdata, int32_t n, const float* rd,
                                        float* x, const float* b, const float* M, float convergence_limit);
// w = lambda v + J^T D (J v), D the data weights when weights is 1; `data` holds mdata values.
void Normal_Equations_Product_Shift(int32_t weights, float lambda, const float* rd, const float* jac,
                                    const int32_t* col, const int32_t* row, int32_t mdata, int32_t n, const float* v,
                                    float* w, float* data);
