// Internal to platform/: the GTK desktop, split over desktop_gtk.cpp (windows, menus,
// events) and desktop_gtk_dialogs.cpp (message boxes, file choosers, dialogs).
#pragma once
#include "platform/desktop_state.h"

#include <gtk/gtk.h>

struct Gtk_Window_Record {
    GtkWidget* toplevel = nullptr; // top-level windows only
    GtkWidget* box = nullptr;
    GtkWidget* menubar = nullptr;
    GtkWidget* overlay = nullptr;  // top-level windows: holds the face and the children
    GtkWidget* area = nullptr;     // the face
    bool menu_dirty = false;
};

class Gtk_Desktop final : public Desktop_Driver {
public:
    const char* Name() const override { return "gtk"; }
    bool Shows_Windows() const override { return true; }
    Size Screen() override;
    Size Maximised_Client() override;

    void Window_Created(Window* window) override;
    void Window_Destroyed(Window* window) override;
    void Window_Shown(Window* window) override;
    void Window_Retitled(Window* window) override;
    void Window_Moved(Window* window) override;
    void Window_Drawn(Window* window) override;
    void Menu_Changed(Window* window) override;
    void Focus_Changed(Window* window) override;
    bool Other_Program_In_Front() override;
    void Cursor_Changed(Cursor_Shape shape) override;
    void Dispatch_Native_Events(bool wait) override;

    void Beep() override;
    int Show_Message_Box(Window* owner, const char* text, const char* caption, unsigned style,
                         int default_answer) override;
    int Choose_File(const File_Chooser& chooser, bool save, std::string& path) override;

    void Dialog_Opened(Dialog* dialog) override;
    void Dialog_Control_Changed(Dialog* dialog, int index) override;
    void Run_Dialog(Dialog* dialog) override;
    void Dialog_Closed(Dialog* dialog) override;
    int Save_Dialog_Image(Dialog* dialog, const char* path) override;
};

Gtk_Window_Record* Gtk_Record(Window* window);
// The GTK window that owns a window's widgets (for dialogs' parents), or null.
GtkWindow* Gtk_Toplevel(Window* window);
// "&File" as a GTK mnemonic label "_File".
std::string Gtk_Mnemonic(const std::string& text);
