// The GTK desktop: windows, menus, keys, clicks and cursors for a person at a screen.
//
// GTK's signal handlers only queue our events (menu choices, keys, clicks, close requests)
// or show a face; the program's procedures always run from our own loop, never inside a
// GTK signal, so the rule of one command at a time holds and menus can be rebuilt safely.
#include "platform/desktop_gtk.h"

#include "platform/gtk_window_manager.h"
#include "platform/transcript.h"

namespace {
// Signals hand back the raw Window pointer they were connected with, so Is_Window tests it before
// a handler reads a field. Each handler that calls this takes null as nothing to do.
Window* window_of(gpointer data)
{
    Window* w = static_cast<Window*>(data);
    return Is_Window(w) ? w : nullptr;
}

// Drawing, mouse coordinates and child placement all take the border from here and must agree:
// with a width of 1, face pixel (0, 0) lies at (1, 1) in the drawing area.
int border_of(const Window* w) { return (w->parent && (w->style & Style_Border)) ? 1 : 0; }

gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer data)
{
    Window* w = window_of(data);
    if (!w || !w->face.surface) return FALSE;
    const int b = border_of(w);
    if (b) {
        // The half-pixel offset centres a one-pixel line on the outermost pixels. For a 100 by 50
        // client the rectangle runs from 0.5 to 101.5 across and from 0.5 to 51.5 down, just
        // inside the 102 by 52 area that place_child asks for.
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_rectangle(cr, 0.5, 0.5, w->client_width + 1, w->client_height + 1);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
    cairo_surface_flush(w->face.surface);
    cairo_set_source_surface(cr, w->face.surface, b, b);
    cairo_paint(cr);
    return TRUE;
}

void on_size_allocate(GtkWidget*, GdkRectangle* allocation, gpointer data)
{
    Window* w = window_of(data);
    // Only a top-level window takes its client size from GTK. A child's size goes the other way,
    // from the model to the widget through place_child.
    if (w && !w->parent) Resize_Client(w, allocation->width, allocation->height);
}

unsigned modifiers_of(guint state)
{
    unsigned m = 0;
    if (state & GDK_SHIFT_MASK) m |= Modifier_Shift;
    if (state & GDK_CONTROL_MASK) m |= Modifier_Control;
    if (state & GDK_MOD1_MASK) m |= Modifier_Alt;
    return m;
}

gboolean on_button(GtkWidget*, GdkEventButton* event, gpointer data)
{
    Window* w = window_of(data);
    if (!w) return FALSE;
    // GTK reports a double click as an extra event on top of the two plain presses. Swallowing it
    // here leaves a double click as two downs and two ups.
    if (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE) return TRUE;
    Window_Event e;
    e.kind = event->type == GDK_BUTTON_PRESS ? Event_Mouse_Down : Event_Mouse_Up;
    e.button = event->button == 1 ? Mouse_Left : event->button == 3 ? Mouse_Right : Mouse_Middle;
    // GTK counts from the corner of the drawing area, border included; events count from the face.
    // In a bordered child an x of 10.7 becomes 9, and a click on the left border itself gives -1.
    e.x = int(event->x) - border_of(w);
    e.y = int(event->y) - border_of(w);
    e.modifiers = modifiers_of(event->state);
    Queue_Event(w, e, true);
    return TRUE;
}

// Tries the named keys, then F1 to F12, then the key's Unicode value. Letters fold to upper case,
// so "a" and "A" share one code and only the event's character keeps the case. Anything beyond
// ASCII gives 0.
int key_code_of(guint keyval)
{
    switch (keyval) {
    case GDK_KEY_Page_Up: return Key_Page_Up;
    case GDK_KEY_Page_Down: return Key_Page_Down;
    case GDK_KEY_Home: return Key_Home;
    case GDK_KEY_End: return Key_End;
    case GDK_KEY_Left: return Key_Left;
    case GDK_KEY_Right: return Key_Right;
    case GDK_KEY_Up: return Key_Up;
    case GDK_KEY_Down: return Key_Down;
    case GDK_KEY_Return: case GDK_KEY_KP_Enter: return Key_Return;
    case GDK_KEY_Escape: return Key_Escape;
    case GDK_KEY_Tab: return Key_Tab;
    case GDK_KEY_BackSpace: return Key_Back;
    case GDK_KEY_Insert: return Key_Insert;
    case GDK_KEY_Delete: return Key_Delete;
    case GDK_KEY_space: return Key_Space;
    default: break;
    }
    // GDK numbers F1 to F12 in one run, and the sum needs the codes after Key_F1 to do the same:
    // F5 gives Key_F1 + 4.
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12) return Key_F1 + int(keyval - GDK_KEY_F1);
    const guint32 c = gdk_keyval_to_unicode(keyval);
    if (c >= 'a' && c <= 'z') return int(c - 'a' + 'A');
    if (c > 0 && c < 128) return int(c);
    return 0;
}

gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer data)
{
    Window* w = window_of(data);
    if (!w) return FALSE;
    Window_Event e;
    e.kind = Event_Key;
    e.key = key_code_of(event->keyval);
    const guint32 c = gdk_keyval_to_unicode(event->keyval);
    e.character = c < 128 ? c : 0;
    e.modifiers = modifiers_of(event->state);
    // A key with neither code nor character, such as Shift pressed alone, is not queued; FALSE
    // leaves it to GTK.
    if (e.key == 0 && e.character == 0) return FALSE;
    // Keys arrive at the top-level window, so the receiver is chosen here: the focus window if it
    // is this window or has it as its parent, otherwise this window itself.
    Window* target = Focus_Window();
    if (!target || (target != w && Parent_Window(target) != w)) target = w;
    Queue_Event(target, e, true);
    // Alt goes on to GTK too, so the menu mnemonics keep working.
    return (e.modifiers & Modifier_Alt) ? FALSE : TRUE;
}

// TRUE also stops GTK from destroying the widgets by itself, so the pointers in the window's
// record stay good until Window_Destroyed.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data)
{
    if (Window* w = window_of(data)) Close_Window(w);
    return TRUE; // the program decides whether the window goes
}

// Only marks the bar as dirty. A rebuild destroys the menu items, and this handler still runs
// inside the signal of one of them, so the work waits for Dispatch_Native_Events.
void on_menu_activate(GtkMenuItem* item, gpointer data)
{
    Window* w = window_of(data);
    if (!w) return;
    Window_Event e;
    e.kind = Event_Command;
    e.command = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "kelvora-command"));
    Queue_Event(w, e, true);
    // A check item flips its own mark; the model decides, so show the model again.
    if (Gtk_Window_Record* r = Gtk_Record(w)) r->menu_dirty = true;
}

// Calls itself for each popup, so a command at any depth reports to the same window. Only plain
// items get a command and a handler; a popup item just opens its submenu.
void build_menu(GtkWidget* shell, const Menu* menu, Window* w)
{
    for (const Menu_Item& item : menu->items) {
        GtkWidget* mi = nullptr;
        if (item.separator) {
            mi = gtk_separator_menu_item_new();
        } else if (item.popup) {
            mi = gtk_menu_item_new_with_mnemonic(Gtk_Mnemonic(item.text).c_str());
            GtkWidget* sub = gtk_menu_new();
            build_menu(sub, item.popup, w);
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(mi), sub);
        } else {
            if (item.checked) {
                mi = gtk_check_menu_item_new_with_mnemonic(Gtk_Mnemonic(item.text).c_str());
                // Done before "activate" is connected: setting the mark emits that signal, and the
                // command would be queued merely because the menu was built.
                gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(mi), TRUE);
            } else {
                mi = gtk_menu_item_new_with_mnemonic(Gtk_Mnemonic(item.text).c_str());
            }
            gtk_widget_set_sensitive(mi, item.enabled);
            g_object_set_data(G_OBJECT(mi), "kelvora-command", GINT_TO_POINTER(item.id));
            g_signal_connect(mi, "activate", G_CALLBACK(on_menu_activate), w);
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(shell), mi);
    }
}

