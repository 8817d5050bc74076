// Modal dialogs from templates; see dialog.h.
#include "platform/dialog.h"

#include "platform/desktop_state.h"
#include "platform/script.h"
#include "platform/transcript.h"

#include <cctype>
#include <climits>
#include <cstring>

namespace {
// Tells the desktop that one control's state differs from what it last showed. Callers store the
// new state first, because the driver reads it back from dialog->controls by this index.
void changed(Dialog* d, int index)
{
    if (index >= 0) Desktop()->Dialog_Control_Changed(d, index);
}

// The gate for events after Dialog_Init. Once End_Dialog has run, later events are dropped, so a
// procedure hears nothing more after it has ended its dialog.
void send(Dialog* d, Dialog_Event_Kind kind, int id)
{
    if (d->ended || !d->procedure) return;
    Dialog_Event e;
    e.kind = kind;
    e.id = id;
    d->procedure(d, e);
}

void command(Dialog* d, int id) { send(d, Dialog_Command, id); }
} // namespace

// The first control with the id wins. Negative ids never match, since -1 is shared by labels
// nobody addresses. A null dialog also gives -1, which is why the setters that look up an index
// first need no null test of their own.
int Control_Index(const Dialog* dialog, int id)
{
    if (!dialog || id < 0) return -1;
    for (size_t i = 0; i < dialog->controls.size(); ++i)
        if (dialog->controls[i].form.id == id) return int(i);
    return -1;
}

Control_State* Find_Control(Dialog* dialog, int id)
{
    const int i = Control_Index(dialog, id);
    return i < 0 ? nullptr : &dialog->controls[size_t(i)];
}

// The Dialog lives on this stack frame, so a Dialog pointer is good only until the call returns.
// Enter_Modal and Leave_Modal must stay paired: past the first check there is no early return,
// even when the procedure ends the dialog during Dialog_Init.
int Dialog_Box(Window* owner, const Dialog_Template& dialog_template, Dialog_Procedure procedure,
               void* parameter)
{
    if (!procedure) return -1;
    Dialog d;
    d.dialog_template = &dialog_template;
    d.procedure = procedure;
    d.parameter = parameter;
    d.owner = Is_Window(owner) ? owner : nullptr;
    int group = -1;
    bool previous_radio = false;
    for (const Control_Template& t : dialog_template.controls) {
        Control_State c;
        c.form = t;
        // A list's text holds its selected row, so it starts blank until Set_List_Selection fills
        // it.
        c.text = t.kind == Control_List ? "" : t.text;
        if (t.kind == Control_Radio) {
            // A radio button after any other kind of control opens a new group even without
            // group_start. Radio, radio, label, radio gives groups 0, 0, 1; group_start on the
            // second gives 0, 1, 2.
            if (t.group_start || !previous_radio) ++group;
            c.group = group;
        }
        previous_radio = t.kind == Control_Radio;
        d.controls.push_back(c);
    }

    Enter_Modal();
    Write_Transcript("dialog", dialog_template.caption);
    // The driver is told before Dialog_Init, because the procedure's first control calls already
    // reach it through Dialog_Control_Changed.
    Desktop()->Dialog_Opened(&d);
    Dialog_Event init;
    init.kind = Dialog_Init;
    procedure(&d, init);
    Paint_Dialog(&d);
    if (!d.ended) Script_Drive_Dialog(&d);
    if (!d.ended) {
        if (Script_Loaded() || !Desktop()->Shows_Windows()) {
            // Nobody is there to answer: cancel, as a person closing the dialog would.
            d.unanswered = true;
            command(&d, 2);
            // A procedure may ignore id 2; ending with 0 here makes sure an unanswered dialog
            // still finishes.
            if (!d.ended) End_Dialog(&d, 0);
        } else {
            Desktop()->Run_Dialog(&d);
        }
    }
    Desktop()->Dialog_Closed(&d);
    Write_Transcript("dialog", dialog_template.caption + " ended with " + std::to_string(d.result));
    Leave_Modal();
    return d.result;
}

