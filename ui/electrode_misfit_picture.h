// The electrode-misfit picture of an inverse model read back: the model-grid picture in the
// main window with each used electrode in the colour of its average-misfit class.
#pragma once
#include "ui/command_outcome.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/model_grid_picture.h"

#include <cstdint>

struct Window;

// The "Display Electrodes Misfit" dialog: misfit colouring on or off, the threshold and the
// class width typed in percent (the threshold limited to 0 .. largest average misfit - 0.01,
// the width to 0.02 .. 0.2), which electrodes are drawn, their order and the marker size.
Dialog_Ending Call_Display_Elec_Misfits(Data_Set& ds, Window* owner);

// Command "Display model grid and &electrodes" once an inverse model has been read: the
// dialog, the ranking again (a new class width takes effect) and the picture in the main
// window; grid_done and grid_command end as 1 and 407. The mesh type is left as it was. Failed
// when the dialog was left on a value it refused.
Command_Outcome Display_Model_Grid_Electrodes(Data_Set& ds, int32_t& grid_done, int32_t& grid_command,
                                              Window* main_window);
