// The settings dialogs written as data: a template, the radio groups and edit boxes with the
// fields they edit, and the few extra actions a dialog has of its own.
//
// Shared behaviour: on opening every radio group shows its field's button and every edit its
// field in the given format, and the radio fields are saved; a click on a radio button stores
// its value at once; OK reads every edit whole as one decimal number with a point, whatever
// the desktop's locale. Text that is not one (a word, "0.3x", a decimal comma as in "0,25",
// a fraction where a whole number is asked for, nothing) is refused with a box that names the
// field, and the dialog stays open with every setting as it was; a dialog left unanswered
// before a refused entry was corrected ends refused (what its command did), one corrected and
// accepted, or cancelled by Cancel pressed, ends as any other. Otherwise each value is
// limited to its range and stored, the dialog's own OK action runs, and the values that were
// limited are said in one box. Cancel puts the saved radio fields back (edits were never
// stored).
#pragma once
#include "ui/command_outcome.h"

#include "platform/dialog.h"

#include <cstdint>
#include <functional>
#include <string>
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
// low..high (unless unlimited; -FLT_MAX or FLT_MAX stand for no bound on that side) and
// stores it divided by scale. An edit without a field is only checked: the dialog's own OK
// action reads it.
struct Edit_Field {
    int id = 0;
    Edit_Value_Kind kind = Edit_Float;
    void* field = nullptr;
    const char* format = "%.2f";
    double low = 0, high = 0;
    bool limited = true;
    double scale = 1.0;
    int max_chars = 40;
    bool empty_allowed = false; // an edit shown empty for 0 may be left empty
};

Edit_Field Int_Edit(int id, int32_t* field, int low, int high, const char* format = "%d");
Edit_Field Int64_Edit(int id, int64_t* field, int low, int high);
Edit_Field Float_Edit(int id, float* field, const char* format, double low, double high);
Edit_Field Double_Edit(int id, double* field, const char* format, double low, double high);
// An edit the dialog's OK action reads itself (with Edit_Number), checked as a whole number or
// a decimal one before that action runs.
Edit_Field Checked_Edit(int id, bool whole, int max_chars = 40);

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

// How a settings dialog ended: its result, and whether the last OK was refused and neither
// corrected nor followed by a Cancel pressed (the dialog was then left unanswered).
struct [[nodiscard]] Dialog_Ending {
    int result = 0;
    bool refused = false;
    Command_Outcome outcome() const { return Failed_If(refused); }
};

// Runs the dialog modally, owned by `owner`.
Dialog_Ending Settings_Dialog_Box(Window* owner, const Settings_Dialog& dialog);

// What a menu command does before its settings dialog: stores `option` as the main window's
// present command and redraws the main window from the back buffer.
void Prepare_Settings_Dialog(Window* main_window, int option);

// Both of the above, then the dialog.
Dialog_Ending Open_Settings_Dialog(Window* main_window, int option, const Settings_Dialog& dialog);

// The number at the start of an edit's text, for texts that follow the typing live (leading
// blanks skipped, reading stops at the first character that does not fit, no digits give 0).
double Dialog_Text_Number(const char* text);
int32_t Dialog_Text_Integer(const char* text);

// The present value of an edit as such a number; after Read_Dialog_Number has accepted the
// edit, its whole value.
double Edit_Number(const Dialog* dialog, int id, int max_chars = 40);

// Reads edit `id` whole as one number (a whole one when `whole`): true with `value`; false
// after a box that names the field by its label and says why the text was refused, with the
// focus on the edit so that it can be typed again. The box only reports: the dialog's ending
// carries the refusal.
bool Read_Dialog_Number(Dialog* dialog, int id, bool whole, double& value, int max_chars = 40,
                        bool empty_allowed = false);

// The values an OK limited, said together in one box so that none changes in silence.
class Dialog_Limit_Notes {
public:
    // `value` limited to low..high (a bound of -FLT_MAX or FLT_MAX is none); a line for edit
    // `id` when it changed.
    double limit(const Dialog* dialog, int id, double value, double low, double high, int max_chars = 40);
    // A line for edit `id`: its text, why it was not taken, and the value used instead.
    void note(const Dialog* dialog, int id, const char* why, double used, int max_chars = 40);
    // The box, when there is any line; then the lines are cleared.
    void show();
    bool empty() const { return lines.empty(); }
    // Keeps the text edit `id` shows now: a limit on that text, which the dialog wrote and
    // nobody typed, is the dialog's own and not said.
    void keep_shown(const Dialog* dialog, int id);

private:
    std::string lines;
    std::vector<std::pair<int, std::string>> shown;
};

// The notes of the settings dialog now open, for its own OK action's limits.
Dialog_Limit_Notes& Settings_Dialog_Notes(Dialog* dialog);

// The value limited to low..high.
double Limit_Value(double value, double low, double high);
