// The settings dialogs written as data; see settings_dialog.h.
#include "ui/dialogs/settings_dialog.h"
#include "ui/shell_state.h"

#include "core/data_set.h"
#include "core/program_instances.h"
#include "core/text_scanners.h"
#include "core/window_drawing.h"

#include "platform/message_box.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Runs a dialog that is described as data: which fields its edits and radio groups stand for, and
// which handlers to call. Settings_Dialog_Box passes a Running_Dialog as the dialog's parameter,
// and settings_procedure keeps its state there from event to event. The opening shows the fields
// and records what Cancel and OK will need; radio clicks write their fields at once, while edits
// are stored on OK, after the whole set has been read. A number that cannot be read keeps the
// dialog open, whereas one outside its limits is moved to the limit and noted for a single
// message. The remaining functions build the descriptions and read numbers from text.
struct Running_Dialog {
    // Points at the caller's description, which must outlive the dialog; Settings_Dialog_Box
    // guarantees this by returning after it has closed.
    const Settings_Dialog* dialog = nullptr;
    std::vector<int32_t> saved; // one per radio group
    Dialog_Limit_Notes notes;
    bool refused = false;       // the last OK was refused, and no Cancel was pressed since
    // The user's acts: the fields of the radio buttons clicked and of the edits typed into,
    // the texts the edits showed, and the held settings' values at the opening. On OK each
    // held setting acted on or changed is the user's from then on, whatever its value.
    std::vector<const void*> acted;
    // In the order of the dialog's edits, without surrounding blanks, so OK can compare them by
    // index with what is typed then.
    std::vector<std::string> shown; // one per edit
    std::vector<double> held_values;
};

// The program's data set, whose held settings a dialog's OK makes the user's.
Data_Set* held_data_set() { return Data_set; }

bool whole_kind(Edit_Value_Kind kind) { return kind == Edit_Int || kind == Edit_Int64; }

// The text of edit `id` as typed, without the blanks around it.
std::string typed_text(const Dialog* d, int id, int max_chars)
{
    char text[256];
    // Asks for at most max_chars characters and the terminator, and never for more than the buffer
    // holds.
    Get_Control_Text(d, id, text, max_chars + 1 < int(sizeof text) ? max_chars + 1 : int(sizeof text));
    std::string t = text;
    const size_t first = t.find_first_not_of(" \t");
    // Text of nothing but blanks and tabs counts as empty, so it gets the same treatment as an
    // untouched empty box.
    if (first == std::string::npos) return "";
    return t.substr(first, t.find_last_not_of(" \t") - first + 1);
}

// The name of edit `id`: the label before it, without its closing ":-". A label the dialog
// writes itself names the edit unless a fixed label stands before it (a row's name before the
// value it shows).
std::string field_name(const Dialog* d, int id)
{
    std::string name;
    if (const Dialog_Template* form = Dialog_Form(d)) {
        const std::vector<Control_Template>& c = form->controls;
        // A fixed label is one with a negative id, as Static_Text(-1, ...) makes it. Its text
        // cannot be rewritten by the dialog, so the template's text is what the user sees.
        auto fixed_label = [&](size_t i) { return c[i].kind == Control_Label && c[i].id < 0; };
        // Starts at 1 because the name comes from the control before the edit. An edit 7274 behind
        // the label "Please select an iteration number :-" is named "Please select an iteration
        // number".
        for (size_t i = 1; i < c.size(); ++i) {
            if (c[i].id != id || c[i].kind != Control_Edit || c[i - 1].kind != Control_Label) continue;
            if (fixed_label(i - 1)) name = c[i - 1].text;
            else if (i >= 2 && fixed_label(i - 2)) name = c[i - 2].text;
            else name = Control_Text(d, c[i - 1].id);
        }
    }
    while (!name.empty() && (name.back() == ' ' || name.back() == ':' || name.back() == '-')) name.pop_back();
    // An edit with no usable label still needs a name in the messages, so it goes by its id, as in
    // "box 7274".
    if (name.empty()) name = "box " + std::to_string(id);
    return name;
}

