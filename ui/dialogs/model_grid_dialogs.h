// The three dialogs of the model-grid window. Each changes its settings in place and
// returns 1 for OK, 0 for Cancel.
//
// "Electrodes display": unused electrodes, marker size, topography contours, grid lines,
// electrodes and coordinates from the first grid line; Cancel puts all six back.
// "Display electrodes for data point": the data point shown (OK takes 1 .. mdata and leaves
// anything else), the data point with the longest array and the shifted segment outlines;
// Cancel puts the two choices back and shows no data point.
// "Select model grid level to display": the mesh level of the density layer, limited to the
// levels there are.
#pragma once
#include "ui/dialogs/settings_dialog.h"

#include "core/data_set.h"

struct Window;

Dialog_Ending DisplayElecsDiaProc(Data_Set& ds, Window* owner);
Dialog_Ending DisplayDataPointElecsDiaProc(Data_Set& ds, Window* owner);
Dialog_Ending GridLevelDisplayDiaProc(Data_Set& ds, Window* owner);
