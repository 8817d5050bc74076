// A smooth function roughness = f(misfit) fitted to the L-curve points by damped, weighted
// least squares, sampled densely with its curvature, the whole history written to ".LC"
// reports named from the inverse-model file.
#pragma once
#include <cstdint>
#include <cstdio>

class Data_Set;
struct LCurve_Settings;
struct Window;

// Parameter count of function family `type` (0 to 11).
int LCurve_Parameter_Count(int type);
// The family to fit `points` points with: `type` when it has no more parameters than points,
// else the family of the same kind (power terms only, or with a linear term) of the most
// parameters that `points` allow; `type` when none does.
int LCurve_Family_For_Points(int type, int points);
// The family's part of the report name ("_4th", ...).
const char* LCurve_Function_Name(int type);
// f(x) of family `type` with `count` parameters p.
double LCurve_Function_Value(int type, int count, const double* p, double x);

// Curvature of n samples after normalising x and y to 0..1 (ends extrapolated); a value that
// cannot be formed, as on a flat curve, is NaN.
void LCurve_Analytic_Curvature(int n, const double* x, const double* y, double* curvature);

// The command "Calculate L-curve &analytical": the report file names, the fits of the
// resistivity and IP curves the settings ask for, and their boxes. 0, or 1 when a curve was
// not fitted (too few points for the family, a report that cannot be created, a fit stopped
// by a failed step or negative parameters).
int32_t Fit_LCurve_Model(Data_Set& data_set, Window* window);

// One fit of the n points (x, y) into the open report; ip 1 for the IP curve. The damping
// factors of the samples come from the resistivity points. False (after its box) when the
// fit was refused or stopped.
bool Function_Fit_LC(LCurve_Settings& lcurve, FILE* file, int ip, const double* x, const double* y, int n,
                     Window* window);

// The report file names of the resistivity and IP fits (capacity bytes each).
void LCurve_Fit_File_Names(const LCurve_Settings& lcurve, const char* inverse_model_file, char* resistivity,
                           char* ip, size_t capacity);
