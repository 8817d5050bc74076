// Constraints on the model besides its roughness: fixed regions and groups, the sensitivity
// damping near the electrodes, the model-limit barrier and the asymmetric time-lapse barrier.
#pragma once
#include <cstdint>
#include <vector>

class Data_Set;
struct Time_Lapse;

// Before the first forward model: sharp-boundary regions, the log model, the first roughness
// filters (all cells in one region), then the fixed groups and regions written into the
// starting model and cell_fix_weight. 0, or 1 when the filters could not be built.
int32_t Set_Fixed_Regions_Roughness_Filter(Data_Set& data_set);
// The fixed regions of the data file mixed into the model, the IP model and cell_fix_weight by
// the share of each cell inside each region, and into the reference models when they are on.
// Time-lapse runs have no fixed regions (nfix becomes 0).
void Set_Fixed_Model(Data_Set& data_set);
// The weights the fixed sharp-boundary groups alone give, per cell of every time slice: the
// group weight in a fixed group, 1 elsewhere (cell_fix_weight without the fixed regions).
std::vector<float> Fixed_Group_Weights(const Data_Set& data_set);

// damp_ac and damp_ac_ip from the sensitivities (or the approximate resolution): bore_damp_fac
// x the relative sensitivity + 1. 0, or 1 when its work array cannot be had (reported).
int32_t Calculate_Sensitivity_Constraints(Data_Set& data_set);

// The weight of the asymmetric time constraint for the change from r to v (linear flag 1:
// differences of values, else of logarithms).
float Asymmetric_Constraint_Weight(const Time_Lapse& time_lapse, int32_t linear, float r, float v);
// The one-sided penalty of the asymmetric time constraint on the change of a cell from its
// reference value r (the first slice, or the slice before for the monotonic directions) to v:
// its first and second derivative with respect to ln v, r held. Both vanish when the cell
// changed the allowed way (or not at all); the forbidden way the curvature is the weight's rise
// above its value at no change, over the square of the form's scale (1 / exponent for the power
// form, sigma for the error function form), and the gradient its integral, so the term grows
// without bound against a forbidden change and never pushes an allowed one.
struct Asymmetric_Penalty {
    double gradient = 0, curvature = 0;
    // The slope over the forbidden change u: the curvature of the quadratic through no change
    // with the penalty's slope at u, whose step takes the whole change back at once (a Newton
    // step on the steep power form takes back only about 1 / exponent a step).
    double secant = 0;
};
Asymmetric_Penalty Asymmetric_Constraint_Penalty(const Time_Lapse& time_lapse, float r, float v);
// The asymmetric weights from the resistivity model rt; 0, or 1 (reported).
int32_t Impose_Barrier_Functions(Data_Set& data_set);
// adjust_barrier_damping for the present damping factor (time-lapse barrier).
void Fix_Barrier_Damping(Data_Set& data_set);
