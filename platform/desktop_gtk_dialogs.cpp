// The GTK desktop's message boxes, file choosers and template dialogs.
//
// Dialog controls report a person's actions through Click_Control and Type_Control_Text;
// changes the program makes come back through Dialog_Control_Changed, which sets the
// widgets while `updating` keeps their signals from echoing.
#include "platform/desktop_gtk.h"

#include "platform/message_box.h"

#include <deque>
#include <filesystem>
#include <unistd.h>

namespace {
// The data behind each control's signals. It names the control by index, so handlers read its
// current state from the dialog each time.
struct Control_Link {
    Dialog* dialog = nullptr;
    int index = 0;
};

// The widget side of one dialog, hung on d->native from Dialog_Opened until Dialog_Closed. The
// widgets run parallel to d->controls, so one index serves both.
struct Gtk_Dialog_Record {
    GtkWidget* window = nullptr;
    std::vector<GtkWidget*> widgets;      // one per control (the list box for lists)
    std::vector<GtkWidget*> group_leader; // per radio group: a hidden button that means "none"
    // A deque because push_back leaves earlier elements where they are. Signal handlers hold
    // pointers to these links, and a growing vector would move them.
    std::deque<Control_Link> links;
    bool updating = false;
};

Gtk_Dialog_Record* record_of(Dialog* d) { return static_cast<Gtk_Dialog_Record*>(d->native); }

int id_of(const Control_Link* link)
{
    return link->dialog->controls[size_t(link->index)].form.id;
}

void on_clicked(GtkButton*, gpointer data)
{
    Control_Link* link = static_cast<Control_Link*>(data);
    if (record_of(link->dialog)->updating) return;
    Click_Control(link->dialog, id_of(link));
}

// Choosing B while A is on fires this twice: A's fall is dropped and B's rise goes through, so the
// dialog sees one click. A check box passes on both directions.
void on_toggled(GtkToggleButton* button, gpointer data)
{
    Control_Link* link = static_cast<Control_Link*>(data);
    if (record_of(link->dialog)->updating) return;
    const Control_State& c = link->dialog->controls[size_t(link->index)];
    // A radio button reports both its own rise and its neighbour's fall; act on the rise.
    if (c.form.kind == Control_Radio && !gtk_toggle_button_get_active(button)) return;
    Click_Control(link->dialog, id_of(link));
}

void on_changed(GtkEditable* editable, gpointer data)
{
    Control_Link* link = static_cast<Control_Link*>(data);
    if (record_of(link->dialog)->updating) return;
    Type_Control_Text(link->dialog, id_of(link), gtk_entry_get_text(GTK_ENTRY(editable)));
}

// A null row means the selection was cleared and is reported as -1; fill_list likewise takes a
// negative selection as none.
void on_row_selected(GtkListBox*, GtkListBoxRow* row, gpointer data)
{
    Control_Link* link = static_cast<Control_Link*>(data);
    if (record_of(link->dialog)->updating) return;
    Set_List_Selection(link->dialog, id_of(link), row ? gtk_list_box_row_get_index(row) : -1);
}

// Closing the frame counts as a click on the control with id 2, so the dialog's own logic decides.
// TRUE keeps GTK from destroying the window before Dialog_Closed does.
gboolean on_dialog_delete(GtkWidget*, GdkEvent*, gpointer data)
{
    Click_Control(static_cast<Dialog*>(data), 2);
    return TRUE;
}

// Every redraw of a dialog lets its procedure bring live texts up to date first.
gboolean on_dialog_draw(GtkWidget*, cairo_t*, gpointer data)
{
    Dialog* d = static_cast<Dialog*>(data);
    if (!record_of(d)->updating) Paint_Dialog(d);
    return FALSE;
}

// Builds all rows anew and then restores the selection. Both steps can emit "row-selected", so the
// caller must hold `updating`, as show_control does; otherwise the rebuild would be reported as a
// person's choice.
void fill_list(GtkWidget* list, const Control_State& c)
{
    GList* children = gtk_container_get_children(GTK_CONTAINER(list));
    // The list of children is a separate copy, so destroying the rows while walking it does not
    // upset the walk.
    for (GList* i = children; i; i = i->next) gtk_widget_destroy(GTK_WIDGET(i->data));
    g_list_free(children);
    for (const std::string& item : c.items) {
        GtkWidget* label = gtk_label_new(item.c_str());
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        // -1 appends. GTK wraps each label in a row of its own, so row numbers match item numbers,
        // which the selection relies on in both directions.
        gtk_list_box_insert(GTK_LIST_BOX(list), label, -1);
    }
    gtk_widget_show_all(list);
    // A selection past the last item finds no row and, like a negative one, leaves nothing
    // selected.
    GtkListBoxRow* row = c.selection >= 0 ? gtk_list_box_get_row_at_index(GTK_LIST_BOX(list), c.selection) : nullptr;
    if (row) gtk_list_box_select_row(GTK_LIST_BOX(list), row);
    else gtk_list_box_unselect_all(GTK_LIST_BOX(list));
}

// Carries one control's state from the model to its widget. Dialog_Opened uses it for the first
// fill and Dialog_Control_Changed for later changes, so both follow the same rules.
void show_control(Dialog* d, int index)
{
    Gtk_Dialog_Record* r = record_of(d);
    const Control_State& c = d->controls[size_t(index)];
    GtkWidget* w = r->widgets[size_t(index)];
    // While Dialog_Opened is still building, a control's slot stays null until its widget exists;
    // a change that comes that early is skipped.
    if (!w) return;
    r->updating = true;
    switch (c.form.kind) {
    case Control_Label:
        gtk_label_set_text(GTK_LABEL(w), c.text.c_str());
        break;
    case Control_Edit:
        // An entry that already holds the text is left alone, so a person's cursor stays put when
        // their own typing comes back from the model.
        if (c.text != gtk_entry_get_text(GTK_ENTRY(w))) gtk_entry_set_text(GTK_ENTRY(w), c.text.c_str());
        break;
    case Control_Radio:
        // GTK keeps one button of a radio group on, so a button cannot simply be switched off.
        // Turning on the group's hidden leader takes the mark away instead. If another button
        // already took over, this one is off and needs nothing.
        if (c.checked) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), TRUE);
        else if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w)))
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(r->group_leader[size_t(c.group)]), TRUE);
        break;
    case Control_Check:
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), c.checked);
        break;
    case Control_List:
        fill_list(w, c);
        break;
    case Control_Button:
        gtk_button_set_label(GTK_BUTTON(w), Gtk_Mnemonic(c.text).c_str());
        break;
    }
    gtk_widget_set_sensitive(w, c.enabled);
    if (d->focus_id == c.form.id) gtk_widget_grab_focus(w);
    r->updating = false;
}
} // namespace

