// Internal to platform/: the state behind windows, menus and dialogs, and the one desktop
// seam (Desktop_Driver) that the GTK and headless desktops implement.
//
// The common code keeps every model (window faces, menu items, control texts and checks)
// and applies the rules; a driver only shows the models and reports what a person does by
// posting events (windows) or calling Click_Control / Type_Control_Text (dialogs).
#pragma once
#include "platform/canvas.h"
#include "platform/dialog.h"
#include "platform/file_chooser.h"
#include "platform/menu.h"
#include "platform/window.h"

#include <string>
#include <vector>

struct Menu_Item {
    int id = 0;
    std::string text;
    Menu* popup = nullptr;
    bool separator = false;
    bool checked = false;
    bool enabled = true;
};

struct Menu {
    std::vector<Menu_Item> items;
};

struct Window {
    Window_Class window_class;
    std::string title;
    unsigned style = 0;
    Window* parent = nullptr;
    Window* owner = nullptr;                // top-level windows: the window that owns it
    std::vector<Window*> children;
    int x = 0, y = 0;                       // frame position in the parent's client area
    int client_width = 0, client_height = 0;
    bool visible = false;
    bool maximised = false;
    bool invalid = false;
    bool erase = false;
    bool painting = false;
    bool painted_once = false;
    bool destroyed = false;
    Canvas face;
    Menu* menu = nullptr;
    void* data = nullptr;
    void* native = nullptr;                 // the driver's own record
};

struct Control_State {
    Control_Template form;
    std::string text;
    bool checked = false;
    bool enabled = true;
    int group = -1;                         // radio group number
    std::vector<std::string> items;         // list rows
    int selection = -1;
};

struct Dialog {
    const Dialog_Template* dialog_template = nullptr;
    std::vector<Control_State> controls;
    Dialog_Procedure procedure = nullptr;
    void* parameter = nullptr;
    Window* owner = nullptr;
    bool ended = false;
    int result = 0;
    int focus_id = -1;
    bool painting = false;                  // a Dialog_Paint is being served
    bool unanswered = false;                // being cancelled because nobody answered it
    void* native = nullptr;
};

// Sends Dialog_Paint to a dialog that asked for it (not while one is being served).
void Paint_Dialog(Dialog* dialog);

Control_State* Find_Control(Dialog* dialog, int id);
int Control_Index(const Dialog* dialog, int id);

class Desktop_Driver {
public:
    virtual ~Desktop_Driver() = default;
    virtual const char* Name() const = 0;
    virtual bool Shows_Windows() const = 0;
    virtual Size Screen() = 0;
    // The client size a maximised top-level window gets.
    virtual Size Maximised_Client() = 0;

    virtual void Window_Created(Window* window) = 0;
    virtual void Window_Destroyed(Window* window) = 0;
    virtual void Window_Shown(Window* window) = 0;
    virtual void Window_Retitled(Window* window) = 0;
    virtual void Window_Moved(Window* window) = 0;
    virtual void Window_Drawn(Window* window) = 0;
    virtual void Menu_Changed(Window* window) = 0;
    virtual void Focus_Changed(Window* window) = 0;
    // A window of another program is known to be in front of ours.
    virtual bool Other_Program_In_Front() { return false; }
    virtual void Cursor_Changed(Cursor_Shape shape) = 0;

    // Serves the desktop's own events (which post ours); may wait for one when asked.
    virtual void Dispatch_Native_Events(bool wait) = 0;

    virtual void Beep() = 0;
    virtual int Show_Message_Box(Window* owner, const char* text, const char* caption,
                                 unsigned style, int default_answer) = 0;
    // 1 with the chosen path, 0 when cancelled.
    virtual int Choose_File(const File_Chooser& chooser, bool save, std::string& path) = 0;

    virtual void Dialog_Opened(Dialog* dialog) = 0;
    virtual void Dialog_Control_Changed(Dialog* dialog, int index) = 0;
    // Runs until dialog->ended.
    virtual void Run_Dialog(Dialog* dialog) = 0;
    virtual void Dialog_Closed(Dialog* dialog) = 0;
    // The open dialog as it looks, saved as PNG; 0, or 1 when it cannot be.
    virtual int Save_Dialog_Image(Dialog* dialog, const char* path) = 0;
};

Desktop_Driver* Make_Headless_Desktop();
// The headless desktop's screen: 1920 x 1080, or KELVORA_SCREEN ("1600x900"); a setting
// that cannot be used leaves the default and is described in `problem`.
Size Headless_Screen(std::string* problem);
// Null when no display can be opened.
Desktop_Driver* Make_Gtk_Desktop(int* argc, char*** argv);

// The desktop in use (the headless one until Start_Desktop picks).
Desktop_Driver* Desktop();

// Window internals shared by the loop, the script and the drivers.
int Call_Window_Procedure(Window* window, const Window_Event& event);
void Resize_Client(Window* window, int width, int height); // the desktop resized it
bool Paint_Invalid_Windows();
void Paint_Window(Window* window);
std::vector<Window*> All_Windows();
void Forget_All_Windows();
void Note_Window_Text(Window* window, const char* text);
// Texts written on windows since the last call with clear.
bool Window_Text_Seen(const std::string& fragment, bool clear);

// Queue and rules (message_loop.cpp).
struct Queued_Event {
    Window* window = nullptr;
    Window_Event event;
    bool from_person = false;
};
void Queue_Event(Window* window, const Window_Event& event, bool from_person);
bool Serve_Queued_Events();
void Forget_Queued_Events();
int Modal_Depth();
void Enter_Handler(Window* window);
void Leave_Handler(Window* window);
void Enter_Modal();
void Leave_Modal();

// Script steps (script.cpp), each in the place where a person would act.
enum Script_Place { Script_Idle, Script_Pump };
bool Script_Step(Script_Place place);      // true when a line ran
bool Script_Chooser_Answer(std::string& path, bool& cancel); // true when the script answered
// The script's answer for a box of that style; a "box" line naming no button of the box fails
// the script.
bool Script_Box_Answer(int& answer, unsigned style);
void Script_Drive_Dialog(Dialog* dialog);
void Script_Fail(const std::string& message);
// The program has ended: lines left to run (other than "wait") fail the script.
void Script_Program_Ended();
std::string Script_Path(const std::string& path); // relative to the script's folder

// Menus (menu.cpp).
void Forget_All_Menus();
const Menu_Item* Find_Menu_Item(const Menu* menu, int id);
