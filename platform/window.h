// Windows of the desktop: classes, creation, event procedures, painting and sizes.
//
// A window belongs to a class registered by name; the class gives its event procedure,
// background colour, cursor, menu and whether it stays live while a command runs (the stop
// toggle). Every window has a face, a Canvas of its client size that keeps its picture; the
// procedure paints into it on Event_Paint, and code may draw on it at any time through
// Get_Window_Canvas / Release_Window_Canvas. The desktop shows the faces (the GTK desktop
// in real windows, the headless desktop nowhere).
//
// Events reach the procedure as a Window_Event; a procedure returns 0 when it handled the
// event and passes what it does not handle to Default_Window_Procedure (which destroys the
// window on Event_Close and does nothing else). A bordered child window has a one-pixel
// black frame outside its client area.
//
// Failure: Register_Window_Class returns non-zero for an empty name, a missing procedure or
// a name already registered; Create_Window returns null for an unknown class or a child
// without a live parent. Every call accepts a destroyed or null window and does nothing.
#pragma once
#include "platform/canvas.h"

#include <climits>
#include <string>

struct Window;
struct Menu;

enum Event_Kind {
    Event_Create,
    Event_Paint,
    Event_Command,
    Event_Key,
    Event_Mouse_Down,
    Event_Mouse_Up,
    Event_Mouse_Move,
    Event_Size,
    Event_Close,
    Event_Destroy,
};

enum Mouse_Button { Mouse_Left = 1, Mouse_Middle = 2, Mouse_Right = 3 };

enum : unsigned { Modifier_Shift = 1, Modifier_Control = 2, Modifier_Alt = 4 };

// Key codes: letters are 'A'..'Z' and digits '0'..'9'; the others keep the Windows values.
enum Key_Code : int {
    Key_Back = 0x08,
    Key_Tab = 0x09,
    Key_Return = 0x0D,
    Key_Escape = 0x1B,
    Key_Space = 0x20,
    Key_Page_Up = 0x21,
    Key_Page_Down = 0x22,
    Key_End = 0x23,
    Key_Home = 0x24,
    Key_Left = 0x25,
    Key_Up = 0x26,
    Key_Right = 0x27,
    Key_Down = 0x28,
    Key_Insert = 0x2D,
    Key_Delete = 0x2E,
    Key_F1 = 0x70,
    Key_F2, Key_F3, Key_F4, Key_F5, Key_F6, Key_F7, Key_F8, Key_F9, Key_F10, Key_F11, Key_F12,
};

struct Window_Event {
    Event_Kind kind = Event_Create;
    int command = 0;          // Event_Command: the command id
    int key = 0;              // Event_Key: the key code
    unsigned character = 0;   // Event_Key: the character typed, 0 for none
    unsigned modifiers = 0;   // Event_Key and mouse events
    int button = 0;           // mouse events
    int x = 0, y = 0;         // mouse events: client coordinates
    int width = 0, height = 0;// Event_Size: the new client size
    Canvas* canvas = nullptr; // Event_Paint: the window's face
};

using Window_Procedure = int (*)(Window* window, const Window_Event& event);

struct Window_Class {
    std::string name;
    Window_Procedure procedure = nullptr;
    Colour background = Colour_Window_Background;
    bool arrow_cursor = true;
    Menu* menu = nullptr;       // given to every top-level window of the class
    bool stays_live = false;    // receives clicks and keys while a command runs
};

enum : unsigned {
    Style_Top_Level = 0x0,
    Style_Child = 0x1,
    Style_Border = 0x2,
    Style_Visible = 0x4,
};

constexpr int Default_Position = INT_MIN;

enum Show_Mode { Show_Hidden, Show_Normal, Show_Maximised };

int Register_Window_Class(const Window_Class& window_class);

// Creates a window and sends it Event_Create before it is shown. x, y, width and height
// give the frame relative to the parent's client area (Default_Position lets the desktop
// choose); a top-level window's width and height are its client size. A top-level window
// given a parent is owned by it: it stays above its owner and goes when the owner goes.
Window* Create_Window(const char* class_name, const char* title, unsigned style, int x, int y,
                      int width, int height, Window* parent);
// Sends Event_Destroy to the window and then to its children, and removes them all.
void Destroy_Window(Window* window);
bool Is_Window(const Window* window);

// A close request as from the title bar: carried out when no command runs, else when the
// running command returns.
void Close_Window(Window* window);

void Show_Window(Window* window, Show_Mode mode);
bool Is_Window_Visible(const Window* window);
// Paints the window now when part of it is waiting to be painted.
void Update_Window(Window* window);

void Set_Window_Title(Window* window, const char* title);
std::string Window_Title(const Window* window);

// Marks the client area for painting; with erase the class background is laid first.
void Invalidate_Window(Window* window, bool erase);
void Validate_Window(Window* window);

Size Client_Size(const Window* window);
void Move_Window(Window* window, int x, int y, int width, int height);

// Drawing outside Event_Paint: draw on the face, then release it so the desktop shows it.
Canvas* Get_Window_Canvas(Window* window);
void Release_Window_Canvas(Window* window);

void Set_Window_Data(Window* window, void* data);
void* Window_Data(const Window* window);
const char* Window_Class_Name(const Window* window);
Window* Parent_Window(const Window* window);
// The owner of a top-level window; null for a child or a window nobody owns.
Window* Owner_Window(const Window* window);

void Set_Window_Menu(Window* window, Menu* menu);
Menu* Window_Menu(const Window* window);

void Set_Focus(Window* window);
Window* Focus_Window();
// True when the desktop knows that a window of another program is the one in front; false
// when one of ours is, and where nobody says (the headless desktop, a screen without a
// window manager).
bool Other_Program_In_Front();

// The first top-level window created and still alive.
Window* Main_Window();
// The top-level window other than the main window created last and still alive; null when
// there is none.
Window* Newest_Other_Window();

int Send_Event(Window* window, const Window_Event& event);
// Queues an event; it is delivered by the message loop or the pump, under the rule of one
// command at a time.
void Post_Event(Window* window, const Window_Event& event);
int Default_Window_Procedure(Window* window, const Window_Event& event);

// The screen in pixels (the headless desktop's is 1920 by 1080 unless KELVORA_SCREEN sets it).
Size Screen_Size();

enum Cursor_Shape { Cursor_Arrow, Cursor_Wait };
void Set_Cursor(Cursor_Shape shape);
Cursor_Shape Current_Cursor();

// The window's face with its visible children drawn in, as a person sees it, saved as PNG.
// Returns 0 when saved.
int Save_Window_Image(Window* window, const char* path);
