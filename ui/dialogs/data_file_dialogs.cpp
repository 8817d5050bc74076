// The data-file dialogs; see data_file_dialogs.h.
#include "ui/dialogs/data_file_dialogs.h"
#include "ui/command_ids.h"
#include "ui/shell_state.h"

#include "core/data_set.h"

#include "platform/message_box.h"

// Builds and opens two dialogs of radio choices about the data set: what to do with large
// geometric factors and negative values, and what goes into a saved sorted copy. The buttons are
// bound to fields of `ds`, which hold the choice as the button's place in its group, from 0. The
// openers differ in order: the filter dialog prepares the window first and then needs data, while
// the sorted-file dialog prepares it after the dialog has closed.
Settings_Dialog FilterDataFileDiaBox(Data_Set& ds)
{
    Settings_Dialog s;
    s.form = With_OK_Cancel(
        "Filter data points with large geometric factors during inversion",
        {Static_Text(7105, ""), Static_Text(7106, ""),
         Radio_Button_First(7101, "Stop reading of file and edit the data file manually."),
         Radio_Button(7102, "Remove data points with large geometric factors automatically and used reduced data set."),
         Radio_Button(7103, "Use all data points in the inversion, even those iwth large geometric factors."),
         Static_Text(-1, "Remove data points with negative apparent resistivity values during the inversion?"),
         Radio_Button_First(7107, "No - do not remove data points with negative values. Stop the inversion."),
         Radio_Button(7108, "Yes - remove negative values automatically and continue the inversion.")});
    // The first group has three buttons, so gf_filter_choice runs from 0 to 2: using all data
    // points (7103) stores 2.
    s.radios = {Radio_Group(&ds.gf_filter_choice, 7101, 3), Radio_Group(&ds.auto_remove_negative_data, 7107, 2)};
    // The form leaves these two texts empty because their numbers belong to the data set now
    // loaded; they are written each time the dialog opens.
    s.on_init = [&ds](Dialog* d) {
        Set_Dialog_Text(d, 7105, "Maximum geometric factor allowed %.1f.", ds.Data_filter.gfcut_ratio);
        Set_Dialog_Text(d, 7106, "Data set maximum geometric factor %.1f", ds.max_geo_fac);
    };
    return s;
}

Settings_Dialog SaveSortedDataFileDiaBox(Data_Set& ds)
{
    Settings_Dialog s;
    s.form = With_OK_Cancel("Save sorted data file",
                            {Radio_Button_First(5411, "No - do not save sorted data"),
                             Radio_Button(5412, "Yes - save sorted data in a file"),
                             Radio_Button_First(5413, "Save all data points"),
                             Radio_Button(5414, "Save only positive data values"),
                             Static_Text(-1, "Remove unused electrodes from the sorted file?"),
                             Radio_Button_First(5415, "No - do not remove"),
                             Radio_Button(5416, "Yes - remove unused electrodes")});
    s.radios = {Radio_Group(&ds.save_sorted_copy, 5411, 2), Radio_Group(&ds.save_positive_only, 5413, 2),
                Radio_Group(&ds.remove_unused_elecs, 5415, 2)};
    return s;
}

Command_Outcome Call_Filter_Data_File(Data_Set& ds, Window* main_window)
{
    Prepare_Settings_Dialog(main_window, IDM_LARGE_GEOMETRIC_FACTORS);
    // Tested after the preparation, so a refused call has still been through
    // Prepare_Settings_Dialog. Without data there would be no maximum geometric factor to show.
    if (ds.mdata < 1) {
        Message_Box(main_window, "You need to first read in a data file!", "Message", Box_Ok);
        return Command_Failed;
    }
    return Settings_Dialog_Box(main_window, FilterDataFileDiaBox(ds)).outcome();
}

Command_Outcome Call_Save_Sorted_Data_File(Data_Set& ds, Window* main_window)
{
    // The command is stored by hand here because the preparation waits until the dialog has ended.
    shell.current_option = IDM_SAVE_DATA_AFTER_READING;
    // The ending is kept in a variable so that the preparation can run before its outcome is
    // returned.
    const Dialog_Ending ending = Settings_Dialog_Box(main_window, SaveSortedDataFileDiaBox(ds));
    Prepare_Settings_Dialog(main_window, IDM_SAVE_DATA_AFTER_READING);
    return ending.outcome();
}
