// The main window procedure: start-up at creation and first paint, the back buffer on paint,
// paging through a displayed inverse model, command routing and the clean-up at exit.
#pragma once

struct Window;
struct Window_Event;

int WndProc(Window* window, const Window_Event& event);

// The paging keys while an inverse model is shown: Page Up and Page Down step through the
// iterations (clamped to the first and last), End, Home, R and F3 redraw the present one.
// Returns 1 when the key was acted on.
int Page_Inverse_Model(Window* window, int key);
