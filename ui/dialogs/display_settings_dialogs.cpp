// The display-settings dialogs; see display_settings_dialogs.h.
#include "ui/dialogs/display_settings_dialogs.h"

#include "ui/colour_classes.h"
#include "ui/dialogs/settings_dialog.h"

#include "core/number_text.h"
#include "core/system_helpers.h"
#include "core/window_drawing.h"

#include "platform/canvas.h"
#include "platform/dialog.h"
#include "platform/window.h"

#include <algorithm>
#include <cfloat>
#include <initializer_list>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Runs three modal dialogs that edit the Display_Window settings: the full model display, the
// contour values and a short display form. An opener builds the template and passes the Data_Set
// as the dialog parameter, which the procedures get back on each event. Radio clicks write to the
// settings at once, so opening saves the old values in file-level variables and Cancel puts them
// back. On OK the edits are first checked as a whole, then limited and stored. The shared
// entry_refused flag decides the outcome, so these dialogs must not run inside one another.
Data_Set& Data_Of(const Dialog* dialog) { return *static_cast<Data_Set*>(Dialog_Parameter(dialog)); }

// An edit read as a whole number (at most `limit` characters; no number reads as 0).
int32_t Edit_Int_Value(const Dialog* dialog, int id, int limit)
{
    char text[64];
    // The size includes the closing zero: a limit of 30 asks for 31, and a limit above 63 is held
    // to the buffer.
    Get_Control_Text(dialog, id, text, std::min(limit + 1, int(sizeof text)));
    // Reading stops at the first character that is no digit, so "12.7" gives 12.
    return static_cast<int32_t>(std::strtol(text, nullptr, 10));
}

float Edit_Float_Value(const Dialog* dialog, int id, int limit)
{
    return static_cast<float>(Edit_Number(dialog, id, limit));
}

// The dialog open now ends refused while the last entry its OK read was refused: a refusal
// corrected in the same dialog is no failure.
bool entry_refused = false;

// OK reads every edit whole before it takes any: whole numbers, but for the `decimal` ones. A
// refused edit keeps the dialog open with the settings as they were.
bool Edits_Read(Dialog* dialog, std::initializer_list<int> ids, int limit, std::initializer_list<int> decimal = {})
{
    for (const int id : ids) {
        // Only the ids in `decimal` may hold a fraction; with the default empty list each edit
        // must be a whole number.
        const bool whole = std::find(decimal.begin(), decimal.end(), id) == decimal.end();
        double value = 0;
        // The flag is set anew for each edit, so a good reading clears an earlier refusal. The
        // loop stops at the first refused edit, which leaves the flag true for display_dialog.
        entry_refused = !Read_Dialog_Number(dialog, id, whole, value, limit);
        if (entry_refused) return false;
    }
    return true;
}

// Cancel pressed: the settings as they were, and a refusal before it is no failure (its box
// offers Cancel); a dialog left unanswered keeps its refusal.
void End_Cancelled(Dialog* dialog)
{
    if (!Dialog_Unanswered(dialog)) entry_refused = false;
    // Ends with 0, which Call_Set_Display_Options tells apart from the 1 of OK.
    End_Dialog(dialog, 0);
}

// Runs a display dialog; what it did is whether it ended on a refused entry.
Command_Outcome display_dialog(Window* window, const Dialog_Template& box, Dialog_Procedure procedure, Data_Set& ds,
                               int* result = nullptr)
{
    // Cleared first because the flag outlives a dialog: a refusal left by an earlier one would
    // otherwise make this one fail.
    entry_refused = false;
    // The procedures cast this parameter back to Data_Set* in Data_Of, so the pointer passed must
    // be of just that type.
    const int ended = Dialog_Box(window, box, procedure, &ds);
    if (result) *result = ended;
    return Failed_If(entry_refused);
}