std::string bound_text(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

void show_edit(Dialog* d, const Edit_Field& e)
{
    if (!e.field) return; // the dialog's own opening shows it
    char text[64];
    switch (e.kind) {
    case Edit_Int:
        std::snprintf(text, sizeof text, e.format, static_cast<int>(*static_cast<int32_t*>(e.field) * e.scale));
        // The scaled value is cast to int, since the format is given an int; a fraction left by
        // the scale is dropped.
        break;
    case Edit_Int64:
        std::snprintf(text, sizeof text, e.format, static_cast<long long>(*static_cast<int64_t*>(e.field)));
        break;
    case Edit_Float: std::snprintf(text, sizeof text, e.format, *static_cast<float*>(e.field) * e.scale); break;
    case Edit_Double: std::snprintf(text, sizeof text, e.format, *static_cast<double*>(e.field) * e.scale); break;
    }
    Set_Control_Text(d, e.id, text);
}

// Stores an edit that Read_Dialog_Number has accepted as `value`.
void store_edit(const Dialog* d, const Edit_Field& e, double value, Dialog_Limit_Notes& notes)
{
    // An edit without a field has been checked as a number by now, but its value is left for the
    // dialog's own on_ok to fetch.
    if (!e.field) return;
    // The limits are in the units the user types, so limiting comes before the division by the
    // scale. With limits 100 to 600 and scale 1000, a typed 700 becomes 600 and is stored as 0.6.
    if (e.limited) value = notes.limit(d, e.id, value, e.low, e.high, e.max_chars);
    value /= e.scale;
    switch (e.kind) {
    case Edit_Int: *static_cast<int32_t*>(e.field) = static_cast<int32_t>(value); break;
    case Edit_Int64: *static_cast<int64_t*>(e.field) = static_cast<int64_t>(value); break;
    case Edit_Float: *static_cast<float*>(e.field) = static_cast<float>(value); break;
    case Edit_Double: *static_cast<double*>(e.field) = value; break;
    }
}

void check_group(Dialog* d, const Radio_Group_Field& g)
{
    // The id range is worked out from the buttons because a mapped group may list them in any
    // order. For buttons 6343 and 6345 with values 1 and 3, a field of 3 gives the range 6343 to
    // 6345 with 6345 on. When no value matches, on stays -1.
    int first = INT_MAX, last = INT_MIN, on = -1;
    for (const auto& [id, value] : g.buttons) {
        first = id < first ? id : first;
        last = id > last ? id : last;
        if (value == *g.field && on < 0) on = id;
    }
    Check_Radio_Button(d, first, last, on);
}

int settings_procedure(Dialog* d, const Dialog_Event& event)
{
    Running_Dialog& run = *static_cast<Running_Dialog*>(Dialog_Parameter(d));
    const Settings_Dialog& s = *run.dialog;
    switch (event.kind) {
    case Dialog_Init:
        run.saved.clear();
        for (const Radio_Group_Field& g : s.radios) {
            check_group(d, g);
            run.saved.push_back(*g.field);
        }
        // The order matters: the fields are shown first, on_init may then replace a text, and only
        // after that are the texts recorded. Recording earlier would make a text written by
        // on_init look like the user's typing.
        for (const Edit_Field& e : s.edits) show_edit(d, e);
        if (s.on_init) s.on_init(d);
        run.shown.clear();
        for (const Edit_Field& e : s.edits) {
            run.notes.keep_shown(d, e.id);
            run.shown.push_back(typed_text(d, e.id, e.max_chars));
        }
        run.acted.clear();
        // Taken before the user can click anything, because radio buttons write their fields at
        // once and OK needs the values from before.
        if (Data_Set* ds = held_data_set()) run.held_values = ds->Held_Setting_Values();
        return 0;
    case Dialog_Edit_Change:
        if (s.on_edit_change) s.on_edit_change(d, event.id);
        return 1;
    case Dialog_Paint:
        if (s.on_paint) s.on_paint(d);
        return 1;
    case Dialog_Command: break;
    }
    if (event.id == s.ok_id) {
        // Every edit is read before any is stored: one refused leaves every setting as it was.
        std::vector<double> values(s.edits.size());
        for (size_t i = 0; i < s.edits.size(); ++i) {
            const Edit_Field& e = s.edits[i];
            if (!Read_Dialog_Number(d, e.id, whole_kind(e.kind), values[i], e.max_chars, e.empty_allowed)) {
                // The dialog stays open, since End_Dialog is not called. The flag remains set
                // until a later OK reads every edit or the user presses Cancel.
                run.refused = true;
                return 1;
            }
        }
        run.refused = false;
        for (size_t i = 0; i < s.edits.size(); ++i) {
            const Edit_Field& e = s.edits[i];
            // Compares texts, not values: a box changed from 0.1 to 0.10 counts as acted on
            // although the number is the same.
            if (e.field && i < run.shown.size() && typed_text(d, e.id, e.max_chars) != run.shown[i])
                run.acted.push_back(e.field);
            store_edit(d, e, values[i], run.notes);
        }
        // A handler runs with the new numbers already in their fields, and its return value
        // replaces ok_result.
        const int result = s.on_ok ? s.on_ok(d) : s.ok_result;
        // Comes after on_ok, so that settings the handler changed are included in the comparison
        // with the values at the opening.
        if (Data_Set* ds = held_data_set()) ds->User_Set_In_Dialog(run.acted, run.held_values);
        // Shown last, so that limits noted by on_ok appear in the same message as those of the
        // edits.
        run.notes.show();
        End_Dialog(d, result);
        return 1;
    }
    // Command 2 counts as Cancel even when the dialog names another cancel_id.
    if (event.id == s.cancel_id || event.id == 2) {
        // Cancel is the way out a refusal's box offers: the settings stay as they were and
        // the dialog did what it was told. Left unanswered, a refused value stands.
        if (!Dialog_Unanswered(d)) run.refused = false;
        // Edits need no restoring, since nothing is stored from them before OK. on_cancel follows,
        // so what it writes to a radio field wins over the saved value.
        for (size_t i = 0; i < s.radios.size(); ++i) *s.radios[i].field = run.saved[i];
        if (s.on_cancel) s.on_cancel(d);
        End_Dialog(d, s.cancel_result);
        return 1;
    }
    for (const Radio_Group_Field& g : s.radios)
        for (const auto& [id, value] : g.buttons)
            if (id == event.id) {
                // A group without an allow test accepts any of its buttons. When the test says no,
                // the field keeps its value and check_group below moves the mark back to the
                // button that matches it.
                if (!g.allow || g.allow(value)) {
                    *g.field = value;
                    run.acted.push_back(g.field);
                }
                check_group(d, g);
            }
    // Reached by commands other than OK and Cancel, plain buttons included. For a radio button the
    // field is already up to date.
    if (s.on_click) s.on_click(d, event.id);
    return 1;
}

// The longest prefix of `text` (after blanks) that reads as a decimal number; empty when it
// holds no digit before any exponent.
std::string number_prefix(const char* text, bool integer)
{
    const char* p = text;
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    std::string out;
    if (*p == '+' || *p == '-') out += *p++;
    size_t digits = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) out += *p++, ++digits;
    if (!integer && *p == '.') {
        out += *p++;
        while (std::isdigit(static_cast<unsigned char>(*p))) out += *p++, ++digits;
    }
    // A sign or a point alone is no number: "-" and "." both give an empty result.
    if (digits == 0) return "";
    // The exponent is taken only when a digit follows it, so "2e" gives "2" and "1.5e-3x" gives
    // "1.5e-3".
    if (!integer && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') ++q;
        if (std::isdigit(static_cast<unsigned char>(*q))) {
            while (p < q) out += *p++;
            while (std::isdigit(static_cast<unsigned char>(*p))) out += *p++;
        }
    }
    return out;
}

} // namespace

