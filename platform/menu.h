// Menus and accelerators.
//
// A Menu is an ordered list of items: commands (an id and a text whose "&" marks the
// mnemonic letter), separators and popups (another Menu). Items can carry a check mark and
// be disabled; a disabled command cannot be chosen. The desktop shows a top-level window's
// menu as its menu bar and follows every change. Menus live until Destroy_Menu; a menu
// attached to a window must outlive it.
//
// Failure: the routines return non-zero for a null menu or (for check and enable) an id
// not found; Find_Menu_Command returns -1 when no item has the text or id.
#pragma once

struct Menu;

Menu* Create_Menu();
void Destroy_Menu(Menu* menu);

int Append_Menu_Item(Menu* menu, int id, const char* text);
int Append_Submenu(Menu* menu, Menu* popup, const char* text);
int Append_Separator(Menu* menu);

// These search popups too.
int Check_Menu_Item(Menu* menu, int id, bool checked);
int Enable_Menu_Item(Menu* menu, int id, bool enabled);
bool Is_Menu_Item_Checked(const Menu* menu, int id);
bool Is_Menu_Item_Enabled(const Menu* menu, int id);

// The id of the command whose text is given, compared with and without its "&" marks, or of
// the command with the id written as a number; -1 when none.
int Find_Menu_Command(const Menu* menu, const char* text_or_id);

// The item's text with its "&" marks removed ("&&" keeps one "&").
const char* Menu_Item_Text(const Menu* menu, int id);

// One keyboard short-cut: a character typed with the given modifiers chooses the command.
// Characters compare without regard to case; Shift is ignored, so "Alt+?" is simply
// {Modifier_Alt, '?'}.
struct Accelerator {
    unsigned modifiers = 0;
    int character = 0;
    int command = 0;
};