// An edit's whole number limited to low..high, the limit said by `notes`.
int32_t Limited_Int(Dialog_Limit_Notes& notes, const Dialog* dialog, int id, int limit, int low, int high)
{
    // An entry of 12 with the range 1 to 8 comes back as 8. The cast would drop a fraction, so
    // callers run Edits_Read on the edit first.
    return static_cast<int32_t>(notes.limit(dialog, id, Edit_Number(dialog, id, limit), low, high, limit));
}

void Set_Int(Dialog* dialog, int id, int value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d", value);
    Set_Control_Text(dialog, id, text);
}

// A radio group: first..last set the field to 0, 1, ... and check themselves.
struct Radio_Field {
    // Both ends are included and the ids between them must belong to the group, since the stored
    // value is the id less `first`.
    int first, last;
    int32_t* field;
};

// Finds the group the id falls in, stores the choice and moves the check mark; false means the id
// is no radio button of these groups and the caller should look further. For example, 7218 in the
// group 7216 to 7219 stores 2. The field changes before OK, which is why the procedures keep
// copies for Cancel.
bool Radio_Click(Dialog* dialog, const Radio_Field* fields, int count, int id)
{
    for (int i = 0; i < count; ++i)
        if (id >= fields[i].first && id <= fields[i].last) {
            *fields[i].field = id - fields[i].first;
            Check_Radio_Button(dialog, fields[i].first, fields[i].last, id);
            return true;
        }
    return false;
}

// Shows the stored choices on opening. A value outside its group is limited for the button only
// and the field is left alone: 5 in the group 7207 to 7209 checks 7209 and stays 5.
void Check_Radios(Dialog* dialog, const Radio_Field* fields, int count)
{
    for (int i = 0; i < count; ++i)
        Check_Radio_Button(dialog, fields[i].first, fields[i].last,
                           fields[i].first + std::clamp(*fields[i].field, 0, fields[i].last - fields[i].first));
}

// The model-display dialog's radio fields and what they held when it opened.
constexpr int Model_Radio_Count = 11;
// Indexed in the order of Model_Radios, filled on opening and read on Cancel. It cannot be local
// to the procedure, which is entered afresh for each event.
int32_t model_radio_saved[Model_Radio_Count];
// The pixel setting on opening without its fraction, compared on OK to see whether a different
// value was entered.
int32_t npixel_whole = 0;

// Fills `r` with the radio groups of the model dialog and returns how many there are: 10, or 11
// with the resolution group. The caller's array must hold Model_Radio_Count entries; a new group
// needs that constant raised. The list is built again on each event, so its order must stay the
// same while the dialog is open.
int Model_Radios(Data_Set& ds, Radio_Field* r)
{
    Display_Window& d = ds.System_config.Display_window;
    int n = 0;
    r[n++] = {7201, 7202, &d.type_display};
    r[n++] = {7203, 7204, &d.extended_display};
    r[n++] = {7207, 7209, &d.draw_type};
    r[n++] = {7228, 7229, &d.ip_disp};
    r[n++] = {7216, 7219, &d.fontchoice};
    r[n++] = {7220, 7223, &d.fontsize};
    r[n++] = {7224, 7225, &d.fontbold};
    r[n++] = {7231, 7232, &d.disp_elecs_first_layer};
    r[n++] = {7233, 7235, &d.elec_marker_size};
    r[n++] = {7236, 7237, &d.relative_coordinates};
    // The buttons 7500 and 7501 are put in the form under this same condition; the two tests must
    // agree.
    if (ds.Sens_reso.reso_read) r[n++] = {7500, 7501, &d.disp_resolution};
    return n;
}

// The contour-type dialog's type on opening.
int32_t contour_type_saved = 0;

// The short dialog's radio fields on opening.
int32_t short_radio_saved[3];

} // namespace