// Replaces the whole bar from w->menu instead of patching it. It must not run inside a menu
// signal, since the old items are destroyed first.
void rebuild_menu_bar(Window* w, Gtk_Window_Record* r)
{
    r->menu_dirty = false;
    if (r->menubar) gtk_widget_destroy(r->menubar);
    r->menubar = nullptr;
    if (!w->menu) return;
    r->menubar = gtk_menu_bar_new();
    build_menu(r->menubar, w->menu, w);
    gtk_box_pack_start(GTK_BOX(r->box), r->menubar, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(r->box), r->menubar, 0);
    // New widgets start hidden. For a window not yet visible, the show_all in Window_Shown brings
    // the bar out later.
    if (w->visible) gtk_widget_show_all(r->menubar);
}

Window* top_of(Window* w)
{
    while (w && w->parent) w = w->parent;
    return w;
}

// Children at every depth lie directly on the top-level's overlay, so the loop adds up the
// positions along the parent chain. An ancestor's border shifts what is inside it; the window's
// own does not. A child at (10, 20) inside a bordered child at (100, 50) lands at (111, 71).
void place_child(Window* w, Gtk_Window_Record* r)
{
    int x = 0, y = 0;
    for (Window* p = w; p->parent; p = p->parent) {
        x += p->x + (p != w ? border_of(p) : 0);
        y += p->y + (p != w ? border_of(p) : 0);
    }
    gtk_widget_set_margin_start(r->area, x);
    gtk_widget_set_margin_top(r->area, y);
    const int b = 2 * border_of(w);
    gtk_widget_set_size_request(r->area, w->client_width + b, w->client_height + b);
}

// The caller owns the reference it gets. The result is null when the cursor theme lacks the name,
// so test it before the unref.
GdkCursor* cursor_for(Cursor_Shape shape)
{
    return gdk_cursor_new_from_name(gdk_display_get_default(),
                                    shape == Cursor_Wait ? "wait" : "default");
}
} // namespace

// Null both for a pointer that Is_Window rejects and for a window whose record Window_Destroyed
// has taken away.
Gtk_Window_Record* Gtk_Record(Window* window)
{
    return Is_Window(window) ? static_cast<Gtk_Window_Record*>(window->native) : nullptr;
}

// Accepts a child too, and climbs to its top-level window. The climb reads the parent before any
// check, so the window must be live or null.
GtkWindow* Gtk_Toplevel(Window* window)
{
    Gtk_Window_Record* r = Gtk_Record(top_of(window));
    return r && r->toplevel ? GTK_WINDOW(r->toplevel) : nullptr;
}

// Swaps one marker convention for the other and escapes what GTK would misread: "A && B_c &Go"
// becomes "A & B__c _Go", which GTK shows as "A & B_c Go" with the G underlined.
std::string Gtk_Mnemonic(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            // The extra step skips the second ampersand, which would otherwise be read as the
            // start of a mnemonic.
            if (i + 1 < text.size() && text[i + 1] == '&') out += '&', ++i;
            else out += '_';
        } else if (text[i] == '_') {
            out += "__";
        } else {
            out += text[i];
        }
    }
    return out;
}

namespace {
GdkMonitor* the_monitor()
{
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    // A display need not name a primary monitor; the first one then serves.
    if (!monitor && display) monitor = gdk_display_get_monitor(display, 0);
    return monitor;
}

// Gives a top-level window the monitor's work area itself, as a maximised window would have
// it, where no window manager maximises it.
void fill_work_area(GtkWidget* toplevel)
{
    GdkMonitor* monitor = the_monitor();
    if (!monitor) return;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    gtk_window_move(GTK_WINDOW(toplevel), area.x, area.y);
    gtk_window_resize(GTK_WINDOW(toplevel), area.width, area.height);
}
} // namespace

Size Gtk_Desktop::Screen()
{
    GdkMonitor* monitor = the_monitor();
    if (!monitor) return Size{1280, 1024};
    GdkRectangle g;
    gdk_monitor_get_geometry(monitor, &g);
    return Size{g.width, g.height};
}

