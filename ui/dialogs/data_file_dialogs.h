// The data-file dialogs of "&File": what the reader and the inversion do with data points with
// large geometric factors or negative values, and whether the sorted data set is saved after
// reading.
#pragma once
#include "ui/command_outcome.h"
#include "ui/dialogs/settings_dialog.h"

class Data_Set;
struct Window;

Settings_Dialog FilterDataFileDiaBox(Data_Set& ds);
Settings_Dialog SaveSortedDataFileDiaBox(Data_Set& ds);

// 7100: refused without data ("You need to first read in a data file!", no icon).
Command_Outcome Call_Filter_Data_File(Data_Set& ds, Window* main_window);
// 5410.
Command_Outcome Call_Save_Sorted_Data_File(Data_Set& ds, Window* main_window);