// Runs the box in a nested GTK loop and returns one of the Answer values. Two hex digits of style
// are read separately: 0x24 would give 0x20 for the icon and 0x4 for the buttons.
int Gtk_Desktop::Show_Message_Box(Window* owner, const char* text, const char* caption,
                                  unsigned style, int default_answer)
{
    GtkMessageType type = GTK_MESSAGE_OTHER;
    switch (style & 0xF0) {
    case Box_Icon_Error: type = GTK_MESSAGE_ERROR; break;
    case Box_Icon_Question: type = GTK_MESSAGE_QUESTION; break;
    case Box_Icon_Exclamation: type = GTK_MESSAGE_WARNING; break;
    case Box_Icon_Information: type = GTK_MESSAGE_INFO; break;
    default: break;
    }
    // The text goes through "%s" so that a percent sign in it is shown, not read as a format.
    GtkWidget* box = gtk_message_dialog_new(Gtk_Toplevel(owner ? owner : Main_Window()),
                                            GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s", text);
    gtk_window_set_title(GTK_WINDOW(box), caption);
    // The answer when the box is dismissed without a button: Ok for a plain box, Cancel where
    // there is such a button, and default_answer for Yes/No, which has no button for backing out.
    int closed = Answer_Ok;
    switch (style & 0xF) {
    case Box_Yes_No:
        gtk_dialog_add_button(GTK_DIALOG(box), "_Yes", Answer_Yes);
        gtk_dialog_add_button(GTK_DIALOG(box), "_No", Answer_No);
        closed = default_answer;
        break;
    case Box_Ok_Cancel:
        gtk_dialog_add_button(GTK_DIALOG(box), "_OK", Answer_Ok);
        gtk_dialog_add_button(GTK_DIALOG(box), "_Cancel", Answer_Cancel);
        closed = Answer_Cancel;
        break;
    default:
        gtk_dialog_add_button(GTK_DIALOG(box), "_OK", Answer_Ok);
        break;
    }
    gtk_dialog_set_default_response(GTK_DIALOG(box), default_answer);
    const int response = gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    // GTK's own responses, such as the one for a closed window, are negative. This test therefore
    // needs every Answer value used on a button to be above zero.
    return response > 0 ? response : closed;
}

// Returns 1 and sets path only when a file was accepted and GTK can name it; otherwise returns 0
// and leaves path as it was.
int Gtk_Desktop::Choose_File(const File_Chooser& chooser, bool save, std::string& path)
{
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        chooser.title ? chooser.title : "", Gtk_Toplevel(chooser.owner ? chooser.owner : Main_Window()),
        save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
        GTK_RESPONSE_CANCEL, save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* fc = GTK_FILE_CHOOSER(dialog);
    for (int i = 0; i < File_Filter_Count; ++i) {
        GtkFileFilter* f = gtk_file_filter_new();
        gtk_file_filter_set_name(f, File_Filters[i].description);
        const std::string pattern = File_Filters[i].pattern;
        // GTK matches the pattern literally, so "*.*" would hide names without a dot, such as
        // "Makefile"; "*" shows every file.
        gtk_file_filter_add_pattern(f, pattern == "*.*" ? "*" : pattern.c_str());
        gtk_file_chooser_add_filter(fc, f);
        if (i == chooser.filter_entry) gtk_file_chooser_set_filter(fc, f);
    }
    // Splits the proposed file into folder and name: "docs/a.txt" gives "docs" and "a.txt", while
    // a bare "a.txt" has no folder and starts in the working directory.
    const std::filesystem::path proposed = chooser.file ? chooser.file : "";
    std::string folder = proposed.parent_path().string();
    if (folder.empty()) {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) folder = cwd;
    }
    if (!folder.empty()) gtk_file_chooser_set_current_folder(fc, folder.c_str());
    const std::string name = proposed.filename().string();
    if (save) {
        // GTK itself asks before an existing file is replaced, while the chooser is still open, so
        // a person who declines can pick another name.
        gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
        if (!name.empty()) gtk_file_chooser_set_current_name(fc, name.c_str());
    } else if (!name.empty()) {
        const std::string full = folder + "/" + name;
        // Saving may propose a name that does not exist yet, but opening can only preselect a real
        // file, hence the test.
        if (std::filesystem::exists(full)) gtk_file_chooser_set_filename(fc, full.c_str());
    }
    int chosen = 0;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        if (char* file = gtk_file_chooser_get_filename(fc)) {
            path = file;
            g_free(file);
            chosen = 1;
        }
    }
    gtk_widget_destroy(dialog);
    return chosen;
}

