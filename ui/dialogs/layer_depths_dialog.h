// "Modify depths to layers": the depth of the bottom of every layer, one row per layer.
#pragma once
#include "ui/command_outcome.h"
#include "ui/dialogs/settings_dialog.h"

class Data_Set;
struct Window;

enum { IDC_DEPTH_EDIT_FIRST = 6800, IDC_DEPTH_LABEL_FIRST = 1800, IDC_DEPTHS_OK = 6170, IDC_DEPTHS_CANCEL = 6171,
       DEPTH_ROWS = 60 };

// Rows 1 .. min(max_layers, 60); each shows the present depth of layer i (or "None" beyond the
// last layer). OK reads the rows in order up to the first empty or non-positive value; a set
// of at least two depths, each deeper than the one before, becomes the layers (zdepth,
// nlayers) and the user depths; any other set leaves layers and user depths as they were.
Settings_Dialog Dly60DiaBox(Data_Set& ds);

// "&Set depths of layers" (6160): refused without data ("You need to read in a data file!");
// after the dialog the layers and mesh are laid out again.
Command_Outcome Call_Set_Layer_Depths(Data_Set& ds, Window* main_window);
