// The inversion-settings dialogs of the solvers and the IP inversion: "Type of method to solve
// least-squares equation", "Type of numerical solver for finite-element calculations", "I.P.
// inversion settings", "I.P. inversion sequence", "Jacobian calculation options", "Model
// resolution calculation" and "Calcuate potentials using dipoles in FEM mesh".
#pragma once
#include "ui/command_outcome.h"
#include "ui/dialogs/settings_dialog.h"

class Data_Set;
struct Window;

Settings_Dialog Type_LS_SolverDiaBox(Data_Set& ds);
Settings_Dialog Set_Type_SolverDiaBox(Data_Set& ds);
Settings_Dialog IPOptionsDiaBox(Data_Set& ds);
Settings_Dialog IPInvSeqDiaBox(Data_Set& ds);
Settings_Dialog JacobianCalculationOptionsDiaBox(Data_Set& ds);
Settings_Dialog Cal_Model_Resolution_DiaBox(Data_Set& ds);
Settings_Dialog UseDipoleFemDiaBox(Data_Set& ds);

// 6161.
Command_Outcome Call_Type_LS_Solver(Data_Set& ds, Window* main_window);
// 7390: the processor text is set on opening; OK fits the block solver to the processor.
Command_Outcome Call_Set_Type_Solver(Data_Set& ds, Window* main_window);
// 6340: OK clears the complex-potential flags unless the complex forward model is chosen.
Command_Outcome Call_IP_Options(Data_Set& ds, Window* main_window);
// 7410.
Command_Outcome Call_IP_Inversion_Sequence(Data_Set& ds, Window* main_window);
// 6330.
Command_Outcome Call_Jacobian_Options(Data_Set& ds, Window* main_window);
// 6320: current_option becomes the result, 7150.
Command_Outcome Call_Model_Resolution(Data_Set& ds, Window* main_window);
// 7130: refused without data ("You need to first read in a data file!", no icon).
Command_Outcome Call_Use_Dipole_Fem(Data_Set& ds, Window* main_window);
