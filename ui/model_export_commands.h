// The export commands of the main window for the inverse model read back: each asks for the
// iteration, loads it from the model cache and runs its writer (results/model_exports.h).
// Each says what it did: a cancelled dialog or chooser is done, a refused iteration, a model
// the cache cannot give or a file not written failed.
#pragma once
#include "ui/command_outcome.h"

#include <cstdint>

class Data_Set;
struct Window;

// "&Save model in XYZ format", "Save model in &Surfer/Voxler XYZC format" and "Output data
// misfits in text file": Cancel in the iteration dialog ends the command.
Command_Outcome Dump_Model_XYZ_Iteration(Data_Set& data_set, Window* window);
Command_Outcome Dump_Model_Voxler_Iteration(Data_Set& data_set, Window* window);
Command_Outcome Dump_Data_Misfits_Txt(Data_Set& data_set, int32_t flag, Window* window);
// "Save model in &VTK format": whatever the dialog answers, iteration 0 exports nothing.
Command_Outcome Export_Model_VTK_Iteration(Data_Set& data_set, Window* window);
