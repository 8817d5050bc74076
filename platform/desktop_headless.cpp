// The headless desktop: no display. Windows exist only as their faces (image surfaces),
// boxes are answered by their default button, choosers are cancelled and dialogs cancelled
// unless a script answers first (the common layer asks the script before the desktop). The
// live texts of dialogs that follow their edits are written to the transcript.
#include "platform/desktop_state.h"
#include "platform/transcript.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
// The screen of a common monitor, so that the model pages, legends and the model-grid window
// laid out for such screens fit; the title, menu and task bars take 64 rows of it.
constexpr Size default_screen{1920, 1080};
constexpr int bars_height = 64;

class Headless_Desktop final : public Desktop_Driver {
public:
    Headless_Desktop() : screen(Headless_Screen(nullptr)) {}
    const char* Name() const override { return "headless"; }
    bool Shows_Windows() const override { return false; }
    // The same screen on every machine, so pictures and layouts are the same everywhere.
    Size Screen() override { return screen; }
    Size Maximised_Client() override { return Size{screen.width, screen.height - bars_height}; }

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

private:
    Size screen;
};
} // namespace

Size Headless_Screen(std::string* problem)
{
    const char* setting = std::getenv("KELVORA_SCREEN");
    if (!setting || !*setting) return default_screen;
    int width = 0, height = 0, used = 0;
    const bool read = std::sscanf(setting, "%dx%d%n", &width, &height, &used) == 2 && setting[used] == '\0';
    if (read && width >= 640 && width <= 8192 && height >= 480 && height <= 8192) return Size{width, height};
    if (problem)
        *problem = std::string("KELVORA_SCREEN \"") + setting +
                   "\" is not WIDTHxHEIGHT from 640x480 to 8192x8192: the screen is " +
                   std::to_string(default_screen.width) + "x" + std::to_string(default_screen.height);
    return default_screen;
}

Desktop_Driver* Make_Headless_Desktop() { return new Headless_Desktop; }
