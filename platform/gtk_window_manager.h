// Internal to platform/: what the GTK desktop needs to know of the window manager. Kept
// apart from the desktop's own headers, whose Window is not X11's.
#pragma once
#include <gtk/gtk.h>

// Whether a window manager will act on a request to maximise `toplevel`. False on an X
// display without one (a bare server, as under xvfb-run), where the request is lost.
bool Gtk_Maximise_Honoured(GtkWidget* toplevel);