// A work area of 1920 by 1040 gives 1920 by 976. A height of 100 or less is passed on whole, so
// the subtraction cannot reach zero. The real size comes later through on_size_allocate.
Size Gtk_Desktop::Maximised_Client()
{
    GdkMonitor* monitor = the_monitor();
    if (!monitor) return Size{1280, 960};
    GdkRectangle g;
    gdk_monitor_get_workarea(monitor, &g);
    // A first guess; the real size follows when GTK allocates the window.
    return Size{g.width, g.height > 100 ? g.height - 64 : g.height};
}

// A top-level window gets a box holding the menu bar above an overlay, with its face as the
// overlay's main child. A child window is one drawing area added to that overlay, so its top-level
// must have been created first. Nothing is shown yet; that is left to Window_Shown.
void Gtk_Desktop::Window_Created(Window* w)
{
    Gtk_Window_Record* r = new Gtk_Window_Record;
    w->native = r;
    r->area = gtk_drawing_area_new();
    // A drawing area gets no button events unless its event mask asks for them.
    gtk_widget_add_events(r->area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
    g_signal_connect(r->area, "draw", G_CALLBACK(on_draw), w);
    g_signal_connect(r->area, "button-press-event", G_CALLBACK(on_button), w);
    g_signal_connect(r->area, "button-release-event", G_CALLBACK(on_button), w);
    if (!w->parent) {
        r->toplevel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(r->toplevel), w->title.c_str());
        gtk_window_set_default_size(GTK_WINDOW(r->toplevel), w->client_width, w->client_height);
        r->box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_container_add(GTK_CONTAINER(r->toplevel), r->box);
        r->overlay = gtk_overlay_new();
        gtk_box_pack_end(GTK_BOX(r->box), r->overlay, TRUE, TRUE, 0);
        gtk_container_add(GTK_CONTAINER(r->overlay), r->area);
        // Connected to the face, not the toplevel, so the size reported leaves out the menu bar.
        g_signal_connect(r->area, "size-allocate", G_CALLBACK(on_size_allocate), w);
        g_signal_connect(r->toplevel, "key-press-event", G_CALLBACK(on_key), w);
        g_signal_connect(r->toplevel, "delete-event", G_CALLBACK(on_delete), w);
        if (Gtk_Window_Record* o = Gtk_Record(w->owner); o && o->toplevel)
            gtk_window_set_transient_for(GTK_WINDOW(r->toplevel), GTK_WINDOW(o->toplevel));
        rebuild_menu_bar(w, r);
    } else {
        Gtk_Window_Record* top = Gtk_Record(top_of(w));
        // With start alignment the margins from place_child act as coordinates. The default, fill,
        // would stretch the child over the whole overlay.
        gtk_widget_set_halign(r->area, GTK_ALIGN_START);
        gtk_widget_set_valign(r->area, GTK_ALIGN_START);
        place_child(w, r);
        if (top && top->overlay) gtk_overlay_add_overlay(GTK_OVERLAY(top->overlay), r->area);
    }
}

// Handlers go first, then widgets, then the record. Menu items also carry w, but they go with the
// toplevel's widgets. Clearing native makes a second call return at once.
void Gtk_Desktop::Window_Destroyed(Window* w)
{
    Gtk_Window_Record* r = static_cast<Gtk_Window_Record*>(w->native);
    if (!r) return;
    // The signals carry the window as data; cut them before the window is freed.
    g_signal_handlers_disconnect_matched(r->area, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, w);
    if (r->toplevel) {
        g_signal_handlers_disconnect_matched(r->toplevel, G_SIGNAL_MATCH_DATA, 0, 0, nullptr,
                                             nullptr, w);
        gtk_widget_destroy(r->toplevel);
    } else if (w->parent && Gtk_Record(top_of(w->parent))) {
        gtk_widget_destroy(r->area);
    }
    delete r;
    w->native = nullptr;
}

