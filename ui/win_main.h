// The program's entry: start-up in order, then the desktop's message loop.
#pragma once

struct Window;

// Exit code of a program that could not start (not enough memory for its arrays).
constexpr int Exit_Start_Up_Failed = 5;

// Exit code of a scripted run in which a menu command of any window failed or was refused
// (Failed_Menu_Commands); a run whose commands only warned ends with 0.
constexpr int Exit_Command_Failed = 4;

// The command line is checked first (a refused one ends with 2), --help and --version answer
// at once; otherwise the desktop starts and the message loop's code is returned, or
// Exit_Start_Up_Failed, or Exit_Command_Failed when the loop ended well under a script.
int WinMain_Entry(int argc, char** argv);

// The start-up between the desktop and the message loop: the two data sets, the window
// classes, the command line and the maximised main window. Returns the main window, or null
// (after a box that says why) when the data sets, their start-up arrays or the window could
// not be made.
Window* Open_Program_Shell(const char* command_line);
// Destroys what Open_Program_Shell made.
void Close_Program_Shell();
