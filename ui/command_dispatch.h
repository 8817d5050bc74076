// Routing of the commands of menu 109 to the routines that carry them out.
//
// Each command id has one entry. An entry whose routine is not part of the program yet does
// nothing when chosen; the table says so explicitly, so a test can list what is wired.
#pragma once

#include "ui/command_outcome.h"

struct Window;

// A routine says what its command did (see command_outcome.h).
using Command_Routine = Command_Outcome (*)(Window* main_window);

struct Command_Entry {
    int id;
    Command_Routine routine; // null: not part of the program yet, choosing it does nothing
};

// The entry of an id, or null when the id is not a command of the table.
const Command_Entry* Find_Command(int id);
// All entries, for listing.
const Command_Entry* Command_Table(int& count);

// Runs the command of an id of the table (Find_Command) and returns what it did: its
// routine's result, the only thing that counts (a box tells the person, it decides nothing).
// An entry without a routine is done.
Command_Outcome Dispatch_Command(Window* main_window, int id);

// The refusal of result commands while no inverse model has been read.
Command_Outcome Refuse_Without_Inverse_Model();
// Restores the window: grid display mode 0 and a repaint from the back buffer.
void Restore_Main_Window(Window* main_window);
