// The window-manager query of the GTK desktop; see gtk_window_manager.h.
#include "platform/gtk_window_manager.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

bool Gtk_Maximise_Honoured(GtkWidget* toplevel)
{
#ifdef GDK_WINDOWING_X11
    // An X window manager announces the states it supports; maximising needs this one.
    GdkScreen* screen = gtk_widget_get_screen(toplevel);
    if (GDK_IS_X11_SCREEN(screen))
        return gdk_x11_screen_supports_net_wm_hint(screen,
                                                   gdk_atom_intern_static_string("_NET_WM_STATE_MAXIMIZED_VERT"));
#endif
    (void)toplevel;
    return true; // other displays (Wayland) always have a compositor that maximises
}
