// Two small drawing services of the main window.
#pragma once

struct Canvas;
struct Window;

// Redraws a window from what it holds: its background, and the back buffer while a model is
// shown. Text drawn straight onto the window is removed.
void repaint_window(Window* window);

// A line from (x1, y1) to (x2, y2) and back, so both end points are drawn.
void draw_line(int x1, int y1, int x2, int y2, Canvas* canvas);
