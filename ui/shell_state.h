// The state of the program's shell: the main window, the last command and the codes the
// commands leave behind. One instance for the whole run.
#pragma once
#include <cstdint>

struct Window;

struct Shell_State {
    char window_title[100] = "Kelvora";
    char window_class[100] = "PRANSHELL";
    int32_t current_option = -1;  // -1 until the first paint; 7050 while a model is shown
    int32_t grid_display_mode = 0;
    int32_t command_ierr = 0;
    int32_t last_command = 0;
    int32_t grid_command = 0;
    int32_t grid_done = 0;
    Window* main_window = nullptr;
};

extern Shell_State shell;