void Paint_Dialog(Dialog* dialog)
{
    if (!dialog || !dialog->dialog_template->live_edits || dialog->painting) return;
    // A handler that causes another Paint_Dialog finds this flag set and that inner call returns
    // at once, instead of recursing.
    dialog->painting = true;
    send(dialog, Dialog_Paint, 0);
    dialog->painting = false;
}

// Only marks the dialog: the calling procedure runs on to its own return, and Dialog_Box reads the
// result afterwards. A second call replaces the result.
void End_Dialog(Dialog* dialog, int result)
{
    if (!dialog) return;
    dialog->ended = true;
    dialog->result = result;
}

void* Dialog_Parameter(const Dialog* dialog) { return dialog ? dialog->parameter : nullptr; }

bool Dialog_Unanswered(const Dialog* dialog) { return dialog && dialog->unanswered; }

const Dialog_Template* Dialog_Form(const Dialog* dialog) { return dialog ? dialog->dialog_template : nullptr; }

std::string Control_Text(const Dialog* dialog, int id)
{
    const Control_State* c = Find_Control(const_cast<Dialog*>(dialog), id);
    return c ? c->text : "";
}

int Get_Control_Text(const Dialog* dialog, int id, char* buffer, int capacity)
{
    if (!buffer || capacity <= 0) return 0;
    const std::string text = Control_Text(dialog, id);
    // One byte is kept for the terminator: "abcdef" with capacity 4 copies "abc" and returns 3.
    const int n = int(text.size()) < capacity - 1 ? int(text.size()) : capacity - 1;
    std::memcpy(buffer, text.data(), size_t(n));
    buffer[n] = '\0';
    return n;
}

void Set_Control_Text(Dialog* dialog, int id, const char* text)
{
    const int i = Control_Index(dialog, id);
    if (i < 0) return;
    const char* value = text ? text : "";
    if (dialog->controls[size_t(i)].text == value) return;
    dialog->controls[size_t(i)].text = value;
    changed(dialog, i);
}

// Since 0 is also a valid number, only `ok` tells a failure from a typed 0. It is set false first
// and turns true only after the last check.
int Get_Control_Int(const Dialog* dialog, int id, bool* ok, bool is_signed)
{
    if (ok) *ok = false;
    if (Control_Index(dialog, id) < 0) return 0;
    const std::string text = Control_Text(dialog, id);
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (is_signed && i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    size_t digits = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
        value = value * 10 + (text[i] - '0');
        // Checked after each digit, so a long row of digits stops here before it can overflow long
        // long. The signed limit is one above INT_MAX to let -2147483648 through.
        if (value > (is_signed ? 2147483648LL : 4294967295LL)) return 0;
    }
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (digits == 0 || i != text.size()) return 0;
    if (negative) value = -value;
    // Catches the one value the loop's limit lets by: 2147483648 without a minus sign.
    if (is_signed && value > INT_MAX) return 0;
    if (ok) *ok = true;
    // An unsigned 4294967295 comes back as the int -1; the caller casts it to unsigned to get the
    // number.
    return static_cast<int>(static_cast<unsigned>(value));
}

// With is_signed false, -1 is written as "4294967295", which Get_Control_Int reads back as -1 in
// the same mode.
void Set_Control_Int(Dialog* dialog, int id, int value, bool is_signed)
{
    const std::string text =
        is_signed ? std::to_string(value) : std::to_string(static_cast<unsigned>(value));
    Set_Control_Text(dialog, id, text.c_str());
}

// Goes by the id range and not by the group numbers Click_Control uses. With 10..12 and id 11, 11
// is checked and 10 and 12 cleared; an id outside the range clears them all. Only controls that
// really change are reported.
void Check_Radio_Button(Dialog* dialog, int first, int last, int id)
{
    if (!dialog) return;
    for (size_t i = 0; i < dialog->controls.size(); ++i) {
        Control_State& c = dialog->controls[i];
        if (c.form.id < first || c.form.id > last) continue;
        if (c.form.kind != Control_Radio && c.form.kind != Control_Check) continue;
        const bool on = c.form.id == id;
        if (c.checked != on) {
            c.checked = on;
            changed(dialog, int(i));
        }
    }
}