// Handles the events of the full model dialog. Opening fills the controls and saves the radio
// fields; a radio click stores its choice at once; OK checks, limits and stores the edits; Cancel
// needs to restore only the radio fields, since the edits have not been stored. It returns 1 for
// an event it has dealt with and 0 for others, and a return of 1 without End_Dialog keeps the
// dialog open.
int SetDisplayInvDiaProc(Dialog* dialog, const Dialog_Event& event)
{
    Data_Set& ds = Data_Of(dialog);
    Display_Window& d = ds.System_config.Display_window;
    Model_Grid& g = ds.Model_grid;
    Radio_Field radios[Model_Radio_Count];
    const int count = Model_Radios(ds, radios);
    if (event.kind == Dialog_Init) {
        // Run before the controls are filled, so that the section numbers shown below are those
        // that hold after it.
        d.Orient_Sections(g.ngridx, g.ngridy, g.nlayers);
        Set_Int(dialog, 7205, d.ndispx);
        Set_Int(dialog, 7206, d.ndispy);
        Set_Int(dialog, 7211, ds.nitcount);
        Set_Int(dialog, 7213, d.nboxes);
        Set_Int(dialog, 7214, d.first_section);
        char text[100];
        std::snprintf(text, sizeof text, "%.2f", d.npixel);
        Set_Control_Text(dialog, 7215, text);
        // The fraction is dropped: 4.70 is kept as 4.
        npixel_whole = static_cast<int32_t>(d.npixel);
        std::snprintf(text, sizeof text, "Select iteration to display (Maximum %d) :-", ds.nitcount_inv);
        Set_Control_Text(dialog, 7210, text);
        std::snprintf(text, sizeof text, "Select number of sections to display (Maximum %d) :-", d.nsections);
        Set_Control_Text(dialog, 7212, text);
        Check_Radios(dialog, radios, count);
        // Saves the fields themselves and not the limited values the buttons show, so Cancel
        // restores exactly what was there.
        for (int i = 0; i < count; ++i) model_radio_saved[i] = *radios[i].field;
        return 1;
    }
    if (Radio_Click(dialog, radios, count, event.id)) return 1;
    if (event.id == 1) {
        // Two calls because the box sizes allow 25 characters and the other edits 20. Both must
        // succeed before anything is stored; only the pixel edit 7215 may have a fraction.
        if (!Edits_Read(dialog, {7205, 7206, 7211, 7213, 7214, 7215}, 20, {7215}) ||
            !Edits_Read(dialog, {7226, 7227}, 25))
            return 1;
        Dialog_Limit_Notes notes;
        d.ndispx = Limited_Int(notes, dialog, 7205, 20, 1, 8);
        d.ndispy = Limited_Int(notes, dialog, 7206, 20, 1, 8);
        // With no iterations yet the maximum would be 0, below the minimum of 1; the std::max
        // keeps the range at 1 to 1.
        ds.nitcount = Limited_Int(notes, dialog, 7211, 20, 1, std::max(ds.nitcount_inv, 1));
        const int32_t sections = std::max(d.nsections, 1);
        d.nboxes = Limited_Int(notes, dialog, 7213, 20, 1, sections);
        d.first_section = Limited_Int(notes, dialog, 7214, 20, 1, sections);
        // Keeps the last section shown within those that exist by giving up boxes, not by moving
        // the first section. With 10 sections, first section 8 and 5 boxes, the end would be 12,
        // so nboxes becomes 10 - 8 + 1 = 3. As first_section is already at most `sections`, the
        // result is at least 1.
        if (d.nboxes + d.first_section - 1 > sections) d.nboxes = sections - d.first_section + 1;
        d.npixel = static_cast<float>(notes.limit(dialog, 7215, Edit_Float_Value(dialog, 7215, 20), 0.75, FLT_MAX, 20));
        // Marks the pixel size as fixed when it differs from the whole number kept on opening:
        // 4.00 left alone equals 4 and changes nothing, while 6 sets the flag. A value with a
        // fraction, such as 4.5, differs from a whole number and so sets it too.
        if (d.npixel != float(npixel_whole)) d.fixed_npixel = 1;
        d.box_length = Limited_Int(notes, dialog, 7226, 25, 25, 60);
        d.box_height = Limited_Int(notes, dialog, 7227, 25, 20, 50);
        // Shown after the last edit has been limited and before the dialog closes, as the notes
        // refer to its controls.
        notes.show();
        // Without I.P. data the display goes back to resistivity, whichever button was chosen.
        if (ds.Data_ip.typeip == 0) d.ip_disp = 0;
        End_Dialog(dialog, 1);
        return 1;
    }
    if (event.id == 2) {
        for (int i = 0; i < count; ++i) *radios[i].field = model_radio_saved[i];
        End_Cancelled(dialog);
        return 1;
    }
    return 0;
}

