// See window_repaint.h.
#include "core/window_repaint.h"

#include "platform/window.h"

// Invalidates the window, then updates it; a null window is ignored.
void repaint_window(Window* window)
{
    if (!window) return;
    Invalidate_Window(window, true);
    Update_Window(window);
}
