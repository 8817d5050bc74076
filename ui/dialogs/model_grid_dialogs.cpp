// The dialogs of the model-grid window; see model_grid_dialogs.h.
#include "ui/dialogs/model_grid_dialogs.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/model_grid_picture.h"

#include <cstdio>
#include <cstdlib>

// Runs the dialog at once and returns how it ended, unlike builders that hand back a
// Settings_Dialog. All six choices are radio groups bound directly to the display window settings,
// so no on_ok is needed to store them.
Dialog_Ending DisplayElecsDiaProc(Data_Set& ds, Window* owner)
{
    Display_Window& d = ds.System_config.Display_window;
    Settings_Dialog s;
    s.form = {"Electrodes display",
              {Static_Text(-1, "Unused electrodes :-"), Radio_Button_First(6201, "Do not display unused electrodes"),
               Radio_Button(6202, "Display unused electrodes"), Static_Text(-1, "Size of electrode markers :-"),
               Radio_Button_First(6203, "Small"), Radio_Button(6204, "Normal"), Radio_Button(6205, "Large"),
               Radio_Button(6206, "Larger"), Radio_Button(6207, "Thick"), Static_Text(-1, "Topography contours :-"),
               Radio_Button_First(6208, "No, do not display"), Radio_Button(6209, "Yes, display topography"),
               Static_Text(-1, "Display grid lines :-"), Radio_Button_First(7311, "No"), Radio_Button(7312, "Yes"),
               Static_Text(-1, "Display electrodes :-"), Radio_Button_First(7313, "No"), Radio_Button(7314, "Yes"),
               Static_Text(-1, "Grid coordinates from the first grid line :-"), Radio_Button_First(7316, "No"),
               Radio_Button(7317, "Yes"), Default_Push_Button(1, "OK"), Push_Button(2, "Cancel")}};
    // The first id and button count must match the form above: cross_size owns the five ids 6203
    // to 6207, and the next group starts at 6208.
    s.radios = {Radio_Group(&d.disp_not_used, 6201, 2),   Radio_Group(&d.cross_size, 6203, 5),
                Radio_Group(&d.show_topography, 6208, 2), Radio_Group(&d.show_gridlines, 7311, 2),
                Radio_Group(&d.electrodes, 7313, 2),      Radio_Group(&d.zero_grid_coordinates, 7316, 2)};
    return Settings_Dialog_Box(owner, s);
}

Dialog_Ending DisplayDataPointElecsDiaProc(Data_Set& ds, Window* owner)
{
    Settings_Dialog s;
    s.form = {"Display electrodes for data point",
              {Static_Text(6194, ""), Static_Text(-1, "Data point to display :-"), Edit_Box(6196),
               Static_Text(-1, "Display data point with longest array :-"), Radio_Button_First(6197, "No - do not display"),
               Radio_Button(6198, "Yes - display"), Static_Text(-1, "Shift segment lines :-"),
               Radio_Button_First(6390, "No"), Radio_Button(6391, "Yes"), Default_Push_Button(1, "OK"),
               Push_Button(2, "Cancel")}};
    // These two choices are restored on Cancel as radio fields. The data point is not among them,
    // so on_cancel deals with it separately.
    s.radios = {Radio_Group(&ds.disp_data_pt_max_array_length, 6197, 2),
                Radio_Group(&ds.Model_grid.shift_segment_lines, 6390, 2)};
    // Not bound to disp_data_pt, because the upper limit is the number of data points and a wrong
    // entry must keep the old point instead of moving to a limit.
    s.edits = {Checked_Edit(6196, true)};
    s.on_init = [&ds](Dialog* d) {
        char text[64];
        std::snprintf(text, sizeof text, "Number of data points is %d.", ds.mdata);
        Set_Control_Text(d, 6194, text);
        Set_Control_Int(d, 6196, ds.disp_data_pt, false);
        Set_Control_Focus(d, 6196);
    };
    // Only a data point that exists is taken; anything else leaves the choice as it was.
    s.on_ok = [&ds](Dialog* d) {
        const double n = Edit_Number(d, 6196);
        // With 50 data points, 50 is taken, while 0 and 51 leave the earlier point, which the note
        // then gives as the value in force. With no data no number passes.
        if (n > 0 && n <= ds.mdata) ds.disp_data_pt = int(n);
        else Settings_Dialog_Notes(d).note(d, 6196, "is not a data point", ds.disp_data_pt);
        return 1;
    };
    // Cancel does not bring back the earlier point. Data points count from 1, so 0 selects none.
    s.on_cancel = [&ds](Dialog*) { ds.disp_data_pt = 0; };
    return Settings_Dialog_Box(owner, s);
}

Dialog_Ending GridLevelDisplayDiaProc(Data_Set& ds, Window* owner)
{
    Display_Window& d = ds.System_config.Display_window;
    const int32_t levels = Model_Grid_Levels(ds.Model_grid);
    // The level is brought into range before the dialog opens, so the edit starts with a level
    // that exists. The corrected level stays even after Cancel.
    d.klevel = Clamped_Grid_Level(ds.Model_grid, d.klevel);
    Settings_Dialog s;
    s.form = {"Select model grid level to display",
              {Static_Text(7171, ""), Static_Text(-1, "Model grid level to display :-"), Edit_Box(7172),
               Default_Push_Button(1, "OK"), Push_Button(2, "Cancel")}};
    // The upper limit is the same count that the text above the edit shows, so the user sees the
    // range that applies.
    Edit_Field level = Int_Edit(7172, &d.klevel, 1, levels);
    level.max_chars = 30;
    s.edits = {level};
    s.on_init = [levels](Dialog* dialog) {
        char text[64];
        std::snprintf(text, sizeof text, "Number of grid levels is %d", levels);
        Set_Control_Text(dialog, 7171, text);
    };
    return Settings_Dialog_Box(owner, s);
}
