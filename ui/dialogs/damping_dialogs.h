// The inversion-settings dialogs of iterations, damping, roughness filters and norms:
// "Number of iterations and convergence settings", "Set roughness filters and damping
// factors", "Reduce resistivity changes near electrodes using sensitivity values", "Diagonal
// filters options" and "Select type of L-norm".
//
// Each XxxDiaBox builds its dialog as data on the settings of `ds`; each opener stores its
// command in current_option, redraws the main window and runs the dialog.
#pragma once
#include "ui/command_outcome.h"
#include "ui/dialogs/settings_dialog.h"

class Data_Set;
struct Window;

Settings_Dialog IterationDiaBox(Data_Set& ds);
Settings_Dialog DampFactorDiaBox(Data_Set& ds);
Settings_Dialog DampingSensitivityDiaBox(Data_Set& ds);
Settings_Dialog DiagonalFilterXYZExtDiaBox(Data_Set& ds);
Settings_Dialog LNormSelectDiaBox(Data_Set& ds);

// 6280; OK ends the dialog with 0 like Cancel.
Command_Outcome Call_Iteration_Settings(Data_Set& ds, Window* main_window);
// 6260.
Command_Outcome Call_Damping_Factors(Data_Set& ds, Window* main_window);
// 6140; current_option 5590.
Command_Outcome Call_Damping_Sensitivity(Data_Set& ds, Window* main_window);
// 7060; the vertical and cross-diagonal filters are switched off on opening, also when the
// dialog is then cancelled.
Command_Outcome Call_Diagonal_Filter(Data_Set& ds, Window* main_window);
// 6240; a side-block setting without a button (4, or above 5) becomes 0 on opening.
Command_Outcome Call_LNorm_Select(Data_Set& ds, Window* main_window);
