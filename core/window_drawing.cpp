// See window_drawing.h.
#include "core/window_drawing.h"

#include "platform/canvas.h"
#include "platform/window.h"

// Invalidates a window before asking for its update, and strokes lines out and back; a null target
// does nothing.
void repaint_window(Window* window)
{
    if (!window) return;
    Invalidate_Window(window, true);
    Update_Window(window);
}

void draw_line(int x1, int y1, int x2, int y2, Canvas* canvas)
{
    if (!canvas) return;
    canvas->Move_To(x1, y1);
    canvas->Line_To(x2, y2);
    canvas->Line_To(x1, y1);
}