// Builds the widgets without showing them; Run_Dialog or Save_Dialog_Image does that. The record
// is attached first because the handlers and show_control reach it through d->native.
void Gtk_Desktop::Dialog_Opened(Dialog* d)
{
    Gtk_Dialog_Record* r = new Gtk_Dialog_Record;
    d->native = r;
    r->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(r->window), d->dialog_template->caption.c_str());
    gtk_window_set_modal(GTK_WINDOW(r->window), TRUE);
    gtk_window_set_type_hint(GTK_WINDOW(r->window), GDK_WINDOW_TYPE_HINT_DIALOG);
    if (GtkWindow* parent = Gtk_Toplevel(d->owner ? d->owner : Main_Window()))
        gtk_window_set_transient_for(GTK_WINDOW(r->window), parent);
    g_signal_connect(r->window, "delete-event", G_CALLBACK(on_dialog_delete), d);
    if (d->dialog_template->live_edits) g_signal_connect(r->window, "draw", G_CALLBACK(on_dialog_draw), d);

    GtkWidget* outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(outer), 10);
    gtk_container_add(GTK_CONTAINER(r->window), outer);
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 10);
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
    gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(scroller), TRUE);
    // A dialog taller than the screen scrolls, with its scroll bar always shown so that a
    // person sees there is more; its buttons, title and frame keep their room on the screen.
    const int screen_height = Screen_Size().height;
    // Caps the height of the scrolled controls: a screen 1080 high allows 880, and one of 500 or
    // less allows 300.
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller),
                                               screen_height > 500 ? screen_height - 200 : 300);
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scroller), FALSE);
    gtk_container_add(GTK_CONTAINER(scroller), grid);
    gtk_box_pack_start(GTK_BOX(outer), scroller, TRUE, TRUE, 0);
    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_halign(buttons, GTK_ALIGN_END);
    gtk_box_pack_end(GTK_BOX(outer), buttons, FALSE, FALSE, 0);

    const size_t n = d->controls.size();
    r->widgets.assign(n, nullptr);
    int groups = 0;
    // Groups count from 0, so the highest number plus one is how many leaders are needed. A
    // negative group adds none.
    for (const Control_State& c : d->controls) groups = c.group + 1 > groups ? c.group + 1 : groups;
    for (int g = 0; g < groups; ++g) {
        GtkWidget* leader = gtk_radio_button_new(nullptr);
        gtk_widget_set_no_show_all(leader, TRUE);
        // A leader never enters a container, so nothing else would own it. This takes a reference
        // of our own, which Dialog_Closed gives back.
        g_object_ref_sink(leader);
        r->group_leader.push_back(leader);
    }

    // Layout: a label followed by an edit, a list or a radio group shares its row.
    int row = 0;
    // The flow box that collects the current radio group. Labels, edits, checks and lists reset it
    // so the next radio starts a new row; buttons do not, as they sit outside the grid.
    GtkWidget* radio_row = nullptr;
    int radio_group = -1;
    for (size_t i = 0; i < n; ++i) {
        const Control_State& c = d->controls[i];
        r->links.push_back(Control_Link{d, int(i)});
        Control_Link* link = &r->links.back();
        GtkWidget* w = nullptr;
        const bool after_label = i > 0 && d->controls[i - 1].form.kind == Control_Label;
        switch (c.form.kind) {
        case Control_Label: {
            w = gtk_label_new(c.text.c_str());
            gtk_label_set_xalign(GTK_LABEL(w), 0);
            gtk_label_set_line_wrap(GTK_LABEL(w), TRUE);
            // Long labels wrap at a readable width instead of the narrowest one.
            gtk_label_set_max_width_chars(GTK_LABEL(w), 48);
            // A sharing label leaves row unchanged, so the next control lands beside it in column
            // 1. For a label, an edit and a lone label, the first two share row 0, the third spans
            // both columns of row 1, and row ends at 2.
            const bool shares = i + 1 < n && (d->controls[i + 1].form.kind == Control_Edit ||
                                              d->controls[i + 1].form.kind == Control_List ||
                                              d->controls[i + 1].form.kind == Control_Radio);
            gtk_grid_attach(GTK_GRID(grid), w, 0, row, shares ? 1 : 2, 1);
            if (!shares) ++row;
            radio_row = nullptr;
            break;
        }
        case Control_Edit:
            w = gtk_entry_new();
            // Set before "changed" is connected, so the initial text is not reported as typing.
            gtk_entry_set_text(GTK_ENTRY(w), c.text.c_str());
            // Enter in the entry presses the window's default button.
            gtk_entry_set_activates_default(GTK_ENTRY(w), TRUE);
            gtk_widget_set_valign(w, GTK_ALIGN_CENTER);
            g_signal_connect(w, "changed", G_CALLBACK(on_changed), link);
            gtk_grid_attach(GTK_GRID(grid), w, 1, after_label ? row : row, 1, 1);
            ++row;
            radio_row = nullptr;
            break;
        case Control_Radio:
            // Joining through the leader puts the button in its group. The leader is the first
            // member and starts switched on, so no visible button is marked until show_control
            // marks one.
            w = gtk_radio_button_new_with_mnemonic_from_widget(
                GTK_RADIO_BUTTON(r->group_leader[size_t(c.group)]), Gtk_Mnemonic(c.text).c_str());
            g_signal_connect(w, "toggled", G_CALLBACK(on_toggled), link);
            // A change of group starts a new flow box even when the two groups follow each other
            // directly.
            if (!radio_row || radio_group != c.group) {
                radio_row = gtk_flow_box_new();
                gtk_flow_box_set_selection_mode(GTK_FLOW_BOX(radio_row), GTK_SELECTION_NONE);
                gtk_flow_box_set_max_children_per_line(GTK_FLOW_BOX(radio_row), 4);
                gtk_grid_attach(GTK_GRID(grid), radio_row, 1, row, 1, 1);
                ++row;
                radio_group = c.group;
            }
            gtk_container_add(GTK_CONTAINER(radio_row), w);
            break;
        case Control_Check:
            w = gtk_check_button_new_with_mnemonic(Gtk_Mnemonic(c.text).c_str());
            g_signal_connect(w, "toggled", G_CALLBACK(on_toggled), link);
            gtk_grid_attach(GTK_GRID(grid), w, 0, row++, 2, 1);
            radio_row = nullptr;
            break;
        case Control_List: {
            w = gtk_list_box_new();
            g_signal_connect(w, "row-selected", G_CALLBACK(on_row_selected), link);
            GtkWidget* frame = gtk_scrolled_window_new(nullptr, nullptr);
            gtk_widget_set_size_request(frame, 240, 120);
            // The frame only adds scrolling. The list itself goes into widgets, because fill_list
            // works on it.
            gtk_container_add(GTK_CONTAINER(frame), w);
            gtk_grid_attach(GTK_GRID(grid), frame, 1, row++, 1, 1);
            radio_row = nullptr;
            break;
        }
        case Control_Button:
            w = gtk_button_new_with_mnemonic(Gtk_Mnemonic(c.text).c_str());
            g_signal_connect(w, "clicked", G_CALLBACK(on_clicked), link);
            gtk_box_pack_start(GTK_BOX(buttons), w, FALSE, FALSE, 0);
            // The window has one default button, so if several qualify the last one built keeps
            // the role.
            if (c.form.default_button || (c.form.id == 1 && !c.form.default_button)) {
                gtk_widget_set_can_default(w, TRUE);
                gtk_window_set_default(GTK_WINDOW(r->window), w);
            }
            break;
        }
        r->widgets[i] = w;
    }
    // Check marks, list items, enabled states and focus are set only now, through show_control, so
    // `updating` keeps this first fill from reaching the dialog as clicks.
    for (size_t i = 0; i < n; ++i) show_control(d, int(i));
}