// Puts the form together in parts, because the resolution buttons exist only when resolution
// values have been read, then runs it and sets up the font after OK. `current_option` is stored
// before the redraw.
Command_Outcome Call_Set_Display_Options(Data_Set& ds, int32_t& current_option, Window* window)
{
    current_option = 7200;
    repaint_window(window);
    std::vector<Control_Template> c = {
        Radio_Button_First(7201, "Rectangular model blocks"), Radio_Button(7202, "Contoured model sections"),
        Radio_Button_First(7203, "Use normal model display sections."),
        Radio_Button(7204, "Use extended model display sections."),
        Static_Text(-1, "Number of sections to display per row :-"), Edit_Box(7205),
        Static_Text(-1, "Number of rows to display vertically:-"), Edit_Box(7206),
        Radio_Button_First(7207, "X-Y plane"), Radio_Button(7208, "X-Z plane"), Radio_Button(7209, "Y-Z plane"),
        Static_Text(7210, "Select iteration to display (Maximum 1) :-"), Edit_Box(7211),
        Static_Text(7212, "Select number of sections to display (Maximum 1) :-"), Edit_Box(7213),
        Static_Text(-1, "First section number :-"), Edit_Box(7214),
        Static_Text(-1, "Number of pixels per unit x-grid spacing :-"), Edit_Box(7215),
        Radio_Button_First(7228, "Resistivity"), Radio_Button(7229, "I.P."),
    };
    const bool extended = ds.Sens_reso.reso_read != 0;
    if (extended) {
        c.push_back(Static_Text(-1, "Display model resolution :-"));
        c.push_back(Radio_Button_First(7500, "No"));
        c.push_back(Radio_Button(7501, "Yes"));
    }
    const std::vector<Control_Template> rest = {
        Radio_Button_First(7216, "System"), Radio_Button(7217, "Arial"), Radio_Button(7218, "Courier New"),
        Radio_Button(7219, "Times New Roman"), Radio_Button_First(7220, "Small"), Radio_Button(7221, "Normal"),
        Radio_Button(7222, "Large"), Radio_Button(7223, "Largest"), Radio_Button_First(7224, "Normal"),
        Radio_Button(7225, "Bold"), Static_Text(-1, "Box width (25-60) :-"), Edit_Box(7226),
        Static_Text(-1, "Box height (20-50) :-"), Edit_Box(7227),
        Static_Text(-1, "Display electrode positions in first layer? :-"), Radio_Button_First(7231, "No"),
        Radio_Button(7232, "Yes"), Static_Text(-1, "Size of electrode markers :-"), Radio_Button_First(7233, "Small"),
        Radio_Button(7234, "Medium"), Radio_Button(7235, "Large"),
        Static_Text(-1, "Set starting X-Y coordinates to zero? :-"), Radio_Button_First(7236, "No"),
        Radio_Button(7237, "Yes"), Default_Push_Button(1, "OK"), Push_Button(2, "Cancel")};
    c.insert(c.end(), rest.begin(), rest.end());
    Display_Window& d = ds.System_config.Display_window;
    // The box sizes are edits too: shown as they stand.
    for (Control_Template& t : c) {
        // SetDisplayInvDiaProc does not fill these two edits on opening, so without the text given
        // here they would start empty and OK would have no number to read.
        if (t.id == 7226) t.text = std::to_string(d.box_length);
        if (t.id == 7227) t.text = std::to_string(d.box_height);
    }
    const Dialog_Template box{"Change model display settings", c};
    int result = 0;
    const Command_Outcome outcome = display_dialog(window, box, SetDisplayInvDiaProc, ds, &result);
    // Only OK ends with 1, so a cancelled dialog, whose font fields have been put back, leaves the
    // font alone.
    if (result == 1) {
        // Without a window the font is set with a null canvas. A canvas that was obtained has to
        // be released again, hence the second test of `face`.
        Canvas* face = window ? Get_Window_Canvas(window) : nullptr;
        d.Set_Font(face);
        if (face) Release_Window_Canvas(window);
    }
    return outcome;
}

