// The program's entry: start-up in order, then the desktop's message loop.
#pragma once

struct Window;

int WinMain_Entry(int argc, char** argv);

// The start-up between the desktop and the message loop: the two data sets, the window
// classes, the command line and the maximised main window. Returns the main window, or null
// when the data sets or the window could not be made.
Window* Open_Program_Shell(const char* command_line);
// Destroys what Open_Program_Shell made.
void Close_Program_Shell();
