// The display-settings dialogs: the model-display settings ("Change model display
// settings", with a model-resolution choice when resolutions were read), the contour type
// ("Select type of contour values") and the short "Change display settings".
//
// Radio buttons set their field at once; edits are read on OK and clamped silently to their
// range (text that is no number reads as 0); Cancel restores the radio fields found on
// opening and leaves the edits unused.
#pragma once
#include "ui/command_outcome.h"
#include "core/data_set.h"

#include <cstdint>

struct Window;
struct Dialog;
struct Dialog_Event;

// Stores 7200 in `current_option`; on OK the display font is made again on the window.
Command_Outcome Call_Set_Display_Options(Data_Set& ds, int32_t& current_option, Window* window);
Command_Outcome Call_Type_Contour_Select(Data_Set& ds, Window* window);
// Stores 6290 in `current_option`.
Command_Outcome Call_Set_Display(Data_Set& ds, int32_t& current_option, Window* window);

int SetDisplayInvDiaProc(Dialog* dialog, const Dialog_Event& event);
int TypeContourSelectDiaProc(Dialog* dialog, const Dialog_Event& event);
int SetDisplayDiaProc(Dialog* dialog, const Dialog_Event& event);
void Update_Contour_Dialog(Dialog* dialog);
