// The buffer-drive dialog ("Set New Buffer Drive") and the command that moves the buffer
// folder with it.
#pragma once
#include <cstdint>

class Data_Set;
struct Window;
struct Dialog;
struct Dialog_Event;

enum { IDC_BUFFER_PRESENT = 7351, IDC_BUFFER_NEW = 7352 };

int BufferDriveDiaProc(Dialog* dialog, const Dialog_Event& event);

// The whole command: the dialog, then the move of the folder and the new work-file names.
// 0 when the folder was moved or the dialog cancelled; else non-zero: the drive typed was
// refused, the move was refused, or the work-file names do not fit the new folder.
int32_t Change_Buffer_Drive(Data_Set& data_set, Window* main_window);

// The text typed last, kept between openings.
extern char drive_entered[15];
