// The buffer-drive dialog; see buffer_drive_dialog.h.
#include "ui/dialogs/buffer_drive_dialog.h"

#include "core/data_set.h"

#include "platform/dialog.h"
#include "platform/drives.h"
#include "platform/file_replacement.h"
#include "platform/message_box.h"

#include <cctype>
#include <cstdio>

// Holds at most 14 characters and the end mark. Opening the dialog fills it with the present
// folder; OK replaces that with the typed text.
char drive_entered[15] = {};

int BufferDriveDiaProc(Dialog* dialog, const Dialog_Event& event)
{
    System_Config& sc = *static_cast<System_Config*>(Dialog_Parameter(dialog));
    if (event.kind == Dialog_Init) {
        // Cleared at each opening, so a 1 after OK can only come from a drive accepted this time.
        sc.buffer_drive_set = 0;
        Set_Control_Text(dialog, IDC_BUFFER_PRESENT, sc.buffer_folder);
        Copy_Text(drive_entered, sizeof drive_entered, sc.buffer_folder);
        Set_Control_Focus(dialog, IDC_BUFFER_NEW);
        return 0;
    }
    if (event.id == 1) {
        Get_Control_Text(dialog, IDC_BUFFER_NEW, drive_entered, sizeof drive_entered);
        // Only the first character counts: "data" is taken as drive d. The unsigned type keeps
        // tolower within its allowed range for characters above 127.
        const unsigned char first = static_cast<unsigned char>(drive_entered[0]);
        const int letter = std::tolower(first);
        char text[128];
        // Letters a and b are refused along with anything that is not a letter.
        if (!(letter >= 'c' && letter <= 'z')) {
            std::snprintf(text, sizeof text, "%s is not a mass storage drive", drive_entered);
            Message_Box(nullptr, text, "Error Message", Box_Ok | Box_Icon_Exclamation);
        } else {
            // "d" becomes "d:/"; a capital stays a capital.
            char root[4] = {static_cast<char>(first), ':', '/', '\0'};
            Copy_Text(drive_entered, sizeof drive_entered, root);
            // The drive number counts from a = 0, so d is 3.
            if (Is_Fixed_Drive(letter - 'a')) {
                Copy_Text(sc.buffer_folder, sizeof sc.buffer_folder, drive_entered);
                sc.buffer_drive_set = 1;
            } else {
                std::snprintf(text, sizeof text, "%s is not a storage drive", drive_entered);
                Message_Box(nullptr, text, "Error Message", Box_Ok | Box_Icon_Exclamation);
            }
        }
        // OK closes with 1 even after a refusal; Change_Buffer_Drive tells the two apart by
        // buffer_drive_set.
        End_Dialog(dialog, 1);
        return 1;
    }
    if (event.id == 2) {
        End_Dialog(dialog, 0);
        return 1;
    }
    return 0;
}

int32_t Change_Buffer_Drive(Data_Set& ds, Window* main_window)
{
    System_Config& sc = ds.System_config;
    const Dialog_Template buffer_drive{"Set New Buffer Drive",
                                       {Static_Text(-1, "The present buffer drive is :-"),
                                        Static_Text(IDC_BUFFER_PRESENT, ""),
                                        Static_Text(-1, "Enter the new buffer drive letter (eg. d) :"),
                                        Edit_Box(IDC_BUFFER_NEW), Default_Push_Button(1, "OK"),
                                        Push_Button(2, "Cancel")}};
    const int result = Dialog_Box(main_window, buffer_drive, BufferDriveDiaProc, &sc);
    if (result != 1) return 0;
    // OK either took the drive or refused it in a box.
    if (sc.buffer_drive_set != 1) return 1;
    // The other copies of the folder below are changed only after the move was accepted.
    const int32_t refused = sc.Set_Buffer_Drive(sc.buffer_folder, sizeof sc.buffer_folder);
    if (refused != 0) return refused;
    Copy_Text(sc.limits.buffer_folder, sizeof sc.limits.buffer_folder, sc.buffer_folder);
    Copy_Text(ds.Data_lim_sys.buffer_folder, sizeof ds.Data_lim_sys.buffer_folder, sc.buffer_folder);
    Set_Replacement_Buffer_Folder(sc.buffer_folder);
    // The work-file names come last, so a failure here is reported with the folder copies already
    // changed.
    return ds.Set_Temporary_File_Names(sc.buffer_folder) ? 0 : 1;
}
