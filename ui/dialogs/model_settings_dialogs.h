// The inversion-settings dialogs of the reference model, the range of model resistivities,
// the model layers and the form of the data: "Use reference model", "Use barrier function
// method to limit range of model resistivity values", "Change model discretization
// parameters", "Use logarithm of apparent resistivity" and "Use geometric factor for data
// weighting vector".
#pragma once
#include "ui/command_outcome.h"
#include "ui/dialogs/settings_dialog.h"

class Data_Set;
struct Window;

Settings_Dialog UseReferenceModelDiaBox(Data_Set& ds);
Settings_Dialog RangeResistivityDiaBox(Data_Set& ds);
Settings_Dialog ModelSettingsDiaBox(Data_Set& ds);
Settings_Dialog AppRes_InvDiaBox(Data_Set& ds);
Settings_Dialog UseGeom_Factor_WeightDiaBox(Data_Set& ds);

// 7080.
Command_Outcome Call_Reference_Model(Data_Set& ds, Window* main_window);
// 6210; current_option 403.
Command_Outcome Call_Resistivity_Range(Data_Set& ds, Window* main_window);
// 6100: afterwards the layers are laid out again; 0 when that worked and no entry was left
// refused.
[[nodiscard]] int32_t Call_Model_Settings(Data_Set& ds, Window* main_window);
// 1480 (the main window is not redrawn first).
Command_Outcome Call_AppRes_Inv(Data_Set& ds, Window* main_window);
// 7540 (the main window is not redrawn first): current_option becomes the result, 7540.
Command_Outcome Call_Geometric_Factor_Weights(Data_Set& ds, Window* main_window);
