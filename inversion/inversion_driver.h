// The inversion run: the command's entry and its checks, the run itself, and the steps it is
// made of that belong to the driver: resources, settings preparation, the starting model and
// the forward-model calls, the damping schedule and convergence test, the model update and
// line search.
//
// Results follow one rule: 0 is success, a positive value is the code of the step that
// failed (after that step's box). A failed step ends the run through its common end, which
// releases the run's arrays, keeps the resistivity Jacobian as "grrowt_res", removes the
// work files and clears the stop request; the inverse-model file then ends at the last
// iteration that completed.
#pragma once
#include <cstdint>

class Data_Set;
class Display_Window;
struct Window;

// ---- The run (inversion/inversion_driver.cpp) ----
// The "&Data set inversion" command: refuses without data, fits the settings, tests the
// temporary space and chooses the method, then runs Invert_Data_Set. 1 when no data are
// loaded, the settings code when they were refused, 1 when the temporary space is too small,
// else the run's result.
int32_t Data_Inversion(Data_Set& data_set, Window* window);
// One whole inversion: 0 on success, -1 when the output-file chooser was cancelled, else the
// code of the step that ended it.
int32_t Invert_Data_Set(Data_Set& data_set, Window* window);
// Mesh nodes lx ly lz (64-bit) above the 32-bit limit: the "Warning!" box, and 1; else 0.
int32_t Check_Mesh_Node_Limit(int32_t lx, int32_t ly, int32_t lz);

// ---- Resources (inversion/inversion_arrays.cpp) ----
// The temporary space of the Jacobian, the potentials (`nodes` mesh nodes) and the electrode
// pairs against the buffer drive's free GiB: 0, or 1 after the "Disk Space Message" box.
int32_t Check_Temporary_Space_Inversion(Data_Set& data_set, uint32_t nodes, double free_gb);
// Releases every per-run array and clears its pointer.
void Free_Arrays_Inversion(Data_Set& data_set);

// ---- Settings of a run (inversion/inversion_settings.cpp) ----
// 0, or 1 (after its box) when the work-file names do not fit the buffer folder.
int32_t Inversion_Set_Initial_Inversion_Settings(Data_Set& data_set, const char* buffer_folder);
// The water mesh levels for a water depth a (normalised units): returns their count n and
// fills depths[0 .. n] rising from 0 to a (room for 24 entries) (mesh/water_levels.cpp).
int32_t Water_Layer_Depths(float a, float* depths);
void Set_LCurve_Norms(Data_Set& data_set);

// ---- Starting model and forward-model calls (inversion/initial_misfit.cpp) ----
int32_t Call_Forward_Model_LS(Data_Set& data_set, Window* window);
int32_t Calculate_Initial_Jacobian_Forward_Model(Data_Set& data_set, Window* window);

// ---- Damping and convergence (inversion/damping_convergence.cpp) ----
// The linear damping fall from fmarq1 to fmarqm over nit iterations (applied from iteration 2).
void Linear_Damping_Reduction(Data_Set& data_set);
int32_t Start_Iteration_Parameters(Data_Set& data_set, Window* window);
// Reduces the damping, tests the relative misfit change, asks about extra iterations and
// advances nitcount: 1 = leave the resistivity loop, 0 = go on.
int32_t Check_Convergence(Data_Set& data_set, int32_t stop_request, Window* window);

// ---- Model update (inversion/model_update.cpp) ----
// The damped least-squares step dm of the resistivity model: the solve's result.
int32_t Initial_Resistivity_Least_Squares_Solve(Data_Set& data_set, Window* window);
// The new model from dm, its forward model, the line search or extra step: the result of the
// last forward model or solve that ran.
int32_t Least_Squares_New_Model(Data_Set& data_set, Display_Window& display, Window* window);
// Every entry of dm beyond +-limit is cut to it.
void Limit_Log_Change(float* dm, int64_t n, float limit);
void Interpolate_Model_Step(Data_Set& data_set, float step);
// The abscissa of the vertex of the parabola through (0, f0), (x1, f1), (x2, f2).
float Parabola_Minimum(float f0, float x1, float f1, float x2, float f2);
// The step of the quadratic line search through (0, f0), (1, f1), (c, f2); when the parabola
// has no minimum or a value is not finite, the better of the two trials (1 or c).
float Quadratic_Line_Search_Step(float f0, float f1, float c, float f2);

// The IP misfit of the iteration (x 1000) into rmsip, and the IP model (x 1000) drawn.
void Show_IP_Iteration(Data_Set& data_set, Display_Window& display, Window* window);

// ---- IP refinement (inversion/ip_refinement.cpp) ----
// One IP iteration on the present resistivity model: 0, or 1 when the IP solve or the update
// fails, else the code of the failing step (each after its box). The resistivity Jacobian
// ("grrowt", and the compressed files with their tables) is as it was on every exit.
int32_t Refine_IP(Data_Set& data_set, Display_Window& display, Window* window);
