// Scripts drive the program as a person would, on either desktop.
//
// A script is a text file of lines; blank lines and lines starting with "#" are ignored, and
// a "#" after a blank starts a comment that ends the line, on every verb. A text argument (of
// menu, see, file, save-*, window-menu, and the TEXT of set) may be written in double quotes,
// which are not part of it, so that it can hold " #": file "survey #2.dat". Only a text that
// starts with a quote is quoted, up to the next quote; a quote elsewhere is a character of its
// word (file p"8.ivp names p"8.ivp). A line holding a control character other than a tab (a
// NUL byte) is refused.
// Each line is a verb and its argument:
//
//   menu TEXT|ID       choose a menu command of the main window by its text ("&Read data
//                      file" or "Read data file") or by its id; runs when no command runs
//   key NAME           press a key on the main window: a letter or digit, PageUp, PageDown,
//                      Home, End, Left, Right, Up, Down, Return, Escape, Tab, Space, F1..F12,
//                      with optional "Alt+", "Ctrl+", "Shift+" ("key Alt+?")
//   click X Y          left click at a point of the main window's client area
//   stop               click the stop toggle (the live child window), also while a command runs
//   see TEXT           wait until TEXT has been written on a window (for example the progress
//                      strip); fails if the command ends without it; while a dialog is open
//                      it passes when the text was written before the dialog opened
//   wait               wait until the running command has ended
//   save-screen FILE   save the main window as shown (with its child windows) as PNG
//   window-menu TEXT|ID  choose a menu command of the other window: the top-level window
//                      other than the main window opened last and still open (a window the
//                      main window opened with its own menu); like "menu" otherwise
//   save-window FILE   save that other window as shown as PNG; also while a dialog is open
//   save-dialog FILE   save the open dialog as it looks as PNG (the GTK desktop; the headless
//                      desktop draws no dialogs, so the line fails there)
//   file PATH          answer the next file chooser with PATH
//   cancel-file        cancel the next file chooser
//   box ANSWER         answer the next message box: Ok, Cancel, Yes or No, one of its
//                      buttons (an answer the box has no button for fails the script)
//   set ID TEXT        type TEXT into control ID of the open dialog
//   check ID           click radio button or check box ID of the open dialog
//   select ID ROW      pick row ROW (from 0) of list ID of the open dialog
//   press ID|OK|Cancel press a button of the open dialog
//
// Relative paths are taken from the script's folder. Lines run in order. A chooser, box or
// dialog whose answer is not the next line gets what a person would give by default (cancel,
// the default button, Cancel). A line that cannot run where it stands (a "set" with no
// dialog open, an unknown menu text) fails the script: the failure goes to the transcript,
// the script stops, and the message loop ends with code 3. When the last line has run and
// the program is idle, the main window is closed; when the program ends while lines other
// than "wait" are left, the script fails.
#pragma once

// Return 0 when the script was read; 1 when the file cannot be read, 2 for a line with an
// unknown verb, a missing argument, a quote left open or a control character (reported in the
// transcript).
int Load_Script_File(const char* path);
int Load_Script_Text(const char* text, const char* folder);
void Unload_Script();

bool Script_Loaded();
bool Script_Finished();
bool Script_Failed();