// Takes the four contour edits as they stand and shows where each of the three series would end.
// Each setting must be stored before its Set_ call, and the last value printed after it. Unlike
// OK, it does not go through Edits_Read: a count without a number reads as 0 here and keeps
// nothing from going on.
void Update_Contour_Dialog(Dialog* dialog)
{
    Display_Window& d = Data_Of(dialog).System_config.Display_window;
    char text[100];
    d.contour_first = Edit_Float_Value(dialog, 7246, 30);
    d.con_interval = Edit_Float_Value(dialog, 7247, 30);
    Set_Linear_Contours(d);
    std::snprintf(text, sizeof text, "Last contour value is %.2f", d.last_linear);
    Set_Control_Text(dialog, 7248, text);
    d.ncontour_double = Edit_Int_Value(dialog, 7249, 30);
    Set_Log_Contours_Double(d);
    std::snprintf(text, sizeof text, "Last contour value is %.2f", d.last_double);
    Set_Control_Text(dialog, 7250, text);
    d.ncontour_decade = Edit_Int_Value(dialog, 7251, 30);
    Set_Log_Contours_Decade(d);
    std::snprintf(text, sizeof text, "Last contour value is %.2f.", d.last_decade);
    Set_Control_Text(dialog, 7252, text);
}

// Handles the events of the contour dialog. Opening finds the range of the displayed values and
// works out the starting contours; a click on a type or on the update box recalculates from the
// edits; OK checks the edits first and may change the type to suit the data. The chosen type is
// saved on opening, for Cancel.
int TypeContourSelectDiaProc(Dialog* dialog, const Dialog_Event& event)
{
    Data_Set& ds = Data_Of(dialog);
    Display_Window& d = ds.System_config.Display_window;
    char text[200], a[40], b[40];
    if (event.kind == Dialog_Init) {
        const int32_t n = ds.Model_grid.nmodel_blocks;
        // With no model blocks the range is 0 to 0 and rt_disp is not touched.
        float low = n > 0 ? ds.rt_disp[0] : 0, high = low;
        for (int32_t i = 1; i < n; ++i) low = std::min(low, ds.rt_disp[i]), high = std::max(high, ds.rt_disp[i]);
        // Lifts a smallest value of 0 to a positive one, which the logarithmic types need. Values
        // from 0 up to 0.01 all become 0.001, so 0.005 does as well; a negative one is kept and is
        // dealt with on OK.
        if (low >= 0 && low < 0.01f) low = 0.001f;
        d.min_plot_value = low;
        d.max_plot_value = high;
        // Uses the adjusted smallest value: data from 0 to 50 give 50 - 0.001 = 49.999.
        d.value_range = high - low;
        // Needs the smallest and largest values and the range stored above, and has to come before
        // the edits are filled from the contour settings.
        Set_Auto_Contours(d);
        // The I.P. choice counts only when the data set has I.P. data; otherwise the text says
        // resistivity.
        const bool ip = d.ip_disp == 1 && ds.Data_ip.typeip > 0;
        const bool resolution = ds.Sens_reso.reso_read && d.disp_resolution;
        Set_Control_Text(dialog, 7255,
                         resolution ? (ip ? "I.P. model resolution displayed" : "Resistivity model resolution displayed")
                                    : (ip ? "I.P. model displayed" : "Resistivity model displayed"));
        format_value_text(a, d.min_plot_value);
        format_value_text(b, d.max_plot_value);
        std::snprintf(text, sizeof text, "Values range from %s to %s.", a, b);
        Set_Control_Text(dialog, 7241, text);
        contour_type_saved = d.type_contour;
        // The buttons follow the type from 0: Auto, Linear, Double, Decade. A type above 3 is
        // shown as Decade without being changed.
        Check_Radio_Button(dialog, 7242, 7245, 7242 + std::clamp(d.type_contour, 0, 3));
        format_value_text(a, d.contour_first);
        Set_Control_Text(dialog, 7246, a);
        std::snprintf(text, sizeof text, "%.3f", d.con_interval);
        Set_Control_Text(dialog, 7247, text);
        Set_Int(dialog, 7249, d.ncontour_double);
        Set_Int(dialog, 7251, d.ncontour_decade);
        // All three series are worked out whichever type is chosen, since the dialog shows the
        // last value of each.
        Set_Linear_Contours(d);
        Set_Log_Contours_Double(d);
        Set_Log_Contours_Decade(d);
        std::snprintf(text, sizeof text, "Last contour value is %.2f", d.last_linear);
        Set_Control_Text(dialog, 7248, text);
        std::snprintf(text, sizeof text, "Last contour value is %.2f", d.last_double);
        Set_Control_Text(dialog, 7250, text);
        std::snprintf(text, sizeof text, "Last contour value is %.2f", d.last_decade);
        Set_Control_Text(dialog, 7252, text);
        return 1;
    }
    // The type is stored at once, 7244 giving 2 for example, and the series are recalculated, so
    // numbers typed since the last update show their effect too.
    if (event.id >= 7242 && event.id <= 7245) {
        d.type_contour = event.id - 7242;
        Check_Radio_Button(dialog, 7242, 7245, event.id);
        Update_Contour_Dialog(dialog);
        return 1;
    }
    switch (event.id) {
    case 7253:
        // The check box serves as a push button: it is ticked during the update, stays so for the
        // wait, and is then cleared for the next click.
        Check_Control(dialog, 7253, true);
        Update_Contour_Dialog(dialog);
        wait_ticks(500);
        Check_Control(dialog, 7253, false);
        return 1;
    case 1:
        // The first value and the interval may have fractions, the two counts may not. A refusal
        // leaves before any setting is stored by this OK.
        if (!Edits_Read(dialog, {7246, 7247, 7249, 7251}, 30, {7246, 7247})) return 1;
        d.contour_first = Edit_Float_Value(dialog, 7246, 30);
        d.con_interval = Edit_Float_Value(dialog, 7247, 30);
        d.ncontour_double = Edit_Int_Value(dialog, 7249, 30);
        d.ncontour_decade = Edit_Int_Value(dialog, 7251, 30);
        // Recalculated here because the edits may have changed since the last click on a type or
        // on the update box.
        Set_Linear_Contours(d);
        Set_Log_Contours_Double(d);
        Set_Log_Contours_Decade(d);
        if (d.type_contour > 0) {
            // Logarithmic values need a positive smallest value.
            if (d.min_plot_value <= 0) {
                // For example, a smallest value of -5 with Decade (3) turns the type into Linear
                // (1). The linear series is then worked out again, so that it is the last one set.
                d.type_contour = 1;
                Set_Linear_Contours(d);
            }
            // Set for the three types with chosen values; Auto (0) leaves the flag as it was.
            d.contours_set = 1;
        }
        End_Dialog(dialog, 1);
        return 1;
    case 2:
        // A click on a type has already changed the setting, so the type held on opening is put
        // back.
        d.type_contour = contour_type_saved;
        End_Cancelled(dialog);
        return 1;
    default: return 0;
    }
}

