// The "&Save screen image" command: the back buffer as a PNG file.
#pragma once
#include "ui/command_outcome.h"

class Data_Set;
class Display_Window;
struct Window;

// The command; a cancelled chooser is done, an image not saved failed.
Command_Outcome Save_Image_Png(Data_Set& data_set, Window* main_window);

// Encodes the part of the back buffer that fits the window into a PNG file; 1 when saved.
int Capture_Window_Png(Display_Window& display, const char* path, Window* main_window);