// Gives the buttons the values 0, 1, 2 and so on, which requires consecutive ids. With first_id
// 7399 and count 3, button 7401 stores 2.
Radio_Group_Field Radio_Group(int32_t* field, int first_id, int count)
{
    Radio_Group_Field g;
    g.field = field;
    for (int i = 0; i < count; ++i) g.buttons.emplace_back(first_id + i, i);
    return g;
}

// Takes pairs of button id and stored value, for fields whose values are not simply 0 upwards or
// whose ids have gaps.
Radio_Group_Field Mapped_Radio_Group(int32_t* field, std::vector<std::pair<int, int>> buttons)
{
    Radio_Group_Field g;
    g.field = field;
    g.buttons = std::move(buttons);
    return g;
}

namespace {
// Common part of the builders below. Members not set here, such as the scale, keep their defaults,
// and a caller may change them on the returned value.
Edit_Field edit_field(int id, Edit_Value_Kind kind, void* field, const char* format, double low, double high)
{
    Edit_Field e;
    e.id = id;
    e.kind = kind;
    e.field = field;
    e.format = format;
    e.low = low;
    e.high = high;
    return e;
}
} // namespace

// The format must take an int, because show_edit passes one.
Edit_Field Int_Edit(int id, int32_t* field, int low, int high, const char* format)
{
    return edit_field(id, Edit_Int, field, format, low, high);
}

