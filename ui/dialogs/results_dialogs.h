// The dialogs in front of the result operations: the iteration to export or compare, the
// settings of the two VOI inversions, and the L-curve settings with their commands.
#pragma once
#include "ui/command_outcome.h"
#include "ui/dialogs/settings_dialog.h"

#include <cstdint>

class Data_Set;
struct Window;

enum Iteration_Choice { Iteration_For_VOI, Iteration_For_VTK, Iteration_For_XYZC, Iteration_For_XYZ };

// "The inversion file has %d iterations" and the iteration to use: iteration_voi for the VOI
// calculation (1..nitcount_inv), nitcount for the exports (0..nitcount_inv for VTK, where 0
// exports nothing; 1..nitcount_inv otherwise), with the VTK and XYZC choices. Cancel leaves
// the iteration as it was. Returns how the dialog ended (result 1 OK, 0 Cancel; refused when
// it was closed on a value it refused).
Dialog_Ending Select_Model_Iteration(Data_Set& data_set, Window* owner, Iteration_Choice choice);

// The settings of the resistivity and IP VOI inversions: result 1 after OK, 0 after Cancel,
// which leaves every setting as it was.
Dialog_Ending Set_Model_Resistivity_VOI(Data_Set& data_set, Window* owner);
Dialog_Ending Set_Model_IP_VOI(Data_Set& data_set, Window* owner);

// The L-curve commands of the main window that go through a dialog: "&Select Resistivity or
// IP L-curves" (refused without IP data), "Calculate L-curve &analytical" (fits after OK) and
// "&Reject L-curve points" (trims after either button). Each stores its command in
// current_option. The analytic command gives 0, or 1 when the fit or a typed value was
// refused; the other two say what they did.
Command_Outcome Select_LCurve_Type(Data_Set& data_set, Window* main_window);
int32_t Analytic_LCurve_Command(Data_Set& data_set, Window* main_window);
Command_Outcome Reject_LCurve_Points_Command(Data_Set& data_set, Window* main_window);
