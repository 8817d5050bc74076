// The dialogs of the model grid, the finite-element mesh and the segments of large grids:
// "Finite-element mesh settings", "Reduce effect of side blocks", "Set extra options for
// segments", the segment subdivision and "Allow electrodes to shift".
//
// Each XxxDiaBox builds the dialog as data (template, radio groups, edits, extra actions) on
// the settings of `ds`; each Call_Xxx opener stores its command in current_option, redraws
// the main window where it should, runs the dialog and brings the grid, mesh and segments in
// line afterwards.
#pragma once
#include "ui/command_outcome.h"
#include "ui/dialogs/settings_dialog.h"

class Data_Set;
struct Window;

Settings_Dialog ForwardModelMeshTrimExtDiaBox(Data_Set& ds);
Settings_Dialog ReduceSide2DiaBox(Data_Set& ds);
Settings_Dialog SegmentOptionsDiaBox(Data_Set& ds);
Settings_Dialog SubdivideModelDiaBox(Data_Set& ds);
Settings_Dialog ShiftPointElecsDiaBox(Data_Set& ds);

// "&Mesh settings" (6110): blocks per layer before the dialog; afterwards, with data read, the
// rectangular mesh again and the electrode marks of the cells, then the segment limits when
// the grid is divided.
Command_Outcome Call_Mesh_Settings(Data_Set& ds, Window* main_window);
// "&Reduce effect of side blocks" (6155).
Command_Outcome Call_ReduceSide(Data_Set& ds, Window* main_window);
// "&Segment Options" (7300): the main window is not redrawn first; the follow-up of the mesh
// dialog afterwards.
Command_Outcome Call_Segment_Options(Data_Set& ds, Window* main_window);
// 6180: refused ("Error message") unless the grid has more than min_blocks_subdivide blocks
// per layer; afterwards the segment limits when there are 2 or more segments.
Command_Outcome Call_Subdivide_Grid(Data_Set& ds, Window* main_window);
// 7180: current_option becomes the dialog's result, 7180.
Command_Outcome Call_Shift_Point_Elecs(Data_Set& ds, Window* main_window);

// num_splice from the segment counts; with more than one segment the segment settings and
// limits are made again.
void Update_Segments(Data_Set& ds);