Edit_Field Int64_Edit(int id, int64_t* field, int low, int high)
{
    return edit_field(id, Edit_Int64, field, "%lld", low, high);
}

// OK reads the shown text back even when it was not touched, so the format also decides the
// precision that is kept: 0.256 shown with "%.2f" is stored as 0.26.
Edit_Field Float_Edit(int id, float* field, const char* format, double low, double high)
{
    return edit_field(id, Edit_Float, field, format, low, high);
}

Edit_Field Double_Edit(int id, double* field, const char* format, double low, double high)
{
    return edit_field(id, Edit_Double, field, format, low, high);
}

// For numbers the dialog handles itself. With no field, nothing is shown or stored, but OK still
// refuses text that is not a number of the wanted kind. It is not limited, so the handler has to
// apply any range.
Edit_Field Checked_Edit(int id, bool whole, int max_chars)
{
    Edit_Field e = edit_field(id, whole ? Edit_Int : Edit_Double, nullptr, "", 0, 0);
    e.limited = false;
    e.max_chars = max_chars;
    return e;
}

// Lenient, unlike Read_Dialog_Number: it uses the leading number and ignores the rest, so "12abc"
// gives 12 and "3,5" gives 3. Null or text without a number gives 0.
double Dialog_Text_Number(const char* text)
{
    const std::string p = number_prefix(text ? text : "", false);
    // The edit's number has a decimal point whatever the desktop's locale says.
    return p.empty() ? 0.0 : Convert_Decimal(p.c_str());
}

// Stops at a decimal point, so "12.7" gives 12. Values beyond 32 bits end at the nearest limit:
// "99999999999" gives 2147483647.
int32_t Dialog_Text_Integer(const char* text)
{
    const std::string p = number_prefix(text ? text : "", true);
    if (p.empty()) return 0;
    const long long v = std::strtoll(p.c_str(), nullptr, 10); // saturates on overflow
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int32_t>(v);
}

// Shows no message and refuses nothing, which makes it usable while the user is still typing.
double Edit_Number(const Dialog* dialog, int id, int max_chars)
{
    char text[256];
    Get_Control_Text(dialog, id, text, max_chars + 1 < int(sizeof text) ? max_chars + 1 : int(sizeof text));
    return Dialog_Text_Number(text);
}

bool Read_Dialog_Number(Dialog* dialog, int id, bool whole, double& value, int max_chars, bool empty_allowed)
{
    const std::string typed = typed_text(dialog, id, max_chars);
    // Set first so that an allowed empty box yields 0.
    value = 0;
    if (typed.empty() && empty_allowed) return true;
    const Number_Text_Reading reading =
        read_number_text(typed.c_str(), 0, static_cast<int64_t>(typed.size()), whole, value);
    if (reading == Number_Text_Number) return true;
    const std::string name = field_name(dialog, id);
    char message[512];
    if (typed.empty()) {
        std::snprintf(message, sizeof message,
                      "The box for \"%s\" is empty.\n\nThe setting keeps its value; type a number or press Cancel.",
                      name.c_str());
    } else if (reading == Number_Text_Decimal_Comma) {
        std::string pointed = typed;
        // Shows the user's own number in the accepted form: "3,5" is suggested as "3.5".
        pointed[pointed.find(',')] = '.';
        std::snprintf(message, sizeof message,
                      "The value typed for \"%s\" has a decimal comma:\n%s\n\nNumbers are typed with a decimal point, "
                      "as %s. The setting keeps its value; type the number again or press Cancel.",
                      name.c_str(), typed.c_str(), pointed.c_str());
    } else {
        std::snprintf(message, sizeof message,
                      "The value typed for \"%s\" is not a %s:\n%s\n\nThe setting keeps its value; type a %s or press "
                      "Cancel.",
                      name.c_str(), reading == Number_Text_Not_Whole ? "whole number" : "number", typed.c_str(),
                      whole ? "whole number" : "number");
    }
    Message_Box(nullptr, message, "Error Message", Box_Ok | Box_Icon_Exclamation);
    // Puts the user back in the refused box once the message is closed.
    Set_Control_Focus(dialog, id);
    return false;
}

