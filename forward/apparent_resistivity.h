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

// The electrodes whose pair potentials a point-source datum of array type `array` reads: 2
// (C1 P1), 3 (C1 P1 P2) or 4 (C1 C2 P1 P2). Its other electrode fields name no electrode.
int32_t Datum_Electrode_Count(int32_t array, int32_t num_elec);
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

// Complex conductivity (forward/complex_apparent_resistivity.cpp). After a complex solve the
// real parts of the pair potentials are in "v_file.tmp" and the imaginary parts in
// "v_file_i.tmp". Each datum's potential difference is formed from both by its electrode
// count (two: C1P1; three: C1P1 - C1P2; four: C1P1 - C1P2 - C2P1 + C2P2; vector arrays the
// amplitude of the two components, and the direction ratio behind the first `count` values);
// LS_Method::Complex_To_Res_IP then gives the apparent resistivity (v_r) and IP (v_i). The
// parts and 1 / gfacm stay in the store's per-datum arrays for the complex Jacobian, and both
// files are deleted. 0; 1 after a box when a potentials file cannot be opened or read, a
// datum names a pair outside the table, the work arrays cannot be had, or the data use
// dipole sources (the complex model forms its differences from point sources only).
int32_t Cal_App_Resis_cmplx_VC(Data_Set& ds, int32_t count, float* v_r, float* v_i);
// The range test of the complex model's calculated values: out of range when (appres_inv 0 or
// 3) the smallest resistivity (its magnitude for 3) is at most 1e-6 or the largest above 1e7,
// or when some IP value exceeds 0.9 in magnitude.
bool Calculated_Values_Out_Of_Range(const Data_Set& ds, const float* calculated, const float* calculated_ip);
// Out of range: drops the data automatically (remove_negative_calculated 1; result 1) or, for
// appres_inv 0 and 3, writes the trimmed data file (trimmed 1; result 0).
int32_t Check_Negative_Apparent_Resistivity_Out_Range_IP(Data_Set& ds, int32_t& trimmed, float* calculated,
                                                         float* calculated_ip, const Data_Point* records,
                                                         Window* window);
// The automatic removal: data whose values leave the range lose their flags and take their
// observed values as calculated.
void Reset_Out_Of_Range_Calculated_Values(Data_Set& ds, float* calculated, float* calculated_ip,
                                          const Data_Point* records);
