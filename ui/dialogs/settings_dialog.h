// The settings dialogs written as data: a template, the radio groups and edit boxes with the
// fields they edit, and the few extra actions a dialog has of its own.
//
// Shared behaviour: on opening every radio group shows its field's button and every edit its
// field in the given format, and the radio fields are saved; a click on a radio button stores
// its value at once; OK reads every edit as a decimal number (leading blanks skipped, reading
// stops at the first character that does not fit, text without digits is 0), limits it
// silently to its range and stores it, then runs the dialog's own OK action; Cancel puts the
// saved radio fields back (edits were never stored).
#pragma once
#include "platform/dialog.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

struct Window;

// One radio group: its buttons with the value each stands for, and the field.
struct Radio_Group_Field {
    int32_t* field = nullptr;
    std::vector<std::pair<int, int>> buttons; // (control id, value)
    // When set and false for a clicked value, the click changes nothing: the group shows
    // the field's value again.
    std::function<bool(int value)> allow;
};

// Buttons first, first + 1, ... standing for 0, 1, ...
Radio_Group_Field Radio_Group(int32_t* field, int first_id, int count);
// Buttons with the values given: {{id, value}, ...}.
Radio_Group_Field Mapped_Radio_Group(int32_t* field, std::vector<std::pair<int, int>> buttons);

enum Edit_Value_Kind { Edit_Int, Edit_Int64, Edit_Float, Edit_Double };

// One edit box. The box shows field x scale in `format`; OK limits the number read to
// low..high (unless unlimited) and stores it divided by scale.
struct Edit_Field {
    int id = 0;
    Edit_Value_Kind kind = Edit_Float;
    void* field = nullptr;
    const char* format = "%.2f";
    double low = 0, high = 0;
    bool limited = true;
    double scale = 1.0;
    int max_chars = 40;
};

Edit_Field Int_Edit(int id, int32_t* field, int low, int high, const char* format = "%d");
Edit_Field Int64_Edit(int id, int64_t* field, int low, int high);
Edit_Field Float_Edit(int id, float* field, const char* format, double low, double high);
Edit_Field Double_Edit(int id, double* field, const char* format, double low, double high);

struct Settings_Dialog {
    Dialog_Template form;
    std::vector<Radio_Group_Field> radios;
    std::vector<Edit_Field> edits;
    int ok_result = 1;
    int cancel_result = 0;
    // The OK and Cancel buttons; closing the dialog from its frame (id 2) is Cancel too.
    int ok_id = 1;
    int cancel_id = 2;
    // Extra actions, each optional: after the common opening; after a radio click has stored
    // its field (also for buttons of no group); after the edits are stored on OK (returns the
    // dialog's result); after Cancel has restored the radio fields; when an edit is typed
    // into; when the dialog is drawn. A template with on_edit_change or on_paint gets
    // live_edits set.
    std::function<void(Dialog*)> on_init;
    std::function<void(Dialog*, int)> on_click;
    std::function<int(Dialog*)> on_ok;
    std::function<void(Dialog*)> on_cancel;
    std::function<void(Dialog*, int)> on_edit_change;
    std::function<void(Dialog*)> on_paint;
};

// A template of the caption and controls with OK (1, the default) and Cancel (2) at the end.
Dialog_Template With_OK_Cancel(const char* caption, std::vector<Control_Template> controls);

// Writes printf-formatted text into control `id`.
void Set_Dialog_Text(Dialog* dialog, int id, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Runs the dialog modally, owned by `owner`; returns its result.
int Settings_Dialog_Box(Window* owner, const Settings_Dialog& dialog);

// What a menu command does before its settings dialog: stores `option` as the main window's
// present command and redraws the main window from the back buffer.
void Prepare_Settings_Dialog(Window* main_window, int option);

// Both of the above, then the dialog; returns its result.
int Open_Settings_Dialog(Window* main_window, int option, const Settings_Dialog& dialog);

// The number an edit's text stands for, read as the settings dialogs read it.
double Dialog_Text_Number(const char* text);
int32_t Dialog_Text_Integer(const char* text);

// The present value of an edit as a number (what OK would read, before limits).
double Edit_Number(const Dialog* dialog, int id, int max_chars = 40);

// The value limited to low..high.
double Limit_Value(double value, double low, double high);