// A change made before the dialog has widgets, or after Dialog_Closed, finds no record and is
// ignored; the same goes for an index out of range.
void Gtk_Desktop::Dialog_Control_Changed(Dialog* d, int index)
{
    if (record_of(d) && index >= 0 && size_t(index) < d->controls.size()) show_control(d, index);
}

// Shows the dialog and turns the GTK loop, blocking between events, until something a handler
// calls sets d->ended. Without a record nothing could ever end it, so it ends at once with 0.
void Gtk_Desktop::Run_Dialog(Dialog* d)
{
    Gtk_Dialog_Record* r = record_of(d);
    if (!r) {
        End_Dialog(d, 0);
        return;
    }
    gtk_widget_show_all(r->window);
    // The focus given while building came before the window was shown, so it is asked for again
    // here. A negative id asks for none.
    if (d->focus_id >= 0) {
        const int i = Control_Index(d, d->focus_id);
        if (i >= 0 && r->widgets[size_t(i)]) gtk_widget_grab_focus(r->widgets[size_t(i)]);
    }
    while (!d->ended) gtk_main_iteration_do(TRUE);
}

void Gtk_Desktop::Dialog_Closed(Dialog* d)
{
    Gtk_Dialog_Record* r = record_of(d);
    if (!r) return;
    // Only the handlers that carry d are cut here. Those on the controls carry links instead, and
    // the flag set next silences them.
    g_signal_handlers_disconnect_matched(r->window, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, d);
    r->updating = true; // destruction toggles nothing back into the dialog
    gtk_widget_destroy(r->window);
    // The leaders outlive the window because of our own reference, so each is destroyed and then
    // released.
    for (GtkWidget* leader : r->group_leader) {
        gtk_widget_destroy(leader);
        g_object_unref(leader);
    }
    // The links live inside the record, so it may go only after the widgets whose handlers point
    // at them.
    delete r;
    d->native = nullptr;
}