void Check_Control(Dialog* dialog, int id, bool checked)
{
    const int i = Control_Index(dialog, id);
    if (i < 0) return;
    dialog->controls[size_t(i)].checked = checked;
    changed(dialog, i);
}

bool Is_Control_Checked(const Dialog* dialog, int id)
{
    const Control_State* c = Find_Control(const_cast<Dialog*>(dialog), id);
    return c && c->checked;
}

void Enable_Control(Dialog* dialog, int id, bool enabled)
{
    const int i = Control_Index(dialog, id);
    if (i < 0) return;
    dialog->controls[size_t(i)].enabled = enabled;
    changed(dialog, i);
}

void Set_Control_Focus(Dialog* dialog, int id)
{
    const int i = Control_Index(dialog, id);
    if (i < 0) return;
    dialog->focus_id = id;
    changed(dialog, i);
}

void Clear_List(Dialog* dialog, int id)
{
    const int i = Control_Index(dialog, id);
    if (i < 0) return;
    dialog->controls[size_t(i)].items.clear();
    // The old row number would point into a list that no longer has it.
    dialog->controls[size_t(i)].selection = -1;
    changed(dialog, i);
}

void Add_List_Item(Dialog* dialog, int id, const char* text)
{
    const int i = Control_Index(dialog, id);
    if (i < 0) return;
    dialog->controls[size_t(i)].items.emplace_back(text ? text : "");
    changed(dialog, i);
}

int Get_List_Selection(const Dialog* dialog, int id)
{
    const Control_State* c = Find_Control(const_cast<Dialog*>(dialog), id);
    return c ? c->selection : -1;
}

void Set_List_Selection(Dialog* dialog, int id, int row)
{
    const int i = Control_Index(dialog, id);
    if (i < 0) return;
    Control_State& c = dialog->controls[size_t(i)];
    // A row outside the list means no selection: with three rows, 3 and -1 both give -1 and a
    // blank text.
    c.selection = (row >= 0 && row < int(c.items.size())) ? row : -1;
    c.text = c.selection >= 0 ? c.items[size_t(c.selection)] : "";
    changed(dialog, i);
}

// State changes come before the command, so the procedure already sees the new checks. A disabled
// control does nothing and sends nothing.
void Click_Control(Dialog* dialog, int id)
{
    if (!dialog || dialog->ended) return;
    const int i = Control_Index(dialog, id);
    if (i >= 0) {
        Control_State& c = dialog->controls[size_t(i)];
        if (!c.enabled) return;
        if (c.form.kind == Control_Radio) {
            // An automatic radio button: checking it clears the rest of its group.
            for (size_t k = 0; k < dialog->controls.size(); ++k) {
                Control_State& other = dialog->controls[k];
                if (other.form.kind != Control_Radio || other.group != c.group) continue;
                const bool on = int(k) == i;
                if (other.checked != on) {
                    other.checked = on;
                    changed(dialog, int(k));
                }
            }
        } else if (c.form.kind == Control_Check) {
            c.checked = !c.checked;
            changed(dialog, i);
        }
    }
    // Sent even when no control has this id, so closing with id 2 works in a dialog without such a
    // button. A radio button that was already checked sends its command too.
    command(dialog, id);
}

// Unlike Set_Control_Text, this respects a disabled control and raises Dialog_Edit_Change. The
// text is stored first, so the handler reads the new one.
void Type_Control_Text(Dialog* dialog, int id, const char* text)
{
    const int i = Control_Index(dialog, id);
    if (i < 0 || !dialog->controls[size_t(i)].enabled) return;
    Set_Control_Text(dialog, id, text);
    if (dialog->dialog_template->live_edits && dialog->controls[size_t(i)].form.kind == Control_Edit)
        send(dialog, Dialog_Edit_Change, id);
}

int Save_Dialog_Image(Dialog* dialog, const char* path)
{
    return dialog ? Desktop()->Save_Dialog_Image(dialog, path) : 1;
}