double Dialog_Limit_Notes::limit(const Dialog* dialog, int id, double value, double low, double high, int max_chars)
{
    const double used = Limit_Value(value, low, high);
    if (used == value) return value;
    // A bound at the end of the float range means there is none on that side, so the message names
    // just the other one. With limits 100 to 600, a typed 700 "is outside 100 to 600".
    std::string why = low <= -FLT_MAX ? "is above " + bound_text(high)
                      : high >= FLT_MAX ? "is below " + bound_text(low)
                                        : "is outside " + bound_text(low) + " to " + bound_text(high);
    note(dialog, id, why.c_str(), used, max_chars);
    return used;
}

void Dialog_Limit_Notes::keep_shown(const Dialog* dialog, int id)
{
    shown.emplace_back(id, Control_Text(dialog, id));
}

void Dialog_Limit_Notes::note(const Dialog* dialog, int id, const char* why, double used, int max_chars)
{
    for (const auto& [shown_id, text] : shown)
        if (shown_id == id && text == Control_Text(dialog, id)) return;
    if (!lines.empty()) lines += "\n";
    std::string typed = typed_text(dialog, id, max_chars);
    if (typed.empty()) typed = "nothing";
    // A finished line reads, for example, "Model depth scaling factor: 12 is outside 4 to 10; 10
    // is used."
    lines += field_name(dialog, id) + ": " + typed + " " + why + "; " + bound_text(used) + " is used.";
}

void Dialog_Limit_Notes::show()
{
    if (lines.empty()) return;
    // Lines are joined by a newline, so finding one means there are at least two notes and the
    // plural heading fits.
    const std::string text = (lines.find('\n') == std::string::npos
                                  ? "A value was outside its range and was limited:\n\n"
                                  : "Values were outside their ranges and were limited:\n\n") +
                             lines;
    lines.clear();
    Message_Box(nullptr, text.c_str(), "Message", Box_Ok | Box_Icon_Information);
}

// Valid only for a dialog started by Settings_Dialog_Box, because the parameter is taken to be a
// Running_Dialog. Notes added in on_ok are shown right after it returns.
Dialog_Limit_Notes& Settings_Dialog_Notes(Dialog* dialog)
{
    return static_cast<Running_Dialog*>(Dialog_Parameter(dialog))->notes;
}

double Limit_Value(double value, double low, double high)
{
    if (value < low) return low;
    if (value > high) return high;
    return value;
}

// The buttons get the ids 1 and 2, so the Settings_Dialog that uses the form must have 1 as its
// ok_id.
Dialog_Template With_OK_Cancel(const char* caption, std::vector<Control_Template> controls)
{
    controls.push_back(Default_Push_Button(1, "OK"));
    controls.push_back(Push_Button(2, "Cancel"));
    return {caption, std::move(controls)};
}

void Set_Dialog_Text(Dialog* dialog, int id, const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    // Text longer than 511 characters is cut off. The arguments must match the format's
    // conversions, as with printf.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Set_Control_Text(dialog, id, text);
}

Dialog_Ending Settings_Dialog_Box(Window* owner, const Settings_Dialog& dialog)
{
    // A copy, because the caller's description is const and live_edits may have to be switched on
    // for its handlers.
    Dialog_Template form = dialog.form;
    if (dialog.on_edit_change || dialog.on_paint) form.live_edits = true;
    Running_Dialog run;
    run.dialog = &dialog;
    Dialog_Ending ending;
    ending.result = Dialog_Box(owner, form, settings_procedure, &run);
    // Read after the dialog has closed: true when the last OK was refused and the user did not
    // press Cancel afterwards.
    ending.refused = run.refused;
    return ending;
}

void Prepare_Settings_Dialog(Window* main_window, int option)
{
    // Stored before the repaint, so any drawing that looks at current_option finds the new
    // command.
    shell.current_option = option;
    repaint_window(main_window);
}

Dialog_Ending Open_Settings_Dialog(Window* main_window, int option, const Settings_Dialog& dialog)
{
    Prepare_Settings_Dialog(main_window, option);
    return Settings_Dialog_Box(main_window, dialog);
}