// Runs the contour dialog. The range and last values in the template only hold the place: the
// procedure overwrites them on opening. Unlike the other two openers it takes no `current_option`,
// so the caller's command stays as it is.
Command_Outcome Call_Type_Contour_Select(Data_Set& ds, Window* window)
{
    repaint_window(window);
    const Dialog_Template box{
        "Select type of contour values",
        {Static_Text(7255, "Resistivity model displayed"), Static_Text(7241, "Values range from 0 to 0."),
         Radio_Button_First(7242, "Auto"), Radio_Button(7243, "Linear"), Radio_Button(7244, "Double"),
         Radio_Button(7245, "Decade"), Static_Text(-1, "First contour value :-"), Edit_Box(7246),
         Static_Text(-1, "Contour interval :-"), Edit_Box(7247), Static_Text(7248, "Last contour value is 0.00"),
         Static_Text(-1, "Number of contours to double :-"), Edit_Box(7249),
         Static_Text(7250, "Last contour value is 0.00"), Static_Text(-1, "Number of contours per decade :-"),
         Edit_Box(7251), Static_Text(7252, "Last contour value is 0.00."), Check_Box(7253, "Click to update"),
         Default_Push_Button(1, "OK"), Push_Button(2, "Cancel")}};
    return display_dialog(window, box, TypeContourSelectDiaProc, ds);
}

