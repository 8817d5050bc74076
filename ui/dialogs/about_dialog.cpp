// The program-information dialog; see about_dialog.h.
#include "ui/dialogs/about_dialog.h"

#include "platform/dialog.h"

// Returns 1 for an event it handled, else 0. Id 2 closes the dialog too, though no button here
// carries it.
int AboutDiaProc(Dialog* dialog, const Dialog_Event& event)
{
    if (event.kind == Dialog_Init) return 1;
    if (event.kind == Dialog_Command && (event.id == 1 || event.id == 2)) {
        End_Dialog(dialog, event.id);
        return 1;
    }
    return 0;
}

void Show_About_Dialog(Window* owner)
{
    const Dialog_Template about{"Tellumap Program Information",
                                {Static_Text(-1, "Tellumap Ver. 4.3.xx"),
                                 Static_Text(-1, "3D resistivity and IP inversion"),
                                 Default_Push_Button(1, "OK")}};
    // The procedure asks for no parameter, hence the null, and the closing id is not needed.
    Dialog_Box(owner, about, AboutDiaProc, nullptr);
}
