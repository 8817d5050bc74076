// Redraws a window from what it holds: its background, and the back buffer while a model is
// shown. Text drawn straight onto the window is removed.
#pragma once

struct Window;

void repaint_window(Window* window);
