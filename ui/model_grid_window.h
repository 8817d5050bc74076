// The model-grid window: a second top-level window, owned by the main window, with its own
// menu, showing the model-grid picture of the survey read. It draws into the shared back
// buffer and keeps its picture until one of its commands redraws it; it lives until
// "E&xit from this option" or "&Quit this option".
#pragma once
#include "ui/command_outcome.h"

#include <cstdint>

struct Menu;
struct Window;
struct Window_Event;

extern const char* const Model_Grid_Window_Class;

enum Model_Grid_Command : int {
    IDM_GRID_HELP = 6191,
    IDM_GRID_EXIT = 6192,
    IDM_GRID_QUIT = 6193,
    IDM_GRID_SAVE = 6194,
    IDM_GRID_DATA_POINT_ELECTRODES = 6195,
    IDM_GRID_ELECTRODES_TOPOGRAPHY = 6200,
    IDM_GRID_LEVEL = 7170,
};

// Menu 114, the window's own menu.
Menu* Build_Model_Grid_Menu();

// Command "&Display model grid": refused without point electrodes ("You must first read in
// a data file!"); else the result word becomes 408, the title box is shown and the window
// opens over the main window.
Command_Outcome Call_Model_Grid_Window(int32_t& result, Window* main_window);

// For a command of menu 114 the result is what the command did (Command_Outcome).
int ModelGridWndProc(Window* window, const Window_Event& event);
