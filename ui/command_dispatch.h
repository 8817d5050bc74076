// Routing of the commands of menu 109 to the routines that carry them out.
//
// Each command id has one entry. An entry whose routine is not part of the program yet does
// nothing when chosen; the table says so explicitly, so a test can list what is wired.
#pragma once

struct Window;

// A routine returns 0 when its command did its job or the person cancelled it, and non-zero
// when the command failed or was refused.
using Command_Routine = int (*)(Window* main_window);

struct Command_Entry {
    int id;
    Command_Routine routine; // null: not part of the program yet, choosing it does nothing
};

// The entry of an id, or null when the id is not a command of the table.
const Command_Entry* Find_Command(int id);
// All entries, for listing.
const Command_Entry* Command_Table(int& count);

// Runs the command; returns 0 when the id is in the table, 1 when it is not (the main window
// then passes it to the default procedure). A command that fails or is refused is counted in
// the shell's failed_commands: its routine's result is non-zero, or a box marked Box_Failure
// was shown while it ran (warnings and questions are not marked, whatever they say).
int Dispatch_Command(Window* main_window, int id);

// The refusal of result commands while no inverse model has been read; returns 1.
int Refuse_Without_Inverse_Model();
// Restores the window: grid display mode 0 and a repaint from the back buffer.
void Restore_Main_Window(Window* main_window);
