// The message loop, the message pump and the rule of one command at a time.
//
// Every event a person causes (a menu choice, a key, a click, a close request) is queued
// and delivered here. While a command runs (an event procedure of a window that does not
// stay live is on the stack) only painting and the windows of live classes (the stop
// toggle) are served: a menu choice is refused with a beep, keys and clicks to other
// windows are dropped, and a close request is kept and carried out when the command
// returns. Long commands call Pump_Messages to keep the window alive.
//
// Run_Message_Loop returns the code given to Post_Quit, 0 when every window is gone, and 3
// when a script failed. Under a script, or on the headless desktop without one, the loop closes the main window
// as a person would when there is nothing more to do.
#pragma once
#include "platform/menu.h"
#include "platform/window.h"

// Serves every waiting event (and the script's lines meant for a running command).
// Returns 1 when a quit was requested (it stays requested), else 0.
int Pump_Messages();

int Run_Message_Loop(const Accelerator* accelerators, int count);

void Post_Quit(int code);
bool Quit_Requested();

// A person chooses a menu command of a window: 0 when it ran, 1 when refused because a
// command is running (with a beep), 2 when the item is disabled, 3 for no window.
// Every window's menu commands pass through here: the window procedure's result for the
// command event is what the command did (0 done or cancelled, anything else failed or
// refused), and a command that failed is counted.
int Choose_Menu_Command(Window* window, int id);
// The menu commands that failed or were refused since the desktop started.
int Failed_Menu_Commands();

// A person presses a key (with accelerators of the loop applied) or clicks at a point of a
// window's client area (the click goes to the child window under it). Queued.
void Press_Key(Window* window, int key, unsigned character, unsigned modifiers);
void Click_Window(Window* window, int x, int y);

bool Command_Running();
