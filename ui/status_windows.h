// The stop toggle's window procedure; the toggle and the progress strip are created by
// System_Config::Create_Status_Windows along the bottom of the main window.
#pragma once

struct Window;
struct Window_Event;

int NextWndProc(Window* window, const Window_Event& event);

// Keeps both windows along the bottom edge after the main window changed size.
void Place_Status_Windows(Window* main_window);
