// The headless desktop: no display. Windows exist only as their faces (image surfaces),
// boxes are answered by their default button, choosers are cancelled and dialogs cancelled
// unless a script answers first (the common layer asks the script before the desktop). The
// live texts of dialogs that follow their edits are written to the transcript.
#include "platform/desktop_state.h"
#include "platform/transcript.h"

#include <string>

namespace {
class Headless_Desktop final : public Desktop_Driver {
public:
    const char* Name() const override { return "headless"; }
    bool Shows_Windows() const override { return false; }
    // A fixed screen, so pictures and layouts are the same on every machine.
    Size Screen() override { return Size{1280, 1024}; }
    Size Maximised_Client() override { return Size{1280, 960}; }

    void Window_Created(Window*) override {}
    void Window_Destroyed(Window*) override {}
    void Window_Shown(Window*) override {}
    void Window_Retitled(Window*) override {}
    void Window_Moved(Window*) override {}
    void Window_Drawn(Window*) override {}
    void Menu_Changed(Window*) override {}
    void Focus_Changed(Window*) override {}
    void Cursor_Changed(Cursor_Shape) override {}
    void Dispatch_Native_Events(bool) override {}

    void Beep() override { Write_Transcript("beep", ""); }
    int Show_Message_Box(Window*, const char*, const char*, unsigned, int answer) override
    {
        return answer;
    }
    int Choose_File(const File_Chooser&, bool, std::string&) override { return 0; }

    void Dialog_Opened(Dialog*) override {}
    // Texts that follow a dialog's edits go to the transcript, where a script can see them.
    void Dialog_Control_Changed(Dialog* dialog, int index) override
    {
        const Control_State& c = dialog->controls[size_t(index)];
        if (dialog->dialog_template->live_edits && c.form.kind == Control_Label)
            Write_Transcript("dialog-text", std::to_string(c.form.id) + ": " + c.text);
    }
    void Run_Dialog(Dialog* dialog) override
    {
        if (!dialog->ended) End_Dialog(dialog, 0);
    }
    void Dialog_Closed(Dialog*) override {}
    int Save_Dialog_Image(Dialog*, const char*) override { return 1; } // nothing is drawn
};
} // namespace

Desktop_Driver* Make_Headless_Desktop() { return new Headless_Desktop; }