// Handles the short display form in the same way as the full one: radio clicks store at once and
// are undone on Cancel, while the edits wait for OK. It has its own saved copies, in the order of
// `radios`.
int SetDisplayDiaProc(Dialog* dialog, const Dialog_Event& event)
{
    Display_Window& d = Data_Of(dialog).System_config.Display_window;
    // These are the same settings as the first three groups of the full dialog, under other
    // control ids, so a choice made in one shows in the other.
    const Radio_Field radios[3] = {{6293, 6294, &d.type_display}, {6295, 6296, &d.extended_display},
                                   {6297, 6299, &d.draw_type}};
    if (event.kind == Dialog_Init) {
        Set_Int(dialog, 6291, d.ndispx);
        Set_Int(dialog, 6292, d.ndispy);
        Check_Radios(dialog, radios, 3);
        for (int i = 0; i < 3; ++i) short_radio_saved[i] = *radios[i].field;
        return 1;
    }
    if (Radio_Click(dialog, radios, 3, event.id)) return 1;
    if (event.id == 1) {
        // Both edits are read before either is stored: with 3 in the first and no number in the
        // second, ndispx keeps its old value.
        if (!Edits_Read(dialog, {6291, 6292}, 30)) return 1;
        Dialog_Limit_Notes notes;
        // The limits are narrower than the 8 by 8 of the full dialog: 8 sections per row set there
        // are shown as 8 here, and OK brings them down to 6.
        d.ndispx = Limited_Int(notes, dialog, 6291, 30, 1, 6);
        d.ndispy = Limited_Int(notes, dialog, 6292, 30, 1, 4);
        notes.show();
        End_Dialog(dialog, 1);
        return 1;
    }
    if (event.id == 2) {
        for (int i = 0; i < 3; ++i) *radios[i].field = short_radio_saved[i];
        End_Cancelled(dialog);
        return 1;
    }
    return 0;
}

// Runs the short form. It does not ask for the dialog's result, because the form holds no font
// choice that would need work after OK.
Command_Outcome Call_Set_Display(Data_Set& ds, int32_t& current_option, Window* window)
{
    current_option = 6290;
    repaint_window(window);
    const Dialog_Template box{
        "Change display settings",
        {Radio_Button_First(6293, "Rectangular model cells"), Radio_Button(6294, "Contoured display form"),
         Radio_Button_First(6295, "Use normal display section."), Radio_Button(6296, "Use extended display section."),
         Static_Text(-1, "Select number of sections to display per row :-"), Edit_Box(6291),
         Static_Text(-1, "Select number of section rows to display :-"), Edit_Box(6292),
         Radio_Button_First(6297, "X-Y section"), Radio_Button(6298, "X-Z section"), Radio_Button(6299, "Y-Z section"),
         Default_Push_Button(1, "OK"), Push_Button(2, "Cancel")}};
    return display_dialog(window, box, SetDisplayDiaProc, ds);
}