// Returns 0 once the PNG is written and 1 on any failure. The window is left shown afterwards.
int Gtk_Desktop::Save_Dialog_Image(Dialog* d, const char* path)
{
    Gtk_Dialog_Record* r = record_of(d);
    if (!r || !path) return 1;
    // A dialog a script drives is not shown yet: show it and let it lay itself out and draw.
    gtk_widget_show_all(r->window);
    // Bounded and non-blocking, so a window that is never mapped cannot hang the caller. The loop
    // after it lets pending layout and drawing finish.
    for (int i = 0; i < 200 && !gtk_widget_get_mapped(r->window); ++i) gtk_main_iteration_do(FALSE);
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    const int width = gtk_widget_get_allocated_width(r->window), height = gtk_widget_get_allocated_height(r->window);
    // A size of 1 or less means the window was never laid out, so there is nothing to save.
    if (width <= 1 || height <= 1) return 1;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    // Draws the widgets straight into the image instead of copying the screen, so windows lying
    // over the dialog do not show up in it.
    gtk_widget_draw(r->window, cr);
    cairo_destroy(cr);
    const cairo_status_t status = cairo_surface_write_to_png(surface, path);
    cairo_surface_destroy(surface);
    return status == CAIRO_STATUS_SUCCESS ? 0 : 1;
}
