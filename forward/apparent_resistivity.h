// Calculated values of the data from the source-pair potentials of a real forward solve
// (forward/apparent_resistivity.cpp), and the range test of those values.
//
// A datum's potential difference v is formed from the pair potentials its electrode layout
// needs (with dipole sources, the one pair of its current and potential dipoles); vector
// arrays combine their two components into the amplitude. The calculated value is v x sp for
// resistance data (appres_inv 1), else v / gfacm. Every electrode or dipole index the layout
// reads must be a source of the solve: a datum that names another (a remote pole, a missing
// electrode) ends the calculation with a box and the result 1.
#pragma once
#include <cstdint>

class Data_Set;
struct Data_Point;
struct Window;

// The calculated values of the first `count` data into rm (and the direction components of
// vector data into rm_b, which may be null otherwise): loads the store, computes, releases it
// and deletes "v_file.tmp". 0, or 1 after a box when the potentials cannot be read or a datum
// names an index outside the sources.
int32_t Cal_App_Resis_Real(Data_Set& ds, int32_t count, float* rm, float* rm_b);
// The same for one time series whose caller has loaded the store (and frees it afterwards).
int32_t Cal_App_Resis_VC(Data_Set& ds, int32_t count, float* rm, float* rm_b);
// Logarithmic data (appres_inv 0) only: when some calculated value is at most 1e-6 or above
// 1e7, either drops those data from the misfit (their values become the observed ones;
// result 1) or writes the trimmed data file (result 0), as remove_negative_calculated says.
int32_t Check_Negative_Apparent_Resistivity_Out_Range(Data_Set& ds, float* calculated, const Data_Point* records,
                                                      Window* window);
