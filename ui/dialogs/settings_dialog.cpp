// The settings dialogs written as data; see settings_dialog.h.
#include "ui/dialogs/settings_dialog.h"
#include "ui/shell_state.h"

#include "core/text_scanners.h"
#include "core/window_drawing.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Running_Dialog {
    const Settings_Dialog* dialog = nullptr;
    std::vector<int32_t> saved; // one per radio group
};

void show_edit(Dialog* d, const Edit_Field& e)
{
    char text[64];
    switch (e.kind) {
    case Edit_Int:
        std::snprintf(text, sizeof text, e.format, static_cast<int>(*static_cast<int32_t*>(e.field) * e.scale));
        break;
    case Edit_Int64:
        std::snprintf(text, sizeof text, e.format, static_cast<long long>(*static_cast<int64_t*>(e.field)));
        break;
    case Edit_Float: std::snprintf(text, sizeof text, e.format, *static_cast<float*>(e.field) * e.scale); break;
    case Edit_Double: std::snprintf(text, sizeof text, e.format, *static_cast<double*>(e.field) * e.scale); break;
    }
    Set_Control_Text(d, e.id, text);
}

void store_edit(const Dialog* d, const Edit_Field& e)
{
    char text[256];
    Get_Control_Text(d, e.id, text, e.max_chars + 1 < int(sizeof text) ? e.max_chars + 1 : int(sizeof text));
    double value = e.kind == Edit_Int || e.kind == Edit_Int64 ? Dialog_Text_Integer(text) : Dialog_Text_Number(text);
    if (e.limited) value = Limit_Value(value, e.low, e.high);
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
        for (const Edit_Field& e : s.edits) show_edit(d, e);
        if (s.on_init) s.on_init(d);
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
        for (const Edit_Field& e : s.edits) store_edit(d, e);
        End_Dialog(d, s.on_ok ? s.on_ok(d) : s.ok_result);
        return 1;
    }
    if (event.id == s.cancel_id || event.id == 2) {
        for (size_t i = 0; i < s.radios.size(); ++i) *s.radios[i].field = run.saved[i];
        if (s.on_cancel) s.on_cancel(d);
        End_Dialog(d, s.cancel_result);
        return 1;
    }
    for (const Radio_Group_Field& g : s.radios)
        for (const auto& [id, value] : g.buttons)
            if (id == event.id) {
                if (!g.allow || g.allow(value)) *g.field = value;
                check_group(d, g);
            }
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
    if (digits == 0) return "";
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

Radio_Group_Field Radio_Group(int32_t* field, int first_id, int count)
{
    Radio_Group_Field g;
    g.field = field;
    for (int i = 0; i < count; ++i) g.buttons.emplace_back(first_id + i, i);
    return g;
}

Radio_Group_Field Mapped_Radio_Group(int32_t* field, std::vector<std::pair<int, int>> buttons)
{
    Radio_Group_Field g;
    g.field = field;
    g.buttons = std::move(buttons);
    return g;
}

namespace {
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

Edit_Field Int_Edit(int id, int32_t* field, int low, int high, const char* format)
{
    return edit_field(id, Edit_Int, field, format, low, high);
}

Edit_Field Int64_Edit(int id, int64_t* field, int low, int high)
{
    return edit_field(id, Edit_Int64, field, "%lld", low, high);
}

Edit_Field Float_Edit(int id, float* field, const char* format, double low, double high)
{
    return edit_field(id, Edit_Float, field, format, low, high);
}

Edit_Field Double_Edit(int id, double* field, const char* format, double low, double high)
{
    return edit_field(id, Edit_Double, field, format, low, high);
}

double Dialog_Text_Number(const char* text)
{
    const std::string p = number_prefix(text ? text : "", false);
    // The edit's number has a decimal point whatever the desktop's locale says.
    return p.empty() ? 0.0 : Convert_Decimal(p.c_str());
}

int32_t Dialog_Text_Integer(const char* text)
{
    const std::string p = number_prefix(text ? text : "", true);
    if (p.empty()) return 0;
    const long long v = std::strtoll(p.c_str(), nullptr, 10); // saturates on overflow
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int32_t>(v);
}

double Edit_Number(const Dialog* dialog, int id, int max_chars)
{
    char text[256];
    Get_Control_Text(dialog, id, text, max_chars + 1 < int(sizeof text) ? max_chars + 1 : int(sizeof text));
    return Dialog_Text_Number(text);
}

double Limit_Value(double value, double low, double high)
{
    if (value < low) return low;
    if (value > high) return high;
    return value;
}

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
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Set_Control_Text(dialog, id, text);
}

int Settings_Dialog_Box(Window* owner, const Settings_Dialog& dialog)
{
    Dialog_Template form = dialog.form;
    if (dialog.on_edit_change || dialog.on_paint) form.live_edits = true;
    Running_Dialog run;
    run.dialog = &dialog;
    return Dialog_Box(owner, form, settings_procedure, &run);
}

void Prepare_Settings_Dialog(Window* main_window, int option)
{
    shell.current_option = option;
    repaint_window(main_window);
}

int Open_Settings_Dialog(Window* main_window, int option, const Settings_Dialog& dialog)
{
    Prepare_Settings_Dialog(main_window, option);
    return Settings_Dialog_Box(main_window, dialog);
}
