// Modal dialogs built from our own templates.
//
// A template is a caption and an ordered list of controls, each with its resource id (-1
// for a label nobody addresses): labels, edits, radio buttons, check boxes, list boxes and
// buttons. Radio buttons that follow each other form one group; Radio_Button_First starts a new
// group. The desktop lays the controls out by itself: a label followed by an edit, a list
// or a radio group shares a row with it, other controls take their own rows, and the
// buttons line up along the bottom.
//
// Dialog_Box runs the dialog: the procedure receives Dialog_Init, then Dialog_Command with
// the id of each button pressed or radio button / check box clicked (an auto radio button
// is checked and its group's others cleared before the procedure hears of it; a check box
// is toggled), and Dialog_Command with id 2 when the dialog is closed from its frame. The
// procedure ends the dialog with End_Dialog; its result is Dialog_Box's result.
//
// The control routines follow the Windows dialog functions: Get_Control_Text copies at most
// capacity - 1 characters and returns the length copied; Get_Control_Int reads a whole
// decimal number between optional blanks and reports failure for anything else.
//
// Set_Control_Text with the text a control already shows changes nothing and tells nobody.
//
// Under a script the dialog takes its actions from the script; when the script has no more
// for it (or on the headless desktop) the dialog is cancelled as a person would, with id 2,
// and Dialog_Unanswered tells the procedure so (a Cancel pressed is a choice; this is none).
//
// Failure: Dialog_Box returns -1 without a procedure. Control routines ignore unknown ids
// (reads give "" and 0).
#pragma once
#include <string>
#include <vector>

struct Window;
struct Dialog;

enum Control_Kind {
    Control_Label,
    Control_Edit,
    Control_Radio,
    Control_Check,
    Control_List,
    Control_Button,
};

struct Control_Template {
    Control_Kind kind = Control_Label;
    int id = -1;
    std::string text;
    bool group_start = false; // radio buttons: starts a new group
    bool default_button = false;
};

struct Dialog_Template {
    std::string caption;
    std::vector<Control_Template> controls;
    // Dialogs with texts that follow their edits ask for Dialog_Edit_Change and Dialog_Paint.
    bool live_edits = false;
};

// Short forms for writing templates.
inline Control_Template Static_Text(int id, const char* text) { return {Control_Label, id, text}; }
inline Control_Template Edit_Box(int id, const char* text = "") { return {Control_Edit, id, text}; }
inline Control_Template Radio_Button(int id, const char* text) { return {Control_Radio, id, text}; }
inline Control_Template Radio_Button_First(int id, const char* text)
{
    return {Control_Radio, id, text, true};
}
inline Control_Template Check_Box(int id, const char* text) { return {Control_Check, id, text}; }
inline Control_Template List_Box(int id) { return {Control_List, id, ""}; }
inline Control_Template Push_Button(int id, const char* text) { return {Control_Button, id, text}; }
inline Control_Template Default_Push_Button(int id, const char* text)
{
    return {Control_Button, id, text, false, true};
}

// Dialog_Edit_Change (id: the edit) follows every change a person or a script types into an
// edit; Dialog_Paint comes when the dialog is shown and whenever the desktop redraws it.
// Both only reach dialogs whose template sets live_edits.
enum Dialog_Event_Kind { Dialog_Init, Dialog_Command, Dialog_Edit_Change, Dialog_Paint };
struct Dialog_Event {
    Dialog_Event_Kind kind = Dialog_Init;
    int id = 0;
};

// Returns 1 when it handled the event (the value is otherwise unused).
using Dialog_Procedure = int (*)(Dialog* dialog, const Dialog_Event& event);

int Dialog_Box(Window* owner, const Dialog_Template& dialog_template, Dialog_Procedure procedure,
               void* parameter);
void End_Dialog(Dialog* dialog, int result);
void* Dialog_Parameter(const Dialog* dialog);
bool Dialog_Unanswered(const Dialog* dialog);
// The template the dialog was made from (its labels name the controls that follow them).
const Dialog_Template* Dialog_Form(const Dialog* dialog);

int Get_Control_Text(const Dialog* dialog, int id, char* buffer, int capacity);
std::string Control_Text(const Dialog* dialog, int id);
void Set_Control_Text(Dialog* dialog, int id, const char* text);
int Get_Control_Int(const Dialog* dialog, int id, bool* ok, bool is_signed);
void Set_Control_Int(Dialog* dialog, int id, int value, bool is_signed);

// Checks `id` and clears every other radio button or check box with an id in first..last.
void Check_Radio_Button(Dialog* dialog, int first, int last, int id);
void Check_Control(Dialog* dialog, int id, bool checked);
bool Is_Control_Checked(const Dialog* dialog, int id);
void Enable_Control(Dialog* dialog, int id, bool enabled);
void Set_Control_Focus(Dialog* dialog, int id);

void Clear_List(Dialog* dialog, int id);
void Add_List_Item(Dialog* dialog, int id, const char* text);
int Get_List_Selection(const Dialog* dialog, int id); // -1 for none
void Set_List_Selection(Dialog* dialog, int id, int row);

// What a person does in a dialog: press a button, click a radio button or check box, type
// into an edit, pick a list row. Used by scripts and the desktops.
void Click_Control(Dialog* dialog, int id);
void Type_Control_Text(Dialog* dialog, int id, const char* text);

// Saves the open dialog as it looks as a PNG file: 0, or 1 when the desktop shows no dialogs
// (headless) or the file cannot be written.
int Save_Dialog_Image(Dialog* dialog, const char* path);
