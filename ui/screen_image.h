// The "&Save screen image" command: the back buffer as a PNG file.
#pragma once

class Data_Set;
class Display_Window;
struct Window;

// The command; returns 7260 for the shell's current option.
int Save_Image_Png(Data_Set& data_set, Window* main_window);

// Encodes the part of the back buffer that fits the window into a PNG file; 1 when saved.
int Capture_Window_Png(Display_Window& display, const char* path, Window* main_window);