void Gtk_Desktop::Window_Shown(Window* w)
{
    Gtk_Window_Record* r = Gtk_Record(w);
    if (!r) return;
    if (r->toplevel) {
        if (w->visible) {
            // Sized before it is shown, so its first paint already has the whole area.
            if (w->maximised && !Gtk_Maximise_Honoured(r->toplevel)) fill_work_area(r->toplevel);
            // This also reveals every child's area, so the loop after it must hide again those the
            // model keeps hidden.
            gtk_widget_show_all(r->toplevel);
            // Children keep their own visibility.
            for (Window* c : All_Windows())
                if (c->parent && top_of(c) == w && !c->visible && Gtk_Record(c))
                    gtk_widget_hide(Gtk_Record(c)->area);
            if (w->maximised) gtk_window_maximize(GTK_WINDOW(r->toplevel));
        } else {
            gtk_widget_hide(r->toplevel);
        }
    } else {
        if (w->visible) gtk_widget_show(r->area);
        else gtk_widget_hide(r->area);
    }
}

void Gtk_Desktop::Window_Retitled(Window* w)
{
    Gtk_Window_Record* r = Gtk_Record(w);
    if (r && r->toplevel) gtk_window_set_title(GTK_WINDOW(r->toplevel), w->title.c_str());
}

void Gtk_Desktop::Window_Moved(Window* w)
{
    Gtk_Window_Record* r = Gtk_Record(w);
    if (r && !r->toplevel) place_child(w, r);
}

// Only asks for a redraw; on_draw runs later from the GTK loop, and requests made before then
// merge into one paint.
void Gtk_Desktop::Window_Drawn(Window* w)
{
    if (Gtk_Window_Record* r = Gtk_Record(w)) gtk_widget_queue_draw(r->area);
}

// However many changes come before the next Dispatch_Native_Events, they cost one rebuild.
void Gtk_Desktop::Menu_Changed(Window* w)
{
    if (Gtk_Window_Record* r = Gtk_Record(w)) r->menu_dirty = true;
}

void Gtk_Desktop::Focus_Changed(Window*) {}

bool Gtk_Desktop::Other_Program_In_Front()
{
    // The window manager names the active window; without one nobody does.
    GdkScreen* screen = gdk_screen_get_default();
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GdkWindow* active = screen ? gdk_screen_get_active_window(screen) : nullptr;
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (!active) return false;
    bool ours = false;
    GList* toplevels = gtk_window_list_toplevels();
    // The list holds every GTK toplevel of this program, so a dialog or message box of ours in
    // front counts as ours too.
    for (GList* l = toplevels; l && !ours; l = l->next) ours = gtk_widget_get_window(GTK_WIDGET(l->data)) == active;
    g_list_free(toplevels);
    // The active window comes with a reference that is ours to drop, whereas the list above lends
    // its widgets and only its links are freed.
    g_object_unref(active);
    return !ours;
}

void Gtk_Desktop::Cursor_Changed(Cursor_Shape shape)
{
    GdkCursor* cursor = cursor_for(shape);
    for (Window* w : All_Windows()) {
        Gtk_Window_Record* r = Gtk_Record(w);
        if (!r || !r->toplevel) continue;
        if (GdkWindow* gw = gtk_widget_get_window(r->toplevel)) gdk_window_set_cursor(gw, cursor);
    }
    if (cursor) g_object_unref(cursor);
    // Sends the change out now, so a wait cursor appears even if the program goes on working
    // without dispatching events.
    gdk_display_flush(gdk_display_get_default());
}

// Dirty menus are rebuilt first, while no GTK signal is running. With wait set it blocks for one
// event, then drains the rest without blocking; a menu marked during the drain is rebuilt on the
// next call.
void Gtk_Desktop::Dispatch_Native_Events(bool wait)
{
    for (Window* w : All_Windows()) {
        Gtk_Window_Record* r = Gtk_Record(w);
        if (r && r->toplevel && r->menu_dirty) rebuild_menu_bar(w, r);
    }
    if (wait) gtk_main_iteration_do(TRUE);
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

void Gtk_Desktop::Beep()
{
    Write_Transcript("beep", "");
    if (GdkDisplay* d = gdk_display_get_default()) gdk_display_beep(d);
}

// Null means GTK could not open a display, which the caller must handle. GTK also removes the
// options it recognises from argv.
Desktop_Driver* Make_Gtk_Desktop(int* argc, char*** argv)
{
    if (!gtk_init_check(argc, argv)) return nullptr;
    return new Gtk_Desktop;
}
